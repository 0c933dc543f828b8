#include <calvaron/threading/locks.h>

#include <calvaron/foundation/errorreport.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace Calvaron::Framework::Threading {

#define CALVARON_DEFINE_LOCK_EXCEPTION(Name, Base, DefaultText) \
  Name::Name() : Base(std::u16string(DefaultText)) {}           \
  Name::Name(std::u16string message, std::exception_ptr inner)  \
      : Base(std::move(message), std::move(inner)) {}           \
  Name::~Name() = default;

CALVARON_DEFINE_LOCK_EXCEPTION(LockTimeoutException, Exception,
                               u"The lock was not acquired within its timeout.")
CALVARON_DEFINE_LOCK_EXCEPTION(LockOrderException, Exception,
                               u"The lock was requested against the declared lock order.")

#undef CALVARON_DEFINE_LOCK_EXCEPTION

namespace {

std::atomic<int> defaultTimeout{-1};

// Serialises changes of inner-lock links, so that two concurrent links cannot close a
// cycle that neither sees alone. Readers walk the chains without it.
std::mutex& LinkMutex() {
  static std::mutex mutex;
  return mutex;
}

int CheckTimeout(int timeout) {
  if (timeout < -1) {
    throw ArgumentOutOfRangeException(u"timeout",
                                      u"The timeout must be -1 (no limit) or at least 0 ms.");
  }
  return timeout;
}

std::u16string NameOrDefault(std::u16string_view name) {
  return std::u16string(name.empty() ? TimedLock::DefaultName : name);
}

[[noreturn]] void ThrowNotHeld(std::u16string_view what) {
  throw InvalidOperationException(std::u16string(what) +
                                  u" is released by a thread that does not hold it.");
}

}  // namespace

// --- RecursiveTimedMutex ---------------------------------------------------------------

bool RecursiveTimedMutex::TryReenter() {
  // Only the owner can see its own id here, and only the owner clears it, so this read
  // is stable for the calling thread.
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
  if (depth_ == INT_MAX) throw OverflowException(u"The lock is taken too often by one thread.");
  ++depth_;
  return true;
}

void RecursiveTimedMutex::TakeLocked() noexcept {
  owner_.store(std::this_thread::get_id(), std::memory_order_release);
  depth_ = 1;
}

void RecursiveTimedMutex::ThrowInterrupted() {
  throw ThreadInterruptedException(u"The wait for a lock was interrupted.");
}

void RecursiveTimedMutex::lock() {
  if (TryReenter()) return;
  std::unique_lock<std::mutex> guard(mutex_);
  auto free = [this] { return owner_.load(std::memory_order_relaxed) == std::thread::id(); };
  if (!free()) {
    std::stop_token token = ThisThread::CurrentStopToken();
    if (!released_.wait(guard, token, free)) ThrowInterrupted();
  }
  TakeLocked();
}

bool RecursiveTimedMutex::try_lock() {
  if (TryReenter()) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  if (owner_.load(std::memory_order_relaxed) != std::thread::id()) return false;
  TakeLocked();
  return true;
}

void RecursiveTimedMutex::unlock() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
    ThrowNotHeld(u"The lock");
  if (--depth_ > 0) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    owner_.store(std::thread::id(), std::memory_order_release);
  }
  released_.notify_one();
}

// --- LockHolder --------------------------------------------------------------------------

