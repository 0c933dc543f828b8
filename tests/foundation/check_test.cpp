/*
 * Tests the contract checks: a failed check raises its family's error or, once the process-wide
 * assertion mode is on, sends a text to the assertion channel and returns. A macro turns each
 * family into a small type, so the typed tests run the same bodies against all four. The fixture
 * installs a recording handler before a test and afterwards restores the handler and the raising
 * mode, since both are shared by the process. Further tests pin which catch clauses see which
 * errors, which macros stay active at each build level, and how the channel copes with handlers
 * that throw or are swapped during reports.
 */
#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/foundation/check.h>
#include <calvaron/foundation/exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "check_levels.h"

namespace Calvaron::Framework {
namespace {

// Checked while compiling, so a constructor that becomes public by accident breaks the build. The
// base contract error can be made neither from nothing nor from a text alone, which leaves its
// derived errors as the ones to throw.
static_assert(!std::is_default_constructible_v<Check>);
static_assert(!std::is_constructible_v<DesignByContractException>);
static_assert(!std::is_constructible_v<DesignByContractException, std::u16string>);
static_assert(std::is_constructible_v<PreconditionException, std::u16string, std::exception_ptr>);
static_assert(!std::is_constructible_v<ImpossibleException, std::u16string>);
static_assert(!std::is_constructible_v<ComponentModel::UserCancelException, std::u16string>);

// Records what reaches the assertion channel and restores the process-wide state.
class CheckFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this fixture, so it must be gone before the fixture is. It copies the
    // text into an owned string, because the view need not stay valid after the call.
    previous_ = AssertionChannel::SetHandler(
        [this](std::u16string_view text) { reports_.emplace_back(text); });
  }
  void TearDown() override {
    // Runs even when an ASSERT ended the test body early, so a test that switches to reporting
    // mode cannot leave later tests without their exceptions.
    Check::SetUseAssertions(false);
    AssertionChannel::SetHandler(std::move(previous_));
  }

  // Reported texts in order of arrival. Nothing guards the vector, so tests with this fixture
  // report from one thread.
  std::vector<std::u16string> reports_;

 private:
  AssertionChannel::Handler previous_;
};

