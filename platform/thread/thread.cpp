#include <calvaron/platform/thread.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include "thread/threadinternal.h"

#include <atomic>
#include <climits>
#include <optional>
#include <system_error>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Calvaron::Framework {

namespace Detail {

// One interruption scope. Interrupt and Close serialise on `mutex`, so a request either
// reaches the scope while it is open or is dropped; the stop source is what waits watch.
struct InterruptionState : std::enable_shared_from_this<InterruptionState> {
  explicit InterruptionState(int owner) noexcept : threadId(owner) {}

  std::mutex mutex;
  std::stop_source source;
  bool open = true;
  int threadId;
};

// The library's record of one thread, shared by its `Thread` object (if any) and the
// running thread itself, so a detached thread keeps it alive on its own.
struct ThreadRecord {
  explicit ThreadRecord(int managedId) noexcept : id(managedId) {}

  const int id;
  std::mutex mutex;  // name, os handles, liveness
  std::u16string name;
  std::atomic<ThreadPriority> priority{ThreadPriority::Normal};
  std::atomic<bool> background{false};
  bool running = false;  // the body's thread is inside its function: handles are valid
  pid_t tid = 0;
  pthread_t handle{};

  // Used by library threads only.
  std::function<void()> body;
  std::shared_ptr<InterruptionState> run;
  std::atomic<bool> started{false};
  std::atomic<bool> alive{false};
  bool finished = false;  // guarded by doneMutex
  std::mutex doneMutex;
  std::mutex joinMutex;  // serialises the final join of the std::thread
  std::condition_variable_any done;
};

struct InterruptionAccess {
  static InterruptionTarget Make(std::shared_ptr<InterruptionState> state) noexcept {
    return InterruptionTarget(std::move(state));
  }
};

}  // namespace Detail

namespace {

using Detail::InterruptionState;
using Detail::ThreadRecord;

std::atomic<int> lastThreadId{0};

int NextThreadId() {
  int current = lastThreadId.load(std::memory_order_relaxed);
  do {
    if (current == INT_MAX) throw OverflowException(u"The process has used up its thread ids.");
  } while (!lastThreadId.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
  return current + 1;
}

// The innermost open interruption scope of the calling thread.
thread_local InterruptionState* currentScope = nullptr;
// The calling thread's record. The raw pointer is what lookups read: it is trivially
// destructible, so it stays valid for code that runs after the thread's thread_local
// objects are gone (static destructors on the main thread at exit).
thread_local ThreadRecord* currentRecord = nullptr;
thread_local bool recordOwnerGone = false;

struct RecordOwner {
  std::shared_ptr<ThreadRecord> record;
  ~RecordOwner() {
    currentRecord = nullptr;
    recordOwnerGone = true;
  }
};
thread_local RecordOwner recordOwner;

void AdoptRecord(std::shared_ptr<ThreadRecord> record) {
  currentRecord = record.get();
  if (recordOwnerGone) {
    // The thread is ending and its owner slot is gone (library code called from static
    // destructors at exit): keep the small record in a never-freed list instead.
    static auto* const mutex = new std::mutex();
    static auto* const late = new std::vector<std::shared_ptr<ThreadRecord>>();
    std::lock_guard<std::mutex> guard(*mutex);
    late->push_back(std::move(record));
  } else {
    recordOwner.record = std::move(record);
  }
}

ThreadRecord& CurrentRecord() {
  if (currentRecord == nullptr) {
    auto record = std::make_shared<ThreadRecord>(NextThreadId());
    record->tid = static_cast<pid_t>(::syscall(SYS_gettid));
    record->handle = ::pthread_self();
    record->running = true;
    AdoptRecord(std::move(record));
  }
  return *currentRecord;
}

int NiceValue(ThreadPriority priority) noexcept {
  switch (priority) {
    case ThreadPriority::Lowest:
      return 10;
    case ThreadPriority::BelowNormal:
      return 5;
    case ThreadPriority::Normal:
      return 0;
    case ThreadPriority::AboveNormal:
      return -5;
    case ThreadPriority::Highest:
      return -10;
  }
  return 0;
}

// Linux keeps a nice value per thread (the tid is a process id for setpriority). A raise
// refused for lack of privilege is the documented, accepted outcome.
void ApplyPriority(pid_t tid, ThreadPriority priority) noexcept {
  if (tid != 0) {
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority)));
  }
}

// The system takes at most 15 bytes; cut at a UTF-8 character boundary.
void ApplyName(pthread_t handle, std::u16string_view name) noexcept {
  try {
    std::string utf8 = ToUtf8(name);
    if (utf8.size() > 15) {
      std::size_t cut = 15;
      while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0u) == 0x80u) --cut;
      utf8.resize(cut);
    }
    static_cast<void>(::pthread_setname_np(handle, utf8.c_str()));
  } catch (...) {
    // Only allocation can fail here; the name is cosmetic.
  }
}

