/// @file
/// Everyday text work: transformations and tests (`TextUtility`), case conversion by a
/// `StringCases` member (`CaseConverter`) and the in-order letter match that filters
/// lists by a few typed letters (`TextMatcher`).
///
/// One character is one UTF-16 code unit. Character classes are the Unicode general
/// categories (`Framework::Unicode`); upper- and lower-casing follow the current
/// culture's one-to-one mapping, so a text keeps its length ("straße" upper-cases to
/// "STRAßE", and under tr-TR "i" becomes "İ"). Searching and comparing use the current
/// culture unless a function says otherwise. All functions are static, keep no state
/// and may be called from any thread.
///
/// @code
/// TextUtility::InsertEvery(u"abcde", u"-", 2);              // u"ab-cd-e"
/// TextUtility::GetInitials(u"ada lovelace", true, false, true);  // u"A.L."
/// CaseConverter::ChangeCase(u"hello world", StringCases::SentenceCase);  // u"Hello world"
/// TextMatcher::MatchesInOrder(u"FooBarBaz", u"fbb");        // true
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/unicode.h>
#include <calvaron/text/texts.h>

#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Text {

/// Transformations, range-tested access, counting and tests of texts.
class CALVARON_API TextUtility {
 public:
  TextUtility() = delete;

  // -------------------------------------------------------------------------------------
  // Transformations. An empty text gives the empty text.

  /// The code units of `text` in reverse order.
  static std::u16string Reverse(std::u16string_view text);
  /// `insert` between every two adjacent characters ("abc", "-" gives "a-b-c").
  static std::u16string InsertBetween(std::u16string_view text, std::u16string_view insert);
  /// `insert` after every `interval` characters of `text`, never at the very end
  /// ("abcde", "-", 2 gives "ab-cd-e"). Raises `ArgumentOutOfRangeException` when
  /// `interval` is below 1.
  static std::u16string InsertEvery(std::u16string_view text, std::u16string_view insert,
                                    int interval);
  /// `text` without the vowels a, e, i, o, u, A, E, I, O, U.
  static std::u16string RemoveVowels(std::u16string_view text);
  /// Only the vowels of `text`, in order.
  static std::u16string KeepVowels(std::u16string_view text);
  /// The first character unchanged, the following ones upper, lower, upper, ... case
  /// when the first is not an upper-case letter, and lower, upper, ... when it is
  /// ("hello" gives "hElLo", "Hello" gives "HeLlO").
  static std::u16string AlternateCase(std::u16string_view text);
  /// Every upper-case letter lower-cased and every other character upper-cased.
  static std::u16string ToggleCase(std::u16string_view text);
  /// The first character upper-cased, the rest unchanged.
  static std::u16string CapitalizeFirst(std::u16string_view text);
  /// Split at every space (empty pieces kept), each piece's first character
  /// upper-cased, joined with `WordSeparatorText`.
  static std::u16string CapitalizeEachWord(std::u16string_view text);
  /// Split at every character of `separators` and joined with the whole of `separators`.
  static std::u16string CapitalizeEachWord(std::u16string_view text,
                                           std::u16string_view separators);
  /// Split at every character of `separatorChars` and joined with `joiner`.
  static std::u16string CapitalizeEachWord(std::u16string_view text,
                                           std::u16string_view separatorChars,
                                           std::u16string_view joiner);
  /// The first character of each word (split at every space, empty pieces kept),
  /// upper-cased when `upperCase`, each followed by `InitialsMark` when `withMark`, joined
  /// with `WordSeparatorText` when `separate` (else with nothing). Empty pieces stay
  /// empty, so a doubled space gives two join texts.
  static std::u16string GetInitials(std::u16string_view text, bool upperCase, bool separate,
                                    bool withMark);
  /// As above, split at every character of `separators` and joined with the whole of
  /// `separators` when `separate`.
  static std::u16string GetInitials(std::u16string_view text, std::u16string_view separators,
                                    bool upperCase, bool separate, bool withMark);

  // -------------------------------------------------------------------------------------
  // Access, counting and positions

  /// The characters from `start` up to but not including `end`. An empty text or equal
  /// positions give the empty text without further checks. Raises
  /// `IndexOutOfRangeException` when `start` or `end` lies outside 0..length or `start`
  /// stands after `end`.
  static std::u16string Slice(std::u16string_view text, int start, int end);
  /// The character `index` places from the end (0 is the last); character 0 for an empty
  /// text. Raises `IndexOutOfRangeException` for a negative `index` and for one not
  /// below the length.
  static char16_t CharFromEnd(std::u16string_view text, int index);
  /// The character at `index + offset` (computed without overflow); character 0 for an
  /// empty text. Raises `IndexOutOfRangeException` when `index` or `index + offset` lies
  /// outside the text.
  static char16_t CharAtOffset(std::u16string_view text, int index, int offset);
  /// The number of overlapping occurrences of `part` ("aa" is twice in "aaa"): each
  /// window of the text with the length of `part` is compared with `part` in the current
  /// culture. 0 when either text is empty.
  static int CountOccurrences(std::u16string_view text, std::u16string_view part,
                              bool ignoreCase);
  /// The start positions of all overlapping occurrences, ascending, found as in
  /// `CountOccurrences`; empty for an empty `text`.
  static std::vector<int> IndexesOf(std::u16string_view text, std::u16string_view part,
                                    bool ignoreCase);
  /// As above, considering positions from `start` on (none when `start` lies beyond the
  /// text). Raises `ArgumentOutOfRangeException` for a negative `start`.
  static std::vector<int> IndexesOf(std::u16string_view text, std::u16string_view part,
                                    int start, bool ignoreCase);

