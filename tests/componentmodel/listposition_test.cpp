/*
 * Places a gap between two items of a list and checks which indexes it reports as the list
 * changes. The gap is described by its neighbouring items, so its answers come from where those
 * items stand at the time of the call. An index counts as inside only when it lies strictly
 * between the two neighbours.
 */
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/componentmodel/listposition.h>

#include <gtest/gtest.h>

#include <memory>

namespace Calvaron::Framework::Data {
namespace {

using ComponentModel::BindingList;

std::shared_ptr<BindingList<int>> ListOf(std::initializer_list<int> items) {
  auto list = std::make_shared<BindingList<int>>();
  for (int item : items) list->Add(item);
  return list;
}

TEST(Range, ContainsPositionsStrictlyBetweenItsBounds) {
  const Range closed{2, 5};
  for (int p : {1, 2, 5, 6}) EXPECT_FALSE(closed.Contains(p)) << p;
  for (int p : {3, 4}) EXPECT_TRUE(closed.Contains(p)) << p;
  // An upper bound of -1 leaves the range open, so only the lower bound excludes: 2 fails, 3
  // passes.
  const Range open{2, -1};
  EXPECT_FALSE(open.Contains(2));
  EXPECT_TRUE(open.Contains(3));
  EXPECT_TRUE(open.Contains(1'000'000));
}

TEST(ListPosition, AtStartOfAnEmptyListCoversEverything) {
  const ListPosition gap = ListPosition::AtStart(ListOf({}));
  EXPECT_EQ(gap.GetPosition(), -1);
  // With no item before the gap, the offset itself is the answer: 7, not -1 + 7.
  EXPECT_EQ(gap.GetPosition(7), 7);
  for (int p : {-1, 0, 5}) EXPECT_TRUE(gap.IsInRange(p));
  EXPECT_EQ(gap.GetPositionRange(), (Range{-1, -1}));
  EXPECT_THROW(ListPosition::AtStart(nullptr), ArgumentNullException);
}

TEST(ListPosition, FollowsItsNeighboursWhenTheListChanges) {
  auto list = ListOf({10, 20, 30, 40});
  const ListPosition gap(list, Value(20), Value(30));  // between 20 and 30
  EXPECT_EQ(gap.GetPosition(), 2);
  EXPECT_EQ(gap.GetPosition(1), 2);  // index of the item before, plus the offset
  EXPECT_EQ(gap.GetPositionRange(), (Range{1, 2}));

  list->Insert(0, 5);  // 5 10 20 30 40: both neighbours move up one
  EXPECT_EQ(gap.GetPosition(), 3);
  EXPECT_EQ(gap.GetPositionRange(), (Range{2, 3}));
  EXPECT_FALSE(gap.IsInRange(2));
  EXPECT_FALSE(gap.IsInRange(3));

  list->Insert(3, 25);  // 5 10 20 25 30 40: 25 lies in the gap
  EXPECT_TRUE(gap.IsInRange(3));
  EXPECT_FALSE(gap.IsInRange(4));
}

TEST(ListPosition, AnItemThatLeftTheListCountsAsIndexMinusOne) {
  auto list = ListOf({1, 2, 3});
  const ListPosition gap(list, Value(1), Value(3));
  list->Remove(3);
  EXPECT_EQ(gap.GetPosition(), -1);
  EXPECT_EQ(gap.GetPositionRange(), (Range{0, -1}));
  // As a Range, {0, -1} would be open above and contain 1; here -1 is the missing item's index, so
  // nothing lies before it.
  EXPECT_FALSE(gap.IsInRange(1));  // every position is at or after index -1
}

}  // namespace
}  // namespace Calvaron::Framework::Data
