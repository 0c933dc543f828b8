#include <calvaron/componentmodel/commands.h>
#include <calvaron/componentmodel/itemproviders.h>

#include <utility>

namespace Calvaron::Framework::ComponentModel {

bool TypePredicator::Accept(const Framework::Value& item) const {
  if (item.IsEmpty()) return !include_;
  const bool isAccepted = AcceptedType != nullptr && AcceptedType->IsInstanceOfType(item);
  return isAccepted == include_;
}

WebResponseResource::WebResponseResource(std::shared_ptr<HttpResponse> response)
    : response_(std::move(response)) {
  if (response_ != nullptr) SetData(response_->GetResponseStream());
}

WebResponseResource::~WebResponseResource() = default;

void WebResponseResource::DoDispose() {
  if (auto stream = MutableData()) {
    MutableData() = nullptr;
    stream->Close();
  }
  if (auto response = std::exchange(response_, nullptr)) response->Close();
}

IHasDataViewProvider::~IHasDataViewProvider() = default;
IEnableable::~IEnableable() = default;
IActionCommand::~IActionCommand() = default;
IActivatable::~IActivatable() = default;

ActionCommand::ActionCommand(std::function<void()> action) {
  if (action) action_ = [action = std::move(action)](const Value&) { action(); };
}

ActionCommand::ActionCommand(Action action) : action_(std::move(action)) {}

ActionCommand::ActionCommand(Action action, Predicate canExecute)
    : action_(std::move(action)), canExecute_(std::move(canExecute)) {}

bool ActionCommand::CanExecute(const Value& parameter) {
  const bool result = !canExecute_ || canExecute_(parameter);
  SetEnabled(result);
  return result;
}

void ActionCommand::Execute(const Value& parameter) {
  if (!action_) return;
  action_(parameter);
  hasExecuted_ = true;
}

void ActionCommand::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  CanExecuteChanged.Raise(this, EventArgs::Empty());
}

void ActivationState::SetEnabled(bool value) {
  enabled_ = value;
  if (value) {
    Activate();
  } else {
    Deactivate();
  }
}

bool ActivationState::Activate() {
  if (active_) return true;
  if (target_ == nullptr) return false;
  active_ = target_->DoActivate();
  return active_;
}

bool ActivationState::Deactivate() {
  if (!active_) return true;
  if (target_ == nullptr) return false;
  if (target_->DoDeActivate()) active_ = false;
  return !active_;
}

bool ActivationState::Enable() {
  SetEnabled(true);
  return active_;
}

bool ActivationState::Disable() {
  SetEnabled(false);
  return !active_;
}

bool ActivationState::ReapplyEnabled() { return enabled_ && Activate(); }

bool ActivationState::ReapplyDisabled() { return !enabled_ && Deactivate(); }

}  // namespace Calvaron::Framework::ComponentModel
