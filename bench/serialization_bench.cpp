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
// cereal is header-only and optional: bench/CMakeLists.txt defines
// CALVARON_BENCH_WITH_CEREAL when its headers are found.
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/memorystream.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_BENCH_WITH_CEREAL) && __has_include(<cereal/archives/binary.hpp>)
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#define CALVARON_BENCH_CEREAL 1
#endif

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

}  // namespace Bench

BENCHMARK_MAIN();
