/*
 * Checks SerializableList as a typed list, as an untyped IList and as XML. On writing, an item of
 * exactly the list's item type or of a registered type becomes a plain element, while another
 * derived type is wrapped in an Item element whose type attribute names it. On reading, elements
 * that cannot be matched to a permitted type are skipped, and the items found are appended.
 * WriteList and ReadList supply the surrounding element and the fresh list for most tests; the
 * last test goes through XmlSerializer instead.
 */
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/text.h>
#include <calvaron/xmlserialization.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;

namespace ListTests {

class Shape : public Object {
 public:
  std::u16string Name;
};
CALVARON_TYPE(Shape, u"ListTests.Shape") { type.Property(u"Name", &Shape::Name); }

class Circle : public Shape {
 public:
  double Radius = 0;
};
// Base<Shape>() brings in the inherited properties, so Name is written along with Radius.
CALVARON_TYPE(Circle, u"ListTests.Circle") {
  type.Base<Shape>().Property(u"Radius", &Circle::Radius);
}

// Registered by one test only, so the other tests see the unregistered form.
class Square : public Shape {
 public:
  int Side = 0;
};
CALVARON_TYPE(Square, u"ListTests.Square") { type.Base<Shape>().Property(u"Side", &Square::Side); }

// Has the same Name property as Shape but does not derive from it, so a list of shapes must refuse
// it even where the XML would fit.
class Stranger : public Object {
 public:
  std::u16string Name;
};
CALVARON_TYPE(Stranger, u"ListTests.Stranger") { type.Property(u"Name", &Stranger::Name); }

using Shapes = SerializableList<std::shared_ptr<Shape>>;

// A type whose element name is the wrapper's name.
class Item : public Object {
 public:
  int Quantity = 0;
};
CALVARON_TYPE(Item, u"ListTests.Item") { type.Property(u"Quantity", &Item::Quantity); }

class Drawing : public Object {
 public:
  // Must exist from the start: the property has only a getter, so reading fills this list and
  // cannot assign another.
  std::shared_ptr<Shapes> Items = std::make_shared<Shapes>();
  // Starts as null, in contrast to Items; this property is bound to the member itself, so reading
  // can assign a new list.
  std::shared_ptr<ComponentModel::BindingList<int>> Numbers;
  std::shared_ptr<Shapes> GetItems() const { return Items; }
};
CALVARON_TYPE(Drawing, u"ListTests.Drawing") {
  type.Property(u"Items", &Drawing::GetItems)  // read-only: filled in place
      .Property(u"Numbers", &Drawing::Numbers);
}

}  // namespace ListTests

using namespace ListTests;

namespace {

std::shared_ptr<Shape> MakeShape(std::u16string name) {
  auto shape = std::make_shared<Shape>();
  shape->Name = std::move(name);
  return shape;
}
std::shared_ptr<Circle> MakeCircle(std::u16string name, double radius) {
  auto circle = std::make_shared<Circle>();
  circle->Name = std::move(name);
  circle->Radius = radius;
  return circle;
}

// WriteXml emits only the items, so the element around them is opened and closed here. Close comes
// before the text is taken.
template <class L>
std::u16string WriteList(const L& list, std::u16string_view element = u"List") {
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(element);
  list.WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();
  return writer->ToText();
}

template <class L>
std::shared_ptr<L> ReadList(std::u16string_view text) {
  auto list = std::make_shared<L>();
  auto reader = XmlReader::FromText(text);
  list->ReadXml(*reader);
  return list;
}

}  // namespace

