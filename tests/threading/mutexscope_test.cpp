/*
 * Checks named mutexes and named events as used through MutexScope and NamedEventSignal. A scope
 * takes the mutex of a name on creation and gives it back on Dispose; other threads probe it
 * through their own NamedMutex of the same name. Each lock is backed by a file, which the tests
 * locate through the escaped name and remove at the end.
 */
#include <calvaron/threading/mutexscope.h>
#include <calvaron/threading/namedeventsignal.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/namedsync.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

// Names carry the process id, so parallel test runs do not meet.
std::u16string UniqueName(const char16_t* base) {
  return std::u16string(base) + u"-" + FromUtf8(std::to_string(::getpid()));
}

// lstat does not follow links, so a symbolic link at the path does not count as a file.
bool IsFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

TEST(MutexScope, HoldsOnceAndExcludesOtherThreads) {
  const std::u16string name = UniqueName(u"calvaron-test-scope");
  auto scope = MutexScope::Acquire(name, true);
  ASSERT_NE(scope->Mutex(), nullptr);
  EXPECT_TRUE(scope->Mutex()->IsHeldByCurrentThread());

  // Starts as true so that the check below proves the thread ran and was refused.
  std::atomic<bool> taken{true};
  std::thread other([&] {
    NamedMutex same(name);
    taken = same.TryLock(0);
    // A mutex won by the probe is unlocked on the same thread before its object goes away.
    if (taken) same.Unlock();
  });
  other.join();
  EXPECT_FALSE(taken.load());

  scope->Dispose();
  scope->Dispose();  // a second dispose releases nothing more
  EXPECT_EQ(scope->Mutex(), nullptr);
  std::thread after([&] {
    NamedMutex same(name);
    taken = same.TryLock(1000);
    if (taken) same.Unlock();
  });
  after.join();
  EXPECT_TRUE(taken.load());
  ::unlink((NamedMutex::LockDirectory() + "/" + Detail::EscapeSystemName(name)).c_str());
}

// A name that looks like a path stays one file inside the lock directory.
TEST(MutexScope, NameNeverLeavesTheLockDirectory) {
  const std::string directory = NamedMutex::LockDirectory();
  for (const char16_t* name : {u"../../escape-attempt", u"/etc/escape-attempt", u"..", u".",
                               u"a\\b/c", u"100%\n"}) {
    auto scope = MutexScope::Acquire(name);
    const std::string file = directory + "/" + Detail::EscapeSystemName(name);
    EXPECT_EQ(Detail::EscapeSystemName(name).find('/'), std::string::npos);
    EXPECT_TRUE(IsFile(file)) << file;
    scope->Dispose();
    ::unlink(file.c_str());
  }
  // The first name would have ended up here if its dots and slashes had been used unescaped.
  EXPECT_FALSE(IsFile(directory + "/../escape-attempt"));
  EXPECT_THROW(MutexScope::Acquire(u""), ArgumentException);
}

TEST(NamedEventSignal, SetsAnExistingEventAndIgnoresAMissingOne) {
  const std::u16string name = UniqueName(u"calvaron-test-signal");
  // Clears an event left by an earlier run, so the name is really missing for the next call.
  NamedEvent::Remove(name);
  EXPECT_NO_THROW(NamedEventSignal::Signal(name));  // no such event: ignored
  EXPECT_NO_THROW(NamedEventSignal::Signal(u""));   // invalid name: ignored
  {
    NamedEvent event(name);
    NamedEventSignal::Signal(name);
    EXPECT_TRUE(event.Wait(5000));
    // The successful wait consumed the signal, so a second one finds nothing.
    EXPECT_FALSE(event.Wait(0));
  }
  NamedEvent::Remove(name);

  NamedEvent::Remove(NamedEventSignal::OnceEventName);
  // The event must exist before SignalOnce runs, because a signal to a missing event is dropped.
  NamedEvent once(NamedEventSignal::OnceEventName);
  NamedEventSignal::SignalOnce();
  EXPECT_TRUE(once.Wait(5000));
  NamedEventSignal::SignalOnce();  // only the first call signals
  EXPECT_FALSE(once.Wait(0));
  NamedEvent::Remove(NamedEventSignal::OnceEventName);
}
