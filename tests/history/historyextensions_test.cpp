/*
 * Exercises the property helpers and edit contexts of the history library on a small document
 * item. The fixture shares one manager, one page and a list of announced property names, and the
 * page reaches the manager through a weak pointer. A changed title is stored, recorded in the open
 * group, marked as modified and announced, and undo then plays the group back. The edit context
 * tests instead hand the page the context's own manager, which must happen before the change that
 * is to be reverted.
 */
#include <calvaron/history.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Calvaron::Framework::ComponentModel::ExtensionTesting {

// A document item whose Title setter also derives its Slug (a side effect on another
// property), the way real setters often do.
class Page : public ObservableObject, public IModifiable, public IHistoryTrackable {
 public:
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string value) {
    // An equal value ends the setter here, so setting the same title again leaves a slug chosen
    // separately as it is.
    if (!HistoryExtensions::SetProperty(*this, u"Title", title_, std::move(value))) return;
    // Reads the stored title_, because value has already been moved from: "Home" gives "/Home".
    HistoryExtensions::ChangeProperty(*this, u"Slug", slug_, u"/" + title_);
  }
  const std::u16string& Slug() const { return slug_; }
  void SetSlug(std::u16string value) {
    HistoryExtensions::ChangeProperty(*this, u"Slug", slug_, std::move(value));
  }
  int Rank() const { return rank_; }
  void SetRank(int value) { HistoryExtensions::SetTrackedProperty(this, u"Rank", rank_, value); }

  bool IsModified() const override { return modified_; }
  void SetIsModified(bool value) override { modified_ = value; }
  // Gives null once the manager is gone or if none was assigned; the helpers then still mark and
  // announce but record nothing.
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  // Weak, so the page does not keep a manager alive: the fixture, a test's local variable or the
  // edit context has to own it.
  std::weak_ptr<HistoryManager> history;
  // Public so that tests can change the value behind the setter, without a record or an
  // announcement.
  int rank_ = 0;

 private:
  std::u16string title_;
  std::u16string slug_;
  bool modified_ = false;
};

// Ties property names to getters and setters, so that undo can write a value back by name. It goes
// through the setter, which is why undoing Title runs into the setter's effect on Slug. The names
// must match those passed to the helpers above.
CALVARON_TYPE(Page, u"HistoryExtensionsTests.Page") {
  type.Base<ObservableObject>()
      .Property(u"Title", &Page::Title, &Page::SetTitle)
      .Property(u"Slug", &Page::Slug, &Page::SetSlug)
      .Property(u"Rank", &Page::Rank, &Page::SetRank);
}

// Modifiable, but neither observable nor trackable.
class Counter : public Object, public IModifiable {
 public:
  bool IsModified() const override { return modified; }
  void SetIsModified(bool value) override { modified = value; }
  bool modified = false;
};

class HistoryExtensionsTest : public ::testing::Test {
 protected:
  HistoryExtensionsTest() {
    // Both members have their initialisers run before this body, so the manager and the page
    // already exist here.
    page->history = history;
    page->PropertyChanged +=
        [this](Object*, PropertyChangedEventArgs& e) { announced.emplace_back(e.PropertyName()); };
  }

  std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>();
  std::shared_ptr<Page> page = std::make_shared<Page>();
  std::vector<std::u16string> announced;
};

TEST_F(HistoryExtensionsTest, SetPropertyStoresRecordsMarksAndAnnounces) {
  {
    // Using ends the group when the block closes, so the expectations below see a finished undo
    // entry.
    auto group = Using(history->BeginGroup(u"Edit"));
    page->SetTitle(u"Home");
  }
  EXPECT_EQ(page->Slug(), u"/Home");
  EXPECT_TRUE(page->IsModified());
  EXPECT_EQ(announced, (std::vector<std::u16string>{u"Title", u"Slug"}));

  // Clears the traces of the first edit, so that the checks below show the effects of the second
  // one alone.
  page->SetIsModified(false);
  announced.clear();
  {
    auto group = Using(history->BeginGroup(u"Same"));
    page->SetTitle(u"Home");  // equal: nothing at all
  }
  EXPECT_FALSE(page->IsModified());
  EXPECT_TRUE(announced.empty());
  // The second group recorded nothing and so leaves no entry of its own.
  EXPECT_EQ(history->UndoList().size(), 1u);
}

