// Summary table for the benchmark programs.
//
// Each benchmark reports its speed in the counter "MP/s" and names itself
// "<work>/<implementation>". An implementation whose name starts with "ref:" is the reference for
// its work (OpenCV, a plain CPU formula, ...). After the run, printSummary() prints one Markdown
// row per implementation that is not a reference: work, implementation, MP/s, the reference's
// MP/s and the ratio of the two. scripts/run_bench.sh collects these tables into bench/RESULTS.md.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvbench {

// Console output as usual, plus the MP/s of every run kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("MP/s");
      if (it == run.counters.end()) continue;
      std::string name = run.benchmark_name();
      // Strip the "/real_time", "/iterations:N" and similar suffixes Google Benchmark appends.
      for (const char* suffix : {"/real_time", "/manual_time", "/process_time"}) {
        size_t at = name.find(suffix);
        if (at != std::string::npos) name.erase(at);
      }
      size_t at = name.find("/iterations:");
      if (at != std::string::npos) name.erase(at);
      size_t slash = name.find('/');
      std::string work = slash == std::string::npos ? name : name.substr(0, slash);
      std::string impl = slash == std::string::npos ? "" : name.substr(slash + 1);
      rates_[work].emplace_back(impl, it->second.value);
    }
  }

  // Prints the Markdown table under a heading naming the program.
  void printSummary(const char* title) const {
    std::printf("\n### %s\n\n| work | implementation | MP/s | reference | ref MP/s | ratio |\n",
                title);
    std::printf("|---|---|---:|---|---:|---:|\n");
    for (const auto& [work, list] : rates_) {
      const std::pair<std::string, double>* ref = nullptr;
      for (const auto& entry : list) {
        if (entry.first.rfind("ref:", 0) == 0) ref = &entry;
      }
      for (const auto& entry : list) {
        if (entry.first.rfind("ref:", 0) == 0) continue;
        if (ref != nullptr && ref->second > 0) {
          std::printf("| %s | %s | %.1f | %s | %.1f | %.2fx |\n", work.c_str(), entry.first.c_str(),
                      entry.second, ref->first.c_str() + 4, ref->second,
                      entry.second / ref->second);
        } else {
          std::printf("| %s | %s | %.1f | - | - | - |\n", work.c_str(), entry.first.c_str(),
                      entry.second);
        }
      }
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::vector<std::pair<std::string, double>>> rates_;
};

// The body of a benchmark program's main() after its benchmarks are registered.
inline int runWithSummary(int argc, char** argv, const char* title) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary(title);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qvbench
