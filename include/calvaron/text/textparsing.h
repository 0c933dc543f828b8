/// @file
/// Numbers and characters as text and back: `TextParsing` (parsing with a fallback),
/// `HexNumbers` (32-bit integers in hexadecimal) and `UnicodeEscaper` (UTF-16 code units
/// as `\uXXXX` escapes).
///
/// @code
/// TextParsing::ParseOrDefault(u" 42 ", 7);                 // 42
/// TextParsing::ParseOrDefault(u"x", 7);                    // 7
/// HexNumbers::FormatHex(-1);                               // u"0xFFFFFFFF"
/// HexNumbers::ParseHex(u"0x1F");                           // 31
/// UnicodeEscaper::EscapeNonAscii(u"Gr\u00FC\u00DFe");      // u"Gr\\u00FC\\u00DFe"
/// UnicodeEscaper::Unescape(u"Gr\\u00fc\\u00DFe");          // u"Grüße"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/text/texts.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Calvaron::Text {

/// Parsing that falls back to a given value instead of raising.
class CALVARON_API TextParsing {
 public:
  TextParsing() = delete;

  /// `text` read as a 32-bit integer in the current culture's integer form (white space
  /// around it and a leading sign allowed, decimal digits only); `fallback` when it does
  /// not parse, is empty or lies outside the 32-bit range. Never raises.
  static std::int32_t ParseOrDefault(std::u16string_view text, std::int32_t fallback) noexcept;
  /// `text` read as a 32-bit floating-point number in the current culture's form (white
  /// space, leading sign, decimal point, exponent and group separators allowed), rounded
  /// once, straight from its decimal digits to the nearest float. A value beyond the
  /// float range gives `fallback`; one too small for the smallest subnormal gives a zero
  /// of its sign. The culture's NaN and infinity texts give those values. Text that does
  /// not parse gives `fallback`. Never raises.
  static float ParseOrDefault(std::u16string_view text, float fallback) noexcept;
};

/// The composite format of `HexNumbers::FormatHex`: "0x" and eight upper-case digits.
inline constexpr std::u16string_view HexFormat = u"0x{0:X8}";

/// 32-bit integers in hexadecimal.
class CALVARON_API HexNumbers {
 public:
  HexNumbers() = delete;

  /// `HexFormat` formatted with `value` ("0xFFFFFFFF" for -1).
  static std::u16string FormatHex(std::int32_t value);
  /// `text` read in base 16: an optional "0x" or "0X", then hexadecimal digits of either
  /// case, read as a 32-bit two's-complement pattern ("FFFFFFFF" gives -1). An absent
  /// text gives 0. Raises `FormatException` for an empty text, a prefix without digits or
  /// any other character (white space included), `OverflowException` for a value beyond
  /// 32 bits.
  static std::int32_t ParseHex(const OptionalText& text);
};

/// The escape of one UTF-16 code unit: a backslash, "u" and four upper-case hexadecimal
/// digits ("\u00E9").
inline constexpr std::u16string_view EscapeFormat = u"\\u{0:X4}";
/// The regular expression of an escape, matched ignoring case, with the digits as its
/// first group: `\\u([0-9a-f]{4})`. `Unescape` replaces exactly its matches.
inline constexpr std::u16string_view EscapePattern = u"\\\\u([0-9a-f]{4})";

/// Escapes of UTF-16 code units.
class CALVARON_API UnicodeEscaper {
 public:
  UnicodeEscaper() = delete;

  /// Every escape (a backslash, "u" or "U", four hexadecimal digits of either case)
  /// replaced by the code unit it names, scanning left to right without rescanning what
  /// an escape produced; the rest copied unchanged.
  static std::u16string Unescape(std::u16string_view text);
  /// `EscapeFormat` formatted with the character's code as a signed 16-bit integer, so
  /// the digits show its 16-bit pattern (U+FFFF gives "\uFFFF").
  static std::u16string EscapeChar(char16_t character);
  /// Each character below 128 copied and every other one escaped; a backslash that would
  /// read as the start of an escape is escaped too, so `Unescape` gives `text` back
  /// exactly (`\u0041` written literally survives the round trip).
  static std::u16string EscapeNonAscii(std::u16string_view text);
  /// The code unit of an escape: `ParseHexUnit` of `escape` without its first two
  /// characters. Raises `FormatException` for a text shorter than two characters and as
  /// `ParseHexUnit`.
  static char16_t ParseEscape(std::u16string_view escape);
  /// `hexDigits` read as a hexadecimal number of at most 16 bits (white space before and
  /// after allowed, no sign, no prefix), as a code unit. Raises `OverflowException` for
  /// a larger value and `FormatException` for any other text.
  static char16_t ParseHexUnit(std::u16string_view hexDigits);
};

}  // namespace Calvaron::Text
