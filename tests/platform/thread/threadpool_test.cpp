/*
 * Runs real callbacks on the static thread pool, through registered waits and through pool timers,
 * and checks what they leave behind. Callbacks report through events, atomics and structs that
 * they hold by shared_ptr, so one still running after a failed test writes to live memory. The
 * test thread blocks on those events for a bounded time and then reads what was stored. The pool
 * outlives each test, so expectations are taken from its current limits.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/threadpool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;

namespace {

// Milliseconds. A wait returns as soon as its signal comes, so a generous value costs time only
// when a test fails.
constexpr int Patience = 5000;

// For outcomes that no signal announces (a scope closing after its callback returned):
// polls until `condition` holds or the patience runs out.
template <class F>
bool Eventually(F condition) {
  // The steady clock is unaffected by changes to the system time, which could otherwise cut the
  // wait short or stretch it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(SharedThreadPool, RunsCallbacksEachInItsOwnInterruptionScope) {
  auto done = std::make_shared<ManualResetEvent>();
  auto target = std::make_shared<InterruptionTarget>();
  auto onPool = std::make_shared<std::atomic<bool>>(false);
  // The capture copies the shared_ptrs. If the ASSERT below fails, the test returns while the
  // callback may still be pending.
  SharedThreadPool::QueueUserWorkItem([=] {
    *target = ThisThread::CurrentInterruptionTarget();
    *onPool = SharedThreadPool::IsPoolThread();
    // Set comes last because `target` is not atomic: the event orders the write before the test's
    // read.
    done->Set();
  });
  ASSERT_TRUE(done->WaitOne(Patience));
  EXPECT_TRUE(*onPool);
  EXPECT_FALSE(SharedThreadPool::IsPoolThread());
  // The scope closes as the callback returns; a request after that is dropped.
  EXPECT_TRUE(Eventually([&] { return !target->IsOpen(); }));
  EXPECT_FALSE(target->Interrupt());
  EXPECT_THROW(SharedThreadPool::QueueUserWorkItem(nullptr), ArgumentNullException);
}

TEST(SharedThreadPool, ErrorOfACallbackDoesNotStopThePool) {
  // An exception leaving a thread function ends the process through std::terminate, so the next
  // callback can only report if the pool catches this one.
  SharedThreadPool::QueueUserWorkItem([] { throw InvalidOperationException(u"boom"); });
  auto done = std::make_shared<ManualResetEvent>();
  SharedThreadPool::QueueUserWorkItem([=] { done->Set(); });
  EXPECT_TRUE(done->WaitOne(Patience));
}

TEST(SharedThreadPool, GrowsWhenItsWorkersBlock) {
  // More callbacks than the minimum, each blocked until all have started: they can only
  // all start when the supervisor adds workers.
  const int count = SharedThreadPool::MinThreads() + 2;
  struct Gate {
    std::mutex mutex;
    ConditionVariable changed;
    int started = 0;
  };
  // `started` is guarded by the gate's mutex, while `finished` is atomic. With a minimum of 4
  // threads, count is 6, so four blocked workers leave two callbacks that need new threads.
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<int>>(0);
  auto allDone = std::make_shared<ManualResetEvent>();
  for (int i = 0; i < count; ++i) {
    SharedThreadPool::QueueUserWorkItem([=] {
      std::unique_lock<std::mutex> lock(gate->mutex);
      ++gate->started;
      gate->changed.NotifyAll();
      // Waiting gives up the lock, which lets the other callbacks enter and count themselves. The
      // time limit frees the workers even if the pool does not grow.
      gate->changed.WaitFor(lock, 3 * Patience, [&] { return gate->started == count; });
      // Each increment yields a different value, so exactly one callback sees `count` and sets the
      // event.
      if (++*finished == count) allDone->Set();
    });
  }
  ASSERT_TRUE(allDone->WaitOne(3 * Patience));
  std::lock_guard<std::mutex> lock(gate->mutex);
  EXPECT_EQ(gate->started, count);
  EXPECT_GE(SharedThreadPool::ThreadCount(), count);
}

TEST(SharedThreadPool, RegisteredWaitSeesSignalsAndTimeouts) {
  auto signal = std::make_shared<AutoResetEvent>();
  struct Seen {
    std::mutex mutex;
    std::vector<bool> timedOut;
    AutoResetEvent arrived;
  };
  auto seen = std::make_shared<Seen>();
  // A timeout of -1 waits without limit, and `false` keeps the registration alive after it fires.
  auto wait = SharedThreadPool::RegisterWaitForSingleObject(
      signal,
      [seen](bool timedOut) {
        {
          std::lock_guard<std::mutex> lock(seen->mutex);
          seen->timedOut.push_back(timedOut);
        }
        seen->arrived.Set();
      },
      -1, false);
  signal->Set();
  // The first callback must arrive before the next Set. An auto-reset event holds one signal at
  // most, so two quick Sets could merge into one.
  ASSERT_TRUE(seen->arrived.WaitOne(Patience));
  signal->Set();
  ASSERT_TRUE(seen->arrived.WaitOne(Patience));
  EXPECT_TRUE(wait->Unregister());
  // Only the call that ends the registration returns true.
  EXPECT_FALSE(wait->Unregister());
  {
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->timedOut, (std::vector<bool>{false, false}));
  }

  auto timed = std::make_shared<ManualResetEvent>();
  // Nobody can set this event, so the 10 ms timeout is the only way for the wait to fire.
  auto once = SharedThreadPool::RegisterWaitForSingleObject(
      std::make_shared<ManualResetEvent>(),
      [timed](bool timedOut) {
        if (timedOut) timed->Set();
      },
      10, true);
  EXPECT_TRUE(timed->WaitOne(Patience));
  EXPECT_FALSE(once->Unregister());  // a one-shot wait ends when it fires

  EXPECT_THROW(SharedThreadPool::RegisterWaitForSingleObject(
                   nullptr, [](bool) {}, 0, true),
               ArgumentNullException);
  // -1 means no limit, which makes -2 the first invalid timeout.
  EXPECT_THROW(SharedThreadPool::RegisterWaitForSingleObject(
                   signal, [](bool) {}, -2, true),
               ArgumentOutOfRangeException);
}

TEST(SharedThreadPool, LimitsAreChecked) {
  // Read beforehand, because a rejected setter must leave both limits as they were.
  const int min = SharedThreadPool::MinThreads();
  const int max = SharedThreadPool::MaxThreads();
  EXPECT_THROW(SharedThreadPool::SetMaxThreads(0), ArgumentOutOfRangeException);
  EXPECT_THROW(SharedThreadPool::SetMinThreads(max + 1), ArgumentOutOfRangeException);
  EXPECT_THROW(SharedThreadPool::SetMinThreads(-1), ArgumentOutOfRangeException);
  EXPECT_EQ(SharedThreadPool::MinThreads(), min);
  EXPECT_EQ(SharedThreadPool::MaxThreads(), max);
}

TEST(ThreadPoolTimer, FiresOnceOrPeriodicallyUntilStopped) {
  auto once = std::make_shared<AutoResetEvent>();
  ThreadPoolTimer single([once] { once->Set(); });
  EXPECT_FALSE(single.IsArmed());
  // Due at once, with a period of 0 for a single firing. Construction alone does not arm the
  // timer.
  single.Change(0, 0);
  ASSERT_TRUE(once->WaitOne(Patience));
  // Checked right after the callback's signal, so the timer has to disarm itself before it runs a
  // one-shot callback.
  EXPECT_FALSE(single.IsArmed());

  struct Ticks {
    std::atomic<int> count{0};
    ManualResetEvent third;
  };
  auto ticks = std::make_shared<Ticks>();
  ThreadPoolTimer periodic([ticks] {
    // Equality, so that later ticks do not set the event again.
    if (++ticks->count == 3) ticks->third.Set();
  });
  periodic.Change(1, 1);
  ASSERT_TRUE(ticks->third.WaitOne(Patience));
  EXPECT_TRUE(periodic.IsArmed());
  periodic.Stop();
  EXPECT_FALSE(periodic.IsArmed());
  EXPECT_THROW(periodic.Change(-2, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(ThreadPoolTimer(nullptr), ArgumentNullException);
}
