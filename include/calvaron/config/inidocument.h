/// @file
/// `IniDocument`: a whole INI file, edited without disturbing its layout.
///
/// A document holds every line of a text as an element, in order, and groups them into
/// sections for lookup and editing. Only the line list is written, so a program that
/// changes one value gets every other line back exactly as it was read: comments,
/// blank lines, indentation, spacing around the operator and lines the parser does not
/// understand, blank lines at the end included. Only white space at line ends is not
/// kept, and consecutive comment lines read with `GroupElements` form one comment that
/// is written with its first comment string and without indentation. Lines end at LF
/// or CR LF (a lone CR is text), or at CR in a text without LF. The document remembers
/// the line break ("\n", "\r\n" or "\r"), whether the last line ended with one, and the
/// encoding (with its byte-order mark) of the text it was read from, and writes with
/// them.
///
/// @code
/// auto ini = IniDocument::Load(u"app.ini");       // an empty file is made if missing
/// (*ini)[u"Window"]->SetValue(u"Width", u"1024");  // the section is added if missing
/// ini->SetFooter(u"end of settings");
/// ini->Save(u"app.ini");                           // replaced atomically
/// @endcode
///
/// Keys before the first section line form the nameless section (name empty), whose
/// line is never written. Section and key lookups are indexed: finding a section or a
/// key does not walk the file. Documents are used by one thread at a time; writing one
/// holds its write lock, so two writers of one document do not interleave.
#pragma once

#include <calvaron/config/inielement.h>
#include <calvaron/config/inireader.h>
#include <calvaron/config/inisection.h>
#include <calvaron/config/iniwriter.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/text.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {
/// How many times an `IniDocument` built its index of section names, in this process
/// (diagnostics: edits keep the index up to date instead of dropping it).
CALVARON_API std::uint64_t IniSectionIndexBuilds() noexcept;
/// How many times an `IniSection` built its index of keys, in this process.
CALVARON_API std::uint64_t IniKeyIndexBuilds() noexcept;
}  // namespace Detail

/// An INI document: the lines of a text, grouped into sections.
class CALVARON_API IniDocument : public Object {
 public:
  /// An empty document (line break "\n" after every line, UTF-8 without byte-order
  /// mark).
  IniDocument();
  /// Detaches the sections, which then raise ObjectDisposedException for edits.
  ~IniDocument() override;

  /// Reads the file at `path` (UTF-8 unless a byte-order mark names another encoding).
  /// When no file exists there, an empty file is created and an empty document
  /// returned. File errors reach the caller unchanged. The file is read and parsed in
  /// blocks, so a load takes little more memory than the document it makes (about 2
  /// bytes a character of text and 200 bytes a line); the lines are those of the whole
  /// text (see the file comment). A file without any LF, whose lines end at CR, is known
  /// as such only at its end: its text is held whole while it is read.
  static std::shared_ptr<IniDocument> Load(std::u16string_view path);
  /// The document of the rest of `reader`'s input, with its line break and encoding,
  /// and with a final line break only when the input ended with one.
  static std::shared_ptr<IniDocument> FromReader(IniReader& reader);
  /// The document of a text; it ends with a line break only when `text` does.
  static std::shared_ptr<IniDocument> Parse(std::u16string_view text);
  /// A document of the given elements, in order. When the last element is a blank
  /// line, one line of it is dropped: it stands for the empty line that `ParseText`
  /// gives after a final line break, which writing puts back. The document ends with a
  /// line break (see `SetFinalNewLine`).
  static std::shared_ptr<IniDocument> FromElements(std::vector<std::shared_ptr<IniElement>> elements);

  /// Replaces the file at `path` atomically with the document, in its encoding and
  /// line break. On failure the old file stays as it was and the error propagates.
  void Save(std::u16string_view path) const;
  /// Writes the document to `writer` (`writer.WriteDocument(*this)`).
  void Save(IniWriter& writer) const;
  /// The document's text as `Save` writes it (without encoding preamble).
  std::u16string Text() const;

