// The binary object serializer against cereal's binary archive: writing and reading
// 100,000 small objects (three ints, a double, a text). Calvaron keeps them in a
// BindingList of shared objects described by the type catalogue; cereal writes the
// equivalent struct, once as plain values in a vector and once as shared pointers
// (cereal then tracks identity, as the graph serializer always does).
//
// A writer keeps its working memory per thread for the next graph, so repeated writes
// on one thread reuse pages already mapped; CalvaronWriteFreshThread writes each graph
// on a new thread and so shows the cost of a first write (process CPU time; cereal's
// shared-pointer archive is measured the same way for comparison).
//
// Every benchmark finds the process in the same state, whatever ran before it; main()
// sees to two things before the first run, and the program prints them among its
// context lines:
// - The process has started (and joined) a thread. Until a process starts its first
//   thread, glibc's malloc takes no locks and libstdc++'s shared_ptr counts without
//   atomic instructions; from then on both pay for them, for good. The fresh-thread
//   benchmarks below used to flip that switch halfway through a run, so the benchmarks
//   after them measured another process (the read of the graph: 11 ms before, 18 ms
//   after). A library with thread pools runs in a threaded process, so all of them run
//   that way now.
// - glibc's malloc thresholds are fixed (no mmap below 32 MiB, no trimming below 1 GiB,
//   one arena for every thread). Left to itself, malloc moves its mmap threshold up
//   after the first large block is freed, so whichever side first asked for a large
//   buffer paid for fresh pages on every one of its runs.

// cereal is header-only and optional: bench/CMakeLists.txt defines
// CALVARON_BENCH_WITH_CEREAL when its headers are found.
#include "bench_reporter.h"

#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/memorystream.h>

#include <benchmark/benchmark.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#if defined(CALVARON_BENCH_WITH_CEREAL) && __has_include(<cereal/archives/binary.hpp>)
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#define CALVARON_BENCH_CEREAL 1
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Bench {

using namespace Calvaron::Framework;

constexpr int ObjectCount = 100'000;

class Reading : public Object {
 public:
  int Sensor = 0;
  int Channel = 0;
  int Sequence = 0;
  double Level = 0;
  std::u16string Label;
};
CALVARON_TYPE(Reading, u"Bench.Reading") {
  type.Attributes(SerializableAttribute())
      .Property(u"Sensor", &Reading::Sensor)
      .Property(u"Channel", &Reading::Channel)
      .Property(u"Sequence", &Reading::Sequence)
      .Property(u"Level", &Reading::Level)
      .Property(u"Label", &Reading::Label);
}

using ReadingList = ComponentModel::BindingList<std::shared_ptr<Reading>>;

std::u16string LabelOf(int i) { return u"reading-" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)); }

std::shared_ptr<ReadingList> MakeList() {
  auto list = std::make_shared<ReadingList>();
  for (int i = 0; i < ObjectCount; ++i) {
    auto r = std::make_shared<Reading>();
    r->Sensor = i;
    r->Channel = i % 16;
    r->Sequence = i * 3;
    r->Level = i * 0.25;
    r->Label = LabelOf(i);
    list->Add(r);
  }
  return list;
}

