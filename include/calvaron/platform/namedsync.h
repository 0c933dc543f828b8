/// @file
/// Named system-wide mutexes and events.
///
/// `NamedMutex` is a mutual-exclusion lock shared by every process of the user that opens
/// the same name; `NamedEvent` is a signal that one process sets and another waits for.
///
/// @code
/// NamedMutex single(u"MyApp.SingleInstance");
/// if (!single.TryLock(0)) return;      // another instance runs
/// // ... run; the lock is released by Unlock() or when `single` is destroyed ...
///
/// NamedEvent wake(u"MyApp.Wake");      // created when missing
/// if (wake.Wait(5000)) { /* another process called Set() */ }
/// @endcode
///
/// On Linux a named mutex is a lock file, one per name, in a directory private to the
/// user (`$XDG_RUNTIME_DIR/calvaron` or `/tmp/calvaron-<uid>`, mode 0700; a directory
/// that is not owned by the user or is open to others is refused), locked with `flock`.
/// The lock is released by the system when the process ends, so a crashed holder never
/// blocks the others. Within one process the mutex is re-entrant per thread, like the
/// library's other locks: every `NamedMutex` object of one name shares one in-process
/// lock, and the file is locked while any thread of the process holds it. A timed
/// acquisition polls the file lock with a short back-off.
///
/// A named event is a POSIX named semaphore (`/dev/shm/sem.calvaron-...`). It behaves as
/// an auto-reset event: `Set` leaves it signalled (a second `Set` before a wait changes
/// nothing, apart from a narrow race between two setters that may leave two signals),
/// and one `Wait` consumes the signal. Semaphores outlive the processes that use them
/// until `NamedEvent::Remove` unlinks the name.
///
/// Names are any non-empty text. They are turned into one file-name component by
/// percent-escaping `/`, `\`, `%`, control characters and a leading `.` (UTF-8 for the
/// rest), so no name can reach outside the library's directory. A name whose escaped form
/// is longer than the system allows raises `ArgumentException`.
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

namespace Detail {
struct NamedMutexEntry;

/// The file-name form of a system-wide name: UTF-8 with `%XX` (upper-case hexadecimal)
/// for `/`, `\`, `%`, bytes below 0x20, 0x7F and a leading `.`. Never contains a `/`,
/// never is `.` or `..`. Raises `ArgumentException` ("name") for an empty name.
CALVARON_API std::string EscapeSystemName(std::u16string_view name);
}  // namespace Detail

/// A named mutual-exclusion lock shared by the processes of one user.
///
/// Re-entrant per thread: the owner may lock again and must unlock as often. Objects of
/// the same name in one process share their state, so two objects of one name exclude
/// each other's threads like one object would. The object may be used from any thread;
/// only the owner may unlock. Destroying an object releases the holds taken through it
/// (a thread may thus lose a hold it still counts on: keep the object for as long as
/// the lock is held).
class CALVARON_API NamedMutex final {
 public:
  /// Opens (creating when needed) the mutex of `name`; does not lock it.
  /// @throws ArgumentException for an empty or over-long name.
  /// @throws IOException when the lock directory or file cannot be made or is refused.
  explicit NamedMutex(std::u16string_view name);
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  /// Releases the holds still taken through this object.
  ~NamedMutex();

  /// The name given at construction.
  const std::u16string& Name() const noexcept { return name_; }

  /// Takes the mutex, waiting without limit. When the library's thread interruption is
  /// requested for the waiting thread, the wait raises `ThreadInterruptedException`.
  /// @throws OverflowException when the calling thread already holds `INT_MAX` takes.
  /// @throws IOException when the lock file cannot be locked for a reason other than
  /// another holder.
  void Lock();
  /// Takes the mutex, waiting at most `timeoutMs` milliseconds (-1: no limit, 0: no
  /// wait). Returns whether it was taken.
  /// @throws ArgumentOutOfRangeException for a timeout below -1, before any effect.
  bool TryLock(int timeoutMs);
  /// Releases one take of the calling thread.
  /// @throws InvalidOperationException when the calling thread holds no take through
  /// this object; nothing changes then.
  void Unlock();

  /// Whether the calling thread holds the mutex (through any object of this name).
  bool IsHeldByCurrentThread() const;

  /// The directory that holds the lock files, made on first use.
  /// @throws IOException when it cannot be made or is refused.
  static std::string LockDirectory();

 private:
  std::u16string name_;
  std::shared_ptr<Detail::NamedMutexEntry> entry_;
};

/// A named, auto-reset event shared by the processes of one user.
///
/// Safe to use from any thread. `Wait` is an interruption point of the library's
/// threads (`ThreadInterruptedException`).
class CALVARON_API NamedEvent final {
 public:
  /// Opens the event of `name`, creating it (not signalled) when it does not exist.
  /// @throws ArgumentException for an empty or over-long name.
  /// @throws IOException when the semaphore cannot be opened or made.
  explicit NamedEvent(std::u16string_view name);
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  ~NamedEvent();

  /// Opens an existing event; returns null when no event of that name exists.
  /// @throws ArgumentException for an empty or over-long name.
  /// @throws IOException for failures other than a missing event.
  static std::unique_ptr<NamedEvent> OpenExisting(std::u16string_view name);
  /// Removes the name from the system; processes that have the event open keep using
  /// it. Returns whether a name was removed. Raises only `ArgumentException` for an
  /// invalid name.
  static bool Remove(std::u16string_view name);

  /// The name given at construction.
  const std::u16string& Name() const noexcept { return name_; }

  /// Signals the event; one waiter (now or later) is released.
  /// @throws IOException when the system refuses.
  void Set();
  /// Waits for the signal at most `timeoutMs` milliseconds (-1: no limit, 0: only
  /// test) and consumes it. Returns whether it was signalled.
  /// @throws ArgumentOutOfRangeException for a timeout below -1, before any effect.
  bool Wait(int timeoutMs = -1);

 private:
  struct OpenTag {};
  NamedEvent(std::u16string_view name, void* semaphore, OpenTag);

  std::u16string name_;
  void* semaphore_ = nullptr;  // sem_t*, kept out of the header
};

}  // namespace Calvaron::Framework
