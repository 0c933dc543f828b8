/// @file
/// `BinaryDataReader` and its two variants, for binary formats of other programs.
///
/// `BinaryDataReader` reads little-endian values and UTF-8 text in the stream format of
/// `EndianDataWriter` with `EndianConverter::Little()`, and adds alignment, the count of
/// remaining bytes and a length-prefixed padded string. Its typed reads are virtual:
/// `BigEndianDataReader` takes the integers most significant byte first (floats,
/// doubles, decimals and characters stay little-endian), and `BitReader` reads bit
/// fields most significant bit first.
///
/// @code
/// BitReader bits(std::make_shared<MemoryStream>(std::vector<std::uint8_t>{0xB5, 0x80}));
/// bits.ReadBits(3);   // 5
/// bits.ReadBits(7);   // 86, crossing into the second byte
/// @endcode
#pragma once

#include <calvaron/platform/decimal.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Calvaron::Framework::IO {

/// Reads little-endian values and UTF-8 text. Owns a stream given as `std::shared_ptr`
/// (closed with the reader unless `leaveOpen`), borrows one given by reference. The
/// end of the stream inside a read raises `EndOfStreamException`; every read after
/// `Close()` raises `ObjectDisposedException`. Used by one thread at a time.
class CALVARON_API BinaryDataReader : public IDisposable {
 public:
  /// A null stream raises `ArgumentNullException`, an unreadable one `ArgumentException`.
  explicit BinaryDataReader(std::shared_ptr<Stream> stream, bool leaveOpen = false);
  /// A reader on a borrowed stream, which must outlive the reader.
  explicit BinaryDataReader(Stream& stream);
  /// Closes the reader; errors go to `ErrorReport`.
  ~BinaryDataReader() override;
  BinaryDataReader(const BinaryDataReader&) = delete;
  BinaryDataReader& operator=(const BinaryDataReader&) = delete;

  /// The stream read from; valid while the reader lives.
  Stream& BaseStream() const noexcept { return *stream_; }

  virtual std::uint8_t ReadByte();
  virtual std::int8_t ReadSByte();
  /// True for any non-zero byte.
  virtual bool ReadBoolean();
  virtual std::int16_t ReadInt16();
  virtual std::int32_t ReadInt32();
  virtual std::int64_t ReadInt64();
  virtual std::uint16_t ReadUInt16();
  virtual std::uint32_t ReadUInt32();
  virtual std::uint64_t ReadUInt64();
  virtual float ReadSingle();
  virtual double ReadDouble();
  /// Raises `ArgumentException` for a flags word that is not valid.
  virtual Decimal ReadDecimal();
  /// A text: compact byte length, then UTF-8 bytes. A negative length raises
  /// `IOException`, a length of more than five bytes `FormatException`.
  virtual std::u16string ReadString();
  /// Up to `count` bytes, fewer only at the end. A negative count raises
  /// `ArgumentOutOfRangeException`.
  virtual std::vector<std::uint8_t> ReadBytes(int count);
  /// Exactly one UTF-8 character of one to three bytes (malformed bytes give U+FFFD).
  /// A four-byte character, which needs two `char16_t`, raises `ArgumentException`
  /// after its bytes were read.
  virtual char16_t ReadChar();
  /// Up to `count` characters, fewer only at the end; a character beyond U+FFFF counts
  /// as two. A negative count raises `ArgumentOutOfRangeException`.
  virtual std::u16string ReadChars(int count);

  /// Moves the position forward to the next multiple of `n`. `n` = 0 raises
  /// `DivideByZeroException`, a negative `n` `ArgumentOutOfRangeException`; the stream
  /// must seek.
  void Align(int n);
  /// Stream length minus position; the stream must seek.
  std::int64_t Remaining() const;
  /// One length byte L, L characters of `BinaryDataReader::ReadChar`, and one pad byte
  /// when L is even (so the item fills whole 16-bit units). Subclasses do not change it.
  std::u16string ReadPaddedString();

  /// Closes the stream when owned. A second call does nothing.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 protected:
  /// Fills `buffer` from the stream; `EndOfStreamException` at an early end.
  void ReadExact(std::span<std::uint8_t> buffer);
  /// Raises `ObjectDisposedException` after `Close()`.
  void ThrowIfDisposed() const {
    if (disposed_) [[unlikely]]
      ThrowDisposed();
  }

 private:
  BinaryDataReader(std::shared_ptr<Stream> owned, Stream* stream, bool leaveOpen);
  [[noreturn]] static void ThrowDisposed();
  template <typename U>
  U ReadLittle();
  int ReadCompactLength();
  bool DecodeMore(std::span<const std::uint8_t> bytes);

  std::shared_ptr<Stream> owned_;
  Stream* stream_;
  std::unique_ptr<Decoder> decoder_;
  std::u16string pendingChars_;  // decoded characters not yet handed out
  bool leaveOpen_;
  bool disposed_ = false;
};

/// A `BinaryDataReader` whose 16-, 32- and 64-bit integer reads take the most
/// significant byte first. Floats, doubles, decimals and characters stay little-endian.
class CALVARON_API BigEndianDataReader : public BinaryDataReader {
 public:
  using BinaryDataReader::BinaryDataReader;
  ~BigEndianDataReader() override;

  std::int16_t ReadInt16() override;
  std::int32_t ReadInt32() override;
  std::int64_t ReadInt64() override;
  std::uint16_t ReadUInt16() override;
  std::uint32_t ReadUInt32() override;
  std::uint64_t ReadUInt64() override;
  /// Two bytes and their sum (0 to 510).
  float ReadByteSum();
};

/// A `BinaryDataReader` that reads bit fields, most significant bit first. The bit
/// state (the current byte and how many of its bits are unconsumed) is used by
/// `ReadBits` and the reads built on it; all other reads take whole bytes from the
/// stream and leave the bit state alone.
class CALVARON_API BitReader : public BinaryDataReader {
 public:
  using BinaryDataReader::BinaryDataReader;
  ~BitReader() override;

  /// Drops the unconsumed bits; the next bit read starts with the next byte.
  void ResetBits() noexcept;
  /// The next `count` bits (0 to 32), most significant first. With `isSigned`, bit
  /// count-1 is the sign and is extended. The value is formed in 32 bits, so a 32-bit
  /// read with the top bit set is negative either way. `count` outside 0..32 raises
  /// `ArgumentOutOfRangeException`; the end of the stream `EndOfStreamException`.
  std::int64_t ReadBits(int count, bool isSigned = false);
  /// `n` results of `ReadBits(count, isSigned)`. A negative `n` raises
  /// `ArgumentOutOfRangeException`.
  std::vector<std::int64_t> ReadBitsArray(int n, int count, bool isSigned);

  /// `ReadBits(1) == 1`.
  bool ReadBoolean() override;
  /// `ReadBits(8)`.
  std::uint8_t ReadByte() override;
  /// `ReadBits(8, true)` as a code unit: bytes 80-FF give U+FF80-U+FFFF.
  char16_t ReadChar() override;
  /// `ReadBits(16, true)`, most significant byte first.
  std::int16_t ReadInt16() override;
  /// `ReadBits(32, true)`, most significant byte first.
  std::int32_t ReadInt32() override;
  /// `ReadBits(16)` with its bytes reversed: least significant byte first.
  std::uint16_t ReadUInt16() override;
  /// `ReadBits(32)` with its bytes reversed: least significant byte first.
  std::uint32_t ReadUInt32() override;

 private:
  std::uint8_t current_ = 0;
  int bitsLeft_ = 0;
};

}  // namespace Calvaron::Framework::IO
