#include <calvaron/foundation/errorreport.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/exceptions.h>

#include <climits>
#include <vector>

namespace Calvaron::Framework::IO {

EndianDataWriter::EndianDataWriter(const Conversion::EndianConverter& converter,
                                   std::shared_ptr<Stream> stream)
    : EndianDataWriter(converter, std::move(stream), Encoding::Default(), false) {}

EndianDataWriter::EndianDataWriter(const Conversion::EndianConverter& converter,
                                   std::shared_ptr<Stream> stream, const IO::Encoding& encoding,
                                   bool leaveOpen)
    : EndianDataWriter(converter, stream, stream.get(), encoding, leaveOpen) {}

EndianDataWriter::EndianDataWriter(const Conversion::EndianConverter& converter, Stream& stream)
    : EndianDataWriter(converter, nullptr, &stream, Encoding::Default(), true) {}

EndianDataWriter::EndianDataWriter(const Conversion::EndianConverter& converter, Stream& stream,
                                   const IO::Encoding& encoding)
    : EndianDataWriter(converter, nullptr, &stream, encoding, true) {}

EndianDataWriter::EndianDataWriter(const Conversion::EndianConverter& converter,
                                   std::shared_ptr<Stream> owned, Stream* stream,
                                   const IO::Encoding& encoding, bool leaveOpen)
    : converter_(&converter),
      owned_(std::move(owned)),
      stream_(stream),
      encoding_(&encoding),
      leaveOpen_(leaveOpen) {
  if (stream_ == nullptr) throw ArgumentNullException(u"stream");
  if (!stream_->CanWrite())
    throw ArgumentException(u"The stream cannot be written.", u"stream");
}

EndianDataWriter::~EndianDataWriter() {
  try {
    Close();
  } catch (const std::exception& error) {
    ErrorReport::Report(error);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

void EndianDataWriter::ThrowIfDisposed() const {
  if (disposed_) throw ObjectDisposedException(u"EndianDataWriter", u"The writer is closed.");
}

template <typename T>
void EndianDataWriter::WriteValue(T value, std::size_t width) {
  ThrowIfDisposed();
  converter_->CopyBytes(value, scratch_, 0);
  stream_->Write(std::span<const std::uint8_t>(scratch_).first(width));
}

void EndianDataWriter::Write(bool value) { WriteValue(value, 1); }

void EndianDataWriter::Write(std::uint8_t value) {
  ThrowIfDisposed();
  stream_->WriteByte(value);
}

void EndianDataWriter::Write(std::int8_t value) {
  ThrowIfDisposed();
  stream_->WriteByte(static_cast<std::uint8_t>(value));
}

void EndianDataWriter::Write(std::int16_t value) { WriteValue(value, 2); }
void EndianDataWriter::Write(std::uint16_t value) { WriteValue(value, 2); }
void EndianDataWriter::Write(std::int32_t value) { WriteValue(value, 4); }
void EndianDataWriter::Write(std::uint32_t value) { WriteValue(value, 4); }
void EndianDataWriter::Write(std::int64_t value) { WriteValue(value, 8); }
void EndianDataWriter::Write(std::uint64_t value) { WriteValue(value, 8); }
void EndianDataWriter::Write(float value) { WriteValue(value, 4); }
void EndianDataWriter::Write(double value) { WriteValue(value, 8); }

void EndianDataWriter::Write(const Decimal& value) {
  ThrowIfDisposed();
  converter_->CopyBytes(value, scratch_, 0);
  stream_->Write(std::span<const std::uint8_t>(scratch_));
}

void EndianDataWriter::Write(char16_t value) { WriteChars(std::span<const char16_t>(&value, 1)); }

void EndianDataWriter::Write(std::span<const std::uint8_t> bytes) {
  ThrowIfDisposed();
  stream_->Write(bytes);
}

void EndianDataWriter::Write(std::span<const std::uint8_t> bytes, int index, int count) {
  ThrowIfDisposed();
  stream_->Write(bytes, index, count);
}

void EndianDataWriter::WriteChars(std::span<const char16_t> chars) {
  ThrowIfDisposed();
  const std::vector<std::uint8_t> bytes =
      encoding_->GetBytes(std::u16string_view(chars.data(), chars.size()));
  stream_->Write(bytes);
}

void EndianDataWriter::Write(std::u16string_view text) {
  ThrowIfDisposed();
  const std::vector<std::uint8_t> bytes = encoding_->GetBytes(text);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    throw ArgumentOutOfRangeException(u"text", u"The encoded text is longer than INT_MAX bytes.");
  WriteCompactInt32(static_cast<int>(bytes.size()));
  stream_->Write(bytes);
}

void EndianDataWriter::Write(const char16_t* text) {
  if (text == nullptr) throw ArgumentNullException(u"text");
  Write(std::u16string_view(text));
}

void EndianDataWriter::WriteCompactInt32(int value) {
  if (value < 0)
    throw ArgumentOutOfRangeException(u"value", u"A compact integer cannot be negative.");
  ThrowIfDisposed();
  std::array<std::uint8_t, 5> bytes{};
  std::size_t count = 0;
  auto rest = static_cast<std::uint32_t>(value);
  while (rest >= 0x80) {
    bytes[count++] = static_cast<std::uint8_t>((rest & 0x7F) | 0x80);
    rest >>= 7;
  }
  bytes[count++] = static_cast<std::uint8_t>(rest);
  stream_->Write(std::span<const std::uint8_t>(bytes).first(count));
}

void EndianDataWriter::Flush() {
  ThrowIfDisposed();
  stream_->Flush();
}

void EndianDataWriter::Seek(int offset, SeekOrigin origin) {
  ThrowIfDisposed();
  stream_->Seek(offset, origin);
}

void EndianDataWriter::Close() {
  if (disposed_) return;
  disposed_ = true;
  // The stream is flushed and, when owned, closed even if the flush fails; the first
  // error then reaches the caller.
  std::exception_ptr error;
  try {
    if (stream_->CanWrite()) stream_->Flush();
  } catch (...) {
    error = std::current_exception();
  }
  if (owned_ && !leaveOpen_) {
    try {
      owned_->Close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

void EndianDataWriter::Dispose() { Close(); }

}  // namespace Calvaron::Framework::IO
