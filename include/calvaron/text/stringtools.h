/// @file
/// `StringTools`: removal and replacement, truncation, extraction between markers,
/// splitting, list comparisons, comparisons with a chosen kind, and texts as streams.
///
/// Replacing a substring, `Contains` on texts and searching for one character are
/// ordinal. Searching for a text inside a text, prefix and suffix tests and
/// `EqualsIgnoreCase`/`AreEqual` use the current culture, and cut the text by the length
/// of what matched there (a marker "Ä" found as "A" plus a combining diaeresis covers two
/// code units). All functions are static and may be called from any thread.
///
/// @code
/// StringTools::Between(u"a[b]c]d", u"[", u"]");       // u"b]c"
/// StringTools::BetweenFirst(u"a[b]c]d", u"[", u"]");  // u"b"
/// StringTools::BeforeLast(u"a.b.c", u".");            // u"a.b"
/// StringTools::SplitCamelCase(u"fooBarBaz");          // {u"foo", u"Bar", u"Baz"}
/// @endcode
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/stream.h>
#include <calvaron/text/texts.h>

#include <algorithm>
#include <concepts>
#include <limits>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Text {

/// The six kinds of text comparison: ordinal, current culture or invariant culture,
/// each case-sensitive or ignoring case.
using TextComparison = Framework::StringComparison;

/// Functions on texts and lists of texts.
class CALVARON_API StringTools {
 public:
  StringTools() = delete;

  /// The two characters at which `SplitLines` splits.
  struct LineBreakChars {
    static constexpr char16_t LineFeed = 10;
    static constexpr char16_t CarriageReturn = 13;
  };

  // -------------------------------------------------------------------------------------
  // Removal, replacement and truncation

  /// Every occurrence of `subString` removed (ordinal, left to right, non-overlapping).
  /// Raises `ArgumentException` for an empty `subString`.
  static std::u16string Remove(std::u16string_view text, std::u16string_view subString);
  /// `text` without the characters for which `predicator` is true.
  template <std::predicate<char16_t> Predicate>
  static std::u16string Remove(std::u16string_view text, Predicate predicator) {
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
      if (!predicator(c)) out += c;
    return out;
  }
  /// `Remove(text, s)` for each listed text in order, each on the previous result.
  /// Raises `ArgumentException` for an empty listed text, before anything is removed.
  static std::u16string Remove(std::u16string_view text,
                               const std::vector<std::u16string>& substrings);
  /// `text` without its white-space characters.
  static std::u16string RemoveWhitespace(std::u16string_view text);
  /// Every white-space character replaced by `replacement`.
  static std::u16string ReplaceWhitespace(std::u16string_view text, char16_t replacement);
  /// Every character that occurs in `characters` replaced by `replacement`.
  static std::u16string ReplaceChars(std::u16string_view text, std::u16string_view characters,
                                     char16_t replacement);
  /// Every character of every listed text removed.
  static std::u16string RemoveChars(std::u16string_view text,
                                    const std::vector<std::u16string>& substrings);
  /// The first `maxLength` characters of a longer text; a shorter text unchanged (an
  /// absent one stays absent). Raises `ArgumentOutOfRangeException` for a negative
  /// `maxLength`.
  static OptionalText Truncate(const OptionalText& text, int maxLength);
  /// As `Truncate`; a text that was cut gets `TruncationMarker` appended.
  static OptionalText TruncateWithMarker(const OptionalText& text, int maxLength);
  /// Absent for absent; otherwise the text without leading and trailing white space.
  static OptionalText TrimOrNull(const OptionalText& text);
  /// The first character lower-cased, the rest unchanged.
  static std::u16string LowerFirst(std::u16string_view text);
  /// The whole text upper-cased.
  static std::u16string ToUpper(std::u16string_view text);
  /// The whole text lower-cased.
  static std::u16string ToLower(std::u16string_view text);
  /// Absent for an empty `Value`; otherwise its text form.
  static OptionalText ToStringOrNull(const Framework::Value& value);

  // -------------------------------------------------------------------------------------
  // Extraction between markers (searches in the current culture)

  /// The empty text when `start` ≥ `end`; otherwise the characters from `start` up to
  /// but not including `end`. Raises `ArgumentOutOfRangeException` when either lies
  /// outside 0..length.
  static std::u16string SubstringBetween(std::u16string_view text, int start, int end);
  /// The text between the end of the first `startMarker` and the start of the last
  /// `endMarker`; empty when that end marker does not stand after the start marker;
  /// absent when either marker does not occur.
  static OptionalText Between(std::u16string_view text, std::u16string_view startMarker,
                              std::u16string_view endMarker);
  /// The text between the first `startMarker` and the first `endMarker` after it; absent
  /// when either is missing.
  static OptionalText BetweenFirst(std::u16string_view text, std::u16string_view startMarker,
                                   std::u16string_view endMarker);
  /// `text` without `prefix` at its start and `suffix` at its end, where they match;
  /// overlapping affixes give the empty text.
  static std::u16string TrimAffixes(std::u16string_view text, std::u16string_view prefix,
                                    std::u16string_view suffix);
  /// The text before the first `marker`; the whole text when it does not occur.
  static std::u16string BeforeFirst(std::u16string_view text, std::u16string_view marker);
  /// The text before the last `marker`; absent when it does not occur.
  static OptionalText BeforeLast(std::u16string_view text, std::u16string_view marker);
  /// The text after the first `marker` (after all of what matched); absent when it does
  /// not occur.
  static OptionalText AfterFirst(std::u16string_view text, std::u16string_view marker);
  /// The text after the last `marker`; absent when it does not occur.
  static OptionalText AfterLast(std::u16string_view text, std::u16string_view marker);
  /// The text after the first `character` (ordinal); absent when it does not occur.
  static OptionalText AfterFirst(std::u16string_view text, char16_t character);

