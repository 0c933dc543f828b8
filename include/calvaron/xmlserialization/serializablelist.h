/// @file
/// `SerializableList<T>`: an ordered list that carries its own XML form.
///
/// The list writes each item as the element the XML object serializer writes for the
/// item's run-time type. An item whose type is not exactly `T` and is not registered in
/// `XmlTypeRegistry` is wrapped in an `Item` element whose `type` attribute holds the
/// qualified name of its type, so it reads back as that type:
///
/// @code
/// auto shapes = std::make_shared<SerializableList<std::shared_ptr<Shape>>>();
/// shapes->Add(std::make_shared<Shape>());
/// shapes->Add(std::make_shared<Circle>());        // Circle derives from Shape
/// // <Shapes><Shape>...</Shape><Item type="MyApp.Circle,
/// MyApp"><Circle>...</Circle></Item></Shapes>
/// XmlTypeRegistry::Default()->Register(TypeOf<Circle>());
/// // now: <Shapes><Shape>...</Shape><Circle>...</Circle></Shapes>
/// @endcode
///
/// Reading accepts only types that are `T` or derive from it: an element or wrapper that
/// names any other type, or a type the catalogue does not know, is skipped with its
/// content. A null item is written as `T`'s element with `xsi:nil="true"` and reads back
/// as null.
///
/// The list is also an untyped `IList` over `Value`, so views and the serializer see it
/// without knowing `T`. Positions are checked (`ArgumentOutOfRangeException`). Not
/// thread-safe: one thread at a time.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/vectorenumerator.h>
#include <calvaron/platform/xml.h>
#include <calvaron/platform/xmlserializer.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// Writes the items of `items` (seen untyped) in the list form; `itemType` is `T`.
CALVARON_API void WriteListXml(XmlWriter& writer, const IList& items, const Type& itemType,
                               bool detailedNamespace);
/// Reads the list element the reader stands on, appending each item read with `add`.
CALVARON_API void ReadListXml(XmlReader& reader, const Type& itemType,
                              const std::function<void(const Value&)>& add);
/// Writes one item with the serializer of its run-time type and the standard namespace
/// declarations.
CALVARON_API void SerializeListItem(XmlWriter& writer, const Value& item, const Type& itemType);

/// Raises the `ArgumentOutOfRangeException` of a position outside a list.
[[noreturn]] CALVARON_API void ThrowSerializableListIndex(std::u16string_view paramName = u"index");
/// Raises the `ArgumentException` of an index and count that do not fit a list.
[[noreturn]] CALVARON_API void ThrowSerializableListRange();
/// Raises the `OverflowException` of a list that would grow past `int` positions.
[[noreturn]] CALVARON_API void ThrowSerializableListTooLong();
/// Raises the `ArgumentException` of an untyped write of another type.
[[noreturn]] CALVARON_API void ThrowSerializableListValueType(std::exception_ptr inner);

template <class T>
struct IsWeakPtr : std::false_type {};
template <class T>
struct IsWeakPtr<std::weak_ptr<T>> : std::true_type {};

