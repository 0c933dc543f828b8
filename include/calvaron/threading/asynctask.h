/// @file
/// `AsyncTask`: one function run asynchronously on the shared thread pool, with a status,
/// a result to wait for, cancellation and an optional timeout.
///
/// A task runs its work once per `BeginInvoke`; once a run has completed the task can be
/// run again. A run is cancelled either through a cancel function that the caller
/// supplies (it is called with the cancel state and its answer is `Cancel()`'s result),
/// or, without one, by interrupting the worker: the work's next interruption point of the
/// library (`ThisThread::InterruptionPoint()`, `ThisThread::Sleep`, the library's waits)
/// raises `ThreadInterruptedException`. A timeout cancels the run automatically.
///
/// @code
/// AsyncTask scan([](const Value& folder) -> Value {
///   return CountFiles(folder.As<std::u16string>());  // reaches interruption points
/// });
/// auto run = scan.BeginInvoke(Value(u"/home"), nullptr, Value(), 5000);  // 5 s limit
/// ...
/// Value count = scan.EndInvoke(run);   // waits; raises what the work raised
///
/// AsyncTask::RunNamed(u"thumbnails", [] { BuildThumbnails(); });  // cancels the previous
/// @endcode
///
/// Status: `Initial` → `Running` (`BeginInvoke`) → `Cancelling` (`Cancel`, on request or by
/// the timeout) → `Compeleted` when the work returns or raises. A cancelled run still
/// completes: the completion callback is called and `EndInvoke` reports the outcome (for
/// an interrupted run, `ThreadInterruptedException`). `Cancel` on a task that never ran
/// makes it `Compeleted`.
///
/// Guarantees beyond the bare status machine: a `Cancel` made before the worker has
/// started is kept, and an interrupting run then does not call its work at all; a
/// `Cancel` (or a timeout) only ever reaches the run that was current when it was made,
/// never a later run of the same task.
///
/// Lifetime: destroying a task cancels a run in progress and waits until it has
/// completed (its completion callback included), except on the run's own worker thread,
/// where it does not wait; the run keeps the task's shared state alive by itself. A run
/// whose work reaches no interruption point and whose cancel function does not stop it
/// keeps the destructor waiting until the work returns.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/value.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string_view>

namespace Calvaron::Threading {

using Calvaron::Framework::Value;

/// The states of an `AsyncTask`. `Compeleted` is spelled so on purpose: it is the name
/// the library's clients use.
enum class TaskStatus {
  Initial = 0,
  Running = 1,
  Cancelling = 2,
  Compeleted = 3,
};

/// The work of a task: takes the run's argument, returns its result.
using TaskFunction = std::function<Value(const Value& arg)>;
/// A cancel function: takes the cancel state, returns `Cancel()`'s result.
using TaskCancelFunction = std::function<Value(const Value& cancelState)>;

namespace Detail {
struct AsyncTaskCore;
struct AsyncRun;
}  // namespace Detail

/// The handle of one run, returned by `BeginInvoke`: whether the run has completed, a
/// signal to wait on and the caller's state. Safe to use from any thread.
class CALVARON_API AsyncResult final {
 public:
  /// Whether the run has completed (its work returned or raised, or it was skipped).
  bool IsCompleted() const noexcept;
  /// A manual-reset signal that is set when the run completes; shared, so it may be
  /// handed to `SharedThreadPool::RegisterWaitForSingleObject`.
  std::shared_ptr<Framework::WaitHandle> AsyncWaitHandle() const noexcept;
  /// The state the caller gave to `BeginInvoke`.
  const Value& AsyncState() const noexcept { return state_; }

  /// Made by `AsyncTask::BeginInvoke` only.
  AsyncResult(std::shared_ptr<Detail::AsyncRun> run, Value state);

 private:
  friend class AsyncTask;
  std::shared_ptr<Detail::AsyncRun> run_;
  Value state_;
};

/// The completion callback of a run; it receives the run's handle. Called on the worker
/// thread after the status has become `Compeleted`; an error it raises goes to
/// `ErrorReport::Report`.
using AsyncCallback = std::function<void(const std::shared_ptr<AsyncResult>& result)>;

/// The contract of an asynchronous task. See `AsyncTask` for the behaviour.
class CALVARON_API IAsyncTask {
 public:
  virtual ~IAsyncTask() = default;

  /// The current status, read without a lock.
  virtual TaskStatus Status() const noexcept = 0;
  /// Starts a run whose cancellation interrupts the worker.
  virtual std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                                   const Value& state) = 0;
  /// Starts a run that is cancelled automatically after `timeoutMs` milliseconds.
  virtual std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                                   const Value& state, int timeoutMs) = 0;
  /// Starts a run whose cancellation calls `cancel(cancelState)`.
  virtual std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                                   const Value& state, TaskCancelFunction cancel,
                                                   const Value& cancelState) = 0;
  /// As above, with the automatic cancellation after `timeoutMs` milliseconds.
  virtual std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                                   const Value& state, TaskCancelFunction cancel,
                                                   const Value& cancelState, int timeoutMs) = 0;
  /// Waits for the run of `result` and returns its work's result or raises its error.
  virtual Value EndInvoke(const std::shared_ptr<AsyncResult>& result) = 0;
  /// Cancels the current run; see `AsyncTask::Cancel`.
  virtual Value Cancel() = 0;
};

