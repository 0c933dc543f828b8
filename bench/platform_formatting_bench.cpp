// Number and date texts against the standard library: Format of an int and of a double
// with two decimals against std::to_chars; Decimal parsing and formatting against
// std::from_chars/std::to_chars of a double (the nearest standard type); DateTime
// formatting and exact parsing of "yyyy-MM-dd HH:mm:ss" against std::chrono's civil
// calendar (year_month_day, hh_mm_ss) with to_chars/from_chars, which is what a program
// writes on a standard library without <format>. Every run works through 1,000 values;
// the library runs use the invariant culture, as the peers know no culture. The library
// produces UTF-16 texts, the peers bytes.
#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/format.h>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace Calvaron::Framework;

// Also the factor in each SetItemsProcessed call, in place of the container's size, so every input
// list must hold exactly this many elements.
constexpr int Values = 1000;

// Scrambles a loop index into a repeatable, scattered value, so the library and its peers work on
// the same inputs in every run. The multiplication wraps modulo 2^64, which is well defined for
// unsigned types. Mix(0) is 0.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 29;
  return x;
}

// The list is built on the first call and shared afterwards, as are the other input lists here.
const std::vector<int>& Ints() {
  static const std::vector<int> values = [] {
    std::vector<int> result;
    for (int i = 0; i < Values; ++i) {
      // The remainder is cast to int before the subtraction, because in unsigned arithmetic a
      // small remainder would wrap. Results lie in -1,000,000 to 999,999; index 0 gives
      // -1,000,000.
      result.push_back(static_cast<int>(Mix(static_cast<std::uint64_t>(i)) % 2'000'000) - 1'000'000);
    }
    return result;
  }();
  return values;
}

// Amounts with two decimals, as money is written.
const std::vector<double>& Doubles() {
  static const std::vector<double> values = [] {
    std::vector<double> result;
    for (int i = 0; i < Values; ++i) {
      // A remainder of 1,234,567 becomes 12345.67; the range is 0.00 to 99,999.99. The offset 7
      // keeps the sequence from starting at the same point as Ints().
      result.push_back(static_cast<double>(Mix(static_cast<std::uint64_t>(i) + 7) % 10'000'000) / 100.0);
    }
    return result;
  }();
  return values;
}

// The texts come from Doubles(), so the parsing runs read the same amounts that the formatting
// runs write.
const std::vector<std::string>& AmountTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> result;
    for (double value : Doubles()) {
      std::array<char, 64> buffer;
      // Fixed notation with precision 2 keeps trailing zeros, so 5.0 becomes "5.00". The longest
      // text, "99999.99", is far shorter than the buffer.
      const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::fixed, 2)
                           .ptr;
      result.emplace_back(buffer.data(), end);  // as ToChars below, written before it
    }
    return result;
  }();
  return texts;
}

const std::vector<std::u16string>& AmountTexts16() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> result;
    // Copying char by char into char16_t is a correct conversion only because the texts hold
    // nothing but ASCII digits and a point.
    for (const std::string& text : AmountTexts()) result.emplace_back(text.begin(), text.end());
    return result;
  }();
  return texts;
}

