/// @file
/// Stream adapters that put a second face on an existing stream: `ProgressStream` and
/// `PercentProgressStream` report the bytes that move through them, `NonClosingStream`
/// shields a stream from code that closes what it is given, and `WriteAll` writes a
/// whole array.
///
/// None of the adapters closes the stream it wraps. Given a `Stream&` they borrow it (it
/// must outlive them); given a `std::shared_ptr<Stream>` they keep it alive, but still
/// leave it open when they close.
///
/// @code
/// FileStream file(u"big.bin", FileMode::Open, FileAccess::Read);
/// PercentProgressStream progress(file);
/// progress.PercentChanged.Subscribe([](Object*, int& percent) { ShowPercent(percent); });
/// StreamOperations::Copy(progress, destination);
/// @endcode
#pragma once

#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/value.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>

namespace Calvaron::Framework::IO {

/// The direction of a transfer reported by `ProgressStream`.
enum class IOOperationType {
  Read = 0,
  Write = 1,
};

/// One progress report: `Count` bytes moved in direction `Operation`, ending at stream
/// position `Position`. Immutable.
class CALVARON_API StreamProgressEventArgs : public EventArgs {
 public:
  StreamProgressEventArgs(IOOperationType operation, std::int64_t position, int count) noexcept
      : operation_(operation), position_(position), count_(count) {}
  ~StreamProgressEventArgs() override;

  /// Whether the bytes were read or written.
  IOOperationType Operation() const noexcept { return operation_; }
  /// The stream position just after the reported bytes.
  std::int64_t Position() const noexcept { return position_; }
  /// The number of bytes reported.
  int Count() const noexcept { return count_; }

 private:
  IOOperationType operation_;
  std::int64_t position_;
  int count_;
};

/// Moves data through an inner stream in blocks of a fixed size and reports the bytes
/// moved, a whole block at a time, through `Progress`.
///
/// Reporting: bytes are counted per direction; a block is reported once more than a
/// block is pending in that direction, and the bytes still pending in one direction are
/// reported (in one event) when data next moves in the other. Nothing reports what is
/// pending when the stream ends or closes. Events are raised on the thread that reads or
/// writes, after the bytes have moved.
///
/// Positions: the wrapper counts the bytes it moves, so it needs no position from a
/// stream that cannot seek (a download); over a seekable stream an event's position is
/// the inner stream's position.
///
/// Capabilities, `Flush`, `Seek`, `Position`, `Length` and `SetLength` pass to the inner
/// stream. Closing the wrapper leaves the inner stream open.
///
/// Threads: one thread reads or writes at a time; `Abort` and the event subscriptions
/// are safe from any thread.
class CALVARON_API ProgressStream : public Stream {
 public:
  /// The block size used when none is given.
  static constexpr int DefaultBlockSize = 65536;

  /// Wraps a borrowed `stream`, which must outlive the wrapper. `blockSize` below 1
  /// raises ArgumentOutOfRangeException.
  explicit ProgressStream(Stream& stream, int blockSize = DefaultBlockSize);
  /// Wraps `stream` and keeps it alive (without ever closing it). A null stream raises
  /// ArgumentNullException; `blockSize` as above.
  explicit ProgressStream(std::shared_ptr<Stream> stream, int blockSize = DefaultBlockSize);
  ~ProgressStream() override;

  /// Raised for each report, with the wrapper as sender.
  Event<StreamProgressEventArgs> Progress;

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  /// The block size.
  int BlockSize() const noexcept { return blockSize_; }
  /// The inner stream.
  Stream& BaseStream() const noexcept { return *stream_; }

  /// Makes every later `Read` and `Write` raise IOException whose inner error is
  /// `error`; a later call replaces the error. A null `error` raises ArgumentNullException.
  /// Safe to call from another thread while a transfer runs: the transfer fails at its
  /// next `Read` or `Write` call.
  void Abort(std::exception_ptr error);
  /// Whether `Abort` was called.
  bool IsAborted() const noexcept { return aborted_.load(std::memory_order_acquire); }

