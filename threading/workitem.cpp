/*
 * Holds one callable, either plain or taking a parameter list, and runs it on demand. The
 * variant's index, set by the constructors, tells Run which form it has. The parameter list is
 * guarded by a small spin lock, since a run may take it away while Parameters reads it.
 */
#include <calvaron/threading/workitem.h>

#include <calvaron/platform/exceptions.h>

#include <thread>

namespace Calvaron::Framework::Threading {

namespace {

template <class F>
F CheckTarget(F target) {
  // Runs in the member initialisers, so an empty target throws before the item exists.
  if (!target) throw ArgumentNullException(u"target");
  return target;
}

std::unique_ptr<const Value> MakeId(Value id) {
  // An empty id is stored as null, which spares the allocation.
  if (id.IsEmpty()) return nullptr;
  return std::make_unique<const Value>(std::move(id));
}

}  // namespace

WorkItem::WorkItem(Callback target) : WorkItem(Value(), true, 0, std::move(target)) {}

WorkItem::WorkItem(ParameterCallback target, std::shared_ptr<const ParameterList> parameters)
    : WorkItem(Value(), true, true, 0, std::move(target), std::move(parameters)) {}

WorkItem::WorkItem(Value id, bool retainParameters, bool copyParameters, int priority,
                   ParameterCallback target, std::shared_ptr<const ParameterList> parameters)
    : priority_(priority),
      retainParameters_(retainParameters),
      target_(std::in_place_index<1>, CheckTarget(std::move(target))),
      id_(MakeId(std::move(id))) {
  // A copy shields the item from later changes to the caller's list; without it both share one
  // list.
  if (copyParameters && parameters != nullptr) {
    parameters_ = std::make_shared<const ParameterList>(*parameters);
  } else {
    parameters_ = std::move(parameters);
  }
}

WorkItem::WorkItem(Value id, bool retainParameters, int priority, Callback target)
    : priority_(priority),
      retainParameters_(retainParameters),
      target_(std::in_place_index<0>, CheckTarget(std::move(target))),
      id_(MakeId(std::move(id))) {}

WorkItem::~WorkItem() = default;

const Value& WorkItem::EmptyId() noexcept {
  // A function-local static, so the returned reference stays valid after the call.
  static const Value empty;
  return empty;
}

void WorkItem::LockParameters() const noexcept {
  // Held only for a pointer copy or move, so waiting means yielding at most briefly.
  while (parametersLock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

std::shared_ptr<const WorkItem::ParameterList> WorkItem::Parameters() const {
  LockParameters();
  std::shared_ptr<const ParameterList> parameters = parameters_;
  UnlockParameters();
  return parameters;
}

void WorkItem::Run() {
  if (target_.index() == 0) {
    std::get<0>(target_)();
    return;
  }
  // The run keeps its own reference, so a dropped list lives exactly as long as the call.
  std::shared_ptr<const ParameterList> parameters;
  LockParameters();
  // Without retention the move leaves parameters_ null, so a second run passes an empty span and
  // Parameters returns null.
  parameters = retainParameters_ ? parameters_ : std::move(parameters_);
  UnlockParameters();
  if (parameters == nullptr) {
    std::get<1>(target_)(std::span<const Value>());
  } else {
    std::get<1>(target_)(std::span<const Value>(*parameters));
  }
}

}  // namespace Calvaron::Framework::Threading
