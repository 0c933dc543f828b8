/// @file
/// Bases for a program's own typed collections: `CollectionBase<T>`, a list whose every
/// change passes through overridable validation, before-change and after-change points,
/// and `GenericCollectionBase<T>`, which adds typed reads to a collection of untyped
/// values (`CollectionBase<Value>`).
///
/// @code
/// class Names : public CollectionBase<std::u16string> {
///  protected:
///   void OnValidate(const std::u16string& name) override {
///     if (name.empty()) throw ArgumentException(u"A name is needed.", u"value");
///   }
///   void OnInsertComplete(int index, const std::u16string& name) override { Log(index, name); }
/// };
/// @endcode
///
/// Order of the points for each change made through the public operations:
/// - insertion: `OnValidate`, `OnInsert`, the change, `OnInsertComplete`;
/// - removal: `OnValidate`, `OnRemove`, the change, `OnRemoveComplete`;
/// - replacement: `OnValidate` (new item), `OnSet`, the change, `OnSetComplete`;
/// - clearing: `OnClear`, the change, `OnClearComplete`.
///
/// An error raised by a validation or before-change point prevents the change; one
/// raised by an after-change point undoes the change and propagates (clearing is undone
/// by putting the old items back). `InnerList()` gives derived classes the list itself,
/// whose changes pass no points. Enumerating while the collection changes raises
/// `InvalidOperationException` at the next step. Not thread-safe.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Collections {

/// A typed list with change points (see the file overview). Copies are not allowed;
/// made as a member or with `std::make_shared`.
template <class T>
class CollectionBase : public Object {
 public:
  using value_type = T;

  CollectionBase() = default;
  ~CollectionBase() override = default;

  /// The number of elements.
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  /// False.
  virtual bool IsReadOnly() const { return false; }

