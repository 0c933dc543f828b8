#include <calvaron/collections/sorting.h>
#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/foundation/dispatcher.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "listtesting.h"

namespace Calvaron::Framework::ComponentModel::Testing {

// An item with a property whose values have no ordering.
class Tagged : public ObservableObject {
 public:
  std::shared_ptr<Row> Tag() const { return tag_; }

 private:
  std::shared_ptr<Row> tag_ = std::make_shared<Row>();
};

// Without this registration the Tag property could not be found by name, and the tests for
// unsortable values would have no descriptor to pass.
CALVARON_TYPE(Tagged, u"Calvaron.Testing.Tagged") {
  type.Base<ObservableObject>().Property(u"Tag", &Tagged::Tag);
}

namespace {

using Rows = ItemList<RowPtr>;
using RowVector = std::vector<RowPtr>;

// Defined outside the fixture, where Row still means the item type; inside it the member function
// of the same name hides that type.
PropertyDescriptor RowProperty(std::u16string_view name) {
  return TypeDescriptor::GetProperties<Row>().Find(name, false);
}

// A list that records the exchanges of its in-place sort.
class SwapRecordingList : public ItemList<RowPtr> {
 public:
  std::vector<std::pair<int, int>> swaps;
  // Records the pair and then performs the exchange through the base class, so the list is really
  // sorted while being watched.
  void SwapElement(int i, int j) override {
    swaps.emplace_back(i, j);
    ItemList::SwapElement(i, j);
  }
};

class ItemListTest : public ::testing::Test {
 protected:
  // Fills both the vector and the list with a to d at positions 0 to 3. No handler is attached
  // yet, so the fixture's own additions never show up in a Recorder.
  ItemListTest() {
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) rows.push_back(MakeRow(name));
    list->AddRange(rows);
  }
  // Indexes the original order, not the current one: Row(0) is a wherever moves have put it in the
  // list.
  RowPtr Row(int i) const { return rows[static_cast<std::size_t>(i)]; }

