/// @file
/// `RandomAccessQueue<T>`: a first-in first-out queue in a circular buffer that also
/// reads, writes, inserts and removes at any position and binary-searches sorted
/// contents.
///
/// Enqueueing at the back and dequeueing at the front cost constant time apart from
/// growth, which doubles the buffer. Inserting in the middle moves the elements behind
/// the position; removing from the middle moves the neighbours on whichever side lies in
/// the same contiguous block of the buffer. Slots that hold no element hold `T()`, so the
/// queue never keeps a removed element alive.
///
/// @code
/// RandomAccessQueue<std::shared_ptr<WorkItem>> pending;
/// pending.Enqueue(item);                       // at the back
/// pending.Enqueue(urgent, 0);                  // at the front
/// for (const auto& queued : pending) Show(queued);
/// auto next = pending.Dequeue();
/// @endcode
///
/// Enumeration (range-for, the iterators, `GetEnumerator()`) reads through the indexer
/// and raises `InvalidOperationException` ("Collection was modified after the enumerator
/// was created") when the contents or order changed since it started. The queue is not
/// thread-safe: callers lock around it, for instance with `SyncRoot()`. `T` must be
/// default-constructible with non-throwing moves.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <climits>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework::Detail {

[[noreturn]] CALVARON_API void ThrowQueueIndex();
[[noreturn]] CALVARON_API void ThrowQueueEmpty();
[[noreturn]] CALVARON_API void ThrowQueueModified();
[[noreturn]] CALVARON_API void ThrowQueueNoElement();
[[noreturn]] CALVARON_API void ThrowQueueFull();
[[noreturn]] CALVARON_API void ThrowQueueNotComparable();
[[noreturn]] CALVARON_API void ThrowQueueCopyIndex();
[[noreturn]] CALVARON_API void ThrowQueueCopySpace();
[[noreturn]] CALVARON_API void ThrowQueueReset();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A FIFO queue with random access (see the file overview). Copying makes an independent
/// queue sharing nothing but the elements' own sharing (`std::shared_ptr` elements point
/// to the same objects), with its own version and sync object.
template <class T>
class RandomAccessQueue final {
  static_assert(std::is_default_constructible_v<T> && std::is_nothrow_move_constructible_v<T> &&
                    std::is_nothrow_move_assignable_v<T>,
                "RandomAccessQueue needs a default-constructible T with non-throwing moves");

 public:
  class const_iterator;
  class Enumerator;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;
  using iterator = const_iterator;

  /// The initial and smallest capacity.
  static constexpr int DefaultCapacity = 16;

  /// An empty queue of capacity 16.
  RandomAccessQueue() : RandomAccessQueue(DefaultCapacity) {}
  /// An empty queue of capacity max(`capacity`, 16); a smaller or negative value is not
  /// an error.
  explicit RandomAccessQueue(int capacity)
      : capacity_(std::max(capacity, DefaultCapacity)),
        buffer_(std::make_unique<T[]>(static_cast<std::size_t>(capacity_))) {}

  RandomAccessQueue(const RandomAccessQueue& other)
      : capacity_(other.capacity_),
        start_(other.start_),
        count_(other.count_),
        buffer_(std::make_unique<T[]>(static_cast<std::size_t>(other.capacity_))) {
    std::copy(other.buffer_.get(), other.buffer_.get() + capacity_, buffer_.get());
  }
  /// Takes the contents of `other`, which is left empty (with capacity 0 until it grows
  /// again).
  RandomAccessQueue(RandomAccessQueue&& other) noexcept
      : capacity_(std::exchange(other.capacity_, 0)),
        start_(std::exchange(other.start_, 0)),
        count_(std::exchange(other.count_, 0)),
        buffer_(std::move(other.buffer_)) {
    ++other.version_;
  }
  RandomAccessQueue& operator=(const RandomAccessQueue& other) {
    if (this != &other) *this = RandomAccessQueue(other);
    return *this;
  }
  RandomAccessQueue& operator=(RandomAccessQueue&& other) noexcept {
    if (this != &other) {
      capacity_ = std::exchange(other.capacity_, 0);
      start_ = std::exchange(other.start_, 0);
      count_ = std::exchange(other.count_, 0);
      buffer_ = std::move(other.buffer_);
      ++version_;
      ++other.version_;
    }
    return *this;
  }
  ~RandomAccessQueue() = default;