TEST(SerializableList, ListOperations) {
  auto list = std::make_shared<SerializableList<int>>(std::vector<int>{5, 1, 4});
  // Step by step: adding 1 gives 5 1 4 1, inserting 9 in front gives 9 5 1 4 1, and the two sevens
  // go in at index 2.
  list->Add(1);
  list->Insert(0, 9);
  list->InsertRange(2, {7, 7});
  EXPECT_EQ(list->ToArray(), (std::vector<int>{9, 5, 7, 7, 1, 4, 1}));
  EXPECT_EQ(list->IndexOf(1), 4);
  // The search starts at index 5, so it passes over the 1 at index 4 and finds the last one.
  EXPECT_EQ(list->IndexOf(1, 5), 6);
  EXPECT_EQ(list->LastIndexOf(7), 3);
  EXPECT_EQ(list->IndexOf(42), -1);
  EXPECT_EQ(list->FindIndex([](int v) { return v < 5; }), 4);
  // When nothing matches, the result is the default value, 0 for int, which cannot be told from a
  // 0 that was found. FindIndex avoids that.
  EXPECT_EQ(list->Find([](int v) { return v > 100; }), 0);
  EXPECT_EQ(list->RemoveAll([](int v) { return v == 7; }), 2);
  // Removes only the first 1; the other is still there after the sort.
  EXPECT_TRUE(list->Remove(1));
  EXPECT_FALSE(list->Remove(42));
  list->Sort();
  EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 4, 5, 9}));
  // The comparison returns a negative, zero or positive number, so b - a sorts downwards. Reverse
  // then gives 1 4 5 9, and removing two from index 1 leaves 1 and 9.
  list->Sort([](int a, int b) { return b - a; });
  list->Reverse();
  list->RemoveRange(1, 2);
  EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 9}));

  EXPECT_THROW((*list)[2], ArgumentOutOfRangeException);
  EXPECT_THROW(list->SetItem(-1, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(list->Insert(3, 0), ArgumentOutOfRangeException);
  // Index 1 is valid, but only one item follows from there, so the range as a whole is refused and
  // the list keeps both items.
  EXPECT_THROW(list->RemoveRange(1, 2), ArgumentException);
  EXPECT_EQ(list->Count(), 2);

  // The untyped view is the list itself.
  IList& untyped = *list;
  EXPECT_EQ(untyped.AddValue(Value(3)), 2);
  // Values are not converted: a long is refused by a list of int although 3 would fit. Searching
  // for a value of another type just finds nothing.
  EXPECT_THROW(untyped.AddValue(Value(3L)), ArgumentException);
  EXPECT_THROW(untyped.AddValue(Value()), ArgumentNullException);
  EXPECT_EQ(untyped.IndexOfValue(Value(u"x")), -1);
  std::vector<int> seen;
  for (const Value& v : untyped) seen.push_back(v.As<int>());
  EXPECT_EQ(seen, (std::vector<int>{1, 9, 3}));
  // The enumerator is taken before the list changes, so its next step must throw instead of
  // walking over altered contents.
  auto enumerator = untyped.GetEnumerator();
  list->Add(4);
  EXPECT_THROW(enumerator->MoveNext(), InvalidOperationException);

  // Objects without an ordering cannot be sorted; the list stays as it was.
  Shapes shapes{MakeShape(u"b"), MakeShape(u"a")};
  EXPECT_THROW(shapes.Sort(), ArgumentException);
  EXPECT_EQ(shapes[0]->Name, u"b");
  shapes.Sort([](const std::shared_ptr<Shape>& x, const std::shared_ptr<Shape>& y) {
    return x->Name.compare(y->Name);
  });
  EXPECT_EQ(shapes[0]->Name, u"a");
}

TEST(SerializableList, ItemsOfExactlyTheItemTypeNeedNoWrapper) {
  Shapes shapes;
  shapes.Add(MakeShape(u"a"));
  shapes.Add(MakeShape(u"b"));
  const std::u16string text = WriteList(shapes);
  EXPECT_EQ(text, u"<List><Shape><Name>a</Name></Shape><Shape><Name>b</Name></Shape></List>");
  auto back = ReadList<Shapes>(text);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ((*back)[1]->Name, u"b");
}

TEST(SerializableList, ItemsOfATypeNamedItemAreNotTakenForWrappers) {
  // Here <Item> without a type attribute is the item itself, though a wrapper has the same element
  // name.
  SerializableList<std::shared_ptr<Item>> items;
  for (int quantity : {3, 5}) {
    auto item = std::make_shared<Item>();
    item->Quantity = quantity;
    items.Add(item);
  }
  const std::u16string text = WriteList(items);
  EXPECT_EQ(text,
            u"<List><Item><Quantity>3</Quantity></Item><Item><Quantity>5</Quantity></Item>"
            u"</List>");
  auto back = ReadList<SerializableList<std::shared_ptr<Item>>>(text);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ((*back)[1]->Quantity, 5);
}

TEST(SerializableList, DerivedItemsAreWrappedWithTheirQualifiedType) {
  Shapes shapes;
  shapes.Add(MakeShape(u"plain"));
  shapes.Add(MakeCircle(u"round", 1.5));
  const std::u16string text = WriteList(shapes);
  const std::u16string wrapper =
      u"<Item type=\"" + TypeUtility::GetQualifiedName(TypeOf<Circle>()) + u"\"><Circle>";
  EXPECT_NE(text.find(wrapper), std::u16string::npos) << ToUtf8(text);
  // The qualified name is the full type name, a comma and the module name; this is what the type
  // attribute holds.
  EXPECT_EQ(TypeUtility::GetQualifiedName(TypeOf<Circle>()),
            u"ListTests.Circle, " + TypeOf<Circle>().Module().Name());

  auto back = ReadList<Shapes>(text);
  ASSERT_EQ(back->Count(), 2);
  auto circle = std::dynamic_pointer_cast<Circle>((*back)[1]);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->Radius, 1.5);
}

