/// @file
/// `ExList<T>`: the library's everyday list: a `SerializableList<T>` (with its XML
/// form and untyped `IList` view) plus conveniences: adding without duplicates,
/// neighbour and circular lookups, insertion next to another item, type filters and
/// lookups that give the default value instead of failing.
///
/// @code
/// auto recent = std::make_shared<ExList<std::u16string>>();
/// recent->AddSingle(u"a.txt");                    // true
/// recent->AddSingle(u"a.txt");                    // false: already there
/// recent->InsertAfter(u"a.txt", u"b.txt");        // a.txt b.txt
/// recent->GetNextItem(u"b.txt");                  // u"" (the end)
/// recent->NextItemCircle(u"b.txt");               // u"a.txt" (wraps around)
///
/// auto shapes = std::make_shared<ExList<std::shared_ptr<Shape>>>();
/// shapes->AddRange(untypedItems);                 // only the Shapes, nulls skipped
/// auto circle = shapes->OfTypeFirst<Circle>();    // std::shared_ptr<Circle> or null
/// shapes->RemoveAllOfType<Circle>();              // circles and classes derived from it
/// @endcode
///
/// Items are found by the list's equality (`DefaultEquals`: null pointers are equal,
/// objects compare with `Object::Equals`). "Default" results are the value-initialised
/// `T` (`nullptr`, an empty optional, 0, the empty text). Type filters treat a
/// polymorphic class argument as the pointer to it (`ElementOf`): an element is "a
/// `TItem`" when it is not null and its object casts to `TItem`. Made with
/// `std::make_shared`; not thread-safe.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/collections/sequences.h>
#include <calvaron/objectmodel/identifiers.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/value.h>
#include <calvaron/xmlserialization/serializablelist.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

[[noreturn]] CALVARON_API void ThrowPositionItemMissing();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A serialisable list with conveniences (see the file overview).
template <class T>
class ExList : public XmlSerialization::SerializableList<T> {
  using Base = XmlSerialization::SerializableList<T>;

 public:
  using typename Base::value_type;

  /// An empty list.
  ExList() = default;
  /// A list of the elements of `items` that are a `T` (see `AddRange`).
  template <Detail::SequenceSource S>
    requires(!std::same_as<std::remove_cvref_t<S>, ExList>)
  explicit ExList(const S& items) {
    AddRange(items);
  }
  ~ExList() override = default;

  const Type& GetType() const override { return TypeOf<ExList>(); }

  /// Appends every element of `items` (any sequence, typed or untyped) that is a `T`,
  /// in order; other elements and nulls are skipped without error.
  /// @throws OverflowException past `int` positions (nothing is added then).
  template <Detail::SequenceSource S>
  void AddRange(const S& items) {
    std::vector<T> accepted;
    Sequences::ForEach<T>(items, [&accepted](const T& item) { accepted.push_back(item); });
    this->InsertRange(this->Count(), accepted);
  }

  /// The membership test of `AddSingle`; by default whether an item is equal to `item`.
  /// Derived lists override it to test membership their own way.
  virtual bool IsContains(const T& item) const { return this->Contains(item); }
  /// Appends `item` unless `IsContains(item)`; returns whether it was added.
  bool AddSingle(const T& item) {
    if (IsContains(item)) return false;
    this->Add(item);
    return true;
  }
  /// Removes the first item equal to `item` (if any) and appends `item`.
  void AddSingleToLast(const T& item) {
    const int index = this->IndexOf(item);
    if (index >= 0) this->RemoveAt(index);
    this->Add(item);
  }

  /// Inserts `newItem` at the position of the first item equal to `positionItem`.
  /// @throws ArgumentOutOfRangeException (parameter "positionItem") when there is none.
  void InsertBefore(const T& positionItem, T newItem) {
    const int index = this->IndexOf(positionItem);
    if (index < 0) Detail::ThrowPositionItemMissing();
    this->Insert(index, std::move(newItem));
  }
  /// Inserts `newItem` after the first item equal to `positionItem`, or at position 0
  /// when there is none.
  void InsertAfter(const T& positionItem, T newItem) {
    this->Insert(this->IndexOf(positionItem) + 1, std::move(newItem));
  }
  /// Moves `newItem` before `positionItem`: removes the first item equal to `newItem`,
  /// then inserts `newItem` at the position of the first item equal to `positionItem`
  /// in what remains. The position is checked first, so a failure changes nothing.
  /// @throws ArgumentOutOfRangeException (parameter "positionItem") when no item equal
  /// to `positionItem` remains after the removal.
  void InsertSingleBefore(const T& positionItem, T newItem) {
    const int removed = this->IndexOf(newItem);
    int position = IndexOfExcept(positionItem, removed);
    if (position < 0) Detail::ThrowPositionItemMissing();
    if (removed >= 0) {
      this->RemoveAt(removed);
      if (position > removed) --position;
    }
    this->Insert(position, std::move(newItem));
  }
  /// Moves `newItem` after `positionItem`: removes the first item equal to `newItem`,
  /// then inserts it after the first item equal to `positionItem` in what remains, or at
  /// position 0 when there is none.
  void InsertSingleAfter(const T& positionItem, T newItem) {
    const int removed = this->IndexOf(newItem);
    if (removed >= 0) this->RemoveAt(removed);
    this->Insert(this->IndexOf(positionItem) + 1, std::move(newItem));
  }

