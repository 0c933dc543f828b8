/*
 * Checks ParallelLoop, which runs a handler for each item on several threads and reports
 * percentages to a callback that can cancel it, and the Progress helpers. Handlers count their
 * calls in atomics, while the callback fills plain variables because its calls do not overlap. The
 * tests cover completion, cancellation, failing handlers, a pool too small for nested loops, and
 * the limits of the percentage arithmetic.
 */
#include <calvaron/threading/parallelloop.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/threadpool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

// Base limit for waiting, in milliseconds; the nested loop test allows twice as much, 10 seconds.
constexpr int Bound = 5000;

// Values are ten times their index, so a handler given the wrong index for an item is noticed.
std::vector<int> Iota(int count) {
  std::vector<int> items(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = i * 10;
  return items;
}

// Tracks the handlers running at once.
struct Concurrency {
  std::atomic<int> active{0};
  std::atomic<int> peak{0};
  void Enter() {
    const int now = ++active;
    int seen = peak.load();
    // A failed exchange reloads seen, so the loop retries only while now is still the larger. With
    // now 3 and seen 2, another thread storing 4 makes the exchange fail and ends the loop with 4
    // kept.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() { --active; }
};

}  // namespace

TEST(ParallelLoop, HandlesEveryItemWithRisingProgress) {
  const std::vector<int> items = Iota(10);
  std::vector<std::atomic<int>> hits(items.size());
  std::vector<int> reported;  // the callback is called by one thread at a time
  Concurrency concurrency;
  ParallelLoop::ForEach(
      items,
      [&](int item, int index) {
        concurrency.Enter();
        EXPECT_EQ(item, index * 10);
        ++hits[static_cast<std::size_t>(index)];
        // The pause makes handlers overlap, so the peak check has something to measure.
        ThisThread::Sleep(2);
        concurrency.Leave();
      },
      3, [&reported](int percent) {
        reported.push_back(percent);
        return false;
      });
  for (const auto& hit : hits) EXPECT_EQ(hit.load(), 1);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_LE(concurrency.peak.load(), 3);
}

TEST(ParallelLoop, EmptyListReportsOneHundredOnce) {
  std::vector<int> reported;
  int calls = 0;
  ParallelLoop::ForEach(std::vector<int>(), [&calls](int, int) { ++calls; }, 4,
                        [&reported](int percent) {
                          reported.push_back(percent);
                          return false;
                        });
  EXPECT_EQ(calls, 0);
  // With nothing to handle there is no opening 0, just the closing 100.
  EXPECT_EQ(reported, std::vector<int>{100});
}

// A cancelled loop returns only once the items in flight have ended: nothing of the
// loop's frame is used after ForEach returns.
TEST(ParallelLoop, CancelReturnsAfterItemsInFlightEnded) {
  const std::vector<int> items = Iota(200);
  Concurrency concurrency;
  std::atomic<int> handled{0};
  std::vector<int> reported;
  ParallelLoop::ForEach(
      items,
      [&](int, int) {
        concurrency.Enter();
        ThisThread::Sleep(1);
        ++handled;
        concurrency.Leave();
      },
      8, [&reported](int percent) {
        reported.push_back(percent);
        // Returning true cancels the loop. With 200 items, 50 percent is reached at about 100,
        // which leaves many that must never start.
        return percent >= 50;
      });
  // No handler may still be running here, as the handlers use variables on this test's stack.
  EXPECT_EQ(concurrency.active.load(), 0);
  EXPECT_LT(handled.load(), 200);
  EXPECT_GE(reported.back(), 50);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), 100), reported.back() == 100 ? 1 : 0);
  EXPECT_NE(reported.back(), 100);  // a cancelled loop makes no closing call
}

TEST(ParallelLoop, HandlerErrorsAreDroppedAndCounted) {
  const std::vector<int> items = Iota(20);
  std::atomic<int> calls{0};
  int last = -1;
  ParallelLoop::ForEach(
      items,
      [&calls](int, int index) {
        ++calls;
        // The ten even indexes throw, yet all 20 items are visited and progress still ends at 100.
        if (index % 2 == 0) throw FormatException(u"odd one out");
      },
      4, [&last](int percent) {
        last = percent;
        return false;
      });
  EXPECT_EQ(calls.load(), 20);
  EXPECT_EQ(last, 100);
}

// Loops started on pool threads while the pool cannot grow: the calling threads do the
// work themselves instead of waiting for pool threads that never come.
TEST(ParallelLoop, NestedLoopsOnASaturatedPoolFinish) {
  // The pool is shared by the process, so its limits are saved here and put back before the
  // ASSERT, which would leave the test early on failure.
  const int oldMin = SharedThreadPool::MinThreads();
  const int oldMax = SharedThreadPool::MaxThreads();
  SharedThreadPool::SetMinThreads(1);
  SharedThreadPool::SetMaxThreads(2);
  std::atomic<int> inner{0};
  // Up to four outer handlers compete for two pool threads, and each starts a loop of its own. If
  // inner loops waited for free pool threads, none would ever come.
  auto done = ParallelLoop::BeginForEach(Iota(8), [&inner](int, int) {
    ParallelLoop::ForEach(Iota(50), [&inner](int, int) { ++inner; }, 4);
  }, 4);
  const bool finished = done->WaitOne(Bound * 2);
  // The maximum is raised again before the minimum, so the minimum does not exceed it in between.
  SharedThreadPool::SetMaxThreads(oldMax);
  SharedThreadPool::SetMinThreads(oldMin);
  ASSERT_TRUE(finished) << "the nested loops did not finish";
  EXPECT_EQ(inner.load(), 8 * 50);
}

TEST(ParallelLoop, ChecksArgumentsAndComputesPercentIn64Bits) {
  const std::vector<int> items = Iota(3);
  EXPECT_THROW(ParallelLoop::ForEach(items, [](int, int) {}, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(ParallelLoop::ForEach(items, std::function<void(int, int)>(), 2),
               ArgumentNullException);
  // 30,000,000 × 100 does not fit 32 bits.
  EXPECT_EQ(ParallelLoop::PercentDone(30'000'000, 40'000'000), 75);
  EXPECT_EQ(ParallelLoop::PercentDone(INT_MAX, INT_MAX), 100);
  // Zero of zero items counts as finished, in line with the empty list above, rather than dividing
  // by zero.
  EXPECT_EQ(ParallelLoop::PercentDone(0, 0), 100);
}

TEST(Progress, NeverCancelsAndFormatsPercentages) {
  EXPECT_FALSE(Progress::NeverCancel(0));
  EXPECT_FALSE(Progress::NeverCancel(100));
  EXPECT_EQ(Progress::ToPercentText(1.0f), u"100%");
  // 42.5 percent is shown as 42, not 43.
  EXPECT_EQ(Progress::ToPercentText(0.425f), u"42%");
  EXPECT_EQ(Progress::ToPercentText(0.0f), u"0%");
  EXPECT_THROW(Progress::ToPercentText(std::nanf("")), ArgumentException);
  // 1e10 stands for 1e12 percent, far beyond a 32-bit integer. Infinity is treated as an overflow
  // too, while NaN is a bad argument.
  EXPECT_THROW(Progress::ToPercentText(1e10f), OverflowException);
  EXPECT_THROW(Progress::ToPercentText(std::numeric_limits<float>::infinity()), OverflowException);
}
