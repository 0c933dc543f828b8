/// @file
/// Leased work buffers: `IBuffer` and `IBufferManager`.
///
/// Code that reads or copies streams in chunks asks an `IBufferManager` for a buffer of
/// at least some size, uses its `Bytes()`, and hands it back by disposing it (or by
/// letting the last `std::shared_ptr` to it go). `CachingBufferManager`
/// (`<calvaron/io/cachingbuffermanager.h>`) is the pooling implementation.
///
/// @code
/// auto buffer = manager->GetBuffer(64 * 1024);
/// auto bytes = buffer->Bytes();                 // at least 64 KiB
/// int read = stream.Read(bytes.data(), 0, static_cast<int>(bytes.size()));
/// buffer->Dispose();                            // back to the pool
/// @endcode
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <cstdint>
#include <memory>
#include <span>

namespace Calvaron::Framework::IO {

/// A buffer request could not be met: the size is above the manager's maximum, or the
/// manager was told to refuse when no pooled buffer is free.
CALVARON_DECLARE_EXCEPTION(BufferAcquisitionException, Exception);

/// One lease of a byte array. The array is fixed for the lease's life and may be longer
/// than the size asked for. Disposing the lease hands the array back; a lease is
/// released exactly once, so further `Dispose()` calls do nothing, and destroying an
/// undisposed lease releases it too. A lease is not meant to be shared between threads
/// while in use; `Dispose()` itself may race with another `Dispose()` safely.
class CALVARON_API IBuffer : public IDisposable {
 public:
  /// The leased bytes. Raises `ObjectDisposedException` once the lease was disposed:
  /// the array may already belong to another holder then, and a span taken earlier must
  /// not be used after `Dispose()` either.
  virtual std::span<std::uint8_t> Bytes() = 0;
  /// The leased bytes, read-only. Errors as for the non-const form.
  virtual std::span<const std::uint8_t> Bytes() const = 0;
};

/// Lends out work buffers.
class CALVARON_API IBufferManager {
 public:
  virtual ~IBufferManager() = default;

  /// A buffer whose `Bytes()` holds at least `minimumSize` bytes; it belongs to the caller
  /// until disposed. Raises `ArgumentOutOfRangeException` for a negative size and
  /// `BufferAcquisitionException` for a request the manager cannot meet.
  [[nodiscard]] virtual std::shared_ptr<IBuffer> GetBuffer(int minimumSize) = 0;
};

}  // namespace Calvaron::Framework::IO
