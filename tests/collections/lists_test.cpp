/*
 * Exercises the list helpers in Lists, which take typed lists, and in UntypedLists, which work
 * through IList and Value. Many tests write a list as a string of letters, change it, and compare
 * the joined letters. Tables hold one change per row, and each row starts from a new "abcd". Other
 * tests record the calls made on a list, build trees for the deep removals, and use a registered
 * type for property expressions.
 */
#include <calvaron/collections/exlist.h>
#include <calvaron/collections/lists.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/typeregistration.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

using Letters = std::vector<std::u16string>;

// Makes one single-character string per letter, so L(u"abc") is {"a", "b", "c"}.
Letters L(std::u16string text) {
  Letters letters;
  for (char16_t c : text) letters.emplace_back(1, c);
  return letters;
}

// Undoes L, so that an expected order can be written as one short string.
std::u16string Joined(const Letters& letters) {
  std::u16string text;
  for (const auto& l : letters) text += l;
  return text;
}

// A list that records the steps made on it, to show each move goes through its members.
class Steps : public ExList<std::u16string> {
 public:
  std::vector<std::string> log;
  void Insert(int index, std::u16string item) {
    log.push_back("insert " + std::to_string(index));
    ExList::Insert(index, std::move(item));
  }
  void RemoveAt(int index) override {
    log.push_back("remove " + std::to_string(index));
    ExList::RemoveAt(index);
  }
};

class Item : public Object {
 public:
  Item() = default;
  Item(std::u16string name, double weight) : name_(std::move(name)), weight_(weight) {}
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string v) { name_ = std::move(v); }
  double Weight() const { return weight_; }
  void SetWeight(double v) { weight_ = v; }
  const std::u16string& Description() const { return description_; }
  void SetDescription(std::u16string v) { description_ = std::move(v); }

 private:
  std::u16string name_;
  double weight_ = 0;
  std::u16string description_;
};

// The expression tests find properties by the names registered here, and the error for an unknown
// property is expected to contain this type name.
CALVARON_TYPE(Item, u"Calvaron.Testing.ListItem") {
  type.Property(u"Name", &Item::Name, &Item::SetName)
      .Property(u"Weight", &Item::Weight, &Item::SetWeight)
      .Property(u"Description", &Item::Description, &Item::SetDescription);
}

using ItemPtr = std::shared_ptr<Item>;

// The children sit behind a shared_ptr so that a getter can return the list itself. Removing from
// what it returns then changes the tree and not a copy.
struct Node {
  int value;
  std::shared_ptr<std::vector<std::shared_ptr<Node>>> children =
      std::make_shared<std::vector<std::shared_ptr<Node>>>();
};

}  // namespace

