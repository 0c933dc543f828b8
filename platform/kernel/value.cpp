/*
 * Implements the operations of Value, a variant over the fundamental types, text, bytes, objects
 * and boxed values: its type, text, hash, equality and ordering. Most of them visit the variant
 * and pick a branch at compile time, passing objects and boxes on to their own methods. Equality
 * and hashing follow the same rules, so that equal values hash alike. Ordering is stricter: it
 * throws for pairs that can't be ordered, where equality just answers false.
 */
#include <calvaron/platform/value.h>

#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/numberformat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Calvaron::Framework {

IComparable::~IComparable() = default;

namespace Detail {

ValueBox::~ValueBox() = default;

std::u16string FormatEnumValue(const Type& type, std::int64_t value) {
  return type.FormatEnum(value);
}

std::u16string TypeDisplayName(const Type& type) { return type.FullName(); }

void ThrowNotOrdered(const Type& type) {
  throw ArgumentException(u"Values of type " + type.FullName() + u" have no ordering.");
}

// Needs a value that isn't empty, since GetType throws on an empty one; that case has its own
// function below.
void ThrowInvalidCast(const Value& value, const Type& target) {
  throw InvalidCastException(u"A value of type " + value.GetType().FullName() +
                             u" cannot be used as " + target.FullName() + u".");
}

void ThrowInvalidCastFromEmpty(const Type& target) {
  throw InvalidCastException(u"An empty value cannot be used as " + target.FullName() + u".");
}

}  // namespace Detail

std::u16string ToString(const Type* type) {
  return type != nullptr ? type->QualifiedName() : std::u16string();
}

// A null pointer leaves the Value empty instead of boxing a null, so IsEmpty covers it and GetType
// throws.
Value::Value(const Type* type) {
  if (type != nullptr) {
    data_.emplace<std::shared_ptr<const Detail::ValueBox>>(
        std::make_shared<const Detail::BoxOf<const Type*>>(type));
  }
}

namespace {

// bool and char16_t are excluded because std::is_integral counts them as integers, while their
// text is a word and a character, not a number.
template <class T>
constexpr bool IsNumber =
    (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t>) ||
    std::is_floating_point_v<T>;

std::size_t Mix(std::size_t hash, std::size_t kind) noexcept {
  // Values of different kinds never compare equal; mixing the kind in keeps an Int32 1
  // and an Int64 1 apart in hashed containers.
  return hash ^ (kind + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

// Must agree with FloatEquals: values it calls equal need the same hash, although NaNs can differ
// in their bits and the two zeros do.
template <class F>
std::size_t HashFloat(F value) noexcept {
  if (std::isnan(value)) return 0x7ff8;  // every NaN equals every other
  if (value == F(0)) return 0;           // 0.0 equals -0.0
  return std::hash<F>{}(value);
}

std::size_t HashBytes(const std::vector<std::uint8_t>& bytes) noexcept {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

// The second test is needed because NaN == NaN is false in C++, which would make a stored NaN
// impossible to find again.
template <class F>
bool FloatEquals(F a, F b) noexcept {
  return a == b || (std::isnan(a) && std::isnan(b));
}

template <class F>
int FloatCompare(F a, F b) noexcept {
  // NaN comes before every number and equals itself.
  const bool an = std::isnan(a);
  const bool bn = std::isnan(b);
  // Settles NaN before the comparisons below, where it would give false both ways and look equal
  // to every number. NaN against 1.0 gives -1, 1.0 against NaN gives 1.
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
int ThreeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Tells whether CompareOrdered may be called with this value on the left. For objects this rests
// on IComparable, so the reference cast there can't fail; for boxes, on the boxed type.
bool IsOrdered(const Value& value) {
  switch (value.Kind()) {
    case ValueKind::Empty:
    case ValueKind::Bytes:
      return false;
    case ValueKind::Object:
      return dynamic_cast<const IComparable*>(
                 std::get<std::shared_ptr<Object>>(value.Data()).get()) != nullptr;
    case ValueKind::Boxed:
      return std::get<std::shared_ptr<const Detail::ValueBox>>(value.Data())->HasOrdering();
    default:
      return true;
  }
}

[[noreturn]] void ThrowNotComparable(const Value& a, const Value& b) {
  throw ArgumentException(u"A value of type " + a.GetType().FullName() +
                              u" cannot be compared with a value of type " +
                              b.GetType().FullName() + u".",
                          u"other");
}

// The ordering of `a`, which is ordered, against `b`, which is not empty.
int CompareOrdered(const Value& a, const Value& b) {
  // Objects come before the kind check, so an IComparable receives the other value whatever its
  // kind and decides itself whether it can be compared.
  if (a.Kind() == ValueKind::Object) {
    const auto& object = std::get<std::shared_ptr<Object>>(a.Data());
    return dynamic_cast<const IComparable&>(*object).CompareTo(b);
  }
  // There is no numeric promotion: an Int32 1 against an Int64 1 throws. Equal kinds are also what
  // lets the std::get on b further down succeed.
  if (a.Kind() != b.Kind()) ThrowNotComparable(a, b);
  if (a.Kind() == ValueKind::Boxed) {
    const auto& x = *std::get<std::shared_ptr<const Detail::ValueBox>>(a.Data());
    const auto& y = *std::get<std::shared_ptr<const Detail::ValueBox>>(b.Data());
    // Boxes of different types share one kind, so the boxed types need this check of their own
    // before Compare.
    if (x.TypeInfo() != y.TypeInfo()) ThrowNotComparable(a, b);
    return x.Compare(y);
  }
  return std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.Data());
        if constexpr (std::is_floating_point_v<T>) {
          return FloatCompare(x, y);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          // Text is ordered by the current culture, while Equals compares code units. A sorted
          // order can thus change with the culture, and a result of 0 need not mean equal strings.
          return CultureInfo::CurrentCulture().Compare(x, y);
        } else if constexpr (std::is_same_v<T, std::monostate> ||
                             std::is_same_v<T, std::vector<std::uint8_t>> ||
                             std::is_same_v<T, std::shared_ptr<Object>> ||
                             std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          // IsOrdered or the branches above keep these kinds away, but the visitor has to compile
          // for every alternative of the variant.
          ThrowNotComparable(a, b);
        } else {
          return ThreeWay(x, y);
        }
      },
      a.Data());
}

}  // namespace

// For objects and boxes the answer comes from the content, so it is the type of the held object or
// boxed value and not that of the pointer.
const Type& Value::GetType() const {
  return std::visit(
      [](const auto& v) -> const Type& {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          throw NullReferenceException(u"An empty value has no type.");
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          return v->GetType();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          return v->GetType();
        } else {
          return TypeOf<T>();
        }
      },
      data_);
}

