// Text utilities against the obvious alternatives:
// - case conversion of 8 MB of mixed text (Latin, German, Turkish, Greek, Cyrillic, CJK,
//   emoji) by the library's culture mapping (one character in, one out) against ICU's
//   u_strToUpper/u_strToLower (full mapping) in the same locale;
// - ordinal search against std::u16string::find, culture search against an ICU string
//   search over the same collator settings;
// - exact decimal text of doubles against std::to_chars: shortest, fixed, and fixed with
//   every digit (precision 1074), the floor for an exact expansion.
// After the runs a summary prints the ratios.

#include <calvaron/platform/culture.h>
#include <calvaron/platform/text.h>
#include <calvaron/text/exactdecimal.h>
#include <calvaron/text/textutility.h>

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/usearch.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::CompareOptions;
using Calvaron::Framework::CultureInfo;

// Built on the first call and shared from then on; the case benchmarks fetch it before their timed
// loops, so building it is not measured. The seed is fixed and std::mt19937's sequence is set by
// the standard, so the pieces come in the same order on each run and both sides convert identical
// text.
const std::u16string& MixedText() {
  static const std::u16string text = [] {
    const std::u16string pieces[] = {
        u"The quick brown fox jumps over the lazy dog. ",
        u"Gr\u00FC\u00DFe aus K\u00F6ln, \u00C4pfel und \u00DCbersee. ",
        u"\u0130stanbul'da \u0131s\u0131k ve I\u011Fd\u0131r, \u015Fehir. ",
        u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03BA\u03B5\u03AF\u03BC\u03B5\u03BD\u03BF. ",
        u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! ",
        u"\u6F22\u5B57\u3068\u304B\u306A\u3002 ",
        u"emoji \U0001F600\U0001F680 and \U00010428 Deseret. ",
    };
    std::u16string out;
    std::mt19937 random(42);
    while (out.size() < 4u * 1024 * 1024) out += pieces[random() % std::size(pieces)];
    // The last piece usually overshoots 4,194,304 units, so the text is cut at exactly that
    // length.
    out.resize(4u * 1024 * 1024);  // 8 MB of UTF-16
    // The cut can fall inside an emoji or Deseret pair. A high surrogate (0xD800 to 0xDBFF, which
    // the mask reduces to 0xD800) left alone at the end is replaced by a full stop, which keeps
    // the text well-formed UTF-16 and its length unchanged.
    if ((out.back() & 0xFC00) == 0xD800) out.back() = u'.';
    return out;
  }();
  return text;
}

// The culture is looked up once, outside the timing, but each iteration builds a new result
// string, so its allocation belongs to the measured time.
void LibraryCase(benchmark::State& state, const char16_t* culture, bool upper) {
  const CultureInfo c = CultureInfo::Get(culture);
  const std::u16string& text = MixedText();
  for (auto _ : state) {
    std::u16string out = upper ? c.ToUpper(text) : c.ToLower(text);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts input bytes, two per UTF-16 unit, on both sides, so output that grows under
  // full mapping does not raise ICU's figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * 2));
}

// The output buffer is allocated once and reused, so the loop times the mapping alone. Its
// 12,582,912 units still fit the int32_t capacity ICU takes.
void IcuCase(benchmark::State& state, const char* locale, bool upper) {
  const std::u16string& text = MixedText();
  // Full case mapping may lengthen the text (ß becomes SS): room for three units each.
  std::u16string out(text.size() * 3, u'\0');
  for (auto _ : state) {
    // Reset on each pass because ICU functions return at once when handed a status that already
    // holds a failure. A buffer too small would count as a failure here; a missing terminator is
    // only a warning.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), locale, &status)
                            : u_strToLower(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), locale, &status);
    if (U_FAILURE(status)) state.SkipWithError("ICU case mapping failed");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * 2));
}

