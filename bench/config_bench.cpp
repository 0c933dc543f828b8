// INI documents against their peers, side by side in one run, on one generated file of
// about 10 MB (1,000 sections of 100 keys, with comment lines, blank lines, inline
// comments and varied spacing), written once into a temporary directory that is removed
// at exit:
//   Parse       read and parse the file: IniDocument::Load against inih's INIReader,
//               SimpleIni's LoadFile and Boost.PropertyTree's read_ini. The peers build
//               their lookup maps while parsing; IniDocument indexes lazily, so
//               ParseIndexed<Calvaron> also builds every index (one lookup per section).
//   Lookup      10,000 lookups of random existing keys per iteration (section, then key).
//   Save        the whole document into memory (IniDocument through IniWriter into a
//               MemoryStream, UTF-8; SimpleIni into a std::string).
//   SaveFile    the whole document to a file: IniDocument::Save replaces the file
//               atomically (temporary file, fsync, rename); SimpleIni::SaveFile writes
//               in place without fsync.
// Peers are compiled in when their headers are found: inih with CALVARON_BENCH_WITH_INIH
// (bench/CMakeLists.txt links it), SimpleIni through __has_include, Boost with
// CALVARON_HAVE_BOOST.
//
// Before the timed runs the program checks that IniDocument writes the file back byte
// for byte, and measures memory for each parser in a forked child, so that no freed
// heap of another run is reused: the growth of the resident high-water mark (VmHWM,
// reset through /proc/self/clear_refs) over the parse, and the heap still in use
// (mallinfo2) once the parsed document is held; Parse<...> reports both as counters
// (peak_MB, peak_x_file and held_x_file: multiples of the file's size). After the runs a
// table gives each library's time divided by SimpleIni's.
#include <calvaron/config.h>
#include <calvaron/platform/memorystream.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_BENCH_WITH_INIH) && __has_include(<INIReader.h>)
#include <INIReader.h>
#define CALVARON_BENCH_INIH 1
#endif
#if __has_include(<SimpleIni.h>)
// Debian's SimpleIni.h holds the member definitions behind SI_IMPLEMENTATION (they
// also live in a libsimpleini that bench/CMakeLists.txt does not link), and it ships
// without the UTF converter of the generic build. The narrow class needs no converter:
// bytes are kept as read and not validated, which only makes SimpleIni's side faster.
#define SI_IMPLEMENTATION 1
#define SI_NO_CONVERSION 1
#include <SimpleIni.h>
#define CALVARON_BENCH_SIMPLEINI 1
#endif
#if defined(CALVARON_HAVE_BOOST) && __has_include(<boost/property_tree/ini_parser.hpp>)
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#define CALVARON_BENCH_BOOST 1
#endif

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Calvaron::Framework;

namespace {

constexpr int SectionCount = 1000;
constexpr int KeysPerSection = 100;
constexpr int LookupCount = 10000;

std::string SectionName(int s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "section_%04d", s);
  return buffer;
}

std::string KeyName(int s, int k) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "key_%04d_%03d", s, k);
  return buffer;
}

// One line of the generated file. No line is indented (inih would read an indented line
// as the continuation of the value above) and none ends in white space (IniDocument does
// not keep white space at line ends). Every line stays below inih's 200-byte limit.
void AppendKeyLine(std::string& out, int s, int k) {
  static constexpr const char* Spacing[] = {" = ", "=", "  =  ", " =", "= "};
  out += KeyName(s, k);
  out += Spacing[(s + k) % 5];
  char value[96];
  std::snprintf(value, sizeof value, "value %d of %s, with some ordinary text written after it, too",
                s * KeysPerSection + k, SectionName(s).c_str());
  out += value;
  if (k % 3 == 0) out += "   ; inline comment on this key";
  out += '\n';
}

