#include <calvaron/threading/timers.h>

#include <calvaron/platform/exceptions.h>

#include <mutex>

namespace Calvaron::Framework::Timers {

// ---- PoolTimer ------------------------------------------------------------------------

PoolTimer::~PoolTimer() { StopAndWait(); }

void PoolTimer::StopAndWait() noexcept { DisposeAndWait(); }

bool PoolTimer::Enabled() const { return IsSwitchedOn(); }

void PoolTimer::SetEnabled(bool enabled) { SwitchOn(enabled, u"PoolTimer"); }

int PoolTimer::Interval() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return interval_;
}

void PoolTimer::SetInterval(int intervalMs) {
  if (intervalMs < 0) throw ArgumentOutOfRangeException(u"intervalMs");
  Reconfigure([&] { interval_ = intervalMs; });
}

// The service timer's period 0 means no repetition, which gives an interval of 0 its
// single immediate tick.
PoolTimer::Schedule PoolTimer::NextSchedule() const { return {interval_, interval_}; }

void PoolTimer::Fire() { OnTick(); }

void PoolTimer::OnTick() {
  if (Tick.HasHandlers()) Tick.Raise(this, EventArgs::Empty());
}

// Disposing only switches the timer off; it stays usable until it is destroyed.
void PoolTimer::Dispose() { SetEnabled(false); }

// ---- ComponentTimer -------------------------------------------------------------------

ComponentTimer::ComponentTimer() = default;

// Stops the base first: a firing in progress calls the override below, which must not
// run while this object is being taken apart.
ComponentTimer::~ComponentTimer() { StopAndWait(); }

int ComponentTimer::Interval() const { return static_cast<int>(ElapsedTimer::Interval()); }

void ComponentTimer::SetInterval(int intervalMs) {
  ElapsedTimer::SetInterval(static_cast<double>(intervalMs));
}

void ComponentTimer::OnElapsed(ElapsedEventArgs& e) {
  ElapsedTimer::OnElapsed(e);
  if (Tick.HasHandlers()) Tick.Raise(this, EventArgs::Empty());
}

}  // namespace Calvaron::Framework::Timers