void CalvaronWrite(benchmark::State& state) {
  const auto list = MakeList();
  const BinaryObjectSerializer serializer;
  std::size_t size = 0;
  for (auto _ : state) {
    IO::MemoryStream stream;
    serializer.Serialize(stream, list);
    size = static_cast<std::size_t>(stream.Length());
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(CalvaronWrite)->Unit(benchmark::kMillisecond);

void CalvaronWriteFreshThread(benchmark::State& state) {
  const auto list = MakeList();
  const BinaryObjectSerializer serializer;
  std::size_t size = 0;
  for (auto _ : state) {
    std::thread([&] {
      IO::MemoryStream stream;
      serializer.Serialize(stream, list);
      size = static_cast<std::size_t>(stream.Length());
    }).join();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(CalvaronWriteFreshThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void CalvaronRead(benchmark::State& state) {
  const BinaryObjectSerializer serializer;
  const auto bytes = serializer.ToBytes(MakeList());
  for (auto _ : state) {
    IO::MemoryStream stream(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto list = serializer.Deserialize<ReadingList>(stream);
    if (list->Count() != ObjectCount) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(CalvaronRead)->Unit(benchmark::kMillisecond);

// The floor for any serializer of this object model: the same bytes of values written
// straight from the objects and read straight into new objects added to a BindingList,
// with no catalogue, no Value and no checks. What the serializer costs beyond these is
// its own; what these cost beyond cereal's plain values is the object model's (an
// allocation and shared counts per object, the list's notifications).
// The values of `list` appended to `out`: a count, then per object its numbers and its
// label (a length and the code units).
void PutHandWritten(const ReadingList& list, std::vector<std::uint8_t>& out) {
  const auto put = [&out](const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  };
  const int count = list.Count();
  put(&count, sizeof count);
  for (int i = 0; i < count; ++i) {
    const Reading& r = *list[i];
    put(&r.Sensor, sizeof r.Sensor);
    put(&r.Channel, sizeof r.Channel);
    put(&r.Sequence, sizeof r.Sequence);
    put(&r.Level, sizeof r.Level);
    const auto length = static_cast<std::uint32_t>(r.Label.size());
    put(&length, sizeof length);
    put(r.Label.data(), r.Label.size() * 2);
  }
}

void HandWrittenWrite(benchmark::State& state) {
  const auto list = MakeList();
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    PutHandWritten(*list, out);
    IO::MemoryStream stream;
    stream.Write(out);
    size = static_cast<std::size_t>(stream.Length());
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(HandWrittenWrite)->Unit(benchmark::kMillisecond);

void HandWrittenRead(benchmark::State& state) {
  std::vector<std::uint8_t> bytes;
  PutHandWritten(*MakeList(), bytes);
  for (auto _ : state) {
    const std::uint8_t* p = bytes.data();
    const auto take = [&p](void* data, std::size_t n) {
      std::memcpy(data, p, n);
      p += n;
    };
    int count = 0;
    take(&count, sizeof count);
    auto list = std::make_shared<ReadingList>();
    for (int i = 0; i < count; ++i) {
      auto r = std::make_shared<Reading>();
      take(&r->Sensor, sizeof r->Sensor);
      take(&r->Channel, sizeof r->Channel);
      take(&r->Sequence, sizeof r->Sequence);
      take(&r->Level, sizeof r->Level);
      std::uint32_t length = 0;
      take(&length, 4);
      r->Label.resize(length);
      take(r->Label.data(), std::size_t{length} * 2);
      list->Add(std::move(r));
    }
    if (list->Count() != ObjectCount) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(HandWrittenRead)->Unit(benchmark::kMillisecond);

#ifdef CALVARON_BENCH_CEREAL
struct PlainReading {
  int Sensor = 0;
  int Channel = 0;
  int Sequence = 0;
  double Level = 0;
  std::u16string Label;
  template <class Archive>
  void serialize(Archive& archive) {
    archive(Sensor, Channel, Sequence, Level, Label);
  }
};

std::vector<PlainReading> MakeValues() {
  std::vector<PlainReading> values;
  values.reserve(ObjectCount);
  for (int i = 0; i < ObjectCount; ++i) values.push_back({i, i % 16, i * 3, i * 0.25, LabelOf(i)});
  return values;
}
std::vector<std::shared_ptr<PlainReading>> MakeShared() {
  std::vector<std::shared_ptr<PlainReading>> values;
  for (auto& v : MakeValues()) values.push_back(std::make_shared<PlainReading>(std::move(v)));
  return values;
}

template <class T>
void CerealWrite(benchmark::State& state, const T& data) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::ostringstream out;
    {
      cereal::BinaryOutputArchive archive(out);
      archive(data);
    }
    size = out.str().size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}
template <class T>
void CerealRead(benchmark::State& state, const T& data) {
  std::ostringstream out;
  {
    cereal::BinaryOutputArchive archive(out);
    archive(data);
  }
  const std::string bytes = out.str();
  for (auto _ : state) {
    std::istringstream in(bytes);
    T back;
    {
      cereal::BinaryInputArchive archive(in);
      archive(back);
    }
    if (back.size() != static_cast<std::size_t>(ObjectCount)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void CerealWriteSharedFreshThread(benchmark::State& state) {
  const auto data = MakeShared();
  std::size_t size = 0;
  for (auto _ : state) {
    std::thread([&] {
      std::ostringstream out;
      {
        cereal::BinaryOutputArchive archive(out);
        archive(data);
      }
      size = out.str().size();
    }).join();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void CerealWriteValues(benchmark::State& state) { CerealWrite(state, MakeValues()); }
void CerealReadValues(benchmark::State& state) { CerealRead(state, MakeValues()); }
void CerealWriteShared(benchmark::State& state) { CerealWrite(state, MakeShared()); }
void CerealReadShared(benchmark::State& state) { CerealRead(state, MakeShared()); }
BENCHMARK(CerealWriteValues)->Unit(benchmark::kMillisecond);
BENCHMARK(CerealReadValues)->Unit(benchmark::kMillisecond);
BENCHMARK(CerealWriteShared)->Unit(benchmark::kMillisecond);
BENCHMARK(CerealReadShared)->Unit(benchmark::kMillisecond);
BENCHMARK(CerealWriteSharedFreshThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

// Fixes malloc's thresholds and makes the process threaded (see the top of the file);
// returns what was done, for the context lines.
std::string FixProcessState() {
  std::thread([] {}).join();
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && defined(M_ARENA_MAX)
  const bool fixed = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 &&
                     mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_ARENA_MAX, 1) == 1;
  if (fixed) return "threaded process, fixed malloc thresholds (mmap 32 MiB, trim 1 GiB, 1 arena)";
  return "threaded process; malloc thresholds could NOT be fixed: figures depend on the order "
         "of the runs";
#else
  return "threaded process; no mallopt: figures may depend on the order of the runs";
#endif
}

}  // namespace Bench

int main(int argc, char** argv) {
  const std::string state = Bench::FixProcessState();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("process", state);
  CalvaronBench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (library time / cereal time, medians with repetitions; below 1 is "
              "faster; %s):\n",
              state.c_str());
  for (const auto& [library, peer] : {std::pair{"CalvaronWrite", "CerealWriteValues"},
                                      std::pair{"CalvaronRead", "CerealReadValues"},
                                      std::pair{"CalvaronWrite", "CerealWriteShared"},
                                      std::pair{"CalvaronRead", "CerealReadShared"},
                                      std::pair{"HandWrittenWrite", "CerealWriteValues"},
                                      std::pair{"HandWrittenRead", "CerealReadValues"},
                                      std::pair{"CalvaronWrite", "HandWrittenWrite"},
                                      std::pair{"CalvaronRead", "HandWrittenRead"}}) {
    const double a = reporter.Time(library);
    const double b = reporter.Time(peer);
    if (a > 0 && b > 0) std::printf("  %-16s vs %-18s %6.2f\n", library, peer, a / b);
  }
  benchmark::Shutdown();
  return 0;
}