std::u16string Value::ToString() const {
  return std::visit(
      [this](const auto& v) -> std::u16string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return std::u16string();
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? u"True" : u"False";
        } else if constexpr (std::is_same_v<T, char16_t>) {
          return std::u16string(1, v);
        } else if constexpr (IsNumber<T>) {
          return FormatNumber(v, u"", CultureInfo::CurrentCulture());
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          // Bytes give the name of their type, not their content.
          return GetType().FullName();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>> ||
                             std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          return v->ToString();
        } else {
          return v.ToString();  // Decimal, DateTime, TimeSpan, Guid
        }
      },
      data_);
}

// Format and culture matter only to numbers, the four value structs and boxes. The other kinds,
// objects included, fall back to the plain ToString and ignore both arguments.
std::u16string Value::ToString(std::u16string_view format, const CultureInfo& culture) const {
  return std::visit(
      [&](const auto& v) -> std::u16string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (IsNumber<T>) {
          return FormatNumber(v, format, culture);
        } else if constexpr (std::is_same_v<T, Decimal> || std::is_same_v<T, DateTime> ||
                             std::is_same_v<T, TimeSpan> || std::is_same_v<T, Guid>) {
          return v.ToString(format, culture);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          return v->ToString(format, culture);
        } else {
          return ToString();
        }
      },
      data_);
}

// The variant index serves as the kind, the same index that Equals compares first. Objects and
// boxes return their own hash without mixing, and an empty value gives 0.
std::size_t Value::GetHashCode() const {
  const std::size_t kind = data_.index();
  return std::visit(
      [kind](const auto& v) -> std::size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_floating_point_v<T>) {
          return Mix(HashFloat(v), kind);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          return Mix(HashBytes(v), kind);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          return v->GetHashCode();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          return v->Hash();
        } else {
          return Mix(std::hash<T>{}(v), kind);
        }
      },
      data_);
}

bool Value::Equals(const Value& a, const Value& b) {
  // Unequal kinds end here, so an Int32 1 isn't equal to an Int64 1, and the std::get below always
  // finds the same alternative in b.
  if (a.data_.index() != b.data_.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.data_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_floating_point_v<T>) {
          return FloatEquals(x, y);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          // The same object is equal to itself without a call to its Equals.
          return x == y || x->Equals(*y);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Detail::ValueBox>>) {
          // The boxed types are compared first, so a box's Equals is called only with a box of its
          // own type.
          return x == y || (x->TypeInfo() == y->TypeInfo() && x->Equals(*y));
        } else {
          return x == y;
        }
      },
      a.data_);
}

int Value::Compare(const Value& a, const Value& b) {
  // Empty sorts before everything else and equals itself. Settling it here also meets the
  // precondition of CompareOrdered that its second argument isn't empty.
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() ? (b.IsEmpty() ? 0 : -1) : 1;
  if (IsOrdered(a)) return CompareOrdered(a, b);
  // Reached when a has no ordering but b has, for example an object on the right whose CompareTo
  // accepts a. The question is asked the other way round.
  if (IsOrdered(b)) {
    const int reversed = CompareOrdered(b, a);
    // Flips by sign instead of negating, because CompareTo may return any int and negating the
    // smallest one overflows.
    return reversed < 0 ? 1 : (reversed > 0 ? -1 : 0);
  }
  ThrowNotComparable(a, b);
}

}  // namespace Calvaron::Framework
