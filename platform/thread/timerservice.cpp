#include <calvaron/platform/timerservice.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/clock.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/threadpool.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Calvaron::Framework {

namespace Detail {

using TimerClock = std::chrono::steady_clock;
using TimerQueue = std::multimap<TimerClock::time_point, std::shared_ptr<TimerState>>;

struct TimerServiceCore {
  std::mutex mutex;
  std::condition_variable changed;
  TimerQueue queue;                 // guarded by mutex
  bool stopping = false;            // guarded by mutex
  std::optional<Thread> thread;     // started on first arming, under mutex
  std::thread::id threadId;         // guarded by mutex

  void Run();
  void EnsureThread(const std::shared_ptr<TimerServiceCore>& self);
};

struct TimerState {
  TimerState(std::function<void()> body, TimerCallbackThread place,
             std::weak_ptr<TimerServiceCore> owner)
      : callback(std::move(body)), where(place), service(std::move(owner)) {}

  std::function<void()> callback;  // cleared once disposed and no call runs
  const TimerCallbackThread where;
  const std::weak_ptr<TimerServiceCore> service;

  // Guarded by the service's mutex.
  bool armed = false;
  TimerQueue::iterator position{};
  int period = 0;

  // Takes the timer out of the service's queue; called with the service's mutex held.
  void Unschedule(TimerQueue& queue) {
    if (!armed) return;
    queue.erase(position);
    armed = false;
  }

  // Guarded by mutex (disposed is also read without it by IsDisposed).
  std::mutex mutex;
  std::condition_variable idle;
  std::atomic<bool> disposed{false};
  int running = 0;
};

namespace {

// The timer whose callback the calling thread is running, so that Dispose from inside
// that callback does not wait for itself.
thread_local const TimerState* currentTimer = nullptr;

// Waits until no call of the disposed timer runs, unless the calling thread is running
// one; once none runs, lets go of the callback (and what it captured) outside the lock.
void AwaitIdle(TimerState& state) {
  std::function<void()> released;
  std::unique_lock<std::mutex> guard(state.mutex);
  if (currentTimer != &state) state.idle.wait(guard, [&state] { return state.running == 0; });
  if (state.running == 0) released = std::move(state.callback);
  guard.unlock();
}

void RunCall(const std::shared_ptr<TimerState>& state) {
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->disposed.load(std::memory_order_relaxed)) return;
    ++state->running;
  }
  const TimerState* previous = std::exchange(currentTimer, state.get());
  try {
    state->callback();
  } catch (...) {
    ErrorReport::Report(std::current_exception());
  }
  currentTimer = previous;
  std::function<void()> released;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (--state->running == 0) {
      if (state->disposed.load(std::memory_order_relaxed)) released = std::move(state->callback);
      state->idle.notify_all();
    }
  }
  // `released` (and what the callback captured) is destroyed here, outside the lock.
}

void Fire(const std::shared_ptr<TimerState>& state) {
  if (state->where == TimerCallbackThread::ServiceThread) {
    RunCall(state);
    return;
  }
  try {
    SharedThreadPool::QueueUserWorkItem([state] { RunCall(state); });
  } catch (...) {
    ErrorReport::Report(std::current_exception());
  }
}

}  // namespace

void TimerServiceCore::EnsureThread(const std::shared_ptr<TimerServiceCore>& self) {
  if (thread || stopping) return;
  // The thread owns the core, so a thread still finishing a callback after the service
  // object is gone never touches freed memory.
  thread.emplace(u"Timer service", [self] { self->Run(); });
  thread->SetIsBackground(false);
  thread->Start();
}

void TimerServiceCore::Run() {
  std::unique_lock<std::mutex> guard(mutex);
  threadId = std::this_thread::get_id();
  while (!stopping) {
    if (queue.empty()) {
      changed.wait(guard);
      continue;
    }
    const auto now = TimerClock::now();
    auto first = queue.begin();
    if (first->first > now) {
      // A copy: the entry may be erased while the mutex is released by the wait.
      const auto due = first->first;
      changed.wait_until(guard, due);
      continue;
    }
    const auto deadline = first->first;
    std::shared_ptr<TimerState> state = std::move(first->second);
    queue.erase(first);
    if (state->period > 0) {
      // Keep the rhythm of the period; after a stall (a long service-thread callback, a
      // suspended machine) start again from now rather than firing the missed calls.
      auto next = deadline + std::chrono::milliseconds(state->period);
      if (next <= now) next = now + std::chrono::milliseconds(state->period);
      state->position = queue.emplace(next, state);
    } else {
      state->armed = false;
    }
    guard.unlock();
    Fire(state);
    state.reset();
    guard.lock();
  }
}

}  // namespace Detail

// ---- TimerService ---------------------------------------------------------------------

TimerService::TimerService() : core_(std::make_shared<Detail::TimerServiceCore>()) {}

TimerService::~TimerService() {
  std::optional<Thread> thread;
  Detail::TimerQueue dropped;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    core_->stopping = true;
    for (auto& entry : core_->queue) entry.second->armed = false;
    dropped.swap(core_->queue);
    thread.swap(core_->thread);
    core_->changed.notify_all();
  }
  // Destroying a foreground Thread joins it; from the service thread itself (a
  // service-thread callback destroying its own service) it detaches instead.
  thread.reset();
}

TimerService& TimerService::Default() {
  // The shared pool is made first, so it is destroyed after the service at process end
  // and the service thread never hands work to a pool that is gone.
  SharedThreadPool::PendingCount();
  static TimerService service;
  return service;
}

int TimerService::ArmedCount() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return static_cast<int>(core_->queue.size());
}

// ---- ServiceTimer ---------------------------------------------------------------------

