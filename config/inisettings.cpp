/*
 * Keeps the INI settings shared by the whole program as one snapshot. Setters for single values go
 * through Update, which changes a copy and publishes it, so a snapshot obtained from Current()
 * stays consistent while others change the settings. Validation sits in the IniSettingsSnapshot
 * setters, which check before they assign; a rejected value leaves the published settings as they
 * were. The text helpers at the end find markers and split off white space, working on their
 * arguments alone.
 */
#include <calvaron/config/inisettings.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/snapshot.h>
#include <calvaron/platform/text.h>

#include <functional>
#include <utility>

#include "initext.h"

namespace Calvaron::Framework {

namespace {

void RequireNoLineBreak(std::u16string_view value, std::u16string_view paramName) {
  if (Detail::ContainsLineBreak(value))
    throw ArgumentException(u"The text must not contain a line break.", std::u16string(paramName));
}

// An empty marker must be refused because every text starts with the empty string, so the search
// helpers below would match it anywhere.
void RequireNotEmpty(std::u16string_view value, std::u16string_view paramName) {
  if (value.empty())
    throw ArgumentException(u"The text must not be empty.", std::u16string(paramName));
}

// Missing characters give -1, which lets the template checks below test presence and order with
// plain integer comparisons.
int Position(std::u16string_view text, char16_t c) {
  const auto p = text.find(c);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p);
}

// Templates hold white space and the four place-holder characters only; a line break
// would let a template write lines of its own.
void CheckTemplateCharacters(std::u16string_view value, std::u16string_view allowed,
                             std::u16string_view paramName) {
  for (const char16_t c : value) {
    if (allowed.find(c) != std::u16string_view::npos) continue;
    // Line breaks are named explicitly because a white space test alone could let them through.
    if (c == u'\r' || c == u'\n' || !IsWhiteSpace(c))
      throw ArgumentException(u"The template holds a character that is not allowed.",
                              std::u16string(paramName));
  }
}

Snapshot<IniSettingsSnapshot>& Slot() {
  // A function-local static is built on first use, and that is thread-safe, so the settings are
  // ready even for code that runs during static initialisation.
  static Snapshot<IniSettingsSnapshot> slot{IniSettingsSnapshot()};
  return slot;
}

// Applies `change` to a copy of the current snapshot and publishes it; concurrent setters
// are serialised, so none loses another's change. `change` validates before it changes
// anything.
void Update(const std::function<void(IniSettingsSnapshot&)>& change) { Slot().Update(change); }

}  // namespace

// ---------------------------------------------------------------------------------------
// IniSettingsSnapshot

IniSettingsSnapshot::IniSettingsSnapshot()
    : commentChars_{u";", u"#"},
      sectionStart_(u"["),
      sectionEnd_(u"]"),
      equality_(u"="),
      tabReplacement_(u"\t"),
      sectionTemplate_(u"[$] ;"),
      keyValueTemplate_(u"?=$ ;") {}

void IniSettingsSnapshot::Set(IniFlags flag, bool on) noexcept {
  // Only the given flag's bits change; clearing masks them out and leaves the other flags alone.
  flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
}

// The whole list is checked before the move, so one bad entry leaves the old list in place. An
// empty list passes, and then StartsWithAny finds no comment marker.
void IniSettingsSnapshot::SetCommentChars(std::vector<std::u16string> value) {
  for (const auto& entry : value) {
    RequireNotEmpty(entry, u"value");
    RequireNoLineBreak(entry, u"value");
  }
  commentChars_ = std::move(value);
}

// No value is accepted and stored as having no quote character.
void IniSettingsSnapshot::SetQuoteChar(std::optional<char16_t> value) {
  if (value && (*value == u'\r' || *value == u'\n'))
    throw ArgumentException(u"The quote character must not be a line break.", u"value");
  quoteChar_ = value;
}

// Unlike the end marker and the equality operator, the start marker may be empty.
void IniSettingsSnapshot::SetSectionStartMarker(std::u16string_view value) {
  RequireNoLineBreak(value, u"value");
  sectionStart_ = value;
}

void IniSettingsSnapshot::SetSectionEndMarker(std::u16string_view value) {
  RequireNotEmpty(value, u"value");
  RequireNoLineBreak(value, u"value");
  sectionEnd_ = value;
}

void IniSettingsSnapshot::SetEqualityOperator(std::u16string_view value) {
  RequireNotEmpty(value, u"value");
  RequireNoLineBreak(value, u"value");
  equality_ = value;
}

