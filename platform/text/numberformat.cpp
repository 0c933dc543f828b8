#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/numberformat.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Calvaron::Framework {

namespace {

// ---------------------------------------------------------------------------------------
// Numbers as digit strings.
//
// Every value is turned into a `Number`, a decimal digit string and the position of the
// decimal point, before any formatting: integers and decimals exactly, doubles either as
// their shortest round-trip digits or as their exact binary value rounded at the position
// the format asks for. Rounding is half away from zero on the exact digits, so 0.125
// formats as "0.13" with "F2" just as the decimal 0.125 does.

struct Number {
  bool negative = false;
  std::string digits;      // significant digits, the first one non-zero; empty for zero
  std::int64_t scale = 0;  // the value is 0.digits × 10^scale
  bool IsZero() const noexcept { return digits.empty(); }
};

void Normalize(Number& n, bool keepTrailingZeros) {
  const std::size_t first = n.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    n.digits.clear();
    n.scale = 0;
    return;
  }
  if (first > 0) {
    n.digits.erase(0, first);
    n.scale -= static_cast<std::int64_t>(first);
  }
  if (!keepTrailingZeros) {
    const std::size_t last = n.digits.find_last_not_of('0');
    n.digits.resize(last + 1);
  }
}

// Keeps `keep` digits (counted from the first significant digit; zero or less leaves
// nothing or a carried "1"), rounding half away from zero, and drops trailing zeros.
void RoundDigits(Number& n, std::int64_t keep) {
  if (n.IsZero()) return;
  if (keep >= static_cast<std::int64_t>(n.digits.size())) {
    Normalize(n, false);
    return;
  }
  if (keep < 0) {
    n.digits.clear();
    n.scale = 0;
    return;
  }
  const auto k = static_cast<std::size_t>(keep);
  const bool up = n.digits[k] >= '5';
  n.digits.resize(k);
  if (up) {
    std::size_t i = k;
    while (i > 0 && n.digits[i - 1] == '9') --i;
    if (i == 0) {
      n.digits.assign(1, '1');
      ++n.scale;
    } else {
      ++n.digits[i - 1];
      n.digits.resize(i);
    }
  }
  Normalize(n, false);
}

Number FromMagnitude(std::uint64_t magnitude, bool negative) {
  Number n;
  n.negative = negative;
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  n.digits.assign(buffer, result.ptr);
  n.scale = static_cast<std::int64_t>(n.digits.size());
  Normalize(n, true);
  return n;
}

// Reads the output of to_chars in scientific form ("d.ddde+XX").
Number FromScientific(const char* begin, const char* end, bool negative) {
  Number n;
  n.negative = negative;
  const char* e = std::find(begin, end, 'e');
  for (const char* p = begin; p < e; ++p)
    if (*p != '.') n.digits.push_back(*p);
  int exponent = 0;
  if (e < end) {
    const char* p = e + 1;
    if (p < end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  n.scale = static_cast<std::int64_t>(exponent) + 1;
  Normalize(n, false);
  return n;
}

Number ShortestDigits(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific);
  return FromScientific(buffer, r.ptr, std::signbit(value));
}

Number ShortestDigits(float value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific);
  return FromScientific(buffer, r.ptr, std::signbit(value));
}

// A double has at most 767 significant decimal digits; with this many, to_chars writes
// the exact value.
constexpr int ExactDigitCount = 770;

Number DigitsOfDouble(double value, int significant) {
  // The buffer holds a leading digit, the point, the digits and an exponent.
  char buffer[ExactDigitCount + 16];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific, significant - 1);
  return FromScientific(buffer, r.ptr, std::signbit(value));
}

