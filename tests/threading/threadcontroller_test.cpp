#include <calvaron/threading/threadcontroller.h>

#include <calvaron/platform/delegate.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::Threading;

namespace {

// Upper limit in milliseconds for the waits, so an event that never comes fails the test instead
// of hanging it.
constexpr int Bound = 5000;

}  // namespace

TEST(ThreadController, RunsOnceWithStateAndRaisesFinished) {
  std::atomic<int> seen{0};
  auto finished = std::make_shared<ManualResetEvent>();
  ThreadController controller([&seen](ThreadController&, const Value& state) {
    seen = state.As<int>();
  }, Value(7));
  controller.Finished += Delegate<EventArgs>([finished, &controller](Object* sender, EventArgs&) {
    if (sender == &controller) finished->Set();
  });
  EXPECT_FALSE(controller.Started());
  EXPECT_EQ(controller.Thread(), nullptr);
  controller.CreateThread();
  ASSERT_NE(controller.Thread(), nullptr);
  // The thread exists but does not run between CreateThread and Start, which leaves time to set it
  // up.
  controller.Thread()->SetName(u"controlled");
  EXPECT_THROW(controller.CreateThread(), InvalidOperationException);
  controller.Start();
  EXPECT_TRUE(controller.Started());
  EXPECT_THROW(controller.Start(), InvalidOperationException);
  // Finished is raised after the function has returned, so once this wait succeeds the value 7 has
  // been stored.
  ASSERT_TRUE(finished->WaitOne(Bound));
  EXPECT_EQ(seen.load(), 7);
  EXPECT_THROW(ThreadController(nullptr), ArgumentNullException);
}

TEST(ThreadController, ErrorsGoToThreadExceptionAndFinishedStillFollows) {
  for (bool withHandler : {true, false}) {
    auto finished = std::make_shared<ManualResetEvent>();
    std::atomic<bool> handled{false};
    ThreadController controller([](ThreadController&, const Value&) {
      throw FormatException(u"broken");
    });
    if (withHandler) {
      controller.ThreadException += ControllerExceptionHandler(
          [&handled](Object*, ControllerExceptionEventArgs& e) {
            try {
              std::rethrow_exception(e.Exception());
            } catch (const FormatException&) {
              handled = true;
            }
          });
    }
    controller.Finished += Delegate<EventArgs>([finished](Object*, EventArgs&) { finished->Set(); });
    controller.Start();
    ASSERT_TRUE(finished->WaitOne(Bound));
    EXPECT_EQ(handled.load(), withHandler);
  }
}

TEST(ThreadController, StopBeforeStartIsSeenByTheFunction) {
  std::atomic<int> stopRequests{0};
  std::atomic<bool> sawStopping{false};
  auto finished = std::make_shared<ManualResetEvent>();
  ThreadController controller([&sawStopping](ThreadController& self, const Value&) {
    sawStopping = self.Stopping();
  });
  controller.StopRequested += Delegate<EventArgs>([&stopRequests](Object*, EventArgs&) { ++stopRequests; });
  controller.Finished += Delegate<EventArgs>([finished](Object*, EventArgs&) { finished->Set(); });
  // The stop request is kept: Start still runs the function, which has to look at Stopping itself.
  controller.Stop();
  EXPECT_TRUE(controller.Stopping());
  EXPECT_EQ(stopRequests.load(), 1);  // raised at once, on this thread
  controller.Start();
  ASSERT_TRUE(finished->WaitOne(Bound));
  EXPECT_TRUE(sawStopping.load());
}

// Destroying the controller interrupts a function waiting in the library and waits for
// the thread, so nothing runs on it afterwards.
TEST(ThreadController, DestructionInterruptsAndWaits) {
  auto started = std::make_shared<ManualResetEvent>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    ThreadController controller([started, ended](ThreadController&, const Value&) {
      started->Set();
      try {
        ThisThread::Sleep(Bound);
      } catch (const ThreadInterruptedException&) {
      }
      *ended = true;
    });
    controller.Start();
    ASSERT_TRUE(started->WaitOne(Bound));
  }
  // No wait is needed before this read, because the destructor has already waited for the thread.
  EXPECT_TRUE(ended->load());
}

TEST(ThreadController, MayBeDestroyedByItsOwnFunction) {
  auto done = std::make_shared<ManualResetEvent>();
  auto finishedRaised = std::make_shared<std::atomic<bool>>(false);
  auto* controller = new ThreadController([done](ThreadController& self, const Value&) {
    // The destructor runs on the controller's own thread here, so it cannot wait for that thread
    // to end. The captured event is used after the delete, so the running function has to outlive
    // the controller.
    delete &self;
    done->Set();
  });
  controller->Finished += Delegate<EventArgs>([finishedRaised](Object*, EventArgs&) { *finishedRaised = true; });
  controller->Start();
  ASSERT_TRUE(done->WaitOne(Bound));
  EXPECT_FALSE(finishedRaised->load());
}
