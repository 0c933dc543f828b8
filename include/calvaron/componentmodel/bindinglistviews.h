/// @file
/// Binding lists that views bind to when the data changes identity or comes from several
/// lists: `BindingListProxy`, which forwards to an inner binding list that can be
/// replaced at any time; `ItemViewBindingList<T>`, its form over an `ItemList<T>`; and
/// `CompositeBindingList`, several binding lists one after the other as one list.
///
/// @code
/// auto proxy = std::make_shared<BindingListProxy>();
/// grid.Bind(proxy);                       // binds once
/// proxy->SetInnerList(customers);         // one Reset; the grid shows the customers
/// proxy->SetInnerList(suppliers);         // one Reset; now the suppliers
///
/// auto all = std::make_shared<CompositeBindingList>(
///     std::vector<std::shared_ptr<IBindingList>>{open, closed});
/// all->GetValue(open->Count());           // the first closed item
/// @endcode
///
/// Notifications of an inner or member list are passed on with this list as sender. The
/// composite adds the counts of the members before the sending member to the positions,
/// so they are positions in the composite; a member that appears more than once, or a
/// sender it does not know, gives `Reset`.
///
/// Owner thread: with `SynchronizeContext` set, notifications are delivered on that
/// thread, waiting there when `InvokeSynchronously` is true and queued otherwise
/// (listdelivery.h). Queued handlers run later, when the list may have changed again:
/// they re-read what they need. The lists themselves belong to one thread.
#pragma once

#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/componentmodel/listdelivery.h>
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <memory>
#include <span>
#include <vector>

namespace Calvaron::Framework::Detail {

/// The stand-in list of a proxy without inner list: immutable and empty, every
/// capability false, every change `NotSupportedException`. One instance, shared by all
/// threads.
CALVARON_API ComponentModel::IBindingList& EmptyBindingList();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// A binding list that forwards every member to an inner binding list, or to an
/// immutable empty list while there is none (see the file overview). Not copyable;
/// made with `std::make_shared`.
class CALVARON_API BindingListProxy : public Object, public IBindingList {
 public:
  /// A proxy without inner list.
  BindingListProxy();
  /// A proxy of `inner` (may be null).
  explicit BindingListProxy(std::shared_ptr<IBindingList> inner);
  /// Unsubscribes from the inner list; queued notifications are dropped.
  ~BindingListProxy() override;

  const Type& GetType() const override;

  /// How notifications reach the owner thread: true waits for the handlers (`Invoke`),
  /// false queues them (`BeginInvoke`). Set it before notifications flow.
  bool InvokeSynchronously = false;
  /// The owner thread of notifications; null: raised on the changing thread. Set it
  /// before notifications flow.
  std::shared_ptr<ISynchronizeInvoke> SynchronizeContext;

  /// The inner list; null when none is set.
  const std::shared_ptr<IBindingList>& InnerList() const noexcept { return inner_; }
  /// Replaces the inner list and delivers `Reset`; nothing when `inner` is the current
  /// list.
  void SetInnerList(std::shared_ptr<IBindingList> inner);
  /// Whether no inner list is set.
  bool HasNoList() const noexcept { return inner_ == nullptr; }

  // IList, forwarded.
  std::unique_ptr<IEnumerator> GetEnumerator() const override;
  int Count() const override;
  void CopyTo(std::span<Value> destination, int index) const override;
  Value GetValue(int index) const override;
  void SetValue(int index, const Value& value) override;
  int AddValue(const Value& value) override;
  void InsertValue(int index, const Value& value) override;
  void RemoveValue(const Value& value) override;
  void RemoveAt(int index) override;
  void Clear() override;
  bool ContainsValue(const Value& value) const override;
  int IndexOfValue(const Value& value) const override;
  bool IsFixedSize() const override;
  bool IsReadOnly() const override;

  // IBindingList, forwarded.
  bool AllowNew() const override;
  bool AllowEdit() const override;
  bool AllowRemove() const override;
  Value AddNewValue() override;
  bool SupportsChangeNotification() const override;
  bool SupportsSearching() const override;
  bool SupportsSorting() const override;
  bool IsSorted() const override;
  PropertyDescriptor SortProperty() const override;
  ListSortDirection SortDirection() const override;
  void ApplySort(const PropertyDescriptor& property, ListSortDirection direction) override;
  void RemoveSort() override;
  int Find(const PropertyDescriptor& property, const Value& key) const override;
  void AddIndex(const PropertyDescriptor& property) override;
  void RemoveIndex(const PropertyDescriptor& property) override;

 protected:
  /// A proxy whose queued notifications are copied by `copy`.
  BindingListProxy(std::shared_ptr<IBindingList> inner, Detail::ListChangedDelivery::Copier copy);

  /// Delivers `e` to this list's handlers (owner-thread rules of the file overview).
  void Deliver(ListChangedEventArgs& e);

 private:
  IBindingList& List() const noexcept;
  void OnInnerListChanged(Object* sender, ListChangedEventArgs& e);

  std::shared_ptr<IBindingList> inner_;
  ListChangedEventHandler handler_;
  Detail::ListChangedDelivery delivery_;
};

/// A `BindingListProxy` over an `ItemList<T>`; queued notifications keep their typed
/// `ItemListChangedEventArgs<T>` data.
template <class T>
class ItemViewBindingList : public BindingListProxy {
 public:
  /// A view of `list` (may be null).
  explicit ItemViewBindingList(std::shared_ptr<ItemList<T>> list = nullptr)
      : BindingListProxy(std::move(list), &CopyTyped) {}

  const Type& GetType() const override { return TypeOf<ItemViewBindingList>(); }

