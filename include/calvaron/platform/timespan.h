/// @file
/// `TimeSpan`: a signed length of time in 100-nanosecond ticks.
///
/// A time span is a plain value: copy it, compare it, hash it, add and subtract it.
/// Arithmetic that leaves the 64-bit tick range raises `OverflowException`; nothing
/// wraps around. The text form is `[-][d.]hh:mm:ss[.fffffff]`.
///
/// @code
/// TimeSpan timeout = TimeSpan::FromSeconds(90);        // 00:01:30
/// TimeSpan left = timeout - TimeSpan::FromMilliseconds(250);
/// left.ToString();                                      // u"00:01:29.7500000"
/// TimeSpan::Parse(u"1.02:03:04").TotalHours();          // 26.0508...
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Calvaron::Framework {

class CultureInfo;

/// A signed length of time, counted in ticks of 100 nanoseconds. Regular value type;
/// all members may be used from any thread on distinct objects.
class CALVARON_API TimeSpan {
 public:
  static constexpr std::int64_t TicksPerMillisecond = 10'000;
  static constexpr std::int64_t TicksPerSecond = 1000 * TicksPerMillisecond;
  static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
  static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
  static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

  /// The zero-length span.
  constexpr TimeSpan() noexcept = default;
  /// A span of `ticks` ticks of 100 ns.
  constexpr explicit TimeSpan(std::int64_t ticks) noexcept : ticks_(ticks) {}
  /// A span of hours, minutes and seconds (each may be negative or exceed its usual
  /// range). Raises `ArgumentOutOfRangeException` when the total leaves the tick range.
  TimeSpan(int hours, int minutes, int seconds);
  /// A span of days, hours, minutes, seconds and milliseconds (each may be negative or
  /// exceed its usual range). Raises `ArgumentOutOfRangeException` when the total
  /// leaves the tick range.
  TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

  /// The zero-length span.
  static constexpr TimeSpan Zero() noexcept { return TimeSpan(); }
  /// The longest negative span (-10675199.02:48:05.4775808).
  static constexpr TimeSpan MinValue() noexcept {
    return TimeSpan(std::numeric_limits<std::int64_t>::min());
  }
  /// The longest positive span (10675199.02:48:05.4775807).
  static constexpr TimeSpan MaxValue() noexcept {
    return TimeSpan(std::numeric_limits<std::int64_t>::max());
  }

  /// The span of `ticks` ticks.
  static constexpr TimeSpan FromTicks(std::int64_t ticks) noexcept { return TimeSpan(ticks); }

  /// Spans of a whole number of units; exact. Raise `OverflowException` when the result
  /// leaves the tick range.
  template <std::integral T>
  static TimeSpan FromDays(T value) { return FromUnits(Widen(value), TicksPerDay); }
  template <std::integral T>
  static TimeSpan FromHours(T value) { return FromUnits(Widen(value), TicksPerHour); }
  template <std::integral T>
  static TimeSpan FromMinutes(T value) { return FromUnits(Widen(value), TicksPerMinute); }
  template <std::integral T>
  static TimeSpan FromSeconds(T value) { return FromUnits(Widen(value), TicksPerSecond); }
  template <std::integral T>
  static TimeSpan FromMilliseconds(T value) {
    return FromUnits(Widen(value), TicksPerMillisecond);
  }

  /// Spans of a fractional number of units, rounded to the nearest tick. Raise
  /// `ArgumentException` for NaN and `OverflowException` when the result leaves the
  /// tick range.
  static TimeSpan FromDays(double value);
  static TimeSpan FromHours(double value);
  static TimeSpan FromMinutes(double value);
  static TimeSpan FromSeconds(double value);
  static TimeSpan FromMilliseconds(double value);

  /// The length in ticks of 100 ns.
  constexpr std::int64_t Ticks() const noexcept { return ticks_; }
  /// Whole days (negative for negative spans).
  constexpr int Days() const noexcept { return static_cast<int>(ticks_ / TicksPerDay); }
  /// The hours component, -23 to 23.
  constexpr int Hours() const noexcept {
    return static_cast<int>(ticks_ / TicksPerHour % 24);
  }
  /// The minutes component, -59 to 59.
  constexpr int Minutes() const noexcept {
    return static_cast<int>(ticks_ / TicksPerMinute % 60);
  }
  /// The seconds component, -59 to 59.
  constexpr int Seconds() const noexcept {
    return static_cast<int>(ticks_ / TicksPerSecond % 60);
  }
  /// The milliseconds component, -999 to 999.
  constexpr int Milliseconds() const noexcept {
    return static_cast<int>(ticks_ / TicksPerMillisecond % 1000);
  }

  /// The whole length expressed in the unit, with fractions.
  double TotalDays() const noexcept;
  double TotalHours() const noexcept;
  double TotalMinutes() const noexcept;
  double TotalSeconds() const noexcept;
  double TotalMilliseconds() const noexcept;

  /// Sum and difference; raise `OverflowException` when the result leaves the tick range.
  TimeSpan Add(TimeSpan other) const;
  TimeSpan Subtract(TimeSpan other) const;
  /// The span with the opposite sign; `OverflowException` for `MinValue()`.
  TimeSpan Negate() const;
  /// The absolute length; `OverflowException` for `MinValue()`.
  TimeSpan Duration() const;
  /// The span scaled by `factor`, rounded to the nearest tick. `ArgumentException` for
  /// NaN, `OverflowException` when the result leaves the tick range.
  TimeSpan Multiply(double factor) const;
  /// The span divided by `divisor`, rounded to the nearest tick. `ArgumentException` for
  /// NaN, `OverflowException` when the result leaves the tick range (also for 0).
  TimeSpan Divide(double divisor) const;
  /// The ratio of two spans (infinite or NaN when `divisor` is zero).
  double Divide(TimeSpan divisor) const noexcept;

  /// Compares two spans: negative, zero or positive.
  static constexpr int Compare(TimeSpan a, TimeSpan b) noexcept {
    return a.ticks_ < b.ticks_ ? -1 : (a.ticks_ > b.ticks_ ? 1 : 0);
  }

  /// The constant ("c") text form `[-][d.]hh:mm:ss[.fffffff]`.
  std::u16string ToString() const;
  /// The text form in `format` with the current culture; see the overload with culture.
  std::u16string ToString(std::u16string_view format) const;
  /// The text form in `format`: empty or "c" (constant, culture-independent), "g"
  /// (short general: `[-][d:]h:mm:ss[.FFFFFFF]`), "G" (long general:
  /// `[-]d:hh:mm:ss.fffffff`), both with the culture's decimal separator; or a custom
  /// pattern of d..dddddddd, h, hh, m, mm, s, ss, f..fffffff, F..FFFFFFF, 'quoted' or
  /// "quoted" literals, \ escapes and %x for a single specifier. A custom pattern shows
  /// no sign; punctuation stands for itself. Raises `FormatException` for an unknown
  /// specifier letter or a malformed pattern.
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const;

  /// Reads `[ws][-]{d | [d.]hh:mm[:ss[.fffffff]] | d:hh:mm:ss[.fffffff]}[ws]`, the
  /// fraction separated by '.' or the culture's decimal separator. Raises
  /// `FormatException` for a malformed text and `OverflowException` when a component
  /// is out of its range (hours above 23, minutes or seconds above 59, more than seven
  /// fraction digits) or the total leaves the tick range.
  static TimeSpan Parse(std::u16string_view text);
  /// Parse with the culture's decimal separator accepted as well as '.'.
  static TimeSpan Parse(std::u16string_view text, const CultureInfo& culture);
  /// Parse that returns no value instead of raising.
  static std::optional<TimeSpan> TryParse(std::u16string_view text) noexcept;
  static std::optional<TimeSpan> TryParse(std::u16string_view text,
                                          const CultureInfo& culture) noexcept;

  /// Unary minus; `OverflowException` for `MinValue()`.
  friend TimeSpan operator-(TimeSpan value) { return value.Negate(); }
  friend constexpr TimeSpan operator+(TimeSpan value) noexcept { return value; }
  /// Sum and difference; `OverflowException` when the result leaves the tick range.
  friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return a.Add(b); }
  friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return a.Subtract(b); }
  TimeSpan& operator+=(TimeSpan other) { return *this = Add(other); }
  TimeSpan& operator-=(TimeSpan other) { return *this = Subtract(other); }
  /// Scaling; see `Multiply` and `Divide`.
  friend TimeSpan operator*(TimeSpan a, double factor) { return a.Multiply(factor); }
  friend TimeSpan operator*(double factor, TimeSpan a) { return a.Multiply(factor); }
  friend TimeSpan operator/(TimeSpan a, double divisor) { return a.Divide(divisor); }
  friend double operator/(TimeSpan a, TimeSpan b) noexcept { return a.Divide(b); }

  friend constexpr bool operator==(TimeSpan, TimeSpan) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(TimeSpan, TimeSpan) noexcept = default;

 private:
  template <std::integral T>
  static std::int64_t Widen(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        ThrowOverflow();
    }
    return static_cast<std::int64_t>(value);
  }
  static TimeSpan FromUnits(std::int64_t value, std::int64_t ticksPerUnit);
  [[noreturn]] static void ThrowOverflow();

  std::int64_t ticks_ = 0;
};

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::TimeSpan> {
  std::size_t operator()(Calvaron::Framework::TimeSpan value) const noexcept {
    return std::hash<std::int64_t>{}(value.Ticks());
  }
};
