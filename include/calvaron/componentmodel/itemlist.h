/// @file
/// `ItemList<T>`: the list applications bind their views to, and `IItemList`, its
/// untyped reordering contract.
///
/// On top of `AdvancedList<T>` (sorting by properties) it adds:
/// - range operations (`AddRange`, `RemoveRange`, `ResetToItems`) inside the
///   `UpdateTransactor` scope; with `BatchRangeOperation` on, the outermost range
///   operation (or any scope a client opens on `UpdateTransactor`) raises no per-item
///   notifications and ends with one `Reset`;
/// - moves of items and selections (`Move`, `MoveToCurrent`, `MoveOffset`, `MoveUp`,
///   `MoveDown`, `MoveToTop`, `MoveToBottom`), each announced as `ItemMoved`, and
///   `UpdatePositions`, which reorders the list to follow a sequence (one `Reset`);
/// - in-place sorting with any comparer (`Sort`), every exchange through
///   `SwapElement`, announced as one `Reset`;
/// - delivery of notifications on an owner thread (`SetSynchronizeContext`): a change
///   made on another thread is announced on the owner thread, and the changing thread
///   waits until the handlers have run.
///
/// @code
/// auto rows = std::make_shared<ItemList<std::shared_ptr<Row>>>();
/// rows->SetBatchRangeOperation(true);
/// rows->AddRange(loaded);                  // one Reset
/// rows->MoveUp(std::vector{second, third});// ItemMoved for each, order kept
/// rows->MoveToCurrent(third, first);       // third just before first
/// rows->Sort([](const auto& a, const auto& b) { return a->Rank() - b->Rank(); });
/// @endcode
///
/// Three switches silence notifications and combine: the `RaiseListChangedEvents` flag
/// (set by `SuspendEvent`, `BeginUpdate`, moves and batching), the
/// `ListChangeTransactor` scope (sorting, `UpdatePositions`) and, through batching, the
/// `UpdateTransactor` scope. The flag does not nest: an inner `EndUpdate()` or the end of
/// a batch turns it back on even while an outer `BeginUpdate()` is open.
///
/// Positions are found by linear search for the first equal item. A list belongs to one
/// thread; only the delivery of notifications crosses to the owner thread.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sorting.h>
#include <calvaron/componentmodel/advancedlist.h>
#include <calvaron/componentmodel/listdelivery.h>
#include <calvaron/componentmodel/transactor.h>
#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {
/// Item types whose values do not convert to an `int` position, so that the forms of
/// the moves taking an item cannot be mistaken for the forms taking a position.
template <class T>
concept DistinctFromPosition = !std::is_convertible_v<const T&, int>;
}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// Reordering of a list by code that does not know its item type.
class CALVARON_API IItemList {
 public:
  virtual ~IItemList();

  /// Reorders the list to follow `items` (see `ItemList<T>::UpdatePositions`).
  /// @throws InvalidCastException, before any change, when an element does not have
  /// the list's item type.
  virtual void UpdatePositionsValue(const IEnumerable& items) = 0;
  /// Moves each of `items` just before `positionItem` (to the end when it is empty or
  /// not in the list).
  /// @throws InvalidCastException, before any change, when an element does not have
  /// the list's item type.
  virtual void MoveToCurrentValue(const IEnumerable& items, const Value& positionItem) = 0;
  /// The scope of range operations.
  virtual const std::shared_ptr<Transactor>& UpdateTransactor() = 0;

 protected:
  IItemList() = default;
  IItemList(const IItemList&) = default;
  IItemList& operator=(const IItemList&) = default;
};

CALVARON_TYPE(IItemList, u"Calvaron.Framework.ComponentModel.IItemList") {}

/// The bindable list (see the file overview). Implements `IItemList` besides the
/// contracts of `AdvancedList<T>`.
template <class T>
class ItemList : public AdvancedList<T>, public IItemList {
  using Binding = BindingList<T>;

