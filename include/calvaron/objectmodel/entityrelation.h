/// @file
/// `EntityRelation<T, TId>`: a lazily loaded, weakly held reference from one entity to
/// another by identifier.
///
/// The relation stores the related entity's identifier (`Id`) and, once loaded, a weak
/// reference to it. Reading `Entity()` loads through `DataGetter` only when no living
/// entity is referenced and an identifier is set, so a relation never keeps its target
/// alive and loads it again after it has gone.
///
/// @code
/// class Order : public DomainItemBase {
///  public:
///   EntityRelation<Customer, int> Customer;
/// };
/// order->Customer.DataGetter = [repository](const int& id) { return repository->Find(id); };
/// order->Customer.SetId(7);
/// std::shared_ptr<Customer> customer = order->Customer.Entity();   // loads once
/// @endcode
///
/// A relation belongs to one thread; subscribing to `IdChanged` is safe from any thread.
#pragma once

#include <calvaron/objectmodel/references.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/object.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Calvaron::ObjectModel {

/// Loads the entity with a given identifier (null when there is none).
template <class T, class TId>
using DataGetDelegate = std::function<std::shared_ptr<T>(const TId& id)>;

/// Data of `EntityRelation::IdChanged`: the identifier before the change and after it
/// (absent when it was cleared).
template <class TId>
class IdChangedEventArgs : public Framework::EventArgs {
 public:
  IdChangedEventArgs(TId oldId, std::optional<TId> newId)
      : oldId_(std::move(oldId)), newId_(std::move(newId)) {}

  /// The identifier before the change.
  const TId& OldId() const noexcept { return oldId_; }
  /// The identifier after the change; absent when it was cleared.
  const std::optional<TId>& NewId() const noexcept { return newId_; }

 private:
  TId oldId_;
  std::optional<TId> newId_;
};

/// Handler of `IdChanged`: (sender: the relation, data: old and new identifier).
template <class TId>
using IdChangedEventHandler = Framework::Delegate<IdChangedEventArgs<TId>>;

/// A lazy, weak relation to a `T` identified by a `TId` (see the file overview). Not
/// copyable (it is the sender of its event); hold it as a member of the entity.
template <class T, class TId>
class EntityRelation : public Framework::Object {
 public:
  EntityRelation() = default;
  ~EntityRelation() override = default;

  /// The related entity, held weakly.
  Framework::WReference<T> Reference;
  /// Loads the related entity by identifier; may be empty.
  DataGetDelegate<T, TId> DataGetter;
  /// Raised when a present identifier changes (to another one or to absent). Setting
  /// the first identifier raises nothing.
  Framework::Event<IdChangedEventArgs<TId>> IdChanged;

  /// The identifier of the related entity; absent at first.
  const std::optional<TId>& Id() const noexcept { return id_; }
  /// Sets the identifier: nothing when it equals the current one (two absent ones are
  /// equal); otherwise stores it and, when there was an identifier before, raises
  /// `IdChanged`. `Reference` is left as it is. Errors of handlers propagate (the value
  /// stays stored).
  void SetId(std::optional<TId> value) {
    if (id_ == value) return;
    std::optional<TId> old = std::exchange(id_, std::move(value));
    if (old.has_value() && IdChanged.HasHandlers()) {
      IdChangedEventArgs<TId> e(std::move(*old), id_);
      IdChanged.Raise(this, e);
    }
  }

  /// Whether `Reference` yields a living entity.
  bool HasReference() const noexcept { return Reference.IsAlive(); }
  /// Whether the entity must be loaded: no living reference and an identifier is set.
  bool NeedsLoad() const noexcept { return !HasReference() && id_.has_value(); }

  /// When `NeedsLoad()` and a `DataGetter` is set: loads the entity, keeps a weak
  /// reference to it (absent for null) and returns it. Otherwise the entity `Reference`
  /// yields, or null. Errors of the getter propagate; `Reference` is unchanged then.
  std::shared_ptr<T> EnsureReference() {
    if (NeedsLoad() && DataGetter) {
      std::shared_ptr<T> loaded = DataGetter(*id_);
      Reference = Framework::WReference<T>(loaded);
      return loaded;
    }
    return Reference.Target();
  }
  /// `EnsureReference()`.
  std::shared_ptr<T> Entity() { return EnsureReference(); }

 private:
  std::optional<TId> id_;
};

}  // namespace Calvaron::ObjectModel
