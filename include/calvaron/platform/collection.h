/// @file
/// Untyped views of collections: `IEnumerable`, `ICollection`, `IList` over `Value`.
///
/// The library's lists are templates over their item type. Code that does not know the
/// item type (tree models, list views, member access by name, XML lists) works with
/// them through these interfaces, which the lists implement themselves, so the object
/// seen untyped is the list itself and identity holds:
///
/// @code
/// void Dump(const IEnumerable& items) {
///   for (const Value& item : items) std::cout << ToUtf8(item.ToString()) << '\n';
/// }
/// if (auto list = std::dynamic_pointer_cast<IList>(someObject)) {
///   list->AddValue(Value(std::make_shared<Person>()));
///   Value first = list->GetValue(0);
/// }
/// @endcode
///
/// The members that take or give a `Value` carry a `Value` suffix (`GetValue`,
/// `AddValue`, `IndexOfValue`, ...). A typed list has its own `Add(const T&)`,
/// `IndexOf(const T&)` and so on; since `Value` converts from anything, equal names
/// would make calls such as `list.Add(derivedPointer)` or `list.Add(nullptr)`
/// ambiguous.
///
/// Rules for implementers (the typed list with item type `T`):
/// - Reading converts an item to `Value` as `Value(item)` does; an absent item (a null
///   `std::shared_ptr`, an empty `std::optional`) gives the empty `Value`.
/// - Writing (`SetValue`, `AddValue`, `InsertValue`) converts with `Value::As<T>()`. A value
///   of another type raises `ArgumentException` (parameter "value") whose inner error is
///   the `InvalidCastException` of the conversion; the empty `Value` stands for the absent
///   item and raises `ArgumentNullException` when `T` has no absent state. Nothing
///   changes before the check.
/// - Looking up (`ContainsValue`, `IndexOfValue`, `RemoveValue`) with a value that does
///   not convert to `T` finds nothing (false, -1, no change) and raises nothing.
/// - Positions are checked before any effect: `ArgumentOutOfRangeException` (parameter
///   "index") outside 0..Count()-1 (0..Count() for `InsertValue`).
/// - A read-only list raises `NotSupportedException` for every change; a fixed-size list
///   for every change of its length (`AddValue`, `InsertValue`, `RemoveValue`, `RemoveAt`,
///   `Clear`) but not for `SetValue`.
/// - Changes made through these members announce themselves exactly as the typed
///   members do (list-changed events, history records).
///
/// Enumeration is single-threaded like the lists themselves. An enumerator may raise
/// `InvalidOperationException` from `MoveNext` when its collection changed after it was
/// made.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

namespace Calvaron::Framework {

/// A position in a sequence of `Value`s, before the first element at first.
class CALVARON_API IEnumerator {
 public:
  virtual ~IEnumerator();

  /// Moves to the next element; false once the end is passed (and on every later call).
  /// @throws InvalidOperationException when the collection changed since the enumerator
  /// was made (implementations that detect it say so).
  virtual bool MoveNext() = 0;
  /// The element at the current position.
  /// @throws InvalidOperationException before the first `MoveNext` and after the end.
  virtual Value Current() const = 0;
  /// Moves back to before the first element.
  /// @throws NotSupportedException where the sequence cannot be read twice.
  virtual void Reset() = 0;

 protected:
  IEnumerator() = default;
  IEnumerator(const IEnumerator&) = default;
  IEnumerator& operator=(const IEnumerator&) = default;
};

/// An input iterator over an `IEnumerator`, for range-for and `<ranges>`: ends at
/// `std::default_sentinel`. Move-only; dereferencing gives the current `Value` by value.
class EnumeratorIterator {
 public:
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::input_iterator_tag;

  /// The end position.
  EnumeratorIterator() noexcept = default;
  /// Takes `enumerator` (null means empty) and moves it to the first element.
  explicit EnumeratorIterator(std::unique_ptr<IEnumerator> enumerator)
      : enumerator_(std::move(enumerator)) {
    Advance();
  }
  EnumeratorIterator(EnumeratorIterator&&) noexcept = default;
  EnumeratorIterator& operator=(EnumeratorIterator&&) noexcept = default;
  EnumeratorIterator(const EnumeratorIterator&) = delete;
  EnumeratorIterator& operator=(const EnumeratorIterator&) = delete;
  ~EnumeratorIterator() = default;