int CheckMilliseconds(int milliseconds, const char16_t* parameter) {
  if (milliseconds < -1) {
    throw ArgumentOutOfRangeException(parameter,
                                      u"The time must be -1 (no limit) or at least 0 ms.");
  }
  return milliseconds;
}

int ToMilliseconds(TimeSpan duration, const char16_t* parameter) {
  const std::int64_t milliseconds = duration.Ticks() / TimeSpan::TicksPerMillisecond;
  if (milliseconds < -1 || milliseconds > INT_MAX) {
    throw ArgumentOutOfRangeException(
        parameter, u"The time must be -1 ms (no limit) or between 0 and 2147483647 ms.");
  }
  return static_cast<int>(milliseconds);
}

[[noreturn]] void ThrowInterrupted() {
  throw ThreadInterruptedException(u"The thread's current run was interrupted.");
}

// Forwards a request of an outer scope to the scope inside it.
struct ForwardStop {
  std::stop_source target;
  void operator()() const noexcept { target.request_stop(); }
};

}  // namespace

namespace Detail {

InterruptionState* CurrentInterruptionState() noexcept { return currentScope; }

std::shared_ptr<InterruptionState> MakeInterruptionState() {
  return std::make_shared<InterruptionState>(ThisThread::ManagedThreadId());
}

bool RequestInterruption(InterruptionState& state) noexcept {
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!state.open) return false;
  state.source.request_stop();
  return true;
}

}  // namespace Detail

// --- InterruptionTarget ------------------------------------------------------------------

bool InterruptionTarget::Interrupt() const noexcept {
  return state_ != nullptr && Detail::RequestInterruption(*state_);
}

bool InterruptionTarget::IsOpen() const noexcept {
  if (state_ == nullptr) return false;
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->open;
}

bool InterruptionTarget::IsInterruptionRequested() const noexcept {
  return state_ != nullptr && state_->source.stop_requested();
}

int InterruptionTarget::ManagedThreadId() const noexcept {
  return state_ == nullptr ? 0 : state_->threadId;
}

// --- InterruptionScope -------------------------------------------------------------------

struct InterruptionScope::Link {
  Link(std::stop_token outer, std::stop_source inner)
      : callback(std::move(outer), ForwardStop{std::move(inner)}) {}
  std::stop_callback<ForwardStop> callback;
};

InterruptionScope::InterruptionScope()
    : InterruptionScope(AdoptTag{}, Detail::MakeInterruptionState()) {}

InterruptionScope::InterruptionScope(AdoptTag, std::shared_ptr<Detail::InterruptionState> state)
    : state_(std::move(state)), previous_(currentScope) {
  if (previous_ != nullptr) {
    // A request to the outer run also ends the waits of this one. The outer source lives
    // at least as long as this scope (scopes close in reverse order on one thread).
    link_ = std::make_unique<Link>(previous_->source.get_token(), state_->source);
  }
  currentScope = state_.get();
}

InterruptionScope::~InterruptionScope() {
  currentScope = previous_;
  link_.reset();
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->open = false;
}

InterruptionTarget InterruptionScope::Target() const noexcept { return InterruptionTarget(state_); }

// --- ThisThread --------------------------------------------------------------------------

