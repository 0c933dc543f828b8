/// @file
/// `IniWriter`: writes INI elements, sections and documents.
///
/// A writer writes to a file (replaced atomically when the writer is closed, or
/// appended to), to a byte stream or to any text writer. Each element is written as
/// its `Line()` followed by the line break, following the settings: with
/// `PreserveFormatting` off every element is first given the default layout; blank-line
/// runs are left out while `AllowBlankLines` is off, and key lines with empty values
/// while `AllowEmptyValues` is off.
///
/// @code
/// IniWriter writer(u"out.ini");        // the file is replaced at Close()
/// writer.WriteDocument(*document);
/// writer.Close();
/// @endcode
///
/// A writer is used by one thread at a time. Writing a document or section holds that
/// document's write lock, so two writers of one document do not interleave lines.
#pragma once

#include <calvaron/config/inielement.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/textwriter.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

class IniDocument;
class IniSection;

/// Writes INI elements.
class CALVARON_API IniWriter : public Object, public IDisposable {
 public:
  /// Writes the file at `path` in `encoding` (with its preamble). Without `append` the
  /// text is collected and replaces the file atomically at `Close()` (or when the
  /// writer is destroyed while no exception is leaving the scope; a writer destroyed by
  /// an exception leaves the file as it was). With `append` the text is added to the
  /// end of the file as it is written.
  explicit IniWriter(std::u16string_view path, bool append = false,
                     const IO::Encoding& encoding = IO::Encoding::Utf8());
  /// Writes to `stream`, which the writer owns unless `leaveOpen`. A null stream
  /// raises ArgumentNullException.
  explicit IniWriter(std::shared_ptr<IO::Stream> stream,
                     const IO::Encoding& encoding = IO::Encoding::Utf8(),
                     bool leaveOpen = false);
  /// Writes to a borrowed stream, which must outlive the writer.
  explicit IniWriter(IO::Stream& stream, const IO::Encoding& encoding = IO::Encoding::Utf8());
  /// Writes to a borrowed text writer, which must outlive the writer; `Close()` only
  /// flushes it.
  explicit IniWriter(IO::TextWriter& writer);
  /// Commits or discards as the path constructor says; errors go to ErrorReport.
  ~IniWriter() override;

  /// The line break written after each element (and between the lines of a
  /// multi-line element); "\n" unless set. Documents and sections are written with the
  /// document's own line break instead.
  const std::u16string& NewLine() const noexcept { return newLine_; }
  /// Accepts "\n", "\r\n" and "\r"; anything else raises ArgumentException.
  void SetNewLine(std::u16string_view value);

  /// Writes one element as the settings say (this may reformat it).
  void WriteElement(IniElement& element);
  /// Writes the elements in order.
  void WriteElements(const std::vector<std::shared_ptr<IniElement>>& elements);
  /// Writes the whole document with its line break, holding its write lock. The last
  /// line ends with the line break only when the document's `FinalNewLine()` is set.
  void WriteDocument(const IniDocument& document);
  /// Writes a section's line and the document lines up to the next section line, each
  /// followed by the document's line break, holding the document's write lock. A
  /// section removed from its document raises ObjectDisposedException.
  void WriteSection(const IniSection& section);

  /// Hands written text on to the stream (not for the replacing path writer, which
  /// writes only at `Close()`).
  void Flush();
  /// Finishes writing: replaces the file (path writer), flushes and closes what the
  /// writer owns. Errors reach the caller; a second call does nothing.
  void Close();
  void Dispose() override { Close(); }

 private:
  void Write(const IniElement& element, std::u16string_view newLine, bool breakBefore = false,
             bool breakAfter = true);
  void Emit(std::u16string_view text);
  bool Accept(IniElement& element, const IniSettingsSnapshot& settings);
  IO::TextWriter& Output();

  std::shared_ptr<IO::TextWriter> owned_;
  IO::TextWriter* output_ = nullptr;
  std::u16string path_;
  const IO::Encoding* encoding_ = nullptr;
  std::u16string pending_;  // the text of a replacing path writer
  bool replacing_ = false;
  bool closed_ = false;
  int exceptionsAtStart_ = 0;
  std::u16string newLine_ = u"\n";
};

}  // namespace Calvaron::Framework
