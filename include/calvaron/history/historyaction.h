/// @file
/// The reversible actions of the history: `IHistoryAction`, `HistoryActionBase`,
/// `DelegateHistoryAction` and `PropertyHistoryAction`.
///
/// An action knows how to undo one change. The history needs nothing more: while an
/// action is undone, the changes it makes through history-aware code are recorded
/// again, and that recording is the redo step. So actions normally only undo
/// (`CanRedo()` false).
///
/// @code
/// // A callable that undoes something:
/// manager->Add(std::make_shared<DelegateHistoryAction>([list, item] { list->Remove(item); },
///                                                      u"Add item"));
/// // The old value of a property, written back through its public setter:
/// manager->Add(std::make_shared<PropertyHistoryAction>(person, u"Name", Value(oldName)));
/// @endcode
///
/// Actions are held by `std::shared_ptr` and belong to one thread, like the objects
/// they change.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Framework::ComponentModel {

/// A reversible action.
class CALVARON_API IHistoryAction {
 public:
  virtual ~IHistoryAction();

  /// Reverts the change. Errors propagate (the manager then clears its history).
  virtual void Undo() = 0;
  /// Repeats the change, for actions that can (`CanRedo()`).
  virtual void Redo() = 0;
  /// Whether `Undo()` can do anything.
  virtual bool CanUndo() const = 0;
  /// Whether `Redo()` is supported.
  virtual bool CanRedo() const = 0;
  /// The display name; the empty text when the action has none.
  virtual std::u16string Name() const = 0;

 protected:
  IHistoryAction() = default;
  IHistoryAction(const IHistoryAction&) = default;
  IHistoryAction& operator=(const IHistoryAction&) = default;
};

/// Base of the library's actions: a writable name, and no redo (the history redoes by
/// recording what an undo changes).
class CALVARON_API HistoryActionBase : public Object, public IHistoryAction {
 public:
  ~HistoryActionBase() override;

  std::u16string Name() const override { return name_; }
  /// Sets the display name.
  void SetName(std::u16string_view name) { name_ = name; }

  /// Raises `NotSupportedException`: the action only undoes.
  void Redo() override;
  /// False.
  bool CanRedo() const override { return false; }

 protected:
  HistoryActionBase() = default;
  explicit HistoryActionBase(std::u16string_view name) : name_(name) {}

 private:
  std::u16string name_;
};

/// An action that undoes by calling a function.
class CALVARON_API DelegateHistoryAction : public HistoryActionBase {
 public:
  /// An action without function (it cannot undo).
  DelegateHistoryAction() = default;
  /// An action calling `action` to undo, named `name`.
  explicit DelegateHistoryAction(std::function<void()> action, std::u16string_view name = {})
      : HistoryActionBase(name), Action(std::move(action)) {}
  ~DelegateHistoryAction() override;

  /// The function that undoes; may be empty.
  std::function<void()> Action;

  /// Calls `Action` when it is set; its errors propagate.
  void Undo() override;
  /// Whether `Action` is set.
  bool CanUndo() const override { return static_cast<bool>(Action); }
};

/// An action that restores a property: it writes `Value` into the public property
/// `PropertyName` of `Target`, through the setter the type catalogue knows for it
/// (`PropertyDescriptor::SetValue`), so the object announces and records the change as
/// for any other write. The target is held strongly.
class CALVARON_API PropertyHistoryAction : public HistoryActionBase {
 public:
  /// An empty action (it cannot undo).
  PropertyHistoryAction() = default;
  /// The action restoring `propertyName` of `target` to `value`.
  PropertyHistoryAction(std::shared_ptr<Object> target, std::u16string_view propertyName,
                        Framework::Value value)
      : Target(std::move(target)), PropertyName(propertyName), Value(std::move(value)) {}
  ~PropertyHistoryAction() override;

  /// The object whose property is restored.
  std::shared_ptr<Object> Target;
  /// The name of the property (exact, as declared in the catalogue).
  std::u16string PropertyName;
  /// The value to restore.
  Framework::Value Value;

  /// Writes `Value` back. While the write runs, `CurrentlyUndoing()` names this action;
  /// it is reset afterwards, also when the write fails. Nothing happens when the target's
  /// type has no public property of that name or the property has no public setter.
  /// Errors of the setter, and `InvalidCastException` for a value that does not fit the
  /// property, propagate.
  void Undo() override;
  /// Whether `Target` and `PropertyName` are set.
  bool CanUndo() const override { return Target != nullptr && !PropertyName.empty(); }

  /// Whether `other` is a property action on the identical target object and the same
  /// property name (the test by which a group merges consecutive changes).
  bool IsSameTarget(const IHistoryAction& other) const noexcept;

  /// The property action whose `Undo()` is running on this thread, or null. The marker
  /// is shared by every manager; it is per thread because each thread's objects and
  /// histories are its own.
  static const PropertyHistoryAction* CurrentlyUndoing() noexcept;
  /// Whether a property action is being undone on this thread and it restores a property
  /// other than `propertyName` of `target` (another object, or another name of the same
  /// object). False when no property action is being undone.
  static bool IsOtherPropertyUndoing(const Object* target,
                                     std::u16string_view propertyName) noexcept;
};

CALVARON_TYPE(IHistoryAction, u"Calvaron.Framework.ComponentModel.IHistoryAction") {
  type.Property(u"CanUndo", &IHistoryAction::CanUndo)
      .Property(u"CanRedo", &IHistoryAction::CanRedo)
      .Property(u"Name", &IHistoryAction::Name);
}

CALVARON_TYPE(HistoryActionBase, u"Calvaron.Framework.ComponentModel.HistoryActionBase") {
  type.Interfaces<IHistoryAction>();
}

CALVARON_TYPE(DelegateHistoryAction, u"Calvaron.Framework.ComponentModel.DelegateHistoryAction") {
  type.Base<HistoryActionBase>();
}

CALVARON_TYPE(PropertyHistoryAction, u"Calvaron.Framework.ComponentModel.PropertyHistoryAction") {
  type.Base<HistoryActionBase>()
      .Field(u"PropertyName", &PropertyHistoryAction::PropertyName)
      .Field(u"Value", &PropertyHistoryAction::Value);
}

}  // namespace Calvaron::Framework::ComponentModel
