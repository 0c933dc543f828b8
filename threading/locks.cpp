#include <calvaron/threading/locks.h>

#include <calvaron/foundation/errorreport.h>

#include <climits>
#include <cstdint>

namespace Calvaron::Framework::Threading {

#define CALVARON_DEFINE_LOCK_EXCEPTION(Name, Base, DefaultText)        \
  Name::Name() : Base(std::u16string(DefaultText)) {}                  \
  Name::Name(std::u16string message, std::exception_ptr inner)         \
      : Base(std::move(message), std::move(inner)) {}                  \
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

void RecursiveTimedMutex::lock() {
  if (TryReenter()) return;
  std::unique_lock<std::mutex> guard(mutex_);
  released_.wait(guard,
                 [this] { return owner_.load(std::memory_order_relaxed) == std::thread::id(); });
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
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) ThrowNotHeld(u"The lock");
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

std::thread::id OrderedLock::Owner() const noexcept {
  return LockObject().Owner();
}

OrderedLock& OrderedLock::SetInnerLock(OrderedLock* inner) {
  std::lock_guard<std::mutex> guard(LinkMutex());
  for (OrderedLock* link = inner; link != nullptr; link = link->InnerLock()) {
    if (link == this) {
      throw ArgumentException(u"The inner lock of '" + Name() +
                                  u"' would close a cycle of inner locks.",
                              u"inner");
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
        throw LockOrderException(u"The lock '" + Name() +
                                 u"' is requested while its inner lock '" + link->Name() +
                                 u"' is held by the same thread.");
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

std::shared_ptr<IDisposable> ReadWriteLock::ReadLock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  auto found = readers_.find(self);
  if (found != readers_.end() || writer_ == self) {
    // A re-entrant read, or a read under the thread's own write: never wait, or the
    // thread would wait for itself behind a queued writer.
    int& count = found != readers_.end() ? found->second : readers_[self];
    if (count == INT_MAX) throw OverflowException(u"The read lock is taken too often by one thread.");
    ++count;
    return readScope_;
  }
  changed_.wait(guard, [this] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
  readers_.emplace(self, 1);
  return readScope_;
}

std::shared_ptr<IDisposable> ReadWriteLock::WriteLock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  if (writer_ == self) {
    if (writeDepth_ == INT_MAX) throw OverflowException(u"The write lock is taken too often by one thread.");
    ++writeDepth_;
    return writeScope_;
  }
  if (readers_.count(self) != 0) {
    throw InvalidOperationException(
        u"The write lock is requested by a thread that holds only the read lock; it would "
        u"wait for itself.");
  }
  ++waitingWriters_;
  changed_.wait(guard, [this] { return writer_ == std::thread::id() && readers_.empty(); });
  --waitingWriters_;
  writer_ = self;
  writeDepth_ = 1;
  return writeScope_;
}

void ReadWriteLock::ReleaseRead() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = readers_.find(self);
    if (found == readers_.end()) ThrowNotHeld(u"The read lock");
    if (--found->second > 0) return;
    readers_.erase(found);
    if (!readers_.empty()) return;
  }
  changed_.notify_all();
}

void ReadWriteLock::ReleaseWrite() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (writer_ != self) ThrowNotHeld(u"The write lock");
    if (--writeDepth_ > 0) return;
    writer_ = std::thread::id();
  }
  changed_.notify_all();
}

bool ReadWriteLock::IsReadLockHeld() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return readers_.count(std::this_thread::get_id()) != 0;
}

bool ReadWriteLock::IsWriteLockHeld() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writer_ == std::this_thread::get_id();
}

}  // namespace Calvaron::Framework::Threading
