#include <calvaron/threading/asynctask.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Calvaron::Framework;
using namespace Calvaron::Threading;

namespace {

constexpr int Bound = 5000;  // every wait of these tests gives up after this many ms

// A work function that sleeps until interrupted (or the bound passes) and returns 1.
Value SleepyWork(const Value&) {
  // The sleep is an interruption point and far longer than the 50 ms timeouts below, so a returned
  // 1 means that no cancellation arrived.
  ThisThread::Sleep(Bound);
  return Value(1);
}

}  // namespace

TEST(AsyncTask, RunsWorkAndReportsResultOrError) {
  AsyncTask task([](const Value& arg) { return Value(arg.As<int>() * 2); });
  EXPECT_EQ(task.Status(), TaskStatus::Initial);
  EXPECT_THROW(task.EndInvoke(nullptr), InvalidOperationException);

  auto called = std::make_shared<ManualResetEvent>();
  std::atomic<bool> completedInCallback{false};
  auto result = task.BeginInvoke(
      Value(21),
      [&, called](const std::shared_ptr<AsyncResult>& handle) {
        completedInCallback = handle->IsCompleted() && task.Status() == TaskStatus::Compeleted &&
                              handle->AsyncState() == Value(u"state");
        // Nothing in the callback touches the test's locals after this signal; called is captured
        // by value, so the event lives until Set has returned.
        called->Set();
      },
      Value(u"state"));
  EXPECT_EQ(task.EndInvoke(result).As<int>(), 42);
  // The return of EndInvoke alone does not show that the callback has run, so the callback has its
  // own signal.
  ASSERT_TRUE(called->WaitOne(Bound));
  EXPECT_TRUE(completedInCallback.load());

  AsyncTask failing([](const Value&) -> Value { throw FormatException(u"bad"); });
  auto failed = failing.BeginInvoke(Value(), nullptr, Value());
  EXPECT_THROW(failing.EndInvoke(failed), FormatException);
  // A run that ended in an exception counts as completed too; the error is kept for EndInvoke,
  // which throws it on the calling thread.
  EXPECT_EQ(failing.Status(), TaskStatus::Compeleted);
  EXPECT_THROW(task.EndInvoke(failed), ArgumentException);  // a handle of another task
}

TEST(AsyncTask, CancelOfNewTaskCompletesIt) {
  AsyncTask task([](const Value&) { return Value(7); });
  // A task that was never started has no run to stop: Cancel returns an empty value and moves the
  // status from Initial to Compeleted, from which BeginInvoke is accepted.
  EXPECT_TRUE(task.Cancel().IsEmpty());
  EXPECT_EQ(task.Status(), TaskStatus::Compeleted);
  auto result = task.BeginInvoke(Value(), nullptr, Value());
  EXPECT_EQ(task.EndInvoke(result).As<int>(), 7);
}

TEST(AsyncTask, CancelFunctionIsCalledOnceWithItsState) {
  auto release = std::make_shared<ManualResetEvent>();
  auto started = std::make_shared<ManualResetEvent>();
  std::atomic<int> cancels{0};
  AsyncTask task([release, started](const Value&) {
    started->Set();
    // WaitOne gives true when release was set and false when the bound passed, so a true result
    // shows that the run ended through the cancel function.
    return Value(release->WaitOne(Bound));
  });
  auto result = task.BeginInvoke(
      Value(), nullptr, Value(),
      [&cancels, release](const Value& state) {
        ++cancels;
        release->Set();
        return Value(state.As<int>() + 1);
      },
      Value(41));
  ASSERT_TRUE(started->WaitOne(Bound));
  EXPECT_THROW(task.BeginInvoke(Value(), nullptr, Value()), InvalidOperationException);
  // The cancel function gets state 41 and its 42 becomes the result of Cancel; the next call finds
  // the cancel already made and returns empty without calling it again.
  EXPECT_EQ(task.Cancel().As<int>(), 42);
  EXPECT_TRUE(task.Cancel().IsEmpty());
  EXPECT_TRUE(task.EndInvoke(result).As<bool>());  // the running run was unaffected
  EXPECT_EQ(cancels.load(), 1);
  EXPECT_EQ(task.Status(), TaskStatus::Compeleted);

  // Restarting a completed task: every form but the one with a cancel function and no
  // timeout.
  auto cancel = [](const Value&) { return Value(); };
  EXPECT_THROW(task.BeginInvoke(Value(), nullptr, Value(), cancel, Value()),
               InvalidOperationException);
  // release stays set, so the reruns below return from their wait at once.
  release->Set();
  task.EndInvoke(task.BeginInvoke(Value(), nullptr, Value()));
  task.EndInvoke(task.BeginInvoke(Value(), nullptr, Value(), 1000));
  task.EndInvoke(task.BeginInvoke(Value(), nullptr, Value(), cancel, Value(), 1000));
}

