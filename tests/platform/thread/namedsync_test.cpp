/*
 * Checks locks and events that are found by name, across objects, threads and processes. A name is
 * escaped into one file name inside the lock directory, and a NamedMutex locks that file, which
 * lets a forked child test the lock from outside. NamedEvent carries one signal between handles
 * opened under the same name. The mutex tests remove their lock files at the end, and the event
 * test removes its event by name.
 */
#include <calvaron/platform/namedsync.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Calvaron::Framework;

namespace {

// Milliseconds to wait for something that should happen; it limits how long a failing test can
// hang.
constexpr int Bound = 5000;

// Names carry the process id, so parallel test runs do not meet.
std::u16string UniqueName(const char16_t* base) {
  return std::u16string(base) + u"-" + FromUtf8(std::to_string(::getpid()));
}

// Lock files stay after use (the lock is in the open file, not in its existence); the
// tests remove theirs.
void RemoveLockFile(const std::u16string& name) {
  ::unlink((NamedMutex::LockDirectory() + "/" + Detail::EscapeSystemName(name)).c_str());
}

}  // namespace

TEST(NamedSync, EscapesNamesIntoOneComponent) {
  struct Case {
    std::u16string_view name;
    std::string escaped;
  };
  // Only a leading dot is escaped, which is enough to keep ".." from naming the parent directory.
  // The percent sign is escaped too, so "50%" cannot collide with the escaped form of another
  // name. Letters outside ASCII stay as their UTF-8 bytes.
  const Case cases[] = {
      {u"plain-Name_1", "plain-Name_1"},
      {u"..", "%2E."},
      {u".hidden", "%2Ehidden"},
      {u"a.b", "a.b"},
      {u"../etc/passwd", "%2E.%2Fetc%2Fpasswd"},
      {u"Global\\Lock", "Global%5CLock"},
      {u"50%", "50%25"},
      {u"tab\there\n", "tab%09here%0A"},
      {u"\u00e9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Detail::EscapeSystemName(c.name), c.escaped);
  EXPECT_THROW(Detail::EscapeSystemName(u""), ArgumentException);
  EXPECT_THROW(NamedMutex(std::u16string(300, u'x')), ArgumentException);
}

TEST(NamedMutex, LockDirectoryIsPrivate) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link in place of the directory would fail the next
  // check.
  ASSERT_EQ(::lstat(NamedMutex::LockDirectory().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::geteuid());
  // Group and others must have no permission bits at all.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(NamedMutex, IsReentrantAndExcludesOtherThreads) {
  const std::u16string name = UniqueName(u"calvaron-test-mutex");
  NamedMutex mutex(name);
  EXPECT_THROW(mutex.Unlock(), InvalidOperationException);
  EXPECT_THROW(mutex.TryLock(-2), ArgumentOutOfRangeException);
  mutex.Lock();
  EXPECT_TRUE(mutex.TryLock(0));  // re-entrant
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());

  // Starts at -1, so a 0 below proves that the other thread made its attempt and was refused.
  std::atomic<int> result{-1};
  std::thread other([&] {
    // A second object with the same name must meet the same lock, as exclusion goes by name and
    // not by object.
    NamedMutex same(name);
    result = same.TryLock(20) ? 1 : 0;  // gives up after its timeout
    if (result == 1) same.Unlock();
  });
  other.join();
  EXPECT_EQ(result.load(), 0);

  mutex.Unlock();
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());  // one take left
  mutex.Unlock();
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
  std::thread after([&] {
    NamedMutex same(name);
    result = same.TryLock(Bound) ? 1 : 0;
    if (result == 1) same.Unlock();
  });
  after.join();
  EXPECT_EQ(result.load(), 1);
  RemoveLockFile(name);
}

// The lock is system-wide: another process cannot lock the file while it is held.
TEST(NamedMutex, ExcludesOtherProcesses) {
  const std::u16string name = UniqueName(u"calvaron-test-process");
  const std::string file = NamedMutex::LockDirectory() + "/" + Detail::EscapeSystemName(name);
  NamedMutex mutex(name);
  // Reports the child's attempt as an exit code: 0 for locked, 1 for refused, 2 if the file could
  // not be opened, and -1 if the child did not exit normally. The child opens without O_CREAT, so
  // the mutex must have made the file first. A lock it obtains ends with its process.
  auto probe = [&file] {
    const pid_t child = ::fork();
    if (child == 0) {
      // Only async-signal-safe calls after fork.
      const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) ::_exit(2);
      ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  mutex.Lock();
  EXPECT_EQ(probe(), 1);  // held here: refused there
  mutex.Unlock();
  EXPECT_EQ(probe(), 0);
  RemoveLockFile(name);
}

TEST(NamedMutex, WaitIsAnInterruptionPoint) {
  const std::u16string name = UniqueName(u"calvaron-test-interrupt");
  NamedMutex held(name);
  held.Lock();
  std::atomic<bool> interrupted{false};
  auto waiting = std::make_shared<ManualResetEvent>();
  Thread waiter([&] {
    NamedMutex same(name);
    // Signals just before the wait, so the interrupt may arrive before or during TryLock; either
    // way it must throw. A plain timeout would leave the flag false.
    waiting->Set();
    try {
      same.TryLock(Bound);
    } catch (const ThreadInterruptedException&) {
      interrupted = true;
    }
  });
  waiter.Start();
  ASSERT_TRUE(waiting->WaitOne(Bound));
  waiter.Interrupt();
  ASSERT_TRUE(waiter.Join(Bound));
  EXPECT_TRUE(interrupted.load());
  held.Unlock();
  RemoveLockFile(name);
}

TEST(NamedEvent, SetWaitAndOpenExisting) {
  const std::u16string name = UniqueName(u"calvaron-test-event");
  // Clears an event left under this name by an earlier run, which would make the next check fail.
  NamedEvent::Remove(name);
  EXPECT_EQ(NamedEvent::OpenExisting(name), nullptr);
  NamedEvent event(name);
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));  // times out
  event.Set();
  event.Set();  // an event holds one signal
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));

  auto other = NamedEvent::OpenExisting(name);
  ASSERT_NE(other, nullptr);
  // The signal is set through the second handle and received through the first.
  std::thread setter([&other] { other->Set(); });
  EXPECT_TRUE(event.Wait(Bound));
  setter.join();
  EXPECT_THROW(event.Wait(-2), ArgumentOutOfRangeException);
  // The first call removes the name; the second finds nothing and returns false.
  EXPECT_TRUE(NamedEvent::Remove(name));
  EXPECT_FALSE(NamedEvent::Remove(name));
}
