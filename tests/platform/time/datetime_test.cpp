/*
 * Pins down the calendar arithmetic, text forms, zone conversions and binary, file-time and Unix
 * encodings of DateTime, then the replaceable Clock behind Now and the Stopwatch. A DateTime is a
 * count of 100 ns ticks from 0001-01-01 plus a kind. Equality ignores the kind, so tests that
 * depend on it check it separately. Many tests walk a table of inputs and expected results. The
 * time source and the TZ variable are process-wide state, so the tests that replace them put the
 * earlier state back.
 */
#include <calvaron/platform/clock.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/exceptions.h>

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace Calvaron::Framework;

namespace {

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }

// Cuts each UTF-16 unit down to one char, so only ASCII survives. That is enough for failure
// messages, its only use here.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Sets TZ for the test and restores it afterwards. The POSIX rule string needs no zone
// files: US Eastern time, DST from the second Sunday of March to the first Sunday of
// November, switching at 02:00 local time.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
  }
  // An unset TZ and an empty one are different states, hence the unsetenv branch. The C library
  // keeps its parsed zone until tzset runs again, so changing the variable alone is not enough.
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// 2009-06-15 13:45:30.1234567, a Monday.
DateTime Sample(DateTimeKind kind = DateTimeKind::Unspecified) {
  // 1,234,567 ticks are 0.1234567 s. All seven digits are nonzero and different, so a lost or
  // misplaced digit shows.
  return DateTime(2009, 6, 15, 13, 45, 30, kind).AddTicks(1'234'567);
}

}  // namespace

TEST(DateTime, ComponentsOfCalendarEdges) {
  // The rows sit where leap-year rules matter. 1900 has no 29 February, so 1 March is day 31 + 28
  // + 1 = 60. In 2000, a leap year, day 60 is 29 February.
  const struct {
    int y, m, d;
    int dayOfYear;
    DayOfWeek dow;
  } cases[] = {
      {1, 1, 1, 1, DayOfWeek::Monday},          {2000, 2, 29, 60, DayOfWeek::Tuesday},
      {1900, 3, 1, 60, DayOfWeek::Thursday},    {2024, 12, 31, 366, DayOfWeek::Tuesday},
      {2023, 12, 31, 365, DayOfWeek::Sunday},   {1970, 1, 1, 1, DayOfWeek::Thursday},
      {9999, 12, 31, 365, DayOfWeek::Friday},   {2400, 12, 31, 366, DayOfWeek::Sunday},
  };
  for (const auto& c : cases) {
    // A time just short of midnight would expose rounding that carries into the next day.
    const DateTime d(c.y, c.m, c.d, 23, 59, 58, 999);
    EXPECT_EQ(d.Year(), c.y);
    EXPECT_EQ(d.Month(), c.m);
    EXPECT_EQ(d.Day(), c.d);
    EXPECT_EQ(d.DayOfYear(), c.dayOfYear) << c.y;
    EXPECT_EQ(d.DayOfWeek(), c.dow) << c.y << '-' << c.m << '-' << c.d;
    EXPECT_EQ(d.Hour(), 23);
    EXPECT_EQ(d.Minute(), 59);
    EXPECT_EQ(d.Second(), 58);
    EXPECT_EQ(d.Millisecond(), 999);
    EXPECT_EQ(d.Date(), DateTime(c.y, c.m, c.d));
    EXPECT_EQ(d.TimeOfDay(), TimeSpan(0, 23, 59, 58, 999));
  }
  // A second has 10,000,000 ticks, so adding 9,999,999 reaches the last tick of year 9999 without
  // leaving it.
  EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59).AddTicks(9'999'999), DateTime::MaxValue());
  EXPECT_EQ(DateTime::UnixEpoch(), DateTime(1970, 1, 1));
  EXPECT_EQ(DateTime::UnixEpoch().Kind(), DateTimeKind::Utc);
}

TEST(DateTime, ConstructionChecksEveryComponent) {
  EXPECT_THROW(DateTime(2023, 2, 29), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(1900, 2, 29), ArgumentOutOfRangeException);
  EXPECT_NO_THROW(DateTime(2000, 2, 29));
  EXPECT_THROW(DateTime(0, 1, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(10000, 1, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2024, 13, 1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2024, 4, 31), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2024, 1, 1, 24, 0, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2024, 1, 1, 0, 60, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2024, 1, 1, 0, 0, 0, 1000), ArgumentOutOfRangeException);
  // A single integer argument is a tick count, valid from 0 to MaxTicks.
  EXPECT_THROW(DateTime(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), ArgumentOutOfRangeException);
  // Zero ticks are valid, so the kind alone causes this error.
  EXPECT_THROW(DateTime(0, static_cast<DateTimeKind>(3)), ArgumentException);

  try {
    // FAIL is reached only if the constructor does not throw. Day 30 is wrong only in combination
    // with February, and the exception must still blame the day.
    DateTime(2024, 2, 30);
    FAIL();
  } catch (const ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), u"day");
  }
}

