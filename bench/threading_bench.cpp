// Thread pools and locks against the peers a program would pick instead: POCO's
// ThreadPool (fed through its NotificationQueue, POCO's way of queueing work for the
// pool's threads), Boost.Asio's thread_pool, std::recursive_timed_mutex and
// std::shared_mutex. Every pool runs the same number of workers; the pool runs report the
// CPU time of the whole process, so spinning shows up next to the wall time. Each pool run
// queues a million items twice and is repeated five times, as single runs vary by half
// their time on a shared machine.
#include <calvaron/platform/thread.h>
#include <calvaron/threading/customthreadpool.h>
#include <calvaron/threading/locks.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#if defined(CALVARON_BENCH_WITH_POCO)
#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>
#endif
#if defined(CALVARON_HAVE_BOOST)
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#endif

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

constexpr int Items = 1'000'000;
constexpr int Workers = 4;

// Counts finished items and wakes the benchmark when the last one is done.
struct Countdown {
  explicit Countdown(int count) : left(count) {}
  void Done() {
    if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) finished.Set();
  }
  std::atomic<int> left;
  ManualResetEvent finished;
};

// Splits `Items` among `producers` threads that each call `submit` for their share.
template <class Submit>
void Produce(int producers, Submit submit) {
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      const int share = Items / producers + (p < Items % producers ? 1 : 0);
      for (int i = 0; i < share; ++i) submit();
    });
  }
  for (auto& thread : threads) thread.join();
}

void BM_CustomThreadPool_NoOpItems(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  CustomThreadPool pool(u"Bench");
  pool.SetThreadLimits(Workers, Workers);
  pool.StartMinimumThreads();
  for (auto _ : state) {
    Countdown countdown(Items);
    Produce(producers, [&] { pool.QueueWorkItem([&countdown] { countdown.Done(); }); });
    countdown.finished.WaitOne();
  }
  state.SetItemsProcessed(state.iterations() * Items);
}
BENCHMARK(BM_CustomThreadPool_NoOpItems)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2)
    ->Repetitions(5);

#if defined(CALVARON_BENCH_WITH_POCO)
// An item, or (without a countdown) the request to stop that one worker takes.
class PocoItem : public Poco::Notification {
 public:
  explicit PocoItem(Countdown* countdown) : countdown_(countdown) {}
  bool IsStop() const { return countdown_ == nullptr; }
  void Run() { countdown_->Done(); }

 private:
  Countdown* countdown_;
};

class PocoWorker : public Poco::Runnable {
 public:
  explicit PocoWorker(Poco::NotificationQueue& queue) : queue_(queue) {}
  void run() override {
    for (;;) {
      Poco::AutoPtr<Poco::Notification> item(queue_.waitDequeueNotification());
      auto* work = static_cast<PocoItem*>(item.get());
      if (work == nullptr || work->IsStop()) return;
      work->Run();
    }
  }

 private:
  Poco::NotificationQueue& queue_;
};

void BM_PocoThreadPool_NoOpItems(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  Poco::ThreadPool pool(Workers, Workers);
  Poco::NotificationQueue queue;
  std::vector<std::unique_ptr<PocoWorker>> workers;
  for (int i = 0; i < Workers; ++i) {
    workers.push_back(std::make_unique<PocoWorker>(queue));
    pool.start(*workers.back());
  }
  for (auto _ : state) {
    Countdown countdown(Items);
    Produce(producers, [&] { queue.enqueueNotification(new PocoItem(&countdown)); });
    countdown.finished.WaitOne();
  }
  // One stop request per worker: a wake-up alone misses a worker that is not waiting yet.
  for (int i = 0; i < Workers; ++i) queue.enqueueNotification(new PocoItem(nullptr));
  pool.joinAll();
  state.SetItemsProcessed(state.iterations() * Items);
}
BENCHMARK(BM_PocoThreadPool_NoOpItems)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2)
    ->Repetitions(5);
#endif

#if defined(CALVARON_HAVE_BOOST)
void BM_AsioThreadPool_NoOpItems(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  boost::asio::thread_pool pool(Workers);
  for (auto _ : state) {
    Countdown countdown(Items);
    Produce(producers, [&] { boost::asio::post(pool, [&countdown] { countdown.Done(); }); });
    countdown.finished.WaitOne();
  }
  pool.join();
  state.SetItemsProcessed(state.iterations() * Items);
}
BENCHMARK(BM_AsioThreadPool_NoOpItems)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2)
    ->Repetitions(5);
