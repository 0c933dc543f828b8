/// @file
/// Views that present other data as a collection without copying it: `ListPart<T>`, a
/// live window over positions of an untyped list; `ReadOnlyConvertCollection<TView, T>`
/// (namespace `Calvaron::Collections::ObjectModel`), a read-only list converting the
/// elements of an untyped list on every access; and `SmartEnumerable<T>`, which tells
/// each element of a sequence whether it is the first or the last.
///
/// @code
/// ListPart<std::u16string> middle;
/// middle.SetUnderlyingList(letters);     // a b c d e
/// middle.StartIndex = 1;
/// middle.EndIndex = 3;                    // b c d
/// middle.Item(0);                         // u"b"
///
/// for (const auto& entry : SmartEnumerables::Create(names)) {
///   out += entry.Value();
///   if (!entry.IsLast()) out += u", ";
/// }
/// @endcode
///
/// Nothing is cached: the window's bounds and list, and the converted elements, are
/// read afresh on every access, so the views follow their sources. A view changed by
/// another party during an enumeration follows the list's own count and indexer at each
/// step. The views take no locks.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace Calvaron::Framework::Detail {

/// An untyped list element as a `T` (`Value::As`).
template <class T>
T FromListValue(const Value& value) {
  if constexpr (std::same_as<T, Value>) {
    return value;
  } else {
    return value.As<T>();
  }
}

/// An input iterator yielding `owner.Item(i)` for i = 0, 1, ... while i < `owner.Count()`,
/// both re-read at every step.
template <class Owner, class T>
class IndexedViewIterator {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  IndexedViewIterator() = default;
  explicit IndexedViewIterator(const Owner* owner) : owner_(owner) {}
  T operator*() const { return owner_->Item(index_); }
  IndexedViewIterator& operator++() {
    ++index_;
    return *this;
  }
  void operator++(int) { ++index_; }
  friend bool operator==(const IndexedViewIterator& it, std::default_sentinel_t) {
    return it.owner_ == nullptr || it.index_ >= it.owner_->Count();
  }

 private:
  const Owner* owner_ = nullptr;
  int index_ = 0;
};

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A live window over positions `CurrentStartIndex()` ... `CurrentEndIndex()` of an
/// untyped list (see the file overview). Window position 0 is `CurrentStartIndex()`.
/// Elements convert to `T` with `Value::As<T>` (InvalidCastException for another type).
/// Without a list the window is empty; changes then raise NotSupportedException.
template <class T>
class ListPart : public Object {
 public:
  using value_type = T;

  /// No list, window 0 ... 0.
  ListPart() = default;

  /// First position of the window, used while `StartIndexProvider` is empty.
  int StartIndex = 0;
  /// Last position of the window (-1: the end of the list), used while
  /// `EndIndexProvider` is empty.
  int EndIndex = 0;
  /// When set, called on every access instead of `StartIndex`.
  std::function<int()> StartIndexProvider;
  /// When set, called on every access instead of `EndIndex`.
  std::function<int()> EndIndexProvider;
  /// When set, called on every access for the list instead of the internal list.
  std::function<std::shared_ptr<IList>()> ListProvider;

  /// The provider's list, or the internal list.
  std::shared_ptr<IList> UnderlyingList() const { return ListProvider ? ListProvider() : list_; }
  /// Replaces the internal list.
  void SetUnderlyingList(std::shared_ptr<IList> list) { list_ = std::move(list); }

  /// max(0, start).
  int CurrentStartIndex() const { return std::max(0, StartIndexProvider ? StartIndexProvider() : StartIndex); }
  /// The last position of the list for an end of -1, otherwise min(last, end).
  int CurrentEndIndex() const { return Window(UnderlyingList().get()).end; }
  /// The number of elements in the window.
  int Count() const { return Window(UnderlyingList().get()).count; }
  std::size_t size() const { return static_cast<std::size_t>(Count()); }
  /// Whether the window covers the whole list.
  bool IsAllRange() const {
    const auto list = UnderlyingList();
    const Bounds bounds = Window(list.get());
    return bounds.start <= 0 && bounds.end >= bounds.last;
  }
  /// Whether there is no list or the window is empty.
  bool IsEmpty() const { return Count() == 0; }
  /// The list's; true without list.
  bool IsReadOnly() const {
    const auto list = UnderlyingList();
    return list == nullptr || list->IsReadOnly();
  }

