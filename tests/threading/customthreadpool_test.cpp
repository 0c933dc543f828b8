#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/threading/customthreadpool.h>

#include <gtest/gtest.h>

#include "waiting.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

using CalvaronTest::Eventually;
using CalvaronTest::Patience;

// Records the order in which items start.
struct Journal {
  std::mutex mutex;
  std::vector<std::u16string> entries;
  void Add(std::u16string entry) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::move(entry));
  }
  std::vector<std::u16string> Entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
};

// Keeps a reference to the journal but its own copy of the name, so the journal has to outlive the
// item. The default id is empty, and CancelQueuedItem refuses an empty id, so such an item cannot
// be cancelled by id.
std::shared_ptr<WorkItem> Item(Journal& journal, std::u16string name, int priority,
                               Value id = Value()) {
  return std::make_shared<WorkItem>(std::move(id), true, priority,
                                    [&journal, name] { journal.Add(name); });
}

// A single-worker pool whose worker is held by a gate item until Open().
class GatedPool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool.SetThreadLimits(0, 1);
    pool.QueueWorkItem([this] {
      started.Set();
      gate.WaitOne(Patience);
    });
    ASSERT_TRUE(started.WaitOne(Patience));
  }
  void Open() { gate.Set(); }

  // The signals come first, so that they outlive the pool's items.
  ManualResetEvent started;
  ManualResetEvent gate;
  CustomThreadPool pool{u"Gated"};
};

}  // namespace

// The order fits this rule: an item no more urgent than the tail goes to the end, and other items
// go before the first entry of equal or lower priority. So 3c, finding 3b at the tail, goes behind
// it, while 3e finds 1d there and is placed before 3b.
TEST_F(GatedPool, ItemsStartByPriorityAndArrivalAtTheTail) {
  Journal journal;
  ManualResetEvent done;
  // 5, 3, 3, 1 then a 3: the new 3 lands in the middle, directly behind the 5 and ahead
  // of both earlier 3s. A 7 goes to the front; a 1 at the tail keeps arrival order.
  pool.QueueWorkItem(Item(journal, u"5a", 5));
  pool.QueueWorkItem(Item(journal, u"3b", 3));
  pool.QueueWorkItem(Item(journal, u"3c", 3));
  pool.QueueWorkItem(Item(journal, u"1d", 1));
  pool.QueueWorkItem(Item(journal, u"3e", 3));
  pool.QueueWorkItem(Item(journal, u"7f", 7));
  pool.QueueWorkItem(Item(journal, u"1g", 1));
  // Priority -1 puts this item behind the others, so with one worker its signal means that the
  // journal is complete.
  pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, -1, [&] { done.Set(); }));
  EXPECT_EQ(pool.PendingCount(), 8);
  Open();
  ASSERT_TRUE(done.WaitOne(Patience));
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::u16string>{u"7f", u"5a", u"3e", u"3b", u"3c", u"1d", u"1g"}));
}

// Items queued from several threads at once are all counted and cancellable, keep each
// thread's order among equal priorities, and a later item of higher priority still
// starts before all of them.
TEST_F(GatedPool, ItemsFromManyThreadsAreCountedCancellableAndOrdered) {
  constexpr int Threads = 4;
  constexpr int PerThread = 50;
  Journal journal;
  ManualResetEvent done;
  std::vector<std::thread> producers;
  for (int t = 0; t < Threads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        const std::u16string name = ToText(t) + u"/" + ToText(i);
        pool.QueueWorkItem(Item(journal, name, 0, Value(name)));
      }
    });
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(pool.PendingCount(), Threads * PerThread);
  EXPECT_TRUE(pool.CancelQueuedItem(Value(std::u16string(u"3/47"))));
  EXPECT_FALSE(pool.CancelQueuedItem(Value(std::u16string(u"3/47"))));
  pool.QueueWorkItem(Item(journal, u"first", 1));
  pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, -1, [&] { done.Set(); }));
  Open();
  ASSERT_TRUE(done.WaitOne(Patience));

  const auto entries = journal.Entries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(Threads * PerThread));
  EXPECT_EQ(entries.front(), u"first");
  std::vector<int> lastIndex(Threads, -1);
  for (std::size_t e = 1; e < entries.size(); ++e) {
    const int thread = entries[e][0] - u'0';
    const int index = std::stoi(ToUtf8(entries[e].substr(2)));
    EXPECT_NE(entries[e], u"3/47");
    EXPECT_GT(index, lastIndex[static_cast<std::size_t>(thread)]) << ToUtf8(entries[e]);
    lastIndex[static_cast<std::size_t>(thread)] = index;
  }
}