  /// The number of elements.
  int Count() const noexcept { return count_; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(count_); }
  bool empty() const noexcept { return count_ == 0; }
  /// The length of the buffer.
  int Capacity() const noexcept { return capacity_; }
  /// False: the queue can be changed.
  bool IsReadOnly() const noexcept { return false; }
  /// False: the queue takes no lock itself.
  bool IsSynchronized() const noexcept { return false; }
  /// A mutex of this queue's own for callers that lock around it; copies get their own.
  std::mutex& SyncRoot() const noexcept { return syncRoot_; }

  /// The element at logical position `index` (0 = front).
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count()-1.
  const T& operator[](int index) const {
    CheckIndex(index);
    return buffer_[Physical(index)];
  }
  /// As `operator[]`.
  const T& Item(int index) const { return (*this)[index]; }
  /// Replaces the element at `index`; a change for enumerators.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count()-1.
  void SetItem(int index, T value) {
    CheckIndex(index);
    buffer_[Physical(index)] = std::move(value);
    ++version_;
  }

  /// Appends `value` at the back.
  void Enqueue(T value) {
    if (count_ < capacity_) {
      buffer_[Physical(count_)] = std::move(value);
      ++count_;
      ++version_;
    } else {
      Grow(std::move(value), count_);
    }
  }
  /// Inserts `value` so that it ends up at logical position `index`; the elements from
  /// `index` on move one place toward the back.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count(); the queue is
  /// unchanged.
  void Enqueue(T value, int index) {
    if (index < 0 || index > count_) Detail::ThrowQueueIndex();
    if (count_ == capacity_) {
      Grow(std::move(value), index);
      return;
    }
    ++count_;
    // Shift the tail one place back, walking both cursors down with wrap-around.
    std::size_t to = Physical(count_ - 1);
    for (int k = count_ - 1; k > index; --k) {
      const std::size_t from = to == 0 ? static_cast<std::size_t>(capacity_) - 1 : to - 1;
      buffer_[to] = std::move(buffer_[from]);
      to = from;
    }
    buffer_[to] = std::move(value);
    ++version_;
  }
  /// `Enqueue(item)`.
  void Add(T item) { Enqueue(std::move(item)); }

  /// Removes and returns the front element.
  /// @throws InvalidOperationException ("Dequeue called on an empty queue.") when empty;
  /// the queue is unchanged.
  T Dequeue() {
    if (count_ == 0) Detail::ThrowQueueEmpty();
    T result = std::exchange(buffer_[static_cast<std::size_t>(start_)], T());
    start_ = start_ + 1 == capacity_ ? 0 : start_ + 1;
    --count_;
    ++version_;
    return result;
  }
  /// Removes and returns the element at `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0..Count()-1.
  T RemoveAt(int index) {
    CheckIndex(index);
    if (index == 0) return Dequeue();
    T* const buffer = buffer_.get();
    const std::size_t at = Physical(index);
    T result = std::exchange(buffer[at], T());
    if (index != count_ - 1) {
      if (index >= capacity_ - start_) {
        // The element lies in the wrapped part: close the gap from behind.
        const std::size_t last = Physical(count_ - 1);
        std::move(buffer + at + 1, buffer + last + 1, buffer + at);
        buffer[last] = T();
      } else {
        // The elements before it are contiguous from start: close the gap from the front.
        std::move_backward(buffer + start_, buffer + at, buffer + at + 1);
        buffer[start_] = T();
        start_ = start_ + 1 == capacity_ ? 0 : start_ + 1;
      }
    }
    --count_;
    ++version_;
    return result;
  }
  /// Removes the first element equal to `item` (the default equality: null matches
  /// null, objects by `Object::Equals`); false when there is none.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// Whether an element equals `item` (as `Remove` matches).
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// Removes every element; a change for enumerators even when empty.
  void Clear() noexcept {
    for (int k = 0; k < count_; ++k) buffer_[Physical(k)] = T();
    start_ = 0;
    count_ = 0;
    ++version_;
  }
  /// Resizes the buffer to max(Count(), 16) unless it has that size already; not a change
  /// for enumerators.
  void TrimToSize() {
    const int target = std::max(count_, DefaultCapacity);
    if (target != capacity_) Reallocate(target);
  }

