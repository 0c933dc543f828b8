/// @file
/// Hashed sets: `QuickFindCollection<T>`, a map from each item to itself with
/// constant-time membership; `Set<T>`, a set of non-null items built on it; and
/// `SetSelection`, which collects the distinct results of a filter or a projection.
///
/// @code
/// Set<int> numbers(std::vector{1, 2, 2, 3});   // 1 2 3
/// numbers.Add(2);                               // still 3 items
/// auto names = SetSelection::Select(people, [](const auto& p) { return p->Name(); });
/// @endcode
///
/// The sets keep their items in the order of first insertion (an item added again keeps
/// its place), so enumeration, `ToArray` and `SetSelection` give reproducible results.
/// Items hash and compare by the library's default equality (`DefaultHash`,
/// `DefaultEquals`). Not thread-safe.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/linkedhashmap.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/exceptions.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Iterates the keys of a `LinkedHashMap` in link order.
template <class K, class V>
class LinkedKeyIterator {
 public:
  using Entry = typename LinkedHashMap<K, V>::Entry;
  using value_type = K;
  using reference = const K&;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;

  LinkedKeyIterator() = default;
  explicit LinkedKeyIterator(const Entry* entry) : entry_(entry) {}
  const K& operator*() const { return *entry_->key; }
  const K* operator->() const { return entry_->key; }
  LinkedKeyIterator& operator++() {
    entry_ = entry_->next;
    return *this;
  }
  LinkedKeyIterator operator++(int) {
    LinkedKeyIterator copy = *this;
    entry_ = entry_->next;
    return copy;
  }
  friend bool operator==(const LinkedKeyIterator&, const LinkedKeyIterator&) = default;

 private:
  const Entry* entry_ = nullptr;
};

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A hash map from each item to itself (see the file overview). Adding an item equal to
/// a stored one keeps the stored key and replaces only the value.
template <class T>
class QuickFindCollection {
 public:
  using value_type = T;
  using const_iterator = Detail::LinkedKeyIterator<T, T>;
  using iterator = const_iterator;

  /// An empty collection.
  QuickFindCollection() = default;
  /// A collection filled by `Add` for each element of `items`.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  explicit QuickFindCollection(const R& items) {
    AddRange(items);
  }
  QuickFindCollection(std::initializer_list<T> items) { AddRange(items); }
  QuickFindCollection(const QuickFindCollection& other) { AddRange(other); }
  QuickFindCollection& operator=(const QuickFindCollection& other) {
    if (this != &other) {
      QuickFindCollection copy(other);
      map_.Swap(copy.map_);
    }
    return *this;
  }

  /// Stores `item` under itself; an equal item already present keeps its key (and its
  /// place) and takes `item` as its value.
  void Add(const T& item) {
    if (auto* entry = map_.Find(item)) {
      [[maybe_unused]] T old = std::exchange(entry->value, item);
      return;
    }
    map_.Append(item, item);
  }
  /// `Add` for each element of `items`; `items` may be this collection (a snapshot is
  /// taken first).
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  void AddRange(const R& items) {
    if constexpr (std::is_base_of_v<QuickFindCollection, R>) {
      if (static_cast<const QuickFindCollection*>(&items) == this) {
        for (const T& item : Items()) Add(item);  // a snapshot: the loop changes the map
        return;
      }
    }
    for (const auto& item : items) Add(item);
  }
  /// Whether an item equal to `item` is stored.
  bool Contains(const T& item) const { return map_.Find(item) != nullptr; }
  /// `Contains(item)`.
  bool ContainsKey(const T& item) const { return Contains(item); }
  /// Whether some stored value equals `value`.
  bool ContainsValue(const T& value) const {
    for (const auto* e = map_.First(); e != nullptr; e = e->next) {
      if (DefaultEquals(e->value, value)) return true;
    }
    return false;
  }
  /// The value stored under `key`, or null when absent.
  const T* Find(const T& key) const {
    const auto* entry = map_.Find(key);
    return entry == nullptr ? nullptr : &entry->value;
  }
  /// Copies the value stored under `key` into `value`; false when absent.
  bool TryGetValue(const T& key, T& value) const {
    const T* found = Find(key);
    if (found == nullptr) return false;
    value = *found;
    return true;
  }
  /// The value stored under `key`.
  /// @throws KeyNotFoundException when absent.
  const T& Item(const T& key) const {
    const T* found = Find(key);
    if (found == nullptr) throw KeyNotFoundException(u"The item is not in the collection.");
    return *found;
  }
  /// Stores `value` under `key` (the key kept when present).
  void SetItem(const T& key, const T& value) {
    if (auto* entry = map_.Find(key)) {
      [[maybe_unused]] T old = std::exchange(entry->value, value);
      return;
    }
    map_.Append(key, value);
  }
  /// Removes `item`; returns whether it was stored.
  bool Remove(const T& item) {
    auto* entry = map_.Find(item);
    if (entry == nullptr) return false;
    auto node = map_.Extract(*entry);
    return true;
  }
  /// Removes every item.
  void Clear() { auto old = map_.TakeAll(); }
  /// The number of items.
  int Count() const noexcept { return static_cast<int>(map_.Size()); }
  std::size_t size() const noexcept { return map_.Size(); }
  bool empty() const noexcept { return map_.Size() == 0; }

  /// The keys (the distinct items, first-added instances), in insertion order.
  std::vector<T> Items() const { return std::vector<T>(begin(), end()); }
  /// The stored values, in insertion order.
  std::vector<T> Values() const {
    std::vector<T> values;
    values.reserve(map_.Size());
    for (const auto* e = map_.First(); e != nullptr; e = e->next) values.push_back(e->value);
    return values;
  }

  const_iterator begin() const noexcept { return const_iterator(map_.First()); }
  const_iterator end() const noexcept { return const_iterator(); }

 private:
  Detail::LinkedHashMap<T, T> map_;
};

