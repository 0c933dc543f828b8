/*
 * Exercises undo and redo on a list that reports its edits to a history manager. Edits made inside
 * a group become one step that Undo reverts and Redo repeats; edits made outside a group change
 * the list and leave the history alone. The fixture gives each test a fresh manager, list and log
 * of change events, and Step closes its group before the test goes on to call Undo. Further tests
 * cover edits that record nothing, range clamping, and the weak links between list, manager and
 * recorded steps.
 */
#include <calvaron/history.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Calvaron::Framework::ListTesting {

using ComponentModel::HistoryManager;
using ComponentModel::ListChangedEventArgs;
using ComponentModel::ListChangedType;

using Names = HistoryTrackableList<std::u16string>;

class HistoryTrackableListTest : public ::testing::Test {
 protected:
  HistoryTrackableListTest() {
    list->ListChanged +=
        [this](Object*, ListChangedEventArgs& e) { kinds.push_back(e.ListChangedType()); };
  }

  // Runs `edit` inside one group, so that it becomes one undo step.
  template <class F>
  void Step(F edit) {
    // The group ends when `group` leaves scope, after `edit` has returned, so the step is complete
    // before the caller can undo it.
    auto group = Using(history->BeginGroup(u"Step"));
    edit();
  }
  std::vector<std::u16string> Items() const { return list->ToArray(); }

  std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>();
  // Built from `history`, which must stay declared above it, because members are initialised in
  // declaration order.
  std::shared_ptr<Names> list = std::make_shared<Names>(history);
  std::vector<ListChangedType> kinds;
};

TEST_F(HistoryTrackableListTest, InsertionsAreUndoneAndRedoneInOrder) {
  Step([&] {
    list->Add(u"a");
    list->Add(u"b");
    list->Insert(1, u"c");
  });
  // Drops the three insertion events, so that the check below sees just those raised by Undo.
  kinds.clear();
  history->Undo();
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(kinds, std::vector<ListChangedType>(3, ListChangedType::ItemDeleted));
  history->Redo();
  // The insert at index 1 needs "a" in place first, so Redo has to replay the edits in their
  // original order.
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"a", u"c", u"b"}));
  history->Undo();
  EXPECT_TRUE(list->empty());
}

TEST_F(HistoryTrackableListTest, EditsOutsideAGroupAreNotRecorded) {
  list->Add(u"a");
  list->Set(0, u"b");
  list->Clear();
  EXPECT_FALSE(history->CanUndo());
}

TEST_F(HistoryTrackableListTest, RemovalReplacementAndClearingAreRestored) {
  // Filled outside a group, so Undo cannot go back past these three items.
  list->AddRange(std::vector<std::u16string>{u"a", u"b", u"c"});
  const std::vector<std::u16string> original = Items();
  const std::vector<std::function<void()>> edits = {
      [&] { list->RemoveAt(1); },
      [&] { list->Set(2, u"z"); },
      [&] { list->Clear(); },
      [&] { list->RemoveRange(0, 2); },
      [&] { list->Move(0, 2); },
      [&] {
        // Comparing y with x sorts downwards and gives c, b, a. An ascending sort would change
        // nothing and fail the ASSERT_NE below.
        list->Sort([](const std::u16string& x, const std::u16string& y) { return y.compare(x); });
      },
      [&] { list->SetValues(std::vector<std::u16string>{u"q"}); },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    Step(edits[i]);
    ASSERT_NE(Items(), original) << i;
    history->Undo();
    EXPECT_EQ(Items(), original) << i;
    history->Redo();
    EXPECT_NE(Items(), original) << i;
    // Also puts the starting list back for the next edit in the loop.
    history->Undo();
    EXPECT_EQ(Items(), original) << i;
  }
}

TEST_F(HistoryTrackableListTest, ReplacingWithAnEqualItemRecordsNothing) {
  list->Add(u"a");
  Step([&] { list->Set(0, u"a"); });
  EXPECT_FALSE(history->CanUndo());
}

TEST_F(HistoryTrackableListTest, ARefusedDuplicateRecordsNothing) {
  list->AllowDuplicates = false;
  list->AddRange(std::vector<std::u16string>{u"a", u"b"});
  Step([&] {
    list->Insert(0, u"b");  // refused
    list->Add(u"c");
  });
  history->Undo();
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(HistoryTrackableListTest, RangeOperationsClampAndSkipRefusedItems) {
  list->AddRange(std::vector<std::u16string>{u"a", u"b", u"c", u"d"});
  list->RemoveRange(-3, 5);  // positions 0 and 1
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"c", u"d"}));
  list->RemoveRange(1, 10);
  list->RemoveRange(0, 0);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"c"}));

  list->AllowDuplicates = false;
  // "c" is already present and is skipped. "y" still lands right after "x", so a refused item uses
  // up no position.
  list->InsertRange(0, std::vector<std::u16string>{u"x", u"c", u"y"});
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"x", u"y", u"c"}));
  // Index -1 means the end of the list, while -2 is refused below.
  list->InsertRange(-1, std::vector<std::u16string>{u"z"});
  EXPECT_EQ(Items().back(), u"z");
  EXPECT_THROW(list->InsertRange(9, std::vector<std::u16string>{u"w"}),
               ArgumentOutOfRangeException);
  EXPECT_THROW(list->InsertRange(-2, std::vector<std::u16string>{u"w"}),
               ArgumentOutOfRangeException);
}

TEST_F(HistoryTrackableListTest, ItemsGivenToTheConstructorAreNotRecorded) {
  std::shared_ptr<Names> filled;
  {
    auto group = Using(history->BeginGroup());
    // Built while a group is open, since outside one nothing would be recorded anyway.
    filled = std::make_shared<Names>(history, std::vector<std::u16string>{u"a", u"b"});
  }
  EXPECT_EQ(filled->Count(), 2);
  EXPECT_FALSE(history->CanUndo());
}

TEST_F(HistoryTrackableListTest, CompensationsDoNotKeepADestroyedListAlive) {
  Step([&] {
    list->Add(u"a");
    list->RemoveAt(0);
    list->Add(u"b");
  });
  std::weak_ptr<Names> weak = list;
  // The fixture held the last strong reference, so a recorded step that owned the list would keep
  // `weak` alive.
  list.reset();
  EXPECT_TRUE(weak.expired());
  history->Undo();  // the list is gone: nothing happens
  EXPECT_FALSE(history->CanRedo());
}

TEST_F(HistoryTrackableListTest, TheTrackerIsHeldWeakly) {
  EXPECT_EQ(list->GetHistoryManager(), history);
  auto own = std::make_shared<HistoryManager>();
  list->SetHistoryTracker(own);
  EXPECT_EQ(list->HistoryTracker(), own);
  own.reset();
  EXPECT_EQ(list->HistoryTracker(), nullptr);
  EXPECT_EQ(list->GetHistoryManager(), nullptr);
  Step([&] { list->Add(u"a"); });  // no manager: a plain list
  EXPECT_FALSE(history->CanUndo());
  EXPECT_EQ(list->Count(), 1);
}

}  // namespace Calvaron::Framework::ListTesting