  /// Searches sorted contents by the natural ordering of `T` (the default ordering;
  /// absent values sort first): the position of an element equal to `obj`, or the
  /// bitwise complement of the insertion point. A null `obj` gives 0 when the front
  /// element is null, else -1.
  /// @throws ArgumentException ("obj does not implement IComparable") for an object
  /// without `IComparable`.
  int BinarySearch(const T& obj) const {
    if constexpr (Detail::IsNullableValue<T>) {
      if (Detail::IsNullValue(obj)) {
        return count_ > 0 && Detail::IsNullValue(buffer_[static_cast<std::size_t>(start_)]) ? 0
                                                                                            : -1;
      }
    }
    if constexpr (Detail::SharedObjectPointer<T>) {
      const auto* comparable = dynamic_cast<const IComparable*>(obj.get());
      if (comparable == nullptr) Detail::ThrowQueueNotComparable();
      return Search([&](const T& element) {
        return element == nullptr ? 1 : comparable->CompareTo(Value(element));
      });
    } else {
      return Search([&](const T& element) { return DefaultCompare(obj, element); });
    }
  }
  /// Searches with `comparer`, called as Compare(obj, element). When several elements
  /// equal `obj`, any of their positions may be returned. An empty queue gives -1.
  /// @throws ArgumentNullException ("comparer") for a null comparer.
  int BinarySearch(const T& obj, const std::shared_ptr<const IComparer<T>>& comparer) const {
    ArgumentChecks::ThrowIfNull(comparer, u"comparer");
    return Search([&](const T& element) { return comparer->Compare(obj, element); });
  }
  /// Searches with a comparison function called as comparison(obj, element).
  /// @throws ArgumentNullException ("comparison") for an empty function.
  template <class F>
    requires std::invocable<F&, const T&, const T&>
  int BinarySearch(const T& obj, F comparison) const {
    ArgumentChecks::ThrowIfNull(comparison, u"comparison");
    return Search([&](const T& element) { return static_cast<int>(comparison(obj, element)); });
  }

  /// Copies the elements, front first, into `dest` from `index` on.
  /// @throws ArgumentOutOfRangeException ("index") for a negative index;
  /// ArgumentException ("Not enough space in array for contents of queue") when they do
  /// not fit.
  void CopyTo(std::span<T> dest, int index) const {
    if (index < 0) Detail::ThrowQueueCopyIndex();
    if (static_cast<std::size_t>(index) > dest.size() ||
        dest.size() - static_cast<std::size_t>(index) < static_cast<std::size_t>(count_)) {
      Detail::ThrowQueueCopySpace();
    }
    for (int k = 0; k < count_; ++k) {
      dest[static_cast<std::size_t>(index) + static_cast<std::size_t>(k)] = buffer_[Physical(k)];
    }
  }

  /// A copy with the same buffer layout, its own version and sync object.
  RandomAccessQueue Clone() const { return *this; }

