#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/threadpool.h>
#include <calvaron/threading/abortableworkpool.h>

#include <gtest/gtest.h>

#include "waiting.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Threading;
namespace ThisThread = Calvaron::Framework::ThisThread;

namespace {

using CalvaronTest::Eventually;
using CalvaronTest::Patience;

// What a callback did, shared with the test (callbacks may outlive a failed test).
struct Probe {
  ManualResetEvent started;
  ManualResetEvent release;
  ManualResetEvent ended;
  std::atomic<bool> interrupted{false};
  std::atomic<bool> finishedNormally{false};
  std::atomic<int> threadId{0};
};

// A callback that waits on the probe's release signal, an interruption point.
AbortableWorkItem::Callback Waiter(std::shared_ptr<Probe> probe) {
  return [probe](const Value&) {
    probe->threadId = ThisThread::ManagedThreadId();
    probe->started.Set();
    try {
      probe->release.WaitOne(Patience);
      probe->finishedNormally = true;
    } catch (const ThreadInterruptedException&) {
      // The flag is set before ended, so a test that waits for ended sees the final flag; the
      // rethrow lets the interruption reach the pool as well.
      probe->interrupted = true;
      probe->ended.Set();
      throw;
    }
    probe->ended.Set();
  };
}

// Runs the shared pool with a single worker, held by a gate, so queued items wait.
class SingleWorkerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    min_ = SharedThreadPool::MinThreads();
    max_ = SharedThreadPool::MaxThreads();
    // The minimum goes down before the maximum, and TearDown raises the maximum first, so the
    // minimum stays within the maximum at each step.
    SharedThreadPool::SetMinThreads(1);
    SharedThreadPool::SetMaxThreads(1);
    // A second worker left over from earlier work could run items past the gate, so the fixture
    // waits for the count to drop.
    ASSERT_TRUE(Eventually([] { return SharedThreadPool::ThreadCount() <= 1; }));
    auto gate = gate_;
    auto held = held_;
    SharedThreadPool::QueueUserWorkItem([gate, held] {
      held->Set();
      gate->WaitOne(Patience);
    });
    ASSERT_TRUE(held_->WaitOne(Patience));
  }
  void TearDown() override {
    gate_->Set();
    SharedThreadPool::SetMaxThreads(max_);
    SharedThreadPool::SetMinThreads(min_);
  }
  void OpenGate() { gate_->Set(); }

  std::shared_ptr<ManualResetEvent> gate_ = std::make_shared<ManualResetEvent>();
  std::shared_ptr<ManualResetEvent> held_ = std::make_shared<ManualResetEvent>();
  int min_ = 0;
  int max_ = 0;
};

}  // namespace

TEST_F(SingleWorkerPool, WaitingItemsRunInQueueingOrderAndCancelledOnesNever) {
  AbortableWorkPool pool;
  struct Order {
    std::mutex mutex;
    std::vector<int> values;
  };
  auto order = std::make_shared<Order>();
  auto record = [order](const Value& state) {
    std::lock_guard<std::mutex> lock(order->mutex);
    order->values.push_back(state.As<int>());
  };
  auto done = std::make_shared<ManualResetEvent>();
  pool.QueueCallback(record, Value(1));
  auto second = pool.QueueCallback(record, Value(2));
  pool.QueueCallback(record, Value(3));
  // Queued last, so with one worker its signal means that items 1 and 3 have already run.
  pool.QueueCallback([done](const Value&) { done->Set(); });
  EXPECT_EQ(second->State().As<int>(), 2);
  // The first Cancel finds item 2 still waiting and removes it; the second no longer finds it and
  // answers Completed, although it never ran.
  EXPECT_EQ(pool.Cancel(second, true), WorkItemStatus::Queued);
  EXPECT_EQ(pool.Cancel(second, true), WorkItemStatus::Completed);
  OpenGate();
  ASSERT_TRUE(done->WaitOne(Patience));
  std::lock_guard<std::mutex> lock(order->mutex);
  EXPECT_EQ(order->values, (std::vector<int>{1, 3}));
}