  /// The element at window position `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 ... Count()-1.
  T Item(int index) const {
    const auto list = UnderlyingList();
    const int at = ListIndex(list.get(), index, false);
    return Detail::FromListValue<T>(list->GetValue(at));
  }
  /// Replaces the element at window position `index`.
  /// @throws ArgumentOutOfRangeException ("index") outside 0 ... Count()-1; the list's
  /// errors.
  void SetItem(int index, const T& item) {
    const auto list = UnderlyingList();
    const int at = ListIndex(list.get(), index, false);
    list->SetValue(at, Value(item));
  }
  /// Inserts at window position `index` (0 ... Count()).
  /// @throws ArgumentOutOfRangeException ("index"); NotSupportedException without list.
  void Insert(int index, const T& item) {
    const auto list = Writable();
    const int at = ListIndex(list.get(), index, true);
    list->InsertValue(at, Value(item));
  }
  /// Removes the element at window position `index`.
  /// @throws ArgumentOutOfRangeException ("index"); NotSupportedException without list.
  void RemoveAt(int index) {
    const auto list = Writable();
    const int at = ListIndex(list.get(), index, false);
    list->RemoveAt(at);
  }
  /// Appends `item` to the end of the list, whatever the window.
  /// @throws NotSupportedException without list.
  void Add(const T& item) { Writable()->AddValue(Value(item)); }
  /// The window position of the first element equal to `item` inside the window, or -1.
  int IndexOf(const T& item) const {
    const auto list = UnderlyingList();
    const Bounds bounds = Window(list.get());
    const Value wanted(item);
    for (int i = bounds.start; i <= bounds.end; ++i) {
      if (list->GetValue(i) == wanted) return i - bounds.start;
    }
    return -1;
  }
  /// Whether an element of the window equals `item`.
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// Removes the first element of the window equal to `item`; false when there is none.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// Empties the window: the whole list when the window covers it, otherwise the
  /// window's positions from its end down to its start (bounds read once).
  void Clear() {
    const auto list = UnderlyingList();
    if (list == nullptr) return;
    const Bounds bounds = Window(list.get());
    if (bounds.start <= 0 && bounds.end >= bounds.last) {
      list->Clear();
      return;
    }
    for (int i = bounds.end; i >= bounds.start; --i) list->RemoveAt(i);
  }
  /// Copies the window's elements into `array` from `arrayIndex` on.
  /// @throws ArgumentOutOfRangeException ("arrayIndex"); ArgumentException ("array")
  /// when they do not fit.
  void CopyTo(std::span<T> array, int arrayIndex) const {
    const auto list = UnderlyingList();
    const Bounds bounds = Window(list.get());
    Detail::CheckArrayCopy(array.size(), arrayIndex, static_cast<std::size_t>(bounds.count));
    for (int i = 0; i < bounds.count; ++i) {
      array[static_cast<std::size_t>(arrayIndex) + static_cast<std::size_t>(i)] =
          Detail::FromListValue<T>(list->GetValue(bounds.start + i));
    }
  }

  using iterator = Detail::IndexedViewIterator<ListPart, T>;
  /// Enumeration: `Item(i)` while i < `Count()`, both re-read at each step.
  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  struct Bounds {
    int start;
    int end;
    int last;
    int count;
  };

  Bounds Window(const IList* list) const {
    const int start = CurrentStartIndex();
    if (list == nullptr) return Bounds{start, -1, -1, 0};
    const int last = list->Count() - 1;
    const int endValue = EndIndexProvider ? EndIndexProvider() : EndIndex;
    const int end = endValue == -1 ? last : std::min(last, endValue);
    const std::int64_t count = std::int64_t{end} - start + 1;
    return Bounds{start, end, last, static_cast<int>(std::max<std::int64_t>(0, count))};
  }
  int ListIndex(const IList* list, int index, bool insertion) const {
    const Bounds bounds = Window(list);
    const int limit = insertion ? bounds.count : bounds.count - 1;
    if (list == nullptr || index < 0 || index > limit) {
      throw ArgumentOutOfRangeException(u"index", u"The position is outside the window.");
    }
    return bounds.start + index;
  }
  std::shared_ptr<IList> Writable() const {
    auto list = UnderlyingList();
    if (list == nullptr) throw NotSupportedException(u"The window has no list.");
    return list;
  }

  std::shared_ptr<IList> list_;
};

/// An element of a `SmartEnumerable<T>` with its place in the sequence.
template <class T>
class SmartEntry {
 public:
  SmartEntry(T value, bool isFirst, bool isLast, int index)
      : value_(std::move(value)), isFirst_(isFirst), isLast_(isLast), index_(index) {}
  const T& Value() const noexcept { return value_; }
  bool IsFirst() const noexcept { return isFirst_; }
  bool IsLast() const noexcept { return isLast_; }
  int Index() const noexcept { return index_; }

