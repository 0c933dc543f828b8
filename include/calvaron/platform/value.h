/// @file
/// `Value`: a nullable, copyable holder of one value of any type.
///
/// Every untyped slot of the library (an event's item, a history's old value, a
/// property value, a list element seen untyped, a format argument) is a `Value`. It is
/// empty (absent) or holds one of:
/// - `bool`, `char16_t`, an integer of each width and signedness (kept apart: an `int`
///   1 and a `long` 1 are different values), `float`, `double`, `Decimal`, text
///   (`std::u16string`), `DateTime`, `TimeSpan`, `Guid`, a byte array
///   (`std::vector<std::uint8_t>`), all held inline;
/// - a reference object, as `std::shared_ptr<Object>` (made from a pointer to any class
///   derived from `Object`; a null pointer gives the empty value);
/// - any other copyable type in a shared, immutable box; its equality, ordering, hash
///   and text come from its `==`, `<=>` or `<`, `std::hash` and a `ToString()` member
///   or `ToString(value)` function, where it has them. Enumerations are boxed and
///   written by their member names (see `Type::FormatEnum`).
///
/// @code
/// Value a = 42;                  // Int32
/// Value b = u"text";             // text, never bool
/// Value c = std::make_shared<Person>();
/// a.Is<int>();                   // true;  a.Is<long>() is false
/// a.As<long>();                  // InvalidCastException
/// auto p = c.As<std::shared_ptr<INamed>>();   // cross-cast, null when not an INamed
/// Value::Equals(Value(1), Value(1L));          // false
/// Value::Compare(Value(), Value(3));           // < 0: absent first
/// @endcode
///
/// A `Value` is a regular value: copies are independent, and distinct `Value`s may be
/// used from different threads (a shared box is never modified). Raw pointers other
/// than `const char16_t*` (which becomes text) do not convert, nor do narrow texts.
#pragma once

#include <calvaron/platform/datetime.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/timespan.h>
#include <calvaron/platform/type.h>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace Calvaron::Framework {

class CultureInfo;
class Value;

/// What a `Value` holds. The order is that of the alternatives of the value's storage.
enum class ValueKind : std::uint8_t {
  Empty,
  Boolean,
  Char,
  SByte,
  Byte,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Single,
  Double,
  Decimal,
  String,
  DateTime,
  TimeSpan,
  Guid,
  Bytes,
  Object,
  Boxed,
};

/// Ordering of reference objects for `Value::Compare` (and the library's default
/// comparers): an object implementing it is ordered.
class CALVARON_API IComparable {
 public:
  virtual ~IComparable();
  /// Negative, zero or positive as this object comes before, with or after `other`.
  /// Raises `ArgumentException` for a value it cannot be compared with.
  virtual int CompareTo(const Value& other) const = 0;

 protected:
  IComparable() = default;
  IComparable(const IComparable&) = default;
  IComparable& operator=(const IComparable&) = default;
};

