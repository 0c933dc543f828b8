#include <calvaron/threading/timers.h>

#include <calvaron/platform/exceptions.h>

namespace Calvaron::Framework::Timers {

// ---- PoolTimer ------------------------------------------------------------------------

PoolTimer::~PoolTimer() { StopAndWait(); }

void PoolTimer::StopAndWait() noexcept {
  Dispose();
  // Destroying the service timer waits for a tick still running, also one that outlived
  // a Dispose made from inside a handler.
  timer_.reset();
}

bool PoolTimer::Enabled() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return enabled_;
}

void PoolTimer::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (disposed_) {
    if (!enabled) return;
    throw ObjectDisposedException(u"PoolTimer");
  }
  enabled_ = enabled;
  Arm();
}

int PoolTimer::Interval() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return interval_;
}

void PoolTimer::SetInterval(int intervalMs) {
  if (intervalMs < 0) throw ArgumentOutOfRangeException(u"intervalMs");
  std::lock_guard<std::mutex> guard(mutex_);
  interval_ = intervalMs;
  if (enabled_ && !disposed_) Arm();
}

// Called with mutex_ held. The service timer's period 0 means no repetition, which gives
// an interval of 0 its single immediate tick.
void PoolTimer::Arm() {
  if (!enabled_) {
    if (timer_) timer_->Change(ServiceTimer::Infinite, ServiceTimer::Infinite);
    return;
  }
  if (!timer_) timer_ = std::make_unique<ServiceTimer>([this] { OnTick(); });
  timer_->Change(interval_, interval_);
}

void PoolTimer::OnTick() {
  if (Tick.HasHandlers()) Tick.Raise(this, EventArgs::Empty());
}

void PoolTimer::Dispose() {
  ServiceTimer* timer = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (disposed_) return;
    disposed_ = true;
    enabled_ = false;
    timer = timer_.get();  // kept: only the destructor drops it
  }
  // Outside the lock, which a tick's handlers may take through Enabled or Stop; waits for
  // a tick in progress unless this is one.
  if (timer != nullptr) timer->Dispose();
}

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
