#include <calvaron/threading/parallelloop.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/threadpool.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Calvaron::Framework::Threading {

namespace {

// The state of one loop, shared by the calling thread and its pool helpers. Helpers
// that start late keep it alive by themselves; they find the loop closed and leave
// without touching the body or the callback, which belong to the caller's frame.
class LoopState {
 public:
  LoopState(int count, const std::function<void(int)>& body, ProgressCallback progress,
            std::int64_t chunk)
      : count_(count), body_(body), progress_(std::move(progress)), chunk_(chunk) {}

  // Runs items until none is left or the loop is cancelled. On the calling thread an
  // interruption of the handler and an error of the progress callback leave through here.
  void Work(bool caller) {
    for (;;) {
      // Counted in flight before looking at `closed_`: the caller sets `closed_` and then
      // waits for the count, so either it sees this worker or this worker sees it closed.
      inFlight_.fetch_add(1);
      if (closed_.load() || cancel_.load()) return Leave();
      const std::int64_t first = next_.fetch_add(chunk_);
      if (first >= count_) return Leave();
      const std::int64_t last = std::min<std::int64_t>(first + chunk_, count_);
      // Without a callback nobody reads the count before the end, so a chunk adds its
      // items once instead of touching the shared counter per item.
      std::int64_t finished = 0;
      for (std::int64_t index = first; index < last; ++index) {
        bool stop = false;
        try {
          stop = AskCancel();
          if (!stop) Handle(static_cast<int>(index));
        } catch (...) {
          cancel_.store(true);
          completed_.fetch_add(finished + (last - index));
          Leave();
          if (caller) throw;
          ErrorReport::Report(std::current_exception());
          return;
        }
        if (stop) {
          completed_.fetch_add(finished + (last - index));
          return Leave();
        }
        if (progress_) {
          completed_.fetch_add(1);
        } else {
          ++finished;
        }
      }
      if (finished != 0) completed_.fetch_add(finished);
      Leave();
    }
  }

  // Ends the loop for new work and waits until no item is in flight. Not an interruption
  // point: the loop must not return while its items still use the caller's frame.
  void Close() {
    closed_.store(true);
    std::unique_lock<std::mutex> guard(doneMutex_);
    done_.wait(guard, [this] { return inFlight_.load() == 0; });
  }

  bool Cancelled() const noexcept { return cancel_.load(); }
  void ReportEnd() {
    if (progress_) progress_(100);
  }

 private:
  // Asks the progress callback, one thread at a time, with a non-decreasing percentage.
  bool AskCancel() {
    if (!progress_) return false;
    std::lock_guard<std::mutex> guard(progressMutex_);
    if (cancel_.load()) return true;
    lastPercent_ = std::max(lastPercent_, ParallelLoop::PercentDone(completed_.load(), count_));
    if (progress_(lastPercent_)) {
      cancel_.store(true);
      return true;
    }
    return false;
  }

  void Handle(int index) {
    try {
      body_(index);
    } catch (const ThreadInterruptedException&) {
      throw;  // the run of this worker was interrupted: Work cancels the loop
    } catch (...) {
      ErrorReport::Report(std::current_exception());
    }
  }

  void Leave() {
    if (inFlight_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> guard(doneMutex_);
      done_.notify_all();
    }
  }

  const std::int64_t count_;
  const std::function<void(int)>& body_;
  const ProgressCallback progress_;
  const std::int64_t chunk_;

  // Each on a cache line of its own: every worker writes them.
  alignas(64) std::atomic<std::int64_t> next_{0};
  alignas(64) std::atomic<std::int64_t> completed_{0};
  alignas(64) std::atomic<int> inFlight_{0};
  std::atomic<bool> closed_{false};
  std::atomic<bool> cancel_{false};

  std::mutex progressMutex_;
  int lastPercent_ = 0;  // guarded by progressMutex_

  std::mutex doneMutex_;
  std::condition_variable done_;
};

}  // namespace

void ParallelLoop::CheckArguments(int max, bool emptyHandler) {
  if (max < 1) throw ArgumentOutOfRangeException(u"max", u"At least one item must be allowed in flight.");
  if (emptyHandler) throw ArgumentNullException(u"handler");
}

void ParallelLoop::ThrowTooLong() {
  throw ArgumentException(u"The list has more than INT_MAX items.", u"items");
}

void ParallelLoop::ForEachIndex(int count, const std::function<void(int)>& body, int max,
                                ProgressCallback progress) {
  if (count < 0) throw ArgumentOutOfRangeException(u"count");
  if (max < 1) throw ArgumentOutOfRangeException(u"max", u"At least one item must be allowed in flight.");
  if (!body) throw ArgumentNullException(u"body");
  Run(count, body, max, std::move(progress), false);
}

void ParallelLoop::Run(int count, const std::function<void(int)>& body, int max,
                       ProgressCallback progress, bool emptyHandler) {
  CheckArguments(max, emptyHandler);
  const int workers = std::min(max, std::max(count, 1));
  // Without a progress callback nobody can observe the order of claims, so workers take
  // items in chunks (about 16 per worker) to keep the shared counters cold; with one,
  // every item asks it first, one item at a time.
  const std::int64_t chunk =
      progress ? 1 : std::max<std::int64_t>(1, count / (static_cast<std::int64_t>(workers) * 16));
  auto state = std::make_shared<LoopState>(count, body, std::move(progress), chunk);
  for (int helper = 1; helper < workers; ++helper) {
    try {
      SharedThreadPool::QueueUserWorkItem([state] { state->Work(false); });
    } catch (...) {
      ErrorReport::Report(std::current_exception());
      break;  // the calling thread does the rest
    }
  }
  std::exception_ptr error;
  try {
    state->Work(true);
  } catch (...) {
    error = std::current_exception();
  }
  state->Close();
  if (error) std::rethrow_exception(error);
  if (!state->Cancelled()) state->ReportEnd();
}

std::shared_ptr<ManualResetEvent> ParallelLoop::Begin(std::function<void(ProgressCallback)> loop,
                                                      ProgressCallback progress) {
  auto done = std::make_shared<ManualResetEvent>();
  // Set also when the pool drops the item unrun (process teardown), so no waiter hangs.
  struct SetOnDestroy {
    explicit SetOnDestroy(std::shared_ptr<ManualResetEvent> event) : signal(std::move(event)) {}
    SetOnDestroy(const SetOnDestroy&) = delete;
    SetOnDestroy& operator=(const SetOnDestroy&) = delete;
    ~SetOnDestroy() { signal->Set(); }
    std::shared_ptr<ManualResetEvent> signal;
  };
  auto guard = std::make_shared<SetOnDestroy>(done);
  SharedThreadPool::QueueUserWorkItem(
      [guard, loop = std::move(loop), progress = std::move(progress)]() mutable {
        try {
          loop(std::move(progress));
        } catch (...) {
          ErrorReport::Report(std::current_exception());
        }
        guard->signal->Set();
      });
  return done;
}

}  // namespace Calvaron::Framework::Threading
