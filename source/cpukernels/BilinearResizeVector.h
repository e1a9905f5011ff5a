// Vector pixel blends of the resize kernels (NEON; SIMDe on the host build). Each performs
// exactly the operations of its scalar form in the same order, so results are bit-identical
// to it; F2 exists only in vector form.
#pragma once

#include <stdint.h>

#include "cpukernels/BilinearResizeCore.h"
#include "cpukernels/NeonCompat.h"

namespace cpukernels {
namespace resize {

// `C` halves a pixel, F1: eight channels at a time on two 4-float vectors, the remaining
// channels one at a time.
struct HalfPixelsF1 {
  static void run(const half* p00, const half* p01, const half* p10, const half* p11, half* out,
                  int C, const Weights& w) {
    using namespace cpukernels::neon;
    int c = 0;
    if (C >= 8) {
      const float32x4_t gx = vdupq_n_f32(w.gx);
      for (; c + 8 <= C; c += 8) {
        for (int h = 0; h < 8; h += 4) {
          const float32x4_t a0 = loadHalf4(p00 + c + h);
          const float32x4_t a1 = loadHalf4(p01 + c + h);
          const float32x4_t b0 = loadHalf4(p10 + c + h);
          const float32x4_t b1 = loadHalf4(p11 + c + h);
          const float32x4_t t = vfmaq_f32(vmulq_n_f32(a1, w.fx), a0, gx);
          const float32x4_t b = vfmaq_f32(vmulq_n_f32(b1, w.fx), b0, gx);
          storeHalf4(out + c + h, vaddq_f32(vmulq_n_f32(t, w.gy), vmulq_n_f32(b, w.fy)));
        }
      }
    }
    if (c < C) {
      ScalarPixels<half, StoreHalf, Form::F1>::run(p00 + c, p01 + c, p10 + c, p11 + c, out + c,
                                                   C - c, w);
    }
  }
};

// Sixteen u16 channels, F1, divided by 65535: four lanes at a time.
struct Raw16UnitPixels {
  static void run(const uint16_t* p00, const uint16_t* p01, const uint16_t* p10,
                  const uint16_t* p11, float* out, int, const Weights& w) {
    using namespace cpukernels::neon;
    const float32x4_t gx = vdupq_n_f32(w.gx);
    const float32x4_t full = vdupq_n_f32(65535.0f);
    for (int c = 0; c < 16; c += 4) {
      const float32x4_t a0 = u16ToFloat4(vld1_u16(p00 + c));
      const float32x4_t a1 = u16ToFloat4(vld1_u16(p01 + c));
      const float32x4_t b0 = u16ToFloat4(vld1_u16(p10 + c));
      const float32x4_t b1 = u16ToFloat4(vld1_u16(p11 + c));
      const float32x4_t t = vfmaq_f32(vmulq_n_f32(a1, w.fx), a0, gx);
      const float32x4_t b = vfmaq_f32(vmulq_n_f32(b1, w.fx), b0, gx);
      const float32x4_t v = vaddq_f32(vmulq_n_f32(t, w.gy), vmulq_n_f32(b, w.fy));
      vst1q_f32(out + c, div(v, full));
    }
  }
};

// F3 on one 4-lane float vector: t = P00 gx + P01 fx, b likewise, out = t gy + b fy.
inline float32x4_t blendF3(float32x4_t p00, float32x4_t p01, float32x4_t p10, float32x4_t p11,
                           const Weights& w) {
  const float32x4_t t = vaddq_f32(vmulq_n_f32(p00, w.gx), vmulq_n_f32(p01, w.fx));
  const float32x4_t b = vaddq_f32(vmulq_n_f32(p10, w.gx), vmulq_n_f32(p11, w.fx));
  return vaddq_f32(vmulq_n_f32(t, w.gy), vmulq_n_f32(b, w.fy));
}

// A 4-float pixel, F3.
struct RgbaF3Pixels {
  static void run(const float* p00, const float* p01, const float* p10, const float* p11,
                  float* out, int, const Weights& w) {
    vst1q_f32(out, blendF3(vld1q_f32(p00), vld1q_f32(p01), vld1q_f32(p10), vld1q_f32(p11), w));
  }
};

// A 4-half pixel widened to floats, F3, narrowed back to halves.
struct RgbaHalfF3Pixels {
  static void run(const half* p00, const half* p01, const half* p10, const half* p11, half* out,
                  int, const Weights& w) {
    using namespace cpukernels::neon;
    storeHalf4(out, blendF3(loadHalf4(p00), loadHalf4(p01), loadHalf4(p10), loadHalf4(p11), w));
  }
};

// A 4-float pixel, F2: t = fma(fx, P01, P00 gx), b likewise, out = fma(fy, b, t gy).
struct RgbaF2Pixels {
  static void run(const float* p00, const float* p01, const float* p10, const float* p11,
                  float* out, int, const Weights& w) {
    const float32x4_t fx = vdupq_n_f32(w.fx);
    const float32x4_t t = vfmaq_f32(vmulq_n_f32(vld1q_f32(p00), w.gx), vld1q_f32(p01), fx);
    const float32x4_t b = vfmaq_f32(vmulq_n_f32(vld1q_f32(p10), w.gx), vld1q_f32(p11), fx);
    vst1q_f32(out, vfmaq_f32(vmulq_n_f32(t, w.gy), b, vdupq_n_f32(w.fy)));
  }
};

}  // namespace resize
}  // namespace cpukernels
