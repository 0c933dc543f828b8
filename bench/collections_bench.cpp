// Collections against the standard library, side by side in one run:
// RandomAccessQueue against std::deque (steady enqueue/dequeue, random reads, binary
// search against std::lower_bound) and QuickSort against std::sort (distinct keys, and
// duplicate-heavy keys; collections_sorting_bench.cpp takes equal keys to a million).
// After the runs a table gives each library time divided by its peer's time.
#include <calvaron/collections.h>

#include <benchmark/benchmark.h>

#include "bench_reporter.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

using Calvaron::Framework::Algorithms::QuickSort;
using Calvaron::Framework::Collections::RandomAccessQueue;

namespace {

// The value has to stay one less than a power of two, because k & Mask then wraps by itself: 4095
// is kept and 4096 becomes 0. The tables it indexes are built with Mask + 1 entries.
constexpr int Mask = 4095;  // random positions and keys are drawn from a ring of 4096

// Draws from 0 to bound - 1, so bound must be at least 1. The caller's fixed seed gives both peers
// of a benchmark the same values.
std::vector<int> RandomInts(int count, int bound, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, bound - 1);
  std::vector<int> values(static_cast<std::size_t>(count));
  for (int& value : values) value = pick(random);
  return values;
}

// Chooses the call at compile time: a queue with Enqueue uses it, and one without needs push_back.
// The branch not taken is never instantiated, so neither type needs both methods.
template <class Q>
void Push(Q& queue, int value) {
  if constexpr (requires { queue.Enqueue(value); }) {
    queue.Enqueue(value);
  } else {
    queue.push_back(value);
  }
}

template <class Q>
int Pop(Q& queue) {
  if constexpr (requires { queue.Dequeue(); }) {
    return queue.Dequeue();
  } else {
    // Copied out first, since pop_front destroys the element and returns nothing.
    const int value = queue.front();
    queue.pop_front();
    return value;
  }
}

// Each iteration adds one element and removes one, so the size goes from n to n + 1 and back, and
// the cost is measured at a constant fill.
template <class Q>
void QueueSteady(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Q queue;
  for (int k = 0; k < n; ++k) Push(queue, k);
  int value = n;
  for (auto _ : state) {
    Push(queue, value++);
    benchmark::DoNotOptimize(Pop(queue));
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Q>
void QueueRandomRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Q queue;
  // Dequeue a third first so that the queue's contents wrap around its buffer.
  for (int k = 0; k < n + n / 3; ++k) Push(queue, k);
  for (int k = 0; k < n / 3; ++k) Pop(queue);
  // Positions stay below n, the number of elements left: for n = 1000, 1333 are pushed and 333
  // popped. Drawing them here keeps the generator out of the timed loop.
  const std::vector<int> positions = RandomInts(Mask + 1, n, 1);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue[positions[k++ & Mask]]);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Q>
void QueueBinarySearch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Q queue;
  // Ascending values keep the queue sorted, as a binary search requires. For n = 1000 the even
  // numbers 0 to 2664 go in, and 666 to 2664 remain after the pops.
  for (int k = 0; k < n + n / 3; ++k) Push(queue, 2 * k);
  for (int k = 0; k < n / 3; ++k) Pop(queue);
  // The keys cover 0 to 2665 for n = 1000, so odd keys and those below 666 are misses and the rest
  // are hits.
  const std::vector<int> keys = RandomInts(Mask + 1, 2 * (n + n / 3), 2);
  std::size_t k = 0;
  for (auto _ : state) {
    const int key = keys[k++ & Mask];
    if constexpr (requires { queue.BinarySearch(key); }) {
      benchmark::DoNotOptimize(queue.BinarySearch(key));
    } else {
      // This finds the first element not less than the key, with no equality test afterwards.
      benchmark::DoNotOptimize(std::lower_bound(queue.begin(), queue.end(), key));
    }
  }
  state.SetItemsProcessed(state.iterations());
}

struct LibrarySort {
  static void Sort(std::vector<int>& values) { QuickSort::Sort(values); }
};
struct StdSort {
  static void Sort(std::vector<int>& values) { std::sort(values.begin(), values.end()); }
};

// Restoring the input is part of each iteration for both sorts alike.
template <class S>
void SortDistinct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> input(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) input[static_cast<std::size_t>(k)] = k;
  // The fixed seed gives both sorts the same permutation for a given n.
  std::shuffle(input.begin(), input.end(), std::mt19937(3));
  std::vector<int> values(input.size());
  for (auto _ : state) {
    // Without this copy, each iteration after the first would sort input that is already in order.
    std::copy(input.begin(), input.end(), values.begin());
    S::Sort(values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

template <class S>
void SortDuplicates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Only the keys 0 to 7 occur, so 20000 elements hold about 2500 copies of each.
  const std::vector<int> input = RandomInts(n, 8, 4);
  std::vector<int> values(input.size());
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), values.begin());
    S::Sort(values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}


void Register() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    for (int n = 1000; n <= 1000000; n *= 10) b->Arg(n);
  };
  // The names of a pair may differ only in the tag, and both need the same arguments: PrintRatios
  // turns QueueSteady<Calvaron>/1000 into QueueSteady<Std>/1000 and prints no line when that name
  // has no time.
  sizes(benchmark::RegisterBenchmark("QueueSteady<Calvaron>", QueueSteady<RandomAccessQueue<int>>));
  sizes(benchmark::RegisterBenchmark("QueueSteady<Std>", QueueSteady<std::deque<int>>));
  sizes(benchmark::RegisterBenchmark("QueueRandomRead<Calvaron>",
                                     QueueRandomRead<RandomAccessQueue<int>>));
  sizes(benchmark::RegisterBenchmark("QueueRandomRead<Std>", QueueRandomRead<std::deque<int>>));
  sizes(benchmark::RegisterBenchmark("QueueBinarySearch<Calvaron>",
                                     QueueBinarySearch<RandomAccessQueue<int>>));
  sizes(benchmark::RegisterBenchmark("QueueBinarySearch<Std>", QueueBinarySearch<std::deque<int>>));
  sizes(benchmark::RegisterBenchmark("SortDistinct<Calvaron>", SortDistinct<LibrarySort>)
            ->Unit(benchmark::kMicrosecond));
  sizes(benchmark::RegisterBenchmark("SortDistinct<Std>", SortDistinct<StdSort>)
            ->Unit(benchmark::kMicrosecond));
  for (const char* name : {"SortDuplicates<Calvaron>", "SortDuplicates<Std>"}) {
    // The tag in the name selects the sort, so the name and the function registered under it must
    // agree.
    auto* b = std::string(name).find("Calvaron") != std::string::npos
                  ? benchmark::RegisterBenchmark(name, SortDuplicates<LibrarySort>)
                  : benchmark::RegisterBenchmark(name, SortDuplicates<StdSort>);
    b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  // Initialize takes the flags it knows out of argv, so the next check sees only what is left over
  // and ends the program before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CalvaronBench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // This has to follow the runs, since the reporter collects its times while they are reported.
  reporter.PrintRatios("<Calvaron>", {"<Std>"});
  benchmark::Shutdown();
  return 0;
}