TEST_F(GatedPool, CancelRemovesOnlyTheFrontMostQueuedMatch) {
  Journal journal;
  ManualResetEvent done;
  pool.QueueWorkItem(Item(journal, u"first", 0, Value(7)));
  pool.QueueWorkItem(Item(journal, u"second", 0, Value(7)));
  pool.QueueWorkItem(Item(journal, u"unnamed", 0));
  pool.QueueWorkItem([&] { done.Set(); });
  // Takes out the item named first; the one named second has the same id and stays queued, so the
  // long 7 below fails because of its type and not for lack of a 7.
  EXPECT_TRUE(pool.CancelQueuedItem(Value(7)));
  EXPECT_FALSE(pool.CancelQueuedItem(Value(8)));
  EXPECT_FALSE(pool.CancelQueuedItem(Value(7L)));  // a long 7 is a different value
  EXPECT_THROW(pool.CancelQueuedItem(Value()), ArgumentNullException);
  Open();
  ASSERT_TRUE(done.WaitOne(Patience));
  EXPECT_EQ(journal.Entries(), (std::vector<std::u16string>{u"second", u"unnamed"}));
}

TEST_F(GatedPool, ClearQueueDropsWaitingItemsOnly) {
  std::atomic<bool> ran{false};
  pool.QueueWorkItem([&] { ran = true; });
  pool.ClearQueue();
  EXPECT_EQ(pool.PendingCount(), 0);
  EXPECT_EQ(pool.BusyThreadCount(), 1);
  ManualResetEvent done;
  pool.QueueWorkItem([&] { done.Set(); });
  Open();
  ASSERT_TRUE(done.WaitOne(Patience));
  // Had the cleared item still been queued, the single worker would have run it before done, so
  // false here is conclusive.
  EXPECT_FALSE(ran);
}

TEST(CustomThreadPool, StartsWorkersOnlyWhenWorkOutnumbersThem) {
  CustomThreadPool pool;
  ManualResetEvent done;
  pool.QueueWorkItem([&] { done.Set(); });
  // One item starts one worker although the default minimum is 5; StartMinimumThreads then fills
  // the pool up to it.
  EXPECT_EQ(pool.ThreadCount(), 1);
  ASSERT_TRUE(done.WaitOne(Patience));

  pool.StartMinimumThreads();
  EXPECT_EQ(pool.ThreadCount(), 5);
  // All five have to be idle first, or the next item could rightly start a sixth worker, since the
  // default maximum is 10.
  ASSERT_TRUE(Eventually([&] { return pool.BusyThreadCount() == 0; }));
  ManualResetEvent again;
  pool.QueueWorkItem([&] { again.Set(); });
  EXPECT_EQ(pool.ThreadCount(), 5);  // an idle worker is woken instead
  ASSERT_TRUE(again.WaitOne(Patience));
}

TEST(CustomThreadPool, NeverGrowsBeyondItsMaximum) {
  // Declared before the pool, so that they outlive the items still finishing while the
  // pool is destroyed.
  ManualResetEvent gate;
  std::atomic<int> running{0};
  CustomThreadPool pool;
  pool.SetThreadLimits(0, 2);
  for (int i = 0; i < 4; ++i) {
    pool.QueueWorkItem([&] {
      ++running;
      gate.WaitOne(Patience);
    });
  }
  ASSERT_TRUE(Eventually([&] { return running == 2; }));
  EXPECT_EQ(pool.ThreadCount(), 2);
  EXPECT_EQ(pool.BusyThreadCount(), 2);
  EXPECT_EQ(pool.PendingCount(), 2);
  gate.Set();
  EXPECT_TRUE(Eventually([&] { return running == 4; }));
}

