/// @file
/// Text writers: `TextWriter`, with `StreamWriter` (text to a byte stream) and
/// `StringWriter` (text to a string).
///
/// A writer takes UTF-16 text by character or by string; `WriteLine` adds the
/// writer's `NewLine`, which is "\n" by default (the line end of this platform).
///
/// @code
/// auto file = std::make_shared<FileStream>(u"out.txt", FileMode::Create, FileAccess::Write);
/// StreamWriter writer(file);                // UTF-8 without byte-order mark
/// writer.WriteLine(u"first line");
/// writer.Write(u'x');
/// writer.Close();                           // flushes and closes the file
/// @endcode
///
/// Writers are used by one thread at a time. Every operation after `Close()` raises
/// ObjectDisposedException.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// Abstract writer of characters. A derived class implements `Write(char16_t)`,
/// `GetEncoding()` and usually `Write(std::u16string_view)`; the rest builds on them.
class CALVARON_API TextWriter : public Object, public IDisposable {
 public:
  /// The library's writers close themselves when destroyed, flushing what is buffered,
  /// and swallow any error (a failed final write is lost); call `Close()` to see it. A
  /// derived class does the same by calling `CloseFromDestructor()`.
  ~TextWriter() override;

  /// The encoding the writer produces, or for a writer to memory the one it reports.
  /// (Spelled with `Get` because `Encoding` names the type.)
  virtual const Encoding& GetEncoding() const = 0;

  /// The text `WriteLine` ends lines with; "\n" by default.
  const std::u16string& NewLine() const noexcept { return newLine_; }
  /// Sets the line end; the empty text is allowed (lines are then not separated).
  void SetNewLine(std::u16string_view value) { newLine_ = value; }

  /// Writes one character. A high surrogate waits in the writer for its partner.
  virtual void Write(char16_t value) = 0;
  /// Writes a text; by default one `Write(char16_t)` per character.
  virtual void Write(std::u16string_view text);
  /// Writes the line end.
  virtual void WriteLine();
  /// Writes a character and the line end.
  void WriteLine(char16_t value);
  /// Writes a text and the line end.
  void WriteLine(std::u16string_view text);
  /// Hands written text on to the destination. By default nothing.
  virtual void Flush();

  /// Flushes and releases the writer and what it owns. A second call does nothing.
  /// When the flush fails, the writer is closed all the same and the error propagates.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 protected:
  TextWriter() = default;
  /// Flushes and releases resources; called once, by the first `Close()`.
  virtual void CloseCore();
  /// Whether `Close()` has been called.
  bool IsClosed() const noexcept { return closed_; }
  /// Raises ObjectDisposedException when the writer is closed.
  void ThrowIfClosed() const;
  /// Closes and swallows any error, for the destructors of derived classes.
  void CloseFromDestructor() noexcept;

 private:
  std::u16string newLine_ = u"\n";
  bool closed_ = false;
};

/// Writes text to a byte stream in an encoding (UTF-8 without byte-order mark unless
/// given). The encoding's preamble is written before the first text, unless the
/// stream is seekable and not at position 0 (appending to existing content).
/// Characters are collected in a buffer and encoded when it is full, at `Flush()`
/// and at `Close()`; with `AutoFlush` every write is flushed.
///
/// A stream given as `std::shared_ptr` is closed with the writer unless `leaveOpen`;
/// a stream given by reference is borrowed: it must outlive the writer and is never
/// closed by it (it is flushed at `Close()`).
class CALVARON_API StreamWriter : public TextWriter {
 public:
  /// The character buffer size used when none is given.
  static constexpr int DefaultBufferSize = 1024;

  /// A UTF-8 writer over `stream`. A null stream raises ArgumentNullException, a
  /// stream that cannot be written ArgumentException.
  explicit StreamWriter(std::shared_ptr<Stream> stream);
  /// A writer in `encoding` (which must outlive the writer). `bufferSize` below 1
  /// (other than -1 for the default) raises ArgumentOutOfRangeException.
  StreamWriter(std::shared_ptr<Stream> stream, const Encoding& encoding, int bufferSize = -1,
               bool leaveOpen = false);
  /// A UTF-8 writer over a borrowed stream; errors as above.
  explicit StreamWriter(Stream& stream);
  /// A writer in `encoding` over a borrowed stream.
  StreamWriter(Stream& stream, const Encoding& encoding, int bufferSize = -1);
  /// A UTF-8 writer to the file at `path`, which is created or emptied, or appended to
  /// when `append`. File errors as `FileStream`. To replace a file safely use
  /// `File::WriteAtomically`.
  explicit StreamWriter(std::u16string_view path, bool append = false);
  /// A writer to the file at `path` in `encoding`.
  StreamWriter(std::u16string_view path, bool append, const Encoding& encoding,
               int bufferSize = -1);
  ~StreamWriter() override;

  const Encoding& GetEncoding() const override { return *encoding_; }
  /// Whether every write is flushed to the stream at once.
  bool AutoFlush() const noexcept { return autoFlush_; }
  /// Sets `AutoFlush`; turning it on flushes now.
  void SetAutoFlush(bool value);
  /// The underlying stream. ObjectDisposedException after close.
  Stream& BaseStream() const;

  void Write(char16_t value) override;
  void Write(std::u16string_view text) override;
  using TextWriter::WriteLine;
  void WriteLine() override;
  /// Encodes the buffered characters, writes them to the stream and flushes the
  /// stream. A high surrogate at the very end stays pending for its partner.
  void Flush() override;

 protected:
  /// Encodes everything (a pending high surrogate becomes U+FFFD), flushes and closes
  /// the stream unless it is borrowed or `leaveOpen`.
  void CloseCore() override;

 private:
  StreamWriter(std::shared_ptr<Stream> owned, Stream* stream, const Encoding& encoding,
               int bufferSize, bool leaveOpen);
  void FlushChars(bool flushEncoder, bool flushStream);

  std::shared_ptr<Stream> owned_;
  Stream* stream_;
  const Encoding* encoding_;
  std::unique_ptr<Encoder> encoder_;
  bool leaveOpen_;
  bool autoFlush_ = false;
  bool preambleWritten_ = false;
  std::vector<char16_t> chars_;
  std::size_t charLength_ = 0;
  std::vector<std::uint8_t> bytes_;
};

/// Collects text in a string.
class CALVARON_API StringWriter : public TextWriter {
 public:
  /// An empty writer that reports UTF-16 as its encoding (the text is UTF-16).
  StringWriter();
  /// A writer that starts with `text` and reports `encoding` (which must outlive it);
  /// the encoding converts nothing, it is only what `GetEncoding()` answers (for
  /// writers of formats that declare their encoding).
  explicit StringWriter(std::u16string text, const Encoding& encoding = Encoding::Utf16LE());
  ~StringWriter() override;

  const Encoding& GetEncoding() const override { return *encoding_; }
  void Write(char16_t value) override;
  void Write(std::u16string_view text) override;

  /// The text written so far. Works after close.
  std::u16string ToString() const override { return text_; }
  /// The text being built, for appending or clearing in place. Works after close.
  std::u16string& GetStringBuilder() noexcept { return text_; }

 private:
  std::u16string text_;
  const Encoding* encoding_;
};

}  // namespace Calvaron::Framework::IO
