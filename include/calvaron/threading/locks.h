/// @file
/// Timed, ordered and reader/writer locks.
///
/// `TimedLock` is a named, re-entrant lock whose acquisition gives up after a timeout
/// and raises `LockTimeoutException` naming the lock. `OrderedLock` adds a declared
/// acquisition order: each lock names the one lock that may be taken while it is held
/// (`InnerLock`), and taking a lock while the calling thread already holds a lock further
/// down its chain raises `LockOrderException` before any waiting. `ReadWriteLock` gives
/// shared and exclusive access through disposable scopes.
///
/// @code
/// OrderedLock accounts(u"accounts", 5000);
/// OrderedLock ledger(u"ledger", 5000);
/// accounts.SetInnerLock(&ledger);     // ledger may be taken under accounts
///
/// {
///   LockHolder outer = accounts.Lock();
///   LockHolder inner = ledger.Lock();  // fine
/// }                                    // both released here
/// LockHolder held = ledger.Lock();
/// LockHolder wrong = accounts.Lock();  // raises LockOrderException
/// @endcode
///
/// Holds belong to threads: only the thread that took a hold may release it, and a
/// release from any other thread raises `InvalidOperationException`. Every wait of these
/// locks is an interruption point (see `<calvaron/platform/thread.h>`): when the waiting
/// thread's current run is interrupted, the wait ends with `ThreadInterruptedException`
/// and nothing is held. A lock that is free is taken without looking at interruption.
/// Locks are neither copyable nor movable; a lock must outlive its holders and must not
/// be destroyed while it is held.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/timespan.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework::Threading {

namespace Detail {
struct ReadWriteLockLink;
}  // namespace Detail

/// A lock was not acquired within its timeout. The message names the lock.
CALVARON_DECLARE_EXCEPTION(LockTimeoutException, Exception);
/// A lock was requested against the declared order of an `OrderedLock` chain. The
/// message names the lock requested first and the held inner lock second.
CALVARON_DECLARE_EXCEPTION(LockOrderException, Exception);

/// A re-entrant mutual-exclusion lock with timed acquisition and owner tracking: the
/// lock object of every `TimedLock`. It meets the standard TimedLockable requirements
/// (`lock`, `try_lock`, `try_lock_for`, `try_lock_until`, `unlock`), so `std::unique_lock`
/// and `std::scoped_lock` work with it. Unlike the standard recursive mutexes, releasing it
/// from a thread that does not hold it is an error, not undefined behaviour.
class CALVARON_API RecursiveTimedMutex final {
 public:
  RecursiveTimedMutex() = default;
  RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
  RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;

  /// Takes the lock, waiting without limit. The owner may take it again; raises
  /// `OverflowException` if it already holds `INT_MAX` takes. The wait is an interruption
  /// point (`ThreadInterruptedException`, nothing taken).
  void lock();
  /// Takes the lock if no other thread holds it; never waits for the owner.
  bool try_lock();
  /// Takes the lock, waiting at most `duration` for another owner to release it.
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& duration) {
    if (try_lock()) return true;  // a free lock needs no deadline, so no clock read
    return try_lock_until(std::chrono::steady_clock::now() + duration);
  }
  /// Takes the lock, waiting until `deadline` at the latest.
  template <class Clock, class Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    if (TryReenter()) return true;
    std::unique_lock<std::mutex> guard(mutex_);
    if (owner_.load(std::memory_order_relaxed) != std::thread::id()) {
      std::stop_token token = ThisThread::CurrentStopToken();
      ++waiters_;
      const bool taken = released_.wait_until(guard, token, deadline, [this] {
        return owner_.load(std::memory_order_relaxed) == std::thread::id();
      });
      --waiters_;
      if (!taken) {
        if (token.stop_requested()) ThrowInterrupted();
        return false;
      }
    }
    TakeLocked();
    return true;
  }
  /// Releases one take. Raises `InvalidOperationException` if the calling thread does
  /// not hold the lock; nothing changes then.
  void unlock();

  /// The thread that holds the lock, or a default-constructed id when none does. Safe to
  /// read from any thread; for threads other than the owner the answer may be stale at
  /// once.
  std::thread::id Owner() const noexcept { return owner_.load(std::memory_order_acquire); }
  /// Whether the calling thread holds the lock.
  bool IsHeldByCurrentThread() const noexcept { return Owner() == std::this_thread::get_id(); }

 private:
  bool TryReenter();
  void TakeLocked() noexcept;
  [[noreturn]] static void ThrowInterrupted();

  std::mutex mutex_;
  std::condition_variable_any released_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;    // changed only by the owner
  int waiters_ = 0;  // threads waiting on released_ (guarded by mutex_)
};

