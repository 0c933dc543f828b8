/// @file
/// `HistoryManager`: the undo and redo lists, nested groups, undo, redo and rollback.
///
/// Changes are recorded into groups. `BeginGroup` opens one (groups nest), `EndGroup` or
/// disposing the group closes it, and an outermost group that holds anything becomes one
/// entry of the undo list. `Undo()` takes the newest entry and undoes its actions
/// newest first; what history-aware code records meanwhile (the setters and lists that
/// the undo changes) is collected in a new group that becomes the redo entry. `Redo()`
/// undoes that group in turn, and what it records goes back onto the undo list.
///
/// @code
/// auto history = std::make_shared<HistoryManager>();
/// {
///   auto group = Using(history->BeginGroup(u"Rename"));
///   HistoryManager::Add(drawing.get(), [drawing, old = drawing->Title()] {
///     drawing->SetTitle(old);                        // records its own undo while undone
///   });
///   drawing->SetTitle(u"Plan B");
/// }
/// history->Undo();        // the old title is back; the redo list holds one entry
/// history->Redo();        // "Plan B" again
/// @endcode
///
/// A manager belongs to one thread: it takes no locks, and recording, undo and redo
/// must run on the thread that owns the recorded objects. Subscribing to its events is
/// safe from any thread. Make it with `std::make_shared` (it answers
/// `GetHistoryManager()` with itself through `shared_from_this`).
#pragma once

#include <calvaron/componentmodel/transactor.h>
#include <calvaron/foundation/genericeventargs.h>
#include <calvaron/history/historyaction.h>
#include <calvaron/history/historyactiongroup.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <deque>
#include <functional>
#include <memory>
#include <string_view>

namespace Calvaron::Framework::ComponentModel {

/// What a manager is doing; decides where a closing outermost group goes.
enum class HistoryState {
  Idle = 0,     ///< Recording: a closing group goes onto the undo list and empties the redo list.
  Undoing = 1,  ///< Inside `Undo()`: a closing group goes onto the redo list.
  Redoing = 2,  ///< Inside `Redo()` or `RollbackGroup()`: a closing group goes onto the undo list.
};

CALVARON_TYPE(HistoryState, u"Calvaron.Framework.ComponentModel.HistoryState") {
  type.Enumerators({{u"Idle", HistoryState::Idle},
                    {u"Undoing", HistoryState::Undoing},
                    {u"Redoing", HistoryState::Redoing}});
}

/// Data of `HistoryManager::ActionDone`: the entry that was undone or redone.
class CALVARON_API HistoryActionEventArgs : public ItemEventArgs<std::shared_ptr<IHistoryAction>> {
 public:
  /// Data for `action`, undone (`isUndo`) or redone.
  HistoryActionEventArgs(std::shared_ptr<IHistoryAction> action, bool isUndo) noexcept
      : ItemEventArgs(std::move(action)), isUndo_(isUndo) {}
  ~HistoryActionEventArgs() override;
  HistoryActionEventArgs(const HistoryActionEventArgs&) = default;
  HistoryActionEventArgs& operator=(const HistoryActionEventArgs&) = default;

  /// True after an undo, false after a redo.
  bool IsUndo() const noexcept { return isUndo_; }

 private:
  bool isUndo_;
};

/// Handler type of `HistoryManager::ActionDone`.
using HistoryActionEventHandler = Delegate<HistoryActionEventArgs>;

/// The history (see the file overview).
class CALVARON_API HistoryManager : public Object, public IHistoryTrackable {
 public:
  /// The capacity that keeps every entry.
  static constexpr int Infinite = -1;

  /// An idle manager with empty lists and no limit.
  HistoryManager();
  /// Groups still held elsewhere no longer reach the manager.
  ~HistoryManager() override;

  /// Raised after a change of the lists: an entry added by a closing outermost group,
  /// `Clear()`, and a capacity of 0. Sender: the manager; empty data.
  Event<EventArgs> Changed;
  /// Raised after `Undo()` or `Redo()` has replayed an entry, before the manager is idle
  /// again. An error raised by a handler counts as a failed replay: the history is
  /// cleared and the error propagates.
  Event<HistoryActionEventArgs> ActionDone;

