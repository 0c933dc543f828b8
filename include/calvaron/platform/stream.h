/// @file
/// `Stream`: the byte stream of the library.
///
/// A stream reads and writes bytes at a 64-bit position. Reads may return fewer bytes
/// than asked for (a pipe, a decompressor); only a read that returns 0 means the end.
/// What a stream can do is told by `CanRead()`, `CanWrite()` and `CanSeek()`; an
/// operation it cannot do raises `NotSupportedException`, and every operation after
/// `Close()` raises `ObjectDisposedException`.
///
/// @code
/// auto file = std::make_shared<FileStream>(u"data.bin", FileMode::Open, FileAccess::Read);
/// std::vector<std::uint8_t> block(4096);
/// while (int n = file->Read(block)) Consume(std::span(block).first(n));
/// file->Close();  // reports errors; the destructor closes too but cannot report them
/// @endcode
///
/// Implementing a stream: override the capability queries and the protected `...Core`
/// hooks that the stream offers. The public functions check arguments, the closed state
/// and the capabilities before they call a hook, so a hook only does the work. A class
/// whose `CloseCore()` releases something calls `CloseFromDestructor()` in its own
/// destructor, because the base destructor cannot reach the derived hook any more.
///
/// Streams are used by one thread at a time.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <cstdint>
#include <span>

namespace Calvaron::Framework::IO {

/// The reference point of `Stream::Seek`.
enum class SeekOrigin {
  Begin = 0,    ///< from the start of the stream
  Current = 1,  ///< from the current position
  End = 2,      ///< from the end of the stream
};

/// Abstract byte stream. Not copyable; derived classes are made with `std::make_shared`
/// when they are shared (readers and writers hold streams through `std::shared_ptr`).
class CALVARON_API Stream : public Object, public IDisposable {
 public:
  /// The buffer size `CopyTo` uses when none is given.
  static constexpr int DefaultCopyBufferSize = 81920;

  /// The library's streams close themselves when destroyed and swallow any error of
  /// that close (a final flush that fails is lost); call `Close()` first to see it. A
  /// derived class does the same by calling `CloseFromDestructor()`.
  ~Stream() override;

  /// Whether the stream can be read; false after close.
  virtual bool CanRead() const = 0;
  /// Whether the stream can be written; false after close.
  virtual bool CanWrite() const = 0;
  /// Whether the stream supports `Seek`, `Position`, `Length` and `SetLength`; false
  /// after close.
  virtual bool CanSeek() const = 0;

  /// Reads up to `buffer.size()` bytes (at most `INT_MAX` in one call) and returns the
  /// number read. Fewer bytes than asked for is normal; 0 means the end of the stream
  /// (or an empty buffer). Raises ObjectDisposedException after close and
  /// NotSupportedException when the stream cannot be read.
  int Read(std::span<std::uint8_t> buffer);
  /// Reads up to `count` bytes into `buffer` from `offset` on. `offset` or `count`
  /// below 0 raises ArgumentOutOfRangeException, a range beyond the buffer
  /// ArgumentException; otherwise as `Read(span)`.
  int Read(std::span<std::uint8_t> buffer, int offset, int count);
  /// The next byte (0 to 255), or -1 at the end of the stream. Errors as `Read`.
  int ReadByte();

  /// Writes all of `bytes`. Raises ObjectDisposedException after close and
  /// NotSupportedException when the stream cannot be written; a stream that cannot
  /// take the bytes (full disk, fixed memory) raises its own error.
  void Write(std::span<const std::uint8_t> bytes);
  /// Writes `count` bytes of `bytes` from `offset` on; argument errors as `Read` with
  /// offset and count.
  void Write(std::span<const std::uint8_t> bytes, int offset, int count);
  /// Writes one byte. Errors as `Write`.
  void WriteByte(std::uint8_t value);

  /// Hands buffered data on to the underlying device or stream. Raises
  /// ObjectDisposedException after close.
  void Flush();

