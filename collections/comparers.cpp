// Out-of-line parts of the comparers, the argument checks and the value comparisons of
// the sorts.
#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/comparers.h>
#include <calvaron/collections/dbnull.h>
#include <calvaron/collections/sorting.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/type.h>

#include <memory>
#include <string>

namespace Calvaron::Framework::Detail {

// Supplies the failure helpers, shared default comparers and value comparisons that sorting relies
// on. InsertionSort orders a list through whatever comparer it is given, while CompareValues first
// settles missing values and passes the rest to CompareObjects. That method handles text by
// culture, treats values without an ordering as equal and leaves the others to Value::Compare.
// CompareObjectPointers reaches the same Value::Compare by wrapping raw pointers, but throws where
// no ordering is possible.
void ThrowArgumentNull(std::u16string_view name) {
  throw ArgumentNullException(std::u16string(name));
}

void ThrowArgumentNull() { throw ArgumentNullException(); }

void ThrowConverterNotSet() {
  throw NullReferenceException(u"The comparer's Converter is not set.");
}

void ThrowNoOrdering() {
  throw ArgumentException(u"The values have no ordering.");
}

// Always throws, so the caller must already have found the range invalid; the tests here only
// choose which argument to blame. An index equal to the length is accepted as a position: index 5,
// count 3 and length 6 blames the count, index 7 blames the index.
void ThrowSortRange(int index, int count, int length) {
  if (index < 0 || index > length) {
    throw ArgumentOutOfRangeException(u"index", u"The index " + ToText(index) +
                                                    u" lies outside the list of " +
                                                    ToText(length) + u" elements.");
  }
  throw ArgumentException(u"The range of " + ToText(count) + u" elements from index " +
                              ToText(index) + u" does not lie inside the list of " +
                              ToText(length) + u" elements.",
                          u"count");
}

void ThrowListTooLong() {
  throw ArgumentException(u"The list has more elements than a position can address.", u"list");
}

// Passes no compare options, whereas CompareObjects asks for case to be ignored.
int CompareCurrentCulture(std::u16string_view a, std::u16string_view b) {
  return CultureInfo::CurrentCulture().Compare(a, b);
}

namespace {

// An object as a `Value`, so that it is ordered exactly as `Value::Compare` orders it.
Value ObjectValue(const Object* object) {
  if (object == nullptr) ThrowNoOrdering();  // an interface pointer that is no Object
  try {
    // shared_from_this joins the existing ownership, so destroying the temporary Value does not
    // delete the object. It throws bad_weak_ptr when no shared_ptr owns the object. The const is
    // cast away only because Value holds a pointer to a non-const Object.
    return Value(std::const_pointer_cast<Object>(object->shared_from_this()));
  } catch (const std::bad_weak_ptr&) {
    throw ArgumentException(u"An object compared by the default ordering must be held by a "
                            u"std::shared_ptr.");
  }
}

}  // namespace

// A null pointer on either side throws, even when both are null.
int CompareObjectPointers(const Object* a, const Object* b) {
  return Value::Compare(ObjectValue(a), ObjectValue(b));
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

// The instance is created on the first call, which the language makes thread-safe, and every later
// call returns the same one.
const std::shared_ptr<const OrdinalTextComparer>& OrdinalTextComparer::Default() {
  static const auto instance = std::make_shared<const OrdinalTextComparer>();
  return instance;
}

const std::shared_ptr<const TypeHierarchyComparer>& TypeHierarchyComparer::Default() {
  static const auto instance = std::make_shared<const TypeHierarchyComparer>();
  return instance;
}

// Orders a derived type before its base: for Dog derived from Animal, comparing an Animal with a
// Dog gives 1. Empty values come first. Unrelated types also give 0, so 0 does not mean that the
// types are the same.
int TypeHierarchyComparer::Compare(const Value& x, const Value& y) const {
  if (x.IsEmpty() || y.IsEmpty()) return x.IsEmpty() ? (y.IsEmpty() ? 0 : -1) : 1;
  const Type& xType = x.GetType();
  const Type& yType = y.GetType();
  if (&xType == &yType) return 0;
  if (yType.IsSubclassOf(xType)) return 1;
  if (xType.IsSubclassOf(yType)) return -1;
  return 0;
}

const std::shared_ptr<const Int32Comparer>& ConvertComparers::DefaultInt32Comparer() {
  static const auto instance = std::make_shared<const Int32Comparer>();
  return instance;
}

}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Framework::Algorithms {

// Sorts in place and is stable, because only a strictly greater element is moved past the key. For
// 3, 1, 2 the first pass gives 1, 3, 2 and the second 1, 2, 3.
void Sorting::InsertionSort(IList& list,
                            const std::shared_ptr<const Collections::IValueComparer>& comparer) {
  Collections::ArgumentChecks::ThrowIfNull(comparer, u"comparer");
  const int count = list.Count();
  for (int i = 1; i < count; ++i) {
    // Held outside the list because the first shift overwrites position i.
    Value key = list.GetValue(i);
    int j = i - 1;
    while (j >= 0 && comparer->Compare(list.GetValue(j), key) > 0) {
      list.SetValue(j + 1, list.GetValue(j));
      --j;
    }
    // An element already in place is not written back, so a sorted list gets no SetValue call.
    if (j + 1 != i) list.SetValue(j + 1, key);
  }
}

int Sorting::CompareValues(const Value& a, const Value& b, bool ascending) {
  // Empty and DBNull count as the same missing value. They sort first when ascending and, through
  // the negation at the end, last when descending.
  const bool aMissing = a.IsEmpty() || IsDBNull(a);
  const bool bMissing = b.IsEmpty() || IsDBNull(b);
  int result = 0;
  if (aMissing || bMissing) {
    result = aMissing == bMissing ? 0 : (aMissing ? -1 : 1);
  } else {
    result = CompareObjects(a, b);
  }
  return ascending ? result : -result;
}

int Sorting::CompareObjects(const Value& a, const Value& b) {
  // The first operand decides the path: a text on the left requires a text on the right.
  if (const auto* text = a.TryGet<std::u16string>()) {
    const auto* other = b.TryGet<std::u16string>();
    if (other == nullptr) {
      throw InvalidCastException(u"A text can only be compared with a text.");
    }
    return CultureInfo::CurrentCulture().Compare(*text, *other, CompareOptions::IgnoreCase);
  }
  bool ordered = true;
  switch (a.Kind()) {
    case ValueKind::Empty:
    case ValueKind::Bytes:
      ordered = false;
      break;
    case ValueKind::Object:
      // A null object pointer also makes this cast yield null, so it counts as unordered.
      ordered = dynamic_cast<const IComparable*>(a.TryGet<std::shared_ptr<Object>>()->get()) !=
                nullptr;
      break;
    case ValueKind::Boxed:
      ordered = std::get<std::shared_ptr<const Detail::ValueBox>>(a.Data())->HasOrdering();
      break;
    default:
      break;
  }
  // Equal rather than an error, so a stable sort leaves such values in their existing order.
  if (!ordered) return 0;
  const int result = Value::Compare(a, b);
  // Reduced to -1, 0 or 1 so that CompareValues can negate it; the smallest int has no positive
  // counterpart.
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace Calvaron::Framework::Algorithms
