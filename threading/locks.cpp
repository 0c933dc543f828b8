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
    ++waiters_;
    const bool taken = released_.wait(guard, token, free);
    --waiters_;
    if (!taken) ThrowInterrupted();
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
  bool waiting = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    owner_.store(std::thread::id(), std::memory_order_release);
    waiting = waiters_ > 0;
  }
  // Waking costs the condition's own lock; without waiters there is no one to wake.
  if (waiting) released_.notify_one();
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

namespace Detail {

// What scopes and thread entries know of their lock. The lock's destructor clears
// `lock`; the link itself lives as long as anything refers to it, so its address stays a
// unique key for that lock.
struct ReadWriteLockLink {
  explicit ReadWriteLockLink(ReadWriteLock* owner) noexcept : lock(owner) {}
  std::atomic<ReadWriteLock*> lock;
};

}  // namespace Detail

// The read or write scope of one lock for one thread. Disposing it releases a take of
// the calling thread; once the lock is gone it does nothing.
class ReadWriteLock::Scope final : public IDisposable {
 public:
  Scope(std::shared_ptr<Detail::ReadWriteLockLink> link, bool write) noexcept
      : link_(std::move(link)), write_(write) {}
  void Dispose() override {
    ReadWriteLock* lock = link_->lock.load(std::memory_order_acquire);
    if (lock == nullptr) return;
    if (write_) {
      lock->ReleaseWrite();
    } else {
      lock->ReleaseRead();
    }
  }

 private:
  std::shared_ptr<Detail::ReadWriteLockLink> link_;
  bool write_;
};

namespace {

constexpr std::uint64_t ReaderMask = 0xFFFFFFFFull;
constexpr std::uint64_t WriterBit = 1ull << 32;
constexpr std::uint64_t WaitingWriter = 1ull << 33;

// What the calling thread keeps for one lock: its own scopes, so that handing one out
// touches no reference count other threads use, and its shared takes. `counted`:
// whether those takes count as one shared holder in the lock's state (not so for reads
// under the thread's own write).
struct ThreadEntry {
  std::shared_ptr<Detail::ReadWriteLockLink> link;
  std::shared_ptr<IDisposable> readScope;   // made on the first read
  std::shared_ptr<IDisposable> writeScope;  // made on the first write
  int reads = 0;
  bool counted = false;
};
thread_local std::vector<ThreadEntry> threadEntries;

ThreadEntry* FindEntry(const Detail::ReadWriteLockLink* link) noexcept {
  for (ThreadEntry& entry : threadEntries) {
    if (entry.link.get() == link) return &entry;
  }
  return nullptr;
}

// The calling thread's entry for the lock behind `link`, made when missing. Making one
// first drops the entries of destroyed locks, so a thread keeps entries only for the
// live locks it used. The only step that allocates: callers make the entry before they
// take anything.
ThreadEntry& EntryFor(const std::shared_ptr<Detail::ReadWriteLockLink>& link) {
  if (ThreadEntry* entry = FindEntry(link.get())) return *entry;
  std::erase_if(threadEntries, [](const ThreadEntry& entry) {
    return entry.link->lock.load(std::memory_order_acquire) == nullptr;
  });
  ThreadEntry& entry = threadEntries.emplace_back();
  entry.link = link;
  return entry;
}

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

}  // namespace

ReadWriteLock::ReadWriteLock() : link_(std::make_shared<Detail::ReadWriteLockLink>(this)) {}

ReadWriteLock::~ReadWriteLock() { link_->lock.store(nullptr, std::memory_order_release); }

