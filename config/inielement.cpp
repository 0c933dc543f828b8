#include <calvaron/config/inielement.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "initext.h"

namespace Calvaron::Framework {

using Detail::ContainsLineBreak;
using Detail::LeadingWhitespaceLength;
using Detail::TrimEndView;
using Detail::TrimStartView;

namespace {

constexpr auto npos = std::u16string_view::npos;
// Appended to a template taken from a line without an inline comment, so that a
// comment set later lands one space after the rest of the line.
constexpr std::u16string_view TemplateSuffix = u" ;";

void RequireNoLineBreak(std::u16string_view value, const char16_t* paramName) {
  if (ContainsLineBreak(value))
    throw ArgumentException(u"An INI name, value or comment must not contain a line break.",
                            paramName);
}

// The callers run this before they touch a field, so a bad value cannot leave a line with its key
// already changed.
void RequireKeyAndValue(std::u16string_view key, std::u16string_view value) {
  RequireNoLineBreak(key, u"key");
  RequireNoLineBreak(value, u"value");
}

// `line`, once it is known to hold no line break: for constructors that check before
// they delegate to the parser's form.
std::u16string_view CheckedLine(std::u16string_view line) {
  RequireNoLineBreak(line, u"line");
  return line;
}

void RequireCommentChars(const IniSettingsSnapshot& settings) {
  if (settings.CommentChars().empty())
    throw NotSupportedException(u"No comment strings are configured (CommentChars).");
}

// A comment line without comment strings is reported before a line break in it.
std::u16string_view CheckedCommentLine(std::u16string_view line,
                                       const IniSettingsSnapshot& settings) {
  RequireCommentChars(settings);
  return CheckedLine(line);
}

// The flag is tested first, so a caller who has both the flag off and no comment strings is told
// about the flag.
void RequireInlineComments(const IniSettingsSnapshot& settings) {
  if (!settings.Has(IniFlags::AllowInlineComments))
    throw NotSupportedException(u"Inline comments are switched off (AllowInlineComments).");
  if (settings.CommentChars().empty())
    throw NotSupportedException(u"No comment strings are configured (CommentChars).");
}

// Layout white space as a template records it: tabs become the tab replacement.
void AppendLayout(std::u16string& out, std::u16string_view ws,
                  const IniSettingsSnapshot& settings) {
  // The tab replacement is optional; without one, tabs are copied like other white space.
  const auto& tab = settings.TabReplacement();
  for (const char16_t c : ws) {
    if (c == u'\t' && tab)
      out += *tab;
    else
      out += c;
  }
}

// The comment part of a line: its own comment string (the first configured one when it
// has none) and the comment text. Nothing when the line has no comment, or when no
// comment string is available (the text would otherwise run into the value).
void AppendComment(std::u16string& out, bool hasComment, const std::u16string& commentChar,
                   const std::u16string& comment, const IniSettingsSnapshot& settings) {
  // hasComment is kept apart from the text because a comment can be empty: "[a] ;" must get its
  // comment string back although there is no text after it.
  if (!hasComment) return;
  if (!commentChar.empty()) {
    out += commentChar;
  } else if (!settings.CommentChars().empty()) {
    out += settings.CommentChars().front();
  } else {
    return;
  }
  out += comment;
}

// Joins the part of a formatted line before the text on the right, that text, and the
// rest. Trailing white space of the line is removed, but not white space that belongs
// to the text on the right when nothing follows it.
// `placed` receives where the text on the right went (npos when it was not written);
// text of `out` from there on moved by its length.
std::u16string Finish(std::u16string out, std::size_t rightAt, std::u16string_view right,
                      const IniSettingsSnapshot& settings, std::size_t& placed) {
  placed = npos;
  if (right.empty() || !settings.Has(IniFlags::AllowTextOnTheRight))
    return std::u16string(TrimEndView(out));
  if (rightAt == npos || rightAt > out.size()) rightAt = out.size();
  const std::u16string_view rest = TrimEndView(std::u16string_view(out).substr(rightAt));
  std::u16string result;
  if (rest.empty()) {
    result = TrimEndView(std::u16string_view(out).substr(0, rightAt));
    placed = result.size();
    result += right;
  } else {
    result = out.substr(0, rightAt);
    placed = result.size();
    result += right;
    result += rest;
  }
  return result;
}

std::u16string Finish(std::u16string out, std::size_t rightAt, std::u16string_view right,
                      const IniSettingsSnapshot& settings) {
  std::size_t placed = npos;
  return Finish(std::move(out), rightAt, right, settings, placed);
}

// ---------------------------------------------------------------------------------------
// Section lines. The template is taken from the same split positions the parser uses,
// so a line read from a text formats back to exactly its own text whatever its name is
// made of.

struct SectionParts {
  // `formatting` is the template, with fixed placeholders instead of the configured markers; the
  // other strings are what Apply puts in their place.
  std::u16string formatting, name, right, comment, commentChar;
  // Tells a line with an empty comment from a line without one.
  bool hasComment = false;
};

SectionParts ParseSectionLine(std::u16string_view line, const IniSettingsSnapshot& settings) {
  SectionParts p;
  const std::size_t lead = LeadingWhitespaceLength(line);
  std::u16string_view s = line.substr(lead);
  const std::u16string& start = settings.SectionStartMarker();
  const std::u16string& end = settings.SectionEndMarker();
  const bool hasStart = s.starts_with(start);
  const std::size_t afterStart = hasStart ? start.size() : 0;
  const std::size_t firstEnd = s.find(end, afterStart);

  if (firstEnd != npos && settings.Has(IniFlags::AllowInlineComments) &&
      !settings.CommentChars().empty()) {
    // The first listed comment string that occurs in the line decides: it starts a
    // comment when it stands after the first end marker; otherwise (inside the name)
    // the line has no inline comment.
    const IndexMatch m = IniSettings::IndexOfAny(s, settings.CommentChars());
    if (m.Index >= 0 && static_cast<std::size_t>(m.Index) > firstEnd) {
      const auto at = static_cast<std::size_t>(m.Index);
      p.commentChar = *m.Any;
      p.comment = TrimEndView(s.substr(at + p.commentChar.size()));
      p.hasComment = true;
      s = s.substr(0, at);
    }
  }

  const std::size_t lastEnd = firstEnd == npos ? npos : s.rfind(end);
  std::u16string_view beyond;
  std::u16string_view inner;
  if (lastEnd != npos) {
    beyond = s.substr(lastEnd + end.size());
    inner = s.substr(afterStart, lastEnd - afterStart);
  } else {
    inner = s.substr(afterStart);
  }
  // White space between the end marker and a comment is layout; anything else there,
  // and white space at the end of the line, is text on the right.
  const bool keepRight =
      settings.Has(IniFlags::AllowTextOnTheRight) && !(p.hasComment && TrimEndView(beyond).empty());
  if (keepRight) p.right = beyond;

  const std::size_t nameStart = LeadingWhitespaceLength(inner);
  const std::u16string_view name = TrimEndView(inner.substr(nameStart));
  p.name = name;

  p.formatting.assign(line.substr(0, lead));
  if (hasStart) p.formatting += u'[';
  p.formatting += inner.substr(0, nameStart);
  p.formatting += u'$';
  p.formatting += inner.substr(nameStart + name.size());
  if (lastEnd != npos) p.formatting += u']';
  if (!keepRight)
    for (const char16_t c : beyond)
      if (IsWhiteSpace(c)) p.formatting += c;
  if (p.hasComment)
    p.formatting += u';';
  else
    p.formatting += TemplateSuffix;
  return p;
}

// ---------------------------------------------------------------------------------------
// Key lines

struct KeyParts {
  std::u16string formatting, key, value, right, comment, commentChar;
  bool hasComment = false;
  // Set for a value that begins with a quote but has no closing one; Apply then writes it without
  // adding quotes.
  bool keepUnquoted = false;
};

// Splits at the first equality operator, then takes the comment and the quotes off the value. With
// "=" as operator, "a = b = c" gives the key "a", the value "b = c" and the template "? = $ ;".
KeyParts ParseKeyLine(std::u16string_view line, const IniSettingsSnapshot& settings) {
  KeyParts p;
  // `content` loses only its end, so positions counted in it hold for `line` as well; the branch
  // for an empty value below relies on that.
  const std::u16string_view content = TrimEndView(line);
  const std::size_t lead = LeadingWhitespaceLength(content);
  const std::u16string_view body = content.substr(lead);
  AppendLayout(p.formatting, content.substr(0, lead), settings);
  const std::u16string& op = settings.EqualityOperator();
  const std::size_t at = body.find(op);
  // Without an operator the whole text is the key. The template has no place for a value, so
  // formatting writes the key and a possible comment.
  if (at == npos) {
    p.key = body;
    p.formatting += u'?';
    p.formatting += TemplateSuffix;
    return p;
  }
  const std::u16string_view keyRaw = body.substr(0, at);
  const std::u16string_view key = TrimEndView(keyRaw);
  p.key = key;
  const std::u16string_view afterOperator = body.substr(at + op.size());
  const std::size_t gap = LeadingWhitespaceLength(afterOperator);
  const std::u16string_view spaceAfterOperator = afterOperator.substr(0, gap);
  std::u16string_view v = afterOperator.substr(gap);
  std::u16string_view spaceBeforeComment;

  if (settings.Has(IniFlags::AllowInlineComments) && !settings.CommentChars().empty()) {
    // The comment is split off before quotes are looked at: a quote does not protect a
    // comment string.
    const IndexMatch m = IniSettings::IndexOfAny(v, settings.CommentChars());
    // The white space before the comment is taken off the value but kept for the template. For "k
    // = v  ;x" the value is "v" and the two spaces go between '$' and ';'.
    if (m.Index >= 0) {
      const auto mi = static_cast<std::size_t>(m.Index);
      p.commentChar = *m.Any;
      p.comment = v.substr(mi + p.commentChar.size());
      p.hasComment = true;
      const std::u16string_view before = v.substr(0, mi);
      v = TrimEndView(before);
      spaceBeforeComment = before.substr(v.size());
    }
  }

  const auto& quote = settings.QuoteChar();
  if (quote && !v.empty() && v.front() == *quote) {
    // The last quote closes the value, so quotes in between belong to it: from "a"b" in quotes as
    // written here, the value is a"b.
    const std::size_t close = v.rfind(*quote);
    // A lone quote is found at position 0, where it is the opening one itself.
    if (v.size() >= 2 && close > 0) {
      p.value = v.substr(1, close - 1);
      if (settings.Has(IniFlags::AllowTextOnTheRight)) p.right = v.substr(close + 1);
    } else {
      // An opening quote without a closing one is not a quoted value: it is written
      // back as it was read instead of gaining a second pair of quotes.
      p.value = v;
      // With ';' as comment string, k = "a;b" is split into the value "a with its lone quote and
      // the comment b" with the other. Written without new quotes, the two parts join up to the
      // line that was read.
      p.keepUnquoted = true;
    }
  } else {
    p.value = v;
  }

  // From here the template is put together in the order of the line: key, space before the
  // operator, operator, space, value, space, comment.
  p.formatting += u'?';
  AppendLayout(p.formatting, keyRaw.substr(key.size()), settings);
  p.formatting += u'=';
  if (v.empty() && p.hasComment) {
    // "key = ;comment": a value set later goes between the operator and the comment.
    if (spaceAfterOperator.size() >= 2) {
      AppendLayout(p.formatting, spaceAfterOperator.substr(0, 1), settings);
      p.formatting += u'$';
      AppendLayout(p.formatting, spaceAfterOperator.substr(1), settings);
    } else {
      p.formatting += u'$';
      AppendLayout(p.formatting, spaceAfterOperator, settings);
    }
    p.formatting += u';';
    return p;
  }
  if (v.empty()) {
    // "key = ": the space after the operator is taken from the raw line, so a value set
    // later keeps its distance from the operator.
    const std::u16string_view raw = line.substr(lead + at + op.size());
    // There is neither value nor comment here, so what is left of the raw line is white space.
    AppendLayout(p.formatting, raw.substr(0, LeadingWhitespaceLength(raw)), settings);
  } else {
    AppendLayout(p.formatting, spaceAfterOperator, settings);
  }
  p.formatting += u'$';
  AppendLayout(p.formatting, spaceBeforeComment, settings);
  if (p.hasComment)
    p.formatting += u';';
  else
    p.formatting += TemplateSuffix;
  return p;
}

const char16_t* KindName(IniElementKind kind) {
  switch (kind) {
    case IniElementKind::Text:
      return u"Text";
    case IniElementKind::BlankLine:
      return u"BlankLine";
    case IniElementKind::Comment:
      return u"Comment";
    case IniElementKind::SectionStart:
      return u"SectionStart";
    case IniElementKind::KeyValue:
      return u"KeyValue";
  }
  // Reached for a number that is none of the enumerators, which a cast could produce.
  return u"Element";
}

void SetIndentationWith(IniElement& element, std::u16string_view value,
                        const IniSettingsSnapshot& settings);

}  // namespace

// ---------------------------------------------------------------------------------------
// Detail

std::atomic<std::uint64_t>& Detail::IniNameGeneration() noexcept {
  // A local static is created on first use, so the counter is ready even when it is asked for
  // during the start-up of another source file.
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

// Grants the anonymous helpers below access to the element fields.
struct Detail::IniElementAccess {
  static IniSplitLine SplitLine() noexcept { return {}; }
  // Grouping: the comment text of `next` joins that of `target`, which is written again
  // with its own comment string on every line and without indentation. Only the first
  // join rebuilds the text; after it the lines grouped so far are already in that form,
  // so a later one is appended as `Rebuild` writes a further line, and a long run of
  // comment lines is grouped in time linear in its length.
  static void AppendComment(IniComment& target, const IniComment& next) {
    const bool grouped = target.comment_.find(u'\n') != std::u16string::npos;
    target.comment_ += u'\n';
    target.comment_ += next.comment_;
    if (!grouped) {
      target.Rebuild();
      return;
    }
    std::u16string line = target.Indentation();
    line += target.commentChar_;
    line += next.comment_;
    target.content_ += u'\n';
    target.content_ += TrimEndView(line);
  }
  static void GrowBlankRun(IniElement& run) { run.content_ += u'\n'; }
  static std::u16string& Content(IniElement& e) { return e.content_; }
  // Key lines keep their parts as places in their text, which a new indentation moves.
  static std::array<std::u16string, IniKeyValue::PartCount> KeyParts(const IniKeyValue& line) {
    std::array<std::u16string, IniKeyValue::PartCount> parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
      parts[i] = line.Part(static_cast<IniKeyValue::PartIndex>(i));
    return parts;
  }
  static void Reindent(IniKeyValue& line, std::size_t oldLead, std::size_t newLead,
                       const std::array<std::u16string, IniKeyValue::PartCount>& parts) {
    line.Reindent(oldLead, newLead, parts);
  }
  static std::u16string& Formatting(IniElement& e) { return e.formatting_; }

  // Section lines: the layout and inline comment read from a line, a new line made in a
  // given layout, setting the inline comment and reformatting, each edit checked to read
  // back (key lines, which keep their parts as places in their text, have their own).

  template <class Line, class Parts>
  static void TakeCommentedParts(Line& line, Parts& parts) {
    // The parts are moved out and must not be read again. The content is not updated here: the
    // caller still has to set its name or key and value and then run Apply.
    line.SetFormatting(std::move(parts.formatting));
    line.textOnTheRight_ = std::move(parts.right);
    line.inlineComment_ = std::move(parts.comment);
    line.commentChar_ = std::move(parts.commentChar);
    line.hasComment_ = parts.hasComment;
  }

  // A line made by `init` (names and values already checked) in `formatting`.
  template <class Line, class Init>
  static std::shared_ptr<Line> NewLine(const IniSettingsSnapshot& settings,
                                       std::u16string formatting, Init init) {
    auto line = std::make_shared<Line>(std::u16string_view(), settings);
    init(*line);
    line->SetFormatting(std::move(formatting));
    line->Apply(line->Formatting(), settings);
    RequireReadsBack(*line, settings, u"name");
    return line;
  }

  template <class Line>
  static void SetInlineComment(Line& line, std::u16string_view value);

  // Raises ArgumentException unless the text of `line` reads back as a line of its kind
  // with its name (leading and trailing white space aside): a key, value or comment must
  // not turn the line into a section line, a comment or a text line, or change the name.
  template <class Line>
  static void RequireReadsBack(const Line& line, const IniSettingsSnapshot& settings,
                               const char16_t* paramName) {
    // The nameless section's line is never written, whatever its template makes of it.
    if constexpr (std::is_same_v<Line, IniSectionStart>)
      if (line.name_.empty()) return;
    const auto back = ParseSplitLine(line.content_, settings);
    if (back->Kind() == line.Kind() &&
        NameOf(static_cast<const Line&>(*back)) == TrimView(NameOf(line)))
      return;
    throw ArgumentException(
        u"The INI line \"" + line.content_ +
            u"\" would read back as another kind of line or with another name.",
        paramName);
  }

  // Checks what `line` becomes after `change` on a copy, before `line` itself changes.
  template <class Line, class Change>
  static void RequireChangeReadsBack(const Line& line, const IniSettingsSnapshot& settings,
                                     const char16_t* paramName, Change change) {
    auto probe = std::make_shared<Line>(SplitLine(), std::u16string_view(), settings);
    CopyFields(*probe, line);
    change(*probe);
    probe->Apply(probe->Formatting(), settings);
    RequireReadsBack(*probe, settings, paramName);
  }

  static std::u16string NameOf(const IniKeyValue& line) { return line.Key(); }
  static const std::u16string& NameOf(const IniSectionStart& line) { return line.name_; }

  static void CopyFields(IniSectionStart& to, const IniSectionStart& from) {
    to.content_ = from.content_;
    to.formatting_ = from.formatting_;
    to.textOnTheRight_ = from.textOnTheRight_;
    to.inlineComment_ = from.inlineComment_;
    to.commentChar_ = from.commentChar_;
    to.hasComment_ = from.hasComment_;
    to.name_ = from.name_;
  }

  // A key line keeps its parts as places in its text, so an edit formats the new parts
  // once, on a probe in the line's own layout, and the line takes the probe's text and
  // places over only when that text reads back as a key line with the new key (else
  // ArgumentException, with the line unchanged). `parts` may point into the line's text.
  static void ApplyChecked(IniKeyValue& line, const IniSettingsSnapshot& settings,
                           const IniKeyValue::Parts& parts, bool hasComment, bool keepUnquoted,
                           const char16_t* paramName) {
    IniKeyValue probe(SplitLine(), std::u16string_view(), settings);
    probe.formatting_ = line.formatting_;
    probe.hasComment_ = hasComment;
    probe.keepUnquoted_ = keepUnquoted;
    probe.Apply(probe.formatting_, settings, parts);
    RequireReadsBack(probe, settings, paramName);
    line.content_ = std::move(probe.content_);
    line.places_ = probe.places_;
    line.owned_ = std::move(probe.owned_);
    line.hasComment_ = hasComment;
    line.keepUnquoted_ = keepUnquoted;
  }

  template <class Line>
  static void Reformat(Line& line, std::u16string_view formatting);
};

template <class Line>
void Detail::IniElementAccess::SetInlineComment(Line& line, std::u16string_view value) {
  const auto settings = IniSettings::Current();
  RequireInlineComments(*settings);
  RequireNoLineBreak(value, u"value");
  const auto change = [&](Line& target) {
    target.inlineComment_ = value;
    target.hasComment_ = !value.empty();
    // A line made by the library has no comment string of its own; without one the
    // comment text would run into the rest of the line.
    if (target.hasComment_ && target.commentChar_.empty())
      target.commentChar_ = settings->CommentChars().front();
  };
  RequireChangeReadsBack(line, *settings, u"value", change);
  change(line);
  line.Apply(line.Formatting(), *settings);
}

template <class Line>
void Detail::IniElementAccess::Reformat(Line& line, std::u16string_view formatting) {
  // The template given here shapes the content only; it is not stored. The next setter or Format()
  // goes back to the template the line already had.
  RequireNoLineBreak(formatting, u"formatting");
  line.Apply(formatting, *IniSettings::Current());
}

namespace {

// Sets a section or key name; renaming moves the name generation on, so that cached
// lookups by name are rebuilt.
void Rename(std::u16string& name, std::u16string_view value) {
  // Setting the same name again leaves the counter alone, which spares the caches a needless
  // rebuild.
  if (name != value) {
    name = value;
    // Relaxed order makes the count itself atomic but orders no other memory, so it does not make
    // the change of the name visible to another thread.
    Detail::IniNameGeneration().fetch_add(1, std::memory_order_relaxed);
  }
}

void SetIndentationWith(IniElement& element, std::u16string_view value,
                        const IniSettingsSnapshot& settings) {
  for (const char16_t c : value)
    if (!IsWhiteSpace(c) || c == u'\r' || c == u'\n')
      throw ArgumentException(u"An indentation must be white space without line breaks.", u"value");
  std::u16string indent;
  AppendLayout(indent, value, settings);
  auto& formatting = Detail::IniElementAccess::Formatting(element);
  formatting = indent + std::u16string(TrimStartView(formatting));
  auto& content = Detail::IniElementAccess::Content(element);
  if (element.Kind() == IniElementKind::KeyValue) {
    auto& line = static_cast<IniKeyValue&>(element);
    const auto parts = Detail::IniElementAccess::KeyParts(line);
    const std::size_t oldLead = LeadingWhitespaceLength(content);
    content = indent + std::u16string(std::u16string_view(content).substr(oldLead));
    Detail::IniElementAccess::Reindent(line, oldLead, indent.size(), parts);
  } else if (element.Kind() == IniElementKind::Comment) {
    std::u16string rebuilt;
    bool first = true;
    for (const auto line : Detail::SplitLines(content, false)) {
      if (!first) rebuilt += u'\n';
      first = false;
      rebuilt += indent;
      rebuilt += TrimStartView(line);
    }
    content = std::move(rebuilt);
  } else {
    // Line breaks count as leading white space, so a blank-line run becomes one line.
    content = indent + std::u16string(TrimStartView(content));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// IniElement

IniElement::IniElement() = default;

// CheckedLine runs before the delegated constructor, so a line with a break throws before any part
// of it is parsed. The public constructors of the other parsed types work in the same way.
IniElement::IniElement(std::u16string_view line)
    : IniElement(Detail::IniElementAccess::SplitLine(), CheckedLine(line)) {}

IniElement::IniElement(Detail::IniSplitLine, std::u16string_view line)
    : kind_(IniElementKind::Text) {
  // Leading white space stays in the stored content and trailing white space is dropped. For "  x
  // " the content is "  x" and the template is the two spaces.
  content_ = TrimEndView(line);
  formatting_ = content_.substr(0, LeadingWhitespaceLength(content_));
}

IniElement::~IniElement() = default;

// Removes the indentation of the first line only; in a comment of several lines the later ones
// keep theirs.
std::u16string IniElement::Content() const { return std::u16string(TrimStartView(content_)); }

// Read from the template, not from the content, so code that replaces the template also decides
// the indentation that Rebuild uses afterwards.
std::u16string IniElement::Indentation() const {
  return formatting_.substr(0, LeadingWhitespaceLength(formatting_));
}

void IniElement::SetIndentation(std::u16string_view value) {
  SetIndentationWith(*this, value, *IniSettings::Current());
}

void IniElement::FormatDefault() { FormatDefault(*IniSettings::Current()); }

// The default layout of a plain text line is the text without indentation.
void IniElement::FormatDefault(const IniSettingsSnapshot& settings) {
  SetIndentationWith(*this, u"", settings);
}

std::u16string IniElement::ToString() const {
  std::u16string text = KindName(kind_);
  text += u": ";
  text += content_;
  return text;
}

// ---------------------------------------------------------------------------------------
// IniSectionStart

IniSectionStart::IniSectionStart(std::u16string_view line)
    : IniSectionStart(line, *IniSettings::Current()) {}

IniSectionStart::IniSectionStart(std::u16string_view line, const IniSettingsSnapshot& settings)
    : IniSectionStart(Detail::IniElementAccess::SplitLine(), CheckedLine(line), settings) {}

IniSectionStart::IniSectionStart(Detail::IniSplitLine, std::u16string_view line,
                                 const IniSettingsSnapshot& settings)
    : IniElement(IniElementKind::SectionStart) {
  // The content is built from the parts by Apply instead of being copied from the line, so it
  // already follows the settings, for instance on whether text on the right is kept.
  SectionParts p = ParseSectionLine(line, settings);
  Detail::IniElementAccess::TakeCommentedParts(*this, p);
  name_ = std::move(p.name);
  Apply(Formatting(), settings);
}

IniSectionStart::~IniSectionStart() = default;

// The name is stored as given and not parsed, so a marker or comment string in it stays part of
// the name.
std::shared_ptr<IniSectionStart> IniSectionStart::Create(std::u16string_view name) {
  RequireNoLineBreak(name, u"name");
  const auto settings = IniSettings::Current();
  return Detail::IniElementAccess::NewLine<IniSectionStart>(
      *settings, settings->SectionTemplate(), [&](IniSectionStart& line) { line.name_ = name; });
}

// Takes over the layout of this line but neither its inline comment nor its text on the right.
// Without PreserveFormatting the configured template is used instead.
std::shared_ptr<IniSectionStart> IniSectionStart::CreateNew(std::u16string_view name) const {
  RequireNoLineBreak(name, u"name");
  const auto settings = IniSettings::Current();
  if (!settings->Has(IniFlags::PreserveFormatting)) return Create(name);
  return Detail::IniElementAccess::NewLine<IniSectionStart>(
      *settings, Formatting(), [&](IniSectionStart& line) { line.name_ = name; });
}

bool IniSectionStart::IsSectionStart(std::u16string_view trimmedText) {
  return IsSectionStart(trimmedText, *IniSettings::Current());
}

bool IniSectionStart::IsSectionStart(std::u16string_view t, const IniSettingsSnapshot& settings) {
  const std::u16string& start = settings.SectionStartMarker();
  const std::u16string& end = settings.SectionEndMarker();
  if (!t.starts_with(start) || t.size() < start.size() + end.size()) return false;
  if (t.ends_with(end)) return true;
  // A section line written with an inline comment is a section line too: the line
  // without the comment its parsing splits off ends with the end marker.
  if (!settings.Has(IniFlags::AllowInlineComments) || settings.CommentChars().empty()) return false;
  const std::size_t firstEnd = t.find(end, start.size());
  if (firstEnd == npos) return false;
  const IndexMatch m = IniSettings::IndexOfAny(t, settings.CommentChars());
  if (m.Index < 0 || static_cast<std::size_t>(m.Index) <= firstEnd) return false;
  return TrimEndView(t.substr(0, static_cast<std::size_t>(m.Index))).ends_with(end);
}

std::u16string IniSectionStart::ExtractFormat(std::u16string_view line) {
  return ParseSectionLine(line, *IniSettings::Current()).formatting;
}

void IniSectionStart::SetSectionName(std::u16string_view value) {
  RequireNoLineBreak(value, u"value");
  const auto settings = IniSettings::Current();
  Detail::IniElementAccess::RequireChangeReadsBack(
      *this, *settings, u"value", [&](IniSectionStart& line) { line.name_ = value; });
  Rename(name_, value);
  Apply(Formatting(), *settings);
}

void IniSectionStart::SetInlineComment(std::u16string_view value) {
  Detail::IniElementAccess::SetInlineComment(*this, value);
}

// Changes no part of the line; it is of use after the settings have changed, to bring the content
// up to date.
void IniSectionStart::Format() { Apply(Formatting(), *IniSettings::Current()); }

void IniSectionStart::Format(std::u16string_view formatting) {
  Detail::IniElementAccess::Reformat(*this, formatting);
}

void IniSectionStart::FormatDefault(const IniSettingsSnapshot& settings) {
  SetFormatting(settings.SectionTemplate());
  if (!settings.CommentChars().empty()) commentChar_ = settings.CommentChars().front();
  Apply(Formatting(), settings);
}

// Walks the template once. Inserted text is not scanned again, so a name with '$' or ';' in it is
// written as it is. The template "[$] ;" with the name "a" and no comment gives "[a] ", which
// Finish cuts to "[a]".
void IniSectionStart::Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings) {
  std::u16string out;
  out.reserve(formatting.size() + name_.size() + inlineComment_.size() + 8);
  std::size_t rightAt = npos;
  for (const char16_t c : formatting) {
    switch (c) {
      case u'[':
        out += settings.SectionStartMarker();
        break;
      case u'$':
        out += name_;
        break;
      case u']':
        out += settings.SectionEndMarker();
        // Marks the spot for text on the right, directly behind the end marker and before any
        // white space or comment.
        rightAt = out.size();
        break;
      case u';':
        AppendComment(out, hasComment_, commentChar_, inlineComment_, settings);
        break;
      default:
        // Other characters in a template are dropped, so a template can add white space but no
        // text of its own.
        if (IsWhiteSpace(c)) out += c;
        break;
    }
  }
  SetContent(Finish(std::move(out), rightAt, textOnTheRight_, settings));
}

// ---------------------------------------------------------------------------------------
// IniBlankLine

IniBlankLine::IniBlankLine(std::u16string_view line) : IniElement(IniElementKind::BlankLine) {
  // The line is checked but not stored, so white space in it is not kept.
  RequireNoLineBreak(line, u"line");
}

IniBlankLine::IniBlankLine(int amount) : IniElement(IniElementKind::BlankLine) {
  SetAmount(amount);
}

IniBlankLine::~IniBlankLine() = default;

// Counts line breaks and adds one: empty content is one line, two breaks are three lines.
int IniBlankLine::Amount() const noexcept {
  int n = 1;
  for (const char16_t c : Line())
    if (c == u'\n') ++n;
  return n;
}

void IniBlankLine::SetAmount(int value) {
  // Tested before the subtraction below, which would wrap to a huge length for 0.
  if (value < 1)
    throw ArgumentOutOfRangeException(u"value", u"A blank-line run has at least one line.");
  SetContent(std::u16string(static_cast<std::size_t>(value) - 1, u'\n'));
}

// Shrinks a run of any length to a single blank line.
void IniBlankLine::FormatDefault(const IniSettingsSnapshot&) {
  SetContent(std::u16string());
  SetFormatting(std::u16string());
}

// ---------------------------------------------------------------------------------------
// IniComment

IniComment::IniComment(std::u16string_view line) : IniComment(line, *IniSettings::Current()) {}

IniComment::IniComment(std::u16string_view line, const IniSettingsSnapshot& settings)
    : IniComment(Detail::IniElementAccess::SplitLine(), CheckedCommentLine(line, settings),
                 settings) {}

IniComment::IniComment(Detail::IniSplitLine, std::u16string_view line,
                       const IniSettingsSnapshot& settings)
    : IniElement(IniElementKind::Comment) {
  RequireCommentChars(settings);
  const std::u16string_view content = TrimEndView(line);
  const std::size_t lead = LeadingWhitespaceLength(content);
  const std::u16string_view text = content.substr(lead);
  // The line is written as it was read; its layout template stays empty, so a comment
  // line has no indentation of its own until one is set.
  SetContent(std::u16string(content));
  if (auto found = IniSettings::StartsWithAny(text, settings.CommentChars())) {
    commentChar_ = std::move(*found);
    comment_ = text.substr(commentChar_.size());
  } else {
    comment_ = text;
  }
}

IniComment::~IniComment() = default;

// Starts from a line that holds just the first comment string and lets SetComment add the text,
// which may therefore have several lines.
std::shared_ptr<IniComment> IniComment::Create(std::u16string_view text) {
  const auto settings = IniSettings::Current();
  RequireCommentChars(*settings);
  auto comment = std::make_shared<IniComment>(settings->CommentChars().front(), *settings);
  comment->SetComment(text);
  return comment;
}

bool IniComment::IsComment(std::u16string_view line) {
  return IniSettings::StartsWithAny(TrimStartView(line), IniSettings::Current()->CommentChars())
      .has_value();
}

// Whatever line breaks SplitLines recognises are turned into '\n', the only one that Rebuild looks
// for.
void IniComment::SetComment(std::u16string_view value) {
  std::u16string normalized;
  bool first = true;
  for (const auto line : Detail::SplitLines(value)) {
    if (!first) normalized += u'\n';
    first = false;
    normalized += line;
  }
  comment_ = std::move(normalized);
  Rebuild();
}

void IniComment::SetCommentChar(std::u16string_view value) {
  if (value.empty()) throw ArgumentException(u"A comment string must not be empty.", u"value");
  RequireNoLineBreak(value, u"value");
  // Any other start would read back as another kind of line.
  if (!IniSettings::StartsWithAny(value, IniSettings::Current()->CommentChars()))
    throw ArgumentException(u"A comment line must start with one of the comment strings.",
                            u"value");
  commentChar_ = value;
  Rebuild();
}

void IniComment::FormatDefault(const IniSettingsSnapshot& settings) {
  // Cleared before Rebuild, which takes the indentation from the template.
  SetFormatting(std::u16string());
  if (!settings.CommentChars().empty()) commentChar_ = settings.CommentChars().front();
  Rebuild();
}

// The comment string and the text of each line; the first line starts the content
// without indentation, every further line is written with the element's indentation.
void IniComment::Rebuild() {
  const std::u16string indent = Indentation();
  std::u16string content;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = comment_.find(u'\n', start);
    if (start != 0) content += indent;
    content += commentChar_;
    content += std::u16string_view(comment_).substr(start, end == npos ? npos : end - start);
    if (end == npos) break;
    content += u'\n';
    start = end + 1;
  }
  // Comment text ends where the line ends: trailing white space is not kept, as for
  // every other line.
  std::u16string trimmed;
  bool first = true;
  // The element's own lines are separated by "\n"; a CR within a line is text.
  for (const auto line : Detail::SplitLines(content, false)) {
    if (!first) trimmed += u'\n';
    first = false;
    trimmed += TrimEndView(line);
  }
  SetContent(std::move(trimmed));
}

// ---------------------------------------------------------------------------------------
// IniKeyValue

// The parts a key line's text does not hold as they are: a value with white space at
// its end, a key or value the template does not write, text on the right while
// `AllowTextOnTheRight` is off.
struct IniKeyValue::OwnedParts {
  std::array<std::u16string, PartCount> text;
  std::array<bool, PartCount> owned{};
};

IniKeyValue::IniKeyValue(std::u16string_view line) : IniKeyValue(line, *IniSettings::Current()) {}

IniKeyValue::IniKeyValue(std::u16string_view line, const IniSettingsSnapshot& settings)
    : IniKeyValue(Detail::IniElementAccess::SplitLine(), CheckedLine(line), settings) {}

IniKeyValue::IniKeyValue(Detail::IniSplitLine, std::u16string_view line,
                         const IniSettingsSnapshot& settings)
    : IniElement(IniElementKind::KeyValue) {
  KeyParts p = ParseKeyLine(line, settings);
  SetFormatting(std::move(p.formatting));
  hasComment_ = p.hasComment;
  keepUnquoted_ = p.keepUnquoted;
  Apply(Formatting(), settings, {p.key, p.value, p.right, p.comment, p.commentChar});
}

IniKeyValue::~IniKeyValue() = default;

std::u16string_view IniKeyValue::Part(PartIndex index) const noexcept {
  if (owned_ && owned_->owned[index]) return owned_->text[index];
  const Place place = places_[index];
  return std::u16string_view(Line()).substr(place.at, place.length);
}

IniKeyValue::Parts IniKeyValue::AllParts() const noexcept {
  return {Part(KeyPart), Part(ValuePart), Part(RightPart), Part(CommentPart),
          Part(CommentCharPart)};
}

std::shared_ptr<IniKeyValue> IniKeyValue::Create(std::u16string_view key,
                                                 std::u16string_view value) {
  RequireKeyAndValue(key, value);
  const auto settings = IniSettings::Current();
  auto line = std::make_shared<IniKeyValue>(std::u16string_view(), *settings);
  line->SetFormatting(settings->KeyValueTemplate());
  line->hasComment_ = false;
  line->keepUnquoted_ = false;
  line->Apply(line->Formatting(), *settings, {key, value, {}, {}, {}});
  Detail::IniElementAccess::RequireReadsBack(*line, *settings, u"name");
  return line;
}

std::shared_ptr<IniKeyValue> IniKeyValue::CreateNew(std::u16string_view key,
                                                    std::u16string_view value) const {
  RequireKeyAndValue(key, value);
  const auto settings = IniSettings::Current();
  if (!settings->Has(IniFlags::PreserveFormatting)) return Create(key, value);
  auto line = std::make_shared<IniKeyValue>(std::u16string_view(), *settings);
  line->SetFormatting(Formatting());
  line->hasComment_ = false;
  line->keepUnquoted_ = false;
  const std::u16string commentChar(
      settings->Has(IniFlags::AllowInlineComments) ? Part(CommentCharPart) : std::u16string_view());
  line->Apply(line->Formatting(), *settings, {key, value, {}, {}, commentChar});
  Detail::IniElementAccess::RequireReadsBack(*line, *settings, u"name");
  return line;
}

bool IniKeyValue::IsKeyValue(std::u16string_view trimmedText) {
  return IsKeyValue(trimmedText, *IniSettings::Current());
}

bool IniKeyValue::IsKeyValue(std::u16string_view t, const IniSettingsSnapshot& settings) {
  const std::size_t at = t.find(settings.EqualityOperator());
  // An operator at the very start means there is no key, so "=x" is not a key line. As the text is
  // trimmed, a key of white space alone is ruled out too.
  return at != npos && at > 0;
}

std::u16string IniKeyValue::ExtractFormat(std::u16string_view line) {
  return ParseKeyLine(line, *IniSettings::Current()).formatting;
}

void IniKeyValue::SetKey(std::u16string_view value) {
  RequireNoLineBreak(value, u"value");
  const auto settings = IniSettings::Current();
  const std::u16string key(value);  // `value` may be part of this line's text
  const bool renamed = Part(KeyPart) != key;
  Parts parts = AllParts();
  parts[KeyPart] = key;
  Detail::IniElementAccess::ApplyChecked(*this, *settings, parts, hasComment_, keepUnquoted_,
                                         u"value");
  if (renamed) Detail::IniNameGeneration().fetch_add(1, std::memory_order_relaxed);
}

void IniKeyValue::SetValue(std::u16string_view value) {
  RequireNoLineBreak(value, u"value");
  const std::u16string copy(value);
  Parts parts = AllParts();
  parts[ValuePart] = copy;
  Detail::IniElementAccess::ApplyChecked(*this, *IniSettings::Current(), parts, hasComment_,
                                         false, u"value");
}

void IniKeyValue::Set(std::u16string_view key, std::u16string_view value) {
  RequireKeyAndValue(key, value);
  const std::u16string newKey(key);
  const std::u16string newValue(value);
  const bool renamed = Part(KeyPart) != newKey;
  Parts parts = AllParts();
  parts[KeyPart] = newKey;
  parts[ValuePart] = newValue;
  Detail::IniElementAccess::ApplyChecked(*this, *IniSettings::Current(), parts, hasComment_,
                                         false, u"key");
  if (renamed) Detail::IniNameGeneration().fetch_add(1, std::memory_order_relaxed);
}

void IniKeyValue::SetInlineComment(std::u16string_view value) {
  const auto settings = IniSettings::Current();
  RequireInlineComments(*settings);
  RequireNoLineBreak(value, u"value");
  const std::u16string comment(value);
  Parts parts = AllParts();
  parts[CommentPart] = comment;
  const bool hasComment = !comment.empty();
  // A line made by the library has no comment string of its own; without one the
  // comment text would run into the rest of the line.
  if (hasComment && parts[CommentCharPart].empty())
    parts[CommentCharPart] = settings->CommentChars().front();
  Detail::IniElementAccess::ApplyChecked(*this, *settings, parts, hasComment, keepUnquoted_,
                                         u"value");
}

void IniKeyValue::Format() { Apply(Formatting(), *IniSettings::Current()); }

void IniKeyValue::Format(std::u16string_view formatting) {
  RequireNoLineBreak(formatting, u"formatting");
  const std::u16string copy(formatting);
  Apply(copy, *IniSettings::Current());
}

void IniKeyValue::FormatDefault(const IniSettingsSnapshot& settings) {
  const std::u16string formatting = settings.KeyValueTemplate();
  keepUnquoted_ = false;
  Apply(formatting, settings);
  SetFormatting(formatting);
}

void IniKeyValue::Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings) {
  Apply(formatting, settings, AllParts());
}

void IniKeyValue::Reindent(std::size_t oldLead, std::size_t newLead,
                           const std::array<std::u16string, PartCount>& parts) {
  std::array<std::size_t, PartCount> at;
  Parts views;
  for (std::size_t i = 0; i < PartCount; ++i) {
    views[i] = parts[i];
    const bool placed = !(owned_ && owned_->owned[i]) && places_[i].at >= oldLead;
    at[i] = placed ? places_[i].at - oldLead + newLead : npos;
  }
  Locate(Line(), at, views);
}

// Each part is kept as its place in `content` when `content` holds it at `at`, else as a
// text of its own. The new places and texts are worked out before anything changes, as
// `parts` may point into the current text.
void IniKeyValue::Locate(std::u16string_view content, const std::array<std::size_t, PartCount>& at,
                         const Parts& parts) {
  std::array<Place, PartCount> places{};
  std::unique_ptr<OwnedParts> owned;
  for (std::size_t i = 0; i < PartCount; ++i) {
    const std::u16string_view part = parts[i];
    if (part.empty()) continue;
    if (at[i] != npos && at[i] <= content.size() && at[i] <= UINT32_MAX &&
        part.size() <= UINT32_MAX && content.substr(at[i], part.size()) == part) {
      places[i] = {static_cast<std::uint32_t>(at[i]), static_cast<std::uint32_t>(part.size())};
      continue;
    }
    if (!owned) owned = std::make_unique<OwnedParts>();
    owned->text[i] = part;
    owned->owned[i] = true;
  }
  places_ = places;
  owned_ = std::move(owned);
}

void IniKeyValue::Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings,
                        const Parts& parts) {
  const std::u16string_view key = parts[KeyPart];
  const std::u16string_view value = parts[ValuePart];
  const std::u16string_view comment = parts[CommentPart];
  const std::u16string_view commentChar = parts[CommentCharPart];
  std::u16string out;
  out.reserve(formatting.size() + key.size() + value.size() + comment.size() + 8);
  std::array<std::size_t, PartCount> at;
  at.fill(npos);
  std::size_t rightAt = npos;
  const auto& quote = settings.QuoteChar();
  for (const char16_t c : formatting) {
    switch (c) {
      case u'?':
        if (at[KeyPart] == npos) at[KeyPart] = out.size();
        out += key;
        break;
      case u'=':
        out += settings.EqualityOperator();
        break;
      case u'$':
        if (quote && !keepUnquoted_) out += *quote;
        if (at[ValuePart] == npos) at[ValuePart] = out.size();
        out += value;
        if (quote && !keepUnquoted_) out += *quote;
        rightAt = out.size();
        break;
      case u';':
        // The line's own comment string (the first configured one when it has none)
        // and the comment text. Without a comment the line still writes its own comment
        // string: a line made from a neighbour that has one keeps it ("k3=x ;").
        if (!hasComment_) {
          if (at[CommentCharPart] == npos) at[CommentCharPart] = out.size();
          out += commentChar;
          break;
        }
        if (!commentChar.empty()) {
          if (at[CommentCharPart] == npos) at[CommentCharPart] = out.size();
          out += commentChar;
        } else if (!settings.CommentChars().empty()) {
          out += settings.CommentChars().front();
        } else {
          break;
        }
        if (at[CommentPart] == npos) at[CommentPart] = out.size();
        out += comment;
        break;
      default:
        if (IsWhiteSpace(c)) out += c;
        break;
    }
  }
  std::size_t placed = npos;
  std::u16string content = Finish(std::move(out), rightAt, parts[RightPart], settings, placed);
  at[RightPart] = placed;
  if (placed != npos) {
    for (std::size_t i = 0; i < PartCount; ++i)
      if (i != RightPart && at[i] != npos && at[i] >= placed) at[i] += parts[RightPart].size();
  }

  Locate(content, at, parts);
  SetContent(std::move(content));
}

// ---------------------------------------------------------------------------------------
// Parsing

std::shared_ptr<IniElement> Detail::ParseLine(std::u16string_view line,
                                              const IniSettingsSnapshot& settings) {
  return ParseSplitLine(CheckedLine(line), settings);
}

// The order of the tests decides the type. Comments come first because ";a=b" contains an
// operator, and sections come before keys because "[a=b]" does too. What fits none of them is kept
// as plain text.
std::shared_ptr<IniElement> Detail::ParseSplitLine(std::u16string_view line,
                                                   const IniSettingsSnapshot& settings) {
  const auto split = IniElementAccess::SplitLine();
  const std::u16string_view trimmed = TrimView(line);
  if (IniBlankLine::IsBlank(trimmed)) return std::make_shared<IniBlankLine>();
  if (IniSettings::StartsWithAny(TrimStartView(line), settings.CommentChars()))
    return std::make_shared<IniComment>(split, line, settings);
  if (IniSectionStart::IsSectionStart(trimmed, settings))
    return std::make_shared<IniSectionStart>(split, line, settings);
  if (IniKeyValue::IsKeyValue(trimmed, settings))
    return std::make_shared<IniKeyValue>(split, line, settings);
  return std::make_shared<IniElement>(split, line);
}

// Does not test what kind of line this is. A line without markers becomes a section whose name is
// the whole trimmed text.
std::shared_ptr<IniSectionStart> Detail::ParseSplitSectionStart(
    std::u16string_view line, const IniSettingsSnapshot& settings) {
  return std::make_shared<IniSectionStart>(IniElementAccess::SplitLine(), line, settings);
}

// Takes the line as a key line untested; without an operator its whole text becomes the key.
std::shared_ptr<IniKeyValue> Detail::ParseSplitKeyValue(std::u16string_view line,
                                                        const IniSettingsSnapshot& settings) {
  return std::make_shared<IniKeyValue>(IniElementAccess::SplitLine(), line, settings);
}

std::vector<std::shared_ptr<IniElement>> Detail::ParseText(std::u16string_view text,
                                                           const IniSettingsSnapshot& settings) {
  return ParseText(text, BreaksAtCr(text), settings);
}

std::vector<std::shared_ptr<IniElement>> Detail::ParseText(std::u16string_view text, bool atCr,
                                                           const IniSettingsSnapshot& settings) {
  std::vector<std::shared_ptr<IniElement>> elements;
  ParseTextInto(elements, text, atCr, settings);
  return elements;
}

void Detail::ParseTextInto(std::vector<std::shared_ptr<IniElement>>& elements,
                           std::u16string_view text, bool atCr,
                           const IniSettingsSnapshot& settings) {
  const bool group = settings.Has(IniFlags::GroupElements);
  for (const auto line : SplitLines(text, atCr)) {
    auto element = ParseSplitLine(line, settings);
    if (group && !elements.empty()) {
      IniElement& previous = *elements.back();
      if (previous.Kind() == IniElementKind::BlankLine &&
          element->Kind() == IniElementKind::BlankLine) {
        IniElementAccess::GrowBlankRun(previous);
        continue;
      }
      if (previous.Kind() == IniElementKind::Comment &&
          element->Kind() == IniElementKind::Comment) {
        IniElementAccess::AppendComment(static_cast<IniComment&>(previous),
                                        static_cast<const IniComment&>(*element));
        continue;
      }
    }
    elements.push_back(std::move(element));
  }
}

}  // namespace Calvaron::Framework
