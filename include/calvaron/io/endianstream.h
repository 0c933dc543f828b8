/// @file
/// `Detail::EndianStreamBase`: what `EndianDataReader` and `EndianDataWriter` share: the
/// converter, the encoding and the stream they use, whether they own it, and whether they
/// are closed. Include the reader's or the writer's header, not this one.
#pragma once

#include <calvaron/io/endianconverter.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>

#include <memory>
#include <utility>

namespace Calvaron::Framework::IO {

/// Which way an endian reader or writer uses its stream.
enum class StreamUse { Read, Write };

namespace Detail {

/// The stream binding of the endian reader (`Use` = `Read`) and writer (`Write`). A
/// stream given as `std::shared_ptr` is owned: closing closes it (unless `leaveOpen`); a
/// stream given by reference is borrowed and must outlive the reader or writer.
template <StreamUse Use>
class CALVARON_API EndianStreamBase : public IDisposable {
 public:
  /// Uses `stream` with UTF-8. A null stream raises `ArgumentNullException`; a stream
  /// that cannot be read (for a reader) or written (for a writer) `ArgumentException`
  /// (parameter "stream").
  EndianStreamBase(const Conversion::EndianConverter& converter, std::shared_ptr<Stream> stream)
      : EndianStreamBase(converter, stream, stream.get(), IO::Encoding::Default(), false) {}
  /// Uses `stream` with `encoding`, which must outlive the reader or writer (the
  /// library's encodings do). Errors as above.
  EndianStreamBase(const Conversion::EndianConverter& converter, std::shared_ptr<Stream> stream,
                   const IO::Encoding& encoding, bool leaveOpen = false)
      : EndianStreamBase(converter, stream, stream.get(), encoding, leaveOpen) {}
  /// Uses a borrowed stream with UTF-8. Errors as above.
  EndianStreamBase(const Conversion::EndianConverter& converter, Stream& stream)
      : EndianStreamBase(converter, nullptr, &stream, IO::Encoding::Default(), true) {}
  /// Uses a borrowed stream with `encoding`. Errors as above.
  EndianStreamBase(const Conversion::EndianConverter& converter, Stream& stream,
                   const IO::Encoding& encoding)
      : EndianStreamBase(converter, nullptr, &stream, encoding, true) {}
  EndianStreamBase(const EndianStreamBase&) = delete;
  EndianStreamBase& operator=(const EndianStreamBase&) = delete;

  /// The converter of multi-byte values.
  const Conversion::EndianConverter& Converter() const noexcept { return *converter_; }
  /// The encoding of characters and texts.
  const IO::Encoding& Encoding() const noexcept { return *encoding_; }
  /// The stream read or written (also after closing).
  Stream& BaseStream() const noexcept { return *stream_; }
  /// Moves the stream's position; errors of the stream pass. Raises
  /// `ObjectDisposedException` once closed.
  void Seek(int offset, SeekOrigin origin) {
    ThrowIfDisposed();
    stream_->Seek(offset, origin);
  }

 protected:
  ~EndianStreamBase() override = default;

  void ThrowIfDisposed() const {
    if (disposed_) [[unlikely]]
      ThrowDisposed();
  }
  [[noreturn]] static void ThrowDisposed() {
    if constexpr (Use == StreamUse::Read)
      throw ObjectDisposedException(u"EndianDataReader", u"The reader is closed.");
    else
      throw ObjectDisposedException(u"EndianDataWriter", u"The writer is closed.");
  }
  /// Marks the reader or writer closed; false when it already was.
  bool MarkClosed() noexcept { return !std::exchange(disposed_, true); }
  /// The stream to close on closing: the owned one, unless it is left open.
  Stream* StreamToClose() const noexcept { return owned_ && !leaveOpen_ ? owned_.get() : nullptr; }

  const Conversion::EndianConverter* converter_;
  Stream* stream_;
  const IO::Encoding* encoding_;

 private:
  EndianStreamBase(const Conversion::EndianConverter& converter, std::shared_ptr<Stream> owned,
                   Stream* stream, const IO::Encoding& encoding, bool leaveOpen)
      : converter_(&converter),
        stream_(stream),
        encoding_(&encoding),
        owned_(std::move(owned)),
        leaveOpen_(leaveOpen) {
    if (stream_ == nullptr) throw ArgumentNullException(u"stream");
    if constexpr (Use == StreamUse::Read) {
      if (!stream_->CanRead()) throw ArgumentException(u"The stream cannot be read.", u"stream");
    } else {
      if (!stream_->CanWrite())
        throw ArgumentException(u"The stream cannot be written.", u"stream");
    }
  }

  std::shared_ptr<Stream> owned_;
  bool leaveOpen_;
  bool disposed_ = false;
};

}  // namespace Detail
}  // namespace Calvaron::Framework::IO