  /// The element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count()-1.
  const T& Item(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
  }
  /// Replaces the element at `index` through the replacement points.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count()-1; the errors of
  /// the points.
  void SetItem(int index, const T& item) {
    CheckIndex(index, Count());
    OnValidate(item);
    const std::size_t at = static_cast<std::size_t>(index);
    T old = items_[at];
    OnSet(index, old, item);
    items_[at] = item;
    ++version_;
    try {
      OnSetComplete(index, old, item);
    } catch (...) {
      items_[at] = std::move(old);
      ++version_;
      throw;
    }
  }
  /// Appends `item` through the insertion points; returns its position.
  int Add(const T& item) {
    const int index = Count();
    Insert(index, item);
    return index;
  }
  /// Inserts `item` at `index` (0..Count()) through the insertion points.
  /// @throws ArgumentOutOfRangeException ("index"); the errors of the points.
  void Insert(int index, const T& item) {
    CheckIndex(index, Count() + 1);
    OnValidate(item);
    OnInsert(index, item);
    items_.insert(items_.begin() + index, item);
    ++version_;
    try {
      OnInsertComplete(index, item);
    } catch (...) {
      items_.erase(items_.begin() + index);
      ++version_;
      throw;
    }
  }
  /// Removes the element at `index` through the removal points.
  /// @throws ArgumentOutOfRangeException ("index"); the errors of the points.
  void RemoveAt(int index) {
    CheckIndex(index, Count());
    const T item = items_[static_cast<std::size_t>(index)];
    OnValidate(item);
    OnRemove(index, item);
    items_.erase(items_.begin() + index);
    ++version_;
    try {
      OnRemoveComplete(index, item);
    } catch (...) {
      items_.insert(items_.begin() + index, item);
      ++version_;
      throw;
    }
  }
  /// Removes the first element equal to `item`; returns whether there was one.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// Removes every element through the clearing points.
  void Clear() {
    OnClear();
    std::vector<T> old;
    old.swap(items_);
    ++version_;
    try {
      OnClearComplete();
    } catch (...) {
      items_.swap(old);
      ++version_;
      throw;
    }
  }
  /// The position of the first element equal to `item` (default equality), or -1.
  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (DefaultEquals(items_[i], item)) return static_cast<int>(i);
    }
    return -1;
  }
  /// Whether an element equals `item`.
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// Copies the elements into `array` from `arrayIndex` on.
  /// @throws ArgumentOutOfRangeException ("arrayIndex"); ArgumentException ("array")
  /// when they do not fit.
  void CopyTo(std::span<T> array, int arrayIndex) const {
    Framework::Detail::CheckArrayCopy(array.size(), arrayIndex, items_.size());
    std::copy(items_.begin(), items_.end(), array.begin() + arrayIndex);
  }
  /// A new array of all elements.
  std::vector<T> ToArray() const { return items_; }

  /// `Add` for each element of `items`, in order; `items` may be this collection (its
  /// elements at the start are added).
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  void AddRange(const R& items) {
    AddRangeCore(Snapshot(items));
  }
  /// `Insert` of each element of `items` at `index`, `index` + 1, ...
  /// @throws ArgumentOutOfRangeException ("index") before any change.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  void InsertRange(int index, const R& items) {
    CheckIndex(index, Count() + 1);
    InsertRangeCore(index, Snapshot(items));
  }
  /// Removes `count` elements from `index` on, from the last to the first, each through
  /// the removal points.
  /// @throws ArgumentOutOfRangeException ("index" or "count") before any change when
  /// the range is not inside the collection.
  virtual void RemoveRange(int index, int count) {
    if (index < 0) throw ArgumentOutOfRangeException(u"index");
    if (count < 0 || std::int64_t{index} + count > Count()) {
      throw ArgumentOutOfRangeException(u"count");
    }
    for (int i = index + count - 1; i >= index; --i) RemoveAt(i);
  }
  /// Inserts `items` before the first element equal to `positionItem`, or appends them
  /// when there is none.
  void InsertBefore(const T& positionItem, std::span<const T> items) {
    const int index = IndexOf(positionItem);
    if (index < 0) {
      AddRangeCore(std::vector<T>(items.begin(), items.end()));
    } else {
      InsertRangeCore(index, std::vector<T>(items.begin(), items.end()));
    }
  }
  /// Inserts `items` after the first element equal to `positionItem`, or appends them
  /// when there is none or it is the last element.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  void InsertAfter(const T& positionItem, const R& items) {
    const int index = IndexOf(positionItem);
    if (index < 0 || index == Count() - 1) {
      AddRangeCore(Snapshot(items));
    } else {
      InsertRangeCore(index + 1, Snapshot(items));
    }
  }

  /// Iteration; a change of the collection makes the next step raise
  /// `InvalidOperationException`. Hold the collection while iterating.
  class const_iterator {
   public:
    using value_type = T;
    using reference = const T&;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    const_iterator(const CollectionBase* owner, std::size_t index)
        : owner_(owner), index_(index), version_(owner->version_) {}
    const T& operator*() const {
      Check();
      return owner_->items_[index_];
    }
    const T* operator->() const { return &**this; }
    const_iterator& operator++() {
      Check();
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.Position() == b.Position();
    }

   private:
    std::size_t Position() const noexcept {
      return owner_ == nullptr ? 0 : std::min(index_, owner_->items_.size());
    }
    void Check() const {
      if (owner_->version_ != version_) {
        throw InvalidOperationException(u"The collection was changed during the enumeration.");
      }
    }
    const CollectionBase* owner_ = nullptr;
    std::size_t index_ = 0;
    std::uint64_t version_ = 0;
  };
  using iterator = const_iterator;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, static_cast<std::size_t>(-1)); }

 protected:
  /// Called before each insertion, removal and replacement with the item concerned.
  virtual void OnValidate(const T& item) { static_cast<void>(item); }
  /// Before `item` is inserted at `index`.
  virtual void OnInsert(int index, const T& item) {
    static_cast<void>(index);
    static_cast<void>(item);
  }
  /// After `item` was inserted at `index`.
  virtual void OnInsertComplete(int index, const T& item) {
    static_cast<void>(index);
    static_cast<void>(item);
  }
  /// Before `item` is removed from `index`.
  virtual void OnRemove(int index, const T& item) {
    static_cast<void>(index);
    static_cast<void>(item);
  }
  /// After `item` was removed from `index`.
  virtual void OnRemoveComplete(int index, const T& item) {
    static_cast<void>(index);
    static_cast<void>(item);
  }
  /// Before `oldItem` at `index` is replaced by `newItem`.
  virtual void OnSet(int index, const T& oldItem, const T& newItem) {
    static_cast<void>(index);
    static_cast<void>(oldItem);
    static_cast<void>(newItem);
  }
  /// After the replacement.
  virtual void OnSetComplete(int index, const T& oldItem, const T& newItem) {
    static_cast<void>(index);
    static_cast<void>(oldItem);
    static_cast<void>(newItem);
  }
  /// Before clearing.
  virtual void OnClear() {}
  /// After clearing.
  virtual void OnClearComplete() {}

  /// `AddRange`'s work, overridable: `Add` for each item in order.
  virtual void AddRangeCore(const std::vector<T>& items) {
    for (const T& item : items) Add(item);
  }
  /// `InsertRange`'s work, overridable: `Insert` at `index` + i for item i.
  virtual void InsertRangeCore(int index, const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      Insert(static_cast<int>(index + static_cast<std::int64_t>(i)), items[i]);
    }
  }

  /// The list itself; its changes pass no points (and do not disturb iteration checks).
  std::vector<T>& InnerList() noexcept { return items_; }
  const std::vector<T>& InnerList() const noexcept { return items_; }

 private:
  static void CheckIndex(int index, int limit) {
    if (index < 0 || index >= limit) throw ArgumentOutOfRangeException(u"index");
  }
  template <class R>
  static std::vector<T> Snapshot(const R& items) {
    std::vector<T> elements;
    for (const auto& item : items) elements.push_back(item);
    return elements;
  }

  std::vector<T> items_;
  std::uint64_t version_ = 0;
};

/// A collection of untyped values with typed reads (see the file overview).
template <class T>
class GenericCollectionBase : public CollectionBase<Value> {
 public:
  /// Element `index` as a T.
  /// @throws ArgumentOutOfRangeException ("index"); InvalidCastException when the
  /// element is not a T.
  T Item(int index) const { return CollectionBase<Value>::Item(index).template As<T>(); }
  /// The position of `item`, or -1.
  int IndexOf(const T& item) const { return CollectionBase<Value>::IndexOf(Value(item)); }
  /// Element `index` as a T, or the default of T outside 0..Count()-1 or when the element
  /// is not a T.
  T TryGet(int index) const {
    if (index < 0 || index >= Count()) return T{};
    return CollectionBase<Value>::Item(index).template TryAs<T>().value_or(T{});
  }
  /// A new array of all elements as untyped values.
  std::vector<Value> ToObjectArray() const { return InnerList(); }
};

}  // namespace Calvaron::Framework::Collections