 private:
  T value_;
  bool isFirst_;
  bool isLast_;
  int index_;
};

/// A sequence whose elements come with whether they are first and last and their
/// position. Reads one element ahead. Each `begin()` starts a new pass over the source.
template <class T>
class SmartEnumerable {
 public:
  using Entry = SmartEntry<T>;

  /// Wraps `source`.
  explicit SmartEnumerable(Sequence<T> source) : source_(std::move(source)) {}

  class iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    iterator() = default;
    explicit iterator(const Sequence<T>& source) : it_(source.begin()) {
      if (it_ == std::default_sentinel) return;
      Take(true);
    }
    iterator(iterator&&) noexcept = default;
    iterator& operator=(iterator&&) noexcept = default;

    const Entry& operator*() const { return *entry_; }
    const Entry* operator->() const { return &*entry_; }
    iterator& operator++() {
      if (entry_->IsLast()) {
        entry_.reset();
      } else {
        Take(false);
      }
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
      return !it.entry_.has_value();
    }

   private:
    void Take(bool first) {
      T current = *it_;
      ++it_;
      const bool last = it_ == std::default_sentinel;
      const int index = first ? 0 : entry_->Index() + 1;
      entry_.emplace(std::move(current), first, last, index);
    }
    typename Sequence<T>::iterator it_;
    std::optional<Entry> entry_;
  };

  iterator begin() const { return iterator(source_); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Sequence<T> source_;
};

/// Makes `SmartEnumerable`s.
class SmartEnumerables final {
 public:
  SmartEnumerables() = delete;

  /// A `SmartEnumerable` over `source` (a range, or a pointer to one; an lvalue source
  /// must outlive the result).
  /// @throws ArgumentNullException ("enumerable") for a null pointer.
  template <Detail::SequenceSource S>
  static SmartEnumerable<Detail::SourceElement<S>> Create(S&& source) {
    using E = Detail::SourceElement<S>;
    if (Detail::RangeOf(source) == nullptr) throw ArgumentNullException(u"enumerable");
    return SmartEnumerable<E>(Detail::LazySequence<E>(
        std::forward<S>(source), [](const E& element) -> std::optional<E> { return element; }));
  }
};

