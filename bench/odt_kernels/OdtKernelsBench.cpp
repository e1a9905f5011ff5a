// Throughput of the main photo kernels of the program "transform" on this machine's OpenCL
// device at 12 MP (4000 x 3000), in megapixels per second ("MP/s"), with the single-thread
// speed of the CPU reference formulas beside each ("<work>/opencl" and "<work>/ref:cpu").
// Global sizes are rounded up to the 32x32 work-groups (the kernels test their bounds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "OdtClFixture.h"
#include "OdtPhotoBench.h"

using namespace odtcl;
using namespace odtbench;

namespace {

// Rounds a size up to the next multiple of 32 so the global size divides evenly into 32-wide
// work-groups; for example 2000 becomes (2000 + 31) / 32 * 32 = 2016 and 1500 becomes 1504.
size_t roundUp32(int v) { return (static_cast<size_t>(v) + 31) / 32 * 32; }

// Runs one launch per iteration after a warm-up launch (which compiles the kernel).
template <typename... Args>
void runKernel(benchmark::State& state, const char* name, const Args&... args) {
  Env& env = Env::get();
  cl_kernel k = env.kernel(name);
  // The grid spans half the image in each direction, 2016 x 1504 work-items for 4000 x 3000, and
  // the extra work-items fall outside the bounds the kernels test.
  const std::array<size_t, 2> global = {roundUp32(kW / 2), roundUp32(kH / 2)};
  // Only this first launch's result is checked: a failure skips the benchmark so no timings of a
  // failed kernel are reported, while the results of the timed launches below are ignored.
  if (env.run(k, global, kLocal32, args...) != CL_SUCCESS) {
    state.SkipWithError("launch failed");
    return;
  }
  for (auto _ : state) {
    env.run(k, global, kLocal32, args...);
  }
  setRate(state);
}

void BM_Gpu_P010HlgToSdrNv21(benchmark::State& state) {
  Env& env = Env::get();
  const Inputs& in = inputs();
  // The image is kH * 3 / 2 rows: a full-height luma plane followed by half-height interleaved
  // chroma, the layout the CPU reference also writes, with chroma starting at row kH.
  Mem src = env.imageU16(kW, kH * 3 / 2, in.p010.data.data());
  Mem dst = env.imageU8(kW, kH * 3 / 2);
  Mem lut = env.buffer(in.curve);
  // Arguments are passed by position, so their order must match the kernel's parameter list
  // exactly.
  runKernel(state, "odt_hdr_p010_to_sdr_nv21", dst, kH, src, kH, lut, kW, kH);
}

void BM_Gpu_P010HlgToSdrNv21GainMask(benchmark::State& state) {
  Env& env = Env::get();
  const Inputs& in = inputs();
  Mem src = env.imageU16(kW, kH * 3 / 2, in.p010.data.data());
  Mem dst = env.imageU8(kW, kH * 3 / 2);
  // Three bytes per 2x2 pixel block: 2000 * 3 = 6000 bytes per row times 1500 rows; the same 6000
  // is passed to the kernel as the row pitch.
  Mem gain = env.buffer(static_cast<size_t>(kW / 2) * 3 * (kH / 2));
  Mem lut = env.buffer(in.curve);
  Mem ccm = env.buffer(in.ccm);
  runKernel(state, "odt_hdr_p010_to_sdr_nv21_cal_gainmap", gain, (kW / 2) * 3, dst, kH, src, kH,
            lut, ccm, kW, kH, 1.6094379f, 4.9261084f);
}

void BM_Gpu_P010ToRgbaHalf(benchmark::State& state) {
  Env& env = Env::get();
  Mem src = env.imageU16(kW, kH * 3 / 2, inputs().p010.data.data());
  Mem dst = env.imageRgbaHalf(kW, kH);
  runKernel(state, "odt_p010_to_rgbaf16", dst, src, kH, kW, kH);
}

void BM_Gpu_RgbaHalfToP010(benchmark::State& state) {
  Env& env = Env::get();
  // Every channel of every pixel is 0.5 in half precision, so the timing does not depend on real
  // image content.
  std::vector<uint16_t> half(static_cast<size_t>(kW) * kH * 4, toHalf(0.5f));
  Mem src = env.imageRgbaHalf(kW, kH, half.data());
  Mem dst = env.imageU16(kW, kH * 3 / 2);
  runKernel(state, "odt_rgbaf16_to_p010", dst, kH, src, kW, kH);
}

void BM_Cpu_P010ToRgbaHalf(benchmark::State& state) {
  const Inputs& in = inputs();
  std::vector<uint16_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        Rgb c = in.p010.rgb(x, y);
        // Four halves per pixel in row-major order, with alpha fixed at 1.
        uint16_t* p = &out[(static_cast<size_t>(y) * kW + x) * 4];
        p[0] = toHalf(c.r);
        p[1] = toHalf(c.g);
        p[2] = toHalf(c.b);
        p[3] = toHalf(1.0f);
      }
    }
    // Keeps the compiler from discarding the conversion loop as dead work.
    benchmark::DoNotOptimize(out.data());
  }
  setRate(state);
}

