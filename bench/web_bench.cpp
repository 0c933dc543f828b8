// URL and HTML encoding of 1 MB of mixed text (ASCII words and punctuation, accented
// Latin, Greek, CJK and characters beyond the BMP). URL encoding and decoding are
// compared with libcurl's curl_easy_escape and curl_easy_unescape, which a user would
// pick instead, working on the same text in UTF-8; HTML encoding and decoding have no
// common peer and report throughput. After the runs a summary prints the ratios.
//
// libcurl is used when its header is found; the program must then be linked with it.

#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/httputility.h>

#include <benchmark/benchmark.h>

#if __has_include(<curl/curl.h>)
#include <curl/curl.h>
#define CALVARON_BENCH_CURL 1
#endif

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::FromUtf8;
using Calvaron::Framework::ToUtf8;
using Calvaron::Web::HttpUtility;

constexpr std::size_t TargetBytes = 1 << 20;

// About 1 MB of UTF-8: mostly ASCII text with spaces, punctuation and markup, and
// one word in five from another script.
const std::u16string& MixedText() {
  static const std::u16string text = [] {
    const std::u16string_view words[] = {
        u"the",          u"quick",   u"brown",      u"fox",    u"jumps",  u"over",
        u"lazy",         u"dog",     u"a=b&c",      u"50%",    u"x+y",    u"(ok)",
        u"caf\u00E9",    u"na\u00EFve", u"\u00FCber", u"\u03B1\u03B2\u03B3",
        u"\u65E5\u672C", u"\U0001F600", u"<b>",     u"\"quoted\"", u"path/to/file.txt",
        u"it's",         u"~home",   u"2024-01-01", u"\u20AC10", u"&amp;",
    };
    std::u16string result;
    std::uint32_t seed = 12345;
    std::size_t utf8 = 0;
    while (utf8 < TargetBytes) {
      seed = seed * 1103515245u + 12345u;
      const auto& word = words[(seed >> 16) % std::size(words)];
      result += word;
      result += (seed & 0x700) == 0 ? u'\n' : u' ';
      utf8 += ToUtf8(word).size() + 1;
    }
    return result;
  }();
  return text;
}

const std::string& MixedUtf8() {
  static const std::string text = ToUtf8(MixedText());
  return text;
}

const std::u16string& EncodedText() {
  static const std::u16string text = HttpUtility::EncodeUrl(MixedText());
  return text;
}

const std::string& EncodedAscii() {
  static const std::string text = ToUtf8(EncodedText());
  return text;
}

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(MixedUtf8().size()));
}

void EncodeUrlText(benchmark::State& state) {
  const auto& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeUrl(text));
  SetBytes(state);
}
BENCHMARK(EncodeUrlText)->Unit(benchmark::kMicrosecond);

void EncodeUrlBytes(benchmark::State& state) {
  const auto bytes = AsBytes(MixedUtf8());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeUrlToBytes(bytes));
  SetBytes(state);
}
BENCHMARK(EncodeUrlBytes)->Unit(benchmark::kMicrosecond);

void DecodeUrlText(benchmark::State& state) {
  const auto& text = EncodedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrl(text));
  SetBytes(state);
}
BENCHMARK(DecodeUrlText)->Unit(benchmark::kMicrosecond);

void DecodeUrlBytes(benchmark::State& state) {
  const auto bytes = AsBytes(EncodedAscii());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrl(bytes));
  SetBytes(state);
}
BENCHMARK(DecodeUrlBytes)->Unit(benchmark::kMicrosecond);

void DecodeUrlToBytes(benchmark::State& state) {
  const auto bytes = AsBytes(EncodedAscii());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeUrlToBytes(bytes));
  SetBytes(state);
}
BENCHMARK(DecodeUrlToBytes)->Unit(benchmark::kMicrosecond);

void EncodeHtml(benchmark::State& state) {
  const auto& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::EncodeHtml(text));
  SetBytes(state);
}
BENCHMARK(EncodeHtml)->Unit(benchmark::kMicrosecond);

void DecodeHtml(benchmark::State& state) {
  static const std::u16string encoded = HttpUtility::EncodeHtml(MixedText());
  for (auto _ : state) benchmark::DoNotOptimize(HttpUtility::DecodeHtml(encoded));
  SetBytes(state);
}
BENCHMARK(DecodeHtml)->Unit(benchmark::kMicrosecond);

#if defined(CALVARON_BENCH_CURL)
void CurlEscape(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  const auto& text = MixedUtf8();
  for (auto _ : state) {
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(escaped);
    curl_free(escaped);
  }
  curl_easy_cleanup(curl);
  SetBytes(state);
}
BENCHMARK(CurlEscape)->Unit(benchmark::kMicrosecond);

void CurlUnescape(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  // curl decodes no `+`; give it the same text with spaces as %20.
  static const std::string encoded = [] {
    std::string s;
    for (const char c : EncodedAscii()) {
      if (c == '+') {
        s += "%20";
      } else {
        s.push_back(c);
      }
    }
    return s;
  }();
  for (auto _ : state) {
    int length = 0;
    char* decoded =
        curl_easy_unescape(curl, encoded.data(), static_cast<int>(encoded.size()), &length);
    benchmark::DoNotOptimize(decoded);
    curl_free(decoded);
  }
  curl_easy_cleanup(curl);
  SetBytes(state);
}
BENCHMARK(CurlUnescape)->Unit(benchmark::kMicrosecond);
#endif

// Keeps the per-iteration time of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)) continue;
      std::string name = run.run_name.str();
      if (!median && medians_.count(name) != 0) continue;
      if (median) medians_.insert(name);
      microseconds_[name] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
    }
  }

  void PrintSummary() const {
    std::printf("\nSummary (time per 1 MB of UTF-8 text; ratio = Calvaron / libcurl)\n");
    Ratio("EncodeUrl, UTF-16 text", "EncodeUrlText", "CurlEscape", "curl_easy_escape");
    Ratio("EncodeUrlToBytes, UTF-8", "EncodeUrlBytes", "CurlEscape", "curl_easy_escape");
    Ratio("DecodeUrl, UTF-16 text", "DecodeUrlText", "CurlUnescape", "curl_easy_unescape");
    Ratio("DecodeUrl, bytes", "DecodeUrlBytes", "CurlUnescape", "curl_easy_unescape");
    Ratio("DecodeUrlToBytes", "DecodeUrlToBytes", "CurlUnescape", "curl_easy_unescape");
    for (const char* name : {"EncodeHtml", "DecodeHtml"}) {
      const auto it = microseconds_.find(name);
      if (it == microseconds_.end() || it->second <= 0) continue;
      std::printf("  %-26s %9.1f us  %8.1f MB/s\n", name, it->second,
                  static_cast<double>(MixedUtf8().size()) / it->second);
    }
  }

 private:
  void Ratio(const char* label, const std::string& name, const std::string& reference,
             const char* referenceLabel) const {
    const auto it = microseconds_.find(name);
    const auto ref = microseconds_.find(reference);
    if (it == microseconds_.end() || ref == microseconds_.end() || ref->second <= 0) return;
    std::printf("  %-26s %9.1f us  vs %-20s %9.1f us  ratio %5.2f\n", label, it->second,
                referenceLabel, ref->second, it->second / ref->second);
  }

  std::map<std::string, double> microseconds_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
