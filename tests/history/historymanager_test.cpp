/*
 * Tests how HistoryManager groups, merges, limits and replays undo actions, and how single actions
 * behave on their own. Shape records through its setters into the manager it is joined to, while
 * the fixture counts Changed events and runs of plain delegate actions. Changes made in a group
 * become one undo entry when the outermost group closes. Undoing that entry runs its actions
 * newest first through the setters, and what they record meanwhile becomes the redo entry.
 */
#include <calvaron/history.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Calvaron::Framework::ComponentModel::ManagerTesting {

// An object whose property setters record into a manager it refers to weakly.
class Shape : public ObservableObject, public IModifiable, public IHistoryTrackable {
 public:
  const std::u16string& Label() const { return label_; }
  void SetLabel(std::u16string value) {
    HistoryExtensions::SetProperty(*this, u"Label", label_, std::move(value));
  }
  int Width() const { return width_; }
  // The throw comes before SetProperty, so a refused width leaves no stored value, flag or
  // recording. Undo and redo write through this setter too, which lets a test make them fail
  // midway.
  void SetWidth(int value) {
    if (failWidth) throw std::runtime_error("width refused");
    HistoryExtensions::SetProperty(*this, u"Width", width_, value);
  }
  int Height() const { return height_; }  // read-only

  bool IsModified() const override { return modified_; }
  void SetIsModified(bool value) override { modified_ = value; }
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  std::weak_ptr<HistoryManager> history;
  bool failWidth = false;
  // Public so that a test can see that a refused write left it at 5.
  int height_ = 5;

 private:
  std::u16string label_;
  int width_ = 0;
  bool modified_ = false;
};

// Height is registered with a getter alone, which makes it the read-only case for
// PropertyHistoryAction.
CALVARON_TYPE(Shape, u"HistoryManagerTests.Shape") {
  type.Base<ObservableObject>()
      .Property(u"Label", &Shape::Label, &Shape::SetLabel)
      .Property(u"Width", &Shape::Width, &Shape::SetWidth)
      .Property(u"Height", &Shape::Height);
}

class HistoryManagerTest : public ::testing::Test {
 protected:
  HistoryManagerTest() {
    shape->history = history;
    // Counts changes of the lists, not of recorded actions: work inside an open group leaves it at
    // its old value.
    history->Changed += [this](Object*, EventArgs&) { ++changed; };
  }

  // Records one change of the label in a group of its own.
  void Relabel(std::u16string_view label) {
    auto group = Using(history->BeginGroup(u"Relabel"));
    shape->SetLabel(std::u16string(label));
  }
  // The action names no property, so two of them in a row do not merge. It captures the fixture
  // and must not run after the test has ended.
  std::shared_ptr<DelegateHistoryAction> Counting(std::u16string_view name = {}) {
    return std::make_shared<DelegateHistoryAction>([this] { ++undone; }, name);
  }
  // Makes a property action with a freely chosen old value and leaves the shape untouched, so a
  // group can be filled without real changes.
  std::shared_ptr<PropertyHistoryAction> Restoring(std::u16string_view property, Value value) {
    return std::make_shared<PropertyHistoryAction>(shape, property, std::move(value));
  }

  std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>();
  std::shared_ptr<Shape> shape = std::make_shared<Shape>();
  int changed = 0;
  int undone = 0;
};

TEST_F(HistoryManagerTest, AddOutsideAGroupMakesOneEntryAndEmptiesTheRedoList) {
  Relabel(u"a");
  history->Undo();
  ASSERT_TRUE(history->CanRedo());
  changed = 0;

  history->Add(Counting());
  EXPECT_EQ(history->UndoList().size(), 1u);
  EXPECT_TRUE(history->RedoList().empty());
  // The new undo entry and the emptied redo list are reported by one event, not two.
  EXPECT_EQ(changed, 1);
}

