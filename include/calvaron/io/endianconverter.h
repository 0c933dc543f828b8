/// @file
/// `EndianConverter`: numbers to and from bytes in a chosen byte order.
///
/// There are exactly two converters, `EndianConverter::Little()` (least significant
/// byte first) and `EndianConverter::Big()` (most significant byte first). They hold no
/// mutable state, so both may be used from any number of threads at once; a reader or
/// writer keeps a reference to one. Every integer is stored in its own width (2, 4 or 8
/// bytes), a float or double as its IEEE 754 bit pattern (NaN payloads and negative
/// zero are kept), a bool as one byte (1 or 0; any non-zero byte reads as true), a
/// `char16_t` as its 16-bit code unit, and a `Decimal` as the four 32-bit words lo, mid,
/// hi, flags at offsets 0, 4, 8 and 12: the big-endian converter reverses the bytes
/// within each word, never the order of the words.
///
/// @code
/// const auto& big = EndianConverter::Big();
/// std::array<std::uint8_t, 8> record{};
/// big.CopyBytes(std::int32_t{1}, record, 0);        // 00 00 00 01
/// big.CopyBytes(std::int16_t{-2}, record, 4);       // FF FE, bytes 6 and 7 untouched
/// big.ToInt32(record, 0);                           // 1
/// EndianConverter::ToHexString(record);             // u"00-00-00-01-FF-FE-00-00"
/// @endcode
#pragma once

#include <calvaron/platform/decimal.h>
#include <calvaron/platform/export.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace Calvaron::Framework::Conversion {

class LittleEndianConverter;
class BigEndianConverter;

/// The order of the bytes of a multi-byte value.
enum class Endianness : std::int32_t {
  LittleEndian = 0,  ///< least significant byte first
  BigEndian = 1,     ///< most significant byte first
};

namespace Detail {
/// Reverses the bytes of an unsigned integer.
template <typename U>
constexpr U ByteSwap(U value) noexcept {
  static_assert(std::is_unsigned_v<U>);
  if constexpr (sizeof(U) == 1) {
    return value;
  } else if constexpr (sizeof(U) == 2) {
    return static_cast<U>(__builtin_bswap16(value));
  } else if constexpr (sizeof(U) == 4) {
    return static_cast<U>(__builtin_bswap32(value));
  } else {
    return static_cast<U>(__builtin_bswap64(value));
  }
}
}  // namespace Detail

/// Converts values to and from bytes in one byte order. Only the two shared instances
/// exist (`Little()`, `Big()`); they are immutable and thread-safe.
///
/// Reads (`ToInt32` and the others) raise `ArgumentOutOfRangeException` when
/// `startIndex` is negative or fewer than the value's width of bytes follow it; nothing
/// is read then. `CopyBytes` first raises `ArgumentOutOfRangeException` when the
/// destination is shorter than `index` plus the value's width; an index that passes that
/// test but is negative then raises `IndexOutOfRangeException` (for a `Decimal`,
/// `IndexOutOfRangeException` in both cases). Nothing is written in any of these cases.
class CALVARON_API EndianConverter {
 public:
  EndianConverter(const EndianConverter&) = delete;
  EndianConverter& operator=(const EndianConverter&) = delete;

  /// The little-endian converter (least significant byte first).
  static inline const EndianConverter& Little() noexcept;
  /// The big-endian converter (most significant byte first).
  static inline const EndianConverter& Big() noexcept;
  /// The converter of `order`; an order that is not one of the two enumerators raises
  /// `ArgumentOutOfRangeException`.
  static const EndianConverter& For(Endianness order);

  /// True for the little-endian converter.
  bool IsLittleEndian() const noexcept { return little_; }
  /// `LittleEndian` or `BigEndian`.
  Conversion::Endianness Endianness() const noexcept {
    return little_ ? Conversion::Endianness::LittleEndian : Conversion::Endianness::BigEndian;
  }

  /// The bits of a double as a 64-bit integer; no bit changes (NaN payloads stay).
  static constexpr std::int64_t DoubleToInt64Bits(double value) noexcept {
    return std::bit_cast<std::int64_t>(value);
  }
  /// The double of a 64-bit pattern; no bit changes.
  static constexpr double Int64BitsToDouble(std::int64_t value) noexcept {
    return std::bit_cast<double>(value);
  }
  /// The bits of a float as a 32-bit integer; no bit changes.
  static constexpr std::int32_t SingleToInt32Bits(float value) noexcept {
    return std::bit_cast<std::int32_t>(value);
  }
  /// The float of a 32-bit pattern; no bit changes.
  static constexpr float Int32BitsToSingle(std::int32_t value) noexcept {
    return std::bit_cast<float>(value);
  }