/// A set of non-null items (see the file overview).
template <class T>
class Set {
 public:
  using value_type = T;
  using const_iterator = typename QuickFindCollection<T>::const_iterator;
  using iterator = const_iterator;

  /// An empty set.
  Set() = default;
  /// A set of the elements of `items`.
  /// @throws ArgumentNullException ("item") at a null element.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  explicit Set(const R& items) {
    Add(items);
  }
  Set(std::initializer_list<T> items) { Add(items); }

  /// Adds `item` (an equal item present: nothing new).
  /// @throws ArgumentNullException ("item") for a null item.
  void Add(const T& item) {
    if (Detail::IsNullElement(item)) throw ArgumentNullException(u"item");
    inner_.Add(item);
  }
  /// Adds each element of `items` in order; `items` may be this set.
  /// @throws ArgumentNullException ("item") at a null element; the elements before it
  /// stay added.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<const R>, T>
  void Add(const R& items) {
    if constexpr (std::is_base_of_v<Set, R>) {
      if (static_cast<const Set*>(&items) == this) return;  // every item is there already
    }
    for (const auto& item : items) Add(item);
  }
  /// Whether `item` is in the set.
  bool Contains(const T& item) const { return inner_.Contains(item); }
  /// Removes `item`; returns whether it was there.
  bool Remove(const T& item) { return inner_.Remove(item); }
  /// Empties the set.
  void Clear() { inner_.Clear(); }
  /// The number of items.
  int Count() const noexcept { return inner_.Count(); }
  std::size_t size() const noexcept { return inner_.size(); }
  bool empty() const noexcept { return inner_.empty(); }
  /// `Count() == 0`.
  bool IsEmpty() const noexcept { return inner_.empty(); }
  /// False.
  bool IsReadOnly() const noexcept { return false; }
  /// Copies the items, in order, into `array` from `arrayIndex` on.
  /// @throws ArgumentOutOfRangeException ("arrayIndex") outside the array;
  /// ArgumentException ("array") when they do not fit.
  void CopyTo(std::span<T> array, int arrayIndex) const {
    Framework::Detail::CheckArrayCopy(array.size(), arrayIndex, inner_.size());
    std::copy(begin(), end(), array.begin() + arrayIndex);
  }
  /// The items in order.
  std::vector<T> ToArray() const { return inner_.Items(); }

  const_iterator begin() const noexcept { return inner_.begin(); }
  const_iterator end() const noexcept { return inner_.end(); }

 private:
  QuickFindCollection<T> inner_;
};

/// Distinct results of a filter or a projection, collected into a `Set`.
class SetSelection final {
 public:
  SetSelection() = delete;

  /// The distinct non-null elements of `items` for which `predicate` is true, each first
  /// instance, in order of first occurrence.
  template <std::ranges::input_range R, class Predicate>
    requires std::same_as<std::invoke_result_t<Predicate&, std::ranges::range_reference_t<const R>>,
                          bool>
  static std::vector<std::ranges::range_value_t<const R>> Select(const R& items,
                                                                 Predicate predicate) {
    Set<std::ranges::range_value_t<const R>> selected;
    for (const auto& item : items) {
      if (!Detail::IsNullElement(item) && std::invoke(predicate, item)) selected.Add(item);
    }
    return selected.ToArray();
  }
  /// The distinct non-null results of `func` over `items`, in order of first occurrence.
  template <std::ranges::input_range R, class Func>
    requires(!std::same_as<std::invoke_result_t<Func&, std::ranges::range_reference_t<const R>>,
                           bool>)
  static auto Select(const R& items, Func func) {
    using Result = std::remove_cvref_t<std::invoke_result_t<Func&, std::ranges::range_reference_t<const R>>>;
    Set<Result> selected;
    for (const auto& item : items) {
      Result result = std::invoke(func, item);
      if (!Detail::IsNullElement(result)) selected.Add(result);
    }
    return selected.ToArray();
  }
};

}  // namespace Calvaron::Framework::Collections
