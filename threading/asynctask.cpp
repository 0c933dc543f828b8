#include <calvaron/threading/asynctask.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/threadpool.h>

#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Calvaron::Threading {

using Framework::ArgumentException;
using Framework::ArgumentNullException;
using Framework::ArgumentOutOfRangeException;
using Framework::ErrorReport;
using Framework::InterruptionScope;
using Framework::InterruptionTarget;
using Framework::InvalidOperationException;
using Framework::ManualResetEvent;
using Framework::RegisteredWaitHandle;
using Framework::SharedThreadPool;
using Framework::ThreadInterruptedException;

namespace Detail {

// One run of a task. Its cancel action is installed for this run only, so a Cancel that
// found this run never reaches a later one.
struct AsyncRun {
  AsyncTaskCore* owner = nullptr;  // identity only, for EndInvoke's check
  std::uint64_t id = 0;

  // Guarded by the core's mutex.
  std::function<Value()> cancel;  // empty until installed
  bool cancelRequested = false;

  // The outcome, written once before `done` is set.
  std::shared_ptr<ManualResetEvent> done = std::make_shared<ManualResetEvent>();
  std::atomic<bool> completed{false};
  Value result;
  std::exception_ptr error;
};

struct AsyncTaskCore {
  explicit AsyncTaskCore(TaskFunction function) : work(std::move(function)) {}

  const TaskFunction work;
  std::atomic<TaskStatus> status{TaskStatus::Initial};

  std::mutex mutex;
  std::condition_variable idle;
  std::shared_ptr<AsyncRun> current;  // guarded by mutex
  std::uint64_t runs = 0;             // guarded by mutex
  int active = 0;                     // runs queued or running, guarded by mutex
};

namespace {

// The task core whose run the calling thread is executing, so that the task's destructor
// called from its own work or completion callback does not wait for itself.
thread_local const AsyncTaskCore* currentCore = nullptr;

}  // namespace

}  // namespace Detail

namespace {

std::atomic<int> defaultTaskTimeout{10000};

void CheckTimeout(int timeoutMs) {
  if (timeoutMs < -1) {
    throw ArgumentOutOfRangeException(u"timeoutMs", u"The timeout must be -1 or more.");
  }
}

// Cancels `run` if it is still the task's current run and running. A Cancel or timeout
// aimed at an earlier run therefore never reaches a later one.
Value CancelRun(const std::shared_ptr<Detail::AsyncTaskCore>& core,
                const std::shared_ptr<Detail::AsyncRun>& run) {
  std::function<Value()> cancel;
  {
    std::lock_guard<std::mutex> guard(core->mutex);
    if (core->current != run || core->status.load(std::memory_order_relaxed) != TaskStatus::Running) {
      return Value();
    }
    core->status.store(TaskStatus::Cancelling, std::memory_order_release);
    run->cancelRequested = true;
    cancel = run->cancel;  // this run's own action; empty if its worker has not started
  }
  return cancel ? cancel() : Value();
}

// Completes a run: records the outcome, makes the task Compeleted, then calls the
// caller's callback. Runs once per run, on the worker thread (or where a dropped work item
// is destroyed).
void Complete(const std::shared_ptr<Detail::AsyncTaskCore>& core,
              const std::shared_ptr<Detail::AsyncRun>& run,
              const std::shared_ptr<AsyncResult>& handle, const AsyncCallback* callback) {
  {
    std::lock_guard<std::mutex> guard(core->mutex);
    core->status.store(TaskStatus::Compeleted, std::memory_order_release);
    // Drop the run's cancel action: what it captured may be released now.
    run->cancel = nullptr;
  }
  run->completed.store(true, std::memory_order_release);
  run->done->Set();
  if (callback != nullptr && *callback) {
    try {
      (*callback)(handle);
    } catch (...) {
      ErrorReport::Report(std::current_exception());
    }
  }
  std::lock_guard<std::mutex> guard(core->mutex);
  if (--core->active == 0) core->idle.notify_all();
}

// The work item handed to the shared pool. If the pool drops it without running it (at
// process teardown), its destructor completes the run, so no waiter hangs.
class RunItem {
 public:
  RunItem(std::shared_ptr<Detail::AsyncTaskCore> core, std::shared_ptr<Detail::AsyncRun> run,
          std::shared_ptr<AsyncResult> handle, Value arg, AsyncCallback callback,
          bool interrupting, int timeoutMs)
      : core_(std::move(core)),
        run_(std::move(run)),
        handle_(std::move(handle)),
        arg_(std::move(arg)),
        callback_(std::move(callback)),
        interrupting_(interrupting),
        timeoutMs_(timeoutMs) {}
  RunItem(const RunItem&) = delete;
  RunItem& operator=(const RunItem&) = delete;
  ~RunItem() {
    if (ran_) return;
    run_->error = std::make_exception_ptr(
        ThreadInterruptedException(u"The task's run was dropped before it started."));
    Complete(core_, run_, handle_, nullptr);
  }