  // -------------------------------------------------------------------------------------
  // Tests. Each gives false for an empty text unless it says otherwise.

  /// At least two characters, and upper-case and lower-case letters alternate from the
  /// first character on; characters that are not letters fit either place ("a1b" is
  /// alternating).
  static bool IsAlternatingCase(std::u16string_view text);
  /// The first character is an upper-case letter.
  static bool StartsWithUpper(std::u16string_view text);
  /// No letter that is not a lower-case letter (other characters do not count).
  static bool IsLowerCase(std::u16string_view text);
  /// No letter that is not an upper-case letter.
  static bool IsUpperCase(std::u16string_view text);
  /// Some character is a vowel.
  static bool ContainsVowel(std::u16string_view text);
  /// True for the empty text and a text of nothing but `WordSeparatorText`.
  static bool IsBlank(std::u16string_view text);
  /// True for the empty text and a text of one character repeated.
  static bool IsRepeatedChar(std::u16string_view text);
  /// Every character is a number (Nd, Nl, No).
  static bool IsNumeric(std::u16string_view text);
  /// Some character is a number.
  static bool ContainsNumber(std::u16string_view text);
  /// Every character is a letter or a number.
  static bool IsAlphanumeric(std::u16string_view text);
  /// Every character is a letter.
  static bool IsAlphabetic(std::u16string_view text);
  /// Split at every space (empty pieces kept), every non-empty piece starts with an
  /// upper-case letter.
  static bool IsTitleCase(std::u16string_view text);
  /// As above, split at every character of `separators`.
  static bool IsTitleCase(std::u16string_view text, std::u16string_view separators);
  /// The text holds "@", has at least 5 characters, and its last "." stands after its
  /// first "@". A rough shape test, no address validation.
  static bool LooksLikeEmail(std::u16string_view text);

  // -------------------------------------------------------------------------------------
  // Joins of a list. Items are texts, or anything `Value` gives a text for; an absent
  // item (null pointer, empty optional or `Value`) raises `ArgumentNullException`.

  /// The text forms of the items, each but the last followed by `EnvironmentNewLine`.
  template <std::ranges::input_range List>
  static std::u16string JoinLines(const List& list) {
    return JoinItems(list, Framework::EnvironmentNewLine);
  }
  /// The text forms of the items with `separator` between them.
  template <std::ranges::input_range List>
  static std::u16string JoinItems(const List& list, std::u16string_view separator) {
    std::u16string out;
    bool first = true;
    for (const auto& item : list) {
      if (!first) out += separator;
      first = false;
      out += Detail::RequiredItemText(item);
    }
    return out;
  }
};

/// What `CaseConverter::ChangeCase` does with a text.
enum class StringCases : std::int32_t {
  None = 0,                ///< Nothing.
  SentenceCase = 1,        ///< `CaseConverter::ToSentenceCase`.
  Lowercase = 2,           ///< `CaseConverter::ToLowerCase`.
  Uppercase = 3,           ///< `CaseConverter::ToUpperCase`.
  CapitalizeEachWord = 4,  ///< `TextUtility::CapitalizeEachWord`.
  ToggleCase = 5,          ///< `TextUtility::ToggleCase`.
};

/// Case conversion in the current culture.
class CALVARON_API CaseConverter {
 public:
  CaseConverter() = delete;

  /// `text` converted as `cases` says. `None` and values outside the enumeration give
  /// `text` unchanged (an absent text stays absent); the other members give the empty
  /// text for an absent one.
  static OptionalText ChangeCase(const OptionalText& text, StringCases cases);
  /// The text upper-cased.
  static std::u16string ToUpperCase(std::u16string_view text);
  /// The text lower-cased.
  static std::u16string ToLowerCase(std::u16string_view text);
  /// The first character upper-cased and the rest lower-cased.
  static std::u16string ToSentenceCase(std::u16string_view text);
};

/// Matching of typed letters against texts.
class CALVARON_API TextMatcher {
 public:
  TextMatcher() = delete;

  /// Every character of `pattern` occurs in `text` in the same order (each searched from
  /// just after the previous one's match in the invariant culture, ignoring case); an
  /// empty pattern matches. "fbb" matches "FooBarBaz"; "zf" does not.
  static bool MatchesInOrder(std::u16string_view text, std::u16string_view pattern);
  /// `part` occurs in `text` in the invariant culture, ignoring case.
  static bool MatchesPart(std::u16string_view text, std::u16string_view part);
};

}  // namespace Calvaron::Text
