/*
 * Checks TimedLock, OrderedLock, RecursiveTimedMutex and ReadWriteLock with real threads. Holds
 * are scoped objects, so a test takes a lock, inspects its owner, then disposes the hold or lets
 * it leave scope. Because the locks are reentrant, exclusion can be observed only from a second
 * thread, which ForeignHold, std::async or a plain thread supplies. Latches and events fix the
 * order of steps where it matters, so results do not depend on sleeping. The last tests interrupt
 * threads that wait for a lock.
 */
#include <calvaron/platform/text.h>
#include <calvaron/threading.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

// Runs `body` on another thread while it holds `lock`; the hold is released when the
// returned object is destroyed or Release() is called.
class ForeignHold {
 public:
  // Returns only after the other thread owns the lock, so a test can rely on contention from the
  // next line on. The thread keeps references to the lock and to this object, so both must outlive
  // it; Release() joins it to ensure that.
  explicit ForeignHold(TimedLock& lock) {
    thread_ = std::thread([&lock, this] {
      LockHolder hold = lock.Lock(-1);
      taken_.count_down();
      release_.wait();
    });
    taken_.wait();
  }
  ~ForeignHold() { Release(); }
  void Release() {
    // After the join the thread is no longer joinable, which makes a second call a no-op. Without
    // this test, an explicit Release() followed by the destructor would count the latch down below
    // zero.
    if (!thread_.joinable()) return;
    release_.count_down();
    // The join also waits for the holder inside the thread to be destroyed, so the lock is free
    // when Release() returns.
    thread_.join();
  }

 private:
  // One count per event: taken_ opens once the lock is held, release_ once it may be let go. Both
  // are declared before thread_ and are thus ready before the thread starts.
  std::latch taken_{1};
  std::latch release_{1};
  std::thread thread_;
};

std::string Utf8Message(const Exception& error) { return ToUtf8(error.Message()); }

class TimedLockTest : public ::testing::Test {
 protected:
  // The default timeout is shared by the whole process. Putting -1 back keeps a test that changes
  // it from altering locks that later tests build without a timeout.
  void TearDown() override { TimedLock::SetDefaultTimeout(-1); }
};

}  // namespace

// -1 means no limit and is the lowest timeout accepted; -2 and INT_MIN are refused. An empty name
// counts as no name and gives DefaultName.
TEST_F(TimedLockTest, ConstructorsTakeNameAndTimeout) {
  EXPECT_EQ(TimedLock().Name(), TimedLock::DefaultName);
  EXPECT_EQ(TimedLock().Timeout(), -1);
  EXPECT_EQ(TimedLock(u"pool").Name(), u"pool");
  EXPECT_EQ(TimedLock(u"").Name(), TimedLock::DefaultName);
  EXPECT_EQ(TimedLock(250).Name(), TimedLock::DefaultName);
  EXPECT_EQ(TimedLock(250).Timeout(), 250);
  EXPECT_EQ(TimedLock(u"pool", 0).Timeout(), 0);
  EXPECT_THROW(TimedLock(-2), ArgumentOutOfRangeException);
  EXPECT_THROW(TimedLock(u"pool", INT_MIN), ArgumentOutOfRangeException);
  EXPECT_THROW(OrderedLock(u"pool", -2), ArgumentOutOfRangeException);
}

// A lock fixes its timeout when it is constructed: the two built before the change stay at -1, the
// later ones get 2000, and an explicit 5 wins over the default.
TEST_F(TimedLockTest, DefaultTimeoutReachesOnlyLaterLocks) {
  TimedLock before;
  OrderedLock orderedBefore(u"o");
  TimedLock::SetDefaultTimeout(2000);
  EXPECT_EQ(TimedLock::DefaultTimeout(), 2000);
  EXPECT_EQ(TimedLock().Timeout(), 2000);
  EXPECT_EQ(TimedLock(u"x").Timeout(), 2000);
  EXPECT_EQ(OrderedLock(u"o").Timeout(), 2000);
  EXPECT_EQ(TimedLock(u"x", 5).Timeout(), 5);
  EXPECT_EQ(before.Timeout(), -1);
  EXPECT_EQ(orderedBefore.Timeout(), -1);
  EXPECT_THROW(TimedLock::SetDefaultTimeout(-2), ArgumentOutOfRangeException);
  // The refused -2 must leave the earlier default of 2000 in place.
  EXPECT_EQ(TimedLock::DefaultTimeout(), 2000);
}

