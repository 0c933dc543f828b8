/*
 * Pins down Value, a holder that carries numbers, texts, dates, bytes, shared objects or boxed
 * structs and enums, or nothing. The sample types each offer a different set of abilities, such as
 * ordering, hashing or text, so that the tables can show which one Value picks up and what it
 * falls back on. The tests go from construction and typed access through equality, hashing and
 * ordering to text and copying. Since ordering and text depend on the current culture, tests that
 * need a fixed one hold a CultureScope.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace Calvaron::Framework;

namespace ValueTest {

// Not derived from Object, so reaching it from a held object takes a cast across the class, not up
// or down.
class INamed {
 public:
  virtual ~INamed() = default;
  virtual std::u16string Title() const = 0;
};
// Shape does not implement this, which makes it the target for casts that must fail.
class IOther {
 public:
  virtual ~IOther() = default;
};

// Has equality, a hash and a text but no ordering, so comparing two shapes is an error while
// comparing one with a Rank works.
class Shape : public Object, public INamed {
 public:
  explicit Shape(std::u16string title = u"shape") : title_(std::move(title)) {}
  std::u16string Title() const override { return title_; }
  std::u16string ToString() const override { return u"Shape " + title_; }
  // Shapes of equal title are equal, and hash alike.
  bool Equals(const Object& other) const override {
    // An object of an unrelated class gives null here and so counts as unequal instead of raising
    // an error.
    const auto* shape = dynamic_cast<const Shape*>(&other);
    return shape != nullptr && shape->title_ == title_;
  }
  // Built from the title alone, the field Equals compares. Hashing anything more would let equal
  // shapes land in different buckets.
  std::size_t GetHashCode() const override { return std::hash<std::u16string>{}(title_); }

 private:
  std::u16string title_;
};

// An object with an ordering of its own.
class Rank : public Object, public IComparable {
 public:
  explicit Rank(int level) : level_(level) {}
  // Orders a rank against another rank, an int or a shape, and refuses the rest. Rank 2 against
  // rank 5 gives -1, and against the int 2 gives 0.
  int CompareTo(const Value& other) const override {
    // Both checks are needed before the level is read: the optional may be unfilled, and the
    // pointer inside it may be null.
    if (auto rank = other.TryAs<std::shared_ptr<Rank>>(); rank && *rank) {
      return level_ < (*rank)->level_ ? -1 : (level_ > (*rank)->level_ ? 1 : 0);
    }
    if (const auto* number = other.TryGet<std::int32_t>()) return level_ < *number ? -1 : (level_ > *number);
    if (other.Is<Shape>()) return 1;  // ranks come after shapes
    throw ArgumentException(u"not comparable");
  }

 private:
  int level_;
};

struct Ordered {
  int v;
  bool operator==(const Ordered&) const = default;
  auto operator<=>(const Ordered&) const = default;
};
// Offers < and nothing else, so its order must be found without == or <=>.
struct LessOnly {
  int v;
  bool operator<(const LessOnly& o) const { return v < o.v; }
};
// Has no comparison, hash or text of its own and so shows the fallbacks: a box equals itself
// alone, cannot be ordered, and prints its type name.
struct Plain {
  int v;
};
struct Hashed {
  int v;
  bool operator==(const Hashed&) const = default;
  std::u16string ToString() const { return u"Hashed(" + FromUtf8(std::to_string(v)) + u")"; }
  // Returns the format inside the text, so "q" becomes "Hashed:q" and proves that the format
  // arrived.
  std::u16string ToString(std::u16string_view format, const CultureInfo&) const {
    return u"Hashed:" + std::u16string(format);
  }
};
struct Named {
  int v;
};
// A free function in the namespace of Named, where argument-dependent lookup can find it; Named
// itself has no text member.
std::u16string ToString(const Named& named) { return u"named " + FromUtf8(std::to_string(named.v)); }

enum class Mode { Off = 0, On = 1 };
CALVARON_TYPE(Mode, u"ValueTest.Mode") { type.Enumerators({{u"Off", Mode::Off}, {u"On", Mode::On}}); }
enum class Bits : unsigned { A = 1, B = 2 };
// Flags lets a combined value be written as its parts: 3 is 1 and 2 together and prints as "A, B".
CALVARON_TYPE(Bits, u"ValueTest.Bits") { type.Flags().Enumerators({{u"A", Bits::A}, {u"B", Bits::B}}); }
enum class Loose { X = 3 };  // not declared to the catalogue

}  // namespace ValueTest

template <>
struct std::hash<ValueTest::Hashed> {
  // The specialisation has to be declared before anything uses std::hash for Hashed. The factor
  // gives a result that can be recognised: 2 * 31 = 62.
  std::size_t operator()(const ValueTest::Hashed& h) const noexcept { return std::size_t(h.v) * 31; }
};

namespace {

using namespace ValueTest;

// Sets the current culture for one test.
class CultureScope {
 public:
  // The old culture is copied in the initialiser, before the body replaces it; the other way round
  // the scope would restore its own culture.
  explicit CultureScope(const CultureInfo& culture) : saved_(CultureInfo::CurrentCulture()) {
    CultureInfo::SetCurrentCulture(culture);
  }
  // Runs on every way out of the block, including an ASSERT that returns early, so later tests see
  // the culture they started with.
  ~CultureScope() { CultureInfo::SetCurrentCulture(saved_); }

 private:
  CultureInfo saved_;
};

// A comparison promises a sign, not a size: 17 becomes 1, -3 becomes -1 and 0 stays 0.
int Sign(int value) { return (value > 0) - (value < 0); }

// Things that must not turn into values silently.
static_assert(!std::is_constructible_v<Value, const char*>);
// C++ converts any pointer to bool implicitly, so without this rule an int* could end up as a true
// Boolean.
static_assert(!std::is_constructible_v<Value, int*>);
// A raw pointer says nothing about ownership; objects go in through a shared_ptr.
static_assert(!std::is_constructible_v<Value, Shape*>);
static_assert(std::is_convertible_v<const char16_t*, Value>);
// std::vector moves its elements while growing only if the move cannot throw, and otherwise copies
// those that can be copied.
static_assert(std::is_nothrow_move_constructible_v<Value>);

}  // namespace

TEST(Value, HoldsEachKindInline) {
  const std::vector<std::uint8_t> bytes{1, 2};
  // The C++ type alone selects the kind. Both 1L and 1LL become Int64, and a filled optional is
  // held as its plain content. Ordered was not declared to the catalogue, yet its name comes
  // without the namespace.
  const struct {
    Value value;
    ValueKind kind;
    const char16_t* typeName;
  } rows[] = {
      {Value(true), ValueKind::Boolean, u"Boolean"},
      {Value(u'x'), ValueKind::Char, u"Char"},
      {Value(std::int8_t{-1}), ValueKind::SByte, u"SByte"},
      {Value(std::uint8_t{1}), ValueKind::Byte, u"Byte"},
      {Value(short{1}), ValueKind::Int16, u"Int16"},
      {Value(std::uint16_t{1}), ValueKind::UInt16, u"UInt16"},
      {Value(1), ValueKind::Int32, u"Int32"},
      {Value(1u), ValueKind::UInt32, u"UInt32"},
      {Value(1L), ValueKind::Int64, u"Int64"},
      {Value(1LL), ValueKind::Int64, u"Int64"},
      {Value(std::size_t{1}), ValueKind::UInt64, u"UInt64"},
      {Value(1.5f), ValueKind::Single, u"Single"},
      {Value(1.5), ValueKind::Double, u"Double"},
      {Value(Decimal(15)), ValueKind::Decimal, u"Decimal"},
      {Value(u"text"), ValueKind::String, u"String"},
      {Value(std::u16string_view(u"view")), ValueKind::String, u"String"},
      {Value(DateTime(0)), ValueKind::DateTime, u"DateTime"},
      {Value(TimeSpan(5)), ValueKind::TimeSpan, u"TimeSpan"},
      {Value(Guid()), ValueKind::Guid, u"Guid"},
      {Value(bytes), ValueKind::Bytes, u"Byte[]"},
      {Value(std::make_shared<Shape>()), ValueKind::Object, u"Shape"},
      {Value(Ordered{1}), ValueKind::Boxed, u"Ordered"},
      {Value(Mode::On), ValueKind::Boxed, u"Mode"},
      {Value(std::optional<int>(4)), ValueKind::Int32, u"Int32"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.value.Kind(), row.kind) << ToUtf8(row.typeName);
    EXPECT_EQ(row.value.GetType().Name(), row.typeName);
  }
  // Null pointers and an unfilled optional all turn into the same empty value. It has no type to
  // report, so GetType throws.
  for (const Value& empty : {Value(), Value(nullptr), Value(static_cast<const char16_t*>(nullptr)),
                             Value(std::shared_ptr<Shape>()), Value(std::optional<int>())}) {
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_THROW(empty.GetType(), NullReferenceException);
  }
}

TEST(Value, TypedAccessIsExact) {
  // Typed access does not widen, unlike writing a property: an int is not readable as a long.
  const Value one = 1;
  EXPECT_TRUE(one.Is<int>());
  EXPECT_FALSE(one.Is<long>());
  EXPECT_FALSE(one.Is<unsigned>());
  EXPECT_TRUE(Value(1LL).Is<long>());  // long long and long are one kind
  EXPECT_EQ(one.As<int>(), 1);
  EXPECT_THROW(one.As<long>(), InvalidCastException);
  EXPECT_THROW(one.As<std::u16string>(), InvalidCastException);
  EXPECT_THROW(Value().As<int>(), InvalidCastException);
  EXPECT_EQ(one.TryAs<long>(), std::nullopt);
  EXPECT_EQ(Value(u"a").TryAs<std::u16string>(), u"a");
  // The pointer is tested within this one statement, because the temporary Value is gone at its
  // end.
  ASSERT_NE(Value(u"a").TryGet<std::u16string>(), nullptr);
  EXPECT_EQ(one.TryGet<std::int64_t>(), nullptr);
  EXPECT_TRUE(Value().Is<std::optional<int>>());
  // Empty is a legal answer for an optional, while the same request for a plain int throws.
  EXPECT_EQ(Value().As<std::optional<int>>(), std::nullopt);
  EXPECT_EQ(one.As<std::optional<int>>(), 1);
  // Asking for an optional does not loosen the match: the int held is still no long.
  EXPECT_THROW(one.As<std::optional<long>>(), InvalidCastException);
  EXPECT_TRUE(Value(Mode::On).Is<Mode>());
  EXPECT_FALSE(Value(Mode::On).Is<int>());
  EXPECT_EQ(Value(Ordered{3}).As<Ordered>(), Ordered{3});
  EXPECT_THROW(Value(Ordered{3}).As<LessOnly>(), InvalidCastException);
  EXPECT_TRUE(one.Is<Value>());
}

TEST(Value, ObjectsCrossCastAndNullIsEmpty) {
  const auto shape = std::make_shared<Shape>(u"a");
  const Value value = shape;
  EXPECT_TRUE(value.Is<Shape>());
  EXPECT_TRUE(value.Is<Object>());
  EXPECT_TRUE(value.Is<INamed>());
  EXPECT_TRUE(value.Is<std::shared_ptr<INamed>>());
  EXPECT_FALSE(value.Is<IOther>());
  EXPECT_EQ(value.As<std::shared_ptr<INamed>>()->Title(), u"a");
  EXPECT_EQ(value.As<std::shared_ptr<Object>>(), shape);
  EXPECT_THROW(value.As<std::shared_ptr<IOther>>(), InvalidCastException);
  EXPECT_EQ(value.TryAs<std::shared_ptr<IOther>>(), std::nullopt);
  // A null pointer is the empty value; the empty value is a null pointer of any class.
  EXPECT_EQ(Value().As<std::shared_ptr<INamed>>(), nullptr);
  // Asking for the class means a real object must be present, even though empty can be read as a
  // null pointer of that class.
  EXPECT_FALSE(Value().Is<Shape>());
  // An interface pointer to an object is held as the object.
  const std::shared_ptr<INamed> named = shape;
  // INamed knows nothing of Object, so the object has to be found from the run-time type behind
  // the interface.
  const Value fromInterface = named;
  EXPECT_EQ(fromInterface.Kind(), ValueKind::Object);
  EXPECT_EQ(fromInterface.As<std::shared_ptr<Shape>>(), shape);
  // Copies share the object.
  const Value copy = value;
  EXPECT_EQ(copy.As<std::shared_ptr<Shape>>().get(), shape.get());
}

TEST(Value, GeneralEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto shape = std::make_shared<Shape>(u"s");
  // One box used for both sides of a row. Writing Value(Plain{1}) twice makes two boxes instead,
  // and those are unequal.
  const Value boxed = Plain{1};
  // NaN equals NaN here, unlike with the built-in ==, so it can be found again as a key. Zero and
  // minus zero are equal and must therefore share a hash, although their bits differ.
  const struct {
    Value a;
    Value b;
    bool equal;
  } rows[] = {
      {Value(), Value(), true},
      {Value(), Value(0), false},
      {Value(0), Value(), false},
      {Value(1), Value(1), true},
      {Value(1), Value(1L), false},  // int and long are different values
      {Value(1), Value(1u), false},
      {Value(1), Value(1.0), false},
      {Value(1.0), Value(1.0), true},
      {Value(nan), Value(nan), true},
      {Value(0.0), Value(-0.0), true},
      {Value(u"a"), Value(u"a"), true},
      {Value(u"a"), Value(u"A"), false},
      {Value(u'a'), Value(u"a"), false},
      {Value(Decimal(15)), Value(Decimal(15)), true},
      {Value(std::vector<std::uint8_t>{1, 2}), Value(std::vector<std::uint8_t>{1, 2}), true},
      {Value(std::vector<std::uint8_t>{1, 2}), Value(std::vector<std::uint8_t>{2, 1}), false},
      {Value(shape), Value(shape), true},
      {Value(shape), Value(std::make_shared<Shape>(u"s")), true},  // the object's Equals
      {Value(shape), Value(std::make_shared<Shape>(u"t")), false},
      {Value(Ordered{1}), Value(Ordered{1}), true},
      {Value(Ordered{1}), Value(Ordered{2}), false},
      {Value(Ordered{1}), Value(Hashed{1}), false},
      {boxed, boxed, true},                   // a box without == equals itself
      {Value(Plain{1}), Value(Plain{1}), false},  // and nothing else
      {Value(Mode::On), Value(Mode::On), true},
      {Value(Mode::On), Value(1), false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(Value::Equals(row.a, row.b), row.equal) << "row " << i;
    EXPECT_EQ(row.a == row.b, row.equal) << "row " << i;
    // The hash is checked for equal rows only, as unequal values are free to collide.
    if (row.equal) {
      EXPECT_EQ(row.a.GetHashCode(), row.b.GetHashCode()) << "row " << i;
    }
  }
  // The int, the long and the text stay apart and the second int is a duplicate, so four values
  // leave three.
  std::unordered_set<Value> set{Value(1), Value(1L), Value(u"1"), Value(1)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(Value(Hashed{2}).GetHashCode(), 62u);  // the type's std::hash is used
}

TEST(Value, DefaultOrdering) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CultureScope culture(CultureInfo::InvariantCulture());
  // Empty sorts before the values it is compared with here, and NaN equals itself, which keeps the
  // order usable for sorting. In the last row the shape has no ordering, so the rank is asked
  // instead: it answers 1, which reversed gives -1.
  const struct {
    Value a;
    Value b;
    int sign;
  } rows[] = {
      {Value(), Value(), 0},
      {Value(), Value(-5), -1},
      {Value(u"a"), Value(), 1},
      {Value(1), Value(2), -1},
      {Value(2u), Value(1u), 1},
      {Value(-1L), Value(-1L), 0},
      {Value(nan), Value(-1e300), -1},  // NaN before every number
      {Value(nan), Value(nan), 0},
      {Value(false), Value(true), -1},
      {Value(u'b'), Value(u'a'), 1},
      {Value(Decimal(2)), Value(Decimal(10)), -1},
      {Value(TimeSpan(5)), Value(TimeSpan(3)), 1},
      {Value(Ordered{1}), Value(Ordered{2}), -1},
      {Value(LessOnly{3}), Value(LessOnly{2}), 1},
      {Value(Mode::Off), Value(Mode::On), -1},
      {Value(std::make_shared<Rank>(2)), Value(std::make_shared<Rank>(5)), -1},
      {Value(std::make_shared<Rank>(2)), Value(2), 0},
      // Only the second is ordered: its ordering, reversed.
      {Value(std::make_shared<Shape>()), Value(std::make_shared<Rank>(3)), -1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Sign(Value::Compare(rows[i].a, rows[i].b)), rows[i].sign) << "row " << i;
  }
  // These pairs have no order and must throw instead of returning 0. The int 2 against a rank
  // fails although rank against int works, because the int comes first and accepts ints only.
  const struct {
    Value a;
    Value b;
  } unordered[] = {
      {Value(1), Value(1L)},  // an int compares with ints only
      {Value(1), Value(u"1")},
      {Value(2), Value(std::make_shared<Rank>(3))},  // the first is ordered and decides
      {Value(Plain{1}), Value(Plain{1})},
      {Value(std::make_shared<Shape>()), Value(std::make_shared<Shape>())},
      {Value(std::vector<std::uint8_t>{1}), Value(std::vector<std::uint8_t>{2})},
      {Value(Ordered{1}), Value(LessOnly{1})},
  };
  for (std::size_t i = 0; i < std::size(unordered); ++i) {
    EXPECT_THROW(Value::Compare(unordered[i].a, unordered[i].b), ArgumentException) << "row " << i;
  }
}

TEST(Value, TextsCompareByTheCurrentCulture) {
  const Value apples = u"Äpfel";
  const Value pears = u"Birnen";
  {
    CultureScope culture(CultureInfo::Get(u"de-DE"));
    // By code point Ä (196) would follow B (66). German sorts it with A, so apples come first.
    EXPECT_LT(Value::Compare(apples, pears), 0);
    // Again the reverse of code point order, where a (97) follows B (66).
    EXPECT_LT(Value::Compare(Value(u"a"), Value(u"B")), 0);
  }
  EXPECT_FALSE(Value::Equals(Value(u"a"), Value(u"A")));  // equality stays ordinal
}

TEST(Value, TextForms) {
  // Without this, 1.5 would print with a comma on a machine set to German.
  CultureScope culture(CultureInfo::InvariantCulture());
  // The float prints as its short form 0.1 and not with the extra digits it has as a double. An
  // enum unknown to the catalogue prints its number, and Plain prints its full type name.
  const struct {
    Value value;
    const char16_t* text;
  } rows[] = {
      {Value(), u""},
      {Value(true), u"True"},
      {Value(false), u"False"},
      {Value(u'z'), u"z"},
      {Value(-5), u"-5"},
      {Value(std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615"},
      {Value(1.5), u"1.5"},
      {Value(0.1f), u"0.1"},
      {Value(u"as is"), u"as is"},
      {Value(std::vector<std::uint8_t>{1}), u"Calvaron.Framework.Byte[]"},
      {Value(std::make_shared<Shape>(u"x")), u"Shape x"},
      {Value(Mode::On), u"On"},
      {Value(Bits::A), u"A"},
      {Value(static_cast<Bits>(3)), u"A, B"},
      {Value(Loose::X), u"3"},
      {Value(Hashed{4}), u"Hashed(4)"},
      {Value(Named{2}), u"named 2"},
      {Value(Plain{1}), u"ValueTest.Plain"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.value.ToString(), row.text) << ToUtf8(row.text);
  }
  const CultureInfo german = CultureInfo::Get(u"de-DE");
  // X4 pads FF to four digits, giving 00FF. Texts and the empty value have nothing to format and
  // ignore the format.
  const struct {
    Value value;
    const char16_t* format;
    // Held by reference, so the culture has to outlive the table; german is a named local for that
    // reason.
    const CultureInfo& culture;
    const char16_t* text;
  } formatted[] = {
      {Value(255), u"X4", CultureInfo::InvariantCulture(), u"00FF"},
      {Value(3.14159), u"F2", german, u"3,14"},
      {Value(1234567L), u"N0", CultureInfo::InvariantCulture(), u"1,234,567"},
      {Value(Decimal(15)), u"F1", CultureInfo::InvariantCulture(), u"15.0"},
      {Value(Guid()), u"N", CultureInfo::InvariantCulture(), u"00000000000000000000000000000000"},
      {Value(Hashed{1}), u"q", CultureInfo::InvariantCulture(), u"Hashed:q"},
      {Value(Mode::Off), u"G", CultureInfo::InvariantCulture(), u"Off"},
      {Value(u"t"), u"X", CultureInfo::InvariantCulture(), u"t"},
      {Value(), u"X", CultureInfo::InvariantCulture(), u""},
  };
  for (const auto& row : formatted) {
    EXPECT_EQ(row.value.ToString(row.format, row.culture), row.text) << ToUtf8(row.text);
  }
  // Hexadecimal is for whole numbers, so here the format is an error and not ignored as it is for
  // a text.
  EXPECT_THROW(Value(1.5).ToString(u"X", CultureInfo::InvariantCulture()), FormatException);
}

TEST(Value, CopiesAreIndependent) {
  Value a = u"one";
  Value b = a;
  // Assigning another kind to the copy must not touch the original, which is still "one".
  b = 2;
  EXPECT_EQ(a, Value(u"one"));
  swap(a, b);
  EXPECT_EQ(a, Value(2));
  EXPECT_EQ(b, Value(u"one"));
  // From here on b has been moved from and is not read again.
  Value moved = std::move(b);
  EXPECT_EQ(moved, Value(u"one"));
}