namespace Detail {

template <class T>
inline constexpr bool AlwaysFalse = false;

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

/// Character types that a `Value` refuses: their meaning (a byte? a code point?) would
/// be a guess. `char16_t` is the library's character.
template <class T>
concept RefusedCharacter = std::same_as<T, char> || std::same_as<T, wchar_t> ||
                           std::same_as<T, char8_t> || std::same_as<T, char32_t>;

/// Integer types a `Value` keeps by width and signedness.
template <class T>
concept ValueInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char16_t> &&
                       !RefusedCharacter<T>;

/// The storage alternative that holds integers of `T`'s width and signedness.
template <class T>
using IntegerStorage = std::conditional_t<
    std::is_signed_v<T>,
    std::conditional_t<sizeof(T) == 1, std::int8_t,
                       std::conditional_t<sizeof(T) == 2, std::int16_t,
                                          std::conditional_t<sizeof(T) == 4, std::int32_t,
                                                             std::int64_t>>>,
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                                             std::uint64_t>>>>;

/// Value types held inline (besides integers).
template <class T>
concept InlineValue =
    std::same_as<T, bool> || std::same_as<T, char16_t> || std::same_as<T, float> ||
    std::same_as<T, double> || std::same_as<T, Decimal> || std::same_as<T, std::u16string> ||
    std::same_as<T, DateTime> || std::same_as<T, TimeSpan> || std::same_as<T, Guid> ||
    std::same_as<T, std::vector<std::uint8_t>>;

/// A shared pointer whose pointee may be an `Object`: a class derived from it, or a
/// polymorphic class (an interface) that the object cross-casts to.
template <class T>
concept ObjectPointee = std::is_class_v<T> && !std::is_const_v<T> &&
                        (std::is_base_of_v<Object, T> || std::is_polymorphic_v<T>);

/// `std::shared_ptr` of a type that may be an `Object` (`ObjectPointee`).
template <class T>
concept SharedObjectPointer = IsSharedPtr<T>::value && ObjectPointee<typename T::element_type>;
/// `std::shared_ptr` of a class derived from `Object`.
template <class T>
concept SharedObjectDerived =
    IsSharedPtr<T>::value && std::is_base_of_v<Object, typename T::element_type>;

/// Types held in a box: everything copyable that is not held otherwise, and catalogue
/// types (`const Type*`), the one pointer a `Value` holds.
template <class T>
concept BoxedValue = std::copy_constructible<T> &&
                     (!std::is_pointer_v<T> || std::same_as<T, const Type*>) &&
                     !std::is_array_v<T> &&
                     !std::is_reference_v<T> && !std::is_function_v<T> && !InlineValue<T> &&
                     !ValueInteger<T> && !RefusedCharacter<T> && !std::same_as<T, Value> &&
                     !std::same_as<T, std::nullptr_t> && !std::same_as<T, std::u16string_view> &&
                     !std::same_as<T, std::string> && !std::same_as<T, std::string_view> &&
                     !std::same_as<T, long double> && !IsOptional<T>::value &&
                     !SharedObjectDerived<T>;

template <class T>
concept HasEquality = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};
template <class T>
concept HasLess = requires(const T& a, const T& b) {
  { a < b } -> std::convertible_to<bool>;
};
template <class T>
concept HasStdHash = requires(const T& a) {
  { std::hash<T>{}(a) } -> std::convertible_to<std::size_t>;
};
template <class T>
concept HasToStringMember = requires(const T& a) {
  { a.ToString() } -> std::convertible_to<std::u16string>;
};
template <class T>
concept HasFormattedToString = requires(const T& a, std::u16string_view f, const CultureInfo& c) {
  { a.ToString(f, c) } -> std::convertible_to<std::u16string>;
};

namespace TextLookup {
// Blocks the library's own `ToString` functions from ordinary lookup, so that only a
// `ToString(value)` of the value's namespace (argument-dependent lookup) is found; a
// library function taking a `Value` would otherwise accept every type and recurse.
void ToString() = delete;

template <class T>
concept HasFunction = requires(const T& a) {
  { ToString(a) } -> std::convertible_to<std::u16string>;
};

template <class T>
std::u16string Call(const T& value) {
  return std::u16string(ToString(value));
}
}  // namespace TextLookup

/// The enumeration text of `value` (its member names), through the catalogue.
CALVARON_API std::u16string FormatEnumValue(const Type& type, std::int64_t value);
/// The catalogue's name of a type that has no text of its own.
CALVARON_API std::u16string TypeDisplayName(const Type& type);

/// The type-erased holder of boxed values. Boxes are immutable once made.
class CALVARON_API ValueBox {
 public:
  ValueBox() = default;
  ValueBox(const ValueBox&) = delete;
  ValueBox& operator=(const ValueBox&) = delete;
  virtual ~ValueBox();

