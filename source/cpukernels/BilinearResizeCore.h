// The generic bilinear resize engine behind every resize class: coordinate mapping,
// neighbour rules, blend forms and element conversions as small policies, one row/column
// walk, and the per-call index and weight tables of the table-driven variants.
// Internal to the kernels; compiled with floating-point contraction off so every product
// and sum rounds exactly as written.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <vector>

#include "cpukernels/CpuNumeric.h"
#include "cpukernels/Feature.h"

namespace cpukernels {
namespace resize {

enum class Scale { S1, S2 };
enum class Neighbour { N1, N2, N3 };
enum class Form { F1, F3 };

// S1: source size / destination size.
inline float scaleS1(int in, int out) { return static_cast<float>(in) / static_cast<float>(out); }

// S2: (in - a) / (out - a), a being 1 for aligned corners. An aligned destination of one
// pixel would divide by zero (an infinite or NaN scale and an undefined index): it gets
// scale 0 instead, which maps it onto source index 0.
inline float scaleS2(int in, int out, int a) {
  const int den = out - a;
  if (den < 1) return 0.0f;
  return static_cast<float>(in - a) / static_cast<float>(den);
}

// Source coordinate of destination index d.
inline float sourceCoord(float scale, int d, bool align) {
  if (align) return scale * static_cast<float>(d);
  const float s = std::fma(scale, static_cast<float>(d) + 0.5f, -0.5f);
  return s < 0.0f ? 0.0f : s;
}

// The two source indices of one destination index and the weight of the second.
struct Tap {
  ptrdiff_t i0;
  ptrdiff_t i1;
  float f;
};

template <Neighbour N>
inline Tap makeTap(float s, int n) {
  Tap t;
  if constexpr (N == Neighbour::N1) {
    const int i0 = static_cast<int>(s);
    t.i0 = i0;
    t.i1 = i0 < n - 1 ? i0 + 1 : i0;
    t.f = s - static_cast<float>(i0);
  } else if constexpr (N == Neighbour::N2) {
    const float lo = std::floor(s);
    int i1 = static_cast<int>(std::ceil(s));
    if (i1 > n - 1) i1 = n - 1;
    if (i1 < 0) i1 = 0;
    t.i0 = static_cast<int>(lo);
    t.i1 = i1;
    t.f = s - lo;
  } else {
    const float last = static_cast<float>(n - 1);
    if (s < 0.0f) s = 0.0f;
    if (s > last) s = last;
    const float lo = std::floor(s);
    t.i0 = static_cast<int>(lo);
    t.i1 = static_cast<int>(std::ceil(s));
    t.f = s - lo;
  }
  return t;
}

// Blend weights of one destination pixel: fx, fy weigh the second column and row, gx, gy
// the first.
struct Weights {
  float fx;
  float gx;
  float fy;
  float gy;
};

template <Form F>
inline float blend(float p00, float p01, float p10, float p11, const Weights& w) {
  if constexpr (F == Form::F1) {
    const float t = std::fma(w.gx, p00, w.fx * p01);
    const float b = std::fma(w.gx, p10, w.fx * p11);
    return w.gy * t + w.fy * b;
  } else {
    const float t = p00 * w.gx + p01 * w.fx;
    const float b = p10 * w.gx + p11 * w.fx;
    return t * w.gy + b * w.fy;
  }
}

// Source elements to float (all exact).
inline float load(float v) { return v; }
inline float load(half v) { return halfBitsToFloat(v.bits); }
inline float load(uint8_t v) { return static_cast<float>(v); }
inline float load(uint16_t v) { return static_cast<float>(v); }

// Output conversions.
struct StoreFloat {
  using T = float;
  static T apply(float v) { return v; }
};
struct StoreHalf {
  using T = half;
  static T apply(float v) { return half(v); }
};
// Truncation toward zero, low bits stored.
struct StoreTruncU8 {
  using T = uint8_t;
  static T apply(float v) { return static_cast<T>(static_cast<uint32_t>(saturateToInt(v))); }
};
struct StoreTruncU16 {
  using T = uint16_t;
  static T apply(float v) { return static_cast<T>(static_cast<uint32_t>(saturateToInt(v))); }
};
// Nearest, halves away from zero, low bits stored.
struct StoreRoundU8 {
  using T = uint8_t;
  static T apply(float v) { return static_cast<T>(static_cast<uint32_t>(saturateRoundToInt(v))); }
};
// 16-bit scale to unit scale: the blend divided by 65535.
struct StoreUnitFloat {
  using T = float;
  static T apply(float v) { return v / 65535.0f; }
};

// One destination pixel of C elements from its four source pixels, one element at a time.
template <class In, class Store, Form F>
struct ScalarPixels {
  static void run(const In* p00, const In* p01, const In* p10, const In* p11,
                  typename Store::T* out, int C, const Weights& w) {
    for (int c = 0; c < C; ++c) {
      out[c] = Store::apply(blend<F>(load(p00[c]), load(p01[c]), load(p10[c]), load(p11[c]), w));
    }
  }
};

// The checks every resize `process` starts with: -1 for a null io, params, src or dst;
// 0 for an empty destination; 1 to go on.
inline int beginCall(void* io, void* params, FeatureIO** fio, BilinearResizeParams** p) {
  *fio = static_cast<FeatureIO*>(io);
  *p = static_cast<BilinearResizeParams*>(params);
  if (*fio == nullptr || *p == nullptr) return -1;
  if ((*fio)->src == nullptr || (*fio)->dst == nullptr) return -1;
  if ((*p)->dstHeight < 1 || (*p)->dstWidth < 1) return 0;
  return 1;
}

// A source the kernel can read (at least one pixel, rows no shorter than their pixels) and
// a destination pitch that holds a row of `dstRowPixels`. Anything else would read or write
// outside the caller's images.
inline bool layoutUsable(const BilinearResizeParams& p, int C, int dstRowPixels) {
  if (p.srcWidth < 1 || p.srcHeight < 1) return false;
  if (static_cast<int64_t>(p.srcStride) < static_cast<int64_t>(p.srcWidth) * C) return false;
  return static_cast<int64_t>(p.dstStride) >= static_cast<int64_t>(dstRowPixels) * C;
}

// The scale of one axis under the class's scale rule.
template <Scale S>
inline float axisScale(int in, int out, int alignValue) {
  if constexpr (S == Scale::S1) {
    return scaleS1(in, out);
  } else {
    return scaleS2(in, out, alignValue);
  }
}

// Writes destination rows [y0, y1) and columns [x0, x1) of the image resized to
// dstWidth x dstHeight, packed from the destination start (row y at (y - y0) * dstStride),
// one pixel at a time with no memory of its own (the row engine's fallback).
template <class In, class Store, Scale S, Neighbour N, class Pixels>
void resizeWindow(const FeatureIO& io, const BilinearResizeParams& p, int C, int y0, int y1, int x0,
                  int x1, int alignValue) {
  const bool align = alignValue != 0;
  const float scaleY = axisScale<S>(p.srcHeight, p.dstHeight, alignValue);
  const float scaleX = axisScale<S>(p.srcWidth, p.dstWidth, alignValue);
  const In* src = static_cast<const In*>(io.src);
  auto* dst = static_cast<typename Store::T*>(io.dst);
  const ptrdiff_t srcStride = p.srcStride;
  const ptrdiff_t dstStride = p.dstStride;
  for (int y = y0; y < y1; ++y) {
    const Tap ty = makeTap<N>(sourceCoord(scaleY, y, align), p.srcHeight);
    const In* top = src + ty.i0 * srcStride;
    const In* bottom = src + ty.i1 * srcStride;
    typename Store::T* out = dst + (y - y0) * dstStride;
    Weights w;
    w.fy = ty.f;
    w.gy = 1.0f - ty.f;
    for (int x = x0; x < x1; ++x) {
      const Tap tx = makeTap<N>(sourceCoord(scaleX, x, align), p.srcWidth);
      w.fx = tx.f;
      w.gx = 1.0f - tx.f;
      Pixels::run(top + tx.i0 * C, top + tx.i1 * C, bottom + tx.i0 * C, bottom + tx.i1 * C,
                  out + static_cast<ptrdiff_t>(x - x0) * C, C, w);
    }
  }
}

// Per-call index and weight tables of one axis: for each destination index, floor(s) and
// ceil(s), then s - floor(s) (weight of the second) and (floor(s) - s) + 1 (of the first).
struct AxisTable {
  std::vector<int> index;
  std::vector<float> weight;

