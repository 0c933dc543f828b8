/// @file
/// `EditContext` and `EditContexts`: edits recorded into a private history so that they
/// can be committed or reverted as a whole.
///
/// Client code records the changes of an edit into `GetHistoryManager()`. `EndEdit(false)`
/// commits (the recordings are dropped), `EndEdit()` or `CancelEdit()` reverts everything
/// recorded. While a `BeginEdit()` scope is open, `EndEdit` does nothing, so an edit
/// cannot be ended from inside itself.
///
/// @code
/// EditContext edit;
/// EditContexts::Run(edit, [&] {
///   auto group = Using(EditContexts::BeginGroup(u"Resize", edit.GetHistoryManager().get(),
///   nullptr)); shape->SetWidth(40);           // recorded into the context's manager
/// });
/// edit.EndEdit(false);             // keep the change; edit.CancelEdit() would revert it
/// @endcode
///
/// A context belongs to one thread.
#pragma once

#include <calvaron/componentmodel/transactor.h>
#include <calvaron/history/executable.h>
#include <calvaron/history/historyactiongroup.h>
#include <calvaron/history/historymanager.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <functional>
#include <memory>
#include <string_view>

namespace Calvaron::Framework::ComponentModel {

/// An edit that can be committed or reverted (see the file overview). The flag, the
/// scope and the manager are run-time state only; they are not part of an object's
/// persisted state.
class CALVARON_API EditContext : public Object {
 public:
  EditContext();
  ~EditContext() override;

  /// Marks the context editing and opens an edit scope; disposing the returned object
  /// closes it (every nested scope shares that object: dispose once per call).
  std::shared_ptr<IDisposable> BeginEdit();
  /// Ends the edit: nothing while an edit scope is open; otherwise, with `rollback` and
  /// a manager, reverts everything recorded since the edit began (groups left open,
  /// innermost first, then every entry of the undo list, newest first) and clears the
  /// manager; then drops the manager and clears the editing flag. An error of the revert
  /// propagates; the manager has then cleared its history, as after any failed undo, and
  /// the manager and the flag stay.
  void EndEdit(bool rollback = true);
  /// `EndEdit(true)`.
  void CancelEdit() { EndEdit(true); }
  /// Whether an edit is going on (from `BeginEdit` or `MarkEditing` until `EndEdit`).
  bool IsEditing() const noexcept { return isEditing_; }
  /// Marks the context editing without opening a scope.
  void MarkEditing() noexcept { isEditing_ = true; }
  /// Whether an edit scope is open.
  bool IsInEditScope() const noexcept {
    return editScope_ != nullptr && editScope_->Transactor::IsActive();
  }
  /// The context's manager, made on the first call after the last `EndEdit`.
  std::shared_ptr<HistoryManager> GetHistoryManager();

 private:
  std::shared_ptr<Transactor> editScope_;
  std::shared_ptr<HistoryManager> manager_;
  bool isEditing_ = false;
};

/// Running commands inside edit contexts.
class CALVARON_API EditContexts {
 public:
  EditContexts() = delete;

  /// Reverts what the previous use of `context` left (`CancelEdit()`), then, for a
  /// command, runs `command->Execute()` inside a `BeginEdit()` scope, which is closed also
  /// when the command raises (the error propagates). Nothing more for a null command.
  static void Run(EditContext& context, IExecutable* command);
  /// The same with a function; nothing more for an empty function.
  static void Run(EditContext& context, const std::function<void()>& command);
  /// Reverts `context` when one is given (`CancelEdit()`), then opens a group named
  /// `name` on `manager`; null for a null manager.
  static std::shared_ptr<HistoryActionGroup> BeginGroup(std::u16string_view name,
                                                        HistoryManager* manager,
                                                        EditContext* context);
};

CALVARON_TYPE(EditContext, u"Calvaron.Framework.ComponentModel.EditContext") {
  type.Property(u"IsEditing", &EditContext::IsEditing);
}

}  // namespace Calvaron::Framework::ComponentModel
