/// @file
/// Lines of a text as sequences: `LineSequence` reads them forwards through a text
/// reader, `ReverseLineSequence` from the last to the first, block by block from the end
/// of a seekable stream, without reading the whole stream. Both give the same lines
/// (reversed): a line ends at LF, CR LF or CR, the end is not part of the line, a last
/// line without an end still counts, and an end at the very end of the text makes no
/// further empty line. A byte-order mark is not part of the first line. Malformed bytes
/// read as U+FFFD, exactly as the forward reader decodes them.
///
/// Each enumeration opens its source anew through the factory and closes it when the
/// enumeration ends, fails or is disposed. `EncodedStringWriter` collects text in memory
/// and reports a chosen encoding.
///
/// @code
/// for (const std::u16string& line : ReverseLineSequence(u"app.log")) {
///   if (line.starts_with(u"ERROR")) { Show(line); break; }   // only the last blocks read
/// }
/// @endcode
///
/// Sequences and their enumerators are used by one thread at a time.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/textreader.h>
#include <calvaron/platform/textwriter.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Framework::IO {

/// One pass over the lines of a sequence. Disposing it (or destroying it) closes the
/// source; after that `MoveNext` returns false.
class CALVARON_API ILineEnumerator : public IDisposable {
 public:
  ~ILineEnumerator() override = default;
  /// Moves to the next line; false at the end. Errors of the source propagate (the
  /// source is closed then).
  virtual bool MoveNext() = 0;
  /// The line `MoveNext` moved to. InvalidOperationException before the first
  /// `MoveNext` and after the end.
  virtual const std::u16string& Current() const = 0;
  /// Raises NotSupportedException: a pass cannot be restarted; ask the sequence for a
  /// new enumerator instead.
  virtual void Reset() = 0;
};

/// An input iterator over an `ILineEnumerator`, for range-for.
class CALVARON_API LineIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::u16string;
  using difference_type = std::ptrdiff_t;
  using pointer = const std::u16string*;
  using reference = const std::u16string&;

  /// The end iterator.
  LineIterator() = default;
  /// An iterator at the first line of `enumerator` (or the end when there is none).
  explicit LineIterator(std::shared_ptr<ILineEnumerator> enumerator);

  reference operator*() const { return enumerator_->Current(); }
  pointer operator->() const { return &enumerator_->Current(); }
  LineIterator& operator++();
  void operator++(int) { ++*this; }
  friend bool operator==(const LineIterator& a, const LineIterator& b) noexcept {
    return a.enumerator_ == b.enumerator_;
  }

 private:
  std::shared_ptr<ILineEnumerator> enumerator_;  // null at the end
};

/// The lines of a text source, read forwards; the source is made anew for each pass.
class CALVARON_API LineSequence {
 public:
  /// Makes the byte stream of one pass.
  using StreamFactory = std::function<std::shared_ptr<Stream>()>;
  /// Makes the text reader of one pass.
  using ReaderFactory = std::function<std::unique_ptr<TextReader>()>;

  /// Lines of the streams `factory` makes, in UTF-8 unless a byte-order mark announces
  /// another encoding. An empty factory raises ArgumentNullException.
  explicit LineSequence(StreamFactory factory);
  /// As above in `encoding` (which must outlive the sequence).
  LineSequence(StreamFactory factory, const Encoding& encoding);
  /// Lines of the file at `path` (opened for each pass, shared with other readers).
  explicit LineSequence(std::u16string_view path);
  /// As above in `encoding`.
  LineSequence(std::u16string_view path, const Encoding& encoding);
  /// Lines of the readers `factory` makes. An empty factory raises ArgumentNullException.
  explicit LineSequence(ReaderFactory factory);

  /// A new pass; the source is opened at its first `MoveNext`.
  std::unique_ptr<ILineEnumerator> GetEnumerator() const;
  /// A new pass as an iterator (opens the source and reads the first line).
  LineIterator begin() const;
  /// The end iterator.
  LineIterator end() const noexcept { return {}; }

 private:
  ReaderFactory factory_;
};

/// The lines of a seekable byte stream from the last to the first, read in blocks of
/// `BlockSize` bytes from the end; reading the last lines of a large file reads only
/// the blocks that hold them. The encoding is single-byte, UTF-8 (the default) or
/// UTF-16 in either byte order. A byte-order mark of UTF-8 or UTF-16 at the start of the
/// stream selects that encoding and is not part of the first line, as with the forward
/// reader.
class CALVARON_API ReverseLineSequence {
 public:
  /// Makes the byte stream of one pass.
  using StreamFactory = std::function<std::shared_ptr<Stream>()>;

  /// The size of the blocks read from the end.
  static constexpr int BlockSize = 4096;

  /// Lines of the streams `factory` makes, in UTF-8. An empty factory raises
  /// ArgumentNullException.
  explicit ReverseLineSequence(StreamFactory factory);
  /// As above in `encoding` (which must outlive the sequence); an encoding that is
  /// neither single-byte, UTF-8 nor UTF-16 raises ArgumentException.
  ReverseLineSequence(StreamFactory factory, const Encoding& encoding);
  /// Lines of the file at `path` (opened for each pass, shared with other readers).
  explicit ReverseLineSequence(std::u16string_view path);
  /// As above in `encoding`.
  ReverseLineSequence(std::u16string_view path, const Encoding& encoding);

  /// A new pass. The stream is made now; one that cannot seek or cannot be read is
  /// closed and raises NotSupportedException. Nothing is read until `MoveNext`.
  std::unique_ptr<ILineEnumerator> GetEnumerator() const;
  /// A new pass as an iterator (reads the last line).
  LineIterator begin() const;
  /// The end iterator.
  LineIterator end() const noexcept { return {}; }

 private:
  enum class Kind { SingleByte, Utf8, Utf16LE, Utf16BE };
  StreamFactory factory_;
  const Encoding* encoding_;
  Kind kind_;
};

/// A text writer that collects text in memory (its own text or the caller's) and reports
/// the encoding it was given; the encoding converts nothing (it is what writers of formats
/// that declare their encoding, such as XML, ask for).
class CALVARON_API EncodedStringWriter : public TextWriter {
 public:
  /// A writer with its own, empty text. `encoding` must outlive the writer.
  explicit EncodedStringWriter(const Encoding& encoding);
  /// A writer that appends to the caller's `text`, which must outlive it.
  EncodedStringWriter(std::u16string& text, const Encoding& encoding);
  ~EncodedStringWriter() override;

  /// The encoding given at construction.
  const Encoding& GetEncoding() const override { return *encoding_; }
  void Write(char16_t value) override;
  void Write(std::u16string_view text) override;
  using TextWriter::WriteLine;

  /// The text written so far (with what the caller's text held before). Works after close.
  std::u16string ToString() const override { return *text_; }
  /// The text being built. Works after close.
  std::u16string& GetStringBuilder() noexcept { return *text_; }

 private:
  std::u16string own_;
  std::u16string* text_;
  const Encoding* encoding_;
};

}  // namespace Calvaron::Framework::IO
