// Probes of the build-switch forms of the contract checks.
//
// Each check_level_*_test.cpp file is compiled with a different DBC_CHECK_* switch (see
// CMakeLists.txt) and exports one probe built from RunLevelProbe below. The probe runs
// every macro form with a false condition whose argument expressions record that they
// were evaluated, so a vanished check shows up as "not evaluated, nothing raised".
#pragma once

#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/foundation/check.h>

#include <string>
#include <string_view>
#include <utility>

namespace CheckLevels {

enum Family : unsigned { kRequire = 1, kEnsure = 2, kInvariant = 4, kAssert = 8 };

struct Probe {
  unsigned evaluated = 0;  // families whose arguments were evaluated
  unsigned raised = 0;     // families that raised their own error type
  unsigned traced = 0;     // families whose deprecated form reached the channel
};

Probe NoSwitchLevel();
Probe PreconditionLevel();
Probe PostconditionLevel();
Probe InvariantLevel();
Probe AllLevel();

namespace {

// Internal linkage: every translation unit gets its own copy, expanded under its own
// switches.
[[maybe_unused]] Probe RunLevelProbe() {
  using namespace Calvaron::Framework;
  Probe probe;
  [[maybe_unused]] auto evaluate = [&probe](unsigned family) {
    probe.evaluated |= family;
    return false;
  };
  const bool useAssertions = Check::UseAssertions();
  Check::SetUseAssertions(false);
  try {
    CALVARON_REQUIRE(evaluate(kRequire), u"require");
  } catch (const PreconditionException&) {
    probe.raised |= kRequire;
  }
  try {
    CALVARON_ENSURE(evaluate(kEnsure), u"ensure");
  } catch (const PostconditionException&) {
    probe.raised |= kEnsure;
  }
  try {
    CALVARON_INVARIANT(evaluate(kInvariant));
  } catch (const InvariantException&) {
    probe.raised |= kInvariant;
  }
  try {
    CALVARON_ASSERT(evaluate(kAssert), u"assert", nullptr);
  } catch (const AssertionException&) {
    probe.raised |= kAssert;
  }

  unsigned current = 0;
  auto previous = AssertionChannel::SetHandler(
      [&probe, &current](std::u16string_view) { probe.traced |= current; });
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  current = kRequire;
  CALVARON_TRACE_REQUIRE(false, u"require");
  current = kEnsure;
  CALVARON_TRACE_ENSURE(false);
  current = kInvariant;
  CALVARON_TRACE_INVARIANT(false, u"invariant");
  current = kAssert;
  CALVARON_TRACE_ASSERT(false);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  AssertionChannel::SetHandler(std::move(previous));
  Check::SetUseAssertions(useAssertions);
  return probe;
}

}  // namespace

}  // namespace CheckLevels
