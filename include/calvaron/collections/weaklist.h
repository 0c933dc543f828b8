/// @file
/// `WeakList<T>`: a list that refers to its items weakly and forgets those that have
/// been destroyed.
///
/// @code
/// auto listeners = std::make_shared<WeakList<IListener>>();
/// listeners->AddSingle(listener);                  // a std::shared_ptr<IListener>
/// for (const auto& live : listeners->Backward())   // newest first; drops dead entries
///   live->Notify();
/// @endcode
///
/// Each element is a `std::weak_ptr<T>`, which does not keep its target alive; once the
/// target is destroyed the element is dead (a null target counts as dead from the
/// start). The operations inherited from `ExList<std::weak_ptr<T>>` work on the
/// references themselves, which compare by the object they refer to. Walks take a strong
/// hold of each target exactly once, so a target cannot vanish between the test and the
/// use. Made with `std::make_shared`; not thread-safe (the targets may be destroyed on
/// other threads: a walk then sees them as dead).
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/exlist.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/typeregistration.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace Calvaron::Framework::Collections {

/// A list of weak references (see the file overview).
template <class T>
class WeakList : public ExList<std::weak_ptr<T>> {
  using Base = ExList<std::weak_ptr<T>>;

 public:
  using Base::Add;
  using Base::AddSingle;
  using Base::Remove;

  /// An empty list.
  WeakList() = default;
  ~WeakList() override = default;

  const Type& GetType() const override { return TypeOf<WeakList>(); }

  /// Appends a new weak reference to `item`.
  void Add(const std::shared_ptr<T>& item) { Base::Add(std::weak_ptr<T>(item)); }
  /// Appends a reference to `item` unless a live target equals it (`DefaultEquals`: the
  /// target's own equality); dead references met on the way are removed (see
  /// `Backward`). Returns whether it was added.
  bool AddSingle(const std::shared_ptr<T>& item) {
    for (const auto& target : Backward()) {
      if (DefaultEquals(target, item)) return false;
    }
    Add(item);
    return true;
  }
  /// Walks the references from the last to the first, removing every dead one met, and
  /// removes the first live one whose target equals `item`, then stops; dead references
  /// nearer the start than the match stay. Returns whether a reference was removed for
  /// `item`.
  bool Remove(const std::shared_ptr<T>& item) {
    auto& items = this->InnerItems();
    for (std::size_t i = items.size(); i > 0; --i) {
      std::shared_ptr<T> target = items[i - 1].lock();
      if (target == nullptr) {
        this->RemoveAt(static_cast<int>(i - 1));
      } else if (DefaultEquals(target, item)) {
        this->RemoveAt(static_cast<int>(i - 1));
        return true;
      }
    }
    return false;
  }

  /// The live targets from the last element to the first, lazily; each dead reference
  /// met is removed from the list during the walk. The sequence reads this list, which
  /// must outlive it.
  Sequence<std::shared_ptr<T>> Backward() { return Walk(this, this); }
  /// The live targets from the last element to the first, lazily, removing nothing.
  Sequence<std::shared_ptr<T>> BackwardSimple() const { return Walk(this, nullptr); }

 private:
  // A backward walk over `list`; dead references are removed through `remover` when it
  // is given (the same list).
  static Sequence<std::shared_ptr<T>> Walk(const WeakList* list, WeakList* remover) {
    return Sequence<std::shared_ptr<T>>::FromCursor([list, remover]() {
      return [list, remover, next = list->InnerItems().size()]() mutable
             -> std::optional<std::shared_ptr<T>> {
        // The list may shrink while the walk is suspended: continue from its new end.
        if (next > list->InnerItems().size()) next = list->InnerItems().size();
        while (next > 0) {
          --next;
          std::shared_ptr<T> target = list->InnerItems()[next].lock();
          if (target != nullptr) return target;
          if (remover != nullptr) remover->RemoveAt(static_cast<int>(next));
        }
        return std::nullopt;
      };
    });
  }
};

/// Describes `WeakList<T>` to the type catalogue.
template <class T>
void CalvaronDescribeType(TypeBuilder<WeakList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.Collections.WeakList")
      .template InModuleOf<Object>()
      .template Base<ExList<std::weak_ptr<T>>>();
}

}  // namespace Calvaron::Framework::Collections