TEST(AsyncTask, CancelInterruptsTheWorker) {
  auto started = std::make_shared<ManualResetEvent>();
  AsyncTask task([started](const Value& arg) {
    started->Set();
    return SleepyWork(arg);
  });
  auto result = task.BeginInvoke(Value(), nullptr, Value());
  ASSERT_TRUE(started->WaitOne(Bound));
  EXPECT_TRUE(task.Cancel().IsEmpty());
  // The worker may finish between Cancel and this check, so either status is correct; only after
  // EndInvoke is Compeleted certain.
  EXPECT_EQ(task.Status() == TaskStatus::Cancelling || task.Status() == TaskStatus::Compeleted, true);
  EXPECT_THROW(task.EndInvoke(result), ThreadInterruptedException);
  EXPECT_EQ(task.Status(), TaskStatus::Compeleted);
}

TEST(AsyncTask, TimeoutCancelsLongWorkOnly) {
  AsyncTask slow(SleepyWork);
  auto interrupted = slow.BeginInvoke(Value(), nullptr, Value(), 50);
  EXPECT_THROW(slow.EndInvoke(interrupted), ThreadInterruptedException);
  EXPECT_EQ(slow.Status(), TaskStatus::Compeleted);

  // With a cancel function the timeout calls it.
  auto release = std::make_shared<ManualResetEvent>();
  std::atomic<int> cancels{0};
  AsyncTask waiting([release](const Value&) { return Value(release->WaitOne(Bound)); });
  auto viaFunction = waiting.BeginInvoke(
      Value(), nullptr, Value(),
      [&cancels, release](const Value&) {
        ++cancels;
        release->Set();
        return Value();
      },
      Value(), 50);
  // The timeout used the function instead of an interruption, so the work returns normally and
  // EndInvoke does not throw.
  EXPECT_TRUE(waiting.EndInvoke(viaFunction).As<bool>());
  EXPECT_EQ(cancels.load(), 1);

  // A timeout longer than the work cancels nothing.
  AsyncTask quick([](const Value&) { return Value(5); });
  bool cancelled = false;
  auto fine = quick.BeginInvoke(
      Value(), nullptr, Value(),
      [&cancelled](const Value&) {
        cancelled = true;
        return Value();
      },
      Value(), Bound);
  EXPECT_EQ(quick.EndInvoke(fine).As<int>(), 5);
  EXPECT_FALSE(cancelled);
}

// A Cancel made right after BeginInvoke, before the worker may have started, must not be
// lost: the run ends interrupted (its work skipped or interrupted), never by running the
// whole work.
TEST(AsyncTask, CancelBeforeTheWorkerStartsIsKept) {
  // The repeats vary how far the worker has got when Cancel arrives; a lost Cancel would let the
  // sleep run its 5000 ms and EndInvoke return 1.
  for (int i = 0; i < 20; ++i) {
    AsyncTask task(SleepyWork);
    auto result = task.BeginInvoke(Value(), nullptr, Value());
    task.Cancel();
    EXPECT_THROW(task.EndInvoke(result), ThreadInterruptedException) << "iteration " << i;
  }
}