  void operator()() {
    ran_ = true;
    const Detail::AsyncTaskCore* previous = std::exchange(Detail::currentCore, core_.get());
    Execute();
    Complete(core_, run_, handle_, &callback_);
    Detail::currentCore = previous;
  }

 private:
  void Execute() {
    std::shared_ptr<RegisteredWaitHandle> watch;
    auto finished = std::make_shared<ManualResetEvent>();
    try {
      // The work runs in a scope of its own: an interruption aimed at it ends with the
      // work and never reaches the completion callback or later pool work.
      InterruptionScope scope;
      bool skip = false;
      if (interrupting_) {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (run_->cancelRequested) {
          skip = true;  // cancelled before the worker started: keep that cancel
        } else {
          run_->cancel = [target = scope.Target()] {
            target.Interrupt();
            return Value();
          };
        }
      }
      if (skip) {
        throw ThreadInterruptedException(u"The task was cancelled before its work began.");
      }
      if (timeoutMs_ != -1) {
        // Aimed at this run: a timeout that fires after the run has ended (or while a
        // later run is current) does nothing.
        std::weak_ptr<Detail::AsyncTaskCore> weakCore = core_;
        std::weak_ptr<Detail::AsyncRun> weakRun = run_;
        watch = SharedThreadPool::RegisterWaitForSingleObject(
            finished,
            [weakCore, weakRun](bool timedOut) {
              if (!timedOut) return;
              auto core = weakCore.lock();
              auto run = weakRun.lock();
              if (!core || !run) return;
              try {
                CancelRun(core, run);
              } catch (...) {
                ErrorReport::Report(std::current_exception());
              }
            },
            timeoutMs_, true);
      }
      run_->result = core_->work(arg_);
    } catch (...) {
      run_->error = std::current_exception();
    }
    finished->Set();
    if (watch) watch->Unregister();
  }

  std::shared_ptr<Detail::AsyncTaskCore> core_;
  std::shared_ptr<Detail::AsyncRun> run_;
  std::shared_ptr<AsyncResult> handle_;
  Value arg_;
  AsyncCallback callback_;
  const bool interrupting_;
  const int timeoutMs_;
  bool ran_ = false;
};

}  // namespace

// ---- AsyncResult ----------------------------------------------------------------------

AsyncResult::AsyncResult(std::shared_ptr<Detail::AsyncRun> run, Value state)
    : run_(std::move(run)), state_(std::move(state)) {}

bool AsyncResult::IsCompleted() const noexcept {
  return run_->completed.load(std::memory_order_acquire);
}

std::shared_ptr<Framework::WaitHandle> AsyncResult::AsyncWaitHandle() const noexcept {
  return run_->done;
}

// ---- AsyncTask ------------------------------------------------------------------------

AsyncTask::AsyncTask(TaskFunction work) {
  if (!work) throw ArgumentNullException(u"work");
  core_ = std::make_shared<Detail::AsyncTaskCore>(std::move(work));
}

