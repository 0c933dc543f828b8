/// @file
/// `IniReader`: reads INI text line by line into elements.
///
/// A reader reads a file, a byte stream (UTF-8 unless an encoding is given; a
/// byte-order mark is honoured) or any text reader. It parses the whole rest of the
/// input at once (`ReadAll`, which groups blank lines and comments as `GroupElements`
/// says) or walks it: to a section, through a section, to a key.
///
/// @code
/// IniReader reader(u"app.ini");
/// if (reader.ReadToSection(u"Window"))
///   for (const auto& key : reader.ReadKeyValues())
///     Use(key->Key(), key->Value());
/// @endcode
///
/// Lines end at LF or CR LF; a CR elsewhere is a character of its line. Only a text
/// without any LF breaks its lines at CR. A reader is used by one thread at a time;
/// every read after `Close()` raises ObjectDisposedException. File errors reach the
/// caller unchanged.
#pragma once

#include <calvaron/config/inielement.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/textreader.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

/// Reads INI elements from a text.
class CALVARON_API IniReader : public Object, public IDisposable {
 public:
  /// Reads the file at `path` in UTF-8, or in the encoding its byte-order mark names.
  explicit IniReader(std::u16string_view path);
  /// Reads the file at `path` in `encoding` (which must outlive the reader), unless a
  /// byte-order mark names another.
  IniReader(std::u16string_view path, const IO::Encoding& encoding);
  /// Reads `stream`, which the reader owns and closes. A null stream raises
  /// ArgumentNullException.
  explicit IniReader(std::shared_ptr<IO::Stream> stream);
  IniReader(std::shared_ptr<IO::Stream> stream, const IO::Encoding& encoding);
  /// Reads a borrowed stream, which must outlive the reader.
  explicit IniReader(IO::Stream& stream);
  /// Reads from `reader`, which the reader owns. A null reader raises
  /// ArgumentNullException.
  explicit IniReader(std::shared_ptr<IO::TextReader> reader);
  ~IniReader() override;

  /// One element for one raw line. A line break in `line` raises ArgumentException;
  /// a comment line while `CommentChars` is empty cannot occur (nothing is a comment).
  static std::shared_ptr<IniElement> ParseLine(std::u16string_view line);
  /// The elements of a whole text, split at LF and CR LF (at CR when the text holds no
  /// LF). A text ending in a line break ends with one more, empty, line.
  static std::vector<std::shared_ptr<IniElement>> ParseText(std::u16string_view text);

  /// The element last read by `ReadElement`, `ReadToSection` or `ReadSection`; null
  /// before the first and after `ReadToSection` found nothing.
  const std::shared_ptr<IniElement>& Current() const noexcept { return current_; }
  /// Reads and parses the next line; null at the end.
  std::shared_ptr<IniElement> ReadElement();
  /// Parses the rest of the input.
  std::vector<std::shared_ptr<IniElement>> ReadAll();
  /// Reads up to the section line named `name` (exactly, or ignoring case when
  /// `CaseSensitive` is off) and returns it; null at the end of input.
  std::shared_ptr<IniSectionStart> ReadToSection(std::u16string_view name);
  /// `Current()` (which must be a section line, else InvalidOperationException)
  /// followed by the elements up to the next section line, which becomes `Current()`.
  std::vector<std::shared_ptr<IniElement>> ReadSection();
  /// The key lines of `ReadSection()`.
  std::vector<std::shared_ptr<IniKeyValue>> ReadKeyValues();
  /// Reads up to the key line named `name` and returns it, stopping with null at the
  /// next section line unless `acrossSections`, and at the end of input. `Current()`
  /// is not changed.
  std::shared_ptr<IniKeyValue> ReadKey(std::u16string_view name, bool acrossSections = false);

  /// The encoding of the text: after the first read, the one a byte-order mark named
  /// (`Encoding::Utf8WithBom()` for a UTF-8 mark).
  const IO::Encoding& CurrentEncoding() const noexcept;
  /// The first line break seen in the text ("\n", "\r\n" or "\r"); "\n" until one is.
  const std::u16string& NewLine() const noexcept { return newLine_; }

  /// Closes the input (unless borrowed). A second call does nothing.
  void Close();
  void Dispose() override { Close(); }

 private:
  // How the text breaks its lines; unknown until a line break or a lone CR is read.
  enum class Breaks { Unknown, Lf, Cr };

  std::optional<std::u16string> ReadLine();
  IO::TextReader& Input();
  int Next();
  int PeekNext();
  std::u16string RestOfInput();
  void NoteLineBreak(std::u16string_view lineBreak);

  std::shared_ptr<IO::TextReader> owned_;
  IO::StreamReader* streamReader_ = nullptr;
  IO::TextReader* input_ = nullptr;
  std::shared_ptr<IniElement> current_;
  std::u16string newLine_ = u"\n";
  bool newLineSeen_ = false;
  Breaks breaks_ = Breaks::Unknown;
  // Input read ahead to decide whether a lone CR breaks lines; consumed before the input.
  std::u16string ahead_;
  std::size_t aheadAt_ = 0;
};

}  // namespace Calvaron::Framework