/// `SmartEnumerables::Create(source)`.
template <Detail::SequenceSource S>
SmartEnumerable<Detail::SourceElement<S>> AsSmartEnumerable(S&& source) {
  return SmartEnumerables::Create(std::forward<S>(source));
}

}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Collections::ObjectModel {

/// A read-only list of `T` made by converting, on every access, the elements (each a
/// `TView`) of an untyped list. Typed and untyped (`IList`) contracts; every change
/// raises NotSupportedException (the typed indexer write NotImplementedException).
/// A provider that yields no list gives an empty collection.
template <class TView, class T>
class ReadOnlyConvertCollection : public Framework::Object, public Framework::IList {
 public:
  using value_type = T;
  /// Yields the underlying list.
  using ListGetter = std::function<std::shared_ptr<Framework::IList>()>;
  /// Converts an element.
  using Converter = std::function<T(const TView&)>;

  /// Over the list that `provider` gives (an object with `TypedItem()` returning the
  /// list, such as an item provider).
  /// @throws ArgumentNullException ("list" or "converter").
  template <class Provider>
    requires requires(const Provider& p) {
      { p.TypedItem() } -> std::convertible_to<std::shared_ptr<Framework::IList>>;
    }
  ReadOnlyConvertCollection(std::shared_ptr<Provider> provider, Converter converter)
      : ReadOnlyConvertCollection(
            provider == nullptr ? ListGetter()
                                : ListGetter([provider] { return provider->TypedItem(); }),
            std::move(converter)) {}
  /// Over a fixed list.
  /// @throws ArgumentNullException ("list" or "converter").
  ReadOnlyConvertCollection(std::shared_ptr<Framework::IList> list, Converter converter)
      : ReadOnlyConvertCollection(list == nullptr ? ListGetter() : Fixed(std::move(list)),
                                  std::move(converter)) {}
  /// Over the list that `getter` yields on every access.
  /// @throws ArgumentNullException ("list" or "converter").
  ReadOnlyConvertCollection(ListGetter getter, Converter converter)
      : getter_(std::move(getter)), converter_(std::move(converter)) {
    if (!getter_) throw Framework::ArgumentNullException(u"list");
    if (!converter_) throw Framework::ArgumentNullException(u"converter");
  }

  /// The converter.
  const Converter& GetConverter() const noexcept { return converter_; }
  /// The provider's list.
  std::shared_ptr<Framework::IList> UnderlyingList() const { return getter_(); }
  /// Replaces the provider by one of the fixed `list`, when it differs.
  void SetUnderlyingList(std::shared_ptr<Framework::IList> list) {
    if (list == UnderlyingList()) return;
    getter_ = Fixed(std::move(list));
  }
  /// `Converter` applied to `viewItem` taken as a TView.
  /// @throws InvalidCastException when it is not a TView.
  T Convert(const Framework::Value& viewItem) const {
    return converter_(Framework::Detail::FromListValue<TView>(viewItem));
  }

  int Count() const override {
    const auto list = UnderlyingList();
    return list == nullptr ? 0 : list->Count();
  }
  std::size_t size() const { return static_cast<std::size_t>(Count()); }
  /// The converted element at `index`.
  /// @throws ArgumentOutOfRangeException ("index").
  T Item(int index) const {
    const auto list = UnderlyingList();
    if (list == nullptr) throw Framework::ArgumentOutOfRangeException(u"index");
    return Convert(list->GetValue(index));
  }
  /// NotImplementedException: the collection is read-only.
  void SetItem(int, const T&) {
    throw Framework::NotImplementedException(u"The converting collection is read-only.");
  }
  /// The position of the first converted element equal to `item`, or -1.
  int IndexOf(const T& item) const {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
      if (Framework::Collections::DefaultEquals(Item(i), item)) return i;
    }
    return -1;
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// Writes the converted elements into `array` from `index` on.
  void CopyTo(std::span<T> array, int index) const {
    const int count = Count();
    Framework::Detail::CheckArrayCopy(array.size(), index, static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) array[static_cast<std::size_t>(index + i)] = Item(i);
  }

  using iterator = Framework::Detail::IndexedViewIterator<ReadOnlyConvertCollection, T>;
  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Untyped contract.
  std::unique_ptr<Framework::IEnumerator> GetEnumerator() const override {
    return std::make_unique<Enumerator>(*this);
  }
  void CopyTo(std::span<Framework::Value> destination, int index) const override {
    const int count = Count();
    CheckCopyTo(destination, index, count);
    for (int i = 0; i < count; ++i) destination[static_cast<std::size_t>(index + i)] = GetValue(i);
  }
  Framework::Value GetValue(int index) const override { return Framework::Value(Item(index)); }
  void SetValue(int, const Framework::Value&) override { ReadOnly(); }
  int AddValue(const Framework::Value&) override { ReadOnly(); }
  void InsertValue(int, const Framework::Value&) override { ReadOnly(); }
  void RemoveValue(const Framework::Value&) override { ReadOnly(); }
  void RemoveAt(int) override { ReadOnly(); }
  void Clear() override { ReadOnly(); }
  bool ContainsValue(const Framework::Value& value) const override {
    return IndexOfValue(value) >= 0;
  }
  int IndexOfValue(const Framework::Value& value) const override {
    if constexpr (std::same_as<T, Framework::Value>) {
      return IndexOf(value);
    } else {
      const auto typed = value.TryAs<T>();
      if (!typed.has_value() && !value.IsEmpty()) return -1;
      return IndexOf(typed.value_or(T{}));
    }
  }
  bool IsFixedSize() const override {
    const auto list = UnderlyingList();
    return list == nullptr || list->IsFixedSize();
  }
  bool IsReadOnly() const override { return true; }

 private:
  class Enumerator final : public Framework::IEnumerator {
   public:
    explicit Enumerator(const ReadOnlyConvertCollection& owner) : owner_(owner) {}
    bool MoveNext() override {
      if (done_) return false;
      if (next_ < owner_.Count()) {
        current_ = next_++;
        return true;
      }
      done_ = true;
      return false;
    }
    Framework::Value Current() const override {
      if (current_ < 0 || done_) {
        throw Framework::InvalidOperationException(u"The enumerator is not on an element.");
      }
      return owner_.GetValue(current_);
    }
    void Reset() override {
      next_ = 0;
      current_ = -1;
      done_ = false;
    }

   private:
    const ReadOnlyConvertCollection& owner_;
    int next_ = 0;
    int current_ = -1;
    bool done_ = false;
  };

  [[noreturn]] static void ReadOnly() {
    throw Framework::NotSupportedException(u"The converting collection is read-only.");
  }
  static ListGetter Fixed(std::shared_ptr<Framework::IList> list) {
    return [list = std::move(list)] { return list; };
  }

  ListGetter getter_;
  Converter converter_;
};

}  // namespace Calvaron::Collections::ObjectModel
