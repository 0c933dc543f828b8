/*
 * Checks the Thread class, its interruption requests and the two event types. A Thread runs its
 * body once after Start, and a request made through Interrupt ends waits inside that body by
 * throwing ThreadInterruptedException. An InterruptionScope gives a stretch of code on the calling
 * thread its own target for such requests, and scopes can nest. Most tests let the body record
 * into locals or atomics and read them after a Join or an event wait.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Calvaron::Framework;

namespace {

// Every wait of these tests fails the test after this long instead of hanging.
constexpr int Patience = 5000;

// Asks the system itself, so the tests see the name really applied. Linux thread names take at
// most 16 bytes with the terminator, so the buffer is large enough.
std::string OsThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace

TEST(Thread, RunsItsBodyWithItsNameAndId) {
  std::string osName;
  int idInside = 0;
  std::u16string nameInside;
  // The body writes plain locals without a lock; this is sound because they are read only after
  // Join has succeeded.
  Thread thread(u"Indexer", [&] {
    osName = OsThreadName();
    idInside = ThisThread::ManagedThreadId();
    nameInside = ThisThread::Name();
  });
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_FALSE(thread.IsAlive());
  EXPECT_THROW(thread.Join(), InvalidOperationException);
  thread.Start();
  // A Thread can be started only once, whether or not its body has already finished.
  EXPECT_THROW(thread.Start(), InvalidOperationException);
  ASSERT_TRUE(thread.Join(Patience));
  EXPECT_FALSE(thread.IsAlive());
  EXPECT_EQ(osName, "Indexer");
  EXPECT_EQ(nameInside, u"Indexer");
  EXPECT_EQ(idInside, thread.ManagedThreadId());
  EXPECT_NE(idInside, ThisThread::ManagedThreadId());
  EXPECT_GT(ThisThread::ManagedThreadId(), 0);
  EXPECT_THROW(Thread(std::function<void()>()), ArgumentNullException);
  EXPECT_THROW(thread.Join(-2), ArgumentOutOfRangeException);
}

TEST(Thread, OsNameIsCutAtACharacterBoundary) {
  // Eight two-byte characters: 16 bytes, one too many; the cut must not split the last.
  std::string osName;
  // The system keeps 15 bytes, which would end in the middle of the eighth character. Seven
  // characters, 14 bytes, remain, while Name() still returns all eight.
  Thread thread(u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4",
                [&] { osName = OsThreadName(); });
  thread.Start();
  ASSERT_TRUE(thread.Join(Patience));
  EXPECT_EQ(osName, "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84");
  EXPECT_EQ(thread.Name(), u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4");
}

TEST(Thread, PriorityIsAppliedAsNiceValue) {
  // Outside the range of nice values, so the check below cannot pass unless the body ran.
  int nice = -100;
  ThreadPriority recorded = ThreadPriority::Highest;
  Thread thread([&] {
    // On Linux the nice value belongs to the single thread, so the thread id is asked for and not
    // the process.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    ThisThread::SetPriority(ThreadPriority::Normal);  // may be refused by the system
    // Returns the priority asked for, even if the system refused to raise it back from nice 10.
    recorded = ThisThread::Priority();
  });
  thread.SetPriority(ThreadPriority::Lowest);
  thread.Start();
  ASSERT_TRUE(thread.Join(Patience));
  EXPECT_EQ(nice, 10);
  EXPECT_EQ(recorded, ThreadPriority::Normal);
}

// With a bare std::thread, an exception leaving the body would call std::terminate and end the
// process.
TEST(Thread, ErrorLeavingTheBodyEndsTheThreadQuietly) {
  Thread thread([] { throw InvalidOperationException(u"boom"); });
  thread.Start();
  EXPECT_TRUE(thread.Join(Patience));
}

TEST(Thread, InterruptEndsEveryKindOfWait) {
  struct Case {
    const char* name;
    std::function<void()> wait;
  };
  // Neither event is ever set, so only an interrupt can end an untimed wait on them.
  auto never = std::make_shared<AutoResetEvent>();
  auto manual = std::make_shared<ManualResetEvent>();
  std::mutex mutex;
  ConditionVariable condition;
  Thread sleeper([] { ThisThread::Sleep(-1); });  // joined by Join below; interrupted at the end
  sleeper.Start();
  const std::vector<Case> cases = {
      {"Sleep", [] { ThisThread::Sleep(60000); }},
      {"AutoResetEvent", [&] { never->WaitOne(); }},
      {"ManualResetEvent timed", [&] { manual->WaitOne(60000); }},
      {"ConditionVariable",
       [&] {
         std::unique_lock<std::mutex> lock(mutex);
         // The predicate stays false, so a wakeup alone cannot end this wait.
         condition.Wait(lock, [] { return false; });
       }},
      {"Join", [&] { sleeper.Join(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so the signal of an earlier waiter cannot be mistaken for this one.
    ManualResetEvent started;
    std::atomic<bool> interrupted{false};
    Thread waiter([&] {
      started.Set();
      try {
        c.wait();
      } catch (const ThreadInterruptedException&) {
        interrupted = true;
      }
    });
    waiter.Start();
    ASSERT_TRUE(started.WaitOne(Patience));
    waiter.Interrupt();  // before or during the wait: both must end it
    ASSERT_TRUE(waiter.Join(Patience));
    EXPECT_TRUE(interrupted);
  }
  // Interrupting the thread that joined the sleeper did not touch the sleeper itself. It needs its
  // own request, or its destructor would wait for an endless sleep.
  sleeper.Interrupt();
  EXPECT_TRUE(sleeper.Join(Patience));
}

TEST(Thread, RequestBeforeStartIsPendingForTheRun) {
  std::atomic<bool> raised{false};
  Thread thread([&] {
    try {
      ThisThread::InterruptionPoint();
    } catch (const ThreadInterruptedException&) {
      raised = true;
    }
  });
  // No run exists yet, so the request is held and must reach the first interruption point after
  // Start.
  thread.Interrupt();
  thread.Start();
  ASSERT_TRUE(thread.Join(Patience));
  EXPECT_TRUE(raised);
  EXPECT_FALSE(thread.RunTarget().Interrupt());  // the run has ended: dropped
}

// Throwing does not use up the request: all three sleeps throw, giving 3. If the first throw
// cleared it, the other two would sleep 5000 ms each and the Join would time out.
TEST(Thread, RequestStaysInEffectForTheWholeRun) {
  std::atomic<int> raised{0};
  Thread thread([&] {
    for (int i = 0; i < 3; ++i) {
      try {
        ThisThread::Sleep(Patience);
      } catch (const ThreadInterruptedException&) {
        ++raised;
      }
    }
  });
  thread.Interrupt();
  thread.Start();
  ASSERT_TRUE(thread.Join(Patience));
  EXPECT_EQ(raised, 3);
}

TEST(Thread, ForegroundThreadIsJoinedAtDestruction) {
  std::atomic<bool> finished{false};
  {
    Thread thread([&] {
      // Gives the destructor time to be reached while the body still runs, so the flag is true
      // only if the destructor waited.
      ThisThread::Sleep(20);
      finished = true;
    });
    thread.Start();
  }
  EXPECT_TRUE(finished);
}

TEST(Thread, BackgroundThreadIsInterruptedAndDetachedAtDestruction) {
  auto unwound = std::make_shared<ManualResetEvent>();
  {
    // The event is captured by value as a shared pointer because the detached thread can outlive
    // this block and the test itself.
    Thread thread([unwound] {
      try {
        ThisThread::Sleep(-1);
      } catch (const ThreadInterruptedException&) {
        unwound->Set();
      }
    });
    thread.SetIsBackground(true);
    thread.Start();
  }
  EXPECT_TRUE(unwound->WaitOne(Patience));
}

TEST(Thread, ThreadDestroyedByItsOwnBodyDetaches) {
  auto done = std::make_shared<ManualResetEvent>();
  auto holder = std::make_shared<std::unique_ptr<Thread>>();
  std::mutex started;
  // Holds the body back until Start has returned; otherwise it could destroy the Thread object
  // while Start is still working on it.
  std::unique_lock<std::mutex> hold(started);
  *holder = std::make_unique<Thread>([holder, done, &started] {
    { std::lock_guard<std::mutex> wait(started); }
    // Runs the destructor on the thread it manages. Joining here would mean waiting for itself, so
    // it must detach, and the body goes on with its own captured pointers.
    holder->reset();
    done->Set();
  });
  (*holder)->Start();
  hold.unlock();
  EXPECT_TRUE(done->WaitOne(Patience));
}

TEST(InterruptionScope, LateRequestIsDroppedAndNeverReachesLaterWork) {
  InterruptionTarget first;
  {
    InterruptionScope scope;
    // The target is copied out to show that it may outlive its scope: it then reports closed and
    // refuses requests.
    first = scope.Target();
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(ThisThread::CurrentInterruptionTarget(), first);
    EXPECT_EQ(first.ManagedThreadId(), ThisThread::ManagedThreadId());
  }
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.Interrupt());
  EXPECT_FALSE(InterruptionTarget().Interrupt());
  // A new scope on the same thread starts without the request that came too late for the first.
  InterruptionScope next;
  EXPECT_FALSE(ThisThread::IsInterruptionRequested());
  EXPECT_NO_THROW(ThisThread::InterruptionPoint());
}

TEST(InterruptionScope, OuterRequestReachesInnerScopesButNotTheOtherWay) {
  InterruptionScope outer;
  {
    InterruptionScope inner;
    // Set on the inner scope alone, so it stops the sleep here but is gone once this block ends.
    EXPECT_TRUE(inner.Target().Interrupt());
    EXPECT_THROW(ThisThread::Sleep(Patience), ThreadInterruptedException);
  }
  EXPECT_NO_THROW(ThisThread::InterruptionPoint());  // the inner request ended with its scope
  {
    InterruptionScope inner;
    EXPECT_TRUE(outer.Target().Interrupt());
    EXPECT_TRUE(inner.Target().IsInterruptionRequested());
    EXPECT_THROW(ThisThread::InterruptionPoint(), ThreadInterruptedException);
  }
  // The outer request is still in effect after the inner scope that first noticed it has closed.
  EXPECT_THROW(ThisThread::InterruptionPoint(), ThreadInterruptedException);
}

TEST(InterruptionScope, WithoutScopeNothingIsInterruptible) {
  // Starts true, so the false below must have been written by the thread.
  std::atomic<bool> requested{true};
  std::thread plain([&] {
    requested = ThisThread::IsInterruptionRequested();
    EXPECT_FALSE(ThisThread::CurrentInterruptionTarget());
    EXPECT_FALSE(ThisThread::CurrentStopToken().stop_possible());
  });
  plain.join();
  EXPECT_FALSE(requested);
}

TEST(AutoResetEvent, ReleasesOneWaiterPerSet) {
  AutoResetEvent signal;
  EXPECT_FALSE(signal.WaitOne(0));
  signal.Set();
  signal.Set();  // a set with no waiter stays pending, but does not count twice
  EXPECT_TRUE(signal.WaitOne(0));
  EXPECT_FALSE(signal.WaitOne(0));

  // Two waiters, one Set at a time: each Set lets exactly one of them through.
  AutoResetEvent go;
  // Each released waiter reports here. The second wait on it needs a second report, so the count
  // is read only after the matching waiter has passed.
  AutoResetEvent out;
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(std::make_unique<Thread>([&] {
      if (go.WaitOne(Patience)) {
        ++released;
        out.Set();
      }
    }));
    waiters.back()->Start();
  }
  go.Set();
  ASSERT_TRUE(out.WaitOne(Patience));
  EXPECT_EQ(released, 1);
  go.Set();
  ASSERT_TRUE(out.WaitOne(Patience));
  // Longer than the waiters' own timeout, so a waiter that was never released still ends before
  // the Join gives up.
  for (auto& waiter : waiters) ASSERT_TRUE(waiter->Join(Patience + 1000));
  EXPECT_EQ(released, 2);
  EXPECT_THROW(go.WaitOne(-2), ArgumentOutOfRangeException);
}

TEST(ManualResetEvent, StaysSetForEveryWaiterUntilReset) {
  ManualResetEvent signal;
  EXPECT_FALSE(signal.IsSet());
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::make_unique<Thread>([&] {
      if (signal.WaitOne(Patience)) ++released;
    }));
    waiters.back()->Start();
  }
  // A waiter that reaches WaitOne only after this line still passes, because the event stays set;
  // no start signal is needed.
  signal.Set();
  for (auto& waiter : waiters) ASSERT_TRUE(waiter->Join(Patience + 1000));
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(signal.IsSet());
  signal.Reset();
  EXPECT_FALSE(signal.WaitOne(0));
}
