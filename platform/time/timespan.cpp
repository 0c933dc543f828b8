/*
 * Turns durations, held as one signed 64-bit tick count, to and from numbers and text. Fractional
 * inputs go through FromDoubleTicks, which rounds to a whole tick, while integer inputs are
 * multiplied exactly; both raise an exception when the count leaves the range. For output, Split
 * breaks the count into a sign and unsigned components, which the three formatters write out. For
 * input, ParseSpan reports syntax and range failures as a ParseError, which Parse turns into
 * exceptions and TryParse into an empty optional.
 */
#include <calvaron/platform/culture.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/timespan.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

namespace {

// With 10,000,000 ticks to the second this is 10,675,199 days. ParseSpan checks against it before
// multiplying, so that its unsigned tick sum cannot wrap.
constexpr std::int64_t MaxDays = std::numeric_limits<std::int64_t>::max() / TimeSpan::TicksPerDay;

// A double tick count to a span. Everything not strictly inside the int64 range
// (infinities and NaN included) is an overflow; 2^63 itself is exactly representable
// and already out of range.
TimeSpan FromDoubleTicks(double ticks) {
  // std::round takes halves away from zero: 2.5 ticks become 3 and -2.5 become -3.
  const double rounded = std::round(ticks);
  // The range must be tested before the cast, because converting an out-of-range double to an
  // integer is undefined. Writing the test as a negated "inside" condition makes NaN fail it too,
  // since comparisons with NaN are false. The lower bound is inclusive, as -2^63 is a valid tick
  // count.
  if (!(rounded < 9223372036854775808.0 && rounded >= -9223372036854775808.0))
    throw OverflowException(u"The time span is too long.");
  return TimeSpan(static_cast<std::int64_t>(rounded));
}

// NaN is caught here so that it is reported as a bad argument; infinities pass on and come back as
// overflow. Half a second gives 0.5 * 10,000,000 = 5,000,000 ticks.
TimeSpan FromDouble(double value, std::int64_t ticksPerUnit) {
  if (std::isnan(value)) throw ArgumentException(u"The value is not a number.", u"value");
  return FromDoubleTicks(value * static_cast<double>(ticksPerUnit));
}

// The magnitude of a tick count; also correct for INT64_MIN.
std::uint64_t Magnitude(std::int64_t ticks) noexcept {
  // Unsigned subtraction wraps modulo 2^64, so INT64_MIN yields 2^63, a value that negation in
  // int64 could not represent.
  return ticks < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(ticks)
                   : static_cast<std::uint64_t>(ticks);
}

// Digits are produced from the lowest upwards into the buffer and then copied out in reverse.
// `minDigits` pads but does not cut: 7 with two digits gives "07", 123 with two gives "123". The
// do-while makes zero print one "0". Padding goes straight to `out`, so the buffer holds at most
// the 20 digits of a 64-bit value.
void AppendDigits(std::u16string& out, std::uint64_t value, int minDigits) {
  char16_t buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < minDigits; ++i) out.push_back(u'0');
  while (n > 0) out.push_back(buffer[--n]);
}

