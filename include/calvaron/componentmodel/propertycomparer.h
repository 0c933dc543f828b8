/// @file
/// `PropertyComparer<T>` and `PropertyComparerCollection<T>`: comparers of list items by
/// the values of their catalogue properties.
///
/// A `PropertyComparer<T>` reads one property (a `PropertyDescriptor`) from both items
/// and compares the values by the library's default ordering of values
/// (`Value::Compare`: absent first, texts by the current culture, otherwise the values'
/// own ordering); a descending comparer reverses the result. A
/// `PropertyComparerCollection<T>` chains one comparer per sort description and returns
/// the first result that is not zero.
///
/// @code
/// auto props = TypeDescriptor::GetProperties<Person>();
/// PropertyComparerCollection<std::shared_ptr<Person>> byCityThenName(
///     {{props.Find(u"City", false), ListSortDirection::Ascending},
///      {props.Find(u"Name", false), ListSortDirection::Descending}});
/// int order = byCityThenName.Compare(ada, grace);
/// @endcode
///
/// An absent item (a null pointer) reads as absent values. Values without an ordering
/// raise `ArgumentException` from `Compare`. Comparers are immutable and may be shared
/// between threads as far as the items' getters allow.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/foundation/bindinglist.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

/// The value of `property` of `item`; absent for an absent item.
template <class T>
Value ReadItemProperty(const PropertyDescriptor& property, const T& item) {
  if constexpr (IsSharedPtr<T>::value) {
    if (item == nullptr) return Value();
    using E = typename T::element_type;
    if constexpr (std::is_base_of_v<Object, E>) {
      return property.GetValue(static_cast<const Object&>(*item));
    } else {
      return property.GetValue(Value(item));
    }
  } else if constexpr (std::same_as<T, Value>) {
    return item.IsEmpty() ? Value() : property.GetValue(item);
  } else {
    return property.GetValue(Value(item));
  }
}

/// `order` reversed for a descending key, without negating `INT_MIN`.
inline int Directed(int order, bool descending) noexcept {
  if (!descending) return order;
  return order < 0 ? 1 : (order > 0 ? -1 : 0);
}

/// `Value::Compare` reversed for a descending key.
inline int DirectedCompare(const Value& a, const Value& b, bool descending) {
  return Directed(Value::Compare(a, b), descending);
}

/// `Value::Compare` for many comparisons in a row (a sort): texts by `culture`, which
/// the caller takes once (the current culture), and 32-bit integers directly; every
/// other pair as `Value::Compare` does it.
inline int CompareSortKeys(const Value& a, const Value& b, const CultureInfo& culture) {
  if (a.Kind() == b.Kind()) {
    if (a.Kind() == ValueKind::String) {
      return culture.Compare(std::get<std::u16string>(a.Data()), std::get<std::u16string>(b.Data()));
    }
    if (a.Kind() == ValueKind::Int32) {
      const std::int32_t x = std::get<std::int32_t>(a.Data());
      const std::int32_t y = std::get<std::int32_t>(b.Data());
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
  return Value::Compare(a, b);
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::ComponentModel {

/// Compares two items by one property (see the file overview).
template <class T>
class PropertyComparer : public Collections::IComparer<T> {
 public:
  /// A comparer by `property`, reversed when `descending`.
  /// @throws ArgumentNullException ("property") for a default descriptor.
  explicit PropertyComparer(PropertyDescriptor property, bool descending = false)
      : property_(property), descending_(descending) {
    if (!property_) throw ArgumentNullException(u"property");
  }

  /// The property compared.
  const PropertyDescriptor& Property() const noexcept { return property_; }
  /// Whether the order is reversed.
  bool Descending() const noexcept { return descending_; }

  /// Negative, zero or positive as `x` sorts before, with or after `y`.
  /// @throws ArgumentException when neither value has an ordering; errors of the getter
  /// propagate.
  int Compare(const T& x, const T& y) const override {
    return Detail::DirectedCompare(Detail::ReadItemProperty(property_, x),
                                   Detail::ReadItemProperty(property_, y), descending_);
  }

 private:
  PropertyDescriptor property_;
  bool descending_;
};

/// Compares two items by several properties in order; the first non-zero result wins,
/// with no further tie-break.
template <class T>
class PropertyComparerCollection : public Collections::IComparer<T> {
 public:
  /// One comparer per description of `sorts`, in order; `Sorts()` gives back `sorts`.
  /// @throws ArgumentNullException ("sorts") when a description has no descriptor.
  explicit PropertyComparerCollection(ListSortDescriptionCollection sorts)
      : sorts_(std::move(sorts)) {
    links_.reserve(sorts_.size());
    for (const ListSortDescription& sort : sorts_) {
      if (!sort.PropertyDescriptor()) {
        throw ArgumentNullException(u"sorts", u"A sort description has no property.");
      }
      links_.emplace_back(sort.PropertyDescriptor(),
                          sort.SortDirection() == ListSortDirection::Descending);
    }
  }

  /// The descriptions the comparer was built from.
  const ListSortDescriptionCollection& Sorts() const noexcept { return sorts_; }
  /// The comparers, one per description.
  const std::vector<PropertyComparer<T>>& Comparers() const noexcept { return links_; }
  /// The first comparer's property; a default descriptor without comparers.
  PropertyDescriptor PrimaryProperty() const noexcept {
    return links_.empty() ? PropertyDescriptor() : links_.front().Property();
  }
  /// The first comparer's direction; ascending without comparers.
  ListSortDirection PrimaryDirection() const noexcept {
    return !links_.empty() && links_.front().Descending() ? ListSortDirection::Descending
                                                           : ListSortDirection::Ascending;
  }

  /// The first non-zero result of the comparers in order, or 0.
  /// @throws ArgumentException as `PropertyComparer<T>::Compare`.
  int Compare(const T& x, const T& y) const override {
    for (const PropertyComparer<T>& link : links_) {
      if (const int order = link.Compare(x, y); order != 0) return order;
    }
    return 0;
  }

 private:
  ListSortDescriptionCollection sorts_;
  std::vector<PropertyComparer<T>> links_;
};

}  // namespace Calvaron::Framework::ComponentModel