// The number of significant digits that writes `value` exactly: a double is m·2^e with
// an odd integer m, which for e < 0 is m·5^-e / 10^-e, so m's digits plus about 0.7 per
// halving; an integer value has no more digits than its magnitude.
int ExactDigits(double value) {
  int binaryExponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binaryExponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int exponent = binaryExponent - 53;
  while (mantissa != 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  const double bound = exponent >= 0 ? std::ceil(binaryExponent * 0.30102999566398120) + 1
                                     : std::ceil(std::log10(static_cast<double>(mantissa) + 1)) +
                                           std::ceil(-exponent * 0.69897000433601886) + 1;
  return static_cast<int>(std::clamp(bound, 1.0, static_cast<double>(ExactDigitCount)));
}

enum class RoundMode { Significant, Fraction };

// The digits of a double rounded half away from zero at `count` significant digits or
// at `count` digits after the decimal point. to_chars rounds half to even, so it is asked
// for a few digits more; only when those extra digits read exactly "5000..." could its
// rounding have hidden which way the exact value lies, and the exact digits decide.
// Exact ties (2.5, 0.125) are common, and their exact digits are short.
Number RoundedDouble(double value, RoundMode mode, std::int64_t count) {
  if (value == 0) return Number{};
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  // An upper bound of the decimal point position: |value| < 2^e <= 10^ceil(e·log10 2).
  const auto scaleBound =
      static_cast<std::int64_t>(std::ceil(binaryExponent * 0.30102999566398120)) + 1;
  const std::int64_t wanted = mode == RoundMode::Significant ? count : scaleBound + count;
  if (wanted < -1) return Number{};  // below half a unit of the last place
  int asked = static_cast<int>(std::clamp<std::int64_t>(wanted + 3, 1, ExactDigitCount));
  bool exact = false;
  for (;;) {
    Number n = DigitsOfDouble(value, asked);
    const std::int64_t keep = mode == RoundMode::Significant ? count : n.scale + count;
    if (!exact) {
      // Trailing zeros were dropped: beyond `keep` come n.digits[keep...], then zeros.
      const auto size = static_cast<std::int64_t>(n.digits.size());
      const bool tie =
          keep >= 0 && keep + 1 == size && n.digits[static_cast<std::size_t>(keep)] == '5';
      if (tie || keep >= asked) {
        const int exactDigits = ExactDigits(value);
        exact = true;
        if (exactDigits > asked) {
          asked = exactDigits;
          continue;
        }
      }
    }
    RoundDigits(n, keep);
    return n;
  }
}

// ---------------------------------------------------------------------------------------
// The value being formatted.

enum class SourceKind { Integer, Double, Float, Decimal };

struct Source {
  SourceKind kind = SourceKind::Integer;
  Number exact;  // integers and decimals
  double value = 0;
  float floatValue = 0;
  // Integers: the bit pattern and its width, for "X".
  std::uint64_t bits = 0;
  int bitWidth = 64;
  // Decimals: the digits after the decimal point that the value keeps (1.50 keeps 2).
  std::int64_t decimalPlaces = 0;

  bool Negative() const {
    if (kind == SourceKind::Double || kind == SourceKind::Float) return std::signbit(value);
    return exact.negative;
  }
  // The value × 10^shift rounded per the mode.
  Number Rounded(RoundMode mode, std::int64_t count, std::int64_t shift = 0) const {
    Number n;
    if (kind == SourceKind::Double || kind == SourceKind::Float) {
      n = RoundedDouble(value, mode, mode == RoundMode::Fraction ? count + shift : count);
      if (!n.IsZero()) n.scale += shift;
    } else {
      n = exact;
      if (!n.IsZero()) n.scale += shift;
      RoundDigits(n, mode == RoundMode::Significant ? count : n.scale + count);
    }
    n.negative = Negative();
    return n;
  }
};

[[noreturn]] void BadFormat(std::u16string_view format) {
  std::u16string message = u"The format string \"";
  message.append(format.substr(0, 64));
  if (format.size() > 64) message.append(u"...");
  message.append(u"\" is not valid.");
  throw FormatException(std::move(message));
}

// ---------------------------------------------------------------------------------------
// Output helpers.

void AppendDigits(std::u16string& out, std::string_view digits) {
  for (const char c : digits) out.push_back(static_cast<char16_t>(c));
}

// The integer digits of `n` (at least `minDigits`, padded with zeros on the left).
std::string IntegerDigits(const Number& n, std::int64_t minDigits) {
  std::string s;
  if (n.scale > 0) {
    const auto count = static_cast<std::size_t>(n.scale);
    s = n.digits.substr(0, std::min(count, n.digits.size()));
    if (count > s.size()) s.append(count - s.size(), '0');
  }
  if (static_cast<std::int64_t>(s.size()) < minDigits)
    s.insert(0, static_cast<std::size_t>(minDigits) - s.size(), '0');
  return s;
}

// The fraction digits of `n`, exactly `count` of them (padded with zeros on the right).
std::string FractionDigits(const Number& n, std::int64_t count) {
  std::string s;
  if (count <= 0) return s;
  s.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t index = n.scale + i;  // index into digits
    s.push_back(index >= 0 && index < static_cast<std::int64_t>(n.digits.size())
                    ? n.digits[static_cast<std::size_t>(index)]
                    : '0');
  }
  return s;
}

