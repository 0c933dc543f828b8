/// @file
/// Threads, cooperative interruption and signals.
///
/// `Thread` wraps `std::thread` with what desktop programs ask of a thread: a name (shown
/// by debuggers and `top`), one of five priority levels, a background flag, a join with a
/// timeout, and cooperative interruption. A `Thread` is created unstarted, configured, then
/// started:
///
/// @code
/// Thread indexer(u"Indexer", [] {
///   while (MoreFiles()) {
///     IndexNextFile();
///     ThisThread::InterruptionPoint();  // raises ThreadInterruptedException on request
///   }
/// });
/// indexer.SetPriority(ThreadPriority::BelowNormal);
/// indexer.Start();
/// ...
/// indexer.Interrupt();
/// indexer.Join(5000);
/// @endcode
///
/// Interruption is cooperative: nothing unwinds a thread from outside. A request is made
/// for one *run* (a thread's body, or one work item of a pool), represented by an
/// `InterruptionScope` that the runner opens around it. While the scope is open, the
/// library's waits and sleeps (`ThisThread::Sleep`, `WaitHandle::WaitOne`,
/// `ConditionVariable` waits, `Thread::Join`, the waits of `TimedLock`, `OrderedLock` and
/// `ReadWriteLock`) raise `ThreadInterruptedException` when a request is pending while
/// they would have to wait, or arrives during the wait (a wait that is satisfied at once,
/// a free lock or a set signal, returns normally); `ThisThread::InterruptionPoint()` and
/// the sleeps raise whenever a request is pending. A request stays in effect until its scope
/// closes, so a catch-all inside the run cannot swallow it by accident; once the scope has closed,
/// a late request is dropped and never reaches later work on the same thread. Code that never
/// reaches an interruption point runs to its end.
///
/// `AutoResetEvent` and `ManualResetEvent` are the library's signals; `ConditionVariable`
/// is an interruptible condition for code that guards its own state with a `std::mutex`.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/timespan.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace Calvaron::Framework {

/// The five priority levels of a thread. They map onto per-thread nice values on Linux
/// (Lowest 10, BelowNormal 5, Normal 0, AboveNormal -5, Highest -10). An unprivileged
/// process may lower a thread's priority but not raise it again (EPERM/EACCES): such a
/// refusal is ignored, and the thread keeps the level it asked for as its recorded
/// `Priority`, so the recorded level is what was requested, the effective one is as close
/// as the system allows.
enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest };

namespace Detail {
struct InterruptionState;
struct ThreadRecord;
struct WaitHandleAccess;
struct InterruptionAccess;
}  // namespace Detail

/// A handle to one interruption scope (one run), through which another thread requests
/// its interruption. Copyable and cheap; a default-constructed handle targets nothing.
/// All members are safe to call from any thread.
class CALVARON_API InterruptionTarget final {
 public:
  InterruptionTarget() noexcept = default;

  /// Requests interruption of the run. Returns true when the scope was still open (the
  /// request will be raised at the run's next interruption point, or at once if it is
  /// waiting), false when the scope has closed or the handle targets nothing; a refused
  /// request has no effect anywhere.
  bool Interrupt() const noexcept;
  /// Whether the scope is still open.
  bool IsOpen() const noexcept;
  /// Whether an interruption has been requested while the scope was open.
  bool IsInterruptionRequested() const noexcept;
  /// The `ManagedThreadId` of the thread that opened the scope, or 0 for an empty handle.
  int ManagedThreadId() const noexcept;
  /// Whether the handle targets a scope.
  explicit operator bool() const noexcept { return state_ != nullptr; }
  /// Handles are equal when they target the same scope.
  friend bool operator==(const InterruptionTarget& a, const InterruptionTarget& b) noexcept {
    return a.state_ == b.state_;
  }

 private:
  friend class InterruptionScope;
  friend class Thread;
  friend struct Detail::InterruptionAccess;
  explicit InterruptionTarget(std::shared_ptr<Detail::InterruptionState> state) noexcept
      : state_(std::move(state)) {}

  std::shared_ptr<Detail::InterruptionState> state_;
};

/// Opens an interruption scope on the calling thread for the lifetime of the object: one
/// run whose interruption can be requested through `Target()`. Scopes nest; a request to
/// an outer scope also interrupts the waits of the scopes inside it, a request to an
/// inner scope ends with that scope. Destroy a scope on the thread that opened it, in the
/// reverse order of opening (as a local variable does). Not copyable, not movable.
class CALVARON_API InterruptionScope final {
 public:
  /// Opens a scope on the calling thread.
  InterruptionScope();
  /// Closes the scope: a pending request is discarded and later requests are dropped.
  ~InterruptionScope();
  InterruptionScope(const InterruptionScope&) = delete;
  InterruptionScope& operator=(const InterruptionScope&) = delete;

  /// The handle through which other threads interrupt this run.
  InterruptionTarget Target() const noexcept;

