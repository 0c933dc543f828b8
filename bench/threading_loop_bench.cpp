// ParallelLoop against an OpenMP parallel for over the same work: N items, each a small
// arithmetic kernel of W steps, on as many threads as the machine has. The work sizes run
// from items too small to be worth spreading (the cost of handing out items shows) to
// items large enough that only the balance between threads matters. ParallelLoop also
// runs once with a progress callback, which makes it hand out items one at a time. After
// the runs a summary prints the ratios (ParallelLoop time / OpenMP time).
//
// Fairness: OpenMP runs on the same number of threads as ParallelLoop, with the same
// chunks (dynamic schedule, about 16 chunks per thread, as ParallelLoop hands them out
// without a progress callback). OpenMP's threads spin between loops by default, which on
// a loaded machine takes the CPU from everything else, while ParallelLoop's helpers
// sleep; so the program runs OpenMP with OMP_WAIT_POLICY=passive unless the variable is
// set. Run it once more with OMP_WAIT_POLICY=active for the spinning default; the
// benchmark label and the summary say which policy ran. OpenMPParallelForChunk64 keeps
// the former peer (chunks of 64 items) for comparison.

#include <calvaron/threading/parallelloop.h>

#include <benchmark/benchmark.h>

#if defined(CALVARON_BENCH_WITH_OPENMP)
#include <omp.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calvaron::Framework::Threading::ParallelLoop;

// As many threads as the machine has, or CALVARON_BENCH_THREADS when set (a loaded
// machine gives steadier numbers with fewer).
int Threads() {
  if (const char* text = std::getenv("CALVARON_BENCH_THREADS")) {
    const int wanted = std::atoi(text);
    if (wanted > 0) return wanted;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 4 : static_cast<int>(count);
}

// A kernel the compiler cannot fold away: W rounds of a 64-bit mix.
std::uint64_t Kernel(std::uint64_t seed, int steps) {
  std::uint64_t x = seed + 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < steps; ++i) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
  }
  return x;
}

