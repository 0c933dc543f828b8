/// @file
/// Design-by-contract checks: `Check::Require`, `Ensure`, `Invariant` and `Assert`.
///
/// Each family has three forms: (condition), (condition, message) and (condition,
/// message, inner error). A failed check raises its family's error
/// (`PreconditionException`, `PostconditionException`, `InvariantException`,
/// `AssertionException`, all derived from `DesignByContractException`) with the message
/// unchanged, or the family's default text in the one-argument form. While
/// `Check::UseAssertions()` is on, a failed check instead hands the family's prefix
/// followed by the message (or the default text) to the diagnostic assertion channel
/// (assertionchannel.h) and returns; the inner error is then ignored.
///
/// The `Check` functions always work. Checks that should exist only in some builds of
/// the calling code are written with the macros below, which follow the build switches
/// of the code that uses them (define them for the whole translation unit, on the
/// compiler's command line):
///
/// | Macro                   | present when built with any of                         |
/// |-------------------------|--------------------------------------------------------|
/// | `CALVARON_REQUIRE`      | `DBC_CHECK_PRECONDITION`, `DBC_CHECK_POSTCONDITION`,   |
/// |                         | `DBC_CHECK_INVARIANT`, `DBC_CHECK_ALL`                 |
/// | `CALVARON_ENSURE`       | `DBC_CHECK_POSTCONDITION`, `DBC_CHECK_INVARIANT`,      |
/// |                         | `DBC_CHECK_ALL`                                        |
/// | `CALVARON_INVARIANT`    | `DBC_CHECK_INVARIANT`, `DBC_CHECK_ALL`                 |
/// | `CALVARON_ASSERT`       | `DBC_CHECK_ALL`                                        |
///
/// Without a switch of its family a macro expands to nothing: its arguments are not
/// evaluated. The deprecated `CALVARON_TRACE_...` macros follow the same switches. The
/// library itself is built with none of the switches and performs no such check.
///
/// @code
/// int Account::Withdraw(int amount) {
///   CALVARON_REQUIRE(amount > 0, u"amount must be positive");
///   balance_ -= amount;
///   CALVARON_ENSURE(balance_ >= 0, u"balance must not go negative");
///   return balance_;
/// }
/// @endcode
#pragma once

#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/foundation/exceptions.h>
#include <calvaron/platform/export.h>

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace Calvaron::Framework {

namespace Detail {

/// The four check families.
enum class ContractFamily { Precondition, Postcondition, Invariant, Assertion };

/// The failure path shared by every check: raises the family's error, or reports to the
/// assertion channel while `Check::UseAssertions()` is on. Kept out of line so that a
/// passing check costs one test.
CALVARON_API void ContractFailed(ContractFamily family, std::optional<std::u16string_view> message,
                                 std::exception_ptr inner);

/// The failure path of the deprecated trace forms: always reports, never raises.
CALVARON_API void ContractTraced(ContractFamily family,
                                 std::optional<std::u16string_view> message) noexcept;

}  // namespace Detail

/// Design-by-contract checks. Static only.
///
/// Thread safety: every function may be called from any thread. `UseAssertions` is one
/// process-wide atomic flag, read afresh by each failing check; a change made on one
/// thread reaches checks on other threads without any ordering guarantee beyond that.
class CALVARON_API Check final {
 public:
  Check() = delete;

  /// Whether a failed check reports to the assertion channel (true) or raises (false,
  /// the initial value).
  static bool UseAssertions() noexcept;
  /// Sets `UseAssertions` for the whole process.
  static void SetUseAssertions(bool value) noexcept;

  /// Precondition. Raises `PreconditionException` with the precondition default text
  /// when `condition` is false (or reports that text; see `UseAssertions`).
  static void Require(bool condition) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Precondition, std::nullopt, nullptr);
  }
  /// Precondition. Raises `PreconditionException` whose message is exactly `message`.
  static void Require(bool condition, std::u16string_view message) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Precondition, message, nullptr);
  }
  /// Precondition. As above, with `inner` as the error's inner error (ignored while
  /// reporting).
  static void Require(bool condition, std::u16string_view message, std::exception_ptr inner) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Precondition, message, std::move(inner));
  }

  /// Postcondition; raises `PostconditionException`. Otherwise as `Require`.
  static void Ensure(bool condition) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Postcondition, std::nullopt, nullptr);
  }
  /// Postcondition with a message; raises `PostconditionException`.
  static void Ensure(bool condition, std::u16string_view message) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Postcondition, message, nullptr);
  }
  /// Postcondition with a message and an inner error; raises `PostconditionException`.
  static void Ensure(bool condition, std::u16string_view message, std::exception_ptr inner) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Postcondition, message, std::move(inner));
  }

  /// Class invariant; raises `InvariantException`. Otherwise as `Require`.
  static void Invariant(bool condition) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Invariant, std::nullopt, nullptr);
  }
  /// Class invariant with a message; raises `InvariantException`.
  static void Invariant(bool condition, std::u16string_view message) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Invariant, message, nullptr);
  }
  /// Class invariant with a message and an inner error; raises `InvariantException`.
  static void Invariant(bool condition, std::u16string_view message, std::exception_ptr inner) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Invariant, message, std::move(inner));
  }

  /// General assertion; raises `AssertionException`. Otherwise as `Require`.
  static void Assert(bool condition) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Assertion, std::nullopt, nullptr);
  }
  /// General assertion with a message; raises `AssertionException`.
  static void Assert(bool condition, std::u16string_view message) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Assertion, message, nullptr);
  }
  /// General assertion with a message and an inner error; raises `AssertionException`.
  static void Assert(bool condition, std::u16string_view message, std::exception_ptr inner) {
    if (!condition) [[unlikely]]
      Detail::ContractFailed(Detail::ContractFamily::Assertion, message, std::move(inner));
  }

  /// Reports a failed precondition to the assertion channel whatever `UseAssertions`
  /// says; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Require")]]
  static void TraceRequire(bool condition) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Precondition, std::nullopt);
  }
  /// Reports the precondition prefix followed by `message`; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Require")]]
  static void TraceRequire(bool condition, std::u16string_view message) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Precondition, message);
  }
  /// Reports a failed postcondition whatever `UseAssertions` says; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Ensure")]]
  static void TraceEnsure(bool condition) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Postcondition, std::nullopt);
  }
  /// Reports the postcondition prefix followed by `message`; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Ensure")]]
  static void TraceEnsure(bool condition, std::u16string_view message) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Postcondition, message);
  }
  /// Reports a failed invariant whatever `UseAssertions` says; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Invariant")]]
  static void TraceInvariant(bool condition) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Invariant, std::nullopt);
  }
  /// Reports the invariant prefix followed by `message`; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Invariant")]]
  static void TraceInvariant(bool condition, std::u16string_view message) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Invariant, message);
  }
  /// Reports a failed assertion whatever `UseAssertions` says; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Assert")]]
  static void TraceAssert(bool condition) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Assertion, std::nullopt);
  }
  /// Reports the assertion prefix followed by `message`; never raises.
  [[deprecated("Set Check.UseAssertions = true and then call Check.Assert")]]
  static void TraceAssert(bool condition, std::u16string_view message) noexcept {
    if (!condition) Detail::ContractTraced(Detail::ContractFamily::Assertion, message);
  }
};

}  // namespace Calvaron::Framework