// Seconds since 1970 spread over 2000-2040.
const std::vector<std::int64_t>& Instants() {
  static const std::vector<std::int64_t> values = [] {
    std::vector<std::int64_t> result;
    for (int i = 0; i < Values; ++i) {
      // The modulus is 14,610 days in seconds, so the latest possible value is 2039-12-31
      // 23:59:59.
      result.push_back(946'684'800 + static_cast<std::int64_t>(
                                         Mix(static_cast<std::uint64_t>(i) + 11) % 1'262'304'000));
    }
    return result;
  }();
  return values;
}

// Ticks of 100 ns from 0001-01-01 to 1970-01-01, the distance between the origin of DateTime and
// that of the Unix seconds.
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

const std::vector<DateTime>& Dates() {
  static const std::vector<DateTime> values = [] {
    std::vector<DateTime> result;
    for (std::int64_t seconds : Instants()) {
      // One second is 10,000,000 ticks: 946,684,800 seconds gives 630,822,816,000,000,000 ticks,
      // which is 2000-01-01 00:00:00.
      result.emplace_back(UnixEpochTicks + seconds * 10'000'000);
    }
    return result;
  }();
  return values;
}

// Turns every value into a text with `toText` and counts the characters, so that every
// text is made in full.
template <class Range, class ToText>
void TextLengths(benchmark::State& state, const Range& values, ToText toText) {
  for (auto _ : state) {
    std::size_t length = 0;
    // Each text is a temporary destroyed within the loop, so any allocation and release it needs
    // is part of the measured time.
    for (const auto& value : values) length += toText(value).size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * Values);
}

// The standard library's text of `value`, as a std::string (the library returns a text
// too).
template <class T, class... Options>
std::string ToChars(T value, Options... options) {
  // The options go straight to std::to_chars: none gives an integer's digits or a double's
  // shortest round-trip form, while `fixed, 2` gives two decimals.
  std::array<char, 64> buffer;
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, options...).ptr;
  return std::string(buffer.data(), end);
}

// --- Format against to_chars ---------------------------------------------------------

void FormatInt(benchmark::State& state) {
  // Fetched once outside the timed loop, so only the formatting is measured.
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  TextLengths(state, Ints(), [&](int value) { return Format(invariant, u"{0}", value); });
}
BENCHMARK(FormatInt);

void ToCharsInt(benchmark::State& state) {
  TextLengths(state, Ints(), [](int value) { return ToChars(value); });
}
BENCHMARK(ToCharsInt);

void FormatFixed2(benchmark::State& state) {
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  TextLengths(state, Doubles(), [&](double value) { return Format(invariant, u"{0:F2}", value); });
}
BENCHMARK(FormatFixed2);

void ToCharsFixed2(benchmark::State& state) {
  TextLengths(state, Doubles(),
              [](double value) { return ToChars(value, std::chars_format::fixed, 2); });
}
BENCHMARK(ToCharsFixed2);

// --- Decimal against from_chars/to_chars of a double ----------------------------------

void DecimalParse(benchmark::State& state) {
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  for (auto _ : state) {
    for (const std::u16string& text : AmountTexts16()) {
      benchmark::DoNotOptimize(Decimal::Parse(text, invariant));
    }
  }
  state.SetItemsProcessed(state.iterations() * Values);
}
BENCHMARK(DecimalParse);

void FromCharsDouble(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : AmountTexts()) {
      double value = 0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      if (result.ec != std::errc()) state.SkipWithError("from_chars failed");
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * Values);
}
BENCHMARK(FromCharsDouble);

void DecimalToString(benchmark::State& state) {
  // Parsed before timing starts; TextLengths then measures ToString alone.
  std::vector<Decimal> values;
  for (const std::u16string& text : AmountTexts16()) values.push_back(Decimal::Parse(text));
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  TextLengths(state, values, [&](const Decimal& value) { return value.ToString(u"", invariant); });
}
BENCHMARK(DecimalToString);

void ToCharsDouble(benchmark::State& state) {
  // Without a precision this writes the shortest text that reads back as the same double, so 5.0
  // gives "5" rather than "5.00".
  TextLengths(state, Doubles(), [](double value) { return ToChars(value); });
}
BENCHMARK(ToCharsDouble);

// --- DateTime against std::chrono -----------------------------------------------------

constexpr std::u16string_view Pattern = u"yyyy-MM-dd HH:mm:ss";

void DateTimeToString(benchmark::State& state) {
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  TextLengths(state, Dates(), [&](const DateTime& value) { return value.ToString(Pattern, invariant); });
}
BENCHMARK(DateTimeToString);

// Writes `value` with at least `width` digits.
char* Digits(char* at, int value, int width) {
  // Twelve characters hold any 32-bit int, whose longest text, "-2147483648", has eleven.
  std::array<char, 12> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  // For value 7 and width 2, n starts at 1, so one '0' goes before the '7'. A longer number is
  // written whole. The value must not be negative, or the zeros would land before its sign. The
  // returned pointer is where the next character goes.
  for (auto n = end - digits.data(); n < width; ++n) *at++ = '0';
  for (const char* c = digits.data(); c != end; ++c) *at++ = *c;
  return at;
}