// The list holds no 0, so a result of 0 shows that there was no neighbour and a default value came
// back. The circular forms wrap at the ends, the OrSelf forms stay on the item, and Neighbour(3)
// falls back to the previous item because 3 is last. For the absent 9, NextCircular starts at the
// front while PrevCircular gives 0.
TEST(Lists, Neighbours) {
  const std::vector<int> list{1, 2, 3};
  struct Case {
    const char* name;
    int actual, expected;
  };
  const Case cases[] = {
      {"PrevCircular(1)", Lists::PrevCircular(list, 1), 3},
      {"NextCircular(3)", Lists::NextCircular(list, 3), 1},
      {"NextCircular(9)", Lists::NextCircular(list, 9), 1},
      {"PrevCircular(9)", Lists::PrevCircular(list, 9), 0},
      {"NextOrSelf(3)", Lists::NextOrSelf(list, 3), 3},
      {"PrevOrSelf(1)", Lists::PrevOrSelf(list, 1), 1},
      {"Prev(1)", Lists::Prev(list, 1), 0},
      {"Next(3)", Lists::Next(list, 3), 0},
      {"Next(1)", Lists::Next(list, 1), 2},
      {"Neighbour(3)", Lists::Neighbour(list, 3), 2},
      {"Neighbour(1)", Lists::Neighbour(list, 1), 2},
      {"Neighbour single", Lists::Neighbour(std::vector<int>{5}, 5), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  // A null list pointer is treated like an empty list: default value, no items, index -1.
  const std::vector<int>* none = nullptr;
  EXPECT_EQ(Lists::NextCircular(none, 1), 0);
  EXPECT_FALSE(Lists::HasItems(none));
  EXPECT_EQ(Lists::IndexOfSafe(none, 1), -1);
}

TEST(Lists, SearchesAndRelativeFinds) {
  // The even values sit at indexes 1, 3 and 4, which the index results below depend on.
  const std::vector<int> list{1, 2, 3, 4, 6};
  auto even = [](int v) { return v % 2 == 0; };
  // Two matches forward from index 0 are at 1 and then 3.
  EXPECT_EQ(Lists::FindIndexRelative(list, even, 0, 2), 3);
  EXPECT_EQ(Lists::FindIndexRelative(list, even, 0, 9), 0);  // clamped to 4, only 3 matches
  // Two matches back from index 4 are at 3 and then 1; the start itself does not count.
  EXPECT_EQ(Lists::FindIndexRelative(list, even, 4, -2), 1);
  // A start outside the list comes back unchanged, and INT_MAX + 1 must not be computed on the
  // way.
  EXPECT_EQ(Lists::FindIndexRelative(list, even, INT_MAX, 1), INT_MAX);
  EXPECT_EQ(Lists::FindIndexRelative(std::vector<int>{}, even, 0, 1), 0);
  // Returns the element where FindIndexRelative returns an index: the first match after index 0 is
  // the value 2.
  EXPECT_EQ(Lists::FindRelative(list, even, 0, 1), 2);
  // The search goes both ways from index 2. The neighbours are 2 and 5, and only 2 is even.
  EXPECT_EQ(Lists::FindNearest(std::vector<int>{1, 2, 3, 5}, even, 2), 2);
  EXPECT_EQ(Lists::FindNearest(std::vector<int>{1, 3, 4}, even, 0), 4);
  // A start outside the list finds nothing, although the list has even values.
  EXPECT_EQ(Lists::FindNearest(list, even, -5), 0);
  EXPECT_EQ(Lists::Find(list, even), 2);
  EXPECT_EQ(Lists::FindLast(list, even), 6);
  // 1 and 2 pass the test, so the first failure is the 3 at index 2.
  EXPECT_EQ(Lists::IndexOfFirstNonMatch(list, [](int v) { return v < 3; }), 2);
  EXPECT_EQ(Lists::NextMatch(list, 9, even), 2);  // absent: from the front
  EXPECT_EQ(Lists::NextMatch(list, 4, even), 6);
  EXPECT_EQ(Lists::PrevMatch(list, 9, even), 0);  // absent: nothing
  EXPECT_EQ(Lists::PrevMatch(list, 4, even), 2);
  // 6 is the last item, so the search wraps round to the first even value.
  EXPECT_EQ(Lists::NextItemCircle(list, 6, std::function<bool(const int&)>(even)), 2);
  EXPECT_EQ(Lists::PrevItemCircle(list, 2, std::function<bool(const int&)>(even)), 6);
  // The items after 2 are 3, 4 and 6, and the first two are excluded.
  EXPECT_EQ(Lists::NextItemCircleExclude(list, 2, std::vector<int>{3, 4}), 6);
  EXPECT_EQ(Lists::ItemAtOrLast(list, 99), 6);
  EXPECT_THROW(Lists::ItemAtOrLast(std::vector<int>{}, 0), ArgumentOutOfRangeException);
  // Index 5 is one past the end of five items and gives the default instead of an error.
  EXPECT_EQ(Lists::TryGet(list, 5), 0);
  // With five items there is no single one, so the default comes back.
  EXPECT_EQ(Lists::SingleItem(list), 0);
}

TEST(Lists, LazySequencesAndConversions) {
  Letters list = L(u"abcd");
  // The second argument is the index to start from, not a count, and a start past the end gives an
  // empty result.
  EXPECT_EQ(Joined(Lists::ToArray(list, 2)), u"cd");
  EXPECT_TRUE(Lists::ToArray(list, 5).empty());
  EXPECT_EQ(Joined(Lists::Reverse(list).ToVector()), u"dcba");
  // The sequence is made before "e" is added and still yields it, so it must refer to the list and
  // not copy it. The list has to outlive the sequence.
  auto tail = Lists::TakeFrom(list, 2);
  list.push_back(u"e");  // re-read at every step
  EXPECT_EQ(Joined(tail.ToVector()), u"cde");
  const Letters* none = nullptr;
  EXPECT_TRUE(Lists::TakeFrom(none, 0).ToVector().empty());
  // The comparison returns a signed number, not a bool; b - a is negative when a is larger, which
  // puts larger values first.
  EXPECT_EQ(Lists::ToSortedArray(std::vector<int>{3, 1, 2}, [](int a, int b) { return b - a; }),
            (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Lists::ConvertAll(std::vector<int>{1, 2}, [](int v) { return v * 2.5; }),
            (std::vector<double>{2.5, 5.0}));
}

TEST(Lists, InsertionAndRemovalTable) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each row must work on
    // its argument alone.
    void (*change)(Letters&);
    std::u16string expected;
  };
  // Out-of-range arguments are cut to the list. RemoveRange(-1, 2) covers positions -1 and 0, so
  // only "a" goes and "bcd" stays; a count of INT_MAX stops at the end without overflowing. For
  // Insert, -1 means the end, and an absent "before" item also puts the new items there.
  const Case cases[] = {
      {"RemoveFrom 2", [](Letters& l) { Lists::RemoveFrom(l, 2); }, u"ab"},
      {"RemoveFrom -3", [](Letters& l) { Lists::RemoveFrom(l, -3); }, u""},
      {"RemoveRange 1,2", [](Letters& l) { Lists::RemoveRange(l, 1, 2); }, u"ad"},
      {"RemoveRange huge", [](Letters& l) { Lists::RemoveRange(l, 2, INT_MAX); }, u"ab"},
      {"RemoveRange negative", [](Letters& l) { Lists::RemoveRange(l, -1, 2); }, u"bcd"},
      {"KeepLast 3", [](Letters& l) { Lists::KeepLast(l, 3); }, u"bcd"},
      {"KeepLast 9", [](Letters& l) { Lists::KeepLast(l, 9); }, u"abcd"},
      {"Insert at -1", [](Letters& l) { Lists::Insert(l, -1, L(u"xy")); }, u"abcdxy"},
      {"Insert at 1", [](Letters& l) { Lists::Insert(l, 1, L(u"xy")); }, u"axybcd"},
      {"Insert before c", [](Letters& l) { Lists::Insert(l, std::u16string(u"c"), L(u"x")); }, u"abxcd"},
      {"Insert before absent", [](Letters& l) { Lists::Insert(l, std::u16string(u"q"), L(u"x")); }, u"abcdx"},
      {"RemoveAll vowels", [](Letters& l) { Lists::RemoveAll(l, [](const auto& s) { return s == u"a"; }); }, u"bcd"},
      {"AddIfNotNull", [](Letters& l) { Lists::AddIfNotNull(l, u"e"); }, u"abcde"},
  };
  for (const auto& c : cases) {
    Letters list = L(u"abcd");
    c.change(list);
    EXPECT_EQ(Joined(list), c.expected) << c.name;
  }
  Letters list = L(u"abcd");
  // Only -1 has the special meaning of the end; 5 lies past the end of four items and raises.
  EXPECT_THROW(Lists::Insert(list, 5, L(u"x")), ArgumentOutOfRangeException);
  EXPECT_EQ(Lists::Pop(list), u"d");
  std::u16string drained;
  // Pop has already taken "d", so Drain hands out the other letters from the back, giving "cba",
  // and leaves the list empty.
  Lists::Drain(list, [&drained](const std::u16string& s) { drained += s; });
  EXPECT_EQ(drained, u"cba");
  EXPECT_TRUE(list.empty());
  // Pop on an empty list returns a default value and does not raise.
  EXPECT_EQ(Lists::Pop(list), u"");
  std::vector<std::shared_ptr<int>> pointers;
  // Neither the single null nor the null inside the range is added, which leaves just the pointer
  // to 1.
  Lists::AddIfNotNull(pointers, nullptr);
  Lists::AddRangeIfNotNull(pointers, std::vector<std::shared_ptr<int>>{nullptr, std::make_shared<int>(1)});
  EXPECT_EQ(pointers.size(), 1u);
}

TEST(Lists, MovesTable) {
  struct Case {
    const char* name;
    void (*change)(Letters&);
    std::u16string expected;
  };
  // Target positions count after the item is taken out: moving 0 to 2 in "abcd" leaves "bcd" and
  // gives "bcad". MoveUp of b and c gives "bcad", and a second call changes nothing because b is
  // already at the top and c is right behind it. MoveDown leaves d at the end and still moves a.
  // MoveBy stops at either end, so INT_MAX and INT_MIN must not overflow when added to an index.
  const Case cases[] = {
      {"MoveUp b,c", [](Letters& l) { Lists::MoveUp(l, L(u"bc")); }, u"bcad"},
      {"MoveUp b,c twice", [](Letters& l) { Lists::MoveUp(l, L(u"bc")); Lists::MoveUp(l, L(u"bc")); }, u"bcad"},
      {"MoveDown a,d", [](Letters& l) { Lists::MoveDown(l, L(u"ad")); }, u"bacd"},
      {"Move absent x to 1", [](Letters& l) { Lists::Move(l, std::u16string(u"x"), 1); }, u"axbcd"},
      {"Move c to -1", [](Letters& l) { Lists::Move(l, std::u16string(u"b"), -1); }, u"acdb"},
      {"Move 0 to 2", [](Letters& l) { Lists::Move(l, 0, 2); }, u"bcad"},
      {"MoveToTop c,d", [](Letters& l) { Lists::MoveToTop(l, L(u"cd")); }, u"cdab"},
      {"MoveToBottom a,b", [](Letters& l) { Lists::MoveToBottom(l, L(u"ab")); }, u"cdab"},
      {"MoveToBottom a", [](Letters& l) { Lists::MoveToBottom(l, std::u16string(u"a")); }, u"bcda"},
      {"MoveBefore d,b", [](Letters& l) { Lists::MoveBefore(l, std::u16string(u"d"), std::u16string(u"b")); }, u"adbc"},
      {"MoveBefore a,c", [](Letters& l) { Lists::MoveBefore(l, std::u16string(u"a"), std::u16string(u"c")); }, u"bacd"},
      {"MoveBefore b,c (already)", [](Letters& l) { Lists::MoveBefore(l, std::u16string(u"b"), std::u16string(u"c")); }, u"abcd"},
      {"MoveBeforeIndex a,-1", [](Letters& l) { Lists::MoveBeforeIndex(l, std::u16string(u"a"), -1); }, u"bcda"},
      {"MoveBy absent", [](Letters& l) { Lists::MoveBy(l, std::u16string(u"x"), 1); }, u"abcd"},
      {"MoveBy c +9", [](Letters& l) { Lists::MoveBy(l, std::u16string(u"b"), INT_MAX); }, u"acdb"},
      {"MoveBy c -big", [](Letters& l) { Lists::MoveBy(l, std::u16string(u"c"), INT_MIN); }, u"cabd"},
  };
  for (const auto& c : cases) {
    Letters list = L(u"abcd");
    c.change(list);
    EXPECT_EQ(Joined(list), c.expected) << c.name;
  }
}

TEST(Lists, MoveChecksTargetBeforeRemoving) {
  // A bad target used to remove the item and then fail, losing it.
  for (int bad : {4, 5, -2, INT_MAX}) {
    Letters list = L(u"abcd");
    EXPECT_THROW(Lists::Move(list, std::u16string(u"b"), bad), ArgumentOutOfRangeException) << bad;
    EXPECT_THROW(Lists::Move(list, 1, bad), ArgumentOutOfRangeException) << bad;
    // The list is unchanged after both failed calls, so the item was not taken out before the
    // check.
    EXPECT_EQ(Joined(list), u"abcd");
  }
  Letters list = L(u"abcd");
  // A bad source position raises as well, even though the target 0 is valid.
  EXPECT_THROW(Lists::Move(list, 7, 0), ArgumentOutOfRangeException);
  // Nothing is removed for an absent item, so the list still has four items and 4 is a valid place
  // to insert.
  Lists::Move(list, std::u16string(u"x"), 4);  // an absent item may go at the end
  EXPECT_EQ(Joined(list), u"abcdx");
  EXPECT_THROW(Lists::MoveBeforeIndex(list, std::u16string(u"a"), 9), ArgumentOutOfRangeException);
}

TEST(Lists, MoveByPositionMovesThatElementThroughTheListsMembers) {
  Steps list;
  for (const char16_t* s : {u"a", u"b", u"a", u"c"}) list.Add(s);
  // Drops anything that adding the items logged, so that only the moves are compared.
  list.log.clear();
  // Looking the item up by value would find the "a" at index 0 and move nothing; the log shows the
  // one at index 2 was taken.
  Lists::Move(list, 2, 0);  // the second "a", not the first equal one
  EXPECT_EQ(list.log, (std::vector<std::string>{"remove 2", "insert 0"}));
  // Moving an item to its own position makes no calls, so the log still has the two earlier
  // entries.
  Lists::Move(list, 3, 3);
  EXPECT_EQ(list.log.size(), 2u);
  list.log.clear();
  // The form that takes an item finds "c" at index 3 and then uses the same two steps.
  Lists::Move(list, std::u16string(u"c"), 0);
  EXPECT_EQ(list.log, (std::vector<std::string>{"remove 3", "insert 0"}));
}

TEST(Lists, RemoveAllDeepRemovesAtTheScannedPosition) {
  auto make = [](int v) { return std::make_shared<Node>(Node{v}); };
  auto parent = make(1);
  auto equalA = make(5);
  auto equalB = make(5);  // Equal by value to equalA; both should go
  parent->children->push_back(equalA);
  parent->children->push_back(make(2));
  parent->children->push_back(equalB);
  // A matching node also sits among the roots, so removal is checked at the top level as well as
  // below.
  std::vector<std::shared_ptr<Node>> roots{parent, make(5)};
  int deep = 0;
  // The chain grows below parent as its last child. Its nodes hold 7, which does not match, so all
  // of it must be walked and kept.
  auto current = parent;
  for (int i = 0; i < 50000; ++i) {  // deep enough to overflow a recursive walk
    auto child = make(7);
    current->children->push_back(child);
    current = child;
    ++deep;
  }
  // The getter returns the node's own shared list, so matches are erased from the tree itself.
  Lists::RemoveAllDeep(roots, [](const std::shared_ptr<Node>& n) { return n->value == 5; },
                       [](const std::shared_ptr<Node>& n) { return n->children; });
  ASSERT_EQ(roots.size(), 1u);
  // Both 5s are gone, leaving the 2 and the head of the long chain.
  ASSERT_EQ(parent->children->size(), 2u);
  EXPECT_EQ((*parent->children)[0]->value, 2);
  EXPECT_EQ(deep, 50000);
  // Take the chain apart from the top, so that destroying it does not recurse either.
  auto next = std::move((*parent->children)[1]);
  parent->children->clear();
  while (next != nullptr) {
    // The child is moved out before its parent's list is cleared and the parent is released. Each
    // node then dies with no children, and no destructor sets off the next one down the chain.
    auto below = next->children->empty() ? nullptr : std::move(next->children->front());
    next->children->clear();
    next = std::move(below);
  }
}

TEST(Lists, Expressions) {
  // German writes 1.5 as "1,5", so an expression that followed the current culture would fail to
  // match "Weight=1.5" below.
  CultureInfo::SetCurrentCulture(CultureInfo::Get(u"de-DE"));
  std::vector<ItemPtr> items{std::make_shared<Item>(u"b", 1.5), std::make_shared<Item>(u"a=1", 2),
                             std::make_shared<Item>(u"c", 1.5), std::make_shared<Item>(u"a", 3)};
  // Only this item has a description. Sorted ascending, the empty ones come first in their old
  // order and "b" comes last; if the "Desc" in the property name were taken for the keyword, "b"
  // would come first.
  items[0]->SetDescription(u"DESCENDANT");
  EXPECT_EQ(Lists::FindByExpression(items, u"Name=b").size(), 1u);
  // The outer spaces are dropped, and the first '=' splits the text into the name "Name" and the
  // value "a=1".
  EXPECT_EQ(Lists::FindByExpression(items, u" Name=a=1 ").at(0), items[1]);  // split at the first '='
  EXPECT_EQ(Lists::FindByExpression(items, u"Weight=1.5").size(), 2u);  // invariant, not "1,5"
  // Values are compared with regard to case, so "B" does not find "b".
  EXPECT_TRUE(Lists::FindByExpression(items, u"Name=B").empty());
  // An unknown property raises an error whose message must name both the property and the type,
  // and is not treated as no match.
  try {
    Lists::FindByExpression(items, u"Colour=red");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"Colour"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"Calvaron.Testing.ListItem"), std::u16string::npos);
  }
  auto names = [](const std::vector<ItemPtr>& list) {
    std::u16string text;
    for (const auto& i : list) text += i->Name() + u" ";
    return text;
  };
  // b and c weigh the same and keep their list order.
  EXPECT_EQ(names(Lists::SortByExpression(items, u"Weight")), u"b c a=1 a ");
  // Descending order keeps b before c too, so equal items hold their order and the ascending
  // result is not simply reversed.
  EXPECT_EQ(names(Lists::SortByExpression(items, u"Weight desc")), u"a a=1 b c ");
  // A property whose name contains the keyword sorts ascending.
  EXPECT_EQ(names(Lists::SortByExpression(items, u"Description")), u"a=1 c a b ");
  // Removes the matches, b and c, from the list passed in.
  Lists::DeleteByExpression(items, u"Weight=1.5");
  EXPECT_EQ(names(items), u"a=1 a ");
  // The current culture is not tied to this test's objects, so it is set back for the tests that
  // run afterwards.
  CultureInfo::SetCurrentCulture(CultureInfo::InvariantCulture());
}

