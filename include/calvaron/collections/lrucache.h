/// @file
/// `LRUCache<TKey, TValue>`: a dictionary of bounded size that forgets its least
/// recently used entry when an insertion takes it past its capacity;
/// `IndexedLinkedList<T>`: a linked list of distinct values, each found and unlinked in
/// constant time.
///
/// @code
/// Calvaron::ObjectModel::LRUCache<std::u16string, Image> thumbnails(2);
/// thumbnails.SetItem(u"a", imageA);
/// thumbnails.SetItem(u"b", imageB);
/// thumbnails.Item(u"a");              // a use: "a" is now the most recent
/// thumbnails.SetItem(u"c", imageC);   // evicts "b"
/// @endcode
///
/// Only the indexer (`Item`, `SetItem`) and `Add` count as a use; `TryGetValue`,
/// `ContainsKey` and `Contains` do not. Enumeration, `Keys`, `Values` and `CopyTo` follow
/// the hash map's own order, not the order of use.
///
/// Both keep one chained hash table whose nodes also link the keys in order of use, so
/// every operation is constant time on average and an entry costs one allocation. Keys hash and compare by the library's default equality (`DefaultHash`,
/// `DefaultEquals`). A value leaving the cache (evicted, replaced, removed, cleared) is
/// destroyed only after the cache's bookkeeping is complete, so its destructor may use
/// the cache. Not thread-safe.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/linkedhashmap.h>
#include <calvaron/platform/exceptions.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <utility>
#include <vector>


namespace Calvaron::ObjectModel {

using Framework::ArgumentException;
using Framework::InvalidOperationException;
using Framework::KeyNotFoundException;

/// A linked list of distinct values with a hash index from value to node (see the file
/// overview). First is the oldest addition. Not copyable; not thread-safe.
template <class T>
class IndexedLinkedList {
 public:
  IndexedLinkedList() = default;

  /// Appends `value`.
  /// @throws ArgumentException ("value") when it is in the list already; nothing changes.
  void Add(const T& value) {
    if (data_.Find(value) != nullptr) {
      throw ArgumentException(u"The value is already in the list.", u"value");
    }
    data_.Append(value, Framework::Detail::NoValue{});
  }
  /// Unlinks `value` when it is in the list; otherwise nothing. Returns whether it was.
  bool Remove(const T& value) {
    auto* entry = data_.Find(value);
    if (entry == nullptr) return false;
    auto node = data_.Extract(*entry);
    return true;
  }
  /// Unlinks the first value.
  /// @throws InvalidOperationException on an empty list.
  void RemoveFirst() {
    auto* first = data_.First();
    if (first == nullptr) throw InvalidOperationException(u"The list is empty.");
    auto node = data_.Extract(*first);
  }
  /// The first value.
  /// @throws InvalidOperationException on an empty list.
  const T& First() const {
    const auto* first = data_.First();
    if (first == nullptr) throw InvalidOperationException(u"The list is empty.");
    return *first->key;
  }
  /// Whether `value` is in the list.
  bool Contains(const T& value) const { return data_.Find(value) != nullptr; }
  /// The number of values.
  int Count() const noexcept { return static_cast<int>(data_.Size()); }
  std::size_t size() const noexcept { return data_.Size(); }
  /// Empties the list.
  void Clear() noexcept { auto old = data_.TakeAll(); }
  /// The values in order, first to last.
  std::vector<T> ToArray() const {
    std::vector<T> values;
    values.reserve(data_.Size());
    for (const auto* e = data_.First(); e != nullptr; e = e->next) values.push_back(*e->key);
    return values;
  }

 private:
  Framework::Detail::LinkedHashMap<T, Framework::Detail::NoValue> data_;
};

/// A dictionary that keeps at most `Capacity()` entries, evicting the least recently
/// used one (see the file overview). Not copyable; not thread-safe.
template <class TKey, class TValue>
class LRUCache {
  using Data = Framework::Detail::LinkedHashMap<TKey, TValue>;

 public:
  using key_type = TKey;
  using mapped_type = TValue;
  using value_type = std::pair<TKey, TValue>;

  /// A cache of at most `capacity` entries. Memory grows with the entries, so a huge
  /// capacity (`INT_MAX` for "unbounded") costs nothing up front.
  /// @throws ArgumentException ("capacity") "capacity should always be bigger than 0"
  /// for `capacity` <= 0.
  explicit LRUCache(int capacity) : capacity_(capacity) {
    if (capacity <= 0) {
      throw ArgumentException(u"capacity should always be bigger than 0", u"capacity");
    }
    data_.Reserve(static_cast<std::size_t>(std::min(capacity, InitialReserve)));
  }

  /// The most entries kept after an insertion.
  int Capacity() const noexcept { return capacity_; }
  /// The number of entries.
  int Count() const noexcept { return static_cast<int>(data_.Size()); }
  std::size_t size() const noexcept { return data_.Size(); }
  bool empty() const noexcept { return data_.Size() == 0; }
  /// False.
  bool IsReadOnly() const noexcept { return false; }