  RowVector rows;
  std::shared_ptr<Rows> list = std::make_shared<Rows>();
};

TEST(PropertyComparer, ComparesByTheDefaultOrderingOfValues) {
  const auto rank = RowProperty(u"Rank");
  const RowPtr low = MakeRow(u"x", 1), high = MakeRow(u"y", 2), none;
  struct Case {
    RowPtr x, y;
    bool descending;
    int sign;
  };
  // The cases cover both directions, a tie, and null items: null comes before a real row and
  // equals another null. Descending turns the sign round, so low against high gives 1 instead of
  // -1.
  for (const Case& c : {Case{low, high, false, -1}, Case{high, low, false, 1},
                        Case{low, high, true, 1}, Case{low, low, true, 0},
                        Case{none, low, false, -1}, Case{none, none, false, 0}}) {
    const int order = PropertyComparer<RowPtr>(rank, c.descending).Compare(c.x, c.y);
    // Reduces the result to -1, 0 or 1, because only the sign of a comparison is meaningful.
    EXPECT_EQ((order > 0) - (order < 0), c.sign);
  }
  EXPECT_THROW(PropertyComparer<RowPtr>{PropertyDescriptor()}, ArgumentNullException);
  const auto tag = TypeDescriptor::GetProperties<Tagged>().Find(u"Tag", false);
  auto t1 = std::make_shared<Tagged>(), t2 = std::make_shared<Tagged>();
  // Building the comparer succeeds; the missing ordering shows only when two Tag values are
  // actually compared.
  EXPECT_THROW(PropertyComparer<std::shared_ptr<Tagged>>(tag).Compare(t1, t2), ArgumentException);
}

TEST(PropertyComparer, CollectionAsksItsLinksInOrder) {
  const ListSortDescriptionCollection sorts{{RowProperty(u"Rank"), ListSortDirection::Descending},
                                            {RowProperty(u"Name"), ListSortDirection::Ascending}};
  PropertyComparerCollection<RowPtr> comparer(sorts);
  EXPECT_EQ(comparer.Sorts(), sorts);
  EXPECT_EQ(comparer.PrimaryProperty(), RowProperty(u"Rank"));
  EXPECT_EQ(comparer.PrimaryDirection(), ListSortDirection::Descending);
  // Rank is sorted downwards, so the row with 2 comes first even though its name z would put it
  // last.
  EXPECT_LT(comparer.Compare(MakeRow(u"z", 2), MakeRow(u"a", 1)), 0);
  // With equal ranks the second link decides, here by name upwards.
  EXPECT_LT(comparer.Compare(MakeRow(u"a", 1), MakeRow(u"b", 1)), 0);
  EXPECT_EQ(comparer.Compare(MakeRow(u"a", 1), MakeRow(u"a", 1)), 0);
  PropertyComparerCollection<RowPtr> empty{ListSortDescriptionCollection()};
  EXPECT_FALSE(empty.PrimaryProperty());
  EXPECT_EQ(empty.PrimaryDirection(), ListSortDirection::Ascending);
  // A description without a property is refused when the comparer is built, before any comparison.
  EXPECT_THROW(PropertyComparerCollection<RowPtr>(ListSortDescriptionCollection{ListSortDescription()}),
               ArgumentNullException);
}

TEST_F(ItemListTest, ApplySortOrdersByTwoPropertiesAndResetsTwice) {
  const std::vector<std::pair<const char16_t*, int>> data{
      {u"b", 2}, {u"d", 1}, {u"a", 2}, {u"c", 1}};
  // Renames the rows and ranks them b2, d1, a2, c1, so that each rank occurs twice and the second
  // sort key has ties to break.
  for (std::size_t i = 0; i < data.size(); ++i) {
    rows[i]->SetName(data[i].first);
    rows[i]->SetRank(data[i].second);
  }
  Recorder recorder(*list);
  EXPECT_FALSE(list->IsSorted());
  EXPECT_TRUE(list->SortDescriptions().empty());
  const ListSortDescriptionCollection sorts{{RowProperty(u"Rank"), ListSortDirection::Ascending},
                                            {RowProperty(u"Name"), ListSortDirection::Descending}};
  list->ApplySort(sorts);
  // Rank 1 comes first with names downwards (d, c), then rank 2 (b, a).
  EXPECT_EQ(Names(*list), "dcba");
  EXPECT_EQ(recorder.Take(), (Lines{"Reset", "Reset"}));
  EXPECT_TRUE(list->IsSorted());
  EXPECT_EQ(list->SortProperty(), RowProperty(u"Rank"));
  EXPECT_EQ(list->SortDescriptions(), sorts);
  // Items keep exactly one subscription and report their new positions.
  rows[0]->SetName(u"B");
  // The row renamed to B was first before the sort and is now third, hence position 2.
  EXPECT_EQ(recorder.Take(), (Lines{"Changed 2 .Name"}));
  // Sorting rewrites the positions, and an item subscribed a second time on the way would report
  // each change twice.
  EXPECT_EQ(rows[0]->PropertyChanged.HandlerCount(), 1);
  list->RemoveSort();
  EXPECT_FALSE(list->IsSorted());
  EXPECT_EQ(Names(*list), "dcBa");
  // Removing the sort only forgets its description: the rows stay where they are, so there is
  // nothing to announce.
  EXPECT_TRUE(recorder.Take().empty());
}

// Texts sort by the current culture's collation, as Value::Compare orders them, not by
// their code units; equal texts keep their order, in both directions.
TEST_F(ItemListTest, ApplySortComparesTextsByTheCurrentCulture) {
  const CultureInfo saved = CultureInfo::CurrentCulture();
  CultureInfo::SetCurrentCulture(CultureInfo::Get(u"en-US"));
  const char16_t* names[] = {u"b", u"A", u"B", u"a"};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->SetName(names[i]);
  list->ApplySort(RowProperty(u"Name"), ListSortDirection::Ascending);
  EXPECT_EQ(Names(*list), "aAbB");

  auto more = MakeRow(u"b");
  more->SetRank(7);
  list->Add(more);
  list->ApplySort(RowProperty(u"Name"), ListSortDirection::Descending);
  CultureInfo::SetCurrentCulture(saved);
  EXPECT_EQ(Names(*list), "Bbb" "Aa");
  EXPECT_EQ((*list)[2], more) << "the later of two equal texts stays after the other";
}

TEST_F(ItemListTest, ApplySortByOnePropertyDescending) {
  for (int i = 0; i < 4; ++i) Row(i)->SetRank(i);
  list->ApplySort(RowProperty(u"Rank"), ListSortDirection::Descending);
  EXPECT_EQ(Names(*list), "dcba");
  EXPECT_EQ(list->SortDirection(), ListSortDirection::Descending);
}

TEST(ItemList, FailedSortChangesNothing) {
  auto list = std::make_shared<ItemList<std::shared_ptr<Tagged>>>();
  auto first = std::make_shared<Tagged>(), second = std::make_shared<Tagged>();
  list->Add(first);
  list->Add(second);
  const auto tag = TypeDescriptor::GetProperties<Tagged>().Find(u"Tag", false);
  EXPECT_THROW(list->ApplySort(tag, ListSortDirection::Ascending), ArgumentException);
  EXPECT_THROW(list->ApplySort(ListSortDescriptionCollection{ListSortDescription()}),
               ArgumentNullException);
  // Neither failed call may leave the list half sorted or claiming a sort order it does not have.
  EXPECT_FALSE(list->IsSorted());
  EXPECT_EQ((*list)[0], first);
  EXPECT_THROW(list->SetFilter(u"x"), NotImplementedException);
  EXPECT_THROW(list->RemoveFilter(), NotImplementedException);
  EXPECT_TRUE(list->SupportsAdvancedSorting());
  EXPECT_FALSE(list->SupportsFiltering());
}

TEST(ItemList, BatchRangeOperationTurnsRangesIntoOneReset) {
  RowVector many;
  for (int i = 0; i < 100; ++i) many.push_back(MakeRow(u"r", i));
  for (bool batch : {false, true}) {
    auto list = std::make_shared<ItemList<RowPtr>>();
    list->SetBatchRangeOperation(batch);
    Recorder recorder(*list);
    list->AddRange(many);
    const Lines lines = recorder.Take();
    EXPECT_EQ(lines.size(), batch ? 1u : 100u);
    EXPECT_EQ(lines.front(), batch ? "Reset" : "Added 0 r");
    list->RemoveRange(RowVector{many[5], MakeRow(u"stranger")});
    // The stranger is not in the list and is skipped without an error. Only the row at position 5
    // goes, though all rows share the name r, so they are told apart by identity.
    EXPECT_EQ(recorder.Take(), batch ? Lines{"Reset"} : Lines{"Deleted 5 r"});
    EXPECT_EQ(list->Count(), 99);
  }
}

TEST_F(ItemListTest, BatchingCanBeTurnedOffAndOnAgain) {
  list->SetBatchRangeOperation(true);
  list->SetBatchRangeOperation(true);
  Recorder recorder(*list);
  {
    auto scope = Using(list->UpdateTransactor()->Begin());
    list->Add(MakeRow(u"e"));
    list->RemoveAt(0);
  }
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
  list->SetBatchRangeOperation(false);
  list->AddRange(RowVector{MakeRow(u"f")});
  // The batch added e and removed a, leaving four rows, so f lands at position 4. With batching
  // off again it is announced singly.
  EXPECT_EQ(recorder.Take(), (Lines{"Added 4 f"}));
}

TEST_F(ItemListTest, SuspendEventHandsOutOnlyTheOuterScope) {
  Recorder recorder(*list);
  auto outer = list->SuspendEvent();
  ASSERT_NE(outer, nullptr);
  // A nested request gets null, which tells the inner caller that it has no scope to dispose and
  // that the outer one stays in charge.
  EXPECT_EQ(list->SuspendEvent(), nullptr);
  list->Add(MakeRow(u"e"));
  outer->Dispose();
  // Ending this scope stays silent about the row added meanwhile, whereas the BeginUpdate scope
  // further down closes with a Reset.
  EXPECT_TRUE(recorder.Take().empty());
  list->Add(MakeRow(u"f"));
  EXPECT_EQ(recorder.Take(), (Lines{"Added 5 f"}));
  {
    auto update = Using(list->BeginUpdate());
    list->RemoveAt(0);
  }
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
}

TEST_F(ItemListTest, ResetToItemsRaisesOneResetInEitherMode) {
  for (bool batch : {false, true}) {
    list->SetBatchRangeOperation(batch);
    Recorder recorder(*list);
    list->ResetToItems(RowVector{Row(3), Row(1)});
    EXPECT_EQ(Names(*list), "db");
    EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
    // Events must be on again afterwards, whether or not the list batches.
    EXPECT_TRUE(list->RaiseListChangedEvents());
  }
  // Source and target are the same object here, so emptying the list before reading the source
  // would lose everything.
  list->ResetToItems(*list);  // its own items: unchanged content
  EXPECT_EQ(Names(*list), "db");
}

TEST_F(ItemListTest, UntypedRangesConvertOrFail) {
  auto source = std::make_shared<ItemList<Value>>();
  source->Add(Value(MakeRow(u"x")));
  source->Add(Value(42));
  EXPECT_THROW(list->AddRange(*static_cast<IEnumerable*>(source.get())), InvalidCastException);
  EXPECT_EQ(Names(*list), "abcdx");  // the element before the bad one stays added
  EXPECT_THROW(list->ResetToItems(*static_cast<IEnumerable*>(source.get())), InvalidCastException);
  EXPECT_EQ(Names(*list), "abcdx");  // converted before any change
}

TEST_F(ItemListTest, SmallOperations) {
  EXPECT_FALSE(list->AddSingle(Row(0)));
  EXPECT_TRUE(list->AddSingle(MakeRow(u"e")));
  list->InsertBefore(Row(1), MakeRow(u"f"));
  // An unknown reference row is no error: the new row simply goes to the end.
  list->InsertBefore(MakeRow(u"stranger"), MakeRow(u"g"));
  EXPECT_EQ(Names(*list), "afbcdeg");
  // Resetting a row that is not in the list has no position to report, so it throws.
  EXPECT_THROW(list->ResetItem(MakeRow(u"stranger")), ArgumentOutOfRangeException);
  Recorder recorder(*list);
  list->ResetItem(Row(2));
  EXPECT_EQ(recorder.Take(), (Lines{"Changed 3 c"}));
  EXPECT_EQ(list->ToArray().size(), 7u);
}

TEST_F(ItemListTest, MoveAnnouncesNewAndOldPosition) {
  Recorder recorder(*list);
  list->Move(Row(0), 0);  // its own position
  // The target is the final position, counted with the item already taken out: b, c, d with a put
  // in at 2 gives b, c, a, d. The recorded line reads new position, then old.
  list->Move(Row(0), 2);
  EXPECT_EQ(Names(*list), "bcad");
  list->Move(3, 0);
  EXPECT_EQ(Names(*list), "dbca");
  EXPECT_EQ(recorder.Take(), (Lines{"Moved 2<0 a", "Moved 0<3 d"}));
}

// A target outside the list used to remove the item and then fail, losing it.
TEST_F(ItemListTest, MoveOutsideTheListChangesNothing) {
  Recorder recorder(*list);
  // The value 4 equals the count and is refused too, because an item already in the list can end
  // up no further than position 3.
  for (int target : {-1, 4, 100}) {
    EXPECT_THROW(list->Move(Row(1), target), ArgumentOutOfRangeException);
  }
  EXPECT_THROW(list->Move(0, 4), ArgumentOutOfRangeException);
  EXPECT_EQ(Names(*list), "abcd");
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_TRUE(list->RaiseListChangedEvents());
}

TEST_F(ItemListTest, MoveRespectsAllowRemoveAndTakesInStrangers) {
  list->SetAllowRemove(false);
  EXPECT_THROW(list->Move(Row(0), 2), NotSupportedException);
  EXPECT_EQ(Names(*list), "abcd");
  list->SetAllowRemove(true);
  Recorder recorder(*list);
  // A row not yet in the list is inserted instead of moved, so here 4 is valid and means the end,
  // and the line reads Added.
  list->Move(MakeRow(u"e"), 4);
  EXPECT_EQ(recorder.Take(), (Lines{"Added 4 e"}));
}

TEST_F(ItemListTest, MoveOfAnItemWithAnEqualCopyKeepsBoth) {
  list->Set(3, Row(0));  // a b c a
  list->AllowDuplicates = false;
  // Taking out the first a leaves b, c, a, and putting it back at 2 gives b, c, a, a. The ban on
  // duplicates must not apply to this second step, or the move would lose the row.
  list->Move(Row(0), 2);
  EXPECT_EQ(Names(*list), "bcaa");
}

TEST_F(ItemListTest, MoveToCurrentPutsTheItemJustBefore) {
  struct Case {
    int item, before;
    const char* expected;
  };
  // Moving a before c shifts the target down by one, since a leaves from in front of it: b, a, c,
  // d. In the third case a already stands just before b and nothing changes. A null reference row,
  // written as -1, means the end.
  for (const Case& c : {Case{0, 2, "bacd"}, Case{3, 1, "adbc"}, Case{0, 1, "abcd"},
                        Case{1, -1, "acdb"}}) {
    list->ResetToItems(rows);
    if (c.before < 0) {
      list->MoveToCurrent(Row(c.item), RowPtr());
    } else {
      list->MoveToCurrent(Row(c.item), Row(c.before));
    }
    EXPECT_EQ(Names(*list), c.expected) << c.item << " before " << c.before;
  }
  list->ResetToItems(rows);
  // The rows go in front of c one after another: first a, b, d, c, then b, d, a, c. They therefore
  // end up in the order of the selection.
  list->MoveToCurrent(RowVector{Row(3), Row(0)}, Row(2));
  EXPECT_EQ(Names(*list), "bdac");
}

TEST_F(ItemListTest, SelectionMovesKeepOrderAndStopAtTheEnds) {
  struct Case {
    std::vector<int> selection;
    int offset;
    const char* expected;
  };
  // A selected row at the edge stays and blocks selected neighbours behind it: with c and d
  // selected, moving down changes nothing. In the third case d stays at the end while b still
  // passes c, although d is listed first. Offsets of 10 are cut off at the ends of the list.
  for (const Case& c : {Case{{0, 2}, -1, "acbd"}, Case{{1, 2}, -1, "bcad"},
                        Case{{3, 1}, +1, "acbd"}, Case{{2, 3}, +1, "abcd"},
                        Case{{1}, -10, "bacd"}, Case{{1}, +10, "acdb"}}) {
    list->ResetToItems(rows);
    RowVector selection;
    for (int i : c.selection) selection.push_back(Row(i));
    list->MoveOffset(selection, c.offset);
    EXPECT_EQ(Names(*list), c.expected) << c.offset;
  }
  list->ResetToItems(rows);
  Recorder recorder(*list);
  list->MoveUp(Row(0));
  list->MoveDown(Row(0));
  // Moving a up from the top does nothing and announces nothing, so only the move down is
  // recorded.
  EXPECT_EQ(recorder.Take(), (Lines{"Moved 1<0 a"}));
}

TEST_F(ItemListTest, MovesToTopAndBottom) {
  // The selection keeps its own order at the top, c before d, and again at the bottom in the next
  // call.
  list->MoveToTop(RowVector{Row(2), Row(3)});
  EXPECT_EQ(Names(*list), "cdab");
  list->MoveToBottom(RowVector{Row(2), Row(3)});
  EXPECT_EQ(Names(*list), "abcd");
  list->MoveToTop(Row(3));
  list->MoveToBottom(Row(0));
  EXPECT_EQ(Names(*list), "dbca");
  EXPECT_THROW(list->MoveToTop(RowVector{Row(0)}, 7), ArgumentOutOfRangeException);
}

template <class L, class V>
concept MovesToCurrentItem = requires(L& list, V item) { list.MoveToCurrent(item, item); };

// Items whose values convert to a position: every move that cannot be mistaken for a
// position form takes the item, found by value.
template <class T>
void ExpectMovesByValue(T a, T b, T c, T d) {
  ItemList<T> list;
  const std::vector<T> start{a, b, c, d};
  const auto order = [&list] { return list.ToArray(); };
  const auto reset = [&] { list.ResetToItems(start); };
  reset();
  list.MoveUp(c);
  EXPECT_EQ(order(), (std::vector<T>{a, c, b, d}));
  list.MoveDown(a);
  EXPECT_EQ(order(), (std::vector<T>{c, a, b, d}));
  list.MoveToTop(d);
  EXPECT_EQ(order(), (std::vector<T>{d, c, a, b}));
  list.MoveToBottom(d);
  EXPECT_EQ(order(), (std::vector<T>{c, a, b, d}));
  list.MoveOffset(c, 10);
  EXPECT_EQ(order(), (std::vector<T>{a, b, d, c}));
  list.MoveOffset(c, -10, 1, 3);
  EXPECT_EQ(order(), (std::vector<T>{a, c, b, d}));

  const std::vector<T> middle{b, c};
  reset();
  list.MoveUp(middle);
  EXPECT_EQ(order(), (std::vector<T>{b, c, a, d}));
  list.MoveDown(std::vector<T>{b, c});
  EXPECT_EQ(order(), (std::vector<T>{a, b, c, d}));
  list.MoveOffset(middle, 5);
  EXPECT_EQ(order(), (std::vector<T>{a, d, b, c}));
  list.MoveToTop(middle, 1);
  EXPECT_EQ(order(), (std::vector<T>{a, b, c, d}));
  list.MoveToTop(std::vector<T>{d, c});
  EXPECT_EQ(order(), (std::vector<T>{d, c, a, b}));
  list.MoveToBottom(std::vector<T>{d, c});
  EXPECT_EQ(order(), (std::vector<T>{a, b, d, c}));
  list.MoveToBottom(std::vector<T>{a}, 1);
  EXPECT_EQ(order(), (std::vector<T>{b, a, d, c}));
  const std::vector<T> tail{c, d};
  list.MoveToCurrent(tail, b);
  EXPECT_EQ(order(), (std::vector<T>{c, d, b, a}));
}

TEST(ItemList, ItemsConvertibleToPositionsMoveByValue) {
  ExpectMovesByValue<int>(40, 30, 20, 10);
  ExpectMovesByValue<double>(2.5, -1.0, 7.25, 1e9);

  ItemList<bool> flags;
  flags.AddRange(std::vector<bool>{true, false});
  flags.MoveUp(false);
  EXPECT_EQ(flags.ToArray(), (std::vector<bool>{false, true}));
  const bool selection[] = {false};
  flags.MoveToBottom(std::span<const bool>(selection));
  flags.MoveOffset(true, 1);
  EXPECT_EQ(flags.ToArray(), (std::vector<bool>{false, true}));
  flags.Move(0, 1);
  EXPECT_TRUE(flags[0]);
  flags.Sort();
  EXPECT_EQ(flags.ToArray(), (std::vector<bool>{false, true}));

  // The forms that would read like position forms stay left out.
  static_assert(!MovesToCurrentItem<ItemList<int>, int>);
  static_assert(MovesToCurrentItem<ItemList<RowPtr>, RowPtr>);
}

TEST_F(ItemListTest, UpdatePositionsFollowsASequenceWithOneReset) {
  Recorder recorder(*list);
  list->UpdatePositions(*list);
  // The rows already stand in the requested order, so not even a Reset is sent.
  EXPECT_TRUE(recorder.Take().empty());
  list->UpdatePositions(RowVector{Row(2), Row(0), Row(3), Row(1)});
  EXPECT_EQ(Names(*list), "cadb");
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
  IItemList& untyped = *list;
  auto order = std::make_shared<ItemList<Value>>();
  for (int i : {3, 2, 1, 0}) order->Add(Value(Row(i)));
  untyped.UpdatePositionsValue(*order);
  EXPECT_EQ(Names(*list), "dcba");
  untyped.MoveToCurrentValue(*order, Value(Row(3)));  // each before d: c, b, a, then d
  EXPECT_EQ(Names(*list), "cbad");
  order->Add(Value(7));
  // The number at the end of the sequence cannot become a row. It must be noticed before the first
  // move, or the rows ahead of it would already have changed places.
  EXPECT_THROW(untyped.UpdatePositionsValue(*order), InvalidCastException);
  EXPECT_EQ(Names(*list), "cbad");
}

TEST(ItemList, InPlaceSortSwapsExactlyAsTheQuickSort) {
  const std::vector<int> ranks{5, 1, 4, 1, 3, 9, 2, 6, 5, 3};
  auto list = std::make_shared<SwapRecordingList>();
  std::vector<int> mirror;
  for (int rank : ranks) {
    list->Add(MakeRow(u"r", rank));
    mirror.push_back(rank);
  }
  std::vector<std::pair<int, int>> expected;
  // Sorts a plain vector of the same ranks with the same comparison and notes its exchanges as the
  // expected sequence. Exchanges of a position with itself are left out, because the list must not
  // report those.
  Algorithms::QuickSort::Sort(
      mirror, [](int a, int b) { return a - b; },
      [&expected](std::vector<int>& v, int i, int j) {
        if (i != j) expected.emplace_back(i, j);
        std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
      });
  Recorder recorder(*list);
  list->Sort([](const RowPtr& a, const RowPtr& b) { return a->Rank() - b->Rank(); });
  EXPECT_EQ(list->swaps, expected);
  // However many exchanges the sort makes, listeners get a single Reset.
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
  for (int i = 0; i < list->Count(); ++i) EXPECT_EQ((*list)[i]->Rank(), mirror[i]);
  for (const auto& row : *list) EXPECT_EQ(row->PropertyChanged.HandlerCount(), 1);
  list->Sort(2, 0, PropertyComparer<RowPtr>(RowProperty(u"Rank")));  // nothing
  // The arguments are a start and a count: 8 plus 5 runs past the ten rows, while a count of 0
  // above is valid and sorts nothing.
  EXPECT_THROW(list->Sort(8, 5, PropertyComparer<RowPtr>(RowProperty(u"Rank"))), ArgumentException);
}

TEST_F(ItemListTest, SwapElementWritesTwiceThenResets) {
  Recorder recorder(*list);
  list->SwapElement(0, 3);
  list->SwapElement(1, 1);
  EXPECT_EQ(Names(*list), "dbca");
  // Each of the two writes is announced with the row now at that position, followed by a Reset.
  // Exchanging position 1 with itself adds no line.
  EXPECT_EQ(recorder.Take(), (Lines{"Changed 0 d", "Changed 3 a", "Reset"}));
}

TEST(ItemList, DeliversOnTheOwnerThread) {
  DispatcherThread owner;
  auto list = std::make_shared<ItemList<RowPtr>>(owner.GetDispatcher());
  list->Add(MakeRow(u"silent"));  // no handlers: nothing is sent to the owner thread
  std::vector<std::thread::id> threads;
  list->ListChanged += [&threads](Object*, ListChangedEventArgs&) {
    threads.push_back(std::this_thread::get_id());
  };
  list->Add(MakeRow(u"a"));
  list->RemoveAt(0);
  // The vector is filled on the owner thread and read here without a lock, so the test relies on
  // Add and RemoveAt returning only after their events have been delivered.
  ASSERT_EQ(threads.size(), 2u);
  for (const auto& id : threads) EXPECT_EQ(id, owner.ThreadId());
}

TEST(ItemList, CatalogueKnowsTheInstantiation) {
  const Type& type = ItemList<RowPtr>().GetType();
  EXPECT_EQ(type.FullName(), u"Calvaron.Framework.ComponentModel.ItemList<Calvaron.Testing.Row>");
  EXPECT_TRUE(TypeOf<IItemList>().IsAssignableFrom(type));
  EXPECT_TRUE(TypeOf<IBindingListView>().IsAssignableFrom(type));
  // The list type must also be registered as deriving from the binding list of the same item type,
  // so code that looks for the base finds it.
  EXPECT_TRUE(TypeOf<BindingList<RowPtr>>().IsAssignableFrom(type));
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel::Testing
