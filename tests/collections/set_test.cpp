/*
 * Checks collections that keep one of each equal item, a selection helper that drops duplicates
 * and nulls, and two list bases: one calls overridable hooks around its changes, the other reads
 * untyped values as a single type. A recording subclass logs the hooks and can throw from a chosen
 * one, which lets the tests see the order of the calls and what is left after a failure. The rule
 * behind the failure tests is that a change that throws leaves the items as they were.
 */
#include <calvaron/collections/collectionbase.h>
#include <calvaron/collections/set.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

// Equal by number, told apart by tag: shows which instance a set keeps.
struct Tagged {
  int number;
  char tag;
  friend bool operator==(const Tagged& a, const Tagged& b) { return a.number == b.number; }
};

}  // namespace

// The specialisation has to stand before the first use that would instantiate the hash for this
// type, hence its place ahead of the tests.
template <>
struct std::hash<Tagged> {
  // Equal items must have equal hashes, so only number may take part. Mixing in tag could put {1,
  // 'a'} and {1, 'b'} in different buckets.
  std::size_t operator()(const Tagged& t) const noexcept { return std::hash<int>{}(t.number); }
};

TEST(Set, CountsDistinctItemsInInsertionOrder) {
  Set<int> set(std::vector{3, 1, 2, 2, 3});
  EXPECT_EQ(set.Count(), 3);
  // The first occurrence fixes an item's place; the later 2 and 3 add nothing.
  EXPECT_EQ(set.ToArray(), (std::vector<int>{3, 1, 2}));
  set.Add(2);
  EXPECT_EQ(set.Count(), 3);
  EXPECT_TRUE(set.Remove(2));
  EXPECT_FALSE(set.Remove(2));
  // 2 was the last item before its removal, so adding it again at the end restores the same order.
  set.Add(2);
  EXPECT_EQ(set.ToArray(), (std::vector<int>{3, 1, 2}));
  std::vector<int> copy(5);
  set.CopyTo(copy, 2);
  EXPECT_EQ(copy, (std::vector<int>{0, 0, 3, 1, 2}));
  EXPECT_THROW(set.CopyTo(copy, 3), ArgumentException);
  set.Add(set);  // itself: nothing new
  EXPECT_EQ(set.Count(), 3);
  set.Clear();
  EXPECT_TRUE(set.IsEmpty());
}

TEST(Set, RejectsNullItems) {
  Set<std::shared_ptr<int>> set;
  try {
    set.Add(std::shared_ptr<int>());
    FAIL();
  } catch (const ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), u"item");
  }
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  // Items go in one at a time: a is stored, the null throws, and b is never reached.
  EXPECT_THROW(set.Add(std::vector<std::shared_ptr<int>>{a, nullptr, b}), ArgumentNullException);
  EXPECT_EQ(set.Count(), 1);  // the item before the null stays added
  EXPECT_TRUE(set.Contains(a));
}

TEST(QuickFindCollection, KeepsFirstKeyReplacesValue) {
  QuickFindCollection<Tagged> items;
  items.Add({1, 'a'});
  // An equal key is already there. Its instance, tagged a, stays, while the value stored under it
  // becomes the one tagged b, so Items and Item return different tags.
  items.Add({1, 'b'});
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(items.Items()[0].tag, 'a');
  EXPECT_EQ(items.Item({1, 'z'}).tag, 'b');
  items.AddRange(std::vector<Tagged>{{2, 'c'}, {3, 'd'}});
  items.AddRange(items);  // a snapshot of itself: each value becomes its key instance
  EXPECT_EQ(items.Count(), 3);
  // The key instance tagged a has been added back as a value and has overwritten b.
  EXPECT_EQ(items.Item({1, 'z'}).tag, 'a');
  Tagged found{};
  EXPECT_FALSE(items.TryGetValue({9, 'x'}, found));
  EXPECT_THROW(items.Item({9, 'x'}), KeyNotFoundException);
}

