/*
 * Exercises a nesting counter that raises events as its level rises and falls. Entering comes
 * before the level rises from 0 and Leaving after it is back at 0, while Began and Ended follow
 * the single steps up and down. The fixture logs each event together with the level at that
 * moment, so one comparison checks the order of events and of level changes. The last tests
 * subclass the counter and reach its members by name through the type catalogue.
 */
#include <calvaron/componentmodel/transactor.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Calvaron::Framework::ComponentModel {
namespace {

// Records every event of a transactor with the state it was raised in.
class TransactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transactor_->Entering += [this] { Record("Entering"); };
    transactor_->Leaving += [this] { Record("Leaving"); };
    transactor_->Began += [this](Object* sender, EventArgs&) {
      EXPECT_EQ(sender, transactor_.get());
      Record("Began");
    };
    transactor_->Ended += [this](Object* sender, EventArgs&) {
      EXPECT_EQ(sender, transactor_.get());
      Record("Ended");
    };
  }

  // Reads the level while the event is being raised. That is how "Entering 0 idle" shows that
  // Entering precedes the increment, and "Ended 0 idle" that Ended follows the decrement.
  void Record(const char* name) {
    log_.push_back(std::string(name) + " " + std::to_string(transactor_->Level()) +
                   (transactor_->IsActive() ? " active" : " idle"));
  }

  std::shared_ptr<Transactor> transactor_ = std::make_shared<Transactor>();
  std::vector<std::string> log_;
};

TEST_F(TransactorTest, EventsFollowTheNestingInOrder) {
  transactor_->Begin();
  transactor_->Begin();
  transactor_->End();
  transactor_->End();
  transactor_->Enter();
  transactor_->EndIfActive();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Entering 0 idle", "Began 1 active", "Began 2 active", "Ended 1 active",
                      "Ended 0 idle", "Leaving 0 idle",
                      "Entering 0 idle", "Began 1 active", "Ended 0 idle", "Leaving 0 idle"}));
}

TEST_F(TransactorTest, NestedBeginsShareOneScopeObject) {
  const std::shared_ptr<IDisposable> outer = transactor_->Begin();
  const std::shared_ptr<IDisposable> inner = transactor_->Begin();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer, inner);
  // Disposing is one End, not a one-time action: the same object is disposed twice here and each
  // call lowers the level by one, 2 to 1 to 0.
  inner->Dispose();
  EXPECT_EQ(transactor_->Level(), 1);
  EXPECT_EQ(log_.back(), "Ended 1 active");
  outer->Dispose();
  EXPECT_EQ(log_.back(), "Leaving 0 idle");
  // This Begin stays open, so the guard below goes from 1 to 2 and back to 1.
  EXPECT_EQ(transactor_->Begin(), outer) << "the scope object is kept for later scopes";
  {
    auto guard = Using(transactor_->Begin());
  }
  EXPECT_EQ(transactor_->Level(), 1);
}

TEST_F(TransactorTest, UnbalancedEndGoesNegativeUntilRepaired) {
  transactor_->End();
  EXPECT_EQ(transactor_->Level(), -1);
  EXPECT_FALSE(transactor_->IsActive());
  // At -1 the transactor is not active, so this does nothing, whereas End would go on to -2.
  transactor_->EndIfActive();
  EXPECT_EQ(transactor_->Level(), -1);
  transactor_->Begin();
  EXPECT_EQ(transactor_->Level(), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"Ended -1 idle", "Began 0 idle"}))
      << "no Leaving below 0 and no Entering on the way back";

  transactor_->SetLevel(3);
  // Cleared so that the log shows only Reset and LeaveIfIdle. The one Leaving comes from
  // LeaveIfIdle, since the level is 0 again.
  log_.clear();
  transactor_->Reset();
  EXPECT_EQ(transactor_->Level(), 0);
  transactor_->LeaveIfIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"Leaving 0 idle"})) << "Reset raises nothing";
}

