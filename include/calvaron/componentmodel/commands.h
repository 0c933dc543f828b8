/// @file
/// A command built from callables (`IActionCommand`, `ActionCommand`) and the
/// enable/activate state of activatable objects (`IActivatable`, `ActivationState`).
///
/// @code
/// ActionCommand save([&](const Value&) { document.Save(); },
///                    [&](const Value&) { return document.IsModified(); });
/// save.CanExecuteChanged += [] { toolbar.Refresh(); };
/// if (save.CanExecute({})) save.Execute({});
///
/// class Panel : public IActivatable {
///   bool DoActivate() override { return Connect(); }
///   bool DoDeActivate() override { Disconnect(); return true; }
///   ActivationState& EnableState() override { return state_; }
///   ActivationState state_{this};
/// };
/// panel.EnableState().Enable();          // enabled; active when Connect() succeeded
/// @endcode
///
/// Single-threaded; subscribing to `CanExecuteChanged` is safe from any thread.
#pragma once

#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/value.h>

#include <functional>

namespace Calvaron::Framework::ComponentModel {

/// A command that views execute.
class CALVARON_API IActionCommand {
 public:
  virtual ~IActionCommand();
  /// Raised when what `CanExecute` answers may have changed; data: `EventArgs::Empty()`.
  Event<EventArgs> CanExecuteChanged;
  /// Whether the command can run with `parameter`.
  virtual bool CanExecute(const Value& parameter) = 0;
  /// Runs the command with `parameter`.
  virtual void Execute(const Value& parameter) = 0;

 protected:
  IActionCommand() = default;
};

/// A command made of an action and an optional can-execute predicate.
class CALVARON_API ActionCommand : public Object, public IActionCommand {
 public:
  /// The action type.
  using Action = std::function<void(const Value&)>;
  /// The predicate type.
  using Predicate = std::function<bool(const Value&)>;

  /// A command without action (executing does nothing).
  ActionCommand() = default;
  /// A command running `action`, which ignores the parameter.
  explicit ActionCommand(std::function<void()> action);
  /// A command running `action`.
  explicit ActionCommand(Action action);
  /// A command running `action`, runnable while `canExecute` says so.
  ActionCommand(Action action, Predicate canExecute);

  /// The predicate's answer for `parameter` (true without predicate), also stored in
  /// `Enabled` (raising `CanExecuteChanged` when that changes it).
  bool CanExecute(const Value& parameter) override;
  /// Calls the action with `parameter` and sets `HasExecuted`; nothing without action.
  /// The action's errors propagate (`HasExecuted` stays as it was).
  void Execute(const Value& parameter) override;

  /// Whether the command is enabled; false at start.
  bool Enabled() const noexcept { return enabled_; }
  /// Stores a different value and raises `CanExecuteChanged`.
  void SetEnabled(bool value);
  /// Whether `Execute` has run the action.
  bool HasExecuted() const noexcept { return hasExecuted_; }

 private:
  Action action_;
  Predicate canExecute_;
  bool enabled_ = false;
  bool hasExecuted_ = false;
};

class ActivationState;

/// An object that can be activated and deactivated.
class CALVARON_API IActivatable {
 public:
  virtual ~IActivatable();
  /// Activates; returns whether it succeeded.
  virtual bool DoActivate() = 0;
  /// Deactivates; returns whether it succeeded.
  virtual bool DoDeActivate() = 0;
  /// The object's enable/activate state.
  virtual ActivationState& EnableState() = 0;

 protected:
  IActivatable() = default;
  IActivatable(const IActivatable&) = default;
  IActivatable& operator=(const IActivatable&) = default;
};

/// Whether an `IActivatable` is enabled and whether it is active: enabling tries to
/// activate it, disabling tries to deactivate it. The target is not owned and must
/// outlive the state (usually the state is a member of the target).
class CALVARON_API ActivationState {
 public:
  /// A state without target.
  ActivationState() = default;
  /// The state of `target` (may be null).
  explicit ActivationState(IActivatable* target) noexcept : target_(target) {}

  /// The target; may be null.
  IActivatable* Target() const noexcept { return target_; }
  void SetTarget(IActivatable* target) noexcept { target_ = target; }
  /// Whether the target is active.
  bool IsActive() const noexcept { return active_; }
  /// Whether the state is enabled.
  bool Enabled() const noexcept { return enabled_; }
  /// Stores `value`, then `Activate()` (true) or `Deactivate()` (false).
  void SetEnabled(bool value);

  /// True at once when active; false without target; otherwise active becomes the
  /// target's `DoActivate()`, which is returned.
  bool Activate();
  /// True at once when inactive; false without target; otherwise inactive when the
  /// target's `DoDeActivate()` succeeds. Returns whether it is now inactive.
  bool Deactivate();
  /// `SetEnabled(true)`; returns whether it is now active.
  bool Enable();
  /// `SetEnabled(false)`; returns whether it is now inactive.
  bool Disable();
  /// `Activate()` when enabled; returns its answer, false when not enabled.
  bool ReapplyEnabled();
  /// `Deactivate()` when not enabled; returns its answer, false when enabled.
  bool ReapplyDisabled();

 protected:
  IActivatable* target_ = nullptr;
  bool active_ = false;
  bool enabled_ = false;
};

}  // namespace Calvaron::Framework::ComponentModel