 private:
  friend class Thread;
  struct AdoptTag {};
  InterruptionScope(AdoptTag, std::shared_ptr<Detail::InterruptionState> state);

  struct Link;

  std::shared_ptr<Detail::InterruptionState> state_;
  Detail::InterruptionState* previous_;
  std::unique_ptr<Link> link_;  // forwards requests of the enclosing scope
};

/// Functions about the calling thread. They work on every thread, also on threads the
/// library did not create (such a thread gets its id, name and levels on first use).
namespace ThisThread {

/// The calling thread's process-unique id: a positive number given out in the order in
/// which threads first ask for one, never reused.
CALVARON_API int ManagedThreadId();
/// The calling thread's name (empty unless set through the library).
CALVARON_API std::u16string Name();
/// Names the calling thread; the operating system is given at most 15 bytes of its UTF-8
/// form (cut at a character boundary), the library keeps the whole name.
CALVARON_API void SetName(std::u16string_view name);
/// The priority level last requested for the calling thread (Normal at first).
CALVARON_API ThreadPriority Priority();
/// Requests a priority level for the calling thread; see `ThreadPriority` for what the
/// system allows. Never raises.
CALVARON_API void SetPriority(ThreadPriority priority);
/// The calling thread's background flag (false for threads the library did not create).
CALVARON_API bool IsBackground();
/// Sets the calling thread's background flag; it decides what the destructor of the
/// calling thread's `Thread` object does (see `Thread`). Threads the library did not
/// create only record it.
CALVARON_API void SetIsBackground(bool background);

/// Raises `ThreadInterruptedException` when an interruption of the current run (any open
/// scope of the calling thread) has been requested; otherwise returns at once. Call it in
/// long computations that should be interruptible.
CALVARON_API void InterruptionPoint();
/// Whether an interruption of the current run has been requested; never raises.
CALVARON_API bool IsInterruptionRequested() noexcept;
/// A handle to the innermost open scope of the calling thread, or an empty handle when
/// none is open (threads the library did not create and no pool runs have none).
CALVARON_API InterruptionTarget CurrentInterruptionTarget() noexcept;
/// A stop token that is requested together with an interruption of the current run, for
/// waits on standard facilities (`std::condition_variable_any`, `std::jthread` style
/// code). Without an open scope the token can never be requested.
CALVARON_API std::stop_token CurrentStopToken() noexcept;

/// Sleeps `milliseconds` (0 yields; -1 sleeps until interrupted). An interruption point.
/// Raises `ArgumentOutOfRangeException` below -1.
CALVARON_API void Sleep(int milliseconds);
/// Sleeps for `duration` (truncated to whole milliseconds; `ArgumentOutOfRangeException`
/// unless they lie between -1 and `INT_MAX`). An interruption point.
CALVARON_API void Sleep(TimeSpan duration);

}  // namespace ThisThread

/// A thread of the library: created unstarted with its body, configured (name, priority,
/// background flag), then started once.
///
/// Destruction: a foreground thread still running is joined (waited for). A background
/// thread still running is asked to stop (its run is interrupted) and detached; it keeps
/// the library's own state of the thread alive by itself, so its body must own (capture by
/// value or `shared_ptr`) whatever it uses after its `Thread` is gone. The destructor never
/// calls `std::terminate`, and destroying a `Thread` from its own body detaches it.
///
/// An error leaving the body is handed to `ErrorReport::Report` and ends the thread
/// normally. Members are safe to call from any thread unless noted; `Thread` is movable,
/// not copyable.
class CALVARON_API Thread final {
 public:
  /// An unstarted thread that will run `body`. Raises `ArgumentNullException` for an
  /// empty body.
  explicit Thread(std::function<void()> body);
  /// An unstarted thread named `name` that will run `body`.
  Thread(std::u16string_view name, std::function<void()> body);
  Thread(Thread&& other) noexcept;
  /// Destroys the held thread as described for the class, then takes over `other`.
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  /// Starts the thread. Raises `InvalidOperationException` when it was started before,
  /// and `SystemException` when the system cannot create a thread.
  void Start();
  /// Waits for the thread to end. Raises `InvalidOperationException` for an unstarted
  /// thread or a thread joining itself. An interruption point.
  void Join();
  /// Waits at most `milliseconds` (-1: no limit) for the thread to end; true when it has
  /// ended. Raises `ArgumentOutOfRangeException` below -1, otherwise as `Join()`.
  bool Join(int milliseconds);
  /// As `Join(int)` with the duration in whole milliseconds.
  bool Join(TimeSpan timeout);

  /// Requests interruption of the thread's run. A request made before `Start` is pending
  /// when the body begins; a request after the body ended is dropped.
  void Interrupt() noexcept;
  /// The handle of the thread's run, for code that interrupts it later.
  InterruptionTarget RunTarget() const noexcept;