TEST_F(HistoryExtensionsTest, UndoingOnePropertyHoldsBackSideEffectsOnOthers) {
  {
    auto group = Using(history->BeginGroup(u"Edit"));
    page->SetTitle(u"Home");
    // Slug now changes twice in one group, from "" to "/Home" by the title's setter and then to
    // "/custom", and a single undo must take back both.
    page->SetSlug(u"/custom");
  }
  history->Undo();
  // Title's undo would set Slug to "/"; Slug is restored by its own action instead.
  EXPECT_EQ(page->Title(), u"");
  EXPECT_EQ(page->Slug(), u"");

  history->Redo();  // the redo group recorded Title and Slug
  EXPECT_EQ(page->Title(), u"Home");
  EXPECT_EQ(page->Slug(), u"/custom");
}

TEST_F(HistoryExtensionsTest, RecordPropertyChangeWorksWithoutHistory) {
  auto counter = std::make_shared<Counter>();
  // The counter has neither a history nor an event, so the modified flag is the one visible
  // effect.
  HistoryExtensions::RecordPropertyChange(*counter, u"Value", Value(1));
  EXPECT_TRUE(counter->modified);

  page->history.reset();
  HistoryExtensions::RecordPropertyChange(*page, u"Title", Value(u"old"));
  EXPECT_TRUE(page->IsModified());
  EXPECT_EQ(announced, std::vector<std::u16string>{u"Title"});
}

TEST_F(HistoryExtensionsTest, BeginPropertyChangeRecordsTheValueBeforeTheCall) {
  page->rank_ = 3;
  {
    // The call writes 8 into the field at once and keeps the earlier 3 for undo; what it returns
    // is the open group, which Using closes.
    auto group = Using(HistoryExtensions::BeginPropertyChange(page.get(), u"Rank", page->rank_, 8));
    EXPECT_EQ(page->rank_, 8);
  }
  ASSERT_EQ(history->UndoList().size(), 1u);
  EXPECT_EQ(history->UndoList().back()->Name(), u"Rank");
  history->Undo();
  EXPECT_EQ(page->Rank(), 3);
}

TEST_F(HistoryExtensionsTest, SetTrackedPropertyRecordsOnlyInsideAGroup) {
  // With no group open the value is stored, but it is neither recorded nor announced.
  page->SetRank(4);
  EXPECT_EQ(page->Rank(), 4);
  EXPECT_FALSE(history->CanUndo());
  EXPECT_TRUE(announced.empty());

  {
    // The group has no name and takes that of the property recorded in it. Its two changes, 4 to 5
    // and 5 to 6, are undone in one step back to 4.
    auto group = Using(history->BeginGroup());
    page->SetRank(5);
    page->SetRank(6);
  }
  EXPECT_EQ(history->UndoList().back()->Name(), u"Rank");
  history->Undo();
  EXPECT_EQ(page->Rank(), 4);
}

TEST_F(HistoryExtensionsTest, GroupsAreNamedByTheFormatter) {
  // The formatter is shared static state, so it has to be reset with nullptr below or later tests
  // would see "Change " in their group names.
  HistoryExtensions::SetGroupNameFormatter(
      [](std::u16string_view name) { return u"Change " + std::u16string(name); });
  auto group = HistoryExtensions::BeginChangeGroup(page.get(), u"Title");
  EXPECT_EQ(group->Name(), u"Change Title");
  // The group was not wrapped in Using, so it is ended by hand.
  history->EndGroup();
  HistoryExtensions::SetGroupNameFormatter(nullptr);
  EXPECT_EQ(HistoryExtensions::FormatGroupName(u"Title"), u"Title");
  EXPECT_EQ(HistoryExtensions::BeginChangeGroup(nullptr, u"Title"), nullptr);
}

