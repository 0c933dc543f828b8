#include <calvaron/componentmodel/bindinglistviews.h>

#include <calvaron/platform/exceptions.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Calvaron::Framework::Detail {

namespace {

using ComponentModel::IBindingList;
using ComponentModel::ListSortDirection;

class EmptyEnumerator final : public IEnumerator {
 public:
  bool MoveNext() override { return false; }
  Value Current() const override {
    throw InvalidOperationException(u"The enumerator is not on an element.");
  }
  void Reset() override {}
};

[[noreturn]] void ThrowNoList() {
  throw NotSupportedException(u"The list is empty and read-only: no inner list is set.");
}

// Immutable: nothing in it changes after construction, so one instance serves every
// proxy on every thread.
class EmptyList final : public IBindingList {
 public:
  std::unique_ptr<IEnumerator> GetEnumerator() const override {
    return std::make_unique<EmptyEnumerator>();
  }
  int Count() const override { return 0; }
  void CopyTo(std::span<Value> destination, int index) const override {
    CheckCopyTo(destination, index, 0);
  }
  Value GetValue(int) const override { throw ArgumentOutOfRangeException(u"index"); }
  void SetValue(int, const Value&) override { ThrowNoList(); }
  int AddValue(const Value&) override { ThrowNoList(); }
  void InsertValue(int, const Value&) override { ThrowNoList(); }
  void RemoveValue(const Value&) override { ThrowNoList(); }
  void RemoveAt(int) override { ThrowNoList(); }
  void Clear() override { ThrowNoList(); }
  bool ContainsValue(const Value&) const override { return false; }
  int IndexOfValue(const Value&) const override { return -1; }
  bool IsFixedSize() const override { return true; }
  bool IsReadOnly() const override { return true; }
  bool AllowNew() const override { return false; }
  bool AllowEdit() const override { return false; }
  bool AllowRemove() const override { return false; }
  Value AddNewValue() override { ThrowNoList(); }
  bool SupportsChangeNotification() const override { return false; }
  bool SupportsSearching() const override { return false; }
  bool SupportsSorting() const override { return false; }
  bool IsSorted() const override { return false; }
  PropertyDescriptor SortProperty() const override { return {}; }
  ListSortDirection SortDirection() const override { return ListSortDirection::Ascending; }
  void ApplySort(const PropertyDescriptor&, ListSortDirection) override { ThrowNoList(); }
  void RemoveSort() override { ThrowNoList(); }
  int Find(const PropertyDescriptor&, const Value&) const override { ThrowNoList(); }
  void AddIndex(const PropertyDescriptor&) override {}
  void RemoveIndex(const PropertyDescriptor&) override {}
};

}  // namespace