class TimedLock;

/// One hold of a `TimedLock`, returned by its `Lock` functions. Disposing the holder
/// releases the hold once; a second `Dispose()` does nothing, and so does the destructor
/// of a disposed holder. The holder is movable, not copyable, so exactly one value owns
/// the hold. It is not itself safe to share between threads, and only the thread that
/// took the hold may release it.
class CALVARON_API LockHolder final {
 public:
  /// A holder that holds nothing.
  LockHolder() noexcept = default;
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  LockHolder(LockHolder&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  /// Releases the hold this holder had (as `Dispose()` does, errors included), then takes
  /// over the hold of `other`.
  LockHolder& operator=(LockHolder&& other);
  /// Releases the hold if the holder still has one. A failing release (the holder was
  /// moved to another thread) goes to `ErrorReport` and leaves the lock held.
  ~LockHolder();

  /// Releases the hold once and forgets the lock; does nothing when there is no hold.
  /// Raises `InvalidOperationException` when called from a thread that does not hold the
  /// lock; the holder keeps its hold then.
  void Dispose();
  /// Whether the holder still has its hold.
  bool IsHeld() const noexcept { return lock_ != nullptr; }
  /// The lock this holder holds, or null once disposed.
  TimedLock* Target() const noexcept { return lock_; }

 private:
  friend class TimedLock;
  explicit LockHolder(TimedLock& lock) noexcept : lock_(&lock) {}

  TimedLock* lock_ = nullptr;
};

/// A named, re-entrant lock whose acquisition gives up after a timeout.
///
/// The owner may take it again and must release each take (each `LockHolder` releases
/// one). A timeout is in milliseconds: -1 waits without limit, 0 does not wait. All
/// members are safe to call from any thread.
class CALVARON_API TimedLock {
 public:
  /// The name used when none (or an empty one) is given: "TimedLock".
  static constexpr std::u16string_view DefaultName = u"TimedLock";

  /// A lock with the default name and the current `DefaultTimeout()`.
  TimedLock();
  /// A lock named `name` (empty: the default name) with the current `DefaultTimeout()`.
  explicit TimedLock(std::u16string_view name);
  /// A lock with the default name and `timeout` ms. Raises `ArgumentOutOfRangeException`
  /// for a timeout below -1.
  explicit TimedLock(int timeout);
  /// A lock named `name` (empty: the default name) with `timeout` ms. Raises
  /// `ArgumentOutOfRangeException` for a timeout below -1.
  TimedLock(std::u16string_view name, int timeout);
  virtual ~TimedLock();
  TimedLock(const TimedLock&) = delete;
  TimedLock& operator=(const TimedLock&) = delete;

  /// The process-wide timeout (ms) that constructors without a timeout copy; initially
  /// -1. Changes do not reach locks made earlier.
  static int DefaultTimeout() noexcept;
  /// Sets `DefaultTimeout()`. Raises `ArgumentOutOfRangeException` below -1.
  static void SetDefaultTimeout(int timeout);

  /// The lock's name, used in error messages.
  const std::u16string& Name() const noexcept { return name_; }
  /// The timeout (ms) that `Lock()` uses.
  int Timeout() const noexcept { return timeout_; }
  /// The underlying lock object. Takes through it bypass the order checks of
  /// `OrderedLock`.
  RecursiveTimedMutex& LockObject() noexcept { return mutex_; }
  /// The underlying lock object, for reading its owner.
  const RecursiveTimedMutex& LockObject() const noexcept { return mutex_; }

  /// Takes the lock with `Timeout()`; see `Lock(int)`.
  [[nodiscard]] LockHolder Lock() { return Lock(timeout_); }
  /// Takes the lock, waiting at most `timeout` truncated to whole milliseconds. Raises
  /// `ArgumentOutOfRangeException` unless that lies between -1 and `INT_MAX`; otherwise
  /// as `Lock(int)`.
  [[nodiscard]] LockHolder Lock(TimeSpan timeout);
  /// Takes the lock, waiting at most `timeout` ms (-1: no limit, 0: do not wait). Raises
  /// `ArgumentOutOfRangeException` below -1 and `LockTimeoutException` (naming the lock)
  /// when the time runs out, and `ThreadInterruptedException` when the waiting thread's
  /// run is interrupted; the lock is not held then.
  [[nodiscard]] virtual LockHolder Lock(int timeout);

 protected:
  /// Releases one take. Raises `InvalidOperationException` if the calling thread does
  /// not hold the lock.
  virtual void Unlock();
  /// A holder of one take of this lock, for overrides of `Lock(int)` that took it.
  LockHolder MakeHolder() noexcept { return LockHolder(*this); }

