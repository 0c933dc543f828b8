#include <calvaron/platform/delegate.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Calvaron::Framework {
namespace {

struct CountArgs : EventArgs {
  std::vector<std::string> calls;
};

class Receiver {
 public:
  explicit Receiver(std::string name = "r") : name_(std::move(name)) {}
  virtual ~Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  void OnA(Object* /*sender*/, CountArgs& e) { e.calls.push_back(name_ + ".A"); }
  void OnB(Object* /*sender*/, CountArgs& e) { e.calls.push_back(name_ + ".B"); }
  void OnConst(Object* /*sender*/, const CountArgs& /*e*/) const { ++constCalls; }
  virtual void OnVirtual(Object* /*sender*/, CountArgs& e) { e.calls.push_back(name_ + ".base"); }
  void Tick() { ++ticks; }

  mutable int constCalls = 0;
  int ticks = 0;

 protected:
  std::string name_;
};

class DerivedReceiver : public Receiver {
 public:
  using Receiver::Receiver;
  void OnVirtual(Object* /*sender*/, CountArgs& e) override { e.calls.push_back(name_ + ".derived"); }
};

void FreeA(Object* /*sender*/, CountArgs& e) { e.calls.push_back("FreeA"); }
void FreeB(Object* /*sender*/, CountArgs& e) { e.calls.push_back("FreeB"); }

using Handler = Delegate<CountArgs>;

TEST(Delegate, IdentityFollowsTheBinding) {
  Receiver r1("r1");
  Receiver r2("r2");
  auto shared = std::make_shared<Receiver>("s");
  const Handler lambda([](Object*, CountArgs&) {});
  const Handler lambdaCopy = lambda;  // NOLINT(performance-unnecessary-copy-initialization)
  const Handler sameLooking([](Object*, CountArgs&) {});

  struct Case {
    const char* what;
    Handler a;
    Handler b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"same object and method", Handler(&r1, &Receiver::OnA), Handler(&r1, &Receiver::OnA), true},
      {"other object", Handler(&r1, &Receiver::OnA), Handler(&r2, &Receiver::OnA), false},
      {"other method", Handler(&r1, &Receiver::OnA), Handler(&r1, &Receiver::OnB), false},
      {"weak and strong binding of one object", Handler::Weak(shared, &Receiver::OnA),
       Handler(shared.get(), &Receiver::OnA), true},
      {"two weak bindings", Handler::Weak(shared, &Receiver::OnA),
       Handler::Weak(std::weak_ptr<Receiver>(shared), &Receiver::OnA), true},
      {"same function", Handler(&FreeA), Handler(FreeA), true},
      {"other function", Handler(&FreeA), Handler(&FreeB), false},
      {"copies of one lambda delegate", lambda, lambdaCopy, true},
      {"two lambdas alike", lambda, sameLooking, false},
      {"lambda calling a function", Handler([](Object* s, CountArgs& e) { FreeA(s, e); }),
       Handler(&FreeA), false},
      {"function and member", Handler(&FreeA), Handler(&r1, &Receiver::OnA), false},
      {"two empty delegates", Handler(), Handler(), true},
      {"empty and bound", Handler(), Handler(&FreeA), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
  }
}

TEST(Delegate, CallsTheBoundHandler) {
  DerivedReceiver derived("d");
  Receiver& asBase = derived;
  CountArgs e;

  Handler(&derived, &Receiver::OnA)(nullptr, e);
  Handler(&FreeA).Invoke(nullptr, e);
  Handler([](Object*, CountArgs& args) { args.calls.push_back("lambda"); })(nullptr, e);
  Handler(&asBase, &Receiver::OnVirtual)(nullptr, e);  // virtual dispatch is kept
  EXPECT_EQ(e.calls, (std::vector<std::string>{"d.A", "FreeA", "lambda", "d.derived"}));

  // A base-class member bound through a derived pointer is the same binding.
  EXPECT_EQ(Handler(&derived, &Receiver::OnA), Handler(&asBase, &Receiver::OnA));
}

TEST(Delegate, AcceptsConstHandlersAndConstTargets) {
  const Receiver target;
  Handler handler(&target, &Receiver::OnConst);
  CountArgs e;
  handler(nullptr, e);
  EXPECT_EQ(target.constCalls, 1);
  EXPECT_EQ(handler, Handler(&target, &Receiver::OnConst));
  static_assert(!std::is_constructible_v<Handler, const Receiver*, decltype(&Receiver::OnA)>,
                "a non-const member cannot be bound to a const object");
}

TEST(Delegate, RejectsMissingHandlers) {
  Receiver r;
  Receiver* none = nullptr;
  void (Receiver::*noMethod)(Object*, CountArgs&) = nullptr;
  void (*noFunction)(Object*, CountArgs&) = nullptr;
  EXPECT_THROW(Handler(none, &Receiver::OnA), ArgumentNullException);
  EXPECT_THROW(Handler(&r, noMethod), ArgumentNullException);
  EXPECT_THROW(Handler{noFunction}, ArgumentNullException);
  EXPECT_THROW(Handler(std::function<void(Object*, CountArgs&)>()), ArgumentNullException);
  EXPECT_THROW(Handler::Weak(std::shared_ptr<Receiver>(), &Receiver::OnA), ArgumentNullException);

  CountArgs e;
  Handler empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.IsAlive());
  EXPECT_THROW(empty(nullptr, e), NullReferenceException);
}

