// Soak: 2,000 requests on one photo engine at 12 MP (4000 x 3000), sent through the entry
// table of the camera deliverable as the sample host sends them (CVTM with a gain mask, AITM,
// light-up, source final and up-transform in turn, each on fresh graphic buffers). After the
// warm-up, every 250 requests and at the end it prints the process's resident memory and the
// library's accounted bytes; both should stay flat once the first requests have run. Not part of
// the tests. QV_SOAK_LIBRARY names another build of the deliverable to soak.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "BenchSummary.h"
#include "DemoRequests.h"
#include "DemoScene.h"
#include "HostLibrary.h"
#include "platform/log_capture.h"

namespace {

using qvdemo::RequestKind;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRequests = 2000;
constexpr int kWarmUp = 20;

const RequestKind kKinds[] = {RequestKind::PhotoCvtm, RequestKind::PhotoAitm,
                              RequestKind::PhotoLightUp, RequestKind::PhotoSourceFinal,
                              RequestKind::PhotoUpTransform};

// Resident memory of the process in MiB (VmRSS of /proc/self/status).
double residentMiB() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb / 1024.0;
}

// The deliverable with its accounting on, its device paths under a temporary folder.
struct Library {
  Library() {
    char root[] = "/tmp/qv_soak_XXXXXX";
    if (mkdtemp(root) == nullptr) return;
    setenv("HOST_DEVICE_ROOT", root, 1);
    for (const char* d : {"/data", "/data/data", "/data/data/com.tavon.camera"})
      mkdir((std::string(root) + d).c_str(), 0755);
    const char* other = getenv("QV_SOAK_LIBRARY");
    const std::string path =
        other ? other : std::string(QV_BENCH_LIB_DIR) + "/libQuorvelHDRTransformCamera.so";
    lib = std::make_unique<qvhost::HostLibrary>(path);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr || !lib->loaded()) return;
    auto* init = reinterpret_cast<void (*)(int)>(
        dlsym(handle, "_ZN7hr_ixen15AlgorithmMemory12memTraceInitEi"));
    total = reinterpret_cast<size_t (*)()>(
        dlsym(handle, "_ZN7hr_ixen15AlgorithmMemory15getTotalMemSizeEv"));
    dlclose(handle);  // the HostLibrary keeps it loaded
    if (init) init(256);
    lib->setLogLevel(0);
    std::string message;
    qvdemo::writeAitmCurveFiles(&message);
  }
  std::unique_ptr<qvhost::HostLibrary> lib;
  size_t (*total)() = nullptr;
};

void report(const char* when, int sent, size_t accounted) {
  printf("soak: %s (%d requests): resident %.1f MiB, accounted %zu bytes\n", when, sent,
         residentMiB(), accounted);
  fflush(stdout);
}

void Soak(benchmark::State& state) {
  static Library library;
  if (!library.lib || !library.lib->loaded() || !library.total) {
    state.SkipWithError("the camera deliverable or its accounting cannot be loaded");
    return;
  }
  const qvdemo::Inputs inputs = qvdemo::inputsOf(qvdemo::Scene(kWidth, kHeight).hlgP010());
  qvdemo::Engine engine(*library.lib, qvdemo::setupOf(RequestKind::PhotoCvtm));
  int sent = 0, failed = 0;
  double warmRss = 0;
  size_t warmAccounted = 0;
  for (auto _ : state) {
    const qvdemo::Result r =
        qvdemo::sendRequest(engine, kKinds[sent % (sizeof kKinds / sizeof kKinds[0])], inputs);
    failed += r.status != 0 ? 1 : 0;
    platform::logClear();  // the log capture of the platform would grow with every request
    if (++sent == kWarmUp) {
      warmRss = residentMiB();
      warmAccounted = library.total();
      report("after the warm-up", sent, warmAccounted);
    } else if (sent % 250 == 0 && sent < kRequests) {
      report("running", sent, library.total());
    }
  }
  report("at the end", sent, library.total());
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6 * sent, benchmark::Counter::kIsRate);
  state.counters["RSS growth MiB"] = residentMiB() - warmRss;
  state.counters["accounted growth"] = double(library.total()) - double(warmAccounted);
  state.counters["refused"] = failed;
}

}  // namespace

BENCHMARK(Soak)
    ->Name("Soak photo requests 4000x3000/one engine")
    ->Iterations(kRequests)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) { return qvbench::runWithSummary(argc, argv, "Soak"); }
