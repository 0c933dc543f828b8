// Endian conversion and binary streams: Calvaron's EndianConverter against memcpy plus a
// byte swap (what a user writes by hand; for 16-bit values also with the range check the
// converter makes) and Boost.Endian, over 10 million values of
// each width in both byte orders; EndianDataWriter/Reader over a MemoryStream against
// POCO's BinaryWriter/BinaryReader over a std::stringstream, for 32-bit values and for
// length-prefixed texts; and CachingBufferManager
// leasing 64 KiB work buffers on 1 and 8 threads against allocating a byte vector each
// time. After the runs a summary prints the ratios (CPU time for single-threaded runs,
// wall time for threaded ones).
//
// Boost.Endian and POCO are optional: bench/CMakeLists.txt links them when found and
// defines CALVARON_HAVE_BOOST / CALVARON_BENCH_WITH_POCO; without them their runs are
// left out.
#include <calvaron/io/cachingbuffermanager.h>
#include <calvaron/io/endianconverter.h>
#include <calvaron/io/endiandatareader.h>
#include <calvaron/io/endiandatawriter.h>
#include <calvaron/platform/memorystream.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_HAVE_BOOST) && __has_include(<boost/endian/conversion.hpp>)
#include <boost/endian/conversion.hpp>
#define CALVARON_BENCH_BOOST_ENDIAN 1
#endif

#if __has_include(<Poco/BinaryReader.h>) && defined(CALVARON_BENCH_WITH_POCO)
#include <Poco/BinaryReader.h>
#include <Poco/BinaryWriter.h>
#define CALVARON_BENCH_POCO 1
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::Conversion::EndianConverter;
using Calvaron::Framework::Conversion::Detail::ByteSwap;
using namespace Calvaron::Framework::IO;

// Byte offsets are computed in int from this count: the largest, 9,999,999 * 8 = 79,999,992, still
// fits. Check that product before raising the count.
constexpr int Count = 10'000'000;

// Each width has its own static buffer, allocated at the first call and kept for the whole
// process; for 64-bit values it takes 80,000,000 bytes. The forms fetch it before their timed
// loop, so the allocation is not measured. They all write to the same bytes, so these runs must
// stay single-threaded.
template <typename U>
std::vector<std::uint8_t>& Buffer() {
  static std::vector<std::uint8_t> buffer(static_cast<std::size_t>(Count) * sizeof(U));
  return buffer;
}

// Calvaron: write every value with CopyBytes, read it back with To...
template <typename U>
void Calvaron(benchmark::State& state, bool big) {
  const EndianConverter& c = big ? EndianConverter::Big() : EndianConverter::Little();
  auto& buffer = Buffer<U>();
  for (auto _ : state) {
    // The braces in int{sizeof(U)} compile because the size is a constant that fits an int. For
    // 16-bit values the cast wraps: i = 65,536 is stored as 0.
    for (int i = 0; i < Count; ++i) c.CopyBytes(static_cast<U>(i), buffer, i * int{sizeof(U)});
    // The sum may wrap, which is well defined for unsigned types. Its value is not checked; it
    // exists so that the reads have a result.
    U sum = 0;
    for (int i = 0; i < Count; ++i) {
      // Only the branch for this width is compiled. The 16-bit sum is promoted to int by the
      // addition and needs the cast back to U.
      if constexpr (sizeof(U) == 2) sum = static_cast<U>(sum + c.ToUInt16(buffer, i * 2));
      if constexpr (sizeof(U) == 4) sum += c.ToUInt32(buffer, i * 4);
      if constexpr (sizeof(U) == 8) sum += c.ToUInt64(buffer, i * 8);
    }
    // Without this use of the sum the compiler could drop the whole read loop.
    benchmark::DoNotOptimize(sum);
  }
  // Each value is written once and read once, so one iteration counts as 20,000,000 items.
  state.SetItemsProcessed(state.iterations() * Count * 2);
}

