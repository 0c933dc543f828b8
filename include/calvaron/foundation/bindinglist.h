/// @file
/// The binding-list contracts: `IBindingList`, `ICancelAddNew`,
/// `IRaiseItemChangedEvents`, `IBindingListView`, with sort descriptions and the
/// add-new event data.
///
/// A binding list is a list (the untyped `IList` of the runtime layer) that data-bound
/// views can drive: it says whether they may add, edit and remove items, announces every
/// change through `ListChanged`, and takes part in the add-new protocol:
///
/// 1. The view calls `AddNewValue()`. The list raises its `AddingNew` event (data:
///    `AddingNewEventArgs`; a handler may supply the new item in `NewObject`), creates
///    an item itself when no handler did, appends it and remembers its position as
///    pending.
/// 2. The view later calls `ICancelAddNew::EndNew(position)` to keep the item, or
///    `CancelNew(position)` to remove it again. Both ignore any position other than the
///    pending one. Any other change of the list commits the pending item first.
///
/// @code
/// if (auto list = std::dynamic_pointer_cast<IBindingList>(source)) {
///   list->ListChanged += [](Object* sender, ListChangedEventArgs& e) { ... };
///   Value row = list->AddNewValue();
///   int position = list->IndexOfValue(row);
///   if (auto pending = std::dynamic_pointer_cast<ICancelAddNew>(source)) {
///     pending->CancelNew(position);           // the user pressed Escape
///   }
/// }
/// @endcode
///
/// The library's implementations are `BindingList<T>` (binding list, cancel-new and
/// item-change forwarding) and `AdvancedList<T>` (the view contract). Like the lists,
/// the contracts are single-threaded, except that subscribing and unsubscribing
/// `ListChanged` handlers is safe from any thread.
#pragma once

#include <calvaron/foundation/listchanged.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework::ComponentModel {

/// The direction of a sort.
enum class ListSortDirection {
  Ascending = 0,   ///< Smallest first.
  Descending = 1,  ///< Largest first.
};

/// One key of a sort: a property and a direction. Regular value type.
class CALVARON_API ListSortDescription {
 public:
  /// A description without property, ascending.
  ListSortDescription() noexcept = default;
  /// Sort by `property` in `direction`.
  ListSortDescription(Framework::PropertyDescriptor property,
                      ListSortDirection direction) noexcept
      : property_(property), direction_(direction) {}

  /// The property to sort by (a default descriptor when none is set).
  const Framework::PropertyDescriptor& PropertyDescriptor() const noexcept { return property_; }
  /// Replaces the property.
  void SetPropertyDescriptor(Framework::PropertyDescriptor property) noexcept {
    property_ = property;
  }
  /// The direction.
  ListSortDirection SortDirection() const noexcept { return direction_; }
  /// Replaces the direction.
  void SetSortDirection(ListSortDirection direction) noexcept { direction_ = direction; }

  friend bool operator==(const ListSortDescription&, const ListSortDescription&) noexcept = default;

 private:
  Framework::PropertyDescriptor property_;
  ListSortDirection direction_ = ListSortDirection::Ascending;
};

/// An ordered, read-only sequence of sort descriptions; the first is the primary key.
/// A cheap handle: copies share one immutable list, so a list that keeps the collection
/// it was sorted by hands back the very same sequence. Safe to read from any thread.
class CALVARON_API ListSortDescriptionCollection {
 public:
  using value_type = ListSortDescription;
  using const_iterator = std::vector<ListSortDescription>::const_iterator;
  using iterator = const_iterator;

  /// The empty collection.
  ListSortDescriptionCollection() noexcept = default;
  /// A collection of copies of `sorts`, in order.
  explicit ListSortDescriptionCollection(std::span<const ListSortDescription> sorts);
  /// A collection of `sorts`, in order.
  ListSortDescriptionCollection(std::initializer_list<ListSortDescription> sorts)
      : ListSortDescriptionCollection(std::span<const ListSortDescription>(sorts.begin(),
                                                                           sorts.size())) {}

