/*
 * Checks what domain items announce when their properties change and when they count as modified.
 * Setters on the sample items go through SetProperty, whose events a Recorder turns into short
 * strings, so a test can compare the whole sequence at once. The Note tests based on the fixture
 * run twice, with and without an open history group, and expect the same events. The remaining
 * tests bind an entity to a saving service and inspect the attributes registered for its type.
 */
#include <calvaron/history/historymanager.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/objectmodel/domainitembase.h>
#include <calvaron/objectmodel/entityservice.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Calvaron::ObjectModel::DomainItemTests {

using Framework::Object;
using Framework::ToUtf8;
using Framework::TypeOf;
using Framework::Using;
using Framework::ComponentModel::HistoryManager;
using Framework::ComponentModel::PropertyChangedEventArgs;

// A domain item with two properties and an optional history.
class Note : public DomainItemBase, public Framework::IHistoryTrackable {
 public:
  const std::u16string& Title() const { return title_; }
  // SetProperty compares the new value with the field, stores it and raises the events; an equal
  // value raises nothing. The name must match the one registered below.
  void SetTitle(std::u16string value) { SetProperty(u"Title", title_, std::move(value)); }
  int Rank() const { return rank_; }
  void SetRank(int value) { SetProperty(u"Rank", rank_, value); }

  bool IsLoading() const override { return loading; }
  // Gives an empty pointer when no history was set or it has been destroyed; the item then works
  // without recording.
  std::shared_ptr<HistoryManager> GetHistoryManager() const override { return history.lock(); }

  bool loading = false;
  std::weak_ptr<HistoryManager> history;  // held by the fixture: actions hold the item
  int modifiedHookCalls = 0;

 protected:
  void OnModifiedChanged() override { ++modifiedHookCalls; }

 private:
  std::u16string title_;
  int rank_ = 0;
};

CALVARON_TYPE(Note, u"Calvaron.Tests.ObjectModel.Note") {
  type.Base<DomainItemBase>()
      .Interfaces<Framework::IHistoryTrackable>()
      .Property(u"Title", &Note::Title, &Note::SetTitle)
      .Property(u"Rank", &Note::Rank, &Note::SetRank);
}

// Every notification of an item, in order: "P:name" for PropertyChanged, "C:type" for
// Changed, "B:name" and "E" for the update scope.
struct Recorder {
  std::vector<std::string> seen;
  // The handlers hold a plain pointer to this recorder and are not detached, so no event may be
  // raised once it is gone.
  void Attach(DomainItemBase& item) {
    item.PropertyChanged += [this](Object*, PropertyChangedEventArgs& e) {
      seen.push_back("P:" + ToUtf8(e.PropertyName()));
    };
    item.Changed += [this](Object*, DomainItemChangedEventArgs& e) {
      seen.push_back("C:" + ToUtf8(e.ChangeType()));
    };
    item.BeginUpdating +=
        [this](Object*, BeginUpdatingEventArgs& e) { seen.push_back("B:" + ToUtf8(e.Name())); };
    item.EndUpdated += [this](Object*, EndUpdatedEventArgs&) { seen.push_back("E"); };
  }
};

using Seen = std::vector<std::string>;

class DomainItemBaseTest : public ::testing::TestWithParam<bool> {
 protected:
  // The history is linked before its group opens, so every change a test makes falls inside the
  // group. The recorder is attached last and misses anything raised during setup.
  void SetUp() override {
    note = std::make_shared<Note>();
    if (GetParam()) {
      history = std::make_shared<HistoryManager>();
      note->history = history;
      group = history->BeginGroup(u"edit");
    }
    recorder.Attach(*note);
  }
  void TearDown() override {
    // Still set unless the test has closed the group itself.
    if (group != nullptr) group->Dispose();
  }

  std::shared_ptr<HistoryManager> history;
  std::shared_ptr<Note> note;
  std::shared_ptr<Framework::HistoryActionGroup> group;
  Recorder recorder;
};

// The order is the same with and without a history recording the change.
TEST_P(DomainItemBaseTest, FirstChangeMarksModifiedInDocumentedOrder) {
  note->SetTitle(u"Plan");
  // Marking the item happens between the two Title events, so the IsModified pair is nested inside
  // them. Once the item is modified, a change gives the Title pair alone.
  EXPECT_EQ(recorder.seen, (Seen{"P:Title", "P:IsModified", "C:IsModified", "C:Title"}));
  EXPECT_TRUE(note->IsModified());
  EXPECT_EQ(note->modifiedHookCalls, 1);

  recorder.seen.clear();
  note->SetTitle(u"Plan B");
  note->SetTitle(u"Plan B");  // equal: nothing
  EXPECT_EQ(recorder.seen, (Seen{"P:Title", "C:Title"}));

  if (GetParam()) {
    // Closing the group turns its changes into one undo step, so a single Undo goes from "Plan B"
    // past "Plan" to the empty title. The pointer is then cleared to keep TearDown from disposing
    // the group again.
    group->Dispose();
    group = nullptr;
    ASSERT_TRUE(history->CanUndo());
    history->Undo();
    EXPECT_EQ(note->Title(), u"");
    EXPECT_TRUE(history->CanRedo());
  }
}

