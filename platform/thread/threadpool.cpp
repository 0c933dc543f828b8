#include <calvaron/platform/threadpool.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>

#include "thread/threadinternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {

struct RegisteredWaitState {
  std::shared_ptr<WaitHandle> signal;
  std::function<void(bool)> callback;
  int timeout;  // ms, -1: none
  bool once;
  bool active = true;  // guarded by the pool mutex
  // Set by Unregister: a callback queued before but not yet started then does not run.
  std::atomic<bool> unregistered{false};
  std::chrono::steady_clock::time_point deadline;
};

struct PoolTimerState {
  std::function<void()> callback;
  bool armed = false;  // guarded by the pool mutex
  // Changed by every Change and Stop: a firing queued for an older arming does not run.
  std::atomic<std::uint64_t> generation{0};
  int period = 0;
  std::chrono::steady_clock::time_point due;
};

}  // namespace Detail

namespace {

using Clock = std::chrono::steady_clock;
using Detail::PoolTimerState;
using Detail::RegisteredWaitState;

// How long queued work may wait with every worker busy before the supervisor adds one.
constexpr auto StarvationDelay = std::chrono::milliseconds(500);
// How long a worker above the minimum stays idle before it retires.
constexpr auto IdleRetirement = std::chrono::seconds(20);
// The share of process teardown given to running callbacks.
constexpr auto TeardownGrace = std::chrono::seconds(2);

thread_local bool onPoolThread = false;

int Processors() noexcept {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 2 : static_cast<int>(std::min(count, 1024u));
}

// The pool's state. Made once and never freed (see Pool()), so calls that race with
// process teardown find a stopped pool rather than freed memory.
class PoolCore {
 public:
  PoolCore() : minThreads_(Processors()), maxThreads_(std::max(64, 32 * Processors())) {}

