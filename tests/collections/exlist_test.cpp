/*
 * Exercises ExList and the collections related to it, mostly on short int lists whose full content
 * is compared after each change. The main concern is what happens when the item used as a position
 * is absent, at an edge or the very item being moved. Type filters run on a small class hierarchy,
 * and HistoryList adds a capacity and a most-recent-first order. The last test writes a list to
 * XML in memory and reads it back into another list type.
 */
#include <calvaron/collections/dictionarycollection.h>
#include <calvaron/collections/exlist.h>
#include <calvaron/collections/historylist.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/xml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

// Disc derives from Circle so that the tests can tell an exact type match from one that includes
// derived types.
class Shape : public Object {};
class Circle : public Shape {};
class Disc : public Circle {};

class Entity : public Calvaron::ObjectModel::IdentifiedObject {};

std::shared_ptr<ExList<int>> List(std::vector<int> items) {
  auto list = std::make_shared<ExList<int>>();
  for (int item : items) list->Add(item);
  return list;
}

std::vector<int> Items(const ExList<int>& list) { return list.ToArray(); }

}  // namespace

TEST(ExList, NeighbourLookupsGiveDefaultsAtTheEdges) {
  auto list = List({1, 2, 3});
  // For an absent item GetNextItem starts at the first element, while Next gives the default. At
  // the end of the list both give the default.
  EXPECT_EQ(list->GetNextItem(9), 1);
  EXPECT_EQ(list->Next(9), 0);
  EXPECT_EQ(list->Next(2), 3);
  EXPECT_EQ(list->GetNextItem(3), 0);
  EXPECT_EQ(list->GetPreviousItem(1), 0);
  EXPECT_EQ(list->Prev(1), 0);
  EXPECT_EQ(list->Prev(3), 2);
  EXPECT_EQ(list->First(), 1);
  EXPECT_EQ(list->Last(), 3);
  EXPECT_EQ(list->TryGet(3), 0);
  EXPECT_EQ(list->TryGet(-1), 0);
  EXPECT_EQ(List({})->GetNextItem(1), 0);
}

TEST(ExList, CircularSearch) {
  auto odd = [](const int& v) { return v % 2 == 1; };
  auto even = [](const int& v) { return v % 2 == 0; };
  EXPECT_EQ(List({1, 2, 3})->NextItemCircle(3), 1);
  // The search begins after 2 and 3 is the first odd number found. When the filter matches nothing
  // in the whole circle, as with even on {1, 3}, the result is the default 0.
  EXPECT_EQ(List({1, 2, 3, 4})->NextItemCircle(2, odd), 3);
  EXPECT_EQ(List({1, 3})->NextItemCircle(3, even), 0);
  EXPECT_EQ(List({1, 2, 3})->PrevItemCircle(1), 3);
  EXPECT_EQ(List({1, 2, 3})->PrevItemCircle(9), 3);  // absent: from the end
  EXPECT_EQ(List({1, 2, 3})->NextItemCircle(9), 1);
  EXPECT_EQ(List({5})->NextItemCircle(5), 5);          // the item itself comes last
  EXPECT_EQ(List({})->PrevItemCircle(1), 0);
}

TEST(ExList, InsertionRelativeToItems) {
  auto list = List({1, 2, 3});
  EXPECT_THROW(list->InsertBefore(9, 7), ArgumentOutOfRangeException);
  // An absent anchor puts the new item at the front here, whereas InsertBefore refuses it with an
  // error.
  list->InsertAfter(9, 7);
  EXPECT_EQ(Items(*list), (std::vector<int>{7, 1, 2, 3}));
  list->InsertBefore(2, 8);
  EXPECT_EQ(Items(*list), (std::vector<int>{7, 1, 8, 2, 3}));

  list->InsertSingleBefore(7, 3);  // moves 3 before 7
  EXPECT_EQ(Items(*list), (std::vector<int>{3, 7, 1, 8, 2}));
  // Moves an item that is already in the list: 2 leaves the end, or here 7 leaves index 1 and
  // lands behind 2, so the count stays at five.
  list->InsertSingleAfter(2, 7);
  EXPECT_EQ(Items(*list), (std::vector<int>{3, 1, 8, 2, 7}));
  list->InsertSingleBefore(8, 2);  // the position is looked up after the removal
  EXPECT_EQ(Items(*list), (std::vector<int>{3, 1, 2, 8, 7}));
}

TEST(ExList, InsertSingleBeforeAMissingPositionKeepsTheItem) {
  auto list = List({1, 2, 3});
  // The moved item must be back in its old place after the error, or a failed move would lose it.
  EXPECT_THROW(list->InsertSingleBefore(9, 2), ArgumentOutOfRangeException);
  EXPECT_EQ(Items(*list), (std::vector<int>{1, 2, 3}));
  // The position item is the moved item itself: once removed it is gone.
  EXPECT_THROW(list->InsertSingleBefore(2, 2), ArgumentOutOfRangeException);
  EXPECT_EQ(Items(*list), (std::vector<int>{1, 2, 3}));
}

TEST(ExList, AddingWithoutDuplicates) {
  auto list = List({1, 2});
  EXPECT_FALSE(list->AddSingle(2));
  EXPECT_TRUE(list->AddSingle(3));
  // An item already present is moved to the end, not added a second time.
  list->AddSingleToLast(1);
  EXPECT_EQ(Items(*list), (std::vector<int>{2, 3, 1}));

  // A derived list decides membership itself.
  class ModuloList : public ExList<int> {
   public:
    // AddSingle has to go through this virtual method: 11 is not in the list, but it ends in the
    // same digit as 1 and is therefore turned away.
    bool IsContains(const int& item) const override {
      for (int existing : *this) {
        if (existing % 10 == item % 10) return true;
      }
      return false;
    }
  };
  ModuloList modulo;
  EXPECT_TRUE(modulo.AddSingle(1));
  EXPECT_FALSE(modulo.AddSingle(11));
}

