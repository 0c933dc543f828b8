// QuickSort against std::sort on inputs with many equal keys, where the documented
// partition peels off only a few elements per level: all keys equal, two keys (a sort
// by a boolean column) and eight keys, from 10,000 to 1,000,000 elements, plus distinct
// keys for reference. QuickSort leaves such ranges to its heap-sort guard past a depth
// of 4 * log2(n) + 16. QuickSort<Swapper> sorts through a swapper that counts the
// exchanges (reported as the counter "swaps"). After the runs a table gives each
// library time divided by std::sort's.
#include <calvaron/collections.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Calvaron::Framework::Algorithms::QuickSort;

namespace {

enum class Keys { Equal, Boolean, Eight, Distinct };

std::vector<int> Input(Keys keys, int n) {
  std::vector<int> values(static_cast<std::size_t>(n));
  std::mt19937 random(11);
  for (int k = 0; k < n; ++k) {
    auto& value = values[static_cast<std::size_t>(k)];
    switch (keys) {
      case Keys::Equal:
        value = 7;
        break;
      case Keys::Boolean:
        value = static_cast<int>(random() % 2);
        break;
      case Keys::Eight:
        value = static_cast<int>(random() % 8);
        break;
      case Keys::Distinct:
        value = k;
        break;
    }
  }
  if (keys == Keys::Distinct) std::shuffle(values.begin(), values.end(), random);
  return values;
}

struct LibrarySort {
  static std::int64_t Sort(std::vector<int>& values) {
    QuickSort::Sort(values);
    return 0;
  }
};
struct CountingSwapperSort {
  static std::int64_t Sort(std::vector<int>& values) {
    std::int64_t swaps = 0;
    QuickSort::Sort(values, [&swaps](std::vector<int>& list, int i, int j) {
      ++swaps;
      std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    });
    return swaps;
  }
};
struct StdSort {
  static std::int64_t Sort(std::vector<int>& values) {
    std::sort(values.begin(), values.end());
    return 0;
  }
};

// Restoring the input is part of each iteration for every sort alike.
template <class S, Keys K>
void SortKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<int> input = Input(K, n);
  std::vector<int> values(input.size());
  std::int64_t swaps = 0;
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), values.begin());
    swaps = S::Sort(values);
    benchmark::DoNotOptimize(values.data());
  }
  if (!std::is_sorted(values.begin(), values.end())) state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * n);
  if (swaps > 0) state.counters["swaps"] = static_cast<double>(swaps);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nRatios (library time / std::sort time; below 1 is faster):\n");
    for (const auto& [name, time] : times_) {
      const auto open = name.find('<');
      const auto close = name.find('>');
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string library = name.substr(open + 1, close - open - 1);
      if (library == "Std") continue;
      std::string peer = name;
      peer.replace(open + 1, close - open - 1, "Std");
      const auto found = times_.find(peer);
      if (found == times_.end() || found->second <= 0) continue;
      std::printf("  %-44s %8.2f\n", name.c_str(), time / found->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

template <Keys K>
void RegisterKeys(const char* keys) {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
  };
  const std::string name = std::string("Sort") + keys;
  sizes(benchmark::RegisterBenchmark((name + "<QuickSort>").c_str(), SortKeys<LibrarySort, K>));
  sizes(
      benchmark::RegisterBenchmark((name + "<Swapper>").c_str(), SortKeys<CountingSwapperSort, K>));
  sizes(benchmark::RegisterBenchmark((name + "<Std>").c_str(), SortKeys<StdSort, K>));
}

}  // namespace

int main(int argc, char** argv) {
  RegisterKeys<Keys::Equal>("EqualKeys");
  RegisterKeys<Keys::Boolean>("BooleanKeys");
  RegisterKeys<Keys::Eight>("EightKeys");
  RegisterKeys<Keys::Distinct>("DistinctKeys");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