// Positions (counted from the right end of `length` integer digits) after which a group
// separator goes, i.e. the number of digits to its right.
std::vector<std::size_t> GroupBoundaries(std::size_t length, const std::vector<int>& sizes) {
  std::vector<std::size_t> boundaries;
  if (sizes.empty()) return boundaries;
  std::size_t position = 0;
  std::size_t index = 0;
  for (;;) {
    const int size = sizes[std::min(index, sizes.size() - 1)];
    if (size <= 0) break;
    position += static_cast<std::size_t>(size);
    if (position >= length) break;
    boundaries.push_back(position);
    if (index < sizes.size()) ++index;
  }
  return boundaries;
}

void AppendGrouped(std::u16string& out, std::string_view digits, const std::vector<int>& sizes,
                   std::u16string_view separator) {
  const auto boundaries = GroupBoundaries(digits.size(), sizes);
  std::size_t next = boundaries.size();  // boundaries are ascending from the right
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out.push_back(static_cast<char16_t>(digits[i]));
    const std::size_t right = digits.size() - i - 1;
    if (next > 0 && boundaries[next - 1] == right) {
      out.append(separator);
      --next;
    }
  }
}

void AppendExponent(std::u16string& out, std::int64_t exponent, char16_t letter, int minDigits,
                    bool alwaysSign, const NumberFormatInfo& nf) {
  out.push_back(letter);
  if (exponent < 0)
    out.append(nf.NegativeSign);
  else if (alwaysSign)
    out.append(nf.PositiveSign);
  const std::uint64_t magnitude = exponent < 0
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(exponent)
                                      : static_cast<std::uint64_t>(exponent);
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  const auto length = static_cast<int>(r.ptr - buffer);
  for (int i = length; i < minDigits; ++i) out.push_back(u'0');
  AppendDigits(out, std::string_view(buffer, static_cast<std::size_t>(length)));
}

// Fixed-point text of |n| with exactly `fraction` fraction digits, grouped when `sizes` is
// given.
void AppendFixed(std::u16string& out, const Number& n, std::int64_t fraction,
                 std::u16string_view decimalSeparator, const std::vector<int>* sizes,
                 std::u16string_view groupSeparator) {
  const std::string integer = IntegerDigits(n, 1);
  if (sizes != nullptr)
    AppendGrouped(out, integer, *sizes, groupSeparator);
  else
    AppendDigits(out, integer);
  if (fraction > 0) {
    out.append(decimalSeparator);
    AppendDigits(out, FractionDigits(n, fraction));
  }
}

void AppendSign(std::u16string& out, const Number& n, const NumberFormatInfo& nf) {
  if (n.negative && !n.IsZero()) out.append(nf.NegativeSign);
}

// "E": one digit, the point, `precision` digits, the exponent with sign and 3 digits.
std::u16string FormatScientific(const Source& source, std::int64_t precision, char16_t letter,
                                const NumberFormatInfo& nf) {
  const Number n = source.Rounded(RoundMode::Significant, precision + 1);
  std::u16string out;
  AppendSign(out, n, nf);
  out.push_back(static_cast<char16_t>(n.IsZero() ? '0' : n.digits[0]));
  if (precision > 0) {
    out.append(nf.NumberDecimalSeparator);
    Number rest = n;
    rest.scale = 1;  // digits after the first
    AppendDigits(out, FractionDigits(rest, precision));
  }
  AppendExponent(out, n.IsZero() ? 0 : n.scale - 1, letter, 3, true, nf);
  return out;
}