TEST(DateTime, DaysInMonthAndLeapYears) {
  EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DateTime::DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DateTime::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DateTime::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DateTime::DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DateTime::DaysInMonth(2023, 12), 31);
  // 2400 is divisible by 400. 2100 is divisible by 100 but not by 400, so it is a common year.
  EXPECT_TRUE(DateTime::IsLeapYear(2400));
  EXPECT_FALSE(DateTime::IsLeapYear(2100));
  EXPECT_THROW(DateTime::DaysInMonth(2023, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime::IsLeapYear(0), ArgumentOutOfRangeException);
}

TEST(DateTime, AddMonthsAndYearsClampTheDay) {
  // The month moves first, then the day is cut to the length of the target month: 31 May 2024
  // minus 13 months lands in April 2023 and becomes the 30th. The last row spans 9998 years and 11
  // months, 9998 * 12 + 11 = 119987, the largest step that fits from the first day.
  const struct {
    DateTime start;
    int months;
    DateTime expected;
  } cases[] = {
      {DateTime(2024, 1, 31, 10, 0, 0), 1, DateTime(2024, 2, 29, 10, 0, 0)},
      {DateTime(2023, 1, 31), 1, DateTime(2023, 2, 28)},
      {DateTime(2024, 3, 31), -1, DateTime(2024, 2, 29)},
      {DateTime(2024, 5, 31), -13, DateTime(2023, 4, 30)},
      {DateTime(2024, 12, 15), 1, DateTime(2025, 1, 15)},
      {DateTime(2024, 1, 15), -1, DateTime(2023, 12, 15)},
      {DateTime(1, 1, 1), 119987, DateTime(9999, 12, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.start.AddMonths(c.months), c.expected) << Narrow(c.start.ToString(u"s"));

  // 29 February becomes the 28th in a common year but stays when the target is a leap year.
  EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
  EXPECT_EQ(DateTime(2024, 2, 29).AddYears(4), DateTime(2028, 2, 29));
  EXPECT_EQ(DateTime(2024, 2, 29, DateTimeKind::Utc).AddYears(-1).Kind(), DateTimeKind::Utc);

  EXPECT_THROW(DateTime(1, 1, 1).AddMonths(-1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(9999, 12, 1).AddMonths(1), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2000, 1, 1).AddMonths(200000), ArgumentOutOfRangeException);
  // 2000 + 8000 is year 10000, one past the last valid year.
  EXPECT_THROW(DateTime(2000, 1, 1).AddYears(8000), ArgumentOutOfRangeException);
}

TEST(DateTime, ArithmeticStaysInRange) {
  const DateTime max = DateTime::MaxValue(), min = DateTime::MinValue();
  EXPECT_THROW(max.AddTicks(1), ArgumentOutOfRangeException);
  EXPECT_THROW(min - TimeSpan(1), ArgumentOutOfRangeException);
  // Extreme spans must be refused, not allowed to wrap around 64 bits into a tick count that looks
  // valid.
  EXPECT_THROW(min - TimeSpan::MinValue(), ArgumentOutOfRangeException);
  EXPECT_THROW(min + TimeSpan::MaxValue(), ArgumentOutOfRangeException);
  // NaN compares false with every bound, and 1e300 has no defined conversion to a 64-bit integer,
  // so both must be caught before the double becomes ticks.
  EXPECT_THROW(min.AddDays(NAN), ArgumentOutOfRangeException);
  EXPECT_THROW(min.AddDays(1e300), ArgumentOutOfRangeException);
  EXPECT_EQ((max - min).Ticks(), DateTime::MaxTicks);
  EXPECT_EQ((min - max).Ticks(), -DateTime::MaxTicks);

  const DateTime d(2024, 3, 1);
  EXPECT_EQ(d.AddDays(-1), DateTime(2024, 2, 29));
  EXPECT_EQ(d.AddHours(1.5), DateTime(2024, 3, 1, 1, 30, 0));
  // A millisecond has 10,000 ticks, so half of one is 5000 and is not rounded to a whole
  // millisecond.
  EXPECT_EQ(d.AddMilliseconds(0.5).Ticks() - d.Ticks(), 5000);
  // Whole units stay exact far from the origin.
  EXPECT_EQ(min.AddSeconds(315'537'897'599.0), DateTime(9999, 12, 31, 23, 59, 59));
  // 2024 is a leap year, so 29 February lies between the two dates and the distance is two days.
  EXPECT_EQ(d - DateTime(2024, 2, 28), TimeSpan::FromDays(2));
}

TEST(DateTime, EqualityAndOrderingIgnoreKind) {
  const DateTime utc = Sample(DateTimeKind::Utc), local = Sample(DateTimeKind::Local);
  EXPECT_EQ(utc, local);
  // Equal values need equal hashes, so the kind must stay out of the hash as well. Otherwise the
  // set below could hold both.
  EXPECT_EQ(std::hash<DateTime>{}(utc), std::hash<DateTime>{}(local));
  EXPECT_LT(Sample(), Sample().AddTicks(1));
  EXPECT_EQ(DateTime::Compare(Sample().AddTicks(1), Sample()), 1);
  EXPECT_EQ(DateTime::SpecifyKind(utc, DateTimeKind::Local).Kind(), DateTimeKind::Local);
  EXPECT_EQ(std::unordered_set<DateTime>({utc, local}).size(), 1u);
}

TEST(DateTime, StandardFormatsInvariant) {
  const DateTime d = Sample();
  // The value has no kind, yet "u" and "r" still end in Z and GMT: the marker is part of the
  // format, and an unspecified time is printed unshifted.
  const struct {
    const char16_t* format;
    const char16_t* text;
  } cases[] = {
      {u"d", u"06/15/2009"},
      {u"D", u"Monday, 15 June 2009"},
      {u"t", u"13:45"},
      {u"T", u"13:45:30"},
      {u"f", u"Monday, 15 June 2009 13:45"},
      {u"F", u"Monday, 15 June 2009 13:45:30"},
      {u"g", u"06/15/2009 13:45"},
      {u"G", u"06/15/2009 13:45:30"},
      {u"M", u"June 15"},
      {u"Y", u"2009 June"},
      {u"s", u"2009-06-15T13:45:30"},
      {u"o", u"2009-06-15T13:45:30.1234567"},
      {u"u", u"2009-06-15 13:45:30Z"},
      {u"r", u"Mon, 15 Jun 2009 13:45:30 GMT"},
  };
  for (const auto& c : cases) EXPECT_EQ(d.ToString(c.format, Invariant()), c.text) << Narrow(c.format);
  // With "o" the suffix depends on the kind: Z for UTC, and nothing for the unspecified value in
  // the table.
  EXPECT_EQ(Sample(DateTimeKind::Utc).ToString(u"o", Invariant()), u"2009-06-15T13:45:30.1234567Z");
  EXPECT_EQ(d.ToString(u"", Invariant()), d.ToString(u"G", Invariant()));
  // A lone letter is looked up as a standard format, so an unknown one is an error and is not
  // printed literally.
  EXPECT_THROW(d.ToString(u"q", Invariant()), FormatException);
}

TEST(DateTime, CustomPatterns) {
  const DateTime d = Sample();
  // Hour 0 prints as 12 with "hh" but as 0 with "H", and the single-digit day and month show
  // whether padding is applied.
  const DateTime midnight(2009, 6, 5, 0, 7, 3);
  // A leading % makes a single letter a custom pattern, so "%d" gives the day alone. "F" drops
  // trailing zeros, and for a zero fraction it drops the dot before it too: "ss.FFF" gives "03".
  // Two adjacent quoted parts simply join, so 'It''s' prints Its. "yyyyy" pads 2009 to 02009,
  // while "%y" prints the 9 of 09.
  const struct {
    DateTime value;
    const char16_t* format;
    const char16_t* text;
  } cases[] = {
      {d, u"yyyy-MM-dd HH:mm:ss.fff", u"2009-06-15 13:45:30.123"},
      {d, u"yy/M/d h:m:s tt", u"09/6/15 1:45:30 PM"},
      {d, u"ddd dddd MMM MMMM", u"Mon Monday Jun June"},
      {d, u"'It''s' \\y yyyyy", u"Its y 02009"},
      {d, u"\"at\" HH\\hmm", u"at 13h45"},
      {d, u"%d", u"15"},
      {d, u"%y", u"9"},
      {d, u"FFFFFFF|fffffff|F", u"1234567|1234567|1"},
      {midnight, u"hh:mm:ss.FFF t", u"12:07:03 A"},
      {midnight, u"d/M/yy H", u"5/6/09 0"},
      {DateTime(5, 1, 2), u"yyyy y yy", u"0005 5 05"},
      {d, u"g", u"06/15/2009 13:45"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value.ToString(c.format, Invariant()), c.text) << Narrow(c.text);

  // In turn: more fraction digits than the seven a tick can fill, a quote left open, a backslash
  // with nothing to escape, and a % with no letter after it.
  for (const char16_t* bad : {u"ffffffff", u"'open", u"yyyy\\", u"%"})
    EXPECT_THROW(d.ToString(bad, Invariant()), FormatException) << Narrow(bad);
}

TEST(DateTime, CultureNamesAndPatterns) {
  const CultureInfo german = CultureInfo::Get(u"de-DE");
  const DateTime d = Sample();
  EXPECT_EQ(d.ToString(u"dddd, d. MMMM yyyy", german), u"Montag, 15. Juni 2009");
  EXPECT_EQ(d.ToString(u"HH:mm", german), u"13:45");
  // Each culture reads back what it writes in its general and date forms.
  for (const char16_t* name : {u"", u"en-US", u"de-DE", u"tr-TR"}) {
    const CultureInfo culture = CultureInfo::Get(name);
    // Whole seconds, because "G" prints no fraction and the value could not come back equal with
    // one.
    const DateTime seconds(2009, 6, 15, 13, 45, 30);
    EXPECT_EQ(DateTime::Parse(seconds.ToString(u"G", culture), culture), seconds) << Narrow(name);
    // The "D" text carries no time, so the parsed value is midnight of that day.
    EXPECT_EQ(DateTime::ParseExact(seconds.ToString(u"D", culture), u"D", culture),
              seconds.Date())
        << Narrow(name);
  }
}

TEST(DateTime, ParseExactPatterns) {
  // Two-digit years up to 49 fall in the 2000s, and from 50 in the 1900s. 12 AM is hour 0, and
  // 1:02 pm is 13:02. Blanks around the text are skipped. Without separators, as in
  // "yyyyMMddHHmmss", the width of each field decides where the next begins.
  const struct {
    const char16_t* text;
    const char16_t* format;
    DateTime expected;
  } cases[] = {
      {u"2009-06-15", u"yyyy-MM-dd", DateTime(2009, 6, 15)},
      {u" 15.06.09 ", u"dd.MM.yy", DateTime(2009, 6, 15)},
      {u"15 June 49", u"d MMMM yy", DateTime(2049, 6, 15)},
      {u"15 June 50", u"d MMMM yy", DateTime(1950, 6, 15)},
      {u"5/6/2009 1:02 pm", u"d/M/yyyy h:mm tt", DateTime(2009, 6, 5, 13, 2, 0)},
      {u"12:00:00 AM 2009-01-01", u"hh:mm:ss tt yyyy-MM-dd", DateTime(2009, 1, 1)},
      {u"20090615134530.5", u"yyyyMMddHHmmss.F", DateTime(2009, 6, 15, 13, 45, 30, 500)},
      {u"2009-06-15T13:45:30", u"s", DateTime(2009, 6, 15, 13, 45, 30)},
      {u"Mon, 15 Jun 2009 13:45:30 GMT", u"r", DateTime(2009, 6, 15, 13, 45, 30)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTime::ParseExact(c.text, c.format, Invariant()), c.expected) << Narrow(c.text);

  // The kind needs its own check, since the table comparison above would accept a wrong one.
  EXPECT_EQ(DateTime::ParseExact(u"Mon, 15 Jun 2009 13:45:30 GMT", u"r", Invariant()).Kind(),
            DateTimeKind::Utc);
  EXPECT_EQ(DateTime::ParseExact(u"2009-06-15 13:45:30Z", u"u", Invariant()).Kind(),
            DateTimeKind::Utc);

  const struct {
    const char16_t* text;
    const char16_t* format;
  } bad[] = {
      {u"2009-02-30", u"yyyy-MM-dd"},                       // no such day
      {u"2009-6-15", u"yyyy-MM-dd"},                        // MM needs two digits
      {u"Tue, 15 Jun 2009 13:45:30 GMT", u"r"},             // wrong day of the week
      {u"2009-06-15 25:00", u"yyyy-MM-dd HH:mm"},
      {u"13:00 PM", u"hh:mm tt"},
      {u"2009-06-15x", u"yyyy-MM-dd"},
      {u"", u"yyyy"},
      {u"2009", u""},
      {u"2009", u"q"},
  };
  for (const auto& c : bad) {
    EXPECT_THROW(DateTime::ParseExact(c.text, c.format, Invariant()), FormatException)
        << Narrow(c.text);
    // The Try form returns an empty optional for a faulty format as well as for faulty text.
    EXPECT_FALSE(DateTime::TryParseExact(c.text, c.format, Invariant()).has_value());
  }
}

TEST(DateTime, ParseFindsTheForm) {
  // Parse gets no pattern and must recognise the form by itself. In these rows only text ending in
  // Z or GMT yields Utc; the rest stays Unspecified.
  const struct {
    const char16_t* text;
    DateTime expected;
    DateTimeKind kind;
  } cases[] = {
      {u"2009-06-15T13:45:30.1234567", Sample(), DateTimeKind::Unspecified},
      {u"2009-06-15T13:45:30.5Z", DateTime(2009, 6, 15, 13, 45, 30, 500), DateTimeKind::Utc},
      {u"2009-06-15T13:45:30Z", DateTime(2009, 6, 15, 13, 45, 30), DateTimeKind::Utc},
      {u"2009-06-15 13:45:30Z", DateTime(2009, 6, 15, 13, 45, 30), DateTimeKind::Utc},
      {u"2009-06-15T13:45", DateTime(2009, 6, 15, 13, 45, 0), DateTimeKind::Unspecified},
      {u"2009-06-15", DateTime(2009, 6, 15), DateTimeKind::Unspecified},
      {u"Mon, 15 Jun 2009 13:45:30 GMT", DateTime(2009, 6, 15, 13, 45, 30), DateTimeKind::Utc},
      {u"06/15/2009 13:45:30", DateTime(2009, 6, 15, 13, 45, 30), DateTimeKind::Unspecified},
      {u"6/15/2009", DateTime(2009, 6, 15), DateTimeKind::Unspecified},
      {u"Monday, 15 June 2009", DateTime(2009, 6, 15), DateTimeKind::Unspecified},
  };
  for (const auto& c : cases) {
    const DateTime parsed = DateTime::Parse(c.text, Invariant());
    EXPECT_EQ(parsed, c.expected) << Narrow(c.text);
    EXPECT_EQ(parsed.Kind(), c.kind) << Narrow(c.text);
  }
  // Blank text, an impossible month and a date ending in a bare T are all refused, as is "15 Jun",
  // although the invariant culture reads "June 15".
  for (const char16_t* bad : {u"", u"   ", u"garbage", u"2009-13-01", u"2009-06-15T", u"15 Jun"})
    EXPECT_FALSE(DateTime::TryParse(bad, Invariant()).has_value()) << Narrow(bad);
  EXPECT_THROW(DateTime::Parse(u"2009-06-31", Invariant()), FormatException);
}

TEST(DateTime, ParseFillsMissingPartsFromTheClock) {
  // Freezing the clock keeps midnight or a new year from falling between Today and the Parse
  // calls.
  Clock::ScopedSource frozen(DateTime(2031, 3, 4, 12, 0, 0, DateTimeKind::Utc));
  const DateTime today = DateTime::Today();
  // A time alone takes today's date, a month and day take the current year, and a year and month
  // take day 1.
  EXPECT_EQ(DateTime::Parse(u"13:45", Invariant()), today.AddHours(13).AddMinutes(45));
  EXPECT_EQ(DateTime::Parse(u"June 15", Invariant()), DateTime(today.Year(), 6, 15));
  EXPECT_EQ(DateTime::Parse(u"2009 June", Invariant()), DateTime(2009, 6, 1));
  const CultureInfo us = CultureInfo::Get(u"en-US");
  EXPECT_EQ(DateTime::Parse(u"1:45 pm", us), today.AddHours(13).AddMinutes(45));
}

TEST_F(LocalZone, ConversionsFollowZoneRules) {
  const DateTime winter(2024, 1, 15, 12, 0, 0, DateTimeKind::Utc);
  const DateTime summer(2024, 7, 15, 12, 0, 0, DateTimeKind::Utc);
  // Winter time is UTC-5, so 12:00 becomes 07:00. Summer time is UTC-4, so the July value becomes
  // 08:00.
  EXPECT_EQ(winter.ToLocalTime(), DateTime(2024, 1, 15, 7, 0, 0));
  EXPECT_EQ(winter.ToLocalTime().Kind(), DateTimeKind::Local);
  EXPECT_EQ(summer.ToLocalTime(), DateTime(2024, 7, 15, 8, 0, 0));
  EXPECT_EQ(summer.ToLocalTime().ToUniversalTime(), summer);
  EXPECT_TRUE(summer.ToLocalTime().IsDaylightSavingTime());
  EXPECT_FALSE(winter.ToLocalTime().IsDaylightSavingTime());
  // The same July instant held as UTC does not count as daylight saving time.
  EXPECT_FALSE(summer.IsDaylightSavingTime());
  // An unspecified value is taken as UTC by ToLocalTime and as local by ToUniversalTime.
  EXPECT_EQ(DateTime(2024, 1, 15, 12, 0, 0).ToLocalTime(), DateTime(2024, 1, 15, 7, 0, 0));
  EXPECT_EQ(DateTime(2024, 1, 15, 7, 0, 0).ToUniversalTime(), winter);
  // Converting never leaves the range.
  EXPECT_EQ(DateTime::MinValue().ToLocalTime(), DateTime::MinValue());
  // MaxValue has no kind and is taken as local, so five hours would be added. The result stops at
  // the limit.
  EXPECT_EQ(DateTime::MaxValue().ToUniversalTime(), DateTime::MaxValue());
}

TEST_F(LocalZone, DaylightSavingTransitions) {
  // 2024-03-10: the clocks go from 02:00 to 03:00. 02:30 does not exist; it is taken
  // with the standard offset in force before the gap and comes back as 03:30.
  const DateTime gap(2024, 3, 10, 2, 30, 0, DateTimeKind::Local);
  // 02:30 plus the standard five hours is 07:30 UTC. On the way back summer time applies, and
  // 07:30 minus four hours gives 03:30.
  EXPECT_EQ(gap.ToUniversalTime(), DateTime(2024, 3, 10, 7, 30, 0));
  EXPECT_EQ(gap.ToUniversalTime().ToLocalTime(), DateTime(2024, 3, 10, 3, 30, 0));
  EXPECT_EQ(DateTime(2024, 3, 10, 1, 59, 0, DateTimeKind::Local).ToUniversalTime(),
            DateTime(2024, 3, 10, 6, 59, 0));
  // 01:59 is 06:59 UTC at five hours and 03:00 is 07:00 UTC at four, so the two local times are
  // one minute apart.
  EXPECT_EQ(DateTime(2024, 3, 10, 3, 0, 0, DateTimeKind::Local).ToUniversalTime(),
            DateTime(2024, 3, 10, 7, 0, 0));

  // 2024-11-03: the clocks go from 02:00 back to 01:00. 01:30 happens twice; it is
  // taken as standard time, the later of the two instants.
  const DateTime twice(2024, 11, 3, 1, 30, 0, DateTimeKind::Local);
  // At the standard offset 01:30 is 06:30 UTC; the summer reading would have been 05:30.
  EXPECT_EQ(twice.ToUniversalTime(), DateTime(2024, 11, 3, 6, 30, 0));
  EXPECT_FALSE(twice.IsDaylightSavingTime());
  // Both instants convert to the same local time.
  EXPECT_EQ(DateTime(2024, 11, 3, 5, 30, 0, DateTimeKind::Utc).ToLocalTime(), twice);
  // 05:30 minus four hours and 06:30 minus five hours both give 01:30, so the trip to local time
  // and back can lose an hour.
  EXPECT_EQ(DateTime(2024, 11, 3, 6, 30, 0, DateTimeKind::Utc).ToLocalTime(), twice);
}

TEST_F(LocalZone, OffsetsInText) {
  const DateTime summer(2024, 7, 15, 8, 0, 0, DateTimeKind::Local);
  const DateTime winter(2024, 1, 15, 7, 0, 0, DateTimeKind::Local);
  EXPECT_EQ(summer.ToString(u"o", Invariant()), u"2024-07-15T08:00:00.0000000-04:00");
  // One to three z give the offset with growing detail. For a local value K prints the same as
  // "zzz".
  EXPECT_EQ(winter.ToString(u"z zz zzz K", Invariant()), u"-5 -05 -05:00 -05:00");
  EXPECT_EQ(DateTime(2024, 1, 15, 12, 0, 0, DateTimeKind::Utc).ToString(u"zzz K", Invariant()),
            u"+00:00 Z");
  // K leaves nothing for an unspecified value, whereas for UTC it prints Z.
  EXPECT_EQ(DateTime(2024, 1, 15).ToString(u"[K]", Invariant()), u"[]");
  // Text that says UTC shows local values in UTC.
  EXPECT_EQ(summer.ToString(u"u", Invariant()), u"2024-07-15 12:00:00Z");
  EXPECT_EQ(summer.ToString(u"r", Invariant()), u"Mon, 15 Jul 2024 12:00:00 GMT");

  // Round trip of all three kinds through "o".
  for (const DateTime value : {Sample(), Sample(DateTimeKind::Utc), Sample(DateTimeKind::Local),
                               winter, DateTime::MaxValue(), DateTime::MinValue()}) {
    // The offset, the Z or the absence of both is what lets Parse restore the kind. MaxValue and
    // MinValue are unspecified, so their text has no suffix and no conversion can push them out of
    // range.
    const DateTime back = DateTime::Parse(value.ToString(u"o", Invariant()), Invariant());
    EXPECT_EQ(back, value) << Narrow(value.ToString(u"o", Invariant()));
    EXPECT_EQ(back.Kind(), value.Kind());
    EXPECT_EQ(DateTime::ParseExact(value.ToString(u"o", Invariant()), u"o", Invariant()).Kind(),
              value.Kind());
  }
  // An offset gives the local time of that instant.
  const DateTime parsed = DateTime::Parse(u"2024-07-15T14:00:00+02:00", Invariant());
  // 14:00 at +02:00 is 12:00 UTC, which is 08:00 in the fixture's summer time.
  EXPECT_EQ(parsed, summer);
  EXPECT_EQ(parsed.Kind(), DateTimeKind::Local);
  EXPECT_FALSE(DateTime::TryParse(u"2024-07-15T14:00:00+15:00", Invariant()).has_value());
}

TEST_F(LocalZone, BinaryAndFileTimes) {
  // Includes local values at the edges: the UTC equivalent of a local MaxValue would lie beyond
  // the range, yet it must come back unchanged.
  for (const DateTime value :
       {Sample(), Sample(DateTimeKind::Utc), Sample(DateTimeKind::Local), DateTime::MaxValue(),
        DateTime::SpecifyKind(DateTime::MaxValue(), DateTimeKind::Local),
        DateTime(1, 1, 1, 1, 0, 0, DateTimeKind::Local)}) {
    const DateTime back = DateTime::FromBinary(value.ToBinary());
    EXPECT_EQ(back, value);
    EXPECT_EQ(back.Kind(), value.Kind());
  }
  // The kind occupies the top two bits, 1 for UTC and 2 for local. The cast to unsigned matters
  // because a local value has the sign bit set, and shifting it as a signed number would bring in
  // copies of that bit.
  EXPECT_EQ(static_cast<std::uint64_t>(Sample(DateTimeKind::Utc).ToBinary()) >> 62, 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(Sample(DateTimeKind::Local).ToBinary()) >> 62, 2u);
  EXPECT_THROW(DateTime::FromBinary(DateTime::MaxTicks + 1), ArgumentException);
  // Both top bits set would be kind 3, which does not exist. The call before it fails on the tick
  // count instead.
  EXPECT_THROW(DateTime::FromBinary(static_cast<std::int64_t>(0xC000000000000000u)),
               ArgumentException);

  // File times count the same 100 ns ticks, but from 1601, so 42 ticks after this date is file
  // time 42.
  const DateTime epoch(1601, 1, 1, DateTimeKind::Utc);
  EXPECT_EQ(DateTime::FromFileTimeUtc(0), epoch);
  EXPECT_EQ(DateTime::FromFileTimeUtc(0).Kind(), DateTimeKind::Utc);
  EXPECT_EQ(epoch.AddTicks(42).ToFileTimeUtc(), 42);
  // ToFileTime first converts a local value to UTC, and FromFileTime brings it back to local time.
  EXPECT_EQ(Sample(DateTimeKind::Local).ToFileTime(),
            Sample(DateTimeKind::Local).ToUniversalTime().ToFileTimeUtc());
  EXPECT_EQ(DateTime::FromFileTime(Sample(DateTimeKind::Local).ToFileTime()),
            Sample(DateTimeKind::Local));
  // File times have no negative range: dates before 1601 and negative inputs are both refused.
  EXPECT_THROW(DateTime(1600, 12, 31).ToFileTimeUtc(), ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime::FromFileTimeUtc(-1), ArgumentOutOfRangeException);
}

TEST(DateTime, UnixTime) {
  EXPECT_EQ(DateTime::FromUnixTimeSeconds(0), DateTime::UnixEpoch());
  EXPECT_EQ(DateTime::FromUnixTimeSeconds(1'700'000'000),
            DateTime(2023, 11, 14, 22, 13, 20, DateTimeKind::Utc));
  EXPECT_EQ(DateTime::FromUnixTimeMilliseconds(-1), DateTime(1969, 12, 31, 23, 59, 59, 999));
  // Toward negative infinity, not toward zero.
  const DateTime before = DateTime(1969, 12, 31, 23, 59, 59, DateTimeKind::Utc).AddTicks(9'999'999);
  // `before` is one tick short of the epoch. Division that cuts toward zero would return 0 here
  // and make it look like the epoch itself.
  EXPECT_EQ(before.ToUnixTimeSeconds(), -1);
  EXPECT_EQ(before.ToUnixTimeMilliseconds(), -1);
  EXPECT_EQ(DateTime::MinValue().ToUnixTimeSeconds(), -62'135'596'800);
  EXPECT_EQ(DateTime::FromUnixTimeSeconds(253'402'300'799),
            DateTime(9999, 12, 31, 23, 59, 59));
  // The value above is the last second of year 9999, so one more leaves the range.
  EXPECT_THROW(DateTime::FromUnixTimeSeconds(253'402'300'800), ArgumentOutOfRangeException);
  // One millisecond below MinValue, whose Unix time is -62,135,596,800 seconds.
  EXPECT_THROW(DateTime::FromUnixTimeMilliseconds(-62'135'596'800'001),
               ArgumentOutOfRangeException);
}

TEST(Clock, ScopedSourceReplacesNowAndRestores) {
  // A source left over from elsewhere would make the final check meaningless, so the test stops
  // here if there is one.
  ASSERT_FALSE(Clock::HasSource());
  const DateTime fixed(2024, 1, 1, 12, 0, 0, DateTimeKind::Utc);
  {
    Clock::ScopedSource frozen(fixed);
    EXPECT_TRUE(Clock::HasSource());
    EXPECT_EQ(DateTime::UtcNow(), fixed);
    EXPECT_EQ(DateTime::UtcNow().Kind(), DateTimeKind::Utc);
    // Now is local time, so the fixed UTC value is converted the same way and the test holds in
    // whatever zone it runs.
    EXPECT_EQ(DateTime::Now(), fixed.ToLocalTime());
    EXPECT_EQ(DateTime::Today(), fixed.ToLocalTime().Date());
    {
      // An unspecified value from a source counts as UTC.
      Clock::ScopedSource inner([] { return DateTime(2000, 1, 1); });
      EXPECT_EQ(Clock::UtcNow(), DateTime(2000, 1, 1));
      EXPECT_EQ(Clock::UtcNow().Kind(), DateTimeKind::Utc);
    }
    // Leaving the inner scope brings back the outer source, not the system clock.
    EXPECT_EQ(Clock::UtcNow(), fixed);
  }
  EXPECT_FALSE(Clock::HasSource());
  const DateTime before = Clock::SystemUtcNow();
  // The system clock is read first, so the later reading may be equal but not smaller.
  EXPECT_LE(before, Clock::UtcNow());
  EXPECT_GT(before.Year(), 2000);
}

TEST(Clock, SourceSwapsAreSafeWhileOtherThreadsRead) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Readers call through the source while it is being replaced. The system clock and each
        // source below yield UTC, so another kind would mean a reader saw something else.
        const DateTime now = Clock::UtcNow();
        if (now.Kind() != DateTimeKind::Utc) bad.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // `i` is captured by value because the source runs later, on other threads, when the loop has
    // moved on.
    Clock::SetSource([i] { return DateTime(2000 + i % 20, 1, 1, DateTimeKind::Utc); });
    // Removing the source every third time makes readers also meet the switch to and from the
    // system clock.
    if (i % 3 == 0) Clock::ResetSource();
  }
  // The source is static, so one left in place would reach later tests.
  Clock::ResetSource();
  // The readers loop until they see this flag, so it must be set before the joins.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(Stopwatch, AccumulatesOnlyWhileRunning) {
  Stopwatch watch;
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedTicks(), 0);
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  watch.Stop();
  const std::int64_t frozen = watch.ElapsedTicks();
  EXPECT_GE(frozen, 0);
  // Two readings after Stop must agree, which shows that time no longer adds up.
  EXPECT_EQ(watch.ElapsedTicks(), frozen);
  watch.Start();
  // Starting again continues from the earlier total and does not begin at zero.
  EXPECT_GE(watch.ElapsedTicks(), frozen);
  // Called while the watch runs. For Elapsed to be exactly zero afterwards, Reset must stop it as
  // well as clear it.
  watch.Reset();
  EXPECT_EQ(watch.Elapsed(), TimeSpan::Zero());
  EXPECT_TRUE(Stopwatch::StartNew().IsRunning());
  // Taken in a statement of its own, because the order in which function arguments are evaluated
  // is not fixed.
  const std::int64_t t0 = Stopwatch::GetTimestamp();
  EXPECT_GE(Stopwatch::GetElapsedTime(t0, Stopwatch::GetTimestamp()), TimeSpan::Zero());
}
