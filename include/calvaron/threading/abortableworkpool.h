/// @file
/// `AbortableWorkPool`: callbacks for the shared thread pool that can be cancelled while
/// they wait and aborted while they run.
///
/// The pool keeps its own record of what waits and what runs on the process-wide
/// `SharedThreadPool`. `QueueCallback` returns a handle; `Cancel` takes it and tells what
/// became of the item.
///
/// @code
/// AbortableWorkPool searches;
/// auto item = searches.QueueCallback([](const Value& folder) {
///   for (const auto& file : ListFiles(folder.As<std::u16string>())) {
///     ThisThread::InterruptionPoint();  // where an abort takes effect
///     Scan(file);
///   }
/// }, Value(u"/home/ann/Documents"));
/// ...
/// switch (searches.Cancel(item, /*allowAbort=*/true)) {
///   case WorkItemStatus::Queued:  break;  // had not started; it never will
///   case WorkItemStatus::Aborted: break;  // was running; stops at its next interruption point
///   default: break;
/// }
/// @endcode
///
/// Aborting is cooperative: `Cancel` and `CancelAll` return at once, and the callback
/// stops with `ThreadInterruptedException` at its next interruption point (the library's
/// waits, sleeps and locks, and `ThisThread::InterruptionPoint()`). A callback that never
/// reaches one runs to its end. The request belongs to that one run: it never reaches a
/// later callback on the same pool thread, and the pool thread is reused. An
/// interruption that ends a callback is the expected outcome and is not reported; any
/// other error leaving a callback goes to `ErrorReport` (the shared pool's rule).
///
/// Every member is safe to call from any thread. The pool may be destroyed while its items
/// wait or run: waiting items are then dropped, running ones finish on their own.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <utility>

namespace Calvaron::Threading {

using Calvaron::Framework::Value;

/// What `AbortableWorkPool::Cancel` found.
enum class WorkItemStatus {
  /// Neither waiting nor running: finished, or never queued on this pool.
  Completed = 0,
  /// Was waiting and has been removed; it will not run.
  Queued = 1,
  /// Is running and was left alone.
  Executing = 2,
  /// Was running; its run has been interrupted.
  Aborted = 3,
};

/// The ambient execution context of a thread, captured when work is queued and applied
/// around that work on the thread that runs it. The library keeps no thread-bound ambient
/// state (culture and settings are process-wide), so a context carries nothing to apply;
/// it records the thread that captured it. A plain value: copyable, safe to read from any
/// thread.
class CALVARON_API ExecutionContext {
 public:
  /// The context of the calling thread.
  static ExecutionContext Capture();
  /// `ThisThread::ManagedThreadId()` of the thread that captured the context.
  int CapturedOnThreadId() const noexcept { return threadId_; }
  /// Runs `action` inside this context (there is nothing to install or restore).
  template <typename F>
  void Run(F&& action) const {
    std::forward<F>(action)();
  }

 private:
  explicit ExecutionContext(int threadId) noexcept : threadId_(threadId) {}
  int threadId_;
};

class AbortableWorkPool;
namespace Detail {
struct AbortablePoolState;
}  // namespace Detail

/// The handle of one queued callback. Made only by `AbortableWorkPool`; compared by
/// identity (pointer equality of the `shared_ptr`).
class CALVARON_API AbortableWorkItem final {
 public:
  /// The callback's signature.
  using Callback = std::function<void(const Value& state)>;

  ~AbortableWorkItem();
  AbortableWorkItem(const AbortableWorkItem&) = delete;
  AbortableWorkItem& operator=(const AbortableWorkItem&) = delete;

  /// The value handed to the callback (may be empty).
  const Value& State() const noexcept { return state_; }
  /// The execution context of the thread that queued the item, captured by
  /// `QueueCallback`; the callback runs inside it.
  const ExecutionContext& Context() const noexcept { return context_; }

 private:
  friend class AbortableWorkPool;
  friend struct Detail::AbortablePoolState;
  struct Token {
    explicit Token() = default;
  };

 public:
  /// For the pool only (the token type is private).
  AbortableWorkItem(Token, Callback callback, Value state);

 private:
  Callback callback_;
  Value state_;
  ExecutionContext context_;
};

/// Queues callbacks on the shared thread pool, cancellable while they wait and abortable
/// while they run. Not copyable.
class CALVARON_API AbortableWorkPool final {
 public:
  /// An empty pool; it owns no threads.
  AbortableWorkPool();
  /// Drops the waiting items; running ones finish on their own (nothing is waited for).
  ~AbortableWorkPool();
  AbortableWorkPool(const AbortableWorkPool&) = delete;
  AbortableWorkPool& operator=(const AbortableWorkPool&) = delete;

  /// `QueueCallback(callback, Value())`.
  std::shared_ptr<AbortableWorkItem> QueueCallback(AbortableWorkItem::Callback callback);
  /// Appends an item for `callback` with `state` and asks the shared pool to run one
  /// dispatch step, which starts the oldest waiting item; items therefore start in
  /// queueing order. Raises `ArgumentNullException` for an empty callback.
  std::shared_ptr<AbortableWorkItem> QueueCallback(AbortableWorkItem::Callback callback,
                                                   Value state);

  /// A waiting item is removed (`Queued`); a running one is interrupted when `allowAbort`
  /// (`Aborted`; it is no longer counted as running) or left alone (`Executing`);
  /// otherwise `Completed`. Raises `ArgumentNullException` for a null item.
  WorkItemStatus Cancel(const std::shared_ptr<AbortableWorkItem>& item, bool allowAbort);
  /// Drops every waiting item and, when `allowAbort`, interrupts every running one (they
  /// stay counted as running until they unwind).
  void CancelAll(bool allowAbort);
  /// Whether one of this pool's items is running on the thread with the given
  /// `ManagedThreadId` (see `ThisThread::ManagedThreadId()`).
  bool IsExecutingOn(int managedThreadId) const;
  /// Whether one of this pool's items is running on `thread`.
  bool IsExecutingOn(const Calvaron::Framework::Thread& thread) const;

 private:
  std::shared_ptr<Detail::AbortablePoolState> state_;
};

}  // namespace Calvaron::Threading