TEST_P(DomainItemBaseTest, SettingIsModifiedAnnouncesOnlyRealChanges) {
  // The flag is already false, so nothing is announced.
  note->SetIsModified(false);
  EXPECT_TRUE(recorder.seen.empty());
  note->SetIsModified(true);
  note->SetIsModified(false);
  EXPECT_EQ(recorder.seen, (Seen{"P:IsModified", "C:IsModified", "P:IsModified", "C:IsModified"}));
  EXPECT_FALSE(note->IsModified());
  EXPECT_EQ(note->modifiedHookCalls, 2);
}

TEST_P(DomainItemBaseTest, UpdateScopeCollapsesChangedIntoOne) {
  // Marks the item beforehand, so that no IsModified events mix with those of the batch.
  note->SetIsModified(true);
  recorder.seen.clear();
  {
    // The named locals keep both scopes open to the closing brace, where the inner one ends first.
    // The nested Begin and its end raise nothing; the outer end raises one Changed, whose type is
    // empty because it covers several properties, and then EndUpdated.
    auto outer = Using(note->Updater()->Begin(u"batch"));
    auto inner = Using(note->Updater()->Begin(u"inner"));
    EXPECT_TRUE(note->IsUpdating());
    note->SetTitle(u"a");
    note->SetRank(2);
    note->SetTitle(u"b");
  }
  EXPECT_FALSE(note->IsUpdating());
  EXPECT_EQ(recorder.seen, (Seen{"B:batch", "P:Title", "P:Rank", "P:Title", "C:", "E"}));
  EXPECT_EQ(note->Updater()->UpdateName, u"inner");  // kept, not cleared

  recorder.seen.clear();
  { auto empty = Using(note->Updater()->Begin(u"nothing")); }
  // Without a change inside the scope there is no Changed event, but the begin and end are still
  // reported.
  EXPECT_EQ(recorder.seen, (Seen{"B:nothing", "E"}));
}

TEST_P(DomainItemBaseTest, SuspendedChangesDoNotMarkAndQueuedOnesDoWhenDelivered) {
  {
    // Suspending drops the notification for good, and since marking depends on it, the item stays
    // unmodified although the title is stored.
    auto suspended = Using(note->PropertySuspender()->Begin());
    note->SetTitle(u"quiet");
  }
  EXPECT_EQ(note->Title(), u"quiet");
  EXPECT_FALSE(note->IsModified());
  EXPECT_TRUE(recorder.seen.empty());

  {
    // Queuing delays the notification: the rank is stored at once, while the events and the
    // modified mark come when the scope ends, in the usual order.
    auto queued = Using(note->PropertyUpdater()->Begin());
    note->SetRank(1);
    EXPECT_FALSE(note->IsModified());
  }
  EXPECT_TRUE(note->IsModified());
  EXPECT_EQ(recorder.seen, (Seen{"P:Rank", "P:IsModified", "C:IsModified", "C:Rank"}));
}

TEST_P(DomainItemBaseTest, LoadingItemChangesWithoutBecomingModified) {
  // Loading prevents the mark but not the events, so listeners still learn of values being read
  // in.
  note->loading = true;
  note->SetTitle(u"read from disk");
  EXPECT_FALSE(note->IsModified());
  EXPECT_EQ(recorder.seen, (Seen{"P:Title", "C:Title"}));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutHistory, DomainItemBaseTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           // Gives the two runs readable name endings in place of numbers.
                           return param.param ? "History" : "Plain";
                         });

TEST(DomainItemBase, UpdaterOutlivingItemIsHarmless) {
  std::shared_ptr<DomainItemBase::NamedTransactor> updater;
  std::shared_ptr<Framework::IDisposable> scope;
  {
    auto note = std::make_shared<Note>();
    updater = note->Updater();
    // The scope is left open on purpose and outlives the item, which is destroyed at the closing
    // brace. Disposing it later must still end the transaction without reaching for the item.
    scope = updater->Begin(u"left open");
  }
  scope->Dispose();  // the item is gone: nothing to notify
  EXPECT_FALSE(updater->IsActive());
}

// ---- ServiceEntityBase ---------------------------------------------------------------

class Invoice : public ServiceEntityBase {
 public:
  int Total() const { return total_; }
  void SetTotal(int value) { SetProperty(u"Total", total_, value); }

 private:
  int total_ = 0;
};

