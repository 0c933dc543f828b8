/// @file
/// `EndianDataWriter`: writes numbers, bytes and texts to a stream in a chosen byte order.
///
/// Every multi-byte value goes through the writer's `EndianConverter`, so the caller
/// decides the byte order; characters and texts go through its encoding (UTF-8 unless
/// another is given). A text is written as a compact length (the number of encoded
/// bytes in groups of 7 bits, least significant group first, high bit set while more
/// follow) and then its bytes. The writer keeps no buffer: each value is handed to the
/// stream at once, in one write (a text together with its length).
///
/// @code
/// auto memory = std::make_shared<MemoryStream>();
/// {
///   EndianDataWriter writer(EndianConverter::Big(), memory);
///   writer.Write(std::int32_t{1});      // 00 00 00 01
///   writer.Write(u"abc");               // 03 61 62 63
/// }                                     // flushes and closes the stream
/// memory->ToArray();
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
#include <string_view>

namespace Calvaron::Framework::IO {

/// Writes values to a stream through a converter and an encoding. A stream given as
/// `std::shared_ptr` is owned: closing the writer flushes and closes it (unless
/// `leaveOpen`); a stream given by reference is borrowed and only flushed. After
/// `Close()` every operation that touches the stream raises `ObjectDisposedException`;
/// `Converter()`, `Encoding()` and `BaseStream()` keep working. Used by one thread at a
/// time.
class CALVARON_API EndianDataWriter : public Detail::EndianStreamBase<StreamUse::Write> {
 public:
  /// The constructors of the stream binding: a converter, a stream (owned as
  /// `std::shared_ptr`, borrowed as a reference) and optionally an encoding (UTF-8
  /// unless given) and `leaveOpen`. A null stream raises `ArgumentNullException`, a
  /// stream that cannot be written `ArgumentException` (parameter "stream").
  using EndianStreamBase::EndianStreamBase;
  /// Closes the writer; an error of that close goes to `ErrorReport` (call `Close()`
  /// to see it).
  ~EndianDataWriter() override;

  /// One byte, 1 or 0.
  void Write(bool value) { WriteValue(value); }
  /// One byte.
  void Write(std::uint8_t value) {
    ThrowIfDisposed();
    stream_->WriteByte(value);
  }
  /// One byte, the two's complement pattern.
  void Write(std::int8_t value) { Write(static_cast<std::uint8_t>(value)); }
  /// The value's bytes in the converter's order (2, 4 or 8 bytes).
  void Write(std::int16_t value) { WriteValue(value); }
  void Write(std::uint16_t value) { WriteValue(value); }
  void Write(std::int32_t value) { WriteValue(value); }
  void Write(std::uint32_t value) { WriteValue(value); }
  void Write(std::int64_t value) { WriteValue(value); }
  void Write(std::uint64_t value) { WriteValue(value); }
  /// The IEEE 754 bit pattern in the converter's order.
  void Write(float value) { WriteValue(value); }
  void Write(double value) { WriteValue(value); }
  /// The 16-byte form: the words lo, mid, hi, flags, each in the converter's order.
  void Write(const Decimal& value);
  /// One character encoded alone (a lone surrogate encodes as U+FFFD).
  void Write(char16_t value);
  /// The bytes, without a length.
  void Write(std::span<const std::uint8_t> bytes);
  /// `count` bytes from `index`; the stream's argument checks apply.
  void Write(std::span<const std::uint8_t> bytes, int index, int count);
  /// A text: `WriteCompactInt32` of its encoded length, then the encoded bytes. A text
  /// whose encoded form exceeds `INT_MAX` bytes raises `ArgumentOutOfRangeException`.
  void Write(std::u16string_view text);
  /// A text (see above); keeps a literal from turning into a bool.
  void Write(const char16_t* text);
  /// Pointers other than texts would convert to bool; they are not values to write.
  template <typename T>
  void Write(const T*) = delete;
  /// A narrow character would be written as a 4-byte integer; write `char16_t` or a
  /// byte instead.
  void Write(char) = delete;
  /// The characters encoded in one piece, without a length.
  void WriteChars(std::span<const char16_t> chars);
  /// The compact form of `value`: 1 to 5 bytes, 7 bits each, least significant group
  /// first. A negative value raises `ArgumentOutOfRangeException` and writes nothing.
  void WriteCompactInt32(int value);

  /// Flushes the stream.
  void Flush();
  /// Flushes and, when owned, closes the stream. A second call does nothing.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 private:
  // The fixed-width writes are inline: one check and one call of the stream, so a
  // loop of writes costs what the stream's write costs.
  template <typename T>
  void WriteValue(T value) {
    ThrowIfDisposed();
    const auto bytes = converter_->GetBytes(value);
    stream_->Write(std::span<const std::uint8_t>(bytes));
  }
  // Encodes `chars` and writes them in one piece, after the compact length of their
  // encoded form when `prefixed`.
  void WriteEncoded(std::u16string_view chars, bool prefixed);
};

}  // namespace Calvaron::Framework::IO
