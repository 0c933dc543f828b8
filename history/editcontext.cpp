#include <calvaron/history/editcontext.h>

namespace Calvaron::Framework::ComponentModel {

EditContext::EditContext() = default;
EditContext::~EditContext() = default;

std::shared_ptr<IDisposable> EditContext::BeginEdit() {
  if (editScope_ == nullptr) editScope_ = std::make_shared<Transactor>();
  isEditing_ = true;
  return editScope_->Begin();
}

void EditContext::EndEdit(bool rollback) {
  if (IsInEditScope()) return;
  if (rollback && manager_ != nullptr) {
    // Groups left open are reverted first, innermost first, and closed empty (so they
    // reach neither their parent nor the undo list); then every closed entry is undone.
    // UndoAll alone would stop at the open group.
    while (manager_->IsGroupOpen()) {
      manager_->RollbackGroup();
      manager_->EndGroup();
    }
    manager_->UndoAll();
    manager_->Clear();
  }
  manager_ = nullptr;
  isEditing_ = false;
}

std::shared_ptr<HistoryManager> EditContext::GetHistoryManager() {
  if (manager_ == nullptr) manager_ = std::make_shared<HistoryManager>();
  return manager_;
}

void EditContexts::Run(EditContext& context, IExecutable* command) {
  // Comes before the null check, so a null command still cancels.
  context.CancelEdit();
  if (command == nullptr) return;
  auto scope = Using(context.BeginEdit());
  command->Execute();
}

void EditContexts::Run(EditContext& context, const std::function<void()>& command) {
  context.CancelEdit();
  if (!command) return;
  auto scope = Using(context.BeginEdit());
  command();
}

std::shared_ptr<HistoryActionGroup> EditContexts::BeginGroup(std::u16string_view name,
                                                             HistoryManager* manager,
                                                             EditContext* context) {
  if (context != nullptr) context->CancelEdit();
  if (manager == nullptr) return nullptr;
  return manager->BeginGroup(name);
}

}  // namespace Calvaron::Framework::ComponentModel