  /// Caller data, not interpreted.
  const Value& Tag() const noexcept { return tag_; }
  /// Sets `Tag`.
  void SetTag(Value value) { tag_ = std::move(value); }

 protected:
  /// Raises `Progress` with this wrapper as sender. Derived classes extend it.
  virtual void OnProgress(StreamProgressEventArgs& e);

  /// Reads pieces of at most a block until the request is met or the inner stream ends.
  int ReadCore(std::span<std::uint8_t> buffer) override;
  /// Writes pieces of at most a block.
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  void FlushCore() override;
  std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t PositionCore() const override;
  std::int64_t LengthCore() const override;
  void SetLengthCore(std::int64_t value) override;

 private:
  void ThrowIfAborted() const;
  void Account(IOOperationType operation, int count);
  std::int64_t CurrentPosition() const;

  std::shared_ptr<Stream> owned_;
  Stream* stream_;
  int blockSize_;
  std::int64_t unreportedRead_ = 0;
  std::int64_t unreportedWritten_ = 0;
  std::int64_t moved_ = 0;  // the position as counted by the wrapper
  std::atomic<bool> aborted_{false};
  mutable std::mutex abortLock_;
  std::exception_ptr abortError_;
  Value tag_;
};

/// A `ProgressStream` (default block size) that also reports the share of the stream's
/// length moved so far, reads and writes together.
class CALVARON_API PercentProgressStream : public ProgressStream {
 public:
  /// Wraps a borrowed `stream`.
  explicit PercentProgressStream(Stream& stream);
  /// Wraps `stream`, keeping it alive without closing it; null raises
  /// ArgumentNullException.
  explicit PercentProgressStream(std::shared_ptr<Stream> stream);
  ~PercentProgressStream() override;

  /// Raised after each `Progress` report with 100 × (bytes reported) ÷ (the inner
  /// stream's length), truncated and limited to 0 to 100. The length is read at each
  /// report (so the inner stream must be seekable); a length of 0 raises
  /// DivideByZeroException. Nothing is computed while no handler is subscribed.
  Event<int> PercentChanged;

  /// All bytes reported so far.
  std::int64_t TotalReported() const noexcept { return total_; }

 protected:
  void OnProgress(StreamProgressEventArgs& e) override;

 private:
  std::int64_t total_ = 0;
};

/// Hands a stream to code that closes what it is given: every operation passes to the
/// inner stream until the wrapper is closed; closing flushes the inner stream and marks
/// the wrapper closed, never closing the inner stream. After that the capability queries
/// answer false and every other operation raises ObjectDisposedException (an
/// InvalidOperationException).
class CALVARON_API NonClosingStream : public Stream {
 public:
  /// Wraps a borrowed `stream`.
  explicit NonClosingStream(Stream& stream);
  /// Wraps `stream`, keeping it alive; null raises ArgumentNullException.
  explicit NonClosingStream(std::shared_ptr<Stream> stream);
  /// Closes the wrapper (flushing the inner stream; errors are swallowed).
  ~NonClosingStream() override;

  /// The inner stream (also after close).
  Stream& BaseStream() const noexcept { return *stream_; }

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override;
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  int ReadByteCore() override;
  void WriteByteCore(std::uint8_t value) override;
  void FlushCore() override;
  std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t PositionCore() const override;
  std::int64_t LengthCore() const override;
  void SetLengthCore(std::int64_t value) override;
  /// Flushes the inner stream; it stays open.
  void CloseCore() override;

 private:
  std::shared_ptr<Stream> owned_;
  Stream* stream_;
};

/// Writes all of `bytes` to `stream` at its current position. Errors of the stream pass.
CALVARON_API void WriteAll(Stream& stream, std::span<const std::uint8_t> bytes);

}  // namespace Calvaron::Framework::IO
