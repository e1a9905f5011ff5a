// Throughput of the guided filters, in megapixels of the filtered plane per second ("MP/s"): the
// CPU filter on one thread (the self-guided one-channel form, k 25, eps 0.01, and the
// three-channel coefficient form, k 3, eps 1e-8, as the tone mapping calls them) and the OpenCL
// steps on this machine's device, with OpenCV's guided filter (contrib image-processing module,
// one thread) on the same input, radius and eps when it is installed.
//
// The filter object's buffers are set up once outside the timed loop, as one request would; the
// inputs the filters overwrite are restored with the timer paused.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchSummary.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/cpu/FastGuidedFilterNeon.h"
#include "modules/odt/ocl/GuidefilterProcessOpencl.h"

#if defined(QV_BENCH_WITH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>
#endif

namespace {

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using Filter = imgproc::FastGuidedFilterNeonO1Reflect101<float, 1, 1, 1, 1>;

struct Geometry {
  const char* name;
  int w, h;
};
const Geometry kGeometries[] = {{"4000x3000", 4000, 3000}, {"1000x750", 1000, 750}};

// The two forms the tone mapping runs.
struct Form {
  int channels, k;
  float eps;
};
const Form kForms[] = {{1, 25, 0.01f}, {3, 3, 1e-8f}};

std::string workName(const Form& f, const Geometry& g) {
  return "GuidedFilter c" + std::to_string(f.channels) + " " + g.name;
}

std::vector<float> randomPlane(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(gen);
  return v;
}

void reportRate(benchmark::State& state, const Geometry& g) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(g.w) * g.h / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void cpuBench(benchmark::State& state, Form f, Geometry g) {
  const size_t n = static_cast<size_t>(g.w) * g.h * f.channels;
  const std::vector<float> guide = randomPlane(n, 1);
  const std::vector<float> src = randomPlane(n, 2);
  std::vector<float> a = guide, b = src;
  Filter filter;
  if (filter.initBuffers(g.w, g.h, g.w, g.h, f.k, f.channels) != 0) {
    state.SkipWithError("initBuffers refused the size");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(a.data(), guide.data(), n * sizeof(float));
    if (f.channels == 3) memcpy(b.data(), src.data(), n * sizeof(float));
    state.ResumeTiming();
    // One channel: self-guided on a; three: a and b receive the coefficients.
    const int r = f.channels == 1 ? filter.filter(a.data(), a.data(), a.data(), f.k, f.eps, 1.0f,
                                                  g.w, g.h, false, 0, 0, 0)
                                  : filter.filter(a.data(), b.data(), b.data(), f.k, f.eps, 1.0f,
                                                  g.w, g.h, false, 0, 0, 0);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  reportRate(state, g);
}

// The OpenCL engine with the program "transform", set up once; false when it cannot be.
bool gpuReady() {
  static const bool ready = [] {
    std::string root;
    try {
      return qvbench::startTransformEngine("/tmp/guided_bench_", &root);
    } catch (...) {
      return false;
    }
  }();
  return ready;
}

// A packed float plane of n values in a shared buffer, in rows of 16,384 floats (graphic buffers
// take rows of at most 65,536 bytes).
CLBuffer sharedPlane(size_t n) {
  const size_t rows = (n + 16383) / 16384;
  return CLBuffer(CLBuffer::CLMEM_GPU_BUF, 16384, rows, framework::ocl::CLMEM_F32C1,
                  framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE |
                      framework::ocl::CLMEM_USAGE_SHARED);
}

void gpuBench(benchmark::State& state, Form f, Geometry g) {
  if (!gpuReady()) {
    state.SkipWithError("no OpenCL engine with the program \"transform\"");
    return;
  }
  const size_t n = static_cast<size_t>(g.w) * g.h * f.channels;
  const std::vector<float> guideData = randomPlane(n, 1);
  const std::vector<float> srcData = randomPlane(n, 2);
  CLBuffer guide = sharedPlane(n);
  CLBuffer src = sharedPlane(n);
  CLBuffer dst = sharedPlane(n);
  if (guide.hostPtr() == nullptr || src.hostPtr() == nullptr || dst.hostPtr() == nullptr) {
    state.SkipWithError("shared buffers could not be made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(guide.hostPtr(), guideData.data(), n * sizeof(float));
    memcpy(src.hostPtr(), srcData.data(), n * sizeof(float));
    state.ResumeTiming();
    const int r =
        f.channels == 1
            ? GuidefilterProcessOpenclStep1(guide, guide, dst, f.k, f.eps, g.w, g.h, 1)
            : GuidefilterProcessOpenclStep2(guide, src, src, f.k, f.eps, g.w, g.h, f.channels);
    if (r != 0) {
      state.SkipWithError("the step failed");
      return;
    }
  }
  reportRate(state, g);
}

#if defined(QV_BENCH_WITH_OPENCV)
void opencvBench(benchmark::State& state, Form f, Geometry g) {
  cv::setNumThreads(1);
  const int type = CV_MAKETYPE(CV_32F, f.channels);
  const size_t n = static_cast<size_t>(g.w) * g.h * f.channels;
  std::vector<float> guideData = randomPlane(n, 1);
  std::vector<float> srcData = randomPlane(n, 2);
  const cv::Mat guide(g.h, g.w, type, guideData.data());
  const cv::Mat src(g.h, g.w, type, srcData.data());
  cv::Mat dst;
  const cv::Mat& in = f.channels == 1 ? guide : src;
  for (auto _ : state) {
    cv::ximgproc::guidedFilter(guide, in, dst, f.k / 2, f.eps);
    benchmark::ClobberMemory();
  }
  reportRate(state, g);
}
#endif

template <class Fn>
void add(const std::string& name, Fn fn) {
  for (const Form& f : kForms)
    for (const Geometry& g : kGeometries)
      benchmark::RegisterBenchmark((workName(f, g) + "/" + name).c_str(),
                                   [=](benchmark::State& state) { fn(state, f, g); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  add("neon", cpuBench);
  add("opencl", gpuBench);
#if defined(QV_BENCH_WITH_OPENCV)
  add("ref:opencv", opencvBench);
#endif
  return qvbench::runWithSummary(argc, argv, "Guided filters");
}
