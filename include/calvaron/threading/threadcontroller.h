/// @file
/// `ThreadController`: one dedicated thread running a start function that can see
/// whether a stop was requested, with events for its errors, its end and stop requests.
///
/// @code
/// ThreadController watcher([](ThreadController& controller, const Value&) {
///   while (!controller.Stopping()) {
///     PollDevice();
///     ThisThread::Sleep(100);
///   }
/// });
/// watcher.Finished += Delegate<EventArgs>([](Object*, EventArgs&) { Log(u"done"); });
/// watcher.Start();
/// ...
/// watcher.Stop();     // sets Stopping and raises StopRequested; the function decides
/// @endcode
///
/// The controller's lock is never held while the start function or a handler runs.
/// `ThreadException` handlers receive an error of the start function (with no handler it
/// goes to `ErrorReport::Report`); `Finished` is raised on the thread at its end, also
/// after an error. Errors raised by those handlers leave the thread and go to
/// `ErrorReport::Report`.
///
/// Lifetime: destroying the controller sets `Stopping`, interrupts the thread (its next
/// interruption point of the library raises `ThreadInterruptedException`) and waits for
/// it to end, `Finished` included. Destroyed from its own thread (from the start
/// function), it does not wait, and the thread then raises no event afterwards. A start
/// function that ignores both keeps the destructor waiting.
#pragma once

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/value.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Calvaron::Framework::Threading {

class ThreadController;

/// The function a `ThreadController` runs on its thread: the controller and the state
/// given at construction.
using ControlledThreadStart = std::function<void(ThreadController& controller, const Value& state)>;

/// The data of `ThreadController::ThreadException`: the error the start function raised.
class CALVARON_API ControllerExceptionEventArgs : public EventArgs {
 public:
  explicit ControllerExceptionEventArgs(std::exception_ptr error) noexcept
      : error_(std::move(error)) {}
  /// The error; rethrow it with `std::rethrow_exception` to inspect it.
  const std::exception_ptr& Exception() const noexcept { return error_; }

 private:
  std::exception_ptr error_;
};

/// The handler type of `ThreadController::ThreadException`: it receives the controller
/// as sender and the error.
using ControllerExceptionHandler = Delegate<ControllerExceptionEventArgs>;

namespace Detail {
struct ControllerCore;
}

/// Owns one dedicated thread; see the file comment. Members are safe from any thread.
/// Not copyable or movable. A controller runs its thread at most once. A subclass that
/// overrides an `On...` raiser stops and waits for the thread in its own destructor
/// (the raisers must not run while the subclass is being taken apart).
class CALVARON_API ThreadController : public Object {
 public:
  /// A controller that will run `start(controller, state)`.
  /// @throws ArgumentNullException ("start") for an empty function.
  explicit ThreadController(ControlledThreadStart start, Value state = Value());
  /// Stops, interrupts and waits for the thread (see the file comment).
  ~ThreadController() override;

  /// Raised on the controller's thread with the error of the start function.
  Event<ControllerExceptionEventArgs> ThreadException;
  /// Raised on the controller's thread when it ends, with the controller as sender.
  Event<EventArgs> Finished;
  /// Raised by `Stop()` on the calling thread.
  Event<EventArgs> StopRequested;

  /// Creates (does not start) the thread, so that it can be configured through
  /// `Thread()` before `Start()`.
  /// @throws InvalidOperationException when the thread exists already.
  void CreateThread();
  /// Starts the thread, creating it first when needed.
  /// @throws InvalidOperationException when the controller was started before.
  void Start();
  /// Sets `Stopping` and raises `StopRequested` on the calling thread; nothing else.
  void Stop();

  /// The thread, or null before `CreateThread`/`Start`. The object lives as long as the
  /// controller.
  Framework::Thread* Thread() const;
  /// Whether `Start` has been called.
  bool Started() const;
  /// Whether `Stop` has been called (or the controller is being destroyed).
  bool Stopping() const;

 protected:
  /// Raises `ThreadException`; returns whether it had handlers.
  virtual bool OnThreadException(ControllerExceptionEventArgs& e);
  /// Raises `Finished`.
  virtual void OnFinished();
  /// Raises `StopRequested`.
  virtual void OnStopRequested();

 private:
  void CreateThreadLocked();
  void Body(const std::shared_ptr<Detail::ControllerCore>& core);

  mutable std::mutex mutex_;
  ControlledThreadStart start_;
  Value state_;
  std::optional<Framework::Thread> thread_;
  bool started_ = false;
  bool stopping_ = false;
  std::shared_ptr<Detail::ControllerCore> core_;
};

}  // namespace Calvaron::Framework::Threading
