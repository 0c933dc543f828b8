/*
 * Converts between a packed tick-and-kind value and calendar fields, local time, text, and file,
 * Unix and binary forms, counting 100-nanosecond ticks from 0001-01-01. Calendar work passes
 * through a day number: one helper turns a date into days and another turns days back into a date.
 * Zone work goes through the C library, with the rules refreshed before a lookup and out-of-range
 * ticks clamped or rejected. Formatting walks a pattern letter by letter; parsing walks the same
 * pattern language over the text, collects fields, and then checks them together before building a
 * value. The current time comes from Clock, so an installed clock source also moves Now, Today and
 * the defaults that parsing fills in.
 */
#include <calvaron/platform/clock.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/exceptions.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

// Builds values from ticks that the caller has already checked.
struct DateTimeAccess {
  // The ticks must already lie between 0 and MaxTicks. Callers clamp them, check them, or derive
  // them from an existing value.
  static DateTime Make(std::int64_t ticks, DateTimeKind kind) noexcept {
    return DateTime::FromTicksUnchecked(ticks, kind);
  }
};

namespace {

// Seconds for the years 1 to 9999 do not fit 32 bits, so a narrower time_t would cut the instant
// before localtime_r sees it.
static_assert(sizeof(std::time_t) >= 8, "the local-time conversions need a 64-bit time_t");

constexpr std::int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
constexpr std::int64_t TicksPerMinute = TimeSpan::TicksPerMinute;
constexpr std::int64_t TicksPerHour = TimeSpan::TicksPerHour;
constexpr std::int64_t TicksPerDay = TimeSpan::TicksPerDay;
constexpr std::int64_t TicksPerMillisecond = TimeSpan::TicksPerMillisecond;
constexpr std::int64_t MaxTicks = DateTime::MaxTicks;
// Ticks from 0001-01-01 to 1970-01-01: 719162 days of 864,000,000,000 ticks.
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;
constexpr std::int64_t FileTimeEpochTicks = 504'911'232'000'000'000;  // 1601-01-01
// The epoch is a whole number of seconds, so this division is exact: -62135596800.
constexpr std::int64_t MinUnixSeconds = -UnixEpochTicks / TicksPerSecond;
// Rounds down to the last whole second of the range; the fraction of that second is added back
// where milliseconds are checked.
constexpr std::int64_t MaxUnixSeconds = (MaxTicks - UnixEpochTicks) / TicksPerSecond;

// Days before each month, with the year's total as the 13th entry. Thus table[m - 1] is the start
// of month m and table[m] - table[m - 1] its length, for December as well.
constexpr int DaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int DaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

DateTime Make(std::int64_t ticks, DateTimeKind kind) noexcept {
  return DateTimeAccess::Make(ticks, kind);
}

// Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
constexpr bool Leap(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr const int* MonthTable(int year) noexcept {
  return Leap(year) ? DaysToMonth366 : DaysToMonth365;
}

// Days from 0001-01-01 to the given (valid) date.
constexpr std::int64_t DaysFromCivil(int year, int month, int day) noexcept {
  // Counts the complete years before the date, since the leap day of the year itself is already in
  // its month table.
  const std::int64_t y = year - 1;
  // For 1970-01-01, y is 1969 and the sum is 718685 + 492 - 19 + 4 = 719162 days. The month must
  // be checked beforehand because it indexes the table.
  return y * 365 + y / 4 - y / 100 + y / 400 + MonthTable(year)[month - 1] + day - 1;
}

// Month and day count from 1, and dayOfYear is 1 for January 1st.
struct Civil {
  int year;
  int month;
  int day;
  int dayOfYear;
};

// The date of a day number, by whole 400-, 100-, 4- and 1-year cycles.
constexpr Civil CivilFromDays(std::int64_t days) noexcept {
  int n = static_cast<int>(days);
  // 400 years have 146097 days, 100 years without the extra leap day 36524, 4 years 1461. The
  // larger cycles must come off first, as each smaller count holds only within the larger one.
  const int n400 = n / 146097;
  n -= n400 * 146097;
  int n100 = n / 36524;
  // The fourth century of a cycle has one day more than 36524, so its last day divides to 4. Day
  // 146096 gives n100 = 4, corrected to 3; then n4 = 24, n1 = 4 corrected to 3, which leaves 365
  // and yields 400-12-31 instead of a day in year 401.
  if (n100 == 4) n100 = 3;  // the last day of a 400-year cycle
  n -= n100 * 36524;
  const int n4 = n / 1461;
  n -= n4 * 1461;
  int n1 = n / 365;
  if (n1 == 4) n1 = 3;  // the last day of a leap year
  n -= n1 * 365;
  const int year = n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1;
  const int* table = MonthTable(year);
  // Dividing by 32 gives a first guess that the loop can only raise. Day 59 of a common year
  // starts at month 2, moves to 3 because table[2] is 59, and becomes March 1st.
  int month = (n >> 5) + 1;  // never above the true month
  while (n >= table[month]) ++month;
  return {year, month, n - table[month - 1] + 1, n + 1};
}

Civil DateOf(std::int64_t ticks) noexcept { return CivilFromDays(ticks / TicksPerDay); }

// Floor division for tick counts that may be negative.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
  // C++ division truncates toward zero, which would put the last moment before 1970 into second 0.
  // One tick before the epoch gives quotient 0 with a remainder, so the result becomes -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

[[noreturn]] void ThrowRange(const char16_t* param) {
  throw ArgumentOutOfRangeException(param, u"The result is outside the range of DateTime.");
}

void CheckYearMonth(int year, int month) {
  if (year < 1 || year > 9999)
    throw ArgumentOutOfRangeException(u"year", u"The year must lie between 1 and 9999.");
  if (month < 1 || month > 12)
    throw ArgumentOutOfRangeException(u"month", u"The month must lie between 1 and 12.");
}

std::int64_t DateTicks(int year, int month, int day) {
  // Must come first: the month indexes the table below, and an invalid one would read outside it.
  CheckYearMonth(year, month);
  const int* table = MonthTable(year);
  if (day < 1 || day > table[month] - table[month - 1])
    throw ArgumentOutOfRangeException(u"day", u"The day does not exist in that month.");
  return DaysFromCivil(year, month, day) * TicksPerDay;
}

std::int64_t TimeTicks(int hour, int minute, int second) {
  if (hour < 0 || hour > 23)
    throw ArgumentOutOfRangeException(u"hour", u"The hour must lie between 0 and 23.");
  if (minute < 0 || minute > 59)
    throw ArgumentOutOfRangeException(u"minute", u"The minute must lie between 0 and 59.");
  // Second 60 is refused, so a leap second has no representation here.
  if (second < 0 || second > 59)
    throw ArgumentOutOfRangeException(u"second", u"The second must lie between 0 and 59.");
  return hour * TicksPerHour + minute * TicksPerMinute + second * TicksPerSecond;
}

void CheckKind(DateTimeKind kind) {
  // An enum variable can hold a number that is none of its enumerators, and the kind is packed
  // into the same word as the ticks.
  if (kind != DateTimeKind::Unspecified && kind != DateTimeKind::Utc &&
      kind != DateTimeKind::Local)
    throw ArgumentException(u"The kind is not a DateTimeKind.", u"kind");
}

// Used by the zone conversions, so a value within hours of either end of the range stops at that
// end rather than throwing.
std::int64_t Clamp(std::int64_t ticks) noexcept {
  return ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks);
}

// --- Local time through the C library ---------------------------------------------------

struct ZoneState {
  // Added to UTC to get local time, so zones west of Greenwich have negative values.
  std::int64_t offset;  // seconds east of UTC
  bool isDst;
};

ZoneState ZoneAt(std::int64_t utcSeconds) noexcept {
  const auto t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  // When the C library cannot represent the instant, the conversion goes on as if the zone were
  // UTC.
  if (localtime_r(&t, &tm) == nullptr) return {0, false};
  // A negative tm_isdst means that the library does not know, and counts as standard time.
  return {static_cast<std::int64_t>(tm.tm_gmtoff), tm.tm_isdst > 0};
}

// The zone state of a local wall-clock time, given as seconds from 1970-01-01 00:00 of
// the local calendar. A time that occurs twice is taken as standard time (failing that,
// the later instant); a time in a gap takes the state in force before the gap, so it
// moves forward by the length of the gap. The offsets a day before and a day after
// bracket any single transition.
ZoneState LocalZone(std::int64_t localSeconds) noexcept {
  // Subtracting a whole day from a local time and using it as if it were UTC is inexact by the
  // zone offset, but the day's margin still puts the two probes on either side of a nearby
  // transition.
  const ZoneState before = ZoneAt(localSeconds - 86400);
  const ZoneState after = ZoneAt(localSeconds + 86400);
  // Tries each offset as a candidate: the local time is turned into an instant with it, and the
  // candidate holds if the zone really has that offset at that instant.
  const ZoneState atBefore = ZoneAt(localSeconds - before.offset);
  const ZoneState atAfter = ZoneAt(localSeconds - after.offset);
  const bool validBefore = atBefore.offset == before.offset;
  const bool validAfter = atAfter.offset == after.offset;
  if (validBefore && validAfter) {
    if (before.offset == after.offset) return atBefore;
    // Clocks going back from +2 h to +1 h at 01:00 UTC show 02:30 twice. Both candidates hold, at
    // 00:30 UTC with daylight saving and at 01:30 UTC without, and the second is taken.
    if (atBefore.isDst != atAfter.isDst) return atBefore.isDst ? atAfter : atBefore;
    // With equal daylight saving flags the smaller offset wins, because subtracting less gives the
    // later instant.
    return before.offset < after.offset ? atBefore : atAfter;
  }
  if (validBefore) return atBefore;
  if (validAfter) return atAfter;
  // Neither candidate holds inside a gap. If clocks jump from 02:00 to 03:00 as the offset goes
  // from +1 h to +2 h, then 02:30 uses +1 h, which is 01:30 UTC and reads back as 03:30.
  return before;
}

// Zone rules are re-read at each conversion so that a change of TZ takes effect.
void RefreshZoneRules() noexcept { tzset(); }

std::int64_t UtcToLocalTicks(std::int64_t ticks) noexcept {
  // localtime_r is not required to look at TZ itself, so the refresh has to precede the lookup.
  RefreshZoneRules();
  const std::int64_t seconds = FloorDiv(ticks - UnixEpochTicks, TicksPerSecond);
  // The offset is looked up by whole second but added to the full tick count, so the fraction of
  // the second survives.
  return Clamp(ticks + ZoneAt(seconds).offset * TicksPerSecond);
}

ZoneState LocalZoneOfTicks(std::int64_t ticks) noexcept {
  RefreshZoneRules();
  // These ticks are wall-clock ticks, not an instant, which is why the search in LocalZone is
  // needed instead of a single ZoneAt.
  return LocalZone(FloorDiv(ticks - UnixEpochTicks, TicksPerSecond));
}

std::int64_t LocalToUtcTicks(std::int64_t ticks) noexcept {
  return Clamp(ticks - LocalZoneOfTicks(ticks).offset * TicksPerSecond);
}

// --- Formatting --------------------------------------------------------------------------

[[noreturn]] void ThrowBadFormat() {
  throw FormatException(u"The date and time format is not valid.");
}

void AppendNumber(std::u16string& out, std::int64_t value, int minDigits) {
  // The longest 64-bit number has 20 decimal digits. Digits are collected from the last to the
  // first and then written in reverse.
  char16_t buffer[24];
  int n = 0;
  auto v = static_cast<std::uint64_t>(value < 0 ? -value : value);
  do {
    buffer[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  // The sign is not counted in minDigits, and the zeros follow it: -5 with two digits is "-05".
  if (value < 0) out.push_back(u'-');
  for (int i = n; i < minDigits; ++i) out.push_back(u'0');
  while (n > 0) out.push_back(buffer[--n]);
}

void AppendOffset(std::u16string& out, std::int64_t offsetSeconds, int tokenLength) {
  out.push_back(offsetSeconds < 0 ? u'-' : u'+');
  // Seconds of an offset are dropped. 19800 seconds become 330 minutes, written as "+5", "+05" or
  // "+05:30" for one, two or three letters.
  const std::int64_t minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  AppendNumber(out, minutes / 60, tokenLength == 1 ? 1 : 2);
  if (tokenLength >= 3) {
    out.push_back(u':');
    AppendNumber(out, minutes % 60, 2);
  }
}

// The offset a value shows for z: zero for UTC values, otherwise the local zone's.
std::int64_t DisplayOffset(DateTime value) {
  if (value.Kind() == DateTimeKind::Utc) return 0;
  return LocalZoneOfTicks(value.Ticks()).offset;
}

std::size_t RunLength(std::u16string_view pattern, std::size_t i) noexcept {
  // The index must lie inside the pattern, since the character there is counted without a test.
  std::size_t n = 1;
  while (i + n < pattern.size() && pattern[i + n] == pattern[i]) ++n;
  return n;
}

// Whether a pattern has a day number (d or dd), which selects the genitive month names.
bool HasDayNumber(std::u16string_view pattern) noexcept {
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'' || c == u'"') {
      const std::size_t close = pattern.find(c, i + 1);
      // An unclosed quote makes FormatPattern throw, so the answer given here does not reach any
      // output.
      if (close == std::u16string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == u'\\') {
      i += 2;
      continue;
    }
    const std::size_t n = RunLength(pattern, i);
    // Longer runs are day names, not numbers, and leave the month names in their plain form.
    if (c == u'd' && n <= 2) return true;
    i += n;
  }
  return false;
}

void FormatPattern(std::u16string& out, DateTime value, std::u16string_view pattern,
                   const DateTimeFormatInfo& info) {
  const std::int64_t ticks = value.Ticks();
  const Civil date = DateOf(ticks);
  // Ticks are non-negative, so the remainder is the time since midnight and the hour below stays
  // within 0 to 23.
  const std::int64_t time = ticks % TicksPerDay;
  const int hour = static_cast<int>(time / TicksPerHour);
  const int minute = static_cast<int>(time / TicksPerMinute % 60);
  const int second = static_cast<int>(time / TicksPerSecond % 60);
  const std::int64_t fraction = time % TicksPerSecond;
  // Decided for the whole pattern beforehand, because the day number may stand after the month
  // name.
  const bool genitive = HasDayNumber(pattern);

  std::size_t i = 0;
  while (i < pattern.size()) {
    char16_t c = pattern[i];
    std::size_t n = 1;
    if (c == u'%') {
      // "%x": x as a one-letter custom pattern.
      if (i + 1 >= pattern.size() || pattern[i + 1] == u'%') ThrowBadFormat();
      // The run length stays 1 here, so the percent sign covers a single letter. It is also how a
      // one-letter custom pattern is written, since a lone letter means a standard format.
      c = pattern[++i];
    } else {
      n = RunLength(pattern, i);
    }
    const int len = static_cast<int>(n);
    switch (c) {
      case u'd':
        if (len <= 2)
          AppendNumber(out, date.day, len);
        else if (len == 3)
          out += info.AbbreviatedDayNames[static_cast<int>(value.DayOfWeek())];
        else
          out += info.DayNames[static_cast<int>(value.DayOfWeek())];
        break;
      case u'M':
        if (len <= 2)
          AppendNumber(out, date.month, len);
        else if (len == 3)
          out += genitive ? info.AbbreviatedMonthGenitiveNames[date.month - 1]
                          : info.AbbreviatedMonthNames[date.month - 1];
        else
          out += genitive ? info.MonthGenitiveNames[date.month - 1]
                          : info.MonthNames[date.month - 1];
        break;
      case u'y':
        if (len <= 2)
          AppendNumber(out, date.year % 100, len);
        else
          AppendNumber(out, date.year, len);
        break;
      case u'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, len >= 2 ? 2 : 1);
        break;
      case u'H':
        AppendNumber(out, hour, len >= 2 ? 2 : 1);
        break;
      case u'm':
        AppendNumber(out, minute, len >= 2 ? 2 : 1);
        break;
      case u's':
        AppendNumber(out, second, len >= 2 ? 2 : 1);
        break;
      case u'f':
      case u'F': {
        // A tick is the seventh decimal place of a second, so a longer run has no digits to show.
        if (len > 7) ThrowBadFormat();
        std::int64_t f = fraction;
        // Cuts off the places not asked for, without rounding: a fraction of 1239999 ticks shown
        // with three letters gives 123.
        for (int k = len; k < 7; ++k) f /= 10;
        int digits = len;
        if (c == u'F') {
          // F drops trailing zeros but must keep leading ones, so digits shrinks together with f.
          // 1200000 with FFF becomes 120, then 12 with two digits; 0050000 stays 5 with three
          // digits and prints 005.
          while (digits > 0 && f % 10 == 0) {
            f /= 10;
            --digits;
          }
          if (digits == 0) {
            // Nothing to show: drop a decimal point written just before.
            if (!out.empty() && out.back() == u'.') out.pop_back();
            break;
          }
        }
        AppendNumber(out, f, digits);
        break;
      }
      case u't': {
        const std::u16string& designator = hour < 12 ? info.AMDesignator : info.PMDesignator;
        if (len == 1) {
          if (!designator.empty()) out.push_back(designator.front());
        } else {
          out += designator;
        }
        break;
      }
      case u'g':
        out += u"A.D.";
        break;
      case u'K':
        // A value of unspecified kind writes nothing for K, whereas z below shows it with the
        // local zone's offset.
        if (value.Kind() == DateTimeKind::Utc) {
          out.append(n, u'Z');
        } else if (value.Kind() == DateTimeKind::Local) {
          const std::int64_t offset = DisplayOffset(value);
          for (std::size_t k = 0; k < n; ++k) AppendOffset(out, offset, 3);
        }
        break;
      case u'z':
        AppendOffset(out, DisplayOffset(value), len);
        break;
      case u':':
        for (std::size_t k = 0; k < n; ++k) out += info.TimeSeparator;
        break;
      case u'/':
        for (std::size_t k = 0; k < n; ++k) out += info.DateSeparator;
        break;
      case u'\'':
      case u'"': {
        const std::size_t close = pattern.find(c, i + 1);
        // A quoted section is copied as it stands, and the index jumps past the closing quote,
        // which is why this case bypasses the common step after the switch.
        if (close == std::u16string_view::npos) ThrowBadFormat();
        out.append(pattern.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      case u'\\':
        if (i + 1 >= pattern.size()) ThrowBadFormat();
        out.push_back(pattern[i + 1]);
        i += 2;
        continue;
      default:
        out.push_back(c);
        i += 1;
        continue;
    }
    // Reached by the token cases only; literals, quotes and escapes move the index themselves and
    // continue.
    i += n;
  }
}

// Separators are quoted in these fixed patterns so that the culture's own time and date separators
// cannot replace them.
constexpr std::u16string_view SortablePattern = u"yyyy'-'MM'-'dd'T'HH':'mm':'ss";
constexpr std::u16string_view UniversalPattern = u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
constexpr std::u16string_view Rfc1123Pattern = u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
constexpr std::u16string_view RoundTripPattern = u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
// The parsing twin of the round-trip pattern: with F instead of f, the fraction may be shorter
// than seven digits or left out with its point.
constexpr std::u16string_view RoundTripParsePattern =
    u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'FFFFFFFK";

// The pattern is an owned string because one of the standard formats is joined from two culture
// patterns.
struct StandardFormat {
  std::u16string pattern;
  bool invariant = false;   // names and separators of the invariant culture
  bool toUtc = false;       // local values are shown in UTC
  bool assumeUtc = false;   // a parsed value without zone is UTC
};

// The pattern of a one-letter standard format; false for an unknown letter.
bool ExpandStandard(char16_t letter, const DateTimeFormatInfo& info, StandardFormat& f) {
  switch (letter) {
    case u'd': f.pattern = info.ShortDatePattern; return true;
    case u'D': f.pattern = info.LongDatePattern; return true;
    case u't': f.pattern = info.ShortTimePattern; return true;
    case u'T': f.pattern = info.LongTimePattern; return true;
    // No ready-made pattern is read for this combination, and TryParseImpl joins the same two
    // parts for its last attempt.
    case u'f': f.pattern = info.LongDatePattern + u" " + info.ShortTimePattern; return true;
    case u'F':
    // Shares its pattern with F; the conversion to UTC that sets U apart is done by ToString, not
    // through the flags.
    case u'U': f.pattern = info.FullDateTimePattern; return true;
    case u'g': f.pattern = info.GeneralShortDateTimePattern; return true;
    case u'G': f.pattern = info.GeneralDateTimePattern; return true;
    case u'm':
    case u'M': f.pattern = info.MonthDayPattern; return true;
    case u'y':
    case u'Y': f.pattern = info.YearMonthPattern; return true;
    case u's': f.pattern = SortablePattern; f.invariant = true; return true;
    case u'o':
    case u'O': f.pattern = RoundTripPattern; f.invariant = true; return true;
    case u'u':
      f.pattern = UniversalPattern;
      // The pattern ends in a literal Z, which converts nothing by itself. The flags make ToString
      // shift local values first and make parsing label the result as UTC.
      f.invariant = f.toUtc = f.assumeUtc = true;
      return true;
    case u'r':
    case u'R':
      f.pattern = Rfc1123Pattern;
      f.invariant = f.toUtc = f.assumeUtc = true;
      return true;
    default:
      return false;
  }
}

// --- Parsing -----------------------------------------------------------------------------

bool IsWhite(char16_t c) noexcept {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u00A0' || c == u'\u202F';
}

std::u16string_view Trim(std::u16string_view text) noexcept {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Date fields start at -1 so that Build can tell a missing field from a parsed one and fill in a
// default; time fields simply default to midnight.
struct Parsed {
  int year = -1, month = -1, day = -1;
  int hour = 0, minute = 0, second = 0;
  std::int64_t fraction = 0;
  bool hour12 = false;
  int designator = -1;  // 0 AM, 1 PM
  int dayOfWeek = -1;
  enum class Zone { None, Utc, Offset } zone = Zone::None;
  std::int64_t offsetSeconds = 0;
};

// Walks a pattern and the text in step, with pos_ marking how much text is consumed. The text and
// both culture objects are held by view or reference and must outlive the parser. A failed run
// leaves pos_ where it stopped, so a new attempt needs a new parser.
class PatternParser {
 public:
  PatternParser(std::u16string_view text, const DateTimeFormatInfo& info,
                const CultureInfo& culture, bool lenient) noexcept
      : text_(text), info_(info), culture_(culture), lenient_(lenient) {}

  bool Run(std::u16string_view pattern, Parsed& r) {
    std::size_t i = 0;
    while (i < pattern.size()) {
      char16_t c = pattern[i];
      std::size_t n = 1;
      if (c == u'%') {
        if (i + 1 >= pattern.size()) return false;
        c = pattern[++i];
      } else {
        n = RunLength(pattern, i);
      }
      const int len = static_cast<int>(n);
      bool ok = true;
      switch (c) {
        case u'd':
          if (len <= 2) {
            // A single d takes one or two digits, while dd needs exactly two unless the parser is
            // lenient.
            ok = Digits(len, 2, r.day);
          } else {
            ok = DayName(r.dayOfWeek);
          }
          break;
        case u'M':
          ok = len <= 2 ? Digits(len, 2, r.month) : MonthName(len, r.month);
          break;
        case u'y':
          if (len <= 2) {
            int y = 0;
            ok = Digits(len, 2, y);
            // Two-digit years fall in 1950-2049.
            r.year = y < 50 ? 2000 + y : 1900 + y;
          } else {
            // yyyy needs exactly four digits and yyy three or four; lenient mode does not relax
            // this, so a short year cannot pass as a full one.
            ok = DigitsRange(len, len < 4 ? 4 : len, r.year);
          }
          break;
        case u'h':
          ok = Digits(len > 2 ? 2 : len, 2, r.hour);
          // Records that the hour came from a 12-hour field. The conversion waits until Build,
          // since the designator may come before or after the hour.
          r.hour12 = true;
          break;
        case u'H':
          ok = Digits(len > 2 ? 2 : len, 2, r.hour);
          break;
        case u'm':
          ok = Digits(len > 2 ? 2 : len, 2, r.minute);
          break;
        case u's':
          ok = Digits(len > 2 ? 2 : len, 2, r.second);
          break;
        case u'f':
        case u'F':
          if (len > 7) return false;
          // For F the minimum is 0, so missing digits are accepted; for f the count must match the
          // run length.
          ok = Fraction(c == u'F' ? 0 : len, len, r.fraction);
          break;
        case u't':
          ok = Designator(len, r.designator);
          break;
        case u'g':
          // The era is optional and leaves no trace in the fields: text without it is accepted
          // too.
          if (!Take(u"A.D.")) Take(u"AD");
          break;
        case u'K':
          ok = Zone(false, r);
          break;
        case u'z':
          ok = Zone(true, r);
          break;
        case u':':
          // A plain colon is accepted in strict mode as well, unlike the slash below, which stands
          // in for the culture's separator only in lenient mode.
          ok = Take(info_.TimeSeparator) || Take(u":");
          break;
        case u'/':
          ok = Take(info_.DateSeparator) || (lenient_ && Take(u"/"));
          break;
        case u'\'':
        case u'"': {
          const std::size_t close = pattern.find(c, i + 1);
          if (close == std::u16string_view::npos) return false;
          const std::u16string_view literal = pattern.substr(i + 1, close - i - 1);
          // A literal point before an F run may be left out with the fraction.
          if (literal == u"." && FractionFollows(pattern, close + 1) && !Peek(u'.')) {
            i = close + 1;
            // Skips the F run together with the point, leaving the fraction at 0. "12:30:05"
            // therefore satisfies a pattern ending in '.'FFFFFFF.
            i += RunLength(pattern, i);
            continue;
          }
          if (!Literal(literal)) return false;
          i = close + 1;
          continue;
        }
        case u'\\':
          if (i + 1 >= pattern.size() || !Literal(pattern.substr(i + 1, 1))) return false;
          i += 2;
          continue;
        default:
          if (IsWhite(c)) {
            if (!White()) return false;
            i += 1;
            continue;
          }
          if (c == u'.' && FractionFollows(pattern, i + 1) && !Peek(u'.')) {
            i += 1;
            i += RunLength(pattern, i);
            continue;
          }
          if (!Literal(pattern.substr(i, 1))) return false;
          i += 1;
          continue;
      }
      if (!ok) return false;
      i += n;
    }
    // Leftover text is a mismatch. This lets callers try patterns in turn without a short one
    // accepting the beginning of a longer text.
    return pos_ == text_.size();
  }

 private:
  static bool FractionFollows(std::u16string_view pattern, std::size_t i) noexcept {
    return i < pattern.size() && pattern[i] == u'F';
  }
  bool Peek(char16_t c) const noexcept { return pos_ < text_.size() && text_[pos_] == c; }
  bool IsDigitAt(std::size_t p) const noexcept {
    return p < text_.size() && text_[p] >= u'0' && text_[p] <= u'9';
  }
  bool Take(std::u16string_view s) noexcept {
    // An empty string counts as not found, so an empty culture separator cannot match without
    // consuming text.
    if (s.empty() || text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  bool White() noexcept {
    if (pos_ >= text_.size() || !IsWhite(text_[pos_])) return false;
    while (pos_ < text_.size() && IsWhite(text_[pos_])) ++pos_;
    return true;
  }
  bool Literal(std::u16string_view literal) {
    for (const char16_t c : literal) {
      // One blank in the pattern stands for a run of one or more in the text, and different kinds
      // of white space match one another.
      if (IsWhite(c)) {
        if (!White()) return false;
      } else if (!Peek(c)) {
        return false;
      } else {
        ++pos_;
      }
    }
    return true;
  }
  // Reads between `min` and `max` digits; a one-letter token (or any in lenient mode)
  // takes one or two.
  bool Digits(int tokenLength, int max, int& value) noexcept {
    return DigitsRange(lenient_ || tokenLength == 1 ? 1 : tokenLength, max, value);
  }
  bool DigitsRange(int min, int max, int& value) noexcept {
    int count = 0;
    int v = 0;
    while (count < max && IsDigitAt(pos_)) {
      v = v * 10 + (text_[pos_] - u'0');
      ++pos_;
      ++count;
    }
    // The output is written only on success, but the digits read so far stay consumed; the caller
    // gives up on the whole pattern then.
    if (count < min) return false;
    value = v;
    return true;
  }
  bool Fraction(int min, int max, std::int64_t& fraction) noexcept {
    int count = 0;
    std::int64_t f = 0;
    while (count < max && IsDigitAt(pos_)) {
      f = f * 10 + (text_[pos_] - u'0');
      ++pos_;
      ++count;
    }
    if (count < min) return false;
    // Scales to ticks by the number of digits read, not by the value: "25" becomes 2500000 and
    // "025" becomes 0250000.
    for (int k = count; k < 7; ++k) f *= 10;
    fraction = f;
    return true;
  }
  // The longest of the names that the text continues with, letter case ignored.
  template <std::size_t N>
  int MatchName(const std::array<std::u16string, N>& names, std::size_t& best) {
    int found = -1;
    for (std::size_t k = 0; k < N; ++k) {
      const std::u16string& name = names[k];
      // Only a name longer than the best so far can replace it, so on equal length the earlier one
      // stays. The length test also keeps the comparison within the remaining text.
      if (name.empty() || name.size() <= best || text_.size() - pos_ < name.size()) continue;
      if (culture_.ToLower(text_.substr(pos_, name.size())) == culture_.ToLower(name)) {
        best = name.size();
        found = static_cast<int>(k);
      }
    }
    return found;
  }
  bool DayName(int& dayOfWeek) {
    std::size_t best = 0;
    int found = MatchName(info_.DayNames, best);
    // Continues with the length of the best full name, so an abbreviation wins only by being
    // longer. "Monday" is thus not cut to "Mon" with "day" left over.
    const int abbreviated = MatchName(info_.AbbreviatedDayNames, best);
    if (abbreviated >= 0) found = abbreviated;
    if (found < 0) return false;
    pos_ += best;
    dayOfWeek = found;
    return true;
  }
  bool MonthName(int tokenLength, int& month) {
    std::size_t best = 0;
    int found = -1;
    const bool full = lenient_ || tokenLength >= 4;
    const bool abbreviated = lenient_ || tokenLength == 3;
    for (const auto* names : {&info_.MonthNames, &info_.MonthGenitiveNames,
                              &info_.AbbreviatedMonthNames, &info_.AbbreviatedMonthGenitiveNames}) {
      const bool isFull = names == &info_.MonthNames || names == &info_.MonthGenitiveNames;
      // Strict mode looks only at the name lists that fit the token: full names for four letters
      // or more, abbreviations for three. Lenient mode tries both, and best carries over so that
      // the longest match wins.
      if (isFull ? !full : !abbreviated) continue;
      const int k = MatchName(*names, best);
      if (k >= 0) found = k;
    }
    if (found < 0) return false;
    pos_ += best;
    month = found + 1;
    return true;
  }
  bool Designator(int tokenLength, int& designator) {
    const std::u16string* names[2] = {&info_.AMDesignator, &info_.PMDesignator};
    for (int k = 0; k < 2; ++k) {
      std::u16string_view name = *names[k];
      if (name.empty()) continue;
      // A strict single t compares just the first letter, matching what formatting writes for it.
      if (tokenLength == 1 && !lenient_) name = name.substr(0, 1);
      if (text_.size() - pos_ >= name.size() &&
          culture_.ToLower(text_.substr(pos_, name.size())) == culture_.ToLower(name)) {
        pos_ += name.size();
        designator = k;
        return true;
      }
    }
    // A culture without designators writes nothing for them.
    return info_.AMDesignator.empty() && info_.PMDesignator.empty();
  }
  // K (optional: Z, an offset or nothing) and z (an offset, required).
  bool Zone(bool required, Parsed& r) noexcept {
    if (!required && (Peek(u'Z') || Peek(u'z'))) {
      ++pos_;
      r.zone = Parsed::Zone::Utc;
      return true;
    }
    // Without a sign, K succeeds and leaves the zone unset, while z fails.
    if (!Peek(u'+') && !Peek(u'-')) return !required;
    const bool negative = text_[pos_++] == u'-';
    int hours = 0, minutes = 0;
    if (!DigitsRange(1, 2, hours)) return false;
    if (Take(u":")) {
      if (!DigitsRange(2, 2, minutes)) return false;
    } else if (IsDigitAt(pos_)) {
      if (!DigitsRange(2, 2, minutes)) return false;
    }
    // Offsets reach 14:00 in both directions, and that hour takes no extra minutes.
    if (hours > 14 || minutes > 59 || (hours == 14 && minutes != 0)) return false;
    r.zone = Parsed::Zone::Offset;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
    r.offsetSeconds = (negative ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
  }

  std::u16string_view text_;
  std::size_t pos_ = 0;
  const DateTimeFormatInfo& info_;
  const CultureInfo& culture_;
  bool lenient_;
};

// Turns parsed fields into a value; false when they name no valid date and time.
bool Build(Parsed r, bool assumeUtc, DateTime& result) {
  // Text with a time alone means today, in local time. A partly given date is filled differently:
  // the current year, but month 1 and day 1.
  if (r.year < 0 && r.month < 0 && r.day < 0) {
    const DateTime today = DateTime::Today();
    r.year = today.Year();
    r.month = today.Month();
    r.day = today.Day();
  } else {
    if (r.year < 0) r.year = DateTime::Today().Year();
    if (r.month < 0) r.month = 1;
    if (r.day < 0) r.day = 1;
  }
  if (r.hour12) {
    // Hour 12 wraps with the designator: 12 AM becomes 0, 12 PM stays 12, 3 PM becomes 15. Without
    // a designator the hour is kept as read.
    if (r.hour > 12) return false;
    if (r.designator == 1 && r.hour < 12) r.hour += 12;
    if (r.designator == 0 && r.hour == 12) r.hour = 0;
  } else if (r.designator == 1 && r.hour < 12) {
    r.hour += 12;
  }
  // The order matters: year and month are tested before the month length is read from the table.
  // The result is written only after the checks have passed, so a failed attempt leaves it
  // untouched.
  if (r.year < 1 || r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1 ||
      r.day > MonthTable(r.year)[r.month] - MonthTable(r.year)[r.month - 1] || r.hour > 23 ||
      r.minute > 59 || r.second > 59)
    return false;
  const std::int64_t ticks = DaysFromCivil(r.year, r.month, r.day) * TicksPerDay +
                             r.hour * TicksPerHour + r.minute * TicksPerMinute +
                             r.second * TicksPerSecond + r.fraction;
  // A day name in the text must agree with the date. Day number 719162, 1970-01-01, gives 719163 %
  // 7 = 4, a Thursday, counting Sunday as 0.
  if (r.dayOfWeek >= 0 && static_cast<int>((ticks / TicksPerDay + 1) % 7) != r.dayOfWeek)
    return false;
  switch (r.zone) {
    case Parsed::Zone::Utc:
      result = Make(ticks, DateTimeKind::Utc);
      return true;
    case Parsed::Zone::Offset: {
      // The offset leads to the UTC instant, which is then shown in this machine's zone.
      // "12:00+02:00" is 10:00 UTC, and the result has the Local kind rather than keeping the
      // +02:00.
      const std::int64_t utc = ticks - r.offsetSeconds * TicksPerSecond;
      if (utc < 0 || utc > MaxTicks) return false;
      result = Make(UtcToLocalTicks(utc), DateTimeKind::Local);
      return true;
    }
    case Parsed::Zone::None:
      break;
  }
  result = Make(ticks, assumeUtc ? DateTimeKind::Utc : DateTimeKind::Unspecified);
  return true;
}

bool TryPattern(std::u16string_view text, std::u16string_view pattern,
                const DateTimeFormatInfo& info, const CultureInfo& culture, bool lenient,
                bool assumeUtc, DateTime& result) {
  if (pattern.empty()) return false;
  PatternParser parser(text, info, culture, lenient);
  // Parser and fields are made anew for this attempt, so nothing read under a pattern that failed
  // leaks into the next one.
  Parsed parsed;
  return parser.Run(pattern, parsed) && Build(parsed, assumeUtc, result);
}

bool TryParseExactImpl(std::u16string_view text, std::u16string_view format,
                       const CultureInfo& culture, DateTime& result) {
  text = Trim(text);
  if (format.empty()) return false;
  if (format.size() == 1) {
    StandardFormat f;
    if (!ExpandStandard(format[0], culture.DateTimeFormat(), f)) return false;
    const CultureInfo& used = f.invariant ? CultureInfo::InvariantCulture() : culture;
    // A view into f, or into a constant for the round-trip letters, so f has to live until the
    // parse is done.
    std::u16string_view pattern = f.pattern;
    if (format[0] == u'o' || format[0] == u'O') pattern = RoundTripParsePattern;
    return TryPattern(text, pattern, used.DateTimeFormat(), used, false, f.assumeUtc, result);
  }
  return TryPattern(text, format, culture.DateTimeFormat(), culture, false, false, result);
}

bool TryParseImpl(std::u16string_view text, const CultureInfo& culture, DateTime& result) {
  text = Trim(text);
  if (text.empty()) return false;
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  const DateTimeFormatInfo& iv = invariant.DateTimeFormat();
  // The fixed machine forms first: they are unambiguous.
  static constexpr std::u16string_view IsoPatterns[] = {
      RoundTripParsePattern,
      u"yyyy'-'MM'-'dd HH':'mm':'ss'.'FFFFFFFK",
      u"yyyy'-'MM'-'dd'T'HH':'mmK",
      u"yyyy'-'MM'-'dd HH':'mmK",
      u"yyyy'-'MM'-'dd",
  };
  // These are tried strictly. "2024-06-05T14:30Z" fails the first pattern at the missing seconds
  // and the second at the T, then matches the third.
  for (const std::u16string_view pattern : IsoPatterns) {
    if (TryPattern(text, pattern, iv, invariant, false, false, result)) return true;
  }
  // This form names GMT as a literal rather than through K, so the UTC kind has to be passed in.
  if (TryPattern(text, Rfc1123Pattern, iv, invariant, false, true, result)) return true;
  const DateTimeFormatInfo& info = culture.DateTimeFormat();
  // Forms without a year take the current one, forms without a date today's.
  const std::u16string* culturePatterns[] = {
      &info.GeneralDateTimePattern, &info.GeneralShortDateTimePattern, &info.ShortDatePattern,
      &info.FullDateTimePattern,    &info.LongDatePattern,              &info.LongTimePattern,
      &info.ShortTimePattern,       &info.MonthDayPattern,              &info.YearMonthPattern,
  };
  // The first pattern that consumes the whole text wins, so the order decides when a text fits
  // more than one, such as a short date that could also be read another way.
  for (const std::u16string* pattern : culturePatterns) {
    if (TryPattern(text, *pattern, info, culture, true, false, result)) return true;
  }
  const std::u16string longDateShortTime = info.LongDatePattern + u" " + info.ShortTimePattern;
  return TryPattern(text, longDateShortTime, info, culture, true, false, result);
}

[[noreturn]] void ThrowNotADate() {
  throw FormatException(u"The text is not a valid date and time.");
}

}  // namespace

// --- Construction and properties ---------------------------------------------------------

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) {
  if (ticks < 0 || ticks > MaxTicks)
    throw ArgumentOutOfRangeException(u"ticks", u"The ticks are outside the range of DateTime.");
  CheckKind(kind);
  // Ticks and kind share one word, and the range check above keeps the ticks clear of the bits
  // that hold the kind.
  data_ = static_cast<std::uint64_t>(ticks) | KindBits(kind);
}

DateTime::DateTime(int year, int month, int day, DateTimeKind kind)
    : DateTime(DateTicks(year, month, day), kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   DateTimeKind kind)
    : DateTime(DateTicks(year, month, day) + TimeTicks(hour, minute, second), kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   int millisecond, DateTimeKind kind)
    : DateTime(year, month, day, hour, minute, second, kind) {
  if (millisecond < 0 || millisecond > 999)
    throw ArgumentOutOfRangeException(u"millisecond",
                                      u"The millisecond must lie between 0 and 999.");
  // Added straight to the packed word: at most 999 ms on top of a whole second stays within that
  // second, so neither the range nor the kind bits are disturbed.
  data_ += static_cast<std::uint64_t>(millisecond * TicksPerMillisecond);
}

DateTime DateTime::UtcNow() { return Clock::UtcNow(); }
DateTime DateTime::Now() { return Clock::UtcNow().ToLocalTime(); }
DateTime DateTime::Today() { return Now().Date(); }

int DateTime::DaysInMonth(int year, int month) {
  CheckYearMonth(year, month);
  const int* table = MonthTable(year);
  return table[month] - table[month - 1];
}

bool DateTime::IsLeapYear(int year) {
  if (year < 1 || year > 9999)
    throw ArgumentOutOfRangeException(u"year", u"The year must lie between 1 and 9999.");
  return Leap(year);
}

DateTime DateTime::SpecifyKind(DateTime value, DateTimeKind kind) {
  CheckKind(kind);
  // Only the label changes; the clock reading stays the same, unlike ToLocalTime and
  // ToUniversalTime.
  return Make(value.Ticks(), kind);
}

int DateTime::Year() const noexcept { return DateOf(Ticks()).year; }
int DateTime::Month() const noexcept { return DateOf(Ticks()).month; }
int DateTime::Day() const noexcept { return DateOf(Ticks()).day; }
int DateTime::DayOfYear() const noexcept { return DateOf(Ticks()).dayOfYear; }
int DateTime::Hour() const noexcept {
  return static_cast<int>(Ticks() / TicksPerHour % 24);
}
int DateTime::Minute() const noexcept {
  return static_cast<int>(Ticks() / TicksPerMinute % 60);
}
int DateTime::Second() const noexcept {
  return static_cast<int>(Ticks() / TicksPerSecond % 60);
}
int DateTime::Millisecond() const noexcept {
  return static_cast<int>(Ticks() / TicksPerMillisecond % 1000);
}
::Calvaron::Framework::DayOfWeek DateTime::DayOfWeek() const noexcept {
  // 0001-01-01 was a Monday.
  return static_cast<::Calvaron::Framework::DayOfWeek>((Ticks() / TicksPerDay + 1) % 7);
}
DateTime DateTime::Date() const noexcept {
  return Make(Ticks() - Ticks() % TicksPerDay, Kind());
}
TimeSpan DateTime::TimeOfDay() const noexcept { return TimeSpan(Ticks() % TicksPerDay); }

// --- Arithmetic ---------------------------------------------------------------------------

DateTime DateTime::AddTicks(std::int64_t value) const {
  // Ticks stay below 2^62, so the check before adding cannot overflow.
  if (value > MaxTicks - Ticks() || value < -Ticks()) ThrowRange(u"value");
  // The kind is carried over and no zone rule is consulted, so 24 hours added to a local value
  // give the same clock time the next day even when the clocks change in between.
  return Make(Ticks() + value, Kind());
}

DateTime DateTime::Add(TimeSpan value) const { return AddTicks(value.Ticks()); }

DateTime DateTime::Subtract(TimeSpan value) const {
  const std::int64_t ticks = value.Ticks();
  // The smallest 64-bit number has no positive counterpart, so it must be refused before the
  // negation below.
  if (ticks == std::numeric_limits<std::int64_t>::min()) ThrowRange(u"value");
  return AddTicks(-ticks);
}

TimeSpan DateTime::Subtract(DateTime other) const noexcept {
  // Kinds are ignored: subtracting a UTC value from a local one gives the difference of the clock
  // readings, not of the instants.
  return TimeSpan(Ticks() - other.Ticks());
}

namespace {
// Adds a fractional number of units: the whole units exactly, the fraction rounded to
// the nearest tick, so large values keep every tick that the double holds.
DateTime AddUnits(DateTime value, double units, std::int64_t ticksPerUnit) {
  // Bounds the units so that the multiplication below fits 64 bits; AddTicks makes the exact range
  // check afterwards.
  const double limit = static_cast<double>(MaxTicks / ticksPerUnit + 1);
  // Written as a negated comparison because a comparison with NaN is false, so NaN is rejected
  // too.
  if (!(std::fabs(units) <= limit)) ThrowRange(u"value");  // also NaN
  // Truncation gives both parts the same sign. AddDays(1.5) becomes 864,000,000,000 ticks for the
  // whole day plus 432,000,000,000 for the half.
  const double whole = std::trunc(units);
  const auto ticks = static_cast<std::int64_t>(whole) * ticksPerUnit +
                     static_cast<std::int64_t>(std::llround((units - whole) *
                                                            static_cast<double>(ticksPerUnit)));
  return value.AddTicks(ticks);
}
}  // namespace

DateTime DateTime::AddMilliseconds(double value) const {
  return AddUnits(*this, value, TicksPerMillisecond);
}
DateTime DateTime::AddSeconds(double value) const { return AddUnits(*this, value, TicksPerSecond); }
DateTime DateTime::AddMinutes(double value) const { return AddUnits(*this, value, TicksPerMinute); }
DateTime DateTime::AddHours(double value) const { return AddUnits(*this, value, TicksPerHour); }
DateTime DateTime::AddDays(double value) const { return AddUnits(*this, value, TicksPerDay); }

DateTime DateTime::AddMonths(int months) const {
  // Keeps the integer sum below from overflowing; the real range check follows once the target
  // year is known.
  if (months < -120000 || months > 120000) ThrowRange(u"months");
  const Civil date = DateOf(Ticks());
  // 2024-01-31 plus one month gives 24288 + 0 + 1 = 24289, which is year 2024, month 2. The day
  // then drops from 31 to 29, the length of that month.
  const int index = date.year * 12 + (date.month - 1) + months;  // months since year 0
  const int year = index / 12;
  const int month = index % 12 + 1;
  // Has to come before the table lookup, because a negative index would also give a negative
  // remainder and a month outside the table.
  if (index < 0 || year < 1 || year > 9999) ThrowRange(u"months");
  const int* table = MonthTable(year);
  const int days = table[month] - table[month - 1];
  const int day = date.day < days ? date.day : days;
  return Make(DaysFromCivil(year, month, day) * TicksPerDay + Ticks() % TicksPerDay, Kind());
}

DateTime DateTime::AddYears(int years) const {
  if (years < -10000 || years > 10000) ThrowRange(u"years");
  // The limit on years multiplies out to exactly the limit on months. February 29th moved to a
  // common year becomes the 28th.
  return AddMonths(years * 12);
}

// --- Zones and binary forms ---------------------------------------------------------------

DateTime DateTime::ToLocalTime() const {
  if (Kind() == DateTimeKind::Local) return *this;
  // An unspecified value is taken as UTC here, while ToUniversalTime takes it as local time, so
  // calling both in turn on one does not undo the first step.
  return Make(UtcToLocalTicks(Ticks()), DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const {
  if (Kind() == DateTimeKind::Utc) return *this;
  return Make(LocalToUtcTicks(Ticks()), DateTimeKind::Utc);
}

bool DateTime::IsDaylightSavingTime() const {
  if (Kind() == DateTimeKind::Utc) return false;
  return LocalZoneOfTicks(Ticks()).isDst;
}

namespace {
// The kind number for local values, placed in the top two bits above the 62 bits of ticks.
constexpr std::uint64_t LocalFlag = std::uint64_t{2} << 62;
constexpr std::uint64_t TicksCeiling = std::uint64_t{1} << 62;
}  // namespace

std::int64_t DateTime::ToBinary() const {
  // The packed word already is the stored form for UTC and unspecified values. Local values are
  // stored as their UTC instant, so that reading them in another zone gives that zone's clock
  // time.
  if (Kind() != DateTimeKind::Local) return static_cast<std::int64_t>(data_);
  // The UTC instant, which may fall before year 1 by up to a day; such ticks are kept
  // modulo 2^62 and recognised by FromBinary.
  const std::int64_t utc = Ticks() - LocalZoneOfTicks(Ticks()).offset * TicksPerSecond;
  // Local midnight of 0001-01-01 at one hour east gives -36,000,000,000, stored as 2^62 minus that
  // amount. It lands within a day of 2^62, far above real ticks, where FromBinary finds it.
  const std::uint64_t stored =
      utc < 0 ? TicksCeiling - static_cast<std::uint64_t>(-utc) : static_cast<std::uint64_t>(utc);
  return static_cast<std::int64_t>(stored | LocalFlag);
}

DateTime DateTime::FromBinary(std::int64_t data) {
  const auto bits = static_cast<std::uint64_t>(data);
  const auto kindBits = bits >> KindShift;
  std::int64_t ticks = static_cast<std::int64_t>(bits & TicksMask);
  if (kindBits == 2) {
    if (ticks > static_cast<std::int64_t>(TicksCeiling) - TicksPerDay)
      ticks -= static_cast<std::int64_t>(TicksCeiling);
    // The stored instant may lie up to a day outside the range, since the zone offset can bring it
    // back in; the local result is checked again below.
    if (ticks < -TicksPerDay || ticks > MaxTicks + TicksPerDay)
      throw ArgumentException(u"The binary date and time data is not valid.", u"data");
    // ZoneAt does not refresh the rules itself, so this direct use has to do it first.
    RefreshZoneRules();
    const std::int64_t local =
        ticks + ZoneAt(FloorDiv(ticks - UnixEpochTicks, TicksPerSecond)).offset * TicksPerSecond;
    if (local < 0 || local > MaxTicks)
      throw ArgumentException(u"The binary date and time data is not valid.", u"data");
    return Make(local, DateTimeKind::Local);
  }
  if (kindBits == 3 || ticks > MaxTicks)
    throw ArgumentException(u"The binary date and time data is not valid.", u"data");
  // Relies on the stored bits being the enumerator's own number; local values were dealt with
  // above and the fourth bit pattern is rejected.
  return Make(ticks, static_cast<DateTimeKind>(kindBits));
}

std::int64_t DateTime::ToFileTime() const { return ToUniversalTime().ToFileTimeUtc(); }

std::int64_t DateTime::ToFileTimeUtc() const {
  // Takes the ticks as they are, whatever the kind. ToFileTime converts first and so treats an
  // unspecified value as local time.
  const std::int64_t ticks = Ticks() - FileTimeEpochTicks;
  if (ticks < 0)
    throw ArgumentOutOfRangeException(u"this", u"File times cannot show dates before 1601.");
  return ticks;
}

DateTime DateTime::FromFileTime(std::int64_t fileTime) {
  return FromFileTimeUtc(fileTime).ToLocalTime();
}

DateTime DateTime::FromFileTimeUtc(std::int64_t fileTime) {
  // The limit is subtracted on the right rather than added on the left, so a huge file time cannot
  // overflow the test.
  if (fileTime < 0 || fileTime > MaxTicks - FileTimeEpochTicks)
    throw ArgumentOutOfRangeException(u"fileTime", u"The file time is out of range.");
  return Make(fileTime + FileTimeEpochTicks, DateTimeKind::Utc);
}

std::int64_t DateTime::ToUnixTimeSeconds() const {
  // An unspecified value is counted as UTC here, unlike in ToFileTime, which takes it as local.
  const DateTime utc = Kind() == DateTimeKind::Local ? ToUniversalTime() : *this;
  // Rounds down, so half a second before 1970 is -1, not 0.
  return FloorDiv(utc.Ticks() - UnixEpochTicks, TicksPerSecond);
}

std::int64_t DateTime::ToUnixTimeMilliseconds() const {
  const DateTime utc = Kind() == DateTimeKind::Local ? ToUniversalTime() : *this;
  return FloorDiv(utc.Ticks() - UnixEpochTicks, TicksPerMillisecond);
}

DateTime DateTime::FromUnixTimeSeconds(std::int64_t seconds) {
  // Checked before the multiplication, which could overflow for larger numbers.
  if (seconds < MinUnixSeconds || seconds > MaxUnixSeconds)
    throw ArgumentOutOfRangeException(u"seconds", u"The Unix time is out of range.");
  return Make(UnixEpochTicks + seconds * TicksPerSecond, DateTimeKind::Utc);
}

DateTime DateTime::FromUnixTimeMilliseconds(std::int64_t milliseconds) {
  constexpr std::int64_t min = MinUnixSeconds * 1000;
  // The last second of the range still has 999 whole milliseconds after it.
  constexpr std::int64_t max = MaxUnixSeconds * 1000 + 999;
  if (milliseconds < min || milliseconds > max)
    throw ArgumentOutOfRangeException(u"milliseconds", u"The Unix time is out of range.");
  return Make(UnixEpochTicks + milliseconds * TicksPerMillisecond, DateTimeKind::Utc);
}

// --- Text ---------------------------------------------------------------------------------

std::u16string DateTime::ToString() const { return ToString(u"G", CultureInfo::CurrentCulture()); }

std::u16string DateTime::ToString(std::u16string_view format) const {
  return ToString(format, CultureInfo::CurrentCulture());
}

std::u16string DateTime::ToString(std::u16string_view format, const CultureInfo& culture) const {
  if (format.empty()) format = u"G";
  std::u16string out;
  // A single character is looked up as a standard format, and an unknown one throws instead of
  // being read as a custom pattern.
  if (format.size() == 1) {
    StandardFormat f;
    if (!ExpandStandard(format[0], culture.DateTimeFormat(), f)) ThrowBadFormat();
    DateTime value = *this;
    // U converts unspecified values as well, taking them as local, while the toUtc formats shift
    // only values marked Local and print the others unchanged.
    if (format[0] == u'U')
      value = ToUniversalTime();
    else if (f.toUtc && Kind() == DateTimeKind::Local)
      value = ToUniversalTime();
    const CultureInfo& used = f.invariant ? CultureInfo::InvariantCulture() : culture;
    FormatPattern(out, value, f.pattern, used.DateTimeFormat());
    return out;
  }
  FormatPattern(out, *this, format, culture.DateTimeFormat());
  return out;
}

DateTime DateTime::Parse(std::u16string_view text) {
  return Parse(text, CultureInfo::CurrentCulture());
}

DateTime DateTime::Parse(std::u16string_view text, const CultureInfo& culture) {
  DateTime result;
  // The default value in result is not returned on failure: the throw leaves first, for empty text
  // as well.
  if (!TryParseImpl(text, culture, result)) ThrowNotADate();
  return result;
}

DateTime DateTime::ParseExact(std::u16string_view text, std::u16string_view format,
                              const CultureInfo& culture) {
  DateTime result;
  if (!TryParseExactImpl(text, format, culture, result)) ThrowNotADate();
  return result;
}

std::optional<DateTime> DateTime::TryParse(std::u16string_view text) noexcept {
  return TryParse(text, CultureInfo::CurrentCulture());
}

std::optional<DateTime> DateTime::TryParse(std::u16string_view text,
                                           const CultureInfo& culture) noexcept {
  // The function is noexcept, so an exception that escaped the parse would end the program;
  // catching it turns it into an empty result.
  try {
    DateTime result;
    if (TryParseImpl(text, culture, result)) return result;
  } catch (...) {
    // Only allocation can fail here, or a clock source installed for tests; both mean
    // "no value" to a caller who asked not to be interrupted.
  }
  return std::nullopt;
}

std::optional<DateTime> DateTime::TryParseExact(std::u16string_view text,
                                                std::u16string_view format,
                                                const CultureInfo& culture) noexcept {
  try {
    DateTime result;
    if (TryParseExactImpl(text, format, culture, result)) return result;
  } catch (...) {
    // As in TryParse.
  }
  return std::nullopt;
}

}  // namespace Calvaron::Framework
