/// @file
/// The comparison contracts of the library and the default ordering and equality.
///
/// - `Comparison<T>`: a function (a, b) → negative, zero or positive.
/// - `IComparer<T>`: a comparer object with `Compare(x, y)`. The untyped comparer of the
///   library, which compares two values of any type, is `IComparer<Value>`
///   (`IValueComparer`).
/// - `IEqualityComparer<T>`: `Equals(x, y)` and a consistent `GetHashCode(obj)`.
///
/// Comparer objects are shared, immutable and passed as `std::shared_ptr<const
/// IComparer<T>>`; where a comparer parameter may be null, null means the default
/// ordering of the type.
///
/// The default ordering (`DefaultCompare`) is the library's: an absent value (a null
/// `std::shared_ptr`, an empty `std::optional` or `Value`) comes first and two absent
/// values are equal; texts compare by the current culture; objects through
/// `IComparable`; `Value`s by `Value::Compare`; NaN comes before every number and equals
/// NaN; other types by `<=>` or `<`. The default equality (`DefaultEquals`) is `==`,
/// except that objects compare with `Object::Equals` (both null: equal) and NaN equals
/// NaN.
///
/// @code
/// auto byLength = std::make_shared<ComparisonComparer<std::u16string>>(
///     [](const std::u16string& a, const std::u16string& b) {
///       return DefaultCompare(a.size(), b.size());
///     });
/// byLength->Compare(u"bb", u"a");   // > 0
/// @endcode
#pragma once