TEST_F(HistoryExtensionsTest, ChangeGroupsRecordTheirUndo) {
  std::vector<int> restored;
  {
    auto group = Using(HistoryExtensions::BeginChangeGroup(
        page.get(), u"Rank", 7, [&](int old) { restored.push_back(old); }));
    HistoryExtensions::Add(history.get(), 9, [&](int old) { restored.push_back(old); });
  }
  // Undo runs the newest action first: 9 was added after the group's own 7.
  history->Undo();
  EXPECT_EQ(restored, (std::vector<int>{9, 7}));
  EXPECT_THROW(HistoryExtensions::Add(history.get(), 1, std::function<void(int)>()),
               ArgumentNullException);
}

TEST_F(HistoryExtensionsTest, DirtyChangeOfAnObservableReturnsAnAnnouncingScope) {
  page->rank_ = 2;
  // Marks the page and opens a group at once, but holds the announcement back until Dispose, which
  // also closes the group. The callback receives the old value 2 on undo.
  auto scope =
      HistoryExtensions::BeginDirtyChange(*page, u"Rank", 2, [&](int old) { page->rank_ = old; });
  ASSERT_NE(std::dynamic_pointer_cast<PropertyChangeScope>(scope), nullptr);
  EXPECT_TRUE(page->IsModified());
  EXPECT_TRUE(history->IsGroupOpen());
  page->rank_ = 10;
  scope->Dispose();
  EXPECT_EQ(announced, std::vector<std::u16string>{u"Rank"});
  EXPECT_FALSE(history->IsGroupOpen());
  history->Undo();
  EXPECT_EQ(page->rank_, 2);

  auto counter = std::make_shared<Counter>();
  // Without a history or an event there is nothing to close or announce, so no scope comes back,
  // yet the object is still marked.
  EXPECT_EQ(HistoryExtensions::BeginDirtyChange(*counter, u"Value", 0, [](int) {}), nullptr);
  EXPECT_TRUE(counter->modified);
}

TEST_F(HistoryExtensionsTest, DirtyChangeGroupWithAnOldValueWritesThePropertyBack) {
  page->SetTitle(u"Kept");
  {
    auto group = Using(HistoryExtensions::BeginDirtyChangeGroup(*page, u"Title", Value(u"Kept")));
    page->SetTitle(u"Lost");
  }
  history->Undo();
  EXPECT_EQ(page->Title(), u"Kept");
}

TEST_F(HistoryExtensionsTest, RecordingAnObjectWithoutSharedOwnershipIsRefusedBeforeAnyEffect) {
  // Lives on the stack with no shared_ptr owning it, so the history cannot share ownership of it.
  // The refusal has to come before the title is stored.
  Page local;
  local.history = history;
  auto group = Using(history->BeginGroup());
  EXPECT_THROW(local.SetTitle(u"x"), ArgumentException);
  EXPECT_EQ(local.Title(), u"");
  EXPECT_FALSE(local.IsModified());
}

TEST(EditContext, EndEditCommitsOrRevertsAndDropsTheManager) {
  auto page = std::make_shared<Page>();
  for (const bool rollback : {false, true}) {
    // Set before this pass's manager is attached, so "start" is the state a rollback returns to.
    page->SetTitle(u"start");
    EditContext edit;
    edit.MarkEditing();
    auto manager = edit.GetHistoryManager();
    page->history = manager;
    {
      auto group = Using(manager->BeginGroup());
      page->SetTitle(u"edited");
    }
    edit.EndEdit(rollback);
    EXPECT_EQ(page->Title(), rollback ? u"start" : u"edited") << rollback;
    EXPECT_FALSE(edit.IsEditing());
    // The local pointer still holds the old manager, so a new one cannot be mistaken for it by
    // reusing its address.
    EXPECT_NE(edit.GetHistoryManager(), manager);
  }
}

