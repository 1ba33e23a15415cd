// Runs the benchmarks with Google Benchmark's own table, then lists every
// figure once more at full precision, one per line, for the README. Exits
// with 1 when a benchmark reported an error, so a run that measured
// nothing does not pass for one that did.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  // Without colour codes, so the output can be kept in a file as it is.
  FiguresReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) runs_.push_back(run);
  }

  int failed() const {
    return static_cast<int>(std::count_if(runs_.begin(), runs_.end(),
                                          [](const Run& run) { return run.error_occurred; }));
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nFigures:\n");
    for (const Run& run : runs_) {
      const std::string name = run.benchmark_name();
      if (run.error_occurred) {
        std::printf("%s: failed: %s\n", name.c_str(), run.error_message.c_str());
        continue;
      }
      std::printf("%s: real %.6g %s, cpu %.6g %s per iteration, %lld iterations\n", name.c_str(),
                  run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit),
                  run.GetAdjustedCPUTime(), benchmark::GetTimeUnitString(run.time_unit),
                  static_cast<long long>(run.iterations));
      for (const auto& [counter, value] : run.counters) {
        std::printf("  %s = %.6g\n", counter.c_str(), value.value);
      }
    }
  }

 private:
  std::vector<Run> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (const int failed = reporter.failed(); failed > 0) {
    std::fprintf(stderr, "%d benchmark%s failed\n", failed, failed == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