namespace ThisThread {

int ManagedThreadId() { return CurrentRecord().id; }

std::u16string Name() {
  ThreadRecord& record = CurrentRecord();
  std::lock_guard<std::mutex> guard(record.mutex);
  return record.name;
}

void SetName(std::u16string_view name) {
  ThreadRecord& record = CurrentRecord();
  std::lock_guard<std::mutex> guard(record.mutex);
  record.name.assign(name);
  ApplyName(::pthread_self(), name);
}

ThreadPriority Priority() { return CurrentRecord().priority.load(std::memory_order_relaxed); }

void SetPriority(ThreadPriority priority) {
  ThreadRecord& record = CurrentRecord();
  record.priority.store(priority, std::memory_order_relaxed);
  ApplyPriority(record.tid, priority);
}

bool IsBackground() { return CurrentRecord().background.load(std::memory_order_relaxed); }

void SetIsBackground(bool background) {
  CurrentRecord().background.store(background, std::memory_order_relaxed);
}

void InterruptionPoint() {
  if (IsInterruptionRequested()) ThrowInterrupted();
}

bool IsInterruptionRequested() noexcept {
  return currentScope != nullptr && currentScope->source.stop_requested();
}

InterruptionTarget CurrentInterruptionTarget() noexcept {
  if (currentScope == nullptr) return InterruptionTarget();
  // The scope's state is owned by its InterruptionScope; hand out shared ownership.
  return Detail::InterruptionAccess::Make(currentScope->shared_from_this());
}

std::stop_token CurrentStopToken() noexcept {
  return currentScope == nullptr ? std::stop_token() : currentScope->source.get_token();
}

void Sleep(int milliseconds) {
  CheckMilliseconds(milliseconds, u"milliseconds");
  InterruptionPoint();
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::stop_token token = CurrentStopToken();
  if (!token.stop_possible()) {
    if (milliseconds == -1) {
      // Nothing can ever end this sleep; wait anyway, as asked.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  if (milliseconds == -1) {
    wake.wait(lock, token, [] { return false; });
  } else {
    wake.wait_for(lock, token, std::chrono::milliseconds(milliseconds), [] { return false; });
  }
  lock.unlock();
  InterruptionPoint();
}

void Sleep(TimeSpan duration) { Sleep(ToMilliseconds(duration, u"duration")); }

}  // namespace ThisThread

// --- Thread ------------------------------------------------------------------------------

Thread::Thread(std::function<void()> body) : Thread(std::u16string_view(), std::move(body)) {}

Thread::Thread(std::u16string_view name, std::function<void()> body) {
  if (!body) throw ArgumentNullException(u"body");
  auto record = std::make_shared<ThreadRecord>(NextThreadId());
  record->name.assign(name);
  record->body = std::move(body);
  record->run = std::make_shared<InterruptionState>(record->id);
  record_ = std::move(record);
}

Thread::Thread(Thread&& other) noexcept
    : record_(std::move(other.record_)), thread_(std::move(other.thread_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Release();
    record_ = std::move(other.record_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Thread::~Thread() { Release(); }

void Thread::Release() noexcept {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else if (record_->background.load(std::memory_order_relaxed)) {
    Detail::RequestInterruption(*record_->run);
    thread_.detach();
  } else {
    std::lock_guard<std::mutex> guard(record_->joinMutex);
    if (thread_.joinable()) thread_.join();
  }
}

void Thread::Start() {
  if (record_ == nullptr) throw InvalidOperationException(u"The thread was moved from.");
  if (record_->started.exchange(true)) {
    throw InvalidOperationException(u"The thread has already been started.");
  }
  record_->alive.store(true, std::memory_order_release);
  try {
    thread_ = std::thread([record = record_] {
      AdoptRecord(record);
      {
        std::lock_guard<std::mutex> guard(record->mutex);
        record->tid = static_cast<pid_t>(::syscall(SYS_gettid));
        record->handle = ::pthread_self();
        record->running = true;
        if (!record->name.empty()) ApplyName(record->handle, record->name);
        ApplyPriority(record->tid, record->priority.load(std::memory_order_relaxed));
      }
      {
        std::function<void()> body = std::move(record->body);
        InterruptionScope scope(InterruptionScope::AdoptTag{}, record->run);
        try {
          body();
        } catch (...) {
          ErrorReport::Report(std::current_exception());
        }
      }  // the body's captures die on their own thread, before the thread counts as ended
      {
        std::lock_guard<std::mutex> guard(record->mutex);
        record->running = false;
      }
      record->alive.store(false, std::memory_order_release);
      {
        std::lock_guard<std::mutex> guard(record->doneMutex);
        record->finished = true;
        record->done.notify_all();
      }
    });
  } catch (const std::system_error& error) {
    record_->alive.store(false, std::memory_order_release);
    throw SystemException(u"The system could not create a thread: " + FromUtf8(error.what()));
  }
}

void Thread::Join() { static_cast<void>(Join(-1)); }

bool Thread::Join(int milliseconds) {
  CheckMilliseconds(milliseconds, u"milliseconds");
  if (record_ == nullptr || !record_->started.load()) {
    throw InvalidOperationException(u"The thread has not been started.");
  }
  if (record_.get() == currentRecord) {
    throw InvalidOperationException(u"A thread cannot join itself.");
  }
  {
    std::unique_lock<std::mutex> lock(record_->doneMutex);
    std::stop_token token = ThisThread::CurrentStopToken();
    auto ended = [this] { return record_->finished; };
    bool finished =
        milliseconds == -1
            ? record_->done.wait(lock, token, ended)
            : record_->done.wait_for(lock, token, std::chrono::milliseconds(milliseconds), ended);
    if (!finished) {
      if (token.stop_requested()) ThrowInterrupted();
      return false;
    }
  }
  // The body has ended; what is left of the thread is its exit, so joining is quick.
  std::lock_guard<std::mutex> guard(record_->joinMutex);
  if (thread_.joinable()) thread_.join();
  return true;
}

bool Thread::Join(TimeSpan timeout) { return Join(ToMilliseconds(timeout, u"timeout")); }

void Thread::Interrupt() noexcept {
  if (record_ != nullptr) Detail::RequestInterruption(*record_->run);
}

InterruptionTarget Thread::RunTarget() const noexcept {
  return record_ == nullptr ? InterruptionTarget() : InterruptionTarget(record_->run);
}

bool Thread::IsAlive() const noexcept {
  return record_ != nullptr && record_->alive.load(std::memory_order_acquire);
}

bool Thread::IsStarted() const noexcept {
  return record_ != nullptr && record_->started.load(std::memory_order_acquire);
}

int Thread::ManagedThreadId() const noexcept { return record_ == nullptr ? 0 : record_->id; }

std::thread::id Thread::Id() const noexcept { return thread_.get_id(); }

std::u16string Thread::Name() const {
  if (record_ == nullptr) return {};
  std::lock_guard<std::mutex> guard(record_->mutex);
  return record_->name;
}

void Thread::SetName(std::u16string_view name) {
  if (record_ == nullptr) return;
  std::lock_guard<std::mutex> guard(record_->mutex);
  record_->name.assign(name);
  if (record_->running) ApplyName(record_->handle, name);
}

ThreadPriority Thread::Priority() const noexcept {
  return record_ == nullptr ? ThreadPriority::Normal
                            : record_->priority.load(std::memory_order_relaxed);
}

void Thread::SetPriority(ThreadPriority priority) {
  if (record_ == nullptr) return;
  std::lock_guard<std::mutex> guard(record_->mutex);
  record_->priority.store(priority, std::memory_order_relaxed);
  if (record_->running) ApplyPriority(record_->tid, priority);
}

bool Thread::IsBackground() const noexcept {
  return record_ != nullptr && record_->background.load(std::memory_order_relaxed);
}

void Thread::SetIsBackground(bool background) noexcept {
  if (record_ != nullptr) record_->background.store(background, std::memory_order_relaxed);
}

// --- WaitHandle --------------------------------------------------------------------------

WaitHandle::WaitHandle(bool autoReset, bool initialState) noexcept
    : autoReset_(autoReset), signaled_(initialState) {}

WaitHandle::~WaitHandle() = default;

void WaitHandle::Set() {
  bool registered = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signaled_ = true;
    registered = registrations_ > 0;
    // Notify under the lock: a released waiter may destroy the signal right after.
    if (autoReset_) {
      changed_.notify_one();
    } else {
      changed_.notify_all();
    }
  }
  if (registered) Detail::WakeRegisteredWaits();
}

void WaitHandle::Reset() noexcept {
  std::lock_guard<std::mutex> guard(mutex_);
  signaled_ = false;
}

void WaitHandle::WaitOne() { static_cast<void>(WaitUntil({}, false)); }

bool WaitHandle::WaitOne(int milliseconds) {
  CheckMilliseconds(milliseconds, u"milliseconds");
  if (milliseconds == -1) return WaitUntil({}, false);
  return WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                   true);
}

bool WaitHandle::WaitOne(TimeSpan timeout) { return WaitOne(ToMilliseconds(timeout, u"timeout")); }

bool WaitHandle::TryConsume() noexcept {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!signaled_) return false;
  if (autoReset_) signaled_ = false;
  return true;
}

bool WaitHandle::WaitUntil(std::chrono::steady_clock::time_point deadline, bool limited) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!signaled_) {
    std::stop_token token = ThisThread::CurrentStopToken();
    auto set = [this] { return signaled_; };
    const bool ok =
        limited ? changed_.wait_until(lock, token, deadline, set) : changed_.wait(lock, token, set);
    if (!ok) {
      if (token.stop_requested()) ThrowInterrupted();
      return false;
    }
  }
  if (autoReset_) signaled_ = false;
  return true;
}

bool ManualResetEvent::IsSet() noexcept {
  // A manual-reset signal is not consumed by looking.
  return TryConsume();
}

namespace Detail {

void WaitHandleAccess::AddRegistration(WaitHandle& handle) noexcept {
  std::lock_guard<std::mutex> guard(handle.mutex_);
  ++handle.registrations_;
}

void WaitHandleAccess::RemoveRegistration(WaitHandle& handle) noexcept {
  std::lock_guard<std::mutex> guard(handle.mutex_);
  --handle.registrations_;
}

}  // namespace Detail

// --- ConditionVariable -------------------------------------------------------------------

void ConditionVariable::ThrowInterrupted() { Calvaron::Framework::ThrowInterrupted(); }

void ConditionVariable::CheckTimeout(int milliseconds) {
  CheckMilliseconds(milliseconds, u"milliseconds");
}

}  // namespace Calvaron::Framework
