/// @file
/// The process-wide shared thread pool, its registered waits and its timers.
///
/// `SharedThreadPool` runs short callbacks on a set of worker threads that the whole
/// process shares. It keeps about one worker per processor ready and grows when its
/// workers block: when queued work has waited with every worker busy for a short while
/// (about half a second), a supervisor adds one worker, up to `MaxThreads()`. Workers
/// above the minimum retire after some idle seconds.
///
/// @code
/// SharedThreadPool::QueueUserWorkItem([] { RebuildIndex(); });
///
/// auto done = std::make_shared<ManualResetEvent>();
/// auto wait = SharedThreadPool::RegisterWaitForSingleObject(
///     done, [](bool timedOut) { if (timedOut) ReportSlowSave(); }, 2000, true);
///
/// ThreadPoolTimer autosave([] { SaveDraft(); });
/// autosave.Change(60000, 60000);  // first after a minute, then every minute
/// @endcode
///
/// Every callback runs inside its own interruption scope (see `<calvaron/platform/
/// thread.h>`): `ThisThread::CurrentInterruptionTarget()` inside a callback targets that
/// callback only, and a request made after it returned never reaches the next one. An
/// error leaving a callback is handed to `ErrorReport::Report`; the worker carries on.
///
/// The pool is made on first use and is a function-local static: at process teardown it
/// stops taking work, drops what is still queued, interrupts the running callbacks and
/// joins its workers, giving them about two seconds in total; a worker still busy after
/// that (a callback that reaches no interruption point) is detached and keeps the pool's
/// shared state alive by itself, so it never touches freed pool memory. Callbacks queued
/// during teardown are dropped.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/thread.h>

#include <functional>
#include <memory>

namespace Calvaron::Framework {

namespace Detail {
struct RegisteredWaitState;
struct PoolTimerState;
}  // namespace Detail

/// A wait registered with `SharedThreadPool::RegisterWaitForSingleObject`. Keep it to
/// cancel the wait; dropping the handle does not cancel it.
class CALVARON_API RegisteredWaitHandle final {
 public:
  explicit RegisteredWaitHandle(std::shared_ptr<Detail::RegisteredWaitState> state) noexcept;
  ~RegisteredWaitHandle();
  RegisteredWaitHandle(const RegisteredWaitHandle&) = delete;
  RegisteredWaitHandle& operator=(const RegisteredWaitHandle&) = delete;

  /// Ends the wait: no callback starts after this returns (one already running may still
  /// be finishing). Returns true the first time, false when the wait had already ended
  /// (unregistered, or a one-shot wait that fired).
  bool Unregister() noexcept;

 private:
  std::shared_ptr<Detail::RegisteredWaitState> state_;
};

/// The process-wide shared thread pool. Static only; every member is safe to call from
/// any thread.
class CALVARON_API SharedThreadPool final {
 public:
  SharedThreadPool() = delete;

  /// Queues `callback` to run once on a pool thread. Raises `ArgumentNullException` for an
  /// empty callback. Callbacks start in queueing order; a callback queued during process
  /// teardown is dropped.
  static void QueueUserWorkItem(std::function<void()> callback);

  /// Watches `signal`: each time it is set (consuming an auto-reset signal), or when
  /// `milliseconds` pass without it (-1: no time limit), `callback(timedOut)` is queued to
  /// the pool. With `executeOnlyOnce` the wait ends after the first callback; otherwise the
  /// time limit starts again after each callback is queued. Raises `ArgumentNullException`
  /// for a null signal or empty callback and `ArgumentOutOfRangeException` below -1. The
  /// pool keeps the signal alive while the wait is registered.
  static std::shared_ptr<RegisteredWaitHandle> RegisterWaitForSingleObject(
      std::shared_ptr<WaitHandle> signal, std::function<void(bool timedOut)> callback,
      int milliseconds, bool executeOnlyOnce);

  /// The most workers the pool runs at once (by default 32 per processor, at least 64).
  static int MaxThreads() noexcept;
  /// Sets `MaxThreads()`. Raises `ArgumentOutOfRangeException` below 1 or below
  /// `MinThreads()`. Surplus workers end after their current callback.
  static void SetMaxThreads(int count);
  /// The workers kept even when idle (by default one per processor).
  static int MinThreads() noexcept;
  /// Sets `MinThreads()`. Raises `ArgumentOutOfRangeException` below 0 or above
  /// `MaxThreads()`. The pool grows to it as work arrives.
  static void SetMinThreads(int count);

  /// Workers started and not yet ended.
  static int ThreadCount() noexcept;
  /// Workers running a callback now.
  static int BusyThreadCount() noexcept;
  /// Callbacks queued and not yet started.
  static int PendingCount() noexcept;
  /// Whether the calling thread is a worker of the shared pool.
  static bool IsPoolThread() noexcept;
};

/// A timer driven by the shared pool: its callback runs on a pool thread after a due time
/// and then at every period. Callbacks may overlap when one takes longer than the period.
/// Members are safe to call from any thread. Destroying the timer disarms it; a callback
/// already running may still be finishing, so the callback must own what it uses.
class CALVARON_API ThreadPoolTimer final {
 public:
  /// A disarmed timer that will call `callback`. Raises `ArgumentNullException` for an
  /// empty callback.
  explicit ThreadPoolTimer(std::function<void()> callback);
  ~ThreadPoolTimer();
  ThreadPoolTimer(const ThreadPoolTimer&) = delete;
  ThreadPoolTimer& operator=(const ThreadPoolTimer&) = delete;

  /// Arms the timer: first callback after `dueTime` ms (0: at once; -1: disarm), then every
  /// `period` ms (0 or -1: only once). Replaces any earlier arming. Raises
  /// `ArgumentOutOfRangeException` for values below -1.
  void Change(int dueTime, int period);
  /// Disarms the timer; no callback starts afterwards.
  void Stop() noexcept;
  /// Whether the timer is armed.
  bool IsArmed() const noexcept;

 private:
  std::shared_ptr<Detail::PoolTimerState> state_;
};

}  // namespace Calvaron::Framework
