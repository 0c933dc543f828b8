/*
 * Keeps finished action groups in an undo and a redo list and replays them. Actions go into the
 * innermost open group; closing an inner group merges it into its parent, while closing the
 * outermost files it in the list that the current state selects. A replay runs inside a group of
 * its own, so the changes made by undoing become the entry that reverses them. Groups therefore
 * have to be closed in the reverse order of opening. The static functions at the end forward to a
 * target's manager and do nothing when there is none.
 */
#include <calvaron/history/historymanager.h>

#include <calvaron/platform/exceptions.h>

#include <utility>

namespace Calvaron::Framework::ComponentModel {

HistoryActionEventArgs::~HistoryActionEventArgs() = default;

HistoryManager::HistoryManager()
    : link_(std::make_shared<Detail::HistoryManagerLink>(Detail::HistoryManagerLink{this})) {}

// Groups share the link, not the manager, so one that outlives the manager finds null here and its
// Dispose does nothing.
HistoryManager::~HistoryManager() { link_->owner = nullptr; }

std::shared_ptr<HistoryManager> HistoryManager::GetHistoryManager() const {
  auto self = std::const_pointer_cast<Object>(weak_from_this().lock());
  return std::static_pointer_cast<HistoryManager>(std::move(self));
}

// ---- Groups ----------------------------------------------------------------------------

std::shared_ptr<HistoryActionGroup> HistoryManager::BeginGroup(std::u16string_view name) {
  // The current group becomes the parent, which makes the open groups a stack linked through their
  // parents.
  auto group = std::make_shared<HistoryActionGroup>(link_, current_, name);
  current_ = group;
  return group;
}

void HistoryManager::EndGroup(const std::shared_ptr<HistoryActionGroup>& group) {
  static_cast<void>(group);
  if (current_ == nullptr) throw InvalidOperationException(u"No history group is open.");
  // The local pointer keeps the group alive while the parent becomes current again and takes over
  // its actions.
  std::shared_ptr<HistoryActionGroup> closing = std::move(current_);
  current_ = closing->Parent();
  if (current_ != nullptr) {
    current_->AddGroup(*closing);
    return;
  }
  // An empty group leaves no entry, and it does not discard the redo list either.
  if (closing->IsEmpty()) return;
  switch (state_) {
    case HistoryState::Idle:
      // A new change makes the redo entries stale, since they were recorded against a state that
      // no longer exists.
      redoList_.clear();
      undoList_.push_back(std::move(closing));
      break;
    case HistoryState::Undoing:
      redoList_.push_back(std::move(closing));
      break;
    case HistoryState::Redoing:
      // The remaining redo entries stay. After changes A, B, C and two undos, the first redo
      // brings back B and C can still follow.
      undoList_.push_back(std::move(closing));
      break;
  }
  Trim();
  OnChanged();
}

void HistoryManager::TryEndGroup(const std::shared_ptr<HistoryActionGroup>& group) {
  if (current_ != nullptr) EndGroup(group);
}

// ---- Recording -------------------------------------------------------------------------

void HistoryManager::Add(std::shared_ptr<IHistoryAction> action) {
  // Comes before the null check, so while recording is off even a null action is ignored.
  if (!CanRecord()) return;
  if (action == nullptr) throw ArgumentNullException(u"action");
  if (current_ != nullptr) {
    // A one-action inner group closing into the open one: the same merge, without
    // making the group.
    current_->Add(std::move(action));
    return;
  }
  // Outside a group the action gets one of its own, so that EndGroup files, trims and reports it
  // like any other entry.
  BeginGroup();
  current_->Add(std::move(action));
  EndGroup();
}

void HistoryManager::Add(std::function<void()> undo, std::u16string_view name, bool autoStart) {
  if (!CanRecord()) return;
  if (!undo) throw ArgumentNullException(u"undo");
  // Without autoStart the function is recorded only as part of a group that is already open.
  if (!autoStart && current_ == nullptr) return;
  if (current_ != nullptr) {
    // As closing an inner group named `name` into the open one.
    current_->Add(std::move(undo));
    if (current_->Name().empty() && !name.empty()) current_->SetName(name);
    return;
  }
  BeginGroup(name);
  current_->Add(std::move(undo));
  EndGroup();
}

const std::shared_ptr<Transactor>& HistoryManager::RecordingSuspender() {
  if (suspender_ == nullptr) suspender_ = std::make_shared<Transactor>();
  return suspender_;
}

// ---- Replay ----------------------------------------------------------------------------

void HistoryManager::Replay(std::deque<std::shared_ptr<IHistoryAction>>& list, HistoryState state) {
  // Whatever happens, the manager ends idle with no group open.
  struct Reset {
    HistoryManager& manager;
    ~Reset() {
      manager.current_ = nullptr;
      // Runs after ActionDone on success and after Clear on failure, so handlers called during the
      // replay still find the replaying state.
      manager.state_ = HistoryState::Idle;
    }
  } reset{*this};
  try {
    // Set before the group opens, because EndGroup uses it to choose the list for the reverse
    // entry. The list must not be empty; Undo and Redo check that first.
    state_ = state;
    std::shared_ptr<IHistoryAction> entry = std::move(list.back());
    list.pop_back();
    const bool isUndo = state == HistoryState::Undoing;
    // A group on the redo list holds the reverse of an undo, so running its Undo reapplies the
    // change. If undoing Width from 20 to 10 recorded 20, redoing that group writes 20 again.
    if (isUndo || dynamic_cast<HistoryActionGroup*>(entry.get()) != nullptr) {
      BeginGroup(entry->Name());
      entry->Undo();
      EndGroup();
    } else if (entry->CanRedo()) {
      entry->Redo();
    }
    OnActionDone(entry, isUndo);
  } catch (...) {
    // A failed replay may have restored just some of the values, so the other entries no longer
    // match the state and both lists are dropped.
    Clear();
    throw;
  }
}

void HistoryManager::Undo() {
  if (current_ != nullptr) {
    // With a group open, only that group's actions are undone. It stays open, and whoever opened
    // it still has to close it.
    RollbackGroup();
    return;
  }
  if (undoList_.empty()) return;
  Replay(undoList_, HistoryState::Undoing);
}

void HistoryManager::Redo() {
  // With a group open, the replay would close into that group and the final reset would
  // drop it together with what it had recorded.
  if (current_ != nullptr || redoList_.empty()) return;
  Replay(redoList_, HistoryState::Redoing);
}

void HistoryManager::UndoAll() {
  // With a group open, Undo() only rolls the group back and the undo list never shrinks.
  if (current_ != nullptr) {
    RollbackGroup();
    return;
  }
  while (CanUndo()) Undo();
}

void HistoryManager::RedoAll() {
  while (CanRedo()) Redo();
}

void HistoryManager::RollbackGroup() {
  if (current_ == nullptr) throw InvalidOperationException(u"No history group is open.");
  if (!CanRecord()) return;
  struct Restore {
    HistoryManager& manager;
    std::shared_ptr<HistoryActionGroup> group;
    HistoryState state;
    ~Restore() {
      // Also runs after a failure, when Clear has already reset the current group: the group being
      // rolled back is put back as open.
      manager.current_ = std::move(group);
      manager.state_ = state;
    }
  } restore{*this, current_, state_};
  // Detached before its actions run. HistoryActionGroup::Undo removes the last action after
  // running it, so one recorded into the same group meanwhile would be removed instead and the old
  // one would run again.
  current_ = nullptr;
  state_ = HistoryState::Redoing;
  try {
    // Catches what the rollback records; it is never closed or kept.
    BeginGroup(restore.group->Name());
    restore.group->Undo();
  } catch (...) {
    Clear();
    throw;
  }
}

void HistoryManager::Clear() {
  undoList_.clear();
  redoList_.clear();
  // Open groups are forgotten too. A later TryEndGroup accepts that, whereas EndGroup throws.
  current_ = nullptr;
  OnChanged();
}

// ---- Capacity --------------------------------------------------------------------------

void HistoryManager::SetCapacity(int value) {
  if (value < Infinite) {
    throw ArgumentOutOfRangeException(u"value", u"The capacity must be -1 (no limit) or more.");
  }
  if (value == capacity_) return;
  capacity_ = value;
  Trim();
  if (value == 0) OnChanged();
}

void HistoryManager::Trim() {
  if (capacity_ == Infinite) return;
  // The newest entries are at the back, so the oldest go first: with a limit of 2, A B C D becomes
  // C D. The limit applies to each list separately, and 0 keeps nothing.
  const auto limit = static_cast<std::size_t>(capacity_);
  while (undoList_.size() > limit) undoList_.pop_front();
  while (redoList_.size() > limit) redoList_.pop_front();
}

// ---- Events ----------------------------------------------------------------------------

void HistoryManager::OnChanged() {
  if (Changed.HasHandlers()) Changed.Raise(this, EventArgs::Empty());
}

void HistoryManager::OnActionDone(const std::shared_ptr<IHistoryAction>& action, bool isUndo) {
  if (ActionDone.HasHandlers()) ActionDone.Raise(this, HistoryActionEventArgs(action, isUndo));
}

// ---- Operations on trackable targets ---------------------------------------------------

bool HistoryManager::HasHistory(const IHistoryTrackable* target) {
  return target != nullptr && target->GetHistoryManager() != nullptr;
}

std::shared_ptr<HistoryActionGroup> HistoryManager::BeginGroup(const IHistoryTrackable* target,
                                                               std::u16string_view name) {
  if (target == nullptr) return nullptr;
  const auto manager = target->GetHistoryManager();
  return manager != nullptr ? manager->BeginGroup(name) : nullptr;
}

void HistoryManager::EndGroup(const IHistoryTrackable* target,
                              const std::shared_ptr<HistoryActionGroup>& group) {
  // A null group means that BeginGroup opened none, so its result can be passed here untested
  // without closing someone else's group.
  if (group == nullptr || target == nullptr) return;
  if (const auto manager = target->GetHistoryManager()) manager->EndGroup(group);
}

void HistoryManager::Add(const IHistoryTrackable* target, std::shared_ptr<IHistoryAction> action) {
  if (target == nullptr) return;
  if (const auto manager = target->GetHistoryManager()) manager->Add(std::move(action));
}

void HistoryManager::Add(const IHistoryTrackable* target, std::function<void()> undo,
                         std::u16string_view name, bool autoStart) {
  if (target == nullptr) return;
  if (const auto manager = target->GetHistoryManager())
    manager->Add(std::move(undo), name, autoStart);
}

void HistoryManager::AddUndo(const IHistoryTrackable* target, std::function<void()> undo) {
  // Passing false for autoStart drops the function unless a group is open.
  Add(target, std::move(undo), {}, false);
}

bool HistoryManager::IsGroupOpen(const IHistoryTrackable* target) {
  if (target == nullptr) return false;
  const auto manager = target->GetHistoryManager();
  return manager != nullptr && manager->IsGroupOpen();
}

bool HistoryManager::CanRecord(const IHistoryTrackable* target) {
  if (target == nullptr) return false;
  const auto manager = target->GetHistoryManager();
  return manager != nullptr && manager->CanRecord();
}

}  // namespace Calvaron::Framework::ComponentModel
