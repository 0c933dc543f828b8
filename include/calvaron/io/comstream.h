/// @file
/// The structured-storage stream interface and the two bridges between it and `Stream`.
///
/// `IStream` has the methods, seek origins and flags of the structured-storage stream
/// of component software (without its reference counting: an `IStream` lives as long as
/// its owner keeps it). A failure is an exception, `ComException`, carrying the 32-bit
/// result code; the adapters here raise only `STG_E_INVALIDFUNCTION` themselves.
///
/// - `ComStreamAdapter` presents a `Stream` as an `IStream`.
/// - `ComStreamWrapper` presents an `IStream` as a `Stream`.
///
/// @code
/// MemoryStream memory;
/// ComStreamAdapter com(memory);                 // Stream -> IStream
/// std::int64_t at = 0;
/// com.Seek(20, IStream::SeekSet, &at);          // remembered, not applied yet
/// ComStreamWrapper back(com);                   // IStream -> Stream
/// back.Write(bytes);                            // lands at 20
/// @endcode
///
/// Used by one thread at a time.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/stream.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Calvaron::Framework::IO {

/// The result code of a storage call that the object does not support or whose
/// arguments it cannot use.
inline constexpr std::uint32_t STG_E_INVALIDFUNCTION = 0x80030001u;

/// A failure of an `IStream` call, with its result code.
class CALVARON_API ComException : public SystemException {
 public:
  /// An error with `errorCode` and a message that shows it.
  explicit ComException(std::uint32_t errorCode);
  /// An error with `errorCode` and `message`.
  ComException(std::uint32_t errorCode, std::u16string message);
  ~ComException() override;
  ComException(const ComException&) = default;
  ComException& operator=(const ComException&) = default;

  /// The result code (for example `STG_E_INVALIDFUNCTION`).
  std::uint32_t ErrorCode() const noexcept { return errorCode_; }

 private:
  std::uint32_t errorCode_;
};

/// The description of a stream that `IStream::Stat` fills in. Times are file times
/// (100-ns intervals since 1601-01-01 UTC); a member the stream does not know stays 0.
struct STATSTG {
  std::u16string pwcsName;             ///< the name, unless `Stat` was asked for none
  std::uint32_t type = 0;              ///< the kind of storage object (2 = stream)
  std::uint64_t cbSize = 0;            ///< the size in bytes
  std::uint64_t mtime = 0;             ///< last modification
  std::uint64_t ctime = 0;             ///< creation
  std::uint64_t atime = 0;             ///< last access
  std::uint32_t grfMode = 0;           ///< the access mode it was opened with
  std::uint32_t grfLocksSupported = 0; ///< the region lock kinds supported
  Guid clsid;                          ///< the class identifier of a storage object
  std::uint32_t grfStateBits = 0;      ///< state bits of a storage object
  std::uint32_t reserved = 0;          ///< unused
};

/// A byte stream of structured storage. Every out-argument may be null; it is written
/// only when present. Errors: `ComException` with the result code of the failure (an
/// implementation may also let the errors of what it wraps pass).
class CALVARON_API IStream {
 public:
  /// Seek origins.
  static constexpr int SeekSet = 0;
  static constexpr int SeekCur = 1;
  static constexpr int SeekEnd = 2;
  /// `Stat` flags: with the name, or without it.
  static constexpr int StatFlagDefault = 0;
  static constexpr int StatFlagNoName = 1;

  virtual ~IStream() = default;

  /// Reads up to `count` bytes into the start of `buffer` (`count` not above its size).
  virtual void Read(std::span<std::uint8_t> buffer, int count, int* bytesRead) = 0;
  /// Writes `count` bytes from the start of `buffer`.
  virtual void Write(std::span<const std::uint8_t> buffer, int count, int* bytesWritten) = 0;
  /// Moves by `move` from `origin` (`SeekSet`, `SeekCur`, `SeekEnd`).
  virtual void Seek(std::int64_t move, int origin, std::int64_t* newPosition) = 0;
  /// Sets the size.
  virtual void SetSize(std::int64_t size) = 0;
  /// Copies `count` bytes from the current position to `destination`.
  virtual void CopyTo(IStream& destination, std::int64_t count, std::int64_t* bytesRead,
                      std::int64_t* bytesWritten) = 0;
  /// Makes written data durable.
  virtual void Commit(int flags) = 0;
  /// Discards changes since the last commit.
  virtual void Revert() = 0;
  /// Locks a byte range.
  virtual void LockRegion(std::int64_t offset, std::int64_t count, int lockType) = 0;
  /// Unlocks a byte range.
  virtual void UnlockRegion(std::int64_t offset, std::int64_t count, int lockType) = 0;
  /// Describes the stream.
  virtual void Stat(STATSTG* statistics, int flags) = 0;
  /// A second stream over the same bytes with its own position.
  virtual void Clone(std::unique_ptr<IStream>* clone) = 0;
};

