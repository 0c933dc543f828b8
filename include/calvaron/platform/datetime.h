/// @file
/// `DateTime`: a date and time of day in 100-nanosecond ticks from 0001-01-01 00:00,
/// with a `DateTimeKind` that says whether it is UTC, local time or unspecified.
///
/// Values cover 0001-01-01 to 9999-12-31 23:59:59.9999999 of the proleptic Gregorian
/// calendar. Arithmetic that leaves that range raises `ArgumentOutOfRangeException`.
/// Equality, ordering and hashing look at the ticks only: a UTC and a local value with
/// the same ticks are equal even though they name different instants, so convert both
/// to one kind before comparing values of mixed kinds. Local time follows the C
/// library's zone rules (the `TZ` environment variable); a change of `TZ` takes effect
/// at the next conversion.
///
/// @code
/// DateTime start(2024, 2, 29, 9, 30, 0);
/// start.AddYears(1);                                   // 2025-02-28 09:30 (clamped)
/// DateTime::UtcNow().ToString(u"o");                   // "2024-...T...Z"
/// auto d = DateTime::ParseExact(u"2024-03-10", u"yyyy-MM-dd", CultureInfo::InvariantCulture());
/// @endcode
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/timespan.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

class CultureInfo;

/// What a `DateTime` stands for.
enum class DateTimeKind : std::uint8_t {
  Unspecified = 0,  ///< neither UTC nor local time is known
  Utc = 1,          ///< universal time
  Local = 2,        ///< local time of the process's time zone
};

/// Days of the week, Sunday = 0 to Saturday = 6.
enum class DayOfWeek : std::uint8_t {
  Sunday = 0,
  Monday = 1,
  Tuesday = 2,
  Wednesday = 3,
  Thursday = 4,
  Friday = 5,
  Saturday = 6,
};