TEST_F(HistoryManagerTest, NestedGroupsReachTheListAsOneEntryWhenTheOuterCloses) {
  auto outer = history->BeginGroup();
  {
    auto inner = Using(history->BeginGroup(u"Inner"));
    history->Add(Counting());
  }
  // The inner group has closed into the outer one, not into the undo list, so no event has been
  // raised yet.
  history->Add(Counting());
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(history->UndoList().empty());

  history->EndGroup(outer);
  ASSERT_EQ(history->UndoList().size(), 1u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(outer->Count(), 2);
  EXPECT_EQ(outer->Name(), u"Inner");  // an unnamed group takes its first child's name
  EXPECT_FALSE(history->IsGroupOpen());
}

TEST_F(HistoryManagerTest, ClosingAnEmptyGroupAddsNothingAndKeepsTheRedoList) {
  Relabel(u"a");
  history->Undo();
  changed = 0;
  history->EndGroup(history->BeginGroup(u"Empty"));
  EXPECT_TRUE(history->UndoList().empty());
  // Closing a group that recorded something would have emptied this list; an empty group leaves
  // the undone entry ready for redo.
  EXPECT_EQ(history->RedoList().size(), 1u);
  EXPECT_EQ(changed, 0);
}

TEST_F(HistoryManagerTest, ConsecutiveChangesOfOnePropertyMergeIntoTheFirst) {
  shape->SetLabel(u"start");
  shape->SetWidth(1);
  {
    auto group = Using(history->BeginGroup(u"Edit"));
    shape->SetLabel(u"one");
    shape->SetLabel(u"two");  // merged
    shape->SetWidth(2);
    shape->SetLabel(u"three");  // another action between: kept
  }
  const auto entry = std::dynamic_pointer_cast<HistoryActionGroup>(history->UndoList().back());
  ASSERT_NE(entry, nullptr);
  // The group holds Label with old value start, Width with 1, and Label with two. The second label
  // change is absorbed by the first, whose older value is the one undo needs in order to get back
  // to start.
  EXPECT_EQ(entry->Count(), 3);

  history->Undo();
  EXPECT_EQ(shape->Label(), u"start");
  EXPECT_EQ(shape->Width(), 1);
}

TEST_F(HistoryManagerTest, MergingHappensAtTheSeamOfAnInnerGroupAndCanBeTurnedOff) {
  for (const bool optimize : {true, false}) {
    HistoryActionGroup::SetShouldOptimizePropertyActions(optimize);
    auto outer = history->BeginGroup(u"Outer");
    history->Add(Restoring(u"Label", Value(u"old")));
    {
      auto inner = Using(history->BeginGroup());
      history->Add(Restoring(u"Label", Value(u"older")));
      history->Add(Restoring(u"Width", Value(3)));
    }
    history->EndGroup();
    // The actions of the inner group move one by one into the outer one: Label old, Label older,
    // Width 3. With merging on, the two labels meet at the seam and become one, leaving 2; with it
    // off, all 3 stay.
    EXPECT_EQ(outer->Count(), optimize ? 2 : 3) << optimize;
  }
  // The switch is shared by all groups, so it must be turned on again for the tests that expect
  // merging.
  HistoryActionGroup::SetShouldOptimizePropertyActions(true);
}

TEST_F(HistoryManagerTest, CapacityKeepsTheNewestEntries) {
  history->SetCapacity(3);
  // Adds entries a to e. With room for three, the oldest two drop out and c, d and e remain.
  for (int i = 0; i < 5; ++i)
    history->Add(Counting(std::u16string(1, static_cast<char16_t>(u'a' + i))));
  ASSERT_EQ(history->UndoList().size(), 3u);
  // Each Add outside a group makes an unnamed one-action group.
  const auto nameOf = [](const std::shared_ptr<IHistoryAction>& entry) {
    return std::static_pointer_cast<HistoryActionGroup>(entry)->Actions().front()->Name();
  };
  EXPECT_EQ(nameOf(history->UndoList().front()), u"c");
  EXPECT_EQ(nameOf(history->UndoList().back()), u"e");

  changed = 0;
  history->SetCapacity(3);  // unchanged: nothing
  // Raising the limit removes no entry and so raises no event, whereas the cut to 0 below empties
  // the list and raises one.
  history->SetCapacity(5);
  EXPECT_EQ(changed, 0);
  history->SetCapacity(0);
  EXPECT_TRUE(history->UndoList().empty());
  EXPECT_EQ(changed, 1);
  EXPECT_THROW(history->SetCapacity(-2), ArgumentOutOfRangeException);
  // A refused capacity must leave the earlier limit in force.
  EXPECT_EQ(history->Capacity(), 0);
}

TEST_F(HistoryManagerTest, UndoAndRedoReplayThroughThePublicSetters) {
  std::vector<std::u16string> announced;
  shape->PropertyChanged +=
      [&](Object*, PropertyChangedEventArgs& e) { announced.emplace_back(e.PropertyName()); };
  Relabel(u"first");
  Relabel(u"second");
  announced.clear();

  history->Undo();
  EXPECT_EQ(shape->Label(), u"first");
  // The undo is announced once, like a normal edit, because it passes through SetLabel.
  EXPECT_EQ(announced, std::vector<std::u16string>{u"Label"});
  EXPECT_TRUE(history->CanRedo());
  ASSERT_EQ(history->RedoList().size(), 1u);
  EXPECT_EQ(history->RedoList().back()->Name(), u"Relabel");

  // One entry is left to undo. The last one undone is the first to be redone, so the next Redo
  // brings back first, and RedoAll then reaches second.
  history->UndoAll();
  EXPECT_EQ(shape->Label(), u"");
  EXPECT_EQ(history->RedoList().size(), 2u);

  history->Redo();  // recordings made while redoing keep the redo list
  EXPECT_EQ(shape->Label(), u"first");
  EXPECT_EQ(history->RedoList().size(), 1u);
  history->RedoAll();
  EXPECT_EQ(shape->Label(), u"second");
  EXPECT_EQ(history->UndoList().size(), 2u);
  EXPECT_FALSE(history->CanRedo());
  EXPECT_EQ(history->State(), HistoryState::Idle);
}

TEST_F(HistoryManagerTest, ActionDoneReportsTheEntryAndTheDirection) {
  std::vector<std::pair<std::u16string, bool>> done;
  history->ActionDone += [&](Object*, HistoryActionEventArgs& e) {
    done.emplace_back(e.Item()->Name(), e.IsUndo());
    // The event is raised while the manager is still undoing or redoing, before it returns to
    // idle.
    EXPECT_TRUE(history->IsUndoingOrRedoing());
  };
  Relabel(u"x");
  history->Undo();
  history->Redo();
  EXPECT_EQ(done, (std::vector<std::pair<std::u16string, bool>>{{u"Relabel", true},
                                                                {u"Relabel", false}}));
}

TEST_F(HistoryManagerTest, UndoWithAGroupOpenRollsThatGroupBack) {
  Relabel(u"kept");
  auto group = history->BeginGroup(u"Open");
  shape->SetLabel(u"tentative");
  shape->SetWidth(9);

  // With a group open, Undo takes back that group's actions in place. The group stays open but
  // empty, the entry for kept is not touched, and the discarded changes are not offered for redo.
  history->Undo();
  EXPECT_EQ(shape->Label(), u"kept");
  EXPECT_EQ(shape->Width(), 0);
  EXPECT_EQ(history->CurrentGroup(), group);
  EXPECT_TRUE(group->IsEmpty());
  EXPECT_EQ(history->UndoList().size(), 1u);
  EXPECT_TRUE(history->RedoList().empty());
  EXPECT_EQ(history->State(), HistoryState::Idle);

  shape->SetWidth(4);  // the group still records
  EXPECT_EQ(group->Count(), 1);
}

TEST_F(HistoryManagerTest, UndoAllWithAGroupOpenRollsBackOnceAndReturns) {
  Relabel(u"kept");
  auto group = history->BeginGroup();
  shape->SetLabel(u"tentative");
  // Just the open group is rolled back. With no group open, the entry for kept would have been
  // undone as well.
  history->UndoAll();
  EXPECT_EQ(shape->Label(), u"kept");
  EXPECT_TRUE(history->IsGroupOpen());
  EXPECT_EQ(history->UndoList().size(), 1u);
}

TEST_F(HistoryManagerTest, RedoWithAGroupOpenDoesNothing) {
  Relabel(u"a");
  history->Undo();
  auto group = history->BeginGroup();
  shape->SetWidth(7);
  // An undone entry is waiting, but the open group blocks it.
  EXPECT_FALSE(history->CanRedo());

  history->Redo();
  history->RedoAll();
  EXPECT_EQ(shape->Label(), u"");
  EXPECT_EQ(history->CurrentGroup(), group);
  EXPECT_EQ(group->Count(), 1);
  // Recording the width in the open group has not emptied this list.
  EXPECT_EQ(history->RedoList().size(), 1u);
}

TEST_F(HistoryManagerTest, AFailingUndoClearsTheHistoryAndPropagates) {
  Relabel(u"a");
  {
    // The width stands between two counters, so undone shows how far the undo got: the last
    // counter runs, then the width throws, and the first counter is not reached.
    auto group = Using(history->BeginGroup(u"Both"));
    history->Add(Counting());
    shape->SetWidth(3);
    history->Add(Counting());
  }
  // Kept here because the failing undo clears the lists, and the entry is still examined
  // afterwards.
  auto failing = history->UndoList().back();
  shape->failWidth = true;
  changed = 0;

  EXPECT_THROW(history->Undo(), std::runtime_error);
  EXPECT_EQ(undone, 1);  // the newest ran, the failing one and the older stay
  EXPECT_EQ(std::static_pointer_cast<HistoryActionGroup>(failing)->Count(), 2);
  // After a half-finished undo the remaining old values may no longer fit the shape, so both lists
  // are given up, including the earlier Relabel entry.
  EXPECT_FALSE(history->CanUndo());
  EXPECT_FALSE(history->CanRedo());
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(history->State(), HistoryState::Idle);
  EXPECT_FALSE(history->IsGroupOpen());
  // The marker must be reset on the throwing path too; a stale one would make later changes look
  // like side effects of an undo.
  EXPECT_EQ(PropertyHistoryAction::CurrentlyUndoing(), nullptr);
}

TEST_F(HistoryManagerTest, AFailingRedoClearsTheHistoryAndPropagates) {
  {
    auto group = Using(history->BeginGroup());
    shape->SetWidth(3);
  }
  history->Undo();
  shape->failWidth = true;
  // The undo has set the width back to 0. Redo writes 3 through the same setter, which now throws,
  // and the history is cleared just as for a failing undo.
  EXPECT_THROW(history->Redo(), std::runtime_error);
  EXPECT_FALSE(history->CanUndo());
  EXPECT_FALSE(history->CanRedo());
  EXPECT_EQ(history->State(), HistoryState::Idle);
}

TEST_F(HistoryManagerTest, MisuseRaisesTheDocumentedErrors) {
  EXPECT_THROW(history->EndGroup(), InvalidOperationException);
  EXPECT_THROW(history->RollbackGroup(), InvalidOperationException);
  // The empty arguments are typed because a bare nullptr would fit both the action and the
  // function overload.
  EXPECT_THROW(history->Add(std::shared_ptr<IHistoryAction>()), ArgumentNullException);
  EXPECT_THROW(history->Add(std::function<void()>()), ArgumentNullException);
  history->TryEndGroup();  // nothing open: nothing
  EXPECT_EQ(changed, 0);
}

TEST_F(HistoryManagerTest, RecordingCanBeSuspended) {
  {
    auto suspended = Using(history->RecordingSuspender()->Begin());
    EXPECT_FALSE(history->CanRecord());
    history->Add(Counting());
    history->Add(std::shared_ptr<IHistoryAction>());  // ignored before the argument check
    shape->SetLabel(u"unrecorded");
  }
  EXPECT_FALSE(history->CanUndo());
  // Suspending stops the recording alone; the setter still stores the label and marks the shape.
  EXPECT_TRUE(shape->IsModified());
}

TEST_F(HistoryManagerTest, AddUndoRecordsOnlyInsideAGroup) {
  // This static form drops the action when the target has no open group, unlike the member Add,
  // which makes an entry of its own. So undone ends at 1, not 2.
  HistoryManager::AddUndo(shape.get(), [this] { ++undone; });
  EXPECT_FALSE(history->CanUndo());
  {
    auto group = Using(HistoryManager::BeginGroup(shape.get(), u"G"));
    HistoryManager::AddUndo(shape.get(), [this] { ++undone; });
  }
  history->Undo();
  EXPECT_EQ(undone, 1);
}

TEST_F(HistoryManagerTest, TargetOperationsTolerateMissingHistory) {
  auto lonely = std::make_shared<Shape>();
  const IHistoryTrackable* none = nullptr;
  // Covers both ways to have no history: a null target and a shape whose manager was never set.
  // The cast gives the two elements one type, which the braced list needs for its deduction.
  for (const IHistoryTrackable* target :
       {none, static_cast<const IHistoryTrackable*>(lonely.get())}) {
    EXPECT_FALSE(HistoryManager::HasHistory(target));
    EXPECT_FALSE(HistoryManager::IsGroupOpen(target));
    EXPECT_FALSE(HistoryManager::CanRecord(target));
    EXPECT_EQ(HistoryManager::BeginGroup(target, u"x"), nullptr);
    HistoryManager::Add(target, Counting());
    HistoryManager::Add(
        target, [] {}, u"n", true);
    HistoryManager::EndGroup(target, nullptr);
  }
  EXPECT_TRUE(HistoryManager::HasHistory(history.get()));  // a manager answers with itself
  EXPECT_EQ(history->GetHistoryManager(), history);
}

TEST_F(HistoryManagerTest, AGroupOutlivingItsManagerDisposesToNothing) {
  auto group = history->BeginGroup();
  // Releases the fixture's reference while the group lives on, so Dispose has to cope with an
  // owner that is gone.
  history.reset();
  group->Dispose();
  SUCCEED();
}

TEST_F(HistoryManagerTest, ClearForgetsEverythingButTheState) {
  Relabel(u"a");
  Relabel(u"b");
  history->Undo();
  // By now one entry is in each list and a group is open, so Clear has something to drop in every
  // place, yet it raises a single event.
  auto open = history->BeginGroup();
  changed = 0;
  history->Clear();
  EXPECT_FALSE(history->CanUndo());
  EXPECT_TRUE(history->RedoList().empty());
  EXPECT_FALSE(history->IsGroupOpen());
  EXPECT_EQ(changed, 1);
}

TEST(PropertyHistoryAction, WritesThroughThePublicSetterOnly) {
  auto shape = std::make_shared<Shape>();
  const PropertyHistoryAction* seen = nullptr;
  // The handler runs inside the setter, so seen holds what CurrentlyUndoing answers during the
  // undo: the address of the running action.
  shape->PropertyChanged +=
      [&](Object*, PropertyChangedEventArgs&) { seen = PropertyHistoryAction::CurrentlyUndoing(); };
  // An action is a value waiting to be written, not proof of an earlier change: the width is 0
  // here, and Undo sets it to 12.
  PropertyHistoryAction width(shape, u"Width", Value(12));
  ASSERT_TRUE(width.CanUndo());
  width.Undo();
  EXPECT_EQ(shape->Width(), 12);
  EXPECT_EQ(seen, &width);
  EXPECT_EQ(PropertyHistoryAction::CurrentlyUndoing(), nullptr);

  PropertyHistoryAction(shape, u"Height", Value(1)).Undo();  // read-only: nothing
  PropertyHistoryAction(shape, u"Missing", Value(1)).Undo();
  PropertyHistoryAction(shape, u"width", Value(1)).Undo();  // names are exact
  EXPECT_EQ(shape->height_, 5);
  EXPECT_EQ(shape->Width(), 12);
  // A null target or an empty name is enough to make an action unable to undo.
  EXPECT_FALSE(PropertyHistoryAction(nullptr, u"Width", Value(1)).CanUndo());
  EXPECT_FALSE(PropertyHistoryAction(shape, u"", Value(1)).CanUndo());
  // A writable property that gets a value of the wrong type throws, unlike the unknown and
  // read-only names above, which are skipped silently.
  EXPECT_THROW(PropertyHistoryAction(shape, u"Width", Value(u"text")).Undo(), InvalidCastException);
}

TEST(PropertyHistoryAction, IdentifiesTheSameTargetAndOtherUndoingProperties) {
  auto a = std::make_shared<Shape>();
  auto b = std::make_shared<Shape>();
  const PropertyHistoryAction aLabel(a, u"Label", Value());
  // The target is the object together with the property name; the stored value does not count, so
  // an empty Value and x still match.
  EXPECT_TRUE(aLabel.IsSameTarget(PropertyHistoryAction(a, u"Label", Value(u"x"))));
  EXPECT_FALSE(aLabel.IsSameTarget(PropertyHistoryAction(b, u"Label", Value())));
  EXPECT_FALSE(aLabel.IsSameTarget(PropertyHistoryAction(a, u"Width", Value())));
  EXPECT_FALSE(aLabel.IsSameTarget(DelegateHistoryAction([] {})));

  // While no undo is running, no property counts as another one.
  EXPECT_FALSE(PropertyHistoryAction::IsOtherPropertyUndoing(a.get(), u"Label"));
  std::vector<bool> others;
  a->PropertyChanged += [&](Object*, PropertyChangedEventArgs&) {
    // During the undo of Label on a, just that pair of object and name answers false. Width on a
    // differs by name and Label on b by object, so both answer true.
    others = {PropertyHistoryAction::IsOtherPropertyUndoing(a.get(), u"Label"),
              PropertyHistoryAction::IsOtherPropertyUndoing(a.get(), u"Width"),
              PropertyHistoryAction::IsOtherPropertyUndoing(b.get(), u"Label")};
  };
  PropertyHistoryAction(a, u"Label", Value(u"restored")).Undo();
  EXPECT_EQ(others, (std::vector<bool>{false, true, true}));
}

TEST(HistoryActionBase, ActionsOnlyUndo) {
  DelegateHistoryAction action;
  EXPECT_FALSE(action.CanUndo());
  action.Undo();  // no function: nothing
  EXPECT_FALSE(action.CanRedo());
  // An action cannot go forward again by itself; the manager's redo relies on what the setters
  // recorded during the undo.
  EXPECT_THROW(action.Redo(), NotSupportedException);
  action.SetName(u"Named");
  EXPECT_EQ(action.Name(), u"Named");
}

}  // namespace Calvaron::Framework::ComponentModel::ManagerTesting

namespace Calvaron::Framework::ComponentModel::ManagerTesting {

TEST(HistoryManager, IsDeclaredToTheCatalogue) {
  auto history = std::make_shared<HistoryManager>();
  EXPECT_EQ(history->GetType().FullName(), u"Calvaron.Framework.ComponentModel.HistoryManager");
  EXPECT_TRUE(TypeOf<IHistoryTrackable>().IsAssignableFrom(history->GetType()));
  const auto capacity = TypeDescriptor::GetProperties(*history).Find(u"Capacity", false);
  ASSERT_TRUE(capacity);
  // Sets the capacity through the registered property, with the number wrapped in a Value, and the
  // manager itself must then report 4.
  capacity.SetValue(*history, Value(4));
  EXPECT_EQ(history->Capacity(), 4);
  // The list's type name is built from the full name of its element type, so each element type
  // gives a name of its own.
  EXPECT_EQ(HistoryTrackableList<int>().GetType().FullName(),
            u"Calvaron.Framework.HistoryTrackableList<" + TypeOf<int>().FullName() + u">");
}

}  // namespace Calvaron::Framework::ComponentModel::ManagerTesting
