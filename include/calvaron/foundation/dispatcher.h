/// @file
/// `Dispatcher`: a work queue served by one owner thread; `DispatcherThread`: a thread of
/// its own that serves one.
///
/// A dispatcher belongs to the thread that constructs it. Other threads queue work with
/// `Invoke` (waits for the result) or `BeginInvoke` (returns at once); the owner thread
/// serves the queue either with `Run()`, which blocks until `Shutdown()`, or, inside a
/// loop of its own (a user-interface loop, a test), with `ProcessPending()`.
///
/// @code
/// DispatcherThread ui;                                 // starts a thread running the loop
/// auto dispatcher = ui.GetDispatcher();
/// dispatcher->Invoke([&] { model.SetName(u"x"); });    // runs there, waits, rethrows
/// dispatcher->BeginInvoke([&] { model.Refresh(); });   // queued
/// // ~DispatcherThread: Shutdown(), the queued actions run, the thread is joined
/// @endcode
///
/// Errors: an error raised by an action of `Invoke` goes back to its caller; an error
/// raised by an action of `BeginInvoke` goes to the dispatcher's unhandled-error handler
/// (by default a line on the standard error stream) and the loop goes on.
#pragma once

#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/export.h>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace Calvaron::Framework::ComponentModel {

/// An owner-thread work queue implementing `ISynchronizeInvoke`. Not copyable, not
/// movable. `Invoke`, `BeginInvoke`, `InvokeRequired`, `Shutdown` and the queries are
/// safe from any thread; `Run` and `ProcessPending` belong to the owner thread.
///
/// Shutting down: after `Shutdown()` the dispatcher takes no new work (`Invoke` and
/// `BeginInvoke` from other threads raise `InvalidOperationException`), and `Run()`
/// returns once it has run everything queued before. Destroying the dispatcher drops
/// what is still queued: the functions are destroyed without running, and each caller
/// still waiting in `Invoke` receives `ObjectDisposedException`. Apart from such waiting
/// callers, no call may overlap the destruction.
class CALVARON_API Dispatcher : public ISynchronizeInvoke {
 public:
  /// Receives an error raised by an action queued with `BeginInvoke`; runs on the owner
  /// thread. An error it raises itself is dropped.
  using ErrorHandler = std::function<void(std::exception_ptr error)>;

  /// A dispatcher owned by the calling thread.
  Dispatcher();
  /// Drops the queued actions (see the class overview). Call it on the owner thread, or
  /// once the owner thread no longer serves the queue.
  ~Dispatcher() override;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  /// True on every thread but the owner thread.
  bool InvokeRequired() const override;
  /// Runs `action` on the owner thread and waits; on the owner thread runs it at once.
  /// The action's error is raised again in the caller. Blocks until the owner thread
  /// serves the queue (`Run`, `ProcessPending`) or the dispatcher is destroyed.
  /// @throws ArgumentNullException when `action` is empty.
  /// @throws InvalidOperationException when called from another thread after `Shutdown`.
  /// @throws ObjectDisposedException when the dispatcher was destroyed before the action
  /// ran.
  void Invoke(std::function<void()> action) override;
  /// Queues `action` and returns at once, on any thread.
  /// @throws ArgumentNullException when `action` is empty.
  /// @throws InvalidOperationException after `Shutdown`.
  void BeginInvoke(std::function<void()> action) override;

  /// Serves the queue on the owner thread until `Shutdown()` has been called and the
  /// queue is empty; sleeps while there is nothing to do.
  /// @throws InvalidOperationException on another thread, or when `Run` is already
  /// running (a nested loop uses `ProcessPending`).
  void Run();
  /// Runs the actions that are queued at the moment of the call (not those they queue
  /// in turn) and returns their number; does not wait. May be called from inside an
  /// action, for a nested loop.
  /// @throws InvalidOperationException on another thread.
  int ProcessPending();
  /// Stops taking work and lets `Run()` return once the queue is empty. Safe from any
  /// thread, also from inside an action; a second call does nothing.
  void Shutdown() noexcept;

  /// Whether `Shutdown()` has been called.
  bool IsShutdown() const noexcept;
  /// The number of actions waiting to run.
  int PendingCount() const noexcept;
  /// The owner thread.
  std::thread::id OwnerThreadId() const noexcept;
  /// Replaces the handler for errors of `BeginInvoke` actions; an empty handler restores
  /// the default (one line on the standard error stream). Safe from any thread.
  void SetUnhandledErrorHandler(ErrorHandler handler);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// A thread of its own that owns a `Dispatcher` and runs its loop. The destructor shuts
/// the dispatcher down, lets the queued work finish and joins the thread, so the thread
/// never outlives the object. Not copyable, not movable.
class CALVARON_API DispatcherThread {
 public:
  /// Starts the thread; returns once its dispatcher exists.
  /// @throws std::system_error when no thread can be started.
  DispatcherThread();
  /// `Shutdown()`.
  ~DispatcherThread();
  DispatcherThread(const DispatcherThread&) = delete;
  DispatcherThread& operator=(const DispatcherThread&) = delete;

  /// The thread's dispatcher. It stays usable as an object after the thread has ended;
  /// by then it is shut down and refuses new work.
  const std::shared_ptr<Dispatcher>& GetDispatcher() const noexcept { return dispatcher_; }
  /// The thread that serves the dispatcher.
  std::thread::id ThreadId() const noexcept;
  /// Shuts the dispatcher down, waits until the queued work has run and joins the
  /// thread. Call it from any thread but the dispatcher's own; a second call does
  /// nothing.
  /// @throws InvalidOperationException when called on the dispatcher's own thread.
  void Shutdown();

 private:
  std::shared_ptr<Dispatcher> dispatcher_;
  std::promise<std::shared_ptr<Dispatcher>> started_;
  std::thread thread_;
};

}  // namespace Calvaron::Framework::ComponentModel
