/*
 * Turns text into buffered output. The base class funnels its line methods into the two Write
 * overloads; the stream writer gathers UTF-16 units in a character buffer, which FlushChars
 * encodes and hands to the stream, while the string writer appends to a string. Close marks the
 * writer closed once and then runs the derived CloseCore, and later writes to either writer throw.
 * Both derived destructors close too, so buffered text still reaches the stream when Close was not
 * called.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/textwriter.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <utility>

namespace Calvaron::Framework::IO {

namespace {

// The value -1 selects the default; 0 and other negative sizes are rejected.
int CheckBufferSize(int bufferSize, int defaultSize) {
  if (bufferSize == -1) return defaultSize;
  if (bufferSize < 1)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size must be at least 1.");
  // The encoded form of a full buffer must fit an int.
  if (bufferSize > INT_MAX / 8)
    throw ArgumentOutOfRangeException(u"bufferSize", u"The buffer size is too large.");
  return bufferSize;
}

// The size is checked before the file is opened, so a bad one throws without touching the file.
// The delegated constructor checks it again, but by then the file is already open.
std::shared_ptr<Stream> OpenForWriting(std::u16string_view path, bool append, int bufferSize) {
  CheckBufferSize(bufferSize, StreamWriter::DefaultBufferSize);
  return std::make_shared<FileStream>(path, append ? FileMode::Append : FileMode::Create,
                                      FileAccess::Write, FileShare::Read);
}

}  // namespace

// ----- TextWriter ----------------------------------------------------------------------

TextWriter::~TextWriter() = default;

// Fallback that sends each unit through the single-character overload; both writers below replace
// it with a bulk copy.
void TextWriter::Write(std::u16string_view text) {
  for (const char16_t c : text) Write(c);
}

void TextWriter::WriteLine() { Write(std::u16string_view(newLine_)); }

void TextWriter::WriteLine(char16_t value) {
  Write(value);
  WriteLine();
}

void TextWriter::WriteLine(std::u16string_view text) {
  Write(text);
  WriteLine();
}

void TextWriter::Flush() { ThrowIfClosed(); }

// The flag is set before CloseCore runs, so a failed close is not retried by a second Close or by
// the destructor. CloseCore must therefore not call Flush, which would throw on the closed writer.
void TextWriter::Close() {
  if (closed_) return;
  closed_ = true;
  CloseCore();
}

void TextWriter::Dispose() { Close(); }

void TextWriter::CloseCore() {}

void TextWriter::ThrowIfClosed() const {
  if (closed_) throw ObjectDisposedException(u"TextWriter", u"The writer is closed.");
}

// Each class that overrides CloseCore has to call this from its own destructor; once ~TextWriter
// runs, the call would reach the empty base version.
void TextWriter::CloseFromDestructor() noexcept {
  try {
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): destructors do not throw; Close()
                   // reports the error to callers who ask.
  }
}

// ----- StreamWriter --------------------------------------------------------------------

StreamWriter::StreamWriter(std::shared_ptr<Stream> stream)
    : StreamWriter(std::move(stream), nullptr, Encoding::Default(), -1, false) {}

StreamWriter::StreamWriter(std::shared_ptr<Stream> stream, const Encoding& encoding, int bufferSize,
                           bool leaveOpen)
    : StreamWriter(std::move(stream), nullptr, encoding, bufferSize, leaveOpen) {}

// The stream is borrowed: closing flushes it but does not close it, and it must outlive the
// writer, whose destructor may still flush.
StreamWriter::StreamWriter(Stream& stream)
    : StreamWriter(nullptr, &stream, Encoding::Default(), -1, true) {}

StreamWriter::StreamWriter(Stream& stream, const Encoding& encoding, int bufferSize)
    : StreamWriter(nullptr, &stream, encoding, bufferSize, true) {}

StreamWriter::StreamWriter(std::u16string_view path, bool append)
    : StreamWriter(OpenForWriting(path, append, -1), nullptr, Encoding::Default(), -1, false) {}

StreamWriter::StreamWriter(std::u16string_view path, bool append, const Encoding& encoding,
                           int bufferSize)
    : StreamWriter(OpenForWriting(path, append, bufferSize), nullptr, encoding, bufferSize, false) {
}

// The other constructors all delegate here, passing either an owning pointer or a raw one. The
// address of the encoding is kept, so the encoding must outlive the writer.
StreamWriter::StreamWriter(std::shared_ptr<Stream> owned, Stream* stream, const Encoding& encoding,
                           int bufferSize, bool leaveOpen)
    : owned_(std::move(owned)),
      stream_(stream != nullptr ? stream : owned_.get()),
      encoding_(&encoding),
      leaveOpen_(leaveOpen) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
  const int size = CheckBufferSize(bufferSize, DefaultBufferSize);
  if (!stream_->CanWrite()) throw ArgumentException(u"The stream cannot be written.", u"stream");
  encoder_ = encoding.GetEncoder();
  chars_.resize(static_cast<std::size_t>(size));
  bytes_.resize(static_cast<std::size_t>(encoding.GetMaxByteCount(size)));
  // Text appended to existing content gets no second byte-order mark.
  preambleWritten_ = stream_->CanSeek() && stream_->Position() > 0;
}

StreamWriter::~StreamWriter() { CloseFromDestructor(); }

// Text may still sit in the character buffer, so call Flush before writing to the returned stream
// directly.
Stream& StreamWriter::BaseStream() const {
  ThrowIfClosed();
  return *stream_;
}

void StreamWriter::SetAutoFlush(bool value) {
  ThrowIfClosed();
  autoFlush_ = value;
  if (value) FlushChars(false, true);
}

void StreamWriter::Write(char16_t value) {
  ThrowIfClosed();
  // A full buffer is emptied when the next character arrives, not when it fills: with a size of 4,
  // "abcd" stays buffered until a fifth unit comes.
  if (charLength_ == chars_.size()) FlushChars(false, false);
  chars_[charLength_++] = value;
  if (autoFlush_) FlushChars(false, true);
}

void StreamWriter::Write(std::u16string_view text) {
  ThrowIfClosed();
  // With a buffer of 4 holding 3 units, a text of 6 is copied as 1, 4 and 1, with a flush before
  // the second and third piece. Flushing a full buffer first means every round copies at least one
  // unit.
  while (!text.empty()) {
    if (charLength_ == chars_.size()) FlushChars(false, false);
    const std::size_t n = std::min(text.size(), chars_.size() - charLength_);
    std::memcpy(chars_.data() + charLength_, text.data(), n * sizeof(char16_t));
    charLength_ += n;
    text.remove_prefix(n);
  }
  if (autoFlush_) FlushChars(false, true);
}

void StreamWriter::WriteLine() { Write(std::u16string_view(NewLine())); }

void StreamWriter::Flush() {
  ThrowIfClosed();
  FlushChars(false, true);
}

// Runs even with an empty buffer, so closing a writer that wrote nothing still emits the preamble
// on a fresh stream. `flushEncoder` is true just for the final call from CloseCore; until then the
// encoder may carry state from one call to the next.
void StreamWriter::FlushChars(bool flushEncoder, bool flushStream) {
  if (!preambleWritten_) {
    preambleWritten_ = true;
    const auto preamble = encoding_->GetPreamble();
    if (!preamble.empty()) stream_->Write(preamble);
  }
  std::u16string_view rest(chars_.data(), charLength_);
  // The characters leave the buffer before the write: after a failure they are
  // reported lost rather than written twice.
  charLength_ = 0;
  // The byte buffer holds the most a full character buffer encodes to, so one pass
  // normally does; the loop only serves encoders that stop early.
  for (;;) {
    const ConvertResult result = encoder_->Convert(rest, bytes_, flushEncoder);
    if (result.BytesUsed > 0)
      stream_->Write(
          std::span<const std::uint8_t>(bytes_.data(), static_cast<std::size_t>(result.BytesUsed)));
    rest.remove_prefix(static_cast<std::size_t>(result.CharsUsed));
    // A pass that neither reads nor writes would repeat for ever, so it ends the loop as well.
    if (result.Completed || (result.BytesUsed == 0 && result.CharsUsed == 0)) break;
  }
  if (flushStream) stream_->Flush();
}

// A failed flush does not keep the owned stream from being closed. The first error is the one
// rethrown.
void StreamWriter::CloseCore() {
  std::exception_ptr error;
  try {
    FlushChars(true, true);
  } catch (...) {
    error = std::current_exception();
  }
  // Moving the pointer out gives up the writer's share on return, even when the stream is to be
  // left open.
  std::shared_ptr<Stream> owned = std::move(owned_);
  if (owned && !leaveOpen_) {
    try {
      owned->Close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// ----- StringWriter --------------------------------------------------------------------

StringWriter::StringWriter() : encoding_(&Encoding::Utf16LE()) {}

// Later writes append after the initial `text`. The encoding is kept by address and must outlive
// the writer; neither Write converts through it.
StringWriter::StringWriter(std::u16string text, const Encoding& encoding)
    : text_(std::move(text)), encoding_(&encoding) {}

StringWriter::~StringWriter() { CloseFromDestructor(); }

void StringWriter::Write(char16_t value) {
  ThrowIfClosed();
  text_.push_back(value);
}

void StringWriter::Write(std::u16string_view text) {
  ThrowIfClosed();
  text_.append(text);
}

}  // namespace Calvaron::Framework::IO
