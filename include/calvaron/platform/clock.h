/// @file
/// The library's clocks: a replaceable UTC wall clock and a monotonic tick source.
///
/// Every "now" of the library (`DateTime::UtcNow`, `DateTime::Now`, time stamps of
/// logs and caches) reads `Clock::UtcNow()`, so tests can fix or move time by
/// installing a source. The source is process-wide and swapped atomically; readers on
/// other threads see either the old or the new source, never a torn one. Elapsed time
/// is measured with the monotonic `Stopwatch`, which no source affects.
///
/// @code
/// DateTime fixed(2024, 1, 1, 12, 0, 0, DateTimeKind::Utc);
/// {
///   Clock::ScopedSource frozen(fixed);     // every UtcNow() now returns `fixed`
///   cache.ExpireOlderThan(TimeSpan::FromMinutes(5));
/// }                                        // previous source back in place
///
/// Stopwatch watch = Stopwatch::StartNew();
/// Work();
/// log.Info(u"took {0} ms", watch.ElapsedMilliseconds());
/// @endcode
#pragma once

#include <calvaron/platform/datetime.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/timespan.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Calvaron::Framework {

/// The process-wide wall clock. All members are safe from any thread.
class CALVARON_API Clock {
 public:
  /// A source of the current time. It should return UTC values; a local value is
  /// converted to UTC and an unspecified one is taken as UTC.
  using Source = std::function<DateTime()>;

  Clock() = delete;

  /// The current time in UTC (kind `Utc`): from the installed source, otherwise from
  /// the system's real-time clock with sub-microsecond resolution. Exceptions of an
  /// installed source propagate.
  static DateTime UtcNow();
  /// The system's real-time clock in UTC, whatever source is installed.
  static DateTime SystemUtcNow() noexcept;

  /// Installs `source` for every thread; an empty function restores the system clock.
  static void SetSource(Source source);
  /// Restores the system clock.
  static void ResetSource() noexcept;
  /// Whether a source other than the system clock is installed.
  static bool HasSource() noexcept;

  /// Monotonic ticks of 100 ns from an unspecified start; never goes back and is not
  /// affected by sources or by changes of the system time.
  static std::int64_t MonotonicTicks() noexcept;

  /// Installs a source for its lifetime and puts the previous one back when destroyed.
  /// Scopes on different threads see each other's sources (the source is
  /// process-wide); nest them in one thread in last-in, first-out order.
  class CALVARON_API ScopedSource {
   public:
    /// Installs `source` (an empty function installs the system clock).
    explicit ScopedSource(Source source);
    /// Installs a source that always returns `fixed` (converted to UTC as above).
    explicit ScopedSource(DateTime fixed);
    ~ScopedSource();
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;

   private:
    std::shared_ptr<const Source> previous_;
  };

 private:
  static std::shared_ptr<const Source> Exchange(std::shared_ptr<const Source> source) noexcept;
};

/// Measures elapsed time on the monotonic clock. A regular value; one object is used
/// by one thread at a time.
class CALVARON_API Stopwatch {
 public:
  /// Timestamp ticks per second of `GetTimestamp()` (10,000,000: ticks of 100 ns).
  static constexpr std::int64_t Frequency = TimeSpan::TicksPerSecond;

  /// A stopped watch showing zero.
  Stopwatch() noexcept = default;
  /// A watch that is already running.
  static Stopwatch StartNew() noexcept;
  /// The current monotonic timestamp in ticks of `Frequency`.
  static std::int64_t GetTimestamp() noexcept { return Clock::MonotonicTicks(); }
  /// The elapsed time between two timestamps.
  static TimeSpan GetElapsedTime(std::int64_t startTimestamp,
                                 std::int64_t endTimestamp) noexcept {
    return TimeSpan(endTimestamp - startTimestamp);
  }

  /// Starts or resumes measuring; no effect while running.
  void Start() noexcept;
  /// Stops measuring and keeps the elapsed time; no effect while stopped.
  void Stop() noexcept;
  /// Stops and sets the elapsed time to zero.
  void Reset() noexcept;
  /// Sets the elapsed time to zero and starts.
  void Restart() noexcept;
  bool IsRunning() const noexcept { return running_; }

  /// The total time measured, including the current run.
  TimeSpan Elapsed() const noexcept { return TimeSpan(ElapsedTicks()); }
  /// The total time in whole milliseconds.
  std::int64_t ElapsedMilliseconds() const noexcept {
    return ElapsedTicks() / TimeSpan::TicksPerMillisecond;
  }
  /// The total time in ticks of `Frequency`.
  std::int64_t ElapsedTicks() const noexcept;

 private:
  std::int64_t elapsed_ = 0;
  std::int64_t startedAt_ = 0;
  bool running_ = false;
};

}  // namespace Calvaron::Framework
