/*
 * Pins how a span of time behaves as a signed 64-bit count of ticks, where ten million ticks make
 * one second. Values enter as components, unit amounts, raw ticks or text, and each test compares
 * the result with a sum of the unit constants below, so an expected value can be read as days,
 * hours and seconds. Formatting and parsing are checked against each other on the same tables,
 * which include both ends of the 64-bit range. The tests share only constants and helpers and can
 * run in any order.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/timespan.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace Calvaron::Framework;

namespace {
constexpr std::int64_t Sec = TimeSpan::TicksPerSecond;
constexpr std::int64_t Min = TimeSpan::TicksPerMinute;
constexpr std::int64_t Hour = TimeSpan::TicksPerHour;
constexpr std::int64_t Day = TimeSpan::TicksPerDay;
const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
// Cuts each UTF-16 unit down to one char, so only ASCII text survives intact. That is enough here,
// where the result is only printed in failure messages.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }
}  // namespace

TEST(TimeSpan, ConstructionAndComponents) {
  const TimeSpan t(1, 2, 3, 4, 5);
  EXPECT_EQ(t.Ticks(), Day + 2 * Hour + 3 * Min + 4 * Sec + 5 * TimeSpan::TicksPerMillisecond);
  EXPECT_EQ(t.Days(), 1);
  EXPECT_EQ(t.Hours(), 2);
  EXPECT_EQ(t.Minutes(), 3);
  EXPECT_EQ(t.Seconds(), 4);
  EXPECT_EQ(t.Milliseconds(), 5);
  // With three arguments the first one is hours, so 36 hours give 36 / 24 = 1.5 days.
  EXPECT_DOUBLE_EQ(TimeSpan(36, 0, 0).TotalDays(), 1.5);

  // Components of a negative span are all negative; components may exceed their range.
  const TimeSpan n(-1, -2, -3, -4, -5);
  EXPECT_EQ(n.Days(), -1);
  EXPECT_EQ(n.Hours(), -2);
  EXPECT_EQ(n.Milliseconds(), -5);
  EXPECT_EQ(TimeSpan(0, 90, 0).Ticks(), 90 * Min);

}

TEST(TimeSpan, ConstructorRangeErrors) {
  // The largest tick count, 9223372036854775807, divided by 864,000,000,000 ticks per day is about
  // 10675199.12. That many whole days still fit, and one day more overflows in either direction.
  EXPECT_NO_THROW(TimeSpan(10675199, 0, 0, 0));
  EXPECT_THROW(TimeSpan(10675200, 0, 0, 0), ArgumentOutOfRangeException);
  EXPECT_THROW(TimeSpan(-10675200, 0, 0, 0), ArgumentOutOfRangeException);
}

TEST(TimeSpan, FromUnits) {
  EXPECT_EQ(TimeSpan::FromDays(1.5).Ticks(), Day + 12 * Hour);
  EXPECT_EQ(TimeSpan::FromHours(-0.5).Ticks(), -30 * Min);
  // Rounded to the nearest tick, not truncated: 0.29 s is 2899999.9999999995 ticks.
  EXPECT_EQ(TimeSpan::FromSeconds(0.29).Ticks(), 2'900'000);
  // 0.00005 ms times 10,000 ticks per millisecond is half a tick, which rounds up to 1.
  EXPECT_EQ(TimeSpan::FromMilliseconds(0.00005).Ticks(), 1);
  // Integer amounts are exact, also where a double would lose ticks.
  EXPECT_EQ(TimeSpan::FromSeconds(std::int64_t{900'000'000'001}).Ticks(), 900'000'000'001 * Sec);
  EXPECT_EQ(TimeSpan::FromMinutes(-3).Ticks(), -3 * Min);

  EXPECT_THROW(TimeSpan::FromDays(1e20), OverflowException);
  EXPECT_THROW(TimeSpan::FromDays(INFINITY), OverflowException);
  // NaN has no size that could be too large, so it is reported as a bad argument, while infinity
  // counts as overflow.
  EXPECT_THROW(TimeSpan::FromSeconds(NAN), ArgumentException);
  EXPECT_THROW(TimeSpan::FromSeconds(std::numeric_limits<std::int64_t>::max()),
               OverflowException);
  // Narrowed to a signed 64-bit integer, this amount would become -1 and pass as a span of minus
  // one millisecond, so the range must be checked before any conversion.
  EXPECT_THROW(TimeSpan::FromMilliseconds(std::numeric_limits<std::uint64_t>::max()),
               OverflowException);
}

TEST(TimeSpan, ArithmeticOverflowIsChecked) {
  const TimeSpan max = TimeSpan::MaxValue(), min = TimeSpan::MinValue();
  EXPECT_THROW(max + TimeSpan(1), OverflowException);
  EXPECT_THROW(min - TimeSpan(1), OverflowException);
  // The minimum lies one tick further from zero than the maximum, so its positive counterpart does
  // not exist. Negation and Duration must both throw instead of wrapping back to the minimum.
  EXPECT_THROW(-min, OverflowException);
  EXPECT_THROW(min.Duration(), OverflowException);
  EXPECT_EQ((-max).Ticks(), -max.Ticks());
  EXPECT_EQ(TimeSpan(-5).Duration(), TimeSpan(5));
  EXPECT_EQ(max - max, TimeSpan::Zero());

  EXPECT_EQ((TimeSpan(10) * 2.5).Ticks(), 25);
  EXPECT_EQ((TimeSpan(10) / 4.0).Ticks(), 3);  // 2.5 rounds away from zero
  EXPECT_THROW(max * 2.0, OverflowException);
  // Dividing by zero in floating point gives infinity, hence overflow, while a NaN factor is an
  // argument error. This is the same split as in the From functions.
  EXPECT_THROW(TimeSpan(1) / 0.0, OverflowException);
  EXPECT_THROW(TimeSpan(1) * NAN, ArgumentException);
  // A span divided by a span is a plain ratio without a unit.
  EXPECT_DOUBLE_EQ(TimeSpan(30) / TimeSpan(20), 1.5);

  EXPECT_LT(TimeSpan(-1), TimeSpan::Zero());
  EXPECT_EQ(TimeSpan::Compare(TimeSpan(2), TimeSpan(1)), 1);
}

TEST(TimeSpan, ConstantFormat) {
  // The day part appears only when it is not zero, and the fraction is either absent or written
  // with all seven digits.
  const struct {
    std::int64_t ticks;
    const char16_t* text;
  } cases[] = {
      {0, u"00:00:00"},
      {1, u"00:00:00.0000001"},
      {-1, u"-00:00:00.0000001"},
      {Day + 2 * Hour + 3 * Min + 4 * Sec + 5'000'000, u"1.02:03:04.5000000"},
      {-(2 * Hour + 30 * Min), u"-02:30:00"},
      {std::numeric_limits<std::int64_t>::max(), u"10675199.02:48:05.4775807"},
      {std::numeric_limits<std::int64_t>::min(), u"-10675199.02:48:05.4775808"},
  };
  // Each row runs in both directions. The last one has no positive counterpart in 64 bits, so
  // neither formatting nor parsing can go through a negated signed tick count.
  for (const auto& c : cases) {
    const TimeSpan t(c.ticks);
    EXPECT_EQ(t.ToString(), c.text);
    EXPECT_EQ(t.ToString(u"c", Invariant()), c.text);
    EXPECT_EQ(TimeSpan::Parse(c.text), t) << "round trip of " << c.ticks;
  }
}

TEST(TimeSpan, GeneralFormatsUseCultureSeparator) {
  const TimeSpan t(Day + 2 * Hour + 3 * Min + 4 * Sec + 5'000'000);
  // The short form drops a zero day part, hour padding and trailing zeros of the fraction. The
  // long form keeps the days and all seven digits even when they are zero.
  EXPECT_EQ(t.ToString(u"g", Invariant()), u"1:2:03:04.5");
  EXPECT_EQ(t.ToString(u"G", Invariant()), u"1:02:03:04.5000000");
  EXPECT_EQ(TimeSpan(3 * Min).ToString(u"g", Invariant()), u"0:03:00");
  EXPECT_EQ(TimeSpan(-3 * Min).ToString(u"G", Invariant()), u"-0:00:03:00.0000000");

  const CultureInfo german = CultureInfo::Get(u"de-DE");
  EXPECT_EQ(t.ToString(u"g", german), u"1:2:03:04,5");
  // Text with a decimal comma is read back with the culture that wrote it.
  EXPECT_EQ(TimeSpan::Parse(t.ToString(u"G", german), german), t);
  EXPECT_EQ(TimeSpan::Parse(t.ToString(u"G", Invariant())), t);
}

TEST(TimeSpan, CustomFormat) {
  // The fraction is 0.5060000 s: the inner zero must stay, while the trailing zeros tell the
  // padded f from the trimming F.
  const TimeSpan t(Day + 2 * Hour + 3 * Min + 4 * Sec + 5'060'000);
  // The percent sign marks a single letter as a custom pattern, so that it is not taken for the
  // name of a standard format.
  const struct {
    const char16_t* format;
    const char16_t* text;
  } cases[] = {
      {u"hh\\:mm\\:ss", u"02:03:04"},
      {u"d'd 'h'h'", u"1d 2h"},
      {u"dddd.hh:mm", u"0001.02:03"},
      {u"%d", u"1"},
      {u"ss\\.fff", u"04.506"},
      {u"ss.FFFFFFF", u"04.506"},
      {u"mm\"m\"", u"03m"},
      {u"%h", u"2"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.ToString(c.format, Invariant()), c.text) << Narrow(c.text);
  // A custom pattern shows magnitudes only.
  EXPECT_EQ(TimeSpan(-90 * Sec).ToString(u"mm\\:ss", Invariant()), u"01:30");

  // These cover too many repeats of a letter, unknown letters, an unclosed quote, and an escape or
  // percent sign with nothing after it.
  for (const char16_t* bad : {u"hhh", u"x", u"fffffffff", u"'open", u"ss\\", u"%", u"q"})
    EXPECT_THROW(t.ToString(bad, Invariant()), FormatException) << Narrow(bad);
}

TEST(TimeSpan, ParseForms) {
  // The number of parts decides their meaning: one number is days, two are hours and minutes,
  // three add seconds, and a fourth in front, or a number before a dot, is days.
  const struct {
    const char16_t* text;
    std::int64_t ticks;
  } cases[] = {
      {u"5", 5 * Day},
      {u"  -5  ", -5 * Day},
      {u"1:2", Hour + 2 * Min},
      {u"01:02:03", Hour + 2 * Min + 3 * Sec},
      {u"1.02:03", Day + 2 * Hour + 3 * Min},
      {u"1.02:03:04.5", Day + 2 * Hour + 3 * Min + 4 * Sec + 5'000'000},
      {u"1:02:03:04", Day + 2 * Hour + 3 * Min + 4 * Sec},
      {u"0:0:0.0000001", 1},
      {u"10675199.02:48:05.4775807", std::numeric_limits<std::int64_t>::max()},
      {u"-10675199.02:48:05.4775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeSpan::Parse(c.text).Ticks(), c.ticks) << Narrow(c.text);
  }

  // These have the wrong shape. For example, "1.2" has days and hours but no minutes, and "1:2.5"
  // has a fraction without seconds.
  for (const char16_t* bad : {u"", u"-", u"abc", u"1:", u"1.2", u"1:2:3:4:5", u"1:2.5",
                              u"1::2", u"1:2:3.", u"1:2:3 x", u"+1", u"1.2:3:4:5"})
    EXPECT_THROW(TimeSpan::Parse(bad), FormatException) << Narrow(bad);

  // The shape is right here but a value is too large, such as hour 24, an eighth fraction digit or
  // one tick above the maximum. Text is stricter than the constructor, which carries 90 minutes
  // over into hours.
  for (const char16_t* big : {u"24:00", u"0:60", u"0:0:60", u"0:0:0.12345678",
                              u"10675199.02:48:05.4775808", u"99999999"})
    EXPECT_THROW(TimeSpan::Parse(big), OverflowException) << Narrow(big);

  // Both kinds of failure, bad shape and bad range, end in the same empty result.
  EXPECT_FALSE(TimeSpan::TryParse(u"nope").has_value());
  EXPECT_FALSE(TimeSpan::TryParse(u"25:00").has_value());
  EXPECT_EQ(TimeSpan::TryParse(u"0:01"), TimeSpan(Min));
}
