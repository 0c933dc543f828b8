// Lookups across member kinds, method choice by arguments and enumeration numbers.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typedescriptor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Calvaron::Framework;

namespace Lookup {

// The base half of the lookup tests. Name is not virtual and is declared again in Square, so a
// lookup there finds two properties of that name, while Scale and Sides are found only through
// inheritance.
class Shape : public Object {
 public:
  int Scale(int factor) const { return 10 + factor; }
  std::u16string Name() const { return u"base"; }
  int Sides = 0;
};
CALVARON_TYPE(Shape, u"Lookup.Shape") {
  type.Method(u"Scale", &Shape::Scale).Property(u"Name", &Shape::Name).Field(u"Sides", &Shape::Sides);
}

class Square : public Shape {
 public:
  // Declared field, method, property in this order; all named alike on purpose.
  int Edge = 2;
  int EdgeTimes(int times) const { return Edge * times; }
  long long Widen(long long value) const { return value; }
  // The overloads return different numbers, so the result of a call tells which one was selected.
  int Pick(int) const { return 1; }
  int Pick(long long) const { return 2; }
  int Pick(double) const { return 3; }
  int Pick(const std::shared_ptr<Shape>&) const { return 4; }
  int Pick(int, int) const { return 5; }
  std::u16string Name() const { return u"square"; }
};
// The order of these calls is the declaration order the tests depend on. The long long Pick comes
// before the int one, so an int argument that reaches the int overload was matched by type and not
// by place. The casts are needed because &Square::Pick alone does not say which overload is meant.
CALVARON_TYPE(Square, u"Lookup.Square") {
  type.Base<Shape>()
      .Field(u"Edge", &Square::Edge)
      .Method(u"Edge", &Square::EdgeTimes)
      .Property(u"Edge", &Square::Edge)
      .Method(u"Pick", static_cast<int (Square::*)(long long) const>(&Square::Pick))
      .Method(u"Pick", static_cast<int (Square::*)(int) const>(&Square::Pick))
      .Method(u"Pick", static_cast<int (Square::*)(double) const>(&Square::Pick))
      .Method(u"Pick",
              static_cast<int (Square::*)(const std::shared_ptr<Shape>&) const>(&Square::Pick))
      .Method(u"Pick", static_cast<int (Square::*)(int, int) const>(&Square::Pick))
      .Property(u"Name", &Square::Name);
}

// Its properties cover four cases of resetting: Level has a default value, Unit has a reset
// method, Fixed has a default but no setter, and Plain has none of these.
class Gauge : public Object {
 public:
  int Level() const { return level_; }
  void SetLevel(int value) { level_ = value; }
  const std::u16string& Unit() const { return unit_; }
  void SetUnit(std::u16string value) { unit_ = std::move(value); }
  int Fixed() const { return 3; }
  int Plain() const { return 0; }

 private:
  // ResetUnit is private, so the catalogue body below could not take its address without this
  // access.
  CALVARON_TYPE_FRIEND(Gauge);
  void ResetUnit() { unit_ = u"mm"; }
  // Must stay equal to the DefaultValueAttribute(5) below, since the reset test expects a new
  // gauge to hold its default.
  int level_ = 5;
  std::u16string unit_ = u"mm";
};
// ResetUnit is tied to the property Unit by its name alone, Reset plus the property's name, so
// renaming one without the other breaks the reset.
CALVARON_TYPE(Gauge, u"Lookup.Gauge") {
  type.Property(u"Level", &Gauge::Level, &Gauge::SetLevel, DefaultValueAttribute(5))
      .Property(u"Unit", &Gauge::Unit, &Gauge::SetUnit)
      .Property(u"Fixed", &Gauge::Fixed, DefaultValueAttribute(1))
      .Property(u"Plain", &Gauge::Plain)
      .Method(u"ResetUnit", &Gauge::ResetUnit, NonPublic);
}

// Converts a Spot to and from "x;y".
class Spot : public Object {
 public:
  int X = 0;
  int Y = 0;
};
class SpotConverter : public TypeConverter {
 public:
  // Comparing addresses works because TypeOf returns the same object for the same type. Only text
  // is accepted as a source.
  bool CanConvertFrom(const ITypeDescriptorContext*, const Type& source) const override {
    return &source == &TypeOf<std::u16string>();
  }
  Value ConvertFrom(const ITypeDescriptorContext*, const CultureInfo&, const Value& value) const override {
    // Takes one digit on each side of a single separator: "3;4" has '3' at index 0 and '4' at
    // index 2, giving X = 3 and Y = 4.
    const auto text = value.As<std::u16string>();
    auto spot = std::make_shared<Spot>();
    spot->X = text[0] - u'0';
    spot->Y = text[2] - u'0';
    return Value(spot);
  }
};
CALVARON_TYPE(Spot, u"Lookup.Spot") { type.Attributes(TypeConverterAttribute::Of<SpotConverter>()); }

class Map : public Object {
 public:
  int Zoom() const { return 1; }
  // Only the declared type matters for finding a converter, so no Spot is needed.
  std::shared_ptr<Spot> Home() const { return nullptr; }
};
// Zoom names a converter on the property itself, while Home names none and has to get the one
// declared for its type, Spot.
CALVARON_TYPE(Map, u"Lookup.Map") {
  type.Property(u"Zoom", &Map::Zoom, TypeConverterAttribute::Of<SpotConverter>())
      .Property(u"Home", &Map::Home);
}

// The underlying type limits the accepted numbers to 0 to 255. As a signed byte 200 would turn
// negative, so Large also shows that the sign is handled properly.
enum class Size : std::uint8_t { Small = 1, Large = 200 };
CALVARON_TYPE(Size, u"Lookup.Size") { type.Enumerators({{u"Small", Size::Small}, {u"Large", Size::Large}}); }

enum class Level : std::int16_t { Low = -5, High = 5 };  // never declared
// Just the top bit, which is too large for a signed 64-bit number and can only pass through one as
// the same bits.
enum class Bits : std::uint64_t { Top = 0x8000000000000000ull };

}  // namespace Lookup