  /// This manager (null when it is not owned by a `std::shared_ptr`).
  std::shared_ptr<HistoryManager> GetHistoryManager() const override;

  // ---- Groups ------------------------------------------------------------------------

  /// Opens a group named `name` inside the current one (if any), makes it current and
  /// returns it; disposing it closes it (`EndGroup`).
  std::shared_ptr<HistoryActionGroup> BeginGroup(std::u16string_view name = {});
  /// Closes the current group; `group` is not consulted. A group closed inside another
  /// hands its actions over and raises nothing; an empty outermost group is dropped and
  /// raises nothing; otherwise the group becomes an entry (undo list when idle or
  /// redoing, redo list when undoing; a new entry while idle empties the redo list), the
  /// lists are trimmed to `Capacity()` and `Changed` is raised.
  /// @throws InvalidOperationException when no group is open.
  void EndGroup(const std::shared_ptr<HistoryActionGroup>& group = nullptr);
  /// `EndGroup()` when a group is open; otherwise nothing.
  void TryEndGroup(const std::shared_ptr<HistoryActionGroup>& group = nullptr);
  /// Whether a group is open.
  bool IsGroupOpen() const noexcept { return current_ != nullptr; }
  /// The innermost open group, or null.
  const std::shared_ptr<HistoryActionGroup>& CurrentGroup() const noexcept { return current_; }

  // ---- Recording ---------------------------------------------------------------------

  /// Records `action`: inside a group it joins that group (merging as groups do),
  /// outside any group it becomes an entry of its own. Ignored while recording is
  /// suspended.
  /// @throws ArgumentNullException for a null action (when recording is possible).
  void Add(std::shared_ptr<IHistoryAction> action);
  /// Records a function that undoes a change, as a `DelegateHistoryAction` named `name`
  /// (an unnamed open group takes the name). With `autoStart` false it is recorded only
  /// inside an open group. Ignored while recording is suspended.
  /// @throws ArgumentNullException for an empty function (when recording is possible).
  void Add(std::function<void()> undo, std::u16string_view name = {}, bool autoStart = true);
  /// The transactor whose scope suspends recording, made on first use; belongs to the
  /// manager.
  const std::shared_ptr<Transactor>& RecordingSuspender();
  /// Whether recording is possible: the suspension scope is not open.
  bool CanRecord() const noexcept {
    return suspender_ == nullptr || !suspender_->Transactor::IsActive();
  }

  // ---- Replay ------------------------------------------------------------------------

  /// Undoes the newest entry of the undo list (its undo records the redo entry) and
  /// raises `ActionDone`. With a group open, rolls that group back instead
  /// (`RollbackGroup()`) and leaves both lists alone; with an empty list does nothing.
  /// When the entry or a handler raises, the history is cleared (`Changed`), the error
  /// propagates, and the manager is idle with no group open.
  void Undo();
  /// Replays the newest entry of the redo list (undoing it records the undo entry again)
  /// and raises `ActionDone`. Does nothing while a group is open (its recordings would
  /// be lost) or when the redo list is empty. Errors as for `Undo()`.
  void Redo();
  /// Undoes every entry, newest first. With a group open, only rolls that group back.
  void UndoAll();
  /// Redoes every entry, newest first.
  void RedoAll();
  /// Whether the undo list holds an entry (an open group does not matter).
  bool CanUndo() const noexcept { return !undoList_.empty(); }
  /// Whether no group is open and the redo list holds an entry.
  bool CanRedo() const noexcept { return current_ == nullptr && !redoList_.empty(); }
  /// Reverts the changes recorded in the open group; the group stays open and empty and
  /// neither list changes. Nothing while recording is suspended. When an action raises,
  /// the history is cleared, the error propagates, and the group is current again.
  /// @throws InvalidOperationException when no group is open.
  void RollbackGroup();
  /// Empties both lists, forgets the open groups and raises `Changed`. The state is not
  /// touched.
  void Clear();

  // ---- Lists and state ---------------------------------------------------------------