// Build-switch forms. Each level includes the ones below it:
// DBC_CHECK_PRECONDITION < DBC_CHECK_POSTCONDITION < DBC_CHECK_INVARIANT < DBC_CHECK_ALL.
// A vanished check is `static_cast<void>(0)`, so it still needs its semicolon and may
// stand wherever a `void` expression may.

#if defined(DBC_CHECK_PRECONDITION) || defined(DBC_CHECK_POSTCONDITION) || \
    defined(DBC_CHECK_INVARIANT) || defined(DBC_CHECK_ALL)
/// `Check::Require(...)` in code built with any contract switch; otherwise nothing.
#define CALVARON_REQUIRE(...) ::Calvaron::Framework::Check::Require(__VA_ARGS__)
/// Deprecated `Check::TraceRequire(...)` under the same switches as `CALVARON_REQUIRE`.
#define CALVARON_TRACE_REQUIRE(...) ::Calvaron::Framework::Check::TraceRequire(__VA_ARGS__)
#else
#define CALVARON_REQUIRE(...) static_cast<void>(0)
#define CALVARON_TRACE_REQUIRE(...) static_cast<void>(0)
#endif

#if defined(DBC_CHECK_POSTCONDITION) || defined(DBC_CHECK_INVARIANT) || defined(DBC_CHECK_ALL)
/// `Check::Ensure(...)` in code built with `DBC_CHECK_POSTCONDITION` or a higher level.
#define CALVARON_ENSURE(...) ::Calvaron::Framework::Check::Ensure(__VA_ARGS__)
/// Deprecated `Check::TraceEnsure(...)` under the same switches as `CALVARON_ENSURE`.
#define CALVARON_TRACE_ENSURE(...) ::Calvaron::Framework::Check::TraceEnsure(__VA_ARGS__)
#else
#define CALVARON_ENSURE(...) static_cast<void>(0)
#define CALVARON_TRACE_ENSURE(...) static_cast<void>(0)
#endif

#if defined(DBC_CHECK_INVARIANT) || defined(DBC_CHECK_ALL)
/// `Check::Invariant(...)` in code built with `DBC_CHECK_INVARIANT` or `DBC_CHECK_ALL`.
#define CALVARON_INVARIANT(...) ::Calvaron::Framework::Check::Invariant(__VA_ARGS__)
/// Deprecated `Check::TraceInvariant(...)` under the same switches as `CALVARON_INVARIANT`.
#define CALVARON_TRACE_INVARIANT(...) ::Calvaron::Framework::Check::TraceInvariant(__VA_ARGS__)
#else
#define CALVARON_INVARIANT(...) static_cast<void>(0)
#define CALVARON_TRACE_INVARIANT(...) static_cast<void>(0)
#endif

#if defined(DBC_CHECK_ALL)
/// `Check::Assert(...)` in code built with `DBC_CHECK_ALL`.
#define CALVARON_ASSERT(...) ::Calvaron::Framework::Check::Assert(__VA_ARGS__)
/// Deprecated `Check::TraceAssert(...)` under the same switch as `CALVARON_ASSERT`.
#define CALVARON_TRACE_ASSERT(...) ::Calvaron::Framework::Check::TraceAssert(__VA_ARGS__)
#else
#define CALVARON_ASSERT(...) static_cast<void>(0)
#define CALVARON_TRACE_ASSERT(...) static_cast<void>(0)
#endif