  /// The number of descriptions.
  int Count() const noexcept { return static_cast<int>(size()); }
  std::size_t size() const noexcept { return items_ ? items_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  /// The description at `index`. Raises `ArgumentOutOfRangeException` outside
  /// 0..Count()-1.
  const ListSortDescription& operator[](int index) const;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;

  /// Whether `description` is in the collection.
  bool Contains(const ListSortDescription& description) const noexcept {
    return IndexOf(description) >= 0;
  }
  /// The position of the first description equal to `description`, or -1.
  int IndexOf(const ListSortDescription& description) const noexcept;

  /// Equal when both hold equal descriptions in the same order.
  friend CALVARON_API bool operator==(const ListSortDescriptionCollection& a,
                                      const ListSortDescriptionCollection& b) noexcept;

 private:
  std::shared_ptr<const std::vector<ListSortDescription>> items_;
};

/// The data of a binding list's `AddingNew` event: a handler may supply the new item.
class CALVARON_API AddingNewEventArgs : public EventArgs {
 public:
  /// Data without a new item.
  AddingNewEventArgs() = default;
  /// Data proposing `newObject`.
  explicit AddingNewEventArgs(Framework::Value newObject) noexcept
      : newObject_(std::move(newObject)) {}
  ~AddingNewEventArgs() override;
  AddingNewEventArgs(const AddingNewEventArgs&) = default;
  AddingNewEventArgs& operator=(const AddingNewEventArgs&) = default;

  /// The item to add; empty until a handler sets it.
  const Framework::Value& NewObject() const noexcept { return newObject_; }
  /// Supplies the item to add. It must convert to the list's item type, or `AddNew`
  /// raises the list's conversion error.
  void SetNewObject(Framework::Value newObject) noexcept { newObject_ = std::move(newObject); }

 private:
  Framework::Value newObject_;
};

/// Handler type of `AddingNew`.
using AddingNewEventHandler = Delegate<AddingNewEventArgs>;
/// Handler type of `ListChanged`.
using ListChangedEventHandler = Delegate<ListChangedEventArgs>;

/// A list that data-bound views can drive (see the file overview).
///
/// What both sides rely on:
/// - `ListChanged` is raised after each change, on the thread that made it, with the
///   list as sender; its indices follow the table of listchanged.h. A list may send data
///   that also implements `IItemProvider`.
/// - `AllowNew`, `AllowEdit` and `AllowRemove` are what the list tells views; a list
///   documents which of them it enforces.
/// - The sort members describe a sort by one property; a list without sorting
///   (`SupportsSorting()` false) raises `NotSupportedException` from `ApplySort`,
///   `RemoveSort` and, without searching, `Find`.
class CALVARON_API IBindingList : public IList {
 public:
  ~IBindingList() override;
  IBindingList(const IBindingList&) = delete;
  IBindingList& operator=(const IBindingList&) = delete;

  /// Raised after every change of the list; sender: the list.
  Event<ListChangedEventArgs> ListChanged;

  /// Whether a view may add items with `AddNewValue`.
  virtual bool AllowNew() const = 0;
  /// Whether a view may edit items.
  virtual bool AllowEdit() const = 0;
  /// Whether a view may remove items.
  virtual bool AllowRemove() const = 0;

  /// Adds a new item by the add-new protocol (file overview) and returns it. The item is
  /// pending until committed or cancelled through `ICancelAddNew`. Raises the error of
  /// the item's creation when no handler supplied an item and the item type has no
  /// parameterless creation; the list is then unchanged.
  virtual Value AddNewValue() = 0;

  /// Whether the list raises `ListChanged`.
  virtual bool SupportsChangeNotification() const = 0;
  /// Whether `Find` works.
  virtual bool SupportsSearching() const = 0;
  /// Whether `ApplySort` and `RemoveSort` work.
  virtual bool SupportsSorting() const = 0;

  /// Whether the list is sorted now.
  virtual bool IsSorted() const = 0;
  /// The property of the current sort; a default descriptor when unsorted.
  virtual PropertyDescriptor SortProperty() const = 0;
  /// The direction of the current sort; `Ascending` when unsorted.
  virtual ListSortDirection SortDirection() const = 0;

