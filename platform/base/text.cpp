#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <unicode/uchar.h>

#include <cstdint>

#include "base/messagetext.h"

namespace Calvaron::Framework {

namespace {

constexpr char16_t ReplacementCharacter = u'\uFFFD';

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = ReplacementCharacter;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = ReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Lead byte: length and the valid range of the second byte (which rules out
    // overlong forms, surrogates and values above U+10FFFF), as Unicode prescribes
    // for replacing maximal subparts.
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out.push_back(ReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(bytes[j]);
      const bool inRange = k == 1 ? (b >= lo && b <= hi) : IsContinuation(b);
      if (!inRange) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      out.push_back(ReplacementCharacter);
      i = j;  // the maximal valid prefix is replaced by one U+FFFD
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Case, comparison, searching, trimming and integer text.

namespace {

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A simple mapping that would move a code point between the basic plane and the
// supplementary planes would change the code unit count; the library promises that case
// mapping and folding keep it, so such a mapping (none exists in current Unicode) is
// ignored.
char32_t KeepWidth(char32_t original, char32_t mapped) {
  return (original < 0x10000) == (mapped < 0x10000) ? mapped : original;
}

char32_t FoldOne(char32_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  return KeepWidth(c,
                   static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
}

// Reads a text as code points (a lone surrogate is one "code point" of its own value),
// applies `map` to each and appends the code units.
template <typename Map>
std::u16string MapCodePoints(std::u16string_view text, Map map) {
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      const char32_t m = map(cp) - 0x10000;
      out[i] = static_cast<char16_t>(0xD800 + (m >> 10));
      out[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out[i] = static_cast<char16_t>(c);
    } else {
      out[i] = static_cast<char16_t>(map(c));
    }
  }
  return out;
}

char32_t UpperOne(char32_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 32 : c;
  return KeepWidth(c, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
}

char32_t LowerOne(char32_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  return KeepWidth(c, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

std::u16string FoldText(std::u16string_view text) { return MapCodePoints(text, FoldOne); }

// The code units of a text after simple case folding, one at a time, without building
// the folded text.
class FoldedUnits {
 public:
  explicit FoldedUnits(std::u16string_view text) noexcept : text_(text) {}
  bool AtEnd() const noexcept { return pending_ == 0 && pos_ >= text_.size(); }
  char16_t Next() noexcept {
    if (pending_ != 0) {
      const char16_t u = pending_;
      pending_ = 0;
      return u;
    }
    const char32_t c = text_[pos_++];
    if (c < 0x80) return static_cast<char16_t>((c >= u'A' && c <= u'Z') ? c + 32 : c);
    if (IsHighSurrogate(c) && pos_ < text_.size() && IsLowSurrogate(text_[pos_])) {
      const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text_[pos_++] - 0xDC00u);
      const char32_t m = FoldOne(cp) - 0x10000;
      pending_ = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      return static_cast<char16_t>(0xD800 + (m >> 10));
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return static_cast<char16_t>(c);
    return static_cast<char16_t>(FoldOne(c));
  }

 private:
  std::u16string_view text_;
  std::size_t pos_ = 0;
  char16_t pending_ = 0;
};

void CheckStartIndex(std::u16string_view text, int startIndex) {
  if (startIndex < 0 || static_cast<std::size_t>(startIndex) > text.size())
    throw ArgumentOutOfRangeException(u"startIndex");
}

int ToPosition(std::size_t pos) {
  return pos == std::u16string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

int CompareOrdinal(std::u16string_view a, std::u16string_view b) noexcept {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
  FoldedUnits x(a), y(b);
  while (!x.AtEnd() && !y.AtEnd()) {
    const char16_t u = x.Next(), v = y.Next();
    if (u != v) return u < v ? -1 : 1;
  }
  if (x.AtEnd()) return y.AtEnd() ? 0 : -1;
  return 1;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept {
  // Folding keeps the code unit count, so texts of different lengths never match.
  return a.size() == b.size() && CompareOrdinalIgnoreCase(a, b) == 0;
}

char32_t FoldCase(char32_t codePoint) noexcept {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return codePoint;
  return FoldOne(codePoint);
}

std::u16string ToUpperInvariant(std::u16string_view text) { return MapCodePoints(text, UpperOne); }

std::u16string ToLowerInvariant(std::u16string_view text) { return MapCodePoints(text, LowerOne); }

char16_t ToUpperInvariant(char16_t c) noexcept {
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  return static_cast<char16_t>(KeepWidth(c, static_cast<char32_t>(u_toupper(c))));
}

char16_t ToLowerInvariant(char16_t c) noexcept {
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  return static_cast<char16_t>(KeepWidth(c, static_cast<char32_t>(u_tolower(c))));
}

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) noexcept {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view value) {
  if (value.empty()) return true;
  if (value.size() > text.size()) return false;
  return FoldText(text).find(FoldText(value)) != std::u16string::npos;
}

int IndexOf(std::u16string_view text, std::u16string_view value, int startIndex) {
  CheckStartIndex(text, startIndex);
  return ToPosition(text.find(value, static_cast<std::size_t>(startIndex)));
}

int IndexOf(std::u16string_view text, char16_t c, int startIndex) {
  CheckStartIndex(text, startIndex);
  return ToPosition(text.find(c, static_cast<std::size_t>(startIndex)));
}

int IndexOfIgnoreCase(std::u16string_view text, std::u16string_view value, int startIndex) {
  CheckStartIndex(text, startIndex);
  if (value.empty()) return startIndex;
  if (value.size() > text.size()) return -1;
  // Folding keeps every code unit in place, so positions in the folded text are
  // positions in the text.
  return ToPosition(FoldText(text).find(FoldText(value), static_cast<std::size_t>(startIndex)));
}

int IndexOfAny(std::u16string_view text, std::u16string_view chars, int startIndex) {
  CheckStartIndex(text, startIndex);
  return ToPosition(text.find_first_of(chars, static_cast<std::size_t>(startIndex)));
}

int LastIndexOf(std::u16string_view text, std::u16string_view value) noexcept {
  return ToPosition(text.rfind(value));
}

int LastIndexOf(std::u16string_view text, char16_t c) noexcept { return ToPosition(text.rfind(c)); }

int LastIndexOfIgnoreCase(std::u16string_view text, std::u16string_view value) {
  if (value.size() > text.size()) return -1;
  return ToPosition(FoldText(text).rfind(FoldText(value)));
}

bool IsWhiteSpace(char16_t c) noexcept {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view TrimView(std::u16string_view text) noexcept {
  std::size_t b = 0, e = text.size();
  while (b < e && IsWhiteSpace(text[b])) ++b;
  while (e > b && IsWhiteSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::u16string Trim(std::u16string_view text) { return std::u16string(TrimView(text)); }

std::u16string TrimStart(std::u16string_view text) {
  std::size_t b = 0;
  while (b < text.size() && IsWhiteSpace(text[b])) ++b;
  return std::u16string(text.substr(b));
}

std::u16string TrimEnd(std::u16string_view text) {
  std::size_t e = text.size();
  while (e > 0 && IsWhiteSpace(text[e - 1])) --e;
  return std::u16string(text.substr(0, e));
}

std::u16string Trim(std::u16string_view text, std::u16string_view trimChars) {
  const std::size_t b = text.find_first_not_of(trimChars);
  if (b == std::u16string_view::npos) return {};
  return std::u16string(text.substr(b, text.find_last_not_of(trimChars) - b + 1));
}

std::u16string TrimStart(std::u16string_view text, std::u16string_view trimChars) {
  const std::size_t b = text.find_first_not_of(trimChars);
  return b == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(b));
}

std::u16string TrimEnd(std::u16string_view text, std::u16string_view trimChars) {
  const std::size_t e = text.find_last_not_of(trimChars);
  return e == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(0, e + 1));
}

std::size_t IgnoreCaseHash::operator()(std::u16string_view text) const noexcept {
  // FNV-1a over the folded code units.
  std::uint64_t h = 14695981039346656037ull;
  FoldedUnits units(text);
  while (!units.AtEnd()) {
    h ^= units.Next();
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

namespace Detail {

namespace {

// Parses optional white space, a sign and ASCII digits into a magnitude, saturating at
// UINT64_MAX + 1 as "too large".
bool ParseMagnitude(std::u16string_view text, bool& negative, std::uint64_t& magnitude,
                    bool& tooLarge) noexcept {
  text = TrimView(text);
  negative = false;
  tooLarge = false;
  magnitude = 0;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    const auto digit = static_cast<std::uint64_t>(c - u'0');
    if (magnitude > (UINT64_MAX - digit) / 10)
      tooLarge = true;
    else
      magnitude = magnitude * 10 + digit;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseSigned(std::u16string_view text, std::int64_t min,
                                        std::int64_t max, bool& overflow) noexcept {
  bool negative = false, tooLarge = false;
  std::uint64_t magnitude = 0;
  overflow = false;
  if (!ParseMagnitude(text, negative, magnitude, tooLarge)) return std::nullopt;
  // Compare magnitudes in unsigned arithmetic; -min is exact there.
  const std::uint64_t limit = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(min)
                                       : static_cast<std::uint64_t>(max);
  if (tooLarge || magnitude > limit) {
    overflow = true;
    return std::nullopt;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  if (magnitude == 0) return 0;
  return -static_cast<std::int64_t>(magnitude - 1) - 1;
}

std::optional<std::uint64_t> ParseUnsigned(std::u16string_view text, std::uint64_t max,
                                           bool& overflow) noexcept {
  bool negative = false, tooLarge = false;
  std::uint64_t magnitude = 0;
  overflow = false;
  if (!ParseMagnitude(text, negative, magnitude, tooLarge)) return std::nullopt;
  if (tooLarge || magnitude > max || (negative && magnitude != 0)) {
    overflow = true;
    return std::nullopt;
  }
  return magnitude;
}

void ThrowIntegerParseError(std::u16string_view text, bool overflow) {
  if (overflow)
    throw OverflowException(u"The value " + Detail::QuoteForMessage(text) +
                            u" is outside the range of the type.");
  throw FormatException(u"The text " + Detail::QuoteForMessage(text) + u" is not an integer.");
}

}  // namespace Detail

}  // namespace Calvaron::Framework