/// The equality of list items: `DefaultEquals` where the item type has one; weak
/// references compare by the object they refer to (also once it is gone); items without
/// any equality are never equal.
template <class T>
bool ListItemsEqual(const T& a, const T& b) {
  if constexpr (IsWeakPtr<T>::value) {
    return !a.owner_before(b) && !b.owner_before(a);
  } else if constexpr (std::same_as<T, Value> || IsOptional<T>::value || SharedObjectDerived<T> ||
                       HasEquality<T>) {
    return Collections::DefaultEquals(a, b);
  } else {
    (void)a;
    (void)b;
    return false;
  }
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::XmlSerialization {

/// An ordered, growable list of `T` with an XML form (see the file overview). Made with
/// `std::make_shared`; not copyable. `T` is an object pointer (`std::shared_ptr<U>`), a
/// value type of the catalogue (numbers, text, dates, ...) or any copyable type; the XML
/// form needs the items' types to have one.
template <class T>
class SerializableList : public Object, public IXmlSerializable, public IList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  /// The name of the wrapper element of items whose type the element name alone would
  /// not identify.
  static constexpr std::u16string_view ItemTag = u"Item";

  /// When true, each item element carries the serializer's standard namespace
  /// declarations (xsi and xsd); when false (the default), none.
  bool EnabledDetailedNamespace = false;

  /// An empty list.
  SerializableList() = default;
  /// A list holding `items`. @throws OverflowException past `int` positions.
  explicit SerializableList(std::vector<T> items) : items_(std::move(items)) {
    CheckLength(items_.size());
  }
  SerializableList(std::initializer_list<T> items) : SerializableList(std::vector<T>(items)) {}
  ~SerializableList() override = default;

  const Type& GetType() const override { return TypeOf<SerializableList>(); }

  // ---- Size and access ---------------------------------------------------------------

  /// The number of items.
  int Count() const override { return static_cast<int>(items_.size()); }
  size_type size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  /// The item at `index`. @throws ArgumentOutOfRangeException outside 0..Count()-1.
  T& operator[](int index) {
    CheckIndex(index);
    return items_[static_cast<size_type>(index)];
  }
  const T& operator[](int index) const {
    CheckIndex(index);
    return items_[static_cast<size_type>(index)];
  }
  /// The item at `index` (a copy). @throws ArgumentOutOfRangeException.
  T Item(int index) const { return (*this)[index]; }
  /// Replaces the item at `index`. @throws ArgumentOutOfRangeException.
  void SetItem(int index, T item) {
    CheckIndex(index);
    items_[static_cast<size_type>(index)] = std::move(item);
    ++version_;
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }

  // ---- Changes -----------------------------------------------------------------------

  /// Appends `item`. @throws OverflowException past `int` positions.
  void Add(T item) {
    CheckGrowth(1);
    items_.push_back(std::move(item));
    ++version_;
  }
  /// Appends `items` in order.
  void AddRange(const std::vector<T>& items) { InsertRange(Count(), items); }
  /// Appends the items of any range whose elements convert to `T`.
  template <std::ranges::input_range R>
  requires(std::convertible_to<std::ranges::range_reference_t<R>, T> &&
           !std::same_as<std::remove_cvref_t<R>, std::vector<T>>) void AddRange(R&& items) {
    std::vector<T> copied;
    for (auto&& item : items) copied.push_back(T(item));
    InsertRange(Count(), copied);
  }
  /// Inserts `item` at `index` (0..Count()). @throws ArgumentOutOfRangeException.
  void Insert(int index, T item) {
    if (index < 0 || index > Count()) Detail::ThrowSerializableListIndex();
    CheckGrowth(1);
    items_.insert(items_.begin() + index, std::move(item));
    ++version_;
  }
  /// Inserts `items` at `index` (0..Count()), keeping their order.
  /// @throws ArgumentOutOfRangeException; OverflowException past `int` positions.
  void InsertRange(int index, const std::vector<T>& items) {
    if (index < 0 || index > Count()) Detail::ThrowSerializableListIndex();
    CheckGrowth(items.size());
    if (&items == &items_) {
      const std::vector<T> copy(items);
      items_.insert(items_.begin() + index, copy.begin(), copy.end());
    } else {
      items_.insert(items_.begin() + index, items.begin(), items.end());
    }
    ++version_;
  }
  /// Removes the first item equal to `item`; false when there is none.
  bool Remove(const T& item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// Removes the item at `index`. @throws ArgumentOutOfRangeException.
  void RemoveAt(int index) override {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    ++version_;
  }
  /// Removes `count` items from `index`.
  /// @throws ArgumentOutOfRangeException for a negative index or count; ArgumentException
  /// when they do not fit the list.
  void RemoveRange(int index, int count) {
    if (index < 0) Detail::ThrowSerializableListIndex();
    if (count < 0) Detail::ThrowSerializableListIndex(u"count");
    if (count > Count() - index) Detail::ThrowSerializableListRange();
    if (count == 0) return;
    items_.erase(items_.begin() + index, items_.begin() + index + count);
    ++version_;
  }
  /// Removes every item for which `match` returns true; returns how many. The predicate
  /// sees each item once, in order; when it raises, the list is unchanged.
  template <class Predicate>
  requires std::predicate<Predicate&, const T&>
  int RemoveAll(Predicate match) {
    std::vector<bool> remove(items_.size());
    std::size_t removed = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (std::invoke(match, std::as_const(items_[i]))) {
        remove[i] = true;
        ++removed;
      }
    }
    if (removed == 0) return 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!remove[i]) {
        if (out != i) items_[out] = std::move(items_[i]);
        ++out;
      }
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(out), items_.end());
    ++version_;
    return static_cast<int>(removed);
  }
  /// Removes every item.
  void Clear() override {
    items_.clear();
    ++version_;
  }
  /// Reverses the order of the items.
  void Reverse() {
    std::reverse(items_.begin(), items_.end());
    ++version_;
  }
  /// Reverses `count` items from `index`; errors as `RemoveRange`.
  void Reverse(int index, int count) {
    if (index < 0) Detail::ThrowSerializableListIndex();
    if (count < 0) Detail::ThrowSerializableListIndex(u"count");
    if (count > Count() - index) Detail::ThrowSerializableListRange();
    std::reverse(items_.begin() + index, items_.begin() + index + count);
    ++version_;
  }
  /// Sorts the items by the default ordering (`Collections::DefaultCompare`); stable.
  void Sort() {
    Sort([](const T& a, const T& b) { return Collections::DefaultCompare(a, b); });
  }
  /// Sorts the items by `comparison` (negative, zero or positive, as a comes before, with
  /// or after b); stable. The sort runs on a copy, so when the comparison raises, the
  /// error propagates and the list is unchanged.
  template <class Comparison>
  requires std::is_invocable_r_v<int, Comparison&, const T&, const T&>
  void Sort(Comparison comparison) {
    std::vector<T> sorted(items_);
    std::stable_sort(sorted.begin(), sorted.end(), [&comparison](const T& a, const T& b) {
      return std::invoke(comparison, a, b) < 0;
    });
    items_.swap(sorted);
    ++version_;
  }

  // ---- Lookups -----------------------------------------------------------------------

  /// The position of the first item equal to `item` (`DefaultEquals`) from `start`, or
  /// -1. @throws ArgumentOutOfRangeException for `start` outside 0..Count().
  int IndexOf(const T& item, int start = 0) const {
    if (start < 0 || start > Count()) Detail::ThrowSerializableListIndex(u"start");
    for (size_type i = static_cast<size_type>(start); i < items_.size(); ++i) {
      if (Detail::ListItemsEqual(items_[i], item)) return static_cast<int>(i);
    }
    return -1;
  }
  /// The position of the last item equal to `item`, or -1.
  int LastIndexOf(const T& item) const {
    for (size_type i = items_.size(); i > 0; --i) {
      if (Detail::ListItemsEqual(items_[i - 1], item)) return static_cast<int>(i - 1);
    }
    return -1;
  }
  /// Whether an item equals `item`.
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  /// The first item for which `match` returns true, or the default `T` (null, zero).
  template <class Predicate>
  requires std::predicate<Predicate&, const T&> T Find(Predicate match)
  const {
    for (const T& item : items_) {
      if (std::invoke(match, item)) return item;
    }
    return T{};
  }
  /// The position of the first item for which `match` returns true, or -1.
  template <class Predicate>
  requires std::predicate<Predicate&, const T&>
  int FindIndex(Predicate match) const {
    for (size_type i = 0; i < items_.size(); ++i) {
      if (std::invoke(match, items_[i])) return static_cast<int>(i);
    }
    return -1;
  }
  /// The position of the last item for which `match` returns true, or -1.
  template <class Predicate>
  requires std::predicate<Predicate&, const T&>
  int FindLastIndex(Predicate match) const {
    for (size_type i = items_.size(); i > 0; --i) {
      if (std::invoke(match, items_[i - 1])) return static_cast<int>(i - 1);
    }
    return -1;
  }
  /// Every item for which `match` returns true, in order.
  template <class Predicate>
  requires std::predicate<Predicate&, const T&> std::vector<T> FindAll(Predicate match)
  const {
    std::vector<T> found;
    for (const T& item : items_) {
      if (std::invoke(match, item)) found.push_back(item);
    }
    return found;
  }
  /// Whether `match` returns true for some item.
  template <class Predicate>
  requires std::predicate<Predicate&, const T&>
  bool Exists(Predicate match) const { return FindIndex(std::move(match)) >= 0; }
  /// A copy of the items.
  std::vector<T> ToArray() const { return items_; }

  // ---- XML form ----------------------------------------------------------------------

  /// None: returns null.
  std::shared_ptr<Object> GetSchema() const override { return nullptr; }
  /// Appends the items of the list element the reader stands on (see the file overview)
  /// and moves past its end. Items already in the list stay in front.
  /// @throws XmlException for malformed XML and for item elements the serializer cannot
  /// read; elements of unknown or unrelated types are skipped instead.
  void ReadXml(XmlReader& reader) override {
    Detail::ReadListXml(reader, TypeOf<T>(), [this](const Value& item) { AddValue(item); });
  }
  /// Writes the items as the content of the list's element.
  /// @throws NotSupportedException for an item whose type has no XML form; the writer's
  /// errors for texts XML cannot carry.
  void WriteXml(XmlWriter& writer) const override {
    Detail::WriteListXml(writer, *this, TypeOf<T>(), EnabledDetailedNamespace);
  }
  /// Writes `item` as one element with the serializer for its run-time type and the
  /// standard namespace declarations.
  static void Serialize(XmlWriter& writer, const T& item) {
    Detail::SerializeListItem(writer, Value(item), TypeOf<T>());
  }

  // ---- The untyped view (IList) -----------------------------------------------------

  std::unique_ptr<IEnumerator> GetEnumerator() const override {
    return std::make_unique<Detail::VectorEnumerator<T>>(items_, version_);
  }
  void CopyTo(std::span<Value> destination, int index) const override {
    ICollection::CheckCopyTo(destination, index, Count());
    auto out = destination.begin() + index;
    for (const T& item : items_) *out++ = Value(item);
  }
  Value GetValue(int index) const override { return Value((*this)[index]); }
  void SetValue(int index, const Value& value) override {
    CheckIndex(index);
    SetItem(index, FromValue(value));
  }
  int AddValue(const Value& value) override {
    Add(FromValue(value));
    return Count() - 1;
  }
  void InsertValue(int index, const Value& value) override {
    if (index < 0 || index > Count()) Detail::ThrowSerializableListIndex();
    Insert(index, FromValue(value));
  }
  void RemoveValue(const Value& value) override {
    if (auto item = TryFromValue(value)) Remove(*item);
  }
  bool ContainsValue(const Value& value) const override { return IndexOfValue(value) >= 0; }
  int IndexOfValue(const Value& value) const override {
    auto item = TryFromValue(value);
    return item ? IndexOf(*item) : -1;
  }
  bool IsFixedSize() const override { return false; }
  bool IsReadOnly() const override { return false; }

 protected:
  /// The items, for derived lists that need to read or rearrange them quickly. Changing
  /// them directly does not count as a change for running enumerators.
  std::vector<T>& InnerItems() noexcept { return items_; }
  const std::vector<T>& InnerItems() const noexcept { return items_; }
  /// Marks the list changed, so running untyped enumerators notice it.
  void MarkChanged() noexcept { ++version_; }

  /// Raises `ArgumentOutOfRangeException` unless `index` is in 0..Count()-1.
  void CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Detail::ThrowSerializableListIndex();
  }

 private:
  static void CheckLength(size_type length) {
    if (length > static_cast<size_type>(std::numeric_limits<int>::max())) {
      Detail::ThrowSerializableListTooLong();
    }
  }
  void CheckGrowth(size_type more) const {
    if (more > static_cast<size_type>(std::numeric_limits<int>::max()) - items_.size()) {
      Detail::ThrowSerializableListTooLong();
    }
  }
  static T FromValue(const Value& value) {
    if constexpr (std::same_as<T, Value>) {
      return value;
    } else {
      if (value.IsEmpty() && !Detail::IsSharedPtr<T>::value && !Detail::IsOptional<T>::value) {
        throw ArgumentNullException(u"value");
      }
      try {
        return value.As<T>();
      } catch (const InvalidCastException&) {
        Detail::ThrowSerializableListValueType(std::current_exception());
      }
    }
  }
  static std::optional<T> TryFromValue(const Value& value) {
    if constexpr (std::same_as<T, Value>) {
      return value;
    } else {
      return value.TryAs<T>();
    }
  }

  std::vector<T> items_;
  std::uint64_t version_ = 0;
};

/// Describes `SerializableList<T>` to the type catalogue as
/// "Calvaron.Framework.XmlSerialization.SerializableList<T>".
template <class T>
void CalvaronDescribeType(TypeBuilder<SerializableList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.XmlSerialization.SerializableList")
      .template InModuleOf<Object>()
      .template Interfaces<IXmlSerializable, IList>();
}

}  // namespace Calvaron::Framework::XmlSerialization