void IniSettingsSnapshot::SetTabReplacement(std::optional<std::u16string> value) {
  // Both no value and an empty string pass. Line breaks are refused separately, since the white
  // space check may not catch them.
  if (value) {
    RequireNoLineBreak(*value, u"value");
    for (const char16_t c : *value)
      if (!IsWhiteSpace(c))
        throw ArgumentException(u"The tab replacement must be white space.", u"value");
  }
  tabReplacement_ = std::move(value);
}

void IniSettingsSnapshot::SetSectionTemplate(std::u16string_view value) {
  CheckTemplateCharacters(value, u"[$];", u"value");
  const int start = Position(value, u'['), name = Position(value, u'$'),
            end = Position(value, u']'), comment = Position(value, u';');
  // '$' and ']' are required, '[' and ';' optional. The default "[$] ;" gives positions 0, 1, 2
  // and 4 and passes. "[$;]" fails because ';' at 2 comes before ']' at 3.
  const bool ok = name >= 0 && end >= 0 && (start < 0 || start < name) && name < end &&
                  (comment < 0 || end < comment);
  if (!ok)
    throw ArgumentException(u"The section template needs '$' and ']' in the order '[', '$', "
                            u"']', ';'.",
                            u"value");
  sectionTemplate_ = value;
}

void IniSettingsSnapshot::SetKeyValueTemplate(std::u16string_view value) {
  CheckTemplateCharacters(value, u"?=$;", u"value");
  const int key = Position(value, u'?'), op = Position(value, u'='), val = Position(value, u'$'),
            comment = Position(value, u';');
  // A comment place needs a value place before it, so "?;" is refused.
  bool ok = (comment < 0 || (val >= 0 && val < comment));
  // With '=' present the value becomes mandatory: "?=" has val -1, which is not greater than op 1.
  // The default "?=$ ;" gives 0, 1, 2 and 4 and passes. Without '=', the key and value only need
  // to be in order when both appear, so "? $" passes.
  if (op >= 0)
    ok = ok && (key < 0 || key < op) && val > op;
  else
    ok = ok && (key < 0 || val < 0 || key < val);
  if (!ok)
    throw ArgumentException(u"The key template must order its parts '?', '=', '$', ';'.",
                            u"value");
  keyValueTemplate_ = value;
}

// ---------------------------------------------------------------------------------------
// IniSettings

std::shared_ptr<const IniSettingsSnapshot> IniSettings::Current() { return Slot().Get(); }

// Replaces the snapshot whole. A caller that copies Current(), edits the copy and sets it here
// overwrites changes published in between; the single setters go through Update and avoid that.
void IniSettings::SetCurrent(const IniSettingsSnapshot& value) {
  Slot().Set(value);
}

void IniSettings::Reset() { SetCurrent(IniSettingsSnapshot()); }

IniFlags IniSettings::Flags() { return Current()->Flags(); }
// Replaces the entire flag set, whereas the setters generated below change one flag each.
void IniSettings::SetFlags(IniFlags value) {
  Update([value](IniSettingsSnapshot& s) { s.SetFlags(value); });
}

// Generates a getter and a setter per flag. Each getter fetches the snapshot anew, so two calls
// may see different settings; code that needs several consistent values should hold one Current()
// result.
#define CALVARON_INI_FLAG(Name)                                                  \
  bool IniSettings::Name() { return Current()->Has(IniFlags::Name); }           \
  void IniSettings::Set##Name(bool value) {                                      \
    Update([value](IniSettingsSnapshot& s) { s.Set(IniFlags::Name, value); }); \
  }
// A name listed here must be an enumerator of IniFlags and have both functions declared in the
// class.
CALVARON_INI_FLAG(PreserveFormatting)
CALVARON_INI_FLAG(AllowEmptyValues)
CALVARON_INI_FLAG(AllowTextOnTheRight)
CALVARON_INI_FLAG(GroupElements)
CALVARON_INI_FLAG(CaseSensitive)
CALVARON_INI_FLAG(SeparateHeader)
CALVARON_INI_FLAG(AllowBlankLines)
CALVARON_INI_FLAG(AllowInlineComments)
#undef CALVARON_INI_FLAG

