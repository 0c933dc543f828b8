#include <calvaron/history/historyactiongroup.h>
#include <calvaron/history/historymanager.h>

#include <atomic>
#include <utility>

namespace Calvaron::Framework {

namespace {
std::atomic<bool> shouldOptimizePropertyActions{true};
}  // namespace

using ComponentModel::DelegateHistoryAction;
using ComponentModel::IHistoryAction;
using ComponentModel::PropertyHistoryAction;

HistoryActionGroup::HistoryActionGroup(std::shared_ptr<Detail::HistoryManagerLink> owner,
                                       std::shared_ptr<HistoryActionGroup> parent,
                                       std::u16string_view name)
    : HistoryActionBase(name), owner_(std::move(owner)), parent_(std::move(parent)) {}

HistoryActionGroup::~HistoryActionGroup() = default;

bool HistoryActionGroup::ShouldOptimizePropertyActions() noexcept {
  return shouldOptimizePropertyActions.load(std::memory_order_relaxed);
}

void HistoryActionGroup::SetShouldOptimizePropertyActions(bool value) noexcept {
  shouldOptimizePropertyActions.store(value, std::memory_order_relaxed);
}

void HistoryActionGroup::Add(std::shared_ptr<IHistoryAction> action) {
  hasActions_ = true;
  const auto* added = dynamic_cast<const PropertyHistoryAction*>(action.get());
  // The last action already holds the older value of that property, so the newer one
  // adds nothing to what undoing the group restores.
  if (added != nullptr && lastProperty_ != nullptr && ShouldOptimizePropertyActions() &&
      added->Target == lastProperty_->Target &&
      added->PropertyName == lastProperty_->PropertyName) {
    return;
  }
  actions_.push_back(std::move(action));
  lastProperty_ = added;
}

void HistoryActionGroup::Add(std::function<void()> undo) {
  // Known not to be a property action: no merge test.
  hasActions_ = true;
  actions_.push_back(std::make_shared<DelegateHistoryAction>(std::move(undo)));
  lastProperty_ = nullptr;
}

void HistoryActionGroup::AddGroup(const HistoryActionGroup& child) {
  if (child.IsEmpty()) return;
  actions_.reserve(actions_.size() + child.actions_.size());
  for (const auto& action : child.actions_) Add(action);
  if (Name().empty()) SetName(child.Name());
}

void HistoryActionGroup::Undo() {
  lastProperty_ = nullptr;  // would point at popped actions meanwhile
  try {
    while (!actions_.empty()) {
      // Held here: the action may drop the last other reference while it runs.
      const std::shared_ptr<IHistoryAction> action = actions_.back();
      action->Undo();
      actions_.pop_back();
    }
  } catch (...) {
    // The failing action stays last.
    if (!actions_.empty()) {
      lastProperty_ = dynamic_cast<const PropertyHistoryAction*>(actions_.back().get());
    }
    throw;
  }
}

void HistoryActionGroup::Dispose() {
  if (owner_ == nullptr || owner_->owner == nullptr) return;
  owner_->owner->EndGroup();
}

}  // namespace Calvaron::Framework