ComponentModel::IBindingList& EmptyBindingList() {
  static EmptyList instance;
  return instance;
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

// ---- BindingListProxy ----------------------------------------------------------------

BindingListProxy::BindingListProxy() : BindingListProxy(nullptr, nullptr) {}

BindingListProxy::BindingListProxy(std::shared_ptr<IBindingList> inner)
    : BindingListProxy(std::move(inner), nullptr) {}

BindingListProxy::BindingListProxy(std::shared_ptr<IBindingList> inner,
                                   Detail::ListChangedDelivery::Copier copy)
    : handler_(this, &BindingListProxy::OnInnerListChanged),
      delivery_([this](ListChangedEventArgs& e) { ListChanged.Raise(this, e); }, copy) {
  if (inner != nullptr) {
    inner_ = std::move(inner);
    inner_->ListChanged += handler_;
  }
}

BindingListProxy::~BindingListProxy() {
  delivery_.Detach();
  if (inner_ != nullptr) inner_->ListChanged -= handler_;
}

const Type& BindingListProxy::GetType() const { return TypeOf<BindingListProxy>(); }

void BindingListProxy::SetInnerList(std::shared_ptr<IBindingList> inner) {
  if (inner == inner_) return;
  if (inner_ != nullptr) inner_->ListChanged -= handler_;
  inner_ = std::move(inner);
  if (inner_ != nullptr) inner_->ListChanged += handler_;
  ListChangedEventArgs reset(ListChangedType::Reset, -1);
  Deliver(reset);
}

IBindingList& BindingListProxy::List() const noexcept {
  return inner_ != nullptr ? *inner_ : Detail::EmptyBindingList();
}

void BindingListProxy::Deliver(ListChangedEventArgs& e) {
  delivery_.Deliver(SynchronizeContext.get(), ListChanged.HasHandlers(), InvokeSynchronously, e);
}

void BindingListProxy::OnInnerListChanged(Object*, ListChangedEventArgs& e) { Deliver(e); }

std::unique_ptr<IEnumerator> BindingListProxy::GetEnumerator() const {
  return List().GetEnumerator();
}
int BindingListProxy::Count() const { return List().Count(); }
void BindingListProxy::CopyTo(std::span<Value> destination, int index) const {
  List().CopyTo(destination, index);
}
Value BindingListProxy::GetValue(int index) const { return List().GetValue(index); }
void BindingListProxy::SetValue(int index, const Value& value) { List().SetValue(index, value); }
int BindingListProxy::AddValue(const Value& value) { return List().AddValue(value); }
void BindingListProxy::InsertValue(int index, const Value& value) {
  List().InsertValue(index, value);
}
void BindingListProxy::RemoveValue(const Value& value) { List().RemoveValue(value); }
void BindingListProxy::RemoveAt(int index) { List().RemoveAt(index); }
void BindingListProxy::Clear() { List().Clear(); }
bool BindingListProxy::ContainsValue(const Value& value) const {
  return List().ContainsValue(value);
}
int BindingListProxy::IndexOfValue(const Value& value) const { return List().IndexOfValue(value); }
bool BindingListProxy::IsFixedSize() const { return List().IsFixedSize(); }
bool BindingListProxy::IsReadOnly() const { return List().IsReadOnly(); }
bool BindingListProxy::AllowNew() const { return List().AllowNew(); }
bool BindingListProxy::AllowEdit() const { return List().AllowEdit(); }
bool BindingListProxy::AllowRemove() const { return List().AllowRemove(); }
Value BindingListProxy::AddNewValue() { return List().AddNewValue(); }
bool BindingListProxy::SupportsChangeNotification() const {
  return List().SupportsChangeNotification();
}
bool BindingListProxy::SupportsSearching() const { return List().SupportsSearching(); }
bool BindingListProxy::SupportsSorting() const { return List().SupportsSorting(); }
bool BindingListProxy::IsSorted() const { return List().IsSorted(); }
PropertyDescriptor BindingListProxy::SortProperty() const { return List().SortProperty(); }
ListSortDirection BindingListProxy::SortDirection() const { return List().SortDirection(); }
void BindingListProxy::ApplySort(const PropertyDescriptor& property, ListSortDirection direction) {
  List().ApplySort(property, direction);
}
void BindingListProxy::RemoveSort() { List().RemoveSort(); }
int BindingListProxy::Find(const PropertyDescriptor& property, const Value& key) const {
  return List().Find(property, key);
}
void BindingListProxy::AddIndex(const PropertyDescriptor& property) { List().AddIndex(property); }
void BindingListProxy::RemoveIndex(const PropertyDescriptor& property) {
  List().RemoveIndex(property);
}

// ---- CompositeBindingList ------------------------------------------------------------

namespace {

void CheckMembers(const CompositeBindingList::ListVector& lists) {
  for (const auto& list : lists) {
    if (list == nullptr) throw ArgumentNullException(u"lists");
  }
}

// Enumerates the members' items, member after member.
class CompositeEnumerator final : public IEnumerator {
 public:
  explicit CompositeEnumerator(const CompositeBindingList::ListVector& lists) : lists_(lists) {}
  bool MoveNext() override {
    while (true) {
      if (current_ != nullptr && current_->MoveNext()) return true;
      if (next_ >= lists_.size()) {
        current_.reset();
        return false;
      }
      current_ = lists_[next_++]->GetEnumerator();
    }
  }
  Value Current() const override {
    if (current_ == nullptr) {
      throw InvalidOperationException(u"The enumerator is not on an element.");
    }
    return current_->Current();
  }
  void Reset() override {
    current_.reset();
    next_ = 0;
  }

 private:
  const CompositeBindingList::ListVector& lists_;
  std::unique_ptr<IEnumerator> current_;
  std::size_t next_ = 0;
};

}  // namespace

CompositeBindingList::CompositeBindingList() : CompositeBindingList(ListVector{}) {}

CompositeBindingList::CompositeBindingList(std::span<const std::shared_ptr<IBindingList>> lists)
    : CompositeBindingList(ListVector(lists.begin(), lists.end())) {}

CompositeBindingList::CompositeBindingList(ListVector lists)
    : handler_(this, &CompositeBindingList::OnMemberChanged),
      delivery_([this](ListChangedEventArgs& e) { ListChanged.Raise(this, e); }) {
  CheckMembers(lists);
  Subscribe(lists);
  lists_ = std::move(lists);
}

CompositeBindingList::~CompositeBindingList() {
  delivery_.Detach();
  Unsubscribe(lists_);
}

const Type& CompositeBindingList::GetType() const { return TypeOf<CompositeBindingList>(); }

void CompositeBindingList::SetLists(ListVector lists) {
  if (lists == lists_) return;
  CheckMembers(lists);
  Unsubscribe(lists_);
  lists_ = std::move(lists);
  Subscribe(lists_);
  ListChangedEventArgs reset(ListChangedType::Reset, -1);
  Deliver(reset);
}

// Each distinct member once, so a member listed twice sends each change once.
template <class F>
static void ForEachDistinct(const CompositeBindingList::ListVector& lists, F action) {
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    if (std::find(lists.begin(), it, *it) == it) action(**it);
  }
}