  /// Whether the thread has started and its body has not yet ended.
  bool IsAlive() const noexcept;
  /// Whether `Start` has been called.
  bool IsStarted() const noexcept;
  /// The process-unique id of the thread (assigned at construction).
  int ManagedThreadId() const noexcept;
  /// The standard id of the running thread; a default id before `Start`.
  std::thread::id Id() const noexcept;

  /// The thread's name.
  std::u16string Name() const;
  /// Sets the name; applied to the operating system at once when running (15 bytes).
  void SetName(std::u16string_view name);
  /// The priority level last requested (Normal by default).
  ThreadPriority Priority() const noexcept;
  /// Sets the priority level; applied at start, or at once when running. Never raises.
  void SetPriority(ThreadPriority priority);
  /// Whether the thread is a background thread (false by default).
  bool IsBackground() const noexcept;
  /// Sets the background flag; it decides what the destructor does.
  void SetIsBackground(bool background) noexcept;

 private:
  void Release() noexcept;

  std::shared_ptr<Detail::ThreadRecord> record_;
  std::thread thread_;
};

/// Base of the library's signals. A signal is set or not; waits end when it is set. Safe
/// to use from any thread. Signals are shared through `std::shared_ptr` when a registered
/// wait (`SharedThreadPool::RegisterWaitForSingleObject`) watches them.
class CALVARON_API WaitHandle {
 public:
  virtual ~WaitHandle();
  WaitHandle(const WaitHandle&) = delete;
  WaitHandle& operator=(const WaitHandle&) = delete;

  /// Sets the signal. An auto-reset signal releases exactly one waiter (or stays set until
  /// the next wait consumes it); a manual-reset signal releases every waiter and stays set.
  void Set();
  /// Clears the signal.
  void Reset() noexcept;
  /// Waits until the signal is set (and consumes it for an auto-reset signal). An
  /// interruption point.
  void WaitOne();
  /// Waits at most `milliseconds` (-1: no limit, 0: only look); true when the signal was
  /// set. Raises `ArgumentOutOfRangeException` below -1. An interruption point.
  bool WaitOne(int milliseconds);
  /// As `WaitOne(int)` with the duration in whole milliseconds.
  bool WaitOne(TimeSpan timeout);
  /// Consumes the signal if it is set, without waiting and without looking at
  /// interruption; for registered waits.
  bool TryConsume() noexcept;

 protected:
  WaitHandle(bool autoReset, bool initialState) noexcept;

 private:
  friend struct Detail::WaitHandleAccess;
  bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool limited);

  const bool autoReset_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool signaled_;
  int registrations_ = 0;  // registered waits watching this signal
};

/// A signal that releases one waiter per `Set` and then clears itself; a `Set` with no
/// waiter stays pending until the next wait consumes it.
class CALVARON_API AutoResetEvent final : public WaitHandle {
 public:
  explicit AutoResetEvent(bool initialState = false) noexcept : WaitHandle(true, initialState) {}
};

/// A signal that stays set, releasing every waiter, until `Reset`.
class CALVARON_API ManualResetEvent final : public WaitHandle {
 public:
  explicit ManualResetEvent(bool initialState = false) noexcept : WaitHandle(false, initialState) {}
  /// Whether the signal is set; never waits.
  bool IsSet() noexcept;
};

/// An interruptible condition for state guarded by a `std::mutex`. The waits are
/// interruption points: they raise `ThreadInterruptedException` (with the lock held again)
/// when the current run is interrupted. Notifications may come from any thread.
class CALVARON_API ConditionVariable final {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  /// Wakes one waiter.
  void NotifyOne() noexcept { condition_.notify_one(); }
  /// Wakes every waiter.
  void NotifyAll() noexcept { condition_.notify_all(); }

  /// Waits until `ready()` is true.
  template <class Predicate>
  void Wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
    std::stop_token token = ThisThread::CurrentStopToken();
    if (!condition_.wait(lock, token, ready)) ThrowInterrupted();
  }
  /// Waits at most `milliseconds` (-1: no limit) for `ready()`; returns its last answer.
  /// Raises `ArgumentOutOfRangeException` below -1.
  template <class Predicate>
  bool WaitFor(std::unique_lock<std::mutex>& lock, int milliseconds, Predicate ready) {
    if (milliseconds == -1) {
      Wait(lock, std::move(ready));
      return true;
    }
    CheckTimeout(milliseconds);
    return WaitUntil(lock,
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                     std::move(ready));
  }
  /// Waits until `deadline` at the latest for `ready()`; returns its last answer.
  template <class Predicate>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                 Predicate ready) {
    std::stop_token token = ThisThread::CurrentStopToken();
    if (condition_.wait_until(lock, token, deadline, ready)) return true;
    if (token.stop_requested()) ThrowInterrupted();
    return false;
  }

 private:
  [[noreturn]] static void ThrowInterrupted();
  static void CheckTimeout(int milliseconds);

  std::condition_variable_any condition_;
};

}  // namespace Calvaron::Framework
