/// @file
/// `WorkItem`: one unit of work for a `CustomThreadPool`, and the event data the pool
/// raises around it.
///
/// A work item carries a callable, an optional list of argument values, an integer
/// priority (larger runs earlier) and an optional ID by which it can be cancelled while
/// it is queued.
///
/// @code
/// auto item = std::make_shared<WorkItem>(
///     Value(u"thumbnail:42"), /*retainParameters=*/false, /*copyParameters=*/true,
///     /*priority=*/10,
///     [](std::span<const Value> args) { MakeThumbnail(args[0].As<std::u16string>()); },
///     std::make_shared<WorkItem::ParameterList>(WorkItem::ParameterList{Value(path)}));
/// pool.QueueWorkItem(item);
/// pool.CancelQueuedItem(Value(u"thumbnail:42"));  // true while it still waits
/// @endcode
#pragma once

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

namespace Calvaron::Framework::Threading {

/// One unit of work. Immutable after construction except that an item whose
/// `RetainParameters()` is false drops its parameter list when it starts running. Made
/// with `std::make_shared`; safe to read from any thread.
class CALVARON_API WorkItem final : public Object {
 public:
  /// A target that takes no arguments.
  using Callback = std::function<void()>;
  /// A target that receives the parameter values (none when the list is absent).
  using ParameterCallback = std::function<void(std::span<const Value> parameters)>;
  /// The parameter list; shared when the item does not copy it.
  using ParameterList = std::vector<Value>;

  /// An item of priority 0 without ID that calls `target` without arguments. Raises
  /// `ArgumentNullException` for an empty target.
  explicit WorkItem(Callback target);
  /// An item of priority 0 without ID that calls `target` with a copy of `parameters`
  /// (null: no list). Raises `ArgumentNullException` for an empty target.
  WorkItem(ParameterCallback target, std::shared_ptr<const ParameterList> parameters);
  /// The full form. `id` may be empty (never matched by `CancelQueuedItem`). With
  /// `copyParameters` the item keeps a copy of `parameters`, so later changes of the
  /// caller's list do not reach it; without, it shares the caller's list. Raises
  /// `ArgumentNullException` for an empty target.
  WorkItem(Value id, bool retainParameters, bool copyParameters, int priority,
           ParameterCallback target, std::shared_ptr<const ParameterList> parameters);
  /// The full form for a target without arguments.
  WorkItem(Value id, bool retainParameters, int priority, Callback target);
  ~WorkItem() override;

  /// The ID, or the empty value.
  const Value& ID() const noexcept { return id_ != nullptr ? *id_ : EmptyId(); }
  /// The priority; larger values run earlier.
  int Priority() const noexcept { return priority_; }
  /// Whether the item keeps its parameter list while it runs.
  bool RetainParameters() const noexcept { return retainParameters_; }
  /// The parameter list, or null (no list, or dropped when the item started).
  std::shared_ptr<const ParameterList> Parameters() const;
  /// Whether the target takes the parameter values.
  bool TakesParameters() const noexcept { return target_.index() == 1; }

  /// Calls the target (dropping the parameter list first unless `RetainParameters()`);
  /// errors of the target propagate. Pools call this; calling it directly runs the item
  /// on the calling thread.
  void Run();

 private:
  static const Value& EmptyId() noexcept;
  void LockParameters() const noexcept;
  void UnlockParameters() const noexcept { parametersLock_.clear(std::memory_order_release); }

  // Kept small: pools queue items by the million, and a block of this size is freed
  // cheaply on the worker thread that drops it.
  int priority_;
  bool retainParameters_;
  mutable std::atomic_flag parametersLock_;  // guards parameters_, which Run may drop
  std::variant<Callback, ParameterCallback> target_;
  std::shared_ptr<const ParameterList> parameters_;
  std::unique_ptr<const Value> id_;  // null: no ID
};

/// Data of `CustomThreadPool::WorkItemStarting`. A handler sets `Cancel` to skip the
/// item; the raise stops at the first handler that does.
class CALVARON_API WorkItemStartingEventArgs final : public EventArgs {
 public:
  explicit WorkItemStartingEventArgs(std::shared_ptr<WorkItem> item) noexcept
      : item_(std::move(item)) {}
  /// The item about to run.
  const std::shared_ptr<WorkItem>& Item() const noexcept { return item_; }
  /// Whether a handler asked to skip the item.
  bool Cancel() const noexcept { return cancel_; }
  /// Asks to skip the item (true) or withdraws the request.
  void SetCancel(bool cancel) noexcept { cancel_ = cancel; }
  /// Whether the raise stops after the current handler.
  bool StopsRaise() const noexcept { return cancel_; }

 private:
  std::shared_ptr<WorkItem> item_;
  bool cancel_ = false;
};

/// Data of `CustomThreadPool::WorkItemCompleted`.
class CALVARON_API WorkItemCompletedEventArgs final : public EventArgs {
 public:
  explicit WorkItemCompletedEventArgs(std::shared_ptr<WorkItem> item) noexcept
      : item_(std::move(item)) {}
  /// The item that ran to its end.
  const std::shared_ptr<WorkItem>& Item() const noexcept { return item_; }

