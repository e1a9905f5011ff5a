// Single-thread throughput of the CPU resize kernels from 4000 x 3000 to 1000 x 750 and back,
// counted in megapixels of destination per second ("MP/s"), with cv::resize (bilinear) on
// the same images beside them when OpenCV is available. Benchmarks are named
// "<pixel type> <sizes>/<kernel>", cv::resize as "<pixel type> <sizes>/ref:cv::resize", so the
// summary puts the reference beside each kernel.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "cpukernels/BilinearResize.h"
#include "cpukernels/CpuNumeric.h"

#if defined(QV_BENCH_WITH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Geometry {
  const char* name;
  int sw, sh, dw, dh;
};

const Geometry kGeometries[] = {{"4000x3000->1000x750", 4000, 3000, 1000, 750},
                                {"1000x750->4000x3000", 1000, 750, 4000, 3000}};

void fill(std::vector<float>& v) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  for (float& x : v) x = d(gen);
}

void fill(std::vector<half>& v) {
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  for (half& x : v) x = half(d(gen));
}

void fill(std::vector<uint16_t>& v) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> d(0, 65535);
  for (uint16_t& x : v) x = static_cast<uint16_t>(d(gen));
}

void reportRate(benchmark::State& state, const Geometry& g) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(g.dw) * g.dh / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// One kernel operation over the whole image, C elements a pixel, packed rows, half-pixel
// mapping.
template <class Kernel, class In, class Out>
void kernelBench(benchmark::State& state, Geometry g, int C, int (Kernel::*op)(void*, void*)) {
  std::vector<In> src(static_cast<size_t>(g.sw) * g.sh * C);
  std::vector<Out> dst(static_cast<size_t>(g.dw) * g.dh * C);
  fill(src);
  BilinearResizeParams p{};
  p.srcWidth = g.sw;
  p.srcHeight = g.sh;
  p.srcStride = g.sw * C;
  p.dstWidth = g.dw;
  p.dstHeight = g.dh;
  p.dstStride = g.dw * C;
  p.channels = C;
  FeatureIO io{src.data(), dst.data()};
  Kernel kernel;
  for (auto _ : state) {
    const int status = (kernel.*op)(&io, &p);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  reportRate(state, g);
}

std::string workName(const std::string& pixels, const Geometry& g) { return pixels + " " + g.name; }

template <class Kernel, class In, class Out>
void addKernel(const std::string& pixels, const std::string& kernel, int C,
               int (Kernel::*op)(void*, void*)) {
  for (const Geometry& g : kGeometries) {
    benchmark::RegisterBenchmark(
        (workName(pixels, g) + "/" + kernel).c_str(),
        [=](benchmark::State& state) { kernelBench<Kernel, In, Out>(state, g, C, op); })
        ->Unit(benchmark::kMillisecond);
  }
}

#if defined(QV_BENCH_WITH_OPENCV)
void addOpenCv(const std::string& pixels, int type) {
  for (const Geometry& g : kGeometries) {
    const std::string name = workName(pixels, g) + "/ref:cv::resize";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      cv::setNumThreads(0);  // single thread, like the kernels
      cv::Mat unit(g.sh, g.sw, CV_MAKETYPE(CV_32F, CV_MAT_CN(type)));
      cv::randu(unit, 0.0, 1.0);
      cv::Mat src;
      unit.convertTo(src, type, CV_MAT_DEPTH(type) == CV_16U ? 65535.0 : 1.0);
      cv::Mat dst;
      try {
        cv::resize(src, dst, cv::Size(g.dw, g.dh), 0, 0, cv::INTER_LINEAR);
      } catch (const cv::Exception& e) {
        state.SkipWithError(("cv::resize refuses this type: " + std::string(e.what())).c_str());
        return;
      }
      for (auto _ : state) {
        cv::resize(src, dst, cv::Size(g.dw, g.dh), 0, 0, cv::INTER_LINEAR);
        benchmark::ClobberMemory();
      }
      reportRate(state, g);
    })->Unit(benchmark::kMillisecond);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Float RGB, the engine's kernel.
  addKernel<BilinearResizeRgbFP32, float, float>("RgbFP32", "BilinearResizeRgbFP32", 3,
                                                 &BilinearResizeRgbFP32::process);
  // Float RGBA: as one vector, its table-driven 16-pixel variant, and the fused vector form.
  addKernel<BilinearResizeRgbaFP32X4, float, float>("RgbaFP32", "BilinearResizeRgbaFP32X4", 4,
                                                    &BilinearResizeRgbaFP32X4::process);
  addKernel<BilinearResizeRgbaFP32X4, float, float>(
      "RgbaFP32", "BilinearResizeRgbaFP32X4::processAlignFalseV1", 4,
      &BilinearResizeRgbaFP32X4::processAlignFalseV1);
  addKernel<BilinearResizeRgbaFP32, float, float>("RgbaFP32", "BilinearResizeRgbaFP32::processNeon",
                                                  4, &BilinearResizeRgbaFP32::processNeon);
  // Half float: the four-channel kernel, its table-driven vector variant, and the
  // channel-vector kernel at eight channels.
  addKernel<BilinearResizeRgbaFP16, half, half>("RgbaFP16", "BilinearResizeRgbaFP16", 4,
                                                &BilinearResizeRgbaFP16::process);
  addKernel<BilinearResizeRgbaFP16, half, half>("RgbaFP16", "BilinearResizeRgbaFP16::processV1", 4,
                                                &BilinearResizeRgbaFP16::processV1);
  addKernel<BilinearResizeFP16, half, half>("FP16x8", "BilinearResizeFP16", 8,
                                            &BilinearResizeFP16::process);
  // 16-bit.
  addKernel<BilinearResizeRgbU16, uint16_t, uint16_t>("RgbU16", "BilinearResizeRgbU16", 3,
                                                      &BilinearResizeRgbU16::process);
#if defined(QV_BENCH_WITH_OPENCV)
  // cv::resize has no half-float path, so the half kernels run without a counterpart.
  addOpenCv("RgbFP32", CV_32FC3);
  addOpenCv("RgbaFP32", CV_32FC4);
  addOpenCv("RgbU16", CV_16UC3);
#endif
  return qvbench::runWithSummary(argc, argv, "CPU resize kernels (one thread)");
}
