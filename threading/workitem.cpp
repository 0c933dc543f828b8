#include <calvaron/threading/workitem.h>

#include <calvaron/platform/exceptions.h>

namespace Calvaron::Framework::Threading {

namespace {

template <class F>
F CheckTarget(F target) {
  if (!target) throw ArgumentNullException(u"target");
  return target;
}

}  // namespace

WorkItem::WorkItem(Callback target) : WorkItem(Value(), true, 0, std::move(target)) {}

WorkItem::WorkItem(ParameterCallback target, std::shared_ptr<const ParameterList> parameters)
    : WorkItem(Value(), true, true, 0, std::move(target), std::move(parameters)) {}

WorkItem::WorkItem(Value id, bool retainParameters, bool copyParameters, int priority,
                   ParameterCallback target, std::shared_ptr<const ParameterList> parameters)
    : id_(std::move(id)),
      priority_(priority),
      retainParameters_(retainParameters),
      target_(std::in_place_index<1>, CheckTarget(std::move(target))) {
  if (copyParameters && parameters != nullptr) {
    parameters_ = std::make_shared<const ParameterList>(*parameters);
  } else {
    parameters_ = std::move(parameters);
  }
}

WorkItem::WorkItem(Value id, bool retainParameters, int priority, Callback target)
    : id_(std::move(id)),
      priority_(priority),
      retainParameters_(retainParameters),
      target_(std::in_place_index<0>, CheckTarget(std::move(target))) {}

WorkItem::~WorkItem() = default;

std::shared_ptr<const WorkItem::ParameterList> WorkItem::Parameters() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return parameters_;
}

void WorkItem::Run() {
  if (target_.index() == 0) {
    std::get<0>(target_)();
    return;
  }
  // The run keeps its own reference, so a dropped list lives exactly as long as the call.
  std::shared_ptr<const ParameterList> parameters;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    parameters = retainParameters_ ? parameters_ : std::move(parameters_);
  }
  if (parameters == nullptr) {
    std::get<1>(target_)(std::span<const Value>());
  } else {
    std::get<1>(target_)(std::span<const Value>(*parameters));
  }
}

}  // namespace Calvaron::Framework::Threading