// "G": fixed-point unless the decimal point lies beyond `maxDigits` or more than three
// zeros follow it before the first digit; trailing zeros are not written (unless the
// digits keep them, as a decimal's do).
std::u16string FormatGeneral(const Number& n, std::int64_t maxDigits, char16_t letter,
                             const NumberFormatInfo& nf) {
  std::u16string out;
  AppendSign(out, n, nf);
  if (n.IsZero()) {
    out.push_back(u'0');
    return out;
  }
  const bool scientific = n.scale > maxDigits || n.scale < -3;
  if (!scientific) {
    AppendDigits(out, IntegerDigits(n, 1));
    const std::int64_t fraction = static_cast<std::int64_t>(n.digits.size()) - n.scale;
    if (fraction > 0) {
      out.append(nf.NumberDecimalSeparator);
      AppendDigits(out, FractionDigits(n, fraction));
    }
    return out;
  }
  out.push_back(static_cast<char16_t>(n.digits[0]));
  if (n.digits.size() > 1) {
    out.append(nf.NumberDecimalSeparator);
    AppendDigits(out, std::string_view(n.digits).substr(1));
  }
  AppendExponent(out, n.scale - 1, letter == u'g' ? u'e' : u'E', 2, true, nf);
  return out;
}

std::u16string FormatCurrencyOrPercent(const Number& n, std::int64_t fraction,
                                       std::u16string_view decimalSeparator,
                                       const std::vector<int>& sizes,
                                       std::u16string_view groupSeparator,
                                       std::u16string_view symbol, int pattern,
                                       bool currencyNumbering, const NumberFormatInfo& nf) {
  std::u16string number;
  AppendFixed(number, n, fraction, decimalSeparator, &sizes, groupSeparator);
  // Percent patterns: 0 "n %", 1 "n%", 2 "%n", 3 "% n"; currency: 0 "$n", 1 "n$",
  // 2 "$ n", 3 "n $".
  static constexpr int currencyToPercent[] = {2, 1, 3, 0};
  const int p =
      currencyNumbering ? currencyToPercent[std::clamp(pattern, 0, 3)] : std::clamp(pattern, 0, 3);
  std::u16string out;
  AppendSign(out, n, nf);
  switch (p) {
    case 0:
      out += number;
      out += u' ';
      out += symbol;
      break;
    case 1:
      out += number;
      out += symbol;
      break;
    case 2:
      out += symbol;
      out += number;
      break;
    default:
      out += symbol;
      out += u' ';
      out += number;
      break;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Standard format strings.

struct StandardFormat {
  char16_t letter = u'G';
  std::int64_t precision = -1;  // -1: none given
};

// A standard format string is one letter and at most a few digits; anything else is a
// custom format.
std::optional<StandardFormat> ParseStandard(std::u16string_view format) {
  if (format.empty()) return StandardFormat{};
  const char16_t letter = format[0];
  if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
    return std::nullopt;
  StandardFormat f;
  f.letter = letter;
  if (format.size() == 1) return f;
  std::int64_t precision = 0;
  for (const char16_t c : format.substr(1)) {
    if (c < u'0' || c > u'9') return std::nullopt;
    precision = std::min<std::int64_t>(precision * 10 + (c - u'0'), MaxFormatWidth);
  }
  if (precision >= MaxFormatWidth) BadFormat(format);
  f.precision = precision;
  return f;
}

// ---------------------------------------------------------------------------------------
// Custom format strings.

enum class TokenKind { Digit, Zero, Point, Comma, Percent, PerMille, Exponent, Literal };

struct Token {
  TokenKind kind;
  std::u16string text;  // literal text
  char16_t letter = 0;  // exponent letter
  bool plus = false;    // exponent "E+0"
  int minDigits = 0;    // exponent digits
};

// Splits a custom format into its sections at ";" outside quotes and escapes.
std::vector<std::u16string_view> SplitSections(std::u16string_view format) {
  std::vector<std::u16string_view> sections;
  std::size_t start = 0;
  char16_t quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'\\') {
      ++i;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

std::vector<Token> Tokenize(std::u16string_view section) {
  std::vector<Token> tokens;
  auto literal = [&](char16_t c) {
    if (tokens.empty() || tokens.back().kind != TokenKind::Literal)
      tokens.push_back({TokenKind::Literal, {}});
    tokens.back().text.push_back(c);
  };
  bool exponentSeen = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    switch (c) {
      case u'#':
        tokens.push_back({TokenKind::Digit, {}});
        break;
      case u'0':
        tokens.push_back({TokenKind::Zero, {}});
        break;
      case u'.':
        tokens.push_back({TokenKind::Point, {}});
        break;
      case u',':
        tokens.push_back({TokenKind::Comma, {}});
        break;
      case u'%':
        tokens.push_back({TokenKind::Percent, {}});
        break;
      case u'\u2030':
        tokens.push_back({TokenKind::PerMille, {}});
        break;
      case u'\\':
        if (i + 1 < section.size()) literal(section[++i]);
        break;
      case u'\'':
      case u'"': {
        std::size_t j = i + 1;
        while (j < section.size() && section[j] != c) literal(section[j++]);
        if (j >= section.size()) BadFormat(section);  // no closing quote
        i = j;
        break;
      }
      case u'E':
      case u'e': {
        std::size_t j = i + 1;
        bool plus = false;
        if (j < section.size() && (section[j] == u'+' || section[j] == u'-')) {
          plus = section[j] == u'+';
          ++j;
        }
        std::size_t zeros = 0;
        while (j + zeros < section.size() && section[j + zeros] == u'0') ++zeros;
        if (zeros == 0 || exponentSeen) {
          literal(c);
          break;
        }
        exponentSeen = true;
        Token t{TokenKind::Exponent, {}};
        t.letter = c;
        t.plus = plus;
        t.minDigits = static_cast<int>(std::min<std::size_t>(zeros, 10));
        tokens.push_back(std::move(t));
        i = j + zeros - 1;
        break;
      }
      default:
        literal(c);
        break;
    }
  }
  return tokens;
}

struct Layout {
  std::int64_t integerPlaceholders = 0;
  std::int64_t minIntegerDigits = 0;  // from the first "0" before the point
  std::int64_t fractionPlaceholders = 0;
  std::int64_t minFractionDigits = 0;  // up to the last "0" after the point
  bool grouping = false;
  std::int64_t shift = 0;  // powers of ten from "%", "‰" and scaling commas
  bool scientific = false;
  std::size_t pointIndex = std::string::npos;  // token index of the decimal point
};

Layout Analyze(std::vector<Token>& tokens) {
  Layout layout;
  bool pointSeen = false;
  std::int64_t zeroIndex = -1;  // first "0" among the integer placeholders
  std::int64_t pendingCommas = 0;
  bool placeholderSeen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::Digit:
      case TokenKind::Zero:
        if (!pointSeen) {
          // Commas between two placeholders switch grouping on.
          if (pendingCommas > 0 && placeholderSeen) layout.grouping = true;
          pendingCommas = 0;
          if (t.kind == TokenKind::Zero && zeroIndex < 0) zeroIndex = layout.integerPlaceholders;
          ++layout.integerPlaceholders;
        } else {
          ++layout.fractionPlaceholders;
          if (t.kind == TokenKind::Zero) layout.minFractionDigits = layout.fractionPlaceholders;
        }
        placeholderSeen = true;
        break;
      case TokenKind::Point:
        if (!pointSeen) {
          pointSeen = true;
          layout.pointIndex = i;
          // Commas right before the decimal point scale by 1000 each.
          if (placeholderSeen) layout.shift -= 3 * pendingCommas;
          pendingCommas = 0;
        } else {
          t.kind = TokenKind::Literal;  // only the first point counts; others vanish
          t.text.clear();
        }
        break;
      case TokenKind::Comma:
        if (!pointSeen) ++pendingCommas;
        break;
      case TokenKind::Percent:
        layout.shift += 2;
        break;
      case TokenKind::PerMille:
        layout.shift += 3;
        break;
      case TokenKind::Exponent:
        layout.scientific = true;
        break;
      case TokenKind::Literal:
        break;
    }
  }
  if (!pointSeen && placeholderSeen) layout.shift -= 3 * pendingCommas;
  if (zeroIndex >= 0) layout.minIntegerDigits = layout.integerPlaceholders - zeroIndex;
  return layout;
}

