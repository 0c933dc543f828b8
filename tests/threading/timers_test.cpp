#include <calvaron/threading/timers.h>

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Timers;

namespace {

constexpr int Bound = 5000;

// Counts ticks and sets `reached` once `target` ticks have arrived.
struct TickCounter {
  explicit TickCounter(int wanted) : target(wanted) {}
  void operator()(Object*, EventArgs&) {
    if (++ticks == target) reached->Set();
  }
  int target;
  std::atomic<int> ticks{0};
  std::shared_ptr<ManualResetEvent> reached = std::make_shared<ManualResetEvent>();
};

}  // namespace

TEST(PoolTimer, TicksWhileEnabledAndIntervalDoesNotStartIt) {
  // What the handler uses is declared before the timer, so that it outlives a tick that
  // is still running when the test ends.
  TickCounter counter(3);
  std::atomic<Object*> sender{nullptr};
  PoolTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 0);
  timer.Tick += Delegate<EventArgs>([&](Object* from, EventArgs& e) {
    sender = from;
    counter(from, e);
  });
  timer.SetInterval(20);  // a stopped timer stays stopped
  EXPECT_FALSE(timer.Enabled());
  timer.Start();
  ASSERT_TRUE(counter.reached->WaitOne(Bound));
  EXPECT_EQ(sender.load(), static_cast<Object*>(&timer));
  timer.Stop();
  EXPECT_FALSE(timer.Enabled());
  EXPECT_THROW(timer.SetInterval(-1), ArgumentOutOfRangeException);
}

TEST(PoolTimer, IntervalZeroTicksOnceAtOnce) {
  TickCounter counter(1);
  PoolTimer timer;
  timer.Tick += Delegate<EventArgs>([&counter](Object* from, EventArgs& e) { counter(from, e); });
  timer.Start();
  ASSERT_TRUE(counter.reached->WaitOne(Bound));
  // Nothing more is due; a short look finds no second tick.
  ThisThread::Sleep(50);
  EXPECT_EQ(counter.ticks.load(), 1);
}

// Dispose waits for a tick in progress, so nothing of the timer runs after it returns;
// called from a tick's own handler it does not wait for itself.
TEST(PoolTimer, DisposeWaitsForARunningTick) {
  auto entered = std::make_shared<ManualResetEvent>();
  auto release = std::make_shared<ManualResetEvent>();
  std::atomic<bool> handlerDone{false};
  PoolTimer timer;
  timer.Tick += Delegate<EventArgs>([&](Object*, EventArgs&) {
    entered->Set();
    release->WaitOne(Bound);
    handlerDone = true;
  });
  timer.SetInterval(10);
  timer.Start();
  ASSERT_TRUE(entered->WaitOne(Bound));
  std::atomic<bool> doneWhenDisposed{false};
  std::thread disposer([&] {
    timer.Dispose();
    doneWhenDisposed = handlerDone.load();
  });
  release->Set();
  disposer.join();
  EXPECT_TRUE(doneWhenDisposed.load());
  EXPECT_THROW(timer.Start(), ObjectDisposedException);

  auto selfDisposed = std::make_shared<ManualResetEvent>();
  PoolTimer self;
  self.Tick += Delegate<EventArgs>([&self, selfDisposed](Object*, EventArgs&) {
    self.Dispose();
    selfDisposed->Set();
  });
  self.Start();
  ASSERT_TRUE(selfDisposed->WaitOne(Bound));
}

TEST(ComponentTimer, ForwardsToTheElapsedTimer) {
  TickCounter counter(2);
  std::atomic<int> elapsed{0};
  std::atomic<Object*> sender{nullptr};
  ComponentTimer timer;
  EXPECT_EQ(timer.Interval(), 100);
  timer.ElapsedTimer::SetInterval(15.7);
  EXPECT_EQ(timer.Interval(), 15);  // truncated
  timer.SetInterval(20);
  EXPECT_DOUBLE_EQ(timer.ElapsedTimer::Interval(), 20.0);

  timer.Elapsed += Delegate<ElapsedEventArgs>([&elapsed](Object*, ElapsedEventArgs&) { ++elapsed; });
  timer.Tick += Delegate<EventArgs>([&](Object* from, EventArgs& e) {
    sender = from;
    counter(from, e);
  });
  ITimer& contract = timer;
  contract.Start();
  EXPECT_TRUE(contract.Enabled());
  ASSERT_TRUE(counter.reached->WaitOne(Bound));
  contract.Stop();
  EXPECT_GE(elapsed.load(), 2);
  EXPECT_EQ(sender.load(), static_cast<Object*>(static_cast<ElapsedTimer*>(&timer)));
  EXPECT_THROW(timer.SetInterval(0), ArgumentException);
}
