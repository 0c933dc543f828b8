/// @file
/// `ISynchronizeInvoke`: the owner-thread dispatcher contract.
///
/// Objects that belong to one thread (normally the user-interface thread) are touched
/// only there. Code running on another thread hands work to that thread through this
/// interface:
///
/// @code
/// void Model::OnDataArrived(Data data) {          // called on a worker thread
///   if (owner_->InvokeRequired()) {
///     owner_->BeginInvoke([this, data] { Apply(data); });   // queued, returns at once
///   } else {
///     Apply(data);
///   }
/// }
/// @endcode
///
/// `Dispatcher` (dispatcher.h) is the library's implementation; a user-interface toolkit
/// adapter implements it over the toolkit's own loop.
#pragma once

#include <calvaron/platform/export.h>

#include <functional>

namespace Calvaron::Framework::ComponentModel {

/// A thread that owns objects, and the way to run code on it.
class CALVARON_API ISynchronizeInvoke {
 public:
  virtual ~ISynchronizeInvoke();

  /// True when the calling thread is not the owner thread, so that work for the owned
  /// objects must go through `Invoke` or `BeginInvoke`. Safe from any thread.
  virtual bool InvokeRequired() const = 0;

  /// Runs `action` on the owner thread and waits until it has finished. Called on the
  /// owner thread itself it runs the action at once (no deadlock). An error raised by
  /// the action is carried back and raised again, unchanged, in the caller.
  /// Implementations state what happens when the owner thread stops serving.
  /// @throws ArgumentNullException when `action` is empty.
  virtual void Invoke(std::function<void()> action) = 0;

  /// Queues `action` for the owner thread and returns at once, also when called on the
  /// owner thread (the action then runs later, not nested in the caller). Actions run in
  /// the order they were queued. An error raised by the action cannot reach the caller;
  /// the implementation reports it (see `Dispatcher::SetUnhandledErrorHandler`).
  /// @throws ArgumentNullException when `action` is empty.
  virtual void BeginInvoke(std::function<void()> action) = 0;

 protected:
  ISynchronizeInvoke() = default;
  ISynchronizeInvoke(const ISynchronizeInvoke&) = default;
  ISynchronizeInvoke& operator=(const ISynchronizeInvoke&) = default;
};

}  // namespace Calvaron::Framework::ComponentModel
