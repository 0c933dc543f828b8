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

// Dispose only switches the timer off: Start() afterwards runs it again, also when the
// timer disposed itself from one of its own handlers.
TEST(PoolTimer, DisposeOnlyDisablesAndStartWorksAfterIt) {
  TickCounter counter(1);
  auto disposedFromTick = std::make_shared<ManualResetEvent>();
  std::atomic<int> ticks{0};
  PoolTimer timer;
  timer.Tick += Delegate<EventArgs>([&ticks, disposedFromTick](Object* from, EventArgs&) {
    if (++ticks == 1) {
      static_cast<PoolTimer*>(from)->Dispose();
      disposedFromTick->Set();
    }
  });
  timer.Tick += Delegate<EventArgs>([&counter](Object* from, EventArgs& e) { counter(from, e); });
  timer.SetInterval(10);
  timer.Start();
  ASSERT_TRUE(disposedFromTick->WaitOne(Bound));
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 10);

  TickCounter again(2);
  timer.Tick += Delegate<EventArgs>([&again](Object* from, EventArgs& e) { again(from, e); });
  EXPECT_NO_THROW(timer.Start());
  EXPECT_TRUE(timer.Enabled());
  ASSERT_TRUE(again.reached->WaitOne(Bound));
  timer.Dispose();
  timer.Dispose();  // a second call is harmless
  EXPECT_FALSE(timer.Enabled());

  PoolTimer unused;  // never armed: nothing to switch off
  unused.Dispose();
  EXPECT_FALSE(unused.Enabled());
  unused.Start();
  EXPECT_TRUE(unused.Enabled());
  unused.Stop();
}

// Destroying a timer waits for a tick in progress, so nothing of the timer runs after the
// destructor returns.
TEST(PoolTimer, DestructionWaitsForARunningTick) {
  auto entered = std::make_shared<ManualResetEvent>();
  auto release = std::make_shared<ManualResetEvent>();
  std::atomic<bool> handlerDone{false};
  std::atomic<bool> doneWhenDestroyed{false};
  auto timer = std::make_unique<PoolTimer>();
  timer->Tick += Delegate<EventArgs>([&, entered, release](Object*, EventArgs&) {
    entered->Set();
    release->WaitOne(Bound);
    handlerDone = true;
  });
  timer->SetInterval(10);
  timer->Start();
  ASSERT_TRUE(entered->WaitOne(Bound));
  std::thread destroyer([&] {
    timer.reset();
    doneWhenDestroyed = handlerDone.load();
  });
  release->Set();
  destroyer.join();
  EXPECT_TRUE(doneWhenDestroyed.load());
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
