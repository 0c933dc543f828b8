/// @file
/// `IniSettings`: the process-wide settings of the INI reader, writer and document.
///
/// Every INI element, reader, writer and document reads one set of settings: the
/// comment strings, the section markers, the equality operator, an optional quote
/// character, the tab replacement, the default templates of new lines and eight
/// behaviour flags. The set is an immutable `IniSettingsSnapshot`, swapped atomically,
/// so settings may be changed from any thread while other threads parse; an operation
/// reads the snapshot once when it starts and keeps it to the end.
///
/// @code
/// IniSettings::SetCommentChars({u"#"});             // one setting at a time, or
/// IniSettingsSnapshot s = *IniSettings::Current();  // several at once:
/// s.SetQuoteChar(u'"');
/// s.SetFlags(s.Flags() & ~IniFlags::GroupElements);
/// IniSettings::SetCurrent(s);
/// @endcode
///
/// Templates describe a line's layout. In a section template `[` stands for
/// `SectionStartMarker`, `$` for the name, `]` for `SectionEndMarker` and `;` for the
/// inline comment with its comment string. In a key template `?` stands for the key,
/// `=` for `EqualityOperator`, `$` for the value (quoted when a quote character is set)
/// and `;` for the inline comment. White space stands for itself.
#pragma once

#include <calvaron/platform/export.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

/// The behaviour flags of the INI classes.
enum class IniFlags : unsigned {
  None = 0,
  /// Elements keep their own layout when written; new lines copy a neighbour's. Off:
  /// the writer reformats every element with the default templates before writing it.
  PreserveFormatting = 1,
  /// Off: key lines whose value is empty are not written.
  AllowEmptyValues = 2,
  /// Text after a section line's end marker or after a quoted value's closing quote is
  /// kept and written back. Off: it is dropped when the line is formatted.
  AllowTextOnTheRight = 4,
  /// While parsing, consecutive blank lines become one run and consecutive comment
  /// lines one multi-line comment.
  GroupElements = 8,
  /// Section and key lookups match names exactly. Off: names equal after lower-casing
  /// match too.
  CaseSensitive = 16,
  /// A blank line separates the document's header and footer comments from the rest.
  SeparateHeader = 32,
  /// Off: blank-line runs are not written.
  AllowBlankLines = 64,
  /// Section and key lines may end in a comment, which parsing splits off. Off:
  /// comment strings inside such lines stay part of them and inline comments cannot be
  /// set.
  AllowInlineComments = 128,
  /// Every flag.
  All = 255,
};

