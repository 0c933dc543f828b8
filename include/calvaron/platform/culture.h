/// @file
/// Cultures: text comparison, case mapping, and number and date-time text data.
///
/// A `CultureInfo` is a small immutable handle to shared culture data: copying it is
/// cheap, and every copy made for the same name refers to the same data. The invariant
/// culture is the culture-neutral default (English names, "." decimal separator);
/// named cultures ("en-US", "de-DE", "tr-TR") take their data from the system's ICU.
/// The process-wide current culture is the invariant culture until the program sets
/// another one with `CultureInfo::SetCurrentCulture`.
///
/// @code
/// const CultureInfo german = CultureInfo::Get(u"de-DE");
/// german.NumberFormat().NumberDecimalSeparator;           // u","
/// german.Compare(u"Äpfel", u"Birnen");                    // < 0
/// CultureInfo::Get(u"tr-TR").ToUpper(u"istanbul");        // u"İSTANBUL"
/// double d = ParseDouble(u"1.234,5", german);             // 1234.5
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

/// Options of culture-aware text comparison. `IgnoreCase`, `IgnoreNonSpace` and
/// `IgnoreSymbols` may be combined; `Ordinal` and `OrdinalIgnoreCase` stand alone and
/// compare UTF-16 code units (after simple case folding for `OrdinalIgnoreCase`).
///
/// Culture comparison ignores some code points altogether, whatever the options: NUL,
/// the other control characters and the format characters such as the soft hyphen
/// U+00AD and the zero-width joiners (and, under `IgnoreSymbols`, white space,
/// punctuation and symbols). A text made only of such code points equals the empty text,
/// and searching for it finds it where the search starts (`IndexOf(u"abc", u"\0")` is 0).
enum class CompareOptions : unsigned {
  None = 0,
  /// "a" equals "A" (the culture's simple case folding, so Turkish "I" equals "ı");
  /// nothing else is ignored: accents, full-width forms and hiragana against katakana
  /// still count.
  IgnoreCase = 1,
  /// Accents and other non-spacing marks do not count (nor do width and kana
  /// differences, which collation weighs at the same level as case).
  IgnoreNonSpace = 2,
  IgnoreSymbols = 4,   ///< White space, punctuation and symbols do not count.
  Ordinal = 0x40000000,
  OrdinalIgnoreCase = 0x10000000,
};