  /// The entries that `Undo()` replays, oldest first.
  const std::deque<std::shared_ptr<IHistoryAction>>& UndoList() const noexcept { return undoList_; }
  /// The entries that `Redo()` replays, oldest first.
  const std::deque<std::shared_ptr<IHistoryAction>>& RedoList() const noexcept { return redoList_; }
  /// The most entries kept in each list; `Infinite` for no limit.
  int Capacity() const noexcept { return capacity_; }
  /// Sets the capacity and drops the oldest entries beyond it from both lists; raises
  /// `Changed` when the new capacity is 0. The current value does nothing.
  /// @throws ArgumentOutOfRangeException below -1.
  void SetCapacity(int value);
  /// What the manager is doing.
  HistoryState State() const noexcept { return state_; }
  bool IsUndoing() const noexcept { return state_ == HistoryState::Undoing; }
  bool IsRedoing() const noexcept { return state_ == HistoryState::Redoing; }
  bool IsUndoingOrRedoing() const noexcept { return state_ != HistoryState::Idle; }

  // ---- Operations on any trackable target (null and history-less targets tolerated) --

  /// Whether `target` is present and has a manager.
  static bool HasHistory(const IHistoryTrackable* target);
  /// The target's manager's `BeginGroup(name)`, or null without history.
  static std::shared_ptr<HistoryActionGroup> BeginGroup(const IHistoryTrackable* target,
                                                        std::u16string_view name);
  /// The target's manager's `EndGroup()`; nothing for a null group or without history.
  static void EndGroup(const IHistoryTrackable* target,
                       const std::shared_ptr<HistoryActionGroup>& group);
  /// The target's manager's `Add(action)`, or nothing without history.
  static void Add(const IHistoryTrackable* target, std::shared_ptr<IHistoryAction> action);
  /// The target's manager's `Add(undo, name, autoStart)`, or nothing without history.
  static void Add(const IHistoryTrackable* target, std::function<void()> undo,
                  std::u16string_view name = {}, bool autoStart = true);
  /// Records `undo` only inside an open group of the target's manager.
  static void AddUndo(const IHistoryTrackable* target, std::function<void()> undo);
  /// Whether the target has history and its manager has a group open.
  static bool IsGroupOpen(const IHistoryTrackable* target);
  /// Whether the target has history and its manager can record.
  static bool CanRecord(const IHistoryTrackable* target);

  // The overridable operations, in slot order: OnChanged, OnActionDone.

 protected:
  /// Raises `Changed`.
  virtual void OnChanged();
  /// Raises `ActionDone` with `action` and `isUndo`.
  virtual void OnActionDone(const std::shared_ptr<IHistoryAction>& action, bool isUndo);

 private:
  void Trim();
  void Replay(std::deque<std::shared_ptr<IHistoryAction>>& list, HistoryState state);

  std::deque<std::shared_ptr<IHistoryAction>> undoList_;
  std::deque<std::shared_ptr<IHistoryAction>> redoList_;
  std::shared_ptr<HistoryActionGroup> current_;
  std::shared_ptr<Transactor> suspender_;
  std::shared_ptr<Detail::HistoryManagerLink> link_;
  int capacity_ = Infinite;
  HistoryState state_ = HistoryState::Idle;
};

CALVARON_TYPE(HistoryManager, u"Calvaron.Framework.ComponentModel.HistoryManager") {
  type.Interfaces<IHistoryTrackable>()
      .Property(u"Capacity", &HistoryManager::Capacity, &HistoryManager::SetCapacity)
      .Property(u"CanUndo", &HistoryManager::CanUndo)
      .Property(u"CanRedo", &HistoryManager::CanRedo)
      .Property(u"CanRecord",
                static_cast<bool (HistoryManager::*)() const noexcept>(&HistoryManager::CanRecord))
      .Property(u"IsGroupOpen", static_cast<bool (HistoryManager::*)() const noexcept>(
                                    &HistoryManager::IsGroupOpen))
      .Property(u"State", &HistoryManager::State)
      .Event(u"Changed", &HistoryManager::Changed)
      .Event(u"ActionDone", &HistoryManager::ActionDone);
}

}  // namespace Calvaron::Framework::ComponentModel