std::string ChronoFormat(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds instant{std::chrono::seconds(seconds)};
  // floor rounds towards the past even before 1970, so `instant - day` is never negative. For
  // 946,688,461 the day is 2000-01-01 and the remainder 3,661 seconds, giving "2000-01-01
  // 01:01:01".
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  std::array<char, 32> buffer;
  char* at = Digits(buffer.data(), static_cast<int>(date.year()), 4);
  *at++ = '-';
  // chrono's month and day convert explicitly to unsigned only, hence the double cast.
  at = Digits(at, static_cast<int>(static_cast<unsigned>(date.month())), 2);
  *at++ = '-';
  at = Digits(at, static_cast<int>(static_cast<unsigned>(date.day())), 2);
  *at++ = ' ';
  at = Digits(at, static_cast<int>(time.hours().count()), 2);
  *at++ = ':';
  at = Digits(at, static_cast<int>(time.minutes().count()), 2);
  *at++ = ':';
  at = Digits(at, static_cast<int>(time.seconds().count()), 2);
  // No terminator is written; the length comes from `at`, 19 characters for a four-digit year.
  return std::string(buffer.data(), at);
}

void ChronoToString(benchmark::State& state) { TextLengths(state, Instants(), ChronoFormat); }
BENCHMARK(ChronoToString);

const std::vector<std::string>& DateTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> result;
    for (std::int64_t seconds : Instants()) result.push_back(ChronoFormat(seconds));
    return result;
  }();
  return texts;
}

void DateTimeParseExact(benchmark::State& state) {
  // Widened before the loop so that the conversion is not timed; both parsers read the same dates.
  std::vector<std::u16string> texts;
  for (const std::string& text : DateTexts()) texts.emplace_back(text.begin(), text.end());
  const CultureInfo& invariant = CultureInfo::InvariantCulture();
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      benchmark::DoNotOptimize(DateTime::ParseExact(text, Pattern, invariant));
    }
  }
  state.SetItemsProcessed(state.iterations() * Values);
}
BENCHMARK(DateTimeParseExact);

// Reads the digits of text[from, from + count) into `value`; false when they are not
// all digits.
bool Field(const std::string& text, std::size_t from, std::size_t count, int& value) {
  // Nothing here checks the bounds: the caller must make sure that from + count lies within the
  // text.
  const char* first = text.data() + from;
  const auto result = std::from_chars(first, first + count, value);
  // from_chars also succeeds on a partial match: "1x" yields 1 and stops at the 'x', which the
  // pointer comparison rejects.
  return result.ec == std::errc() && result.ptr == first + count;
}

void ChronoParse(benchmark::State& state) {
  using namespace std::chrono;
  for (auto _ : state) {
    for (const std::string& text : DateTexts()) {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      // The size is tested first, so the indexing here and the Field calls below, skipped when
      // `shaped` is false, stay inside the text.
      const bool shaped = text.size() == 19 && text[4] == '-' && text[7] == '-' &&
                          text[10] == ' ' && text[13] == ':' && text[16] == ':';
      if (!shaped || !Field(text, 0, 4, y) || !Field(text, 5, 2, mo) || !Field(text, 8, 2, d) ||
          !Field(text, 11, 2, h) || !Field(text, 14, 2, mi) || !Field(text, 17, 2, s)) {
        state.SkipWithError("malformed");
        break;
      }
      const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                                day(static_cast<unsigned>(d))};
      // ok() rejects dates such as 30 February. The time parts need their own limits, because
      // adding 24 hours to a day would simply carry into the next one.
      if (!date.ok() || h > 23 || mi > 59 || s > 59) {
        state.SkipWithError("invalid date");
        break;
      }
      // Adding seconds to the day gives a time point in whole seconds, the inverse of the split in
      // ChronoFormat.
      const auto instant = sys_days(date) + hours(h) + minutes(mi) + seconds(s);
      benchmark::DoNotOptimize(instant);
    }
  }
  state.SetItemsProcessed(state.iterations() * Values);
}
BENCHMARK(ChronoParse);

}  // namespace

BENCHMARK_MAIN();