ServiceTimer::ServiceTimer(std::function<void()> callback, TimerCallbackThread where,
                           TimerService& service) {
  if (!callback) throw ArgumentNullException(u"callback");
  state_ = std::make_shared<Detail::TimerState>(std::move(callback), where, service.core_);
}

ServiceTimer::~ServiceTimer() {
  Dispose();
  // Also after an earlier Dispose made from inside a call: the object is going away, so
  // wait for calls still running (unless this is one of them).
  Detail::AwaitIdle(*state_);
}

bool ServiceTimer::Change(int dueTimeMs, int periodMs) {
  if (dueTimeMs < -1) throw ArgumentOutOfRangeException(u"dueTimeMs");
  if (periodMs < -1) throw ArgumentOutOfRangeException(u"periodMs");
  std::shared_ptr<Detail::TimerServiceCore> core = state_->service.lock();
  if (!core) return false;
  std::lock_guard<std::mutex> guard(core->mutex);
  // Dispose sets the flag before it takes this mutex to unschedule, so a timer seen
  // undisposed here is unscheduled by that Dispose after this insertion.
  if (state_->disposed.load(std::memory_order_acquire) || core->stopping) return false;
  state_->Unschedule(core->queue);
  if (dueTimeMs == Infinite) return true;
  state_->period = periodMs > 0 ? periodMs : 0;
  state_->position =
      core->queue.emplace(Detail::TimerClock::now() + std::chrono::milliseconds(dueTimeMs), state_);
  state_->armed = true;
  core->EnsureThread(core);
  if (state_->position == core->queue.begin()) core->changed.notify_all();
  return true;
}

void ServiceTimer::Dispose() noexcept {
  if (!state_ || state_->disposed.exchange(true, std::memory_order_acq_rel)) return;
  if (std::shared_ptr<Detail::TimerServiceCore> core = state_->service.lock()) {
    std::lock_guard<std::mutex> guard(core->mutex);
    state_->Unschedule(core->queue);
  }
  Detail::AwaitIdle(*state_);
}

bool ServiceTimer::IsDisposed() const noexcept {
  return state_->disposed.load(std::memory_order_acquire);
}

// ---- SwitchedTimer --------------------------------------------------------------------

namespace Detail {

SwitchedTimer::~SwitchedTimer() = default;

bool SwitchedTimer::IsSwitchedOn() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return enabled_;
}

void SwitchedTimer::SwitchOn(bool enabled, std::u16string_view objectName) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (disposed_) {
    if (!enabled) return;
    throw ObjectDisposedException(std::u16string(objectName));
  }
  enabled_ = enabled;
  Arm();
}

void SwitchedTimer::Arm() {
  if (!enabled_) {
    if (timer_) timer_->Change(ServiceTimer::Infinite, ServiceTimer::Infinite);
    return;
  }
  if (!timer_) timer_ = std::make_unique<ServiceTimer>([this] { Fire(); });
  const Schedule next = NextSchedule();
  timer_->Change(next.dueTimeMs, next.periodMs);
}

void SwitchedTimer::DisposeSwitch() noexcept {
  ServiceTimer* timer = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (disposed_) return;
    disposed_ = true;
    enabled_ = false;
    timer = timer_.get();  // kept: only DisposeAndWait drops it
  }
  // Outside the lock, which a firing takes when it starts (and its handlers may take
  // through the timer's members); waits for a firing in progress unless this is one.
  if (timer != nullptr) timer->Dispose();
}

void SwitchedTimer::DisposeAndWait() noexcept {
  DisposeSwitch();
  // Destroying the service timer waits for a firing still running, also one that outlived
  // a disposal made from inside a handler.
  timer_.reset();
}

}  // namespace Detail

// ---- ElapsedTimer ---------------------------------------------------------------------

namespace {

void CheckInterval(double intervalMs, std::u16string_view name) {
  if (!(intervalMs > 0.0) || intervalMs > static_cast<double>(INT_MAX)) {
    throw ArgumentException(u"The interval must be more than 0 and at most INT_MAX ms.", std::u16string(name));
  }
}

}  // namespace

ElapsedTimer::ElapsedTimer() = default;

ElapsedTimer::ElapsedTimer(double intervalMs) {
  CheckInterval(intervalMs, u"interval");
  interval_ = intervalMs;
}

ElapsedTimer::~ElapsedTimer() { StopAndWait(); }

void ElapsedTimer::StopAndWait() noexcept { DisposeAndWait(); }

bool ElapsedTimer::Enabled() const { return IsSwitchedOn(); }

void ElapsedTimer::SetEnabled(bool enabled) { SwitchOn(enabled, u"ElapsedTimer"); }

double ElapsedTimer::Interval() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return interval_;
}

void ElapsedTimer::SetInterval(double intervalMs) {
  CheckInterval(intervalMs, u"value");
  Reconfigure([&] { interval_ = intervalMs; });
}

bool ElapsedTimer::AutoReset() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return autoReset_;
}

void ElapsedTimer::SetAutoReset(bool autoReset) {
  Reconfigure([&] { autoReset_ = autoReset; });
}

ElapsedTimer::Schedule ElapsedTimer::NextSchedule() const {
  const int ms = static_cast<int>(std::ceil(interval_));
  return {ms, autoReset_ ? ms : ServiceTimer::Infinite};
}

void ElapsedTimer::Fire() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!enabled_ || disposed_) return;
    if (!autoReset_) enabled_ = false;
  }
  ElapsedEventArgs args(Clock::UtcNow());
  OnElapsed(args);
}

void ElapsedTimer::OnElapsed(ElapsedEventArgs& e) {
  if (Elapsed.HasHandlers()) Elapsed.Raise(this, e);
}

void ElapsedTimer::Dispose() noexcept { DisposeSwitch(); }

}  // namespace Calvaron::Framework
