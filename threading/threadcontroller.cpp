#include <calvaron/threading/threadcontroller.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>

#include <condition_variable>
#include <thread>

namespace Calvaron::Framework::Threading {

namespace Detail {

// What the thread shares with the controller's destructor: whether the body has ended,
// and whether the controller was destroyed from its own thread (the body then touches it
// no more).
struct ControllerCore {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  bool orphaned = false;
};

}  // namespace Detail

namespace {

constexpr char16_t AlreadyStarted[] = u"The controller's thread has already been created or started.";

}  // namespace

ThreadController::ThreadController(ControlledThreadStart start, Value state)
    : start_(std::move(start)), state_(std::move(state)),
      core_(std::make_shared<Detail::ControllerCore>()) {
  if (!start_) throw ArgumentNullException(u"start");
}

ThreadController::~ThreadController() {
  bool started = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
    started = started_;
  }
  if (!started || !thread_) return;
  if (thread_->Id() == std::this_thread::get_id()) {
    // Destroyed by its own start function: the body leaves without touching this object,
    // and destroying the Thread from its own body detaches it.
    std::lock_guard<std::mutex> guard(core_->mutex);
    core_->orphaned = true;
    return;
  }
  thread_->Interrupt();
  std::unique_lock<std::mutex> guard(core_->mutex);
  core_->changed.wait(guard, [this] { return core_->ended; });
}

void ThreadController::CreateThreadLocked() {
  auto core = core_;
  thread_.emplace([this, core] {
    struct EndMark {
      std::shared_ptr<Detail::ControllerCore> core;
      ~EndMark() {
        std::lock_guard<std::mutex> guard(core->mutex);
        core->ended = true;
        core->changed.notify_all();
      }
    } mark{core};
    Body(core);
  });
}

void ThreadController::CreateThread() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (thread_ || started_) throw InvalidOperationException(AlreadyStarted);
  CreateThreadLocked();
}

void ThreadController::Start() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (started_) throw InvalidOperationException(AlreadyStarted);
  if (!thread_) CreateThreadLocked();
  thread_->Start();
  started_ = true;
}

void ThreadController::Stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  OnStopRequested();
}

Framework::Thread* ThreadController::Thread() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return thread_ ? const_cast<Framework::Thread*>(&*thread_) : nullptr;
}

bool ThreadController::Started() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return started_;
}

bool ThreadController::Stopping() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stopping_;
}

bool ThreadController::OnThreadException(ControllerExceptionEventArgs& e) {
  if (!ThreadException.HasHandlers()) return false;
  ThreadException.Raise(this, e);
  return true;
}

void ThreadController::OnFinished() {
  if (Finished.HasHandlers()) Finished.Raise(this, EventArgs::Empty());
}

void ThreadController::OnStopRequested() {
  if (StopRequested.HasHandlers()) StopRequested.Raise(this, EventArgs::Empty());
}

void ThreadController::Body(const std::shared_ptr<Detail::ControllerCore>& core) {
  // The state is handed over and dropped by the controller; the function is copied, so
  // a controller destroyed by its own function does not destroy the running function.
  ControlledThreadStart start;
  Value state;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    start = start_;
    state = std::move(state_);
    state_ = Value();
  }
  std::exception_ptr error;
  try {
    start(*this, state);
  } catch (...) {
    error = std::current_exception();
  }
  {
    // Read through the thread's own reference: `this` may be gone.
    std::lock_guard<std::mutex> guard(core->mutex);
    if (core->orphaned) return;
  }
  if (error) {
    ControllerExceptionEventArgs args(error);
    if (!OnThreadException(args)) ErrorReport::Report(error);
  }
  OnFinished();
}

}  // namespace Calvaron::Framework::Threading
