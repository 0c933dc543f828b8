/*
 * Exercises a bindable list through its typed and untyped interfaces and checks the exact
 * notifications it sends. Most tests fill the fixture's list with rows a, b and c, attach a
 * Recorder, make changes, and compare the recorded lines with the resulting contents. The pending
 * item made by AddNew, the permission switches, the event transactor and the subscriptions to item
 * property changes carry state from one call to the next, so the order of calls inside a test
 * matters. A Recorder reports only what happens after it is attached, which is why setup usually
 * comes first.
 */
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listtesting.h"

namespace Calvaron::Framework::ComponentModel::Testing {
namespace {

using RowList = BindingList<RowPtr>;

// An item type without parameterless creation.
class Fixed : public ObservableObject {
 public:
  explicit Fixed(int id) : id_(id) {}
  int Id() const { return id_; }

 private:
  int id_;
};

// A list that logs its hooks, to check their order against the notifications.
class HookedList : public BindingList<RowPtr> {
 public:
  std::vector<std::string> log;

 protected:
  // Hook entries and event entries go into the same log, so one comparison shows how they
  // interleave.
  void OnItemAdding(const RowPtr& item, int index) override {
    log.push_back("adding " + ToUtf8(item->Name()) + " " + std::to_string(index));
  }
  void OnItemAdded(const RowPtr& item) override { log.push_back("added " + ToUtf8(item->Name())); }
  void OnRemoveItem(int index, const RowPtr& item) override {
    log.push_back("removing " + ToUtf8(item->Name()) + " " + std::to_string(index));
  }
  void OnItemRemoved(const RowPtr& item, int index) override {
    log.push_back("removed " + ToUtf8(item->Name()) + " " + std::to_string(index));
  }
};

class BindingListTest : public ::testing::Test {
 protected:
  // Held by shared pointer so that a test can destroy the list early with reset() while its items
  // or its transactor live on.
  std::shared_ptr<RowList> list = std::make_shared<RowList>();
  RowPtr a = MakeRow(u"a"), b = MakeRow(u"b"), c = MakeRow(u"c");
};

TEST_F(BindingListTest, ListOperationsAnnounceEachChange) {
  Recorder recorder(*list);
  list->Add(a);
  list->Insert(0, b);
  list->Set(1, c);
  EXPECT_TRUE(list->Remove(b));
  EXPECT_FALSE(list->Remove(b));
  list->Add(a);
  list->RemoveAt(1);
  list->Clear();
  // The contents run a, ba, bc, c, ca, c, empty. The second Remove of b finds nothing and so
  // leaves no line, and the later Add of a reports index 1 because c is still at 0.
  EXPECT_EQ(recorder.Take(), (Lines{"Added 0 a", "Added 0 b", "Changed 1 c", "Deleted 0 b",
                                    "Added 1 a", "Deleted 1 a", "Reset"}));
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(BindingListTest, PositionsOutsideTheListChangeNothing) {
  list->Add(a);
  Recorder recorder(*list);
  EXPECT_THROW(list->Insert(2, b), ArgumentOutOfRangeException);
  EXPECT_THROW(list->Insert(-1, b), ArgumentOutOfRangeException);
  EXPECT_THROW(list->RemoveAt(1), ArgumentOutOfRangeException);
  EXPECT_THROW(list->Set(1, b), ArgumentOutOfRangeException);
  EXPECT_THROW(static_cast<void>((*list)[-1]), ArgumentOutOfRangeException);
  EXPECT_THROW(list->ResetItem(1), ArgumentOutOfRangeException);
  EXPECT_THROW(list->SetValue(1, Value(b)), ArgumentOutOfRangeException);
  EXPECT_EQ(Names(*list), "a");
  EXPECT_TRUE(recorder.Take().empty());
  // Unlike the indexer, this lookup answers an outside position with null instead of throwing.
  EXPECT_EQ(list->TryGetItem(5), nullptr);
}

TEST_F(BindingListTest, ReadOnlyInnerListRefusesEveryChange) {
  // The const element vector is what makes the view read-only; changes are then refused with an
  // exception and the two numbers stay.
  auto inner = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2});
  ListBase<int> view(inner);
  EXPECT_TRUE(view.IsReadOnly());
  EXPECT_THROW(view.Add(3), NotSupportedException);
  EXPECT_THROW(view.Set(0, 3), NotSupportedException);
  EXPECT_THROW(view.RemoveAt(0), NotSupportedException);
  EXPECT_THROW(view.Clear(), NotSupportedException);
  EXPECT_THROW(view.AddValue(Value(3)), NotSupportedException);
  EXPECT_EQ(view.Count(), 2);
}

TEST_F(BindingListTest, WorksOnTheGivenVectorAndObservesItsItems) {
  auto items = std::make_shared<std::vector<RowPtr>>(std::vector<RowPtr>{a, b});
  auto wrapped = std::make_shared<RowList>(items);
  Recorder recorder(*wrapped);
  wrapped->Add(c);
  // The list works directly on the caller's vector, so an Add through the list is visible in it.
  EXPECT_EQ(items->size(), 3u);
  b->SetName(u"B");
  // Row b was in the vector before the list existed, so its line proves that wrapping also
  // subscribes to items already present, not just to those added later.
  EXPECT_EQ(recorder.Take(), (Lines{"Added 2 c", "Changed 1 .Name"}));
}

TEST_F(BindingListTest, UntypedViewIsTheListItself) {
  IList& untyped = *list;
  EXPECT_EQ(untyped.AddValue(Value(a)), 0);
  untyped.InsertValue(0, Value(b));
  EXPECT_EQ(untyped.IndexOfValue(Value(a)), 1);
  EXPECT_EQ(untyped.IndexOfValue(Value(42)), -1);  // another type finds nothing
  // A value of the wrong type is harmless in a search but an error in an addition.
  EXPECT_THROW(untyped.AddValue(Value(42)), ArgumentException);
  EXPECT_EQ(untyped.GetValue(0).As<RowPtr>(), b);
  std::vector<std::string> seen;
  for (const Value& item : static_cast<const IEnumerable&>(untyped)) {
    seen.push_back(ToUtf8(item.As<RowPtr>()->Name()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
  untyped.RemoveValue(Value(b));
  EXPECT_EQ(Names(*list), "a");
  // Reaching the interface by way of Object must give the same address as the direct cast, so both
  // routes lead to one and the same list.
  EXPECT_EQ(std::dynamic_pointer_cast<IBindingList>(std::static_pointer_cast<Object>(list)).get(),
            static_cast<IBindingList*>(list.get()));
}

TEST_F(BindingListTest, EnumeratorNoticesChanges) {
  list->Add(a);
  auto enumerator = list->GetEnumerator();
  // The enumerator starts before the first item, so Current has nothing to return until MoveNext
  // has succeeded once.
  EXPECT_THROW(static_cast<void>(enumerator->Current()), InvalidOperationException);
  ASSERT_TRUE(enumerator->MoveNext());
  list->Add(b);
  // The Add after the enumerator was created makes it stale, and it throws instead of walking over
  // changed contents.
  EXPECT_THROW(enumerator->MoveNext(), InvalidOperationException);
}

TEST_F(BindingListTest, DuplicatesRefusedOnlyOnInsertion) {
  list->AllowDuplicates = false;
  list->Add(a);
  list->Add(b);
  Recorder recorder(*list);
  list->Add(a);
  // The typed Add drops a duplicate silently; the untyped one reports the refusal as -1 in place
  // of an index.
  EXPECT_EQ(list->AddValue(Value(a)), -1);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_TRUE(recorder.Take().empty());
  list->Set(1, a);  // replacement does not check
  EXPECT_EQ(Names(*list), "aa");
}

TEST_F(BindingListTest, AddNewThenCancelNewRemovesThePendingItem) {
  Recorder recorder(*list);
  RowPtr made = list->AddNew();
  ASSERT_NE(made, nullptr);
  list->CancelNew(5);  // another position: nothing
  EXPECT_EQ(list->Count(), 1);
  // Only the position of the pending item is honoured, which is why 5 did nothing and 0 removes
  // the item and announces the deletion.
  list->CancelNew(0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(recorder.Take(), (Lines{"Added 0", "Deleted 0"}));
}

TEST_F(BindingListTest, AddNewUsesTheHandlersItem) {
  list->AddAddingNew([this](Object*, AddingNewEventArgs& e) { e.SetNewObject(Value(c)); });
  // The object supplied by the handler is the one added and returned; no fresh row is made in its
  // place.
  EXPECT_EQ(list->AddNew(), c);
  list->EndNew(0);
  list->CancelNew(0);  // committed: nothing
  EXPECT_EQ(Names(*list), "c");
}

TEST_F(BindingListTest, AnyOtherChangeCommitsThePendingItem) {
  list->AddNew();
  list->Add(a);
  // Adding a has already committed the new row at 0, so there is nothing left to cancel and both
  // rows stay.
  list->CancelNew(0);
  EXPECT_EQ(list->Count(), 2);
}

// With duplicates refused, an AddNew whose item is already present adds nothing; the
// pending position must not point at the item that was there before, or CancelNew would
// delete the user's item.
TEST_F(BindingListTest, AddNewOfRefusedDuplicateLeavesNothingPending) {
  list->AllowDuplicates = false;
  list->Add(a);
  list->AddAddingNew([this](Object*, AddingNewEventArgs& e) { e.SetNewObject(Value(a)); });
  EXPECT_EQ(list->AddNew(), a);
  EXPECT_EQ(list->PendingNewIndex(), -1);
  list->CancelNew(0);
  EXPECT_EQ(Names(*list), "a");
}

// With duplicates allowed, the pending position is where the new copy went, not the
// first equal item.
TEST_F(BindingListTest, AddNewOfDuplicatePendsTheNewCopy) {
  list->Add(a);
  list->Add(b);
  list->AddAddingNew([this](Object*, AddingNewEventArgs& e) { e.SetNewObject(Value(a)); });
  list->AddNew();
  // The contents are a, b, a. Looking the item up by value would give 0, and cancelling there
  // would remove the wrong copy.
  EXPECT_EQ(list->PendingNewIndex(), 2);
  list->CancelNew(2);
  EXPECT_EQ(Names(*list), "ab");
}

TEST_F(BindingListTest, AddNewErrorsLeaveTheListUnchanged) {
  list->AddAddingNew([](Object*, AddingNewEventArgs& e) { e.SetNewObject(Value(7)); });
  // The handler supplies a number where a row is needed, so the conversion fails before anything
  // is added.
  EXPECT_THROW(list->AddNew(), InvalidCastException);
  BindingList<std::shared_ptr<Fixed>> fixed;
  // No handler is attached here and Fixed cannot be created without an id, so there is no source
  // for a new item.
  EXPECT_THROW(fixed.AddNew(), NotSupportedException);
  EXPECT_EQ(list->Count() + fixed.Count(), 0);
}

TEST_F(BindingListTest, AllowNewFollowsTheItemTypeAndAddingNewHandlers) {
  EXPECT_TRUE(list->AllowNew());
  auto fixed = std::make_shared<BindingList<std::shared_ptr<Fixed>>>();
  Recorder recorder(*fixed);
  EXPECT_FALSE(fixed->AllowNew());
  // Kept in a named variable because the same handler has to be passed again to RemoveAddingNew.
  AddingNewEventHandler supply([](Object*, AddingNewEventArgs& e) {
    e.SetNewObject(Value(std::make_shared<Fixed>(1)));
  });
  fixed->AddAddingNew(supply);
  EXPECT_TRUE(fixed->AllowNew());
  EXPECT_EQ(fixed->AddNew()->Id(), 1);
  fixed->RemoveAddingNew(supply);
  EXPECT_FALSE(fixed->AllowNew());
  fixed->SetAllowNew(true);
  fixed->SetAllowNew(true);  // unchanged: no Reset
  // A Reset marks each flip of AllowNew: the handler arrives (false to true), the handler leaves
  // (true to false), then the explicit switch turns it on. The Added line between them is the new
  // item itself.
  EXPECT_EQ(recorder.Take(), (Lines{"Reset", "Added 0", "Reset", "Reset"}));
}

TEST_F(BindingListTest, AllowEditAndAllowRemoveResetOnlyOnChange) {
  Recorder recorder(*list);
  list->SetAllowEdit(true);
  list->SetAllowEdit(false);
  list->SetAllowRemove(false);
  list->SetAllowRemove(false);
  // Editing is allowed from the start, so the first call changes nothing. Turning editing off and
  // removal off gives one Reset each, and the repeated call is silent.
  EXPECT_EQ(recorder.Take(), (Lines{"Reset", "Reset"}));
}

TEST_F(BindingListTest, AllowRemoveFalseStillLetsThePendingItemGo) {
  list->Add(a);
  list->SetAllowRemove(false);
  EXPECT_THROW(list->RemoveAt(0), NotSupportedException);
  EXPECT_THROW(list->Remove(a), NotSupportedException);
  list->AddNew();
  // Position 1 holds the row that AddNew just made. It may go although removal is switched off,
  // while a at position 0 may not.
  list->RemoveAt(1);
  EXPECT_EQ(Names(*list), "a");
}

TEST_F(BindingListTest, ItemPropertyChangesCarryTheDescriptor) {
  list->Add(a);
  list->Add(b);
  Recorder recorder(*list);
  b->SetName(u"b2");
  b->NotifyPropertyChanged(u"rank");  // another letter case: same descriptor
  b->NotifyPropertyChanged(u"");      // any property: no descriptor
  b->NotifyPropertyChanged(u"Missing");
  // An unknown property name still reports the change at position 1, only without a descriptor,
  // just like the empty name.
  EXPECT_EQ(recorder.Take(), (Lines{"Changed 1 .Name", "Changed 1 .Rank", "Changed 1", "Changed 1"}));
  EXPECT_TRUE(list->RaisesItemChangedEvents());
  // Plain integers cannot announce property changes, so a list of them has none to forward.
  EXPECT_FALSE(BindingList<int>().RaisesItemChangedEvents());
}

TEST_F(BindingListTest, RemovedItemsAreNoLongerObserved) {
  list->Add(a);
  list->Add(b);
  list->Add(c);
  list->RemoveAt(0);
  // After the first removal the list is b, c, and this makes it c, c. Since c is now present
  // twice, the later Clear has to end the subscriptions for both places, or renaming c would still
  // be reported.
  list->Set(0, c);  // b replaced
  Recorder recorder(*list);
  a->SetName(u"x");
  b->SetName(u"y");
  list->Clear();
  c->SetName(u"z");
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
}

TEST_F(BindingListTest, DestroyedListLeavesItemsClean) {
  list->Add(a);
  list.reset();
  // A handler left behind would let the row call into a list that no longer exists.
  EXPECT_FALSE(a->HasPropertyChangedHandler());
}

TEST_F(BindingListTest, ListItemChangedCarriesItemsAfterListChanged) {
  std::vector<std::string> order;
  list->ListChanged += [&order](Object*, ListChangedEventArgs& e) {
    order.push_back(std::string("list ") + KindName(e.ListChangedType()));
  };
  list->ListItemChanged += [&order](Object*, ItemListChangedEventArgs<RowPtr>& e) {
    order.push_back(std::string("item ") + KindName(e.ListChangedType()) + " " +
                    ToUtf8(e.TypedItem()->Name()));
  };
  list->Add(a);
  list->Set(0, b);
  list->ResetItem(0);
  b->SetName(u"b");  // unchanged value: nothing
  b->SetName(u"B");  // forwarded: ListChanged only
  list->RemoveAt(0);
  list->ResetBindings();
  // For changes to the list itself the plain event comes first and the typed one follows. The
  // rename to B gives only the plain event, and so does the final Reset, which concerns no single
  // item.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "list Added", "item Added a", "list Changed", "item Changed b",
                       "list Changed", "item Changed b", "list Changed", "list Deleted",
                       "item Deleted B", "list Reset"}));
}

TEST_F(BindingListTest, ListChangeTransactorBatchesIntoOneReset) {
  Recorder recorder(*list);
  {
    auto outer = Using(list->ListChangeTransactor()->Begin());
    auto inner = Using(list->ListChangeTransactor()->Begin());
    list->Add(a);
    list->Add(b);
    list->Add(c);
    a->SetName(u"a2");
    // Events stay off while either scope is open. The inner scope closes first, as locals are
    // destroyed in reverse order, and must not raise a Reset of its own; the outer one raises the
    // only Reset.
    EXPECT_FALSE(list->RaiseListChangedEvents());
  }
  EXPECT_EQ(recorder.Take(), (Lines{"Reset"}));
}

TEST_F(BindingListTest, RaiseListChangedEventsSwitchRaisesNothingByItself) {
  Recorder recorder(*list);
  list->SetRaiseListChangedEvents(false);
  list->Add(a);
  a->SetName(u"a2");
  list->SetRaiseListChangedEvents(true);
  // Unlike the transactor, turning the switch back on does not make up for the missed changes with
  // a Reset, so a caller has to announce them itself.
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(BindingListTest, NoListenerMeansNoEventData) {
  EXPECT_FALSE(list->NeedRaiseListChangedEvent());
  list->ListItemChanged += [](Object*, ItemListChangedEventArgs<RowPtr>&) {};
  // A handler on the typed event alone is enough to make the list prepare event data.
  EXPECT_TRUE(list->NeedRaiseListChangedEvent());
}

TEST_F(BindingListTest, TransactorOutlivingTheListDoesNothing) {
  auto transactor = list->ListChangeTransactor();
  transactor->Enter();
  list.reset();
  transactor->End();  // would announce Reset on a destroyed list
  SUCCEED();
}

TEST_F(BindingListTest, HooksRunAroundTheInnerChange) {
  auto hooked = std::make_shared<HookedList>();
  hooked->ListChanged += [&hooked](Object*, ListChangedEventArgs& e) {
    hooked->log.push_back(std::string("event ") + KindName(e.ListChangedType()));
  };
  hooked->Add(a);
  hooked->RemoveAt(0);
  // The event comes last in both cases, so listeners are told only after the removed or added hook
  // has run.
  EXPECT_EQ(hooked->log, (std::vector<std::string>{"adding a 0", "added a", "event Added",
                                                   "removing a 0", "removed a 0",
                                                   "event Deleted"}));
}

TEST_F(BindingListTest, SortingAndSearchingAreNotSupported) {
  EXPECT_FALSE(list->SupportsSorting());
  EXPECT_FALSE(list->IsSorted());
  EXPECT_EQ(list->SortDirection(), ListSortDirection::Ascending);
  EXPECT_FALSE(list->SortProperty());
  const auto name = TypeDescriptor::GetProperties<Row>().Find(u"Name", false);
  // The refusals are tested with a valid descriptor, so they cannot be mistaken for complaints
  // about the argument.
  EXPECT_THROW(list->ApplySort(name, ListSortDirection::Ascending), NotSupportedException);
  EXPECT_THROW(list->RemoveSort(), NotSupportedException);
  EXPECT_THROW(static_cast<void>(list->Find(name, Value(u"a"))), NotSupportedException);
  list->AddIndex(name);  // no effect
}

TEST_F(BindingListTest, CatalogueKnowsTheInstantiation) {
  const Type& type = list->GetType();
  // The name shows the row type itself, not the shared pointer that the list is declared with.
  EXPECT_EQ(type.FullName(),
            u"Calvaron.Framework.ComponentModel.BindingList<Calvaron.Testing.Row>");
  EXPECT_TRUE(TypeOf<IBindingList>().IsAssignableFrom(type));
  EXPECT_TRUE(TypeDescriptor::GetProperties(type).Find(u"AllowRemove", false));
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel::Testing
