/// @file
/// Text readers: `TextReader`, with `StreamReader` (text from a byte stream) and
/// `StringReader` (text from a string).
///
/// A reader hands out UTF-16 characters one at a time (`Read`, `Peek`), in blocks, by
/// line or all at once. Lines end at LF, CR LF or CR; the end is not part of the line,
/// a last line without an end is still a line, and an end at the very end of the text
/// makes no further empty line.
///
/// @code
/// StreamReader reader(u"settings.ini");          // UTF-8 unless a byte-order mark says
/// while (auto line = reader.ReadLine())          // otherwise
///   Handle(*line);
/// @endcode
///
/// Readers are used by one thread at a time. Every operation after `Close()` raises
/// ObjectDisposedException.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Calvaron::Framework::IO {

/// Abstract reader of characters. A derived class implements `Peek` and `Read()`;
/// the other reads have working defaults on top of them, which derived classes
/// replace when they can do better.
class CALVARON_API TextReader : public Object, public IDisposable {
 public:
  /// The library's readers close themselves when destroyed (closing what they own)
  /// and swallow any error; call `Close()` to see it. A derived class does the same by
  /// calling `CloseFromDestructor()`.
  ~TextReader() override;

  /// The next character without taking it, or -1 at the end.
  virtual int Peek() = 0;
  /// Takes the next character, or returns -1 at the end.
  virtual int Read() = 0;
  /// Reads up to `buffer.size()` characters (at most `INT_MAX`) and returns the count;
  /// fewer than asked is normal, 0 means the end.
  virtual int Read(std::span<char16_t> buffer);
  /// Reads until `buffer` is full or the text ends; returns the count.
  int ReadBlock(std::span<char16_t> buffer);
  /// The next line without its end, or `std::nullopt` at the end of the text.
  virtual std::optional<std::u16string> ReadLine();
  /// The rest of the text.
  virtual std::u16string ReadToEnd();

  /// Releases the reader and what it owns. A second call does nothing.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 protected:
  TextReader() = default;
  /// Releases resources; called once, by the first `Close()`.
  virtual void CloseCore();
  /// Whether `Close()` has been called.
  bool IsClosed() const noexcept { return closed_; }
  /// Raises ObjectDisposedException when the reader is closed.
  void ThrowIfClosed() const;
  /// Closes and swallows any error, for the destructors of derived classes.
  void CloseFromDestructor() noexcept;

 private:
  bool closed_ = false;
};

/// Reads text from a byte stream in an encoding. The encoding is UTF-8 unless given;
/// with `detectEncodingFromByteOrderMarks` (the default) a byte-order mark of UTF-8,
/// UTF-16 or UTF-32 (either byte order) at the start of the stream selects that
/// encoding instead and is skipped. A stream that starts with the given encoding's own
/// preamble has it skipped in any case. Malformed bytes read as U+FFFD.
///
/// A stream given as `std::shared_ptr` is closed with the reader unless `leaveOpen`;
/// a stream given by reference is borrowed: it must outlive the reader and is never
/// closed by it. The reader reads ahead, so the stream's position is past what the
/// reader has handed out; `DiscardBufferedData()` after moving the stream.
class CALVARON_API StreamReader : public TextReader {
 public:
  /// The byte buffer size used when none is given.
  static constexpr int DefaultBufferSize = 4096;

  /// A UTF-8 reader over `stream` that honours byte-order marks. A null stream raises
  /// ArgumentNullException, a stream that cannot be read ArgumentException.
  explicit StreamReader(std::shared_ptr<Stream> stream);
  /// As above, detecting byte-order marks only when asked.
  StreamReader(std::shared_ptr<Stream> stream, bool detectEncodingFromByteOrderMarks);
  /// A reader in `encoding` (which must outlive the reader) that honours byte-order
  /// marks.
  StreamReader(std::shared_ptr<Stream> stream, const Encoding& encoding);
  /// The general form. `bufferSize` below 1 (other than -1 for the default) raises
  /// ArgumentOutOfRangeException.
  StreamReader(std::shared_ptr<Stream> stream, const Encoding& encoding,
               bool detectEncodingFromByteOrderMarks, int bufferSize = -1, bool leaveOpen = false);
  /// A UTF-8 reader over a borrowed stream; errors as above.
  explicit StreamReader(Stream& stream);
  /// A reader over a borrowed stream.
  StreamReader(Stream& stream, const Encoding& encoding,
               bool detectEncodingFromByteOrderMarks = true, int bufferSize = -1);
  /// A UTF-8 reader of the file at `path` that honours byte-order marks; the file is
  /// opened for reading, shared with other readers. File errors as `FileStream`.
  explicit StreamReader(std::u16string_view path);
  /// A reader of the file at `path` in `encoding`.
  StreamReader(std::u16string_view path, const Encoding& encoding,
               bool detectEncodingFromByteOrderMarks = true, int bufferSize = -1);
  ~StreamReader() override;

  /// The encoding in use: the given one until a byte-order mark has been found (which
  /// happens at the first read), the announced one after.
  const Encoding& CurrentEncoding() const noexcept { return *encoding_; }
  /// The underlying stream. ObjectDisposedException after close.
  Stream& BaseStream() const;
  /// Whether the text has ended (reads ahead when nothing is buffered).
  bool EndOfStream();
  /// Forgets buffered bytes and characters and any partial character, for example
  /// after the stream was moved. A byte-order mark is looked for only once, at the
  /// first read.
  void DiscardBufferedData();

  int Peek() override;
  int Read() override;
  int Read(std::span<char16_t> buffer) override;
  std::optional<std::u16string> ReadLine() override;
  std::u16string ReadToEnd() override;

 protected:
  void CloseCore() override;

 private:
  StreamReader(std::shared_ptr<Stream> owned, Stream* stream, const Encoding& encoding, bool detect,
               int bufferSize, bool leaveOpen);
  // Refills the character buffer; returns the number of characters now in it (0 at
  // the end of the stream).
  int FillBuffer();
  // Reads the first bytes until it is clear whether they start with a byte-order
  // mark, skips the mark and switches the encoding if it announces another; the bytes
  // after the mark stay in bytes_.
  void DecidePreamble();
  void SetEncoding(const Encoding& encoding);

  std::shared_ptr<Stream> owned_;
  Stream* stream_;
  const Encoding* encoding_;
  std::unique_ptr<Decoder> decoder_;
  bool leaveOpen_;
  bool detectEncoding_;
  bool checkPreamble_;  // the start of the stream has not been examined yet
  std::vector<std::uint8_t> bytes_;
  int byteLength_ = 0;  // bytes in bytes_ not yet decoded (only while deciding)
  std::vector<char16_t> chars_;
  int charPosition_ = 0;
  int charLength_ = 0;
};

/// Reads a text held in memory.
class CALVARON_API StringReader : public TextReader {
 public:
  /// A reader of `text` (copied or moved in).
  explicit StringReader(std::u16string text);
  ~StringReader() override;

  int Peek() override;
  int Read() override;
  int Read(std::span<char16_t> buffer) override;
  std::optional<std::u16string> ReadLine() override;
  std::u16string ReadToEnd() override;

 protected:
  void CloseCore() override;

 private:
  std::u16string text_;
  std::size_t position_ = 0;
};

}  // namespace Calvaron::Framework::IO