// The generated file and the keys looked up, made once.
struct Corpus {
  fs::path directory;
  fs::path file;
  fs::path output;  // SaveFile target, so that the input stays untouched
  std::u16string file16;
  std::u16string output16;
  std::string bytes;  // the file's content
  std::vector<std::pair<std::string, std::string>> keys;  // LookupCount existing keys
  std::vector<std::pair<std::u16string, std::u16string>> keys16;

  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "calvaron-config-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    directory = pattern;
    file = directory / "settings.ini";
    output = directory / "saved.ini";
    file16 = FromUtf8(file.string());
    output16 = FromUtf8(output.string());

    bytes.reserve(11u << 20);
    bytes += "; Settings written for the INI benchmark.\n";
    bytes += "; 1,000 sections of 100 keys each.\n\n";
    for (int s = 0; s < SectionCount; ++s) {
      bytes += "# The settings of group ";
      bytes += std::to_string(s);
      bytes += '\n';
      bytes += '[';
      bytes += SectionName(s);
      bytes += (s % 2 == 0) ? "]  ; inline comment on the section\n" : "]\n";
      for (int k = 0; k < KeysPerSection; ++k) {
        if (k % 10 == 0) bytes += (k % 20 == 0) ? "; a comment line above ten keys\n" : "# another comment line, in the other style\n";
        AppendKeyLine(bytes, s, k);
      }
      if (s + 1 < SectionCount) bytes += '\n';
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::mt19937 random(42);
    std::uniform_int_distribution<int> section(0, SectionCount - 1);
    std::uniform_int_distribution<int> key(0, KeysPerSection - 1);
    for (int n = 0; n < LookupCount; ++n) {
      const int s = section(random);
      keys.emplace_back(SectionName(s), KeyName(s, key(random)));
      keys16.emplace_back(FromUtf8(keys.back().first), FromUtf8(keys.back().second));
    }
  }
  ~Corpus() {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
  Corpus(const Corpus&) = delete;
  Corpus& operator=(const Corpus&) = delete;

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
};

Corpus* corpus = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "config_bench: %s\n", what);
  std::exit(1);
}

// ---- the parsers, behind one shape -------------------------------------------------

struct CalvaronIni {
  static constexpr const char* Name = "Calvaron";
  std::shared_ptr<IniDocument> document;

  void Load() { document = IniDocument::Load(corpus->file16); }
  // Touches every section once, so that every section and key index is built.
  void BuildIndexes() {
    for (const auto& section : document->Sections())
      benchmark::DoNotOptimize(section->GetValue(u"key_0000_000"));
    benchmark::DoNotOptimize(document->FindSection(u"section_0000"));
  }
  std::size_t Lookup(std::size_t n) {
    const auto& [section, key] = corpus->keys16[n];
    const auto found = document->FindSection(section);
    if (!found) return 0;
    const auto value = found->GetValue(key);
    return value ? value->size() : 0;
  }
  std::size_t SaveToMemory() {
    IO::MemoryStream memory(static_cast<int>(corpus->bytes.size() + 4096));
    {
      IniWriter writer(memory);
      document->Save(writer);
      writer.Close();
    }
    return memory.GetBuffer().size();
  }
  void SaveToFile() { document->Save(corpus->output16); }
};

#ifdef CALVARON_BENCH_SIMPLEINI
struct SimpleIni {
  static constexpr const char* Name = "SimpleIni";
  std::unique_ptr<CSimpleIniA> ini;

  void Load() {
    ini = std::make_unique<CSimpleIniA>();
    ini->SetUnicode(true);
    if (ini->LoadFile(corpus->file.c_str()) < 0) Fail("SimpleIni could not read the file");
  }
  std::size_t Lookup(std::size_t n) {
    const auto& [section, key] = corpus->keys[n];
    const char* value = ini->GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::strlen(value) : 0;
  }
  std::size_t SaveToMemory() {
    std::string out;
    if (ini->Save(out) < 0) Fail("SimpleIni could not save");
    return out.size();
  }
  void SaveToFile() {
    if (ini->SaveFile(corpus->output.c_str()) < 0) Fail("SimpleIni could not write the file");
  }
};
#endif