/// A date and time of day with a kind. Regular value type, 8 bytes; all members may be
/// used from any thread on distinct objects.
class CALVARON_API DateTime {
 public:
  /// 0001-01-01 00:00:00, unspecified kind (the same as `MinValue()`).
  constexpr DateTime() noexcept = default;
  /// The value `ticks` ticks after 0001-01-01 00:00. Raises
  /// `ArgumentOutOfRangeException` when `ticks` is outside 0..`MaxValue().Ticks()` and
  /// `ArgumentException` for a kind that is not one of the three enumerators.
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  /// Midnight of the given day. Raises `ArgumentOutOfRangeException` for a year outside
  /// 1-9999, a month outside 1-12 or a day outside the month.
  DateTime(int year, int month, int day, DateTimeKind kind = DateTimeKind::Unspecified);
  /// The given day and time. Raises `ArgumentOutOfRangeException` as above and for an
  /// hour outside 0-23, a minute or second outside 0-59.
  DateTime(int year, int month, int day, int hour, int minute, int second,
           DateTimeKind kind = DateTimeKind::Unspecified);
  /// The given day and time with milliseconds (0-999, else
  /// `ArgumentOutOfRangeException`).
  DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
           DateTimeKind kind = DateTimeKind::Unspecified);

  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;

  /// 0001-01-01 00:00:00, unspecified kind.
  static constexpr DateTime MinValue() noexcept { return DateTime(); }
  /// 9999-12-31 23:59:59.9999999, unspecified kind.
  static constexpr DateTime MaxValue() noexcept { return DateTime(RawTag{}, MaxTicks); }
  /// 1970-01-01 00:00:00 UTC.
  static constexpr DateTime UnixEpoch() noexcept {
    return DateTime(RawTag{}, 621'355'968'000'000'000 | KindBits(DateTimeKind::Utc));
  }

  /// The current time in UTC, from the replaceable clock (see clock.h).
  static DateTime UtcNow();
  /// The current local time: `UtcNow().ToLocalTime()`.
  static DateTime Now();
  /// The date part of `Now()`, local kind.
  static DateTime Today();

  /// The number of days of the month (28-31). Raises `ArgumentOutOfRangeException` for a
  /// year outside 1-9999 or a month outside 1-12.
  static int DaysInMonth(int year, int month);
  /// Whether the year has 366 days. Raises `ArgumentOutOfRangeException` for a year
  /// outside 1-9999.
  static bool IsLeapYear(int year);
  /// The same ticks with another kind; no conversion takes place.
  static DateTime SpecifyKind(DateTime value, DateTimeKind kind);

  /// Ticks of 100 ns since 0001-01-01 00:00.
  constexpr std::int64_t Ticks() const noexcept {
    return static_cast<std::int64_t>(data_ & TicksMask);
  }
  constexpr DateTimeKind Kind() const noexcept {
    return static_cast<DateTimeKind>(data_ >> KindShift);
  }
  int Year() const noexcept;
  /// 1-12.
  int Month() const noexcept;
  /// 1-31.
  int Day() const noexcept;
  /// 0-23.
  int Hour() const noexcept;
  /// 0-59.
  int Minute() const noexcept;
  /// 0-59.
  int Second() const noexcept;
  /// 0-999.
  int Millisecond() const noexcept;
  /// The day of the week.
  ::Calvaron::Framework::DayOfWeek DayOfWeek() const noexcept;
  /// 1-366.
  int DayOfYear() const noexcept;
  /// The same day at midnight, same kind.
  DateTime Date() const noexcept;
  /// The time elapsed since midnight.
  TimeSpan TimeOfDay() const noexcept;

  /// The value moved by a span, same kind. All `Add` functions raise
  /// `ArgumentOutOfRangeException` when the result falls outside `MinValue()` to
  /// `MaxValue()`; fractional amounts are rounded to the nearest tick and NaN raises
  /// `ArgumentOutOfRangeException` too.
  DateTime Add(TimeSpan value) const;
  DateTime AddTicks(std::int64_t value) const;
  DateTime AddMilliseconds(double value) const;
  DateTime AddSeconds(double value) const;
  DateTime AddMinutes(double value) const;
  DateTime AddHours(double value) const;
  DateTime AddDays(double value) const;
  /// Whole months; the day is clamped to the last day of the target month (Jan 31 + 1
  /// month = Feb 28 or 29). The time of day is kept.
  DateTime AddMonths(int months) const;
  /// Whole years; Feb 29 becomes Feb 28 in a common year.
  DateTime AddYears(int years) const;
  /// The value moved back by a span; `ArgumentOutOfRangeException` outside the range.
  DateTime Subtract(TimeSpan value) const;
  /// The span between two values, ticks minus ticks (kinds are not consulted).
  TimeSpan Subtract(DateTime other) const noexcept;

  /// Local time of this value: UTC values are converted with the zone rules in force at
  /// that instant; unspecified values are taken as UTC; local values are returned
  /// unchanged. A result beyond the range is clamped to `MinValue()`/`MaxValue()`.
  DateTime ToLocalTime() const;
  /// UTC of this value: local values are converted; unspecified values are taken as
  /// local time; UTC values are returned unchanged. A local time that occurs twice (when
  /// the clocks go back) is taken as standard time (the later instant); a local time
  /// that does not exist (in the gap when the clocks go forward) is taken with the
  /// offset in force before the gap. A result beyond the range is clamped.
  DateTime ToUniversalTime() const;
  /// Whether this local (or unspecified, taken as local) time falls in daylight-saving
  /// time; false for UTC values.
  bool IsDaylightSavingTime() const;

  /// A 64-bit form that keeps the kind in the top two bits. Local values are stored as
  /// their UTC instant, so `FromBinary` gives the same instant in the zone then in force.
  std::int64_t ToBinary() const;
  /// Reads the form of `ToBinary`. Raises `ArgumentException` when the ticks are outside
  /// the range or the kind bits are not a kind.
  static DateTime FromBinary(std::int64_t data);

  /// 100-ns intervals since 1601-01-01 UTC of this value converted to UTC (see
  /// `ToUniversalTime`). Raises `ArgumentOutOfRangeException` before 1601.
  std::int64_t ToFileTime() const;
  /// As `ToFileTime` with the value taken as UTC whatever its kind.
  std::int64_t ToFileTimeUtc() const;
  /// The local time of a file time; `ArgumentOutOfRangeException` for a negative or
  /// too large file time.
  static DateTime FromFileTime(std::int64_t fileTime);
  /// The UTC value of a file time; `ArgumentOutOfRangeException` as above.
  static DateTime FromFileTimeUtc(std::int64_t fileTime);

  /// Seconds or milliseconds since 1970-01-01 UTC, rounded toward negative infinity.
  /// Local values are converted to UTC first; unspecified values are taken as UTC.
  std::int64_t ToUnixTimeSeconds() const;
  std::int64_t ToUnixTimeMilliseconds() const;
  /// The UTC value of Unix seconds or milliseconds. Raise `ArgumentOutOfRangeException`
  /// outside years 1-9999.
  static DateTime FromUnixTimeSeconds(std::int64_t seconds);
  static DateTime FromUnixTimeMilliseconds(std::int64_t milliseconds);

  /// The current culture's general form ("G" format).
  std::u16string ToString() const;
  /// The text in `format` with the current culture; see the overload with culture.
  std::u16string ToString(std::u16string_view format) const;
  /// The text in `format`, names and patterns from `culture`. Standard formats (one
  /// letter): d, D (short, long date), t, T (short, long time), f, F (long date with
  /// short, long time), g, G (short date with short, long time), M/m (month day), Y/y
  /// (year month), s (sortable `yyyy-MM-ddTHH:mm:ss`), o/O (round trip
  /// `yyyy-MM-ddTHH:mm:ss.fffffffK`), u (`yyyy-MM-dd HH:mm:ssZ`), r/R (RFC 1123
  /// `ddd, dd MMM yyyy HH:mm:ss GMT`), U (as F, converted to UTC). s, o, u and r use
  /// invariant names whatever the culture; u and r show a local value converted to UTC,
  /// since their text says UTC.
  /// Custom patterns: d, dd, ddd, dddd; M, MM, MMM, MMMM; y, yy, yyy, yyyy, yyyyy; h,
  /// hh (12-hour), H, HH; m, mm; s, ss; f..fffffff (fraction digits), F..FFFFFFF (without
  /// trailing zeros, no separator left behind when all are zero); t, tt (AM/PM); K
  /// (kind: "Z", the local offset or nothing); z, zz, zzz (local offset); ':' and '/'
  /// (the culture's separators); 'quoted' and "quoted" literals; \ escapes; %x for a
  /// single specifier. Raises `FormatException` for a malformed pattern.
  std::u16string ToString(std::u16string_view format, const CultureInfo& culture) const;

  /// Reads a date and time: the round-trip form (any number of fraction digits up to
  /// seven, with `Z`, an offset or nothing), the sortable and universal forms, RFC 1123,
  /// ISO dates `yyyy-MM-dd` with optional time, and the culture's patterns (general,
  /// short and long date, full, time, month-day, year-month; numbers of one or two
  /// digits, names in either letter case). A text without a year takes the current year,
  /// one without a date today's local date (both from `Clock`). `Z` and GMT give UTC
  /// values, an offset gives the local time of that instant (local kind), no zone gives
  /// an unspecified value. Leading and trailing white space is ignored. Raises
  /// `FormatException` for any other text.
  static DateTime Parse(std::u16string_view text);
  static DateTime Parse(std::u16string_view text, const CultureInfo& culture);
  /// Reads a text that matches `format` (a standard format letter or custom pattern, as
  /// for `ToString`) exactly, apart from leading and trailing white space. Kinds as for
  /// `Parse`. Raises `FormatException` when the text does not match or names an invalid
  /// date.
  static DateTime ParseExact(std::u16string_view text, std::u16string_view format,
                             const CultureInfo& culture);
  /// `Parse` and `ParseExact` that return no value instead of raising.
  static std::optional<DateTime> TryParse(std::u16string_view text) noexcept;
  static std::optional<DateTime> TryParse(std::u16string_view text,
                                          const CultureInfo& culture) noexcept;
  static std::optional<DateTime> TryParseExact(std::u16string_view text,
                                               std::u16string_view format,
                                               const CultureInfo& culture) noexcept;

  /// Moving by a span; `ArgumentOutOfRangeException` outside the range.
  friend DateTime operator+(DateTime a, TimeSpan b) { return a.Add(b); }
  friend DateTime operator-(DateTime a, TimeSpan b) { return a.Subtract(b); }
  friend TimeSpan operator-(DateTime a, DateTime b) noexcept { return a.Subtract(b); }
  DateTime& operator+=(TimeSpan value) { return *this = Add(value); }
  DateTime& operator-=(TimeSpan value) { return *this = Subtract(value); }

  /// Compares ticks only; the kinds are not consulted.
  friend constexpr bool operator==(DateTime a, DateTime b) noexcept {
    return a.Ticks() == b.Ticks();
  }
  /// Orders by ticks only; the kinds are not consulted.
  friend constexpr std::strong_ordering operator<=>(DateTime a, DateTime b) noexcept {
    return a.Ticks() <=> b.Ticks();
  }
  /// Compares ticks: negative, zero or positive.
  static constexpr int Compare(DateTime a, DateTime b) noexcept {
    return a.Ticks() < b.Ticks() ? -1 : (a.Ticks() > b.Ticks() ? 1 : 0);
  }

 private:
  struct RawTag {};
  static constexpr int KindShift = 62;
  static constexpr std::uint64_t TicksMask = (std::uint64_t{1} << KindShift) - 1;
  static constexpr std::uint64_t KindBits(DateTimeKind kind) noexcept {
    return static_cast<std::uint64_t>(kind) << KindShift;
  }
  constexpr DateTime(RawTag, std::uint64_t data) noexcept : data_(data) {}
  static DateTime FromTicksUnchecked(std::int64_t ticks, DateTimeKind kind) noexcept {
    return DateTime(RawTag{}, static_cast<std::uint64_t>(ticks) | KindBits(kind));
  }
  friend struct DateTimeAccess;

  std::uint64_t data_ = 0;  // ticks in the low 62 bits, kind in the top two
};

}  // namespace Calvaron::Framework

template <>
struct std::hash<Calvaron::Framework::DateTime> {
  /// Consistent with `==`: the kind is not hashed.
  std::size_t operator()(Calvaron::Framework::DateTime value) const noexcept {
    return std::hash<std::int64_t>{}(value.Ticks());
  }
};