TEST(UntypedLists, FormsOverIList) {
  auto list = std::make_shared<ExList<std::u16string>>();
  for (const char16_t* s : {u"a", u"b", u"c", u"d"}) list->Add(s);
  // Calls go through the interface while the typed list still owns the data, so both views see
  // each change.
  IList& untyped = *list;
  EXPECT_EQ(UntypedLists::First(untyped).As<std::u16string>(), u"a");
  EXPECT_EQ(UntypedLists::NextCircular(untyped, Value(std::u16string(u"d"))).As<std::u16string>(), u"a");
  // The cast gives the null a type, so that the pointer form is called; the result is an empty
  // Value.
  EXPECT_TRUE(UntypedLists::Last(static_cast<IList*>(nullptr)).IsEmpty());
  // The false leaves the item at index 2 in place, so only "d" goes and three items remain.
  UntypedLists::RemoveFrom(untyped, 2, false);
  EXPECT_EQ(list->Count(), 3);
  UntypedLists::InsertAfter(untyped, Value(std::u16string(u"a")), std::vector<Value>{Value(std::u16string(u"x"))});
  EXPECT_EQ(UntypedLists::ToArray<std::u16string>(untyped), (Letters{u"a", u"x", u"b", u"c"}));
  // Both ends are excluded, so positions 1 and 2 go ("x" and "b") and "a" and "c" stay.
  UntypedLists::RemoveBetween(untyped, 0, false, 3, false);
  EXPECT_EQ(UntypedLists::ToArray<std::u16string>(untyped), (Letters{u"a", u"c"}));
  // Asking for five of two items empties the list without an error.
  UntypedLists::RemoveLast(untyped, 5);
  EXPECT_EQ(list->Count(), 0);
  for (const char16_t* s : {u"a", u"b", u"c"}) list->Add(s);
  UntypedLists::TruncateTo(untyped, 1);
  EXPECT_EQ(list->Count(), 1);
  // The action clears the list while it is being visited. The loop runs over a copy taken
  // beforehand, so "a" is still reported.
  auto seen = UntypedLists::ForEachSnapshot<std::u16string>(untyped, [&](const std::u16string&) { list->Clear(); });
  EXPECT_EQ(seen, Letters{u"a"});
}

