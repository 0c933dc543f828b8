/// @file
/// The line elements of an INI text: section lines, key lines, comments, blank-line
/// runs and text lines that fit no other kind.
///
/// Every line of a text becomes one element (a blank-line run or a grouped comment may
/// stand for several). Section and key lines keep a small template of their own layout
/// (indentation, spacing around the operator and before an inline comment), so a
/// changed name or value is written back in the line's former layout:
///
/// @code
/// auto line = std::make_shared<IniKeyValue>(u"  timeout =  30   ; seconds");
/// line->SetValue(u"45");
/// line->Line();   // u"  timeout =  45   ; seconds"
/// @endcode
///
/// An element read from a text writes that text back unchanged (without white space at
/// the line's end) until one of its fields changes. No field can hold a line break:
/// setters raise ArgumentException for one. Nor may a name, value or comment make a line
/// read back as another kind of line or with another name (a key "[Evil] ;" would read
/// back as a section line, a key "a=b" as the key "a"): setters and `Create`/`CreateNew`
/// raise ArgumentException for that too, before anything changes. So an edit never
/// forges lines or sections.
/// Multi-line elements (comments, blank-line runs) separate their lines with "\n"; the
/// writer turns that into the document's line break.
///
/// Elements are read and changed by one thread at a time. Every operation reads the
/// current `IniSettings` when it runs; the forms taking an `IniSettingsSnapshot` use
/// that one instead.
#pragma once

#include <calvaron/config/inisettings.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

namespace Detail {
struct IniElementAccess;

/// The pass of the library's parser to the element constructors that skip the
/// line-break check: the parser has split its text at line breaks already. Only the
/// library can make one.
class IniSplitLine {
  IniSplitLine() = default;
  friend struct IniElementAccess;
};
}  // namespace Detail

/// The kind of an INI element.
enum class IniElementKind {
  Text,          ///< a line that fits no other kind (`IniElement` itself)
  BlankLine,     ///< `IniBlankLine`
  Comment,       ///< `IniComment`
  SectionStart,  ///< `IniSectionStart`
  KeyValue,      ///< `IniKeyValue`
};

/// The base of the line elements, and itself the element of a text line: a line the
/// parser does not understand, kept as it was read.
class CALVARON_API IniElement : public Object {
 public:
  /// An empty text line.
  IniElement();
  /// A text line: `line` without trailing white space. A line break in `line` raises
  /// ArgumentException.
  explicit IniElement(std::u16string_view line);
  /// For the library's parser: `line` holds no line break.
  IniElement(Detail::IniSplitLine, std::u16string_view line);
  ~IniElement() override;

  /// The kind of element, for dispatch without casts.
  IniElementKind Kind() const noexcept { return kind_; }
  /// The element's text without its leading white space.
  std::u16string Content() const;
  /// The text the writer writes for this element (several lines separated by "\n").
  const std::u16string& Line() const noexcept { return content_; }
  /// The leading white space of the element's layout.
  std::u16string Indentation() const;
  /// Replaces the element's indentation (on every line of a comment). Tabs become
  /// `TabReplacement` when one is set. A value that is not all white space, or that
  /// holds a line break, raises ArgumentException. A blank-line run becomes one line.
  void SetIndentation(std::u16string_view value);
  /// Gives the element the default layout of its kind; the base form removes the
  /// indentation.
  virtual void FormatDefault();
  /// The same with the given settings.
  virtual void FormatDefault(const IniSettingsSnapshot& settings);

  /// The kind and the text, for diagnostics.
  std::u16string ToString() const override;

 protected:
  explicit IniElement(IniElementKind kind) noexcept : kind_(kind) {}
  /// Stores the element's text unchanged.
  void SetContent(std::u16string value) { content_ = std::move(value); }
  /// The element's layout template.
  const std::u16string& Formatting() const noexcept { return formatting_; }
  /// Replaces the layout template without reformatting.
  void SetFormatting(std::u16string value) { formatting_ = std::move(value); }

 private:
  friend struct Detail::IniElementAccess;
  IniElementKind kind_ = IniElementKind::Text;
  std::u16string content_;
  std::u16string formatting_;
};

/// A section line such as "[Server]", possibly with an inline comment and, when
/// `AllowTextOnTheRight` is set, text after the end marker (kept by reformatting). The
/// first of `CommentChars` that occurs in the line decides about the comment: standing
/// after the first end marker it starts one, otherwise it is part of the name, which runs
/// to the last end marker ("[a;b] # c]" is named "a;b] # c").
class CALVARON_API IniSectionStart : public IniElement {
 public:
  /// Parses a section line (see `IsSectionStart`). A line break raises
  /// ArgumentException.
  explicit IniSectionStart(std::u16string_view line);
  /// Parses with the given settings.
  IniSectionStart(std::u16string_view line, const IniSettingsSnapshot& settings);
  /// For the library's parser: `line` holds no line break.
  IniSectionStart(Detail::IniSplitLine, std::u16string_view line,
                  const IniSettingsSnapshot& settings);
  ~IniSectionStart() override;

