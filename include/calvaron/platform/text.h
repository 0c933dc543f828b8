/// @file
/// Text of the library: UTF-16 `std::u16string`, one character per code unit.
///
/// Lengths and indexes count UTF-16 code units. The library-wide default text is the
/// empty text. Conversions to and from UTF-8 never throw: malformed UTF-8 and lone
/// surrogates become U+FFFD.
///
/// Beside the conversions this header gives the culture-independent text helpers:
/// ordinal comparison (code unit by code unit) with and without case (simple case
/// folding), invariant case mapping, searching, trimming, integer text in ASCII digits
/// and hash and equality functors for maps keyed by text. Culture-aware comparison and
/// case mapping are in culture.h.
///
/// @code
/// std::unordered_map<std::u16string, int, IgnoreCaseHash, IgnoreCaseEqual> sizes;
/// sizes[u"Width"] = 3;
/// sizes.find(std::u16string_view(u"WIDTH"));          // found, no copy of the key
/// int n = ParseInt32(u" -42 ");                         // -42
/// std::u16string t = ToText(std::int64_t{-7});          // u"-7"
/// IndexOfIgnoreCase(u"Hello", u"LL");                 // 2
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework {

/// Converts UTF-16 text to UTF-8. A lone surrogate becomes U+FFFD. Never throws
/// anything but `std::bad_alloc`.
CALVARON_API std::string ToUtf8(std::u16string_view text);

/// Converts UTF-8 bytes to UTF-16 text. Each maximal malformed subsequence (bad lead
/// byte, truncated sequence, overlong form, surrogate code point, value above U+10FFFF)
/// becomes one U+FFFD. Never throws anything but `std::bad_alloc`.
CALVARON_API std::u16string FromUtf8(std::string_view bytes);

// ---------------------------------------------------------------------------------------
// Ordinal comparison and invariant case

/// Compares code unit by code unit: negative, zero or positive.
CALVARON_API int CompareOrdinal(std::u16string_view a, std::u16string_view b) noexcept;
/// Compares code unit by code unit after simple case folding of each code point (so
/// "Straße" and "STRASSE" differ, "ǅ" and "ǆ" are equal): negative, zero or positive.
CALVARON_API int CompareOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept;
/// True when the texts are equal after simple case folding.
CALVARON_API bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept;

/// The simple case folding of one code point (Unicode CaseFolding.txt, C and S
/// entries). Values that are not code points are returned unchanged.
CALVARON_API char32_t FoldCase(char32_t codePoint) noexcept;
/// Upper case by the invariant simple case mapping; the code unit count is kept (a code
/// point whose mapping would change it, and a lone surrogate, stay unchanged).
CALVARON_API std::u16string ToUpperInvariant(std::u16string_view text);
/// Lower case by the invariant simple case mapping; the code unit count is kept.
CALVARON_API std::u16string ToLowerInvariant(std::u16string_view text);
/// One code unit in upper case (surrogates unchanged).
CALVARON_API char16_t ToUpperInvariant(char16_t c) noexcept;
/// One code unit in lower case (surrogates unchanged).
CALVARON_API char16_t ToLowerInvariant(char16_t c) noexcept;

// ---------------------------------------------------------------------------------------
// Searching (ordinal). Positions are code unit indexes; -1 means "not found".

/// True when `text` begins with `prefix` (ordinal).
inline bool StartsWith(std::u16string_view text, std::u16string_view prefix) noexcept {
  return text.starts_with(prefix);
}
/// True when `text` begins with `c`.
inline bool StartsWith(std::u16string_view text, char16_t c) noexcept {
  return !text.empty() && text.front() == c;
}
/// True when `text` ends with `suffix` (ordinal).
inline bool EndsWith(std::u16string_view text, std::u16string_view suffix) noexcept {
  return text.ends_with(suffix);
}
/// True when `text` ends with `c`.
inline bool EndsWith(std::u16string_view text, char16_t c) noexcept {
  return !text.empty() && text.back() == c;
}
/// True when `text` contains `value` (ordinal); the empty value is always contained.
inline bool Contains(std::u16string_view text, std::u16string_view value) noexcept {
  return text.find(value) != std::u16string_view::npos;
}
/// True when `text` contains `c`.
inline bool Contains(std::u16string_view text, char16_t c) noexcept {
  return text.find(c) != std::u16string_view::npos;
}
/// True when `text` begins with `prefix`, ignoring case (simple case folding).
CALVARON_API bool StartsWithIgnoreCase(std::u16string_view text,
                                       std::u16string_view prefix) noexcept;
/// True when `text` ends with `suffix`, ignoring case (simple case folding).
CALVARON_API bool EndsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) noexcept;
/// True when `text` contains `value`, ignoring case (simple case folding).
CALVARON_API bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view value);

/// The first position at or after `startIndex` where `value` occurs, or -1; an empty
/// `value` is found at `startIndex`. Raises `ArgumentOutOfRangeException` when
/// `startIndex` lies outside 0..size.
CALVARON_API int IndexOf(std::u16string_view text, std::u16string_view value, int startIndex = 0);
/// The first position at or after `startIndex` of `c`, or -1. Raises
/// `ArgumentOutOfRangeException` when `startIndex` lies outside 0..size.
CALVARON_API int IndexOf(std::u16string_view text, char16_t c, int startIndex = 0);
/// As `IndexOf`, ignoring case (simple case folding).
CALVARON_API int IndexOfIgnoreCase(std::u16string_view text, std::u16string_view value,
                                   int startIndex = 0);
/// The first position at or after `startIndex` of any of `chars`, or -1. Raises
/// `ArgumentOutOfRangeException` when `startIndex` lies outside 0..size.
CALVARON_API int IndexOfAny(std::u16string_view text, std::u16string_view chars,
                            int startIndex = 0);