 private:
  friend class LockHolder;

  std::u16string name_;
  int timeout_;
  RecursiveTimedMutex mutex_;
};

/// A `TimedLock` with a declared acquisition order.
///
/// `SetInnerLock` names the one lock that may be taken while this one is held; the links
/// form chains (a → b → c: c may be taken under b, b under a, never the other way).
/// Taking a lock while the calling thread holds any lock further down its chain raises
/// `LockOrderException` before waiting; a re-entrant take and a lock without an inner
/// lock are not checked. The check reads only atomic state and never blocks. Inner locks
/// are referred to, not owned: a lock must outlive every lock whose inner lock it is, or
/// be unlinked first.
class CALVARON_API OrderedLock : public TimedLock {
 public:
  using TimedLock::TimedLock;
  ~OrderedLock() override;

  /// The thread that holds the lock, or a default-constructed id when none does.
  std::thread::id Owner() const noexcept;
  /// The lock that may be taken while this one is held, or null.
  OrderedLock* InnerLock() const noexcept { return inner_.load(std::memory_order_acquire); }
  /// Sets `InnerLock()` (null clears it) and returns this lock, so a declaration can be
  /// written inline with the construction. Raises `ArgumentException` when the link would
  /// close a cycle (the inner lock is this lock or reaches it through its chain); nothing
  /// changes then. Links are changed under one process-wide mutex, so concurrent calls
  /// cannot build a cycle between them.
  OrderedLock& SetInnerLock(OrderedLock* inner);

  using TimedLock::Lock;
  /// Checks the order, then takes the lock as `TimedLock::Lock(int)` does. Raises
  /// `LockOrderException` (naming this lock and the held inner lock) when the calling
  /// thread holds a lock of this lock's chain; nothing is acquired then.
  [[nodiscard]] LockHolder Lock(int timeout) override;

 private:
  std::atomic<OrderedLock*> inner_{nullptr};
};

/// A reader/writer lock whose acquisitions return disposable scopes.
///
/// Several threads may hold shared access together; exclusive access excludes all other
/// holders. A thread may take the lock again in the mode it holds, and the thread with
/// exclusive access may also take shared access; each take is released by disposing the
/// scope once. Waiting writers hold back new readers, so writers are not starved. Each
/// thread is handed the same read scope and write scope objects on every acquisition of
/// one lock (made on its first acquisition), so `Using(lock.ReadLock())` costs no
/// allocation and readers on different threads share no reference count. Disposing a
/// scope releases a take of the calling thread, whichever thread the scope came from.
/// All members are safe to call from any thread. A scope disposed after its lock was
/// destroyed does nothing.
class CALVARON_API ReadWriteLock final {
 public:
  ReadWriteLock();
  ~ReadWriteLock();
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  /// Takes shared access, waiting without limit (an interruption point), and returns the
  /// read scope; disposing it releases one shared take of the calling thread, and raises
  /// `InvalidOperationException` when that thread has none left.
  [[nodiscard]] std::shared_ptr<IDisposable> ReadLock();
  /// Takes exclusive access, waiting without limit (an interruption point), and returns
  /// the write scope; disposing it releases one exclusive take of the calling thread, and raises
  /// `InvalidOperationException` when that thread has none left. Raises
  /// `InvalidOperationException` when the calling thread holds only shared access, since
  /// waiting for itself would never end.
  [[nodiscard]] std::shared_ptr<IDisposable> WriteLock();

  /// Whether the calling thread holds shared access (taken directly or under its
  /// exclusive access).
  bool IsReadLockHeld() const;
  /// Whether the calling thread holds exclusive access.
  bool IsWriteLockHeld() const;

 private:
  class Scope;

  void ReleaseRead();
  void ReleaseWrite();
  void LeaveReaders();

  // Uncontended takes and releases are one atomic operation on state_; the mutex and
  // condition serve only waits. state_: shared holds in the low 32 bits, the exclusive
  // hold in bit 32, waiting writers from bit 33 on. Each thread counts its own takes in a
  // thread-local entry keyed by link_, which the destructor cuts, so scopes and entries
  // of a destroyed lock stay harmless.
  std::atomic<std::uint64_t> state_{0};
  std::atomic<std::thread::id> writer_{};
  std::atomic<int> sleepers_{0};  // threads waiting on changed_ (changed under mutex_)
  int writeDepth_ = 0;            // changed only by the writer
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::shared_ptr<Detail::ReadWriteLockLink> link_;
};

}  // namespace Calvaron::Framework::Threading