TEST(ExList, TypeFilters) {
  const std::vector<Value> mixed{Value(1), Value(u"x"), Value(), Value(2)};
  // Values that hold no int, here the text and the empty one, are dropped without an error.
  ExList<int> ints(mixed);
  EXPECT_EQ(Items(ints), (std::vector<int>{1, 2}));

  auto shapes = std::make_shared<ExList<std::shared_ptr<Shape>>>();
  auto circle = std::make_shared<Circle>();
  shapes->AddRange(std::vector<std::shared_ptr<Shape>>{std::make_shared<Shape>(), nullptr, circle,
                                                      std::make_shared<Disc>()});
  EXPECT_EQ(shapes->Count(), 3);  // the null is skipped
  EXPECT_EQ(shapes->OfTypeFirst<Circle>(), circle);
  // GetItemCount matches the exact type and leaves the Disc out, while ForEachItem and
  // RemoveAllOfType include derived types and so reach two objects.
  EXPECT_EQ(shapes->GetItemCount(TypeOf<Circle>()), 1);
  EXPECT_EQ(shapes->GetItemCount<Circle>(), 1);
  EXPECT_EQ(Sequences::Count(shapes->ForEachItem<Circle>()), 2);
  EXPECT_EQ(shapes->RemoveAllOfType<Circle>(), 2);
  EXPECT_EQ(shapes->Count(), 1);
  EXPECT_EQ(shapes->OfTypeFirst<Circle>(), nullptr);
}

TEST(ExList, GetObjectByIdIgnoresCase) {
  auto list = std::make_shared<ExList<std::shared_ptr<Object>>>();
  auto entity = std::make_shared<Entity>();
  entity->ID = u"Abc";
  // The Shape has no ID, so the lookup must pass over objects that are not identified.
  list->Add(std::make_shared<Shape>());
  list->Add(entity);
  EXPECT_EQ(list->GetObjectByID(u"aBC"), entity);
  EXPECT_EQ(list->GetObjectByID(u"other"), nullptr);
}

TEST(HistoryList, KeepsTheMostRecentFirstWithinCapacity) {
  HistoryList<std::u16string> history;
  history.SetHistoryCapacity(3);
  // New items go to the front; adding d exceeds the capacity of 3 and drops a, the oldest.
  for (const char16_t* item : {u"a", u"b", u"c", u"d"}) EXPECT_TRUE(history.AddItem(item));
  EXPECT_EQ(history.ToArray(), (std::vector<std::u16string>{u"d", u"c", u"b"}));
  // A known item moves to the front and counts as a change. Adding it again while it is already
  // first returns false.
  EXPECT_TRUE(history.AddItem(u"b"));
  EXPECT_EQ(history.ToArray(), (std::vector<std::u16string>{u"b", u"d", u"c"}));
  EXPECT_FALSE(history.AddItem(u"b"));

  // With this switched off, a known item keeps its place and AddItem reports no change.
  history.SetAlwaysFirst(false);
  EXPECT_FALSE(history.AddItem(u"c"));
  EXPECT_EQ(history.ToArray(), (std::vector<std::u16string>{u"b", u"d", u"c"}));
}

TEST(DictionaryCollection, CollectsValuesPerKey) {
  DictionaryCollection<std::u16string, int> groups;
  groups.Add(u"a", 1);
  groups.Add(u"a", 2);
  groups.Add(u"b", 3);
  // An ASSERT, because the next line dereferences the pointer and must not run when it is null.
  ASSERT_NE(groups.TryGetValue(u"a"), nullptr);
  EXPECT_EQ(groups.TryGetValue(u"a")->ToArray(), (std::vector<int>{1, 2}));
  EXPECT_EQ(groups.TryGetValue(u"b")->Count(), 1);
  EXPECT_EQ(groups.TryGetValue(u"c"), nullptr);
}

TEST(ExList, IsASerializableListWithItsXmlForm) {
  const Type& type = TypeOf<HistoryList<int>>();
  EXPECT_TRUE(TypeOf<XmlSerialization::SerializableList<int>>().IsAssignableFrom(type));
  auto list = std::make_shared<HistoryList<int>>();
  list->AddItem(1);
  list->AddItem(2);
  // Addresses are compared: the object must report the very Type object that TypeOf returns, not
  // just an equal one.
  EXPECT_EQ(&list->GetType(), &type);

  IO::MemoryStream memory;
  {
    auto writer = XmlWriter::Create(memory);
    // The list writes only its content, so the caller supplies the enclosing element.
    writer->WriteStartElement(u"Numbers");
    list->WriteXml(*writer);
    writer->WriteEndElement();
    writer->Close();
  }
  const auto bytes = memory.ToArray();
  // Writing left the position at the end; without the rewind the reader would find no data.
  memory.SetPosition(0);
  auto reader = XmlReader::Create(memory);
  reader->MoveToContent();
  auto copy = std::make_shared<ExList<int>>();
  copy->ReadXml(*reader);
  // The history holds the newest item first, so 2 precedes 1 and the copy must keep that order.
  // The XML text is printed if the comparison fails.
  EXPECT_EQ(copy->ToArray(), (std::vector<int>{2, 1})) << std::string(bytes.begin(), bytes.end());
}
