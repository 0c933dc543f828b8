/*
 * Tests a queue that hands actions to the thread owning it. Invoke runs an action and waits,
 * carrying its error back, while BeginInvoke only queues it and leaves errors to a handler.
 * Several tests own a Dispatcher on the test thread and step it with ProcessPending, which makes
 * counts and order exact; others use DispatcherThread, where a second thread serves the queue and
 * Invoke is the barrier before results are read. The remaining tests cover the end of life:
 * Shutdown still lets queued work run but refuses more, whereas destroying an unserved Dispatcher
 * drops its actions and releases blocked callers.
 */
#include <calvaron/foundation/dispatcher.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Calvaron::Framework::ComponentModel {
namespace {

using namespace std::chrono_literals;

// Waits (without a time limit that could fail a slow run) until `condition` holds.
template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(1ms);
}

TEST(Dispatcher, InvokeFromAnotherThreadRunsOnTheOwnerAndWaits) {
  DispatcherThread owner;
  const std::shared_ptr<Dispatcher>& dispatcher = owner.GetDispatcher();
  EXPECT_TRUE(dispatcher->InvokeRequired());

  std::thread::id ranOn;
  // Starts with the opposite of the expected value, so the check below cannot pass unless the
  // action assigned it.
  bool requiredInside = true;
  int value = 0;
  dispatcher->Invoke([&] {
    ranOn = std::this_thread::get_id();
    requiredInside = dispatcher->InvokeRequired();
    value = 42;
  });
  EXPECT_EQ(value, 42) << "Invoke returns only after the action ran";
  EXPECT_EQ(ranOn, owner.ThreadId());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(requiredInside);
}

TEST(Dispatcher, InvokeCarriesTheActionsErrorBackUnchanged) {
  DispatcherThread owner;
  try {
    // The handler names the concrete type, so an error that was wrapped or cut down to a base
    // class on its way between the threads would not match.
    owner.GetDispatcher()->Invoke([] { throw FormatException(u"bad text"); });
    FAIL() << "no error";
  } catch (const FormatException& e) {
    EXPECT_EQ(e.Message(), u"bad text");
  }
  EXPECT_THROW(owner.GetDispatcher()->Invoke([] { throw std::out_of_range("x"); }),
               std::out_of_range);
  // The loop survives both errors.
  int after = 0;
  owner.GetDispatcher()->Invoke([&after] { after = 1; });
  EXPECT_EQ(after, 1);
}

TEST(Dispatcher, InvokeOnTheOwnerThreadRunsAtOnce) {
  Dispatcher dispatcher;  // owned by this thread; no loop serves it
  EXPECT_FALSE(dispatcher.InvokeRequired());
  EXPECT_EQ(dispatcher.OwnerThreadId(), std::this_thread::get_id());
  int calls = 0;
  dispatcher.Invoke([&calls] { ++calls; });  // would deadlock if it were queued
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(dispatcher.Invoke([] { throw TimeoutException(); }), TimeoutException);
  // Neither the counted action nor the failing one was queued, so nothing is left behind.
  EXPECT_EQ(dispatcher.PendingCount(), 0);
}

TEST(Dispatcher, BeginInvokeQueuesInOrder) {
  Dispatcher dispatcher;
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    dispatcher.BeginInvoke([&order, &dispatcher, i] {
      order.push_back(i);
      if (i == 0) dispatcher.BeginInvoke([&order] { order.push_back(99); });  // later round
    });
  }
  EXPECT_TRUE(order.empty()) << "BeginInvoke never runs the action in the caller";
  EXPECT_EQ(dispatcher.PendingCount(), 3);
  // A round takes only what was queued when it began. Action 0 queues 99 during the first round,
  // so the calls return 3, then 1, then 0. If a round took new arrivals too, an action that queues
  // itself again would keep it from ending.
  EXPECT_EQ(dispatcher.ProcessPending(), 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(dispatcher.ProcessPending(), 1);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(dispatcher.ProcessPending(), 0);
}

TEST(Dispatcher, ActionsFromOneThreadRunInQueueOrderAcrossInvokeAndBeginInvoke) {
  DispatcherThread owner;
  std::vector<int> order;  // touched only on the dispatcher thread, read after Invoke
  for (int i = 0; i < 50; ++i) owner.GetDispatcher()->BeginInvoke([&order, i] { order.push_back(i); });
  std::vector<int> seen;
  // Queued behind the 50 actions, so all of them have run when the copy is made. Copying inside
  // the action keeps every access to the list on the dispatcher thread.
  owner.GetDispatcher()->Invoke([&] { seen = order; });
  // Has to hold before the loop below may index the copy.
  ASSERT_EQ(seen.size(), 50U);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(Dispatcher, BeginInvokeErrorsGoToTheHandlerAndTheLoopGoesOn) {
  Dispatcher dispatcher;
  std::vector<std::string> reported;
  dispatcher.SetUnhandledErrorHandler([&reported](std::exception_ptr error) {
    try {
      // Rethrowing is the way to reach the text of an error held as exception_ptr.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.emplace_back(e.what());
    }
    throw std::runtime_error("the handler fails too");  // dropped
  });
  int after = 0;
  dispatcher.BeginInvoke([] { throw InvalidOperationException(u"queued failure"); });
  dispatcher.BeginInvoke([&after] { ++after; });
  // An action that throws still counts as processed, and neither its error nor the handler's own
  // stops the round.
  EXPECT_EQ(dispatcher.ProcessPending(), 2);
  EXPECT_EQ(reported, std::vector<std::string>{"queued failure"});
  EXPECT_EQ(after, 1);

  dispatcher.SetUnhandledErrorHandler(nullptr);  // back to the default
  testing::internal::CaptureStderr();
  dispatcher.BeginInvoke([] { throw InvalidOperationException(u"to stderr"); });
  dispatcher.ProcessPending();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("to stderr"), std::string::npos);
}