  /// The inner list as an `ItemList<T>`; null when none is set or it is another kind.
  std::shared_ptr<ItemList<T>> UnderlyingList() const {
    return std::dynamic_pointer_cast<ItemList<T>>(InnerList());
  }
  /// `SetInnerList(list)`.
  void SetUnderlyingList(std::shared_ptr<ItemList<T>> list) { SetInnerList(std::move(list)); }

 private:
  static std::unique_ptr<ListChangedEventArgs> CopyTyped(const ListChangedEventArgs& e) {
    if (const auto* typed = dynamic_cast<const ItemListChangedEventArgs<T>*>(&e)) {
      return std::make_unique<ItemListChangedEventArgs<T>>(*typed);
    }
    return Detail::CopyListChanged(e);
  }
};

/// Several binding lists presented one after the other as one list (see the file
/// overview). Positions run through the members in order. Not copyable; made with
/// `std::make_shared`.
class CALVARON_API CompositeBindingList : public Object, public IBindingList {
 public:
  /// The member lists type.
  using ListVector = std::vector<std::shared_ptr<IBindingList>>;

  /// A composite without members.
  CompositeBindingList();
  /// A composite of `lists`, in order.
  /// @throws ArgumentNullException ("lists") for a null member.
  explicit CompositeBindingList(ListVector lists);
  /// A composite of `lists`, in order.
  /// @throws ArgumentNullException ("lists") for a null member.
  explicit CompositeBindingList(std::span<const std::shared_ptr<IBindingList>> lists);
  /// Unsubscribes from the members; queued notifications are dropped.
  ~CompositeBindingList() override;

  const Type& GetType() const override;

  /// As for `BindingListProxy`.
  bool InvokeSynchronously = false;
  /// As for `BindingListProxy`.
  std::shared_ptr<ISynchronizeInvoke> SynchronizeContext;

  /// The member lists.
  const ListVector& Lists() const noexcept { return lists_; }
  /// Replaces the members and delivers `Reset`; nothing when `lists` equals the current
  /// members.
  /// @throws ArgumentNullException ("lists") for a null member; nothing changes.
  void SetLists(ListVector lists);
  /// Whether there are no members.
  bool HasNoList() const noexcept { return lists_.empty(); }

  std::unique_ptr<IEnumerator> GetEnumerator() const override;
  /// The sum of the members' counts.
  /// @throws OverflowException when it exceeds an int.
  int Count() const override;
  /// Copies each member in turn, each after the previous one.
  void CopyTo(std::span<Value> destination, int index) const override;
  /// The element at composite position `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside every member.
  Value GetValue(int index) const override;
  /// Writes into the member holding `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside every member; the member's
  /// errors.
  void SetValue(int index, const Value& value) override;
  /// NotImplementedException: the composite cannot tell which member should grow.
  int AddValue(const Value& value) override;
  /// Inserts into the member holding `index`; `index` == `Count()` appends to the last
  /// member.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count() or without members.
  void InsertValue(int index, const Value& value) override;
  /// Removes `value` from the first member holding it.
  void RemoveValue(const Value& value) override;
  /// Removes the element at composite position `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside every member.
  void RemoveAt(int index) override;
  /// Clears every member.
  void Clear() override;
  bool ContainsValue(const Value& value) const override;
  /// The composite position of the first occurrence, member by member; -1 when none.
  int IndexOfValue(const Value& value) const override;
  /// The first member's (true without members).
  bool IsFixedSize() const override;
  /// The first member's (true without members).
  bool IsReadOnly() const override;

  /// False: new items cannot be added through the composite.
  bool AllowNew() const override;
  /// The first member's.
  bool AllowEdit() const override;
  /// The first member's.
  bool AllowRemove() const override;
  /// NotImplementedException.
  Value AddNewValue() override;
  bool SupportsChangeNotification() const override;
  bool SupportsSearching() const override;
  bool SupportsSorting() const override;
  bool IsSorted() const override;
  PropertyDescriptor SortProperty() const override;
  ListSortDirection SortDirection() const override;
  /// Forwarded to the first member.
  void ApplySort(const PropertyDescriptor& property, ListSortDirection direction) override;
  /// Applied to every member.
  void RemoveSort() override;
  /// Forwarded to the first member (a position in it).
  int Find(const PropertyDescriptor& property, const Value& key) const override;
  void AddIndex(const PropertyDescriptor& property) override;
  void RemoveIndex(const PropertyDescriptor& property) override;

 private:
  struct Located {
    IBindingList* list;
    int index;
  };
  IBindingList& First() const noexcept;
  Located Locate(int index) const;
  void Subscribe(const ListVector& lists);
  void Unsubscribe(const ListVector& lists) noexcept;
  void OnMemberChanged(Object* sender, ListChangedEventArgs& e);
  void Deliver(ListChangedEventArgs& e);

  ListVector lists_;
  ListChangedEventHandler handler_;
  Detail::ListChangedDelivery delivery_;
};

CALVARON_TYPE(BindingListProxy, u"Calvaron.Framework.ComponentModel.BindingListProxy") {
  type.Interfaces<IBindingList>().NoFactory().Property(u"HasNoList", &BindingListProxy::HasNoList);
}

template <class T>
void CalvaronDescribeType(TypeBuilder<ItemViewBindingList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.ItemViewBindingList")
      .template InModuleOf<BindingListProxy>()
      .template Base<BindingListProxy>();
}

CALVARON_TYPE(CompositeBindingList, u"Calvaron.Framework.ComponentModel.CompositeBindingList") {
  type.Interfaces<IBindingList>().NoFactory().Property(u"HasNoList",
                                                       &CompositeBindingList::HasNoList);
}

}  // namespace Calvaron::Framework::ComponentModel