TEST_F(SingleWorkerPool, AbortStopsTheRunAndThePoolThreadIsReusedUndisturbed) {
  AbortableWorkPool pool;
  auto probe = std::make_shared<Probe>();
  auto item = pool.QueueCallback(Waiter(probe));
  OpenGate();
  ASSERT_TRUE(probe->started.WaitOne(Patience));
  EXPECT_TRUE(pool.IsExecutingOn(probe->threadId));
  EXPECT_EQ(pool.Cancel(item, true), WorkItemStatus::Aborted);
  EXPECT_FALSE(pool.IsExecutingOn(probe->threadId));  // no longer counted as running
  ASSERT_TRUE(probe->ended.WaitOne(Patience));
  EXPECT_TRUE(probe->interrupted);
  EXPECT_FALSE(probe->finishedNormally);

  // The next callback runs on the same (only) pool thread, free of the old request.
  auto next = std::make_shared<Probe>();
  // With release already set the wait can return at once; an interruption left over from the first
  // run would throw there instead and leave finishedNormally false.
  next->release.Set();
  pool.QueueCallback(Waiter(next));
  ASSERT_TRUE(next->ended.WaitOne(Patience));
  EXPECT_EQ(next->threadId, probe->threadId);
  EXPECT_TRUE(next->finishedNormally);
  EXPECT_EQ(pool.Cancel(item, true), WorkItemStatus::Completed);
}

TEST(AbortableWorkPool, CancelWithoutAbortLeavesTheRunAlone) {
  AbortableWorkPool pool;
  auto probe = std::make_shared<Probe>();
  auto item = pool.QueueCallback(Waiter(probe));
  ASSERT_TRUE(probe->started.WaitOne(Patience));
  EXPECT_EQ(pool.Cancel(item, false), WorkItemStatus::Executing);
  probe->release.Set();
  ASSERT_TRUE(probe->ended.WaitOne(Patience));
  EXPECT_TRUE(probe->finishedNormally);
  // ended is set inside the callback, before the pool can note that the run is over, so this has
  // to be polled.
  EXPECT_TRUE(Eventually([&] { return !pool.IsExecutingOn(probe->threadId); }));
  EXPECT_EQ(pool.Cancel(item, true), WorkItemStatus::Completed);

  AbortableWorkPool other;
  // A pool that never held the item gives the same answer as for a finished one.
  EXPECT_EQ(other.Cancel(item, true), WorkItemStatus::Completed);
}

TEST(AbortableWorkPool, CancelAllInterruptsEveryRunningItem) {
  AbortableWorkPool pool;
  std::vector<std::shared_ptr<Probe>> probes;
  for (int i = 0; i < 2; ++i) {
    probes.push_back(std::make_shared<Probe>());
    pool.QueueCallback(Waiter(probes.back()));
  }
  // Both callbacks must be inside their run before CancelAll, which also means that the pool has
  // to run them side by side, as each blocks until released or interrupted.
  for (auto& probe : probes) ASSERT_TRUE(probe->started.WaitOne(Patience));
  pool.CancelAll(true);
  for (auto& probe : probes) {
    ASSERT_TRUE(probe->ended.WaitOne(Patience));
    EXPECT_TRUE(probe->interrupted);
  }
  for (auto& probe : probes) {
    EXPECT_TRUE(Eventually([&] { return !pool.IsExecutingOn(probe->threadId); }));
  }
}

TEST(AbortableWorkPool, CodeWithoutInterruptionPointsRunsToItsEnd) {
  AbortableWorkPool pool;
  auto started = std::make_shared<ManualResetEvent>();
  auto proceed = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<ManualResetEvent>();
  auto item = pool.QueueCallback([=](const Value&) {
    started->Set();
    while (!*proceed) std::this_thread::yield();  // no interruption point
    finished->Set();
  });
  ASSERT_TRUE(started->WaitOne(Patience));
  // Aborted reports that the request was made, not that the code has stopped: this callback spins
  // on an atomic and still reaches finished once proceed is set.
  EXPECT_EQ(pool.Cancel(item, true), WorkItemStatus::Aborted);
  *proceed = true;
  EXPECT_TRUE(finished->WaitOne(Patience));
}

// An item carries the context of the thread that queued it, and the callback runs in it.
TEST(AbortableWorkPool, ItemsCarryTheQueueingThreadsContext) {
  AbortableWorkPool pool;
  auto ran = std::make_shared<ManualResetEvent>();
  auto runner = std::make_shared<std::atomic<int>>(0);
  const int queueing = ThisThread::ManagedThreadId();
  auto item = pool.QueueCallback([ran, runner](const Value&) {
    *runner = ThisThread::ManagedThreadId();
    ran->Set();
  });
  EXPECT_EQ(item->Context().CapturedOnThreadId(), queueing);
  ASSERT_TRUE(ran->WaitOne(Patience));
  EXPECT_NE(runner->load(), queueing);  // ran on a pool thread, in the queueing thread's context
  EXPECT_EQ(item->Context().CapturedOnThreadId(), queueing);
}

TEST(AbortableWorkPool, NullArgumentsAreRefused) {
  AbortableWorkPool pool;
  EXPECT_THROW(pool.QueueCallback(nullptr), ArgumentNullException);
  EXPECT_THROW(pool.Cancel(nullptr, false), ArgumentNullException);
}