TEST(Type, GetMembersFindsEveryKindInDeclarationOrderNearestFirst) {
  const Type& square = TypeOf<Lookup::Square>();
  const auto edge = square.GetMembers(u"Edge");
  // An assertion that ends the test, because the lines below index the result.
  ASSERT_EQ(edge.size(), 3u);
  EXPECT_EQ(edge[0].Kind(), MemberKind::Field);
  EXPECT_EQ(edge[1].Kind(), MemberKind::Method);
  EXPECT_EQ(edge[2].Kind(), MemberKind::Property);
  // Edge starts at 2, and 2 * 3 = 6.
  EXPECT_EQ(edge[1].AsMethod().Invoke(Value(std::make_shared<Lookup::Square>()), std::vector<Value>{Value(3)}),
            Value(6));
  EXPECT_FALSE(edge[0].AsMethod());  // the other kinds are "none"

  // The derived type's own member comes before the base's of the same name.
  const auto name = square.GetMembers(u"Name");
  ASSERT_EQ(name.size(), 2u);
  EXPECT_EQ(&name[0].DeclaringType(), &square);
  EXPECT_EQ(&name[1].DeclaringType(), &TypeOf<Lookup::Shape>());
  // GetMember gives the first of what GetMembers finds, here the derived type's own property.
  EXPECT_EQ(square.GetMember(u"Name"), name[0]);
  EXPECT_EQ(square.GetMember(u"Sides").Kind(), MemberKind::Field);  // inherited
  EXPECT_FALSE(square.GetMember(u"Sides", BindingFlags::Default | BindingFlags::DeclaredOnly));
  EXPECT_EQ(square.GetMember(u"edge", BindingFlags::Default | BindingFlags::IgnoreCase),
            edge[0]);

  // A failed lookup does not throw. It returns an empty descriptor that tests as false, and only
  // asking that for its name raises an error.
  const MemberDescriptor none = square.GetMember(u"Nothing");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Kind(), MemberKind::None);
  EXPECT_THROW((void)none.Name(), InvalidOperationException);
}