TEST(SetSelection, DistinctFilterAndProjection) {
  const std::vector<std::shared_ptr<std::u16string>> none;
  auto a = std::make_shared<std::u16string>(u"a");
  auto b = std::make_shared<std::u16string>(u"b");
  const std::vector<std::shared_ptr<std::u16string>> items{a, nullptr, a, b};
  // A callback that returns bool acts as a filter and the items themselves are kept. One that
  // returns another type, like the length below, is a projection whose distinct results are
  // collected.
  EXPECT_EQ(SetSelection::Select(items, [](const auto&) { return true; }),
            (std::vector<std::shared_ptr<std::u16string>>{a, b}));
  const std::vector<std::u16string> words{u"bb", u"a", u"cc", u"", u"dd"};
  // The lengths 2, 1, 2, 0, 2 shrink to 2, 1, 0, in order of first appearance.
  EXPECT_EQ(SetSelection::Select(words, [](const std::u16string& w) { return w.size(); }),
            (std::vector<std::size_t>{2, 1, 0}));
  const auto firstChars = SetSelection::Select(words, [](const std::u16string& w) {
    return w.empty() ? std::shared_ptr<char16_t>() : std::make_shared<char16_t>(w[0]);
  });
  EXPECT_EQ(firstChars.size(), 4u);  // null results skipped; pointers are distinct objects
}

namespace {

// Records every change point; can be told to fail at one.
class Recorded : public CollectionBase<int> {
 public:
  std::vector<std::string> log;
  // Compared with the start of the logged text. "insert" therefore also matches "inserted", but
  // the hook before the change comes first; the trailing space in "set " keeps "setdone" out. An
  // empty string means no failure.
  std::string failAt;

 protected:
  void Note(const std::string& what) {
    // Logged before the throw, so the failing point appears in the log too.
    log.push_back(what);
    // Searching backwards from position 0 can match only at the front, which makes this a
    // starts-with test.
    if (what.rfind(failAt, 0) == 0 && !failAt.empty()) throw std::runtime_error(what);
  }
  void OnValidate(const int& item) override { Note("validate " + std::to_string(item)); }
  void OnInsert(int index, const int& item) override {
    Note("insert " + std::to_string(index) + ":" + std::to_string(item));
  }
  void OnInsertComplete(int index, const int& item) override {
    Note("inserted " + std::to_string(index) + ":" + std::to_string(item));
  }
  void OnRemove(int index, const int& item) override {
    Note("remove " + std::to_string(index) + ":" + std::to_string(item));
  }
  void OnRemoveComplete(int index, const int& item) override {
    Note("removed " + std::to_string(index) + ":" + std::to_string(item));
  }
  void OnSet(int index, const int& oldItem, const int& newItem) override {
    Note("set " + std::to_string(index) + ":" + std::to_string(oldItem) + ">" +
         std::to_string(newItem));
  }
  void OnSetComplete(int index, const int&, const int&) override {
    Note("setdone " + std::to_string(index));
  }
  void OnClearComplete() override { Note("cleared"); }
};

std::vector<int> Items(const CollectionBase<int>& c) { return c.ToArray(); }

// Refilling runs the hooks as well and leaves entries in a recording list's log, so a test that
// inspects the log clears it afterwards.
void Fill(CollectionBase<int>& c, std::vector<int> values) {
  c.Clear();
  c.AddRange(values);
}

}  // namespace

