// A plain, literal reference of the bilinear resize rules, written from their formulas one
// destination element at a time. It shares no code with the kernels; this file must be
// compiled with floating-point contraction off so every operation rounds as written.
#pragma once

#include <stdint.h>

#include <cmath>

#include "KernelTestUtil.h"

namespace ref {

// The enumerator meanings come only from the helpers below: scaleOf reads ScaleRule, neighboursOf
// reads NeighbourRule, blendOf reads FormRule, and store plus resize read OutRule.
enum ScaleRule { S1, S2 };
enum NeighbourRule { N1, N2, N3 };
enum FormRule { F1, F2, F3 };
enum OutRule { OutFloat, OutHalf, OutTruncU8, OutTruncU16, OutRoundU8, OutUnit };

// Holds one choice per stage, and resize applies them in order: scale, then coordinate and
// neighbours, then blend, then output conversion.
struct Rules {
  ScaleRule scale;
  NeighbourRule neighbour;
  FormRule form;
  OutRule out;
};

// Every source element is widened to float before blending; a half goes through its raw bits.
inline float value(float v) { return v; }
inline float value(half v) { return kt::nativeHalfToFloat(v.bits); }
inline float value(uint8_t v) { return static_cast<float>(v); }
inline float value(uint16_t v) { return static_cast<float>(v); }

inline void store(float v, OutRule, float* out) { *out = v; }
inline void store(float v, OutRule, half* out) { *out = half::fromBits(kt::nativeFloatToHalf(v)); }
inline void store(float v, OutRule rule, uint8_t* out) {
  *out = rule == OutRoundU8 ? static_cast<uint8_t>(static_cast<int>(std::round(v)))
                            : static_cast<uint8_t>(static_cast<int>(v));
}
// Always truncates, whatever the rule.
inline void store(float v, OutRule, uint16_t* out) {
  *out = static_cast<uint16_t>(static_cast<int>(v));
}

// Scale of one axis. An aligned S2 destination of one pixel uses scale 0 (source index 0).
inline float scaleOf(ScaleRule rule, int in, int out, bool align) {
  // S1 ignores align: in 4, out 2 gives 2.0.
  if (rule == S1) return static_cast<float>(in) / static_cast<float>(out);
  const int a = align ? 1 : 0;
  // Only an aligned one-pixel output reaches this, and it would otherwise divide by zero.
  if (out - a == 0) return 0.0f;
  // Aligned S2 maps the end pixels onto each other: in 5, out 3 gives 4 / 2 = 2.0; unaligned S2
  // equals S1.
  return static_cast<float>(in - a) / static_cast<float>(out - a);
}

// Aligned coordinates are scale times d; otherwise pixel centres map as (d + 0.5) * scale - 0.5 in
// one rounding, clamped at 0: scale 0.5, d 0 gives -0.25, then 0.
inline float coordOf(float scale, int d, bool align) {
  if (align) return scale * static_cast<float>(d);
  float s = std::fma(scale, static_cast<float>(d) + 0.5f, -0.5f);
  if (s < 0.0f) s = 0.0f;
  return s;
}

inline void neighboursOf(NeighbourRule rule, float s, int n, int* i0, int* i1, float* f) {
  // Truncates and steps right unless at the last index: s 2.75, n 3 gives i0 2, i1 2, f 0.75.
  if (rule == N1) {
    *i0 = static_cast<int>(s);
    *i1 = *i0 < n - 1 ? *i0 + 1 : *i0;
    *f = s - static_cast<float>(*i0);
    return;
  }
  // N3 clamps s into [0, n-1] before flooring: s 3.4, n 3 becomes 2, so i0 = i1 = 2 and f = 0.
  if (rule == N3) {
    if (s < 0.0f) s = 0.0f;
    if (s > static_cast<float>(n - 1)) s = static_cast<float>(n - 1);
  }
  *i0 = static_cast<int>(std::floor(s));
  *i1 = static_cast<int>(std::ceil(s));
  // N2 clamps only i1, leaving i0 and f unclamped: s 2.4, n 3 gives i0 2, i1 2, f 0.4.
  if (rule == N2 && *i1 > n - 1) *i1 = n - 1;
  *f = s - static_cast<float>(*i0);
}

// The three forms weight the same four pixels and differ only in where rounding happens: F1 and F2
// fuse the horizontal step in different product orders, F2 also fuses the vertical step, and F3
// rounds every multiply and add.
inline float blendOf(FormRule form, float p00, float p01, float p10, float p11, float fx,
                     float fy) {
  if (form == F1) {
    const float t = std::fma(1.0f - fx, p00, fx * p01);
    const float b = std::fma(1.0f - fx, p10, fx * p11);
    return (1.0f - fy) * t + fy * b;
  }
  if (form == F2) {
    const float t = std::fma(fx, p01, p00 * (1.0f - fx));
    const float b = std::fma(fx, p11, p10 * (1.0f - fx));
    return std::fma(fy, b, t * (1.0f - fy));
  }
  const float t = p00 * (1.0f - fx) + p01 * fx;
  const float b = p10 * (1.0f - fx) + p11 * fx;
  return t * (1.0f - fy) + b * fy;
}

// The whole destination (dw x dh pixels of C elements), written element by element.
template <class In, class Out>
void resize(const Rules& rules, int C, const In* src, int sw, int sh, int sstride, Out* dst, int dw,
            int dh, int dstride, bool align) {
  // The scales are fixed per axis, the row neighbours are found once per row and the column
  // neighbours once per column; all C channels reuse them.
  const float scaleY = scaleOf(rules.scale, sh, dh, align);
  const float scaleX = scaleOf(rules.scale, sw, dw, align);
  for (int y = 0; y < dh; ++y) {
    int y0, y1;
    float fy;
    neighboursOf(rules.neighbour, coordOf(scaleY, y, align), sh, &y0, &y1, &fy);
    for (int x = 0; x < dw; ++x) {
      int x0, x1;
      float fx;
      neighboursOf(rules.neighbour, coordOf(scaleX, x, align), sw, &x0, &x1, &fx);
      for (int c = 0; c < C; ++c) {
        // Strides count elements, not bytes, and channels are interleaved, so pixel x of row y
        // starts at y * stride + x * C.
        const float p00 = value(src[y0 * sstride + x0 * C + c]);
        const float p01 = value(src[y0 * sstride + x1 * C + c]);
        const float p10 = value(src[y1 * sstride + x0 * C + c]);
        const float p11 = value(src[y1 * sstride + x1 * C + c]);
        float v = blendOf(rules.form, p00, p01, p10, p11, fx, fy);
        // OutUnit maps a 0..65535 range onto 0..1 before the value is stored.
        if (rules.out == OutUnit) v = v / 65535.0f;
        store(v, rules.out, &dst[y * dstride + x * C + c]);
      }
    }
  }
}

}  // namespace ref
