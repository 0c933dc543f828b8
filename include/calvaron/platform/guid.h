/// @file
/// `Guid`: a 128-bit identifier (UUID).
///
/// The 16-byte form keeps the first three fields little-endian: bytes 0-3 hold a 32-bit
/// field, bytes 4-5 and 6-7 two 16-bit fields, each least significant byte first, and
/// bytes 8-15 stand as they are. The text form prints the three fields' values, so
/// their bytes appear reversed: the bytes 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE
/// FF read "33221100-5544-7766-8899-aabbccddeeff".
///
/// @code
/// Guid id = Guid::NewGuid();
/// std::u16string text = id.ToString();            // 36 characters, lower case
/// assert(Guid::Parse(text) == id);
/// auto bytes = id.ToByteArray();                  // the 16-byte form
/// assert(Guid(bytes) == id);
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

class CultureInfo;

/// A 128-bit identifier. Regular value type, 16 bytes; all members may be used from any
/// thread on distinct objects.
///
/// Ordering compares the fields as unsigned numbers in order: the 32-bit field, the two
/// 16-bit fields, then bytes 8 to 15. This is not the order of the 16-byte form (whose
/// first fields are little-endian) but it is the order of the text form, so sorting by
/// value and sorting by `ToString()` agree.
class CALVARON_API Guid {
 public:
  /// The empty identifier (all bytes zero).
  constexpr Guid() noexcept = default;
  /// The identifier of a 16-byte form. Raises `ArgumentException` unless `bytes` holds
  /// exactly 16 bytes.
  explicit Guid(std::span<const std::uint8_t> bytes);
  /// The identifier of its fields.
  constexpr Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint8_t d,
                 std::uint8_t e, std::uint8_t f, std::uint8_t g, std::uint8_t h,
                 std::uint8_t i, std::uint8_t j, std::uint8_t k) noexcept
      : a_(a), b_(b), c_(c), d_{d, e, f, g, h, i, j, k} {}
  /// The identifier of three fields and the last eight bytes. Raises
  /// `ArgumentException` unless `d` holds exactly 8 bytes.
  Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::span<const std::uint8_t> d);
  /// The identifier of a text in any of the forms `Parse` reads (`FormatException`).
  explicit Guid(std::u16string_view text);

  /// The empty identifier.
  static constexpr Guid Empty() noexcept { return Guid(); }
  /// A new random identifier (version 4, RFC 4122 variant) from the operating system's
  /// random source. Safe from any thread. Raises `CryptographicException` when the
  /// random source cannot be read.
  static Guid NewGuid();

  /// The 16-byte form.
  std::array<std::uint8_t, 16> ToByteArray() const noexcept;
  /// The version number in the top four bits of the third field (4 for `NewGuid`).
  constexpr int Version() const noexcept { return c_ >> 12; }
  /// Whether every byte is zero.
  constexpr bool IsEmpty() const noexcept { return *this == Guid(); }

  /// The "D" form: 32 lower-case hexadecimal digits in groups 8-4-4-4-12 joined by
  /// hyphens.
  std::u16string ToString() const;
  /// The text in `format` (either letter case): "D" or empty (as `ToString()`), "N"
  /// (32 digits), "B" ({D form}), "P" ((D form)), "X"
  /// ({0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}). Raises
  /// `FormatException` for any other format.
  std::u16string ToString(std::u16string_view format) const;
  /// As `ToString(format)`; the culture plays no part (the form of composite formatting).
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const;

  /// Reads any of the forms D, N, B, P and X, hexadecimal digits in either case, with
  /// leading and trailing white space ignored. Raises `FormatException` otherwise.
  static Guid Parse(std::u16string_view text);
  /// Reads exactly the form `format` (D, N, B, P or X, either case). Raises
  /// `FormatException` for a text not in that form or an unknown format.
  static Guid ParseExact(std::u16string_view text, std::u16string_view format);
  /// `Parse` and `ParseExact` that return no value instead of raising.
  static std::optional<Guid> TryParse(std::u16string_view text) noexcept;
  static std::optional<Guid> TryParseExact(std::u16string_view text,
                                           std::u16string_view format) noexcept;

  friend constexpr bool operator==(const Guid&, const Guid&) noexcept = default;
  /// Field by field, unsigned; see the class comment.
  friend constexpr std::strong_ordering operator<=>(const Guid&, const Guid&) noexcept = default;

 private:
  std::uint32_t a_ = 0;
  std::uint16_t b_ = 0;
  std::uint16_t c_ = 0;
  std::array<std::uint8_t, 8> d_{};
};

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::Guid> {
  CALVARON_API std::size_t operator()(const Calvaron::Framework::Guid& value) const noexcept;
};