// The fraction of a second (0 to 9,999,999 ticks) in `digits` digits, truncated;
// `trim` drops trailing zeros (all of them when the fraction shown is zero).
void AppendFraction(std::u16string& out, std::uint64_t fraction, int digits, bool trim) {
  // Lowers the precision by cutting, not rounding: 1,234,567 ticks in three digits becomes 123.
  for (int i = digits; i < 7; ++i) fraction /= 10;
  if (trim) {
    // `digits` shrinks along with the fraction, so leading zeros survive the trimming: 50,000
    // ticks in seven digits ends as 5 in three digits, written "005".
    while (digits > 0 && fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    // Without this return AppendDigits would still write a "0" for a fraction that trimmed away
    // completely.
    if (digits == 0) return;
  }
  AppendDigits(out, fraction, digits);
}

// The components are magnitudes, with the sign kept apart, so the formatters need no handling of
// negative remainders. `fraction` counts ticks within the second.
struct Parts {
  bool negative;
  std::uint64_t days, hours, minutes, seconds, fraction;
};

// Days are left whole while each smaller unit is reduced by the next larger one. A span of
// -900,615,000,000 ticks gives negative, 1 day, 1 hour, 1 minute, 1 second and a fraction of
// 5,000,000. The initialiser follows the field order of Parts, so reordering the fields would swap
// values.
Parts Split(std::int64_t ticks) noexcept {
  const std::uint64_t m = Magnitude(ticks);
  constexpr auto perDay = static_cast<std::uint64_t>(TimeSpan::TicksPerDay);
  constexpr auto perHour = static_cast<std::uint64_t>(TimeSpan::TicksPerHour);
  constexpr auto perMinute = static_cast<std::uint64_t>(TimeSpan::TicksPerMinute);
  constexpr auto perSecond = static_cast<std::uint64_t>(TimeSpan::TicksPerSecond);
  return {ticks < 0,          m / perDay,          m / perHour % 24,
          m / perMinute % 60, m / perSecond % 60,  m % perSecond};
}

// Writes [-][d.]hh:mm:ss[.fffffff] without consulting a culture. ParseSpan reads this form back to
// the same tick count, because it accepts a period before the fraction under any culture.
std::u16string FormatConstant(std::int64_t ticks) {
  const Parts p = Split(ticks);
  std::u16string out;
  // The longest result, "-10675199.02:48:05.4775808" for the minimum tick count, has 26
  // characters.
  out.reserve(26);
  if (p.negative) out.push_back(u'-');
  if (p.days != 0) {
    AppendDigits(out, p.days, 1);
    out.push_back(u'.');
  }
  AppendDigits(out, p.hours, 2);
  out.push_back(u':');
  AppendDigits(out, p.minutes, 2);
  out.push_back(u':');
  AppendDigits(out, p.seconds, 2);
  if (p.fraction != 0) {
    out.push_back(u'.');
    // Seven digits keep their trailing zeros, so half a second appears as ".5000000".
    AppendDigits(out, p.fraction, 7);
  }
  return out;
}

// The long form writes days, two-digit hours and seven decimals even when they are zero; the short
// form leaves out what is zero and trims the fraction. With a period as the culture's separator, 1
// day 01:01:01.5 gives "1:01:01:01.5000000" long and "1:1:01:01.5" short. Days end in a colon
// here, unlike in the constant form.
std::u16string FormatGeneral(std::int64_t ticks, bool longForm, const CultureInfo& culture) {
  const Parts p = Split(ticks);
  std::u16string out;
  if (p.negative) out.push_back(u'-');
  if (longForm || p.days != 0) {
    AppendDigits(out, p.days, 1);
    out.push_back(u':');
  }
  AppendDigits(out, p.hours, longForm ? 2 : 1);
  out.push_back(u':');
  AppendDigits(out, p.minutes, 2);
  out.push_back(u':');
  AppendDigits(out, p.seconds, 2);
  if (longForm || p.fraction != 0) {
    out += culture.NumberFormat().NumberDecimalSeparator;
    AppendFraction(out, p.fraction, 7, !longForm);
  }
  return out;
}

[[noreturn]] void ThrowBadFormat() {
  throw FormatException(u"The time span format is not valid.");
}

bool IsAsciiLetter(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Walks the pattern from left to right, taking a run of one repeated letter as a single specifier
// whose length is the digit count. The sign in `p` is not consulted, so a span and its negation
// give the same text.
std::u16string FormatCustom(std::int64_t ticks, std::u16string_view format) {
  const Parts p = Split(ticks);
  std::u16string out;
  std::size_t i = 0;
  while (i < format.size()) {
    char16_t c = format[i];
    // "%x" formats x as a one-letter custom pattern.
    if (c == u'%') {
      // A percent sign needs something to apply to, so a trailing "%" and "%%" are both format
      // errors.
      if (i + 1 >= format.size() || format[i + 1] == u'%') ThrowBadFormat();
      ++i;
      c = format[i];
      // A non-letter after the percent sign is copied as it stands, including a quote or backslash
      // that would otherwise have a meaning. A letter goes on to the run count below.
      if (!IsAsciiLetter(c)) {
        out.push_back(c);
        ++i;
        continue;
      }
    }
    // Applies to the specifier letters; quotes, escapes and literal characters advance `i`
    // themselves and `continue` past the step by `run` at the bottom.
    std::size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    const int n = static_cast<int>(run);
    switch (c) {
      case u'd':
        // Eight digits cover the largest possible day count. The run length is a minimum width:
        // "ddd" writes 5 days as "005", while "d" still writes 12 days as "12".
        if (n > 8) ThrowBadFormat();
        AppendDigits(out, p.days, n);
        break;
      case u'h':
        if (n > 2) ThrowBadFormat();
        AppendDigits(out, p.hours, n);
        break;
      case u'm':
        if (n > 2) ThrowBadFormat();
        AppendDigits(out, p.minutes, n);
        break;
      case u's':
        if (n > 2) ThrowBadFormat();
        AppendDigits(out, p.seconds, n);
        break;
      case u'f':
      case u'F':
        // A tick is the seventh decimal of a second, so no more digits exist. "f" writes exactly
        // `n` digits and "F" drops trailing zeros; a literal period placed before "F" stays even
        // if no digit follows.
        if (n > 7) ThrowBadFormat();
        AppendFraction(out, p.fraction, n, c == u'F');
        break;
      case u'\'':
      case u'"': {
        // The quoted text ends at the next quote of the same kind, so the other kind may appear
        // inside it. A backslash in between is plain text, not an escape.
        const std::size_t close = format.find(c, i + 1);
        if (close == std::u16string_view::npos) ThrowBadFormat();
        out.append(format.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      case u'\\':
        if (i + 1 >= format.size()) ThrowBadFormat();
        out.push_back(format[i + 1]);
        i += 2;
        continue;
      default:
        // Unknown letters are refused rather than copied; punctuation such as ":" or "." passes
        // through unchanged.
        if (IsAsciiLetter(c)) ThrowBadFormat();
        out.push_back(c);
        i += 1;
        continue;
    }
    i += run;
  }
  return out;
}

// --- Parsing ---------------------------------------------------------------------------

enum class ParseError { None, Format, Overflow };

// Covers the space, U+0009 to U+000D and the no-break space. Other Unicode spaces are not trimmed
// and therefore make the text malformed.
bool IsWhite(char16_t c) noexcept {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u00A0';
}

// A cursor over the trimmed text. The reading methods move `pos` only when they succeed, and never
// beyond the end, which keeps the substr call in Take within its valid range. The view does not
// own its characters.
struct Scanner {
  std::u16string_view text;
  std::size_t pos = 0;

  bool AtEnd() const noexcept { return pos >= text.size(); }
  bool IsDigit() const noexcept { return !AtEnd() && text[pos] >= u'0' && text[pos] <= u'9'; }
  bool Take(std::u16string_view s) noexcept {
    // An empty string would match at any position without consuming anything, so it counts as no
    // match; this matters for an empty culture separator.
    if (s.empty() || text.substr(pos, s.size()) != s) return false;
    pos += s.size();
    return true;
  }
  // Reads one or more digits; values beyond `limit` saturate at limit + 1.
  bool Number(std::uint64_t limit, std::uint64_t& value, int& digits) noexcept {
    if (!IsDigit()) return false;
    value = 0;
    digits = 0;
    while (IsDigit()) {
      // Once above `limit` the value stays there while the remaining digits are still consumed, so
      // a very long number neither wraps nor leaves digits behind. With a limit of 100,000,000,
      // "999999999999" ends as 100,000,001.
      if (value <= limit) value = value * 10 + static_cast<std::uint64_t>(text[pos] - u'0');
      if (value > limit) value = limit + 1;
      ++pos;
      ++digits;
    }
    return true;
  }
};

// Accepts an optional minus followed by d, hh:mm, hh:mm:ss, d:hh:mm:ss, d.hh:mm or d.hh:mm:ss,
// with a fraction allowed after seconds. `result` is written only on success.
ParseError ParseSpan(std::u16string_view text, const CultureInfo* culture, TimeSpan& result) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  Scanner s{text.substr(begin, end - begin)};
  const bool negative = s.Take(u"-");

  constexpr std::uint64_t Limit = 100'000'000;  // far above every valid component
  std::uint64_t values[4] = {};
  int digits = 0;
  if (!s.Number(Limit, values[0], digits)) return ParseError::Format;
  std::uint64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;

  // A number on its own means days, so "24" is 24 days although "24:00" is out of range.
  if (s.AtEnd()) {
    days = values[0];
  } else {
    int count = 1;
    bool daysWithPeriod = false;
    if (s.Take(u".")) {
      // "d.hh:mm..." : a period after the first number introduces the time of day.
      daysWithPeriod = true;
      if (!s.Number(Limit, values[count++], digits)) return ParseError::Format;
    }
    // A colon is required even after "d.hh", which is why "1.5" is malformed and not a day and a
    // half.
    if (!s.Take(u":")) return ParseError::Format;
    if (!s.Number(Limit, values[count++], digits)) return ParseError::Format;
    while (count < 4 && s.Take(u":")) {
      if (!s.Number(Limit, values[count++], digits)) return ParseError::Format;
    }
    // A fraction may follow the seconds.
    const int timeParts = count - (daysWithPeriod ? 1 : 0);
    // Without seconds there is nothing for a fraction to follow: "1.02:03" has three numbers, but
    // only two of them belong to the time of day.
    if (timeParts >= 3 && !s.AtEnd()) {
      const std::u16string_view separator =
          culture ? std::u16string_view(culture->NumberFormat().NumberDecimalSeparator) : u".";
      // The period is accepted under any culture, in addition to the culture's own separator.
      if (s.Take(u".") || s.Take(separator)) {
        int fd = 0;
        while (s.IsDigit()) {
          // An eighth digit counts as out of range, not as bad syntax, even if it is zero.
          if (++fd > 7) return ParseError::Overflow;
          fraction = fraction * 10 + static_cast<std::uint64_t>(s.text[s.pos++] - u'0');
        }
        if (fd == 0) return ParseError::Format;
        // Scales the digits read to ticks: ".5" becomes 5 and then, after six multiplications,
        // 5,000,000.
        for (int k = fd; k < 7; ++k) fraction *= 10;
      }
    }
    if (!s.AtEnd()) return ParseError::Format;
    // The period settles that the first number is days. Without it four numbers start with days,
    // while two or three start with hours, so "1:02:03" is one hour, two minutes and three
    // seconds.
    if (daysWithPeriod) {
      if (count < 3) return ParseError::Format;
      days = values[0];
      hours = values[1];
      minutes = values[2];
      seconds = count == 4 ? values[3] : 0;
    } else if (count == 4) {
      days = values[0];
      hours = values[1];
      minutes = values[2];
      seconds = values[3];
    } else {
      hours = values[0];
      minutes = values[1];
      seconds = count == 3 ? values[2] : 0;
    }
  }
  // Components are not carried over into the next unit: 60 seconds is an error. The test follows
  // the syntax checks, so text that is both malformed and too large is normally reported as
  // malformed.
  if (hours > 23 || minutes > 59 || seconds > 59 || days > static_cast<std::uint64_t>(MaxDays))
    return ParseError::Overflow;
  // Everything below days adds up to less than one day, so the sum fits easily; only
  // the days can take it beyond the range.
  const std::uint64_t magnitude =
      days * static_cast<std::uint64_t>(TimeSpan::TicksPerDay) +
      hours * static_cast<std::uint64_t>(TimeSpan::TicksPerHour) +
      minutes * static_cast<std::uint64_t>(TimeSpan::TicksPerMinute) +
      seconds * static_cast<std::uint64_t>(TimeSpan::TicksPerSecond) + fraction;
  constexpr auto maxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one tick further, so a magnitude of 2^63 is accepted only with a
  // minus sign. Negating in unsigned arithmetic then yields INT64_MIN without signed overflow.
  if (magnitude > maxMagnitude + (negative ? 1 : 0)) return ParseError::Overflow;
  result = TimeSpan(negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                             : static_cast<std::int64_t>(magnitude));
  return ParseError::None;
}

TimeSpan ParseOrThrow(std::u16string_view text, const CultureInfo* culture) {
  TimeSpan result;
  switch (ParseSpan(text, culture, result)) {
    case ParseError::None:
      return result;
    case ParseError::Overflow:
      throw OverflowException(u"The time span text has a component out of range.");
    case ParseError::Format:
      break;
  }
  throw FormatException(u"The text is not a valid time span.");
}

}  // namespace

// Components are summed, not range-checked one by one, so (0, 90, 0) is an hour and a half and (1,
// -30, 0) is 30 minutes. They are widened to 64 bits before multiplying.
TimeSpan::TimeSpan(int hours, int minutes, int seconds) {
  const std::int64_t total = std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds;
  // Comparing with the limits divided by the unit tests the product before it is formed, so the
  // multiplication below cannot overflow.
  if (total > std::numeric_limits<std::int64_t>::max() / TicksPerSecond ||
      total < std::numeric_limits<std::int64_t>::min() / TicksPerSecond)
    throw ArgumentOutOfRangeException(u"seconds", u"The time span is too long.");
  ticks_ = total * TicksPerSecond;
}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds) {
  // At most about 1.9e17 milliseconds: no overflow in 64 bits.
  const std::int64_t total =
      (std::int64_t{days} * 86400 + std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 +
       seconds) * 1000 + milliseconds;
  if (total > std::numeric_limits<std::int64_t>::max() / TicksPerMillisecond ||
      total < std::numeric_limits<std::int64_t>::min() / TicksPerMillisecond)
    throw ArgumentOutOfRangeException(u"milliseconds", u"The time span is too long.");
  ticks_ = total * TicksPerMillisecond;
}

void TimeSpan::ThrowOverflow() { throw OverflowException(u"The time span is too long."); }

// Integer multiplication keeps counts exact that a double would round, such as those above 2^53.
// The builtin reports overflow through its return value instead of running into undefined
// behaviour.
TimeSpan TimeSpan::FromUnits(std::int64_t value, std::int64_t ticksPerUnit) {
  std::int64_t ticks = 0;
  if (__builtin_mul_overflow(value, ticksPerUnit, &ticks)) ThrowOverflow();
  return TimeSpan(ticks);
}

// The double factories accept fractions and round the product to a whole tick: 1.5 days gives
// 1,296,000,000,000 ticks.
TimeSpan TimeSpan::FromDays(double value) { return FromDouble(value, TicksPerDay); }
TimeSpan TimeSpan::FromHours(double value) { return FromDouble(value, TicksPerHour); }
TimeSpan TimeSpan::FromMinutes(double value) { return FromDouble(value, TicksPerMinute); }
TimeSpan TimeSpan::FromSeconds(double value) { return FromDouble(value, TicksPerSecond); }
TimeSpan TimeSpan::FromMilliseconds(double value) {
  return FromDouble(value, TicksPerMillisecond);
}

// Tick counts beyond 2^53, about 10,425 days, may be rounded on conversion to double, so the
// totals are approximate for longer spans.
double TimeSpan::TotalDays() const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(TicksPerDay);
}
double TimeSpan::TotalHours() const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(TicksPerHour);
}
double TimeSpan::TotalMinutes() const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(TicksPerMinute);
}
double TimeSpan::TotalSeconds() const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(TicksPerSecond);
}
double TimeSpan::TotalMilliseconds() const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(TicksPerMillisecond);
}

