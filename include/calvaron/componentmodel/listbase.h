/// @file
/// `ListBase<T>`: a list of items of one type whose every change passes through four
/// overridable steps, `InsertItem`, `RemoveItem`, `SetItem` and `ClearItems`.
///
/// The public operations check their arguments and map onto the steps: `Add` inserts at
/// the end, `Insert` at a position, `RemoveAt` and `Remove` (first equal item) remove,
/// `Set` replaces and `Clear` clears. A subclass overrides a step to observe or veto
/// changes and calls the base step for the change itself; `BindingList<T>` announces
/// every change this way.
///
/// @code
/// class AuditedList : public ListBase<std::shared_ptr<Order>> {
///  protected:
///   void InsertItem(int index, const std::shared_ptr<Order>& order) override {
///     Log(order);
///     ListBase::InsertItem(index, order);
///   }
/// };
/// @endcode
///
/// The list is also its own untyped view (`IList` of collection.h, over `Value`), so code
/// that does not know `T` works on the very same object. Its typed iterators are
/// read-only: every change goes through the steps. Equality of items (for `Remove`,
/// `IndexOf`, `Contains`) is the library's general equality: objects by
/// `Object::Equals`, null pointers equal, other types by `==`.
///
/// A list belongs to one thread.
#pragma once

#include <calvaron/componentmodel/observableobject.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/vectorenumerator.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// The general equality of list items (null pointers equal, objects by `Equals`).
template <class T>
bool ItemsEqual(const T& a, const T& b) {
  return PropertyValuesEqual(a, b);
}

/// The position of the first item equal to `item`, or -1.
template <class T>
int IndexOfItem(const std::vector<T>& items, const T& item) {
  const std::size_t count = items.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (ItemsEqual<T>(items[i], item)) return static_cast<int>(i);
  }
  return -1;
}

/// Raises the error of a position outside a list.
[[noreturn]] CALVARON_API void ThrowItemListIndex(std::u16string_view paramName = u"index");
/// Raises the error of a change to a read-only list.
[[noreturn]] CALVARON_API void ThrowItemListReadOnly();
/// Raises the error of a list that would grow past `int` positions.
[[noreturn]] CALVARON_API void ThrowItemListTooLong();
/// Raises the `ArgumentException` of an untyped write whose value has another type.
[[noreturn]] CALVARON_API void ThrowItemListValueType(std::exception_ptr inner);

