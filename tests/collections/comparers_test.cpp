/*
 * Fixes the ordering rules of the comparers: absent values come first, NaN comes before numbers,
 * and a missing constituent is reported by its parameter name. Small comparers are built from
 * projections, comparison functions or converters, then combined with Reverse and ThenBy and
 * checked by sign or by sorting. Some tests expect exact results instead of signs, because the
 * Int32 comparer returns the wrapped difference itself. A small registered class hierarchy serves
 * the type comparer, and text conversion runs under a fixed culture.
 */
#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/collections/comparers.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/typeregistration.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace ComparersTest {

class Animal : public Object {};
class Dog : public Animal {};
class Puppy : public Dog {};
class Stone : public Object {};
// The Base calls declare the chain Puppy, Dog, Animal to the type catalogue. Stone declares no
// base among these, which makes it the unrelated type in the hierarchy test.
CALVARON_TYPE(Animal, u"ComparersTest.Animal") {}
CALVARON_TYPE(Dog, u"ComparersTest.Dog") { type.Base<Animal>(); }
CALVARON_TYPE(Puppy, u"ComparersTest.Puppy") { type.Base<Dog>(); }
CALVARON_TYPE(Stone, u"ComparersTest.Stone") {}

// An object ordered by a number, through IComparable.
class Ranked : public Object, public IComparable {
 public:
  explicit Ranked(int rank) : rank_(rank) {}
  // The subtraction fits only small ranks, and other must hold a Ranked, since the cast result is
  // dereferenced without a check.
  int CompareTo(const Value& other) const override {
    return rank_ - other.As<std::shared_ptr<Ranked>>()->rank_;
  }

 private:
  int rank_;
};

}  // namespace ComparersTest

namespace {

using namespace ComparersTest;

// Reduces a result to -1, 0 or 1, for comparers whose contract is the sign and not the size.
int Sign(int value) { return (value > 0) - (value < 0); }

// Sets the current culture for the life of the object and restores the saved one in the
// destructor, so a failing assertion or an exception cannot leak the setting into later tests.
class CultureScope {
 public:
  explicit CultureScope(const CultureInfo& culture) : saved_(CultureInfo::CurrentCulture()) {
    CultureInfo::SetCurrentCulture(culture);
  }
  ~CultureScope() { CultureInfo::SetCurrentCulture(saved_); }

 private:
  CultureInfo saved_;
};

using Text = std::u16string;
using TextPtr = std::shared_ptr<Text>;

auto ByLength() {
  return ProjectionComparer<Text>::Create([](const Text& s) { return s.size(); });
}

// The stable sort leaves elements that compare equal in input order, so an expected result that
// differs from the input order among ties proves that the comparer broke the tie.
template <class T, class C>
std::vector<T> Sorted(std::vector<T> values, const C& comparer) {
  std::stable_sort(values.begin(), values.end(),
                   [&](const T& a, const T& b) { return comparer->Compare(a, b) < 0; });
  return values;
}

TEST(DefaultCompare, AbsentFirstNaNFirstAndObjectsThroughIComparable) {
  EXPECT_LT(DefaultCompare(TextPtr(), std::make_shared<Text>(u"a")), 0);
  EXPECT_EQ(DefaultCompare(TextPtr(), TextPtr()), 0);
  EXPECT_LT(DefaultCompare(std::optional<int>(), std::optional<int>(-5)), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN sorts below even a huge negative number and equals itself, unlike with the built-in
  // operators. Without this, sorting data with NaN would lack a consistent order.
  EXPECT_LT(DefaultCompare(nan, -1e300), 0);
  EXPECT_EQ(DefaultCompare(nan, nan), 0);
  EXPECT_TRUE(DefaultEquals(nan, nan));
  EXPECT_LT(DefaultCompare(std::make_shared<Ranked>(1), std::make_shared<Ranked>(2)), 0);
  // Stone does not implement IComparable, so there is nothing to order two of them by and the
  // comparison raises an error.
  EXPECT_THROW(DefaultCompare(std::make_shared<Stone>(), std::make_shared<Stone>()),
               ArgumentException);
  EXPECT_LT(DefaultCompare(Value(), Value(1)), 0);
}

TEST(ProjectionComparer, OrdersByKeyWithNullsFirst) {
  // The projection dereferences its argument, so the null cases below pass only if the comparer
  // deals with null before calling it.
  auto byLength = ProjectionComparer<TextPtr>::Create([](const TextPtr& s) { return s->size(); });
  const auto a = std::make_shared<Text>(u"a");
  const auto bb = std::make_shared<Text>(u"bb");
  EXPECT_GT(byLength->Compare(bb, a), 0);
  EXPECT_LT(byLength->Compare(nullptr, a), 0);
  EXPECT_GT(byLength->Compare(bb, nullptr), 0);
  EXPECT_EQ(byLength->Compare(nullptr, nullptr), 0);

  // An explicit key comparer replaces the default ordering.
  ProjectionComparer<Text, Text> reversedText(
      [](const Text& s) { return s; }, std::make_shared<ReverseComparer<Text>>(
                                           OrdinalTextComparer::Default()));
  // Ordinal order puts a before b; the reversed key comparer turns this into a positive result.
  EXPECT_GT(reversedText.Compare(u"a", u"b"), 0);
  // The sample-value form fixes the source type only.
  auto sample = ProjectionComparers::Create(Text(u"ignored"), [](const Text& s) { return s[0]; });
  EXPECT_LT(sample->Compare(u"a", u"b"), 0);
}

TEST(ProjectionEqualityComparer, EqualityAndHashOfKeys) {
  auto byLength =
      ProjectionEqualityComparer<TextPtr>::Create([](const TextPtr& s) { return s->size(); });
  const auto ab = std::make_shared<Text>(u"ab");
  const auto cd = std::make_shared<Text>(u"cd");
  EXPECT_TRUE(byLength->Equals(ab, cd));
  // Keys that compare equal must hash alike, or a hash table using this comparer would miss
  // entries: both texts have the key 2.
  EXPECT_EQ(byLength->GetHashCode(ab), byLength->GetHashCode(cd));
  EXPECT_TRUE(byLength->Equals(nullptr, nullptr));
  EXPECT_FALSE(byLength->Equals(ab, nullptr));
  // Equals accepts null but GetHashCode refuses it. The try block is used in place of EXPECT_THROW
  // so that the parameter name can be checked as well.
  try {
    byLength->GetHashCode(nullptr);
    FAIL() << "no error";
  } catch (const ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), u"obj");
  }
}