void CompositeBindingList::Subscribe(const ListVector& lists) {
  ForEachDistinct(lists, [this](IBindingList& list) { list.ListChanged += handler_; });
}

void CompositeBindingList::Unsubscribe(const ListVector& lists) noexcept {
  ForEachDistinct(lists, [this](IBindingList& list) { list.ListChanged -= handler_; });
}

void CompositeBindingList::Deliver(ListChangedEventArgs& e) {
  delivery_.Deliver(SynchronizeContext.get(), ListChanged.HasHandlers(), InvokeSynchronously, e);
}

void CompositeBindingList::OnMemberChanged(Object* sender, ListChangedEventArgs& e) {
  std::int64_t offset = 0;
  std::int64_t before = 0;
  int found = 0;
  for (const auto& list : lists_) {
    if (sender != nullptr && dynamic_cast<Object*>(list.get()) == sender) {
      if (found++ == 0) offset = before;
    }
    before += list->Count();
  }
  if (found != 1 || offset > INT32_MAX) {
    // No position in the composite names the change.
    ListChangedEventArgs reset(ListChangedType::Reset, -1);
    Deliver(reset);
    return;
  }
  auto shifted = Detail::CopyListChanged(e, static_cast<int>(offset));
  Deliver(*shifted);
}

IBindingList& CompositeBindingList::First() const noexcept {
  return lists_.empty() ? Detail::EmptyBindingList() : *lists_.front();
}

CompositeBindingList::Located CompositeBindingList::Locate(int index) const {
  if (index >= 0) {
    int remaining = index;
    for (const auto& list : lists_) {
      const int count = list->Count();
      if (remaining < count) return Located{list.get(), remaining};
      remaining -= count;
    }
  }
  throw ArgumentOutOfRangeException(u"index", u"The position is outside every member list.");
}

std::unique_ptr<IEnumerator> CompositeBindingList::GetEnumerator() const {
  return std::make_unique<CompositeEnumerator>(lists_);
}