// The capture name becomes part of the benchmark's name, here LibraryCase/Upper_en_US, and
// Summary() looks times up by that text. Renaming one without the other silently drops its ratio
// line.
BENCHMARK_CAPTURE(LibraryCase, Upper_en_US, u"en-US", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IcuCase, Upper_en_US, "en_US", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryCase, Lower_en_US, u"en-US", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IcuCase, Lower_en_US, "en_US", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryCase, Upper_tr_TR, u"tr-TR", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IcuCase, Upper_tr_TR, "tr_TR", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryCase, Lower_tr_TR, u"tr-TR", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IcuCase, Lower_tr_TR, "tr_TR", false)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Search: a needle near the end of 256 KB of the mixed text.

struct SearchData {
  std::u16string text;
  std::u16string needle = u"Needle in \u00C4pfel";
  // Members are initialised in declaration order, text before needle, so the needle is appended in
  // the body, where both exist. None of the mixed pieces contains "needle" in either case, so an
  // ordinal search has to pass all 131,072 units before it matches.
  SearchData() : text(MixedText().substr(0, 128 * 1024)) { text += needle + u" end."; }
};

const SearchData& Search() {
  static const SearchData data;
  return data;
}

void OrdinalLibrary(benchmark::State& state) {
  const SearchData& d = Search();
  for (auto _ : state) benchmark::DoNotOptimize(Calvaron::Framework::IndexOf(d.text, d.needle));
}
BENCHMARK(OrdinalLibrary)->Unit(benchmark::kMicrosecond);

void OrdinalStdFind(benchmark::State& state) {
  const SearchData& d = Search();
  for (auto _ : state) benchmark::DoNotOptimize(d.text.find(d.needle));
}
BENCHMARK(OrdinalStdFind)->Unit(benchmark::kMicrosecond);

void CultureLibrary(benchmark::State& state, bool ignoreCase) {
  const SearchData& d = Search();
  const CultureInfo de = CultureInfo::Get(u"de-DE");
  // IgnoreCase is paired with ICU's secondary strength in the summary: case is a tertiary
  // difference, so secondary strength ignores it yet still tells Ä from A.
  const CompareOptions options = ignoreCase ? CompareOptions::IgnoreCase : CompareOptions::None;
  for (auto _ : state) benchmark::DoNotOptimize(de.Find(d.text, d.needle, 0, options));
}
BENCHMARK_CAPTURE(CultureLibrary, Exact, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CultureLibrary, IgnoreCase, true)->Unit(benchmark::kMicrosecond);

// ICU's string search with a de_DE collator at tertiary strength (normalisation on, as
// the library's collators), opened for every search as the library does.
void CultureIcu(benchmark::State& state, bool secondary) {
  const SearchData& d = Search();
  // One status serves the whole function and is never reset. A failure in opening the collator or
  // in a search therefore sticks, turns the later ICU calls that take it into no-ops, and is
  // reported once after the loop.
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("de_DE", &status);
  ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  if (secondary) ucol_setStrength(collator, UCOL_SECONDARY);
  for (auto _ : state) {
    UStringSearch* search =
        usearch_openFromCollator(d.needle.data(), static_cast<int32_t>(d.needle.size()),
                                 d.text.data(), static_cast<int32_t>(d.text.size()), collator,
                                 nullptr, &status);
    benchmark::DoNotOptimize(usearch_first(search, &status));
    // The search borrows the collator and does not close it, so the collator outlives the loop and
    // is closed after the last search.
    usearch_close(search);
  }
  ucol_close(collator);
  if (U_FAILURE(status)) state.SkipWithError("ICU search failed");
}
BENCHMARK_CAPTURE(CultureIcu, Tertiary, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CultureIcu, Secondary, true)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// Exact decimal text.

const std::vector<double>& Doubles(int kind) {
  // Both random sets draw from one generator in turn, so changing the size of set 0 also changes
  // the values of set 1. A kind outside 0 to 2 makes at() throw.
  static const std::map<int, std::vector<double>> sets = [] {
    std::map<int, std::vector<double>> s;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> everyday(-1e6, 1e6);
    for (int i = 0; i < 256; ++i) s[0].push_back(everyday(random));
    for (int i = 0; i < 256; ++i) {
      double v;
      // Random bits whose exponent is all ones are infinities or NaNs, about one draw in 2048;
      // they have no decimal expansion and are drawn again.
      do v = std::bit_cast<double>(random());
      while (!std::isfinite(v));
      s[1].push_back(v);
    }
    // The extremes stress opposite ends: denorm_min needs 1074 decimal places, max has 309 digits
    // before the point.
    s[2] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    return s;
  }();
  return sets.at(kind);
}