// By hand: memcpy and a byte swap when the order differs from the machine's.
template <typename U>
void Memcpy(benchmark::State& state, bool big) {
  auto& buffer = Buffer<U>();
  const bool swap = big == (std::endian::native == std::endian::little);
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      U v = static_cast<U>(i);
      if (swap) v = ByteSwap(v);
      std::memcpy(buffer.data() + static_cast<std::size_t>(i) * sizeof(U), &v, sizeof(U));
    }
    U sum = 0;
    for (int i = 0; i < Count; ++i) {
      U v;
      std::memcpy(&v, buffer.data() + static_cast<std::size_t>(i) * sizeof(U), sizeof(U));
      sum = static_cast<U>(sum + (swap ? ByteSwap(v) : v));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Count * 2);
}

// By hand with the converter's guarantee: the same, plus the range check a careful
// program makes before each access (nothing written or read out of range). This is the
// peer that does the converter's work; plain Memcpy does less.
template <typename U>
void MemcpyChecked(benchmark::State& state, bool big) {
  auto& buffer = Buffer<U>();
  const bool swap = big == (std::endian::native == std::endian::little);
  const auto fits = [&buffer](std::size_t at) {
    if (at + sizeof(U) > buffer.size()) throw std::out_of_range("no room for the value");
  };
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      U v = static_cast<U>(i);
      if (swap) v = ByteSwap(v);
      fits(static_cast<std::size_t>(i) * sizeof(U));
      std::memcpy(buffer.data() + static_cast<std::size_t>(i) * sizeof(U), &v, sizeof(U));
    }
    U sum = 0;
    for (int i = 0; i < Count; ++i) {
      U v;
      fits(static_cast<std::size_t>(i) * sizeof(U));
      std::memcpy(&v, buffer.data() + static_cast<std::size_t>(i) * sizeof(U), sizeof(U));
      sum = static_cast<U>(sum + (swap ? ByteSwap(v) : v));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Count * 2);
}

#if defined(CALVARON_BENCH_BOOST_ENDIAN)
template <typename U>
void BoostEndian(benchmark::State& state, bool big) {
  auto& buffer = Buffer<U>();
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      auto* at = buffer.data() + static_cast<std::size_t>(i) * sizeof(U);
      if (big) {
        boost::endian::endian_store<U, sizeof(U), boost::endian::order::big>(at, static_cast<U>(i));
      } else {
        boost::endian::endian_store<U, sizeof(U), boost::endian::order::little>(at, static_cast<U>(i));
      }
    }
    U sum = 0;
    for (int i = 0; i < Count; ++i) {
      const auto* at = buffer.data() + static_cast<std::size_t>(i) * sizeof(U);
      sum = static_cast<U>(sum + (big ? boost::endian::endian_load<U, sizeof(U), boost::endian::order::big>(at)
                                      : boost::endian::endian_load<U, sizeof(U), boost::endian::order::little>(at)));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Count * 2);
}
#endif

constexpr int StreamValues = 1'000'000;

void CalvaronStream(benchmark::State& state) {
  for (auto _ : state) {
    // StreamValues * 4 is 4,000,000, exactly the bytes that the 32-bit values take.
    auto memory = std::make_shared<MemoryStream>(StreamValues * 4);
    {
      // The inner scope destroys the writer before the bytes are taken from the memory stream
      // below.
      EndianDataWriter writer(EndianConverter::Big(), memory);
      for (int i = 0; i < StreamValues; ++i) writer.Write(std::int32_t{i});
    }
    // Reading uses a second stream made from the written bytes, not the one the writer has moved
    // through. Taking the bytes and building that stream are part of the measured time.
    EndianDataReader reader(EndianConverter::Big(),
                            std::make_shared<MemoryStream>(memory->ToArray()));
    // The values 0 to 999,999 add up to 499,999,500,000, which would overflow a 32-bit sum.
    std::int64_t sum = 0;
    for (int i = 0; i < StreamValues; ++i) sum += reader.ReadInt32();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * StreamValues * 2);
}