#ifdef CALVARON_BENCH_INIH
struct Inih {
  static constexpr const char* Name = "inih";
  std::unique_ptr<INIReader> reader;

  void Load() {
    reader = std::make_unique<INIReader>(corpus->file.string());
    if (reader->ParseError() != 0) Fail("inih could not parse the file");
  }
  std::size_t Lookup(std::size_t n) {
    const auto& [section, key] = corpus->keys[n];
    return reader->Get(section, key, std::string()).size();
  }
};
#endif

#ifdef CALVARON_BENCH_BOOST
struct BoostIni {
  static constexpr const char* Name = "Boost";
  boost::property_tree::ptree tree;

  void Load() {
    tree.clear();
    boost::property_tree::ini_parser::read_ini(corpus->file.string(), tree);
  }
  std::size_t Lookup(std::size_t n) {
    const auto& [section, key] = corpus->keys[n];
    const auto child = tree.get_child_optional(section);
    if (!child) return 0;
    const auto value = child->get_optional<std::string>(key);
    return value ? value->size() : 0;
  }
};
#endif

// ---- benchmarks ------------------------------------------------------------------------

void SetMemoryCounters(benchmark::State& state, const char* name);

template <class P>
void Parse(benchmark::State& state) {
  for (auto _ : state) {
    P parser;
    parser.Load();
    benchmark::DoNotOptimize(parser);
    state.PauseTiming();  // destroying the parsed document is not part of parsing
    { P discard = std::move(parser); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * corpus->Size());
  SetMemoryCounters(state, P::Name);
}

void ParseIndexed(benchmark::State& state) {
  for (auto _ : state) {
    CalvaronIni parser;
    parser.Load();
    parser.BuildIndexes();
    state.PauseTiming();
    { CalvaronIni discard = std::move(parser); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * corpus->Size());
}

template <class P>
P& Loaded() {
  static P parser = [] {
    P p;
    p.Load();
    return p;
  }();
  return parser;
}

template <class P>
void Lookup(benchmark::State& state) {
  P& parser = Loaded<P>();
  std::size_t total = 0;
  for (std::size_t n = 0; n < corpus->keys.size(); ++n) total += parser.Lookup(n);  // warm up
  if (total == 0) Fail("lookups found nothing");
  for (auto _ : state) {
    for (std::size_t n = 0; n < corpus->keys.size(); ++n) benchmark::DoNotOptimize(parser.Lookup(n));
  }
  state.SetItemsProcessed(state.iterations() * LookupCount);
}

template <class P>
void Save(benchmark::State& state) {
  P& parser = Loaded<P>();
  for (auto _ : state) benchmark::DoNotOptimize(parser.SaveToMemory());
  state.SetBytesProcessed(state.iterations() * corpus->Size());
}

template <class P>
void SaveFile(benchmark::State& state) {
  P& parser = Loaded<P>();
  for (auto _ : state) parser.SaveToFile();
  state.SetBytesProcessed(state.iterations() * corpus->Size());
}

// ---- memory, each parser in its own child process ------------------------------------

struct MemoryUse {
  long peakGrowthKiB = -1;  // VmHWM during the parse minus VmRSS before it
  long heapBytes = -1;      // heap in use while the document is held, minus before
};

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  }
  return -1;
}

long HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

template <class P>
MemoryUse MeasureMemory() {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (child == 0) {
    ::close(fds[0]);
    MemoryUse use;
    ::malloc_trim(0);
    const long heapBefore = HeapInUse();
    const long rssBefore = StatusKiB("VmRSS");
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;  // resets VmHWM to the current resident size
    const bool reset = static_cast<bool>(clear);
    {
      P parser;
      parser.Load();
      const long peak = StatusKiB("VmHWM");
      if (reset && peak >= 0 && rssBefore >= 0) use.peakGrowthKiB = peak - rssBefore;
      use.heapBytes = HeapInUse() - heapBefore;
      benchmark::DoNotOptimize(parser);
    }
    const ssize_t written = ::write(fds[1], &use, sizeof use);
    ::_exit(written == static_cast<ssize_t>(sizeof use) ? 0 : 1);
  }
  ::close(fds[1]);
  MemoryUse use;
  if (::read(fds[0], &use, sizeof use) != static_cast<ssize_t>(sizeof use)) use = {};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return use;
}