void BM_Cpu_RgbaHalfToP010(benchmark::State& state) {
  std::vector<uint16_t> half(static_cast<size_t>(kW) * kH * 4, toHalf(0.5f));
  std::vector<uint16_t> out(static_cast<size_t>(kW) * kH * 3 / 2);
  for (auto _ : state) {
    for (int j = 0; j < kH / 2; ++j) {
      for (int i = 0; i < kW / 2; ++i) {
        Rgb c[4];
        // k walks the 2x2 block: k >> 1 picks the row and k & 1 the column, so k = 0, 1, 2, 3 are
        // top-left, top-right, bottom-left and bottom-right; each pixel gets its own luma code.
        for (int k = 0; k < 4; ++k) {
          const uint16_t* p =
              &half[(static_cast<size_t>(2 * j + (k >> 1)) * kW + 2 * i + (k & 1)) * 4];
          c[k] = {fromHalf(p[0]), fromHalf(p[1]), fromHalf(p[2])};
          out[static_cast<size_t>(2 * j + (k >> 1)) * kW + 2 * i + (k & 1)] =
              code10Trunc(lumaY10(c[k]));
        }
        Rgb m = mean4(c[0], c[1], c[2], c[3]);
        // Chroma row j is stored at row kH + j, with U at even column 2i and V right after it, one
        // pair per 2x2 block computed from the block's mean colour.
        size_t ci = static_cast<size_t>(kH + j) * kW + 2 * i;
        out[ci] = code10Trunc(chromaU10(m));
        out[ci + 1] = code10Trunc(chromaV10(m));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  setRate(state);
}

}  // namespace

int main(int argc, char** argv) {
  // The CPU side is a std::function because two entries wrap BM_Cpu_P010HlgToSdrNv21 in lambdas
  // that bind its bool, while the device side is always a plain function.
  struct Work {
    const char* name;
    void (*opencl)(benchmark::State&);
    std::function<void(benchmark::State&)> cpu;
  };
  const Work works[] = {
      {"P010 HLG to SDR NV21 4000x3000", BM_Gpu_P010HlgToSdrNv21,
       [](benchmark::State& s) { BM_Cpu_P010HlgToSdrNv21(s, false); }},
      {"P010 HLG to SDR NV21 with gain mask 4000x3000", BM_Gpu_P010HlgToSdrNv21GainMask,
       [](benchmark::State& s) { BM_Cpu_P010HlgToSdrNv21(s, true); }},
      {"P010 to RGBA half 4000x3000", BM_Gpu_P010ToRgbaHalf, BM_Cpu_P010ToRgbaHalf},
      {"RGBA half to P010 4000x3000", BM_Gpu_RgbaHalfToP010, BM_Cpu_RgbaHalfToP010},
  };
  for (const Work& w : works) {
    // Device benchmarks are timed in wall-clock time, since work done on the device does not show
    // in the calling thread's CPU time; the CPU references keep the default CPU time.
    benchmark::RegisterBenchmark((std::string(w.name) + "/opencl").c_str(), w.opencl)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(w.name) + "/ref:cpu").c_str(), w.cpu)
        ->Unit(benchmark::kMillisecond);
  }
  return qvbench::runWithSummary(
      argc, argv, "OpenCL program \"transform\" (device) and CPU formulas (one thread)");
}