TEST(CustomThreadPool, ItemQueuedBehindALongOneGetsItsOwnWorker) {
  // An idle worker takes the long item, which waits for the short one queued just after
  // it. Had the worker not counted itself busy in the same step as the take, the short
  // item could find "enough" workers and wait behind the long one for good. The short
  // item follows after a varying delay, so the rounds cover the moment of the take.
  std::minstd_rand random(12345);
  for (int round = 0; round < 300; ++round) {
    CustomThreadPool pool;
    pool.SetThreadLimits(1, 2);
    ManualResetEvent warm;
    pool.QueueWorkItem([&] { warm.Set(); });  // the one worker, soon idle again
    ASSERT_TRUE(warm.WaitOne(Patience));
    ManualResetEvent shortDone;
    ManualResetEvent longDone;
    pool.QueueWorkItem([&] {
      // longDone stays unset if the short item arrives too late, so a stranded short item fails
      // the round even though the long one gives up in the end.
      if (shortDone.WaitOne(Patience)) longDone.Set();
    });
    // Spins for 0 to 100 microseconds, since a sleep could last much longer than asked and miss
    // the moment; the fixed seed repeats the same delays on each run.
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100)(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    pool.QueueWorkItem([&] { shortDone.Set(); });
    ASSERT_TRUE(longDone.WaitOne(Patience)) << "round " << round;
  }
}

TEST(CustomThreadPool, RetiringWorkerNeverStrandsANewItem) {
  // Workers retire as soon as they find nothing to do, and take a while to leave (a
  // WorkerExited handler that works). Items arrive around the moment of retirement; each
  // must still find a worker.
  CustomThreadPool pool;
  // With a maximum of 1, a leaving worker that was still counted would block its replacement, and
  // the new item would be left waiting.
  pool.SetThreadLimits(0, 1);
  pool.SetIdlePeriod(0);
  pool.WorkerExited += [](Object*, EventArgs&) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  std::minstd_rand random(54321);
  for (int round = 0; round < 300; ++round) {
    ManualResetEvent done;
    pool.QueueWorkItem([&] { done.Set(); });
    ASSERT_TRUE(done.WaitOne(Patience)) << "round " << round;
    // Pauses of 0 to 60 microseconds against a handler of 50 let the next item arrive before,
    // during or after the worker's exit.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60)(random));
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}

TEST(CustomThreadPool, BurstsFromManyThreadsWakeSleepingWorkers) {
  // Workers fall asleep between bursts; every burst, queued from several threads at
  // once, must wake enough of them to run it all.
  CustomThreadPool pool;
  pool.SetThreadLimits(4, 4);
  pool.StartMinimumThreads();
  constexpr int Producers = 4;
  constexpr int PerProducer = 25;
  for (int round = 0; round < 40; ++round) {
    // 4 producers with 25 items each make 100. fetch_sub returns the value before the subtraction,
    // so exactly the item that takes left from 1 to 0 sets done.
    std::atomic<int> left{Producers * PerProducer};
    ManualResetEvent done;
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
      producers.emplace_back([&] {
        for (int i = 0; i < PerProducer; ++i) {
          pool.QueueWorkItem([&] {
            if (left.fetch_sub(1) == 1) done.Set();
          });
        }
      });
    }
    for (auto& producer : producers) producer.join();
    ASSERT_TRUE(done.WaitOne(Patience)) << "round " << round << ", left " << left.load();
    std::this_thread::sleep_for(std::chrono::microseconds(round % 4 == 0 ? 2000 : 100));
  }
  EXPECT_TRUE(Eventually([&] { return pool.BusyThreadCount() == 0; }));
}

