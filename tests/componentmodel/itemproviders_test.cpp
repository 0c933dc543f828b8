/*
 * Exercises labelled items, item providers, predicates, text aspects, data holders, commands and
 * activation states. The tests share no objects, so they can run in any order. Callbacks capture
 * locals by reference: a test changes a flag or reads a counter between calls to see when a
 * callback runs and with what value. List notifications are checked as text lines collected by
 * Recorder from listtesting.h.
 */
#include <calvaron/componentmodel/commands.h>
#include <calvaron/componentmodel/itemproviders.h>

#include <gtest/gtest.h>

#include "listtesting.h"

#include <memory>
#include <string>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;
using namespace Calvaron::Framework::ComponentModel::Testing;

TEST(ItemInfo, TextEqualityAndConversion) {
  ItemInfo<int> labelled(u"Large", 3);
  ItemInfo<int> unlabelled(u"", 7);
  EXPECT_EQ(labelled.ToString(), u"Large");
  EXPECT_EQ(unlabelled.ToString(), u"7");
  EXPECT_EQ(ItemInfo<RowPtr>().ToString(), u"");
  EXPECT_TRUE(labelled.Equals(3));
  // The cast selects the Object overload; the items decide, so the labels "Large" and "other" do
  // not matter.
  EXPECT_TRUE(labelled.Equals(static_cast<const Object&>(ItemInfo<int>(u"other", 3))));
  EXPECT_FALSE(labelled.Equals(static_cast<const Object&>(unlabelled)));
  const int converted = labelled;
  EXPECT_EQ(converted, 3);

  auto list = std::make_shared<ItemInfoList<int>>();
  Recorder recorder(*list);
  list->Add(u"Small", 1);
  list->Add(u"Large", 3);
  // The lines end after the index because the items are not Row pointers and carry no name to
  // append.
  EXPECT_EQ(recorder.Take(), (Lines{"Added 0", "Added 1"}));
  EXPECT_EQ(list->ByItem(3)->Text, u"Large");
  EXPECT_EQ(list->ByItem(9), nullptr);
  // A newly made entry with an empty label is still found at index 1, so the search compares
  // items, not pointers or labels.
  EXPECT_EQ(list->IndexOf(std::make_shared<ItemInfo<int>>(u"", 3)), 1);
}

TEST(ItemProviders, GetterStaticAndUntyped) {
  ItemGetterProvider<int> getter;
  EXPECT_EQ(getter.TypedItem(), 0);
  int current = 4;
  getter.Getter = [&current] { return current; };
  // The getter runs on reading: the captured variable moves from 4 to 5 after assignment, and 5 is
  // returned.
  current = 5;
  EXPECT_EQ(getter.TypedItem(), 5);
  ItemStaticProvider<std::u16string> fixed(u"a");
  fixed.SetItem(u"b");
  const IItemProvider& untyped = fixed;
  EXPECT_EQ(untyped.Item().As<std::u16string>(), u"b");
}

TEST(Predicators, DelegateAndType) {
  DelegatePredicator<int> all;
  EXPECT_TRUE(all.Accept(1));
  DelegatePredicator<int> even([](const int& v) { return v % 2 == 0; });
  EXPECT_FALSE(even.Accept(3));

  const Type& rowType = TypeOf<Row>();
  TypePredicator rows(&rowType);
  TypePredicator notRows(&rowType, false);
  const Value row(MakeRow(u"r"));
  const Value text(std::u16string(u"t"));
  struct Case {
    const TypePredicator& predicator;
    Value value;
    bool expected;
  };
  // An empty Value has no type to match, so the plain predicate rejects it and the inverted one
  // accepts it.
  const Case cases[] = {{rows, row, true},    {rows, text, false},    {rows, Value(), false},
                        {notRows, row, false}, {notRows, text, true}, {notRows, Value(), true}};
  for (const auto& c : cases) EXPECT_EQ(c.predicator.Accept(c.value), c.expected);
}

TEST(ItemAspect, GetterOrEmptyText) {
  ItemAspect<int> none;
  EXPECT_EQ(none.GetValue(3), u"");
  ItemAspect<int> square(u"Square", [](const int& v) { return ToText(v * v); });
  EXPECT_EQ(square.GetValue(3), u"9");
  Pair<std::u16string, int> pair(u"k", 1);
  pair.SetValue(2);
  EXPECT_EQ(pair.Value(), 2);
  EXPECT_EQ(pair.Key(), u"k");
}

namespace {

struct Closable : IDisposable {
  int disposed = 0;
  void Dispose() override { ++disposed; }
};

}  // namespace