TEST_F(TimedLockTest, TimeoutArgumentsAreChecked) {
  TimedLock lock(u"l");
  EXPECT_THROW(static_cast<void>(lock.Lock(-2)), ArgumentOutOfRangeException);
  // TimeSpan counts ticks, so millisecond limits are scaled by this factor to reach the exact
  // edges of the accepted range.
  const std::int64_t perMs = TimeSpan::TicksPerMillisecond;
  EXPECT_THROW(static_cast<void>(lock.Lock(TimeSpan(-2 * perMs))), ArgumentOutOfRangeException);
  // INT_MAX + 1 ms is the first value too large. The sum is done in 64 bits because adding 1 to a
  // 32-bit INT_MAX would overflow.
  EXPECT_THROW(static_cast<void>(lock.Lock(TimeSpan((std::int64_t{INT_MAX} + 1) * perMs))),
               ArgumentOutOfRangeException);
  // A bad argument has to be rejected before the lock is acquired, otherwise the exception would
  // leave it held with no holder to release it.
  EXPECT_FALSE(lock.LockObject().IsHeldByCurrentThread());
  // Total milliseconds are truncated toward zero: -1.5 ms is -1 (no limit), and just
  // under INT_MAX + 1 ms is INT_MAX.
  for (std::int64_t ticks : {-perMs - perMs / 2, std::int64_t{0}, perMs / 2,
                             (std::int64_t{INT_MAX} + 1) * perMs - 1}) {
    // The holder ends with each pass, so every tick value starts from a free lock and the check
    // after the loop can expect no owner.
    LockHolder hold = lock.Lock(TimeSpan(ticks));
    EXPECT_TRUE(lock.LockObject().IsHeldByCurrentThread()) << ticks;
  }
  EXPECT_FALSE(lock.LockObject().IsHeldByCurrentThread());
}

TEST_F(TimedLockTest, TimesOutWhileAnotherThreadHoldsIt) {
  TimedLock lock(u"buffer pool", 0);
  // Declared after the lock and so destroyed before it, which joins the foreign thread while the
  // lock still exists, even if an assertion leaves the test early.
  ForeignHold foreign(lock);
  // 0 gives up at once and 50 waits a little first; both must end in the same exception, carrying
  // the lock's name.
  for (int timeout : {0, 50}) {
    try {
      static_cast<void>(lock.Lock(timeout));
      FAIL() << "no timeout for " << timeout;
    } catch (const LockTimeoutException& error) {
      EXPECT_NE(Utf8Message(error).find("buffer pool"), std::string::npos);
    }
    // A wait that timed out must not leave this thread as owner.
    EXPECT_FALSE(lock.LockObject().IsHeldByCurrentThread());
  }
  EXPECT_THROW(static_cast<void>(lock.Lock()), LockTimeoutException);  // Timeout() is 0
  EXPECT_THROW(static_cast<void>(lock.Lock(TimeSpan(50 * TimeSpan::TicksPerMillisecond))),
               LockTimeoutException);
  foreign.Release();
  // A timeout of 0 is enough here because Release() has joined the other thread, so the lock is
  // already free.
  LockHolder hold = lock.Lock(0);
  EXPECT_TRUE(hold.IsHeld());
}