TEST(UntypedLists, PreOrderEnumerationAndDeepRemoval) {
  // a(b(c), d), e with one non-item value among the roots.
  struct Tree : Object {
    std::u16string name;
    // Children are stored as Value, like the roots, so one kind of list serves each level of the
    // tree.
    std::shared_ptr<ExList<Value>> children = std::make_shared<ExList<Value>>();
  };
  auto node = [](std::u16string name) {
    auto t = std::make_shared<Tree>();
    t->name = std::move(name);
    return t;
  };
  auto a = node(u"a"), b = node(u"b"), c = node(u"c"), d = node(u"d"), e = node(u"e");
  a->children->Add(Value(b));
  b->children->Add(Value(c));
  a->children->Add(Value(d));
  ExList<Value> roots;
  roots.Add(Value(a));
  // Not a Tree, so the enumeration passes over it and the order below has no trace of it.
  roots.Add(Value(42));
  roots.Add(Value(e));
  auto getter = [](const std::shared_ptr<Tree>& t) { return t->children; };
  std::u16string order;
  for (const auto& t : UntypedLists::Enumerate<std::shared_ptr<Tree>>(roots, getter)) order += t->name;
  // Each node comes before its children, and a subtree is finished before the next sibling: a, b,
  // c, then d, then e.
  EXPECT_EQ(order, u"abcde");
  // The c lies two levels down and the e among the roots, so one call has to remove at different
  // depths. removeOthers also drops values that are not of the asked type.
  UntypedLists::RemoveAllDeep<std::shared_ptr<Tree>>(
      roots, [](const std::shared_ptr<Tree>& t) { return t->name == u"c" || t->name == u"e"; }, getter,
      /*removeOthers=*/true);
  order.clear();
  for (const auto& t : UntypedLists::Enumerate<std::shared_ptr<Tree>>(roots, getter)) order += t->name;
  EXPECT_EQ(order, u"abd");
  EXPECT_EQ(roots.Count(), 1);  // the 42 went as well
}
