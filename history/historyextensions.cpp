/*
 * Ties changes of an object's properties to its undo history. One path opens a change group and
 * puts an undo function into it; the other, from RecordingFor to FinishChange, stores the old
 * value as a property action in a group that is already open. The dirty variants and FinishChange
 * also set the modified flag, whether or not anything is recorded. The history manager is looked
 * up from the target at each call, and the group name formatter is one setting shared by all
 * callers.
 */
#include <calvaron/history/historyextensions.h>

#include "propertywriter.h"

#include <calvaron/platform/snapshot.h>

#include <utility>

namespace Calvaron::Framework::ComponentModel {

namespace {

using Formatter = HistoryExtensions::GroupNameFormatterFunction;

// An empty function stands for the identity, so that the common case costs no call.
Snapshot<Formatter>& GroupNameFormatterSetting() {
  static Snapshot<Formatter> setting{Formatter()};
  return setting;
}

// The object behind an interface reference, owned by a shared pointer, or null.
std::shared_ptr<Object> SharedObject(const Object* object) {
  if (object == nullptr) return nullptr;
  // The lock gives null for an object that no shared pointer owns, which callers turn into
  // ThrowNotShared. Constness is dropped because undoing writes to the object.
  return std::const_pointer_cast<Object>(object->weak_from_this().lock());
}

[[noreturn]] void ThrowNotShared(std::u16string_view paramName) {
  throw ArgumentException(
      u"A change that the history records needs an object owned by a std::shared_ptr: the "
      u"recorded action holds it.",
      std::u16string(paramName));
}

}  // namespace

PropertyChangeScope::~PropertyChangeScope() = default;

void PropertyChangeScope::Dispose() {
  // Notifies before closing the group, so that what handlers record lands in the same group and is
  // undone together with the change.
  if (Source != nullptr) Source->NotifyPropertyChanged(PropertyName);
  if (Group != nullptr) Group->Dispose();
}

// ---- Group names -----------------------------------------------------------------------

HistoryExtensions::GroupNameFormatterFunction HistoryExtensions::GroupNameFormatter() {
  const auto formatter = GroupNameFormatterSetting().Get();
  if (*formatter) return *formatter;
  // The identity is spelled out here, so the caller can invoke the result without testing it.
  return [](std::u16string_view name) { return std::u16string(name); };
}

void HistoryExtensions::SetGroupNameFormatter(GroupNameFormatterFunction formatter) {
  GroupNameFormatterSetting().Set(std::move(formatter));
}

std::u16string HistoryExtensions::FormatGroupName(std::u16string_view propertyName) {
  const auto formatter = GroupNameFormatterSetting().Get();
  if (*formatter) return (*formatter)(propertyName);
  return std::u16string(propertyName);
}

// ---- Groups ----------------------------------------------------------------------------

std::shared_ptr<HistoryActionGroup> HistoryExtensions::BeginChangeGroup(
    const IHistoryTrackable* target, std::u16string_view propertyName) {
  // Tested first so that the formatter does not run for an object without history. A null group
  // means that there is nothing to close.
  if (!HistoryManager::HasHistory(target)) return nullptr;
  return HistoryManager::BeginGroup(target, FormatGroupName(propertyName));
}

std::shared_ptr<HistoryActionGroup> HistoryExtensions::BeginChangeGroup(
    const IHistoryTrackable* target, std::u16string_view propertyName, std::function<void()> undo) {
  // Checked before the group opens: the same error from Add would come too late and leave the new
  // group open. When nothing can be recorded, Add ignores the function, so an empty one is
  // accepted.
  if (!undo && HistoryManager::CanRecord(target)) throw ArgumentNullException(u"undo");
  auto group = BeginChangeGroup(target, propertyName);
  HistoryManager::Add(target, std::move(undo), {}, true);
  return group;
}

std::shared_ptr<HistoryActionGroup> HistoryExtensions::BeginDirtyChangeGroup(
    IModifiable& source, std::u16string_view propertyName) {
  auto group = BeginChangeGroup(dynamic_cast<const IHistoryTrackable*>(&source), propertyName);
  source.SetIsModified(true);
  return group;
}

std::shared_ptr<HistoryActionGroup> HistoryExtensions::DirtyChangeGroup(
    IModifiable& source, std::u16string_view propertyName, std::function<void()> undo) {
  const auto* target = dynamic_cast<const IHistoryTrackable*>(&source);
  auto group = BeginChangeGroup(target, propertyName);
  source.SetIsModified(true);
  // Added after the flag is set, inside the group just opened. Undo runs from the last action
  // back, so this function runs before anything that setting the flag recorded.
  HistoryManager::Add(target, std::move(undo), {}, true);
  return group;
}

std::shared_ptr<HistoryActionGroup> HistoryExtensions::BeginDirtyChangeGroup(
    IModifiable& source, std::u16string_view propertyName, const Value& oldValue) {
  const auto* target = dynamic_cast<const IHistoryTrackable*>(&source);
  std::shared_ptr<Object> object;
  // An owner is demanded only when the change will be recorded, and before a group opens, so a
  // failure leaves none behind. The lambda keeps the object alive for as long as the history holds
  // the action.
  if (HistoryManager::CanRecord(target)) {
    object = SharedObject(ObjectOf(source));
    if (object == nullptr) ThrowNotShared(u"source");
  }
  return DirtyChangeGroup(
      source, propertyName,
      [object = std::move(object), name = std::u16string(propertyName), oldValue] {
        if (object != nullptr) Detail::WritePublicProperty(*object, name, oldValue);
      });
}

std::shared_ptr<IDisposable> HistoryExtensions::ChangeScope(
    IModifiable& source, std::u16string_view propertyName,
    std::shared_ptr<HistoryActionGroup> group) {
  auto* observable = dynamic_cast<ObservableObject*>(&source);
  // Without an observable source there is nothing to notify, so the group itself, possibly null,
  // serves as the scope.
  if (observable == nullptr) return group;
  auto shared = std::static_pointer_cast<ObservableObject>(observable->weak_from_this().lock());
  if (shared == nullptr) {
    // Not owned by a shared pointer: the scope refers to it without owning it, which is
    // safe for the scope of one change.
    shared = std::shared_ptr<ObservableObject>(std::shared_ptr<void>(), observable);
  }
  return std::make_shared<PropertyChangeScope>(std::move(group), propertyName, std::move(shared));
}

// ---- Recording stored changes ----------------------------------------------------------

std::shared_ptr<Object> HistoryExtensions::TargetObject(const IHistoryTrackable* target,
                                                        bool required) {
  if (!required) return nullptr;
  auto object = SharedObject(dynamic_cast<const Object*>(target));
  if (object == nullptr) ThrowNotShared(u"target");
  return object;
}

HistoryExtensions::Recording HistoryExtensions::RecordingFor(const Source& source,
                                                             std::u16string_view propertyName) {
  if (source.trackable == nullptr) return {};
  auto manager = source.trackable->GetHistoryManager();
  // Unlike the group helpers, this path never starts a group: outside an open one the change goes
  // unrecorded. An empty result tells FinishChange to skip the action.
  if (manager == nullptr || !manager->IsGroupOpen() || !manager->CanRecord()) return {};
  if (HistoryActionGroup::ShouldOptimizePropertyActions()) {
    // The action would be merged away on arrival; skip making it and the old value.
    const PropertyHistoryAction* last = manager->CurrentGroup()->lastProperty_;
    // If Width goes 10, 20, 30 in one group, the first change stores 10 and the second stops here,
    // so undo returns to 10. An action of another kind or property in between ends the run, and
    // Width is stored again.
    if (last != nullptr && last->Target.get() == source.object &&
        last->PropertyName == propertyName) {
      return {};
    }
  }
  auto shared = SharedObject(source.object);
  if (shared == nullptr) ThrowNotShared(u"source");
  return {std::move(shared), std::move(manager)};
}

void HistoryExtensions::FinishChange(const Source& source, std::u16string_view propertyName,
                                     Recording recording, Value oldValue) {
  if (recording.target != nullptr) {
    // Recorded ahead of the flag and the notification, so that whatever those two record is undone
    // before the old value is written back.
    recording.manager->Add(std::make_shared<PropertyHistoryAction>(
        std::move(recording.target), propertyName, std::move(oldValue)));
  }
  source.modifiable->SetIsModified(true);
  if (source.observable != nullptr) source.observable->NotifyPropertyChanged(propertyName);
}

void HistoryExtensions::RecordPropertyChange(IModifiable& source, std::u16string_view propertyName,
                                             const Value& oldValue) {
  const Source view = ViewOf(source);
  Recording recording = RecordingFor(view, propertyName);
  // Read before the call, because moving the recording empties its target and the order in which
  // arguments are evaluated is not fixed. The old value is copied only if it will be stored.
  const bool records = recording.target != nullptr;
  FinishChange(view, propertyName, std::move(recording), records ? oldValue : Value());
}

}  // namespace Calvaron::Framework::ComponentModel
