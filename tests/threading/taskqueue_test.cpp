/*
 * Checks the order in which queued items come out, first for a plain queue of values and then for
 * prioritized tasks. The plain queue is used on one thread to pin its empty and out-of-range
 * results, then shared by two producers and two consumers whose totals have to add up. The task
 * tests queue work under levels or raw numbers, sort, and pop and execute until nothing is left,
 * so the recorded ids show the order.
 */
#include <calvaron/threading/taskqueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::ComponentModel;

TEST(FIFOQueue, PopsInPushOrderAndDefaultWhenEmpty) {
  FIFOQueue<std::shared_ptr<int>> queue;
  EXPECT_EQ(queue.Pop(), nullptr);
  queue.Push(std::make_shared<int>(1));
  queue.Push(std::make_shared<int>(2));
  queue.Insert(0, std::make_shared<int>(0));
  EXPECT_EQ(queue.Count(), 3);
  EXPECT_EQ(*queue.Pop(), 0);
  EXPECT_EQ(*queue.Pop(), 1);
  EXPECT_EQ(*queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), nullptr);
  EXPECT_FALSE(queue.TryPop().has_value());
  EXPECT_THROW(queue.RemoveAt(0), ArgumentOutOfRangeException);
  EXPECT_THROW(queue.Insert(1, nullptr), ArgumentOutOfRangeException);
}

// Pop on an empty queue looks at the size under the lock, so concurrent pushes and pops
// are free of data races (ThreadSanitizer checks this) and nothing is lost or doubled.
TEST(FIFOQueue, ConcurrentPushAndPopLoseNothing) {
  FIFOQueue<int> queue;
  constexpr int PerProducer = 5000;
  std::atomic<int> popped{0};
  std::atomic<long long> sum{0};
  std::atomic<bool> producing{true};
  std::vector<std::thread> threads;
  for (int p = 0; p < 2; ++p) {
    threads.emplace_back([&queue, p] {
      for (int i = 1; i <= PerProducer; ++i) queue.Push(p * PerProducer + i);
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&] {
      for (;;) {
        if (auto item = queue.TryPop()) {
          sum += *item;
          ++popped;
          continue;
        }
        if (!producing.load()) break;
        std::lock_guard<FIFOQueue<int>> hold(queue);  // list reads under the queue's lock
        (void)queue.Count();
      }
    });
  }
  // Producers are joined before the flag is cleared, so a consumer that reads false knows no push
  // can follow. It may still leave items behind, when the last push lands between its failed
  // TryPop and its look at the flag; the loop after the joins collects those.
  threads[0].join();
  threads[1].join();
  producing = false;
  threads[2].join();
  threads[3].join();
  while (auto item = queue.TryPop()) {
    sum += *item;
    ++popped;
  }
  // The producers push 1 to 5000 and 5001 to 10000, so n is 10000 and the sum 50005000. The count
  // alone would miss one item lost and another doubled.
  const long long n = 2LL * PerProducer;
  EXPECT_EQ(popped.load(), n);
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
}

TEST(TaskQueue, SortIsStableAndOrdersByLevel) {
  TaskQueue queue;
  std::vector<int> ran;
  queue.Add([&] { ran.push_back(1); }, TaskPriority::Normal);
  queue.Add([&] { ran.push_back(2); }, TaskPriority::Highest);
  queue.Add([&] { ran.push_back(3); }, TaskPriority::Normal);
  queue.Add([&] { ran.push_back(4); }, TaskPriority::Lowest);
  queue.Add([&] { ran.push_back(5); }, TaskPriority::AboveNormal);
  auto direct = queue.Add([&] { ran.push_back(6); }, 3);
  direct->Priority = 10;  // set directly: sorts with the Normal tasks, in order of addition
  queue.Add([&] { ran.push_back(7); }, TaskPriority::BelowNormal);
  queue.SortByPriority();
  while (auto task = queue.Pop()) task->Execute();
  // Smaller numbers run first: Highest, then 9, then the three tasks at 10, then 11, then Lowest.
  EXPECT_EQ(ran, (std::vector<int>{2, 5, 1, 3, 6, 7, 4}));
}

TEST(TaskQueue, DefaultsAndPriorityNumbers) {
  TaskQueue queue;
  auto task = queue.Add();
  EXPECT_EQ(task->Priority, 10);
  EXPECT_FALSE(task->Action);
  // A task without an action executes as a no-op, so the caller need not test Action first.
  EXPECT_NO_THROW(task->Execute());

  EXPECT_EQ(PrioritizedTask::ToPriorityNumber(TaskPriority::Lowest), INT_MAX);
  EXPECT_EQ(PrioritizedTask::ToPriorityNumber(TaskPriority::BelowNormal), 11);
  EXPECT_EQ(PrioritizedTask::ToPriorityNumber(TaskPriority::Normal), 10);
  EXPECT_EQ(PrioritizedTask::ToPriorityNumber(TaskPriority::AboveNormal), 9);
  EXPECT_EQ(PrioritizedTask::ToPriorityNumber(TaskPriority::Highest), INT_MIN);
  EXPECT_THROW(PrioritizedTask::ToPriorityNumber(static_cast<TaskPriority>(7)),
               NotSupportedException);
  EXPECT_THROW(queue.Add(nullptr, static_cast<TaskPriority>(7)), NotSupportedException);
  EXPECT_EQ(queue.Count(), 1);  // the refused Add added nothing
}
