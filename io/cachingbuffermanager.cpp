#include <calvaron/io/cachingbuffermanager.h>

#include <calvaron/platform/text.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace Calvaron::Framework::IO {

BufferAcquisitionException::BufferAcquisitionException()
    : Exception(u"The requested buffer could not be provided.") {}
BufferAcquisitionException::BufferAcquisitionException(std::u16string message,
                                                       std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner)) {}
BufferAcquisitionException::~BufferAcquisitionException() = default;

namespace Detail {

// One pooled byte array. Its state word is the only thing threads share: a take is a
// compare-exchange from Available to Lent, a give-back an exchange to Available (after
// the bytes are cleared, so the release/acquire pair hands clean bytes to the next
// holder). When the manager goes away first it marks each buffer Orphaned; whichever of
// the manager and the last holder sees the other's mark frees the buffer.
//
// Each buffer's bookkeeping has a cache line of its own, so threads that scan a band
// while others take and give back its buffers do not contend on neighbouring flags.
class alignas(64) CachedBuffer {
 public:
  CachedBuffer(int size, bool clearOnRelease)
      : bytes_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size))),
        size_(static_cast<std::size_t>(size)),
        clearOnRelease_(clearOnRelease) {}

  std::span<std::uint8_t> Bytes() noexcept { return {bytes_.get(), size_}; }

  bool TryTake() noexcept {
    if (state_.load(std::memory_order_relaxed) != Available) return false;
    int expected = Available;
    return state_.compare_exchange_strong(expected, Lent, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }

  // Undoes a take whose lease could not be made; the bytes were not touched.
  void Restore() noexcept { state_.store(Available, std::memory_order_release); }

  // The holder gives the buffer back; frees it when the manager is gone.
  void Release() noexcept {
    if (clearOnRelease_) std::memset(bytes_.get(), 0, size_);
    if (state_.exchange(Available, std::memory_order_acq_rel) == Orphaned) delete this;
  }

  // The manager lets go of the buffer; frees it unless a holder still has it.
  void Orphan() noexcept {
    if (state_.exchange(Orphaned, std::memory_order_acq_rel) == Available) delete this;
  }

  std::atomic<CachedBuffer*> next{nullptr};  // the band's next buffer, set once

 private:
  static constexpr int Lent = 0;  // created lent out
  static constexpr int Available = 1;
  static constexpr int Orphaned = 2;

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
  bool clearOnRelease_;
  std::atomic<int> state_{Lent};
};

// The buffers of one band in the order they were made. Readers walk the list without a
// lock; buffers are only ever appended, under the manager's lock.
struct BufferBand {
  std::atomic<CachedBuffer*> head{nullptr};
  CachedBuffer* tail = nullptr;  // under the lock
  int count = 0;                 // under the lock

  CachedBuffer* TakeAvailable() noexcept {
    for (CachedBuffer* buffer = head.load(std::memory_order_acquire); buffer != nullptr;
         buffer = buffer->next.load(std::memory_order_acquire)) {
      if (buffer->TryTake()) return buffer;
    }
    return nullptr;
  }

  void Append(CachedBuffer* buffer) noexcept {
    if (tail != nullptr) {
      tail->next.store(buffer, std::memory_order_release);
    } else {
      head.store(buffer, std::memory_order_release);
    }
    tail = buffer;
    ++count;
  }

  ~BufferBand() {
    CachedBuffer* buffer = head.load(std::memory_order_acquire);
    while (buffer != nullptr) {
      CachedBuffer* following = buffer->next.load(std::memory_order_acquire);
      buffer->Orphan();
      buffer = following;
    }
  }
};

namespace {

// Reports a given-back lease to `Bytes()` callers.
[[noreturn]] void ThrowReleased() {
  throw ObjectDisposedException(u"IBuffer",
                                u"The buffer was given back and may belong to another holder.");
}

// One lease of a pooled buffer. The buffer is shared by all its successive holders, so
// the once-only release is kept per lease: a holder that disposes twice can never give
// back the buffer while somebody else holds it.
class PooledLease final : public IBuffer {
 public:
  explicit PooledLease(CachedBuffer* buffer) noexcept : buffer_(buffer) {}
  ~PooledLease() override { Dispose(); }
  PooledLease(const PooledLease&) = delete;
  PooledLease& operator=(const PooledLease&) = delete;

  std::span<std::uint8_t> Bytes() override {
    if (released_.load(std::memory_order_relaxed)) ThrowReleased();
    return buffer_->Bytes();
  }
  std::span<const std::uint8_t> Bytes() const override {
    if (released_.load(std::memory_order_relaxed)) ThrowReleased();
    return buffer_->Bytes();
  }
  void Dispose() noexcept override {
    if (!released_.exchange(true, std::memory_order_acq_rel)) buffer_->Release();
  }

 private:
  CachedBuffer* buffer_;
  std::atomic<bool> released_{false};
};

// A buffer of exactly the requested size that belongs to no band.
class UncachedLease final : public IBuffer {
 public:
  UncachedLease(int size, bool clearOnRelease)
      : bytes_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size))),
        size_(static_cast<std::size_t>(size)),
        clearOnRelease_(clearOnRelease) {}
  ~UncachedLease() override { Dispose(); }
  UncachedLease(const UncachedLease&) = delete;
  UncachedLease& operator=(const UncachedLease&) = delete;

  std::span<std::uint8_t> Bytes() override {
    if (released_.load(std::memory_order_relaxed)) ThrowReleased();
    return {bytes_.get(), size_};
  }
  std::span<const std::uint8_t> Bytes() const override {
    if (released_.load(std::memory_order_relaxed)) ThrowReleased();
    return {bytes_.get(), size_};
  }
  // Clears the bytes (when asked to) so nothing of them lingers; they are freed with the
  // lease.
  void Dispose() noexcept override {
    if (!released_.exchange(true, std::memory_order_acq_rel) && clearOnRelease_) {
      std::memset(bytes_.get(), 0, size_);
    }
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
  bool clearOnRelease_;
  std::atomic<bool> released_{false};
};