 public:
  /// An empty list.
  ItemList() = default;
  /// An empty list announcing its changes on the thread of `synchronizeContext`.
  explicit ItemList(std::shared_ptr<ISynchronizeInvoke> synchronizeContext)
      : synchronizeContext_(std::move(synchronizeContext)) {}
  /// A list holding the elements of `items` in order.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  explicit ItemList(const R& items) {
    AddRange(items);
  }
  /// Detaches the callbacks it gave out: scopes and transactors used after the list is
  /// gone do nothing.
  ~ItemList() override {
    delivery_.Detach();
    link_->owner = nullptr;
  }

  const Type& GetType() const override { return TypeOf<ItemList>(); }

  // ---- Owner thread ------------------------------------------------------------------

  /// The owner thread of notifications; null: the changing thread.
  const std::shared_ptr<ISynchronizeInvoke>& SynchronizeContext() const noexcept {
    return synchronizeContext_;
  }
  /// Sets the owner thread of notifications (null: the changing thread).
  void SetSynchronizeContext(std::shared_ptr<ISynchronizeInvoke> context) noexcept {
    synchronizeContext_ = std::move(context);
  }

  // ---- Scopes ------------------------------------------------------------------------

  /// Whether range operations are batched into one `Reset`.
  bool BatchRangeOperation() const noexcept { return batchRangeOperation_; }
  /// Turns batching on (the `UpdateTransactor`'s outermost scope then suspends the
  /// notifications and ends with `Reset`) or off (one notification per item changed).
  void SetBatchRangeOperation(bool value) {
    if (value == batchRangeOperation_) return;
    const auto& transactor = UpdateTransactor();
    if (value) {
      transactor->Entering += batchEntering_;
      transactor->Leaving += batchLeaving_;
    } else {
      transactor->Entering -= batchEntering_;
      transactor->Leaving -= batchLeaving_;
    }
    batchRangeOperation_ = value;
  }
  /// The scope of range operations, made on first use. It belongs to this list.
  const std::shared_ptr<Transactor>& UpdateTransactor() override {
    if (updateTransactor_ == nullptr) updateTransactor_ = std::make_shared<Transactor>();
    return updateTransactor_;
  }
  /// Turns notifications off and returns the scope that turns them back on (raising
  /// nothing by itself), or null when they were already off (the flag off or a
  /// `ListChangeTransactor` scope open). Every suspension shares one scope object.
  std::shared_ptr<IDisposable> SuspendEvent() {
    if (!this->RaiseListChangedEvents()) return nullptr;
    this->RaiseListChangedEventsFlag() = false;
    if (resumeEventAction_ == nullptr) {
      resumeEventAction_ = std::make_shared<DisposableAction>([link = link_] {
        if (link->owner != nullptr) link->owner->RaiseListChangedEventsFlag() = true;
      });
    }
    return resumeEventAction_;
  }
  /// Turns notifications off; the returned scope calls `EndUpdate()`.
  std::shared_ptr<IDisposable> BeginUpdate() {
    this->RaiseListChangedEventsFlag() = false;
    return std::make_shared<DisposableAction>([link = link_] {
      if (link->owner != nullptr) link->owner->EndUpdate();
    });
  }
  /// Turns notifications on and raises `Reset`.
  void EndUpdate() {
    this->RaiseListChangedEventsFlag() = true;
    this->ResetBindings();
  }

  // ---- Range operations --------------------------------------------------------------

  /// Appends the elements of `items` in order, inside an `UpdateTransactor` scope.
  /// `items` may be this list itself.
  /// @throws NotSupportedException for a read-only list.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void AddRange(const R& items) {
    this->CheckWritable();
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    auto scope = Using(UpdateTransactor()->Begin());
    for (const T& item : elements) Append(item);
  }
  /// Appends the elements of an untyped sequence in order, inside an `UpdateTransactor`
  /// scope.
  /// @throws InvalidCastException for an element of another type; the elements before
  /// it stay added.
  void AddRange(const IEnumerable& items) {
    this->CheckWritable();
    std::vector<Value> elements;
    for (Value item : items) elements.push_back(std::move(item));
    auto scope = Using(UpdateTransactor()->Begin());
    for (const Value& item : elements) Append(Convert(item));
  }
  /// Removes the first equal item for each element, inside an `UpdateTransactor` scope;
  /// elements not in the list are skipped.
  /// @throws NotSupportedException for a read-only list or while `AllowRemove` is false.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void RemoveRange(const R& items) {
    this->CheckWritable();
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    auto scope = Using(UpdateTransactor()->Begin());
    for (const T& item : elements) {
      if (const int index = this->IndexOf(item); index >= 0) this->RemoveItem(index);
    }
  }
  /// `RemoveRange` for an untyped sequence; elements of another type are skipped.
  void RemoveRange(const IEnumerable& items) {
    this->CheckWritable();
    std::vector<T> elements;
    for (const Value& item : items) {
      if (auto typed = TryConvert(item)) elements.push_back(std::move(*typed));
    }
    RemoveRange(elements);
  }
  /// Replaces the whole content with `items` and raises exactly one `Reset` (whatever
  /// `BatchRangeOperation` says, and nothing while notifications are off).
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void ResetToItems(const R& items) {
    this->CheckWritable();
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    auto scope = Using(UpdateTransactor()->Begin());
    {
      auto suspension = Using(SuspendEvent());
      this->ClearItems();
      AddRange(elements);
    }
    this->ResetBindings();
  }
  /// `ResetToItems` for an untyped sequence.
  /// @throws InvalidCastException, before any change, for an element of another type.
  void ResetToItems(const IEnumerable& items) { ResetToItems(ConvertAll(items)); }

  /// Appends `item` and returns true when no equal item is in the list; otherwise
  /// returns false.
  bool AddSingle(const T& item) {
    if (this->Contains(item)) return false;
    this->Add(item);
    return this->Contains(item);
  }
  /// Inserts `item` just before `positionItem`, or appends it when `positionItem` is not
  /// in the list.
  void InsertBefore(const T& positionItem, const T& item) {
    const int index = this->IndexOf(positionItem);
    if (index < 0) {
      this->Add(item);
    } else {
      this->Insert(index, item);
    }
  }
  using Binding::ResetItem;
  /// `ResetItem` at the position of `item`.
  /// @throws ArgumentOutOfRangeException when `item` is not in the list.
  void ResetItem(const T& item)
    requires Detail::DistinctFromPosition<T>
  {
    Binding::ResetItem(this->IndexOf(item));
  }
  /// A copy of the items in order.
  std::vector<T> ToArray() const { return this->Items(); }

  // ---- Moves ---------------------------------------------------------------------------
  //
  // For item types whose values convert to an `int` (`int`, `double`, `bool`, ...), the
  // item forms that would read like position forms are left out: `Move(item, index)`,
  // `MoveToCurrent(item, ...)` and `ResetItem(item)`. Every other move takes items.

  /// Moves the item at `oldIndex` so that it ends at `newIndex`; nothing when equal.
  /// @throws ArgumentOutOfRangeException, before any change, for a position outside the
  /// list; NotSupportedException while `AllowRemove` is false.
  void Move(int oldIndex, int newIndex) {
    this->CheckIndex(oldIndex);
    this->CheckIndex(newIndex);
    if (oldIndex == newIndex) return;
    MoveAt(oldIndex, T((*this)[oldIndex]), newIndex);
  }
  /// Moves `item` (its first equal occurrence) so that it ends at `index` (counted
  /// after its removal) and raises `ItemMoved` (new position, old position, item).
  /// Nothing when it is there already. An item not in the list is inserted at `index`
  /// and announced as `ItemAdded`.
  /// @throws ArgumentOutOfRangeException, before any change, when `index` is outside
  /// 0..Count()-1 (0..Count() for an item not in the list); NotSupportedException while
  /// `AllowRemove` is false.
  void Move(const T& item, int index)
    requires Detail::DistinctFromPosition<T>
  {
    MoveItem(item, index);
  }
  /// Moves `item` just before `positionItem` (to the end when `positionItem` is not in
  /// the list).
  void MoveToCurrent(const T& item, const T& positionItem)
    requires Detail::DistinctFromPosition<T>
  {
    MoveToCurrent(item, this->IndexOf(positionItem));
  }
  /// Moves each of `items`, in order, just before `positionItem` (looked up afresh each
  /// time).
  void MoveToCurrent(std::span<const T> items, const T& positionItem) {
    const std::vector<T> elements(items.begin(), items.end());
    for (const T& item : elements) MoveToCurrentAt(item, this->IndexOf(positionItem));
  }
  /// Moves `item` just before the item now at `currentIndex`, or to the end for -1 (or
  /// `Count()`); nothing when it is there already.
  /// @throws ArgumentOutOfRangeException when `currentIndex` is outside -1..Count().
  void MoveToCurrent(const T& item, int currentIndex)
    requires Detail::DistinctFromPosition<T>
  {
    MoveToCurrentAt(item, currentIndex);
  }
  /// Moves `item` by `offset`, clamped to 0..Count()-1; nothing for an item not in the
  /// list.
  void MoveOffset(const T& item, int offset) {
    MoveOffset(item, offset, 0, this->Count() - 1);
  }
  /// Moves `item` by `offset`, the target clamped to at most `max` and then to at least
  /// `min` (`min` wins); nothing when the target is its position or the item is not in
  /// the list.
  /// @throws ArgumentOutOfRangeException when the clamped target is outside the list.
  void MoveOffset(const T& item, int offset, int min, int max) {
    const int position = this->IndexOf(item);
    if (position < 0) return;
    std::int64_t target = std::int64_t{position} + offset;
    target = std::max<std::int64_t>(std::min<std::int64_t>(target, max), min);
    if (target == position) return;
    MoveItem(item, static_cast<int>(target));
  }
  /// Moves a selection by `offset` inside one `UpdateTransactor` scope, keeping its
  /// order and stopping each item at the ends (a selection at the top stays in place).
  /// The selection is taken in list order; items not in the list are ignored.
  void MoveOffset(std::span<const T> items, int offset) {
    if (offset == 0) return;
    const std::vector<T> selection = InListOrder(items);
    const int n = static_cast<int>(selection.size());
    const int last = this->Count() - 1;
    auto scope = Using(UpdateTransactor()->Begin());
    if (offset < 0) {
      for (int i = 0; i < n; ++i) MoveOffset(selection[static_cast<std::size_t>(i)], offset, i, last);
    } else {
      for (int i = n - 1; i >= 0; --i) {
        MoveOffset(selection[static_cast<std::size_t>(i)], offset, 0, last - (n - 1 - i));
      }
    }
  }
  /// `MoveOffset(item, -1)`.
  void MoveUp(const T& item) {
    MoveOffset(item, -1);
  }
  /// `MoveOffset(items, -1)`.
  void MoveUp(std::span<const T> items) {
    MoveOffset(items, -1);
  }
  /// `MoveOffset(item, +1)`.
  void MoveDown(const T& item) {
    MoveOffset(item, 1);
  }
  /// `MoveOffset(items, +1)`.
  void MoveDown(std::span<const T> items) {
    MoveOffset(items, 1);
  }
  /// `Move(item, 0)`.
  void MoveToTop(const T& item) {
    MoveItem(item, 0);
  }
  /// Moves `items[i]` to `topIndex + i`, in order.
  void MoveToTop(std::span<const T> items, int topIndex = 0) {
    const std::vector<T> elements(items.begin(), items.end());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      MoveItem(elements[i], CheckedPosition(std::int64_t{topIndex} + static_cast<std::int64_t>(i)));
    }
  }
  /// `Move(item, Count() - 1)`.
  void MoveToBottom(const T& item) {
    MoveItem(item, this->Count() - 1);
  }
  /// Moves `items[i]` to `bottomIndex - (n - 1 - i)`, from the last element to the first;
  /// `bottomIndex` is `Count() - 1` by default.
  void MoveToBottom(std::span<const T> items) {
    MoveToBottom(items, this->Count() - 1);
  }
  /// As above with an explicit bottom position.
  void MoveToBottom(std::span<const T> items, int bottomIndex) {
    const std::vector<T> elements(items.begin(), items.end());
    const auto n = static_cast<std::int64_t>(elements.size());
    for (std::int64_t i = n - 1; i >= 0; --i) {
      MoveItem(elements[static_cast<std::size_t>(i)], CheckedPosition(bottomIndex - (n - 1 - i)));
    }
  }

  /// Reorders the list to follow `items`: element i ends at position i (an element not
  /// yet in the list is taken in). Raises one `Reset` (inside an outer
  /// `ListChangeTransactor` scope: when it closes), no `ItemMoved`. Nothing when `items`
  /// is this list.
  /// @throws ArgumentOutOfRangeException, before that element moves, when `items` holds
  /// more elements than positions.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
  void UpdatePositions(const R& items) {
    if constexpr (std::is_base_of_v<IEnumerable, R>) {
      if (static_cast<const IEnumerable*>(&items) == static_cast<const IEnumerable*>(this)) return;
    }
    std::vector<T> elements(std::ranges::begin(items), std::ranges::end(items));
    auto scope = Using(this->ListChangeTransactor()->Begin());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      DoMove(elements[i], static_cast<int>(i));
    }
  }
  void UpdatePositionsValue(const IEnumerable& items) override {
    if (&items == static_cast<const IEnumerable*>(this)) return;
    UpdatePositions(ConvertAll(items));
  }
  void MoveToCurrentValue(const IEnumerable& items, const Value& positionItem) override {
    const std::vector<T> elements = ConvertAll(items);
    const auto position = TryConvert(positionItem);
    for (const T& item : elements) {
      MoveToCurrentAt(item, position ? this->IndexOf(*position) : -1);
    }
  }

  // ---- Sorting in place --------------------------------------------------------------

  /// Sorts the whole list by the default ordering of `T`.
  void Sort() {
    Sort(0, this->Count(), Collections::Comparison<T>(Algorithms::DefaultComparison{}));
  }
  /// Sorts the whole list by `comparer`, which must outlive the call.
  void Sort(const Collections::IComparer<T>& comparer) { Sort(0, this->Count(), comparer); }
  /// Sorts the whole list by `comparison`.
  /// @throws ArgumentNullException ("comparison") for an empty function.
  void Sort(Collections::Comparison<T> comparison) {
    Sort(0, this->Count(), std::move(comparison));
  }
  /// Sorts `count` items from `index` on by `comparer`.
  void Sort(int index, int count, const Collections::IComparer<T>& comparer) {
    Sort(index, count, Collections::Comparison<T>([&comparer](const T& a, const T& b) {
           return comparer.Compare(a, b);
         }));
  }
  /// Sorts `count` items from `index` on by `comparison` with the library's quicksort,
  /// every exchange through `SwapElement`, inside a `ListChangeTransactor` scope (one
  /// `Reset` when outermost). Nothing for `count` <= 0. Not stable. A pending new item
  /// is committed first. An error of the comparison leaves the list partly sorted.
  /// @throws ArgumentOutOfRangeException / ArgumentException when the range is not
  /// inside the list; ArgumentNullException for an empty comparison.
  virtual void Sort(int index, int count, Collections::Comparison<T> comparison) {
    if (!comparison) throw ArgumentNullException(u"comparison");
    if (!Detail::CheckSortRange(this->Items(), index, count)) return;
    auto scope = Using(this->ListChangeTransactor()->Begin());
    this->EndNew(this->PendingNewIndex());
    typename Binding::PermutationScope permutation(*this);
    Algorithms::QuickSort::Sort(this->InnerItems(), index, count, comparison,
                                [this](std::vector<T>&, int i, int j) {
                                  if (i != j) SwapElement(i, j);
                                });
  }
  /// Exchanges the items at `i` and `j` by two writes (each `SetItem`, raising
  /// `ItemChanged` unless silenced) and raises `Reset`; nothing when equal.
  /// @throws ArgumentOutOfRangeException for a position outside the list.
  virtual void SwapElement(int i, int j) {
    this->CheckIndex(i);
    this->CheckIndex(j);
    if (i == j) return;
    this->EndNew(this->PendingNewIndex());
    typename Binding::PermutationScope permutation(*this);
    T saved = (*this)[i];
    this->SetItem(i, T((*this)[j]));
    this->SetItem(j, saved);
    this->ResetBindings();
  }

 protected:
  /// The move itself, without notification: removes the first equal item (removal
  /// steps: `AllowRemove`, hooks) and inserts it at `index` (insertion steps; the
  /// duplicate check does not apply to a move). Returns the old position, or -1 for an
  /// item that was not in the list (it is then inserted).
  /// @throws ArgumentOutOfRangeException, before any change, for an `index` outside the
  /// list.
  int DoMove(const T& item, int index) { return DoMoveAt(this->IndexOf(item), item, index); }
  /// Called after every move; empty here.
  virtual void OnItemMoved(const T& item, int oldIndex, int newIndex) {
    static_cast<void>(item);
    static_cast<void>(oldIndex);
    static_cast<void>(newIndex);
  }

  /// Delivers on the owner thread when one is set and the caller is elsewhere (waiting
  /// for the handlers); drops the notification when nobody listens.
  void OnListChanged(ListChangedEventArgs& e) override {
    if (synchronizeContext_ == nullptr) {
      AdvancedList<T>::OnListChanged(e);
      return;
    }
    delivery_.Deliver(synchronizeContext_.get(), this->HasListChangedHandler(), /*waiting=*/true,
                      e);
  }

 private:
  struct ItemLink {
    ItemList* owner;
  };

  void Append(const T& item) {
    this->CheckGrowth();
    this->InsertItem(this->Count(), item);
  }

  static T Convert(const Value& value) {
    if constexpr (std::same_as<T, Value>) {
      return value;
    } else {
      return value.template As<T>();
    }
  }
  static std::optional<T> TryConvert(const Value& value) {
    if constexpr (std::same_as<T, Value>) {
      return value;
    } else {
      return value.template TryAs<T>();
    }
  }
  static std::vector<T> ConvertAll(const IEnumerable& items) {
    std::vector<T> elements;
    for (const Value& item : items) elements.push_back(Convert(item));
    return elements;
  }
  static int CheckedPosition(std::int64_t position) {
    if (position < 0 || position > INT32_MAX) throw ArgumentOutOfRangeException(u"index");
    return static_cast<int>(position);
  }

  std::vector<T> InListOrder(std::span<const T> items) const {
    std::vector<std::pair<int, T>> found;
    for (const T& item : items) {
      if (const int index = this->IndexOf(item); index >= 0) found.emplace_back(index, item);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> ordered;
    ordered.reserve(found.size());
    for (auto& entry : found) ordered.push_back(std::move(entry.second));
    return ordered;
  }

  void MoveToCurrentAt(const T& item, int currentIndex) {
    if (currentIndex < -1 || currentIndex > this->Count()) {
      throw ArgumentOutOfRangeException(u"currentIndex");
    }
    if (currentIndex == -1) currentIndex = this->Count();
    const int position = this->IndexOf(item);
    if (position >= 0 && position < currentIndex) --currentIndex;  // the removal shifts it
    if (position == currentIndex) return;
    MoveAt(position, item, currentIndex);
  }

  // `Move(item, index)`, also for item types whose values convert to a position.
  void MoveItem(const T& item, int index) { MoveAt(this->IndexOf(item), item, index); }

  // Moves the item at `oldIndex` (-1: not in the list) to `index` with notifications
  // off, then announces the move (or the insertion).
  void MoveAt(int oldIndex, const T& item, int index) {
    CheckMoveTarget(oldIndex, index);
    if (oldIndex >= 0 && oldIndex == index) return;
    bool& flag = this->RaiseListChangedEventsFlag();
    const bool saved = flag;
    flag = false;
    try {
      DoMoveAt(oldIndex, item, index);
    } catch (...) {
      flag = saved;
      throw;
    }
    flag = saved;
    if (oldIndex < 0) {
      this->FireListChanged(ListChangedType::ItemAdded, index, item);
    } else {
      this->FireListChanged(ListChangedType::ItemMoved, index, oldIndex, item);
    }
  }

  void CheckMoveTarget(int oldIndex, int index) const {
    const int limit = oldIndex >= 0 ? this->Count() - 1 : this->Count();
    if (index < 0 || index > limit) throw ArgumentOutOfRangeException(u"index");
  }

  int DoMoveAt(int oldIndex, const T& item, int index) {
    CheckMoveTarget(oldIndex, index);
    if (oldIndex >= 0 && oldIndex == index) return oldIndex;
    if (oldIndex < 0) this->CheckGrowth();
    const T moving = item;  // `item` may refer into the list
    if (oldIndex >= 0) this->RemoveItem(oldIndex);
    const bool allowDuplicates = std::exchange(this->AllowDuplicates, true);
    try {
      this->InsertItem(index, moving);
    } catch (...) {
      this->AllowDuplicates = allowDuplicates;
      throw;
    }
    this->AllowDuplicates = allowDuplicates;
    OnItemMoved(moving, oldIndex, index);
    return oldIndex;
  }

  std::shared_ptr<ItemLink> link_ = std::make_shared<ItemLink>(ItemLink{this});
  std::shared_ptr<ISynchronizeInvoke> synchronizeContext_;
  Detail::ListChangedDelivery delivery_{
      [this](ListChangedEventArgs& e) { AdvancedList<T>::OnListChanged(e); }};
  std::shared_ptr<Transactor> updateTransactor_;
  std::shared_ptr<IDisposable> resumeEventAction_;
  Delegate<> batchEntering_{[link = link_] {
    if (link->owner != nullptr) static_cast<void>(link->owner->SuspendEvent());
  }};
  Delegate<> batchLeaving_{[link = link_] {
    if (link->owner != nullptr) {
      link->owner->RaiseListChangedEventsFlag() = true;
      link->owner->ResetBindings();
    }
  }};
  bool batchRangeOperation_ = false;
};

template <class T>
void CalvaronDescribeType(TypeBuilder<ItemList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.ItemList")
      .template InModuleOf<Transactor>()
      .template Base<AdvancedList<T>>()
      .template Interfaces<IItemList>()
      .Property(u"BatchRangeOperation", &ItemList<T>::BatchRangeOperation,
                &ItemList<T>::SetBatchRangeOperation);
}

}  // namespace Calvaron::Framework::ComponentModel
