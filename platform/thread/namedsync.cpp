#include <calvaron/platform/namedsync.h>

#include <calvaron/platform/text.h>
#include <calvaron/platform/thread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Calvaron::Framework {

namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void ThrowSystemError(std::u16string_view what, int error) {
  std::u16string message(what);
  message += u": ";
  message += FromUtf8(std::strerror(error));
  throw IOException(std::move(message));
}

void CheckTimeout(int timeoutMs) {
  if (timeoutMs < -1) {
    throw ArgumentOutOfRangeException(u"timeoutMs", u"The timeout must be -1 or more.");
  }
}

// Waits are sliced so that a pending interruption of the library's threads is seen
// within a few milliseconds even while a wait has no limit.
constexpr auto MaxPollSlice = std::chrono::milliseconds(20);

void InterruptionPoint() { ThisThread::InterruptionPoint(); }

// The longest file-name component the system takes, for the escaped names.
constexpr std::size_t MaxComponent = NAME_MAX;
// sem_open stores "/name" as "/dev/shm/sem.name".
constexpr std::size_t MaxSemaphoreName = NAME_MAX - 4;

std::string CheckedComponent(std::u16string_view name, std::size_t limit) {
  std::string escaped = Detail::EscapeSystemName(name);
  if (escaped.size() > limit) {
    throw ArgumentException(u"The name is too long for a system-wide object.", u"name");
  }
  return escaped;
}

// ---- Lock directory -------------------------------------------------------------------

// Opens `path` as a directory of our own: made with 0700 when missing, refused when it is
// a symbolic link, not owned by the effective user or open to group or others.
int OpenPrivateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowSystemError(u"Cannot create the lock directory " + FromUtf8(path), errno);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(u"Cannot open the lock directory " + FromUtf8(path), errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowSystemError(u"Cannot inspect the lock directory " + FromUtf8(path), error);
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    throw IOException(u"The lock directory " + FromUtf8(path) +
                      u" is not a private directory of the current user.");
  }
  return fd;
}

struct LockDirectoryHandle {
  std::string path;
  int fd = -1;
};

const LockDirectoryHandle& LockDir() {
  // Made once; a failure is raised again on every call, since nothing was cached.
  static std::mutex mutex;
  static LockDirectoryHandle handle;
  std::lock_guard<std::mutex> guard(mutex);
  if (handle.fd >= 0) return handle;
  std::string path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    path = std::string(runtime) + "/calvaron";
  } else {
    path = "/tmp/calvaron-" + std::to_string(::geteuid());
  }
  handle.fd = OpenPrivateDirectory(path);
  handle.path = std::move(path);
  return handle;
}

}  // namespace