#if defined(CALVARON_BENCH_POCO)
// One stringstream serves both directions, because it keeps separate positions for reading and
// writing and needs no rewind. The writer is flushed before the reader starts.
void PocoStream(benchmark::State& state) {
  for (auto _ : state) {
    std::stringstream memory;
    {
      Poco::BinaryWriter writer(memory, Poco::BinaryWriter::BIG_ENDIAN_BYTE_ORDER);
      for (int i = 0; i < StreamValues; ++i) writer << std::int32_t{i};
      writer.flush();
    }
    Poco::BinaryReader reader(memory, Poco::BinaryReader::BIG_ENDIAN_BYTE_ORDER);
    std::int64_t sum = 0;
    for (int i = 0; i < StreamValues; ++i) {
      std::int32_t v = 0;
      reader >> v;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * StreamValues * 2);
}
#endif

// Texts with a 7-bit length prefix: short names of 5 to 14 characters. Calvaron takes
// UTF-16 and stores UTF-8, POCO takes the UTF-8 bytes as they are, so Calvaron also
// pays for the transcoding both ways.
constexpr int StreamTexts = 200'000;

// The texts are built once, at the first call, and both text runs fetch them before their timed
// loop. The POCO texts are derived from these, so both libraries handle the same content.
const std::vector<std::u16string>& Texts16() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> result;
    for (int i = 0; i < StreamTexts; ++i) {
      std::u16string text = u"item ";
      // Appends the digits of i % 1000, lowest first, and leaves the loop only after appending, so
      // that 0 still gives one digit. For i = 120 the digits are 0, 2, 1 and 120 % 7 adds one x:
      // "item 021x". The longest text has 5 + 3 + 6 = 14 characters, so its 7-bit length prefix
      // takes one byte.
      for (int n = i % 1000; ; n /= 10) {
        text += static_cast<char16_t>(u'0' + n % 10);
        if (n < 10) break;
      }
      text.append(static_cast<std::size_t>(i % 7), u'x');
      result.push_back(std::move(text));
    }
    return result;
  }();
  return texts;
}

void CalvaronStreamText(benchmark::State& state) {
  const auto& texts = Texts16();
  for (auto _ : state) {
    auto memory = std::make_shared<MemoryStream>();
    {
      EndianDataWriter writer(EndianConverter::Big(), memory);
      for (const auto& text : texts) writer.Write(std::u16string_view(text));
    }
    EndianDataReader reader(EndianConverter::Big(),
                            std::make_shared<MemoryStream>(memory->ToArray()));
    // Adds up the lengths in UTF-16 units, which for these ASCII texts equals the number of UTF-8
    // bytes that the POCO run counts.
    std::size_t total = 0;
    for (int i = 0; i < StreamTexts; ++i) total += reader.ReadString().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * StreamTexts * 2);
}

#if defined(CALVARON_BENCH_POCO)
// Narrows each UTF-16 unit to one char, which loses nothing only while the texts stay ASCII. Any
// other character in Texts16 would need real transcoding here.
const std::vector<std::string>& Texts8() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> result;
    for (const auto& text : Texts16()) result.emplace_back(text.begin(), text.end());  // ASCII
    return result;
  }();
  return texts;
}

