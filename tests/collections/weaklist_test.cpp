/*
 * Pins down how a weak list treats entries whose targets have been destroyed: both backward walks
 * skip them, but Backward also drops them from the list, while BackwardSimple leaves the count
 * alone. Ids turns a walk into plain numbers so that results compare by value. The tests hold live
 * targets in local shared pointers and end a target by resetting its pointer or by leaving a
 * block.
 */
#include <calvaron/collections/weaklist.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Collections;

namespace {

struct Listener {
  int Id;
};

std::vector<int> Ids(const Sequence<std::shared_ptr<Listener>>& targets) {
  std::vector<int> ids;
  for (const auto& target : targets) ids.push_back(target->Id);
  return ids;
}

}  // namespace

TEST(WeakList, WalksSkipDestroyedTargets) {
  auto first = std::make_shared<Listener>(Listener{1});
  auto second = std::make_shared<Listener>(Listener{2});
  auto third = std::make_shared<Listener>(Listener{3});
  WeakList<Listener> list;
  list.Add(first);
  list.Add(second);
  list.Add(third);
  second.reset();

  // Newest first: 3, then 1. This walk has to run before Backward, since the count of 3 shows the
  // dead middle entry is still stored until Backward prunes it.
  EXPECT_EQ(Ids(list.BackwardSimple()), (std::vector<int>{3, 1}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Ids(list.Backward()), (std::vector<int>{3, 1}));
  EXPECT_EQ(list.Count(), 2);
}

TEST(WeakList, AddSingleAndRemoveCompareLiveTargets) {
  auto first = std::make_shared<Listener>(Listener{1});
  auto second = std::make_shared<Listener>(Listener{2});
  WeakList<Listener> list;
  EXPECT_TRUE(list.AddSingle(first));
  EXPECT_FALSE(list.AddSingle(first));
  {
    auto gone = std::make_shared<Listener>(Listener{9});
    list.Add(gone);
  }
  list.Add(second);
  // Walking back from the end, the dead reference met before reaching `first` goes too.
  EXPECT_TRUE(list.Remove(first));
  EXPECT_EQ(Ids(list.BackwardSimple()), std::vector<int>{2});
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Remove(first));
}

TEST(WeakList, RemoveKeepsDeadReferencesBeforeTheMatch) {
  auto kept = std::make_shared<Listener>(Listener{1});
  WeakList<Listener> list;
  {
    auto gone = std::make_shared<Listener>(Listener{9});
    list.Add(gone);
  }
  list.Add(kept);
  EXPECT_TRUE(list.Remove(kept));
  EXPECT_EQ(list.Count(), 1);  // the dead reference nearer the start stays
  EXPECT_TRUE(Ids(list.Backward()).empty());
  EXPECT_EQ(list.Count(), 0);
}
