/*
 * Exercises views that sit on top of another list: a window onto part of an ExList, a read-only
 * collection that converts its source's elements, and an enumeration wrapper that tags elements
 * with first, last and index. The window tests build a list of single letters, act through the
 * part, then look at both the part and the list, because the two share the same elements. Most
 * checks join the elements into one string, so that content and order are compared in one go.
 */
#include <calvaron/collections/exlist.h>
#include <calvaron/collections/listviews.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;
using Calvaron::Collections::ObjectModel::ReadOnlyConvertCollection;

namespace {

using Texts = ExList<std::u16string>;

// Each UTF-16 unit becomes an element of its own, so a position in the literal is also the
// position in the list.
std::shared_ptr<Texts> Letters(std::u16string letters) {
  auto list = std::make_shared<Texts>();
  for (char16_t c : letters) list->Add(std::u16string(1, c));
  return list;
}

std::u16string Joined(const auto& range) {
  std::u16string text;
  for (const auto& item : range) text += item;
  return text;
}

// The member initialiser creates the list before the constructor body hands it to the part. Both
// bounds are inclusive, and an end of -1 stands for the last element: (2, -1) over abcde reads
// cde.
struct Window {
  std::shared_ptr<Texts> list = Letters(u"abcde");
  ListPart<std::u16string> part;
  Window(int start, int end) {
    part.SetUnderlyingList(list);
    part.StartIndex = start;
    part.EndIndex = end;
  }
};

}  // namespace

TEST(ListPart, WindowReadsAndBounds) {
  Window w(1, 3);
  EXPECT_EQ(w.part.Count(), 3);
  EXPECT_EQ(Joined(w.part), u"bcd");
  EXPECT_EQ(w.part.Item(0), u"b");
  EXPECT_FALSE(w.part.IsAllRange());
  // Reads and writes outside the window used to reach the list beyond it.
  for (int bad : {-1, 3, 4}) {
    EXPECT_THROW(static_cast<void>(w.part.Item(bad)), ArgumentOutOfRangeException) << bad;
    EXPECT_THROW(w.part.SetItem(bad, u"x"), ArgumentOutOfRangeException) << bad;
    EXPECT_THROW(w.part.RemoveAt(bad), ArgumentOutOfRangeException) << bad;
  }
  // The window holds three items, so 4 lies beyond even the position just after its last one.
  EXPECT_THROW(w.part.Insert(4, u"x"), ArgumentOutOfRangeException);
  EXPECT_EQ(Joined(*w.list), u"abcde");
  std::vector<std::u16string> copy(5);
  w.part.CopyTo(copy, 2);
  EXPECT_EQ(copy, (std::vector<std::u16string>{u"", u"", u"b", u"c", u"d"}));
  // Three items written from index 3 would need six slots, and copy has five.
  EXPECT_THROW(w.part.CopyTo(copy, 3), ArgumentException);
}

TEST(ListPart, SearchesAndRemovalsStayInsideTheWindow) {
  Window w(1, 3);
  w.list->SetItem(3, u"a");  // a b c a e: the first "a" lies outside the window
  EXPECT_EQ(w.part.IndexOf(u"e"), -1);
  // The result is relative to the window: list position 3 minus the start 1 gives 2.
  EXPECT_EQ(w.part.IndexOf(u"a"), 2);
  EXPECT_FALSE(w.part.Contains(u"e"));
  EXPECT_FALSE(w.part.Remove(u"e"));
  EXPECT_TRUE(w.part.Remove(u"a"));
  EXPECT_EQ(Joined(*w.list), u"abce");  // the "a" inside the window went
}

TEST(ListPart, ClearTable) {
  struct Case {
    const char* name;
    int start, end;
    std::u16string left;
  };
  // An end of 99 is cut back to the last element, so from start 3 the clear removes d and e and
  // leaves abc.
  const Case cases[] = {{"middle", 1, 3, u"ae"},
                        {"to the end", 2, -1, u"ab"},
                        {"whole", 0, -1, u""},
                        {"past the end", 3, 99, u"abc"}};
  for (const auto& c : cases) {
    Window w(c.start, c.end);
    w.part.Clear();
    EXPECT_EQ(Joined(*w.list), c.left) << c.name;
  }
  // A "last 3" window: re-reading its bounds while removing would empty the whole list.
  Window last3(0, -1);
  // The start is computed from the current count: 5 - 3 = 2 at first, which selects c, d and e.
  // After one removal the same call would give 1 and draw b into the window.
  last3.part.StartIndexProvider = [list = last3.list] { return list->Count() - 3; };
  last3.part.Clear();
  EXPECT_EQ(Joined(*last3.list), u"ab");
}