void PocoStreamText(benchmark::State& state) {
  const auto& texts = Texts8();
  for (auto _ : state) {
    std::stringstream memory;
    {
      Poco::BinaryWriter writer(memory, Poco::BinaryWriter::BIG_ENDIAN_BYTE_ORDER);
      for (const auto& text : texts) writer << text;
      writer.flush();
    }
    Poco::BinaryReader reader(memory, Poco::BinaryReader::BIG_ENDIAN_BYTE_ORDER);
    std::size_t total = 0;
    for (int i = 0; i < StreamTexts; ++i) {
      // A new string for each read matches ReadString in the Calvaron run, which returns its text
      // as a value.
      std::string text;
      reader >> text;
      total += text.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * StreamTexts * 2);
}
#endif

// Work buffers: the way a stream copy or a chunked read gets its buffer. The pool with
// clearing on release (the default) is compared with a value-initialised vector, which
// zeroes its bytes too; the pool without clearing with an uninitialised array.
constexpr int WorkBufferSize = 64 * 1024;

// Both pools are created at the first call, whichever is asked for, and last until the process
// ends. Initialisation of function statics is thread-safe, so eight benchmark threads may arrive
// here together. They then share one pool, which puts its handling of concurrent leases into the
// measurement.
CachingBufferManager& Pool(bool clear) {
  static const auto make = [](bool clearOnRelease) {
    CachingBufferManager::Options options;
    options.SetClearOnRelease(clearOnRelease);
    return std::make_shared<CachingBufferManager>(options);
  };
  static const auto clearing = make(true);
  static const auto keeping = make(false);
  return clear ? *clearing : *keeping;
}

void PoolLease(benchmark::State& state, bool clear) {
  CachingBufferManager& pool = Pool(clear);
  for (auto _ : state) {
    auto buffer = pool.GetBuffer(WorkBufferSize);
    auto bytes = buffer->Bytes();
    // The remainder keeps the index between 0 and 65,535 for any iteration count. Writing a byte
    // and exposing the pointer makes the buffer count as used.
    bytes[static_cast<std::size_t>(state.iterations() % WorkBufferSize)] = 1;
    benchmark::DoNotOptimize(bytes.data());
    // Ending the lease inside the loop puts the release, and any clearing it does, into the
    // measured time.
    buffer->Dispose();
  }
  state.SetItemsProcessed(state.iterations());
}

// The vector is freed at the end of each pass, so allocation, zeroing and release are all timed,
// as the lease and its disposal are in PoolLease.
void VectorAllocation(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes(WorkBufferSize);
    bytes[static_cast<std::size_t>(state.iterations() % WorkBufferSize)] = 1;
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void ArrayAllocation(benchmark::State& state) {
  for (auto _ : state) {
    // Leaves the bytes indeterminate; they may be written, as below, but must not be read first.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(WorkBufferSize);
    bytes[static_cast<std::size_t>(state.iterations() % WorkBufferSize)] = 1;
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetItemsProcessed(state.iterations());
}

void Register() {
  const auto unit = benchmark::kMillisecond;
  for (bool big : {false, true}) {
    const std::string order = big ? "Big" : "Little";
    benchmark::RegisterBenchmark(("Calvaron/u16/" + order).c_str(), Calvaron<std::uint16_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Memcpy/u16/" + order).c_str(), Memcpy<std::uint16_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("MemcpyChecked/u16/" + order).c_str(), MemcpyChecked<std::uint16_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Calvaron/u32/" + order).c_str(), Calvaron<std::uint32_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Memcpy/u32/" + order).c_str(), Memcpy<std::uint32_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Calvaron/u64/" + order).c_str(), Calvaron<std::uint64_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Memcpy/u64/" + order).c_str(), Memcpy<std::uint64_t>, big)->Unit(unit);
#if defined(CALVARON_BENCH_BOOST_ENDIAN)
    benchmark::RegisterBenchmark(("Boost/u16/" + order).c_str(), BoostEndian<std::uint16_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Boost/u32/" + order).c_str(), BoostEndian<std::uint32_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Boost/u64/" + order).c_str(), BoostEndian<std::uint64_t>, big)->Unit(unit);
#endif
  }
  benchmark::RegisterBenchmark("Calvaron/Stream/Int32", CalvaronStream)->Unit(unit);
  benchmark::RegisterBenchmark("Calvaron/Stream/Text", CalvaronStreamText)->Unit(unit);
#if defined(CALVARON_BENCH_POCO)
  benchmark::RegisterBenchmark("Poco/Stream/Int32", PocoStream)->Unit(unit);
  benchmark::RegisterBenchmark("Poco/Stream/Text", PocoStreamText)->Unit(unit);
#endif
  for (int threads : {1, 8}) {
    const auto ns = benchmark::kNanosecond;
    benchmark::RegisterBenchmark("Buffer/Pool/Cleared", PoolLease, true)->Threads(threads)->Unit(ns);
    benchmark::RegisterBenchmark("Buffer/Vector/Zeroed", VectorAllocation)->Threads(threads)->Unit(ns);
    benchmark::RegisterBenchmark("Buffer/Pool/Kept", PoolLease, false)->Threads(threads)->Unit(ns);
    benchmark::RegisterBenchmark("Buffer/Array/Uninitialised", ArrayAllocation)->Threads(threads)->Unit(ns);
  }
}

// Collects the real time of each run so the summary can print ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time for single-threaded runs, which is what a busy machine distorts least;
    // wall time for the threaded ones, whose point is throughput across threads.
    // With repetitions the median stands for the benchmark (the other aggregates are
    // no times, and single repetitions would overwrite each other).
    for (const Run& run : runs) {
      // This name carries no aggregate suffix, so the repetitions of a benchmark and its median
      // share one key.
      const std::string name = run.run_name.str();
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Once a median is stored, a later single run of the same name must not replace it.
      if (!median && medians_.count(name) != 0) continue;
      if (median) medians_.insert(name);
      // Adjusted times are per iteration in the run's own unit, so a ratio is meaningful only
      // between runs registered with the same unit.
      times_[name] = run.threads > 1 ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Call this after the runs have finished. A ratio whose two times are not both present, for
  // example because of a filter, is left out.
  void Summary() const {
    std::printf("\nRatio of each form's time to memcpy + byte swap (lower is faster):\n");
    for (const auto& [name, time] : times_) {
      const auto slash = name.find('/');
      // Relies on each name having a slash, as those from Register do; without one, substr would
      // throw std::out_of_range. "Calvaron/u32/Big" leaves "/u32/Big", which leads to
      // "Memcpy/u32/Big".
      const std::string rest = name.substr(slash);
      const auto base = times_.find("Memcpy" + rest);
      // Stream and buffer runs have no Memcpy counterpart and drop out here. The Memcpy runs are
      // skipped because they would only be compared with themselves.
      if (base == times_.end() || name.rfind("Memcpy", 0) == 0) continue;
      std::printf("  %-28s %.2f\n", name.c_str(), time / base->second);
    }
    const auto ours = times_.find("Calvaron/Stream/Int32");
    const auto poco = times_.find("Poco/Stream/Int32");
    if (ours != times_.end() && poco != times_.end())
      std::printf("  Calvaron stream / POCO stream: %.2f\n", ours->second / poco->second);
    const auto ourText = times_.find("Calvaron/Stream/Text");
    const auto pocoText = times_.find("Poco/Stream/Text");
    if (ourText != times_.end() && pocoText != times_.end())
      std::printf("  Calvaron text stream / POCO text stream: %.2f\n",
                  ourText->second / pocoText->second);
    std::printf("\nRatio of a pooled lease to a fresh allocation (lower is faster):\n");
    for (const char* threads : {"threads:1", "threads:8"}) {
      // Returns 0 for a run that did not take place; the tests for > 0 below then suppress the
      // line and prevent a division by zero.
      const auto at = [&](const std::string& name) {
        const auto found = times_.find(name + "/" + threads);
        return found == times_.end() ? 0.0 : found->second;
      };
      const double cleared = at("Buffer/Pool/Cleared"), zeroed = at("Buffer/Vector/Zeroed");
      const double kept = at("Buffer/Pool/Kept"), raw = at("Buffer/Array/Uninitialised");
      if (cleared > 0 && zeroed > 0)
        std::printf("  %-9s pool (cleared) / vector (zeroed):      %.2f\n", threads, cleared / zeroed);
      if (kept > 0 && raw > 0)
        std::printf("  %-9s pool (kept) / array (uninitialised):   %.2f\n", threads, kept / raw);
      if (kept > 0 && zeroed > 0)
        std::printf("  %-9s pool (kept) / vector (zeroed):         %.2f\n", threads, kept / zeroed);
    }
  }

 private:
  // Ordered by name, which is also the order of the printed ratios.
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

// The benchmarks must be registered before they are run, and the reporter must outlive the run
// because Summary reads the times it collected.
int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