/// Combines comparison options.
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) noexcept {
  return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
/// The options common to both.
constexpr CompareOptions operator&(CompareOptions a, CompareOptions b) noexcept {
  return static_cast<CompareOptions>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

/// Which parts a number text may have, for `ParseInt64`, `ParseDouble` and relatives.
enum class NumberStyles : unsigned {
  None = 0,
  AllowLeadingWhite = 1,
  AllowTrailingWhite = 2,
  AllowLeadingSign = 4,
  AllowTrailingSign = 8,
  AllowParentheses = 16,
  AllowDecimalPoint = 32,
  AllowThousands = 64,
  AllowExponent = 128,
  AllowHexSpecifier = 512,  ///< Hexadecimal digits only (no sign, no "0x"); integers only.
  Integer = AllowLeadingWhite | AllowTrailingWhite | AllowLeadingSign,
  HexNumber = AllowLeadingWhite | AllowTrailingWhite | AllowHexSpecifier,
  Number = Integer | AllowTrailingSign | AllowDecimalPoint | AllowThousands,
  Float = Integer | AllowDecimalPoint | AllowExponent,
  Any = Number | AllowParentheses | AllowExponent,
};

/// Combines number styles.
constexpr NumberStyles operator|(NumberStyles a, NumberStyles b) noexcept {
  return static_cast<NumberStyles>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
/// The styles common to both.
constexpr NumberStyles operator&(NumberStyles a, NumberStyles b) noexcept {
  return static_cast<NumberStyles>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

/// How a culture writes numbers. Plain data; a culture hands out a shared immutable copy.
struct NumberFormatInfo {
  std::u16string NumberDecimalSeparator = u".";
  std::u16string NumberGroupSeparator = u",";
  /// Sizes of the digit groups left of the decimal separator, nearest first; the last
  /// size repeats, and a last size of 0 leaves the remaining digits ungrouped.
  std::vector<int> NumberGroupSizes = {3};
  /// Digits after the decimal separator for "N" and "F" without a precision.
  int NumberDecimalDigits = 2;
  std::u16string NegativeSign = u"-";
  std::u16string PositiveSign = u"+";
  std::u16string PercentSymbol = u"%";
  std::u16string PerMilleSymbol = u"\u2030";
  /// Digits after the decimal separator for "P" without a precision.
  int PercentDecimalDigits = 2;
  /// Where the percent symbol goes: 0 "n %", 1 "n%", 2 "%n", 3 "% n".
  int PercentPositivePattern = 0;
  std::u16string CurrencySymbol = u"\u00A4";
  std::u16string CurrencyDecimalSeparator = u".";
  std::u16string CurrencyGroupSeparator = u",";
  std::vector<int> CurrencyGroupSizes = {3};
  /// Digits after the decimal separator for "C" without a precision.
  int CurrencyDecimalDigits = 2;
  /// Where the currency symbol goes: 0 "$n", 1 "n$", 2 "$ n", 3 "n $". A negative
  /// amount puts the negative sign in front of the whole.
  int CurrencyPositivePattern = 0;
  std::u16string NaNSymbol = u"NaN";
  std::u16string PositiveInfinitySymbol = u"Infinity";
  std::u16string NegativeInfinitySymbol = u"-Infinity";
};

/// How a culture writes dates and times. Plain data; a culture hands out a shared
/// immutable copy.
///
/// Patterns use the library's pattern letters: `d` `dd` (day), `ddd` `dddd`
/// (abbreviated and full day name), `M` `MM` `MMM` `MMMM` (month number and names), `y`
/// `yy` `yyyy` (year), `h` `hh` (12-hour), `H` `HH` (24-hour), `m` `mm`, `s` `ss`, `f`...
/// (fractions of a second), `t` `tt` (AM/PM designator), `/` (the `DateSeparator`), `:`
/// (the `TimeSeparator`), text in single or double quotes and characters after `\` as
/// they are; any other character stands for itself.
struct DateTimeFormatInfo {
  /// Month names, January first (stand-alone form, as in a calendar heading).
  std::array<std::u16string, 12> MonthNames{};
  std::array<std::u16string, 12> AbbreviatedMonthNames{};
  /// Month names in the form used next to a day number ("d MMMM"); equal to
  /// `MonthNames` in cultures without such a form.
  std::array<std::u16string, 12> MonthGenitiveNames{};
  std::array<std::u16string, 12> AbbreviatedMonthGenitiveNames{};
  /// Day names, Sunday first.
  std::array<std::u16string, 7> DayNames{};
  std::array<std::u16string, 7> AbbreviatedDayNames{};
  std::u16string AMDesignator = u"AM";
  std::u16string PMDesignator = u"PM";
  std::u16string DateSeparator = u"/";
  std::u16string TimeSeparator = u":";
  /// "d" format, e.g. "MM/dd/yyyy" (invariant), "M/d/yyyy" (en-US), "dd.MM.yyyy" (de-DE).
  std::u16string ShortDatePattern = u"MM/dd/yyyy";
  /// "D" format.
  std::u16string LongDatePattern = u"dddd, dd MMMM yyyy";
  /// "t" format.
  std::u16string ShortTimePattern = u"HH:mm";
  /// "T" format.
  std::u16string LongTimePattern = u"HH:mm:ss";
  /// "F" format: the long date and the long time.
  std::u16string FullDateTimePattern = u"dddd, dd MMMM yyyy HH:mm:ss";
  /// "G" format, the general date-time pattern: the short date and the long time.
  std::u16string GeneralDateTimePattern = u"MM/dd/yyyy HH:mm:ss";
  /// "g" format: the short date and the short time.
  std::u16string GeneralShortDateTimePattern = u"MM/dd/yyyy HH:mm";
  /// "M" format, e.g. "MMMM dd".
  std::u16string MonthDayPattern = u"MMMM dd";
  /// "Y" format, e.g. "yyyy MMMM".
  std::u16string YearMonthPattern = u"yyyy MMMM";
};

/// Where a culture search matched: the first code unit of the match in the searched text
/// and the number of code units it covers there, which may differ from the length of the
/// value searched for ("\u00C4" matches "A\u0308" under collation). `Index` is -1 when
/// nothing matched.
struct TextMatch {
  int Index = -1;
  int Length = 0;
  /// True when something matched.
  bool Found() const noexcept { return Index >= 0; }
  /// The position just after the match.
  int End() const noexcept { return Index + Length; }
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

namespace Detail {
struct CultureData;
}

/// A culture: its name, its text comparison and case mapping, and its number and
/// date-time text data. An immutable handle to shared data; copies are cheap, and all
/// members may be used from any thread at the same time.
class CALVARON_API CultureInfo {
 public:
  /// The invariant culture. Never throws.
  CultureInfo() noexcept;

  /// The culture named `name` ("en-US", "de-DE", "tr-TR"; "-" or "_" between the parts;
  /// the empty text is the invariant culture). Cultures are made once and shared.
  /// Raises `ArgumentException` when no culture of that name is known.
  static CultureInfo Get(std::u16string_view name);

  /// The invariant culture.
  static const CultureInfo& InvariantCulture() noexcept;
  /// The process-wide current culture: the invariant culture until set. Safe from any
  /// thread; the result stays valid when another thread sets a new culture.
  static CultureInfo CurrentCulture() noexcept;
  /// Sets the process-wide current culture; calls that started earlier go on with the
  /// culture they read. Safe from any thread.
  static void SetCurrentCulture(const CultureInfo& culture) noexcept;

  /// The culture's name in the "ll-CC" form ("de-DE"); the empty text for the invariant
  /// culture.
  const std::u16string& Name() const noexcept;
  /// The culture's English display name, "Invariant Language" for the invariant culture.
  const std::u16string& EnglishName() const noexcept;
  /// The language part of the name ("de" for "de-DE"); "iv" for the invariant culture.
  const std::u16string& TwoLetterLanguageName() const noexcept;
  /// True for the invariant culture.
  bool IsInvariant() const noexcept;

  /// Number text data.
  const NumberFormatInfo& NumberFormat() const noexcept;
  /// Date and time text data.
  const DateTimeFormatInfo& DateTimeFormat() const noexcept;

  /// Compares two texts by the culture's collation rules (or ordinally, for the ordinal
  /// options): negative, zero or positive. Raises `ArgumentException` for an invalid
  /// combination of options (an ordinal option with another option).
  int Compare(std::u16string_view a, std::u16string_view b,
              CompareOptions options = CompareOptions::None) const;
  /// True when `Compare` gives zero.
  bool Equals(std::u16string_view a, std::u16string_view b,
              CompareOptions options = CompareOptions::None) const;
  /// A hash consistent with `Compare` under the same options (texts that compare equal
  /// hash equal). Raises `ArgumentException` for invalid options.
  std::size_t GetHashCode(std::u16string_view text,
                          CompareOptions options = CompareOptions::None) const;
  /// True when `text` begins with `prefix` under the options. An empty prefix matches.
  bool StartsWith(std::u16string_view text, std::u16string_view prefix,
                  CompareOptions options = CompareOptions::None) const;
  /// True when `text` ends with `suffix` under the options. An empty suffix matches.
  bool EndsWith(std::u16string_view text, std::u16string_view suffix,
                CompareOptions options = CompareOptions::None) const;
  /// The position of the first match of `value` in `text` under the options, or -1;
  /// an empty `value` is found at 0.
  int IndexOf(std::u16string_view text, std::u16string_view value,
              CompareOptions options = CompareOptions::None) const;
  /// The position of the first match of `value` that starts at or after `startIndex`, or
  /// -1; an empty `value` (or one that collation ignores entirely) is found at
  /// `startIndex`. Raises `ArgumentOutOfRangeException` when `startIndex` lies outside
  /// 0..size of `text`, `ArgumentException` for invalid options.
  int IndexOf(std::u16string_view text, std::u16string_view value, int startIndex,
              CompareOptions options = CompareOptions::None) const;
  /// The position of the last match of `value` in `text`, or -1; an empty `value` (or
  /// one that collation ignores entirely) is found at the size of `text`.
  int LastIndexOf(std::u16string_view text, std::u16string_view value,
                  CompareOptions options = CompareOptions::None) const;
  /// As `IndexOf` from `startIndex`, giving the match's position and its length in
  /// `text`; the length is what to cut when taking the text after the match.
  TextMatch Find(std::u16string_view text, std::u16string_view value, int startIndex = 0,
                 CompareOptions options = CompareOptions::None) const;
  /// As `LastIndexOf`, giving the match's position and its length in `text`.
  TextMatch FindLast(std::u16string_view text, std::u16string_view value,
                     CompareOptions options = CompareOptions::None) const;
  /// The length of the prefix of `text` that matches `prefix` under the options (what
  /// `StartsWith` found, ignorable code points in front included), or -1 when `text`
  /// does not start with `prefix`.
  int MatchPrefix(std::u16string_view text, std::u16string_view prefix,
                  CompareOptions options = CompareOptions::None) const;
  /// The position where the suffix of `text` that matches `suffix` begins (what
  /// `EndsWith` found), or -1 when `text` does not end with `suffix`.
  int MatchSuffix(std::u16string_view text, std::u16string_view suffix,
                  CompareOptions options = CompareOptions::None) const;

  /// Upper case by the culture's simple case mapping: one code point to one code point,
  /// so the length is kept (Turkish and Azeri map "i" to "İ").
  std::u16string ToUpper(std::u16string_view text) const;
  /// Lower case by the culture's simple case mapping (Turkish and Azeri map "I" to "ı").
  std::u16string ToLower(std::u16string_view text) const;
  /// One character in upper case; a surrogate is returned unchanged.
  char16_t ToUpper(char16_t c) const noexcept;
  /// One character in lower case; a surrogate is returned unchanged.
  char16_t ToLower(char16_t c) const noexcept;

  /// Same culture data.
  friend bool operator==(const CultureInfo& a, const CultureInfo& b) noexcept {
    return a.data_ == b.data_;
  }

 private:
  explicit CultureInfo(std::shared_ptr<const Detail::CultureData> data) noexcept;
  std::shared_ptr<const Detail::CultureData> data_;
};

/// Which rules `CompareText` and `TextEquals` use.
enum class StringComparison {
  CurrentCulture,              ///< Collation of the current culture.
  CurrentCultureIgnoreCase,    ///< Collation of the current culture, case ignored.
  InvariantCulture,            ///< Collation of the invariant culture.
  InvariantCultureIgnoreCase,  ///< Collation of the invariant culture, case ignored.
  Ordinal,                     ///< UTF-16 code units.
  OrdinalIgnoreCase,           ///< UTF-16 code units after simple case folding.
};

/// Compares two texts under `comparison`: negative, zero or positive.
CALVARON_API int CompareText(std::u16string_view a, std::u16string_view b,
                             StringComparison comparison);
/// True when the two texts are equal under `comparison`.
CALVARON_API bool TextEquals(std::u16string_view a, std::u16string_view b,
                             StringComparison comparison);

/// Parses an integer written in `culture` under `styles`. Raises `FormatException` for
/// text that is not such a number and `OverflowException` when it does not fit.
CALVARON_API std::int64_t ParseInt64(std::u16string_view text, const CultureInfo& culture,
                                     NumberStyles styles = NumberStyles::Integer);
/// As `ParseInt64`, for unsigned 64-bit values (a negative sign raises `OverflowException`
/// unless the number is zero).
CALVARON_API std::uint64_t ParseUInt64(std::u16string_view text, const CultureInfo& culture,
                                       NumberStyles styles = NumberStyles::Integer);
/// As `ParseInt64`, giving an absent result in place of the errors.
CALVARON_API std::optional<std::int64_t> TryParseInt64(std::u16string_view text,
                                                       const CultureInfo& culture,
                                                       NumberStyles styles = NumberStyles::Integer);

/// Parses a floating-point number written in `culture` under `styles` (the culture's
/// NaN and infinity texts included), rounded to nearest. A value beyond the range of
/// `double` becomes an infinity. Raises `FormatException` for text that is not such a
/// number; `AllowHexSpecifier` is not accepted (`ArgumentException`).
CALVARON_API double ParseDouble(std::u16string_view text, const CultureInfo& culture,
                                NumberStyles styles = NumberStyles::Float |
                                                      NumberStyles::AllowThousands);
/// As `ParseDouble`, giving an absent result in place of `FormatException`.
CALVARON_API std::optional<double> TryParseDouble(
    std::u16string_view text, const CultureInfo& culture,
    NumberStyles styles = NumberStyles::Float | NumberStyles::AllowThousands);

/// The parts of a parsed decimal number, for types with their own arithmetic (`Decimal`):
/// the value is (-1)^Negative × Digits × 10^Exponent. `Digits` holds ASCII digits
/// without leading zeros ("0" for zero); trailing zeros written after the decimal
/// separator are kept, so "1.50" gives {"150", -2}.
struct ParsedNumber {
  bool Negative = false;
  std::string Digits;
  std::int64_t Exponent = 0;
};

/// Parses a number written in `culture` under `styles` into its digits and exponent,
/// without rounding. Raises `FormatException` for text that is not such a number and
/// `OverflowException` when the resulting exponent lies outside the range of `int`.
CALVARON_API ParsedNumber ParseNumberDigits(std::u16string_view text, const CultureInfo& culture,
                                            NumberStyles styles = NumberStyles::Number);

}  // namespace Calvaron::Framework