std::u16string FormatCustom(const Source& source, std::u16string_view format,
                            const NumberFormatInfo& nf) {
  // Sections after the third are ignored.
  const auto sections = SplitSections(format);
  const bool negative = source.Negative();
  std::size_t chosen = 0;
  if (negative && sections.size() >= 2 && !sections[1].empty()) chosen = 1;

  auto render = [&](std::size_t sectionIndex, bool addSign, Number* roundedOut) {
    std::vector<Token> tokens = Tokenize(sections[sectionIndex]);
    const Layout layout = Analyze(tokens);
    Number n;
    std::int64_t exponent = 0;
    if (layout.scientific) {
      const std::int64_t significant =
          std::max<std::int64_t>(layout.integerPlaceholders, 1) + layout.fractionPlaceholders;
      n = source.Rounded(RoundMode::Significant, significant, layout.shift);
      if (!n.IsZero()) {
        exponent = n.scale - std::max<std::int64_t>(layout.integerPlaceholders, 1);
        n.scale -= exponent;
      }
    } else {
      n = source.Rounded(RoundMode::Fraction, layout.fractionPlaceholders, layout.shift);
    }
    if (roundedOut != nullptr) *roundedOut = n;

    std::u16string out;
    if (addSign) AppendSign(out, n, nf);
    const std::string integer = IntegerDigits(n, layout.minIntegerDigits);
    const auto integerLength = static_cast<std::int64_t>(integer.size());
    const auto boundaries = layout.grouping ? GroupBoundaries(integer.size(), nf.NumberGroupSizes)
                                            : std::vector<std::size_t>{};
    auto appendIntegerDigit = [&](std::int64_t index) {
      out.push_back(static_cast<char16_t>(integer[static_cast<std::size_t>(index)]));
      const auto right = static_cast<std::size_t>(integerLength - index - 1);
      if (std::binary_search(boundaries.begin(), boundaries.end(), right))
        out.append(nf.NumberGroupSeparator);
    };
    std::string fraction = FractionDigits(n, layout.fractionPlaceholders);
    // Optional fraction digits are written only up to the last non-zero one.
    std::int64_t fractionLength = static_cast<std::int64_t>(fraction.size());
    while (fractionLength > layout.minFractionDigits &&
           fraction[static_cast<std::size_t>(fractionLength - 1)] == '0')
      --fractionLength;

    std::int64_t integerSeen = 0, fractionSeen = 0;
    bool pointSeen = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      switch (t.kind) {
        case TokenKind::Digit:
        case TokenKind::Zero:
          if (!pointSeen) {
            // The first placeholder also takes the digits that have no placeholder.
            const std::int64_t first = integerLength - layout.integerPlaceholders;
            if (integerSeen == 0)
              for (std::int64_t k = 0; k < first; ++k) appendIntegerDigit(k);
            const std::int64_t index = first + integerSeen;
            if (index >= 0) appendIntegerDigit(index);
            ++integerSeen;
          } else {
            if (fractionSeen < fractionLength)
              out.push_back(
                  static_cast<char16_t>(fraction[static_cast<std::size_t>(fractionSeen)]));
            ++fractionSeen;
          }
          break;
        case TokenKind::Point:
          if (i == layout.pointIndex) {
            pointSeen = true;
            // With no integer placeholder at all, the integer digits go before the point.
            if (layout.integerPlaceholders == 0)
              for (std::int64_t k = 0; k < integerLength; ++k) appendIntegerDigit(k);
            if (fractionLength > 0) out.append(nf.NumberDecimalSeparator);
          }
          break;
        case TokenKind::Comma:
          break;
        case TokenKind::Percent:
          out.append(nf.PercentSymbol);
          break;
        case TokenKind::PerMille:
          out.append(nf.PerMilleSymbol);
          break;
        case TokenKind::Exponent:
          AppendExponent(out, exponent, t.letter, t.minDigits, t.plus, nf);
          break;
        case TokenKind::Literal:
          out.append(t.text);
          break;
      }
    }
    return out;
  };

  const bool signFromFormat = chosen == 1;
  Number rounded;
  std::u16string text = render(chosen, !signFromFormat, &rounded);
  // A value that rounds to zero uses the zero section when there is one.
  if (rounded.IsZero() && sections.size() >= 3 && !sections[2].empty())
    return render(2, false, nullptr);
  return text;
}

