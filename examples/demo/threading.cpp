// Demo section: a thread pool with priorities, a lock that times out, a lock-order
// violation caught, and an abortable work item cancelled while it runs.
#include <calvaron/platform/text.h>
#include <calvaron/platform/thread.h>
#include <calvaron/threading/abortableworkpool.h>
#include <calvaron/threading/customthreadpool.h>
#include <calvaron/threading/locks.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CalvaronDemo {

/// Threading: a pool with priorities showing the order in which items start, a lock
/// time-out, a lock-order violation caught, an abortable item cancelled.
void Threading();

}  // namespace CalvaronDemo

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

void PoolPriorities() {
  std::cout << "-- a pool with priorities\n";
  CustomThreadPool pool(u"Demo");
  pool.SetThreadLimits(0, 1);  // one worker, so the start order is the queue order

  ManualResetEvent busy;
  ManualResetEvent release;
  pool.QueueWorkItem([&] {
    busy.Set();
    release.WaitOne(5000);
  });
  busy.WaitOne(5000);

  std::mutex mutex;
  std::vector<std::string> started;
  ManualResetEvent done;
  const struct {
    const char* name;
    int priority;
  } items[] = {{"backup", 1}, {"thumbnail", 5}, {"autosave", 3}, {"user click", 10}, {"index", 1}};
  for (const auto& item : items) {
    std::cout << "  queued " << item.name << " (priority " << item.priority << ")\n";
    pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, item.priority, [&, item] {
      std::lock_guard<std::mutex> lock(mutex);
      started.push_back(item.name);
    }));
  }
  pool.QueueWorkItem(std::make_shared<WorkItem>(Value(), true, -1, [&] { done.Set(); }));
  release.Set();
  done.WaitOne(5000);
  std::cout << "  started in this order:";
  for (const std::string& name : started) std::cout << ' ' << name;
  std::cout << '\n';
}

void LockTimeout() {
  std::cout << "-- a lock time-out\n";
  TimedLock lock(u"document", 100);
  ManualResetEvent held;
  ManualResetEvent finish;
  Thread holder(u"Holder", [&] {
    LockHolder hold = lock.Lock();
    held.Set();
    finish.WaitOne(5000);
  });
  holder.Start();
  held.WaitOne(5000);
  try {
    LockHolder hold = lock.Lock();  // waits 100 ms, then gives up
  } catch (const LockTimeoutException& error) {
    std::cout << "  " << error.what() << '\n';
  }
  finish.Set();
  holder.Join();
}

void LockOrder() {
  std::cout << "-- a lock-order violation\n";
  OrderedLock accounts(u"accounts", 1000);
  OrderedLock ledger(u"ledger", 1000);
  accounts.SetInnerLock(&ledger);  // ledger may be taken while accounts is held
  {
    LockHolder outer = accounts.Lock();
    LockHolder inner = ledger.Lock();
    std::cout << "  accounts, then ledger: fine\n";
  }
  LockHolder inner = ledger.Lock();
  try {
    LockHolder outer = accounts.Lock();
  } catch (const LockOrderException& error) {
    std::cout << "  ledger, then accounts: " << error.what() << '\n';
  }
}

void AbortableItem() {
  std::cout << "-- an abortable item\n";
  Calvaron::Threading::AbortableWorkPool pool;
  auto started = std::make_shared<ManualResetEvent>();
  auto ended = std::make_shared<ManualResetEvent>();
  auto steps = std::make_shared<std::atomic<int>>(0);
  auto item = pool.QueueCallback([=](const Value&) {
    struct Signal {
      std::shared_ptr<ManualResetEvent> event;
      ~Signal() { event->Set(); }
    } signal{ended};
    started->Set();
    for (;;) {
      ++*steps;
      ThisThread::Sleep(10);  // an interruption point: an abort ends the loop here
    }
  });
  started->WaitOne(5000);
  const auto status = pool.Cancel(item, true);
  std::cout << "  Cancel returned "
            << (status == Calvaron::Threading::WorkItemStatus::Aborted ? "Aborted" : "?") << '\n';
  std::cout << "  the callback " << (ended->WaitOne(5000) ? "stopped" : "did not stop")
            << " at its next interruption point\n";
  std::cout << "  Cancel again: "
            << (pool.Cancel(item, true) == Calvaron::Threading::WorkItemStatus::Completed
                    ? "Completed"
                    : "?")
            << '\n';
}

}  // namespace

void CalvaronDemo::Threading() {
  std::cout << "\n== Threading ==\n";
  PoolPriorities();
  LockTimeout();
  LockOrder();
  AbortableItem();
}