/// Runs one function asynchronously on the shared thread pool. Every member is safe to
/// call from any thread. Not copyable or movable.
class CALVARON_API AsyncTask : public IAsyncTask {
 public:
  /// A task whose work is `work`.
  /// @throws ArgumentNullException ("work") for an empty function.
  explicit AsyncTask(TaskFunction work);
  /// A task whose work calls `action` and returns an empty value.
  /// @throws ArgumentNullException ("action") for an empty function.
  explicit AsyncTask(std::function<void()> action);
  /// Cancels a run in progress and waits for it to complete, except on its own worker
  /// thread (see the file comment).
  ~AsyncTask() override;
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  TaskStatus Status() const noexcept override;
  /// Whether `Status()` is `Running`.
  bool IsRunning() const noexcept { return Status() == TaskStatus::Running; }

  /// Starts a run of the work with `arg` on the shared pool; cancelling it interrupts
  /// the worker. `callback` may be empty.
  /// @throws InvalidOperationException unless the task is `Initial` or `Compeleted`; the
  /// current run is unaffected then.
  std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                           const Value& state) override;
  /// As above; when the run lasts longer than `timeoutMs` milliseconds it is cancelled
  /// (errors of that cancellation are swallowed). -1 sets no limit.
  /// @throws ArgumentOutOfRangeException for a timeout below -1, before any effect.
  std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                           const Value& state, int timeoutMs) override;
  /// Starts a run whose cancellation calls `cancel(cancelState)` (the function replaces
  /// that of any earlier run).
  /// @throws ArgumentNullException ("cancel") for an empty cancel function.
  /// @throws InvalidOperationException unless the task is `Initial` (this form does not
  /// restart a completed task).
  std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                           const Value& state, TaskCancelFunction cancel,
                                           const Value& cancelState) override;
  /// As above with a timeout; accepts `Initial` and `Compeleted` tasks.
  /// @throws ArgumentNullException, ArgumentOutOfRangeException, InvalidOperationException
  /// as the forms above.
  std::shared_ptr<AsyncResult> BeginInvoke(const Value& arg, AsyncCallback callback,
                                           const Value& state, TaskCancelFunction cancel,
                                           const Value& cancelState, int timeoutMs) override;

  /// Waits for the run of `result` to complete (an interruption point) and returns the
  /// work's result, or raises the error the work raised (`ThreadInterruptedException` for
  /// a run that was interrupted, or cancelled before its work began).
  /// @throws InvalidOperationException when the task has never been started.
  /// @throws ArgumentNullException ("result") for a null handle, ArgumentException when
  /// the handle belongs to another task.
  Value EndInvoke(const std::shared_ptr<AsyncResult>& result) override;

  /// Cancels the current run: an `Initial` task becomes `Compeleted` (empty result); a
  /// `Running` task becomes `Cancelling` and its cancel function is called outside the
  /// task's lock, its answer returned (empty for an interrupting run). `Cancelling` and
  /// `Compeleted` tasks are left alone (empty result). An error of the cancel function
  /// propagates.
  Value Cancel() override;
  /// `Cancel()` with the result dropped.
  void Abandon() { Cancel(); }

  /// The timeout `RunNamed` uses when none is given, in milliseconds (initially 10000;
  /// -1: none). Safe from any thread.
  static int DefaultTaskTimeout() noexcept;
  /// Sets `DefaultTaskTimeout()`.
  /// @throws ArgumentOutOfRangeException below -1.
  static void SetDefaultTaskTimeout(int timeoutMs);

  /// `RunNamed(key, worker, DefaultTaskTimeout())`. Text keys are passed as they are
  /// (`RunNamed(u"thumbnails", ...)`): a text converts to a `Value` key, compared
  /// ordinally.
  static void RunNamed(const Value& key, std::function<void()> worker);
  /// Writes one line naming the key to the standard output, cancels the task registered
  /// under `key` (if any), and starts `worker` as a new interrupting task with the given
  /// timeout, registered under `key`. Entries are replaced, never removed; the registry
  /// lives until the process ends.
  /// @throws ArgumentNullException ("worker") for an empty function;
  /// ArgumentOutOfRangeException for a timeout below -1.
  static void RunNamed(const Value& key, std::function<void()> worker, int timeoutMs);
  /// The task registered under `key` by `RunNamed`, or null.
  static std::shared_ptr<AsyncTask> NamedTask(const Value& key);
  /// A copy of the registry of `RunNamed`: every key with the task registered under it,
  /// taken under the registry's lock. Later `RunNamed` calls do not change the copy.
  static std::unordered_map<Value, std::shared_ptr<AsyncTask>> NamedTasks();

 private:
  std::shared_ptr<AsyncResult> Start(const Value& arg, AsyncCallback callback,
                                     const Value& state, TaskCancelFunction cancel,
                                     const Value& cancelState, int timeoutMs, bool restartable);

  std::shared_ptr<Detail::AsyncTaskCore> core_;
};

}  // namespace Calvaron::Threading
