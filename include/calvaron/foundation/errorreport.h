/// @file
/// `ErrorReport`: the hook through which every error that library code swallows passes.
///
/// Some operations of the library catch an error, give up and return a neutral result
/// (an absent object, false). Before dropping the error they call `ErrorReport::Report`.
/// `Report` does nothing with it; it exists so that there is one place to watch: a
/// breakpoint on `Calvaron::Framework::ErrorReport::Report` stops at every swallowed
/// error. Client code that swallows errors can call it too. `ReportAndBreak` also stops
/// in an attached debugger.
///
/// The error is taken either as the caught object (`const std::exception&`) or as an
/// `std::exception_ptr`, which serves inside `catch (...)` for errors of any type:
///
/// @code
/// try {
///   LoadPreview(path);
/// } catch (...) {
///   ErrorReport::Report(std::current_exception());
///   return nullptr;
/// }
/// @endcode
///
/// Nothing here raises, and everything may be called from any thread; the class keeps
/// no state.
#pragma once

#include <calvaron/platform/export.h>

#include <exception>
#include <string_view>

namespace Calvaron::Framework {

/// The swallowed-error hook. Static only, stateless, thread-safe, never raises.
class CALVARON_API ErrorReport final {
 public:
  ErrorReport() = delete;

  /// Returns true and does nothing else; for `catch` filters that decide whether to
  /// handle an error (`if (ErrorReport::Handle(e)) return fallback;`).
  static bool Handle(const std::exception& error) noexcept;
  /// As above, for an error held as `std::exception_ptr` (may be null).
  static bool Handle(const std::exception_ptr& error) noexcept;

  /// The call library code makes for every error it swallows. Has no effect.
  static void Report(const std::exception& error) noexcept;
  /// The second one-argument form, for an error held as `std::exception_ptr` (may be
  /// null), typically `std::current_exception()` inside `catch (...)`. Has no effect.
  static void Report(const std::exception_ptr& error) noexcept;
  /// The form with a text behind `CALVARON_DEBUG_REPORT`; has no effect. Calls written
  /// through the macro vanish from calling code built with `NDEBUG`.
  static void Report(const std::exception& error, std::u16string_view text) noexcept;

  /// Calls `Report`, then, when a debugger is attached to the process, stops in it
  /// (SIGTRAP on Linux). Without a debugger it is the same as `Report`.
  static void ReportAndBreak(const std::exception& error) noexcept;
  /// As above, for an error held as `std::exception_ptr`.
  static void ReportAndBreak(const std::exception_ptr& error) noexcept;

  /// Whether a debugger (any tracer) is attached to the process. On Linux this reads
  /// `TracerPid` in /proc/self/status; on platforms without a way to tell it is false.
  static bool IsDebuggerAttached() noexcept;
};

}  // namespace Calvaron::Framework

#if !defined(NDEBUG)
/// `ErrorReport::Report(error, text)` in calling code built without `NDEBUG` (the debug
/// switch); otherwise nothing, arguments unevaluated.
#define CALVARON_DEBUG_REPORT(error, text) \
  ::Calvaron::Framework::ErrorReport::Report((error), (text))
#else
#define CALVARON_DEBUG_REPORT(error, text) static_cast<void>(0)
#endif
