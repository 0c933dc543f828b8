#include <calvaron/componentmodel/bindinglistviews.h>
#include <calvaron/componentmodel/itemlist.h>
#include <calvaron/foundation/dispatcher.h>

#include <gtest/gtest.h>

#include "listtesting.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;
using namespace Calvaron::Framework::ComponentModel::Testing;

namespace {

using Texts = BindingList<std::u16string>;

std::shared_ptr<Texts> MakeTexts(std::initializer_list<const char16_t*> items) {
  auto list = std::make_shared<Texts>();
  for (const auto* item : items) list->Add(item);
  return list;
}

// Records notifications as "Added 3 x" (kind, positions, carried text) with the sender.
class Log {
 public:
  explicit Log(IBindingList& list)
      : token_(list.ListChanged.SubscribeScoped([this, &list](Object* sender, ListChangedEventArgs& e) {
          std::string line = KindName(e.ListChangedType());
          if (e.ListChangedType() != ListChangedType::Reset) line += ' ' + std::to_string(e.NewIndex());
          if (e.OldIndex() != -1) line += '<' + std::to_string(e.OldIndex());
          if (auto* provider = dynamic_cast<IItemProvider*>(&e)) {
            if (auto text = provider->Item().TryAs<std::u16string>()) line += ' ' + ToUtf8(*text);
          }
          if (sender != dynamic_cast<Object*>(&list)) line += " (foreign sender)";
          lines.push_back(line);
          threads.push_back(std::this_thread::get_id());
        })) {}

  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;

 private:
  ScopedSubscription token_;
};

std::vector<std::u16string> Contents(const IList& list) {
  std::vector<std::u16string> items;
  for (const Value& v : list) items.push_back(v.As<std::u16string>());
  return items;
}

}  // namespace

TEST(BindingListProxy, WithoutInnerListIsEmptyAndImmutable) {
  auto proxy = std::make_shared<BindingListProxy>();
  auto other = std::make_shared<BindingListProxy>();
  EXPECT_TRUE(proxy->HasNoList());
  EXPECT_EQ(proxy->Count(), 0);
  EXPECT_FALSE(proxy->AllowNew());
  EXPECT_FALSE(proxy->AllowEdit());
  EXPECT_FALSE(proxy->AllowRemove());
  EXPECT_FALSE(proxy->SupportsSorting());
  EXPECT_TRUE(proxy->IsReadOnly());
  EXPECT_THROW(proxy->GetValue(0), ArgumentOutOfRangeException);
  // Writes used to land in one stand-in list shared by every proxy on every thread.
  EXPECT_THROW(proxy->AddValue(Value(std::u16string(u"x"))), NotSupportedException);
  EXPECT_THROW(proxy->AddNewValue(), NotSupportedException);
  EXPECT_THROW(proxy->Clear(), NotSupportedException);
  EXPECT_EQ(other->Count(), 0);
  EXPECT_FALSE(other->ContainsValue(Value(std::u16string(u"x"))));
  EXPECT_TRUE(Contents(*proxy).empty());
}

TEST(BindingListProxy, ForwardsAndAnnouncesInnerListChanges) {
  auto proxy = std::make_shared<BindingListProxy>();
  Log log(*proxy);
  auto first = MakeTexts({u"a", u"b"});
  proxy->SetInnerList(first);
  proxy->SetInnerList(first);  // the same list: nothing
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Reset"}));
  EXPECT_EQ(proxy->Count(), 2);
  proxy->AddValue(Value(std::u16string(u"c")));
  first->RemoveAt(0);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Added 2 c", "Deleted 0 a"}));
  EXPECT_EQ(Contents(*proxy), (std::vector<std::u16string>{u"b", u"c"}));

  auto second = MakeTexts({u"z"});
  proxy->SetInnerList(second);
  first->Add(u"gone");  // no longer forwarded
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Reset"}));
  proxy->SetInnerList(nullptr);
  EXPECT_TRUE(proxy->HasNoList());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Reset"}));
}

TEST(ItemViewBindingList, UnderlyingListIsTheTypedInnerList) {
  auto rows = std::make_shared<ItemList<RowPtr>>();
  auto view = std::make_shared<ItemViewBindingList<RowPtr>>(rows);
  EXPECT_EQ(view->UnderlyingList(), rows);
  view->SetInnerList(MakeTexts({u"x"}));
  EXPECT_EQ(view->UnderlyingList(), nullptr);  // another kind of list
  EXPECT_FALSE(view->HasNoList());
  view->SetUnderlyingList(rows);
  EXPECT_EQ(view->InnerList(), rows);
}