std::vector<std::pair<std::string, MemoryUse>> memoryTable;

template <class P>
void AddMemory() {
  memoryTable.emplace_back(P::Name, MeasureMemory<P>());
}

// The memory of one parse (measured before the timed runs) as counters of the Parse
// benchmark: peak_x_file is the peak resident growth divided by the file's size,
// held_x_file the heap the document holds divided by it.
void SetMemoryCounters(benchmark::State& state, const char* name) {
  for (const auto& [library, use] : memoryTable) {
    if (library != name) continue;
    const double size = static_cast<double>(corpus->Size());
    if (use.peakGrowthKiB >= 0) {
      state.counters["peak_MB"] = static_cast<double>(use.peakGrowthKiB) / 1024.0;
      state.counters["peak_x_file"] = static_cast<double>(use.peakGrowthKiB) * 1024.0 / size;
    }
    if (use.heapBytes >= 0)
      state.counters["held_x_file"] = static_cast<double>(use.heapBytes) / size;
  }
}

// IniDocument's promise: the file comes back byte for byte.
void CheckRoundTrip() {
  const auto document = IniDocument::Load(corpus->file16);
  const std::string text = ToUtf8(document->Text());
  if (text == corpus->bytes) {
    std::printf("IniDocument round trip: all %zu bytes written back unchanged\n", text.size());
    return;
  }
  const auto mismatch = std::mismatch(text.begin(), text.end(), corpus->bytes.begin(), corpus->bytes.end());
  std::printf("IniDocument round trip: DIFFERS at byte %td (written %zu bytes, read %zu)\n",
              mismatch.first - text.begin(), text.size(), corpus->bytes.size());
}

// ---- reporting ---------------------------------------------------------------------

// Keeps every run's time and rate so that main() can print ratios against SimpleIni.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that redirected output stays plain text.
  RatioReporter()
      : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Single runs, or the median of repetitions (also under
      // --benchmark_report_aggregates_only, where only aggregates are reported).
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations <= 0)) continue;
      Result& result = results_[run.run_name.str()];
      result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto bytes = run.counters.find("bytes_per_second");
      result.megabytesPerSecond = bytes != run.counters.end() ? bytes->second.value / 1e6 : 0;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    std::printf("\nSummary on %.2f MB (%d sections of %d keys); time ratio = library time / "
                "SimpleIni time (below 1 is faster):\n",
                static_cast<double>(corpus->Size()) / 1e6, SectionCount, KeysPerSection);
    std::printf("  %-26s %12s %10s %10s\n", "benchmark", "time", "MB/s", "ratio");
    for (const auto& [name, result] : results_) {
      const auto open = name.find('<');
      std::string ratio = "-";
      if (open != std::string::npos) {
        const auto peer = results_.find(name.substr(0, open) + "<SimpleIni>");
        if (peer != results_.end() && peer->second.seconds > 0) {
          char buffer[32];
          std::snprintf(buffer, sizeof buffer, "%.2f", result.seconds / peer->second.seconds);
          ratio = buffer;
        }
      }
      char rate[32] = "-";
      if (result.megabytesPerSecond > 0) std::snprintf(rate, sizeof rate, "%.1f", result.megabytesPerSecond);
      char time[32];
      if (result.seconds >= 1e-3)
        std::snprintf(time, sizeof time, "%.2f ms", result.seconds * 1e3);
      else
        std::snprintf(time, sizeof time, "%.1f us", result.seconds * 1e6);
      std::printf("  %-26s %12s %10s %10s\n", name.c_str(), time, rate, ratio.c_str());
    }
    std::printf("  (Lookup: time of %d lookups; SaveFile<Calvaron> includes fsync and rename)\n",
                LookupCount);
  }

 private:
  struct Result {
    double seconds = 0;
    double megabytesPerSecond = 0;
  };
  std::map<std::string, Result> results_;
};

