/// @file
/// `CustomThreadPool`: a pool of worker threads that a program creates for itself, with
/// priorities, self-adjusting worker counts and events around every item.
///
/// Items of higher priority start first; equal priorities start in arrival order while
/// they queue at the tail. Workers are started on demand up to `MaxThreads()`, and workers
/// above `MinThreads()` retire after `IdlePeriod()` ms without work.
///
/// @code
/// CustomThreadPool pool(u"Thumbnails");
/// pool.SetThreadLimits(0, 4);
/// pool.WorkItemFailed += [](Object*, WorkItemFailedEventArgs& e) {
///   LogError(e.Error());
///   e.SetHandled(true);
/// };
/// pool.QueueWorkItem([] { RenderVisibleThumbnails(); });
/// pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, 10, [] { RenderSelection(); }));
/// @endcode
///
/// Threads: every member is safe to call from any thread. Events are raised on the worker
/// thread, outside the pool's locks, in subscription order; an error raised by a
/// `WorkItemStarting`, `WorkItemCompleted` or `WorkItemFailed` handler ends that worker
/// (after `WorkerExited`) and goes to `ErrorReport`; errors of `WorkerExited` handlers are
/// dropped. An item's own error goes only to `WorkItemFailed`.
///
/// Each item runs inside its own interruption scope: `ThisThread::CurrentInterruptionTarget()`
/// in an item targets that item only.
///
/// Lifetime: destroying the pool drops the queued items, wakes the workers and waits for
/// the items that are running to end (workers raise `WorkerExited` as they leave). When
/// the pool is destroyed by one of its own items or handlers, that worker is not waited
/// for: it leaves as soon as its item or handler returns and touches nothing of the pool
/// afterwards, so no worker ever outlives the pool's state. The background flag of the
/// workers is recorded on their threads; since the pool stops its workers itself, no
/// worker keeps the process alive.
#pragma once

#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/thread.h>
#include <calvaron/threading/workitem.h>

#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Framework::Threading {

namespace Detail {
class CustomThreadPoolCore;
}  // namespace Detail

/// A pool of worker threads with priorities and self-adjusting worker counts. Made with
/// `std::make_shared` or as a plain object; not copyable.
class CALVARON_API CustomThreadPool final : public Object {
 public:
  /// The prefix of default pool names; the pool's sequence number follows it.
  static constexpr std::u16string_view DefaultNamePrefix = u"CustomThreadPool";
  /// Separates the pool name from the worker number in worker thread names.
  static constexpr std::u16string_view WorkerNameSeparator = u"#";

  /// A pool named by `DefaultNamePrefix` and its sequence number (the first pool made in
  /// the process is number 1). Starts no thread.
  CustomThreadPool();
  /// A pool named `name` (stored as given). Starts no thread; still takes a sequence
  /// number.
  explicit CustomThreadPool(std::u16string_view name);
  /// See the file overview: drops queued items and waits for running ones.
  ~CustomThreadPool() override;

  /// The pool's name.
  std::u16string Name() const;

  /// The workers kept even when idle (5 by default).
  int MinThreads() const;
  /// Raises `ArgumentException` below 0 and `ArgumentOutOfRangeException` above
  /// `MaxThreads()`; nothing changes then. Takes effect at the workers' next decision.
  void SetMinThreads(int value);
  /// The most workers (10 by default).
  int MaxThreads() const;
  /// Raises `ArgumentException` below 1 and `ArgumentOutOfRangeException` below
  /// `MinThreads()`; nothing changes then. Surplus workers end at their next decision.
  void SetMaxThreads(int value);
  /// Sets `MinThreads` to 0, `MaxThreads` to `max`, then `MinThreads` to `min`, so both
  /// limits can move in either direction. A rejected value leaves the earlier steps done.
  void SetThreadLimits(int min, int max);
  /// Milliseconds without work after which a worker above the minimum retires (60000 by
  /// default; -1: never). Raises `ArgumentException` below -1.
  int IdlePeriod() const;
  /// Sets `IdlePeriod()`.
  void SetIdlePeriod(int value);
  /// The priority every item runs at (Normal by default); restored after each item.
  ThreadPriority WorkerPriority() const;
  /// Sets `WorkerPriority()`; applied from the next item on.
  void SetWorkerPriority(ThreadPriority value);
  /// The background flag of the workers (true by default); restored after each item.
  bool BackgroundWorkers() const;
  /// Sets `BackgroundWorkers()`; recorded on new workers and from the next item on.
  void SetBackgroundWorkers(bool value);

  /// Starts workers until `ThreadCount()` reaches `MinThreads()`.
  void StartMinimumThreads();

  /// Items waiting to start.
  int PendingCount() const;
  /// Workers running an item now (counted from the moment they take it off the queue
  /// until they come back for the next one).
  int BusyThreadCount() const;
  /// Workers started and not yet ended; an atomic read without lock.
  int ThreadCount() const noexcept;

  /// Queues `target` as an item of priority 0 without ID and returns the item. Raises
  /// `ArgumentNullException` for an empty target.
  std::shared_ptr<WorkItem> QueueWorkItem(WorkItem::Callback target);
  /// Queues `target` with a copy of `parameters` (null: none), priority 0, no ID.
  std::shared_ptr<WorkItem> QueueWorkItem(
      WorkItem::ParameterCallback target,
      std::shared_ptr<const WorkItem::ParameterList> parameters);
  /// Queues `item` by its priority: behind every queued item of higher or equal priority
  /// when it belongs at the tail, otherwise directly in front of the first queued item
  /// whose priority is not higher. Starts a worker when running and queued items exceed
  /// the workers and the pool may grow; wakes one idle worker. Raises
  /// `ArgumentNullException` for a null item and `ObjectDisposedException` while the pool
  /// is being destroyed.
  void QueueWorkItem(std::shared_ptr<WorkItem> item);
  /// Removes the front-most queued item whose ID is not empty and equal to `id`; true if
  /// one was removed. Running items are not affected. Raises `ArgumentNullException` for
  /// an empty `id`.
  bool CancelQueuedItem(const Value& id);
  /// Removes every queued item; running items are not affected.
  void ClearQueue();

  /// Raised on the worker before an item runs; a handler may cancel the item.
  StoppableEvent<WorkItemStartingEventArgs> WorkItemStarting;
  /// Raised after an item returned normally (not after a cancel or an error).
  Event<WorkItemCompletedEventArgs> WorkItemCompleted;
  /// Raised when an item's target raised; the raise stops at the first handler that sets
  /// `Handled`.
  StoppableEvent<WorkItemFailedEventArgs> WorkItemFailed;
  /// Raised by a worker as it ends, with the pool as sender. Handler errors are dropped.
  Event<EventArgs> WorkerExited;

 private:
  friend class Detail::CustomThreadPoolCore;
  std::shared_ptr<Detail::CustomThreadPoolCore> core_;
};

}  // namespace Calvaron::Framework::Threading