  /// Moves the position to `offset` from `origin` and returns the new position. A
  /// position beyond the end is allowed (writing there extends the stream); a position
  /// before the start raises IOException. An unknown origin raises ArgumentException,
  /// a target that does not fit 64 bits ArgumentOutOfRangeException. NotSupported when
  /// the stream cannot seek; ObjectDisposed after close.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
  /// The current position in bytes. NotSupported when the stream cannot seek.
  std::int64_t Position() const;
  /// Sets the position; a negative value raises ArgumentOutOfRangeException, otherwise
  /// as `Seek(value, SeekOrigin::Begin)`.
  void SetPosition(std::int64_t value);
  /// The length in bytes. NotSupported when the stream cannot seek.
  std::int64_t Length() const;
  /// Truncates or extends (with zero bytes) the stream. A negative value raises
  /// ArgumentOutOfRangeException; NotSupported unless the stream can both seek and be
  /// written. A position beyond the new end moves to the new end.
  void SetLength(std::int64_t value);

  /// Copies the rest of this stream, from its position to its end, into `destination`
  /// through a buffer of `bufferSize` bytes, and returns the number of bytes copied.
  /// `bufferSize` below 1 raises ArgumentOutOfRangeException, copying a stream into
  /// itself ArgumentException; either stream closed: ObjectDisposedException; this one
  /// not readable or the destination not writable: NotSupportedException.
  std::int64_t CopyTo(Stream& destination, int bufferSize = DefaultCopyBufferSize);

  /// Flushes what is pending and releases the stream's resources. A second call does
  /// nothing. When the final flush fails, the stream is closed all the same and the
  /// error propagates.
  void Close();
  /// The same as `Close()`.
  void Dispose() override;

 protected:
  Stream() = default;

  /// Reads into `buffer`, which is not empty and at most `INT_MAX` bytes; the stream is
  /// open and readable. Returns 0 only at the end.
  virtual int ReadCore(std::span<std::uint8_t> buffer);
  /// Writes all of `bytes` (not empty); the stream is open and writable.
  virtual void WriteCore(std::span<const std::uint8_t> bytes);
  /// One byte or -1; by default a one-byte `ReadCore`.
  virtual int ReadByteCore();
  /// One byte; by default a one-byte `WriteCore`.
  virtual void WriteByteCore(std::uint8_t value);
  /// Flushes; the stream is open. By default nothing.
  virtual void FlushCore();
  /// Seeks; the stream is open and seekable and `origin` is valid. Use
  /// `ResolveSeekTarget` for the checks of the target.
  virtual std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin);
  /// The position; the stream is open and seekable.
  virtual std::int64_t PositionCore() const;
  /// The length; the stream is open and seekable.
  virtual std::int64_t LengthCore() const;
  /// Sets the length (not negative); the stream is open, seekable and writable.
  virtual void SetLengthCore(std::int64_t value);
  /// Releases the stream's resources; called once, by the first `Close()`. The stream
  /// counts as closed already while this runs.
  virtual void CloseCore();

  /// Whether `Close()` has been called.
  bool IsClosed() const noexcept { return closed_; }
  /// Raises ObjectDisposedException when the stream is closed.
  void ThrowIfClosed() const;
  /// Closes the stream and swallows any error, for the destructors of derived classes.
  void CloseFromDestructor() noexcept;

  /// The absolute target of a seek from `offset` and `origin` given the current
  /// position and length: IOException when it lies before the start,
  /// ArgumentOutOfRangeException when it does not fit 64 bits.
  static std::int64_t ResolveSeekTarget(std::int64_t offset, SeekOrigin origin,
                                        std::int64_t position, std::int64_t length);
  /// Raises the NotSupportedException of a missing capability (`what` is "reading",
  /// "writing" or "seeking").
  [[noreturn]] static void ThrowNotSupported(const char16_t* what);

 private:
  bool closed_ = false;
};

}  // namespace Calvaron::Framework::IO
