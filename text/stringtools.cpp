/*
 * Cuts, searches, splits, compares and converts text, returning new strings and leaving the input
 * untouched. Marker searches follow the rules of a culture and take the end of a match from
 * TextMatch, while splitting, counting and the character functions look at single UTF-16 units.
 * Optional results are null when the input was null or a marker was not found, which keeps those
 * cases apart from an empty result. The functions keep no state of their own, but many read the
 * current culture on each call, so their results can change with it.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>
#include <calvaron/platform/unicode.h>
#include <calvaron/text/stringtools.h>
#include <calvaron/text/textutility.h>

#include "textcommon.h"

#include <limits>
#include <string>
#include <vector>

namespace Calvaron::Text {

using Framework::ArgumentOutOfRangeException;
using Framework::CompareOptions;
using Framework::CultureInfo;
using Framework::TextMatch;

namespace {

// Shared by both Truncate functions. A negative length is refused even when the text is null, and
// text that already fits comes back unchanged, without a marker. The marker is added after the
// `maxLength` units and is not counted in them: \"abcdef\" cut at 3 gives \"abc\" followed by the
// marker.
OptionalText Cut(const OptionalText& text, int maxLength, bool withMarker) {
  if (maxLength < 0)
    throw ArgumentOutOfRangeException(u"maxLength", u"The length must not be negative.");
  if (!text || text->size() <= static_cast<std::size_t>(maxLength)) return text;
  std::u16string out = text->substr(0, static_cast<std::size_t>(maxLength));
  if (withMarker) out += TruncationMarker;
  return out;
}

// Does no range checks of its own: callers must ensure 0 <= from <= to <= text size, because a
// negative difference would become a huge length in the cast.
std::u16string SubstringOf(std::u16string_view text, int from, int to) {
  return std::u16string(text.substr(static_cast<std::size_t>(from),
                                    static_cast<std::size_t>(to - from)));
}

// `name` is the caller's parameter name, so the exception points to the argument that was actually
// passed.
void CheckPart(std::u16string_view part, const char16_t* name) {
  if (part.empty())
    throw Framework::ArgumentException(u"The text to remove must not be empty.", name);
}

}  // namespace

std::u16string StringTools::Remove(std::u16string_view text, std::u16string_view subString) {
  CheckPart(subString, u"subString");
  return Detail::ReplaceOrdinal(text, subString, DefaultText);
}

std::u16string StringTools::Remove(std::u16string_view text,
                                   const std::vector<std::u16string>& substrings) {
  // The whole list is checked before any replacement, so an empty entry at the end fails before
  // work is done on the earlier ones.
  for (const std::u16string& s : substrings) CheckPart(s, u"substrings");
  std::u16string out(text);
  // Each pass searches the result of the one before, so the order of the list can change the
  // outcome.
  for (const std::u16string& s : substrings) out = Detail::ReplaceOrdinal(out, s, DefaultText);
  return out;
}

std::u16string StringTools::RemoveWhitespace(std::u16string_view text) {
  return Remove(text, [](char16_t c) { return Framework::IsWhiteSpace(c); });
}

std::u16string StringTools::ReplaceWhitespace(std::u16string_view text, char16_t replacement) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (Framework::IsWhiteSpace(c)) c = replacement;
  return out;
}

// `characters` is a set, so its order and duplicates do not matter. Each position is visited once,
// so a replacement that is itself in the set is not processed again.
std::u16string StringTools::ReplaceChars(std::u16string_view text, std::u16string_view characters,
                                         char16_t replacement) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (characters.find(c) != std::u16string_view::npos) c = replacement;
  return out;
}

// Treats the strings as sets of single characters, not as substrings: the list \"ab\", \"c\"
// removes each a, b and c wherever it stands.
std::u16string StringTools::RemoveChars(std::u16string_view text,
                                        const std::vector<std::u16string>& substrings) {
  return Remove(text, [&substrings](char16_t c) {
    for (const std::u16string& s : substrings)
      if (s.find(c) != std::u16string::npos) return true;
    return false;
  });
}

OptionalText StringTools::Truncate(const OptionalText& text, int maxLength) {
  return Cut(text, maxLength, false);
}

OptionalText StringTools::TruncateWithMarker(const OptionalText& text, int maxLength) {
  return Cut(text, maxLength, true);
}

// Only null gives null; text made of white space alone becomes an empty string.
OptionalText StringTools::TrimOrNull(const OptionalText& text) {
  if (!text) return std::nullopt;
  return Framework::Trim(*text);
}

std::u16string StringTools::LowerFirst(std::u16string_view text) {
  std::u16string out(text);
  if (!out.empty()) out[0] = CultureInfo::CurrentCulture().ToLower(out[0]);
  return out;
}

std::u16string StringTools::ToUpper(std::u16string_view text) {
  return CultureInfo::CurrentCulture().ToUpper(text);
}

std::u16string StringTools::ToLower(std::u16string_view text) {
  return CultureInfo::CurrentCulture().ToLower(text);
}

OptionalText StringTools::ToStringOrNull(const Framework::Value& value) {
  if (value.IsEmpty()) return std::nullopt;
  return value.ToString();
}

// Returns the units from `start` up to but not including `end`: 2 and 4 on \"abcdef\" give \"cd\".
// An empty or reversed range returns empty text before the bounds are checked, so 10 and 5 on a
// short text do not throw. Between and TrimAffixes rely on this when their positions cross.
std::u16string StringTools::SubstringBetween(std::u16string_view text, int start, int end) {
  if (start >= end) return {};
  const auto length = static_cast<long long>(text.size());
  if (start < 0 || start > length)
    throw ArgumentOutOfRangeException(u"start", u"The start lies outside the text.");
  if (end > length) throw ArgumentOutOfRangeException(u"end", u"The end lies outside the text.");
  return SubstringOf(text, start, end);
}

// Takes the widest span, from the first start marker to the last end marker: \"a[b]c]\" with
// square brackets gives \"b]c\". If the last end marker lies before the start marker, as in
// \"]a[\", both are found but the range is reversed, so the result is empty rather than null.
OptionalText StringTools::Between(std::u16string_view text, std::u16string_view startMarker,
                                  std::u16string_view endMarker) {
  const CultureInfo culture = CultureInfo::CurrentCulture();
  const TextMatch first = culture.Find(text, startMarker);
  if (!first.Found()) return std::nullopt;
  const TextMatch last = culture.FindLast(text, endMarker);
  if (!last.Found()) return std::nullopt;
  return SubstringBetween(text, first.End(), last.Index);
}

OptionalText StringTools::BetweenFirst(std::u16string_view text, std::u16string_view startMarker,
                                       std::u16string_view endMarker) {
  const CultureInfo culture = CultureInfo::CurrentCulture();
  const TextMatch first = culture.Find(text, startMarker);
  if (!first.Found()) return std::nullopt;
  // The search begins behind the start marker, so earlier end markers are ignored: \"]a[b]c]\"
  // gives \"b\", where Between would give \"b]c\".
  const TextMatch end = culture.Find(text, endMarker, first.End());
  if (!end.Found()) return std::nullopt;
  return SubstringBetween(text, first.End(), end.Index);
}

// Removes each affix at most once, and an affix that is empty or does not match leaves its side
// alone. Both are matched against the full text, so they may overlap: \"aba\" with prefix \"ab\"
// and suffix \"ba\" gives from = 2 and to = 1, which SubstringBetween turns into empty text.
std::u16string StringTools::TrimAffixes(std::u16string_view text, std::u16string_view prefix,
                                        std::u16string_view suffix) {
  const CultureInfo culture = CultureInfo::CurrentCulture();
  const int length = Length(text);
  int from = 0, to = length;
  if (!prefix.empty()) {
    const int end = culture.MatchPrefix(text, prefix);
    if (end >= 0) from = end;
  }
  if (!suffix.empty()) {
    const int begin = culture.MatchSuffix(text, suffix);
    if (begin >= 0) to = begin;
  }
  return SubstringBetween(text, from, to);
}

// Without a marker the whole text is returned, unlike BeforeLast and the After functions, which
// return null. For \"a.b.c\" and a dot this gives \"a\" and BeforeLast gives \"a.b\".
std::u16string StringTools::BeforeFirst(std::u16string_view text, std::u16string_view marker) {
  const int at = CultureInfo::CurrentCulture().IndexOf(text, marker);
  return std::u16string(at < 0 ? text : text.substr(0, static_cast<std::size_t>(at)));
}

OptionalText StringTools::BeforeLast(std::u16string_view text, std::u16string_view marker) {
  const int at = CultureInfo::CurrentCulture().LastIndexOf(text, marker);
  if (at < 0) return std::nullopt;
  return std::u16string(text.substr(0, static_cast<std::size_t>(at)));
}

OptionalText StringTools::AfterFirst(std::u16string_view text, std::u16string_view marker) {
  const TextMatch m = CultureInfo::CurrentCulture().Find(text, marker);
  if (!m.Found()) return std::nullopt;
  // Cuts at the end of the match, not at its index plus the marker's length, because a
  // culture-aware match need not be as long as the marker.
  return std::u16string(text.substr(static_cast<std::size_t>(m.End())));
}

OptionalText StringTools::AfterLast(std::u16string_view text, std::u16string_view marker) {
  const TextMatch m = CultureInfo::CurrentCulture().FindLast(text, marker);
  if (!m.Found()) return std::nullopt;
  return std::u16string(text.substr(static_cast<std::size_t>(m.End())));
}

// Compares code units exactly, without the culture rules of the other overload. A character at the
// very end gives empty text, since substr accepts a start equal to the size.
OptionalText StringTools::AfterFirst(std::u16string_view text, char16_t character) {
  const std::size_t at = text.find(character);
  if (at == std::u16string_view::npos) return std::nullopt;
  return std::u16string(text.substr(at + 1));
}

// Throws instead of letting the cast wrap, so callers that work with int positions never get a
// negative or shortened length.
int StringTools::Length(std::u16string_view str) {
  if (str.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Framework::OverflowException(u"The text is longer than the range of int.");
  return static_cast<int>(str.size());
}

bool StringTools::IsNullOrBlank(std::u16string_view text) {
  return Framework::TrimView(text).empty();
}

std::vector<std::u16string> StringTools::Split(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  std::size_t begin = 0;
  // Runs one step past the last character so that the final piece is closed by the same code. The
  // end test comes first and keeps text[i] from being read there.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || Framework::IsWhiteSpace(text[i])) {
      // Neighbouring separators leave nothing between them and add no piece: \" a  b\" gives \"a\"
      // and \"b\", and blank text gives an empty list.
      if (i > begin) pieces.emplace_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return pieces;
}

// Carriage return and line feed each end a piece, and empty pieces are dropped. A CR LF pair
// therefore counts as one break, but blank lines disappear too, so the position in the result is
// not a line number.
std::vector<std::u16string> StringTools::SplitLines(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == LineBreakChars::LineFeed ||
        text[i] == LineBreakChars::CarriageReturn) {
      if (i > begin) pieces.emplace_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return pieces;
}

// Each upper-case character starts a new word, so a run of capitals falls apart: \"parseXMLFile\"
// gives \"parse\", \"X\", \"M\", \"L\" and \"File\". Empty text gives no words.
std::vector<std::u16string> StringTools::SplitCamelCase(std::u16string_view text) {
  std::vector<std::u16string> words;
  std::u16string current;
  // Tells whether a word has been started, so that a capital at the very beginning does not push
  // an empty word.
  bool present = false;
  for (const char16_t c : text) {
    if (Framework::Unicode::IsUpper(c)) {
      if (present) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      current.clear();
      present = true;
    } else if (!present) {
      current.clear();
      present = true;
    }
    current += c;
  }
  if (present) words.push_back(std::move(current));
  return words;
}

bool StringTools::EqualsIgnoreCase(const OptionalText& a, const OptionalText& b) {
  return AreEqual(a, b, true);
}

// Null text matches nothing here, because the patterns are never null; an empty list gives false.
bool StringTools::EqualsAnyIgnoreCase(const OptionalText& text,
                                      const std::vector<std::u16string>& patterns) {
  for (const std::u16string& p : patterns)
    if (EqualsIgnoreCase(text, p)) return true;
  return false;
}

// Two nulls are equal, but null and empty text are not. Present texts are compared by the rules of
// the current culture, so the result may differ between cultures.
bool StringTools::AreEqual(const OptionalText& a, const OptionalText& b, bool ignoreCase) {
  if (!a || !b) return !a && !b;
  return CultureInfo::CurrentCulture().Equals(
      *a, *b, ignoreCase ? CompareOptions::IgnoreCase : CompareOptions::None);
}

bool StringTools::EitherContains(std::u16string_view a, std::u16string_view b) {
  return Framework::Contains(a, b) || Framework::Contains(b, a);
}

// Searches in the opposite direction to ContainsAny: here `text` is the part, and the list holds
// the texts that are searched.
bool StringTools::IsContainedInAny(std::u16string_view text,
                                   const std::vector<std::u16string>& texts) {
  for (const std::u16string& t : texts)
    if (Framework::Contains(t, text)) return true;
  return false;
}

bool StringTools::ContainsAny(std::u16string_view text, const std::vector<std::u16string>& parts) {
  return ContainsAny(text, parts, TextComparison::InvariantCulture);
}

bool StringTools::ContainsAny(std::u16string_view text, const std::vector<std::u16string>& parts,
                              TextComparison comparison) {
  // The default-constructed culture stays in place for the invariant and ordinal cases; only the
  // two current-culture cases replace it.
  CultureInfo culture;
  CompareOptions options = CompareOptions::None;
  switch (comparison) {
    case TextComparison::CurrentCulture: culture = CultureInfo::CurrentCulture(); break;
    case TextComparison::CurrentCultureIgnoreCase:
      culture = CultureInfo::CurrentCulture();
      options = CompareOptions::IgnoreCase;
      break;
    case TextComparison::InvariantCulture: break;
    case TextComparison::InvariantCultureIgnoreCase: options = CompareOptions::IgnoreCase; break;
    case TextComparison::Ordinal: options = CompareOptions::Ordinal; break;
    case TextComparison::OrdinalIgnoreCase: options = CompareOptions::OrdinalIgnoreCase; break;
    default:
      throw Framework::ArgumentException(u"Unknown text comparison.", u"comparison");
  }
  // Comes after the switch, so an unknown comparison throws even for empty text. Empty text gives
  // false even when one of the parts is empty.
  if (text.empty()) return false;
  for (const std::u16string& part : parts)
    if (culture.IndexOf(text, part, options) >= 0) return true;
  return false;
}

// Uses the invariant culture, so the result does not depend on the user's settings. Empty text
// contains nothing here, not even an empty part.
bool StringTools::ContainsText(std::u16string_view text, std::u16string_view part,
                               bool ignoreCase) {
  if (text.empty()) return false;
  return CultureInfo::InvariantCulture().IndexOf(
             text, part, ignoreCase ? CompareOptions::IgnoreCase : CompareOptions::None) >= 0;
}

bool StringTools::ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  return ContainsText(text, part, true);
}

// Order does not matter. The sizes are compared first, which avoids both searches when they
// differ.
bool StringTools::SameItems(const std::vector<std::u16string>& a,
                            const std::vector<std::u16string>& b) {
  return a.size() == b.size() && ContainsAll(a, b) && ContainsAll(b, a);
}

// Counts exact matches that do not overlap, since each search resumes behind the last match:
// \"aa\" occurs twice in \"aaaa\" and once in \"aaa\". An empty part must be turned away first,
// because it would never move the position forward and the loop would not end.
int StringTools::CountOf(std::u16string_view text, std::u16string_view part) {
  if (text.empty() || part.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(part); at != std::u16string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// `n` counts from 1, so n = 2 reads positions[1]. Fewer than n matches give −1, while n below 1 is
// treated as a caller's error and throws.
int StringTools::IndexOfNth(std::u16string_view text, std::u16string_view part, int start, int n) {
  if (n < 1) throw Framework::IndexOutOfRangeException(u"The occurrence number must be at least 1.");
  const std::vector<int> positions = TextUtility::IndexesOf(text, part, start, false);
  return static_cast<std::size_t>(n) <= positions.size()
             ? positions[static_cast<std::size_t>(n) - 1]
             : -1;
}

std::u16string StringTools::ReadAllText(const std::shared_ptr<Framework::IO::Stream>& stream) {
  if (!stream) throw Framework::ArgumentNullException(u"stream");
  try {
    Framework::IO::StreamReader reader(stream, Framework::IO::Encoding::Utf8(), true);
    std::u16string text = reader.ReadToEnd();
    reader.Close();
    return text;
  } catch (...) {
    // After a failed read the stream is still closed. An error from that Close is swallowed so
    // that it cannot replace the first one.
    try {
      stream->Close();
    } catch (...) {  // the read error is the one to report
    }
    // The inner handler has ended by now, so this rethrows the original read error with its type
    // intact.
    throw;
  }
}

// Holds the text as UTF-8. Null and empty text both give a stream without bytes, so a reader
// cannot tell them apart.
std::shared_ptr<Framework::IO::MemoryStream> StringTools::ToStream(const OptionalText& text) {
  std::vector<std::uint8_t> bytes;
  if (text) {
    const std::string utf8 = Framework::ToUtf8(*text);
    bytes.assign(utf8.begin(), utf8.end());
  }
  return std::make_shared<Framework::IO::MemoryStream>(std::move(bytes));
}

}  // namespace Calvaron::Text
