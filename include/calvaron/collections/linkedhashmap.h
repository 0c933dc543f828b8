/// @file
/// `Detail::LinkedHashMap<K, V>`: a hash map whose entries are also linked in order of
/// insertion or use; the common store of `LRUCache`, `IndexedLinkedList` and the hashed
/// sets. Not API.
#pragma once

#include <calvaron/collections/comparer.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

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

/// A chained hash table of nodes that are also linked in one list (oldest first). One
/// allocation per entry; a node never moves, so pointers to entries stay valid until the
/// entry leaves. The map's own order (`begin`/`end`) is the order of its buckets.
///
/// Failure: `Append` and `Reserve` either succeed or change nothing; the linking steps
/// after an allocation cannot fail.
template <class K, class V>
class LinkedHashMap {
 public:
  struct Entry {
    K keyValue;
    V value;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    Entry* chain = nullptr;  // next entry of the same bucket
    std::size_t hash = 0;
    const K* key = nullptr;  // &keyValue
  };
  /// Ownership of an entry taken out of the map.
  using Node = std::unique_ptr<Entry>;

  LinkedHashMap() = default;
  LinkedHashMap(LinkedHashMap&& other) noexcept { Swap(other); }
  LinkedHashMap& operator=(LinkedHashMap&& other) noexcept {
    LinkedHashMap old(std::move(other));
    Swap(old);
    return *this;
  }
  LinkedHashMap(const LinkedHashMap&) = delete;
  LinkedHashMap& operator=(const LinkedHashMap&) = delete;
  ~LinkedHashMap() {
    for (Entry* e = head_; e != nullptr;) delete std::exchange(e, e->next);
  }

  std::size_t Size() const noexcept { return size_; }
  /// Makes room for `count` entries without rehashing.
  void Reserve(std::size_t count) {
    if (count > buckets_.size()) Rehash(count);
  }

  Entry* Find(const K& key) { return const_cast<Entry*>(std::as_const(*this).Find(key)); }
  const Entry* Find(const K& key) const {
    if (size_ == 0) return nullptr;
    const std::size_t hash = DefaultKeyHash<K>{}(key);
    for (Entry* e = buckets_[Bucket(hash)]; e != nullptr; e = e->chain) {
      if (e->hash == hash && DefaultKeyEqual<K>{}(e->keyValue, key)) return e;
    }
    return nullptr;
  }
  /// The oldest entry of the list; null when empty.
  Entry* First() const noexcept { return head_; }

  /// Adds `key` (which must be absent) at the end of the list. When this raises, the map
  /// is unchanged.
  template <class U>
  Entry& Append(const K& key, U&& value) {
    if (size_ + 1 > buckets_.size()) Rehash(size_ + 1);
    const std::size_t hash = DefaultKeyHash<K>{}(key);
    auto* entry = new Entry{K(key), V(std::forward<U>(value))};
    // Only pointer updates from here on.
    entry->key = &entry->keyValue;
    entry->hash = hash;
    Entry*& bucket = buckets_[Bucket(hash)];
    entry->chain = bucket;
    bucket = entry;
    LinkLast(*entry);
    ++size_;
    return *entry;
  }

  /// Moves `entry` to the end of the list.
  void MoveLast(Entry& entry) noexcept {
    if (tail_ == &entry) return;
    Unlink(entry);
    LinkLast(entry);
  }

  /// Takes `entry` out of the map and the list; the caller destroys it (and so its
  /// value) once it is done.
  Node Extract(Entry& entry) noexcept {
    Unlink(entry);
    Entry** link = &buckets_[Bucket(entry.hash)];
    while (*link != &entry) link = &(*link)->chain;
    *link = entry.chain;
    entry.chain = nullptr;
    --size_;
    return Node(&entry);
  }

  /// Empties the map and hands the old entries to the caller, who destroys them.
  LinkedHashMap TakeAll() noexcept {
    LinkedHashMap old;
    Swap(old);
    return old;
  }

  void Swap(LinkedHashMap& other) noexcept {
    buckets_.swap(other.buckets_);
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
    std::swap(size_, other.size_);
    std::swap(shift_, other.shift_);
  }

  /// The entries in the map's own order.
  class const_iterator {
   public:
    using value_type = Entry;
    using reference = const Entry&;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    const_iterator(const std::vector<Entry*>* buckets, std::size_t bucket)
        : buckets_(buckets), bucket_(bucket) {
      SkipEmpty();
    }
    const Entry& operator*() const noexcept { return *entry_; }
    const Entry* operator->() const noexcept { return entry_; }
    const_iterator& operator++() noexcept {
      entry_ = entry_->chain;
      if (entry_ == nullptr) {
        ++bucket_;
        SkipEmpty();
      }
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.entry_ == b.entry_;
    }

   private:
    void SkipEmpty() noexcept {
      entry_ = nullptr;
      if (buckets_ == nullptr) return;
      while (bucket_ < buckets_->size() && (*buckets_)[bucket_] == nullptr) ++bucket_;
      if (bucket_ < buckets_->size()) entry_ = (*buckets_)[bucket_];
    }
    const std::vector<Entry*>* buckets_ = nullptr;
    std::size_t bucket_ = 0;
    const Entry* entry_ = nullptr;
  };
  const_iterator begin() const noexcept { return const_iterator(&buckets_, 0); }
  const_iterator end() const noexcept { return const_iterator(); }

 private:
  // Fibonacci hashing: the top bits of hash × 2^64/φ, so that keys in a regular pattern
  // (consecutive or strided integers) spread over the buckets.
  std::size_t Bucket(std::size_t hash) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 11400714819323198485ull) >>
                                    shift_);
  }
  // At least `count` buckets (a power of two, 8 or more); the new array is made before
  // anything changes.
  void Rehash(std::size_t count) {
    std::size_t size = 8;
    unsigned bits = 3;
    while (size < count) {
      size *= 2;
      ++bits;
    }
    std::vector<Entry*> buckets(size, nullptr);
    buckets_.swap(buckets);
    shift_ = 64 - bits;
    for (Entry* e = head_; e != nullptr; e = e->next) {
      Entry*& bucket = buckets_[Bucket(e->hash)];
      e->chain = bucket;
      bucket = e;
    }
  }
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

  std::vector<Entry*> buckets_;
  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
  std::size_t size_ = 0;
  unsigned shift_ = 61;
};

struct NoValue {};

}  // namespace Calvaron::Framework::Detail
