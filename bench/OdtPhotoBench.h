// The 12 MP (4000 x 3000) photo picture shared by the down-transform benchmarks, their "MP/s"
// counter, and the CPU reference formulas of HLG P010 to SDR NV21 (with or without the RGB 888
// gain mask) on one thread, which each of them runs beside its OpenCL work as "ref:cpu".
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OdtReference.h"

namespace odtbench {

using namespace odtref;

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr double kPixels = static_cast<double>(kW) * kH;

struct Inputs {
  P010 p010 = randomP010(kW, kH, 42, 64, 940);
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  std::vector<float> ccm = {1.6605f,  -0.5876f, -0.0728f, -0.1246f, 1.1329f,
                            -0.0083f, -0.0182f, -0.1006f, 1.1187f};
};

inline const Inputs& inputs() {
  static const Inputs in;
  return in;
}

inline void setRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The kernel's formulas on the CPU, one thread, over the picture of inputs().
inline void BM_Cpu_P010HlgToSdrNv21(benchmark::State& state, bool withMask) {
  const Inputs& in = inputs();
  std::vector<uint8_t> nv21(static_cast<size_t>(kW) * kH * 3 / 2);
  std::vector<uint8_t> mask(withMask ? static_cast<size_t>(kW / 2) * 3 * (kH / 2) : 0);
  for (auto _ : state) {
    for (int j = 0; j < kH / 2; ++j) {
      for (int i = 0; i < kW / 2; ++i) {
        Rgb hdr[4], sdr[4];
        for (int k = 0; k < 4; ++k) {
          hdr[k] = in.p010.rgb(2 * i + (k & 1), 2 * j + (k >> 1));
          sdr[k] = lut1023(in.curve, hdr[k]);
          nv21[static_cast<size_t>(2 * j + (k >> 1)) * kW + 2 * i + (k & 1)] =
              code8Round(lumaY8(sdr[k]));
        }
        Rgb m = mean4(sdr[0], sdr[1], sdr[2], sdr[3]);
        size_t c = static_cast<size_t>(kH + j) * kW + 2 * i;
        nv21[c] = code8Round(chromaV8(m));
        nv21[c + 1] = code8Round(chromaU8(m));
        if (withMask) {
          Rgb g =
              gainMask(ccmApply(hlgToLinear(mean4(hdr[0], hdr[1], hdr[2], hdr[3])), in.ccm.data()),
                       srgbToLinear(m), 1.6094379f, 4.9261084f);
          for (int ch = 0; ch < 3; ++ch) {
            mask[(static_cast<size_t>(j) * (kW / 2) + i) * 3 + ch] =
                static_cast<uint8_t>(255.0f * clampF(g[ch], 0.0f, 1.0f));
          }
        }
      }
    }
    benchmark::DoNotOptimize(nv21.data());
    benchmark::DoNotOptimize(mask.data());
  }
  setRate(state);
}

}  // namespace odtbench