 private:
  std::shared_ptr<WorkItem> item_;
};

/// Data of `CustomThreadPool::WorkItemFailed`. A handler sets `Handled` to stop the raise;
/// handled or not, the error is not raised again.
class CALVARON_API WorkItemFailedEventArgs final : public EventArgs {
 public:
  WorkItemFailedEventArgs(std::shared_ptr<WorkItem> item, std::exception_ptr error) noexcept
      : item_(std::move(item)), error_(std::move(error)) {}
  /// The item whose target raised.
  const std::shared_ptr<WorkItem>& Item() const noexcept { return item_; }
  /// The error the target raised.
  const std::exception_ptr& Error() const noexcept { return error_; }
  /// Whether a handler dealt with the error.
  bool Handled() const noexcept { return handled_; }
  /// Marks the error as dealt with; the remaining handlers are not called.
  void SetHandled(bool handled) noexcept { handled_ = handled; }
  /// Whether the raise stops after the current handler.
  bool StopsRaise() const noexcept { return handled_; }

 private:
  std::shared_ptr<WorkItem> item_;
  std::exception_ptr error_;
  bool handled_ = false;
};

/// Handler of `WorkItemStarting`: `(pool, e)`; `e.SetCancel(true)` skips the item.
using WorkItemStartingHandler = Delegate<WorkItemStartingEventArgs>;
/// Handler of `WorkItemCompleted`: `(pool, e)`.
using WorkItemCompletedHandler = Delegate<WorkItemCompletedEventArgs>;
/// Handler of `WorkItemFailed`: `(pool, e)`; `e.SetHandled(true)` stops the raise.
using WorkItemFailedHandler = Delegate<WorkItemFailedEventArgs>;
/// Handler of notifications about a thread (`WorkerExited`): `(sender, EventArgs::Empty())`.
using ThreadNotificationHandler = Delegate<EventArgs>;

/// An event whose raise stops at the first handler after which the data's `StopsRaise()`
/// is true; each handler sees the data as the previous one left it. Handlers are kept in
/// subscription order under a small lock that is never held while a handler runs; a raise
/// calls a snapshot. Adding appends; removing takes out the last equal handler. Safe from
/// any thread.
template <class Args>
class StoppableEvent final {
 public:
  using Handler = Delegate<Args>;

  StoppableEvent() = default;
  StoppableEvent(const StoppableEvent&) = delete;
  StoppableEvent& operator=(const StoppableEvent&) = delete;

  /// Appends `handler`. Raises `ArgumentNullException` for an empty handler.
  void Subscribe(Handler handler) {
    if (handler.IsEmpty()) throw ArgumentNullException(u"handler");
    std::lock_guard<std::mutex> guard(mutex_);
    auto next = handlers_ ? std::make_shared<std::vector<Handler>>(*handlers_)
                          : std::make_shared<std::vector<Handler>>();
    next->push_back(std::move(handler));
    handlers_ = std::move(next);
    hasHandlers_.store(true, std::memory_order_release);
  }
  /// Removes the most recent subscription equal to `handler`; false when there is none.
  bool Unsubscribe(const Handler& handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!handlers_) return false;
    for (auto i = handlers_->size(); i-- > 0;) {
      if ((*handlers_)[i] == handler) {
        auto next = std::make_shared<std::vector<Handler>>(*handlers_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        handlers_ = next->empty() ? nullptr : std::move(next);
        hasHandlers_.store(handlers_ != nullptr, std::memory_order_release);
        return true;
      }
    }
    return false;
  }
  /// `Subscribe(handler)`.
  StoppableEvent& operator+=(Handler handler) {
    Subscribe(std::move(handler));
    return *this;
  }
  /// `Unsubscribe(handler)`.
  StoppableEvent& operator-=(const Handler& handler) {
    Unsubscribe(handler);
    return *this;
  }
  /// Whether a handler is subscribed; one atomic load, so raisers can skip building data.
  bool HasHandlers() const noexcept { return hasHandlers_.load(std::memory_order_acquire); }
  /// Calls the handlers in order until `e.StopsRaise()` is true after one of them. An
  /// error of a handler propagates and skips the rest.
  void Raise(Object* sender, Args& e) const {
    if (!HasHandlers()) return;
    std::shared_ptr<const std::vector<Handler>> snapshot;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      snapshot = handlers_;
    }
    if (!snapshot) return;
    for (const Handler& handler : *snapshot) {
      handler(sender, e);
      if (e.StopsRaise()) return;
    }
  }

 private:
  mutable std::mutex mutex_;  // the event lock
  std::shared_ptr<const std::vector<Handler>> handlers_;
  std::atomic<bool> hasHandlers_{false};
};

}  // namespace Calvaron::Framework::Threading