TEST(CustomThreadPool, IdleWorkerRetiresOnceAboveTheMinimum) {
  CustomThreadPool pool;
  pool.SetThreadLimits(0, 1);
  pool.SetIdlePeriod(0);
  std::atomic<int> exits{0};
  AutoResetEvent exited;
  pool.WorkerExited += [&](Object* sender, EventArgs&) {
    EXPECT_EQ(sender, &pool);
    ++exits;
    exited.Set();
  };
  pool.QueueWorkItem([] {});
  ASSERT_TRUE(exited.WaitOne(Patience));
  // The exit event may come before the worker leaves the count, so the count is polled.
  EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 0; }));
  EXPECT_EQ(exits, 1);
}

TEST(CustomThreadPool, StartingHandlerCancelsTheItemAndStopsTheRaise) {
  CustomThreadPool pool;
  std::vector<int> calls;
  std::atomic<bool> ran{false};
  std::atomic<bool> completed{false};
  ManualResetEvent exited;
  pool.SetThreadLimits(0, 1);
  pool.SetIdlePeriod(0);
  pool.WorkItemStarting += [&](Object*, WorkItemStartingEventArgs& e) {
    calls.push_back(1);
    EXPECT_FALSE(e.Cancel());
    e.SetCancel(true);
  };
  pool.WorkItemStarting += [&](Object*, WorkItemStartingEventArgs&) { calls.push_back(2); };
  pool.WorkItemCompleted += [&](Object*, WorkItemCompletedEventArgs&) { completed = true; };
  pool.WorkerExited += [&](Object*, EventArgs&) { exited.Set(); };
  pool.QueueWorkItem([&] { ran = true; });
  ASSERT_TRUE(exited.WaitOne(Patience));
  // The raise stops at the handler that cancels, so 2 is missing, and a cancelled item raises no
  // completed event either.
  EXPECT_EQ(calls, std::vector<int>{1});
  EXPECT_FALSE(ran);
  EXPECT_FALSE(completed);
}

TEST(CustomThreadPool, FailedItemIsReportedUntilHandledAndTheWorkerGoesOn) {
  CustomThreadPool pool;
  pool.SetThreadLimits(0, 1);
  std::vector<int> calls;
  std::u16string message;
  std::atomic<int> completed{0};
  ManualResetEvent next;
  pool.WorkItemFailed += [&](Object*, WorkItemFailedEventArgs& e) {
    calls.push_back(1);
    try {
      std::rethrow_exception(e.Error());
    } catch (const Exception& error) {
      message = error.Message();
    }
  };
  pool.WorkItemFailed += [&](Object*, WorkItemFailedEventArgs& e) {
    calls.push_back(2);
    e.SetHandled(true);
  };
  pool.WorkItemFailed += [&](Object*, WorkItemFailedEventArgs&) { calls.push_back(3); };
  pool.WorkItemCompleted += [&](Object*, WorkItemCompletedEventArgs&) { ++completed; };
  pool.QueueWorkItem([] { throw InvalidOperationException(u"broken"); });
  pool.QueueWorkItem([&] { next.Set(); });
  ASSERT_TRUE(next.WaitOne(Patience));
  // Only the second item counts: a failed one raises no completed event. The event follows the
  // item's own code, so it can come after next is set.
  ASSERT_TRUE(Eventually([&] { return completed == 1; }));
  // Handler 1 leaves the failure unhandled, so handler 2 is called; that one marks it handled, so
  // handler 3 is not.
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(message, u"broken");
  EXPECT_EQ(pool.ThreadCount(), 1);
}