// Neither a Cancel nor the timeout of an earlier run may reach a later run.
TEST(AsyncTask, CancelNeverReachesALaterRun) {
  std::atomic<int> oldCancels{0};
  AsyncTask task([](const Value& arg) {
    // Argument 0 ends the first run at once, well inside its 50 ms timeout; 300 keeps the second
    // run going for some 250 ms after that timeout would have fired.
    if (arg.As<int>() > 0) ThisThread::Sleep(arg.As<int>());
    return Value(1);
  });
  auto first = task.BeginInvoke(
      Value(0), nullptr, Value(),
      [&oldCancels](const Value&) {
        ++oldCancels;
        return Value();
      },
      Value(), 50);
  task.EndInvoke(first);
  // The second run outlasts the first run's timeout; it must not be interrupted by it.
  auto second = task.BeginInvoke(Value(300), nullptr, Value());
  EXPECT_EQ(task.EndInvoke(second).As<int>(), 1);
  EXPECT_EQ(oldCancels.load(), 0);

  // A Cancel during a third run interrupts that run, not through the first run's function.
  auto started = std::make_shared<ManualResetEvent>();
  AsyncTask again([started](const Value& arg) {
    // Argument 0 returns before the signal, so started is set only by the third run.
    if (arg.As<int>() == 0) return Value(0);
    started->Set();
    return SleepyWork(arg);
  });
  again.EndInvoke(again.BeginInvoke(
      Value(0), nullptr, Value(),
      [&oldCancels](const Value&) {
        ++oldCancels;
        return Value();
      },
      Value(), Bound));
  auto third = again.BeginInvoke(Value(1), nullptr, Value());
  ASSERT_TRUE(started->WaitOne(Bound));
  again.Cancel();
  EXPECT_THROW(again.EndInvoke(third), ThreadInterruptedException);
  EXPECT_EQ(oldCancels.load(), 0);
}

TEST(AsyncTask, DestructionStopsAndWaitsForTheRun) {
  auto started = std::make_shared<ManualResetEvent>();
  auto workEnded = std::make_shared<std::atomic<bool>>(false);
  {
    AsyncTask task([started, workEnded](const Value& arg) {
      started->Set();
      try {
        return SleepyWork(arg);
      } catch (...) {
        *workEnded = true;
        throw;
      }
    });
    task.BeginInvoke(Value(), nullptr, Value());
    ASSERT_TRUE(started->WaitOne(Bound));
  }
  // Read without any wait: the flag is set only if the work was interrupted, and it is sure to be
  // visible here only if the destructor held back until the work had ended.
  EXPECT_TRUE(workEnded->load());
}

TEST(AsyncTask, RunNamedReplacesAndCancelsThePreviousTask) {
  auto firstStarted = std::make_shared<ManualResetEvent>();
  auto firstInterrupted = std::make_shared<ManualResetEvent>();
  AsyncTask::RunNamed(u"named-test", [firstStarted, firstInterrupted] {
    firstStarted->Set();
    try {
      ThisThread::Sleep(Bound);
    } catch (const ThreadInterruptedException&) {
      firstInterrupted->Set();
      throw;
    }
  });
  ASSERT_TRUE(firstStarted->WaitOne(Bound));
  auto first = AsyncTask::NamedTask(Value(u"named-test"));
  ASSERT_NE(first, nullptr);

  auto secondRan = std::make_shared<ManualResetEvent>();
  AsyncTask::RunNamed(u"named-test", [secondRan] { secondRan->Set(); });
  EXPECT_TRUE(firstInterrupted->WaitOne(Bound));
  EXPECT_TRUE(secondRan->WaitOne(Bound));
  auto second = AsyncTask::NamedTask(Value(u"named-test"));
  EXPECT_NE(second, first);
  EXPECT_NE(second, nullptr);
  // The registry can be read as a whole: the key holds the second task only.
  const auto named = AsyncTask::NamedTasks();
  const auto entry = named.find(Value(u"named-test"));
  ASSERT_NE(entry, named.end());
  EXPECT_EQ(entry->second, second);
  EXPECT_EQ(named.count(Value(u"never-registered")), 0u);

  EXPECT_THROW(AsyncTask::RunNamed(u"named-test", std::function<void()>()), ArgumentNullException);
  EXPECT_THROW(AsyncTask::SetDefaultTaskTimeout(-2), ArgumentOutOfRangeException);
  EXPECT_EQ(AsyncTask::DefaultTaskTimeout(), 10000);
}