TEST(ListPart, FollowsProvidersAndTheList) {
  Window w(2, -1);
  w.part.Add(u"f");  // appended to the list, whatever the window
  EXPECT_EQ(Joined(w.part), u"cdef");
  int start = 0;
  // Captured by reference, so the later assignment to start moves the window without touching the
  // part.
  w.part.StartIndexProvider = [&start] { return start; };
  w.part.EndIndexProvider = [] { return 1; };
  EXPECT_EQ(Joined(w.part), u"ab");
  start = 1;
  EXPECT_EQ(Joined(w.part), u"b");
  // Position 0 of the window is position 1 of the list, so x lands between a and b.
  w.part.Insert(0, u"x");
  EXPECT_EQ(Joined(*w.list), u"axbcdef");
  auto other = Letters(u"pq");
  // The provider takes precedence over the list set earlier. The bounds 1 to 1 still apply, so of
  // p and q only q is visible.
  w.part.ListProvider = [other] { return other; };
  EXPECT_EQ(Joined(w.part), u"q");
}

TEST(ListPart, NoListIsEmpty) {
  ListPart<std::u16string> part;
  EXPECT_EQ(part.Count(), 0);
  EXPECT_TRUE(part.IsEmpty());
  EXPECT_EQ(part.IndexOf(u"a"), -1);
  EXPECT_TRUE(Joined(part).empty());
  EXPECT_THROW(static_cast<void>(part.Item(0)), ArgumentOutOfRangeException);
  // Appending needs a list and throws without one, whereas Clear on the same part simply returns.
  EXPECT_THROW(part.Add(u"a"), NotSupportedException);
  part.Clear();
}

TEST(ReadOnlyConvertCollection, ConvertsOnEveryAccess) {
  auto numbers = std::make_shared<ExList<int>>();
  for (int n : {1, 2, 3}) numbers->Add(n);
  auto tens = std::make_shared<ReadOnlyConvertCollection<int, int>>(
      std::shared_ptr<IList>(numbers), [](const int& n) { return n * 10; });
  EXPECT_EQ(tens->Count(), 3);
  EXPECT_EQ(tens->IndexOf(20), 1);
  EXPECT_FALSE(tens->Contains(25));
  // A Value holding text does not match the converted number 20, although it reads the same.
  EXPECT_EQ(tens->IndexOfValue(Value(std::u16string(u"20"))), -1);
  EXPECT_TRUE(tens->ContainsValue(Value(30)));
  numbers->SetItem(0, 7);
  // The source changed after construction and the view still follows it: 7 * 10 = 70.
  EXPECT_EQ(tens->Item(0), 70);
  std::vector<int> all;
  for (int n : *tens) all.push_back(n);
  EXPECT_EQ(all, (std::vector<int>{70, 20, 30}));
  std::vector<Value> untyped;
  // The cast selects the untyped enumeration, which yields the elements as Value.
  for (const Value& v : static_cast<const IEnumerable&>(*tens)) untyped.push_back(v);
  EXPECT_EQ(untyped.size(), 3u);
  EXPECT_THROW(tens->AddValue(Value(1)), NotSupportedException);
  EXPECT_THROW(tens->Clear(), NotSupportedException);
  EXPECT_THROW(tens->SetItem(0, 1), NotImplementedException);
  EXPECT_TRUE(tens->IsReadOnly());
  // The extra parentheses keep the comma between the template arguments from splitting the macro
  // argument in two.
  EXPECT_THROW((ReadOnlyConvertCollection<int, int>(std::shared_ptr<IList>(), [](const int& n) { return n; })),
               ArgumentNullException);
  EXPECT_THROW((ReadOnlyConvertCollection<int, int>(std::shared_ptr<IList>(numbers), nullptr)),
               ArgumentNullException);
  auto replacement = std::make_shared<ExList<int>>();
  replacement->Add(5);
  // Only the source is exchanged; the converter stays, so 5 reads as 50.
  tens->SetUnderlyingList(replacement);
  EXPECT_EQ(tens->Item(0), 50);
}

TEST(SmartEnumerable, FirstLastAndIndex) {
  auto describe = [](const auto& source) {
    std::string text;
    // A single element is both first and last, which gives aFL0, and an empty source never enters
    // the loop.
    for (const auto& e : SmartEnumerables::Create(source)) {
      text += ToUtf8(e.Value()) + (e.IsFirst() ? "F" : "") + (e.IsLast() ? "L" : "") +
              std::to_string(e.Index()) + " ";
    }
    return text;
  };
  EXPECT_EQ(describe(std::vector<std::u16string>{u"a", u"b", u"c"}), "aF0 b1 cL2 ");
  EXPECT_EQ(describe(std::vector<std::u16string>{u"a"}), "aFL0 ");
  EXPECT_EQ(describe(std::vector<std::u16string>{}), "");
  const std::vector<std::u16string>* none = nullptr;
  EXPECT_THROW(SmartEnumerables::Create(none), ArgumentNullException);
}