LockHolder& LockHolder::operator=(LockHolder&& other) {
  if (this != &other) {
    Dispose();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

LockHolder::~LockHolder() {
  if (lock_ == nullptr) return;
  try {
    lock_->Unlock();
  } catch (const std::exception& error) {
    ErrorReport::Report(error);
  }
}

void LockHolder::Dispose() {
  if (lock_ == nullptr) return;
  lock_->Unlock();  // forget the lock only once it is really released
  lock_ = nullptr;
}

// --- TimedLock ---------------------------------------------------------------------------

TimedLock::TimedLock() : TimedLock(std::u16string_view()) {}

TimedLock::TimedLock(std::u16string_view name)
    : name_(NameOrDefault(name)), timeout_(DefaultTimeout()) {}

TimedLock::TimedLock(int timeout) : TimedLock(std::u16string_view(), timeout) {}

TimedLock::TimedLock(std::u16string_view name, int timeout)
    : name_(NameOrDefault(name)), timeout_(CheckTimeout(timeout)) {}

TimedLock::~TimedLock() = default;

int TimedLock::DefaultTimeout() noexcept { return defaultTimeout.load(std::memory_order_relaxed); }

void TimedLock::SetDefaultTimeout(int timeout) {
  defaultTimeout.store(CheckTimeout(timeout), std::memory_order_relaxed);
}

LockHolder TimedLock::Lock(TimeSpan timeout) {
  // Integer division truncates toward zero, as the conversion of the total milliseconds
  // to a whole number does.
  const std::int64_t milliseconds = timeout.Ticks() / TimeSpan::TicksPerMillisecond;
  if (milliseconds < -1 || milliseconds > INT_MAX) {
    throw ArgumentOutOfRangeException(
        u"timeout", u"The timeout must be -1 ms (no limit) or between 0 and 2147483647 ms.");
  }
  return Lock(static_cast<int>(milliseconds));
}

LockHolder TimedLock::Lock(int timeout) {
  CheckTimeout(timeout);
  bool taken = false;
  if (timeout == -1) {
    mutex_.lock();
    taken = true;
  } else if (timeout == 0) {
    taken = mutex_.try_lock();
  } else {
    taken = mutex_.try_lock_for(std::chrono::milliseconds(timeout));
  }
  if (!taken) {
    throw LockTimeoutException(u"Timed out waiting for the lock '" + name_ + u"'.");
  }
  return MakeHolder();
}

void TimedLock::Unlock() {
  if (!mutex_.IsHeldByCurrentThread()) ThrowNotHeld(u"The lock '" + name_ + u"'");
  mutex_.unlock();
}

// --- OrderedLock -------------------------------------------------------------------------

OrderedLock::~OrderedLock() = default;

std::thread::id OrderedLock::Owner() const noexcept { return LockObject().Owner(); }

OrderedLock& OrderedLock::SetInnerLock(OrderedLock* inner) {
  std::lock_guard<std::mutex> guard(LinkMutex());
  for (OrderedLock* link = inner; link != nullptr; link = link->InnerLock()) {
    if (link == this) {
      throw ArgumentException(
          u"The inner lock of '" + Name() + u"' would close a cycle of inner locks.", u"inner");
    }
  }
  inner_.store(inner, std::memory_order_release);
  return *this;
}

LockHolder OrderedLock::Lock(int timeout) {
  const std::thread::id self = std::this_thread::get_id();
  OrderedLock* link = InnerLock();
  if (link != nullptr && Owner() != self) {
    // Links never form a cycle (SetInnerLock refuses one), so the walk ends.
    for (; link != nullptr; link = link->InnerLock()) {
      if (link->Owner() == self) {
        throw LockOrderException(u"The lock '" + Name() + u"' is requested while its inner lock '" +
                                 link->Name() + u"' is held by the same thread.");
      }
    }
  }
  return TimedLock::Lock(timeout);
}

// --- ReadWriteLock -----------------------------------------------------------------------

namespace {

// The read or write scope of one lock. The lock's destructor clears the link, so a scope
// disposed after its lock is gone does nothing.
class ScopeAction final : public IDisposable {
 public:
  ScopeAction(ReadWriteLock& lock, void (ReadWriteLock::*release)())
      : lock_(&lock), release_(release) {}
  void Dispose() override {
    if (lock_ != nullptr) (lock_->*release_)();
  }
  void Detach() noexcept { lock_ = nullptr; }

 private:
  ReadWriteLock* lock_;
  void (ReadWriteLock::*release_)();
};

}  // namespace

ReadWriteLock::ReadWriteLock()
    : readScope_(std::make_shared<ScopeAction>(*this, &ReadWriteLock::ReleaseRead)),
      writeScope_(std::make_shared<ScopeAction>(*this, &ReadWriteLock::ReleaseWrite)) {}

ReadWriteLock::~ReadWriteLock() {
  static_cast<ScopeAction&>(*readScope_).Detach();
  static_cast<ScopeAction&>(*writeScope_).Detach();
}

namespace {

constexpr std::uint64_t ReaderMask = 0xFFFFFFFFull;
constexpr std::uint64_t WriterBit = 1ull << 32;
constexpr std::uint64_t WaitingWriter = 1ull << 33;

// The shared takes of the calling thread, per lock. `counted`: whether the thread counts
// as one shared holder in the lock's state (not so for reads under its own write).
struct ReadHold {
  const ReadWriteLock* lock;
  int count;
  bool counted;
};
thread_local std::vector<ReadHold> readHolds;

// Spins briefly until `ready()`; short holds of the other side end before a sleep would.
template <class F>
bool SpinUntil(F ready) noexcept {
  for (int round = 0; round < 64; ++round) {
    if (ready()) return true;
    for (int i = 0; i < 8; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  return ready();
}

ReadHold* FindReadHold(const ReadWriteLock* lock) noexcept {
  for (ReadHold& hold : readHolds) {
    if (hold.lock == lock) return &hold;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<IDisposable> ReadWriteLock::ReadLock() {
  if (ReadHold* hold = FindReadHold(this)) {
    // A re-entrant read never waits, or the thread would wait for itself behind a
    // queued writer.
    if (hold->count == INT_MAX) {
      throw OverflowException(u"The read lock is taken too often by one thread.");
    }
    ++hold->count;
    return readScope_;
  }
  readHolds.reserve(readHolds.size() + 1);  // nothing can fail once the lock is taken
  if (writer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    readHolds.push_back({this, 1, false});  // a read under the thread's own write
    return readScope_;
  }
  auto free = [this] { return (state_.load() & ~ReaderMask) == 0; };
  auto tryTake = [this] {
    std::uint64_t state = state_.load(std::memory_order_relaxed);
    while ((state & ~ReaderMask) == 0) {
      if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  };
  if (tryTake() || (SpinUntil(free) && tryTake())) {
    readHolds.push_back({this, 1, true});
    return readScope_;
  }
  // A writer holds or waits: sleep until neither does.
  std::unique_lock<std::mutex> guard(mutex_);
  std::stop_token token = ThisThread::CurrentStopToken();
  for (;;) {
    sleepers_.fetch_add(1);
    const bool woken = changed_.wait(guard, token, free);
    sleepers_.fetch_sub(1);
    if (!woken) throw ThreadInterruptedException(u"The wait for the read lock was interrupted.");
    std::uint64_t state = state_.load(std::memory_order_relaxed);
    if ((state & ~ReaderMask) == 0 &&
        state_.compare_exchange_strong(state, state + 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      break;
    }
  }
  readHolds.push_back({this, 1, true});
  return readScope_;
}

std::shared_ptr<IDisposable> ReadWriteLock::WriteLock() {
  const std::thread::id self = std::this_thread::get_id();
  if (writer_.load(std::memory_order_relaxed) == self) {
    if (writeDepth_ == INT_MAX) {
      throw OverflowException(u"The write lock is taken too often by one thread.");
    }
    ++writeDepth_;
    return writeScope_;
  }
  if (FindReadHold(this) != nullptr) {
    throw InvalidOperationException(
        u"The write lock is requested by a thread that holds only the read lock; it would "
        u"wait for itself.");
  }
  std::uint64_t idle = 0;
  if (state_.compare_exchange_strong(idle, WriterBit, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
    writer_.store(self, std::memory_order_relaxed);
    writeDepth_ = 1;
    return writeScope_;
  }
  // Announced at once, so new readers hold back and writers are not starved.
  state_.fetch_add(WaitingWriter);
  auto free = [this] { return (state_.load() & (ReaderMask | WriterBit)) == 0; };
  auto tryTake = [this, &free] {
    std::uint64_t state = state_.load(std::memory_order_relaxed);
    return free() && (state & (ReaderMask | WriterBit)) == 0 &&
           state_.compare_exchange_strong(state, state - WaitingWriter + WriterBit,
                                          std::memory_order_acquire, std::memory_order_relaxed);
  };
  if (SpinUntil(free) && tryTake()) {
    writer_.store(self, std::memory_order_relaxed);
    writeDepth_ = 1;
    return writeScope_;
  }
  std::unique_lock<std::mutex> guard(mutex_);
  std::stop_token token = ThisThread::CurrentStopToken();
  for (;;) {
    sleepers_.fetch_add(1);
    const bool woken = changed_.wait(guard, token, free);
    sleepers_.fetch_sub(1);
    if (!woken) {
      state_.fetch_sub(WaitingWriter);
      changed_.notify_all();  // readers held back for this writer may go on now
      throw ThreadInterruptedException(u"The wait for the write lock was interrupted.");
    }
    std::uint64_t state = state_.load(std::memory_order_relaxed);
    if ((state & (ReaderMask | WriterBit)) == 0 &&
        state_.compare_exchange_strong(state, state - WaitingWriter + WriterBit,
                                       std::memory_order_acquire, std::memory_order_relaxed)) {
      break;
    }
  }
  writer_.store(self, std::memory_order_relaxed);
  writeDepth_ = 1;
  return writeScope_;
}

void ReadWriteLock::ReleaseRead() {
  ReadHold* hold = FindReadHold(this);
  if (hold == nullptr) ThrowNotHeld(u"The read lock");
  if (--hold->count > 0) return;
  const bool counted = hold->counted;
  *hold = readHolds.back();
  readHolds.pop_back();
  if (!counted) return;
  const std::uint64_t before = state_.fetch_sub(1);
  if ((before & ReaderMask) == 1 && before >= WaitingWriter && sleepers_.load() > 0) {
    // The last reader leaves while a writer sleeps: wake it.
    std::lock_guard<std::mutex> guard(mutex_);
    changed_.notify_all();
  }
}

void ReadWriteLock::ReleaseWrite() {
  if (writer_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    ThrowNotHeld(u"The write lock");
  }
  if (--writeDepth_ > 0) return;
  if (ReadHold* hold = FindReadHold(this); hold != nullptr && !hold->counted) {
    // The thread keeps reads taken under its write: it becomes an ordinary reader.
    state_.fetch_add(1, std::memory_order_relaxed);
    hold->counted = true;
  }
  writer_.store(std::thread::id(), std::memory_order_relaxed);
  state_.fetch_sub(WriterBit);
  // A sleeper counts itself before it looks at the state, so either it sees the release
  // or this sees it (both sequentially consistent).
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> guard(mutex_);
    changed_.notify_all();
  }
}

bool ReadWriteLock::IsReadLockHeld() const { return FindReadHold(this) != nullptr; }

bool ReadWriteLock::IsWriteLockHeld() const {
  return writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace Calvaron::Framework::Threading