std::shared_ptr<IDisposable> ReadWriteLock::ReadLock() {
  ThreadEntry& entry = EntryFor(link_);
  if (entry.readScope == nullptr) entry.readScope = std::make_shared<Scope>(link_, false);
  if (entry.reads > 0) {
    // A re-entrant read never waits, or the thread would wait for itself behind a
    // queued writer.
    if (entry.reads == INT_MAX) {
      throw OverflowException(u"The read lock is taken too often by one thread.");
    }
    ++entry.reads;
    return entry.readScope;
  }
  if (writer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    entry.reads = 1;  // a read under the thread's own write
    entry.counted = false;
    return entry.readScope;
  }
  auto free = [this] { return (state_.load() & ~ReaderMask) == 0; };
  auto tryTake = [this] {
    // One increment rather than a compare-exchange loop, which readers on many threads
    // would keep failing for each other; taken back when a writer holds or waits.
    if ((state_.fetch_add(1, std::memory_order_acquire) & ~ReaderMask) == 0) return true;
    LeaveReaders();
    return false;
  };
  if (!tryTake() && !(SpinUntil(free) && tryTake())) {
    // A writer holds or waits: sleep until neither does.
    std::unique_lock<std::mutex> guard(mutex_);
    std::stop_token token = ThisThread::CurrentStopToken();
    for (;;) {
      sleepers_.fetch_add(1);
      const bool woken = changed_.wait(guard, token, free);
      sleepers_.fetch_sub(1);
      if (!woken) {
        throw ThreadInterruptedException(u"The wait for the read lock was interrupted.");
      }
      std::uint64_t state = state_.load(std::memory_order_relaxed);
      if ((state & ~ReaderMask) == 0 &&
          state_.compare_exchange_strong(state, state + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        break;
      }
    }
  }
  entry.reads = 1;
  entry.counted = true;
  return entry.readScope;
}

std::shared_ptr<IDisposable> ReadWriteLock::WriteLock() {
  const std::thread::id self = std::this_thread::get_id();
  ThreadEntry& entry = EntryFor(link_);
  if (entry.writeScope == nullptr) entry.writeScope = std::make_shared<Scope>(link_, true);
  if (writer_.load(std::memory_order_relaxed) == self) {
    if (writeDepth_ == INT_MAX) {
      throw OverflowException(u"The write lock is taken too often by one thread.");
    }
    ++writeDepth_;
    return entry.writeScope;
  }
  if (entry.reads > 0) {
    throw InvalidOperationException(
        u"The write lock is requested by a thread that holds only the read lock; it would "
        u"wait for itself.");
  }
  std::uint64_t idle = 0;
  if (!state_.compare_exchange_strong(idle, WriterBit, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
    // Announced at once, so new readers hold back and writers are not starved.
    state_.fetch_add(WaitingWriter);
    auto free = [this] { return (state_.load() & (ReaderMask | WriterBit)) == 0; };
    auto tryTake = [this] {
      std::uint64_t state = state_.load(std::memory_order_relaxed);
      return (state & (ReaderMask | WriterBit)) == 0 &&
             state_.compare_exchange_strong(state, state - WaitingWriter + WriterBit,
                                            std::memory_order_acquire, std::memory_order_relaxed);
    };
    if (!(SpinUntil(free) && tryTake())) {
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
        if (tryTake()) break;
      }
    }
  }
  writer_.store(self, std::memory_order_relaxed);
  writeDepth_ = 1;
  return entry.writeScope;
}

void ReadWriteLock::ReleaseRead() {
  ThreadEntry* entry = FindEntry(link_.get());
  if (entry == nullptr || entry->reads == 0) ThrowNotHeld(u"The read lock");
  if (--entry->reads > 0 || !entry->counted) return;
  entry->counted = false;
  LeaveReaders();
}

void ReadWriteLock::LeaveReaders() {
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
  if (ThreadEntry* entry = FindEntry(link_.get());
      entry != nullptr && entry->reads > 0 && !entry->counted) {
    // The thread keeps reads taken under its write: it becomes an ordinary reader.
    state_.fetch_add(1, std::memory_order_relaxed);
    entry->counted = true;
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

bool ReadWriteLock::IsReadLockHeld() const {
  const ThreadEntry* entry = FindEntry(link_.get());
  return entry != nullptr && entry->reads > 0;
}

bool ReadWriteLock::IsWriteLockHeld() const {
  return writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace Calvaron::Framework::Threading