  /// A new section line in the default layout (`SectionTemplate`). A line break in
  /// `name`, or a name that would not read back as this line's name, raises
  /// ArgumentException.
  static std::shared_ptr<IniSectionStart> Create(std::u16string_view name);
  /// A new section line in this line's layout when `PreserveFormatting` is set, in the
  /// default layout otherwise. A line break raises ArgumentException.
  std::shared_ptr<IniSectionStart> CreateNew(std::u16string_view name) const;

  /// Whether a trimmed line is a section line: it starts with `SectionStartMarker` and
  /// ends with `SectionEndMarker`, or (with `AllowInlineComments`) does so before the
  /// inline comment its parsing splits off.
  static bool IsSectionStart(std::u16string_view trimmedText);
  static bool IsSectionStart(std::u16string_view trimmedText, const IniSettingsSnapshot& settings);
  /// The layout template of a raw section line.
  static std::u16string ExtractFormat(std::u16string_view line);

  const std::u16string& SectionName() const noexcept { return name_; }
  /// Renames and reformats. A line break, or a name that would forge a line (see the
  /// file comment), raises ArgumentException.
  void SetSectionName(std::u16string_view value);
  /// Text after the end marker that belongs to no other part (empty when none).
  const std::u16string& TextOnTheRight() const noexcept { return textOnTheRight_; }
  /// The inline comment, without its comment string (empty when none).
  const std::u16string& InlineComment() const noexcept { return inlineComment_; }
  /// Sets the inline comment and reformats; empty removes it. Raises
  /// NotSupportedException while `AllowInlineComments` is off or there are no comment
  /// strings, ArgumentException for a line break.
  void SetInlineComment(std::u16string_view value);
  /// The comment string of the inline comment (the one read, or the first of
  /// `CommentChars` for a comment set later); empty when none.
  const std::u16string& InlineCommentChar() const noexcept { return commentChar_; }

  /// Reformats with the element's own template.
  void Format();
  /// Reformats with `formatting` (not kept); a line break in it raises
  /// ArgumentException.
  void Format(std::u16string_view formatting);
  using IniElement::FormatDefault;
  /// Applies `SectionTemplate`; the inline comment then uses the first comment string.
  void FormatDefault(const IniSettingsSnapshot& settings) override;

 private:
  friend struct Detail::IniElementAccess;
  void Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings);

  std::u16string name_;
  std::u16string textOnTheRight_;
  std::u16string inlineComment_;
  std::u16string commentChar_;
  bool hasComment_ = false;
};

/// A run of one or more blank lines.
class CALVARON_API IniBlankLine : public IniElement {
 public:
  /// One blank line (`line` is white space; it is not kept).
  explicit IniBlankLine(std::u16string_view line = {});
  /// A run of `amount` blank lines; below 1 raises ArgumentOutOfRangeException.
  explicit IniBlankLine(int amount);
  ~IniBlankLine() override;

  /// Whether a trimmed line is blank (empty).
  static bool IsBlank(std::u16string_view trimmedText) noexcept { return trimmedText.empty(); }

  /// The number of lines of the run.
  int Amount() const noexcept;
  /// Below 1 raises ArgumentOutOfRangeException.
  void SetAmount(int value);
  using IniElement::FormatDefault;
  /// One blank line, no indentation.
  void FormatDefault(const IniSettingsSnapshot& settings) override;
};

/// A comment line, or several consecutive comment lines grouped into one element.
/// A single line read from a text is written as it was read, but has no indentation of
/// its own (`Indentation()` is empty until one is set). Whenever the text or the comment
/// string changes, and when lines are grouped, the lines are rebuilt: `CommentChar` on
/// every line, the first line at the margin and every further line with the element's
/// indentation (so grouped lines lose their own comment strings and indentation).
/// `SetIndentation` indents every line.
class CALVARON_API IniComment : public IniElement {
 public:
  /// Parses a comment line. Raises NotSupportedException when `CommentChars` is empty,
  /// ArgumentException for a line break.
  explicit IniComment(std::u16string_view line);
  IniComment(std::u16string_view line, const IniSettingsSnapshot& settings);
  /// For the library's parser: `line` holds no line break.
  IniComment(Detail::IniSplitLine, std::u16string_view line, const IniSettingsSnapshot& settings);
  ~IniComment() override;

  /// A new comment with the first comment string; `text` may hold several lines
  /// (split at CR LF, LF or CR). Raises NotSupportedException when `CommentChars` is
  /// empty.
  static std::shared_ptr<IniComment> Create(std::u16string_view text);
  /// Whether a line, without its leading white space, starts with a comment string.
  static bool IsComment(std::u16string_view line);

  /// The comment text without comment strings; several lines are joined with "\n".
  const std::u16string& Comment() const noexcept { return comment_; }
  /// Replaces the text (line breaks start new comment lines) and rebuilds the lines.
  void SetComment(std::u16string_view value);
  /// The comment string of the first line.
  const std::u16string& CommentChar() const noexcept { return commentChar_; }
  /// Raises ArgumentException for an empty value, one holding a line break, or one that
  /// does not start with one of `CommentChars` (each would turn the comment into other
  /// lines when read back).
  void SetCommentChar(std::u16string_view value);