  virtual const std::type_info& TypeInfo() const noexcept = 0;
  virtual const Type& GetType() const = 0;
  /// A pointer to the held value.
  virtual const void* Get() const noexcept = 0;
  virtual bool HasEquality() const noexcept = 0;
  /// Equality with a box of the same C++ type (identity when the type has no `==`).
  virtual bool Equals(const ValueBox& other) const = 0;
  virtual bool HasOrdering() const noexcept = 0;
  /// Ordering against a box of the same C++ type.
  virtual int Compare(const ValueBox& other) const = 0;
  virtual std::size_t Hash() const noexcept = 0;
  virtual std::u16string ToString() const = 0;
  virtual std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const = 0;
};

template <class T>
class BoxOf final : public ValueBox {
 public:
  template <class U>
  explicit BoxOf(U&& value) : value_(std::forward<U>(value)) {}

  const std::type_info& TypeInfo() const noexcept override { return typeid(T); }
  const Type& GetType() const override { return TypeOf<T>(); }
  const void* Get() const noexcept override { return &value_; }
  const T& Held() const noexcept { return value_; }

  bool HasEquality() const noexcept override { return Detail::HasEquality<T>; }
  bool Equals(const ValueBox& other) const override {
    if (&other == this) return true;
    if constexpr (Detail::HasEquality<T>) {
      return static_cast<bool>(value_ == static_cast<const BoxOf&>(other).value_);
    } else {
      return false;
    }
  }
  bool HasOrdering() const noexcept override { return std::three_way_comparable<T> || HasLess<T>; }
  int Compare(const ValueBox& other) const override {
    const T& b = static_cast<const BoxOf&>(other).value_;
    if constexpr (std::three_way_comparable<T>) {
      const auto order = value_ <=> b;
      if (order < 0) return -1;
      if (order > 0) return 1;
      if (order == 0) return 0;
      return Unordered();  // a partial ordering that says "unordered"
    } else if constexpr (HasLess<T>) {
      if (value_ < b) return -1;
      if (b < value_) return 1;
      return 0;
    } else {
      return Unordered();
    }
  }
  std::size_t Hash() const noexcept override {
    if constexpr (HasStdHash<T>) {
      return std::hash<T>{}(value_);
    } else if constexpr (Detail::HasEquality<T>) {
      return 0;  // equal values must hash alike; without a hash all of them do
    } else {
      return std::hash<const void*>{}(this);
    }
  }
  std::u16string ToString() const override {
    if constexpr (std::is_enum_v<T>) {
      return FormatEnumValue(GetType(), static_cast<std::int64_t>(value_));
    } else if constexpr (HasToStringMember<T>) {
      return std::u16string(value_.ToString());
    } else if constexpr (TextLookup::HasFunction<T>) {
      return TextLookup::Call(value_);
    } else {
      return TypeDisplayName(GetType());
    }
  }
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const override {
    if constexpr (HasFormattedToString<T>) {
      return std::u16string(value_.ToString(format, culture));
    } else {
      return ToString();
    }
  }

 private:
  [[noreturn]] static int Unordered();
  T value_;
};

[[noreturn]] CALVARON_API void ThrowNotOrdered(const Type& type);

template <class T>
int BoxOf<T>::Unordered() {
  ThrowNotOrdered(TypeOf<T>());
}

[[noreturn]] CALVARON_API void ThrowInvalidCast(const Value& value, const Type& target);
[[noreturn]] CALVARON_API void ThrowInvalidCastFromEmpty(const Type& target);

}  // namespace Detail

/// A nullable, copyable holder of one value of any type (see the file overview).
class CALVARON_API Value {
 public:
  using Storage =
      std::variant<std::monostate, bool, char16_t, std::int8_t, std::uint8_t, std::int16_t,
                   std::uint16_t, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float,
                   double, Decimal, std::u16string, DateTime, TimeSpan, Guid,
                   std::vector<std::uint8_t>, std::shared_ptr<Object>,
                   std::shared_ptr<const Detail::ValueBox>>;