  Value operator*() const { return enumerator_->Current(); }
  EnumeratorIterator& operator++() {
    Advance();
    return *this;
  }
  void operator++(int) { Advance(); }
  friend bool operator==(const EnumeratorIterator& it, std::default_sentinel_t) noexcept {
    return it.enumerator_ == nullptr;
  }

 private:
  void Advance() {
    if (enumerator_ != nullptr && !enumerator_->MoveNext()) enumerator_.reset();
  }

  std::unique_ptr<IEnumerator> enumerator_;
};

/// A sequence of `Value`s that can be enumerated.
class CALVARON_API IEnumerable {
 public:
  virtual ~IEnumerable();

  /// A new enumerator over the current elements; the caller owns it. It must not
  /// outlive the collection.
  virtual std::unique_ptr<IEnumerator> GetEnumerator() const = 0;

  /// Range-for over the elements as `Value`s (a typed collection's own `begin` hides
  /// this one when the static type is the typed collection).
  EnumeratorIterator begin() const { return EnumeratorIterator(GetEnumerator()); }
  std::default_sentinel_t end() const noexcept { return {}; }

 protected:
  IEnumerable() = default;
  IEnumerable(const IEnumerable&) = default;
  IEnumerable& operator=(const IEnumerable&) = default;
};

/// A finite collection of `Value`s with a count.
class CALVARON_API ICollection : public IEnumerable {
 public:
  ~ICollection() override;

  /// The number of elements.
  virtual int Count() const = 0;
  /// Copies the elements in enumeration order into `destination`, starting at
  /// `index`. Implementations call `CheckCopyTo` first.
  /// @throws ArgumentOutOfRangeException when `index` is negative or past the end of
  /// `destination`.
  /// @throws ArgumentException when the elements do not fit after `index`.
  virtual void CopyTo(std::span<Value> destination, int index) const = 0;

 protected:
  ICollection() = default;
  ICollection(const ICollection&) = default;
  ICollection& operator=(const ICollection&) = default;

  /// Checks the arguments of `CopyTo` for a collection of `count` elements, raising the
  /// errors that `CopyTo` documents.
  static void CheckCopyTo(std::span<const Value> destination, int index, int count);
};

/// A collection of `Value`s with positions; see the file overview for the conversion
/// rules, the errors and read-only and fixed-size lists.
class CALVARON_API IList : public ICollection {
 public:
  ~IList() override;

  /// The element at `index`.
  /// @throws ArgumentOutOfRangeException outside 0..Count()-1.
  virtual Value GetValue(int index) const = 0;
  /// Replaces the element at `index`.
  /// @throws ArgumentOutOfRangeException, ArgumentException, ArgumentNullException,
  /// NotSupportedException (read-only).
  virtual void SetValue(int index, const Value& value) = 0;
  /// Appends `value`; returns its position, or -1 when the list declined it (a list
  /// that refuses duplicates says so).
  /// @throws ArgumentException, ArgumentNullException, NotSupportedException.
  virtual int AddValue(const Value& value) = 0;
  /// Inserts `value` at `index` (0..Count()).
  /// @throws ArgumentOutOfRangeException, ArgumentException, ArgumentNullException,
  /// NotSupportedException.
  virtual void InsertValue(int index, const Value& value) = 0;
  /// Removes the first element equal to `value`; does nothing when there is none.
  /// @throws NotSupportedException for a read-only or fixed-size list.
  virtual void RemoveValue(const Value& value) = 0;
  /// Removes the element at `index`.
  /// @throws ArgumentOutOfRangeException, NotSupportedException.
  virtual void RemoveAt(int index) = 0;
  /// Removes every element.
  /// @throws NotSupportedException for a read-only or fixed-size list.
  virtual void Clear() = 0;
  /// Whether an element equals `value` (the item type's equality).
  virtual bool ContainsValue(const Value& value) const = 0;
  /// The position of the first element equal to `value`, or -1.
  virtual int IndexOfValue(const Value& value) const = 0;
  /// Whether the length cannot change.
  virtual bool IsFixedSize() const = 0;
  /// Whether no change at all is allowed.
  virtual bool IsReadOnly() const = 0;

 protected:
  IList() = default;
  IList(const IList&) = default;
  IList& operator=(const IList&) = default;
};

}  // namespace Calvaron::Framework
