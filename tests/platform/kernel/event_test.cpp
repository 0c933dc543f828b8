#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/object.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Calvaron::Framework {
namespace {

struct LogArgs : EventArgs {
  std::vector<std::string> log;
  bool handled = false;
};
using LogEvent = Event<LogArgs>;
using LogHandler = Delegate<LogArgs>;

class Listener {
 public:
  explicit Listener(std::string name) : name_(std::move(name)) {}
  void On(Object* /*sender*/, LogArgs& e) { e.log.push_back(name_); }

 private:
  std::string name_;
};

LogHandler Logging(const std::string& name) {
  return LogHandler([name](Object*, LogArgs& e) { e.log.push_back(name); });
}

std::vector<std::string> RaiseLog(const LogEvent& event) {
  LogArgs e;
  event.Raise(nullptr, e);
  return e.log;
}

using Log = std::vector<std::string>;

struct FreshHandler {
  void operator()(Object* /*sender*/, LogArgs& /*e*/) const {}
};

template <typename E, typename H>
concept CanUnsubscribe = requires(E& event, H handler) {
  event.Unsubscribe(handler);
  event -= handler;
};

TEST(Event, CallsHandlersInSubscriptionOrderOncePerSubscription) {
  LogEvent event;
  EXPECT_FALSE(event.HasHandlers());
  EXPECT_EQ(RaiseLog(event), Log{});

  Listener a("a");
  event.Subscribe(&a, &Listener::On);
  event += Logging("b");
  event += LogHandler(&a, &Listener::On);
  EXPECT_TRUE(event.HasHandlers());
  EXPECT_EQ(event.HandlerCount(), 3);
  EXPECT_EQ(RaiseLog(event), (Log{"a", "b", "a"}));
}

TEST(Event, PassesSenderAndMutableData) {
  struct Sender : Object {};
  Sender sender;
  Object* seen = nullptr;
  LogEvent event;
  event += [&seen](Object* s, LogArgs& e) {
    seen = s;
    e.handled = true;
  };
  LogArgs e;
  event.Raise(&sender, e);
  EXPECT_EQ(seen, static_cast<Object*>(&sender));
  EXPECT_TRUE(e.handled);
  event.Raise(&sender, LogArgs());  // temporary data
}

TEST(Event, UnsubscribeRemovesTheMostRecentEqualSubscription) {
  LogEvent event;
  Listener a("a");
  const LogHandler b = Logging("b");
  event += LogHandler(&a, &Listener::On);
  event += b;
  event += LogHandler(&a, &Listener::On);

  EXPECT_TRUE(event.Unsubscribe(&a, &Listener::On));
  EXPECT_EQ(RaiseLog(event), (Log{"a", "b"})) << "the last 'a' must go, not the first";

  EXPECT_FALSE(event.Unsubscribe(Logging("b"))) << "a new lambda is never subscribed";
  EXPECT_FALSE(event.Unsubscribe(LogHandler()));
  EXPECT_EQ(RaiseLog(event), (Log{"a", "b"}));

  event -= b;
  event -= b;  // absent now: nothing happens
  EXPECT_EQ(RaiseLog(event), Log{"a"});
  event -= LogHandler(&a, &Listener::On);
  EXPECT_FALSE(event.HasHandlers());

  static_assert(!CanUnsubscribe<LogEvent, FreshHandler>,
                "unsubscribing a fresh function object is a compile-time error");
  static_assert(CanUnsubscribe<LogEvent, LogHandler>);
  static_assert(CanUnsubscribe<LogEvent, void (*)(Object*, LogArgs&)>);
}

TEST(Event, HandlerErrorStopsTheRestAndPropagates) {
  LogEvent event;
  event += Logging("first");
  event += [](Object*, LogArgs&) { throw InvalidOperationException(u"handler failed"); };
  event += Logging("never");
  LogArgs e;
  EXPECT_THROW(event.Raise(nullptr, e), InvalidOperationException);
  EXPECT_EQ(e.log, Log{"first"});
  // The event is still usable after the error.
  EXPECT_THROW(event.Raise(nullptr, e), InvalidOperationException);
  EXPECT_EQ(event.HandlerCount(), 3);
}

TEST(Event, RaiseWorksOnASnapshot) {
  LogEvent event;
  const LogHandler late = Logging("late");
  const LogHandler victim = Logging("victim");
  bool first = true;
  event += [&](Object*, LogArgs& e) {
    e.log.push_back("changer");
    if (first) {
      first = false;
      event += late;     // effective from the next raise
      event -= victim;   // not called yet in this raise: still called once
    }
  };
  event += victim;
  EXPECT_EQ(RaiseLog(event), (Log{"changer", "victim"}));
  EXPECT_EQ(RaiseLog(event), (Log{"changer", "late"}));
}

TEST(Event, HandlerMayUnsubscribeItselfWhileRunning) {
  // The handler drops every reference to itself but the running raise's; its captures
  // must stay alive for the rest of its call and go when the raise ends.
  LogEvent event;
  auto payload = std::make_shared<std::string>("self");
  std::weak_ptr<std::string> observer = payload;
  LogHandler subscribed;
  subscribed = LogHandler([&event, &subscribed, payload](Object*, LogArgs& e) {
    event -= subscribed;
    subscribed = LogHandler();
    e.log.push_back(*payload);
  });
  payload.reset();
  event += subscribed;
  event += Logging("after");

  EXPECT_EQ(RaiseLog(event), (Log{"self", "after"}));
  EXPECT_TRUE(observer.expired());
  EXPECT_EQ(RaiseLog(event), Log{"after"});
}

TEST(Event, ReleasesCapturesWhenTheSubscriptionGoes) {
  LogEvent event;
  auto payload = std::make_shared<int>(1);
  std::weak_ptr<int> observer = payload;
  {
    LogHandler handler([payload](Object*, LogArgs&) {});
    payload.reset();
    event += handler;
    event += Logging("other");
    event -= handler;
  }
  EXPECT_TRUE(observer.expired()) << "no raise running: freed at once";

  // Unsubscribed during a raise: freed when that raise ends, not before.
  payload = std::make_shared<int>(2);
  observer = payload;
  auto holder = std::make_shared<LogHandler>(
      [payload](Object*, LogArgs& e) { e.log.push_back(std::to_string(*payload)); });
  payload.reset();
  event.Clear();
  bool expiredDuringRaise = true;
  event += [&](Object*, LogArgs&) {
    event -= *holder;
    holder.reset();
    expiredDuringRaise = observer.expired();
  };
  event += *holder;
  EXPECT_EQ(RaiseLog(event), Log{"2"});
  EXPECT_FALSE(expiredDuringRaise);
  EXPECT_TRUE(observer.expired());
}

TEST(Event, WeakHandlersAreSkippedAndDroppedAfterTheirTargetDies) {
  LogEvent event;
  auto target = std::make_shared<Listener>("weak");
  event += LogHandler::Weak(target, &Listener::On);
  event += Logging("strong");
  EXPECT_EQ(RaiseLog(event), (Log{"weak", "strong"}));

  target.reset();
  EXPECT_EQ(RaiseLog(event), Log{"strong"});
  EXPECT_EQ(event.HandlerCount(), 2) << "dropped only at the next change";
  event += Logging("new");
  EXPECT_EQ(event.HandlerCount(), 2);
  EXPECT_EQ(RaiseLog(event), (Log{"strong", "new"}));
}

TEST(Event, WeakBindingCoversATargetDestroyedEarlierInTheSameRaise) {
  LogEvent event;
  auto target = std::make_shared<Listener>("victim");
  event += [&target](Object*, LogArgs&) { target.reset(); };
  event += LogHandler::Weak(target, &Listener::On);
  EXPECT_EQ(RaiseLog(event), Log{});
}

TEST(Event, PlainCallbacks) {
  Event<> event;
  int calls = 0;
  Delegate<> counter([&calls] { ++calls; });
  event += counter;
  event += counter;
  event.Raise();
  EXPECT_EQ(calls, 2);
  event -= counter;
  event.Raise();
  EXPECT_EQ(calls, 3);
  event.Clear();
  EXPECT_FALSE(event.HasHandlers());
  event.Raise();
  EXPECT_EQ(calls, 3);
}

TEST(Event, DerivedDataThroughABaseEvent) {
  Event<EventArgs> event;
  bool sawDerived = false;
  event += [&sawDerived](Object*, EventArgs& e) {
    sawDerived = dynamic_cast<LogArgs*>(&e) != nullptr;
  };
  event.Raise(nullptr, LogArgs());
  EXPECT_TRUE(sawDerived);
  event.Raise(nullptr, EventArgs::Empty());
  EXPECT_FALSE(sawDerived);
}

TEST(Event, RejectsEmptyHandlers) {
  LogEvent event;
  EXPECT_THROW(event.Subscribe(LogHandler()), ArgumentNullException);
  EXPECT_THROW(event += LogHandler(), ArgumentNullException);
  EXPECT_THROW((void)event.SubscribeScoped(LogHandler()), ArgumentNullException);
  EXPECT_FALSE(event.HasHandlers());
}

TEST(ScopedSubscription, RemovesExactlyItsOwnSubscription) {
  LogEvent event;
  const LogHandler shared = Logging("x");
  event += shared;
  {
    ScopedSubscription token = event.SubscribeScoped(shared);
    event += Logging("y");
    EXPECT_TRUE(token.IsActive());
    EXPECT_EQ(RaiseLog(event), (Log{"x", "x", "y"}));
  }
  EXPECT_EQ(RaiseLog(event), (Log{"x", "y"})) << "the token's subscription went, not the first";

  ScopedSubscription kept = event.SubscribeScoped(Logging("kept"));
  kept.Release();
  EXPECT_FALSE(kept.IsActive());
  EXPECT_EQ(RaiseLog(event), (Log{"x", "y", "kept"}));
}

TEST(ScopedSubscription, MovesAndUnsubscribesOnce) {
  LogEvent event;
  ScopedSubscription a = event.SubscribeScoped(Logging("a"));
  ScopedSubscription b = std::move(a);
  EXPECT_FALSE(a.IsActive());  // NOLINT(bugprone-use-after-move): documented state
  EXPECT_EQ(RaiseLog(event), Log{"a"});
  b = event.SubscribeScoped(Logging("b"));  // the old subscription of b goes
  EXPECT_EQ(RaiseLog(event), Log{"b"});
  b.Unsubscribe();
  b.Unsubscribe();
  EXPECT_FALSE(event.HasHandlers());
}

TEST(ScopedSubscription, OutlivesItsEvent) {
  ScopedSubscription token;
  {
    LogEvent event;
    token = event.SubscribeScoped(Logging("gone"));
    EXPECT_TRUE(token.IsActive());
  }
  EXPECT_FALSE(token.IsActive());
  token.Unsubscribe();  // the event is gone: nothing to do, nothing touched
}

TEST(ScopedSubscription, SubscriberDestroyedFirstIsNeverCalled) {
  class View {
   public:
    explicit View(LogEvent& source)
        : token_(source.SubscribeScoped(LogHandler(this, &View::On))) {}
    void On(Object* /*sender*/, LogArgs& e) { e.log.push_back("view"); }

   private:
    ScopedSubscription token_;
  };
  LogEvent event;
  {
    View view(event);
    EXPECT_EQ(RaiseLog(event), Log{"view"});
  }
  EXPECT_FALSE(event.HasHandlers());
  EXPECT_EQ(RaiseLog(event), Log{});
}

// Raises nested deeper than a thread's raise marks are counted on the event instead;
// lists replaced at any depth live until the outermost raise has ended.
TEST(Event, NestedRaisesKeepReplacedListsUntilTheOutermostEnds) {
  constexpr int kDepth = 20;
  LogEvent event;
  auto payload = std::make_shared<std::string>("held");
  std::weak_ptr<std::string> observer = payload;
  int depth = 0;
  auto handler = std::make_shared<LogHandler>();
  *handler = LogHandler([&event, &depth, &handler, payload](Object*, LogArgs& e) {
    const int level = ++depth;
    if (level == 5) event += Logging("late");  // replaced while marked in a slot
    if (level < kDepth) {
      event.Raise(nullptr, e);
    } else {
      event -= *handler;  // replaced while counted on the event
      handler.reset();
    }
    e.log.push_back(*payload);  // under AddressSanitizer: the captures are still alive
  });
  payload.reset();
  event += *handler;

  Log expected;  // innermost first; the raises nested below level 5 also call "late"
  for (int level = kDepth; level >= 1; --level) {
    expected.emplace_back("held");
    if (level > 5) expected.emplace_back("late");
  }
  EXPECT_EQ(RaiseLog(event), expected);
  EXPECT_TRUE(observer.expired());
  EXPECT_EQ(RaiseLog(event), Log{"late"});
}

// A raise running on another thread keeps the list it took: the writer leaves it to that
// raise, which frees it when it ends.
TEST(Event, ListReplacedWhileAnotherThreadRaisesLivesUntilThatRaiseEnds) {
  LogEvent warmUp;  // this thread raises events too
  warmUp += Logging("x");
  EXPECT_EQ(RaiseLog(warmUp), Log{"x"});

  LogEvent event;
  auto payload = std::make_shared<std::string>("held");
  std::weak_ptr<std::string> observer = payload;
  std::promise<void> entered;
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  LogHandler handler([payload, &entered, release](Object*, LogArgs& e) {
    entered.set_value();
    release.wait();
    e.log.push_back(*payload);
  });
  payload.reset();
  event += handler;
  Log seen;
  std::thread raiser([&event, &seen] { seen = RaiseLog(event); });
  entered.get_future().wait();
  event -= handler;
  handler = LogHandler();
  EXPECT_FALSE(observer.expired()) << "the raise on the other thread still runs it";
  released.set_value();
  raiser.join();
  EXPECT_EQ(seen, Log{"held"});
  EXPECT_TRUE(observer.expired()) << "freed by that raise when it ended";
  EXPECT_FALSE(event.HasHandlers());
}

// Writers on several threads against raisers on others. Under ThreadSanitizer this shows
// that publishing, raising and freeing handler lists are free of data races, and under
// AddressSanitizer that no raise reads a freed list or a destroyed function object.
TEST(Event, ConcurrentSubscribeUnsubscribeAndRaise) {
  constexpr int kWriters = 3;
  constexpr int kRaisers = 3;
  constexpr int kRounds = 400;
  Event<EventArgs> event;
  std::atomic<long> calls{0};
  std::atomic<bool> stop{false};
  const Delegate<EventArgs> resident([&calls](Object*, EventArgs&) { calls.fetch_add(1); });
  event += resident;

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&event, &calls] {
      for (int i = 0; i < kRounds; ++i) {
        auto payload = std::make_shared<long>(i);
        Delegate<EventArgs> handler([payload, &calls](Object*, EventArgs&) {
          calls.fetch_add(*payload >= 0 ? 1 : 0);
        });
        event += handler;
        ScopedSubscription token =
            event.SubscribeScoped([payload](Object*, EventArgs&) { (void)*payload; });
        auto weakTarget = std::make_shared<Delegate<EventArgs>>(handler);
        event += Delegate<EventArgs>::Weak(weakTarget, &Delegate<EventArgs>::Invoke);
        weakTarget.reset();  // dies while raisers may be calling it
        event -= handler;
      }
    });
  }
  for (int r = 0; r < kRaisers; ++r) {
    threads.emplace_back([&event, &stop] {
      while (!stop.load()) event.Raise(nullptr, EventArgs::Empty());
    });
  }
  for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
  stop.store(true);
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

  event += resident;  // a change of subscriptions drops any dead weak handler left
  EXPECT_EQ(event.HandlerCount(), 2) << "every writer removed what it added";
  const long before = calls.load();
  event.Raise(nullptr, EventArgs::Empty());
  EXPECT_EQ(calls.load(), before + 2);
}

}  // namespace
}  // namespace Calvaron::Framework