TEST(SerializableList, RegisteredTypesAreWrittenPlainAndFoundByName) {
  Shapes shapes;
  auto square = std::make_shared<Square>();
  square->Side = 4;
  shapes.Add(square);
  // Checked before registration, because the default registry is shared by the process and this
  // test does not take Square out again.
  EXPECT_NE(WriteList(shapes).find(u"<Item "), std::u16string::npos);

  // From here on the element name alone leads back to the type, so the wrapper is dropped. A
  // second registration of the same type throws.
  XmlTypeRegistry::Default()->Register(TypeOf<Square>());
  EXPECT_TRUE(XmlTypeRegistry::Default()->IsRegistered(TypeOf<Square>()));
  EXPECT_TRUE(XmlTypeRegistry::Default()->IsRegistered(Value(square)));
  EXPECT_EQ(XmlTypeRegistry::Default()->Resolve(u"Square"), &TypeOf<Square>());
  EXPECT_THROW(XmlTypeRegistry::Default()->Register(TypeOf<Square>()), ArgumentException);

  const std::u16string text = WriteList(shapes);
  EXPECT_EQ(text, u"<List><Square><Name /><Side>4</Side></Square></List>");
  auto back = ReadList<Shapes>(text);
  ASSERT_EQ(back->Count(), 1);
  ASSERT_NE(std::dynamic_pointer_cast<Square>((*back)[0]), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Square>((*back)[0])->Side, 4);
}

TEST(SerializableList, UnknownAndUnrelatedElementsAreSkipped) {
  const std::u16string stranger = TypeUtility::GetQualifiedName(TypeOf<Stranger>());
  // Only first and second may be read. Mystery is skipped with all its contents, so the Shape
  // inside it does not count; wrappers with an unknown type or with none are passed over as well.
  const std::u16string text =
      u"<doc><List>\n"
      u"  <Mystery><Shape><Name>inside</Name></Shape></Mystery>\n"
      u"  <Shape><Name>first</Name></Shape>\n"
      u"  <Item type=\"No.Such.Type, Nowhere\"><Shape><Name>lost</Name></Shape></Item>\n"
      u"  <Item><Shape><Name>untyped</Name></Shape></Item>\n"
      // A wrapper naming a type outside the list's item type is refused: only Shape or a
      // type derived from it may be created.
      u"  <Item type=\"" +
      stranger +
      u"\"><Stranger><Name>x</Name></Stranger></Item>\n"
      u"  <Stranger><Name>y</Name></Stranger>\n"
      u"  <Shape><Name>second</Name></Shape>\n"
      u"</List><After/></doc>";
  auto list = std::make_shared<Shapes>();
  // Present before reading, to show that ReadXml appends and does not clear the list.
  list->Add(MakeShape(u"kept"));
  auto reader = XmlReader::FromText(text);
  reader->ReadStartElement(u"doc");
  list->ReadXml(*reader);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ((*list)[0]->Name, u"kept");
  EXPECT_EQ((*list)[1]->Name, u"first");
  EXPECT_EQ((*list)[2]->Name, u"second");
  EXPECT_TRUE(reader->IsStartElement(u"After"));
}

TEST(SerializableList, ListTypeAttributeOnlyNamesRelatedTypes) {
  const std::u16string circle = TypeUtility::GetQualifiedName(TypeOf<Circle>());
  const std::u16string stranger = TypeUtility::GetQualifiedName(TypeOf<Stranger>());
  // The type attribute on the list lets a bare Circle element be read without a wrapper, although
  // Circle is not registered.
  auto withDefault = ReadList<Shapes>(u"<List type=\"" + circle +
                                      u"\"><Circle><Radius>2</Radius></Circle></List>");
  ASSERT_EQ(withDefault->Count(), 1);
  EXPECT_NE(std::dynamic_pointer_cast<Circle>((*withDefault)[0]), nullptr);

  // An unrelated type in the same place is ignored, so its element is skipped without an
  // exception.
  auto refused = ReadList<Shapes>(u"<List type=\"" + stranger +
                                  u"\"><Stranger><Name>x</Name></Stranger></List>");
  EXPECT_EQ(refused->Count(), 0);
}