TEST(Type, SelectMethodPrefersExactFitThenWideningThenDeclarationOrder) {
  const Type& square = TypeOf<Lookup::Square>();
  const auto object = std::make_shared<Lookup::Square>();
  // The std::int16_t row shows that among widening fits the declaration order decides and not the
  // closest type: long long was declared before int, so 2 is expected and not 1. An exact fit
  // beats that order, as the first row shows.
  const struct {
    std::vector<Value> arguments;
    std::optional<int> picked;  // absent: no method fits
  } rows[] = {
      {{Value(1)}, 1},                    // exact int, though the long overload comes first
      {{Value(1LL)}, 2},                  // exact long
      {{Value(std::int16_t{1})}, 2},      // widening: the first that takes it is long
      {{Value(1.5)}, 3},                  // exact double
      {{Value(1.5f)}, 3},                 // float widens to double only
      {{Value(object)}, 4},               // a derived object for a base parameter
      {{Value()}, 4},                     // empty: a null object
      {{Value(1), Value(2)}, 5},          // by count
      {{Value(u"text")}, std::nullopt},   // nothing takes text
      {{Value(1ULL)}, std::nullopt},      // unsigned 64 bits widens to nothing here
      {{Value(1), Value(2), Value(3)}, std::nullopt},
  };
  for (const auto& row : rows) {
    const MethodDescriptor method = square.SelectMethod(u"Pick", row.arguments);
    if (!row.picked) {
      EXPECT_FALSE(method) << row.arguments.size();
      continue;
    }
    // Ends the test here if nothing was selected, since the next line invokes the method.
    ASSERT_TRUE(method) << *row.picked;
    EXPECT_EQ(method.Invoke(*object, row.arguments), Value(*row.picked));
  }
  EXPECT_FALSE(square.SelectMethod(u"Missing", {}));
  // Scale is declared only on Shape, so this needs both the search through the base and the
  // widening of std::uint8_t to int.
  EXPECT_TRUE(square.SelectMethod(u"Scale", std::vector<Value>{Value(std::uint8_t{1})}));
}

TEST(Type, EnumNumbersConvertForDeclaredAndUndeclaredEnums) {
  const Type& size = TypeOf<Lookup::Size>();
  EXPECT_EQ(size.EnumFromNumber(200), Value(Lookup::Size::Large));
  EXPECT_EQ(size.EnumFromNumber(7), Value(static_cast<Lookup::Size>(7)));  // no member: kept
  EXPECT_EQ(size.EnumToNumber(Value(Lookup::Size::Large)), 200);
  // The bounds are those of the underlying type and not of the named members: 7 passed above,
  // while 256 and -1 do not fit into a std::uint8_t.
  EXPECT_THROW(size.EnumFromNumber(256), OverflowException);
  EXPECT_THROW(size.EnumFromNumber(-1), OverflowException);

  const Type& level = TypeOf<Lookup::Level>();
  EXPECT_FALSE(level.IsRegistered());
  EXPECT_TRUE(level.IsEnum());
  EXPECT_EQ(level.EnumFromNumber(-5), Value(Lookup::Level::Low));
  EXPECT_EQ(level.EnumToNumber(Value(Lookup::Level::Low)), -5);
  // The largest std::int16_t is 32767.
  EXPECT_THROW(level.EnumFromNumber(40000), OverflowException);

  const Type& bits = TypeOf<Lookup::Bits>();
  // The smallest signed number has only its top bit set, the same bits as Top. For a 64-bit
  // unsigned enumeration a negative number is therefore taken as bits, where Size refuses -1.
  EXPECT_EQ(bits.EnumFromNumber(std::numeric_limits<std::int64_t>::min()), Value(Lookup::Bits::Top));
  EXPECT_EQ(bits.EnumToNumber(Value(Lookup::Bits::Top)), std::numeric_limits<std::int64_t>::min());

  // Only a value of the enumeration itself has its number.
  EXPECT_EQ(size.EnumToNumber(Value(200)), std::nullopt);
  EXPECT_EQ(size.EnumToNumber(Value(Lookup::Level::High)), std::nullopt);
  EXPECT_EQ(size.EnumToNumber(Value()), std::nullopt);
  EXPECT_EQ(TypeOf<int>().EnumToNumber(Value(1)), std::nullopt);
  // The two directions differ for a type that is no enumeration: asking for a number gives no
  // value, making a value from a number throws.
  EXPECT_THROW(TypeOf<int>().EnumFromNumber(1), InvalidOperationException);
}

TEST(Value, HoldsACatalogueType) {
  const Type* square = &TypeOf<Lookup::Square>();
  const Value held = square;
  EXPECT_TRUE(held.Is<const Type*>());
  EXPECT_EQ(held.As<const Type*>(), square);
  EXPECT_EQ(held, Value(&TypeOf<Lookup::Square>()));
  EXPECT_NE(held, Value(&TypeOf<Lookup::Shape>()));
  EXPECT_EQ(held.ToString(), square->QualifiedName());
  // GetType describes the thing held, which is itself a type, so the name is that of Type and not
  // of Square. ToString gives the held type's own name.
  EXPECT_EQ(held.GetType().FullName(), u"Calvaron.Framework.Type");
  // The cast gives the null pointer its type, so that it is passed as a catalogue type. The result
  // equals holding nothing.
  EXPECT_TRUE(Value(static_cast<const Type*>(nullptr)).IsEmpty());
  EXPECT_THROW((void)Value(1).As<const Type*>(), InvalidCastException);
}