  /// The empty value.
  Value() noexcept = default;
  /// The empty value.
  Value(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  /// Text; a null pointer gives the empty value.
  Value(const char16_t* text) {  // NOLINT(google-explicit-constructor)
    if (text != nullptr) data_.emplace<std::u16string>(text);
  }
  /// Text; a null pointer gives the empty value.
  Value(char16_t* text)  // NOLINT(google-explicit-constructor)
      : Value(static_cast<const char16_t*>(text)) {}
  /// Text.
  Value(std::u16string_view text)  // NOLINT(google-explicit-constructor)
      : data_(std::in_place_type<std::u16string>, text) {}
  /// Holds `value` as described in the file overview.
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Value> &&
             !std::same_as<std::remove_cvref_t<T>, std::u16string_view> &&
             !std::is_pointer_v<std::remove_cvref_t<T>> &&
             !std::is_array_v<std::remove_cvref_t<T>>)
  Value(T&& value) {  // NOLINT(google-explicit-constructor)
    Assign(std::forward<T>(value));
  }
  /// A catalogue type (`Value(&TypeOf<Circle>())`), read back with `As<const Type*>()`;
  /// a null pointer gives the empty value. Two such values are equal for the same type;
  /// the text is the type's qualified name.
  Value(const Type* type);  // NOLINT(google-explicit-constructor)
  /// Raw pointers do not convert: hold objects by `std::shared_ptr`.
  template <class T>
  Value(T*) = delete;

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

  /// What the value holds.
  ValueKind Kind() const noexcept { return static_cast<ValueKind>(data_.index()); }
  /// True for the empty value.
  bool IsEmpty() const noexcept { return data_.index() == 0; }
  /// The storage (for code that visits every kind).
  const Storage& Data() const noexcept { return data_; }

  /// True when the value holds a `T`: exactly that integer width, float or text type;
  /// for a class derived from `Object` or an interface `I` (or `std::shared_ptr` of
  /// one), an object whose run-time type is one; for `std::optional<T>`, the empty
  /// value or a `T`; for `Value`, always; for other types, a box of exactly `T`.
  template <class T>
  bool Is() const noexcept;
  /// The held value as a `T`, with the tests of `Is<T>()`. For `std::shared_ptr<T>`
  /// the empty value gives a null pointer. Raises `InvalidCastException` otherwise.
  template <class T>
  T As() const;
  /// As `As<T>()`, absent where it would raise.
  template <class T>
  std::optional<T> TryAs() const;
  /// A pointer to the held value when it is exactly a `T` (an inline kind, a box of `T`,
  /// or `std::shared_ptr<Object>`), else null. Valid while the value is unchanged.
  template <class T>
  const T* TryGet() const noexcept;

  /// The catalogue type of the held value (an object's run-time type). Raises
  /// `NullReferenceException` for the empty value.
  const Type& GetType() const;

  /// The text form: the empty text for the empty value; "True"/"False"; the character;
  /// numbers as `ToString(u"", CurrentCulture)` writes them; texts unchanged; an
  /// object's `ToString()`; a byte array's type name; a box as described above.
  std::u16string ToString() const;
  /// The text form with `format` and `culture`: numbers through the library's number
  /// formatter, `Decimal`, `DateTime`, `TimeSpan` and `Guid` through their own
  /// `ToString(format, culture)`, boxes with such a member through it, every other
  /// value as `ToString()`. Raises `FormatException` for a format the value rejects.
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const;

  /// A hash consistent with `Equals`. Errors of an object's `GetHashCode` propagate.
  std::size_t GetHashCode() const;

  /// General equality: two empty values are equal, an empty and another are not;
  /// otherwise the first value's own equality decides: values of different kinds (an
  /// `int` and a `long`, a number and a text) differ, numbers compare by value (NaN
  /// equals NaN, 0.0 equals -0.0), texts and byte arrays element by element, objects by
  /// the first object's `Equals`, boxes of one type by its `==` (identity without one).
  static bool Equals(const Value& a, const Value& b);
  bool Equals(const Value& other) const { return Equals(*this, other); }
  friend bool operator==(const Value& a, const Value& b) { return Equals(a, b); }