TEST(Comparers, ReverseUnwrapsAndThenByBreaksTies) {
  const auto byLength = ByLength();
  const auto reversed = Comparers::Reverse(byLength);
  EXPECT_GT(reversed->Compare(u"a", u"bb"), 0);
  EXPECT_EQ(Comparers::Reverse(reversed), byLength);  // the original, not a double wrapper

  const auto byLengthThenText = Comparers::ThenBy(byLength, OrdinalTextComparer::Default());
  // b and a tie on length 1 and are ordered by text; cc has length 2 and stays last although the
  // input order of the other two changes.
  EXPECT_EQ(Sorted<Text>({u"b", u"a", u"cc"}, byLengthThenText),
            (std::vector<Text>{u"a", u"b", u"cc"}));
  // ThenBy also takes a projection in place of a comparer; here the first character breaks the
  // tie.
  const auto byProjection = Comparers::ThenBy(byLength, [](const Text& s) { return s[0]; });
  EXPECT_EQ(Sorted<Text>({u"cc", u"b", u"a"}, byProjection),
            (std::vector<Text>{u"a", u"b", u"cc"}));
}

TEST(Comparers, NullArgumentsAreNamed) {
  // Runs an action that must raise ArgumentNullException and compares the reported parameter name.
  // An action that raises nothing is recorded as a failure, and the remaining checks still run.
  const auto expectParam = [](const std::function<void()>& action, const char16_t* name) {
    try {
      action();
      ADD_FAILURE() << "no error for " << ToUtf8(name);
    } catch (const ArgumentNullException& e) {
      EXPECT_EQ(e.ParamName(), name);
    }
  };
  expectParam([] { ProjectionComparer<int, int>(nullptr); }, u"projection");
  expectParam([] { ProjectionEqualityComparer<int, int>(nullptr); }, u"projection");
  expectParam([] { ReverseComparer<int>(nullptr); }, u"original");
  expectParam([] { Comparers::Reverse(std::shared_ptr<const IComparer<int>>()); }, u"original");
  expectParam([] { Comparers::ThenBy(std::shared_ptr<const IComparer<int>>(),
                                     ConvertComparers::DefaultInt32Comparer()); },
              u"primary");
  expectParam([] { Comparers::ThenBy(ConvertComparers::DefaultInt32Comparer(),
                                     std::shared_ptr<const IComparer<int>>()); },
              u"secondary");
  expectParam([] { ComparisonComparer<int>(nullptr); }, u"comparison");
  expectParam([] { ComparisonComparer<int>::CreateComparison(nullptr); }, u"comparer");
  expectParam([] { ArgumentChecks::ThrowIfNull(std::shared_ptr<int>(), u"value"); }, u"value");
  // Without a name argument the error carries an empty parameter name.
  expectParam([] { ArgumentChecks::ThrowIfNull(Value()); }, u"");
  // Zero is a value, not null, so an int passes the check.
  EXPECT_NO_THROW(ArgumentChecks::ThrowIfNull(0, u"number"));
}