void ExactLibrary(benchmark::State& state) {
  const auto& values = Doubles(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Calvaron::Text::ExactDecimalText::FormatExact(values[i]));
    // One value is converted per iteration, wrapping at the end, so the reported time is an
    // average over the set.
    i = (i + 1) % values.size();
  }
}

// Form is a template argument, so the choice is made at compile time and adds no branch to the
// timed loop. The longest output, a negative value near max with 1074 places, takes 1 + 309 + 1 +
// 1074 = 1385 characters and fits the buffer.
template <int Form>
void ToChars(benchmark::State& state) {
  const auto& values = Doubles(static_cast<int>(state.range(0)));
  static char buffer[2048];
  std::size_t i = 0;
  for (auto _ : state) {
    std::to_chars_result r{};
    if constexpr (Form == 0) r = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
    if constexpr (Form == 1)
      r = std::to_chars(buffer, buffer + sizeof buffer, values[i], std::chars_format::fixed);
    if constexpr (Form == 2)
      r = std::to_chars(buffer, buffer + sizeof buffer, values[i], std::chars_format::fixed, 1074);
    benchmark::DoNotOptimize(r.ptr);
    i = (i + 1) % values.size();
  }
}

// Argument: 0 everyday values, 1 random bit patterns, 2 the two extremes.
BENCHMARK(ExactLibrary)->Arg(0)->Arg(1)->Arg(2);
// Name() replaces the template spelling and the argument is appended, giving ToCharsShortest/0,
// the key Summary() builds.
BENCHMARK(ToChars<0>)->Name("ToCharsShortest")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(ToChars<1>)->Name("ToCharsFixed")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(ToChars<2>)->Name("ToCharsFixedAllDigits")->Arg(0)->Arg(1)->Arg(2);

// Collects the times of the runs for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Times are per iteration in the benchmark's own unit, so two peers must be registered with the
  // same unit for their ratio to mean anything. A name reported again overwrites its earlier time.
  // The base call still prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time: the machine may be shared, and every benchmark here runs on one thread.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\nRatios (library time / peer time):\n");
    Ratio("upper en-US vs u_strToUpper", "LibraryCase/Upper_en_US", "IcuCase/Upper_en_US");
    Ratio("lower en-US vs u_strToLower", "LibraryCase/Lower_en_US", "IcuCase/Lower_en_US");
    Ratio("upper tr-TR vs u_strToUpper", "LibraryCase/Upper_tr_TR", "IcuCase/Upper_tr_TR");
    Ratio("lower tr-TR vs u_strToLower", "LibraryCase/Lower_tr_TR", "IcuCase/Lower_tr_TR");
    Ratio("ordinal IndexOf vs std::u16string::find", "OrdinalLibrary", "OrdinalStdFind");
    Ratio("culture Find vs usearch", "CultureLibrary/Exact", "CultureIcu/Tertiary");
    Ratio("culture Find ignoring case vs usearch (secondary)", "CultureLibrary/IgnoreCase",
          "CultureIcu/Secondary");
    for (const char* arg : {"0", "1", "2"}) {
      const std::string lib = std::string("ExactLibrary/") + arg;
      Ratio(("exact decimal vs to_chars shortest, set " + std::string(arg)).c_str(), lib,
            std::string("ToCharsShortest/") + arg);
      Ratio(("exact decimal vs to_chars fixed with all digits, set " + std::string(arg)).c_str(),
            lib, std::string("ToCharsFixedAllDigits/") + arg);
    }
  }

 private:
  // Prints nothing if either benchmark did not run, for example under a filter, or if the peer's
  // time is zero. With 30 ms against 20 ms it prints 1.50x; below 1 the library is faster.
  void Ratio(const char* label, const std::string& a, const std::string& b) const {
    const auto x = times_.find(a), y = times_.find(b);
    if (x == times_.end() || y == times_.end() || y->second == 0) return;
    std::printf("  %-58s %8.2fx\n", label, x->second / y->second);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills the times through ReportRuns.
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
