/*
 * Transforms and inspects UTF-16 text: changing case, splitting into words, inserting, slicing,
 * searching and classifying. Word-based methods share one path: SplitAt cuts the text into views,
 * and CapitalizePieces, Initials or AllPiecesStartUpper walks them. Classification mostly passes a
 * per-character test to All or Any, which settle what an empty text means. Case mapping and
 * IndexesOf follow the culture current at the time of the call, while TextMatcher uses the
 * invariant culture, so its answers don't vary with the user's settings. ChangeCase dispatches to
 * the case methods of both CaseConverter and TextUtility.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/unicode.h>
#include <calvaron/text/textutility.h>

#include "textcommon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Calvaron::Text {

using Framework::CompareOptions;
using Framework::CultureInfo;
using Framework::IndexOutOfRangeException;
namespace Unicode = Framework::Unicode;

namespace {

// Knows the ten unaccented Latin vowels only; an accented vowel or a "y" counts as no vowel in
// RemoveVowels, KeepVowels and ContainsVowel.
bool IsVowel(char16_t c) {
  switch (c) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case u'A': case u'E': case u'I': case u'O': case u'U':
      return true;
    default:
      return false;
  }
}

// Splits at every character of `separators`, keeping empty pieces.
std::vector<std::u16string_view> SplitAt(std::u16string_view text,
                                         std::u16string_view separators) {
  // The pieces are views into `text`, so its buffer must outlive them. `separators` is a set of
  // single characters, not one delimiter: n hits give n + 1 pieces, and "a,,b," split at "," gives
  // "a", "", "b", "".
  std::vector<std::u16string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) != std::u16string_view::npos) {
      pieces.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  // The last piece is added even when empty. After a trailing separator `begin` equals the size,
  // which substr accepts, so an empty text still yields one piece.
  pieces.push_back(text.substr(begin));
  return pieces;
}

// Upper-cases the first character of each piece and leaves the rest as it was. Every separator
// character found is replaced by the whole `joiner`.
std::u16string CapitalizePieces(std::u16string_view text, std::u16string_view separators,
                                std::u16string_view joiner) {
  if (text.empty()) return {};
  const CultureInfo culture = CultureInfo::CurrentCulture();
  std::u16string out;
  out.reserve(text.size());
  bool first = true;
  for (const std::u16string_view piece : SplitAt(text, separators)) {
    // The joiner is written and `first` cleared before the test for an empty piece. That keeps
    // leading, trailing and doubled separators: "a  b" with a space as joiner becomes "A  B", with
    // both spaces. It also ensures that piece[0] is read only from a piece that has one.
    if (!first) out += joiner;
    first = false;
    if (piece.empty()) continue;
    out += culture.ToUpper(piece[0]);
    out += piece.substr(1);
  }
  return out;
}

// Takes the first character of each piece. An empty piece gives no initial and no mark, but with
// `separate` it still gets its joiner, so a doubled separator shows as two joiners; without
// `separate`, "ann  lee" upper-cased without marks is just "AL".
std::u16string Initials(std::u16string_view text, std::u16string_view separators,
                        std::u16string_view joiner, bool upperCase, bool separate,
                        bool withMark) {
  if (text.empty()) return {};
  const CultureInfo culture = CultureInfo::CurrentCulture();
  std::u16string out;
  bool first = true;
  for (const std::u16string_view piece : SplitAt(text, separators)) {
    if (!first && separate) out += joiner;
    first = false;
    if (piece.empty()) continue;
    out += upperCase ? culture.ToUpper(piece[0]) : piece[0];
    if (withMark) out += InitialsMark;
  }
  return out;
}

// Empty pieces are skipped, so a text made only of separators passes while an empty text fails. A
// piece starting with a digit fails, as a digit is not upper case.
bool AllPiecesStartUpper(std::u16string_view text, std::u16string_view separators) {
  if (text.empty()) return false;
  for (const std::u16string_view piece : SplitAt(text, separators))
    if (!piece.empty() && !Unicode::IsUpper(piece[0])) return false;
  return true;
}

// An empty text fails here instead of passing vacuously, so IsNumeric, IsAlphabetic, IsLowerCase
// and the others built on this return false for it.
template <class Test>
bool All(std::u16string_view text, Test test) {
  if (text.empty()) return false;
  for (const char16_t c : text)
    if (!test(c)) return false;
  return true;
}

template <class Test>
bool Any(std::u16string_view text, Test test) {
  for (const char16_t c : text)
    if (test(c)) return true;
  return false;
}

}  // namespace

std::u16string TextUtility::Reverse(std::u16string_view text) {
  return std::u16string(text.rbegin(), text.rend());
}

std::u16string TextUtility::InsertBetween(std::u16string_view text, std::u16string_view insert) {
  // Without this return, text.size() - 1 below would wrap around to a huge size and text[0] would
  // read past the end.
  if (text.empty()) return {};
  std::u16string out;
  out.reserve(text.size() + (text.size() - 1) * insert.size());
  out += text[0];
  for (std::size_t i = 1; i < text.size(); ++i) {
    out += insert;
    out += text[i];
  }
  return out;
}

// Puts `insert` between groups of `interval` characters, never at the start or the end: "abcdefg"
// with "-" and 3 gives "abc-def-g". The interval is checked before the text, so a bad one throws
// even for an empty text; zero would keep the loop from advancing.
std::u16string TextUtility::InsertEvery(std::u16string_view text, std::u16string_view insert,
                                        int interval) {
  if (interval < 1)
    throw Framework::ArgumentOutOfRangeException(u"interval", u"The interval must be at least 1.");
  if (text.empty()) return {};
  const auto step = static_cast<std::size_t>(interval);
  std::u16string out;
  // An upper bound: a length that is an exact multiple of the step uses one insert fewer.
  out.reserve(text.size() + (text.size() / step) * insert.size());
  for (std::size_t i = 0; i < text.size(); i += step) {
    if (i != 0) out += insert;
    // substr shortens the last group when fewer than `step` characters remain.
    out += text.substr(i, step);
  }
  return out;
}

std::u16string TextUtility::RemoveVowels(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text)
    if (!IsVowel(c)) out += c;
  return out;
}

std::u16string TextUtility::KeepVowels(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text)
    if (IsVowel(c)) out += c;
  return out;
}

// Keeps the first character and alternates from there: "hello" becomes "hElLo" and "Hello" becomes
// "HeLlO". The case flips by position, so a digit or space uses up a turn too.
std::u16string TextUtility::AlternateCase(std::u16string_view text) {
  std::u16string out(text);
  if (out.size() < 2) return out;
  const CultureInfo culture = CultureInfo::CurrentCulture();
  bool upper = !Unicode::IsUpper(text[0]);
  for (std::size_t i = 1; i < out.size(); ++i) {
    out[i] = upper ? culture.ToUpper(out[i]) : culture.ToLower(out[i]);
    upper = !upper;
  }
  return out;
}

std::u16string TextUtility::ToggleCase(std::u16string_view text) {
  const CultureInfo culture = CultureInfo::CurrentCulture();
  std::u16string out(text);
  for (char16_t& c : out) c = Unicode::IsUpper(c) ? culture.ToLower(c) : culture.ToUpper(c);
  return out;
}

std::u16string TextUtility::CapitalizeFirst(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out(text);
  out[0] = CultureInfo::CurrentCulture().ToUpper(out[0]);
  return out;
}

std::u16string TextUtility::CapitalizeEachWord(std::u16string_view text) {
  return CapitalizePieces(text, u" ", WordSeparatorText);
}

// `separators` serves both as the set to split at and as the joiner. With "-" the text "a-b" gives
// "A-B"; with "-_" the single dash is replaced by both characters, giving "A-_B".
std::u16string TextUtility::CapitalizeEachWord(std::u16string_view text,
                                               std::u16string_view separators) {
  return CapitalizePieces(text, separators, separators);
}

std::u16string TextUtility::CapitalizeEachWord(std::u16string_view text,
                                               std::u16string_view separatorChars,
                                               std::u16string_view joiner) {
  return CapitalizePieces(text, separatorChars, joiner);
}

std::u16string TextUtility::GetInitials(std::u16string_view text, bool upperCase, bool separate,
                                        bool withMark) {
  return Initials(text, u" ", WordSeparatorText, upperCase, separate, withMark);
}

std::u16string TextUtility::GetInitials(std::u16string_view text, std::u16string_view separators,
                                        bool upperCase, bool separate, bool withMark) {
  return Initials(text, separators, separators, upperCase, separate, withMark);
}

// Returns the characters from `start` up to but not including `end`: 2 and 4 on "abcdef" give
// "cd". An empty text or equal positions return empty before any range check, so 9 and 9 on a
// short text do not throw.
std::u16string TextUtility::Slice(std::u16string_view text, int start, int end) {
  if (text.empty() || start == end) return {};
  const auto length = static_cast<long long>(text.size());
  if (start == 0 && end == length) return std::u16string(text);
  if (start < 0) throw IndexOutOfRangeException(u"The start of the slice is negative.");
  if (start > length)
    throw IndexOutOfRangeException(u"The start of the slice lies beyond the text.");
  if (end < 0) throw IndexOutOfRangeException(u"The end of the slice is negative.");
  if (end > length) throw IndexOutOfRangeException(u"The end of the slice lies beyond the text.");
  if (start > end)
    throw IndexOutOfRangeException(u"The start of the slice stands after its end.");
  return std::u16string(text.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(end - start)));
}

char16_t TextUtility::CharFromEnd(std::u16string_view text, int index) {
  if (text.empty()) return 0;
  const auto length = static_cast<long long>(text.size());
  // Index 0 is the last character: for length 5 it gives 5 - 0 - 1 = 4. The 64-bit arithmetic
  // keeps extreme indexes from overflowing, and a position at or past the length can only come
  // from a negative index.
  const long long position = length - static_cast<long long>(index) - 1;
  if (position >= length)
    throw IndexOutOfRangeException(u"The index counted from the end is negative.");
  if (position < 0)
    throw IndexOutOfRangeException(u"The index counted from the end passes the start of the text.");
  return text[static_cast<std::size_t>(position)];
}

char16_t TextUtility::CharAtOffset(std::u16string_view text, int index, int offset) {
  if (text.empty()) return 0;
  const auto length = static_cast<long long>(text.size());
  // `index` must itself be valid before the offset is applied: on five characters, index 7 with
  // offset -5 throws although the sum is 2.
  if (index < 0) throw IndexOutOfRangeException(u"The index is negative.");
  if (index >= length) throw IndexOutOfRangeException(u"The index lies beyond the text.");
  const long long position = static_cast<long long>(index) + offset;
  if (position < 0)
    throw IndexOutOfRangeException(u"The index plus the offset passes the start of the text.");
  if (position >= length)
    throw IndexOutOfRangeException(u"The index plus the offset lies beyond the text.");
  return text[static_cast<std::size_t>(position)];
}

int TextUtility::CountOccurrences(std::u16string_view text, std::u16string_view part,
                                  bool ignoreCase) {
  // An empty part has to be stopped here, since IndexesOf matches it at every position including
  // the end, which would count 4 in "abc".
  if (text.empty() || part.empty()) return 0;
  return static_cast<int>(IndexesOf(text, part, 0, ignoreCase).size());
}

std::vector<int> TextUtility::IndexesOf(std::u16string_view text, std::u16string_view part,
                                        bool ignoreCase) {
  return IndexesOf(text, part, 0, ignoreCase);
}

// Compares a window of part.size() characters at each position, so overlapping matches are all
// reported: "aa" in "aaaa" gives 0, 1 and 2. A match must have the same length as `part`, even if
// the culture treats texts of different lengths as equal.
std::vector<int> TextUtility::IndexesOf(std::u16string_view text, std::u16string_view part,
                                        int start, bool ignoreCase) {
  if (start < 0)
    throw Framework::ArgumentOutOfRangeException(u"start", u"The start position is negative.");
  std::vector<int> positions;
  if (text.empty()) return positions;
  const CultureInfo culture = CultureInfo::CurrentCulture();
  const CompareOptions options = ignoreCase ? CompareOptions::IgnoreCase : CompareOptions::None;
  // Adding on the left avoids an unsigned subtraction that would wrap when `part` is longer than
  // the text. A start beyond the end gives an empty list.
  for (auto p = static_cast<std::size_t>(start); p + part.size() <= text.size(); ++p) {
    if (culture.Compare(text.substr(p, part.size()), part, options) == 0)
      positions.push_back(static_cast<int>(p));
  }
  return positions;
}

bool TextUtility::IsAlternatingCase(std::u16string_view text) {
  if (text.size() < 2) return false;
  bool upper = Unicode::IsUpper(text[0]);
  for (std::size_t i = 1; i < text.size(); ++i) {
    // `upper` holds the case expected of the previous position, and only a repeat of it fails.
    // Characters without case pass but still take a turn: "a1c" alternates, "a1C" does not.
    if (upper ? Unicode::IsUpper(text[i]) : Unicode::IsLower(text[i])) return false;
    upper = !upper;
  }
  return true;
}

bool TextUtility::StartsWithUpper(std::u16string_view text) {
  return !text.empty() && Unicode::IsUpper(text[0]);
}

// Only letters are tested, so "123" is both lower and upper case. A letter that has no case fails
// both tests.
bool TextUtility::IsLowerCase(std::u16string_view text) {
  return All(text, [](char16_t c) { return !Unicode::IsLetter(c) || Unicode::IsLower(c); });
}

bool TextUtility::IsUpperCase(std::u16string_view text) {
  return All(text, [](char16_t c) { return !Unicode::IsLetter(c) || Unicode::IsUpper(c); });
}

bool TextUtility::ContainsVowel(std::u16string_view text) { return Any(text, IsVowel); }

bool TextUtility::IsBlank(std::u16string_view text) {
  // WordSeparatorText must not be empty, as ReplaceOrdinal would never advance on an empty part.
  return Detail::ReplaceOrdinal(text, WordSeparatorText, DefaultText).empty();
}

bool TextUtility::IsRepeatedChar(std::u16string_view text) {
  // Unlike the tests built on All, this one accepts an empty text; a single character passes as
  // well.
  if (text.empty()) return true;
  return text.find_first_not_of(text[0]) == std::u16string_view::npos;
}

bool TextUtility::IsNumeric(std::u16string_view text) { return All(text, Unicode::IsNumber); }

bool TextUtility::ContainsNumber(std::u16string_view text) { return Any(text, Unicode::IsNumber); }

bool TextUtility::IsAlphanumeric(std::u16string_view text) {
  return All(text, Unicode::IsLetterOrNumber);
}

bool TextUtility::IsAlphabetic(std::u16string_view text) { return All(text, Unicode::IsLetter); }

bool TextUtility::IsTitleCase(std::u16string_view text) { return AllPiecesStartUpper(text, u" "); }

bool TextUtility::IsTitleCase(std::u16string_view text, std::u16string_view separators) {
  return AllPiecesStartUpper(text, separators);
}

bool TextUtility::LooksLikeEmail(std::u16string_view text) {
  const std::size_t at = text.find(u'@');
  if (at == std::u16string_view::npos || text.size() < 5) return false;
  const std::size_t dot = text.rfind(u'.');
  return dot != std::u16string_view::npos && dot > at;
}

// ---------------------------------------------------------------------------------------
// CaseConverter

OptionalText CaseConverter::ChangeCase(const OptionalText& text, StringCases cases) {
  // A missing text is converted as if it were empty, so the case conversions return a present,
  // empty text. None, or a value outside the listed cases, returns the argument itself and so
  // keeps a missing text missing.
  const std::u16string_view t = text ? std::u16string_view(*text) : std::u16string_view();
  switch (cases) {
    case StringCases::SentenceCase: return ToSentenceCase(t);
    case StringCases::Lowercase: return ToLowerCase(t);
    case StringCases::Uppercase: return ToUpperCase(t);
    case StringCases::CapitalizeEachWord: return TextUtility::CapitalizeEachWord(t);
    case StringCases::ToggleCase: return TextUtility::ToggleCase(t);
    case StringCases::None: break;
  }
  return text;
}

std::u16string CaseConverter::ToUpperCase(std::u16string_view text) {
  return CultureInfo::CurrentCulture().ToUpper(text);
}

std::u16string CaseConverter::ToLowerCase(std::u16string_view text) {
  return CultureInfo::CurrentCulture().ToLower(text);
}

std::u16string CaseConverter::ToSentenceCase(std::u16string_view text) {
  if (text.empty()) return {};
  const CultureInfo culture = CultureInfo::CurrentCulture();
  // The first character upper-cased; a surrogate pair counts as one, so that its two
  // halves are never taken from different mappings.
  const std::size_t first =
      text.size() >= 2 && (text[0] & 0xFC00) == 0xD800 && (text[1] & 0xFC00) == 0xDC00 ? 2 : 1;
  // Everything after the first character is lower-cased, unlike in CapitalizeFirst: "hELLO World"
  // becomes "Hello world". For a one-character text substr(1) is simply empty.
  return culture.ToUpper(text.substr(0, first)) + culture.ToLower(text.substr(first));
}

// ---------------------------------------------------------------------------------------
// TextMatcher

bool TextMatcher::MatchesInOrder(std::u16string_view text, std::u16string_view pattern) {
  const CultureInfo& culture = CultureInfo::InvariantCulture();
  int position = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (static_cast<std::size_t>(position) > text.size()) return false;
    const int found =
        culture.IndexOf(text, pattern.substr(i, 1), position, CompareOptions::IgnoreCase);
    if (found < 0) return false;
    // Moving past the hit stops one text character from serving two pattern characters, so "ll"
    // needs two of them. After a hit on the last character `position` equals the text size, which
    // the check above lets through as an empty remainder.
    position = found + 1;
  }
  return true;
}

bool TextMatcher::MatchesPart(std::u16string_view text, std::u16string_view part) {
  return CultureInfo::InvariantCulture().IndexOf(text, part, CompareOptions::IgnoreCase) >= 0;
}

}  // namespace Calvaron::Text
