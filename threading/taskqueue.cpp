/*
 * Queues callbacks as shared task objects carrying an int priority, where a smaller number means
 * more urgent. Named levels are turned into numbers first and then take the same path as plain
 * ones. Adding does not sort here; the caller asks for that with SortByPriority.
 */
#include <calvaron/threading/taskqueue.h>

#include <calvaron/collections/sorting.h>

namespace Calvaron::Framework::ComponentModel {

int PrioritizedTask::ToPriorityNumber(TaskPriority level) {
  switch (level) {
    case TaskPriority::Lowest:
      return INT_MAX;
    case TaskPriority::BelowNormal:
      return 11;
    case TaskPriority::Normal:
      return 10;
    case TaskPriority::AboveNormal:
      return 9;
    case TaskPriority::Highest:
      return INT_MIN;
  }
  // Reached by a number cast to TaskPriority that matches no enumerator.
  throw NotSupportedException(u"The value is not a task priority level.");
}

std::shared_ptr<PrioritizedTask> TaskQueue::Add(std::function<void()> action, int priority) {
  auto task = std::make_shared<PrioritizedTask>(std::move(action), priority);
  FIFOQueue::Add(task);
  return task;
}

std::shared_ptr<PrioritizedTask> TaskQueue::Add(std::function<void()> action, TaskPriority level) {
  const int priority = PrioritizedTask::ToPriorityNumber(level);
  return Add(std::move(action), priority);
}

void TaskQueue::SortByPriority() {
  // Compared, not subtracted: INT_MIN and INT_MAX are both in use, and their difference
  // does not fit an int.
  auto rank = [](const std::shared_ptr<PrioritizedTask>& task) {
    // A null entry ranks at INT_MAX + 1 = 2147483648, after even the Lowest tasks; the sum needs
    // long long to be representable.
    return task ? static_cast<long long>(task->Priority) : static_cast<long long>(INT_MAX) + 1;
  };
  Algorithms::Sorting::InsertionSort(
      *this, [&rank](const std::shared_ptr<PrioritizedTask>& a,
                     const std::shared_ptr<PrioritizedTask>& b) {
        const long long x = rank(a);
        const long long y = rank(b);
        return x < y ? -1 : (x > y ? 1 : 0);
      });
}

}  // namespace Calvaron::Framework::ComponentModel