TEST(TypeDescriptor, ResetsPropertiesToTheirDefaultOrThroughTheirResetMethod) {
  auto gauge = std::make_shared<Lookup::Gauge>();
  const auto properties = TypeDescriptor::GetProperties(*gauge);
  const PropertyDescriptor level = properties.Find(u"Level", false);
  const PropertyDescriptor unit = properties.Find(u"Unit", false);
  EXPECT_EQ(TypeDescriptor::GetDefaultValue(level), Value(5));
  // No value at all, as opposed to an empty Value, means that no default was declared.
  EXPECT_EQ(TypeDescriptor::GetDefaultValue(unit), std::nullopt);

  EXPECT_FALSE(TypeDescriptor::CanResetValue(level, *gauge));  // holds its default
  EXPECT_FALSE(TypeDescriptor::ShouldSerializeValue(level, *gauge));
  // 9 differs from the default 5, so the property can now be reset and is worth saving; both
  // answers were false before.
  gauge->SetLevel(9);
  EXPECT_TRUE(TypeDescriptor::CanResetValue(level, *gauge));
  EXPECT_TRUE(TypeDescriptor::ShouldSerializeValue(level, *gauge));
  TypeDescriptor::ResetValue(level, *gauge);
  EXPECT_EQ(gauge->Level(), 5);

  // Without a default: the declared Reset<Name> method, non-public as it often is.
  EXPECT_TRUE(TypeDescriptor::CanResetValue(unit, *gauge));
  EXPECT_TRUE(TypeDescriptor::ShouldSerializeValue(unit, *gauge));
  // Changed first, or the check after the reset would pass even if the reset did nothing.
  gauge->SetUnit(u"in");
  TypeDescriptor::ResetValue(unit, *gauge);
  EXPECT_EQ(gauge->Unit(), u"mm");

  // Fixed returns 3 against a declared default of 1, so it is not at its default. What rules out
  // the reset is the missing setter.
  const PropertyDescriptor fixed = properties.Find(u"Fixed", false);
  EXPECT_FALSE(TypeDescriptor::CanResetValue(fixed, *gauge));  // read-only
  EXPECT_THROW(TypeDescriptor::ResetValue(fixed, *gauge), NotSupportedException);
  const PropertyDescriptor plain = properties.Find(u"Plain", false);
  EXPECT_FALSE(TypeDescriptor::CanResetValue(plain, *gauge));
  // Unlike Fixed, Plain has no default that would have to be written and no reset method, so the
  // call returns quietly where Fixed throws.
  EXPECT_NO_THROW(TypeDescriptor::ResetValue(plain, *gauge));  // nothing to do
  EXPECT_FALSE(TypeDescriptor::CanResetValue(PropertyDescriptor(), *gauge));
}

