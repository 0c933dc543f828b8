/// @file
/// `FIFOQueue<T>`: a growable list used as a first-in first-out queue.
///
/// The queue is a full list (indexing, insertion, removal, counting, enumeration), with
/// index 0 as the front, plus `Push` and `Pop`. `Push` and `Pop` take the queue's own
/// lock, so several threads may push and pop at once; the list operations take no lock.
/// A client that uses them while other threads push or pop locks the queue itself, which
/// is a standard lockable:
///
/// @code
/// FIFOQueue<std::u16string> lines;
/// lines.Push(u"first");                    // any thread
/// std::u16string next = lines.Pop();       // "" once empty
///
/// {
///   std::lock_guard<FIFOQueue<std::u16string>> hold(lines);
///   lines.Insert(0, u"urgent");            // list operation under the queue's lock
/// }
/// @endcode
#pragma once

#include <calvaron/platform/exceptions.h>

#include <climits>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// A first-in first-out queue that is also a list. `Push`, `Pop` and `TryPop` are safe
/// from any thread at the same time; every other member takes no lock (see the file
/// comment). Not copyable: the lock belongs to one queue.
template <class T>
class FIFOQueue {
 public:
  using value_type = T;
  using iterator = typename std::deque<T>::iterator;
  using const_iterator = typename std::deque<T>::const_iterator;

  FIFOQueue() = default;
  FIFOQueue(const FIFOQueue&) = delete;
  FIFOQueue& operator=(const FIFOQueue&) = delete;
  virtual ~FIFOQueue() = default;

  /// Appends `item` at the end, under the queue's lock.
  /// @throws InvalidOperationException when the queue already holds `INT_MAX` elements.
  void Push(T item) {
    std::lock_guard<std::mutex> guard(mutex_);
    CheckRoom();
    items_.push_back(std::move(item));
  }
  /// Removes and returns the front element under the queue's lock; the default value of
  /// `T` (null for pointers) when the queue is empty.
  T Pop() {
    std::optional<T> item = TryPop();
    return item ? std::move(*item) : T();
  }
  /// Removes and returns the front element under the queue's lock, or nothing when the
  /// queue is empty; for element types whose default value is a valid element.
  std::optional<T> TryPop() {
    // The emptiness test is part of the locked section: reading the size while another
    // thread pushes would be a data race.
    std::lock_guard<std::mutex> guard(mutex_);
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  /// Takes the queue's lock (the one `Push` and `Pop` use), for list operations that
  /// must not interleave with them. Not re-entrant.
  void lock() { mutex_.lock(); }
  /// Takes the queue's lock if it is free.
  bool try_lock() { return mutex_.try_lock(); }
  /// Releases the queue's lock.
  void unlock() { mutex_.unlock(); }

  /// The number of elements.
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  /// The number of elements, for standard algorithms.
  std::size_t size() const noexcept { return items_.size(); }
  /// Whether the queue holds no element.
  bool empty() const noexcept { return items_.empty(); }

  /// The element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count() - 1`.
  T& operator[](int index) { return items_[Checked(index, Count())]; }
  /// The element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count() - 1`.
  const T& operator[](int index) const { return items_[Checked(index, Count())]; }
  /// The element at `index` (a copy).
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count() - 1`.
  T Item(int index) const { return (*this)[index]; }
  /// Replaces the element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count() - 1`.
  void SetItem(int index, T item) { (*this)[index] = std::move(item); }

  /// Appends `item` without taking the lock.
  /// @throws InvalidOperationException when the list already holds `INT_MAX` elements.
  void Add(T item) {
    CheckRoom();
    items_.push_back(std::move(item));
  }
  /// Inserts `item` before position `index` (`Count()` appends).
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count()`.
  void Insert(int index, T item) {
    const std::size_t at = Checked(index, Count() + 1);
    CheckRoom();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  }
  /// Removes the element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 to `Count() - 1`.
  void RemoveAt(int index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index, Count())));
  }
  /// Removes the first element equal to `item`; returns whether one was found.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// The position of the first element equal to `item`, or -1.
  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<int>(i);
    }
    return -1;
  }
  /// Whether an element equal to `item` is in the queue.
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// Removes every element.
  void Clear() noexcept { items_.clear(); }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }

 private:
  static std::size_t Checked(int index, int limit) {
    if (index < 0 || index >= limit) throw ArgumentOutOfRangeException(u"index");
    return static_cast<std::size_t>(index);
  }
  void CheckRoom() const {
    if (items_.size() >= static_cast<std::size_t>(INT_MAX)) {
      throw InvalidOperationException(u"The queue cannot hold more elements.");
    }
  }

  std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace Calvaron::Framework::ComponentModel
