/// @file
/// `BindingList<T>`: the observable list, and `ItemListChangedEventArgs<T>`, its
/// item-carrying notification data.
///
/// A binding list announces every change through `ListChanged` (and, with the affected
/// item, through `ListItemChanged`), forwards property changes of its items as
/// `ItemChanged`, and takes part in the add-new protocol of data-bound views
/// (`AddNew`, `CancelNew`, `EndNew`).
///
/// @code
/// auto people = std::make_shared<BindingList<std::shared_ptr<Person>>>();
/// people->ListChanged += [](Object*, ListChangedEventArgs& e) { Refresh(e); };
/// people->Add(ada);                          // ItemAdded 0
/// ada->SetName(u"Ada Lovelace");             // ItemChanged 0, descriptor "Name"
/// {
///   auto batch = Using(people->ListChangeTransactor()->Begin());
///   people->Add(grace);                      // silent inside the scope
///   people->RemoveAt(0);
/// }                                          // one Reset
/// @endcode
///
/// Item observation is decided by the declared item type: when `T` is a
/// `std::shared_ptr` of a class implementing `INotifyPropertyChanged`, the list
/// subscribes to every item while it is in the list and `RaisesItemChangedEvents()` is
/// true. The list unsubscribes from its items when it is destroyed, so items may
/// outlive it.
///
/// Notifications are built only when someone listens (`NeedRaiseListChangedEvent`).
/// `ListChanged` handlers run before `ListItemChanged` handlers. A list belongs to one
/// thread; subscribing and unsubscribing handlers is safe from any thread.
#pragma once

#include <calvaron/componentmodel/listbase.h>
#include <calvaron/componentmodel/transactor.h>
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/foundation/errorreport.h>
#include <calvaron/foundation/listchanged.h>
#include <calvaron/foundation/notifypropertychanged.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typedescriptor.h>
#include <calvaron/platform/value.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Whether a list of `T` observes its items: `T` is a `std::shared_ptr` of a class that
/// implements `INotifyPropertyChanged`.
template <class T>
struct ObservedItem : std::false_type {};
template <class E>
  requires std::is_base_of_v<ComponentModel::INotifyPropertyChanged, E>
struct ObservedItem<std::shared_ptr<E>> : std::true_type {
  using Element = E;
};

/// Whether an item of `T` can be made without arguments, and how.
template <class T>
struct ItemFactory {
  static constexpr bool canCreate =
      !std::is_pointer_v<T> && !IsSharedPtr<T>::value && std::is_default_constructible_v<T>;
  static T Create() {
    if constexpr (canCreate) {
      return T{};
    } else {
      throw NotSupportedException(
          u"The list's item type cannot be made without arguments; supply the new item in "
          u"AddingNew.");
    }
  }
};
template <class E>
struct ItemFactory<std::shared_ptr<E>> {
  static constexpr bool canCreate = !std::is_abstract_v<E> && std::is_default_constructible_v<E>;
  static std::shared_ptr<E> Create() {
    if constexpr (canCreate) {
      return std::make_shared<E>();
    } else {
      throw NotSupportedException(
          u"The list's item type cannot be made without arguments; supply the new item in "
          u"AddingNew.");
    }
  }
};

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// List-changed data that also carries the affected item (`IItemProvider`). Raised by
/// the binding lists for additions, removals (the only way to learn which item left),
/// replacements, `ResetItem` and moves.
template <class T>
class ItemListChangedEventArgs : public ListChangedEventArgs, public IItemProvider {
 public:
  /// A change with both positions (`ItemMoved`).
  ItemListChangedEventArgs(ComponentModel::ListChangedType type, int newIndex, int oldIndex,
                           T item)
      : ListChangedEventArgs(type, newIndex, oldIndex), item_(std::move(item)) {}
  /// A change at one position; `OldIndex()` is -1.
  ItemListChangedEventArgs(ComponentModel::ListChangedType type, int index, T item)
      : ListChangedEventArgs(type, index), item_(std::move(item)) {}
  ItemListChangedEventArgs(const ItemListChangedEventArgs&) = default;
  ItemListChangedEventArgs& operator=(const ItemListChangedEventArgs&) = default;
  ~ItemListChangedEventArgs() override = default;

  /// The affected item, typed.
  const T& TypedItem() const noexcept { return item_; }
  /// Replaces the carried item.
  void SetItem(T item) { item_ = std::move(item); }
  /// The affected item, untyped (`IItemProvider`).
  Value Item() const override { return Value(item_); }