TEST(TypeDescriptor, ConvertersOfFundamentalTypesAndEnumerations) {
  const auto integer = TypeDescriptor::GetConverter(TypeOf<int>());
  EXPECT_EQ(integer, TypeDescriptor::GetConverter(TypeOf<int>()));  // made once
  EXPECT_NE(dynamic_cast<const ValueTextConverter*>(integer.get()), nullptr);
  EXPECT_TRUE(integer->CanConvertFrom(nullptr, TypeOf<std::u16string>()));
  EXPECT_FALSE(integer->CanConvertFrom(nullptr, TypeOf<double>()));

  // Blank text depends on the target: for int it gives an empty Value, for a string it stays text.
  // Enumeration names match without regard to case, and the number as text works too.
  const struct {
    const Type& type;
    const char16_t* text;
    Value expected;
  } reads[] = {
      {TypeOf<int>(), u"-42", Value(-42)},
      {TypeOf<std::uint8_t>(), u"255", Value(std::uint8_t{255})},
      {TypeOf<long long>(), u"9000000000", Value(9000000000LL)},
      {TypeOf<double>(), u"1.5", Value(1.5)},
      {TypeOf<bool>(), u" true ", Value(true)},
      {TypeOf<char16_t>(), u"x", Value(u'x')},
      {TypeOf<std::u16string>(), u"", Value(std::u16string())},  // text stays text
      {TypeOf<int>(), u"  ", Value()},                             // blank: none
      {TypeOf<Lookup::Size>(), u"large", Value(Lookup::Size::Large)},
      {TypeOf<Lookup::Size>(), u"1", Value(Lookup::Size::Small)},
      {TypeOf<Lookup::Level>(), u"-5", Value(Lookup::Level::Low)},  // undeclared: numbers
  };
  for (const auto& row : reads) {
    EXPECT_EQ(TypeDescriptor::GetConverter(row.type)->ConvertFromInvariantString(row.text),
              row.expected)
        << ToUtf8(row.type.FullName()) << " " << ToUtf8(row.text);
  }
  // Level was never declared to the catalogue, so its name "Low" is unknown there, although "-5"
  // is accepted above.
  const struct {
    const Type& type;
    const char16_t* text;
  } refused[] = {{TypeOf<int>(), u"4x"},           {TypeOf<bool>(), u"yes"},
                 {TypeOf<char16_t>(), u"ab"},       {TypeOf<Lookup::Size>(), u"Medium"},
                 {TypeOf<Lookup::Level>(), u"Low"}, {TypeOf<Guid>(), u"{nope}"}};
  for (const auto& row : refused) {
    EXPECT_THROW(TypeDescriptor::GetConverter(row.type)->ConvertFromInvariantString(row.text),
                 FormatException)
        << ToUtf8(row.text);
  }
  // "256" is a well-formed number that is merely too large, so it raises a different exception
  // from malformed text.
  EXPECT_THROW(TypeDescriptor::GetConverter(TypeOf<std::uint8_t>())->ConvertFromInvariantString(u"256"),
               OverflowException);

  const auto size = TypeDescriptor::GetConverter(TypeOf<Lookup::Size>());
  EXPECT_EQ(size->ConvertToInvariantString(Value(Lookup::Size::Large)), u"Large");
  EXPECT_EQ(size->ConvertToInvariantString(Value()), u"");
  // The enumeration converter also goes between the value and its plain number: 200 becomes Large
  // here, and Large becomes 200 below.
  EXPECT_EQ(size->ConvertFrom(nullptr, CultureInfo::InvariantCulture(), Value(200)),
            Value(Lookup::Size::Large));
  EXPECT_EQ(size->ConvertTo(nullptr, CultureInfo::InvariantCulture(), Value(Lookup::Size::Large),
                            TypeOf<int>()),
            Value(200));
  EXPECT_EQ(integer->ConvertToInvariantString(Value(12345)), u"12345");
}

TEST(TypeDescriptor, DeclaredConvertersAndTheDefaultConversion) {
  const auto spot = TypeDescriptor::GetConverter(TypeOf<Lookup::Spot>());
  EXPECT_NE(dynamic_cast<const Lookup::SpotConverter*>(spot.get()), nullptr);
  const auto made = spot->ConvertFromInvariantString(u"3;4").As<std::shared_ptr<Lookup::Spot>>();
  EXPECT_EQ(made->Y, 4);

  const auto properties = TypeDescriptor::GetProperties<Lookup::Map>();
  // Zoom is an int, so without the attribute on the property it would get the converter for int.
  // Finding SpotConverter shows that the property's declaration wins over its type.
  EXPECT_NE(dynamic_cast<const Lookup::SpotConverter*>(
                TypeDescriptor::GetConverter(properties.Find(u"Zoom", false)).get()),
            nullptr);  // the property's own
  // Compares pointers: looking up through the property gives the very converter that was found for
  // Spot.
  EXPECT_EQ(TypeDescriptor::GetConverter(properties.Find(u"Home", false)), spot);  // its type's

  // Without a declaration: to text only.
  const auto plain = TypeDescriptor::GetConverter(TypeOf<Lookup::Shape>());
  EXPECT_FALSE(plain->CanConvertFrom(nullptr, TypeOf<std::u16string>()));
  EXPECT_TRUE(plain->CanConvertTo(nullptr, TypeOf<std::u16string>()));
  EXPECT_THROW(plain->ConvertFromInvariantString(u"x"), NotSupportedException);
  // Text is the only target this converter offers; even an int to int conversion is refused.
  EXPECT_THROW(plain->ConvertTo(nullptr, CultureInfo::InvariantCulture(), Value(1), TypeOf<int>()),
               NotSupportedException);
  // The converter was fetched for Shape but is given an int, so the text comes from the value
  // itself and not from the type asked for.
  EXPECT_EQ(plain->ConvertToInvariantString(Value(7)), u"7");
  // The converter for simple values refuses a class such as Shape when it is built, before there
  // is text to convert.
  EXPECT_THROW(ValueTextConverter(TypeOf<Lookup::Shape>()), ArgumentException);
}
