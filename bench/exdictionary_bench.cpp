// ExDictionary lookups against std::unordered_map, side by side in one run: hits and
// misses, with int keys and with text keys. ExDictionary::TryGetValue(key, default)
// answers both cases in one call; the peer uses find() and compares with end().
// After the runs a table gives each library time divided by its peer's time.
#include <calvaron/collections/exdictionary.h>

#include <benchmark/benchmark.h>

#include "bench_reporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using Calvaron::Framework::Collections::ExDictionary;

namespace {

constexpr int Mask = 4095;  // lookups cycle through a ring of 4096 prepared keys

template <class K>
K MakeKey(int i) {
  if constexpr (std::is_same_v<K, int>) {
    return i;
  } else {
    std::u16string text = u"key-";
    for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
    return text;
  }
}

// Keys present in a map of n entries (hits) or absent from it (misses), shuffled.
template <class K>
std::vector<K> Probes(int n, bool hits) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::vector<K> keys;
  for (int i = 0; i <= Mask; ++i) keys.push_back(MakeKey<K>(pick(random) + (hits ? 0 : n)));
  return keys;
}

template <class K>
int Lookup(const ExDictionary<K, int>& map, const K& key) {
  return map.TryGetValue(key, -1);
}
template <class K>
int Lookup(const std::unordered_map<K, int>& map, const K& key) {
  const auto found = map.find(key);
  return found == map.end() ? -1 : found->second;
}

template <class K>
void Fill(ExDictionary<K, int>& map, int n) {
  for (int i = 0; i < n; ++i) map.Add(MakeKey<K>(i), i);
}
template <class K>
void Fill(std::unordered_map<K, int>& map, int n) {
  for (int i = 0; i < n; ++i) map.emplace(MakeKey<K>(i), i);
}

template <class Map, class K, bool Hits>
void Lookups(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto map = std::make_shared<Map>();
  Fill(*map, n);
  const auto probes = Probes<K>(n, Hits);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Lookup(*map, probes[i++ & Mask]));
  }
  state.SetItemsProcessed(state.iterations());
}


template <class K, bool Hits>
void RegisterPair(const char* what) {
  const std::string name(what);
  for (const char* side : {"<Calvaron>", "<Std>"}) {
    auto* b = std::string(side) == "<Calvaron>"
                  ? benchmark::RegisterBenchmark((name + side).c_str(),
                                                 Lookups<ExDictionary<K, int>, K, Hits>)
                  : benchmark::RegisterBenchmark((name + side).c_str(),
                                                 Lookups<std::unordered_map<K, int>, K, Hits>);
    b->Arg(1000)->Arg(100000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterPair<int, true>("IntHit");
  RegisterPair<int, false>("IntMiss");
  RegisterPair<std::u16string, true>("TextHit");
  RegisterPair<std::u16string, false>("TextMiss");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CalvaronBench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios("<Calvaron>", {"<Std>"});
  benchmark::Shutdown();
  return 0;
}