  /// Default ordering: negative, zero or positive. The empty value comes first and two
  /// empty values are equal; two texts compare by the current culture; otherwise the
  /// first value's ordering decides (values of one kind; NaN before every number; an
  /// `IComparable` object; a box with `<=>` or `<`), or the reversed ordering of the
  /// second when only it is ordered. Raises `ArgumentException` when neither is ordered
  /// or the ordered one cannot compare with the other (an `int` with a `long`).
  static int Compare(const Value& a, const Value& b);

  void swap(Value& other) noexcept { data_.swap(other.data_); }
  friend void swap(Value& a, Value& b) noexcept { a.swap(b); }

 private:
  template <class T>
  void Assign(T&& value);
  template <class T>
  const Type& TargetType() const;

  Storage data_;
};

// ---- Implementation of the templates -------------------------------------------------

template <class T>
void Value::Assign(T&& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::same_as<D, std::nullptr_t>) {
    // empty
  } else if constexpr (Detail::RefusedCharacter<D>) {
    static_assert(Detail::AlwaysFalse<D>,
                  "Value does not hold char, wchar_t, char8_t or char32_t: use char16_t for a "
                  "character or an integer type for a number");
  } else if constexpr (std::same_as<D, std::string> || std::same_as<D, std::string_view>) {
    static_assert(Detail::AlwaysFalse<D>,
                  "Value holds UTF-16 text: use u\"...\", std::u16string or FromUtf8(...)");
  } else if constexpr (std::same_as<D, long double>) {
    static_assert(Detail::AlwaysFalse<D>, "Value holds float and double, not long double");
  } else if constexpr (Detail::ValueInteger<D>) {
    data_.template emplace<Detail::IntegerStorage<D>>(static_cast<Detail::IntegerStorage<D>>(value));
  } else if constexpr (Detail::InlineValue<D>) {
    data_.template emplace<D>(std::forward<T>(value));
  } else if constexpr (Detail::IsOptional<D>::value) {
    if (value.has_value()) Assign(*std::forward<T>(value));
  } else if constexpr (Detail::IsSharedPtr<D>::value) {
    using E = typename D::element_type;
    static_assert(!std::is_const_v<E>,
                  "Value holds objects as std::shared_ptr<Object>; a pointer to const does "
                  "not convert");
    if constexpr (std::is_base_of_v<Object, E>) {
      if (value) data_.template emplace<std::shared_ptr<Object>>(std::forward<T>(value));
    } else if constexpr (std::is_polymorphic_v<E>) {
      if (value) {
        if (auto object = std::dynamic_pointer_cast<Object>(value)) {
          data_.template emplace<std::shared_ptr<Object>>(std::move(object));
        } else {
          data_.template emplace<std::shared_ptr<const Detail::ValueBox>>(
              std::make_shared<const Detail::BoxOf<D>>(std::forward<T>(value)));
        }
      }
    } else {
      data_.template emplace<std::shared_ptr<const Detail::ValueBox>>(
          std::make_shared<const Detail::BoxOf<D>>(std::forward<T>(value)));
    }
  } else if constexpr (std::is_base_of_v<Object, D>) {
    static_assert(Detail::AlwaysFalse<D>,
                  "objects are not copyable: hold them by std::shared_ptr in a Value");
  } else if constexpr (Detail::BoxedValue<D>) {
    data_.template emplace<std::shared_ptr<const Detail::ValueBox>>(
        std::make_shared<const Detail::BoxOf<D>>(std::forward<T>(value)));
  } else {
    static_assert(Detail::AlwaysFalse<D>, "this type cannot be held in a Value");
  }
}

template <class T>
const Type& Value::TargetType() const {
  return TypeOf<T>();
}

