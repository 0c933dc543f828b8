// The console reporter that the benchmark programs share: it prints what Google
// Benchmark prints and keeps each benchmark's time, so that a program can print
// library/peer ratios after the runs. With repetitions it keeps the median; it also works
// under --benchmark_report_aggregates_only, where no single runs are reported.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace CalvaronBench {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      // The plain name, without the aggregate's suffix.
      std::string name = run.run_name.str();
      Entry& entry = times_[name];
      if (median || !entry.fromMedian) {
        entry.nanoseconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        entry.fromMedian = median;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  /// The real time of `name` in nanoseconds (the median of repetitions), or a negative
  /// number when it did not run.
  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found != times_.end() ? found->second.nanoseconds : -1;
  }

  /// Prints one line: `label`, the time of `name`, that of `reference` and their ratio;
  /// nothing when either did not run.
  void PrintRatio(const char* label, const std::string& name, const std::string& reference,
                  const char* referenceLabel) const {
    const double time = Time(name);
    const double referenceTime = Time(reference);
    if (time < 0 || referenceTime <= 0) return;
    std::printf("  %-28s %10.2f ns  vs %-30s %10.2f ns  ratio %6.2f\n", label, time, referenceLabel,
                referenceTime, time / referenceTime);
  }

  /// Prints, for each benchmark whose name holds `library`, its time divided by the time
  /// of the same name with `library` replaced by each of `peers`.
  void PrintRatios(const std::string& library, std::initializer_list<const char*> peers) const {
    std::printf("\nRatios (library time / peer time; below 1 is faster):\n");
    for (const auto& [name, entry] : times_) {
      const auto at = name.find(library);
      if (at == std::string::npos) continue;
      for (const char* peer : peers) {
        std::string other = name;
        other.replace(at, library.size(), peer);
        const double peerTime = Time(other);
        if (peerTime <= 0) continue;
        std::printf("  %-40s vs %-8s %8.2f\n", name.c_str(), peer, entry.nanoseconds / peerTime);
      }
    }
  }

 private:
  struct Entry {
    double nanoseconds = 0;
    bool fromMedian = false;
  };
  std::map<std::string, Entry> times_;
};

}  // namespace CalvaronBench
