// Summary table for the benchmark programs.
//
// Each benchmark reports its speed in the counter "MP/s" and names itself
// "<work>/<implementation>". An implementation whose name starts with "ref:" is the reference for
// its work (OpenCV, a plain CPU formula, ...). After the run, printSummary() prints one Markdown
// row per implementation that is not a reference: work, implementation, MP/s, the reference's
// MP/s and the ratio of the two. A program whose benchmarks also give the counter "peak MiB" (the
// peak of the library's memory accounting during a request) gets it as a last column.
// scripts/run_bench.sh collects these tables into bench/RESULTS.md.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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
      auto peak = run.counters.find("peak MiB");
      rates_[work].push_back(
          {impl, it->second.value, peak == run.counters.end() ? -1.0 : peak->second.value});
      hasPeaks_ = hasPeaks_ || peak != run.counters.end();
    }
  }

  // Prints the Markdown table under a heading naming the program.
  void printSummary(const char* title) const {
    std::printf("\n### %s\n\n| work | implementation | MP/s | reference | ref MP/s | ratio |%s\n",
                title, hasPeaks_ ? " peak MiB |" : "");
    std::printf("|---|---|---:|---|---:|---:|%s\n", hasPeaks_ ? "---:|" : "");
    for (const auto& [work, list] : rates_) {
      const Rate* ref = nullptr;
      for (const Rate& entry : list) {
        if (entry.impl.rfind("ref:", 0) == 0) ref = &entry;
      }
      for (const Rate& entry : list) {
        if (entry.impl.rfind("ref:", 0) == 0) continue;
        std::printf("| %s | %s | %.1f |", work.c_str(), entry.impl.c_str(), entry.mps);
        if (ref != nullptr && ref->mps > 0) {
          std::printf(" %s | %.1f | %.2fx |", ref->impl.c_str() + 4, ref->mps,
                      entry.mps / ref->mps);
        } else {
          std::printf(" - | - | - |");
        }
        if (hasPeaks_ && entry.peakMiB >= 0) std::printf(" %.1f |", entry.peakMiB);
        if (hasPeaks_ && entry.peakMiB < 0) std::printf(" - |");
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  }

 private:
  struct Rate {
    std::string impl;
    double mps;
    double peakMiB;  // -1 when the run gave none
  };
  std::map<std::string, std::vector<Rate>> rates_;
  bool hasPeaks_ = false;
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