// ---------------------------------------------------------------------------------------
// Dispatch.

std::int64_t PrecisionOr(const StandardFormat& f, std::int64_t fallback) {
  return f.precision >= 0 ? f.precision : fallback;
}

std::u16string FormatSource(const Source& source, std::u16string_view format,
                            const CultureInfo& culture) {
  const NumberFormatInfo& nf = culture.NumberFormat();
  const bool floating = source.kind == SourceKind::Double || source.kind == SourceKind::Float;
  if (floating && !std::isfinite(source.value)) {
    if (std::isnan(source.value)) return nf.NaNSymbol;
    return source.value > 0 ? nf.PositiveInfinitySymbol : nf.NegativeInfinitySymbol;
  }
  const std::optional<StandardFormat> standard = ParseStandard(format);
  if (!standard) return FormatCustom(source, format, nf);
  const StandardFormat f = *standard;
  switch (f.letter) {
    case u'G':
    case u'g':
    case u'R':
    case u'r': {
      const bool roundTrip = f.letter == u'R' || f.letter == u'r';
      if (roundTrip && source.kind == SourceKind::Decimal) BadFormat(format);
      if (f.precision > 0 && !roundTrip) {
        Number n = source.Rounded(RoundMode::Significant, f.precision);
        return FormatGeneral(n, f.precision, f.letter, nf);
      }
      switch (source.kind) {
        case SourceKind::Integer:
          return FormatGeneral(source.exact, std::numeric_limits<std::int64_t>::max(), f.letter,
                               nf);
        case SourceKind::Decimal: {
          // All digits as given, trailing zeros included.
          const Number& n = source.exact;
          std::u16string out;
          AppendSign(out, n, nf);
          AppendDigits(out, IntegerDigits(n, 1));
          if (source.decimalPlaces > 0) {
            out.append(nf.NumberDecimalSeparator);
            AppendDigits(out, FractionDigits(n, source.decimalPlaces));
          }
          return out;
        }
        case SourceKind::Double: {
          Number n = ShortestDigits(source.value);
          n.negative = std::signbit(source.value);
          return FormatGeneral(
              n, std::max<std::int64_t>(static_cast<std::int64_t>(n.digits.size()), 15),
              roundTrip ? u'G' : f.letter, nf);
        }
        case SourceKind::Float: {
          Number n = ShortestDigits(source.floatValue);
          return FormatGeneral(
              n, std::max<std::int64_t>(static_cast<std::int64_t>(n.digits.size()), 7),
              roundTrip ? u'G' : f.letter, nf);
        }
      }
      break;
    }
    case u'D':
    case u'd': {
      if (source.kind != SourceKind::Integer) BadFormat(format);
      std::u16string out;
      AppendSign(out, source.exact, nf);
      AppendDigits(out, IntegerDigits(source.exact, std::max<std::int64_t>(f.precision, 1)));
      return out;
    }
    case u'X':
    case u'x': {
      if (source.kind != SourceKind::Integer) BadFormat(format);
      const std::uint64_t mask =
          source.bitWidth >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << source.bitWidth) - 1;
      std::uint64_t bits = source.bits & mask;
      const char16_t* alphabet = f.letter == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
      char16_t buffer[16];
      int length = 0;
      do {
        buffer[15 - length++] = alphabet[bits & 0xF];
        bits >>= 4;
      } while (bits != 0);
      std::u16string out;
      if (f.precision > length) out.append(static_cast<std::size_t>(f.precision - length), u'0');
      out.append(buffer + 16 - length, buffer + 16);
      return out;
    }
    case u'F':
    case u'f': {
      const std::int64_t precision = PrecisionOr(f, nf.NumberDecimalDigits);
      const Number n = source.Rounded(RoundMode::Fraction, precision);
      std::u16string out;
      AppendSign(out, n, nf);
      AppendFixed(out, n, precision, nf.NumberDecimalSeparator, nullptr, {});
      return out;
    }
    case u'N':
    case u'n': {
      const std::int64_t precision = PrecisionOr(f, nf.NumberDecimalDigits);
      const Number n = source.Rounded(RoundMode::Fraction, precision);
      std::u16string out;
      AppendSign(out, n, nf);
      AppendFixed(out, n, precision, nf.NumberDecimalSeparator, &nf.NumberGroupSizes,
                  nf.NumberGroupSeparator);
      return out;
    }
    case u'E':
    case u'e':
      return FormatScientific(source, PrecisionOr(f, 6), f.letter, nf);
    case u'P':
    case u'p': {
      const std::int64_t precision = PrecisionOr(f, nf.PercentDecimalDigits);
      const Number n = source.Rounded(RoundMode::Fraction, precision, 2);
      return FormatCurrencyOrPercent(n, precision, nf.NumberDecimalSeparator, nf.NumberGroupSizes,
                                     nf.NumberGroupSeparator, nf.PercentSymbol,
                                     nf.PercentPositivePattern, false, nf);
    }
    case u'C':
    case u'c': {
      const std::int64_t precision = PrecisionOr(f, nf.CurrencyDecimalDigits);
      const Number n = source.Rounded(RoundMode::Fraction, precision);
      return FormatCurrencyOrPercent(n, precision, nf.CurrencyDecimalSeparator,
                                     nf.CurrencyGroupSizes, nf.CurrencyGroupSeparator,
                                     nf.CurrencySymbol, nf.CurrencyPositivePattern, true, nf);
    }
    default:
      break;
  }
  BadFormat(format);
}

}  // namespace