constexpr IniFlags operator|(IniFlags a, IniFlags b) noexcept {
  return static_cast<IniFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr IniFlags operator&(IniFlags a, IniFlags b) noexcept {
  return static_cast<IniFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr IniFlags operator~(IniFlags a) noexcept {
  return static_cast<IniFlags>(~static_cast<unsigned>(a) & 255u);
}
/// True when `flags` holds every flag of `flag`.
constexpr bool HasFlag(IniFlags flags, IniFlags flag) noexcept { return (flags & flag) == flag; }

/// The result of `IniSettings::IndexOfAny`: where the matching text was found (-1 for
/// none) and which text it was (absent for none).
struct IndexMatch {
  int Index = -1;
  std::optional<std::u16string> Any;
  friend bool operator==(const IndexMatch&, const IndexMatch&) = default;
};

/// One complete, valid set of INI settings: a regular value type. Setters validate
/// before changing anything; no text of a snapshot holds a line break, so no setting
/// can make the writer forge lines.
class CALVARON_API IniSettingsSnapshot {
 public:
  /// The initial settings: every flag; comment strings ";" and "#"; no quote
  /// character; markers "[" and "]"; operator "="; tabs kept as tabs; templates
  /// "[$] ;" and "?=$ ;".
  IniSettingsSnapshot();

  IniFlags Flags() const noexcept { return flags_; }
  void SetFlags(IniFlags value) noexcept { flags_ = value & IniFlags::All; }
  /// Whether `flag` is set.
  bool Has(IniFlags flag) const noexcept { return HasFlag(flags_, flag); }
  /// Sets or clears `flag`.
  void Set(IniFlags flag, bool on) noexcept;

  /// The comment strings, in order of precedence. May be empty (no comments at all).
  const std::vector<std::u16string>& CommentChars() const noexcept { return commentChars_; }
  /// Raises ArgumentException for an empty entry or one holding a line break.
  void SetCommentChars(std::vector<std::u16string> value);

  const std::optional<char16_t>& QuoteChar() const noexcept { return quoteChar_; }
  /// Raises ArgumentException for CR or LF.
  void SetQuoteChar(std::optional<char16_t> value);

  const std::u16string& SectionStartMarker() const noexcept { return sectionStart_; }
  /// Raises ArgumentException for a text holding a line break.
  void SetSectionStartMarker(std::u16string_view value);
  const std::u16string& SectionEndMarker() const noexcept { return sectionEnd_; }
  /// Raises ArgumentException for an empty text or one holding a line break.
  void SetSectionEndMarker(std::u16string_view value);
  const std::u16string& EqualityOperator() const noexcept { return equality_; }
  /// Raises ArgumentException for an empty text or one holding a line break.
  void SetEqualityOperator(std::u16string_view value);

  /// What a tab in a line's layout becomes when a template is taken from the line or
  /// an indentation is set; absent keeps tabs. Initially a tab (tabs stay tabs).
  const std::optional<std::u16string>& TabReplacement() const noexcept { return tabReplacement_; }
  /// Raises ArgumentException for a text that is not all white space or holds a line
  /// break.
  void SetTabReplacement(std::optional<std::u16string> value);

  const std::u16string& SectionTemplate() const noexcept { return sectionTemplate_; }
  /// Raises ArgumentException unless the template holds only white space (no line
  /// break) and `[`, `$`, `]`, `;`, with `$` and `]` present and `[` < `$` < `]` < `;`
  /// for those present.
  void SetSectionTemplate(std::u16string_view value);
  const std::u16string& KeyValueTemplate() const noexcept { return keyValueTemplate_; }
  /// Raises ArgumentException unless the template holds only white space (no line
  /// break) and `?`, `=`, `$`, `;`, ordered `?` < `=` < `$` < `;` for those present,
  /// with `$` present when `=` or `;` is.
  void SetKeyValueTemplate(std::u16string_view value);

  friend bool operator==(const IniSettingsSnapshot&, const IniSettingsSnapshot&) = default;

 private:
  IniFlags flags_ = IniFlags::All;
  std::vector<std::u16string> commentChars_;
  std::optional<char16_t> quoteChar_;
  std::u16string sectionStart_;
  std::u16string sectionEnd_;
  std::u16string equality_;
  std::optional<std::u16string> tabReplacement_;
  std::u16string sectionTemplate_;
  std::u16string keyValueTemplate_;
};

/// The process-wide INI settings. Every function is safe from any thread: readers get
/// a consistent snapshot, and each setter replaces the snapshot atomically (two
/// setters running at once both take effect). Setters raise what the matching
/// `IniSettingsSnapshot` setter raises, before any change.
class CALVARON_API IniSettings final {
 public:
  IniSettings() = delete;

  /// The settings in force. Keep the pointer for the whole of one operation.
  static std::shared_ptr<const IniSettingsSnapshot> Current();
  /// Replaces all settings at once.
  static void SetCurrent(const IniSettingsSnapshot& value);
  /// Restores the initial settings.
  static void Reset();

  static IniFlags Flags();
  static void SetFlags(IniFlags value);
  static bool PreserveFormatting();
  static void SetPreserveFormatting(bool value);
  static bool AllowEmptyValues();
  static void SetAllowEmptyValues(bool value);
  static bool AllowTextOnTheRight();
  static void SetAllowTextOnTheRight(bool value);
  static bool GroupElements();
  static void SetGroupElements(bool value);
  static bool CaseSensitive();
  static void SetCaseSensitive(bool value);
  static bool SeparateHeader();
  static void SetSeparateHeader(bool value);
  static bool AllowBlankLines();
  static void SetAllowBlankLines(bool value);
  static bool AllowInlineComments();
  static void SetAllowInlineComments(bool value);

  static std::vector<std::u16string> CommentChars();
  static void SetCommentChars(std::vector<std::u16string> value);
  static std::optional<char16_t> QuoteChar();
  static void SetQuoteChar(std::optional<char16_t> value);
  static std::u16string SectionStartMarker();
  static void SetSectionStartMarker(std::u16string_view value);
  static std::u16string SectionEndMarker();
  static void SetSectionEndMarker(std::u16string_view value);
  static std::u16string EqualityOperator();
  static void SetEqualityOperator(std::u16string_view value);
  static std::optional<std::u16string> TabReplacement();
  static void SetTabReplacement(std::optional<std::u16string> value);
  static std::u16string SectionTemplate();
  static void SetSectionTemplate(std::u16string_view value);
  static std::u16string KeyValueTemplate();
  static void SetKeyValueTemplate(std::u16string_view value);

  /// The first entry of `strings`, in list order, that `text` starts with; absent
  /// when none.
  static std::optional<std::u16string> StartsWithAny(std::u16string_view text,
                                                     const std::vector<std::u16string>& strings);
  /// The first entry, in list order, that occurs anywhere in `text`, with the position
  /// of its first occurrence; an entry listed earlier wins even when another occurs
  /// earlier in the text. (-1, absent) when none.
  static IndexMatch IndexOfAny(std::u16string_view text, const std::vector<std::u16string>& strings);
  /// The first entry, in list order, that occurs in `text` exactly at `position`;
  /// absent when none or when `position` lies outside the text.
  static std::optional<std::u16string> AnyAt(int position, std::u16string_view text,
                                             const std::vector<std::u16string>& strings);
  /// Returns the leading white space of `text` and leaves the rest in `text`.
  static std::u16string ExtractLeadingWhitespace(std::u16string& text);
  /// Returns the trailing white space of `text` and leaves the rest in `text`.
  static std::u16string ExtractTrailingWhitespace(std::u16string& text);
};

}  // namespace Calvaron::Framework