TEST(Dispatcher, RejectsEmptyActionsAndForeignLoops) {
  Dispatcher dispatcher;
  // An empty action is refused in the caller at once and not later, when the queue is served.
  EXPECT_THROW(dispatcher.Invoke(nullptr), ArgumentNullException);
  EXPECT_THROW(dispatcher.BeginInvoke(nullptr), ArgumentNullException);

  bool runFailed = false;
  bool processFailed = false;
  // A thread that does not own the dispatcher may not serve it. Each call has its own try block,
  // so the error from Run does not skip the check of ProcessPending.
  std::thread other([&] {
    try {
      dispatcher.Run();
    } catch (const InvalidOperationException&) {
      runFailed = true;
    }
    try {
      dispatcher.ProcessPending();
    } catch (const InvalidOperationException&) {
      processFailed = true;
    }
  });
  other.join();
  EXPECT_TRUE(runFailed);
  EXPECT_TRUE(processFailed);

  bool nestedRunFailed = false;
  // Starts at -1 to tell "the action did not run" apart from "nothing was processed".
  int nestedProcessed = -1;
  dispatcher.BeginInvoke([&] {
    try {
      dispatcher.Run();
    } catch (const InvalidOperationException&) {
      nestedRunFailed = true;
    }
    nestedProcessed = dispatcher.ProcessPending();  // a nested loop is fine
  });
  dispatcher.BeginInvoke([] {});
  dispatcher.BeginInvoke([&dispatcher] { dispatcher.Shutdown(); });
  // The first action's nested round takes the two actions behind it, the empty one and the one
  // calling Shutdown, hence the count of 2. Shutdown has therefore been called when control comes
  // back to this loop, and Run returns.
  dispatcher.Run();
  EXPECT_TRUE(nestedRunFailed);
  EXPECT_EQ(nestedProcessed, 2);
}

TEST(Dispatcher, ShutdownRunsWhatWasQueuedAndRefusesMore) {
  auto dispatcher = std::make_shared<Dispatcher>();
  std::vector<int> ran;
  dispatcher->BeginInvoke([&ran] { ran.push_back(1); });
  dispatcher->BeginInvoke([&ran] { ran.push_back(2); });
  dispatcher->Shutdown();
  // A second call must do no harm.
  dispatcher->Shutdown();
  EXPECT_TRUE(dispatcher->IsShutdown());
  EXPECT_THROW(dispatcher->BeginInvoke([] {}), InvalidOperationException);
  // On the owner thread Invoke runs the action without queueing it, so the refusal is tried from
  // another thread.
  std::thread other([&dispatcher] {
    EXPECT_THROW(dispatcher->Invoke([] {}), InvalidOperationException);
  });
  other.join();
  dispatcher->Run();  // drains and returns
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(Dispatcher, DestroyingItReleasesWaitingCallers) {
  auto dispatcher = std::make_unique<Dispatcher>();
  auto payload = std::make_shared<int>(0);
  std::weak_ptr<int> observer = payload;
  dispatcher->BeginInvoke([payload] { ++*payload; });
  // Leaves the queued action as the only owner of the payload, so the weak pointer shows whether
  // that action was destroyed.
  payload.reset();

  bool disposed = false;
  bool ran = false;
  std::thread caller([&] {
    try {
      dispatcher->Invoke([&ran] { ran = true; });
    } catch (const ObjectDisposedException&) {
      disposed = true;
    }
  });
  // Two pending actions mean that the caller's Invoke is in the queue beside the first action.
  // Without this wait the thread might use the pointer only after it was reset.
  WaitUntil([&] { return dispatcher->PendingCount() == 2; });
  dispatcher.reset();  // nobody served the queue
  caller.join();
  EXPECT_TRUE(disposed);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(observer.expired()) << "dropped actions are destroyed";
}

TEST(DispatcherThread, DestructorFinishesQueuedWorkAndJoins) {
  std::atomic<int> done{0};
  std::shared_ptr<Dispatcher> dispatcher;
  {
    DispatcherThread owner;
    // This copy keeps the dispatcher alive after its thread is gone, so its state can still be
    // examined.
    dispatcher = owner.GetDispatcher();
    for (int i = 0; i < 20; ++i) {
      dispatcher->BeginInvoke([&done] {
        // Slows the actions down so that work is likely to be left when the block ends and the
        // destructor has to finish it.
        std::this_thread::sleep_for(100us);
        done.fetch_add(1);
      });
    }
  }
  EXPECT_EQ(done.load(), 20);
  EXPECT_TRUE(dispatcher->IsShutdown());
  EXPECT_THROW(dispatcher->BeginInvoke([] {}), InvalidOperationException);
}

TEST(DispatcherThread, ShutdownFromItsOwnThreadIsRefusedButDestructionWorks) {
  auto owner = std::make_unique<DispatcherThread>();
  // A weak reference, since a shared one held here would keep the dispatcher alive and the last
  // wait would not end.
  std::weak_ptr<Dispatcher> observer = owner->GetDispatcher();
  bool refused = false;
  owner->GetDispatcher()->Invoke([&] {
    try {
      owner->Shutdown();
    } catch (const InvalidOperationException&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
  // Destroyed by one of its own actions: no self-join, and the thread ends by itself.
  std::atomic<bool> destroyed{false};
  // The action refers to locals of this test, so the test must not return before the flag is set.
  owner->GetDispatcher()->BeginInvoke([&] {
    owner.reset();
    destroyed.store(true);
  });
  WaitUntil([&] { return destroyed.load(); });
  WaitUntil([&] { return observer.expired(); });
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel
