/// @file
/// `HistoryActionGroup`: an ordered list of actions undone as one step.
///
/// Groups are opened by `HistoryManager::BeginGroup` and closed by `EndGroup` or by
/// disposing them. A group closed inside another hands its actions to the outer group;
/// only an outermost group reaches the undo or redo list. While a group collects
/// actions it merges consecutive changes of the same property of the same object into
/// the first, so undoing the group restores each property to its value from before the
/// group began.
///
/// @code
/// {
///   auto group = Using(manager->BeginGroup(u"Rename"));
///   person->SetName(u"Ada");          // records the old name
///   person->SetName(u"Ada L.");       // merged away: the first action holds the oldest
/// }                                   // one entry on the undo list
/// @endcode
///
/// A group belongs to the thread of its manager.
#pragma once

#include <calvaron/history/historyaction.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/type.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Calvaron::Framework {

namespace ComponentModel {
class HistoryExtensions;
class HistoryManager;
}  // namespace ComponentModel

namespace Detail {
/// The link from groups to the manager that opened them; the manager's destructor
/// clears it, so a group disposed after its manager is gone does nothing.
struct HistoryManagerLink {
  ComponentModel::HistoryManager* owner;
};
}  // namespace Detail

/// A group of actions, oldest first (see the file overview). Made by
/// `HistoryManager::BeginGroup`; not made directly by client code.
class CALVARON_API HistoryActionGroup : public ComponentModel::HistoryActionBase,
                                        public IDisposable {
 public:
  /// A group opened by the manager behind `owner` (may be null: no manager) inside
  /// `parent` (may be null), named `name`.
  HistoryActionGroup(std::shared_ptr<Detail::HistoryManagerLink> owner,
                     std::shared_ptr<HistoryActionGroup> parent, std::u16string_view name);
  ~HistoryActionGroup() override;

  /// Whether consecutive property actions on the same property of the same object are
  /// merged (true unless changed). Process-wide; safe to read and write from any thread.
  static bool ShouldOptimizePropertyActions() noexcept;
  /// Turns the merging on or off for groups filled from now on.
  static void SetShouldOptimizePropertyActions(bool value) noexcept;

  /// The number of actions.
  int Count() const noexcept { return static_cast<int>(actions_.size()); }
  /// Whether the group holds no action.
  bool IsEmpty() const noexcept { return actions_.empty(); }
  /// The group that was open when this one was opened, or null.
  const std::shared_ptr<HistoryActionGroup>& Parent() const noexcept { return parent_; }
  /// The actions, oldest first.
  const std::vector<std::shared_ptr<ComponentModel::IHistoryAction>>& Actions() const noexcept {
    return actions_;
  }

  /// Undoes the actions from the newest to the oldest, removing each after its undo.
  /// When one raises, it and the older actions stay in the group and the error
  /// propagates.
  void Undo() override;
  /// True once an action has been added (also after the group was undone and emptied).
  bool CanUndo() const override { return hasActions_; }

  /// Closes the current group of the manager that opened this one
  /// (`HistoryManager::EndGroup`; which group is open is not checked, so dispose each
  /// group once). Nothing when the manager is gone. Raises `InvalidOperationException`
  /// when the manager has no group open.
  void Dispose() override;

 private:
  friend class ComponentModel::HistoryExtensions;
  friend class ComponentModel::HistoryManager;

  // Appends `action`, or drops it when it is a property action on the same property of
  // the same object as the last action (which holds the older value).
  void Add(std::shared_ptr<ComponentModel::IHistoryAction> action);
  // Appends a DelegateHistoryAction calling `undo`.
  void Add(std::function<void()> undo);
  // Takes over the actions of a closed inner group, merging at the seam, and its name
  // when this group has none.
  void AddGroup(const HistoryActionGroup& child);

  std::vector<std::shared_ptr<ComponentModel::IHistoryAction>> actions_;
  std::shared_ptr<Detail::HistoryManagerLink> owner_;
  std::shared_ptr<HistoryActionGroup> parent_;
  // The last action when it is a property action, else null: the merge test of the next
  // addition, made without casting the last action again.
  const ComponentModel::PropertyHistoryAction* lastProperty_ = nullptr;
  bool hasActions_ = false;
};

CALVARON_TYPE(HistoryActionGroup, u"Calvaron.Framework.HistoryActionGroup") {
  type.Base<ComponentModel::HistoryActionBase>()
      .NoFactory()
      .Property(u"Count", &HistoryActionGroup::Count)
      .Property(u"IsEmpty", &HistoryActionGroup::IsEmpty);
}

}  // namespace Calvaron::Framework