// One family of checks: its three forms, its deprecated forms, its error and texts.
#define CALVARON_CHECK_FAMILY(Family, Fn, ErrorType, Prefix, Default)                  \
  struct Family {                                                                      \
    using Error = ErrorType;                                                           \
    static constexpr std::u16string_view kPrefix = Prefix;                             \
    static constexpr std::u16string_view kDefault = Default;                           \
    static void One(bool c) { Check::Fn(c); }                                          \
    static void Two(bool c, std::u16string_view m) { Check::Fn(c, m); }                \
    static void Three(bool c, std::u16string_view m, std::exception_ptr e) {           \
      Check::Fn(c, m, std::move(e));                                                   \
    }                                                                                  \
    _Pragma("GCC diagnostic push")                                                     \
    _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")                    \
    static void TraceOne(bool c) { Check::Trace##Fn(c); }                              \
    static void TraceTwo(bool c, std::u16string_view m) { Check::Trace##Fn(c, m); }    \
    _Pragma("GCC diagnostic pop")                                                      \
  }

// The prefix goes before a caller's message, while the default text stands alone when there is
// none: Two(false, u"M") reports "Precondition failed: M" and One(false) reports "Precondition
// failed."
CALVARON_CHECK_FAMILY(RequireFamily, Require, PreconditionException, u"Precondition failed: ",
                      u"Precondition failed.");
CALVARON_CHECK_FAMILY(EnsureFamily, Ensure, PostconditionException, u"Postcondition failed: ",
                      u"Postcondition failed.");
CALVARON_CHECK_FAMILY(InvariantFamily, Invariant, InvariantException, u"Invariant failed: ",
                      u"Invariant failed.");
CALVARON_CHECK_FAMILY(AssertFamily, Assert, AssertionException, u"Assertion failed: ",
                      u"Assertion failed.");

// Only adds the type parameter to the fixture. Typed tests have to write this->reports_, because
// their base class depends on that parameter and a plain name would not be looked up in it.
template <typename Family>
class CheckFamily : public CheckFixture {};
using Families = ::testing::Types<RequireFamily, EnsureFamily, InvariantFamily, AssertFamily>;
TYPED_TEST_SUITE(CheckFamily, Families);

// Runs the call and returns a copy of the error, so that its message and inner error can be
// compared outside the catch block. An error of another type passes through and fails the test as
// an unexpected exception. Error must be copyable and default-constructible: ADD_FAILURE does not
// leave the function, so a value is still needed when nothing was raised.
template <typename Error, typename Call>
Error Caught(Call&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "the check did not raise its family's error";
  return Error();
}

TYPED_TEST(CheckFamily, PassingChecksDoNothing) {
  // Both modes are tried, since a check that passes must stay silent whether a failure would raise
  // or report.
  for (bool useAssertions : {false, true}) {
    Check::SetUseAssertions(useAssertions);
    TypeParam::One(true);
    TypeParam::Two(true, u"m");
    TypeParam::Three(true, u"m", std::make_exception_ptr(std::runtime_error("e")));
    TypeParam::TraceOne(true);
    TypeParam::TraceTwo(true, u"m");
  }
  EXPECT_TRUE(this->reports_.empty());
}

TYPED_TEST(CheckFamily, FailureRaisesWithExactMessageAndInnerError) {
  using Error = typename TypeParam::Error;
  auto inner = std::make_exception_ptr(std::runtime_error("cause"));

  Error one = Caught<Error>([] { TypeParam::One(false); });
  EXPECT_EQ(one.Message(), TypeParam::kDefault);
  EXPECT_FALSE(one.InnerException());
  // An error created without arguments carries the same text as a failed check without a message.
  EXPECT_EQ(Error().Message(), TypeParam::kDefault);

  Error two = Caught<Error>([] { TypeParam::Two(false, u"count must be positive"); });
  EXPECT_EQ(two.Message(), u"count must be positive");
  EXPECT_FALSE(two.InnerException());

  // An empty message still counts as a message: it is kept as it is and not replaced by the
  // default text.
  Error empty = Caught<Error>([] { TypeParam::Two(false, u""); });
  EXPECT_EQ(empty.Message(), u"");

  Error three = Caught<Error>([&] { TypeParam::Three(false, u"M", inner); });
  EXPECT_EQ(three.Message(), u"M");
  // Two exception_ptr values are equal only if they refer to the same exception object, so this
  // shows that the cause is handed on and not rebuilt.
  EXPECT_EQ(three.InnerException(), inner);
  EXPECT_TRUE(this->reports_.empty());
}

TYPED_TEST(CheckFamily, ReportingModeReportsPrefixedTextAndReturns) {
  Check::SetUseAssertions(true);
  EXPECT_NO_THROW(TypeParam::One(false));
  EXPECT_NO_THROW(TypeParam::Two(false, u"M"));
  // A report consists of text alone, so the inner error does not appear in the expected list
  // below.
  EXPECT_NO_THROW(
      TypeParam::Three(false, u"N", std::make_exception_ptr(std::runtime_error("dropped"))));
  const std::u16string prefix(TypeParam::kPrefix);
  // Comparing the whole vector checks the order as well, and that each failed check reported
  // exactly once.
  EXPECT_EQ(this->reports_, (std::vector<std::u16string>{std::u16string(TypeParam::kDefault),
                                                          prefix + u"M", prefix + u"N"}));
}

TYPED_TEST(CheckFamily, DeprecatedFormsReportEvenWhileRaisingIsOn) {
  // In reporting mode the calls below would return anyway and prove nothing, so the test stops
  // here if raising is not on.
  ASSERT_FALSE(Check::UseAssertions());
  EXPECT_NO_THROW(TypeParam::TraceOne(false));
  EXPECT_NO_THROW(TypeParam::TraceTwo(false, u"M"));
  EXPECT_EQ(this->reports_, (std::vector<std::u16string>{std::u16string(TypeParam::kDefault),
                                                          std::u16string(TypeParam::kPrefix) +
                                                              u"M"}));
}

TEST(Check, ErrorHierarchyCatchRelations) {
  // Gives true only if the callable's error is caught as a contract error. The empty second
  // handler swallows other errors, so the result is false for those and also when nothing is
  // thrown.
  auto caughtAsContract = [](auto raise) {
    try {
      raise();
    } catch (const DesignByContractException&) {
      return true;
    } catch (...) {
    }
    return false;
  };
  EXPECT_TRUE(caughtAsContract([] { throw PreconditionException(); }));
  EXPECT_TRUE(caughtAsContract([] { throw PostconditionException(); }));
  EXPECT_TRUE(caughtAsContract([] { throw InvariantException(); }));
  EXPECT_TRUE(caughtAsContract([] { throw AssertionException(); }));
  EXPECT_FALSE(caughtAsContract([] { throw ImpossibleException(); }));

  static_assert(std::is_base_of_v<ApplicationException, DesignByContractException>);
  static_assert(std::is_base_of_v<Exception, ImpossibleException>);
  static_assert(!std::is_base_of_v<ApplicationException, ImpossibleException>);
  static_assert(std::is_base_of_v<ApplicationException, ComponentModel::UserCancelException>);
  bool escapedApplicationHandler = false;
  try {
    // The inner handler must not match, because ImpossibleException derives from Exception but not
    // from ApplicationException. Only the outer handler sets the flag, so code that catches
    // application errors broadly still lets this one through.
    try {
      throw ImpossibleException();
    } catch (const ApplicationException&) {
    }
  } catch (const Exception&) {
    escapedApplicationHandler = true;
  }
  EXPECT_TRUE(escapedApplicationHandler);
  EXPECT_EQ(ImpossibleException().Message(), Exception().Message());
  EXPECT_FALSE(ComponentModel::UserCancelException().Message().empty());
}

TEST(Check, MacrosFollowTheBuildSwitchLevels) {
  using namespace CheckLevels;
  // One build level: the probe compiled at that level and the set of check kinds, as bit flags,
  // that should remain active there.
  struct Row {
    const char* level;
    Probe (*probe)();
    unsigned active;
  };
  // The levels are cumulative. DBC_CHECK_POSTCONDITION keeps kRequire and kEnsure, for example,
  // and leaves out kInvariant and kAssert.
  const Row rows[] = {
      {"none", &NoSwitchLevel, 0},
      {"DBC_CHECK_PRECONDITION", &PreconditionLevel, kRequire},
      {"DBC_CHECK_POSTCONDITION", &PostconditionLevel, kRequire | kEnsure},
      {"DBC_CHECK_INVARIANT", &InvariantLevel, kRequire | kEnsure | kInvariant},
      {"DBC_CHECK_ALL", &AllLevel, kRequire | kEnsure | kInvariant | kAssert},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    const Probe probe = row.probe();
    EXPECT_EQ(probe.evaluated, row.active) << "argument expressions of vanished checks ran";
    EXPECT_EQ(probe.raised, row.active);
    EXPECT_EQ(probe.traced, row.active);
  }
}

TEST(AssertionChannel, DefaultWritesToStandardErrorAndHandlersNeverRaise) {
  ::testing::internal::CaptureStderr();
  // The channel reports when the condition is false. The text is converted to UTF-8 and ends with
  // a line break; the call with true adds nothing.
  AssertionChannel::Report(false, u"Gr\u00fc\u00dfe failed");
  AssertionChannel::Report(true, u"not reported");
  // The literal is split after \x9f because a hex escape takes every hex digit that follows, and
  // the e of "e failed" would be read as one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gr\xc3\xbc\xc3\x9f" "e failed\n");

  auto previous = AssertionChannel::SetHandler(
      [](std::u16string_view) { throw std::runtime_error("handler failed"); });
  EXPECT_FALSE(previous) << "the default handler is reported as empty";
  EXPECT_NO_THROW(AssertionChannel::Report(false, u"x"));
  Check::SetUseAssertions(true);
  // In reporting mode this goes through the throwing handler, and the check must still return
  // normally.
  EXPECT_NO_THROW(Check::Require(false, u"x"));
  Check::SetUseAssertions(false);

  std::u16string seen;
  AssertionChannel::SetHandler([&seen](std::u16string_view text) { seen = text; });
  // A null handler brings back the default and returns the one just replaced. Calling that
  // directly proves which handler came back, and removing it keeps the channel from holding a
  // reference to the local string.
  auto replaced = AssertionChannel::SetHandler(nullptr);
  ASSERT_TRUE(replaced);
  replaced(u"direct");
  EXPECT_EQ(seen, u"direct");
}

// Run under ThreadSanitizer: swapping the handler while other threads report is free of
// data races, and each report reaches exactly one handler.
TEST(AssertionChannel, HandlerSwapIsAtomic) {
  std::atomic<int> delivered{0};
  auto previous = AssertionChannel::SetHandler([&delivered](std::u16string_view) { ++delivered; });
  std::thread reporter([] {
    for (int i = 0; i < 2000; ++i) AssertionChannel::Report(false, u"r");
  });
  for (int i = 0; i < 200; ++i) {
    // Every replacement adds to the same counter, so the total does not depend on which handler
    // gets a report. A lost or doubled delivery would move it away from 2000.
    AssertionChannel::SetHandler([&delivered](std::u16string_view) { ++delivered; });
  }
  // The join has to come before the old handler is restored. Otherwise late reports would go to
  // that handler and be absent from the count.
  reporter.join();
  AssertionChannel::SetHandler(std::move(previous));
  EXPECT_EQ(delivered.load(), 2000);
}

}  // namespace
}  // namespace Calvaron::Framework

namespace CheckLevels {
// This translation unit is built without any contract switch.
Probe NoSwitchLevel() { return RunLevelProbe(); }
}  // namespace CheckLevels