namespace Detail {

std::string EscapeSystemName(std::u16string_view name) {
  if (name.empty()) throw ArgumentException(u"The name must not be empty.", u"name");
  const std::string bytes = ToUtf8(name);
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool escape = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%' ||
                        (i == 0 && c == '.');
    if (escape) {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The in-process side of one name: a re-entrant owner with a depth, and the lock file,
// which is flock'ed while the depth is above zero. One entry per name and process, so
// the file is opened once (flock locks of two descriptors of one process would exclude
// each other, which would break re-entrancy).
struct NamedMutexEntry {
  std::string component;
  int fd = -1;
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;  // guarded by mutex
  int depth = 0;          // guarded by mutex

  ~NamedMutexEntry() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace Detail

namespace {

std::shared_ptr<Detail::NamedMutexEntry> EntryFor(const std::string& component) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<Detail::NamedMutexEntry>> entries;
  std::lock_guard<std::mutex> guard(mutex);
  auto& slot = entries[component];
  if (auto entry = slot.lock()) return entry;
  // Drop entries whose objects are all gone, so the table does not grow with every name
  // ever used.
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.expired() && it->first != component) {
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  auto entry = std::make_shared<Detail::NamedMutexEntry>();
  entry->component = component;
  const int fd = ::openat(LockDir().fd, component.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) ThrowSystemError(u"Cannot open the lock file of a named mutex", errno);
  entry->fd = fd;
  entries[component] = entry;
  return entry;
}

// Per object and thread: how many takes a thread made through one NamedMutex object, so
// that Unlock refuses a release the object never took and the destructor gives back
// exactly its own.
struct ObjectHolds {
  std::mutex mutex;
  std::map<const NamedMutex*, std::pair<std::thread::id, int>> holds;
};

ObjectHolds& Holds() {
  static ObjectHolds holds;
  return holds;
}

void AddHold(const NamedMutex* object) {
  ObjectHolds& table = Holds();
  std::lock_guard<std::mutex> guard(table.mutex);
  auto& hold = table.holds[object];
  hold.first = std::this_thread::get_id();
  ++hold.second;
}

}  // namespace

NamedMutex::NamedMutex(std::u16string_view name)
    : name_(name), entry_(EntryFor(CheckedComponent(name, MaxComponent))) {}

NamedMutex::~NamedMutex() {
  int mine = 0;
  {
    ObjectHolds& table = Holds();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.holds.find(this);
    if (it != table.holds.end()) {
      mine = it->second.second;
      table.holds.erase(it);
    }
  }
  if (mine == 0) return;
  Detail::NamedMutexEntry& entry = *entry_;
  std::lock_guard<std::mutex> guard(entry.mutex);
  entry.depth = std::max(0, entry.depth - mine);
  if (entry.depth == 0) {
    ::flock(entry.fd, LOCK_UN);
    entry.owner = std::thread::id();
    entry.released.notify_one();
  }
}

void NamedMutex::Lock() { TryLock(-1); }

bool NamedMutex::TryLock(int timeoutMs) {
  CheckTimeout(timeoutMs);
  Detail::NamedMutexEntry& entry = *entry_;
  const auto me = std::this_thread::get_id();
  const bool forever = timeoutMs == -1;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);

  std::unique_lock<std::mutex> guard(entry.mutex);
  if (entry.owner == me) {
    if (entry.depth == INT_MAX) throw OverflowException(u"Too many takes of a named mutex.");
    ++entry.depth;
    guard.unlock();
    AddHold(this);
    return true;
  }
  // In-process first: only one thread of the process competes for the file lock.
  while (entry.owner != std::thread::id()) {
    guard.unlock();
    InterruptionPoint();
    guard.lock();
    if (entry.owner == std::thread::id()) break;
    const auto now = SteadyClock::now();
    if (!forever && now >= deadline) return false;
    const auto until = forever ? now + MaxPollSlice : std::min(deadline, now + MaxPollSlice);
    entry.released.wait_until(guard, until);
  }
  entry.owner = me;
  guard.unlock();

  // Then the file, polled with a growing pause: flock has no timed form.
  auto pause = std::chrono::milliseconds(1);
  auto giveBack = [&entry] {
    std::lock_guard<std::mutex> relock(entry.mutex);
    entry.owner = std::thread::id();
    entry.released.notify_one();
  };
  for (;;) {
    if (::flock(entry.fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      giveBack();
      ThrowSystemError(u"Cannot lock a named mutex", error);
    }
    const auto now = SteadyClock::now();
    if (!forever && now >= deadline) {
      giveBack();
      return false;
    }
    try {
      InterruptionPoint();
    } catch (...) {
      giveBack();
      throw;
    }
    auto sleep = pause;
    if (!forever) {
      sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, MaxPollSlice);
  }
  guard.lock();
  entry.depth = 1;
  guard.unlock();
  AddHold(this);
  return true;
}

void NamedMutex::Unlock() {
  const auto me = std::this_thread::get_id();
  {
    ObjectHolds& table = Holds();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.holds.find(this);
    if (it == table.holds.end() || it->second.first != me || it->second.second == 0) {
      throw InvalidOperationException(
          u"The named mutex is not held by the calling thread through this object.");
    }
    if (--it->second.second == 0) table.holds.erase(it);
  }
  Detail::NamedMutexEntry& entry = *entry_;
  std::lock_guard<std::mutex> guard(entry.mutex);
  if (--entry.depth == 0) {
    ::flock(entry.fd, LOCK_UN);
    entry.owner = std::thread::id();
    entry.released.notify_one();
  }
}

bool NamedMutex::IsHeldByCurrentThread() const {
  std::lock_guard<std::mutex> guard(entry_->mutex);
  return entry_->owner == std::this_thread::get_id() && entry_->depth > 0;
}

std::string NamedMutex::LockDirectory() { return LockDir().path; }

// ---- NamedEvent -----------------------------------------------------------------------

namespace {

std::string SemaphoreName(std::u16string_view name) {
  return "/calvaron-" + CheckedComponent(name, MaxSemaphoreName - 10);
}

sem_t* Semaphore(void* handle) { return static_cast<sem_t*>(handle); }

}  // namespace

NamedEvent::NamedEvent(std::u16string_view name) : name_(name) {
  const std::string system = SemaphoreName(name);
  sem_t* semaphore = ::sem_open(system.c_str(), O_CREAT, 0600, 0U);
  if (semaphore == SEM_FAILED) ThrowSystemError(u"Cannot open a named event", errno);
  semaphore_ = semaphore;
}

NamedEvent::NamedEvent(std::u16string_view name, void* semaphore, OpenTag)
    : name_(name), semaphore_(semaphore) {}

NamedEvent::~NamedEvent() {
  if (semaphore_ != nullptr) ::sem_close(Semaphore(semaphore_));
}

std::unique_ptr<NamedEvent> NamedEvent::OpenExisting(std::u16string_view name) {
  const std::string system = SemaphoreName(name);
  sem_t* semaphore = ::sem_open(system.c_str(), 0);
  if (semaphore == SEM_FAILED) {
    if (errno == ENOENT) return nullptr;
    ThrowSystemError(u"Cannot open a named event", errno);
  }
  return std::unique_ptr<NamedEvent>(new NamedEvent(name, semaphore, OpenTag{}));
}

bool NamedEvent::Remove(std::u16string_view name) {
  const std::string system = SemaphoreName(name);
  return ::sem_unlink(system.c_str()) == 0;
}

void NamedEvent::Set() {
  sem_t* semaphore = Semaphore(semaphore_);
  int value = 0;
  // An event holds at most one signal; a semaphore counts, so post only when it is not
  // signalled already.
  if (::sem_getvalue(semaphore, &value) == 0 && value > 0) return;
  if (::sem_post(semaphore) != 0) ThrowSystemError(u"Cannot set a named event", errno);
}

bool NamedEvent::Wait(int timeoutMs) {
  CheckTimeout(timeoutMs);
  sem_t* semaphore = Semaphore(semaphore_);
  const bool forever = timeoutMs == -1;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  for (;;) {
    InterruptionPoint();
    if (::sem_trywait(semaphore) == 0) return true;
    if (errno != EAGAIN && errno != EINTR) ThrowSystemError(u"Cannot wait for a named event", errno);
    const auto now = SteadyClock::now();
    if (!forever && now >= deadline) return false;
    const auto slice = forever ? MaxPollSlice
                               : std::min<SteadyClock::duration>(deadline - now, MaxPollSlice);
    // sem_clockwait takes the monotonic clock, so a change of the wall clock does not
    // stretch or cut the wait.
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
    until.tv_sec += static_cast<time_t>(nanos / 1000000000);
    until.tv_nsec += static_cast<long>(nanos % 1000000000);
    if (until.tv_nsec >= 1000000000L) {
      until.tv_nsec -= 1000000000L;
      ++until.tv_sec;
    }
    if (::sem_clockwait(semaphore, CLOCK_MONOTONIC, &until) == 0) return true;
    if (errno != ETIMEDOUT && errno != EINTR) {
      ThrowSystemError(u"Cannot wait for a named event", errno);
    }
  }
}

}  // namespace Calvaron::Framework