TEST(CompositeBindingList, PositionsRunThroughTheMembers) {
  auto a = MakeTexts({u"a0", u"a1"});
  auto b = MakeTexts({u"b0", u"b1", u"b2"});
  auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{a, b});
  EXPECT_EQ(all->Count(), 5);
  EXPECT_EQ(all->GetValue(3).As<std::u16string>(), u"b1");
  EXPECT_EQ(all->IndexOfValue(Value(std::u16string(u"b1"))), 3);
  EXPECT_EQ(all->IndexOfValue(Value(std::u16string(u"zz"))), -1);
  EXPECT_TRUE(all->ContainsValue(Value(std::u16string(u"a1"))));
  std::vector<Value> copy(6);
  all->CopyTo(copy, 1);
  EXPECT_EQ(copy[1].As<std::u16string>(), u"a0");
  EXPECT_EQ(copy[5].As<std::u16string>(), u"b2");
  EXPECT_EQ(Contents(*all), (std::vector<std::u16string>{u"a0", u"a1", u"b0", u"b1", u"b2"}));
  for (int bad : {-1, 5, 99}) {
    EXPECT_THROW(all->GetValue(bad), ArgumentOutOfRangeException) << bad;
    EXPECT_THROW(all->SetValue(bad, Value(std::u16string(u"x"))), ArgumentOutOfRangeException);
    EXPECT_THROW(all->RemoveAt(bad), ArgumentOutOfRangeException) << bad;
  }
  EXPECT_THROW(all->InsertValue(6, Value(std::u16string(u"x"))), ArgumentOutOfRangeException);
  EXPECT_EQ(all->Count(), 5);

  all->SetValue(2, Value(std::u16string(u"B0")));
  all->InsertValue(2, Value(std::u16string(u"b-")));  // the boundary belongs to the second
  all->InsertValue(all->Count(), Value(std::u16string(u"end")));  // appends to the last
  all->RemoveAt(0);
  all->RemoveValue(Value(std::u16string(u"b2")));
  EXPECT_EQ(Contents(*a), (std::vector<std::u16string>{u"a1"}));
  EXPECT_EQ(Contents(*b), (std::vector<std::u16string>{u"b-", u"B0", u"b1", u"end"}));

  EXPECT_FALSE(all->AllowNew());
  EXPECT_THROW(all->AddValue(Value(std::u16string(u"x"))), NotImplementedException);
  EXPECT_THROW(all->AddNewValue(), NotImplementedException);
  all->Clear();
  EXPECT_EQ(all->Count(), 0);
  EXPECT_THROW(CompositeBindingList().InsertValue(0, Value(std::u16string(u"x"))),
               ArgumentOutOfRangeException);
  EXPECT_THROW(CompositeBindingList(CompositeBindingList::ListVector{a, nullptr}),
               ArgumentNullException);
}

TEST(CompositeBindingList, NotificationsCarryCompositePositions) {
  auto a = MakeTexts({u"a0", u"a1"});
  auto b = MakeTexts({u"b0"});
  auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{a, b});
  Log log(*all);
  b->Add(u"b1");
  b->RemoveAt(0);
  a->Add(u"a2");
  a->Set(0, u"A0");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Added 3 b1", "Deleted 2 b0", "Added 2 a2",
                                                  "Changed 0 A0"}));
  all->SetLists({a, b});  // equal members: nothing
  EXPECT_TRUE(log.Take().empty());
  all->SetLists({b, a, b});  // b twice: no single position names its changes
  b->Add(u"x");
  a->Add(u"y");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Reset", "Reset", "Added 5 y"}));
  all->SetLists({});
  a->Add(u"z");
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Reset"}));
  EXPECT_TRUE(all->HasNoList());
}

TEST(CompositeBindingList, QueuedDeliveryOnTheOwnerThread) {
  auto owner = std::make_shared<Dispatcher>();  // this thread
  auto a = MakeTexts({u"a0"});
  auto b = MakeTexts({u"b0", u"b1"});
  auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{a, b});
  all->SynchronizeContext = owner;
  Log log(*all);
  std::thread worker([&] {
    b->RemoveAt(1);  // the removed item must survive the queue
    b->Add(u"b2");
  });
  worker.join();
  EXPECT_TRUE(log.lines.empty());
  a->Add(u"a1");  // on the owner thread: after the queued ones, never before
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Deleted 2 b1", "Added 2 b2", "Added 1 a1"}));
  owner->ProcessPending();
  EXPECT_TRUE(log.lines.empty());
  for (const auto& id : log.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(CompositeBindingList, QueuedDeliveryStopsWhenTheListIsGone) {
  auto owner = std::make_shared<Dispatcher>();
  auto b = MakeTexts({u"b0"});
  int calls = 0;
  {
    auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{b});
    all->SynchronizeContext = owner;
    all->ListChanged += [&calls](Object*, ListChangedEventArgs&) { ++calls; };
    std::thread worker([&] { b->Add(u"b1"); });
    worker.join();
  }
  EXPECT_EQ(owner->ProcessPending(), 1);
  EXPECT_EQ(calls, 0);
}

TEST(CompositeBindingList, WaitingDeliveryRunsOnTheOwnerThread) {
  DispatcherThread owner;
  auto a = MakeTexts({u"a0"});
  auto b = MakeTexts({});
  auto all = std::make_shared<CompositeBindingList>(CompositeBindingList::ListVector{a, b});
  all->SynchronizeContext = owner.GetDispatcher();
  all->InvokeSynchronously = true;
  b->Add(u"silent");  // no handlers: nothing crosses
  Log log(*all);
  b->Add(u"b1");
  a->RemoveAt(0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Added 2 b1", "Deleted 0 a0"}));
  for (const auto& id : log.threads) EXPECT_EQ(id, owner.ThreadId());
}

TEST(BindingListProxy, QueuedDeliveryKeepsTypedItems) {
  auto owner = std::make_shared<Dispatcher>();
  auto rows = std::make_shared<ItemList<RowPtr>>();
  rows->Add(MakeRow(u"r0"));
  auto view = std::make_shared<ItemViewBindingList<RowPtr>>(rows);
  view->SynchronizeContext = owner;
  std::vector<std::string> names;
  view->ListChanged += [&names](Object*, ListChangedEventArgs& e) {
    auto* typed = dynamic_cast<ItemListChangedEventArgs<RowPtr>*>(&e);
    names.push_back(typed != nullptr ? ToUtf8(typed->TypedItem()->Name()) : "?");
  };
  std::thread worker([&] { rows->RemoveAt(0); });
  worker.join();
  EXPECT_EQ(owner->ProcessPending(), 1);
  EXPECT_EQ(names, std::vector<std::string>{"r0"});
}
