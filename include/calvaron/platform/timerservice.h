/// @file
/// The timer service: one service thread with a deadline queue that fires one-shot and
/// periodic timers.
///
/// `ServiceTimer` is the building block: a callback, a due time and a period, changed
/// with `Change` and ended with `Dispose` (or the destructor). `ElapsedTimer` is the
/// component-style timer built on it: an interval, an `Enabled` switch, `AutoReset` and an
/// `Elapsed` event.
///
/// @code
/// ServiceTimer poll([&] { CheckMailbox(); });
/// poll.Change(1000, 5000);   // first call after 1 s, then every 5 s
/// ...
/// poll.Dispose();            // no call runs or starts after this returns
/// @endcode
///
/// Where callbacks run: by default on the process-wide shared thread pool
/// (`TimerCallbackThread::SharedPool`), so a slow callback delays no other timer, and the
/// calls of one periodic timer may overlap when a call takes longer than the period.
/// `TimerCallbackThread::ServiceThread` runs the callback on the service thread itself:
/// cheaper, never overlapping, but it holds up every other timer of the service while it
/// runs, so keep such callbacks short. A callback's error is handed to
/// `ErrorReport::Report` and does not stop the timer.
///
/// Lifetime: disposing a timer (also by destroying it) removes it from the queue, makes
/// queued calls that have not begun skip, and waits for calls that are running, except
/// when `Dispose` is called from one of the timer's own calls, which then does not wait
/// (so a callback may dispose its own timer). After `Dispose` returns on any other thread
/// the callback, and what it captured, is never used again. The destructor waits as well,
/// also when the timer was disposed from inside a call earlier, so a timer destroyed on
/// another thread never leaves a call running behind it. The service thread is started
/// on first need and stopped and joined when the service is destroyed; the default
/// service lives until the process ends.
#pragma once

#include <calvaron/platform/datetime.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace Calvaron::Framework {

/// Where a `ServiceTimer` runs its callback.
enum class TimerCallbackThread {
  /// On a thread of the shared thread pool; calls may overlap.
  SharedPool,
  /// On the timer service's own thread; calls never overlap, and they delay the other
  /// timers of the service.
  ServiceThread,
};

namespace Detail {
struct TimerState;
struct TimerServiceCore;
}  // namespace Detail

/// A service thread and its deadline queue. Most code uses `Default()`; a separate
/// service isolates timers whose callbacks run on the service thread.
class CALVARON_API TimerService final {
 public:
  /// A service without timers; its thread starts when the first timer is armed.
  TimerService();
  /// Disarms every timer of the service (their later `Change` calls do nothing), waits
  /// for a callback running on the service thread and joins the thread. Timers must not
  /// be used for new work after their service is gone; disposing them stays safe.
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  /// The process-wide service, made on first use and kept until the process ends.
  static TimerService& Default();

  /// The number of armed timers. Safe from any thread.
  int ArmedCount() const;

 private:
  friend class ServiceTimer;
  std::shared_ptr<Detail::TimerServiceCore> core_;
};

/// One timer of a `TimerService`. Created disarmed; `Change` arms it. Every member is
/// safe to call from any thread.
class CALVARON_API ServiceTimer final {
 public:
  /// The due time or period that means "never".
  static constexpr int Infinite = -1;

  /// A disarmed timer that will call `callback`.
  /// @throws ArgumentNullException ("callback") for an empty callback.
  explicit ServiceTimer(std::function<void()> callback,
                        TimerCallbackThread where = TimerCallbackThread::SharedPool,
                        TimerService& service = TimerService::Default());
  /// `Dispose()`, then waits for calls still running (unless called from one of them).
  ~ServiceTimer();
  ServiceTimer(const ServiceTimer&) = delete;
  ServiceTimer& operator=(const ServiceTimer&) = delete;

  /// Re-arms the timer: first call after `dueTimeMs` milliseconds (0: at once, `Infinite`:
  /// disarm), then every `periodMs` milliseconds (0 or `Infinite`: no repetition). A call
  /// already on its way when `Change` is made may still run. Returns false, doing
  /// nothing, once the timer is disposed.
  /// @throws ArgumentOutOfRangeException for values below -1, before any effect.
  bool Change(int dueTimeMs, int periodMs);
  /// Disarms the timer for good and waits for running calls (see the file comment). A
  /// second call does nothing. Never raises.
  void Dispose() noexcept;
  /// Whether `Dispose` has been called.
  bool IsDisposed() const noexcept;

 private:
  std::shared_ptr<Detail::TimerState> state_;
};

namespace Detail {

/// The switch of the component-style timers (`ElapsedTimer`, `Timers::PoolTimer`): an
/// enabled flag, a service timer made on first need, and disposal. Everything here is
/// guarded by `mutex_`, which subclasses also use for their own settings. Not for
/// direct use.
class CALVARON_API SwitchedTimer {
 public:
  SwitchedTimer(const SwitchedTimer&) = delete;
  SwitchedTimer& operator=(const SwitchedTimer&) = delete;