void PrintMemory() {
  std::printf("\nMemory of one parse, each in a fresh child process (file %.2f MB):\n",
              static_cast<double>(corpus->Size()) / 1e6);
  std::printf("  %-12s %22s %22s\n", "library", "peak RSS growth (MB)", "heap held (MB)");
  const MemoryUse* simple = nullptr;
  for (const auto& [name, use] : memoryTable)
    if (name == "SimpleIni") simple = &use;
  for (const auto& [name, use] : memoryTable) {
    char peak[48] = "n/a";
    char heap[48] = "n/a";
    if (use.peakGrowthKiB >= 0) {
      std::snprintf(peak, sizeof peak, "%.1f", static_cast<double>(use.peakGrowthKiB) / 1024.0);
      if (simple && simple->peakGrowthKiB > 0)
        std::snprintf(peak, sizeof peak, "%.1f (x%.2f)", static_cast<double>(use.peakGrowthKiB) / 1024.0,
                      static_cast<double>(use.peakGrowthKiB) / static_cast<double>(simple->peakGrowthKiB));
    }
    if (use.heapBytes >= 0) {
      std::snprintf(heap, sizeof heap, "%.1f", static_cast<double>(use.heapBytes) / 1048576.0);
      if (simple && simple->heapBytes > 0)
        std::snprintf(heap, sizeof heap, "%.1f (x%.2f)", static_cast<double>(use.heapBytes) / 1048576.0,
                      static_cast<double>(use.heapBytes) / static_cast<double>(simple->heapBytes));
    }
    std::printf("  %-12s %22s %22s\n", name.c_str(), peak, heap);
  }
  std::printf("  (peak RSS growth: VmHWM after the parse minus VmRSS before it, the mark reset "
              "through /proc/self/clear_refs; heap held: mallinfo2 bytes in use with the "
              "document alive, minus before; x = ratio to SimpleIni)\n");
}

template <class P>
void RegisterParser(bool save) {
  AddMemory<P>();  // before the runs, so that Parse<P> reports it
  const std::string name = std::string("<") + P::Name + ">";
  benchmark::RegisterBenchmark(("Parse" + name).c_str(), Parse<P>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("Lookup" + name).c_str(), Lookup<P>)->Unit(benchmark::kMicrosecond);
  if constexpr (requires(P p) { p.SaveToMemory(); }) {
    if (save) {
      benchmark::RegisterBenchmark(("Save" + name).c_str(), Save<P>)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("SaveFile" + name).c_str(), SaveFile<P>)->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A moderate default, so that the whole run stays short; --benchmark_min_time overrides.
  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=0.5";
  bool minTimeGiven = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTimeGiven = true;
  if (!minTimeGiven) args.insert(args.begin() + 1, minTime.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  Corpus files;
  corpus = &files;
  std::printf("Generated %s: %.2f MB\n", files.file.c_str(), static_cast<double>(files.Size()) / 1e6);
  CheckRoundTrip();

  RegisterParser<CalvaronIni>(true);
  benchmark::RegisterBenchmark("ParseIndexed<Calvaron>", ParseIndexed)->Unit(benchmark::kMillisecond);
#ifdef CALVARON_BENCH_SIMPLEINI
  RegisterParser<SimpleIni>(true);
#else
  std::printf("SimpleIni not found: no ratios\n");
#endif
#ifdef CALVARON_BENCH_INIH
  RegisterParser<Inih>(false);
#endif
#ifdef CALVARON_BENCH_BOOST
  RegisterParser<BoostIni>(false);
#endif

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  PrintMemory();
  benchmark::Shutdown();
  return 0;
}