std::vector<std::u16string> IniSettings::CommentChars() { return Current()->CommentChars(); }
void IniSettings::SetCommentChars(std::vector<std::u16string> value) {
  // Capturing by reference relies on Update running the change before it returns.
  Update([&value](IniSettingsSnapshot& s) { s.SetCommentChars(value); });
}
std::optional<char16_t> IniSettings::QuoteChar() { return Current()->QuoteChar(); }
void IniSettings::SetQuoteChar(std::optional<char16_t> value) {
  Update([value](IniSettingsSnapshot& s) { s.SetQuoteChar(value); });
}
// Returned by value, because the snapshot behind the temporary pointer may be freed as soon as the
// statement ends.
std::u16string IniSettings::SectionStartMarker() { return Current()->SectionStartMarker(); }
void IniSettings::SetSectionStartMarker(std::u16string_view value) {
  // The captured view still refers to the caller's characters; the snapshot stores its own copy,
  // so they need to live only until Update returns.
  Update([value](IniSettingsSnapshot& s) { s.SetSectionStartMarker(value); });
}
std::u16string IniSettings::SectionEndMarker() { return Current()->SectionEndMarker(); }
void IniSettings::SetSectionEndMarker(std::u16string_view value) {
  Update([value](IniSettingsSnapshot& s) { s.SetSectionEndMarker(value); });
}
std::u16string IniSettings::EqualityOperator() { return Current()->EqualityOperator(); }
void IniSettings::SetEqualityOperator(std::u16string_view value) {
  Update([value](IniSettingsSnapshot& s) { s.SetEqualityOperator(value); });
}
std::optional<std::u16string> IniSettings::TabReplacement() { return Current()->TabReplacement(); }
void IniSettings::SetTabReplacement(std::optional<std::u16string> value) {
  Update([&value](IniSettingsSnapshot& s) { s.SetTabReplacement(value); });
}
std::u16string IniSettings::SectionTemplate() { return Current()->SectionTemplate(); }
void IniSettings::SetSectionTemplate(std::u16string_view value) {
  Update([value](IniSettingsSnapshot& s) { s.SetSectionTemplate(value); });
}
std::u16string IniSettings::KeyValueTemplate() { return Current()->KeyValueTemplate(); }
void IniSettings::SetKeyValueTemplate(std::u16string_view value) {
  Update([value](IniSettingsSnapshot& s) { s.SetKeyValueTemplate(value); });
}

// List order decides between overlapping entries: for ";;x", the list ";", ";;" returns ";".
std::optional<std::u16string> IniSettings::StartsWithAny(
    std::u16string_view text, const std::vector<std::u16string>& strings) {
  for (const auto& s : strings)
    if (text.starts_with(s)) return s;
  return std::nullopt;
}

// Entries are tried in list order, not by position. With ";" before "#", the text "a#b;c" gives
// position 3 and ";". The matched entry is returned too, so the caller knows its length.
IndexMatch IniSettings::IndexOfAny(std::u16string_view text,
                                   const std::vector<std::u16string>& strings) {
  for (const auto& s : strings) {
    const auto p = text.find(s);
    if (p != std::u16string_view::npos) return IndexMatch{static_cast<int>(p), s};
  }
  return IndexMatch{};
}

std::optional<std::u16string> IniSettings::AnyAt(int position, std::u16string_view text,
                                                  const std::vector<std::u16string>& strings) {
  // A position equal to the text size is valid and leaves an empty rest; anything beyond it would
  // make substr throw.
  if (position < 0 || static_cast<std::size_t>(position) > text.size()) return std::nullopt;
  const auto rest = text.substr(static_cast<std::size_t>(position));
  for (const auto& s : strings)
    if (rest.starts_with(s)) return s;
  return std::nullopt;
}

// Cuts the white space off the caller's string and returns it: "  a " becomes "a " and the result
// is "  ". Text that is all white space moves entirely into the result.
std::u16string IniSettings::ExtractLeadingWhitespace(std::u16string& text) {
  std::size_t n = 0;
  while (n < text.size() && IsWhiteSpace(text[n])) ++n;
  std::u16string lead = text.substr(0, n);
  text.erase(0, n);
  return lead;
}

std::u16string IniSettings::ExtractTrailingWhitespace(std::u16string& text) {
  // n ends just past the last character that is not white space. For " a  " it goes from 4 to 2,
  // so "  " is returned and " a" stays.
  std::size_t n = text.size();
  while (n > 0 && IsWhiteSpace(text[n - 1])) --n;
  std::u16string trail = text.substr(n);
  text.erase(n);
  return trail;
}

}  // namespace Calvaron::Framework