 private:
  T item_;
};

/// Handler type of `ListItemChanged`.
template <class T>
using ItemListChangedEventHandler = Delegate<ItemListChangedEventArgs<T>>;

/// The observable list (see the file overview). Implements `IBindingList`,
/// `ICancelAddNew`, `IRaiseItemChangedEvents` and the untyped `IList`. It also answers
/// to `IBindingListView` (so that `AdvancedList<T>` can derive from it) with
/// `SupportsAdvancedSorting()` and `SupportsFiltering()` false.
///
/// What the list enforces: positions (ArgumentOutOfRangeException, nothing changed),
/// `AllowRemove` (NotSupportedException from every removal except of the pending new
/// item) and `AllowDuplicates`. `AllowNew` and `AllowEdit` are advice for views.
template <class T>
class BindingList : public ListBase<T, IBindingListView>,
                    public ICancelAddNew,
                    public IRaiseItemChangedEvents {
  using Base = ListBase<T, IBindingListView>;

 public:
  using value_type = T;
  /// True when the list watches its items' property changes.
  static constexpr bool ObservesItems = Detail::ObservedItem<T>::value;

  /// An empty list.
  BindingList() { Initialize(); }
  /// A list working on `items` itself; items already there are observed.
  /// @throws ArgumentNullException when `items` is null.
  explicit BindingList(std::shared_ptr<std::vector<T>> items) : Base(std::move(items)) {
    Initialize();
  }
  /// Unsubscribes from every item; scopes and transactors left behind do nothing.
  ~BindingList() override {
    link_->owner = nullptr;
    if constexpr (ObservesItems) {
      try {
        for (const T& item : this->Items()) Unobserve(item);
      } catch (const std::exception& error) {
        ErrorReport::Report(error);  // an allocation failure while unsubscribing
      }
    }
  }

  const Type& GetType() const override { return TypeOf<BindingList>(); }

  /// Raised with the item after additions, removals, replacements, `ResetItem` and
  /// moves, after the `ListChanged` handlers. Not raised for `Reset` or for forwarded
  /// property changes of items.
  Event<ItemListChangedEventArgs<T>> ListItemChanged;

  /// False: an item equal to one already in the list is not inserted (silently).
  /// Replacement does not check it.
  bool AllowDuplicates = true;

  // ---- Notification switches ---------------------------------------------------------

  /// Whether `ListChanged` or `ListItemChanged` has a handler.
  bool HasListChangedHandler() const noexcept {
    return this->ListChanged.HasHandlers() || ListItemChanged.HasHandlers();
  }
  /// True when the flag is on and no `ListChangeTransactor` scope is open.
  bool RaiseListChangedEvents() const noexcept {
    return raiseListChangedEvents_ && !(listChangeTransactor_ && listChangeTransactor_->IsActive());
  }
  /// Sets the flag only; raises nothing.
  void SetRaiseListChangedEvents(bool value) noexcept { raiseListChangedEvents_ = value; }
  /// `HasListChangedHandler()` and `RaiseListChangedEvents()`.
  bool NeedRaiseListChangedEvent() const noexcept {
    return HasListChangedHandler() && RaiseListChangedEvents();
  }
  /// The scope that silences all notifications while open and raises one `Reset` when
  /// the outermost scope closes; made on first use. It belongs to this list: used after
  /// the list is gone it announces nothing.
  const std::shared_ptr<Transactor>& ListChangeTransactor() {
    if (listChangeTransactor_ == nullptr) {
      auto link = link_;
      listChangeTransactor_ = std::make_shared<Transactor>(Delegate<>(), Delegate<>([link] {
                                                             if (link->owner != nullptr) {
                                                               link->owner->ResetBindings();
                                                             }
                                                           }));
    }
    return listChangeTransactor_;
  }

  /// Raises `Reset` (when someone listens and notifications are on).
  void ResetBindings() { FireListChanged(ListChangedType::Reset, -1); }
  /// Raises `ItemChanged` for `index` with the item there.
  /// @throws ArgumentOutOfRangeException outside 0..Count()-1.
  void ResetItem(int index) {
    this->CheckIndex(index);
    FireListChanged(ListChangedType::ItemChanged, index, (*this)[index]);
  }
  /// The item at `index`, or the default (absent) item outside the list.
  T TryGetItem(int index) const {
    if (index < 0 || index >= this->Count()) return T{};
    return this->Items()[static_cast<std::size_t>(index)];
  }

  // ---- Permissions -------------------------------------------------------------------

  /// Whether views may add items: the stored value once set, or when the item type can
  /// be made without arguments; otherwise whether `AddingNew` has a handler.
  bool AllowNew() const override {
    if (userSetAllowNew_ || allowNew_) return allowNew_;
    return addingNew_.HasHandlers();
  }
  /// Stores the value; raises `Reset` when `AllowNew()` changed.
  void SetAllowNew(bool value) {
    const bool before = AllowNew();
    userSetAllowNew_ = true;
    allowNew_ = value;
    if (AllowNew() != before) ResetBindings();
  }
  /// Whether views may edit items (advice only).
  bool AllowEdit() const override { return allowEdit_; }
  /// Stores a different value and raises `Reset`; the same value does nothing.
  void SetAllowEdit(bool value) {
    if (allowEdit_ == value) return;
    allowEdit_ = value;
    ResetBindings();
  }
  /// Whether items may be removed; enforced by every removal.
  bool AllowRemove() const override { return allowRemove_; }
  /// Stores a different value and raises `Reset`; the same value does nothing.
  void SetAllowRemove(bool value) {
    if (allowRemove_ == value) return;
    allowRemove_ = value;
    ResetBindings();
  }

  // ---- Add-new protocol --------------------------------------------------------------

  /// Subscribes to `AddingNew` (raised by `AddNew` with an empty `NewObject` that a
  /// handler may fill). Raises `Reset` when this changes `AllowNew()`.
  /// @throws ArgumentNullException for an empty handler.
  virtual void AddAddingNew(const AddingNewEventHandler& handler) {
    const bool before = AllowNew();
    addingNew_ += handler;
    if (AllowNew() != before) ResetBindings();
  }
  /// Removes the most recent equal `AddingNew` subscription. Raises `Reset` when this
  /// changes `AllowNew()`.
  virtual void RemoveAddingNew(const AddingNewEventHandler& handler) {
    const bool before = AllowNew();
    addingNew_ -= handler;
    if (AllowNew() != before) ResetBindings();
  }
  /// Whether `AddingNew` has a handler.
  bool HasAddingNewHandler() const noexcept { return addingNew_.HasHandlers(); }

  /// Adds a new item (`AddNewCore`: the item of an `AddingNew` handler, else one made
  /// without arguments), appends it, and remembers its position as pending until
  /// `EndNew`, `CancelNew` or any other insertion, removal or clearing. When the list
  /// declines the item (`AllowDuplicates` false and an equal item present) nothing is
  /// pending and the item is returned all the same. Does not consult `AllowNew`.
  /// @throws InvalidCastException when a handler supplied a value of another type;
  /// NotSupportedException when no handler supplied an item and the item type cannot be
  /// made without arguments. The list is then unchanged.
  T AddNew() {
    const int before = this->Count();
    T item = AddNewCore();
    if (this->Count() == before + 1) addNewPos_ = this->IndexOfAdded(item, before);
    return item;
  }
  /// `AddNew()`, untyped.
  Value AddNewValue() override { return Value(AddNew()); }

  /// Removes the pending new item when `index` is its position (raising `ItemDeleted`);
  /// does nothing for any other index.
  void CancelNew(int index) override {
    if (addNewPos_ >= 0 && addNewPos_ == index) {
      RemoveItem(addNewPos_);
      addNewPos_ = -1;
    }
  }
  /// Commits the pending new item when `index` is its position; does nothing otherwise.
  void EndNew(int index) override {
    if (addNewPos_ >= 0 && addNewPos_ == index) addNewPos_ = -1;
  }
  /// The position of the pending new item, or -1.
  int PendingNewIndex() const noexcept { return addNewPos_; }

  // ---- Capabilities and sorting of the contract --------------------------------------

  bool SupportsChangeNotification() const override { return SupportsChangeNotificationCore(); }
  bool SupportsSearching() const override { return SupportsSearchingCore(); }
  bool SupportsSorting() const override { return SupportsSortingCore(); }
  bool IsSorted() const override { return IsSortedCore(); }
  PropertyDescriptor SortProperty() const override { return SortPropertyCore(); }
  ListSortDirection SortDirection() const override { return SortDirectionCore(); }
  /// Sorts by one property through `ApplySortCore`; NotSupportedException here.
  void ApplySort(const PropertyDescriptor& property, ListSortDirection direction) override {
    ApplySortCore(property, direction);
  }
  /// Sorts by several properties; NotSupportedException here (see `AdvancedList<T>`).
  void ApplySort(const ListSortDescriptionCollection& sorts) override {
    static_cast<void>(sorts);
    throw NotSupportedException(u"The list does not sort.");
  }
  /// Drops the sort through `RemoveSortCore`; NotSupportedException here.
  void RemoveSort() override { RemoveSortCore(); }
  /// Searches through `FindCore`; NotSupportedException here.
  int Find(const PropertyDescriptor& property, const Value& key) const override {
    return FindCore(property, key);
  }
  /// No effect.
  void AddIndex(const PropertyDescriptor& property) override { static_cast<void>(property); }
  /// No effect.
  void RemoveIndex(const PropertyDescriptor& property) override { static_cast<void>(property); }
  /// The descriptions of the current sort; none here.
  ListSortDescriptionCollection SortDescriptions() const override { return {}; }
  /// The filter; the empty text here.
  std::u16string Filter() const override { return {}; }
  /// NotSupportedException: the list does not filter.
  void SetFilter(std::u16string_view filter) override {
    static_cast<void>(filter);
    throw NotSupportedException(u"The list does not filter.");
  }
  /// NotSupportedException: the list does not filter.
  void RemoveFilter() override { throw NotSupportedException(u"The list does not filter."); }
  bool SupportsAdvancedSorting() const override { return false; }
  bool SupportsFiltering() const override { return false; }

  /// Whether property changes of items become `ItemChanged` (decided by `T`).
  bool RaisesItemChangedEvents() const override { return ObservesItems; }

 protected:
  // ---- Raising -----------------------------------------------------------------------

  /// Raises `ListChanged` (sender: the list), then, for item-carrying data,
  /// `ListItemChanged`. Overridable: `ItemList<T>` delivers on an owner thread.
  virtual void OnListChanged(ListChangedEventArgs& e) {
    this->ListChanged.Raise(this, e);
    if (ListItemChanged.HasHandlers()) {
      if (auto* withItem = dynamic_cast<ItemListChangedEventArgs<T>*>(&e)) {
        ListItemChanged.Raise(this, *withItem);
      }
    }
  }
  /// Raises plain data when `NeedRaiseListChangedEvent()`.
  void FireListChanged(ListChangedType type, int index) {
    if (!NeedRaiseListChangedEvent()) return;
    ListChangedEventArgs e(type, index);
    OnListChanged(e);
  }
  /// Raises item-carrying data when `NeedRaiseListChangedEvent()`.
  void FireListChanged(ListChangedType type, int index, const T& item) {
    if (!NeedRaiseListChangedEvent()) return;
    ItemListChangedEventArgs<T> e(type, index, item);
    OnListChanged(e);
  }
  /// The same, handing `item` over to the event data.
  void FireListChanged(ListChangedType type, int index, T&& item) {
    if (!NeedRaiseListChangedEvent()) return;
    ItemListChangedEventArgs<T> e(type, index, std::move(item));
    OnListChanged(e);
  }
  /// Raises item-carrying data with both positions when `NeedRaiseListChangedEvent()`.
  void FireListChanged(ListChangedType type, int newIndex, int oldIndex, const T& item) {
    if (!NeedRaiseListChangedEvent()) return;
    ItemListChangedEventArgs<T> e(type, newIndex, oldIndex, item);
    OnListChanged(e);
  }

  // ---- Add-new steps -----------------------------------------------------------------

  /// Makes and appends the new item (see `AddNew`); returns it.
  virtual T AddNewCore() {
    AddingNewEventArgs e;
    OnAddingNew(e);
    T item = e.NewObject().IsEmpty() ? Detail::ItemFactory<T>::Create() : ConvertNewObject(e);
    this->CheckGrowth();
    InsertItem(this->Count(), item);
    return item;
  }
  /// Raises `AddingNew`.
  virtual void OnAddingNew(AddingNewEventArgs& e) { addingNew_.Raise(this, e); }

  // ---- Sorting and searching hooks (none here) ---------------------------------------

  virtual void ApplySortCore(const PropertyDescriptor& property, ListSortDirection direction) {
    static_cast<void>(property);
    static_cast<void>(direction);
    throw NotSupportedException(u"The list does not sort.");
  }
  virtual void RemoveSortCore() { throw NotSupportedException(u"The list does not sort."); }
  virtual int FindCore(const PropertyDescriptor& property, const Value& key) const {
    static_cast<void>(property);
    static_cast<void>(key);
    throw NotSupportedException(u"The list does not search.");
  }

  // ---- Hooks around insertion and removal (empty here) -------------------------------

  /// Before `item` is inserted at `index`.
  virtual void OnItemAdding(const T& item, int index) {
    static_cast<void>(item);
    static_cast<void>(index);
  }
  /// After `item` was inserted.
  virtual void OnItemAdded(const T& item) { static_cast<void>(item); }
  /// Before the item at `index` is removed.
  virtual void OnRemoveItem(int index, const T& item) {
    static_cast<void>(index);
    static_cast<void>(item);
  }
  /// After `item` was removed from `index`.
  virtual void OnItemRemoved(const T& item, int index) {
    static_cast<void>(item);
    static_cast<void>(index);
  }

  virtual bool IsSortedCore() const { return false; }
  virtual ListSortDirection SortDirectionCore() const { return ListSortDirection::Ascending; }
  virtual PropertyDescriptor SortPropertyCore() const { return {}; }
  virtual bool SupportsChangeNotificationCore() const { return true; }
  virtual bool SupportsSearchingCore() const { return false; }
  virtual bool SupportsSortingCore() const { return false; }

  // ---- The four steps ----------------------------------------------------------------

  void InsertItem(int index, const T& item) override {
    if (!AllowDuplicates && this->Contains(item)) return;
    EndNew(addNewPos_);
    OnItemAdding(item, index);
    Base::InsertItem(index, item);
    OnItemAdded(item);
    Observe(item);
    FireListChanged(ListChangedType::ItemAdded, index, item);
  }
  void RemoveItem(int index) override {
    if (!allowRemove_ && !(addNewPos_ >= 0 && addNewPos_ == index)) {
      throw NotSupportedException(u"The list does not allow removing items.");
    }
    EndNew(addNewPos_);
    T item = this->Items()[static_cast<std::size_t>(index)];
    Unobserve(item);
    OnRemoveItem(index, item);
    Base::RemoveItem(index);
    OnItemRemoved(item, index);
    FireListChanged(ListChangedType::ItemDeleted, index, std::move(item));
  }
  void SetItem(int index, const T& item) override {
    const T& old = this->Items()[static_cast<std::size_t>(index)];
    // A permutation (sorting, swapping) keeps the same items, so their subscriptions
    // stay as they are instead of being dropped and made again for every write.
    const bool same = permuting_ || SameObject(old, item);
    if (!same) Unobserve(old);
    Base::SetItem(index, item);
    if (!same) Observe(item);
    FireListChanged(ListChangedType::ItemChanged, index, item);
  }
  void ClearItems() override {
    EndNew(addNewPos_);
    if constexpr (ObservesItems) {
      for (const T& item : this->Items()) Unobserve(item);
    }
    Base::ClearItems();
    ResetBindings();
  }

  /// Marks writes through `SetItem` as parts of a permutation of the items already in
  /// the list (a sort, a swap): item subscriptions are then left as they are. Restores
  /// the previous state when destroyed.
  class PermutationScope {
   public:
    explicit PermutationScope(BindingList& list) noexcept
        : list_(list), previous_(std::exchange(list.permuting_, true)) {}
    ~PermutationScope() { list_.permuting_ = previous_; }
    PermutationScope(const PermutationScope&) = delete;
    PermutationScope& operator=(const PermutationScope&) = delete;

   private:
    BindingList& list_;
    bool previous_;
  };

  /// The master switch, for subclasses that silence the list around their own work.
  bool& RaiseListChangedEventsFlag() noexcept { return raiseListChangedEvents_; }

  /// The link through which callbacks made by this list reach it; cleared by the
  /// destructor, so a callback that outlives the list does nothing.
  struct OwnerLink {
    BindingList* owner;
  };
  const std::shared_ptr<OwnerLink>& Link() const noexcept { return link_; }

 private:
  void Initialize() {
    allowNew_ = Detail::ItemFactory<T>::canCreate;
    if constexpr (ObservesItems) {
      itemHandler_ = PropertyChangedEventHandler(this, &BindingList::OnItemPropertyChanged);
      for (const T& item : this->Items()) Observe(item);
    }
  }

  static bool SameObject(const T& a, const T& b) noexcept {
    if constexpr (Detail::IsSharedPtr<T>::value) {
      return a == b;
    } else {
      return false;
    }
  }

  void Observe(const T& item) {
    if constexpr (ObservesItems) {
      if (item != nullptr) item->PropertyChanged += itemHandler_;
    } else {
      static_cast<void>(item);
    }
  }
  void Unobserve(const T& item) {
    if constexpr (ObservesItems) {
      if (item != nullptr) item->PropertyChanged -= itemHandler_;
    } else {
      static_cast<void>(item);
    }
  }

  T ConvertNewObject(const AddingNewEventArgs& e) const {
    if constexpr (std::same_as<T, Value>) {
      return e.NewObject();
    } else {
      return e.NewObject().template As<T>();
    }
  }

  // Forwards a property change of an item as ItemChanged (or Reset for a stranger).
  void OnItemPropertyChanged(Object* sender, PropertyChangedEventArgs& e) {
    if constexpr (ObservesItems) {
      using E = typename Detail::ObservedItem<T>::Element;
      if (!RaiseListChangedEvents()) return;
      E* item = sender != nullptr ? dynamic_cast<E*>(sender) : nullptr;
      if (item == nullptr) {
        ResetBindings();
        return;
      }
      int position = lastChangeIndex_;
      if (!Matches(TryGetItem(position), *item)) {
        position = -1;
        const auto& items = this->Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (Matches(items[i], *item)) {
            position = static_cast<int>(i);
            break;
          }
        }
        lastChangeIndex_ = position;
      }
      if (position < 0) {
        item->PropertyChanged -= itemHandler_;
        ResetBindings();
        return;
      }
      PropertyDescriptor descriptor;
      if (!e.PropertyName().empty()) {
        if (!itemTypePropertiesMade_) {
          itemTypeProperties_ = TypeDescriptor::GetProperties(TypeOf<E>());
          itemTypePropertiesMade_ = true;
        }
        descriptor = itemTypeProperties_.Find(e.PropertyName(), /*ignoreCase=*/true);
      }
      // Straight to OnListChanged: the data carries no item, so ListItemChanged never
      // sees forwarded property changes.
      if (!HasListChangedHandler()) return;
      ListChangedEventArgs changed(ListChangedType::ItemChanged, position, descriptor);
      OnListChanged(changed);
    } else {
      static_cast<void>(sender);
      static_cast<void>(e);
    }
  }

  template <class E>
  static bool Matches(const T& candidate, const E& sender) {
    if (candidate == nullptr) return false;
    if (candidate.get() == &sender) return true;
    const auto* a = dynamic_cast<const Object*>(candidate.get());
    const auto* b = dynamic_cast<const Object*>(&sender);
    return a != nullptr && b != nullptr && b->Equals(*a);
  }

  std::shared_ptr<OwnerLink> link_ = std::make_shared<OwnerLink>(OwnerLink{this});
  std::shared_ptr<Transactor> listChangeTransactor_;
  Event<AddingNewEventArgs> addingNew_;
  PropertyChangedEventHandler itemHandler_;
  PropertyDescriptorCollection itemTypeProperties_;
  int addNewPos_ = -1;
  int lastChangeIndex_ = -1;
  bool raiseListChangedEvents_ = true;
  bool permuting_ = false;
  bool itemTypePropertiesMade_ = false;
  bool allowNew_ = false;
  bool userSetAllowNew_ = false;
  bool allowEdit_ = true;
  bool allowRemove_ = true;
};

template <class T>
void CalvaronDescribeType(TypeBuilder<BindingList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.BindingList")
      .template InModuleOf<Transactor>()
      .template Interfaces<IBindingList, ICancelAddNew, IRaiseItemChangedEvents>()
      .Property(u"Count", &BindingList<T>::Count)
      .Property(u"AllowNew", &BindingList<T>::AllowNew, &BindingList<T>::SetAllowNew)
      .Property(u"AllowEdit", &BindingList<T>::AllowEdit, &BindingList<T>::SetAllowEdit)
      .Property(u"AllowRemove", &BindingList<T>::AllowRemove, &BindingList<T>::SetAllowRemove)
      .Property(u"RaiseListChangedEvents", &BindingList<T>::RaiseListChangedEvents,
                &BindingList<T>::SetRaiseListChangedEvents)
      .Field(u"AllowDuplicates", &BindingList<T>::AllowDuplicates)
      .Event(u"ListItemChanged", &BindingList<T>::ListItemChanged);
}

}  // namespace Calvaron::Framework::ComponentModel