AsyncTask::AsyncTask(std::function<void()> action) {
  if (!action) throw ArgumentNullException(u"action");
  core_ = std::make_shared<Detail::AsyncTaskCore>([action = std::move(action)](const Value&) {
    action();
    return Value();
  });
}

AsyncTask::~AsyncTask() {
  try {
    Cancel();
  } catch (...) {
    ErrorReport::Report(std::current_exception());
  }
  if (Detail::currentCore == core_.get()) return;
  std::unique_lock<std::mutex> guard(core_->mutex);
  core_->idle.wait(guard, [this] { return core_->active == 0; });
}

TaskStatus AsyncTask::Status() const noexcept {
  return core_->status.load(std::memory_order_acquire);
}

std::shared_ptr<AsyncResult> AsyncTask::BeginInvoke(const Value& arg, AsyncCallback callback,
                                                    const Value& state) {
  return Start(arg, std::move(callback), state, nullptr, Value(), -1, true);
}

std::shared_ptr<AsyncResult> AsyncTask::BeginInvoke(const Value& arg, AsyncCallback callback,
                                                    const Value& state, int timeoutMs) {
  CheckTimeout(timeoutMs);
  return Start(arg, std::move(callback), state, nullptr, Value(), timeoutMs, true);
}

std::shared_ptr<AsyncResult> AsyncTask::BeginInvoke(const Value& arg, AsyncCallback callback,
                                                    const Value& state, TaskCancelFunction cancel,
                                                    const Value& cancelState) {
  if (!cancel) throw ArgumentNullException(u"cancel");
  return Start(arg, std::move(callback), state, std::move(cancel), cancelState, -1, false);
}

std::shared_ptr<AsyncResult> AsyncTask::BeginInvoke(const Value& arg, AsyncCallback callback,
                                                    const Value& state, TaskCancelFunction cancel,
                                                    const Value& cancelState, int timeoutMs) {
  if (!cancel) throw ArgumentNullException(u"cancel");
  CheckTimeout(timeoutMs);
  return Start(arg, std::move(callback), state, std::move(cancel), cancelState, timeoutMs, true);
}

std::shared_ptr<AsyncResult> AsyncTask::Start(const Value& arg, AsyncCallback callback,
                                              const Value& state, TaskCancelFunction cancel,
                                              const Value& cancelState, int timeoutMs,
                                              bool restartable) {
  auto run = std::make_shared<Detail::AsyncRun>();
  run->owner = core_.get();
  const bool interrupting = !cancel;
  if (!interrupting) {
    run->cancel = [cancel = std::move(cancel), cancelState] { return cancel(cancelState); };
  }
  auto handle = std::make_shared<AsyncResult>(run, state);
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    const TaskStatus status = core_->status.load(std::memory_order_relaxed);
    const bool accepted =
        status == TaskStatus::Initial || (restartable && status == TaskStatus::Compeleted);
    if (!accepted) {
      throw InvalidOperationException(
          status == TaskStatus::Compeleted
              ? u"The task has completed and this form of BeginInvoke cannot start it again."
              : u"The task is already running.");
    }
    run->id = ++core_->runs;
    core_->current = run;
    ++core_->active;
    core_->status.store(TaskStatus::Running, std::memory_order_release);
  }
  // If the pool refuses the item or drops it, the item's destructor completes the run.
  auto item = std::make_shared<RunItem>(core_, run, handle, arg, std::move(callback), interrupting,
                                        timeoutMs);
  SharedThreadPool::QueueUserWorkItem([item = std::move(item)] { (*item)(); });
  return handle;
}

Value AsyncTask::EndInvoke(const std::shared_ptr<AsyncResult>& result) {
  if (Status() == TaskStatus::Initial) {
    throw InvalidOperationException(u"The task has not been started.");
  }
  if (!result) throw ArgumentNullException(u"result");
  if (result->run_->owner != core_.get()) {
    throw ArgumentException(u"The result belongs to another task.", u"result");
  }
  Detail::AsyncRun& run = *result->run_;
  run.done->WaitOne();
  if (run.error) std::rethrow_exception(run.error);
  return run.result;
}