TEST(Delegate, WeakBindingSkipsADeadTarget) {
  auto target = std::make_shared<Receiver>("w");
  const Handler handler = Handler::Weak(target, &Receiver::OnA);
  EXPECT_TRUE(handler.IsWeak());
  CountArgs e;
  handler(nullptr, e);
  EXPECT_TRUE(handler.IsAlive());

  std::weak_ptr<Receiver> observer = target;
  target.reset();
  EXPECT_TRUE(observer.expired()) << "a weak binding must not keep its target alive";
  EXPECT_FALSE(handler.IsAlive());
  handler(nullptr, e);  // does nothing
  EXPECT_EQ(e.calls, std::vector<std::string>{"w.A"});

  EXPECT_THROW(Handler::Weak(observer, &Receiver::OnA), ArgumentNullException);
}

TEST(Delegate, WeakBindingKeepsTheTargetAliveDuringItsCall) {
  struct SelfReleasing {
    std::shared_ptr<SelfReleasing>* owner = nullptr;
    bool* destroyed = nullptr;
    bool* aliveAfterRelease = nullptr;
    ~SelfReleasing() { *destroyed = true; }
    void OnA(Object* /*sender*/, CountArgs& /*e*/) {
      owner->reset();                      // drops the last outside reference
      *aliveAfterRelease = !*destroyed;  // still here: the call holds the object
    }
  };
  bool destroyed = false;
  bool aliveAfterRelease = false;
  auto holder = std::make_shared<SelfReleasing>();
  holder->owner = &holder;
  holder->destroyed = &destroyed;
  holder->aliveAfterRelease = &aliveAfterRelease;
  const Handler handler = Handler::Weak(holder, &SelfReleasing::OnA);
  CountArgs e;
  handler(nullptr, e);
  EXPECT_TRUE(aliveAfterRelease);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(handler.IsAlive());
}

TEST(Delegate, LambdaCopiesShareOneFunctionObject) {
  auto counter = std::make_shared<int>(0);
  Handler first([counter](Object*, CountArgs&) { ++*counter; });
  Handler second = first;
  CountArgs e;
  first(nullptr, e);
  second(nullptr, e);
  EXPECT_EQ(*counter, 2);
  EXPECT_EQ(counter.use_count(), 2) << "copies share the holder instead of copying the lambda";

  std::weak_ptr<int> observer = counter;
  counter.reset();
  first = Handler();
  EXPECT_FALSE(observer.expired());
  second = Handler();
  EXPECT_TRUE(observer.expired()) << "the captures go with the last copy";
}

TEST(Delegate, MoveLeavesTheSourceEmpty) {
  Handler source([](Object*, CountArgs& e) { e.calls.push_back("moved"); });
  const Handler original = source;
  Handler target = std::move(source);
  EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): documented state
  EXPECT_EQ(target, original);
  CountArgs e;
  target(nullptr, e);
  EXPECT_EQ(e.calls, std::vector<std::string>{"moved"});
}

TEST(Delegate, MakeDelegateDeducesTheEventData) {
  Receiver r;
  auto a = MakeDelegate(&r, &Receiver::OnA);
  auto c = MakeDelegate(&r, &Receiver::OnConst);
  auto plain = MakeDelegate(&r, &Receiver::Tick);
  static_assert(std::is_same_v<decltype(a), Delegate<CountArgs>>);
  static_assert(std::is_same_v<decltype(c), Delegate<CountArgs>>);
  static_assert(std::is_same_v<decltype(plain), Delegate<>>);
  EXPECT_EQ(a, Handler(&r, &Receiver::OnA));

  auto shared = std::make_shared<Receiver>();
  auto weak = MakeWeakDelegate(shared, &Receiver::Tick);
  weak();
  plain();
  EXPECT_EQ(shared->ticks, 1);
  EXPECT_EQ(r.ticks, 1);
}

TEST(Delegate, PlainCallbacksHaveTheSameIdentityRules) {
  Receiver r;
  int calls = 0;
  Delegate<> lambda([&calls] { ++calls; });
  Delegate<> copy = lambda;
  lambda();
  copy.Invoke();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(lambda, copy);
  EXPECT_NE(lambda, Delegate<>([&calls] { ++calls; }));
  EXPECT_EQ(Delegate<>(&r, &Receiver::Tick), Delegate<>(&r, &Receiver::Tick));
}

}  // namespace
}  // namespace Calvaron::Framework