TEST_F(TransactorTest, LevelLimitsRaiseBeforeAnyEffect) {
  // SetLevel jumps to the limit without raising events, which keeps the log empty for the last
  // check. A step beyond the int range throws before the level changes or a handler runs.
  transactor_->SetLevel(std::numeric_limits<int>::max());
  EXPECT_THROW(transactor_->Begin(), OverflowException);
  EXPECT_EQ(transactor_->Level(), std::numeric_limits<int>::max());
  transactor_->SetLevel(std::numeric_limits<int>::min());
  EXPECT_THROW(transactor_->End(), OverflowException);
  EXPECT_EQ(transactor_->Level(), std::numeric_limits<int>::min());
  EXPECT_TRUE(log_.empty());
}

TEST(Transactor, ConstructorSubscribesTheGivenCallbacks) {
  int entering = 0;
  int leaving = 0;
  Transactor both([&] { ++entering; }, [&] { ++leaving; });
  // An empty delegate is not subscribed, hence the handler count of 0.
  Transactor leaveOnly(Delegate<>(), [&] { ++leaving; });
  EXPECT_EQ(both.Entering.HandlerCount(), 1);
  EXPECT_EQ(leaveOnly.Entering.HandlerCount(), 0);
  auto scope = both.Begin();
  scope->Dispose();
  leaveOnly.Enter();
  leaveOnly.End();
  EXPECT_EQ(entering, 1);
  EXPECT_EQ(leaving, 2);
}

TEST(Transactor, ScopeObjectOutlivingItsTransactorDoesNothing) {
  std::shared_ptr<IDisposable> scope;
  {
    Transactor transactor;
    scope = transactor.Begin();
  }
  EXPECT_NO_THROW(scope->Dispose());
}

// The public operations reach subclasses through the overridable ones.
class CountingTransactor : public Transactor {
 public:
  std::vector<std::string> calls;

  void OnEntering() override {
    calls.emplace_back("OnEntering");
    Transactor::OnEntering();
  }
  void OnLeaving() override {
    calls.emplace_back("OnLeaving");
    // The base raises Leaving; without this call the handler in the test below would not run.
    Transactor::OnLeaving();
  }

 protected:
  void OnBegan(EventArgs& e) override {
    calls.emplace_back("OnBegan");
    Transactor::OnBegan(e);
  }
  void OnEnded(EventArgs& e) override {
    calls.emplace_back("OnEnded");
    Transactor::OnEnded(e);
  }
};

TEST(Transactor, RaisesThroughTheOverridableOperations) {
  CountingTransactor transactor;
  int leaving = 0;
  transactor.Leaving += [&] { ++leaving; };
  transactor.Begin()->Dispose();
  EXPECT_EQ(transactor.calls,
            (std::vector<std::string>{"OnEntering", "OnBegan", "OnEnded", "OnLeaving"}));
  EXPECT_EQ(leaving, 1);
}

TEST(Transactor, IsDeclaredToTheCatalogue) {
  auto transactor = std::make_shared<Transactor>();
  const Type& type = transactor->GetType();
  EXPECT_EQ(&type, &TypeOf<Transactor>());
  EXPECT_EQ(type.FullName(), u"Calvaron.Framework.ComponentModel.Transactor");
  EXPECT_TRUE(TypeOf<ITransactor>().IsAssignableFrom(type));
  const PropertyDescriptor level = type.GetProperty(u"Level");
  ASSERT_TRUE(level);
  level.SetValue(*transactor, 2);
  EXPECT_EQ(transactor->Level(), 2);

  // Events are reachable by name, so code that knows only the type can subscribe.
  int entered = 0;
  const EventDescriptor entering = type.GetEvent(u"Entering");
  ASSERT_TRUE(entering);
  entering.AddHandler(*transactor, Value(Delegate<>([&] { ++entered; })));
  // The level is 2 from the write above, and Entering is raised only on the way up from 0, so the
  // level has to be put back first.
  transactor->Reset();
  transactor->Begin();
  EXPECT_EQ(entered, 1);
  for (const char16_t* name : {u"Leaving", u"Began", u"Ended"}) EXPECT_TRUE(type.GetEvent(name));
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel
