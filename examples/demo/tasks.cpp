// Section: a parallel loop with progress, an asynchronous task cancelled while it runs,
// and a timer ticking a few times.
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>
#include <calvaron/threading/asynctask.h>
#include <calvaron/threading/parallelloop.h>
#include <calvaron/threading/timers.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace CalvaronDemo {

/// Tasks: a parallel loop with progress, an asynchronous task cancelled while it runs,
/// and a timer ticking a few times.
void Tasks();

void Tasks() {
  using namespace Calvaron::Framework;
  using namespace Calvaron::Framework::Threading;
  using Calvaron::Threading::AsyncTask;

  std::cout << "\n== Tasks ==\n";

  // A parallel loop: squares of 1..40, four at a time, progress every 25 %.
  std::vector<long long> numbers(40);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<long long>(i) + 1;
  std::atomic<long long> sum{0};
  int nextMark = 0;
  ParallelLoop::ForEach(
      numbers,
      [&sum](long long n, int) {
        ThisThread::Sleep(1);
        sum += n * n;
      },
      4, [&nextMark](int percent) {
        if (percent >= nextMark) {
          std::cout << "  loop progress " << percent << "%\n";
          nextMark = percent / 25 * 25 + 25;
        }
        return false;  // never cancel
      });
  std::cout << "  sum of squares 1..40 = " << sum.load() << "\n";

  // An asynchronous task that would sleep for a minute, cancelled after it has started.
  auto started = std::make_shared<ManualResetEvent>();
  AsyncTask slow([started] {
    started->Set();
    ThisThread::Sleep(60000);  // an interruption point
  });
  auto run = slow.BeginInvoke(Value(), nullptr, Value());
  started->WaitOne(5000);
  slow.Cancel();
  try {
    slow.EndInvoke(run);
    std::cout << "  task finished on its own\n";
  } catch (const ThreadInterruptedException&) {
    std::cout << "  task cancelled while running; status Compeleted: "
              << (slow.Status() == Calvaron::Threading::TaskStatus::Compeleted ? "yes" : "no")
              << "\n";
  }

  // A timer ticking three times, 50 ms apart.
  Timers::PoolTimer timer;
  auto third = std::make_shared<ManualResetEvent>();
  std::atomic<int> ticks{0};
  std::mutex print;
  timer.Tick += Delegate<EventArgs>([&](Object*, EventArgs&) {
    const int tick = ++ticks;
    if (tick > 3) return;
    {
      std::lock_guard<std::mutex> hold(print);
      std::cout << "  tick " << tick << "\n";
    }
    if (tick == 3) third->Set();
  });
  timer.SetInterval(50);
  timer.Start();
  third->WaitOne(5000);
  timer.Dispose();
  std::cout << "  timer stopped after " << (ticks.load() < 3 ? ticks.load() : 3) << " ticks\n";
}

}  // namespace CalvaronDemo
