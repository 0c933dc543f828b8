/// @file
/// The library's timer contract `ITimer` and its two implementations.
///
/// `PoolTimer` is driven by the timer service: its `Tick` handlers run on shared-pool
/// threads and may overlap when a handler takes longer than the interval.
/// `ComponentTimer` is an `ElapsedTimer` seen as an `ITimer`.
///
/// @code
/// PoolTimer autosave;
/// autosave.Tick += Delegate<EventArgs>([](Object*, EventArgs&) { SaveDraft(); });
/// autosave.SetInterval(60000);
/// autosave.Start();          // first tick after a minute, then every minute
/// ...
/// autosave.Dispose();        // stops it, as Stop() does
/// @endcode
///
/// Destroying a timer stops it and waits for a tick in progress, except from inside one
/// of its own handlers (a handler may stop or dispose its timer, but must not destroy the
/// object while its own event is being raised).
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/timerservice.h>

namespace Calvaron::Framework::Timers {

/// A timer that raises `Tick` every `Interval` milliseconds while enabled.
class CALVARON_API ITimer : public IDisposable {
 public:
  /// Raised at each firing with the timer as sender and empty event data.
  Event<EventArgs> Tick;

  /// Whether the timer runs.
  virtual bool Enabled() const = 0;
  /// Starts or stops the timer.
  virtual void SetEnabled(bool enabled) = 0;
  /// The interval in whole milliseconds.
  virtual int Interval() const = 0;
  /// Sets the interval in whole milliseconds.
  virtual void SetInterval(int intervalMs) = 0;
  /// `SetEnabled(true)`.
  virtual void Start() = 0;
  /// `SetEnabled(false)`.
  virtual void Stop() = 0;
};

/// A timer driven by the timer service, ticking on shared-pool threads. Disabled with an
/// interval of 0 at first. An interval of 0 makes an enabled timer tick once at once and
/// not again. Members are safe from any thread.
class CALVARON_API PoolTimer : public Object, public ITimer, private Detail::SwitchedTimer {
 public:
  PoolTimer() = default;
  /// Switches the timer off for good and waits for a tick in progress (see the file
  /// comment).
  ~PoolTimer() override;

  bool Enabled() const override;
  /// Stores the flag; true arms the timer (first tick after `Interval()` ms, then every
  /// `Interval()` ms), false disarms it. A tick already on its way may still run.
  void SetEnabled(bool enabled) override;
  int Interval() const override;
  /// Stores the interval; an enabled timer is re-armed (first tick after the new
  /// interval), a disabled one stays disarmed.
  /// @throws ArgumentOutOfRangeException ("intervalMs") below 0.
  void SetInterval(int intervalMs) override;
  void Start() override { SetEnabled(true); }
  void Stop() override { SetEnabled(false); }

  /// `SetEnabled(false)`: the timer stops, and `Start()` later runs it again. A tick
  /// already on its way may still run; destroying the timer waits for it.
  void Dispose() override;

 protected:
  /// Called on a pool thread at each firing; raises `Tick` when it has handlers.
  virtual void OnTick();
  /// Disposes the timer and waits for every tick still running (except the calling one).
  /// A subclass that overrides `OnTick` calls it first in its destructor.
  void StopAndWait() noexcept;

 private:
  Schedule NextSchedule() const override;
  void Fire() override;

  int interval_ = 0;  // guarded by mutex_
};

/// An `ElapsedTimer` seen as an `ITimer`: `Enabled`, `Start` and `Stop` are the base's;
/// `Interval` is the base's interval truncated to whole milliseconds; `Tick` is raised
/// from `Elapsed` with the base's sender and empty event data.
class CALVARON_API ComponentTimer : public ElapsedTimer, public ITimer {
 public:
  /// A stopped timer with the base's default interval (100 ms).
  ComponentTimer();
  ~ComponentTimer() override;

  bool Enabled() const override { return ElapsedTimer::Enabled(); }
  void SetEnabled(bool enabled) override { ElapsedTimer::SetEnabled(enabled); }
  /// The base's interval truncated to whole milliseconds.
  int Interval() const override;
  /// Sets the base's interval.
  /// @throws ArgumentException ("value") unless 0 < intervalMs.
  void SetInterval(int intervalMs) override;
  void Start() override { ElapsedTimer::Start(); }
  void Stop() override { ElapsedTimer::Stop(); }
  /// Stops the timer for good; see `ElapsedTimer::Dispose`.
  void Dispose() override { ElapsedTimer::Dispose(); }

 protected:
  /// Raises `Elapsed`, then `Tick`.
  void OnElapsed(ElapsedEventArgs& e) override;
};

}  // namespace Calvaron::Framework::Timers