TimeSpan TimeSpan::Add(TimeSpan other) const {
  std::int64_t ticks = 0;
  if (__builtin_add_overflow(ticks_, other.ticks_, &ticks)) ThrowOverflow();
  return TimeSpan(ticks);
}

TimeSpan TimeSpan::Subtract(TimeSpan other) const {
  std::int64_t ticks = 0;
  if (__builtin_sub_overflow(ticks_, other.ticks_, &ticks)) ThrowOverflow();
  return TimeSpan(ticks);
}

// INT64_MIN is the one tick count without a positive counterpart; negating it would be undefined.
// Duration has the same exception.
TimeSpan TimeSpan::Negate() const {
  if (ticks_ == std::numeric_limits<std::int64_t>::min())
    throw OverflowException(u"The negation of the shortest time span does not fit.");
  return TimeSpan(-ticks_);
}

TimeSpan TimeSpan::Duration() const {
  if (ticks_ == std::numeric_limits<std::int64_t>::min())
    throw OverflowException(u"The duration of the shortest time span does not fit.");
  return TimeSpan(ticks_ < 0 ? -ticks_ : ticks_);
}

// An infinite factor ends as overflow in FromDoubleTicks, and so does zero ticks times infinity,
// whose product is NaN.
TimeSpan TimeSpan::Multiply(double factor) const {
  if (std::isnan(factor)) throw ArgumentException(u"The factor is not a number.", u"factor");
  return FromDoubleTicks(static_cast<double>(ticks_) * factor);
}

