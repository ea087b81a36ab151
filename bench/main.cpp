// The benchmark program's entry; the benchmarks register themselves. After the usual report it
// prints, for every benchmark "GROUP/ours/NAME" that has a "GROUP/OTHER/NAME" beside it, how
// many times faster ours is (CPU time, the fastest of the repetitions), and the geometric mean
// of those ratios per OTHER.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // With repetitions the fastest counts: other work on the machine only slows a run.
      const auto [it, added] = times_.emplace(run.benchmark_name(), run.GetAdjustedCPUTime());
      if (!added) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // other -> (name, ratio) in name order
    std::map<std::string, std::vector<std::pair<std::string, double>>> ratios;
    for (const auto& [name, ours] : times_) {
      const size_t at = name.find("/ours/");
      if (at == std::string::npos) continue;
      const std::string group = name.substr(0, at), rest = name.substr(at + 6);
      for (const auto& [other, time] : times_) {
        if (other.rfind(group + "/", 0) != 0 || other == name) continue;
        const std::string tail = other.substr(group.size() + 1);
        const size_t slash = tail.find('/');
        if (slash == std::string::npos || tail.substr(slash + 1) != rest) continue;
        ratios[group + " vs " + tail.substr(0, slash)].push_back({rest, time / ours});
      }
    }
    for (const auto& [title, list] : ratios) {
      std::printf("\n%s: times faster (CPU time)\n", title.c_str());
      double logSum = 0;
      double lowest = 1e300;
      for (const auto& [name, ratio] : list) {
        std::printf("  %-40s %6.2fx\n", name.c_str(), ratio);
        logSum += std::log(ratio);
        lowest = std::min(lowest, ratio);
      }
      std::printf("  %-40s %6.2fx (lowest %.2fx)\n", "geometric mean",
                  std::exp(logSum / static_cast<double>(list.size())), lowest);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
