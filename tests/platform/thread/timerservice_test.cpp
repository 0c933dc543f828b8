/*
 * Drives service timers on pool threads and on the service's own thread, then the event-raising
 * ElapsedTimer, and checks both when callbacks run and when they no longer may. Change arms or
 * disarms a timer, and Dispose ends it for good, waiting for a call in progress. Callbacks count
 * into locals captured by reference and signal events on which the test thread waits before it
 * looks at the counts.
 */
#include <calvaron/platform/timerservice.h>

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Calvaron::Framework;

namespace {

constexpr int Bound = 5000;

}  // namespace

TEST(ServiceTimer, OneShotPeriodicAndDisarm) {
  auto once = std::make_shared<ManualResetEvent>();
  std::atomic<int> onceCalls{0};
  ServiceTimer single([&] {
    ++onceCalls;
    once->Set();
  });
  // An infinite period makes this a single firing. `onceCalls` is compared only after the sleep
  // further down, which leaves time for a wrong second call to show.
  EXPECT_TRUE(single.Change(0, ServiceTimer::Infinite));
  ASSERT_TRUE(once->WaitOne(Bound));

  auto third = std::make_shared<ManualResetEvent>();
  std::atomic<int> ticks{0};
  ServiceTimer periodic([&] {
    if (++ticks == 3) third->Set();
  });
  periodic.Change(5, 5);
  ASSERT_TRUE(third->WaitOne(Bound));
  periodic.Change(ServiceTimer::Infinite, ServiceTimer::Infinite);
  periodic.Dispose();
  // Read after Dispose, since a tick in progress may still raise the count until Dispose returns.
  const int afterDispose = ticks.load();
  EXPECT_FALSE(periodic.Change(0, 0));
  EXPECT_TRUE(periodic.IsDisposed());
  ThisThread::Sleep(30);
  EXPECT_EQ(ticks.load(), afterDispose);  // nothing runs after Dispose returned
  EXPECT_EQ(onceCalls.load(), 1);

  // This timer is not disposed, so the exceptions come from the argument checks, which cover due
  // time and period separately.
  EXPECT_THROW(single.Change(-2, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(single.Change(0, -2), ArgumentOutOfRangeException);
  EXPECT_THROW(ServiceTimer(nullptr), ArgumentNullException);
}

TEST(ServiceTimer, ServiceThreadCallbacksNeverOverlap) {
  // A private service keeps the final ArmedCount free of other timers. Declared before the timers,
  // it is also destroyed after them.
  TimerService service;
  std::atomic<int> active{0};
  std::atomic<int> peak{0};
  std::atomic<int> calls{0};
  auto enough = std::make_shared<ManualResetEvent>();
  std::thread::id thread;
  std::atomic<bool> sameThread{true};
  auto body = [&] {
    // A body entering while another sleeps would get 2 here and raise `peak` to 2.
    const int now = ++active;
    if (now > peak) peak = now;
    if (thread == std::thread::id()) thread = std::this_thread::get_id();
    if (thread != std::this_thread::get_id()) sameThread = false;
    // Sleeping longer than the 1 ms period makes both timers fall due during a call, which gives
    // an overlap the chance to happen.
    ThisThread::Sleep(2);
    --active;
    if (++calls == 10) enough->Set();
  };
  ServiceTimer a(body, TimerCallbackThread::ServiceThread, service);
  ServiceTimer b(body, TimerCallbackThread::ServiceThread, service);
  a.Change(0, 1);
  b.Change(0, 1);
  ASSERT_TRUE(enough->WaitOne(Bound));
  a.Dispose();
  b.Dispose();
  EXPECT_EQ(peak.load(), 1);
  EXPECT_TRUE(sameThread.load());
  EXPECT_EQ(service.ArmedCount(), 0);
}

// Dispose waits for a call in progress, except when called from that call.
TEST(ServiceTimer, DisposeWaitsForARunningCall) {
  for (TimerCallbackThread where : {TimerCallbackThread::SharedPool, TimerCallbackThread::ServiceThread}) {
    auto entered = std::make_shared<ManualResetEvent>();
    auto release = std::make_shared<ManualResetEvent>();
    std::atomic<bool> callDone{false};
    ServiceTimer timer([&] {
      entered->Set();
      // The wait is bounded so that a failed test does not leave Dispose blocked for good.
      release->WaitOne(Bound);
      callDone = true;
    }, where);
    timer.Change(0, 0);
    // The call must have begun before Dispose is tried. Otherwise Dispose could cancel it, and
    // `callDone` would stay false.
    ASSERT_TRUE(entered->WaitOne(Bound));
    std::atomic<bool> doneWhenDisposed{false};
    // Dispose blocks until the callback ends, so it needs its own thread while this one sets
    // `release`.
    std::thread disposer([&] {
      timer.Dispose();
      doneWhenDisposed = callDone.load();
    });
    release->Set();
    disposer.join();
    EXPECT_TRUE(doneWhenDisposed.load());

    auto selfDisposed = std::make_shared<ManualResetEvent>();
    // Declared empty first so that the callback can capture its address. The timer is armed only
    // after the assignment, so the callback finds it filled.
    std::unique_ptr<ServiceTimer> self;
    self = std::make_unique<ServiceTimer>([&self, selfDisposed] {
      // Waiting here for the current call would be waiting for itself, and the event below would
      // never be set.
      self->Dispose();
      selfDisposed->Set();
    }, where);
    self->Change(0, 0);
    ASSERT_TRUE(selfDisposed->WaitOne(Bound));
  }
}

TEST(TimerService, DestroyedServiceDisarmsItsTimers) {
  auto service = std::make_unique<TimerService>();
  std::atomic<int> calls{0};
  ServiceTimer timer([&calls] { ++calls; }, TimerCallbackThread::ServiceThread, *service);
  // A due time of one minute keeps the timer armed but silent for the whole test.
  EXPECT_TRUE(timer.Change(60000, 0));
  EXPECT_EQ(service->ArmedCount(), 1);
  // The timer outlives its service here. From now on Change reports false, and Dispose must still
  // work.
  service.reset();
  EXPECT_FALSE(timer.Change(0, 0));
  timer.Dispose();
  EXPECT_EQ(calls.load(), 0);
}

TEST(ElapsedTimer, RaisesElapsedAndHonoursAutoReset) {
  ElapsedTimer timer(5.0);
  auto raised = std::make_shared<ManualResetEvent>();
  std::atomic<int> calls{0};
  std::atomic<bool> stamped{true};
  timer.Elapsed += Delegate<ElapsedEventArgs>([&](Object* sender, ElapsedEventArgs& e) {
    // `stamped` only ever goes from true to false, so one bad event stays visible.
    if (sender != &timer || e.SignalTime().Ticks() == 0) stamped = false;
    ++calls;
    raised->Set();
  });
  timer.SetAutoReset(false);
  timer.Start();
  ASSERT_TRUE(raised->WaitOne(Bound));
  EXPECT_FALSE(timer.Enabled());  // a one-shot firing stops the timer
  EXPECT_TRUE(stamped.load());
  EXPECT_THROW(timer.SetInterval(0.0), ArgumentException);
  EXPECT_THROW(ElapsedTimer(-1.0), ArgumentException);
  timer.Dispose();
  // Unlike ServiceTimer::Change, which returns false after Dispose, Start throws.
  EXPECT_THROW(timer.Start(), ObjectDisposedException);
  EXPECT_EQ(calls.load(), 1);
}