  void Queue(std::function<void()> callback) {
    bool start = false;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_) return;  // dropped during teardown, as documented
      queue_.push_back(std::move(callback));
      // Start a worker when the waiting ones cannot cover the queue and the pool is below
      // its minimum; beyond it, only the supervisor adds workers, when work starves.
      if (idle_ > 0) workAvailable_.notify_one();
      if (static_cast<int>(queue_.size()) > idle_) {
        if (threads_ < minThreads_) {
          start = true;
          ++threads_;
        } else {
          WatchLocked();
        }
      }
    }
    if (start) StartWorker();
  }

  std::shared_ptr<RegisteredWaitState> Register(std::shared_ptr<RegisteredWaitState> wait) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_) {
        wait->active = false;
        return wait;
      }
      Detail::WaitHandleAccess::AddRegistration(*wait->signal);
      wait->deadline = wait->timeout < 0 ? Clock::time_point::max()
                                         : Clock::now() + std::chrono::milliseconds(wait->timeout);
      waits_.push_back(wait);
      EnsureSupervisorLocked();
    }
    supervisorWake_.notify_one();
    return wait;
  }

  bool Unregister(RegisteredWaitState& wait) noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    wait.unregistered.store(true, std::memory_order_release);
    if (!wait.active) return false;
    wait.active = false;
    Detail::WaitHandleAccess::RemoveRegistration(*wait.signal);
    std::erase_if(waits_, [&](const auto& entry) { return entry.get() == &wait; });
    return true;
  }

  void ChangeTimer(const std::shared_ptr<PoolTimerState>& timer, int dueTime, int period) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      timer->generation.fetch_add(1, std::memory_order_acq_rel);
      std::erase(timers_, timer);
      timer->armed = dueTime >= 0 && !stopping_;
      if (!timer->armed) return;
      timer->period = period > 0 ? period : 0;
      timer->due = Clock::now() + std::chrono::milliseconds(dueTime);
      timers_.push_back(timer);
      EnsureSupervisorLocked();
    }
    supervisorWake_.notify_one();
  }

  void StopTimer(const std::shared_ptr<PoolTimerState>& timer) noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    timer->generation.fetch_add(1, std::memory_order_acq_rel);
    timer->armed = false;
    std::erase(timers_, timer);
  }

  bool IsArmed(const PoolTimerState& timer) noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return timer.armed;
  }

  void WakeSupervisor() noexcept {
    // The supervisor looks at the signals and goes to sleep under mutex_; passing through
    // it here means the supervisor either sees the new state or is already asleep and
    // gets this notification. Notifying without it could fall between the two and be
    // lost, leaving a wait without time-out asleep for good.
    { std::lock_guard<std::mutex> guard(mutex_); }
    supervisorWake_.notify_one();
  }

  int MaxThreads() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return maxThreads_;
  }
  int MinThreads() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return minThreads_;
  }
  void SetMaxThreads(int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count < 1 || count < minThreads_) {
      throw ArgumentOutOfRangeException(
          u"count", u"The maximum must be at least 1 and at least the minimum.");
    }
    maxThreads_ = count;
    workAvailable_.notify_all();  // let surplus idle workers end
  }
  void SetMinThreads(int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count < 0 || count > maxThreads_) {
      throw ArgumentOutOfRangeException(u"count",
                                        u"The minimum must lie between 0 and the maximum.");
    }
    minThreads_ = count;
  }
  int ThreadCount() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return threads_;
  }
  int BusyCount() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return busy_;
  }
  int PendingCount() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(queue_.size());
  }

  // Stops the pool at process teardown: see the header for what happens to work.
  void Shutdown() noexcept {
    std::deque<std::function<void()>> dropped;
    std::map<int, Slot> workers;
    std::vector<std::shared_ptr<RegisteredWaitState>> waits;
    std::unique_ptr<Thread> supervisor;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
      dropped.swap(queue_);
      workers.swap(workers_);
      waits.swap(waits_);
      timers_.clear();
      supervisor = std::move(supervisor_);
      for (auto& wait : waits) {
        wait->active = false;
        Detail::WaitHandleAccess::RemoveRegistration(*wait->signal);
      }
      for (auto& [id, slot] : workers) slot.running.Interrupt();
      workAvailable_.notify_all();
      supervisorWake_.notify_all();
    }
    try {
      dropped.clear();
      waits.clear();
      const int self = ThisThread::ManagedThreadId();
      const auto deadline = Clock::now() + TeardownGrace;
      auto join = [&](Thread& thread) {
        if (thread.ManagedThreadId() == self) return;  // teardown started on this thread
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        static_cast<void>(thread.Join(static_cast<int>(std::max<std::int64_t>(0, left.count()))));
      };
      if (supervisor) join(*supervisor);
      for (auto& [id, slot] : workers) join(*slot.thread);
    } catch (...) {
      ErrorReport::Report(std::current_exception());
    }
    // Threads still running are background threads: destroying them detaches them.
  }

 private:
  struct Slot {
    std::unique_ptr<Thread> thread;
    InterruptionTarget running;  // the scope of the callback it runs, if any
  };

  // A new worker; threads_ was already counted under the lock.
  void StartWorker() {
    auto thread = std::make_unique<Thread>(u"Calvaron pool", [this] { WorkerLoop(); });
    thread->SetIsBackground(true);
    const int id = thread->ManagedThreadId();
    Thread* raw = thread.get();
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (stopping_) {
        --threads_;
        return;
      }
      workers_.emplace(id, Slot{std::move(thread), {}});
    }
    try {
      raw->Start();  // the worker looks itself up only after taking the lock, so this is safe
    } catch (...) {
      std::unique_ptr<Thread> failed;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        --threads_;
        auto found = workers_.find(id);
        if (found != workers_.end()) {
          failed = std::move(found->second.thread);
          workers_.erase(found);
        }
      }
      ErrorReport::Report(std::current_exception());
    }
  }

  void WorkerLoop() {
    onPoolThread = true;
    const int self = ThisThread::ManagedThreadId();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_ || threads_ > maxThreads_) break;
      if (queue_.empty()) {
        ++idle_;
        const bool woken = workAvailable_.wait_for(lock, IdleRetirement, [this] {
          return stopping_ || !queue_.empty() || threads_ > maxThreads_;
        });
        --idle_;
        // Retirement is decided here, under the lock and after looking at the queue again,
        // so work that arrived meanwhile is never left without a worker.
        if (!woken && queue_.empty() && threads_ > minThreads_) break;
        continue;
      }
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      // A pending starvation watch measures from now, when the oldest item changed.
      if (!queue_.empty() && idle_ == 0) starvedSince_ = Clock::now();
      {
        InterruptionScope scope;
        auto slot = workers_.find(self);
        if (slot != workers_.end()) slot->second.running = scope.Target();
        lock.unlock();
        try {
          job();
        } catch (...) {
          ErrorReport::Report(std::current_exception());
        }
        job = nullptr;  // the callback's captures die before the worker counts as free
        // Undo what the callback did to its thread's priority.
        if (ThisThread::Priority() != ThreadPriority::Normal) {
          ThisThread::SetPriority(ThreadPriority::Normal);
        }
        lock.lock();
        slot = workers_.find(self);
        if (slot != workers_.end()) slot->second.running = InterruptionTarget();
      }
      --busy_;
    }
    --threads_;
    if (!stopping_) {
      // Retiring: take our own Thread out; destroying it from this thread detaches it.
      auto slot = workers_.find(self);
      if (slot != workers_.end()) {
        std::unique_ptr<Thread> own = std::move(slot->second.thread);
        workers_.erase(slot);
        lock.unlock();
        own.reset();
      }
    }
  }

  // Work is queued with no waiting worker: make sure the supervisor watches for starvation.
  void WatchLocked() {
    if (threads_ >= maxThreads_) return;
    if (!watching_) {
      watching_ = true;
      starvedSince_ = Clock::now();
      EnsureSupervisorLocked();
      supervisorWake_.notify_one();
    }
  }

  void EnsureSupervisorLocked() {
    if (supervisor_ || stopping_) return;
    supervisor_ =
        std::make_unique<Thread>(u"Calvaron pool supervisor", [this] { SupervisorLoop(); });
    supervisor_->SetIsBackground(true);
    supervisor_->Start();
  }

  void SupervisorLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<std::function<void()>> due;
    while (!stopping_) {
      const auto now = Clock::now();
      auto next = Clock::time_point::max();

      if (watching_) {
        if (queue_.empty() || idle_ > 0 || threads_ >= maxThreads_) {
          watching_ = false;
        } else if (now - starvedSince_ >= StarvationDelay) {
          ++threads_;
          starvedSince_ = now;
          lock.unlock();
          StartWorker();
          lock.lock();
          continue;
        } else {
          next = std::min(next, starvedSince_ + StarvationDelay);
        }
      }

      for (auto it = waits_.begin(); it != waits_.end();) {
        RegisteredWaitState& wait = **it;
        bool fire = false;
        bool timedOut = false;
        if (wait.signal->TryConsume()) {
          fire = true;
        } else if (now >= wait.deadline) {
          fire = timedOut = true;
        }
        if (fire) {
          due.push_back([state = *it, timedOut] {
            if (!state->unregistered.load(std::memory_order_acquire)) state->callback(timedOut);
          });
          if (wait.once) {
            wait.active = false;
            Detail::WaitHandleAccess::RemoveRegistration(*wait.signal);
            it = waits_.erase(it);
            continue;
          }
          wait.deadline = wait.timeout < 0 ? Clock::time_point::max()
                                           : now + std::chrono::milliseconds(wait.timeout);
        }
        next = std::min(next, wait.deadline);
        ++it;
      }

      for (auto it = timers_.begin(); it != timers_.end();) {
        PoolTimerState& timer = **it;
        if (now >= timer.due) {
          due.push_back([state = *it, generation = timer.generation.load()] {
            if (state->generation.load(std::memory_order_acquire) == generation) state->callback();
          });
          if (timer.period == 0) {
            timer.armed = false;
            it = timers_.erase(it);
            continue;
          }
          timer.due = std::max(timer.due + std::chrono::milliseconds(timer.period), now);
        }
        next = std::min(next, timer.due);
        ++it;
      }

      if (!due.empty()) {
        lock.unlock();
        for (auto& callback : due) Queue(std::move(callback));
        due.clear();
        lock.lock();
        continue;
      }
      if (next == Clock::time_point::max()) {
        supervisorWake_.wait(lock);
      } else {
        supervisorWake_.wait_until(lock, next);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable supervisorWake_;
  std::deque<std::function<void()>> queue_;
  std::map<int, Slot> workers_;
  std::unique_ptr<Thread> supervisor_;
  std::vector<std::shared_ptr<RegisteredWaitState>> waits_;
  std::vector<std::shared_ptr<PoolTimerState>> timers_;
  int minThreads_;
  int maxThreads_;
  int threads_ = 0;
  int busy_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
  bool watching_ = false;
  Clock::time_point starvedSince_{};
};

PoolCore& Pool() {
  // The core is leaked on purpose; the teardown object stops and joins its threads when
  // static objects are destroyed.
  static PoolCore* const core = new PoolCore();
  struct Teardown {
    ~Teardown() { core->Shutdown(); }
  };
  static Teardown teardown;
  return *core;
}

}  // namespace