TEST(SerializableList, EmptyElementAndNullItems) {
  auto reader = XmlReader::FromText(u"<r><List /><Next/></r>");
  reader->ReadStartElement(u"r");
  Shapes list;
  list.ReadXml(*reader);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(reader->IsStartElement(u"Next"));

  Shapes withNull;
  withNull.Add(nullptr);
  const std::u16string text = WriteList(withNull);
  // A null item has no type of its own, so it is written under the list's item type and marked
  // with xsi:nil.
  EXPECT_EQ(text,
            u"<List><Shape xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            u"xsi:nil=\"true\" /></List>");
  auto back = ReadList<Shapes>(text);
  ASSERT_EQ(back->Count(), 1);
  EXPECT_EQ((*back)[0], nullptr);
}

TEST(SerializableList, DetailedNamespaceSwitch) {
  SerializableList<int> numbers{1, 2};
  EXPECT_EQ(WriteList(numbers), u"<List><int>1</int><int>2</int></List>");
  // Off by default, which leaves the items without namespace declarations. When on, each item
  // carries its own, hence two matches for two items.
  numbers.EnabledDetailedNamespace = true;
  const std::u16string detailed = WriteList(numbers);
  std::size_t count = 0;
  for (std::size_t at = detailed.find(u"xmlns:xsd"); at != std::u16string::npos;
       at = detailed.find(u"xmlns:xsd", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
  // The list being read has the switch off, so reading does not depend on it.
  EXPECT_EQ(ReadList<SerializableList<int>>(detailed)->ToArray(), (std::vector<int>{1, 2}));
}

TEST(SerializableList, ValueItemsAndTextsRoundTrip) {
  // Covers a character that needs escaping, an empty text that must stay an item, and a character
  // that takes two UTF-16 units.
  SerializableList<std::u16string> texts{u"a&b", u"", u"\u00e9\U0001F600"};
  EXPECT_EQ(ReadList<SerializableList<std::u16string>>(WriteList(texts))->ToArray(),
            texts.ToArray());
  // The item type here says nothing about the contents, so each value must bring back its own
  // type: int, text and Circle.
  SerializableList<Value> mixed{Value(1), Value(u"two"), Value(MakeCircle(u"c", 3))};
  auto back = ReadList<SerializableList<Value>>(WriteList(mixed));
  ASSERT_EQ(back->Count(), 3);
  EXPECT_EQ((*back)[0], Value(1));
  EXPECT_EQ((*back)[1], Value(u"two"));
  EXPECT_EQ((*back)[2].As<std::shared_ptr<Circle>>()->Radius, 3);
}

TEST(SerializableList, ListsInsideObjectsThroughTheSerializer) {
  auto drawing = std::make_shared<Drawing>();
  drawing->Items->Add(MakeShape(u"s"));
  drawing->Items->Add(MakeCircle(u"c", 2));
  drawing->Numbers = std::make_shared<ComponentModel::BindingList<int>>();
  drawing->Numbers->Add(4);
  drawing->Numbers->Add(5);

  const XmlSerializer serializer(TypeOf<Drawing>());
  const std::u16string text = serializer.SerializeToText(Value(drawing));
  auto back = serializer.DeserializeFromText(text).As<std::shared_ptr<Drawing>>();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Items->Count(), 2);
  // The derived type survives inside an object's property just as it does in a list written
  // directly.
  EXPECT_NE(std::dynamic_pointer_cast<Circle>((*back->Items)[1]), nullptr);
  ASSERT_NE(back->Numbers, nullptr);
  ASSERT_EQ(back->Numbers->Count(), 2);
  EXPECT_EQ((*back->Numbers)[1], 5);

  // The list as a root element, and the static single-item form.
  const XmlSerializer lists(TypeOf<Shapes>());
  const std::u16string root = lists.SerializeToText(Value(drawing->Items), true);
  // rfind with position 0 matches only at the start. The root name joins the list's name, Of and
  // the item type's full name without its dot.
  EXPECT_EQ(root.rfind(u"<SerializableListOfListTestsShape", 0), 0u) << ToUtf8(root);
  EXPECT_EQ(lists.DeserializeFromText(root).As<std::shared_ptr<Shapes>>()->Count(), 2);

  auto writer = XmlWriter::ToMemory();
  // Writes the item as the root element itself, so no surrounding element is opened. A Circle gets
  // no Item wrapper here, though the list's item type is Shape.
  Shapes::Serialize(*writer, MakeCircle(u"single", 1));
  writer->Close();
  EXPECT_EQ(writer->ToText().rfind(u"<Circle xmlns:xsi=", 0), 0u);
}
