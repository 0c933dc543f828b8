/// @file
/// `Detail::LinkedHashMap<K, V>`: a hash map whose entries are also linked in order of
/// insertion or use; the common store of `LRUCache`, `IndexedLinkedList` and the hashed
/// sets. Not API.
#pragma once

#include <calvaron/collections/comparer.h>

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace Calvaron::Framework::Detail {

/// Hash and equality of keys by the library's default equality.
template <class K>
struct DefaultKeyHash {
  std::size_t operator()(const K& key) const { return Collections::DefaultHash(key); }
};
template <class K>
struct DefaultKeyEqual {
  bool operator()(const K& a, const K& b) const { return Collections::DefaultEquals(a, b); }
};

/// A hash map from keys to values whose entries are also linked in a list (oldest
/// first). The links live in the map's nodes, which never move.
template <class K, class V>
class LinkedHashMap {
 public:
  struct Entry {
    V value;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    const K* key = nullptr;
  };
  using Map = std::unordered_map<K, Entry, DefaultKeyHash<K>, DefaultKeyEqual<K>>;

  LinkedHashMap() = default;
  LinkedHashMap(const LinkedHashMap&) = delete;
  LinkedHashMap& operator=(const LinkedHashMap&) = delete;

  std::size_t Size() const noexcept { return map_.size(); }
  const Map& Entries() const noexcept { return map_; }
  void Reserve(std::size_t count) { map_.reserve(count); }

  Entry* Find(const K& key) {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  const Entry* Find(const K& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  Entry* First() const noexcept { return head_; }

  /// Adds `key` at the end of the order; the map is unchanged when this raises.
  template <class U>
  Entry& Append(const K& key, U&& value) {
    auto [it, inserted] = map_.try_emplace(key, Entry{V(std::forward<U>(value))});
    static_cast<void>(inserted);
    Entry& entry = it->second;
    entry.key = &it->first;
    LinkLast(entry);  // pointer updates only: nothing can fail after the insertion
    return entry;
  }

  /// Moves `entry` to the end of the order.
  void MoveLast(Entry& entry) noexcept {
    if (tail_ == &entry) return;
    Unlink(entry);
    LinkLast(entry);
  }

  /// Unlinks `entry` and takes its node out of the map; the caller destroys the node
  /// (and so the value) once it is done.
  typename Map::node_type Extract(Entry& entry) {
    Unlink(entry);
    return map_.extract(*entry.key);
  }

  void Swap(LinkedHashMap& other) noexcept {
    map_.swap(other.map_);
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
  }

  /// Empties the structure and hands the old entries to the caller.
  Map TakeAll() noexcept {
    head_ = tail_ = nullptr;
    Map old;
    old.swap(map_);
    return old;
  }

 private:
  void LinkLast(Entry& entry) noexcept {
    entry.prev = tail_;
    entry.next = nullptr;
    if (tail_ != nullptr) {
      tail_->next = &entry;
    } else {
      head_ = &entry;
    }
    tail_ = &entry;
  }
  void Unlink(Entry& entry) noexcept {
    (entry.prev != nullptr ? entry.prev->next : head_) = entry.next;
    (entry.next != nullptr ? entry.next->prev : tail_) = entry.prev;
    entry.prev = entry.next = nullptr;
  }

  Map map_;
  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
};

struct NoValue {};

}  // namespace Calvaron::Framework::Detail
