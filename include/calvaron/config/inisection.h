/// @file
/// `IniSection`: one section of an `IniDocument`, for lookups and edits.
///
/// A section is a view of part of its document: its section line and the lines that
/// follow it. Lookups of keys are indexed (constant time on average); edits change the
/// document's line list directly, so everything the section was not asked to change is
/// written back as it was read. New key lines take the layout of the section's last
/// key line.
///
/// @code
/// auto server = document->FindSection(u"Server");
/// if (server) {
///   std::u16string port = server->GetValue(u"Port", u"80");
///   server->SetValue(u"Port", u"8080");            // the line keeps its layout
///   server->SetComment(u"Port", u"changed by setup");
/// }
/// @endcode
///
/// Sections are made by their document, never directly. A section removed from its
/// document (`DeleteSection`, merged away) or outliving it raises
/// ObjectDisposedException for operations that change the document. Used by one thread
/// at a time, like its document.
#pragma once

#include <calvaron/config/inielement.h>
#include <calvaron/config/ininameindex.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Calvaron::Framework {

class IniDocument;

/// A section of an INI document.
class CALVARON_API IniSection : public Object {
 public:
  ~IniSection() override;

  /// The section's name; empty for the nameless section of keys before the first
  /// section line (until it is renamed).
  const std::u16string& Name() const noexcept;
  /// Renames the section line. The nameless section is renamed too, and stays without a
  /// written line. A line break, or a name that would not read back as this section
  /// line's name, raises ArgumentException.
  void SetName(std::u16string_view value);
  /// Whether this is the nameless section (its line is never written, also after a
  /// rename).
  bool IsNameless() const noexcept { return nameless_; }

  /// The comment directly above the section line; empty when none (always for the
  /// nameless section).
  std::u16string Comment() const;
  /// Sets the comment above the section line; empty removes it. Does nothing for the
  /// nameless section. NotSupportedException when `CommentChars` is empty.
  void SetComment(std::u16string_view text);
  /// The section line's inline comment (empty when none).
  std::u16string InlineComment() const;
  /// Sets the section line's inline comment; for the nameless section it is kept on its
  /// unwritten line. Errors as `IniSectionStart::SetInlineComment` (NotSupportedException
  /// while inline comments are off, for the nameless section too).
  void SetInlineComment(std::u16string_view text);

  /// The value of the first key line named `key` (exactly, or ignoring case when
  /// `CaseSensitive` is off); absent when there is none.
  std::optional<std::u16string> GetValue(std::u16string_view key) const;
  /// As `GetValue(key)`, with `defaultValue` for a missing key or an empty value.
  std::u16string GetValue(std::u16string_view key, std::u16string_view defaultValue) const;
  /// Sets the value of the key line, or adds a key line after the last one, in its
  /// layout. A line break in `key` or `value` raises ArgumentException before anything
  /// changes.
  void SetValue(std::u16string_view key, std::u16string_view value);
  /// The value, as `GetValue`.
  std::optional<std::u16string> operator[](std::u16string_view key) const { return GetValue(key); }

  /// The key line named `key`, or null.
  std::shared_ptr<IniKeyValue> FindKey(std::u16string_view key) const;
  /// The comment above the key's line: absent when the key is missing, empty when the
  /// line has none.
  std::optional<std::u16string> GetComment(std::u16string_view key) const;
  /// Sets the comment above the key's line (empty removes it); nothing when the key is
  /// missing. NotSupportedException when `CommentChars` is empty.
  void SetComment(std::u16string_view key, std::u16string_view text);
  /// The key line's inline comment; absent when the key is missing.
  std::optional<std::u16string> GetInlineComment(std::u16string_view key) const;
  /// Sets the key line's inline comment; nothing when the key is missing. Errors as
  /// `IniKeyValue::SetInlineComment`.
  void SetInlineComment(std::u16string_view key, std::u16string_view text);
  /// Renames the key line; nothing when the key is missing. A line break raises
  /// ArgumentException.
  void RenameKey(std::u16string_view key, std::u16string_view newKey);
  /// Removes the key line from the document; false when the key is missing.
  bool DeleteKey(std::u16string_view key);
  /// The keys of all key lines, in order, duplicates included.
  std::vector<std::u16string> GetKeys() const;
  /// The first key line, or null.
  std::shared_ptr<IniKeyValue> FirstKeyValue() const;
  /// The last key line, or null.
  std::shared_ptr<IniKeyValue> LastKeyValue() const;

  /// Gives every line of the body the default layout; with `preserveIndentation` each
  /// keeps its indentation.
  void Format(bool preserveIndentation);

  /// The section line (not part of the document for the nameless section).
  const std::shared_ptr<IniSectionStart>& SectionStart() const noexcept { return start_; }
  /// The body: the lines after the section line, in document order.
  const std::vector<std::shared_ptr<IniElement>>& Elements() const noexcept { return body_; }
  /// The owning document, or null once the section was removed or the document is gone.
  IniDocument* Document() const noexcept { return parent_; }

  /// The name and the number of body lines, for diagnostics.
  std::u16string ToString() const override;

 private:
  friend class IniDocument;
  IniSection(std::shared_ptr<IniSectionStart> start, IniDocument* parent, bool nameless);

  IniDocument& Parent() const;
  void InvalidateIndex() noexcept { indexValid_ = false; }
  void EnsureIndex() const;

  std::shared_ptr<IniSectionStart> start_;
  IniDocument* parent_;
  bool nameless_;
  std::vector<std::shared_ptr<IniElement>> body_;

  mutable Detail::IniNameIndex<IniKeyValue> index_;  // the key lines of the body
  mutable bool indexValid_ = false;
  mutable std::uint64_t indexGeneration_ = 0;
};

}  // namespace Calvaron::Framework