 protected:
  /// When the service timer fires, in `ServiceTimer::Change` terms.
  struct Schedule {
    int dueTimeMs;
    int periodMs;
  };

  SwitchedTimer() = default;
  /// Subclasses call `DisposeAndWait` first, while their overrides can still run.
  ~SwitchedTimer();

  /// Whether the timer runs.
  bool IsSwitchedOn() const;
  /// Stores the flag and arms or disarms the service timer.
  /// @throws ObjectDisposedException (`objectName`) when switching a disposed timer on.
  void SwitchOn(bool enabled, std::u16string_view objectName);
  /// Runs `change` under `mutex_`, then re-arms the service timer when the timer runs,
  /// so that the changed settings count from now.
  template <class Change>
  void Reconfigure(Change&& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    change();
    if (enabled_ && !disposed_) Arm();
  }
  /// Switches off for good and waits for a firing in progress, unless called from one.
  /// A second call does nothing.
  void DisposeSwitch() noexcept;
  /// `DisposeSwitch`, then drops the service timer, which waits for every firing still
  /// running (except the calling one), also one that outlived a disposal made from
  /// inside a firing.
  void DisposeAndWait() noexcept;

  /// The schedule of a running timer; called with `mutex_` held.
  virtual Schedule NextSchedule() const = 0;
  /// Called on a shared-pool thread at each firing, without `mutex_`.
  virtual void Fire() = 0;

  mutable std::mutex mutex_;
  bool enabled_ = false;   // guarded by mutex_
  bool disposed_ = false;  // guarded by mutex_

 private:
  // Called with mutex_ held.
  void Arm();

  std::unique_ptr<ServiceTimer> timer_;  // made on first need; dropped by DisposeAndWait
};

}  // namespace Detail

/// The data of `ElapsedTimer::Elapsed`: when the timer fired.
class CALVARON_API ElapsedEventArgs : public EventArgs {
 public:
  explicit ElapsedEventArgs(DateTime signalTime) noexcept : signalTime_(signalTime) {}
  /// The UTC time at which the timer fired (`Clock::UtcNow()`).
  DateTime SignalTime() const noexcept { return signalTime_; }

 private:
  DateTime signalTime_;
};

/// A component-style timer: `Elapsed` is raised on a shared-pool thread every `Interval`
/// milliseconds while `Enabled` (or once, when `AutoReset` is false). Raises may overlap
/// when a handler takes longer than the interval. Members are safe from any thread.
/// Destroying the timer (or `Dispose`) stops it and waits for a raise in progress, except
/// from inside one of its own handlers.
class CALVARON_API ElapsedTimer : public Object, private Detail::SwitchedTimer {
 public:
  /// A stopped timer with an interval of 100 ms.
  ElapsedTimer();
  /// A stopped timer with the given interval.
  /// @throws ArgumentException ("interval") unless 0 < interval <= `INT_MAX`.
  explicit ElapsedTimer(double intervalMs);
  ~ElapsedTimer() override;

  /// Raised at every firing, with this timer as the sender.
  Event<ElapsedEventArgs> Elapsed;

  /// Whether the timer runs.
  bool Enabled() const;
  /// Starts (true) or stops (false) the timer; starting counts a full interval from now.
  /// @throws ObjectDisposedException when enabling a disposed timer.
  void SetEnabled(bool enabled);
  /// `SetEnabled(true)`.
  void Start() { SetEnabled(true); }
  /// `SetEnabled(false)`.
  void Stop() { SetEnabled(false); }

  /// The interval in milliseconds (fractions are rounded up to whole milliseconds when
  /// the timer is armed).
  double Interval() const;
  /// Sets the interval; a running timer starts counting the new interval from now.
  /// @throws ArgumentException ("value") unless 0 < value <= `INT_MAX`.
  void SetInterval(double intervalMs);
  /// Whether the timer fires repeatedly (true, the default) or once per start.
  bool AutoReset() const;
  /// Sets `AutoReset`; applied to a running timer at once.
  void SetAutoReset(bool autoReset);

  /// Stops the timer for good and waits for a raise in progress (see the class comment).
  /// A second call does nothing.
  void Dispose() noexcept;

 protected:
  /// Raises `Elapsed`. Called on a shared-pool thread.
  virtual void OnElapsed(ElapsedEventArgs& e);
  /// Disposes the timer and waits for every raise still running (except the calling
  /// one). A subclass that overrides `OnElapsed` calls it first in its destructor.
  void StopAndWait() noexcept;

 private:
  Schedule NextSchedule() const override;
  void Fire() override;

  double interval_ = 100.0;  // guarded by mutex_
  bool autoReset_ = true;    // guarded by mutex_
};

}  // namespace Calvaron::Framework
