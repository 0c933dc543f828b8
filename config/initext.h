// Private text helpers of the INI classes.
#pragma once

#include <calvaron/platform/text.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::Detail {

/// True when `text` holds CR or LF: such a text would write more than one line.
inline bool ContainsLineBreak(std::u16string_view text) noexcept {
  // One pass with two comparisons: find_first_of walks its set for every character.
  for (const char16_t c : text)
    if (c == u'\n' || c == u'\r') return true;
  return false;
}

/// The number of leading white-space characters.
inline std::size_t LeadingWhitespaceLength(std::u16string_view text) noexcept {
  std::size_t n = 0;
  while (n < text.size() && IsWhiteSpace(text[n])) ++n;
  return n;
}

/// `text` without trailing white space.
inline std::u16string_view TrimEndView(std::u16string_view text) noexcept {
  std::size_t n = text.size();
  while (n > 0 && IsWhiteSpace(text[n - 1])) --n;
  return text.substr(0, n);
}

/// `text` without leading white space.
inline std::u16string_view TrimStartView(std::u16string_view text) noexcept {
  return text.substr(LeadingWhitespaceLength(text));
}

/// Whether `text` breaks its lines with a lone CR: only a text without any LF does. In
/// a text that holds LF, the line break is LF or CR LF, and a CR anywhere else is a
/// character of its line.
inline bool BreaksAtCr(std::u16string_view text) noexcept {
  return text.find(u'\n') == std::u16string_view::npos;
}

/// Splits `text` at its line breaks: LF and CR LF, or CR in a text without LF (see
/// `BreaksAtCr`). A text ending in a line break ends with one more, empty, line; the
/// empty text is one empty line.
inline std::vector<std::u16string_view> SplitLines(std::u16string_view text, bool atCr) {
  std::vector<std::u16string_view> lines;
  const char16_t lineEnd = atCr ? u'\r' : u'\n';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != lineEnd) continue;
    std::size_t end = i;
    if (!atCr && end > start && text[end - 1] == u'\r') --end;  // CR LF
    lines.push_back(text.substr(start, end - start));
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

inline std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  return SplitLines(text, BreaksAtCr(text));
}

/// The line break of `text` ("\r\n", "\n" or "\r"; see `BreaksAtCr`): the one of its
/// first line, or empty when it has none.
inline std::u16string_view FirstLineBreak(std::u16string_view text) noexcept {
  const auto lf = text.find(u'\n');
  if (lf == std::u16string_view::npos)
    return text.find(u'\r') == std::u16string_view::npos ? std::u16string_view()
                                                          : std::u16string_view(u"\r");
  return lf > 0 && text[lf - 1] == u'\r' ? std::u16string_view(u"\r\n")
                                         : std::u16string_view(u"\n");
}

}  // namespace Calvaron::Framework::Detail

#include <atomic>
#include <cstdint>
#include <memory>

namespace Calvaron::Framework {
class IniElement;
class IniComment;
class IniKeyValue;
class IniSectionStart;
class IniSettingsSnapshot;
}  // namespace Calvaron::Framework

namespace Calvaron::Framework::Detail {

/// Counts renames of section and key lines in the whole process. Indexes of names
/// remember the count they were built at and rebuild when it moved, so a line renamed
/// directly (not through its section) is still found.
std::atomic<std::uint64_t>& IniNameGeneration() noexcept;

/// Grants the parser access to the fields of elements (defined in inielement.cpp).
struct IniElementAccess;


/// One element for one raw line, with the given settings. A line break in `line`
/// raises ArgumentException.
std::shared_ptr<IniElement> ParseLine(std::u16string_view line, const IniSettingsSnapshot& settings);
/// The same for a line taken from a text split at line breaks: not checked again.
std::shared_ptr<IniElement> ParseSplitLine(std::u16string_view line,
                                           const IniSettingsSnapshot& settings);
/// A section line and a key line from a text split at line breaks (not checked again).
std::shared_ptr<IniSectionStart> ParseSplitSectionStart(std::u16string_view line,
                                                        const IniSettingsSnapshot& settings);
std::shared_ptr<IniKeyValue> ParseSplitKeyValue(std::u16string_view line,
                                                const IniSettingsSnapshot& settings);
/// The elements of a whole text, with the given settings.
std::vector<std::shared_ptr<IniElement>> ParseText(std::u16string_view text,
                                                   const IniSettingsSnapshot& settings);
/// The same for a text whose line break is known: CR when `atCr`, else LF or CR LF.
std::vector<std::shared_ptr<IniElement>> ParseText(std::u16string_view text, bool atCr,
                                                   const IniSettingsSnapshot& settings);
/// Appends the elements of `text` to `elements`, grouping with the last element there as
/// `ParseText` groups with the element before. A text read in pieces, each cut after a
/// line break (and given without it), parses as the whole text does when every piece is
/// split with the whole text's kind of line break (`atCr`, see `BreaksAtCr`).
void ParseTextInto(std::vector<std::shared_ptr<IniElement>>& elements, std::u16string_view text,
                   bool atCr, const IniSettingsSnapshot& settings);

}  // namespace Calvaron::Framework::Detail