TEST(CollectionBase, InsertBeforeAndAfterTable) {
  struct Case {
    const char* name;
    bool after;
    // An item to look for, not an index: after 2 in 1, 2, 3 means index 2. If the item is absent,
    // like 7, both forms append at the end.
    int position;
    std::vector<int> items;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"after last", true, 3, {8, 9}, {1, 2, 3, 8, 9}},
      {"after absent", true, 7, {8}, {1, 2, 3, 8}},
      {"after middle", true, 2, {8, 9}, {1, 2, 8, 9, 3}},
      {"before absent", false, 7, {8}, {1, 2, 3, 8}},
      {"before first", false, 1, {8, 9}, {8, 9, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    Recorded list;
    Fill(list, {1, 2, 3});
    if (c.after) {
      list.InsertAfter(c.position, c.items);
    } else {
      list.InsertBefore(c.position, c.items);
    }
    EXPECT_EQ(Items(list), c.expected) << c.name;
  }
}

TEST(CollectionBase, RemoveRangeFromTheBackAndChecksFirst) {
  Recorded list;
  Fill(list, {1, 2, 3, 4});
  list.log.clear();
  list.RemoveRange(1, 2);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 4}));
  // The later index goes first, so removing it does not shift the one still to come.
  EXPECT_EQ(list.log, (std::vector<std::string>{"validate 3", "remove 2:3", "removed 2:3",
                                                "validate 2", "remove 1:2", "removed 1:2"}));
  Fill(list, {1, 2, 3, 4});
  list.log.clear();
  struct Bad {
    int index, count;
  };
  // {3, 2} asks for one item more than the four there are. In the cases with INT_MAX, adding index
  // and count would overflow an int, so the bounds check has to work without that sum.
  for (Bad bad : {Bad{-1, 1}, Bad{0, -1}, Bad{3, 2}, Bad{1, INT_MAX}, Bad{INT_MAX, INT_MAX}}) {
    EXPECT_THROW(list.RemoveRange(bad.index, bad.count), ArgumentOutOfRangeException);
  }
  // An empty log shows that the range is checked before the first hook runs, so a bad range never
  // removes part of the items.
  EXPECT_TRUE(list.log.empty());
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 4}));
  // An empty range just past the last item is valid and changes nothing.
  list.RemoveRange(4, 0);
  EXPECT_EQ(list.Count(), 4);
}

TEST(CollectionBase, FailingPointsLeaveNoChange) {
  Recorded list;
  Fill(list, {1, 2, 3});
  struct Case {
    const char* failAt;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and
    // convert to it.
    void (*change)(Recorded&);
  };
  const Case cases[] = {
      {"validate 9", [](Recorded& l) { l.Add(9); }},
      {"insert", [](Recorded& l) { l.Insert(1, 9); }},
      {"inserted", [](Recorded& l) { l.Insert(1, 9); }},
      {"removed", [](Recorded& l) { l.RemoveAt(1); }},
      {"setdone", [](Recorded& l) { l.SetItem(0, 9); }},
      {"set ", [](Recorded& l) { l.SetItem(0, 9); }},
      {"cleared", [](Recorded& l) { l.Clear(); }},
  };
  for (const auto& c : cases) {
    list.failAt = c.failAt;
    // The same list serves all cases without a refill, so a change that slipped through would
    // upset the later checks too.
    EXPECT_THROW(c.change(list), std::runtime_error) << c.failAt;
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3})) << c.failAt;
  }
}

TEST(CollectionBase, AddRangeOfItselfAndEnumerationGuard) {
  Recorded list;
  Fill(list, {1, 2});
  // Read live, the source would keep growing while its items are appended. Only those present at
  // the start may be added, which gives 1, 2, 1, 2.
  list.AddRange(list);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 1, 2}));
  // The first match goes: the 2 at index 1 is removed and the one at the end stays.
  EXPECT_TRUE(list.Remove(2));
  EXPECT_FALSE(list.Remove(7));
  EXPECT_EQ(Items(list), (std::vector<int>{1, 1, 2}));
  EXPECT_THROW(
      {
        for (int item : list) {
          // The first item is 1, so the list changes in the very first pass, and the walk must
          // throw and not carry on.
          if (item == 1) list.Add(5);
        }
      },
      InvalidOperationException);
  EXPECT_THROW(static_cast<void>(list.Item(99)), ArgumentOutOfRangeException);
}

TEST(GenericCollectionBase, TypedReads) {
  GenericCollectionBase<int> values;
  values.Add(Value(4));
  values.Add(Value(std::u16string(u"x")));
  EXPECT_EQ(values.Item(0), 4);
  EXPECT_THROW(static_cast<void>(values.Item(1)), InvalidCastException);
  // TryGet returns the default, 0, for a position outside the list on either side and for a held
  // value of another type, the case in which Item throws.
  EXPECT_EQ(values.TryGet(-1), 0);
  EXPECT_EQ(values.TryGet(2), 0);
  EXPECT_EQ(values.TryGet(1), 0);
  EXPECT_EQ(values.IndexOf(4), 0);
  EXPECT_EQ(values.IndexOf(5), -1);
  EXPECT_EQ(values.ToObjectArray().size(), 2u);
}