TEST(CustomThreadPool, HandlerErrorEndsTheWorkerButNotTheQueue) {
  CustomThreadPool pool;
  pool.SetThreadLimits(0, 1);
  std::atomic<int> exits{0};
  ManualResetEvent second;
  pool.WorkItemCompleted +=
      [&](Object*, WorkItemCompletedEventArgs&) { throw InvalidOperationException(u"handler"); };
  pool.WorkerExited += [&](Object*, EventArgs&) {
    ++exits;
    throw InvalidOperationException(u"dropped");
  };
  ManualResetEvent gate;
  // The gate keeps the first item running until the second is queued, so work is waiting when the
  // handler's error ends the worker.
  pool.QueueWorkItem([&] { gate.WaitOne(Patience); });
  pool.QueueWorkItem([&] { second.Set(); });
  gate.Set();
  ASSERT_TRUE(second.WaitOne(Patience));  // run by a replacement worker
  // The replacement worker meets the same handler error, so there may be one or two exits by now.
  EXPECT_TRUE(Eventually([&] { return exits >= 1; }));
}

TEST(CustomThreadPool, EachItemStartsWithThePoolsThreadSettings) {
  CustomThreadPool pool;
  pool.SetThreadLimits(0, 1);
  pool.SetBackgroundWorkers(false);
  // Both variables start with values other than the expected ones, so a missing write would show.
  // The first item changes the settings of the only worker, and the second must find them restored
  // to the pool's.
  ThreadPriority seen = ThreadPriority::Highest;
  bool background = true;
  ManualResetEvent done;
  pool.QueueWorkItem([] {
    ThisThread::SetPriority(ThreadPriority::Lowest);
    ThisThread::SetIsBackground(true);
  });
  pool.QueueWorkItem([&] {
    seen = ThisThread::Priority();
    background = ThisThread::IsBackground();
    done.Set();
  });
  ASSERT_TRUE(done.WaitOne(Patience));
  EXPECT_EQ(seen, ThreadPriority::Normal);
  EXPECT_FALSE(background);
}

TEST(CustomThreadPool, WorkerThreadsAreNamedAfterThePool) {
  CustomThreadPool pool(u"Render");
  std::u16string name;
  ManualResetEvent done;
  pool.QueueWorkItem([&] {
    name = ThisThread::Name();
    done.Set();
  });
  ASSERT_TRUE(done.WaitOne(Patience));
  EXPECT_EQ(name, u"Render#1");
}

TEST(CustomThreadPool, DefaultNamesCountEveryPool) {
  CustomThreadPool named(u"Named");
  CustomThreadPool second;
  CustomThreadPool third;
  const std::u16string prefix(CustomThreadPool::DefaultNamePrefix);
  ASSERT_EQ(second.Name().substr(0, prefix.size()), prefix);
  const int a = ParseInteger<int>(std::u16string_view(second.Name()).substr(prefix.size()));
  const int b = ParseInteger<int>(std::u16string_view(third.Name()).substr(prefix.size()));
  // A pool with its own name takes a number too, so second gets at least 2; pools of earlier tests
  // can raise it further, which is why only the difference of 1 is exact.
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(a, 2);
  EXPECT_EQ(named.Name(), u"Named");
}

TEST(CustomThreadPool, SettingsAreChecked) {
  CustomThreadPool pool;
  EXPECT_EQ(pool.MinThreads(), 5);
  EXPECT_EQ(pool.MaxThreads(), 10);
  EXPECT_EQ(pool.IdlePeriod(), 60000);
  EXPECT_TRUE(pool.BackgroundWorkers());
  EXPECT_EQ(pool.WorkerPriority(), ThreadPriority::Normal);
  EXPECT_THROW(pool.SetMinThreads(11), ArgumentOutOfRangeException);
  EXPECT_THROW(pool.SetMinThreads(-1), ArgumentException);
  EXPECT_THROW(pool.SetMaxThreads(0), ArgumentException);
  EXPECT_THROW(pool.SetMaxThreads(4), ArgumentOutOfRangeException);
  EXPECT_THROW(pool.SetIdlePeriod(-2), ArgumentException);
  EXPECT_EQ(pool.MinThreads(), 5);
  EXPECT_EQ(pool.MaxThreads(), 10);
  pool.SetIdlePeriod(-1);
  // 20 is above the old maximum of 10, so the limits cannot be set minimum first. Lowering the
  // minimum to 0, then setting the maximum, then the minimum passes the checks and also fits the 0
  // found after the rejected call below.
  pool.SetThreadLimits(20, 30);
  EXPECT_EQ(pool.MinThreads(), 20);
  EXPECT_EQ(pool.MaxThreads(), 30);
  EXPECT_THROW(pool.SetThreadLimits(5, 0), ArgumentException);
  EXPECT_EQ(pool.MinThreads(), 0);  // the steps before the rejected one stay done
  EXPECT_THROW(pool.QueueWorkItem(std::shared_ptr<WorkItem>()), ArgumentNullException);
  EXPECT_THROW(pool.QueueWorkItem(WorkItem::Callback()), ArgumentNullException);
}

