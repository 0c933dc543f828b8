// LRU cache, ranges and sets against the peers a user would pick instead, in one run:
// - LRUCache get-or-set on a skewed key stream at capacities 1k, 100k and 1M against
//   std::list + std::unordered_map, Boost.MultiIndex (sequenced + hashed) and POCO's
//   LRUCache;
// - stepping a range of 1e8 integers against a plain loop and Boost.Range's irange;
// - Set<int> inserts and lookups against std::unordered_set.
// After the runs a table gives the library's time divided by each peer's time.
#include <calvaron/collections.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef CALVARON_HAVE_BOOST
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/range/irange.hpp>
#endif
#ifdef CALVARON_BENCH_WITH_POCO
#include <Poco/LRUCache.h>
#endif

namespace {

using Calvaron::Framework::Collections::Ranges;
using Calvaron::Framework::Collections::Set;
using Calvaron::ObjectModel::LRUCache;

// Keys over twice the capacity, skewed towards small keys (u^3), so that hits and
// misses (with evictions) both happen.
std::vector<int> SkewedKeys(int capacity) {
  // A fixed seed gives every cache the same key stream at a given capacity.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The length must stay a power of two (1,048,576), because LruGetOrSet wraps its position with a
  // bit mask.
  std::vector<int> keys(1 << 20);
  const double space = 2.0 * capacity;
  // At capacity 1000, u = 0.5 gives 2000 * 0.125 = key 250. Keys below the capacity need u^3 <
  // 0.5, which holds for about 79% of the draws.
  for (int& key : keys) key = static_cast<int>(space * std::pow(unit(random), 3.0));
  return keys;
}

// Gives the cache the GetOrSet shape that LruGetOrSet calls: a hit returns the stored value, a
// miss stores the key as its own value.
struct LibraryCache {
  explicit LibraryCache(int size) : cache(size) {}
  int GetOrSet(int key) {
    if (const int* value = cache.TryItem(key)) return *value;
    cache.SetItem(key, key);
    return key;
  }
  LRUCache<int, int> cache;
};

// The list keeps entries in order of use, the least recent at the front, and the index maps each
// key to its list node. Both must change together: each node has exactly one index entry.
struct StdCache {
  explicit StdCache(int size) : capacity(static_cast<std::size_t>(size)) {}
  int GetOrSet(int key) {
    auto found = index.find(key);
    if (found != index.end()) {
      // Splicing relinks the node at the back without allocating, and the iterator held in the
      // index stays valid, so the index needs no update.
      order.splice(order.end(), order, found->second);
      return found->second->second;
    }
    order.emplace_back(key, key);
    index.emplace(key, std::prev(order.end()));
    // The new entry goes in before the check, so a cache of 1000 briefly holds 1001 and then drops
    // its oldest.
    if (index.size() > capacity) {
      // The index entry goes first, because its key is read from the front node that pop_front
      // destroys.
      index.erase(order.front().first);
      order.pop_front();
    }
    return key;
  }
  std::size_t capacity;
  std::list<std::pair<int, int>> order;
  std::unordered_map<int, std::list<std::pair<int, int>>::iterator> index;
};

#ifdef CALVARON_HAVE_BOOST
// One container carries both views, index 0 for the order of use and index 1 for the hash lookup,
// so removing an entry from one removes it from the other.
struct BoostCache {
  using Entry = std::pair<int, int>;
  using Container = boost::multi_index_container<
      Entry, boost::multi_index::indexed_by<
                 boost::multi_index::sequenced<>,
                 boost::multi_index::hashed_unique<
                     boost::multi_index::member<Entry, int, &Entry::first>>>>;
  explicit BoostCache(int size) : capacity(static_cast<std::size_t>(size)) {}
  int GetOrSet(int key) {
    auto& hashed = entries.get<1>();
    auto found = hashed.find(key);
    if (found != hashed.end()) {
      // relocate works on the sequence, so the hash iterator is first projected to index 0. The
      // element itself stays in place, which keeps found valid for the return.
      entries.relocate(entries.end(), entries.project<0>(found));
      return found->second;
    }
    // Reached only after a miss. The hash index is unique and would refuse a key that is already
    // present.
    entries.push_back(Entry(key, key));
    if (entries.size() > capacity) entries.pop_front();
    return key;
  }
  std::size_t capacity;
  Container entries;
};
#endif

#ifdef CALVARON_BENCH_WITH_POCO
struct PocoCache {
  explicit PocoCache(int size) : cache(static_cast<long>(size)) {}
  int GetOrSet(int key) {
    // A miss yields a null pointer, so the value is read only on a hit.
    if (auto value = cache.get(key)) return *value;
    cache.add(key, key);
    return key;
  }
  Poco::LRUCache<int, int> cache;
};
#endif

// Building the keys and filling the cache happen before the timed loop, so that only GetOrSet and
// the step to the next key are measured.
template <class Cache>
void LruGetOrSet(benchmark::State& state) {
  const int capacity = static_cast<int>(state.range(0));
  const std::vector<int> keys = SkewedKeys(capacity);
  Cache cache(capacity);
  for (int k = 0; k < capacity; ++k) cache.GetOrSet(k);  // start full
  std::size_t i = 0;
  long long sum = 0;
  for (auto _ : state) {
    sum += cache.GetOrSet(keys[i]);
    // Wraps to 0 after the last key: 1,048,576 & 1,048,575 is 0. This works only while the size is
    // a power of two.
    i = (i + 1) & (keys.size() - 1);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// The end is inclusive, so the loops count RangeEnd + 1 items. Their sum, 5,000,000,050,000,000,
// needs a long long.
constexpr int RangeEnd = 100'000'000;

void RangeLibrary(benchmark::State& state) {
  for (auto _ : state) {
    long long sum = 0;
    for (int v : Ranges::To(0, RangeEnd).FromStart([](const int& x) { return x + 1; })) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (RangeEnd + 1LL));
}

void RangePlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    long long sum = 0;
    for (int v = 0; v <= RangeEnd; ++v) {
      sum += v;
      benchmark::ClobberMemory();  // keeps the loop a loop, as a stepped range is
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (RangeEnd + 1LL));
}

#ifdef CALVARON_HAVE_BOOST
void RangeBoost(benchmark::State& state) {
  for (auto _ : state) {
    long long sum = 0;
    // irange leaves out its upper bound, so the + 1 makes it visit RangeEnd as the plain loop
    // does.
    for (int v : boost::irange(0, RangeEnd + 1)) {
      sum += v;
      // The same barrier as in the plain loop, so that both pay for it in each step.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (RangeEnd + 1LL));
}
#endif

template <class S>
void SetInsertAndFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  // For n = 1000 the values come from 0 to 2000, so some repeat, and about 39% of the lookups of 0
  // to 999 find their key.
  std::uniform_int_distribution<int> pick(0, 2 * n);
  std::vector<int> values(static_cast<std::size_t>(n));
  for (int& v : values) v = pick(random);
  for (auto _ : state) {
    // A new set for each iteration makes the inserts start from empty. Its growth and destruction
    // are timed as well.
    S set;
    for (int v : values) {
      if constexpr (requires { set.insert(v); }) {
        set.insert(v);
      } else {
        set.Add(v);
      }
    }
    int found = 0;
    for (int v = 0; v < n; ++v) {
      if constexpr (requires { set.contains(v); }) {
        found += set.contains(v) ? 1 : 0;
      } else {
        found += set.Contains(v) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  // Each iteration makes n inserts and n lookups, hence the factor of 2.
  state.SetItemsProcessed(state.iterations() * 2LL * n);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the times before handing the same runs to the base class, which prints them.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // Repetitions share one name, so the last one replaces those before it. The time is in the
        // benchmark's own unit, so both sides of a ratio must be registered with the same Unit.
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nRatios (library time / peer time; below 1 is faster):\n");
    for (const auto& [name, time] : times_) {
      const auto at = name.find("<Calvaron>");
      if (at == std::string::npos) continue;
      for (const char* peer : {"<Std>", "<Boost>", "<Poco>"}) {
        std::string other = name;
        // 10 is the length of "<Calvaron>" and must change with the tag searched for above.
        other.replace(at, 10, peer);
        const auto found = times_.find(other);
        // A peer that was not compiled in or was filtered out has no entry and gets no line. A
        // time of zero is skipped because it would be the divisor.
        if (found == times_.end() || found->second <= 0) continue;
        std::printf("  %-36s vs %-8s %8.2f\n", name.c_str(), peer, time / found->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

void Register() {
  const auto capacities = [](benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(1000000);
  };
  capacities(benchmark::RegisterBenchmark("LruGetOrSet<Calvaron>", LruGetOrSet<LibraryCache>));
  capacities(benchmark::RegisterBenchmark("LruGetOrSet<Std>", LruGetOrSet<StdCache>));
#ifdef CALVARON_HAVE_BOOST
  capacities(benchmark::RegisterBenchmark("LruGetOrSet<Boost>", LruGetOrSet<BoostCache>));
#endif
#ifdef CALVARON_BENCH_WITH_POCO
  capacities(benchmark::RegisterBenchmark("LruGetOrSet<Poco>", LruGetOrSet<PocoCache>));
#endif
  benchmark::RegisterBenchmark("Range1e8<Calvaron>", RangeLibrary)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Range1e8<Std>", RangePlainLoop)->Unit(benchmark::kMillisecond);
#ifdef CALVARON_HAVE_BOOST
  benchmark::RegisterBenchmark("Range1e8<Boost>", RangeBoost)->Unit(benchmark::kMillisecond);
#endif
  // Both sets get the same sizes, because the size is part of the name by which PrintRatios pairs
  // them.
  for (int n : {1000, 100000}) {
    benchmark::RegisterBenchmark("SetInsertFind<Calvaron>", SetInsertAndFind<Set<int>>)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SetInsertFind<Std>", SetInsertAndFind<std::unordered_set<int>>)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration must come before the run, which covers only the benchmarks registered by then.
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