Value AsyncTask::Cancel() {
  std::shared_ptr<Detail::AsyncRun> run;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    switch (core_->status.load(std::memory_order_relaxed)) {
      case TaskStatus::Initial:
        core_->status.store(TaskStatus::Compeleted, std::memory_order_release);
        return Value();
      case TaskStatus::Cancelling:
      case TaskStatus::Compeleted:
        return Value();
      case TaskStatus::Running:
        break;
    }
    run = core_->current;
  }
  return CancelRun(core_, run);
}


int AsyncTask::DefaultTaskTimeout() noexcept { return defaultTaskTimeout.load(); }

void AsyncTask::SetDefaultTaskTimeout(int timeoutMs) {
  CheckTimeout(timeoutMs);
  defaultTaskTimeout.store(timeoutMs);
}

namespace {

struct NamedTaskRegistry {
  NamedTaskRegistry() {
    // Touch the shared pool first, so that it exists for as long as the registry.
    SharedThreadPool::PendingCount();
  }
  std::mutex mutex;
  std::unordered_map<Value, std::shared_ptr<AsyncTask>> tasks;
  // Replaced tasks whose runs are still ending; each is released by its own completion
  // callback, on its worker thread, so RunNamed never waits for an old run.
  std::vector<std::shared_ptr<AsyncTask>> retired;
};

NamedTaskRegistry& Registry() {
  // Never destroyed: a retired task's completion runs on a pool thread and may still
  // reach the registry while the process ends; the pool's own teardown ends the runs.
  static NamedTaskRegistry& registry = *new NamedTaskRegistry;
  return registry;
}

}  // namespace

void AsyncTask::RunNamed(const Value& key, std::function<void()> worker) {
  RunNamed(key, std::move(worker), DefaultTaskTimeout());
}

void AsyncTask::RunNamed(const Value& key, std::function<void()> worker, int timeoutMs) {
  if (!worker) throw ArgumentNullException(u"worker");
  CheckTimeout(timeoutMs);
  const std::string line = "Starting named task " + Framework::ToUtf8(key.ToString()) + "\n";
  std::cout << line << std::flush;
  auto task = std::make_shared<AsyncTask>(std::move(worker));
  NamedTaskRegistry& registry = Registry();
  auto release = [&registry, raw = task.get()](const std::shared_ptr<AsyncResult>&) {
    std::shared_ptr<AsyncTask> done;
    {
      std::lock_guard<std::mutex> guard(registry.mutex);
      for (auto it = registry.retired.begin(); it != registry.retired.end(); ++it) {
        if (it->get() == raw) {
          done = std::move(*it);
          registry.retired.erase(it);
          break;
        }
      }
    }
    // Destroyed here, on the run's own worker thread: the destructor does not wait.
  };
  std::shared_ptr<AsyncTask> finished;
  {
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.tasks.find(key);
    if (found != registry.tasks.end()) {
      std::shared_ptr<AsyncTask> previous = std::move(found->second);
      registry.tasks.erase(found);
      previous->Cancel();
      if (previous->Status() == TaskStatus::Compeleted) {
        finished = std::move(previous);  // its callback has found nothing to release
      } else {
        registry.retired.push_back(std::move(previous));
      }
    }
    registry.tasks[key] = task;
    task->BeginInvoke(Value(), std::move(release), Value(), timeoutMs);
  }
  // Released outside the registry lock: the destructor waits for the completion callback,
  // which takes that lock.
  finished.reset();
}

std::shared_ptr<AsyncTask> AsyncTask::NamedTask(const Value& key) {
  NamedTaskRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  auto found = registry.tasks.find(key);
  return found == registry.tasks.end() ? nullptr : found->second;
}

std::unordered_map<Value, std::shared_ptr<AsyncTask>> AsyncTask::NamedTasks() {
  NamedTaskRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  return registry.tasks;
}

}  // namespace Calvaron::Threading