TEST(CustomThreadPool, DestructionDropsQueuedItemsAndWaitsForRunningOnes) {
  std::atomic<bool> finished{false};
  std::atomic<bool> queuedRan{false};
  {
    CustomThreadPool pool;
    pool.SetThreadLimits(0, 1);
    ManualResetEvent started;
    pool.QueueWorkItem([&] {
      started.Set();
      // Keeps the item running while the block ends and the destructor begins; finished is sure to
      // be true afterwards only if the destructor waited.
      ThisThread::Sleep(20);
      finished = true;
    });
    pool.QueueWorkItem([&] { queuedRan = true; });
    ASSERT_TRUE(started.WaitOne(Patience));
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queuedRan);
}

TEST(CustomThreadPool, PoolDestroyedByItsOwnItemDoesNotWaitForItself) {
  auto done = std::make_shared<ManualResetEvent>();
  auto pool = std::make_shared<CustomThreadPool>();
  pool->SetThreadLimits(0, 2);
  auto holder = std::make_shared<std::shared_ptr<CustomThreadPool>>(pool);
  // Gives the completed event a subscriber for the moment when the item returns after the reset.
  pool->WorkItemCompleted += [](Object*, WorkItemCompletedEventArgs&) {};
  pool->QueueWorkItem([holder, done] {
    holder->reset();  // the last reference: the pool is destroyed on its own worker
    done->Set();
  });
  pool.reset();
  EXPECT_TRUE(done->WaitOne(Patience));
}

TEST(WorkItem, ParametersAreCopiedSharedOrDropped) {
  auto list =
      std::make_shared<WorkItem::ParameterList>(WorkItem::ParameterList{Value(1), Value(2)});
  int sum = 0;
  auto add = [&](std::span<const Value> values) {
    for (const Value& value : values) sum += value.As<int>();
  };
  WorkItem copied(Value(), true, true, 0, add, list);
  WorkItem shared(Value(), true, false, 0, add, list);
  WorkItem dropping(Value(), false, false, 0, add, list);
  list->push_back(Value(4));
  EXPECT_EQ(copied.Parameters()->size(), 2u);
  EXPECT_EQ(shared.Parameters()->size(), 3u);
  dropping.Run();
  // dropping shares the list, which now has the 4: 1 + 2 + 4 = 7. copied kept the two values of
  // its construction and adds 3, giving 10.
  EXPECT_EQ(sum, 7);
  // With the second argument false the list is given up after the run; copied passes true and
  // keeps its own.
  EXPECT_EQ(dropping.Parameters(), nullptr);
  copied.Run();
  EXPECT_EQ(sum, 10);
  EXPECT_NE(copied.Parameters(), nullptr);
  WorkItem none(add, nullptr);
  // A null list gives the callback nothing to add, so sum stays at 10, yet the item still counts
  // as one that takes parameters.
  none.Run();
  EXPECT_EQ(sum, 10);
  EXPECT_TRUE(none.TakesParameters());
  EXPECT_THROW(std::make_shared<WorkItem>(WorkItem::Callback()), ArgumentNullException);
}
