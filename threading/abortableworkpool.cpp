#include <calvaron/threading/abortableworkpool.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/threadpool.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace Calvaron::Threading {

using Calvaron::Framework::ArgumentNullException;
using Calvaron::Framework::InterruptionScope;
using Calvaron::Framework::InterruptionTarget;
using Calvaron::Framework::SharedThreadPool;
using Calvaron::Framework::ThreadInterruptedException;
namespace ThisThread = Calvaron::Framework::ThisThread;

namespace Detail {

// One lock guards the pending list and the running table together, so between finding
// an item running and interrupting it the item can neither finish nor let its thread
// start another one. It is never held while a callback runs.
struct AbortablePoolState {
  struct Running {
    InterruptionTarget run;
    int threadId;
  };

  std::mutex mutex;
  std::deque<std::shared_ptr<AbortableWorkItem>> pending;
  std::unordered_map<const AbortableWorkItem*, Running> running;

  // One dispatch step: runs the oldest waiting item, if any is left.
  static void Dispatch(const std::weak_ptr<AbortablePoolState>& weak) {
    std::shared_ptr<AbortablePoolState> state = weak.lock();
    if (state == nullptr) return;  // the pool is gone; its waiting items went with it
    InterruptionScope scope;       // the run an abort targets; it ends with this callback
    std::shared_ptr<AbortableWorkItem> item;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      if (state->pending.empty()) return;  // cancelled, or taken by another step
      item = std::move(state->pending.front());
      state->pending.pop_front();
      state->running.emplace(item.get(), Running{scope.Target(), ThisThread::ManagedThreadId()});
    }
    struct Cleanup {
      AbortablePoolState& state;
      const AbortableWorkItem* item;
      ~Cleanup() {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.running.erase(item);
      }
    } cleanup{*state, item.get()};
    try {
      item->context_.Run([&] { item->callback_(item->state_); });
    } catch (const ThreadInterruptedException&) {
      // An abort is the expected end of the run, not a failure to report.
      if (!scope.Target().IsInterruptionRequested()) throw;
    }
  }
};

}  // namespace Detail

ExecutionContext ExecutionContext::Capture() { return ExecutionContext(ThisThread::ManagedThreadId()); }

AbortableWorkItem::AbortableWorkItem(Token, Callback callback, Value state)
    : callback_(std::move(callback)), state_(std::move(state)), context_(ExecutionContext::Capture()) {}

AbortableWorkItem::~AbortableWorkItem() = default;

AbortableWorkPool::AbortableWorkPool() : state_(std::make_shared<Detail::AbortablePoolState>()) {}

AbortableWorkPool::~AbortableWorkPool() {
  std::deque<std::shared_ptr<AbortableWorkItem>> dropped;
  std::lock_guard<std::mutex> guard(state_->mutex);
  dropped.swap(state_->pending);
}

std::shared_ptr<AbortableWorkItem> AbortableWorkPool::QueueCallback(
    AbortableWorkItem::Callback callback) {
  return QueueCallback(std::move(callback), Value());
}

std::shared_ptr<AbortableWorkItem> AbortableWorkPool::QueueCallback(
    AbortableWorkItem::Callback callback, Value state) {
  if (!callback) throw ArgumentNullException(u"callback");
  auto item = std::make_shared<AbortableWorkItem>(AbortableWorkItem::Token(), std::move(callback),
                                                  std::move(state));
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->pending.push_back(item);
  }
  SharedThreadPool::QueueUserWorkItem([weak = std::weak_ptr<Detail::AbortablePoolState>(state_)] {
    Detail::AbortablePoolState::Dispatch(weak);
  });
  return item;
}

WorkItemStatus AbortableWorkPool::Cancel(const std::shared_ptr<AbortableWorkItem>& item,
                                         bool allowAbort) {
  if (item == nullptr) throw ArgumentNullException(u"item");
  std::shared_ptr<AbortableWorkItem> removed;  // released outside the lock
  std::lock_guard<std::mutex> guard(state_->mutex);
  auto& pending = state_->pending;
  auto waiting = std::find(pending.begin(), pending.end(), item);
  if (waiting != pending.end()) {
    removed = std::move(*waiting);
    pending.erase(waiting);
    return WorkItemStatus::Queued;
  }
  auto running = state_->running.find(item.get());
  if (running == state_->running.end()) return WorkItemStatus::Completed;
  if (!allowAbort) return WorkItemStatus::Executing;
  running->second.run.Interrupt();
  state_->running.erase(running);
  return WorkItemStatus::Aborted;
}

void AbortableWorkPool::CancelAll(bool allowAbort) {
  std::deque<std::shared_ptr<AbortableWorkItem>> dropped;
  std::lock_guard<std::mutex> guard(state_->mutex);
  dropped.swap(state_->pending);
  if (allowAbort) {
    for (auto& [item, running] : state_->running) running.run.Interrupt();
  }
}

bool AbortableWorkPool::IsExecutingOn(int managedThreadId) const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return std::any_of(state_->running.begin(), state_->running.end(),
                     [&](const auto& entry) { return entry.second.threadId == managedThreadId; });
}

bool AbortableWorkPool::IsExecutingOn(const Calvaron::Framework::Thread& thread) const {
  return IsExecutingOn(thread.ManagedThreadId());
}

}  // namespace Calvaron::Threading
