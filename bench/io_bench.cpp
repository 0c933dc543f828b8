// Endian conversion and binary streams: Calvaron's EndianConverter against memcpy plus a
// byte swap (what a user writes by hand) and Boost.Endian, over 10 million values of
// each width in both byte orders; and EndianDataWriter/Reader over a MemoryStream
// against POCO's BinaryWriter/BinaryReader over a std::stringstream when POCO is found.
// After the runs a summary prints the ratios against the hand-written form.
//
// POCO is optional: bench/CMakeLists.txt links Calvaron, benchmark and Boost headers
// only. To include the POCO runs, add for this program
//   find_package(Poco QUIET COMPONENTS Foundation)
//   if(Poco_FOUND)
//     target_link_libraries(calvaron_io_bench PRIVATE Poco::Foundation)
//     target_compile_definitions(calvaron_io_bench PRIVATE CALVARON_BENCH_WITH_POCO=1)
//   endif()
// The POCO runs need both the headers (__has_include) and that definition, so the
// program still links when POCO is not linked.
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using Calvaron::Framework::Conversion::EndianConverter;
using Calvaron::Framework::Conversion::Detail::ByteSwap;
using namespace Calvaron::Framework::IO;

constexpr int Count = 10'000'000;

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
    for (int i = 0; i < Count; ++i) c.CopyBytes(static_cast<U>(i), buffer, i * int{sizeof(U)});
    U sum = 0;
    for (int i = 0; i < Count; ++i) {
      if constexpr (sizeof(U) == 2) sum = static_cast<U>(sum + c.ToUInt16(buffer, i * 2));
      if constexpr (sizeof(U) == 4) sum += c.ToUInt32(buffer, i * 4);
      if constexpr (sizeof(U) == 8) sum += c.ToUInt64(buffer, i * 8);
    }
    benchmark::DoNotOptimize(sum);
  }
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
    auto memory = std::make_shared<MemoryStream>(StreamValues * 4);
    {
      EndianDataWriter writer(EndianConverter::Big(), memory);
      for (int i = 0; i < StreamValues; ++i) writer.Write(std::int32_t{i});
    }
    EndianDataReader reader(EndianConverter::Big(),
                            std::make_shared<MemoryStream>(memory->ToArray()));
    std::int64_t sum = 0;
    for (int i = 0; i < StreamValues; ++i) sum += reader.ReadInt32();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * StreamValues * 2);
}

#if defined(CALVARON_BENCH_POCO)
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

void Register() {
  const auto unit = benchmark::kMillisecond;
  for (bool big : {false, true}) {
    const std::string order = big ? "Big" : "Little";
    benchmark::RegisterBenchmark(("Calvaron/u16/" + order).c_str(), Calvaron<std::uint16_t>, big)->Unit(unit);
    benchmark::RegisterBenchmark(("Memcpy/u16/" + order).c_str(), Memcpy<std::uint16_t>, big)->Unit(unit);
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
#if defined(CALVARON_BENCH_POCO)
  benchmark::RegisterBenchmark("Poco/Stream/Int32", PocoStream)->Unit(unit);
#endif
}

// Collects the real time of each run so the summary can print ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\nRatio of each form's time to memcpy + byte swap (lower is faster):\n");
    for (const auto& [name, time] : times_) {
      const auto slash = name.find('/');
      const std::string rest = name.substr(slash);
      const auto base = times_.find("Memcpy" + rest);
      if (base == times_.end() || name.rfind("Memcpy", 0) == 0) continue;
      std::printf("  %-28s %.2f\n", name.c_str(), time / base->second);
    }
    const auto ours = times_.find("Calvaron/Stream/Int32");
    const auto poco = times_.find("Poco/Stream/Int32");
    if (ours != times_.end() && poco != times_.end())
      std::printf("  Calvaron stream / POCO stream: %.2f\n", ours->second / poco->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
