#include <calvaron/history/executable.h>
#include <calvaron/history/historyaction.h>
#include <calvaron/history/historytrackable.h>
#include <calvaron/history/modifiable.h>

#include "propertywriter.h"

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/typedescriptor.h>

namespace Calvaron::Framework {

IHistoryTrackable::~IHistoryTrackable() = default;

namespace Detail {

bool WritePublicProperty(Object& target, std::u16string_view propertyName, const Value& value) {
  const PropertyDescriptor property =
      TypeDescriptor::GetProperties(target).Find(propertyName, /*ignoreCase=*/false);
  if (!property || property.IsReadOnly() || property.IsStatic()) return false;
  property.SetValue(target, value);
  return true;
}

}  // namespace Detail

namespace ComponentModel {

namespace {

// The property action being undone on this thread. Each thread's objects and histories
// are its own, so an undo on one thread must not hold back setters on another.
thread_local const PropertyHistoryAction* currentlyUndoing = nullptr;

}  // namespace

IHistoryAction::~IHistoryAction() = default;
IModifiable::~IModifiable() = default;
IExecutable::~IExecutable() = default;

HistoryActionBase::~HistoryActionBase() = default;

void HistoryActionBase::Redo() {
  throw NotSupportedException(u"The action can only be undone; the history redoes by recording.");
}

DelegateHistoryAction::~DelegateHistoryAction() = default;

void DelegateHistoryAction::Undo() {
  if (Action) Action();
}

PropertyHistoryAction::~PropertyHistoryAction() = default;

void PropertyHistoryAction::Undo() {
  if (!CanUndo()) return;
  // Restores the marker of an enclosing undo too: a setter may undo another history.
  struct Marker {
    const PropertyHistoryAction* previous;
    explicit Marker(const PropertyHistoryAction* action) noexcept
        : previous(std::exchange(currentlyUndoing, action)) {}
    ~Marker() { currentlyUndoing = previous; }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
  } marker(this);
  const std::shared_ptr<Object> target = Target;  // the setter may reassign the field
  Detail::WritePublicProperty(*target, PropertyName, Value);
}

bool PropertyHistoryAction::IsSameTarget(const IHistoryAction& other) const noexcept {
  const auto* action = dynamic_cast<const PropertyHistoryAction*>(&other);
  return action != nullptr && action->Target == Target && action->PropertyName == PropertyName;
}

const PropertyHistoryAction* PropertyHistoryAction::CurrentlyUndoing() noexcept {
  return currentlyUndoing;
}

bool PropertyHistoryAction::IsOtherPropertyUndoing(const Object* target,
                                                   std::u16string_view propertyName) noexcept {
  const PropertyHistoryAction* action = currentlyUndoing;
  if (action == nullptr) return false;
  return action->Target.get() != target || action->PropertyName != propertyName;
}

}  // namespace ComponentModel
}  // namespace Calvaron::Framework