std::vector<std::uint64_t> Items(int count) {
  std::vector<std::uint64_t> items(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(i);
  return items;
}

void ParallelLoopForEach(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int steps = static_cast<int>(state.range(1));
  const std::vector<std::uint64_t> items = Items(count);
  std::vector<std::uint64_t> out(items.size());
  for (auto _ : state) {
    ParallelLoop::ForEach(
        items, [&out, steps](std::uint64_t item, int index) {
          out[static_cast<std::size_t>(index)] = Kernel(item, steps);
        },
        Threads());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void ParallelLoopWithProgress(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int steps = static_cast<int>(state.range(1));
  const std::vector<std::uint64_t> items = Items(count);
  std::vector<std::uint64_t> out(items.size());
  int last = 0;
  for (auto _ : state) {
    ParallelLoop::ForEach(
        items, [&out, steps](std::uint64_t item, int index) {
          out[static_cast<std::size_t>(index)] = Kernel(item, steps);
        },
        Threads(), [&last](int percent) {
          last = percent;
          return false;
        });
    benchmark::DoNotOptimize(out.data());
  }
  benchmark::DoNotOptimize(last);
  state.SetItemsProcessed(state.iterations() * count);
}

void Sequential(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int steps = static_cast<int>(state.range(1));
  const std::vector<std::uint64_t> items = Items(count);
  std::vector<std::uint64_t> out(items.size());
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      out[static_cast<std::size_t>(i)] = Kernel(items[static_cast<std::size_t>(i)], steps);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The wait policy OpenMP runs with (see the file comment).
const char* WaitPolicy() {
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  return policy == nullptr ? "default (spinning)" : policy;
}

#if defined(CALVARON_BENCH_WITH_OPENMP)
// The chunk ParallelLoop uses for `count` items on `threads` threads without a progress
// callback.
int LoopChunk(int count, int threads) {
  return std::max(1, count / (std::min(threads, std::max(count, 1)) * 16));
}

void RunOpenMP(benchmark::State& state, int chunk) {
  const int count = static_cast<int>(state.range(0));
  const int steps = static_cast<int>(state.range(1));
  const std::vector<std::uint64_t> items = Items(count);
  std::vector<std::uint64_t> out(items.size());
  const int threads = std::min(Threads(), std::max(count, 1));
  if (chunk == 0) chunk = LoopChunk(count, Threads());
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, chunk)
    for (int i = 0; i < count; ++i) {
      out[static_cast<std::size_t>(i)] = Kernel(items[static_cast<std::size_t>(i)], steps);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel(std::string("wait policy ") + WaitPolicy() + ", chunk " + std::to_string(chunk));
}

// The same threads and chunks as ParallelLoop.
void OpenMPParallelFor(benchmark::State& state) { RunOpenMP(state, 0); }
// The former peer: chunks of 64 items whatever the size.
void OpenMPParallelForChunk64(benchmark::State& state) { RunOpenMP(state, 64); }
BENCHMARK(OpenMPParallelFor)->Args({1000, 10})->Args({100000, 10})->Args({10000, 1000})->Args({1000, 100000})->UseRealTime();
BENCHMARK(OpenMPParallelForChunk64)->Args({1000, 10})->Args({100000, 10})->Args({10000, 1000})->Args({1000, 100000})->UseRealTime();
#endif

BENCHMARK(ParallelLoopForEach)->Args({1000, 10})->Args({100000, 10})->Args({10000, 1000})->Args({1000, 100000})->UseRealTime();
BENCHMARK(ParallelLoopWithProgress)->Args({1000, 10})->Args({10000, 1000})->Args({1000, 100000})->UseRealTime();
BENCHMARK(Sequential)->Args({1000, 10})->Args({100000, 10})->Args({10000, 1000})->Args({1000, 100000})->UseRealTime();

// Keeps the time of every run for the summary.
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
    std::printf("\nSummary (time per loop; ratio = ParallelLoop / reference), %d threads, "
                "OpenMP wait policy %s\n",
                Threads(), WaitPolicy());
    for (const char* size : {"1000/10", "100000/10", "10000/1000", "1000/100000"}) {
      Ratio("ParallelLoop", std::string("ParallelLoopForEach/") + size + "/real_time",
            std::string("OpenMPParallelFor/") + size + "/real_time", "OpenMP", size);
      Ratio("ParallelLoop+progress", std::string("ParallelLoopWithProgress/") + size + "/real_time",
            std::string("OpenMPParallelFor/") + size + "/real_time", "OpenMP", size);
      Ratio("ParallelLoop", std::string("ParallelLoopForEach/") + size + "/real_time",
            std::string("OpenMPParallelForChunk64/") + size + "/real_time", "OpenMP/64", size);
      Ratio("ParallelLoop", std::string("ParallelLoopForEach/") + size + "/real_time",
            std::string("Sequential/") + size + "/real_time", "sequential", size);
    }
  }

 private:
  void Ratio(const char* label, const std::string& name, const std::string& reference,
             const char* referenceLabel, const char* size) const {
    const auto it = microseconds_.find(name);
    const auto ref = microseconds_.find(reference);
    if (it == microseconds_.end() || ref == microseconds_.end() || ref->second <= 0) return;
    std::printf("  items/steps %-12s %-22s %10.1f us  vs %-10s %10.1f us  ratio %6.2f\n", size,
                label, it->second, referenceLabel, ref->second, it->second / ref->second);
  }

  std::map<std::string, double> microseconds_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(CALVARON_BENCH_WITH_OPENMP)
  // The OpenMP runtime reads its settings when it is loaded, before main: set the passive
  // policy and start the program again, unless the caller chose a policy.
  if (std::getenv("OMP_WAIT_POLICY") == nullptr) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
    std::perror("restarting with OMP_WAIT_POLICY=passive");  // only reached on failure
    return 1;
  }
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
