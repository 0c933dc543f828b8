/*
 * Checks SerializableDictionary both as a map and as XML made of item elements, each holding a key
 * and then a value. WriteXml writes only the items, so the caller opens and closes the surrounding
 * element; ReadXml starts on that element and leaves the reader behind its end. Reading adds to
 * what the dictionary already holds and is strict about names, order and duplicate keys.
 */
#include <calvaron/platform/text.h>
#include <calvaron/xmlserialization.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;

namespace DictionaryTests {

class Point : public Object {
 public:
  int X = 0;
  int Y = 0;
};
// Names the members that are written and read back as child elements when a Point is a dictionary
// value.
CALVARON_TYPE(Point, u"DictionaryTests.Point") {
  type.Property(u"X", &Point::X).Property(u"Y", &Point::Y);
}

}  // namespace DictionaryTests

using DictionaryTests::Point;
using Ages = SerializableDictionary<std::u16string, int>;

namespace {

std::u16string Write(const Ages& ages) {
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"Ages");
  ages.WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();
  return writer->ToText();
}

}  // namespace

TEST(SerializableDictionary, MapOperations) {
  Ages ages;
  ages.Add(u"Ada", 36);
  ages.Add(u"Alan", 41);
  // Add never overwrites: the key keeps 36. SetItem below, in contrast, also accepts a key that is
  // not there yet.
  EXPECT_THROW(ages.Add(u"Ada", 1), ArgumentException);
  EXPECT_EQ(ages[u"Ada"], 36);
  EXPECT_THROW(ages.Item(u"Bob"), KeyNotFoundException);
  ages.SetItem(u"Bob", 7);
  int found = 0;
  EXPECT_TRUE(ages.TryGetValue(u"Bob", found));
  EXPECT_EQ(found, 7);
  // A failed lookup leaves the output variable alone, so it still holds Bob's 7.
  EXPECT_FALSE(ages.TryGetValue(u"Eve", found));
  EXPECT_EQ(found, 7);
  EXPECT_TRUE(ages.ContainsKey(u"Alan"));
  EXPECT_TRUE(ages.ContainsValue(41));
  EXPECT_FALSE(ages.ContainsValue(40));
  EXPECT_TRUE(ages.Remove(u"Alan"));
  EXPECT_FALSE(ages.Remove(u"Alan"));
  auto keys = ages.Keys();
  // Sorted first, so the test does not depend on the order in which keys are returned.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Ada", u"Bob"}));
  int sum = 0;
  for (const auto& [key, value] : ages) sum += value;
  // Alan is gone by now, which leaves 36 for Ada and 7 for Bob.
  EXPECT_EQ(sum, 43);
}

TEST(SerializableDictionary, WritesItemKeyValueAndReadsBack) {
  Ages ages;
  ages.Add(u"Ada", 36);
  ages.Add(u"Alan", 41);
  const std::u16string text = Write(ages);
  const std::u16string ns =
      u" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      u"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
  // Key and value are each serialized as a root of their own, so both carry the namespace
  // declarations and the elements around them do not.
  EXPECT_NE(text.find(u"<item><key><string" + ns + u">Ada</string></key><value><int" + ns +
                      u">36</int></value></item>"),
            std::u16string::npos)
      << ToUtf8(text);

  auto reader = XmlReader::FromText(u"<doc>" + text + u"<after/></doc>");
  reader->ReadStartElement(u"doc");
  auto back = std::make_shared<Ages>();
  back->ReadXml(*reader);
  EXPECT_EQ(back->Count(), 2);
  EXPECT_EQ((*back)[u"Alan"], 41);
  // Standing on the next sibling proves that the end tag was consumed; otherwise whatever is read
  // after the dictionary would fail.
  EXPECT_TRUE(reader->IsStartElement(u"after"));

  // A self-closing element has no end tag, yet the reader must still move past it.
  auto empty = XmlReader::FromText(u"<doc><Ages/><after/></doc>");
  empty->ReadStartElement(u"doc");
  Ages none;
  none.ReadXml(*empty);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_TRUE(empty->IsStartElement(u"after"));
}

TEST(SerializableDictionary, ObjectValuesAndNulls) {
  SerializableDictionary<int, std::shared_ptr<Point>> points;
  auto p = std::make_shared<Point>();
  p->X = 3;
  points.Add(1, p);
  // A null value is an entry like any other: key 2 has to come back with null and not disappear.
  points.Add(2, nullptr);
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"Points");
  points.WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();

  SerializableDictionary<int, std::shared_ptr<Point>> back;
  auto reader = XmlReader::FromText(writer->ToText());
  back.ReadXml(*reader);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1]->X, 3);
  EXPECT_EQ(back[2], nullptr);
}

TEST(SerializableDictionary, StrictNamesAndDuplicateKeys) {
  // In turn: a wrong item name, value before key, and a key element of type int where string is
  // expected.
  const char16_t* wrongNames[] = {
      u"<d><entry><key><string>a</string></key><value><int>1</int></value></entry></d>",
      u"<d><item><value><int>1</int></value><key><string>a</string></key></item></d>",
      u"<d><item><key><int>1</int></key><value><int>1</int></value></item></d>",
  };
  for (const char16_t* text : wrongNames) {
    Ages ages;
    auto reader = XmlReader::FromText(text);
    EXPECT_THROW(ages.ReadXml(*reader), XmlException) << ToUtf8(text);
  }

  Ages ages;
  ages.Add(u"z", 0);
  auto reader = XmlReader::FromText(
      u"<d><item><key><string>a</string></key><value><int>1</int></value></item>"
      u"<item><key><string>b</string></key><value><int>2</int></value></item>"
      u"<item><key><string>a</string></key><value><int>3</int></value></item></d>");
  EXPECT_THROW(ages.ReadXml(*reader), ArgumentException);
  // The third item repeats key a and throws, but nothing is rolled back: z from before and a and b
  // from the first two items remain, and a keeps 1, not 3.
  EXPECT_EQ(ages.Count(), 3);
  EXPECT_EQ(ages[u"a"], 1);
  EXPECT_EQ(ages[u"b"], 2);
}