#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <cmath>
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace Calvaron::Framework::Collections {

/// A comparison function: negative when `a` sorts before `b`, zero when they are equal,
/// positive when after.
template <class T>
using Comparison = std::function<int(const T& a, const T& b)>;

/// A typed three-way comparer. Implementations are immutable and may be shared between
/// threads unless they say otherwise.
template <class T>
class IComparer {
 public:
  using value_type = T;
  virtual ~IComparer() = default;
  /// Negative, zero or positive as `x` sorts before, with or after `y`.
  virtual int Compare(const T& x, const T& y) const = 0;

 protected:
  IComparer() = default;
  IComparer(const IComparer&) = default;
  IComparer& operator=(const IComparer&) = default;
};

/// The untyped comparer: compares two values of any type.
using IValueComparer = IComparer<Value>;

/// Equality and a hash consistent with it.
template <class T>
class IEqualityComparer {
 public:
  using value_type = T;
  virtual ~IEqualityComparer() = default;
  /// Whether `x` and `y` are equal.
  virtual bool Equals(const T& x, const T& y) const = 0;
  /// A hash consistent with `Equals`. Implementations may raise
  /// `ArgumentNullException` for an absent value (they say so).
  virtual std::size_t GetHashCode(const T& obj) const = 0;

 protected:
  IEqualityComparer() = default;
  IEqualityComparer(const IEqualityComparer&) = default;
  IEqualityComparer& operator=(const IEqualityComparer&) = default;
};

}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Framework::Detail {

/// Whether `value` is absent: a null pointer, an empty optional or `Value`. Values of
/// other types are never absent.
template <class T>
constexpr bool IsNullValue(const T& value) noexcept {
  if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
    return value == nullptr;
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (std::same_as<T, Value>) {
    return value.IsEmpty();
  } else {
    return false;
  }
}

/// Whether `T` has an absent state that `IsNullValue` detects.
template <class T>
inline constexpr bool IsNullableValue = std::is_pointer_v<T> || IsSharedPtr<T>::value ||
                                        IsOptional<T>::value || std::same_as<T, Value>;

template <class T>
constexpr int SignOf(const T& order) noexcept {
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

/// The current culture's ordering of two texts (out of line: culture data is private).
CALVARON_API int CompareCurrentCulture(std::u16string_view a, std::u16string_view b);
/// Orders two objects through `IComparable` of the first (or the reversed result of the
/// second); raises `ArgumentException` when neither is `IComparable`. Null pointers
/// (non-objects) count as unordered.
CALVARON_API int CompareObjectPointers(const Object* a, const Object* b);
/// Raises `ArgumentException` for values of a type without an ordering.
[[noreturn]] CALVARON_API void ThrowNoOrdering();

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// The library's default ordering of two values of `T` (see the file overview):
/// negative, zero or positive.
/// @throws ArgumentException for objects or values without an ordering.
template <class T>
int DefaultCompare(const T& a, const T& b) {
  if constexpr (std::same_as<T, Value>) {
    return Value::Compare(a, b);
  } else if constexpr (Detail::IsOptional<T>::value) {
    if (!a.has_value()) return b.has_value() ? -1 : 0;
    if (!b.has_value()) return 1;
    return DefaultCompare(*a, *b);
  } else if constexpr (Detail::IsSharedPtr<T>::value || std::is_pointer_v<T>) {
    using E = std::remove_cvref_t<decltype(*a)>;
    if (a == nullptr) return b == nullptr ? 0 : -1;
    if (b == nullptr) return 1;
    if constexpr (std::is_base_of_v<Object, E>) {
      return Detail::CompareObjectPointers(&*a, &*b);
    } else if constexpr (std::is_polymorphic_v<E>) {
      return Detail::CompareObjectPointers(dynamic_cast<const Object*>(&*a),
                                           dynamic_cast<const Object*>(&*b));
    } else {
      return DefaultCompare(*a, *b);
    }
  } else if constexpr (std::same_as<T, std::u16string> || std::same_as<T, std::u16string_view>) {
    return Detail::CompareCurrentCulture(a, b);
  } else if constexpr (std::is_floating_point_v<T>) {
    // NaN comes first and equals NaN, so that sorting stays a valid ordering.
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    return a < b ? -1 : (b < a ? 1 : 0);
  } else if constexpr (std::is_base_of_v<IComparable, T>) {
    return Detail::SignOf(a.CompareTo(Value(b)));
  } else if constexpr (std::three_way_comparable<T>) {
    const auto order = a <=> b;
    if (order < 0) return -1;
    if (order > 0) return 1;
    if (order == 0) return 0;
    Detail::ThrowNoOrdering();  // a partial ordering that says "unordered"
  } else if constexpr (requires { { a < b } -> std::convertible_to<bool>; }) {
    return a < b ? -1 : (b < a ? 1 : 0);
  } else if constexpr (std::constructible_from<Value, const T&>) {
    return Value::Compare(Value(a), Value(b));
  } else {
    static_assert(Detail::AlwaysFalse<T>, "this type has no ordering");
    return 0;
  }
}

/// The library's default equality of two values of `T` (see the file overview).
template <class T>
bool DefaultEquals(const T& a, const T& b) {
  if constexpr (std::same_as<T, Value>) {
    return Value::Equals(a, b);
  } else if constexpr (Detail::IsOptional<T>::value) {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    return DefaultEquals(*a, *b);
  } else if constexpr (Detail::SharedObjectDerived<T>) {
    if (a == nullptr || b == nullptr) return a == b;
    return a == b || a->Equals(*b);
  } else if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else {
    return static_cast<bool>(a == b);
  }
}

/// A hash consistent with `DefaultEquals`: `Object::GetHashCode` for objects (0 for
/// null), `Value::GetHashCode`, otherwise `std::hash`.
template <class T>
std::size_t DefaultHash(const T& value) {
  if constexpr (std::same_as<T, Value>) {
    return value.GetHashCode();
  } else if constexpr (Detail::IsOptional<T>::value) {
    return value.has_value() ? DefaultHash(*value) : 0;
  } else if constexpr (Detail::SharedObjectDerived<T>) {
    return value == nullptr ? 0 : value->GetHashCode();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(value)) return 0x7ff8;
    return std::hash<T>{}(value);
  } else {
    return std::hash<T>{}(value);
  }
}

/// The default ordering of `T` as a comparer object; `Default()` is one shared instance.
template <class T>
class DefaultComparer final : public IComparer<T> {
 public:
  /// The shared instance, made on first use (thread-safe).
  static const std::shared_ptr<const DefaultComparer>& Default() {
    static const auto instance = std::make_shared<const DefaultComparer>();
    return instance;
  }
  /// `DefaultCompare(x, y)`.
  int Compare(const T& x, const T& y) const override { return DefaultCompare(x, y); }
};

/// The default equality of `T` as an equality comparer; `Default()` is one shared
/// instance.
template <class T>
class DefaultEqualityComparer final : public IEqualityComparer<T> {
 public:
  /// The shared instance, made on first use (thread-safe).
  static const std::shared_ptr<const DefaultEqualityComparer>& Default() {
    static const auto instance = std::make_shared<const DefaultEqualityComparer>();
    return instance;
  }
  /// `DefaultEquals(x, y)`.
  bool Equals(const T& x, const T& y) const override { return DefaultEquals(x, y); }
  /// `DefaultHash(obj)`.
  std::size_t GetHashCode(const T& obj) const override { return DefaultHash(obj); }
};

}  // namespace Calvaron::Framework::Collections