  using IniElement::FormatDefault;
  /// No indentation, the first comment string on every line.
  void FormatDefault(const IniSettingsSnapshot& settings) override;

 private:
  friend struct Detail::IniElementAccess;
  void Rebuild();

  std::u16string comment_;
  std::u16string commentChar_;
};

/// A key line such as "name = value ; comment".
///
/// The key, the value and the comment are kept as places in the line's text where the
/// line holds them as they are, which is nearly always, so a key line costs little more
/// than its text; their accessors return copies.
class CALVARON_API IniKeyValue : public IniElement {
 public:
  /// Parses a key line (see `IsKeyValue`). A line break raises ArgumentException.
  explicit IniKeyValue(std::u16string_view line);
  IniKeyValue(std::u16string_view line, const IniSettingsSnapshot& settings);
  /// For the library's parser: `line` holds no line break.
  IniKeyValue(Detail::IniSplitLine, std::u16string_view line, const IniSettingsSnapshot& settings);
  ~IniKeyValue() override;

  /// A new key line in the default layout (`KeyValueTemplate`). A line break raises
  /// ArgumentException.
  static std::shared_ptr<IniKeyValue> Create(std::u16string_view key, std::u16string_view value);
  /// A new key line in this line's layout when `PreserveFormatting` is set, in the
  /// default layout otherwise. With `AllowInlineComments` it also takes this line's
  /// comment string, which its layout writes even without a comment ("k3=x ;"). A line
  /// break, or a key or value that would forge a line, raises ArgumentException.
  std::shared_ptr<IniKeyValue> CreateNew(std::u16string_view key, std::u16string_view value) const;

  /// Whether a trimmed line is a key line: `EqualityOperator` first occurs after its
  /// first character.
  static bool IsKeyValue(std::u16string_view trimmedText);
  static bool IsKeyValue(std::u16string_view trimmedText, const IniSettingsSnapshot& settings);
  /// The layout template of a raw key line.
  static std::u16string ExtractFormat(std::u16string_view line);

  std::u16string Key() const { return std::u16string(Part(KeyPart)); }
  /// Renames and reformats. A line break, or a name that would forge a line (see the
  /// file comment), raises ArgumentException.
  void SetKey(std::u16string_view value);
  /// The value, without quotes and inline comment.
  std::u16string Value() const { return std::u16string(Part(ValuePart)); }
  /// Sets the value and reformats (quoted when `QuoteChar` is set). A line break, or a
  /// value that would forge a line, raises ArgumentException.
  void SetValue(std::u16string_view value);
  /// Sets key and value at once; a line break in either raises ArgumentException
  /// before anything changes.
  void Set(std::u16string_view key, std::u16string_view value);
  /// Text after a quoted value's closing quote (empty when none).
  std::u16string TextOnTheRight() const { return std::u16string(Part(RightPart)); }
  /// The inline comment, without its comment string (empty when none).
  std::u16string InlineComment() const { return std::u16string(Part(CommentPart)); }
  /// Sets the inline comment and reformats; empty removes it. A line without a comment
  /// string of its own gets the first of `CommentChars`. Raises NotSupportedException
  /// while `AllowInlineComments` is off or there are no comment strings,
  /// ArgumentException for a line break.
  void SetInlineComment(std::u16string_view value);
  /// The comment string of the inline comment; empty when none.
  std::u16string InlineCommentChar() const { return std::u16string(Part(CommentCharPart)); }

  /// Reformats with the element's own template.
  void Format();
  /// Reformats with `formatting` (not kept); a line break in it raises
  /// ArgumentException.
  void Format(std::u16string_view formatting);
  using IniElement::FormatDefault;
  /// Applies `KeyValueTemplate`.
  void FormatDefault(const IniSettingsSnapshot& settings) override;

 private:
  friend struct Detail::IniElementAccess;
  enum PartIndex { KeyPart, ValuePart, RightPart, CommentPart, CommentCharPart, PartCount };
  // Where a part stands in the line's text, unless `owned_` holds it.
  struct Place {
    std::uint32_t at = 0;
    std::uint32_t length = 0;
  };
  struct OwnedParts;  // the parts the text does not hold as they are
  using Parts = std::array<std::u16string_view, PartCount>;

  std::u16string_view Part(PartIndex index) const noexcept;
  Parts AllParts() const noexcept;
  // Formats the line from `parts` (which may point into the current text) and records
  // where each part then stands.
  void Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings,
             const Parts& parts);
  void Apply(std::u16string_view formatting, const IniSettingsSnapshot& settings);
  // After the text's leading white space of `oldLead` characters became `newLead`
  // characters: finds the parts, given as they were, in the new text.
  void Reindent(std::size_t oldLead, std::size_t newLead,
                const std::array<std::u16string, PartCount>& parts);
  void Locate(std::u16string_view content, const std::array<std::size_t, PartCount>& at,
              const Parts& parts);

  std::array<Place, PartCount> places_{};
  std::unique_ptr<OwnedParts> owned_;
  bool hasComment_ = false;
  bool keepUnquoted_ = false;  // an unbalanced quote read from the text: written as read
};

}  // namespace Calvaron::Framework