  /// The item at position 0; the default value when empty.
  T First() const { return this->empty() ? T{} : this->InnerItems().front(); }
  /// The last item; the default value when empty.
  T Last() const { return this->empty() ? T{} : this->InnerItems().back(); }
  /// The item at `index`; the default value when `index` is outside 0..Count()-1.
  T TryGet(int index) const {
    return index < 0 || index >= this->Count() ? T{} : this->InnerItems()[static_cast<std::size_t>(index)];
  }
  /// The item after the first item equal to `item`; the default value when `item` is
  /// absent or last.
  T Next(const T& item) const {
    const int index = this->IndexOf(item);
    return index < 0 ? T{} : TryGet(index + 1);
  }
  /// The item before the first item equal to `item`; the default value when `item` is
  /// absent or first.
  T Prev(const T& item) const {
    const int index = this->IndexOf(item);
    return index < 0 ? T{} : TryGet(index - 1);
  }
  /// The item after the first item equal to `item`: the default value at the end; the
  /// item at position 0 (or the default value when empty) when `item` is absent.
  T GetNextItem(const T& item) const { return TryGet(this->IndexOf(item) + 1); }
  /// The item before the first item equal to `item`; the default value at the start
  /// or when `item` is absent.
  T GetPreviousItem(const T& item) const {
    const int index = this->IndexOf(item);
    return index <= 0 ? T{} : TryGet(index - 1);
  }

  /// Circular search forward: from the position after the first item equal to `item`
  /// (position 0 when `item` is null, the default value or absent), visits every item
  /// once, wrapping from the end to position 0 (so `item` itself comes last), and
  /// returns the first for which `match` is null or true; the default value when none
  /// matches or the list is empty.
  T NextItemCircle(const T& item, const std::function<bool(const T&)>& match = nullptr) const {
    const int count = this->Count();
    if (count == 0) return T{};
    int start = IsUnset(item) ? 0 : this->IndexOf(item) + 1;
    if (start >= count) start = 0;
    for (int step = 0; step < count; ++step) {
      const T& candidate = this->InnerItems()[static_cast<std::size_t>((start + step) % count)];
      if (!match || match(candidate)) return candidate;
    }
    return T{};
  }
  /// Circular search backward, mirroring `NextItemCircle`: from the position before the
  /// first item equal to `item` (the last position when `item` is null, the default
  /// value or absent, or when that falls before 0), wrapping from position 0 to the end.
  T PrevItemCircle(const T& item, const std::function<bool(const T&)>& match = nullptr) const {
    const int count = this->Count();
    if (count == 0) return T{};
    const int index = IsUnset(item) ? -1 : this->IndexOf(item);
    int start = index < 0 ? count - 1 : index - 1;
    if (start < 0) start = count - 1;
    for (int step = 0; step < count; ++step) {
      const T& candidate =
          this->InnerItems()[static_cast<std::size_t>((start - step + count) % count)];
      if (!match || match(candidate)) return candidate;
    }
    return T{};
  }

  /// Removes every item that is a `TItem` or of a class derived from it; returns how
  /// many were removed.
  template <class TItem>
  int RemoveAllOfType() {
    return this->RemoveAll([](const T& item) { return Detail::IsElementOf<ElementOf<TItem>>(item); });
  }
  /// The first item that is a `TItem` (or derived), as an `ElementOf<TItem>`; the
  /// default value when none.
  template <class TItem>
  ElementOf<TItem> OfTypeFirst() const {
    return Sequences::First<TItem>(*this);
  }
  /// The number of items whose run-time type is exactly `elementType` (derived types
  /// and null items do not count).
  int GetItemCount(const Type& elementType) const
    requires std::constructible_from<Value, const T&>
  {
    return Sequences::Count(*this, [&elementType](const T& item) {
      return !Detail::IsNullElement(item) && &Value(item).GetType() == &elementType;
    });
  }
  /// The number of items whose run-time type is exactly `TItem`.
  template <class TItem>
  int GetItemCount() const {
    return Sequences::Count(*this, [](const T& item) {
      return Detail::IsExactlyOf<ElementOf<TItem>>(item);
    });
  }
  /// The items that are a `TItem`, lazily; the sequence reads this list, which must
  /// outlive it.
  template <class TItem>
  Sequence<ElementOf<TItem>> ForEachItem() const {
    return Sequences::AsEnumerable<TItem>(*this);
  }
  /// The first item that is an `IdentifiedObject` whose `ID` equals `id` ignoring case
  /// (an absent `ID` matches only an absent `id`); the default value when none.
  T GetObjectByID(std::optional<std::u16string_view> id) const {
    for (const T& item : this->InnerItems()) {
      auto identified =
          Detail::CastElement<std::shared_ptr<const ::Calvaron::ObjectModel::IdentifiedObject>>(item);
      if (identified.has_value() && (*identified)->IsID(id)) return item;
    }
    return T{};
  }

 protected:
  /// Whether `item` is null or the default value, which start circular searches at the
  /// ends.
  static bool IsUnset(const T& item) {
    if (Detail::IsNullElement(item)) return true;
    if constexpr (std::default_initializable<T>) {
      return Detail::ListItemsEqual(item, T{});
    } else {
      return false;
    }
  }

 private:
  // The position of the first item equal to `item`, not counting position `skip`.
  int IndexOfExcept(const T& item, int skip) const {
    const auto& items = this->InnerItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (static_cast<int>(i) != skip && Detail::ListItemsEqual(items[i], item)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
};

/// Describes `ExList<T>` to the type catalogue as "Calvaron.Framework.Collections.ExList<T>".
template <class T>
void CalvaronDescribeType(TypeBuilder<ExList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.Collections.ExList")
      .template InModuleOf<Object>()
      .template Base<XmlSerialization::SerializableList<T>>();
}

}  // namespace Calvaron::Framework::Collections