TEST(DataResource, DisposeClearAndForceClear) {
  auto data = std::make_shared<Closable>();
  StaticDataResource<std::shared_ptr<Closable>> resource(data, /*shouldDispose=*/false);
  resource.Dispose();
  EXPECT_EQ(data->disposed, 0);
  resource.Clear();
  EXPECT_EQ(data->disposed, 0);
  EXPECT_EQ(resource.Data(), nullptr);
  // Clear emptied the holder without disposing. The data goes back in so that ForceClear has
  // something to dispose, which it does despite shouldDispose being false.
  resource.SetData(data);
  resource.ForceClear();
  EXPECT_EQ(data->disposed, 1);
  EXPECT_EQ(resource.Data(), nullptr);

  // Without the flag the holder disposes its data. The same Closable is reused, so its count goes
  // from 1 to 2.
  StaticDataResource<std::shared_ptr<Closable>> owning(data);
  owning.Dispose();
  EXPECT_EQ(data->disposed, 2);

  std::vector<int> released;
  // The action receives the held 7 before Clear resets the data to 0.
  ActionDataResource<int> action(7, [&released](const int& v) { released.push_back(v); });
  action.Clear();
  EXPECT_EQ(released, std::vector<int>{7});
  EXPECT_EQ(action.Data(), 0);
  WebResponseResource empty(nullptr);
  empty.Dispose();
  EXPECT_EQ(empty.Data(), nullptr);
}

TEST(ActionCommand, CanExecuteAndExecute) {
  bool allowed = true;
  std::vector<int> runs;
  ActionCommand command([&runs](const Value& p) { runs.push_back(p.As<int>()); },
                        [&allowed](const Value&) { return allowed; });
  int changes = 0;
  command.CanExecuteChanged += [&changes](Object*, EventArgs&) { ++changes; };
  // Enabled starts false, so the first CanExecute that yields true already counts as a change.
  EXPECT_FALSE(command.Enabled());
  EXPECT_TRUE(command.CanExecute(Value()));
  EXPECT_TRUE(command.CanExecute(Value()));
  allowed = false;
  EXPECT_FALSE(command.CanExecute(Value()));
  EXPECT_EQ(changes, 2);  // false→true, then true→false; the repeat raised nothing
  EXPECT_FALSE(command.HasExecuted());
  // Execute does not ask the predicate: allowed is still false, yet the action runs with 4.
  command.Execute(Value(4));
  EXPECT_TRUE(command.HasExecuted());
  EXPECT_EQ(runs, std::vector<int>{4});
  ActionCommand empty;
  empty.Execute(Value());
  EXPECT_FALSE(empty.HasExecuted());
  EXPECT_TRUE(empty.CanExecute(Value()));
  int plain = 0;
  // The explicit std::function<void()> picks the constructor for actions without a parameter;
  // Value(1) is dropped.
  ActionCommand ignoring(std::function<void()>([&plain] { ++plain; }));
  ignoring.Execute(Value(1));
  EXPECT_EQ(plain, 1);
}

namespace {

// The two flags set what the next activation or deactivation reports, and the counter shows
// whether the state called the panel at all.
class Panel : public IActivatable {
 public:
  bool activateWorks = false;
  bool deactivateWorks = true;
  int activations = 0;
  bool DoActivate() override {
    ++activations;
    return activateWorks;
  }
  bool DoDeActivate() override { return deactivateWorks; }
  ActivationState& EnableState() override { return state_; }

 private:
  ActivationState state_{this};
};

}  // namespace

TEST(ActivationState, EnableActivateAndRetry) {
  Panel panel;
  ActivationState& state = panel.EnableState();
  EXPECT_FALSE(state.Enable());  // activation fails: enabled but inactive
  EXPECT_TRUE(state.Enabled());
  EXPECT_FALSE(state.IsActive());
  panel.activateWorks = true;
  EXPECT_TRUE(state.ReapplyEnabled());
  EXPECT_TRUE(state.IsActive());
  EXPECT_TRUE(state.Activate());  // already active: no new call
  // Two calls: the failed Enable and the successful ReapplyEnabled.
  EXPECT_EQ(panel.activations, 2);
  // The state is still enabled, so there is no disabling to repeat and the panel stays active.
  EXPECT_FALSE(state.ReapplyDisabled());
  panel.deactivateWorks = false;
  // A failed deactivation leaves the panel active, but the disabled wish is kept, which lets
  // ReapplyDisabled finish the job later.
  EXPECT_FALSE(state.Disable());
  EXPECT_TRUE(state.IsActive());
  panel.deactivateWorks = true;
  EXPECT_TRUE(state.ReapplyDisabled());
  EXPECT_FALSE(state.IsActive());
  // With no target, activation fails, while deactivation succeeds because nothing is active.
  ActivationState orphan;
  EXPECT_FALSE(orphan.Activate());
  EXPECT_TRUE(orphan.Deactivate());
}
