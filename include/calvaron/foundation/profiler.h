/// @file
/// Debug diagnostics for calling code: `Profiler` (a per-thread section stopwatch and
/// caller names) and `PerformanceTimer` (named, disposable timers).
///
/// They are meant for calling code built with the debug switch, the absence of
/// `NDEBUG`: write them through the macros below, which vanish (arguments unevaluated)
/// from code built with `NDEBUG`. The functions behind the macros always work.
///
/// @code
/// void Importer::Run() {
///   CALVARON_PROFILER_BEGIN_SECTION(u"import");
///   ...
///   CALVARON_PROFILER_END_SECTION();
///   CALVARON_LOG_DEBUG(CALVARON_CALLER_NAME());      // "Importer.Run" in a debug build
/// }
/// @endcode
///
/// Thread safety: the section name and stopwatch belong to the calling thread; timers
/// are used by one thread at a time, apart from `PerformanceTimer::Global()`, which is
/// safe from any thread.
#pragma once

#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/selector.h>
#include <calvaron/platform/timespan.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// A named timer that starts when it is made. Creating, disposing and `Log` have no
/// effect beyond the timer itself; `Elapsed()` tells the time since creation, frozen at
/// the first `Dispose()`.
class CALVARON_API PerformanceTimer : public IDisposable {
 public:
  /// The name of the process-wide timer `Global()`.
  static constexpr std::u16string_view GlobalName = u"Global";

  /// A running timer named `name`.
  explicit PerformanceTimer(std::u16string_view name);
  ~PerformanceTimer() override;
  PerformanceTimer(const PerformanceTimer&) = delete;
  PerformanceTimer& operator=(const PerformanceTimer&) = delete;

  /// The timer's name.
  const std::u16string& Name() const noexcept { return name_; }
  /// The time since the timer was made, or until it was first disposed.
  TimeSpan Elapsed() const noexcept;
  /// Whether the timer has been disposed.
  bool IsDisposed() const noexcept { return stopTicks_.load(std::memory_order_acquire) != 0; }
  /// Stops the timer; a second call does nothing. Never raises.
  void Dispose() override;
  /// A checkpoint named `name`; has no effect.
  void Log(std::u16string_view name) noexcept;

  /// The process-wide timer, made on first use, never destroyed.
  static PerformanceTimer& Global();
  /// Disposes `Global()`; `name` names the checkpoint and has no further effect.
  static void Stop(std::u16string_view name);

 private:
  std::u16string name_;
  std::int64_t startTicks_;
  std::atomic<std::int64_t> stopTicks_{0};
};

/// Per-thread section stopwatch, timers and caller names. Static only.
class CALVARON_API Profiler final {
 public:
  Profiler() = delete;

  /// A separator line for diagnostic output.
  static constexpr std::u16string_view Separator = u"-----------";
  /// Put before the name of a timer made by `CreateTimer`.
  static constexpr std::u16string_view TimerPrefix = u"Timer: ";
  /// Between the type and the operation in `CallerName`.
  static constexpr std::u16string_view CallerSeparator = u".";

  /// Stores `name` as the calling thread's section and starts (or restarts) its
  /// stopwatch from zero.
  static void BeginSection(std::u16string_view name);
  /// Stops the calling thread's stopwatch; the section name stays.
  static void EndSection() noexcept;
  /// The calling thread's section name (empty before the first section).
  static std::u16string SectionName();
  /// The time measured by the calling thread's stopwatch.
  static TimeSpan SectionElapsed() noexcept;
  /// Whether the calling thread's stopwatch runs.
  static bool IsSectionRunning() noexcept;

  /// No effect.
  static void Start() noexcept;
  /// No effect.
  static void Stop() noexcept;

  /// A new running timer named `TimerPrefix` followed by `name`.
  static std::shared_ptr<PerformanceTimer> CreateTimer(std::u16string_view name);

  /// The name of the type that declares the operation at `location`,
  /// `CallerSeparator`, and that operation's name ("Importer.Run"). Called as
  /// `CallerName()` it names the function that calls it; a helper that takes a
  /// defaulted `SourceLocation` and passes it on names its own caller. Without a type
  /// (a free function, or a compiler that gives unqualified names) it is the
  /// operation's name alone.
  static std::u16string CallerName(SourceLocation location = SourceLocation::current()) {
    return CallerNameOf(location.function_name());
  }
  /// `CallerName` for a function name as `std::source_location::function_name()` of
  /// g++ or clang spells it.
  static std::u16string CallerNameOf(std::string_view functionName);
};

}  // namespace Calvaron::Framework

#if !defined(NDEBUG)
/// `Profiler::BeginSection(name)` without `NDEBUG`; otherwise nothing.
#define CALVARON_PROFILER_BEGIN_SECTION(name) ::Calvaron::Framework::Profiler::BeginSection(name)
/// `Profiler::EndSection()` without `NDEBUG`; otherwise nothing.
#define CALVARON_PROFILER_END_SECTION() ::Calvaron::Framework::Profiler::EndSection()
/// `Profiler::Start()` / `Stop()` without `NDEBUG`; otherwise nothing.
#define CALVARON_PROFILER_START() ::Calvaron::Framework::Profiler::Start()
#define CALVARON_PROFILER_STOP() ::Calvaron::Framework::Profiler::Stop()
/// Declares a timer named `name` that is disposed at the end of the enclosing scope,
/// without `NDEBUG`; otherwise nothing.
#define CALVARON_PERFORMANCE_TIMER(name)                                                   \
  const auto CALVARON_PROFILER_CONCAT(calvaronPerformanceTimer, __LINE__) =                \
      ::Calvaron::Framework::Using(::Calvaron::Framework::Profiler::CreateTimer(name))
/// `PerformanceTimer::Stop(name)` without `NDEBUG`; otherwise nothing.
#define CALVARON_PERFORMANCE_TIMER_STOP(name) ::Calvaron::Framework::PerformanceTimer::Stop(name)
/// `Profiler::CallerName()` without `NDEBUG`; otherwise the empty text.
#define CALVARON_CALLER_NAME() ::Calvaron::Framework::Profiler::CallerName()
#else
#define CALVARON_PROFILER_BEGIN_SECTION(name) static_cast<void>(0)
#define CALVARON_PROFILER_END_SECTION() static_cast<void>(0)
#define CALVARON_PROFILER_START() static_cast<void>(0)
#define CALVARON_PROFILER_STOP() static_cast<void>(0)
#define CALVARON_PERFORMANCE_TIMER(name) static_cast<void>(0)
#define CALVARON_PERFORMANCE_TIMER_STOP(name) static_cast<void>(0)
#define CALVARON_CALLER_NAME() ::std::u16string()
#endif

#define CALVARON_PROFILER_CONCAT_INNER(a, b) a##b
#define CALVARON_PROFILER_CONCAT(a, b) CALVARON_PROFILER_CONCAT_INNER(a, b)