// A zero divisor gives infinity or, for a zero span, NaN; FromDoubleTicks reports both as
// overflow.
TimeSpan TimeSpan::Divide(double divisor) const {
  if (std::isnan(divisor)) throw ArgumentException(u"The divisor is not a number.", u"divisor");
  return FromDoubleTicks(static_cast<double>(ticks_) / divisor);
}

// Gives the ratio of two spans. A zero divisor produces an infinity or NaN instead of an
// exception.
double TimeSpan::Divide(TimeSpan divisor) const noexcept {
  return static_cast<double>(ticks_) / static_cast<double>(divisor.ticks_);
}

std::u16string TimeSpan::ToString() const { return FormatConstant(ticks_); }

// The current culture affects only the "g" and "G" formats, through the decimal separator.
std::u16string TimeSpan::ToString(std::u16string_view format) const {
  return ToString(format, CultureInfo::CurrentCulture());
}

std::u16string TimeSpan::ToString(std::u16string_view format, const CultureInfo& culture) const {
  if (format.empty()) return FormatConstant(ticks_);
  // One character selects a standard format and is not tried as a custom pattern, so "d" alone
  // fails and must be written "%d".
  if (format.size() == 1) {
    switch (format[0]) {
      case u'c':
      case u't':
      case u'T':
        return FormatConstant(ticks_);
      case u'g':
        return FormatGeneral(ticks_, false, culture);
      case u'G':
        return FormatGeneral(ticks_, true, culture);
      default:
        ThrowBadFormat();
    }
  }
  return FormatCustom(ticks_, format);
}

// Passing no culture leaves the period as the sole separator before a fraction.
TimeSpan TimeSpan::Parse(std::u16string_view text) { return ParseOrThrow(text, nullptr); }

TimeSpan TimeSpan::Parse(std::u16string_view text, const CultureInfo& culture) {
  return ParseOrThrow(text, &culture);
}

// Both kinds of failure become an empty result; a caller who must tell them apart needs Parse.
std::optional<TimeSpan> TimeSpan::TryParse(std::u16string_view text) noexcept {
  TimeSpan result;
  if (ParseSpan(text, nullptr, result) != ParseError::None) return std::nullopt;
  return result;
}

std::optional<TimeSpan> TimeSpan::TryParse(std::u16string_view text,
                                           const CultureInfo& culture) noexcept {
  TimeSpan result;
  if (ParseSpan(text, &culture, result) != ParseError::None) return std::nullopt;
  return result;
}

}  // namespace Calvaron::Framework