CALVARON_TYPE(Invoice, u"Calvaron.Tests.ObjectModel.Invoice") {
  type.Base<ServiceEntityBase>().Property(u"Total", &Invoice::Total, &Invoice::SetTotal);
}

class InvoiceService : public EntityServiceBase<Invoice> {
 public:
  void Save(const std::shared_ptr<Invoice>& invoice) override {
    saved.push_back(invoice);
    // Clears the mark, so that a later change can be seen to set it again.
    invoice->SetIsModified(false);
  }
  std::vector<std::shared_ptr<Invoice>> saved;
};

TEST(ServiceEntityBase, BecomesModifiedOnlyWhileBound) {
  auto invoice = std::make_shared<Invoice>();
  // Without a service the new total is stored but does not mark the invoice.
  invoice->SetTotal(10);
  EXPECT_FALSE(invoice->IsModified());
  invoice->Save();  // unbound: nothing

  auto service = std::make_shared<InvoiceService>();
  // SaveWith both binds the service and saves once, hence one entry in the list. The later plain
  // Save reuses that binding and adds the second.
  invoice->SaveWith(service);
  // The cast brings both pointers to the same interface type, since the service object and its
  // interface part may lie at different addresses.
  EXPECT_EQ(invoice->Service().get(), static_cast<IEntityService<>*>(service.get()));
  ASSERT_EQ(service->saved.size(), 1U);
  EXPECT_EQ(service->saved[0], invoice);

  invoice->SetTotal(20);
  EXPECT_TRUE(invoice->IsModified());
  invoice->Save();
  EXPECT_EQ(service->saved.size(), 2U);
  EXPECT_FALSE(invoice->IsModified());

  EXPECT_THROW(invoice->SaveWith(nullptr), Framework::ArgumentNullException);
  service->saved.clear();  // the invoice holds its service: break the test's cycle
}

TEST(EntityServiceBase, UntypedFormsCheckTheEntity) {
  auto service = std::make_shared<InvoiceService>();
  // The untyped interface accepts any object, so the service has to check at run time that it is
  // an Invoice. A Note fails the cast, and null is refused separately.
  IEntityService<>& untyped = *service;
  EXPECT_THROW(untyped.RegisterObject(std::make_shared<Note>()), Framework::InvalidCastException);
  EXPECT_THROW(untyped.SaveObject(nullptr), Framework::ArgumentNullException);
  auto invoice = std::make_shared<Invoice>();
  untyped.RegisterObject(invoice);
  EXPECT_NE(invoice->Service(), nullptr);
}

// ---- PropertyPersistentManager -------------------------------------------------------

class Bare : public Object {};
CALVARON_TYPE(Bare, u"Calvaron.Tests.ObjectModel.Bare") {}

TEST(PropertyPersistentManager, ListsXmlIgnoredProperties) {
  const auto names = PropertyPersistentManager::GetNonPersistentProperties(TypeOf<Invoice>());
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::u16string>{u"IsModified", u"Service"}));

  const auto manager = DomainItemBase::TypeNonpersistentProperties(TypeOf<Invoice>());
  // Asking again for the same type gives the same manager.
  EXPECT_EQ(manager, DomainItemBase::TypeNonpersistentProperties(TypeOf<Invoice>()));
  EXPECT_FALSE(manager->IsPersistent(u"IsModified"));
  EXPECT_TRUE(manager->IsPersistent(u"Total"));
  EXPECT_TRUE(manager->IsPersistent(u"ismodified"));  // exact comparison

  // A type with nothing to exclude gives no list at all rather than an empty one, and its manager
  // then treats any name as persistent, even one that is not a property.
  EXPECT_FALSE(PropertyPersistentManager::GetNonPersistentProperties(TypeOf<Bare>()).has_value());
  EXPECT_TRUE(PropertyPersistentManager::Generate(TypeOf<Bare>())->IsPersistent(u"Anything"));
}

TEST(DomainItemBase, PlumbingIsHiddenFromPropertyBrowsers) {
  const Framework::Type& type = TypeOf<Invoice>();
  for (std::u16string_view name : {u"IsUpdating", u"IsLoading", u"Service"}) {
    const auto* browsable = type.GetProperty(name).GetAttribute<Framework::BrowsableAttribute>();
    // Stops the test on a missing attribute, since the next line dereferences it.
    ASSERT_NE(browsable, nullptr) << ToUtf8(name);
    EXPECT_FALSE(browsable->Browsable()) << ToUtf8(name);
  }
  // IsModified must carry no such attribute, unlike the three properties above.
  EXPECT_EQ(type.GetProperty(u"IsModified").GetAttribute<Framework::BrowsableAttribute>(), nullptr);
}

}  // namespace Calvaron::ObjectModel::DomainItemTests
