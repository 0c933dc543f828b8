/// @file
/// `Transactor`: a nesting counter of begin/end scopes that tells its owner when the
/// outermost scope opens and when it closes.
///
/// Lists batch their notifications with it, the history groups its recordings with it,
/// and `ObservableObject` defers and suspends property notifications with it. `Begin()`
/// opens a scope and returns the transactor's one shared scope object; disposing that
/// object (or calling `End()`) closes one level. `Entering` is raised before the
/// outermost scope opens and `Leaving` after it has closed; `Began` and `Ended` are
/// raised on every call.
///
/// @code
/// auto batch = std::make_shared<Transactor>(Delegate<>(), [&] { view.Refresh(); });
/// {
///   auto scope = Using(batch->Begin());
///   {
///     auto inner = Using(batch->Begin());   // nested: the same scope object
///   }
/// }                                         // outermost close: Refresh() runs once
/// @endcode
///
/// Not thread-safe: `Level` and raising are for one thread at a time. Subscribing and
/// unsubscribing handlers of the four events is safe from any thread.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>

#include <memory>

namespace Calvaron::Framework::ComponentModel {

/// A nesting scope: `Begin()` opens one level, `End()` closes one.
class CALVARON_API ITransactor {
 public:
  virtual ~ITransactor() = default;

  /// Opens a scope and returns the object whose `Dispose()` closes it (implementations
  /// may hand out one shared object for every level; dispose what you received).
  virtual std::shared_ptr<IDisposable> Begin() = 0;
  /// Closes one scope.
  virtual void End() = 0;
  /// Whether at least one scope is open.
  virtual bool IsActive() const = 0;

 protected:
  ITransactor() = default;
  ITransactor(const ITransactor&) = default;
  ITransactor& operator=(const ITransactor&) = default;
};

/// The library's transactor. Made with `std::make_shared` (or held as a member); the
/// events carry it as sender.
///
/// Order of notifications: `Begin()` raises `Entering` (only from level 0, while
/// `IsActive()` is still false), then raises the level, then raises `Began`. `End()`
/// lowers the level, raises `Ended`, then raises `Leaving` when the level has reached 0
/// (`IsActive()` is already false, so work done by a `Leaving` handler is outside the
/// scope). An error raised by a handler propagates; the level change already made
/// stays.
///
/// Unbalanced use is the caller's affair: an `End()` at level 0 takes the level to -1,
/// after which the next `Begin()` raises no `Entering` and only restores 0.
/// `EndIfActive()` is the guarded form and `Reset()` repairs the count.
class CALVARON_API Transactor : public Object, public ITransactor {
 public:
  /// An idle transactor (level 0) without handlers.
  Transactor();
  /// An idle transactor with `entering` subscribed to `Entering` and `leaving` to
  /// `Leaving`; an empty delegate is not subscribed. Keep a delegate to unsubscribe it
  /// later (a lambda converts to a delegate of its own identity).
  Transactor(Delegate<> entering, Delegate<> leaving);
  ~Transactor() override;

  /// Raised by `Begin()` before the outermost scope opens. Plain callback.
  Event<> Entering;
  /// Raised by `End()` after the outermost scope has closed. Plain callback.
  Event<> Leaving;
  /// Raised by every `Begin()` after the level went up; sender: this transactor.
  Event<EventArgs> Began;
  /// Raised by every `End()` after the level went down; sender: this transactor.
  Event<EventArgs> Ended;

  /// The number of open scopes (negative after unbalanced `End()` calls).
  int Level() const noexcept { return level_; }
  /// Sets the number of open scopes without raising anything.
  void SetLevel(int level) noexcept { level_ = level; }
  /// Whether `Level()` is greater than 0.
  bool IsActive() const override { return level_ > 0; }

  // The overridable operations, in their slot order: Begin, End, OnBegan, OnEnded,
  // OnEntering, OnLeaving, Reset.

  /// Opens a scope (order of events above) and returns the shared scope object, made on
  /// the first call and handed out by every later one; disposing it calls `End()`
  /// once per dispose. Disposing it after the transactor is gone does nothing. Raises
  /// `OverflowException`, before any effect, when the level is at its maximum.
  std::shared_ptr<IDisposable> Begin() override;
  /// Closes a scope (order of events above). There is no lower guard. Raises
  /// `OverflowException`, before any effect, when the level is at its minimum.
  void End() override;

 protected:
  /// Raises `Began` with `e`. Overridable.
  virtual void OnBegan(EventArgs& e);
  /// Raises `Ended` with `e`. Overridable.
  virtual void OnEnded(EventArgs& e);

 public:
  /// Raises `Entering`. Overridable; called by `Begin()`.
  virtual void OnEntering();
  /// Raises `Leaving`. Overridable; called through `LeaveIfIdle()` by `End()`.
  virtual void OnLeaving();
  /// Sets the level to 0 without raising anything.
  virtual void Reset() { level_ = 0; }

  /// `Begin()` with the scope object dropped; close it with `End()`.
  void Enter() { static_cast<void>(Begin()); }
  /// `End()` only while `IsActive()`.
  void EndIfActive() {
    if (level_ > 0) End();
  }
  /// Raises `Leaving` (through `OnLeaving`) when the level is exactly 0.
  void LeaveIfIdle() {
    if (level_ == 0) OnLeaving();
  }

 protected:
  /// Raises `Began` with empty event data through the overridable `OnBegan(EventArgs&)`.
  void OnBegan();
  /// Raises `Ended` with empty event data through the overridable `OnEnded(EventArgs&)`.
  void OnEnded();

 private:
  struct ScopeLink;

  int level_ = 0;
  std::shared_ptr<ScopeLink> link_;        // ties the scope object to this transactor
  std::shared_ptr<IDisposable> scope_;     // the shared scope object, made on first Begin
};

CALVARON_TYPE(ITransactor, u"Calvaron.Framework.ComponentModel.ITransactor") {
  type.Property(u"IsActive", &ITransactor::IsActive);
}

CALVARON_TYPE(Transactor, u"Calvaron.Framework.ComponentModel.Transactor") {
  type.Interfaces<ITransactor>()
      .Property(u"Level", &Transactor::Level, &Transactor::SetLevel)
      .Event(u"Entering", &Transactor::Entering)
      .Event(u"Leaving", &Transactor::Leaving)
      .Event(u"Began", &Transactor::Began)
      .Event(u"Ended", &Transactor::Ended);
}

}  // namespace Calvaron::Framework::ComponentModel