namespace Detail {

void WakeRegisteredWaits() noexcept { Pool().WakeSupervisor(); }

}  // namespace Detail

// --- RegisteredWaitHandle ------------------------------------------------------------------

RegisteredWaitHandle::RegisteredWaitHandle(
    std::shared_ptr<Detail::RegisteredWaitState> state) noexcept
    : state_(std::move(state)) {}

RegisteredWaitHandle::~RegisteredWaitHandle() = default;

bool RegisteredWaitHandle::Unregister() noexcept {
  return state_ != nullptr && Pool().Unregister(*state_);
}

// --- SharedThreadPool ----------------------------------------------------------------------

void SharedThreadPool::QueueUserWorkItem(std::function<void()> callback) {
  if (!callback) throw ArgumentNullException(u"callback");
  Pool().Queue(std::move(callback));
}

std::shared_ptr<RegisteredWaitHandle> SharedThreadPool::RegisterWaitForSingleObject(
    std::shared_ptr<WaitHandle> signal, std::function<void(bool)> callback, int milliseconds,
    bool executeOnlyOnce) {
  if (signal == nullptr) throw ArgumentNullException(u"signal");
  if (!callback) throw ArgumentNullException(u"callback");
  if (milliseconds < -1) {
    throw ArgumentOutOfRangeException(u"milliseconds",
                                      u"The time must be -1 (no limit) or at least 0 ms.");
  }
  auto state = std::make_shared<Detail::RegisteredWaitState>();
  state->signal = std::move(signal);
  state->callback = std::move(callback);
  state->timeout = milliseconds;
  state->once = executeOnlyOnce;
  return std::make_shared<RegisteredWaitHandle>(Pool().Register(std::move(state)));
}