#endif

// Latency from queueing a high-priority item to its start while 10,000 low-priority items
// of about 20 microseconds each are queued and the workers are busy with them. The
// counter tells how many low items started between the queueing and the start of the
// high one: only workers that were just finishing an item may take one, so it stays at
// most about the number of workers.
void BM_CustomThreadPool_HighPriorityLatency(benchmark::State& state) {
  constexpr int Low = 10'000;
  CustomThreadPool pool(u"Latency");
  pool.SetThreadLimits(Workers, Workers);
  pool.StartMinimumThreads();
  double overtaken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::atomic<int> lowStarted{0};
    Countdown countdown(Low + 1);
    for (int i = 0; i < Low; ++i) {
      pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, 0, [&] {
        lowStarted.fetch_add(1, std::memory_order_relaxed);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        countdown.Done();
      }));
    }
    std::atomic<std::int64_t> startedAt{0};
    int startedBefore = 0;
    int startedAtQueueing = 0;
    auto high = std::make_shared<WorkItem>(Value(), true, 100, [&] {
      startedAt = std::chrono::steady_clock::now().time_since_epoch().count();
      startedBefore = lowStarted.load(std::memory_order_relaxed);
      countdown.Done();
    });
    state.ResumeTiming();
    startedAtQueueing = lowStarted.load(std::memory_order_relaxed);
    const auto queuedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    pool.QueueWorkItem(high);
    countdown.finished.WaitOne();
    state.SetIterationTime(static_cast<double>(startedAt - queuedAt) * 1e-9);
    overtaken += startedBefore - startedAtQueueing;
  }
  state.counters["lowStartedMeanwhile"] =
      benchmark::Counter(overtaken / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CustomThreadPool_HighPriorityLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);

void BM_TimedLock_Uncontended(benchmark::State& state) {
  TimedLock lock(u"bench", 5000);
  for (auto _ : state) {
    LockHolder hold = lock.Lock();
    benchmark::DoNotOptimize(hold);
  }
}
BENCHMARK(BM_TimedLock_Uncontended);

void BM_StdRecursiveTimedMutex_Uncontended(benchmark::State& state) {
  std::recursive_timed_mutex mutex;
  for (auto _ : state) {
    if (!mutex.try_lock_for(std::chrono::milliseconds(5000))) state.SkipWithError("timeout");
    benchmark::DoNotOptimize(mutex);
    mutex.unlock();
  }
}
BENCHMARK(BM_StdRecursiveTimedMutex_Uncontended);

// Read-heavy: one write in every 100 acquisitions, on 8 threads.
ReadWriteLock sharedReadWrite;
std::shared_mutex sharedStd;
std::atomic<std::int64_t> guarded{0};

void BM_ReadWriteLock_ReadHeavy(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    if (++n % 100 == 0) {
      auto scope = sharedReadWrite.WriteLock();
      guarded.fetch_add(1, std::memory_order_relaxed);
      scope->Dispose();
    } else {
      auto scope = sharedReadWrite.ReadLock();
      benchmark::DoNotOptimize(guarded.load(std::memory_order_relaxed));
      scope->Dispose();
    }
  }
}
BENCHMARK(BM_ReadWriteLock_ReadHeavy)->Threads(8)->UseRealTime();

void BM_StdSharedMutex_ReadHeavy(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    if (++n % 100 == 0) {
      std::unique_lock lock(sharedStd);
      guarded.fetch_add(1, std::memory_order_relaxed);
    } else {
      std::shared_lock lock(sharedStd);
      benchmark::DoNotOptimize(guarded.load(std::memory_order_relaxed));
    }
  }
}
BENCHMARK(BM_StdSharedMutex_ReadHeavy)->Threads(8)->UseRealTime();

// Readers only, on 8 threads: the uncontended shared path.
void BM_ReadWriteLock_ReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto scope = sharedReadWrite.ReadLock();
    benchmark::DoNotOptimize(guarded.load(std::memory_order_relaxed));
    scope->Dispose();
  }
}
BENCHMARK(BM_ReadWriteLock_ReadOnly)->Threads(8)->UseRealTime();

void BM_StdSharedMutex_ReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_lock lock(sharedStd);
    benchmark::DoNotOptimize(guarded.load(std::memory_order_relaxed));
  }
}
BENCHMARK(BM_StdSharedMutex_ReadOnly)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
