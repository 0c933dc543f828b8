#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Calvaron::Framework {

EventArgs::~EventArgs() = default;

EventArgs& EventArgs::Empty() noexcept {
  static EventArgs empty;
  return empty;
}

namespace Detail {

constinit thread_local RaiseThreadState currentRaiseState{};

namespace {

// The threads whose raise state writers read. Never destroyed: threads may still raise
// events while static objects are being destroyed.
struct RaiseRegistry {
  std::mutex mutex;
  std::vector<RaiseThreadState*> threads;  // guarded by mutex
  std::atomic<std::size_t> count{0};       // threads.size(), readable without the lock
};

RaiseRegistry& Registry() noexcept {
  static auto* registry = new RaiseRegistry();
  return *registry;
}

#if defined(__linux__)
long Membarrier(int command) noexcept { return ::syscall(SYS_membarrier, command, 0, 0); }
#endif

// Whether the process-wide barrier is available; registers the process for it once.
bool HeavyBarrierAvailable() noexcept {
#if defined(__linux__)
  static const bool available = [] {
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return available;
#else
  return false;
#endif
}

// Makes every running thread of the process pass a full memory barrier.
void HeavyBarrier() noexcept {
#if defined(__linux__)
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
#endif
  // Unreachable once registration succeeded; stay safe anyway.
  std::abort();
}

// Takes the thread out of the registry when it ends; later raises on it are counted.
struct RaiseThreadExit {
  RaiseThreadExit() noexcept = default;
  RaiseThreadExit(const RaiseThreadExit&) = delete;
  RaiseThreadExit& operator=(const RaiseThreadExit&) = delete;
  ~RaiseThreadExit() {
    RaiseRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    auto& threads = registry.threads;
    threads.erase(std::remove(threads.begin(), threads.end(), &currentRaiseState), threads.end());
    registry.count.store(threads.size(), std::memory_order_seq_cst);
    currentRaiseState.mode = -1;
  }
};

bool AnySlotHolds(const RaiseRegistry& registry, const void* event) noexcept {
  for (const RaiseThreadState* thread : registry.threads) {
    for (const auto& slot : thread->slots) {
      if (slot.load(std::memory_order_acquire) == event) return true;
    }
  }
  return false;
}

}  // namespace

void AnnounceRaiseThread() noexcept {
  RaiseThreadState& state = currentRaiseState;
  if (state.mode != 0) return;
  if (!HeavyBarrierAvailable()) {
    state.mode = -1;
    return;
  }
  try {
    thread_local RaiseThreadExit exitHook;
    static_cast<void>(exitHook);
    RaiseRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    registry.threads.push_back(&state);
    registry.count.store(registry.threads.size(), std::memory_order_seq_cst);
    state.mode = 1;
  } catch (...) {
    state.mode = -1;  // out of memory: this thread's raises are counted
  }
}

namespace {

bool OwnSlotHolds(const void* event) noexcept {
  for (const auto& slot : currentRaiseState.slots) {
    if (slot.load(std::memory_order_relaxed) == event) return true;
  }
  return false;
}

// Whether no thread but the caller's has announced itself. A thread announcing itself
// after this check reads every list published before it: the count is stored, and the
// list read, with sequentially consistent operations.
bool OnlyCallerAnnounced(const RaiseRegistry& registry) noexcept {
  const std::size_t count = registry.count.load(std::memory_order_seq_cst);
  return count == 0 || (count == 1 && currentRaiseState.mode == 1);
}

}  // namespace

bool RaiseSlotsHold(const void* event) noexcept {
  RaiseRegistry& registry = Registry();
  if (OnlyCallerAnnounced(registry)) return OwnSlotHolds(event);
  std::lock_guard guard(registry.mutex);
  HeavyBarrier();
  return AnySlotHolds(registry, event);
}

bool RaiseSlotsHoldNoBarrier(const void* event) noexcept {
  RaiseRegistry& registry = Registry();
  if (OnlyCallerAnnounced(registry)) return OwnSlotHolds(event);
  std::lock_guard guard(registry.mutex);
  return AnySlotHolds(registry, event);
}

std::uint64_t NextSubscriptionId() noexcept {
  // 64 bits do not wrap in the life of a process, so 0 stays free for "no token".
  static std::atomic<std::uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace Detail

ScopedSubscription::ScopedSubscription(ScopedSubscription&& other) noexcept
    : link_(std::move(other.link_)), id_(std::exchange(other.id_, 0)) {}

ScopedSubscription& ScopedSubscription::operator=(ScopedSubscription&& other) noexcept {
  if (this != &other) {
    Unsubscribe();
    link_ = std::move(other.link_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ScopedSubscription::~ScopedSubscription() { Unsubscribe(); }

void ScopedSubscription::Unsubscribe() noexcept {
  std::shared_ptr<Detail::EventLink> link = std::move(link_);
  if (link == nullptr) return;
  Detail::EventGarbage garbage;
  {
    // Holding the link's mutex keeps the event from finishing its destructor while the
    // subscription is removed.
    std::lock_guard guard(link->mutex);
    if (link->event != nullptr) garbage = link->remove(link->event, id_);
  }
  // Freed outside every lock: destroying a handler may unsubscribe other tokens.
  garbage.Dispose();
  id_ = 0;
}

void ScopedSubscription::Release() noexcept {
  link_.reset();
  id_ = 0;
}

bool ScopedSubscription::IsActive() const noexcept {
  if (link_ == nullptr) return false;
  std::lock_guard guard(link_->mutex);
  return link_->event != nullptr;
}

}  // namespace Calvaron::Framework