/// Presents a `Stream` as an `IStream`. A seek beyond the end of a writable stream is
/// remembered and applied when data next moves: a write there lengthens the stream (the
/// gap is zero bytes), a read there finds the end and leaves the length alone.
///
/// `Read` fills the request until it is complete or the stream ends, so a short count
/// always means the end. `Revert`, `LockRegion`, `UnlockRegion` and `Clone` raise
/// `ComException(STG_E_INVALIDFUNCTION)`; so do an unknown seek origin and a seek target
/// before the start or beyond 64 bits. Other errors of the stream pass unchanged.
class CALVARON_API ComStreamAdapter final : public IStream {
 public:
  /// Adapts a borrowed `stream`, which must outlive the adapter.
  explicit ComStreamAdapter(Stream& stream);
  /// Adapts `stream`, keeping it alive (it is never closed by the adapter). Null raises
  /// ArgumentNullException.
  explicit ComStreamAdapter(std::shared_ptr<Stream> stream);
  ~ComStreamAdapter() override;

  /// `count` below 0 or above the buffer raises ArgumentOutOfRangeException.
  void Read(std::span<std::uint8_t> buffer, int count, int* bytesRead) override;
  /// Writes all `count` bytes; `count` as for `Read`.
  void Write(std::span<const std::uint8_t> buffer, int count, int* bytesWritten) override;
  void Seek(std::int64_t move, int origin, std::int64_t* newPosition) override;
  /// Sets the stream's length.
  void SetSize(std::int64_t size) override;
  /// Copies through a 4 KiB buffer until `count` bytes moved or the stream ends; a
  /// destination that takes fewer bytes than given raises IOException. A negative count
  /// raises ArgumentOutOfRangeException.
  void CopyTo(IStream& destination, std::int64_t count, std::int64_t* bytesRead,
              std::int64_t* bytesWritten) override;
  /// Flushes the stream.
  void Commit(int flags) override;
  void Revert() override;
  void LockRegion(std::int64_t offset, std::int64_t count, int lockType) override;
  void UnlockRegion(std::int64_t offset, std::int64_t count, int lockType) override;
  /// A zeroed description whose `cbSize` is the stream's length.
  void Stat(STATSTG* statistics, int flags) override;
  /// Sets `*clone` to null and raises `ComException(STG_E_INVALIDFUNCTION)`.
  void Clone(std::unique_ptr<IStream>* clone) override;

  /// The adapted stream.
  Stream& BaseStream() const noexcept { return *stream_; }

 private:
  void ApplyPendingPosition(bool extend);

  std::shared_ptr<Stream> owned_;
  Stream* stream_;
  std::int64_t pending_ = -1;  // a seek target beyond the end, not applied yet
};

/// Presents an `IStream` as a `Stream`. The wrapper claims every capability (an
/// `IStream` cannot tell); what the `IStream` refuses raises its `ComException`.
/// `Position` is a seek of 0 from the current position. A write that the `IStream`
/// takes only in part raises IOException. Closing the wrapper leaves the `IStream`
/// alone.
class CALVARON_API ComStreamWrapper : public Stream {
 public:
  /// Wraps a borrowed `stream`, which must outlive the wrapper.
  explicit ComStreamWrapper(IStream& stream);
  /// Wraps `stream`, keeping it alive. Null raises ArgumentNullException.
  explicit ComStreamWrapper(std::shared_ptr<IStream> stream);
  ~ComStreamWrapper() override;

  /// True until closed.
  bool CanRead() const override;
  /// True until closed.
  bool CanWrite() const override;
  /// True until closed.
  bool CanSeek() const override;

  using Stream::Read;
  using Stream::Write;
  /// As `Stream::Read`, except that an `offset` other than 0 raises
  /// NotImplementedException: the interface reads into the start of a buffer. (Called
  /// through a `Stream&`, the base form reads the subrange instead.)
  int Read(std::span<std::uint8_t> buffer, int offset, int count);
  /// As `Stream::Write`, except that an `offset` other than 0 raises
  /// NotImplementedException.
  void Write(std::span<const std::uint8_t> bytes, int offset, int count);

  /// The wrapped interface.
  IStream& BaseStream() const noexcept { return *stream_; }

 protected:
  int ReadCore(std::span<std::uint8_t> buffer) override;
  void WriteCore(std::span<const std::uint8_t> bytes) override;
  /// `Commit(0)`.
  void FlushCore() override;
  std::int64_t SeekCore(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t PositionCore() const override;
  /// `Stat` without the name: `cbSize`.
  std::int64_t LengthCore() const override;
  void SetLengthCore(std::int64_t value) override;

 private:
  std::shared_ptr<IStream> owned_;
  IStream* stream_;
};

}  // namespace Calvaron::Framework::IO