int CompositeBindingList::Count() const {
  std::int64_t total = 0;
  for (const auto& list : lists_) total += list->Count();
  if (total > INT32_MAX) throw OverflowException(u"The member lists hold more than an int counts.");
  return static_cast<int>(total);
}

void CompositeBindingList::CopyTo(std::span<Value> destination, int index) const {
  const int total = Count();
  CheckCopyTo(destination, index, total);
  int at = index;
  for (const auto& list : lists_) {
    list->CopyTo(destination, at);
    at += list->Count();
  }
}

Value CompositeBindingList::GetValue(int index) const {
  const Located at = Locate(index);
  return at.list->GetValue(at.index);
}

void CompositeBindingList::SetValue(int index, const Value& value) {
  const Located at = Locate(index);
  at.list->SetValue(at.index, value);
}

int CompositeBindingList::AddValue(const Value&) {
  throw NotImplementedException(u"Items cannot be added to a composite list; add them to a member.");
}

void CompositeBindingList::InsertValue(int index, const Value& value) {
  if (!lists_.empty() && index >= 0 && index == Count()) {
    IBindingList& last = *lists_.back();
    last.InsertValue(last.Count(), value);
    return;
  }
  const Located at = Locate(index);
  at.list->InsertValue(at.index, value);
}

void CompositeBindingList::RemoveValue(const Value& value) {
  for (const auto& list : lists_) {
    if (list->ContainsValue(value)) {
      list->RemoveValue(value);
      return;
    }
  }
}

void CompositeBindingList::RemoveAt(int index) {
  const Located at = Locate(index);
  at.list->RemoveAt(at.index);
}

void CompositeBindingList::Clear() {
  const ListVector members = lists_;
  for (const auto& list : members) list->Clear();
}

bool CompositeBindingList::ContainsValue(const Value& value) const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [&value](const auto& list) { return list->ContainsValue(value); });
}

int CompositeBindingList::IndexOfValue(const Value& value) const {
  std::int64_t before = 0;
  for (const auto& list : lists_) {
    const int position = list->IndexOfValue(value);
    if (position >= 0) {
      const std::int64_t index = before + position;
      if (index > INT32_MAX) throw OverflowException(u"The position does not fit in an int.");
      return static_cast<int>(index);
    }
    before += list->Count();
  }
  return -1;
}

bool CompositeBindingList::IsFixedSize() const { return First().IsFixedSize(); }
bool CompositeBindingList::IsReadOnly() const { return First().IsReadOnly(); }
bool CompositeBindingList::AllowNew() const { return false; }
bool CompositeBindingList::AllowEdit() const { return First().AllowEdit(); }
bool CompositeBindingList::AllowRemove() const { return First().AllowRemove(); }
Value CompositeBindingList::AddNewValue() {
  throw NotImplementedException(u"Items cannot be added to a composite list; add them to a member.");
}
bool CompositeBindingList::SupportsChangeNotification() const {
  return First().SupportsChangeNotification();
}
bool CompositeBindingList::SupportsSearching() const { return First().SupportsSearching(); }
bool CompositeBindingList::SupportsSorting() const { return First().SupportsSorting(); }
bool CompositeBindingList::IsSorted() const { return First().IsSorted(); }
PropertyDescriptor CompositeBindingList::SortProperty() const { return First().SortProperty(); }
ListSortDirection CompositeBindingList::SortDirection() const { return First().SortDirection(); }
void CompositeBindingList::ApplySort(const PropertyDescriptor& property,
                                     ListSortDirection direction) {
  First().ApplySort(property, direction);
}
void CompositeBindingList::RemoveSort() {
  const ListVector members = lists_;
  for (const auto& list : members) list->RemoveSort();
}
int CompositeBindingList::Find(const PropertyDescriptor& property, const Value& key) const {
  return First().Find(property, key);
}
void CompositeBindingList::AddIndex(const PropertyDescriptor& property) {
  First().AddIndex(property);
}
void CompositeBindingList::RemoveIndex(const PropertyDescriptor& property) {
  First().RemoveIndex(property);
}

}  // namespace Calvaron::Framework::ComponentModel
