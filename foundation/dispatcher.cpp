#include <calvaron/foundation/dispatcher.h>
#include <calvaron/foundation/synchronizeinvoke.h>
#include <calvaron/platform/exceptions.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

ISynchronizeInvoke::~ISynchronizeInvoke() = default;

namespace {

struct WorkItem {
  std::function<void()> action;
  std::optional<std::promise<void>> done;  // set for Invoke: the caller waits on it
};

void PrintUnhandledError(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Dispatcher: an action queued with BeginInvoke failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Dispatcher: an action queued with BeginInvoke failed with an unknown error\n");
  }
}

}  // namespace

struct Dispatcher::State {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<WorkItem> queue;  // guarded by mutex
  ErrorHandler errorHandler;   // guarded by mutex
  bool shutdown = false;       // guarded by mutex
  bool running = false;        // owner thread only
  const std::thread::id owner = std::this_thread::get_id();

  void CheckOwner(const char16_t* operation) const {
    if (std::this_thread::get_id() != owner) {
      throw InvalidOperationException(std::u16string(u"Dispatcher::") + operation +
                                      u" must be called on the dispatcher's owner thread.");
    }
  }

  void Enqueue(WorkItem item) {
    // Notified under the lock: once the item is visible, the owner may destroy the
    // dispatcher (releasing waiting callers), so nothing of it is touched after unlock.
    std::lock_guard lock(mutex);
    if (shutdown) throw InvalidOperationException(u"The dispatcher has shut down.");
    queue.push_back(std::move(item));
    wake.notify_one();
  }

  std::optional<WorkItem> TakeNext() {
    std::lock_guard lock(mutex);
    if (queue.empty()) return std::nullopt;
    WorkItem item = std::move(queue.front());
    queue.pop_front();
    return item;
  }

  void Execute(WorkItem& item) noexcept {
    std::exception_ptr error;
    try {
      item.action();
    } catch (...) {
      error = std::current_exception();
    }
    // The function and its captures go before the waiting caller resumes, so nothing
    // of the caller's is touched after Invoke has returned.
    item.action = nullptr;
    if (item.done) {
      if (error) {
        item.done->set_exception(error);
      } else {
        item.done->set_value();
      }
    } else if (error) {
      Report(error);
    }
  }

  void Report(const std::exception_ptr& error) noexcept {
    ErrorHandler handler;
    try {
      std::lock_guard lock(mutex);
      handler = errorHandler;
    } catch (...) {  // copying the handler failed: fall back to the default
    }
    if (!handler) {
      PrintUnhandledError(error);
      return;
    }
    try {
      handler(error);
    } catch (...) {  // the handler's own failure has nowhere left to go
    }
  }
};

Dispatcher::Dispatcher() : state_(std::make_unique<State>()) {}

Dispatcher::~Dispatcher() {
  std::deque<WorkItem> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->shutdown = true;
    dropped.swap(state_->queue);
  }
  for (WorkItem& item : dropped) {
    if (item.done) {
      item.done->set_exception(std::make_exception_ptr(ObjectDisposedException(
          u"Dispatcher", u"The dispatcher was destroyed before the action ran.")));
    }
  }
  // The actions' functions are destroyed here, outside the lock.
}

bool Dispatcher::InvokeRequired() const { return std::this_thread::get_id() != state_->owner; }

void Dispatcher::Invoke(std::function<void()> action) {
  if (!action) throw ArgumentNullException(u"action");
  if (!InvokeRequired()) {
    action();
    return;
  }
  std::promise<void> done;
  std::future<void> result = done.get_future();
  state_->Enqueue(WorkItem{std::move(action), std::move(done)});
  result.get();  // raises the action's error again, unchanged
}

void Dispatcher::BeginInvoke(std::function<void()> action) {
  if (!action) throw ArgumentNullException(u"action");
  state_->Enqueue(WorkItem{std::move(action), std::nullopt});
}

void Dispatcher::Run() {
  state_->CheckOwner(u"Run");
  if (state_->running) throw InvalidOperationException(u"The dispatcher loop is already running.");
  state_->running = true;
  struct Reset {
    bool& running;
    ~Reset() { running = false; }
  } reset{state_->running};
  for (;;) {
    std::optional<WorkItem> item;
    {
      std::unique_lock lock(state_->mutex);
      state_->wake.wait(lock, [this] { return !state_->queue.empty() || state_->shutdown; });
      if (state_->queue.empty()) return;
      item.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    state_->Execute(*item);
  }
}

int Dispatcher::ProcessPending() {
  state_->CheckOwner(u"ProcessPending");
  std::size_t pending = 0;
  {
    std::lock_guard lock(state_->mutex);
    pending = state_->queue.size();
  }
  int ran = 0;
  for (; pending > 0; --pending) {
    std::optional<WorkItem> item = state_->TakeNext();
    if (!item) break;  // a nested ProcessPending took the rest
    state_->Execute(*item);
    ++ran;
  }
  return ran;
}

void Dispatcher::Shutdown() noexcept {
  std::lock_guard lock(state_->mutex);
  state_->shutdown = true;
  state_->wake.notify_all();
}

bool Dispatcher::IsShutdown() const noexcept {
  std::lock_guard lock(state_->mutex);
  return state_->shutdown;
}

int Dispatcher::PendingCount() const noexcept {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->queue.size());
}

std::thread::id Dispatcher::OwnerThreadId() const noexcept { return state_->owner; }

void Dispatcher::SetUnhandledErrorHandler(ErrorHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->errorHandler = std::move(handler);
}

DispatcherThread::DispatcherThread() {
  std::future<std::shared_ptr<Dispatcher>> started = started_.get_future();
  thread_ = std::thread([this] {
    std::shared_ptr<Dispatcher> dispatcher;
    try {
      dispatcher = std::make_shared<Dispatcher>();
    } catch (...) {
      started_.set_exception(std::current_exception());
      return;
    }
    // The last use of this object: from here on the thread holds only the dispatcher,
    // so the DispatcherThread may even be destroyed on this very thread.
    started_.set_value(dispatcher);
    try {
      dispatcher->Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "DispatcherThread: the loop failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "DispatcherThread: the loop failed with an unknown error\n");
    }
  });
  try {
    dispatcher_ = started.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

DispatcherThread::~DispatcherThread() {
  if (!thread_.joinable()) return;
  dispatcher_->Shutdown();
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Destroyed by one of its own actions: the loop ends by itself once the action
    // returns and the queue is empty; the thread keeps its dispatcher alive until then.
    thread_.detach();
  } else {
    thread_.join();
  }
}

std::thread::id DispatcherThread::ThreadId() const noexcept { return dispatcher_->OwnerThreadId(); }

void DispatcherThread::Shutdown() {
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id()) {
    throw InvalidOperationException(u"A dispatcher thread cannot wait for itself to end.");
  }
  dispatcher_->Shutdown();
  thread_.join();
}

}  // namespace Calvaron::Framework::ComponentModel
