/// @file
/// `CachingBufferManager`: a thread-safe pool of reusable byte arrays.
///
/// Buffers are kept in size bands of geometrically growing sizes (with the default
/// options 1024, 2048, 4096, ... bytes); a request is served from the smallest band
/// whose size is at least the size asked for, so the array may be longer than asked.
/// Each band keeps at most `BuffersPerBand()` buffers; when all of them are lent out,
/// `UnavailableAction()` decides between a larger band, a one-off uncached buffer and an
/// error. A returned buffer is zeroed first unless `ClearOnRelease()` is off.
///
/// @code
/// auto manager = std::make_shared<CachingBufferManager>();
/// {
///   auto buffer = manager->GetBuffer(3000);   // a 4096-byte array
///   std::span<std::uint8_t> bytes = buffer->Bytes();
///   ...
///   buffer->Dispose();                        // zeroed and pooled again
/// }
/// auto again = manager->GetBuffer(4000);      // the same array, no allocation
/// @endcode
///
/// Pooled arrays are never freed while the manager lives; a buffer still leased when
/// the manager is destroyed stays valid and is freed with its lease.
#pragma once

#include <calvaron/io/buffer.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/threading/locks.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Calvaron::Framework::IO {

namespace Detail {
class CachedBuffer;
struct BufferBand;
}  // namespace Detail

/// The pooling `IBufferManager`. Made with `std::make_shared`; not copyable.
///
/// Thread safety: `GetBuffer` may be called from any number of threads at once. A
/// buffer is taken by one atomic compare-exchange of its available flag, so it is never
/// handed to two holders, and giving it back is one atomic exchange; neither waits for a
/// lock.
/// Adding a buffer to a band happens under one `Threading::TimedLock` (timeout 5000 ms),
/// which rescans the band first, so a band never grows while it has a free buffer. In
/// the steady state a request costs a scan of at most `BuffersPerBand()` buffers per
/// band visited and one small allocation for the lease; arrays are allocated only while
/// a band still has room, or for uncached buffers.
class CALVARON_API CachingBufferManager final : public Object, public IBufferManager {
 public:
  /// The settings of a manager. A plain value: the manager copies it at construction, so
  /// later changes to an `Options` object never reach a manager built from it. Each
  /// setter raises `ArgumentOutOfRangeException` for a value it rejects and then keeps
  /// the previous value.
  class CALVARON_API Options final {
   public:
    /// What `GetBuffer` does when every buffer of the band it looks at is lent out.
    enum class BufferUnavailableAction : std::int32_t {
      /// Look in the next larger band; when the band of `MaximumBufferSize()` is full too,
      /// return an uncached buffer.
      UseBigger = 0,
      /// Return an uncached buffer of exactly the requested size at once.
      ReturnUncached = 1,
      /// Raise `BufferAcquisitionException`.
      ThrowException = 2,
    };

    /// The defaults: 16 buffers per band, bands from 1024 bytes growing by 2.0 up to
    /// `INT_MAX`, clearing on release, `ReturnUncached`.
    Options() = default;

    /// A member-wise copy (the same as copying the value).
    Options Clone() const { return *this; }

    /// How many buffers one band keeps at most (default 16).
    int BuffersPerBand() const noexcept { return buffersPerBand_; }
    /// Rejects values below 1.
    void SetBuffersPerBand(int value);

    /// The size of band 0, in bytes (default 1024).
    int MinimumBufferSize() const noexcept { return minimumBufferSize_; }
    /// Rejects values below 1.
    void SetMinimumBufferSize(int value);

    /// Whether a buffer's bytes are set to 0 when it is given back (default true).
    bool ClearOnRelease() const noexcept { return clearOnRelease_; }
    /// Accepts either value.
    void SetClearOnRelease(bool value) noexcept { clearOnRelease_ = value; }

    /// The factor from one band's size to the next (default 2.0); each size is rounded
    /// up to a whole byte.
    double GrowthFactor() const noexcept { return growthFactor_; }
    /// Rejects values below 1.25 and NaN.
    void SetGrowthFactor(double value);

    /// The largest size served, and the size of the last band (default `INT_MAX`).
    int MaximumBufferSize() const noexcept { return maximumBufferSize_; }
    /// Rejects 0 and negative values.
    void SetMaximumBufferSize(int value);

    /// What to do when a band is fully lent out (default `ReturnUncached`).
    BufferUnavailableAction UnavailableAction() const noexcept { return unavailableAction_; }
    /// Rejects values that are not one of the three enumerators.
    void SetUnavailableAction(BufferUnavailableAction value);

   private:
    int buffersPerBand_ = 16;
    int minimumBufferSize_ = 1024;
    bool clearOnRelease_ = true;
    double growthFactor_ = 2.0;
    int maximumBufferSize_ = 2147483647;
    BufferUnavailableAction unavailableAction_ = BufferUnavailableAction::ReturnUncached;
  };

  /// A manager with the default `Options`.
  CachingBufferManager();
  /// A manager with a copy of `options`. Raises `ArgumentException` when
  /// `MaximumBufferSize()` is below `MinimumBufferSize()`.
  explicit CachingBufferManager(const Options& options);
  ~CachingBufferManager() override;

  /// A buffer of at least `minimumSize` bytes, owned by the caller until disposed (see
  /// `IBuffer`). Raises `ArgumentOutOfRangeException` for a negative size,
  /// `BufferAcquisitionException` for a size above `MaximumBufferSize()` or, under
  /// `ThrowException`, when the band is fully lent out (nothing is allocated then), and
  /// `Threading::LockTimeoutException` when a band must grow and the pool's lock is not
  /// had within 5000 ms (the pool is unchanged then). An allocation failure propagates
  /// and leaves the pool as it was.
  [[nodiscard]] std::shared_ptr<IBuffer> GetBuffer(int minimumSize) override;

  /// The size of band `band` (0 is `MinimumBufferSize()`); the last band has
  /// `MaximumBufferSize()`, and indexes past it give that size too. Raises
  /// `ArgumentOutOfRangeException` for a negative index.
  int BandSize(int band) const;

 private:
  // A buffer of band `band` taken for the caller, or null when every buffer of the band
  // is lent out and the band is full.
  Detail::CachedBuffer* TakeFromBand(std::size_t band);

  Options options_;
  std::vector<int> bandSizes_;  // every distinct band size, the last one the maximum
  std::unique_ptr<Detail::BufferBand[]> bands_;  // one per band size; grown under lock_
  Threading::TimedLock lock_;
};

}  // namespace Calvaron::Framework::IO
