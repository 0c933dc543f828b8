/// @file
/// `EndianDataReader`: reads what `EndianDataWriter` writes.
///
/// Fixed-width values are read exactly (the stream is read until the value's bytes have
/// arrived; an early end raises `EndOfStreamException` saying how many bytes were
/// missing) and converted by the reader's `EndianConverter`. Characters are decoded by
/// one stateful decoder of the reader's encoding, so a character whose bytes arrive in
/// two reads decodes whole; a character beyond U+FFFF read one `char16_t` at a time
/// comes as its high surrogate and then its low surrogate. Texts carry a compact length
/// prefix in bytes. Lengths read from the stream never size an allocation up front: the
/// buffer grows as the data arrives.
///
/// @code
/// EndianDataReader reader(EndianConverter::Big(),
///                         std::make_shared<MemoryStream>(std::move(bytes)));
/// std::int32_t id = reader.ReadInt32();
/// std::u16string name = reader.ReadString();
/// @endcode
#pragma once

#include <calvaron/io/endianconverter.h>
#include <calvaron/io/endianstream.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Calvaron::Framework::IO {

/// Reads values from a stream through a converter and an encoding. Ownership of the
/// stream as for `EndianDataWriter`; closing never flushes. After `Close()` every
/// operation that touches the stream raises `ObjectDisposedException`; the accessors
/// keep working. Used by one thread at a time.
class CALVARON_API EndianDataReader : public Detail::EndianStreamBase<StreamUse::Read> {
 public:
  /// The constructors of the stream binding: a converter, a stream (owned as
  /// `std::shared_ptr`, borrowed as a reference) and optionally an encoding (UTF-8
  /// unless given) and `leaveOpen`. A null stream raises `ArgumentNullException`, a
  /// stream that cannot be read `ArgumentException` (parameter "stream").
  using EndianStreamBase::EndianStreamBase;
  /// Closes the reader; errors go to `ErrorReport`.
  ~EndianDataReader() override;

  /// The fixed-width reads: exactly the value's width is read and converted. The end of
  /// the stream first raises `EndOfStreamException` (the bytes taken stay consumed);
  /// `ReadDecimal` raises `ArgumentException` for a flags word that is not valid.
  std::uint8_t ReadByte() {
    ThrowIfDisposed();
    const int b = stream_->ReadByte();
    if (b < 0) [[unlikely]]
      ThrowEndOfStream(1);
    return static_cast<std::uint8_t>(b);
  }
  std::int8_t ReadSByte() { return static_cast<std::int8_t>(ReadByte()); }
  bool ReadBoolean() { return ReadByte() != 0; }
  std::int16_t ReadInt16() { return converter_->ToInt16(Fill<2>(), 0); }
  std::int32_t ReadInt32() { return converter_->ToInt32(Fill<4>(), 0); }
  std::int64_t ReadInt64() { return converter_->ToInt64(Fill<8>(), 0); }
  std::uint16_t ReadUInt16() { return converter_->ToUInt16(Fill<2>(), 0); }
  std::uint32_t ReadUInt32() { return converter_->ToUInt32(Fill<4>(), 0); }
  std::uint64_t ReadUInt64() { return converter_->ToUInt64(Fill<8>(), 0); }
  float ReadSingle() { return converter_->ToSingle(Fill<4>(), 0); }
  double ReadDouble() { return converter_->ToDouble(Fill<8>(), 0); }
  Decimal ReadDecimal();

  /// The next character (0 to 0xFFFF), or -1 when the stream ends before one could be
  /// decoded (incomplete bytes at the end stay undecoded).
  int Read();
  /// Decodes up to `count` characters into `buffer` from `index` on and returns the
  /// number written (less only at the end of the stream). A negative index or count
  /// raises `ArgumentOutOfRangeException`, a range beyond `buffer` `ArgumentException`.
  /// Never writes outside the range: a character that does not fit is kept for the next
  /// read.
  int Read(std::span<char16_t> buffer, int index, int count);
  /// Reads up to `count` bytes into `buffer` from `index` on; fewer only at the end of
  /// the stream. Argument errors as above.
  int Read(std::span<std::uint8_t> buffer, int index, int count);
  /// Up to `count` bytes; fewer only at the end of the stream. A negative count raises
  /// `ArgumentOutOfRangeException`.
  std::vector<std::uint8_t> ReadBytes(int count);
  /// Exactly `count` bytes. A negative count raises `OverflowException`, an early end
  /// `EndOfStreamException`.
  std::vector<std::uint8_t> ReadBytesOrThrow(int count);
  /// A compact int32, 7-bit groups least significant first. Five bytes with the high
  /// bit set raise `IOException`; the end of the stream `EndOfStreamException`. Bits
  /// beyond 32 are dropped (FF FF FF FF 0F gives -1).
  int ReadCompactInt32();
  /// A compact int32 whose groups come most significant first (82 2C gives 300);
  /// errors as `ReadCompactInt32`.
  int ReadCompactInt32BigEndian();
  /// A text: compact byte length, then that many bytes decoded with the encoding. A
  /// negative length raises `OverflowException`, an early end `EndOfStreamException`.
  std::u16string ReadString();

  /// Closes the stream when owned. A second call does nothing.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 private:
  // The fixed-width reads are inline: one check and, unless the stream hands out
  // fewer bytes than asked for, one call of the stream.
  [[noreturn]] static void ThrowEndOfStream(std::size_t missing);
  // Reads exactly `N` bytes; the end of the stream first raises EndOfStreamException.
  template <std::size_t N>
  std::array<std::uint8_t, N> Fill() {
    ThrowIfDisposed();
    std::array<std::uint8_t, N> bytes;
    const int got = stream_->Read(bytes);
    if (got != static_cast<int>(N)) [[unlikely]]
      FillRest(bytes, got);
    return bytes;
  }
  // Reads the rest of `bytes` after a first read that gave `got` of them.
  void FillRest(std::span<std::uint8_t> bytes, int got);

  std::unique_ptr<Decoder> decoder_ = Encoding().GetDecoder();
  std::u16string pendingChars_;       // decoded characters that did not fit the last read
  std::vector<std::uint8_t> charBytes_;  // byte buffer of large character reads
  std::array<std::uint8_t, 16> scratch_{};  // byte buffer of small character reads
  int minBytesPerChar_ = dynamic_cast<const Utf16Encoding*>(&Encoding()) != nullptr ? 2 : 1;
};

}  // namespace Calvaron::Framework::IO
