#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/text.h>
#include <calvaron/text/textparsing.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Calvaron::Text {

using Framework::CultureInfo;
using Framework::NumberStyles;

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads hexadecimal digits as a value of at most `bits` bits; `whole` is the text named
// in errors. Any character that is no digit is a format error, also after an overflow.
std::uint32_t ReadHex(std::u16string_view digits, int bits, std::u16string_view whole) {
  const std::u16string quoted = u"\"" + std::u16string(whole) + u"\"";
  if (digits.empty()) throw Framework::FormatException(quoted + u" holds no hexadecimal digits.");
  for (const char16_t c : digits)
    if (HexDigit(c) < 0) throw Framework::FormatException(quoted + u" is not a hexadecimal number.");
  std::uint64_t value = 0;
  for (const char16_t c : digits) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigit(c));
    if ((value >> bits) != 0)
      throw Framework::OverflowException(quoted + u" needs more than " + Framework::ToText(bits) +
                                         u" bits.");
  }
  return static_cast<std::uint32_t>(value);
}

// True when `text` at `i` starts an escape: a backslash, "u" or "U", four hex digits.
bool IsEscapeAt(std::u16string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != u'\\' || (text[i + 1] != u'u' && text[i + 1] != u'U'))
    return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (HexDigit(text[k]) < 0) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TextParsing

std::int32_t TextParsing::ParseOrDefault(std::u16string_view text, std::int32_t fallback) noexcept {
  try {
    const auto value = Framework::TryParseInt64(text, CultureInfo::CurrentCulture(),
                                                NumberStyles::Integer);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
      return fallback;
    return static_cast<std::int32_t>(*value);
  } catch (...) {
    return fallback;
  }
}

float TextParsing::ParseOrDefault(std::u16string_view text, float fallback) noexcept {
  constexpr NumberStyles styles = NumberStyles::Float | NumberStyles::AllowThousands;
  try {
    const CultureInfo culture = CultureInfo::CurrentCulture();
    Framework::ParsedNumber number;
    try {
      number = Framework::ParseNumberDigits(text, culture, styles);
    } catch (const Framework::FormatException&) {
      // Not a plain number; the culture's NaN and infinity texts are values of the type.
      const auto special = Framework::TryParseDouble(text, culture, styles);
      if (special && (std::isnan(*special) || std::isinf(*special)))
        return static_cast<float>(*special);
      return fallback;
    } catch (const Framework::OverflowException&) {
      // An exponent far beyond any type: a tiny value is a zero of its sign.
      const auto value = Framework::TryParseDouble(text, culture, styles);
      if (value && *value == 0) return std::signbit(*value) ? -0.0f : 0.0f;
      return fallback;
    }
    // Straight from the decimal digits to float: one rounding. (Going through double
    // would round twice.)
    const std::string exponent = std::to_string(number.Exponent);
    std::string digits = number.Digits + "e" + exponent;
    float value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                        std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range) {
      const long long magnitude =
          number.Exponent + static_cast<long long>(number.Digits.size()) - 1;
      if (magnitude > 0) return fallback;
      return number.Negative ? -0.0f : 0.0f;
    }
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return fallback;
    return number.Negative ? -value : value;
  } catch (...) {
    return fallback;
  }
}

// ---------------------------------------------------------------------------------------
// HexNumbers

std::u16string HexNumbers::FormatHex(std::int32_t value) {
  return Framework::Format(HexFormat, value);
}

std::int32_t HexNumbers::ParseHex(const OptionalText& text) {
  if (!text) return 0;
  std::u16string_view digits = *text;
  if (digits.starts_with(u"0x") || digits.starts_with(u"0X")) digits.remove_prefix(2);
  const std::uint32_t bits = ReadHex(digits, 32, *text);
  return static_cast<std::int32_t>(bits);
}

// ---------------------------------------------------------------------------------------
// UnicodeEscaper

std::u16string UnicodeEscaper::Unescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (IsEscapeAt(text, i)) {
      out += ParseHexUnit(text.substr(i + 2, 4));
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::u16string UnicodeEscaper::EscapeChar(char16_t character) {
  return Framework::Format(EscapeFormat, static_cast<std::int16_t>(character));
}

std::u16string UnicodeEscaper::EscapeNonAscii(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A backslash that starts what reads as an escape is itself escaped, so Unescape
    // gives it back instead of turning the following digits into a character.
    if (c >= 128 || (c == u'\\' && IsEscapeAt(text, i))) {
      out += EscapeChar(c);
    } else {
      out += c;
    }
  }
  return out;
}

char16_t UnicodeEscaper::ParseEscape(std::u16string_view escape) {
  if (escape.size() < 2)
    throw Framework::FormatException(u"\"" + std::u16string(escape) + u"\" is not an escape.");
  return ParseHexUnit(escape.substr(2));
}

char16_t UnicodeEscaper::ParseHexUnit(std::u16string_view hexDigits) {
  return static_cast<char16_t>(ReadHex(Framework::TrimView(hexDigits), 16, hexDigits));
}

}  // namespace Calvaron::Text
