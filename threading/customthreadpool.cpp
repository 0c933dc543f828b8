#include <calvaron/threading/customthreadpool.h>

#include <calvaron/collections/randomaccessqueue.h>
#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Threading {

namespace Detail {

using Clock = std::chrono::steady_clock;
using Collections::RandomAccessQueue;

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The queue lock is a system mutex, taken by the workers (and the rare counts, cancels
// and clears) only: producers push onto the intake, a lock-free list, so a producer
// preempted on a loaded machine blocks nobody and many producers do not pile up on one
// lock. (A lock that spun before sleeping burnt the CPU there, with the holder often
// preempted and the spinners taking its cache line away on every round.)
using QueueLock = std::mutex;

// The pool's state, shared by the pool object and its workers, so a worker that the pool
// could not wait for (the pool was destroyed from that worker) still finds valid state.
//
// Locks: stateMutex (limits, settings, thread counts, the worker table) before queueMutex
// (the pending queue and the busy count), never the other way; the event lists have their
// own locks. No lock is held while an item, a handler or a thread start runs.
// A queued item with its priority beside it, so that placing an item under the queue lock
// reads no other thread's item.
struct Pending {
  int priority = 0;
  std::shared_ptr<WorkItem> item;
};

// An item on its way in: the intake holds them newest first until a worker (or a count,
// cancel or clear) moves them into the queue under the queue lock, oldest first.
struct IntakeNode {
  Pending pending;
  IntakeNode* next = nullptr;
};

class CustomThreadPoolCore {
 public:
  CustomThreadPoolCore(CustomThreadPool& owner, std::u16string name)
      : owner_(&owner), name_(std::move(name)) {}
  CustomThreadPoolCore(const CustomThreadPoolCore&) = delete;
  CustomThreadPoolCore& operator=(const CustomThreadPoolCore&) = delete;
  // Items pushed while the pool was being destroyed are dropped here.
  ~CustomThreadPoolCore() { DeleteIntake(intake_.exchange(nullptr, std::memory_order_acquire)); }

  // --- settings ----------------------------------------------------------------------

  std::u16string Name() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return name_;
  }

  int MinThreads() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return minThreads_;
  }
  void SetMinThreads(int value) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    SetMinThreadsLocked(value);
  }
  int MaxThreads() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return maxThreads_;
  }
  void SetMaxThreads(int value) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    SetMaxThreadsLocked(value);
  }
  void SetThreadLimits(int min, int max) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    SetMinThreadsLocked(0);
    SetMaxThreadsLocked(max);
    SetMinThreadsLocked(min);
  }
  int IdlePeriod() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return idlePeriod_;
  }
  void SetIdlePeriod(int value) {
    if (value < -1) {
      throw ArgumentException(u"The idle period must be -1 (never retire) or at least 0 ms.",
                              u"value");
    }
    std::lock_guard<std::mutex> guard(stateMutex_);
    idlePeriod_ = value;
  }
  ThreadPriority WorkerPriority() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return workerPriority_;
  }
  void SetWorkerPriority(ThreadPriority value) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    workerPriority_ = value;
  }
  bool BackgroundWorkers() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return backgroundWorkers_;
  }
  void SetBackgroundWorkers(bool value) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    backgroundWorkers_ = value;
  }

  // --- counts ------------------------------------------------------------------------

  int PendingCount() const {
    std::lock_guard<QueueLock> guard(queueMutex_);
    DrainIntakeLocked();
    return queue_.Count();
  }
  int BusyThreadCount() const {
    std::lock_guard<QueueLock> guard(queueMutex_);
    return busy_;
  }
  int ThreadCount() const noexcept { return threadCount_.load(std::memory_order_relaxed); }

  // --- queue -------------------------------------------------------------------------

  void Queue(std::shared_ptr<WorkItem> item, const std::shared_ptr<CustomThreadPoolCore>& self) {
    if (stopping_.load(std::memory_order_relaxed)) ThrowDisposed();
    const int priority = item->Priority();
    auto* node = new IntakeNode{Pending{priority, std::move(item)}, nullptr};
    // Counted before it can be taken, so a worker's decrement never runs ahead of it.
    const int outstanding = outstanding_.fetch_add(1, std::memory_order_seq_cst) + 1;
    node->next = intake_.load(std::memory_order_relaxed);
    while (!intake_.compare_exchange_weak(node->next, node, std::memory_order_seq_cst,
                                          std::memory_order_relaxed)) {
    }
    // A worker on its way to sleep announces it (under the queue lock) before it looks at
    // the intake a last time; both sides use sequentially consistent operations, so either
    // that look finds this item or this read finds the sleeper. One wake-up per sleeper at
    // most: further items find it awake or are taken by workers still busy.
    if (unsignalled_.load(std::memory_order_seq_cst) > 0) {
      bool wake = false;
      {
        std::lock_guard<QueueLock> queue(queueMutex_);
        if (waiting_ > signalled_) {
          ++signalled_;
          PublishSleepersLocked();
          wake = true;
        }
      }
      // Outside the lock, so the woken worker does not run into it held.
      if (wake) queueChanged_.notify_one();
    }
    // Every item queued or running counts, so an item never waits behind a long one while
    // the pool may still grow.
    if (outstanding <= ThreadCount() || ThreadCount() >= maxThreads_) return;
    std::shared_ptr<Thread> worker;
    {
      std::lock_guard<std::mutex> state(stateMutex_);
      // Checked again: another caller may have started the worker meanwhile.
      if (stopping_.load(std::memory_order_relaxed) || ThreadCount() >= maxThreads_ ||
          outstanding_.load(std::memory_order_relaxed) <= ThreadCount()) {
        return;
      }
      worker = ReserveWorkerLocked(self);
    }
    StartWorker(worker);
  }

  [[noreturn]] void ThrowDisposed() const {
    throw ObjectDisposedException(u"CustomThreadPool", u"The pool is being destroyed.");
  }

  bool Cancel(const Value& id) {
    std::shared_ptr<WorkItem> removed;  // destroyed outside the lock
    std::lock_guard<QueueLock> guard(queueMutex_);
    DrainIntakeLocked();
    for (int i = 0; i < queue_.Count(); ++i) {
      const Value& candidate = queue_[i].item->ID();
      if (!candidate.IsEmpty() && id == candidate) {
        removed = std::move(queue_.RemoveAt(i).item);
        if (queue_.empty()) queuedHint_.store(false, std::memory_order_relaxed);
        outstanding_.fetch_sub(1, std::memory_order_relaxed);
        return true;
      }
    }
    return false;
  }

  void ClearQueue() {
    RandomAccessQueue<Pending> dropped;
    {
      std::lock_guard<QueueLock> guard(queueMutex_);
      DrainIntakeLocked();
      std::swap(dropped, queue_);
      queuedHint_.store(false, std::memory_order_relaxed);
      outstanding_.fetch_sub(dropped.Count(), std::memory_order_relaxed);
    }
  }

  void StartMinimumThreads(const std::shared_ptr<CustomThreadPoolCore>& self) {
    std::vector<std::shared_ptr<Thread>> started;
    {
      std::lock_guard<std::mutex> guard(stateMutex_);
      if (stopping_.load(std::memory_order_relaxed)) return;
      while (ThreadCount() < minThreads_) started.push_back(ReserveWorkerLocked(self));
    }
    for (auto& worker : started) StartWorker(worker);
  }

  // --- destruction -------------------------------------------------------------------

  // Stops the workers and waits for them, except for the calling thread when it is one
  // of them: that worker leaves on its own once its item or handler returns.
  void Shutdown() noexcept {
    RandomAccessQueue<Pending> dropped;
    std::map<int, std::shared_ptr<Thread>> workers;
    const bool fromWorker = currentCore == this;
    {
      std::unique_lock<std::mutex> state(stateMutex_);
      stopping_.store(true, std::memory_order_relaxed);
      {
        std::lock_guard<QueueLock> queue(queueMutex_);
        DrainIntakeLocked();
        std::swap(dropped, queue_);
        queuedHint_.store(false, std::memory_order_relaxed);
        outstanding_.fetch_sub(dropped.Count(), std::memory_order_relaxed);
          queueChanged_.notify_all();
      }
      const int remaining = fromWorker ? 1 : 0;
      threadsChanged_.wait(state, [&] { return ThreadCount() <= remaining; });
      workers.swap(workers_);
    }
    for (auto& [id, worker] : workers) {
      // Every other worker's body has ended, so joining only waits for its exit; the
      // calling worker's own Thread detaches itself when destroyed here.
      worker->SetIsBackground(false);
    }
    workers.clear();
    ownerGone_.store(true, std::memory_order_release);
  }

  // --- workers -----------------------------------------------------------------------

  static void WorkerMain(const std::shared_ptr<CustomThreadPoolCore>& core) { core->WorkerLoop(); }

 private:
  void SetMinThreadsLocked(int value) {
    if (value < 0)
      throw ArgumentException(u"The minimum number of threads cannot be negative.", u"value");
    if (value > maxThreads_) {
      throw ArgumentOutOfRangeException(
          u"value", u"The minimum number of threads cannot exceed the maximum.");
    }
    minThreads_ = value;
  }
  void SetMaxThreadsLocked(int value) {
    if (value < 1)
      throw ArgumentException(u"The maximum number of threads must be at least 1.", u"value");
    if (value < minThreads_) {
      throw ArgumentOutOfRangeException(
          u"value", u"The maximum number of threads cannot be below the minimum.");
    }
    maxThreads_ = value;
  }

  // The queue is kept in non-increasing priority order. An item that belongs at the tail
  // goes there (arrival order among equals); otherwise it goes directly in front of the
  // first item whose priority is not higher than its own.
  void InsertByPriority(Pending pending) const {
    const int priority = pending.priority;
    const int count = queue_.Count();
    if (count == 0 || queue_[count - 1].priority >= priority) {
      queue_.Enqueue(std::move(pending));
      return;
    }
    int low = 0;
    int high = count - 1;  // queue_[high] has a lower priority: the answer is at most high
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (queue_[middle].priority <= priority) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    queue_.Enqueue(std::move(pending), low);
  }

  // Moves the intake into the queue, oldest first, as if each item had been placed on
  // arrival: no take happens between an arrival and the drain that places it, as every
  // look at the queue drains first. Queue lock held.
  // The emptied nodes go to `*spent` when given (to be freed after the lock is released:
  // they were allocated by other threads, which makes freeing them slow), otherwise they
  // are freed at once.
  void DrainIntakeLocked(IntakeNode** spent = nullptr) const {
    if (intake_.load(std::memory_order_relaxed) == nullptr) return;
    IntakeNode* node = intake_.exchange(nullptr, std::memory_order_seq_cst);
    if (node == nullptr) return;
    IntakeNode* oldest = nullptr;
    while (node != nullptr) {  // reverse the newest-first list
      IntakeNode* next = node->next;
      node->next = oldest;
      oldest = node;
      node = next;
    }
    while (oldest != nullptr) {
      IntakeNode* next = oldest->next;
      InsertByPriority(std::move(oldest->pending));
      if (spent != nullptr) {
        oldest->next = *spent;
        *spent = oldest;
      } else {
        delete oldest;
      }
      oldest = next;
    }
    queuedHint_.store(true, std::memory_order_relaxed);
  }

  static void DeleteIntake(IntakeNode* node) noexcept {
    while (node != nullptr) delete std::exchange(node, node->next);
  }

  bool IntakeEmpty() const noexcept {
    return intake_.load(std::memory_order_seq_cst) == nullptr;
  }

  // Tells producers whether some sleeper still waits for a wake-up; queue lock held.
  void PublishSleepersLocked() const noexcept {
    unsignalled_.store(waiting_ - signalled_, std::memory_order_seq_cst);
  }

  // Counts a new worker and makes its thread (not started); state lock held.
  std::shared_ptr<Thread> ReserveWorkerLocked(const std::shared_ptr<CustomThreadPoolCore>& self) {
    if (workerCounter_ == INT_MAX) workerCounter_ = 0;  // only names the threads
    ++workerCounter_;
    std::u16string name = name_;
    name += CustomThreadPool::WorkerNameSeparator;
    name += ToText(workerCounter_);
    auto worker = std::make_shared<Thread>(name, [self] { WorkerMain(self); });
    worker->SetIsBackground(backgroundWorkers_);
    workers_.emplace(worker->ManagedThreadId(), worker);
    threadCount_.fetch_add(1, std::memory_order_relaxed);
    return worker;
  }

  void StartWorker(const std::shared_ptr<Thread>& worker) {
    try {
      worker->Start();
    } catch (...) {
      ErrorReport::Report(std::current_exception());
      std::lock_guard<std::mutex> state(stateMutex_);
      workers_.erase(worker->ManagedThreadId());
      threadCount_.fetch_sub(1, std::memory_order_relaxed);
      threadsChanged_.notify_all();
    }
  }

  // The wait before looking at the queue again. It grows with the time
  // already spent idle, so a surplus worker re-checks at roughly doubling intervals.
  int IdleWait(Clock::time_point lastJob) const {
    int wait = idlePeriod_;
    if (wait != -1) {
      const auto idle =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastJob);
      wait = static_cast<int>(std::clamp<std::int64_t>(idle.count(), 0, INT_MAX));
    }
    if (ThreadCount() <= minThreads_ && wait < 60000 && wait != -1) wait = 60000;
    if (wait > 300000 || wait == -1) wait = 300000;
    return wait;
  }

  // Right after an item, watches for the next one for about 20 microseconds before going
  // for the lock (and maybe to sleep), so a producer that queues steadily hands items
  // over without waking a sleeper. It only reads: spinning on the lock itself would take
  // its cache line from the holder, and on a loaded machine the CPU from the producers.
  // The clock is read every few rounds only, as a read costs more than a round.
  void AwaitWorkBriefly() const noexcept {
    const auto until = Clock::now() + std::chrono::microseconds(20);
    for (int round = 1;; ++round) {
      if (queuedHint_.load(std::memory_order_relaxed) || !IntakeEmpty() ||
          stopping_.load(std::memory_order_relaxed)) {
        return;
      }
      for (int i = 0; i < 16; ++i) CpuRelax();
      if (round % 8 == 0 && Clock::now() >= until) return;
    }
  }

  bool OwnerGone() const noexcept { return ownerGone_.load(std::memory_order_acquire); }

  void WorkerLoop() {
    currentCore = this;
    const int self = ThisThread::ManagedThreadId();
    bool counted = true;  // whether this worker still counts in ThreadCount
    bool busy = false;    // whether this worker still counts in the busy count
    std::exception_ptr error;
    try {
      // Set when the worker finds no work after an item, cleared by the next item.
      std::optional<Clock::time_point> idleSince = Clock::now();
      for (;;) {
        if (stopping_.load(std::memory_order_relaxed)) break;
        if (ThreadCount() > maxThreads_) {
          // Surplus (a lowered maximum): leave, and stop counting at once so that a
          // queued item can still start a replacement.
          std::lock_guard<std::mutex> state(stateMutex_);
          if (ThreadCount() > maxThreads_) {
            LeaveLocked(counted);
            break;
          }
        }
        std::shared_ptr<WorkItem> item;
        IntakeNode* spent = nullptr;
        {
          if (busy) AwaitWorkBriefly();
          std::unique_lock<QueueLock> queue(queueMutex_);
          if (busy) {
            // The previous item's end, counted with this take so the queue lock is taken
            // once per item.
            --busy_;
            busy = false;
            idleSince.reset();
          }
          DrainIntakeLocked(&spent);
          if (queue_.empty() && !stopping_.load(std::memory_order_relaxed)) {
            // Idle time runs from the first look that found nothing, so the clock is read
            // only on the way to a sleep, not once per item.
            if (!idleSince) idleSince = Clock::now();
            ++waiting_;
            PublishSleepersLocked();
            // The last look, after announcing the sleep: a producer that pushed before it
            // is seen here, one that pushes after it sees the sleeper and wakes it.
            if (IntakeEmpty()) {
              queueChanged_.wait_for(queue, std::chrono::milliseconds(IdleWait(*idleSince)));
            }
            --waiting_;
            // Whichever sleeper wakes first takes the wake-up made for one of them and
            // looks at the queue itself, so none is lost.
            if (signalled_ > 0) --signalled_;
            PublishSleepersLocked();
            DrainIntakeLocked(&spent);
          }
          if (!queue_.empty() && !stopping_.load(std::memory_order_relaxed)) {
            item = std::move(queue_.Dequeue().item);
            if (queue_.empty()) queuedHint_.store(false, std::memory_order_relaxed);
                ++busy_;  // under the queue lock, in the same step as the take
            busy = true;
          }
        }
        DeleteIntake(spent);
        if (item == nullptr) {
          std::lock_guard<std::mutex> state(stateMutex_);
          if (stopping_.load(std::memory_order_relaxed)) break;
          // Retirement is decided under both locks after looking at the queue again, and
          // the worker stops counting in the same step: an item that arrived meanwhile is
          // taken instead, and retiring workers never all see a count above the minimum.
          std::lock_guard<QueueLock> queue(queueMutex_);
          DrainIntakeLocked();
          const Clock::time_point now = Clock::now();
          const double idle =
              std::chrono::duration<double, std::milli>(now - idleSince.value_or(now)).count();
          if (queue_.empty() && ThreadCount() > minThreads_ && idlePeriod_ != -1 &&
              idle > static_cast<double>(idlePeriod_)) {
            LeaveLocked(counted);
            break;
          }
          continue;
        }
        // The item stops counting as outstanding when it ends, however it ends; outside
        // the lock, as producers use the count too. (The state outlives the pool, so this
        // is safe also when the item destroyed the pool.)
        struct Finished {
          std::atomic<int>& outstanding;
          ~Finished() { outstanding.fetch_sub(1, std::memory_order_relaxed); }
        } finished{outstanding_};
        if (!RunItem(std::move(item))) return;  // the pool was destroyed from this item
      }
    } catch (...) {
      error = std::current_exception();
    }
    Exit(self, counted, busy, std::move(error));
  }

  void LeaveLocked(bool& counted) {
    threadCount_.fetch_sub(1, std::memory_order_relaxed);
    counted = false;
    threadsChanged_.notify_all();
  }

  // Runs one item with its events; false when the pool was destroyed meanwhile (only the
  // destroying worker can see that), so nothing of the pool may be touched any more.
  bool RunItem(std::shared_ptr<WorkItem> item) {
    ApplyThreadSettings();
    struct Restore {
      CustomThreadPoolCore& core;
      ~Restore() {
        if (!core.OwnerGone()) core.ApplyThreadSettings();
      }
    } restore{*this};

    CustomThreadPool& owner = *owner_;
    if (owner.WorkItemStarting.HasHandlers()) {
      WorkItemStartingEventArgs starting(item);
      owner.WorkItemStarting.Raise(&owner, starting);
      if (OwnerGone()) return false;
      if (starting.Cancel()) return true;
    }
    std::exception_ptr failure;
    {
      InterruptionScope scope;
      try {
        item->Run();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (OwnerGone()) return false;
    if (failure) {
      WorkItemFailedEventArgs failed(item, std::move(failure));
      owner.WorkItemFailed.Raise(&owner, failed);
    } else if (owner.WorkItemCompleted.HasHandlers()) {
      owner.WorkItemCompleted.Raise(&owner, WorkItemCompletedEventArgs(item));
    }
    return !OwnerGone();
  }

  // Puts the thread back to the pool's settings, undoing what an item did to it.
  void ApplyThreadSettings() {
    const ThreadPriority priority = workerPriority_.load();
    const bool background = backgroundWorkers_.load();
    if (ThisThread::Priority() != priority) ThisThread::SetPriority(priority);
    ThisThread::SetIsBackground(background);
  }

  void Exit(int self, bool counted, bool busy, std::exception_ptr error) {
    if (!OwnerGone()) {
      try {
        owner_->WorkerExited.Raise(owner_, EventArgs::Empty());
      } catch (...) {
        // Errors of WorkerExited handlers are dropped by design.
      }
    }
    if (OwnerGone()) {
      if (error) std::rethrow_exception(error);
      return;
    }
    std::shared_ptr<Thread> own;
    std::shared_ptr<Thread> replacement;
    {
      std::lock_guard<std::mutex> state(stateMutex_);
      if (counted) LeaveLocked(counted);
      if (busy) {
        std::lock_guard<QueueLock> queue(queueMutex_);
        --busy_;
      }
      if (!stopping_.load(std::memory_order_relaxed)) {
        auto found = workers_.find(self);
        if (found != workers_.end()) {
          own = std::move(found->second);
          workers_.erase(found);
        }
        // A worker ended by a handler's error must not strand queued items.
        if (outstanding_.load(std::memory_order_seq_cst) > ThreadCount() &&
            ThreadCount() < maxThreads_) {
          replacement = ReserveWorkerLocked(selfRef_.lock());
        }
      }
      threadsChanged_.notify_all();
    }
    if (replacement) StartWorker(replacement);
    own.reset();  // destroying our own Thread from this thread detaches it
    if (error) std::rethrow_exception(error);
  }

 public:
  std::weak_ptr<CustomThreadPoolCore> selfRef_;

 private:
  static thread_local CustomThreadPoolCore* currentCore;

  CustomThreadPool* owner_;
  std::atomic<bool> ownerGone_{false};

  mutable std::mutex stateMutex_;
  std::condition_variable threadsChanged_;
  std::u16string name_;
  // Written under stateMutex_; atomic so that workers read them without the lock on the
  // way to the next item.
  std::atomic<int> minThreads_{5};
  std::atomic<int> maxThreads_{10};
  std::atomic<int> idlePeriod_{60000};
  std::atomic<ThreadPriority> workerPriority_{ThreadPriority::Normal};
  std::atomic<bool> backgroundWorkers_{true};
  int workerCounter_ = 0;
  std::atomic<int> threadCount_{0};  // changed under stateMutex_ only
  std::map<int, std::shared_ptr<Thread>> workers_;
  std::atomic<bool> stopping_{false};

  // The queue lock and what it guards, on lines of their own away from the intake.
  alignas(64) mutable QueueLock queueMutex_;
  int busy_ = 0;
  int waiting_ = 0;    // workers waiting on queueChanged_
  int signalled_ = 0;  // wake-ups made for them and not yet taken
  // Placing an intake item is a change of the queue's order, not of its content, so it
  // happens under the lock from const members too.
  mutable RandomAccessQueue<Pending> queue_;
  // What producers touch: the intake (newest first), the items queued or running (the
  // intake, the queue and the busy workers' items), and waiting_ - signalled_ as last
  // published under the queue lock.
  // Whether the queue holds items, as last seen under the lock; written only when that
  // changes, on a line of its own, as idle workers watch it.
  alignas(64) mutable std::atomic<bool> queuedHint_{false};
  alignas(64) mutable std::atomic<IntakeNode*> intake_{nullptr};
  std::atomic<int> outstanding_{0};
  mutable std::atomic<int> unsignalled_{0};
  std::condition_variable queueChanged_;  // used only on the way to and from a sleep
};

thread_local CustomThreadPoolCore* CustomThreadPoolCore::currentCore = nullptr;

}  // namespace Detail