  // -------------------------------------------------------------------------------------
  // Lengths, joining and splitting

  /// The length of `str`. Raises `OverflowException` beyond `INT_MAX`.
  static int Length(std::u16string_view str);
  /// The sum of the lengths of the listed texts (absent items count 0). Raises
  /// `OverflowException` when the sum passes `INT_MAX`.
  template <std::ranges::input_range List>
  static int TotalLength(const List& texts) {
    long long total = 0;
    for (const auto& item : texts) {
      if (const auto text = Detail::ItemText(item)) total += Length(*text);
      if (total > std::numeric_limits<int>::max())
        throw Framework::OverflowException(u"The total length passes the range of int.");
    }
    return static_cast<int>(total);
  }
  /// True for an empty text and a text of white space only.
  static bool IsNullOrBlank(std::u16string_view text);
  /// The items joined with `delimiter`; an absent item counts as the empty text.
  template <std::ranges::input_range List>
  static std::u16string Join(std::u16string_view delimiter, const List& value) {
    std::u16string out;
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += delimiter;
      first = false;
      if (auto text = Detail::ItemText(item)) out += *text;
    }
    return out;
  }
  /// The pieces between runs of white space; empty pieces are dropped.
  static std::vector<std::u16string> Split(std::u16string_view text);
  /// The pieces between line feeds and carriage returns; empty pieces (blank lines) are
  /// dropped.
  static std::vector<std::u16string> SplitLines(std::u16string_view text);
  /// The words of a camel-case text: each upper-case letter starts a new word ("fooBar"
  /// gives "foo", "Bar"; "ABC" gives "A", "B", "C").
  static std::vector<std::u16string> SplitCamelCase(std::u16string_view text);

  // -------------------------------------------------------------------------------------
  // Comparisons and containment

  /// Equal in the current culture ignoring case; two absent texts are equal, an absent
  /// and a present one are not.
  static bool EqualsIgnoreCase(const OptionalText& a, const OptionalText& b);
  /// `EqualsIgnoreCase(text, p)` for some listed `p`.
  static bool EqualsAnyIgnoreCase(const OptionalText& text,
                                  const std::vector<std::u16string>& patterns);
  /// Equal in the current culture, ignoring case when asked (absent texts as in
  /// `EqualsIgnoreCase`).
  static bool AreEqual(const OptionalText& a, const OptionalText& b, bool ignoreCase);
  /// `a` contains `b` or `b` contains `a` (ordinal).
  static bool EitherContains(std::u16string_view a, std::u16string_view b);
  /// Some listed text contains `text` (ordinal).
  static bool IsContainedInAny(std::u16string_view text, const std::vector<std::u16string>& texts);
  /// Some listed part occurs in `text` in the invariant culture, case-sensitive.
  static bool ContainsAny(std::u16string_view text, const std::vector<std::u16string>& parts);
  /// Some listed part occurs in `text` under `comparison`; false for an empty text.
  /// Raises `ArgumentException` for a value outside the enumeration.
  static bool ContainsAny(std::u16string_view text, const std::vector<std::u16string>& parts,
                          TextComparison comparison);
  /// `part` occurs in `text` in the invariant culture, ignoring case when asked; false
  /// for an empty text.
  static bool ContainsText(std::u16string_view text, std::u16string_view part, bool ignoreCase);
  /// `ContainsText(text, part, true)`.
  static bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part);
  /// Equal counts, and every item of each list occurs in the other (ordinal).
  static bool SameItems(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b);
  /// Every element of `items` occurs in `list` (by `==`).
  template <std::ranges::input_range List, std::ranges::input_range Items>
  static bool ContainsAll(const List& list, const Items& items) {
    for (const auto& item : items) {
      bool found = false;
      for (const auto& element : list) {
        if (element == item) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  /// The number of non-overlapping occurrences of `part`, scanning left to right
  /// (ordinal; "aa" is once in "aaa"); 0 when either text is empty.
  static int CountOf(std::u16string_view text, std::u16string_view part);
  /// The n-th (from 1) position of `TextUtility::IndexesOf(text, part, start, false)`, or
  /// -1 when there are fewer. Raises `IndexOutOfRangeException` for `n` below 1.
  static int IndexOfNth(std::u16string_view text, std::u16string_view part, int start, int n);

  // -------------------------------------------------------------------------------------
  // Texts and streams

  /// Reads `stream` from its position to its end and decodes it: UTF-8 unless a
  /// byte-order mark names UTF-8, UTF-16 or UTF-32 (either order), which is then used and
  /// not returned. The stream is closed afterwards, also when reading fails. Raises
  /// `ArgumentNullException` for a null stream.
  static std::u16string ReadAllText(const std::shared_ptr<Framework::IO::Stream>& stream);
  /// A new memory stream holding `text` as UTF-8 without byte-order mark, at position 0
  /// (empty for an absent text). The caller owns it.
  static std::shared_ptr<Framework::IO::MemoryStream> ToStream(const OptionalText& text);
};

}  // namespace Calvaron::Text