  /// The section named `sectionName` (as `FindSection`); when there is none, a new
  /// section line is appended in the last section line's layout and its section
  /// returned. Never null. A line break in the name raises ArgumentException.
  std::shared_ptr<IniSection> operator[](std::u16string_view sectionName);
  /// The first section named `name` (exactly, or ignoring case when `CaseSensitive`
  /// is off), or null.
  std::shared_ptr<IniSection> FindSection(std::u16string_view name) const;
  /// The value of the named section's last key line; absent when the section is
  /// missing or has no key line.
  std::optional<std::u16string> GetLastValue(std::u16string_view sectionName) const;
  /// The names of all sections in order (the nameless section's empty name included).
  std::vector<std::u16string> GetSectionNames() const;
  /// Removes the named section's line and every line up to the next section line;
  /// false when there is no such section. Linear in the size of the document; the
  /// section index is kept, not rebuilt.
  bool DeleteSection(std::u16string_view name);
  /// Merges sections with exactly equal names into the first of them (case always
  /// matters here): their lines move, in order, directly after its section line; their
  /// blank-line runs are dropped, and a comment that ends a duplicate (the comment
  /// above the line that follows it) stays where it is. With several duplicates of one
  /// name, the lines of later ones come first. One pass over the document.
  void MergeDuplicateSections();
  /// Gives every line the default layout; with `preserveIndentation` section and key
  /// lines keep their indentation and other lines take that of their neighbours.
  void Format(bool preserveIndentation);

  /// The header: the comment on the first line when `SeparateHeader` is set, or when a
  /// blank line follows it or it is the only line; empty otherwise.
  std::u16string Header() const;
  /// Sets the header (empty removes it). NotSupportedException when `CommentChars` is
  /// empty and a comment would be made.
  void SetHeader(std::u16string_view text);
  /// The footer: the comment on the last line; empty when none.
  std::u16string Footer() const;
  /// Sets the footer (empty removes it). NotSupportedException as `SetHeader`.
  void SetFooter(std::u16string_view text);

  /// The line break the document writes with.
  const std::u16string& NewLine() const noexcept { return newLine_; }
  /// Accepts "\n", "\r\n" and "\r"; anything else raises ArgumentException.
  void SetNewLine(std::u16string_view value);
  /// Whether the last line written ends with the line break: true unless the text the
  /// document was read from ended without one.
  bool FinalNewLine() const noexcept { return finalNewLine_; }
  /// Sets whether the last line written ends with the line break.
  void SetFinalNewLine(bool value) noexcept { finalNewLine_ = value; }
  /// The encoding `Save(path)` writes in (its preamble included).
  const IO::Encoding& GetEncoding() const noexcept { return *encoding_; }
  /// Sets the encoding, which must outlive the document (the library's encodings do).
  void SetEncoding(const IO::Encoding& value) noexcept { encoding_ = &value; }

  /// Every line, in order: the only list that is written.
  const std::vector<std::shared_ptr<IniElement>>& Elements() const noexcept { return elements_; }
  /// The sections, in order.
  const std::vector<std::shared_ptr<IniSection>>& Sections() const noexcept { return sections_; }

  /// The number of lines and sections, for diagnostics.
  std::u16string ToString() const override;

 private:
  friend class IniSection;
  friend class IniWriter;

  int IndexOf(const IniElement* element) const noexcept;
  int SectionLineIndex(const IniSection& section) const noexcept;
  void Insert(int position, std::shared_ptr<IniElement> element);
  void RemoveAt(int position);
  void RemoveFromBodies(const IniElement* element, IniSection* hint);
  std::u16string CommentBefore(const IniElement& element) const;
  void SetCommentBefore(const IniElement& element, IniSection* owner, std::u16string_view text);
  void AddKey(IniSection& section, std::u16string_view key, std::u16string_view value);
  void EnsureIndex() const;
  void InvalidateIndex() noexcept { indexValid_ = false; }

  std::vector<std::shared_ptr<IniElement>> elements_;
  std::vector<std::shared_ptr<IniSection>> sections_;
  static std::shared_ptr<IniDocument> FromParsedText(
      std::vector<std::shared_ptr<IniElement>> elements);

  std::u16string newLine_ = u"\n";
  bool finalNewLine_ = true;
  const IO::Encoding* encoding_;
  mutable std::mutex writeMutex_;

  mutable Detail::IniNameIndex<IniSection> index_;
  mutable bool indexValid_ = false;
  mutable std::uint64_t indexGeneration_ = 0;
};

}  // namespace Calvaron::Framework