  /// True when the byte at `startIndex` is not zero.
  bool ToBoolean(std::span<const std::uint8_t> value, int startIndex) const {
    CheckRead(value.size(), startIndex, 1);
    return value[static_cast<std::size_t>(startIndex)] != 0;
  }
  /// The 16-bit code unit at `startIndex`.
  char16_t ToChar(std::span<const std::uint8_t> value, int startIndex) const {
    return static_cast<char16_t>(Load<std::uint16_t>(value, startIndex));
  }
  std::int16_t ToInt16(std::span<const std::uint8_t> value, int startIndex) const {
    return static_cast<std::int16_t>(Load<std::uint16_t>(value, startIndex));
  }
  std::int32_t ToInt32(std::span<const std::uint8_t> value, int startIndex) const {
    return static_cast<std::int32_t>(Load<std::uint32_t>(value, startIndex));
  }
  std::int64_t ToInt64(std::span<const std::uint8_t> value, int startIndex) const {
    return static_cast<std::int64_t>(Load<std::uint64_t>(value, startIndex));
  }
  std::uint16_t ToUInt16(std::span<const std::uint8_t> value, int startIndex) const {
    return Load<std::uint16_t>(value, startIndex);
  }
  std::uint32_t ToUInt32(std::span<const std::uint8_t> value, int startIndex) const {
    return Load<std::uint32_t>(value, startIndex);
  }
  std::uint64_t ToUInt64(std::span<const std::uint8_t> value, int startIndex) const {
    return Load<std::uint64_t>(value, startIndex);
  }
  /// The float of the 4-byte bit pattern at `startIndex`.
  float ToSingle(std::span<const std::uint8_t> value, int startIndex) const {
    return std::bit_cast<float>(Load<std::uint32_t>(value, startIndex));
  }
  /// The double of the 8-byte bit pattern at `startIndex`.
  double ToDouble(std::span<const std::uint8_t> value, int startIndex) const {
    return std::bit_cast<double>(Load<std::uint64_t>(value, startIndex));
  }
  /// The `Decimal` of the 16 bytes at `startIndex`. Besides the range error, a flags
  /// word with bits other than 16-23 and 31 set or a scale above 28 raises
  /// `ArgumentException`.
  Decimal ToDecimal(std::span<const std::uint8_t> value, int startIndex) const;

  /// The value's bytes in a new array of exactly its width.
  std::array<std::uint8_t, 1> GetBytes(bool value) const noexcept {
    return {static_cast<std::uint8_t>(value ? 1 : 0)};
  }
  std::array<std::uint8_t, 2> GetBytes(char16_t value) const noexcept {
    return Bytes(static_cast<std::uint16_t>(value));
  }
  std::array<std::uint8_t, 2> GetBytes(std::int16_t value) const noexcept {
    return Bytes(static_cast<std::uint16_t>(value));
  }
  std::array<std::uint8_t, 2> GetBytes(std::uint16_t value) const noexcept { return Bytes(value); }
  std::array<std::uint8_t, 4> GetBytes(std::int32_t value) const noexcept {
    return Bytes(static_cast<std::uint32_t>(value));
  }
  std::array<std::uint8_t, 4> GetBytes(std::uint32_t value) const noexcept { return Bytes(value); }
  std::array<std::uint8_t, 8> GetBytes(std::int64_t value) const noexcept {
    return Bytes(static_cast<std::uint64_t>(value));
  }
  std::array<std::uint8_t, 8> GetBytes(std::uint64_t value) const noexcept { return Bytes(value); }
  std::array<std::uint8_t, 4> GetBytes(float value) const noexcept {
    return Bytes(std::bit_cast<std::uint32_t>(value));
  }
  std::array<std::uint8_t, 8> GetBytes(double value) const noexcept {
    return Bytes(std::bit_cast<std::uint64_t>(value));
  }
  std::array<std::uint8_t, 16> GetBytes(const Decimal& value) const noexcept;

  /// Stores the value's bytes at `index`, `index + 1`, ...; the other bytes of
  /// `destination` stay unchanged. Errors: see the class comment.
  void CopyBytes(bool value, std::span<std::uint8_t> destination, int index) const {
    CheckWrite(destination.size(), index, 1);
    destination[static_cast<std::size_t>(index)] = value ? 1 : 0;
  }
  void CopyBytes(char16_t value, std::span<std::uint8_t> destination, int index) const {
    Store(static_cast<std::uint16_t>(value), destination, index);
  }
  void CopyBytes(std::int16_t value, std::span<std::uint8_t> destination, int index) const {
    Store(static_cast<std::uint16_t>(value), destination, index);
  }
  void CopyBytes(std::uint16_t value, std::span<std::uint8_t> destination, int index) const {
    Store(value, destination, index);
  }
  void CopyBytes(std::int32_t value, std::span<std::uint8_t> destination, int index) const {
    Store(static_cast<std::uint32_t>(value), destination, index);
  }
  void CopyBytes(std::uint32_t value, std::span<std::uint8_t> destination, int index) const {
    Store(value, destination, index);
  }
  void CopyBytes(std::int64_t value, std::span<std::uint8_t> destination, int index) const {
    Store(static_cast<std::uint64_t>(value), destination, index);
  }
  void CopyBytes(std::uint64_t value, std::span<std::uint8_t> destination, int index) const {
    Store(value, destination, index);
  }
  void CopyBytes(float value, std::span<std::uint8_t> destination, int index) const {
    Store(std::bit_cast<std::uint32_t>(value), destination, index);
  }
  void CopyBytes(double value, std::span<std::uint8_t> destination, int index) const {
    Store(std::bit_cast<std::uint64_t>(value), destination, index);
  }
  /// Stores the 16-byte form. A negative index or fewer than 16 bytes of room raise
  /// `IndexOutOfRangeException` before anything is written.
  void CopyBytes(const Decimal& value, std::span<std::uint8_t> destination, int index) const;