  /// An iterator at the front; it raises the modification error when used after the
  /// queue changed.
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  /// The position after the back.
  const_iterator end() const noexcept { return const_iterator(this, count_); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  /// An enumerator in the style of the library's collections (see `Enumerator`).
  Enumerator GetEnumerator() const noexcept { return Enumerator(this); }

  /// A random-access iterator that reads through the queue's positions. Moving or
  /// reading it after the queue changed raises `InvalidOperationException`; so does
  /// reading outside the elements.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() noexcept = default;

    reference operator*() const {
      Check();
      if (position_ < 0 || position_ >= queue_->count_) Detail::ThrowQueueNoElement();
      return queue_->buffer_[queue_->Physical(static_cast<int>(position_))];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type offset) const { return *(*this + offset); }

    const_iterator& operator++() {
      Check();
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() {
      Check();
      --position_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --*this;
      return old;
    }
    const_iterator& operator+=(difference_type offset) {
      Check();
      position_ += offset;
      return *this;
    }
    const_iterator& operator-=(difference_type offset) { return *this += -offset; }
    friend const_iterator operator+(const_iterator it, difference_type offset) {
      return it += offset;
    }
    friend const_iterator operator+(difference_type offset, const_iterator it) {
      return it += offset;
    }
    friend const_iterator operator-(const_iterator it, difference_type offset) {
      return it -= offset;
    }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) noexcept {
      return a.position_ - b.position_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.position_ == b.position_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept {
      return a.position_ <=> b.position_;
    }

   private:
    friend class RandomAccessQueue;
    const_iterator(const RandomAccessQueue* queue, int position) noexcept
        : queue_(queue), position_(position), version_(queue->version_) {}
    void Check() const {
      if (queue_->version_ != version_) Detail::ThrowQueueModified();
    }

    const RandomAccessQueue* queue_ = nullptr;
    difference_type position_ = 0;
    std::uint32_t version_ = 0;
  };

  /// Enumerates front to back: the first `MoveNext()` records the queue's version and
  /// moves to the front element; every later one first raises
  /// `InvalidOperationException` if the queue changed since. It must not outlive the
  /// queue.
  class Enumerator {
   public:
    /// Moves to the next element; false at the end.
    /// @throws InvalidOperationException when the queue changed since the first call.
    bool MoveNext() {
      if (!started_) {
        started_ = true;
        version_ = queue_->version_;
      } else {
        if (queue_->version_ != version_) Detail::ThrowQueueModified();
        if (position_ < queue_->count_) ++position_;
      }
      return position_ < queue_->count_;
    }
    /// The current element.
    /// @throws InvalidOperationException before the first `MoveNext()` or after the end.
    const T& Current() const {
      if (!started_ || position_ >= queue_->count_) Detail::ThrowQueueNoElement();
      return (*queue_)[position_];
    }
    /// Not supported.
    /// @throws NotSupportedException always.
    [[noreturn]] void Reset() { Detail::ThrowQueueReset(); }

   private:
    friend class RandomAccessQueue;
    explicit Enumerator(const RandomAccessQueue* queue) noexcept : queue_(queue) {}

    const RandomAccessQueue* queue_;
    int position_ = 0;
    std::uint32_t version_ = 0;
    bool started_ = false;
  };

 private:
  // Physical slot of logical position `index` (0 <= index < capacity), without the
  // overflow that start + index could reach near INT_MAX.
  std::size_t Physical(int index) const noexcept {
    return static_cast<std::size_t>(index < capacity_ - start_ ? start_ + index
                                                               : index - (capacity_ - start_));
  }
  void CheckIndex(int index) const {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(count_)) Detail::ThrowQueueIndex();
  }
  int IndexOf(const T& item) const {
    for (int k = 0; k < count_; ++k) {
      if (DefaultEquals(buffer_[Physical(k)], item)) return k;
    }
    return -1;
  }
  template <class F>
  int Search(F compareWith) const {
    int lo = 0;
    int hi = count_ - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int c = compareWith(buffer_[Physical(mid)]);
      if (c == 0) return mid;
      if (c < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return ~lo;
  }
  // A full buffer: a new one of twice the count with `value` placed at `index` during
  // the copy.
  void Grow(T value, int index) {
    if (count_ == INT_MAX) Detail::ThrowQueueFull();
    const int target =
        count_ == 0 ? DefaultCapacity : (count_ > INT_MAX / 2 ? INT_MAX : count_ * 2);
    auto fresh = std::make_unique<T[]>(static_cast<std::size_t>(target));
    for (int k = 0; k < index; ++k) {
      fresh[static_cast<std::size_t>(k)] = std::move(buffer_[Physical(k)]);
    }
    fresh[static_cast<std::size_t>(index)] = std::move(value);
    for (int k = index; k < count_; ++k) {
      fresh[static_cast<std::size_t>(k) + 1] = std::move(buffer_[Physical(k)]);
    }
    buffer_ = std::move(fresh);
    capacity_ = target;
    start_ = 0;
    ++count_;
    ++version_;
  }
  void Reallocate(int target) {
    auto fresh = std::make_unique<T[]>(static_cast<std::size_t>(target));
    for (int k = 0; k < count_; ++k) {
      fresh[static_cast<std::size_t>(k)] = std::move(buffer_[Physical(k)]);
    }
    buffer_ = std::move(fresh);
    capacity_ = target;
    start_ = 0;
  }

  int capacity_;
  int start_ = 0;
  int count_ = 0;
  std::uint32_t version_ = 0;  // wraps around; only compared for equality
  std::unique_ptr<T[]> buffer_;
  mutable std::mutex syncRoot_;
};

}  // namespace Calvaron::Framework::Collections