  /// Sorts the list by `property` in `direction`. Raises `NotSupportedException`
  /// without sorting.
  virtual void ApplySort(const PropertyDescriptor& property, ListSortDirection direction) = 0;
  /// Drops the sort. Raises `NotSupportedException` without sorting.
  virtual void RemoveSort() = 0;
  /// The position of the first item whose `property` equals `key` (general equality),
  /// or -1. Raises `NotSupportedException` without searching.
  virtual int Find(const PropertyDescriptor& property, const Value& key) const = 0;
  /// A hint that `Find` will search by `property`; may do nothing.
  virtual void AddIndex(const PropertyDescriptor& property) = 0;
  /// Withdraws the hint of `AddIndex`; may do nothing.
  virtual void RemoveIndex(const PropertyDescriptor& property) = 0;

 protected:
  IBindingList() = default;
};

/// Commit or cancel of the pending item that `IBindingList::AddNewValue` added.
class CALVARON_API ICancelAddNew {
 public:
  virtual ~ICancelAddNew();

  /// Removes the pending item when `index` is its position (raising `ItemDeleted`);
  /// does nothing for any other index.
  virtual void CancelNew(int index) = 0;
  /// Keeps the pending item when `index` is its position, so that it is no longer
  /// pending; does nothing for any other index.
  virtual void EndNew(int index) = 0;

 protected:
  ICancelAddNew() = default;
  ICancelAddNew(const ICancelAddNew&) = default;
  ICancelAddNew& operator=(const ICancelAddNew&) = default;
};

/// Tells whether a list turns property changes of its items into `ItemChanged`
/// notifications.
class CALVARON_API IRaiseItemChangedEvents {
 public:
  virtual ~IRaiseItemChangedEvents();

  /// True when the list watches its items' `PropertyChanged` while they are in the list
  /// and raises `ItemChanged` (position, descriptor of the property when known) for
  /// each, or `Reset` when the reporting item is no longer in the list.
  virtual bool RaisesItemChangedEvents() const = 0;

 protected:
  IRaiseItemChangedEvents() = default;
  IRaiseItemChangedEvents(const IRaiseItemChangedEvents&) = default;
  IRaiseItemChangedEvents& operator=(const IRaiseItemChangedEvents&) = default;
};

/// A binding list that sorts by several properties and may filter.
class CALVARON_API IBindingListView : public IBindingList {
 public:
  ~IBindingListView() override;

  using IBindingList::ApplySort;
  /// Sorts by the descriptions in order, the first being the primary key. Raises
  /// `NotSupportedException` without advanced sorting.
  virtual void ApplySort(const ListSortDescriptionCollection& sorts) = 0;
  /// The descriptions of the current sort; empty while unsorted.
  virtual ListSortDescriptionCollection SortDescriptions() const = 0;

  /// The current filter text; empty without a filter.
  virtual std::u16string Filter() const = 0;
  /// Sets the filter text. Raises `NotSupportedException` without filtering.
  virtual void SetFilter(std::u16string_view filter) = 0;
  /// Drops the filter. Raises `NotSupportedException` without filtering.
  virtual void RemoveFilter() = 0;

  /// Whether `ApplySort(sorts)` works.
  virtual bool SupportsAdvancedSorting() const = 0;
  /// Whether `SetFilter` and `RemoveFilter` work.
  virtual bool SupportsFiltering() const = 0;

 protected:
  IBindingListView() = default;
};

CALVARON_TYPE(ListSortDirection, u"Calvaron.Framework.ComponentModel.ListSortDirection") {
  type.Enumerators(
      {{u"Ascending", ListSortDirection::Ascending}, {u"Descending", ListSortDirection::Descending}});
}

CALVARON_TYPE(IBindingList, u"Calvaron.Framework.ComponentModel.IBindingList") {
  type.Interfaces<IList>();
}

CALVARON_TYPE(ICancelAddNew, u"Calvaron.Framework.ComponentModel.ICancelAddNew") {}

CALVARON_TYPE(IRaiseItemChangedEvents,
              u"Calvaron.Framework.ComponentModel.IRaiseItemChangedEvents") {
  type.Property(u"RaisesItemChangedEvents", &IRaiseItemChangedEvents::RaisesItemChangedEvents);
}

CALVARON_TYPE(IBindingListView, u"Calvaron.Framework.ComponentModel.IBindingListView") {
  type.Interfaces<IBindingList>();
}

}  // namespace Calvaron::Framework::ComponentModel