  /// The value of `key`, which becomes the most recently used. The reference stays
  /// valid until the entry leaves the cache.
  /// @throws KeyNotFoundException when `key` is absent; nothing changes.
  TValue& Item(const TKey& key) {
    auto* entry = data_.Find(key);
    if (entry == nullptr) throw KeyNotFoundException(u"The key is not in the cache.");
    data_.MoveLast(*entry);
    return entry->value;
  }
  /// The indexer's read without the error: a pointer to the value of `key`, which becomes
  /// the most recently used, or null when absent (nothing changes then).
  TValue* TryItem(const TKey& key) {
    auto* entry = data_.Find(key);
    if (entry == nullptr) return nullptr;
    data_.MoveLast(*entry);
    return &entry->value;
  }
  /// Stores `value` under `key` (replacing an earlier value), makes `key` the most
  /// recently used and, when the cache now holds more than `Capacity()` entries, evicts
  /// the least recently used one. Replacing never evicts. When storing raises, the cache
  /// is unchanged.
  template <class U = TValue>
  void SetItem(const TKey& key, U&& value) {
    if (auto* entry = data_.Find(key)) {
      [[maybe_unused]] TValue old = std::exchange(entry->value, std::forward<U>(value));
      data_.MoveLast(*entry);
      return;  // `old` goes now, with the cache consistent
    }
    Insert(key, std::forward<U>(value));
  }
  /// Adds a new entry as `SetItem` does.
  /// @throws ArgumentException "An attempt was made to insert a duplicate key in the
  /// cache." when `key` is present; neither the value nor the order changes.
  template <class U = TValue>
  void Add(const TKey& key, U&& value) {
    if (data_.Find(key) != nullptr) {
      throw ArgumentException(u"An attempt was made to insert a duplicate key in the cache.",
                              u"key");
    }
    Insert(key, std::forward<U>(value));
  }
  /// `Add(pair.first, pair.second)`.
  void Add(const value_type& pair) { Add(pair.first, pair.second); }

  /// Copies the value of `key` into `value` and returns true when present; not a use.
  bool TryGetValue(const TKey& key, TValue& value) const {
    const auto* entry = data_.Find(key);
    if (entry == nullptr) return false;
    value = entry->value;
    return true;
  }
  /// A pointer to the value of `key`, or null; not a use.
  const TValue* Find(const TKey& key) const {
    const auto* entry = data_.Find(key);
    return entry == nullptr ? nullptr : &entry->value;
  }
  /// Whether `key` is present; not a use.
  bool ContainsKey(const TKey& key) const { return data_.Find(key) != nullptr; }
  /// Whether `pair.first` is present with a value equal to `pair.second`; not a use.
  bool Contains(const value_type& pair) const {
    const auto* entry = data_.Find(pair.first);
    return entry != nullptr && Framework::Collections::DefaultEquals(entry->value, pair.second);
  }
  /// Removes `key`; returns whether it was present.
  bool Remove(const TKey& key) {
    auto* entry = data_.Find(key);
    if (entry == nullptr) return false;
    auto node = data_.Extract(*entry);
    return true;
  }
  /// Removes `pair.first` only when its value equals `pair.second`; returns whether it
  /// did.
  bool Remove(const value_type& pair) {
    auto* entry = data_.Find(pair.first);
    if (entry == nullptr || !Framework::Collections::DefaultEquals(entry->value, pair.second)) {
      return false;
    }
    auto node = data_.Extract(*entry);
    return true;
  }
  /// Removes every entry.
  void Clear() { auto old = data_.TakeAll(); }

  /// The keys, in the map's order.
  std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    keys.reserve(data_.Size());
    for (const auto& entry : data_) keys.push_back(entry.keyValue);
    return keys;
  }
  /// The values, in the map's order.
  std::vector<TValue> Values() const {
    std::vector<TValue> values;
    values.reserve(data_.Size());
    for (const auto& entry : data_) values.push_back(entry.value);
    return values;
  }
  /// The keys from least to most recently used.
  std::vector<TKey> KeysByUse() const {
    std::vector<TKey> keys;
    keys.reserve(data_.Size());
    for (const auto* e = data_.First(); e != nullptr; e = e->next) keys.push_back(*e->key);
    return keys;
  }
  /// Copies the entries, in the map's order, into `array` from `arrayIndex` on.
  /// @throws ArgumentOutOfRangeException ("arrayIndex") outside the array;
  /// ArgumentException when they do not fit.
  void CopyTo(std::span<value_type> array, int arrayIndex) const {
    Framework::Detail::CheckArrayCopy(array.size(), arrayIndex, data_.Size());
    auto out = array.begin() + arrayIndex;
    for (const auto& entry : data_) *out++ = value_type(entry.keyValue, entry.value);
  }

  /// Enumeration of (key, value) references in the map's order; not a use.
  class const_iterator {
   public:
    using value_type = std::pair<TKey, TValue>;
    using reference = std::pair<const TKey&, const TValue&>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    struct Arrow {
      reference pair;
      const reference* operator->() const noexcept { return &pair; }
    };

    const_iterator() = default;
    explicit const_iterator(typename Data::const_iterator it) : it_(it) {}
    reference operator*() const { return reference(it_->keyValue, it_->value); }
    Arrow operator->() const { return Arrow{**this}; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator copy = *this;
      ++it_;
      return copy;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    typename Data::const_iterator it_;
  };
  using iterator = const_iterator;
  const_iterator begin() const { return const_iterator(data_.begin()); }
  const_iterator end() const { return const_iterator(data_.end()); }

 private:
  static constexpr int InitialReserve = 1024;

  template <class U>
  void Insert(const TKey& key, U&& value) {
    data_.Append(key, std::forward<U>(value));
    if (data_.Size() > static_cast<std::size_t>(capacity_)) {
      auto evicted = data_.Extract(*data_.First());
      // `evicted` is destroyed on return, after the cache is consistent again.
    }
  }

  Data data_;
  int capacity_;
};

}  // namespace Calvaron::ObjectModel