namespace Detail {

std::u16string FormatIntegerBits(std::uint64_t bits, int bitWidth, bool isSigned,
                                 std::u16string_view format, const CultureInfo& culture) {
  Source source;
  source.kind = SourceKind::Integer;
  source.bits = bits;
  source.bitWidth = bitWidth;
  // Sign-extend from the type's width: the template hands over the value converted to
  // 64 bits, so a signed value is already extended.
  const bool negative = isSigned && static_cast<std::int64_t>(bits) < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - bits : bits;
  source.exact = FromMagnitude(magnitude, negative);
  return FormatSource(source, format, culture);
}

}  // namespace Detail

std::u16string FormatNumber(double value, std::u16string_view format, const CultureInfo& culture) {
  Source source;
  source.kind = SourceKind::Double;
  source.value = value == 0 ? 0.0 : value;  // negative zero is written as zero
  return FormatSource(source, format, culture);
}

std::u16string FormatNumber(float value, std::u16string_view format, const CultureInfo& culture) {
  Source source;
  source.kind = SourceKind::Float;
  source.floatValue = value == 0 ? 0.0f : value;
  source.value = static_cast<double>(source.floatValue);
  return FormatSource(source, format, culture);
}

std::u16string FormatNumber(const DecimalDigits& number, std::u16string_view format,
                            const CultureInfo& culture) {
  for (const char c : number.Digits)
    if (c < '0' || c > '9')
      throw ArgumentException(u"The digits must be ASCII decimal digits.", u"number");
  if (number.Exponent <= -MaxFormatWidth || number.Exponent >= MaxFormatWidth ||
      number.Digits.size() >= static_cast<std::size_t>(MaxFormatWidth))
    throw ArgumentOutOfRangeException(u"number", u"The decimal number is too long to format.");
  Source source;
  source.kind = SourceKind::Decimal;
  source.exact.negative = number.Negative;
  source.exact.digits = std::string(number.Digits);
  source.exact.scale = static_cast<std::int64_t>(number.Digits.size()) + number.Exponent;
  Normalize(source.exact, true);
  source.decimalPlaces = number.Exponent < 0 ? -static_cast<std::int64_t>(number.Exponent) : 0;
  return FormatSource(source, format, culture);
}

}  // namespace Calvaron::Framework