TEST(EditContext, EndEditDoesNothingInsideAnEditScopeAndRevertsAnOpenGroup) {
  auto page = std::make_shared<Page>();
  EditContext edit;
  auto manager = edit.GetHistoryManager();
  page->history = manager;
  {
    auto scope = Using(edit.BeginEdit());
    EXPECT_TRUE(edit.IsEditing());
    manager->BeginGroup();  // left open
    page->SetTitle(u"edited");
    // Has no effect while the scope from BeginEdit is alive: the context stays in editing and the
    // title stays "edited".
    edit.EndEdit();
    EXPECT_TRUE(edit.IsEditing());
    EXPECT_EQ(page->Title(), u"edited");
  }
  // The scope has ended but the manager's group is still open; cancelling takes back its change as
  // well.
  edit.CancelEdit();
  EXPECT_EQ(page->Title(), u"");
  EXPECT_FALSE(edit.IsEditing());
}

TEST(EditContext, EndEditWithGroupsLeftOpenRevertsEverythingSinceTheEditBegan) {
  auto page = std::make_shared<Page>();
  page->SetTitle(u"start");  // before the edit: no history
  EditContext edit;
  const auto manager = edit.GetHistoryManager();
  page->history = manager;
  {
    auto group = Using(manager->BeginGroup(u"closed"));
    page->SetTitle(u"first");
    page->SetRank(3);
  }
  const auto outer = manager->BeginGroup(u"outer");  // left open
  page->SetTitle(u"second");
  {
    auto inner = Using(manager->BeginGroup(u"inner"));  // closes into the open one
    page->SetRank(5);
  }
  const auto innermost = manager->BeginGroup(u"innermost");  // left open
  page->SetSlug(u"/elsewhere");

  // Two groups are still open, so this reverts although no rollback was asked for. Title goes from
  // "second" over "first" to "start" and Rank from 5 over 3 to 0, including the group that was
  // closed properly. Nothing is left to undo or redo.
  edit.EndEdit();
  EXPECT_EQ(page->Title(), u"start");
  EXPECT_EQ(page->Slug(), u"/start");
  EXPECT_EQ(page->Rank(), 0);
  EXPECT_FALSE(manager->IsGroupOpen());
  EXPECT_FALSE(manager->CanUndo());
  EXPECT_FALSE(manager->CanRedo());
  EXPECT_FALSE(edit.IsEditing());
}

TEST(EditContexts, RunRevertsThePreviousUseAndClosesTheScopeOnError) {
  auto page = std::make_shared<Page>();
  EditContext edit;
  // The context stays in editing after the run, which lets the next run revert this command's
  // change.
  EditContexts::Run(edit, [&] {
    page->history = edit.GetHistoryManager();
    auto group = Using(EditContexts::BeginGroup(u"First", edit.GetHistoryManager().get(), nullptr));
    page->SetTitle(u"first");
  });
  EXPECT_TRUE(edit.IsEditing());
  EXPECT_EQ(page->Title(), u"first");

  // The exception reaches the caller, and the edit scope is closed on the way out.
  EXPECT_THROW(EditContexts::Run(edit, [] { throw std::runtime_error("command failed"); }),
               std::runtime_error);
  EXPECT_EQ(page->Title(), u"");  // reverted before the second command ran
  EXPECT_FALSE(edit.IsInEditScope());

  struct Command : IExecutable {
    int runs = 0;
    void Execute() override { ++runs; }
  } command;
  EditContexts::Run(edit, &command);
  // A null command is accepted and runs nothing.
  EditContexts::Run(edit, nullptr);
  EXPECT_EQ(command.runs, 1);
  EXPECT_EQ(EditContexts::BeginGroup(u"x", nullptr, &edit), nullptr);
  EXPECT_FALSE(edit.IsEditing());
}

}  // namespace Calvaron::Framework::ComponentModel::ExtensionTesting