namespace {

int NextPoolNumber() {
  static std::mutex mutex;
  static int counter = 0;
  std::lock_guard<std::mutex> guard(mutex);
  if (counter == INT_MAX) throw OverflowException(u"Too many thread pools were made.");
  return ++counter;
}

std::shared_ptr<Detail::CustomThreadPoolCore> MakeCore(CustomThreadPool& owner,
                                                       std::u16string name) {
  auto core = std::make_shared<Detail::CustomThreadPoolCore>(owner, std::move(name));
  core->selfRef_ = core;
  return core;
}

}  // namespace

CustomThreadPool::CustomThreadPool() {
  std::u16string name(DefaultNamePrefix);
  name += ToText(NextPoolNumber());
  core_ = MakeCore(*this, std::move(name));
}

CustomThreadPool::CustomThreadPool(std::u16string_view name) {
  NextPoolNumber();
  core_ = MakeCore(*this, std::u16string(name));
}

CustomThreadPool::~CustomThreadPool() { core_->Shutdown(); }

std::u16string CustomThreadPool::Name() const { return core_->Name(); }
int CustomThreadPool::MinThreads() const { return core_->MinThreads(); }
void CustomThreadPool::SetMinThreads(int value) { core_->SetMinThreads(value); }
int CustomThreadPool::MaxThreads() const { return core_->MaxThreads(); }
void CustomThreadPool::SetMaxThreads(int value) { core_->SetMaxThreads(value); }
void CustomThreadPool::SetThreadLimits(int min, int max) { core_->SetThreadLimits(min, max); }
int CustomThreadPool::IdlePeriod() const { return core_->IdlePeriod(); }
void CustomThreadPool::SetIdlePeriod(int value) { core_->SetIdlePeriod(value); }
ThreadPriority CustomThreadPool::WorkerPriority() const { return core_->WorkerPriority(); }
void CustomThreadPool::SetWorkerPriority(ThreadPriority value) { core_->SetWorkerPriority(value); }
bool CustomThreadPool::BackgroundWorkers() const { return core_->BackgroundWorkers(); }
void CustomThreadPool::SetBackgroundWorkers(bool value) { core_->SetBackgroundWorkers(value); }
void CustomThreadPool::StartMinimumThreads() { core_->StartMinimumThreads(core_); }
int CustomThreadPool::PendingCount() const { return core_->PendingCount(); }
int CustomThreadPool::BusyThreadCount() const { return core_->BusyThreadCount(); }
int CustomThreadPool::ThreadCount() const noexcept { return core_->ThreadCount(); }

std::shared_ptr<WorkItem> CustomThreadPool::QueueWorkItem(WorkItem::Callback target) {
  if (!target) throw ArgumentNullException(u"target");
  auto item = std::make_shared<WorkItem>(std::move(target));
  core_->Queue(item, core_);
  return item;
}

std::shared_ptr<WorkItem> CustomThreadPool::QueueWorkItem(
    WorkItem::ParameterCallback target, std::shared_ptr<const WorkItem::ParameterList> parameters) {
  if (!target) throw ArgumentNullException(u"target");
  auto item = std::make_shared<WorkItem>(std::move(target), std::move(parameters));
  core_->Queue(item, core_);
  return item;
}

void CustomThreadPool::QueueWorkItem(std::shared_ptr<WorkItem> item) {
  if (item == nullptr) throw ArgumentNullException(u"item");
  core_->Queue(std::move(item), core_);
}

bool CustomThreadPool::CancelQueuedItem(const Value& id) {
  if (id.IsEmpty()) throw ArgumentNullException(u"id");
  return core_->Cancel(id);
}

void CustomThreadPool::ClearQueue() { core_->ClearQueue(); }

}  // namespace Calvaron::Framework::Threading