  /// Each byte as two uppercase hexadecimal digits, pairs joined by '-': {1, 42, 255}
  /// gives u"01-2A-FF"; no bytes give the empty text. Independent of the byte order.
  static std::u16string ToHexString(std::span<const std::uint8_t> value);
  /// The bytes from `startIndex` to the end. `startIndex` below 0 or beyond the size
  /// raises `ArgumentOutOfRangeException`.
  static std::u16string ToHexString(std::span<const std::uint8_t> value, int startIndex);
  /// `length` bytes from `startIndex`. `startIndex` outside 0..size or a negative
  /// `length` raises `ArgumentOutOfRangeException`; a range running past the end
  /// `ArgumentException`.
  static std::u16string ToHexString(std::span<const std::uint8_t> value, int startIndex,
                                    int length);

 protected:
  ~EndianConverter() = default;

 private:
  friend class LittleEndianConverter;
  friend class BigEndianConverter;
  explicit constexpr EndianConverter(bool little) noexcept : little_(little) {}

  static constexpr bool NativeLittle = std::endian::native == std::endian::little;

  // Whether `index` and the `width` bytes from it lie inside `size` bytes. Once the
  // index is known not to be negative, index + width cannot overflow (it is at most
  // INT_MAX + 16), so one comparison with the size suffices; in a loop over positions
  // the compiler drops the sign test, leaving a single comparison per value.
  static constexpr bool Fits(std::size_t size, int index, std::size_t width) noexcept {
    return index >= 0 && static_cast<std::size_t>(index) + width <= size;
  }
  static void CheckRead(std::size_t size, int startIndex, std::size_t width) {
    if (!Fits(size, startIndex, width)) [[unlikely]]
      ThrowReadRange(startIndex);
  }
  static void CheckWrite(std::size_t size, int index, std::size_t width) {
    if (!Fits(size, index, width)) [[unlikely]]
      ThrowWriteRange(size, index, width);
  }
  [[noreturn]] static void ThrowReadRange(int startIndex);
  // ArgumentOutOfRangeException when `size` is less than index + width, else (a negative
  // index) IndexOutOfRangeException.
  [[noreturn]] static void ThrowWriteRange(std::size_t size, int index, std::size_t width);

  // The byte order follows from the address: only the two instances below exist, and
  // comparing `this` with a constant address costs no load, so the compiler can keep
  // the decision out of a loop of conversions even when the loop stores bytes (which
  // could alias a member flag as far as it can tell).
  bool NeedsSwap() const noexcept;
  template <typename U>
  U Ordered(U value) const noexcept {
    return NeedsSwap() ? Detail::ByteSwap(value) : value;
  }
  template <typename U>
  U Load(std::span<const std::uint8_t> bytes, int startIndex) const {
    CheckRead(bytes.size(), startIndex, sizeof(U));
    U value;
    std::memcpy(&value, bytes.data() + startIndex, sizeof(U));
    return Ordered(value);
  }
  template <typename U>
  void Store(U value, std::span<std::uint8_t> bytes, int index) const {
    CheckWrite(bytes.size(), index, sizeof(U));
    value = Ordered(value);
    std::memcpy(bytes.data() + index, &value, sizeof(U));
  }
  template <typename U>
  std::array<std::uint8_t, sizeof(U)> Bytes(U value) const noexcept {
    std::array<std::uint8_t, sizeof(U)> bytes;
    value = Ordered(value);
    std::memcpy(bytes.data(), &value, sizeof(U));
    return bytes;
  }

  static const LittleEndianConverter littleInstance_;
  static const BigEndianConverter bigInstance_;

  const bool little_;
};

/// The little-endian converter's type; its only instance is `EndianConverter::Little()`.
class CALVARON_API LittleEndianConverter final : public EndianConverter {
 private:
  friend class EndianConverter;
  constexpr LittleEndianConverter() noexcept : EndianConverter(true) {}
};

/// The big-endian converter's type; its only instance is `EndianConverter::Big()`.
class CALVARON_API BigEndianConverter final : public EndianConverter {
 private:
  friend class EndianConverter;
  constexpr BigEndianConverter() noexcept : EndianConverter(false) {}
};

inline const EndianConverter& EndianConverter::Little() noexcept { return littleInstance_; }
inline const EndianConverter& EndianConverter::Big() noexcept { return bigInstance_; }

inline bool EndianConverter::NeedsSwap() const noexcept {
  return (this == &bigInstance_) == NativeLittle;
}

}  // namespace Calvaron::Framework::Conversion