template <class T>
bool Value::Is() const noexcept {
  using D = std::remove_cv_t<T>;
  if constexpr (std::same_as<D, Value>) {
    return true;
  } else if constexpr (Detail::IsOptional<D>::value) {
    return IsEmpty() || Is<typename D::value_type>();
  } else if constexpr (Detail::SharedObjectPointer<D>) {
    using E = typename D::element_type;
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(&data_)) {
      return dynamic_cast<const E*>(object->get()) != nullptr;
    }
    if constexpr (!std::is_base_of_v<Object, E>) {
      if (const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&data_)) {
        return (*box)->TypeInfo() == typeid(D);
      }
    }
    return false;
  } else if constexpr (std::is_class_v<D> &&
                       (std::is_base_of_v<Object, D> || std::is_abstract_v<D>)) {
    return Is<std::shared_ptr<D>>();
  } else if constexpr (Detail::ValueInteger<D>) {
    return std::holds_alternative<Detail::IntegerStorage<D>>(data_);
  } else if constexpr (Detail::InlineValue<D>) {
    return std::holds_alternative<D>(data_);
  } else if constexpr (Detail::BoxedValue<D>) {
    const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&data_);
    return box != nullptr && (*box)->TypeInfo() == typeid(D);
  } else {
    static_assert(Detail::AlwaysFalse<D>, "a Value never holds this type");
    return false;
  }
}

template <class T>
const T* Value::TryGet() const noexcept {
  using D = std::remove_cv_t<T>;
  if constexpr (Detail::InlineValue<D> || std::same_as<D, std::shared_ptr<Object>> ||
                (Detail::ValueInteger<D> && std::same_as<D, Detail::IntegerStorage<D>>)) {
    return std::get_if<D>(&data_);
  } else if constexpr (Detail::ValueInteger<D>) {
    static_assert(Detail::AlwaysFalse<D>,
                  "TryGet takes the fixed-width integer types (std::int64_t, not long long)");
    return nullptr;
  } else if constexpr (Detail::BoxedValue<D>) {
    const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&data_);
    if (box == nullptr || (*box)->TypeInfo() != typeid(D)) return nullptr;
    return static_cast<const D*>((*box)->Get());
  } else {
    static_assert(Detail::AlwaysFalse<D>, "TryGet takes a type that a Value holds as it is");
    return nullptr;
  }
}

template <class T>
std::optional<T> Value::TryAs() const {
  using D = std::remove_cv_t<T>;
  if constexpr (std::same_as<D, Value>) {
    return *this;
  } else if constexpr (Detail::IsOptional<D>::value) {
    if (IsEmpty()) return D();
    auto inner = TryAs<typename D::value_type>();
    if (!inner) return std::nullopt;
    return D(std::move(*inner));
  } else if constexpr (Detail::SharedObjectPointer<D>) {
    using E = typename D::element_type;
    if (IsEmpty()) return D();
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(&data_)) {
      if (auto cast = std::dynamic_pointer_cast<E>(*object)) return cast;
      return std::nullopt;
    }
    if constexpr (!std::is_base_of_v<Object, E>) {
      if (const auto* box = std::get_if<std::shared_ptr<const Detail::ValueBox>>(&data_)) {
        if ((*box)->TypeInfo() == typeid(D)) return *static_cast<const D*>((*box)->Get());
      }
    }
    return std::nullopt;
  } else if constexpr (Detail::ValueInteger<D>) {
    if (const auto* held = std::get_if<Detail::IntegerStorage<D>>(&data_)) {
      return static_cast<D>(*held);
    }
    return std::nullopt;
  } else if constexpr (Detail::InlineValue<D>) {
    if (const auto* held = std::get_if<D>(&data_)) return *held;
    return std::nullopt;
  } else if constexpr (Detail::BoxedValue<D>) {
    if (const D* held = TryGet<D>()) return *held;
    return std::nullopt;
  } else {
    static_assert(Detail::AlwaysFalse<D>, "a Value never holds this type");
    return std::nullopt;
  }
}

template <class T>
T Value::As() const {
  if (auto result = TryAs<T>()) return std::move(*result);
  if (IsEmpty()) Detail::ThrowInvalidCastFromEmpty(TargetType<T>());
  Detail::ThrowInvalidCast(*this, TargetType<T>());
}

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::Value> {
  std::size_t operator()(const Calvaron::Framework::Value& value) const {
    return value.GetHashCode();
  }
};

#include <calvaron/platform/typeregistration.h>
