/// @file
/// Disposable scopes.
///
/// Operations that open a scope (a begin, a suspend, a lock) return a
/// `std::shared_ptr<IDisposable>`; disposing it closes the scope. Some hand out one
/// shared object for all nested openings, some return `nullptr` when there is nothing
/// to close. `Using` turns such a result into an RAII guard:
///
/// @code
/// {
///   auto scope = Using(object->PropertyUpdater()->Begin());
///   object->SetName(u"a");
///   object->SetName(u"b");
/// }  // disposed here, also when an exception leaves the block
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <functional>
#include <memory>
#include <utility>

namespace Calvaron::Framework {

/// A scope or resource that is closed by `Dispose()`.
class CALVARON_API IDisposable {
 public:
  virtual ~IDisposable() = default;
  /// Closes the scope or releases the resource. What a second call does is up to the
  /// implementation and documented there.
  virtual void Dispose() = 0;
};

/// A disposable object that runs one action each time it is disposed. There is no guard
/// against a second dispose: disposing it twice runs the action twice.
class CALVARON_API DisposableAction : public IDisposable {
 public:
  /// Makes the object with the action to run on every `Dispose()`; an empty action
  /// does nothing.
  explicit DisposableAction(std::function<void()> action) : action_(std::move(action)) {}

  /// Runs the action. An error raised by the action propagates.
  void Dispose() override {
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

/// RAII guard returned by `Using`: disposes its scope once when it goes out of scope.
/// An error raised by the dispose while no other exception is in flight propagates;
/// while one is unwinding the stack it is dropped, so the first error wins.
class [[nodiscard]] UsingGuard {
 public:
  explicit UsingGuard(std::shared_ptr<IDisposable> scope) noexcept : scope_(std::move(scope)) {}
  UsingGuard(UsingGuard&& other) noexcept : scope_(std::move(other.scope_)) {}
  UsingGuard(const UsingGuard&) = delete;
  UsingGuard& operator=(const UsingGuard&) = delete;
  UsingGuard& operator=(UsingGuard&&) = delete;

  ~UsingGuard() noexcept(false) {
    if (!scope_) return;
    auto scope = std::move(scope_);
    if (std::uncaught_exceptions() > uncaught_) {
      try {
        scope->Dispose();
      } catch (...) {  // an exception is already leaving; keep it
      }
    } else {
      scope->Dispose();
    }
  }

  /// Disposes the scope now instead of at the end of the C++ scope.
  void Dispose() {
    if (auto scope = std::move(scope_)) scope->Dispose();
  }

  /// The guarded scope object (may be null).
  const std::shared_ptr<IDisposable>& Get() const noexcept { return scope_; }

 private:
  std::shared_ptr<IDisposable> scope_;
  int uncaught_ = std::uncaught_exceptions();
};

/// Guards a scope object for the rest of the C++ scope; `nullptr` guards nothing.
inline UsingGuard Using(std::shared_ptr<IDisposable> scope) noexcept {
  return UsingGuard(std::move(scope));
}

}  // namespace Calvaron::Framework
