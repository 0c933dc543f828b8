/*
 * Checks that XmlSerializer writes registered types to XML and builds equal objects from that XML
 * again. The small types at the top are described to the serializer by their CALVARON_TYPE blocks,
 * which name the properties, base types and enumerators that then turn up as elements and text.
 * Each test makes a serializer for one root type, feeds it values or hand-written XML, and
 * compares text, objects or the kind of exception raised. The fixture sets a German culture around
 * every test, so number and date text has to be independent of the current culture.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/xmlserializer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Calvaron::Framework;

namespace XmlSerializerTests {

enum class Shade { Light = 1, Dark = 2 };
CALVARON_TYPE(Shade, u"XmlSerializerTests.Shade") {
  // The registered names are the text used in XML, so Shade::Dark becomes "Dark" and a name
  // outside this list, such as "Pink", fails to read.
  type.Enumerators({{u"Light", Shade::Light}, {u"Dark", Shade::Dark}})
      .Attributes(XmlEnumAttribute::For<Shade>());
}

enum class Sides : unsigned { None = 0, Left = 1, Right = 2 };
CALVARON_TYPE(Sides, u"XmlSerializerTests.Sides") {
  // With Flags a combined value is written as its names separated by spaces: 3 is Left (1) plus
  // Right (2) and gives "Left Right".
  type.Enumerators({{u"None", Sides::None}, {u"Left", Sides::Left}, {u"Right", Sides::Right}})
      .Flags()
      .Attributes(XmlEnumAttribute::For<Sides>());
}

class Shape : public Object {
 public:
  std::u16string Name;
  int Id = 0;
  bool Modified = false;
};
CALVARON_TYPE(Shape, u"XmlSerializerTests.Shape") {
  // XmlIgnoreAttribute works in both directions: Modified is left out when writing, and a Modified
  // element in the input leaves the field at false.
  type.Property(u"Name", &Shape::Name)
      .Property(u"Id", &Shape::Id)
      .Property(u"Modified", &Shape::Modified, XmlIgnoreAttribute());
}

class Circle : public Shape {
 public:
  double Radius = 0;
};
CALVARON_TYPE(Circle, u"XmlSerializerTests.Circle") {
  // The Base link lets a Circle stand where a Shape is expected and carries over Shape's
  // registered properties, so Name is written and read along with Radius.
  type.Base<Shape>().Property(u"Radius", &Circle::Radius);
}

// Registered like the others but not derived from Shape, so refusing it in place of a Shape tests
// the base relation and not a failed lookup.
class Unrelated : public Object {
 public:
  int Value = 0;
};
CALVARON_TYPE(Unrelated, u"XmlSerializerTests.Unrelated") {
  type.Property(u"Value", &Unrelated::Value);
}

class Everything : public Object {
 public:
  std::u16string Text;
  bool Flag = false;
  // Written as a number, so 'Z' becomes 90. The default 0 can therefore be written too, although
  // XML has no way to hold U+0000 as a character.
  char16_t Letter = 0;
  std::int8_t Tiny = 0;
  std::uint8_t Byte = 0;
  std::int16_t Short = 0;
  std::uint16_t UShort = 0;
  int Int = 0;
  unsigned UInt = 0;
  std::int64_t Long = 0;
  std::uint64_t ULong = 0;
  float Single = 0;
  double Double = 0;
  Decimal Money;
  DateTime When;
  TimeSpan Span;
  Guid Id;
  std::vector<std::uint8_t> Bytes;
  Shade Colour = Shade::Light;
  Sides Edges = Sides::None;
  std::optional<int> Maybe;
  std::shared_ptr<Shape> Child;
  std::u16string Computed() const { return u"not written: no setter"; }
};
CALVARON_TYPE(Everything, u"XmlSerializerTests.Everything") {
  // The root element takes the name "everything" from this attribute instead of the type name, and
  // the Id property below is likewise renamed to Identifier.
  type.Attributes(XmlRootAttribute(u"everything"))
      .Property(u"Text", &Everything::Text)
      .Property(u"Flag", &Everything::Flag)
      .Property(u"Letter", &Everything::Letter)
      .Property(u"Tiny", &Everything::Tiny)
      .Property(u"Byte", &Everything::Byte)
      .Property(u"Short", &Everything::Short)
      .Property(u"UShort", &Everything::UShort)
      .Property(u"Int", &Everything::Int)
      .Property(u"UInt", &Everything::UInt)
      .Property(u"Long", &Everything::Long)
      .Property(u"ULong", &Everything::ULong)
      .Property(u"Single", &Everything::Single)
      .Property(u"Double", &Everything::Double)
      .Property(u"Money", &Everything::Money)
      .Property(u"When", &Everything::When)
      .Property(u"Span", &Everything::Span)
      .Property(u"Id", &Everything::Id, XmlElementNameAttribute(u"Identifier"))
      .Property(u"Bytes", &Everything::Bytes)
      .Property(u"Colour", &Everything::Colour)
      .Property(u"Edges", &Everything::Edges)
      .Property(u"Maybe", &Everything::Maybe)
      .Property(u"Child", &Everything::Child)
      .Property(u"Computed", &Everything::Computed);
}

class Node : public Object {
 public:
  // A self-referring link gives nesting of any depth, and even a cycle, from one small type.
  std::shared_ptr<Node> Next;
};
CALVARON_TYPE(Node, u"XmlSerializerTests.Node") { type.Property(u"Next", &Node::Next); }

}  // namespace XmlSerializerTests

using namespace XmlSerializerTests;

namespace {

class XmlSerializerTest : public ::testing::Test {
 protected:
  // German number format uses a comma for decimals, so a serializer that followed the current
  // culture would write 1234,5678 and miss the expected 1234.5678.
  void SetUp() override { CultureInfo::SetCurrentCulture(CultureInfo::Get(u"de-DE")); }
  // Restores the invariant culture, not whichever one was current before SetUp.
  void TearDown() override { CultureInfo::SetCurrentCulture(CultureInfo::InvariantCulture()); }
};

// Leaving out the namespaces and passing an empty set are different cases: the first declares xsi
// and xsd on the root, the second declares nothing. Tests that compare whole documents pass an
// empty set to keep the expected text short.
std::u16string Compact(const XmlSerializer& serializer, const Value& value,
                       const XmlSerializerNamespaces* namespaces = nullptr) {
  auto writer = XmlWriter::ToMemory();
  if (namespaces != nullptr) {
    serializer.Serialize(*writer, value, *namespaces);
  } else {
    serializer.Serialize(*writer, value);
  }
  writer->Close();
  return writer->ToText();
}

}  // namespace

TEST_F(XmlSerializerTest, EveryValueKindRoundTripsInInvariantForm) {
  auto item = std::make_shared<Everything>();
  item->Text = u"a < b & \u00e9";
  item->Flag = true;
  item->Letter = u'Z';
  // The integers from here on mostly sit at the ends of their ranges, where a parser using too
  // narrow a type would fail. The lowest signed values are the hardest, since their magnitude does
  // not fit the same signed type.
  item->Tiny = -128;
  item->Byte = 255;
  item->Short = -32768;
  item->UShort = 65535;
  item->Int = std::numeric_limits<int>::min();
  item->UInt = 4000000000u;
  item->Long = std::numeric_limits<std::int64_t>::min();
  item->ULong = std::numeric_limits<std::uint64_t>::max();
  item->Single = 0.1f;
  item->Double = 1234.5678;
  item->Money = Decimal::Parse(u"19.90");
  item->When = DateTime(2024, 3, 10, 12, 30, 45, DateTimeKind::Utc);
  item->Span = TimeSpan::Parse(u"1.02:03:04.5");
  item->Id = *Guid::TryParse(u"0f8fad5b-d9cb-469f-a165-70867728950e");
  // Base64 takes three bytes at a time: 0, 1, 2 give "AAEC", and the remaining 250, 251 give "+vs"
  // plus one "=" of padding. The sample thus covers padding and the "+" character.
  item->Bytes = {0, 1, 2, 250, 251};
  item->Colour = Shade::Dark;
  // No single enumerator has the value 3, so this goes through the combined-flags path.
  item->Edges = static_cast<Sides>(3);
  item->Maybe = 7;
  // Child is declared as a Shape pointer, so the writer has to add xsi:type; without it the reader
  // could not know to create a Circle and Radius would be lost.
  auto circle = std::make_shared<Circle>();
  circle->Name = u"c";
  circle->Radius = 2.5;
  item->Child = circle;

  const XmlSerializer serializer(TypeOf<Everything>());
  const std::u16string text = serializer.SerializeToText(Value(item));
  for (const char16_t* expected :
       {u"<everything xmlns:xsi=", u"<Double>1234.5678</Double>", u"<Money>19.90</Money>",
        u"<When>2024-03-10T12:30:45.0000000Z</When>", u"<Edges>Left Right</Edges>",
        u"<Colour>Dark</Colour>", u"<Identifier>0f8fad5b-d9cb-469f-a165-70867728950e</Identifier>",
        u"<Bytes>AAEC+vs=</Bytes>", u"<Child xsi:type=\"XmlSerializerTests.Circle\">",
        u"<Letter>90</Letter>"}) {
    EXPECT_NE(text.find(expected), std::u16string::npos) << ToUtf8(expected) << "\n"
                                                         << ToUtf8(text);
  }
  // Computed is registered from a const member function with no setter, so nothing could be read
  // back into it and it is kept out of the output.
  EXPECT_EQ(text.find(u"Computed"), std::u16string::npos);

  const auto back = serializer.DeserializeFromText(text).As<std::shared_ptr<Everything>>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Text, item->Text);
  EXPECT_EQ(back->Flag, true);
  EXPECT_EQ(back->Letter, u'Z');
  EXPECT_EQ(back->Tiny, item->Tiny);
  EXPECT_EQ(back->Byte, item->Byte);
  EXPECT_EQ(back->Short, item->Short);
  EXPECT_EQ(back->UShort, item->UShort);
  EXPECT_EQ(back->Int, item->Int);
  EXPECT_EQ(back->UInt, item->UInt);
  EXPECT_EQ(back->Long, item->Long);
  EXPECT_EQ(back->ULong, item->ULong);
  // Exact comparison is intended: the text must carry enough digits to give back the same float,
  // even though 0.1 has no exact binary form.
  EXPECT_EQ(back->Single, item->Single);
  EXPECT_EQ(back->Double, item->Double);
  // Compared as text so that the trailing zero counts; 19.9 would be the same amount but would
  // show that the scale was lost.
  EXPECT_EQ(back->Money.ToString(), u"19.90");
  EXPECT_EQ(back->When, item->When);
  EXPECT_EQ(back->When.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(back->Span, item->Span);
  EXPECT_EQ(back->Id, item->Id);
  EXPECT_EQ(back->Bytes, item->Bytes);
  EXPECT_EQ(back->Colour, Shade::Dark);
  EXPECT_EQ(back->Edges, static_cast<Sides>(3));
  EXPECT_EQ(back->Maybe, 7);
  auto child = std::dynamic_pointer_cast<Circle>(back->Child);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Name, u"c");
  EXPECT_EQ(child->Radius, 2.5);
}

TEST_F(XmlSerializerTest, NullsAndEmptyOptionalsAreAbsentAndIgnoredPropertiesStayOut) {
  auto shape = std::make_shared<Shape>();
  shape->Name = u"s";
  shape->Modified = true;
  const XmlSerializer serializer(TypeOf<Shape>());
  const XmlSerializerNamespaces none;
  // Id appears even though it is 0, so default numbers are not treated as absent, while Modified
  // is missing even though it is true.
  EXPECT_EQ(Compact(serializer, Value(shape), &none), u"<Shape><Name>s</Name><Id>0</Id></Shape>");

  const std::u16string everything =
      Compact(XmlSerializer(TypeOf<Everything>()), Value(std::make_shared<Everything>()), &none);
  EXPECT_EQ(everything.find(u"<Maybe"), std::u16string::npos);
  EXPECT_EQ(everything.find(u"<Child"), std::u16string::npos);
  // An empty string still gets an element, unlike an empty optional or a null pointer, which get
  // none.
  EXPECT_NE(everything.find(u"<Text />"), std::u16string::npos);
}

TEST_F(XmlSerializerTest, NamespaceChoicesOfTheRootElement) {
  const XmlSerializer serializer(TypeOf<int>());
  EXPECT_EQ(Compact(serializer, Value(5)),
            u"<int xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">5</int>");
  const XmlSerializerNamespaces none;
  EXPECT_EQ(Compact(serializer, Value(5), &none), u"<int>5</int>");
  XmlSerializerNamespaces own;
  own.Add(u"a", u"urn:a");
  // Supplying a set replaces the default xsi and xsd declarations instead of adding to them.
  EXPECT_EQ(Compact(serializer, Value(5), &own), u"<int xmlns:a=\"urn:a\">5</int>");
  // An XML prefix cannot begin with a digit, and the bad one is refused on Add, before any writing
  // starts.
  EXPECT_THROW(own.Add(u"1x", u"urn:b"), ArgumentException);
}

TEST_F(XmlSerializerTest, ValueTypesAsRootElements) {
  struct Case {
    const Type& type;
    Value value;
    const char16_t* text;
  };
  const Case cases[] = {
      {TypeOf<int>(), Value(-5), u"<int>-5</int>"},
      {TypeOf<std::u16string>(), Value(u"a\u00e9"), u"<string>a\u00e9</string>"},
      {TypeOf<bool>(), Value(false), u"<boolean>false</boolean>"},
      {TypeOf<double>(), Value(std::numeric_limits<double>::infinity()), u"<double>INF</double>"},
      {TypeOf<double>(), Value(0.1), u"<double>0.1</double>"},
      {TypeOf<DateTime>(), Value(DateTime(2001, 2, 3)),
       u"<dateTime>2001-02-03T00:00:00.0000000</dateTime>"},
      {TypeOf<Shade>(), Value(Shade::Light), u"<Shade>Light</Shade>"},
  };
  const XmlSerializerNamespaces none;
  // Runs each case in both directions, so the expected text also serves as the input for reading.
  // NaN is handled separately below because it never compares equal to itself.
  for (const Case& c : cases) {
    const XmlSerializer serializer(c.type);
    EXPECT_EQ(Compact(serializer, c.value, &none), c.text);
    EXPECT_EQ(serializer.DeserializeFromText(c.text), c.value) << ToUtf8(c.text);
  }
  const Value nan = XmlSerializer(TypeOf<double>()).DeserializeFromText(u"<double>NaN</double>");
  EXPECT_TRUE(std::isnan(nan.As<double>()));
}

TEST_F(XmlSerializerTest, BadTextAndWrongElementsRaiseXmlException) {
  const XmlSerializer ints(TypeOf<int>());
  // In order: trailing junk, a number above the int maximum of 2147483647, empty content, the
  // wrong root name, and a child element where plain text is expected.
  for (const char16_t* text : {u"<int>12x</int>", u"<int>99999999999</int>", u"<int></int>",
                               u"<long>1</long>", u"<int><b/></int>"}) {
    EXPECT_THROW(ints.DeserializeFromText(text), XmlException) << ToUtf8(text);
  }
  EXPECT_THROW(XmlSerializer(TypeOf<Shade>()).DeserializeFromText(u"<Shade>Pink</Shade>"),
               XmlException);
  // A bad value inside a property fails the whole read with the same exception type, rather than
  // leaving Id at 0.
  EXPECT_THROW(XmlSerializer(TypeOf<Shape>()).DeserializeFromText(u"<Shape><Id>x</Id></Shape>"),
               XmlException);
}

TEST_F(XmlSerializerTest, CreatesOnlyTypesAssignableToTheExpectedOne) {
  const XmlSerializer serializer(TypeOf<Shape>());
  // xsi:type naming an unrelated catalogue type is refused before anything is made.
  EXPECT_THROW(serializer.DeserializeFromText(
                   u"<Shape xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                   u"xsi:type='XmlSerializerTests.Unrelated'/>"),
               XmlException);
  EXPECT_THROW(serializer.DeserializeFromText(u"<Unrelated><Value>1</Value></Unrelated>"),
               XmlException);
  EXPECT_THROW(serializer.DeserializeFromText(
                   u"<Shape xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                   u"xsi:type='No.Such.Type'/>"),
               XmlException);
  // A derived type reads by its own element name or by xsi:type.
  const Value derived = serializer.DeserializeFromText(u"<Circle><Radius>3</Radius></Circle>");
  // Stops the test here on a failed cast, since the next line dereferences the pointer.
  ASSERT_NE(derived.As<std::shared_ptr<Circle>>(), nullptr);
  EXPECT_EQ(derived.As<std::shared_ptr<Circle>>()->Radius, 3);
  // Unknown child elements are passed over.
  const Value shape = serializer.DeserializeFromText(
      u"<Shape><Extra><Deep/></Extra><Name>n</Name><Modified>true</Modified></Shape>");
  EXPECT_EQ(shape.As<std::shared_ptr<Shape>>()->Name, u"n");
  // The input says true, yet the ignored property is passed over just like the unknown Extra
  // element and its nested content.
  EXPECT_FALSE(shape.As<std::shared_ptr<Shape>>()->Modified);
  // A nil root gives null.
  EXPECT_TRUE(
      serializer
          .DeserializeFromText(u"<Shape xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                               u"xsi:nil='true'/>")
          .IsEmpty());
}

TEST_F(XmlSerializerTest, NestingIsBoundedOnReadAndWrite) {
  // The second argument limits the nesting depth. The text built below has one Node and ten Next
  // elements inside one another, 11 levels against a limit of 8.
  const XmlSerializer serializer(TypeOf<Node>(), 8);
  std::u16string deep = u"<Node>";
  for (int i = 0; i < 10; ++i) deep += u"<Next>";
  for (int i = 0; i < 10; ++i) deep += u"</Next>";
  deep += u"</Node>";
  EXPECT_THROW(serializer.DeserializeFromText(deep), XmlException);

  auto node = std::make_shared<Node>();
  node->Next = node;  // a cycle
  // Following the cycle would never end by itself; the depth limit turns it into an exception.
  // Writing reports InvalidOperationException, while reading too deep a text reports XmlException.
  EXPECT_THROW(serializer.SerializeToText(Value(node)), InvalidOperationException);
  // Breaks the cycle, because a shared_ptr that owns its own node would keep the count above zero
  // and leak it.
  node->Next = nullptr;

  const auto shallow = serializer.DeserializeFromText(u"<Node><Next><Next /></Next></Node>")
                           .As<std::shared_ptr<Node>>();
  ASSERT_NE(shallow, nullptr);
  ASSERT_NE(shallow->Next, nullptr);
  ASSERT_NE(shallow->Next->Next, nullptr);
  // The innermost empty Next element creates a Node whose own Next is null, so an empty element
  // means an object and a missing one means null.
  EXPECT_EQ(shallow->Next->Next->Next, nullptr);
}

TEST_F(XmlSerializerTest, WritesThroughStreamsAndRefusesWrongValues) {
  const XmlSerializer serializer(TypeOf<Shape>());
  EXPECT_THROW(Compact(serializer, Value(5)), ArgumentException);
  // An unsupported root type is rejected by the constructor, before there is a value to write.
  EXPECT_THROW(XmlSerializer(TypeOf<void>()), NotSupportedException);

  auto shape = std::make_shared<Shape>();
  // XML 1.0 does not allow U+0001 even as a character reference, so the write has to fail rather
  // than produce a document that no reader accepts.
  shape->Name = std::u16string(1, u'\x01');
  EXPECT_THROW(serializer.SerializeToText(Value(shape)), ArgumentException);

  shape->Name = u"line\r\nbreak";
  IO::MemoryStream stream;
  serializer.Serialize(stream, Value(shape));
  // Writing leaves the position at the end of the data, so the stream must be rewound before it
  // can be read.
  stream.SetPosition(0);
  // CR LF comes back as a single LF, in line with XML's line-end handling, so such text does not
  // round-trip exactly.
  EXPECT_EQ(serializer.Deserialize(stream).As<std::shared_ptr<Shape>>()->Name, u"line\nbreak");
}

TEST_F(XmlSerializerTest, LargeByteArraysRoundTripThroughStreams) {
  // 8 MiB of bytes make more than 11 million characters of base64 in one text node.
  auto big = std::make_shared<Everything>();
  big->Bytes.resize(std::size_t{8} << 20);
  for (std::size_t i = 0; i < big->Bytes.size(); ++i) {
    // The cast keeps the low eight bits: index 37 gives 259, stored as 3. As 7 is odd, all 256
    // byte values occur before the pattern repeats, so lost or swapped data is likely to show in
    // the comparison.
    big->Bytes[i] = static_cast<std::uint8_t>(i * 7);
  }
  const XmlSerializer serializer(TypeOf<Everything>());
  IO::MemoryStream stream;
  serializer.Serialize(stream, Value(big));
  stream.SetPosition(0);
  const auto back = serializer.Deserialize(stream).As<std::shared_ptr<Everything>>();
  EXPECT_EQ(back->Bytes, big->Bytes);
}