int SharedThreadPool::MaxThreads() noexcept { return Pool().MaxThreads(); }
void SharedThreadPool::SetMaxThreads(int count) { Pool().SetMaxThreads(count); }
int SharedThreadPool::MinThreads() noexcept { return Pool().MinThreads(); }
void SharedThreadPool::SetMinThreads(int count) { Pool().SetMinThreads(count); }
int SharedThreadPool::ThreadCount() noexcept { return Pool().ThreadCount(); }
int SharedThreadPool::BusyThreadCount() noexcept { return Pool().BusyCount(); }
int SharedThreadPool::PendingCount() noexcept { return Pool().PendingCount(); }
bool SharedThreadPool::IsPoolThread() noexcept { return onPoolThread; }

// --- ThreadPoolTimer -----------------------------------------------------------------------

ThreadPoolTimer::ThreadPoolTimer(std::function<void()> callback) {
  if (!callback) throw ArgumentNullException(u"callback");
  state_ = std::make_shared<Detail::PoolTimerState>();
  state_->callback = std::move(callback);
}

ThreadPoolTimer::~ThreadPoolTimer() { Stop(); }

void ThreadPoolTimer::Change(int dueTime, int period) {
  if (dueTime < -1) throw ArgumentOutOfRangeException(u"dueTime");
  if (period < -1) throw ArgumentOutOfRangeException(u"period");
  Pool().ChangeTimer(state_, dueTime, period);
}

void ThreadPoolTimer::Stop() noexcept { Pool().StopTimer(state_); }

bool ThreadPoolTimer::IsArmed() const noexcept { return Pool().IsArmed(*state_); }

}  // namespace Calvaron::Framework