std::shared_ptr<IBuffer> Lease(CachedBuffer* buffer) {
  try {
    return std::make_shared<PooledLease>(buffer);
  } catch (...) {
    buffer->Restore();
    throw;
  }
}

}  // namespace
}  // namespace Detail

// ---- Options ----

void CachingBufferManager::Options::SetBuffersPerBand(int value) {
  if (value < 1) {
    throw ArgumentOutOfRangeException(u"value", u"A band holds at least one buffer.");
  }
  buffersPerBand_ = value;
}

void CachingBufferManager::Options::SetMinimumBufferSize(int value) {
  if (value < 1) {
    throw ArgumentOutOfRangeException(u"value", u"The minimum buffer size must be at least 1.");
  }
  minimumBufferSize_ = value;
}

void CachingBufferManager::Options::SetGrowthFactor(double value) {
  if (std::isnan(value) || value < 1.25) {
    throw ArgumentOutOfRangeException(u"value", u"The growth factor must be at least 1.25.");
  }
  growthFactor_ = value;
}

void CachingBufferManager::Options::SetMaximumBufferSize(int value) {
  if (value <= 0) {
    throw ArgumentOutOfRangeException(u"value", u"The maximum buffer size must be positive.");
  }
  maximumBufferSize_ = value;
}

void CachingBufferManager::Options::SetUnavailableAction(BufferUnavailableAction value) {
  switch (value) {
    case BufferUnavailableAction::UseBigger:
    case BufferUnavailableAction::ReturnUncached:
    case BufferUnavailableAction::ThrowException:
      unavailableAction_ = value;
      return;
  }
  throw ArgumentOutOfRangeException(u"value", u"Unknown buffer-unavailable action.");
}

// ---- CachingBufferManager ----

CachingBufferManager::CachingBufferManager() : CachingBufferManager(Options()) {}

CachingBufferManager::CachingBufferManager(const Options& options)
    : options_(options.Clone()), lock_(u"CachingBufferManager", 5000) {
  const int minimum = options_.MinimumBufferSize();
  const int maximum = options_.MaximumBufferSize();
  if (maximum < minimum) {
    throw ArgumentException(u"The maximum buffer size must not be below the minimum buffer size.",
                            u"options");
  }
  // The sizes grow strictly (factor >= 1.25, rounded up) until they reach the maximum,
  // so there are at most a hundred or so bands and every one is known now.
  bandSizes_.push_back(minimum);
  while (bandSizes_.back() < maximum) {
    const double next =
        std::ceil(std::min(static_cast<double>(maximum),
                           static_cast<double>(bandSizes_.back()) * options_.GrowthFactor()));
    bandSizes_.push_back(static_cast<int>(next));  // at most `maximum`, so it fits
  }
  bands_ = std::make_unique<Detail::BufferBand[]>(bandSizes_.size());
}

CachingBufferManager::~CachingBufferManager() = default;

int CachingBufferManager::BandSize(int band) const {
  if (band < 0) throw ArgumentOutOfRangeException(u"band", u"The band index is negative.");
  const auto index = static_cast<std::size_t>(band);
  return index < bandSizes_.size() ? bandSizes_[index] : bandSizes_.back();
}

std::shared_ptr<IBuffer> CachingBufferManager::GetBuffer(int minimumSize) {
  if (minimumSize < 0) {
    throw ArgumentOutOfRangeException(u"minimumSize", u"The buffer size is negative.");
  }
  const int maximum = options_.MaximumBufferSize();
  if (minimumSize > maximum) {
    throw BufferAcquisitionException(u"A buffer of " + ToText(minimumSize) +
                                     u" bytes was requested; the largest this manager serves"
                                     u" is " +
                                     ToText(maximum) + u" bytes.");
  }
  auto band = static_cast<std::size_t>(
      std::lower_bound(bandSizes_.begin(), bandSizes_.end(), minimumSize) - bandSizes_.begin());
  for (;;) {
    if (Detail::CachedBuffer* buffer = TakeFromBand(band)) return Detail::Lease(buffer);
    switch (options_.UnavailableAction()) {
      case Options::BufferUnavailableAction::ThrowException:
        throw BufferAcquisitionException(u"Every buffer of " + ToText(bandSizes_[band]) +
                                         u" bytes is lent out.");
      case Options::BufferUnavailableAction::UseBigger:
        if (bandSizes_[band] != maximum) {
          ++band;
          continue;
        }
        break;
      case Options::BufferUnavailableAction::ReturnUncached:
        break;
    }
    return std::make_shared<Detail::UncachedLease>(minimumSize, options_.ClearOnRelease());
  }
}

Detail::CachedBuffer* CachingBufferManager::TakeFromBand(std::size_t band) {
  Detail::BufferBand& slots = bands_[band];
  if (Detail::CachedBuffer* buffer = slots.TakeAvailable()) return buffer;
  Threading::LockHolder holder = lock_.Lock();
  // A buffer may have come back since the scan; growing is for full bands only.
  if (Detail::CachedBuffer* buffer = slots.TakeAvailable()) return buffer;
  if (slots.count >= options_.BuffersPerBand()) return nullptr;
  // Made lent out; if the allocation fails the band is unchanged.
  auto* buffer = new Detail::CachedBuffer(bandSizes_[band], options_.ClearOnRelease());
  slots.Append(buffer);
  return buffer;
}

}  // namespace Calvaron::Framework::IO