TEST_F(TimedLockTest, TimedWaitSucceedsWhenTheHolderReleases) {
  TimedLock lock(u"l");
  LockHolder hold = lock.Lock();
  // The latch shows only that the waiter is about to call Lock, not that it is blocked. The test
  // passes in either case: the waiter queues behind the hold or finds the lock already free.
  std::latch aboutToWait(1);
  auto waiter = std::async(std::launch::async, [&] {
    aboutToWait.count_down();
    // The minute is only an upper bound that keeps a slow machine from failing the test; the wait
    // ends as soon as the hold is disposed.
    LockHolder taken = lock.Lock(60'000);
    return lock.LockObject().IsHeldByCurrentThread();
  });
  aboutToWait.wait();
  hold.Dispose();
  EXPECT_TRUE(waiter.get());
  // get() returns after the waiter's function has ended and its holder is gone, so the lock must
  // have no owner, which reads as a default thread id.
  EXPECT_EQ(lock.LockObject().Owner(), std::thread::id());
}

TEST_F(TimedLockTest, IsReentrantAndReleasedByEveryTake) {
  TimedLock lock(u"l", 0);
  LockHolder first = lock.Lock();
  LockHolder second = lock.Lock();
  // Tries the lock on a fresh thread, since this thread would simply re-enter it. The get() makes
  // the call synchronous, and a successful try is released before the result comes back.
  auto tryElsewhere = [&lock] {
    return std::async(std::launch::async, [&lock] {
             try {
               LockHolder hold = lock.Lock(0);
               return true;
             } catch (const LockTimeoutException&) {
               return false;
             }
           }).get();
  };
  // Two takes need two releases: after the first disposal one hold remains and others are still
  // shut out; after the second the lock is free.
  second.Dispose();
  EXPECT_FALSE(tryElsewhere());
  first.Dispose();
  EXPECT_TRUE(tryElsewhere());
}

TEST_F(TimedLockTest, HolderReleasesOnceAndMovesItsHold) {
  TimedLock lock(u"l");
  LockHolder outer = lock.Lock();
  {
    LockHolder inner = lock.Lock();
    EXPECT_EQ(inner.Target(), &lock);
    inner.Dispose();
    inner.Dispose();  // second dispose does nothing
    EXPECT_FALSE(inner.IsHeld());
    EXPECT_EQ(inner.Target(), nullptr);
  }  // destructor of a disposed holder does nothing either
  // The inner holder gave back one take, once. Had the second Dispose or the destructor released
  // again, outer's take would be gone and the lock free.
  EXPECT_TRUE(lock.LockObject().IsHeldByCurrentThread());

  LockHolder moved = std::move(outer);
  EXPECT_FALSE(outer.IsHeld());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_TRUE(moved.IsHeld());
  {
    LockHolder scoped = lock.Lock();
    // The lock is held twice here, by moved and by scoped. The assignment gives back moved's old
    // take and leaves scoped empty, so one take remains after the block.
    moved = std::move(scoped);  // releases moved's own hold, takes scoped's
  }
  EXPECT_TRUE(lock.LockObject().IsHeldByCurrentThread());
  // Assigning an empty holder releases the last take, so the count goes from one to zero.
  moved = LockHolder();
  EXPECT_FALSE(lock.LockObject().IsHeldByCurrentThread());
  { LockHolder scoped = lock.Lock(); }
  EXPECT_FALSE(lock.LockObject().IsHeldByCurrentThread());
}

TEST_F(TimedLockTest, ReleaseFromAnotherThreadIsRefused) {
  TimedLock lock(u"l");
  LockHolder hold = lock.Lock();
  // Only the owning thread may release, whether through the holder or directly on the mutex; both
  // attempts must throw and change nothing.
  std::thread([&hold, &lock] {
    EXPECT_THROW(hold.Dispose(), InvalidOperationException);
    EXPECT_THROW(lock.LockObject().unlock(), InvalidOperationException);
  }).join();
  EXPECT_TRUE(hold.IsHeld());  // the holder keeps its hold after a refused release
  EXPECT_EQ(lock.LockObject().Owner(), std::this_thread::get_id());
  hold.Dispose();
  EXPECT_EQ(lock.LockObject().Owner(), std::thread::id());
  // With no hold left, unlocking is refused even on the thread that owned the lock before.
  EXPECT_THROW(lock.LockObject().unlock(), InvalidOperationException);
}

TEST_F(TimedLockTest, HolderDestroyedOnAnotherThreadDoesNotThrow) {
  TimedLock lock(u"l");
  // Kept on the heap so that another thread can run the holder's destructor.
  auto hold = std::make_unique<LockHolder>(lock.Lock());
  std::thread([&hold] { hold.reset(); }).join();  // refused release goes to ErrorReport
  EXPECT_TRUE(lock.LockObject().IsHeldByCurrentThread());
  // The holder is gone but its take is not, so the owning thread has to give it back on the mutex
  // itself.
  lock.LockObject().unlock();
  EXPECT_EQ(lock.LockObject().Owner(), std::thread::id());
}

TEST_F(TimedLockTest, ExcludesOtherThreads) {
  TimedLock lock(u"counter");
  OrderedLock ordered(u"ordered");
  // Plain ints on purpose: if the locks let two threads in together, increments could get lost and
  // the totals fall short of 4 × 2000 = 8000.
  int plain = 0;
  int viaOrdered = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        {
          LockHolder hold = lock.Lock();
          // The nested take checks that exclusion lasts until the outer holder ends, not just
          // until the first release.
          LockHolder again = lock.Lock();
          ++plain;
        }
        LockHolder hold = ordered.Lock();
        ++viaOrdered;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(plain, 8000);
  EXPECT_EQ(viaOrdered, 8000);
}

// The mutex offers the standard lock, try_lock, try_lock_for and unlock calls, so unique_lock can
// manage it. The same thread gets a second hold by try_to_lock, while another thread times out
// after 50 ms.
TEST(RecursiveTimedMutex, WorksWithStandardLockGuards) {
  RecursiveTimedMutex mutex;
  {
    std::unique_lock<RecursiveTimedMutex> first(mutex);
    std::unique_lock<RecursiveTimedMutex> second(mutex, std::try_to_lock);
    EXPECT_TRUE(second.owns_lock());
    auto elsewhere = std::async(std::launch::async, [&mutex] {
      return mutex.try_lock_for(std::chrono::milliseconds(50));
    });
    EXPECT_FALSE(elsewhere.get());
  }
  EXPECT_EQ(mutex.Owner(), std::thread::id());
}

// --- OrderedLock ---------------------------------------------------------------------

TEST(OrderedLock, InnerLockMayBeTakenUnderOuterNotTheOtherWay) {
  OrderedLock a(u"alpha");
  OrderedLock b(u"beta");
  // SetInnerLock returns the lock it was called on, which lets links be nested in one expression.
  EXPECT_EQ(&a.SetInnerLock(&b), &a);
  EXPECT_EQ(a.InnerLock(), &b);
  {
    LockHolder outer = a.Lock();
    LockHolder inner = b.Lock();
    EXPECT_EQ(b.Owner(), std::this_thread::get_id());
  }
  // Both holds of the block above are gone, so beta is now held alone. Asking for alpha, the outer
  // lock, is then the forbidden order.
  LockHolder inner = b.Lock();
  try {
    static_cast<void>(a.Lock());
    FAIL() << "order violation not detected";
  } catch (const LockOrderException& error) {
    const std::string message = Utf8Message(error);
    const auto alpha = message.find("alpha");
    const auto beta = message.find("beta");
    ASSERT_NE(alpha, std::string::npos);
    ASSERT_NE(beta, std::string::npos);
    // The message names the requested lock before the one already held.
    EXPECT_LT(alpha, beta);
  }
  EXPECT_EQ(a.Owner(), std::thread::id());  // nothing was acquired
}

TEST(OrderedLock, WholeChainIsChecked) {
  OrderedLock a(u"alpha");
  OrderedLock b(u"beta");
  OrderedLock c(u"gamma");
  // The inner call runs first and returns beta, so the chain becomes alpha, beta, gamma.
  a.SetInnerLock(&b.SetInnerLock(&c));
  // Holding only the far end shows that the check follows links beyond the direct inner lock:
  // alpha leads to gamma through beta, which is free.
  LockHolder held = c.Lock();
  try {
    static_cast<void>(a.Lock());
    FAIL() << "order violation not detected";
  } catch (const LockOrderException& error) {
    const std::string message = Utf8Message(error);
    EXPECT_LT(message.find("alpha"), message.find("gamma"));
    // Needed besides the comparison above: if gamma were missing, find would return npos, the
    // largest value, and the comparison would still pass.
    EXPECT_NE(message.find("gamma"), std::string::npos);
  }
  // The TimeSpan overload makes the same order check, here over the direct link from beta to
  // gamma.
  EXPECT_THROW(static_cast<void>(b.Lock(TimeSpan())), LockOrderException);
  EXPECT_EQ(a.Owner(), std::thread::id());
  EXPECT_EQ(b.Owner(), std::thread::id());
}

TEST(OrderedLock, ReentrantTakeSkipsTheCheck) {
  OrderedLock a(u"alpha");
  OrderedLock b(u"beta");
  a.SetInnerLock(&b);
  LockHolder first = a.Lock();
  LockHolder inner = b.Lock();
  // Beta is held, so a first take of alpha would be refused at this point. Re-entry cannot block,
  // since this thread already owns alpha.
  LockHolder second = a.Lock();  // held already: no order check
  EXPECT_EQ(a.Owner(), std::this_thread::get_id());
  second.Dispose();
  EXPECT_EQ(a.Owner(), std::this_thread::get_id());
  inner.Dispose();
  first.Dispose();
  EXPECT_EQ(a.Owner(), std::thread::id());
}

TEST(OrderedLock, ChecksOnlyTheCallingThreadsHolds) {
  OrderedLock a(u"alpha");
  OrderedLock b(u"beta");
  OrderedLock lone(u"lone");
  a.SetInnerLock(&b);
  {
    ForeignHold foreign(b);  // another thread holds the inner lock
    // Beta is held, but by the foreign thread. The order rule concerns one thread's own holds, so
    // alpha may be taken.
    LockHolder outer = a.Lock();
    EXPECT_EQ(a.Owner(), std::this_thread::get_id());
    EXPECT_NE(b.Owner(), std::this_thread::get_id());
  }
  LockHolder inner = b.Lock();
  LockHolder unchecked = lone.Lock();  // no inner lock: no check
  EXPECT_EQ(lone.Owner(), std::this_thread::get_id());
}

TEST(OrderedLock, CyclesOfInnerLocksAreRefused) {
  OrderedLock a(u"alpha");
  OrderedLock b(u"beta");
  OrderedLock c(u"gamma");
  // A lock linked to itself is the shortest cycle; the refusal leaves the inner lock unset.
  EXPECT_THROW(a.SetInnerLock(&a), ArgumentException);
  EXPECT_EQ(a.InnerLock(), nullptr);
  a.SetInnerLock(&b);
  b.SetInnerLock(&c);
  // With alpha to beta to gamma in place, linking gamma to alpha would close a ring of three, and
  // linking it to beta a ring of two.
  EXPECT_THROW(c.SetInnerLock(&a), ArgumentException);
  EXPECT_THROW(c.SetInnerLock(&b), ArgumentException);
  EXPECT_EQ(c.InnerLock(), nullptr);
  a.SetInnerLock(&c);  // relinking without a cycle is fine
  // Beta must drop its link to gamma first, or the next line would close a ring. Afterwards the
  // chain runs alpha, gamma, beta.
  b.SetInnerLock(nullptr);
  c.SetInnerLock(&b);
  EXPECT_EQ(c.InnerLock(), &b);
}

TEST(OrderedLock, ConcurrentLinksCannotCloseACycle) {
  // Two threads link alpha to beta and beta to alpha at the same moment. One round may happen to
  // run them one after the other, so the race is repeated.
  for (int round = 0; round < 50; ++round) {
    OrderedLock a(u"alpha");
    OrderedLock b(u"beta");
    std::latch start(2);
    int refused = 0;
    auto link = [&start](OrderedLock& from, OrderedLock& to) {
      start.arrive_and_wait();
      try {
        from.SetInnerLock(&to);
        return 0;
      } catch (const ArgumentException&) {
        return 1;
      }
    };
    // std::async copies its arguments, so std::ref is needed to link the real locks.
    auto first = std::async(std::launch::async, link, std::ref(a), std::ref(b));
    auto second = std::async(std::launch::async, link, std::ref(b), std::ref(a));
    refused = first.get() + second.get();
    // Exactly one link must be refused: a sum of 0 would mean a closed cycle, a sum of 2 that
    // neither link was made.
    EXPECT_EQ(refused, 1);
  }
}

// --- ReadWriteLock -------------------------------------------------------------------

TEST(ReadWriteLock, ReadersShareAccess) {
  ReadWriteLock lock;
  std::latch bothInside(2);
  auto reader = [&] {
    auto scope = Using(lock.ReadLock());
    bothInside.arrive_and_wait();  // would never return if readers excluded each other
    EXPECT_TRUE(lock.IsReadLockHeld());
  };
  std::thread first(reader);
  std::thread second(reader);
  first.join();
  second.join();
  // IsReadLockHeld answers for the calling thread, and this one never read.
  EXPECT_FALSE(lock.IsReadLockHeld());
}

TEST(ReadWriteLock, WriterExcludesEveryoneElse) {
  ReadWriteLock lock;
  std::atomic<bool> writerDone{false};
  std::atomic<bool> readerSawWriterDone{false};
  std::latch started(1);
  // Declared outside the write block because it must be joined after it: the reader cannot finish
  // until the write access is given up.
  std::thread reader;
  {
    auto write = Using(lock.WriteLock());
    reader = std::thread([&] {
      started.count_down();
      auto read = Using(lock.ReadLock());
      readerSawWriterDone = writerDone.load();
    });
    started.wait();
    // Set while write access is still held. The reader loads the flag only once it is let in, so
    // it must see true; false would mean it entered beside the writer.
    writerDone = true;
  }
  reader.join();
  EXPECT_TRUE(readerSawWriterDone);

  int shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Threads 0 and 2 write, 1 and 3 read. Two writers with 500 increments each give 1000, and
        // as shared is not atomic, overlapping writers could lose some.
        if (t % 2 == 0) {
          auto write = Using(lock.WriteLock());
          ++shared;
        } else {
          auto read = Using(lock.ReadLock());
          EXPECT_GE(shared, 0);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, 1000);
}

TEST(ReadWriteLock, ReentrantTakesAreReleasedOneByOne) {
  ReadWriteLock lock;
  auto write = lock.WriteLock();
  auto writeAgain = lock.WriteLock();
  EXPECT_EQ(write, writeAgain);  // the same scope object every time
  auto read = lock.ReadLock();   // shared access under the thread's own write
  auto readAgain = lock.ReadLock();
  // Write access is given up first, while two reads are still open, so the thread goes from writer
  // to plain reader without ever letting go of the lock.
  writeAgain->Dispose();
  write->Dispose();
  EXPECT_FALSE(lock.IsWriteLockHeld());
  EXPECT_TRUE(lock.IsReadLockHeld());
  read->Dispose();
  readAgain->Dispose();
  EXPECT_FALSE(lock.IsReadLockHeld());
  // Exclusive access is free again for another thread.
  std::async(std::launch::async, [&lock] { lock.WriteLock()->Dispose(); }).get();
}

TEST(ReadWriteLock, MisuseIsRefusedWithoutCorruption) {
  ReadWriteLock lock;
  auto read = lock.ReadLock();
  // Waiting here could never end, since the writer would wait for its own read access; the lock
  // throws instead.
  EXPECT_THROW(static_cast<void>(lock.WriteLock()), InvalidOperationException);  // upgrade
  std::thread([&lock, &read] {
    EXPECT_FALSE(lock.IsReadLockHeld());
    EXPECT_THROW(read->Dispose(), InvalidOperationException);  // not this thread's hold
  }).join();
  // Neither the refused upgrade nor the foreign disposal may touch this thread's read hold.
  EXPECT_TRUE(lock.IsReadLockHeld());
  read->Dispose();
  EXPECT_THROW(read->Dispose(), InvalidOperationException);  // more disposals than takes
  auto write = lock.WriteLock();
  write->Dispose();
  EXPECT_THROW(write->Dispose(), InvalidOperationException);
  // Excess disposals must not upset the counts. If they did, another thread might be refused
  // exclusive access or wait for it forever.
  std::async(std::launch::async, [&lock] { lock.WriteLock()->Dispose(); }).get();
}

TEST(ReadWriteLock, ScopesBelongToTheirThreadAndOutliveTheLock) {
  std::shared_ptr<IDisposable> read;
  std::shared_ptr<IDisposable> write;
  {
    // The optional allows the lock to be destroyed and built again in the same storage while the
    // scope objects live on.
    std::optional<ReadWriteLock> lock(std::in_place);
    read = lock->ReadLock();
    // This comparison takes a second read access whose returned pointer is dropped, which is why
    // read is disposed twice below.
    EXPECT_EQ(lock->ReadLock(), read);  // the same object for the same thread
    std::shared_ptr<IDisposable> otherThreads;
    std::thread([&] {
      otherThreads = lock->ReadLock();
      otherThreads->Dispose();
    }).join();
    EXPECT_NE(otherThreads, read);
    read->Dispose();
    read->Dispose();
    write = lock->WriteLock();
    write->Dispose();
    // A lock made where a destroyed one lived starts afresh for this thread.
    lock.reset();
    lock.emplace();
    EXPECT_FALSE(lock->IsReadLockHeld());
    auto again = lock->ReadLock();
    // The old scope is still kept alive by read, so a new object cannot share its address and the
    // comparison is reliable.
    EXPECT_NE(again, read);
    again->Dispose();
    lock->WriteLock()->Dispose();
  }
  // On a live lock a surplus disposal throws; once the lock is destroyed the scope must notice
  // that and do nothing.
  EXPECT_NO_THROW(read->Dispose());  // the lock is gone: nothing happens
  EXPECT_NO_THROW(write->Dispose());
}

TEST(LockInterruption, EveryLockWaitIsAnInterruptionPoint) {
  // Each case takes the lock on a library thread while another thread holds it in a
  // conflicting mode; interrupting the waiting thread must end the wait with
  // ThreadInterruptedException and leave nothing held by it.
  TimedLock timed(u"timed");
  OrderedLock ordered(u"ordered");
  ReadWriteLock readWrite;
  struct Case {
    const char* name;
    std::function<void()> hold;     // runs on the holder; returns once the lock is held
    std::function<void()> release;  // runs on the holder
    std::function<void()> wait;     // runs on the waiter
  };
  // Hold and release are separate calls, so what they share lives out here. Both run on the holder
  // thread because a lock accepts release only from its owner.
  std::optional<LockHolder> held;
  std::shared_ptr<IDisposable> scope;
  const std::vector<Case> cases = {
      {"TimedLock without limit", [&] { held.emplace(timed.Lock(-1)); }, [&] { held.reset(); },
       [&] { static_cast<void>(timed.Lock(-1)); }},
      {"TimedLock with timeout", [&] { held.emplace(timed.Lock(-1)); }, [&] { held.reset(); },
       [&] { static_cast<void>(timed.Lock(60000)); }},
      {"OrderedLock", [&] { held.emplace(ordered.Lock(-1)); }, [&] { held.reset(); },
       [&] { static_cast<void>(ordered.Lock(-1)); }},
      {"write behind a reader", [&] { scope = readWrite.ReadLock(); }, [&] { scope->Dispose(); },
       [&] { static_cast<void>(readWrite.WriteLock()); }},
      {"read behind a writer", [&] { scope = readWrite.WriteLock(); }, [&] { scope->Dispose(); },
       [&] { static_cast<void>(readWrite.ReadLock()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // taken tells the test that the lock is held, done tells the holder to let go. The limits on
    // the waits keep a broken lock from hanging the run.
    ManualResetEvent taken;
    ManualResetEvent done;
    Thread holder([&] {
      c.hold();
      taken.Set();
      done.WaitOne(10000);
      c.release();
    });
    holder.Start();
    ASSERT_TRUE(taken.WaitOne(5000));
    std::atomic<bool> interrupted{false};
    Thread waiter([&] {
      try {
        c.wait();
      } catch (const ThreadInterruptedException&) {
        interrupted = true;
      }
    });
    waiter.Start();
    // The request may arrive before the waiter has reached the lock. It then stays pending and
    // ends the wait once that begins, so no delay is needed between the two calls.
    waiter.Interrupt();
    ASSERT_TRUE(waiter.Join(5000));
    EXPECT_TRUE(interrupted);
    // The holder lets go only after the waiter has ended, so the waiter could not have got the
    // lock by normal means.
    done.Set();
    ASSERT_TRUE(holder.Join(5000));
  }
  // Nothing was left held: every lock is free for this thread now.
  EXPECT_NO_THROW(static_cast<void>(timed.Lock(0)));
  EXPECT_NO_THROW(static_cast<void>(ordered.Lock(0)));
  readWrite.WriteLock()->Dispose();
}

TEST(LockInterruption, FreeLockIsTakenDespiteAPendingRequest) {
  TimedLock lock(u"free");
  InterruptionScope scope;
  // The request is made before the lock call and is thus pending on this thread. An interruption
  // ends a wait, and a free lock needs none, so even Lock(-1) must succeed.
  scope.Target().Interrupt();
  LockHolder hold = lock.Lock(-1);
  EXPECT_TRUE(hold.IsHeld());
}
