/// @file
/// `Detail::ListChangedDelivery`: how the observable lists hand a list-changed
/// notification to their owner thread, waiting or queued; and copies of list-changed
/// data that keep the item they carry. Used by `ItemList<T>`, `BindingListProxy` and
/// `CompositeBindingList`; not API.
///
/// Rules, for a list with an owner-thread dispatcher (`ISynchronizeInvoke`):
/// - no dispatcher: raised at once;
/// - no handlers: dropped;
/// - called off the owner thread: waiting (`Invoke`) runs the raising there and returns
///   when the handlers are done; queued (`BeginInvoke`) copies the data, item included,
///   into the list's own queue and returns at once;
/// - called on the owner thread: raised at once.
/// Notifications still queued are raised first whenever the list delivers on its owner
/// thread, so a later notification never overtakes a queued one. Once the list is gone
/// (`Detach`), queued notifications are dropped and nothing reaches a handler.
#pragma once

#include <calvaron/foundation/listchanged.h>
#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>

namespace Calvaron::Framework::ComponentModel {

/// List-changed data carrying an untyped item (`IItemProvider`); what a copy of
/// item-carrying data of an unknown item type becomes.
class CALVARON_API ValueItemListChangedEventArgs : public ListChangedEventArgs,
                                                   public IItemProvider {
 public:
  /// `data` with `item`.
  ValueItemListChangedEventArgs(const ListChangedEventArgs& data, Framework::Value item)
      : ListChangedEventArgs(data), item_(std::move(item)) {}
  ValueItemListChangedEventArgs(const ValueItemListChangedEventArgs&) = default;
  ValueItemListChangedEventArgs& operator=(const ValueItemListChangedEventArgs&) = default;
  ~ValueItemListChangedEventArgs() override;

  /// The carried item.
  Framework::Value Item() const override { return item_; }

 private:
  Framework::Value item_;
};

}  // namespace Calvaron::Framework::ComponentModel

namespace Calvaron::Framework::Detail {

/// A copy of `data` with `offset` added to its positions (a `Reset`, and -1 positions,
/// stay as they are). Item-carrying data (`IItemProvider`) keeps its item, as a
/// `ValueItemListChangedEventArgs`.
CALVARON_API std::unique_ptr<ComponentModel::ListChangedEventArgs> CopyListChanged(
    const ComponentModel::ListChangedEventArgs& data, int offset = 0);

/// The owner-thread delivery of one list (see the file overview). The list makes it
/// with the function that raises its events, and calls `Detach()` first thing in its
/// destructor.
class CALVARON_API ListChangedDelivery {
 public:
  /// Raises a notification on the list (handlers run in it).
  using Raiser = std::function<void(ComponentModel::ListChangedEventArgs&)>;
  /// Makes the queued copy of a notification.
  using Copier = std::unique_ptr<ComponentModel::ListChangedEventArgs> (*)(
      const ComponentModel::ListChangedEventArgs&);

  /// A delivery raising through `raise`; queued copies made by `copy` (null:
  /// `CopyListChanged`).
  explicit ListChangedDelivery(Raiser raise, Copier copy = nullptr);
  /// `Detach()`.
  ~ListChangedDelivery();
  ListChangedDelivery(const ListChangedDelivery&) = delete;
  ListChangedDelivery& operator=(const ListChangedDelivery&) = delete;

  /// Delivers `data` by the rules of the file overview. `hasHandlers` tells whether the
  /// list's events have handlers; `waiting` chooses `Invoke` over `BeginInvoke`. Errors
  /// of handlers run at once or through `Invoke` propagate; those of queued handlers go
  /// to the dispatcher's error handling.
  void Deliver(ComponentModel::ISynchronizeInvoke* context, bool hasHandlers, bool waiting,
               ComponentModel::ListChangedEventArgs& data);
  /// Raises, on the calling thread, the notifications still queued.
  void Flush();
  /// Drops queued notifications and stops every later raising. Waits while a raising
  /// runs on another thread. Safe to call twice.
  void Detach() noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Calvaron::Framework::Detail
