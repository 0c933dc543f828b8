/// @file
/// A queue of actions ordered by priority: `TaskQueue`, `PrioritizedTask`, `TaskPriority`.
///
/// A client fills the queue, sorts it by priority and drains it. A smaller priority
/// number is more urgent; `TaskPriority` names five levels. The sort is stable, so tasks
/// of one priority leave the queue in the order in which they were added.
///
/// @code
/// TaskQueue queue;
/// queue.Add([] { SaveDocument(); }, TaskPriority::Highest);
/// queue.Add([] { RefreshPreview(); });          // priority 10, as Normal
/// queue.SortByPriority();
/// while (auto task = queue.Pop()) task->Execute();
/// @endcode
///
/// Like every `FIFOQueue`, `Push` and `Pop` lock the queue; `Add` and `SortByPriority`
/// are list operations and take no lock (hold the queue's lock around them when other
/// threads push or pop at the same time).
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/threading/fifoqueue.h>

#include <climits>
#include <functional>
#include <memory>

namespace Calvaron::Framework::ComponentModel {

/// Five named priority levels and the priority numbers they stand for.
enum class TaskPriority {
  Lowest = 0,       ///< `INT_MAX`, after every numbered priority
  BelowNormal = 1,  ///< 11
  Normal = 2,       ///< 10, `PrioritizedTask::DefaultPriority`
  AboveNormal = 3,  ///< 9
  Highest = 4,      ///< `INT_MIN`, before every numbered priority
};

/// One action with a priority number; a smaller number is more urgent. A plain object
/// with public fields: not synchronised.
class CALVARON_API PrioritizedTask {
 public:
  /// The priority of a task made without one (the number of `TaskPriority::Normal`).
  static constexpr int DefaultPriority = 10;

  /// A task that runs `action` (may be empty: the task then does nothing).
  explicit PrioritizedTask(std::function<void()> action = {}, int priority = DefaultPriority)
      : Action(std::move(action)), Priority(priority) {}
  /// A task with the priority number of `level`.
  /// @throws NotSupportedException for a value that is not one of the five levels.
  PrioritizedTask(std::function<void()> action, TaskPriority level)
      : Action(std::move(action)), Priority(ToPriorityNumber(level)) {}
  virtual ~PrioritizedTask() = default;

  /// Runs the action; does nothing without one. An error of the action propagates.
  void Execute() const {
    if (Action) Action();
  }

  /// The priority number of `level` (see `TaskPriority`).
  /// @throws NotSupportedException for a value that is not one of the five levels.
  static int ToPriorityNumber(TaskPriority level);

  /// What the task does; may be empty.
  std::function<void()> Action;
  /// The priority number; smaller is more urgent.
  int Priority;
};

/// A `FIFOQueue` of tasks that can sort itself by priority. `Pop()` returns null once the
/// queue is empty.
class CALVARON_API TaskQueue : public FIFOQueue<std::shared_ptr<PrioritizedTask>> {
 public:
  TaskQueue() = default;

  /// Makes a task, appends it as a plain list append (no lock) and returns it.
  std::shared_ptr<PrioritizedTask> Add(std::function<void()> action = {},
                                       int priority = PrioritizedTask::DefaultPriority);
  /// The same with the priority number of `level`.
  /// @throws NotSupportedException for a value that is not one of the five levels, before
  /// anything is added.
  std::shared_ptr<PrioritizedTask> Add(std::function<void()> action, TaskPriority level);

  /// Reorders the queue by ascending priority number with a stable insertion sort; tasks
  /// of equal priority keep their relative order. Takes no lock. A null element (pushed
  /// by a client) sorts as if it had the lowest priority.
  void SortByPriority();
};

}  // namespace Calvaron::Framework::ComponentModel