/// The last position where `value` occurs, or -1; an empty `value` is found at size.
CALVARON_API int LastIndexOf(std::u16string_view text, std::u16string_view value) noexcept;
/// The last position of `c`, or -1.
CALVARON_API int LastIndexOf(std::u16string_view text, char16_t c) noexcept;
/// As `LastIndexOf`, ignoring case (simple case folding).
CALVARON_API int LastIndexOfIgnoreCase(std::u16string_view text, std::u16string_view value);

// ---------------------------------------------------------------------------------------
// White space and trimming

/// True for the Unicode white space characters (the space separators, U+0009 to U+000D,
/// U+0085, U+2028 and U+2029).
CALVARON_API bool IsWhiteSpace(char16_t c) noexcept;
/// `text` without leading and trailing white space.
CALVARON_API std::u16string Trim(std::u16string_view text);
/// `text` without leading white space.
CALVARON_API std::u16string TrimStart(std::u16string_view text);
/// `text` without trailing white space.
CALVARON_API std::u16string TrimEnd(std::u16string_view text);
/// `text` without leading and trailing characters of `trimChars`.
CALVARON_API std::u16string Trim(std::u16string_view text, std::u16string_view trimChars);
/// `text` without leading characters of `trimChars`.
CALVARON_API std::u16string TrimStart(std::u16string_view text, std::u16string_view trimChars);
/// `text` without trailing characters of `trimChars`.
CALVARON_API std::u16string TrimEnd(std::u16string_view text, std::u16string_view trimChars);
/// The part of `text` without leading and trailing white space, as a view into `text`.
CALVARON_API std::u16string_view TrimView(std::u16string_view text) noexcept;

// ---------------------------------------------------------------------------------------
// Integers as text (ASCII digits, leading minus sign)

namespace Detail {
template <typename T>
concept TextInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

CALVARON_API std::optional<std::int64_t> ParseSigned(std::u16string_view text, std::int64_t min,
                                                     std::int64_t max, bool& overflow) noexcept;
CALVARON_API std::optional<std::uint64_t> ParseUnsigned(std::u16string_view text, std::uint64_t max,
                                                        bool& overflow) noexcept;
[[noreturn]] CALVARON_API void ThrowIntegerParseError(std::u16string_view text, bool overflow);
}  // namespace Detail

/// The decimal text of `value`: ASCII digits with a leading "-" when negative.
template <Detail::TextInteger T>
std::u16string ToText(T value) {
  char16_t buffer[24];
  char16_t* end = buffer + 24;
  char16_t* p = end;
  using U = std::make_unsigned_t<T>;
  // The magnitude in the unsigned type, which is exact for the minimum value too.
  U magnitude = static_cast<U>(value);
  const bool negative = value < 0;
  if (negative) magnitude = static_cast<U>(U{0} - magnitude);
  do {
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude = static_cast<U>(magnitude / 10);
  } while (magnitude != 0);
  if (negative) *--p = u'-';
  return std::u16string(p, end);
}

/// Parses an integer of type `T`: optional white space, an optional "+" or "-", ASCII
/// digits, optional white space. Raises `FormatException` for any other text and
/// `OverflowException` when the value does not fit `T`.
template <Detail::TextInteger T>
T ParseInteger(std::u16string_view text) {
  bool overflow = false;
  if constexpr (std::is_signed_v<T>) {
    const auto result = Detail::ParseSigned(text, std::numeric_limits<T>::min(),
                                            std::numeric_limits<T>::max(), overflow);
    if (!result) Detail::ThrowIntegerParseError(text, overflow);
    return static_cast<T>(*result);
  } else {
    const auto result = Detail::ParseUnsigned(text, std::numeric_limits<T>::max(), overflow);
    if (!result) Detail::ThrowIntegerParseError(text, overflow);
    return static_cast<T>(*result);
  }
}

/// As `ParseInteger`, giving an absent result in place of the errors.
template <Detail::TextInteger T>
std::optional<T> TryParseInteger(std::u16string_view text) noexcept {
  bool overflow = false;
  if constexpr (std::is_signed_v<T>) {
    const auto result = Detail::ParseSigned(text, std::numeric_limits<T>::min(),
                                            std::numeric_limits<T>::max(), overflow);
    if (!result) return std::nullopt;
    return static_cast<T>(*result);
  } else {
    const auto result = Detail::ParseUnsigned(text, std::numeric_limits<T>::max(), overflow);
    if (!result) return std::nullopt;
    return static_cast<T>(*result);
  }
}

/// Parses a 32-bit integer; errors as `ParseInteger`.
inline std::int32_t ParseInt32(std::u16string_view text) {
  return ParseInteger<std::int32_t>(text);
}
/// Parses a 64-bit integer; errors as `ParseInteger`.
inline std::int64_t ParseInt64(std::u16string_view text) {
  return ParseInteger<std::int64_t>(text);
}

// ---------------------------------------------------------------------------------------
// Functors for containers keyed by text. All are transparent: lookups take any
// `std::u16string_view`-convertible key without building a `std::u16string`.

/// Ordinal hash of a text (for `std::unordered_map<std::u16string, T, TextHash,
/// std::equal_to<>>`).
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const noexcept {
    return std::hash<std::u16string_view>{}(text);
  }
};

/// Hash consistent with `IgnoreCaseEqual`.
struct CALVARON_API IgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const noexcept;
};

/// Ordinal equality ignoring case (simple case folding).
struct IgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return EqualsIgnoreCase(a, b);
  }
};

/// Ordinal ordering ignoring case, for `std::map` and `std::set`.
struct IgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return CompareOrdinalIgnoreCase(a, b) < 0;
  }
};

}  // namespace Calvaron::Framework