TEST(ComparisonComparer, WrapsAndUnwrapsFunctions) {
  // The operands are swapped, so comparing 1 with 2 gives 2 - 1 = 1 and the larger number sorts
  // first.
  ComparisonComparer<int> descending([](const int& a, const int& b) { return b - a; });
  EXPECT_GT(descending.Compare(1, 2), 0);
  const auto comparison =
      ComparisonComparer<int>::CreateComparison(ConvertComparers::DefaultInt32Comparer());
  EXPECT_EQ(comparison(3, 5), -2);
}

TEST(Int32Comparer, WrapAroundDifferenceWithoutOverflow) {
  struct Case {
    int x, y, expected;
  };
  // The expected values are x - y modulo 2^32. INT_MIN - 1 wraps to INT_MAX and INT_MAX + 1 wraps
  // to INT_MIN, while -1 - INT_MAX is exactly INT_MIN and needs no wrapping. Signed overflow is
  // undefined in C++, so the comparer may not use a plain int subtraction.
  const Case cases[] = {
      {3, 5, -2},
      {INT_MIN, 1, INT_MAX},        // the sign comes out reversed
      {INT_MAX, -1, INT_MIN},
      {INT_MIN, INT_MIN, 0},
      {-1, INT_MAX, INT_MIN},
  };
  const Int32Comparer comparer;
  for (const Case& c : cases) EXPECT_EQ(comparer.Compare(c.x, c.y), c.expected) << c.x << ' ' << c.y;
  // Both calls must give the same shared instance.
  EXPECT_EQ(ConvertComparers::DefaultInt32Comparer(), ConvertComparers::DefaultInt32Comparer());
}

TEST(ConvertComparers, ByTextIsOrdinalAndByInt32WrapsAround) {
  CultureScope culture(CultureInfo::Get(u"en-US"));
  const auto byText = ConvertComparers::ByText<int>([](const int& n) { return ToText(n); });
  EXPECT_GT(byText->Compare(9, 10), 0);  // "9" after "10"
  const auto untyped = ConvertComparers::ByText<Value>([](const Value& v) { return v.ToString(); });
  // The untyped form is still expected to be a converter to Text, so its keys are compared as text
  // and not as Values.
  EXPECT_NE(dynamic_cast<const CommonConvertComparer<Text>*>(untyped.get()), nullptr);
  // The code unit of B is 0x42 and that of a is 0x61; a culture-aware order would put a first.
  EXPECT_LT(untyped->Compare(Value(u"B"), Value(u"a")), 0);  // case-sensitive, by code unit

  const auto byInt = ConvertComparers::ByInt32<Text>([](const Text& s) { return static_cast<int>(s.size()); });
  // The lengths are 3 and 5, and the difference -2 shows that the Int32 comparer is in use. Once
  // Comparer is null below, the default ordering answers -1 for the same texts.
  EXPECT_EQ(byInt->Compare(u"abc", u"abcde"), -2);

  // The fields are writable; a null comparer means the default ordering, no converter an
  // error.
  byInt->Comparer = nullptr;
  EXPECT_EQ(byInt->Compare(u"abc", u"abcde"), -1);
  byInt->Converter = nullptr;
  EXPECT_THROW(byInt->Compare(u"a", u"b"), NullReferenceException);

  ConvertComparer<int> toValue([](const int& n) { return Value(-n); },
                               DefaultComparer<Value>::Default());
  // The converter negates, so -1 is compared with -2 and the first is greater.
  EXPECT_GT(toValue.Compare(1, 2), 0);
}

TEST(TypeHierarchyComparer, DerivedBeforeBaseUnrelatedEqual) {
  const auto& comparer = *TypeHierarchyComparer::Default();
  const Value animal = std::make_shared<Animal>();
  const Value puppy = std::make_shared<Puppy>();
  const Value stone = std::make_shared<Stone>();
  struct Case {
    // The members are references, yet the Value() temporaries in the table stay valid: brace
    // initialisation of an aggregate extends their life to that of the array.
    const Value& x;
    const Value& y;
    int expected;
  };
  // The more derived type comes first, unrelated types tie and an empty Value precedes an object.
  // Ties between unrelated types are not transitive with the rest, so this is not a total order:
  // Stone ties with both Puppy and Animal, which differ.
  const Case cases[] = {
      {puppy, animal, -1}, {animal, puppy, 1},  {stone, puppy, 0},
      {animal, animal, 0}, {Value(), stone, -1}, {stone, Value(), 1},
      {Value(1), Value(1L), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Sign(comparer.Compare(c.x, c.y)), c.expected);
  EXPECT_EQ(TypeHierarchyComparer::Default(), TypeHierarchyComparer::Default());
}

}  // namespace
