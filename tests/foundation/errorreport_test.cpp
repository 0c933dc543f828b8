/*
 * Tests that an error its caller means to swallow can be reported without changing the flow of
 * control, whether it is passed directly, as an exception_ptr or as a null pointer. The debug
 * macro is compared with a helper built with NDEBUG, where its argument must not be evaluated. On
 * Linux a forked child plays the debugged program and the test process its tracer.
 */
#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <stdexcept>

#if defined(__linux__)
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace Calvaron::Framework {

// Defined in errorreport_ndebug_test.cpp, which is built with NDEBUG.
int DebugReportArgumentsEvaluatedWithNdebug();

namespace {

TEST(ErrorReport, EveryFormReturnsNormally) {
  const InvalidOperationException error(u"swallowed");
  const std::exception_ptr held = std::make_exception_ptr(std::runtime_error("held"));
  EXPECT_TRUE(ErrorReport::Handle(error));
  EXPECT_TRUE(ErrorReport::Handle(held));
  EXPECT_TRUE(ErrorReport::Handle(std::exception_ptr()));
  ErrorReport::Report(error);
  ErrorReport::Report(held);
  ErrorReport::Report(std::exception_ptr());
  ErrorReport::Report(error, u"while reading the preview");
  if (ErrorReport::IsDebuggerAttached()) GTEST_SKIP() << "would stop in the debugger";
  ErrorReport::ReportAndBreak(error);
  ErrorReport::ReportAndBreak(held);
}

TEST(ErrorReport, DebugFormFollowsNdebugOfTheCallingCode) {
  int evaluated = 0;
  // Counts how often the macro evaluates its argument. With NDEBUG the macro leaves this lambda
  // unused, hence the attribute.
  [[maybe_unused]] auto error = [&evaluated]() -> const std::exception& {
    static const std::runtime_error e("e");
    ++evaluated;
    return e;
  };
  CALVARON_DEBUG_REPORT(error(), u"text");
#if defined(NDEBUG)
  EXPECT_EQ(evaluated, 0);
#else
  EXPECT_EQ(evaluated, 1);
#endif
  EXPECT_EQ(DebugReportArgumentsEvaluatedWithNdebug(), 0);
}

#if defined(__linux__)
// A traced child stops with SIGTRAP in ReportAndBreak and carries on when the tracer lets
// it; the same call in an untraced process (this one) simply returns.
TEST(ErrorReport, ReportAndBreakStopsOnlyUnderATracer) {
  if (ErrorReport::IsDebuggerAttached()) GTEST_SKIP() << "already traced";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Exit code 77 makes the parent skip the test, and 2 means the tracer went unnoticed. _exit
    // keeps the child from running the exit handlers it inherited from the test process.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    if (!ErrorReport::IsDebuggerAttached()) _exit(2);
    ErrorReport::ReportAndBreak(std::runtime_error("stop here"));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "ptrace is not permitted";
  ASSERT_TRUE(WIFSTOPPED(status)) << "the traced child did not stop";
  EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
  // Continues the child without passing SIGTRAP on, which would end it by default. It then reaches
  // _exit(0).
  ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace Calvaron::Framework