/// Converts an untyped value into the item type by the rules of collection.h.
template <class T>
T ItemFromValue(const Value& value) {
  if constexpr (std::same_as<T, Value>) {
    return value;
  } else {
    if (value.IsEmpty() && !IsSharedPtr<T>::value && !IsOptional<T>::value) {
      throw ArgumentNullException(u"value");
    }
    try {
      return value.As<T>();
    } catch (const InvalidCastException&) {
      ThrowItemListValueType(std::current_exception());
    }
  }
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// A list of `T` that routes every change through four overridable steps (see the file
/// overview). `TInterface` is the untyped list contract the class implements: `IList`,
/// or an interface derived from it (the binding lists pass theirs, so that the list
/// implements each contract once). Not copyable; made with `std::make_shared`.
template <class T, class TInterface = IList>
class ListBase : public Object, public TInterface {
  static_assert(std::is_base_of_v<IList, TInterface>, "TInterface must be IList or derive from it");

 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;
  /// What reading an item gives: `const T&`, or a copy for `bool` (whose vector packs
  /// its items into bits).
  using const_reference = typename std::vector<T>::const_reference;

  /// An empty list that owns its items.
  ListBase() : items_(std::make_shared<std::vector<T>>()) {}
  /// A list working on `items` itself (not on a copy): changes of the list are changes
  /// of that vector. Change the vector only through the list afterwards.
  /// @throws ArgumentNullException when `items` is null.
  explicit ListBase(std::shared_ptr<std::vector<T>> items) : items_(std::move(items)) {
    if (items_ == nullptr) throw ArgumentNullException(u"items");
    CheckLength(items_->size());
  }
  /// A read-only list over `items`: every change raises `NotSupportedException`.
  /// @throws ArgumentNullException when `items` is null.
  explicit ListBase(std::shared_ptr<const std::vector<T>> items)
      : items_(std::const_pointer_cast<std::vector<T>>(std::move(items))), readOnly_(true) {
    if (items_ == nullptr) throw ArgumentNullException(u"items");
    CheckLength(items_->size());
  }
  ~ListBase() override = default;

  // ---- Typed access ---------------------------------------------------------------

  /// The number of items.
  int Count() const noexcept override { return static_cast<int>(items_->size()); }
  size_type size() const noexcept { return items_->size(); }
  bool empty() const noexcept { return items_->empty(); }

  /// The item at `index`.
  /// @throws ArgumentOutOfRangeException outside 0..Count()-1.
  const_reference operator[](int index) const {
    CheckIndex(index);
    return (*items_)[static_cast<size_type>(index)];
  }
  /// The same as `operator[]`.
  const_reference At(int index) const { return (*this)[index]; }

  /// Read-only iteration; changes go through the list's operations.
  const_iterator begin() const noexcept { return items_->cbegin(); }
  const_iterator end() const noexcept { return items_->cend(); }

  /// The items, read-only.
  const std::vector<T>& Items() const noexcept { return *items_; }

  /// Replaces the item at `index` (step `SetItem`).
  /// @throws ArgumentOutOfRangeException outside 0..Count()-1; NotSupportedException
  /// for a read-only list.
  void Set(int index, const T& item) {
    CheckWritable();
    CheckIndex(index);
    SetItem(index, item);
  }
  /// Appends `item` (step `InsertItem` at `Count()`).
  /// @throws NotSupportedException for a read-only list.
  void Add(const T& item) {
    CheckWritable();
    CheckGrowth();
    InsertItem(Count(), item);
  }
  /// Inserts `item` at `index` (0..Count()).
  /// @throws ArgumentOutOfRangeException, NotSupportedException.
  void Insert(int index, const T& item) {
    CheckWritable();
    if (index < 0 || index > Count()) Detail::ThrowItemListIndex();
    CheckGrowth();
    InsertItem(index, item);
  }
  /// Removes the first item equal to `item`; false, and nothing changed, when there is
  /// none.
  /// @throws NotSupportedException for a read-only list.
  bool Remove(const T& item) {
    CheckWritable();
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveItem(index);
    return true;
  }
  /// Removes the item at `index` (step `RemoveItem`).
  /// @throws ArgumentOutOfRangeException, NotSupportedException.
  void RemoveAt(int index) override {
    CheckWritable();
    CheckIndex(index);
    RemoveItem(index);
  }
  /// Removes every item (step `ClearItems`).
  /// @throws NotSupportedException for a read-only list.
  void Clear() override {
    CheckWritable();
    ClearItems();
  }
  /// Whether an item equals `item`.
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// The position of the first item equal to `item`, or -1 (linear search).
  int IndexOf(const T& item) const { return Detail::IndexOfItem(*items_, item); }

  // ---- The untyped view (IList) -----------------------------------------------------

  std::unique_ptr<IEnumerator> GetEnumerator() const override {
    return std::make_unique<Detail::VectorEnumerator<T>>(*items_, version_);
  }
  void CopyTo(std::span<Value> destination, int index) const override {
    ICollection::CheckCopyTo(destination, index, Count());
    auto out = destination.begin() + index;
    for (const T& item : *items_) *out++ = Value(item);
  }
  Value GetValue(int index) const override { return Value((*this)[index]); }
  void SetValue(int index, const Value& value) override {
    CheckWritable();
    CheckIndex(index);
    SetItem(index, Detail::ItemFromValue<T>(value));
  }
  int AddValue(const Value& value) override {
    CheckWritable();
    T item = Detail::ItemFromValue<T>(value);
    CheckGrowth();
    const int before = Count();
    InsertItem(before, item);
    return Count() > before ? IndexOfAdded(item, before) : -1;
  }
  void InsertValue(int index, const Value& value) override {
    CheckWritable();
    if (index < 0 || index > Count()) Detail::ThrowItemListIndex();
    T item = Detail::ItemFromValue<T>(value);
    CheckGrowth();
    InsertItem(index, item);
  }
  void RemoveValue(const Value& value) override {
    CheckWritable();
    if (auto item = TryItem(value)) Remove(*item);
  }
  bool ContainsValue(const Value& value) const override { return IndexOfValue(value) >= 0; }
  int IndexOfValue(const Value& value) const override {
    auto item = TryItem(value);
    return item ? IndexOf(*item) : -1;
  }
  bool IsFixedSize() const override { return false; }
  bool IsReadOnly() const override { return readOnly_; }

 protected:
  // ---- The four steps ----------------------------------------------------------------

  /// Inserts `item` at `index`; the position was checked by the caller.
  virtual void InsertItem(int index, const T& item) {
    items_->insert(items_->begin() + index, item);
    ++version_;
  }
  /// Removes the item at `index`; the position was checked by the caller.
  virtual void RemoveItem(int index) {
    items_->erase(items_->begin() + index);
    ++version_;
  }
  /// Stores `item` at `index`; the position was checked by the caller.
  virtual void SetItem(int index, const T& item) {
    (*items_)[static_cast<size_type>(index)] = item;
    ++version_;
  }
  /// Removes every item.
  virtual void ClearItems() {
    items_->clear();
    ++version_;
  }

  /// The inner list, for subclasses that need to read it quickly. Changing it directly
  /// bypasses the steps.
  std::vector<T>& InnerItems() noexcept { return *items_; }

  /// Raises `ArgumentOutOfRangeException` unless `index` is in 0..Count()-1.
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Detail::ThrowItemListIndex();
  }
  /// Raises `NotSupportedException` for a read-only list.
  void CheckWritable() const {
    if (readOnly_) Detail::ThrowItemListReadOnly();
  }
  /// Raises `OverflowException` when one more item would not have an `int` position.
  void CheckGrowth() const {
    if (items_->size() >= static_cast<size_type>(std::numeric_limits<int>::max())) {
      Detail::ThrowItemListTooLong();
    }
  }
  /// The position of an item just inserted at the end of a list of `before` items: the
  /// end when it is there, else its first position.
  int IndexOfAdded(const T& item, int before) const {
    if (Count() == before + 1 &&
        Detail::ItemsEqual<T>((*items_)[static_cast<size_type>(before)], item)) {
      return before;
    }
    return IndexOf(item);
  }

 private:
  static void CheckLength(size_type length) {
    if (length > static_cast<size_type>(std::numeric_limits<int>::max())) {
      Detail::ThrowItemListTooLong();
    }
  }
  static std::optional<T> TryItem(const Value& value) {
    if constexpr (std::same_as<T, Value>) {
      return value;
    } else {
      return value.TryAs<T>();
    }
  }

  std::shared_ptr<std::vector<T>> items_;
  std::uint64_t version_ = 0;
  bool readOnly_ = false;
};

}  // namespace Calvaron::Framework::ComponentModel