  explicit AxisTable(int size) {
    if (size > 0) {
      index.reserve(2 * static_cast<size_t>(size));
      weight.reserve(2 * static_cast<size_t>(size));
    }
  }
  void add(float s) {
    const float lo = std::floor(s);
    index.push_back(static_cast<int>(lo));
    index.push_back(static_cast<int>(std::ceil(s)));
    weight.push_back(s - lo);
    weight.push_back((lo - s) + 1.0f);
  }
  void addExact(int i) {
    index.push_back(i);
    index.push_back(i);
    weight.push_back(0.0f);
    weight.push_back(1.0f);
  }
};

// Blends the whole destination with table lookups only. Each row is walked in blocks of
// kBlock pixels (a constant trip count the compiler can unroll) and a shorter last block.
template <class In, class Store, class Pixels, int kBlock = 1>
void blendWithTables(const FeatureIO& io, const BilinearResizeParams& p, int C,
                     const AxisTable& rows, const AxisTable& cols) {
  const In* src = static_cast<const In*>(io.src);
  auto* dst = static_cast<typename Store::T*>(io.dst);
  const ptrdiff_t srcStride = p.srcStride;
  const int width = p.dstWidth;
  for (int y = 0; y < p.dstHeight; ++y) {
    const In* r0 = src + rows.index[2 * y] * srcStride;
    const In* r1 = src + rows.index[2 * y + 1] * srcStride;
    typename Store::T* out = dst + static_cast<ptrdiff_t>(y) * p.dstStride;
    Weights w;
    w.gy = rows.weight[2 * y + 1];
    w.fy = rows.weight[2 * y];
    auto pixel = [&](int x) {
      const ptrdiff_t c0 = static_cast<ptrdiff_t>(cols.index[2 * x]) * C;
      const ptrdiff_t c1 = static_cast<ptrdiff_t>(cols.index[2 * x + 1]) * C;
      w.fx = cols.weight[2 * x];
      w.gx = cols.weight[2 * x + 1];
      Pixels::run(r0 + c0, r0 + c1, r1 + c0, r1 + c1, out + static_cast<ptrdiff_t>(x) * C, C, w);
    };
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
      for (int i = 0; i < kBlock; ++i) pixel(x + i);
    }
    for (; x < width; ++x) pixel(x);
  }
}

}  // namespace resize
}  // namespace cpukernels
