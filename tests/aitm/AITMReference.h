// A reference of the AITM tone operator composed from its formulas: the curve look-ups and the
// two tone stages written here element by element, the bilinear resize rules of the CPU kernel
// tests (CPU form) or the fixed 4x reduction and enlargement of the OpenCL kernels (OpenCL form),
// and the double-precision guided-filter references. Compile with floating-point contraction
// off.
#pragma once

#include <stddef.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GuidedFilterReference.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"
#include "ResizeReference.h"

namespace aitmref {

// The five curve tables (kAITMCurveCount tables of kAITMCurveEntries halves, one after another)
// expanded into 65,536-entry LUTs by the given expansion (the library's expandHalfCurveLut,
// checked on its own against hand values).
struct Luts {
  std::vector<float> t[kAITMCurveCount];
  Luts(const half* tables, void (*expand)(const half*, float*)) {
    for (int k = 0; k < kAITMCurveCount; ++k) {
      t[k].resize(kAITMLutSize);
      expand(tables + k * kAITMCurveEntries, t[k].data());
    }
  }
  float at(AITMCurve which, float x) const {
    const float i = x * 65535.0f;
    const int k = i <= 0.0f ? 0 : (i >= 65535.0f ? 65535 : static_cast<int>(i));
    return t[which][k];
  }
};

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

struct ModeParams {
  float wR, wG, wB, drk;
};

inline ModeParams modeParams(int mode) {
  const float third = 1.0f / 3.0f;
  if (mode == 3) return {third, third, third, 1.3f};
  return {0.8f, 0.1f, 0.1f, mode == 2 ? 1.4f : 1.3f};
}

// Stage 1 on one small pixel: linear light, luminance, desaturated ratios (into px), and the
// luminance through the global curve and sRGB (returned).
inline float stage1(const Luts& l, const ModeParams& m, float* px) {
  for (int c = 0; c < 3; ++c) px[c] = l.at(kAITMHlgEotf, px[c]);
  const float lum = m.wR * px[0] + m.wG * px[1] + m.wB * px[2];
  for (int c = 0; c < 3; ++c) px[c] = (0.94f * (px[c] / (lum + 1e-5f)) + 1.0f) - 0.94f;
  return l.at(kAITMSrgbOetf, l.at(kAITMTmcGtm, lum));
}

// Stage 2 on one small pixel: detail boost around the base, luminance curve, ratios applied and
// the output curve (into px).
inline void stage2(const Luts& l, const ModeParams& m, float lum, float base, float* px) {
  float d = lum - base;
  const float w1 = std::fmin(std::fmax(base / 0.3f, 0.0f), 1.0f) * 0.8f + 0.2f;
  const float w2 = std::fmin(std::fmax((1.0f - base) / 0.3f, 0.0f), 1.0f) * 0.8f + 0.2f;
  const float wt = base > 0.7f ? w2 : w1;
  d = d < 0.0f ? d * ((m.drk - 1.0f) * wt + 1.0f) : d * ((1.4f - 1.0f) * wt + 1.0f);
  const float l2 = l.at(kAITMLumTone, clamp01(base + d));
  for (int c = 0; c < 3; ++c)
    px[c] = clamp01(l.at(kAITMChannelTone, clamp01(px[c] * (l2 + 1e-5f))));
}

// The output of a flat image of one colour: no detail, every pixel the same chain of look-ups.
inline void flatPixel(const Luts& l, int mode, float r, float g, float b, float* out) {
  const ModeParams m = modeParams(mode);
  out[0] = r;
  out[1] = g;
  out[2] = b;
  const float lum = stage1(l, m, out);
  stage2(l, m, lum, lum, out);
}

enum Form { kCpuForm, kOpenclForm };

inline std::vector<float> reduce(Form form, const std::vector<float>& src, int w, int h) {
  const int ws = w / 4, hs = h / 4;
  std::vector<float> dst(static_cast<size_t>(ws) * hs * 3);
  if (form == kCpuForm) {
    ref::resize(ref::Rules{ref::S1, ref::N1, ref::F1, ref::OutFloat}, 3, src.data(), w, h, 3 * w,
                dst.data(), ws, hs, 3 * ws, false);
    return dst;
  }
  for (int y = 0; y < hs; ++y)
    for (int x = 0; x < ws; ++x)
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int sx, int sy) {
          return src[(static_cast<size_t>(sy) * w + sx) * 3 + c];
        };
        const int sx = 4 * x + 1, sy = 4 * y + 1;
        dst[(static_cast<size_t>(y) * ws + x) * 3 + c] =
            0.25f * (at(sx, sy) + at(sx + 1, sy) + at(sx, sy + 1) + at(sx + 1, sy + 1));
      }
  return dst;
}

// a and b brought from ws x hs to w x h and applied: rgb = clamp(a rgb + b, 0, 1).
inline void applyCoefficients(Form form, const std::vector<float>& a, const std::vector<float>& b,
                              std::vector<float>& rgb, int w, int h) {
  const int ws = w / 4, hs = h / 4;
  if (form == kCpuForm) {
    std::vector<float> fa(rgb.size()), fb(rgb.size());
    const ref::Rules rules{ref::S1, ref::N1, ref::F1, ref::OutFloat};
    ref::resize(rules, 3, a.data(), ws, hs, 3 * ws, fa.data(), w, h, 3 * w, false);
    ref::resize(rules, 3, b.data(), ws, hs, 3 * ws, fb.data(), w, h, 3 * w, false);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = clamp01(fa[i] * rgb[i] + fb[i]);
    return;
  }
  for (int y = 0; y < h; ++y) {
    const float hh = std::fmax(0.25f * (y + 0.5f) - 0.5f, 0.0f);
    const int h1 = std::min(static_cast<int>(hh), hs - 1), dh = std::min(1, hs - 1 - h1);
    const float fh = hh - h1;
    for (int x = 0; x < w; ++x) {
      const float ww = std::fmax(0.25f * (x + 0.5f) - 0.5f, 0.0f);
      const int w1 = std::min(static_cast<int>(ww), ws - 1), dw = std::min(1, ws - 1 - w1);
      const float fw = ww - w1;
      for (int c = 0; c < 3; ++c) {
        const auto bl = [&](const std::vector<float>& p) {
          const auto at = [&](int px, int py) {
            return p[(static_cast<size_t>(py) * ws + px) * 3 + c];
          };
          return (1.0f - fh) * ((1.0f - fw) * at(w1, h1) + fw * at(w1 + dw, h1)) +
                 fh * ((1.0f - fw) * at(w1, h1 + dh) + fw * at(w1 + dw, h1 + dh));
        };
        const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
        rgb[i] = clamp01(bl(a) * rgb[i] + bl(b));
      }
    }
  }
}

// The whole operator on w x h pixels of three floats.
inline std::vector<float> toneMap(const Luts& l, const std::vector<float>& input, int mode, int w,
                                  int h, Form form = kCpuForm) {
  const int ws = w / 4, hs = h / 4;
  const size_t n = static_cast<size_t>(ws) * hs;
  const ModeParams m = modeParams(mode);
  const std::vector<float> down = reduce(form, input, w, h);
  std::vector<float> small = down;
  gfref::Plane lum(ws, hs, 1);
  for (size_t i = 0; i < n; ++i) lum.v[i] = stage1(l, m, &small[3 * i]);
  const gfref::Plane base = gfref::selfGuided(lum, 25, 0.01);
  for (size_t i = 0; i < n; ++i)
    stage2(l, m, static_cast<float>(lum.v[i]), static_cast<float>(base.v[i]), &small[3 * i]);
  const gfref::Coefficients co = gfref::guidedCoefficients(
      gfref::fromFloats(down, ws, hs, 3), gfref::fromFloats(small, ws, hs, 3), 3, 1e-8);
  std::vector<float> a(co.a.v.begin(), co.a.v.end()), b(co.b.v.begin(), co.b.v.end());
  std::vector<float> out = input;
  applyCoefficients(form, a, b, out, w, h);
  return out;
}

// Deterministic noise in 0..1 with a slow gradient under it, so both tone stages see detail
// of both signs at every luminance.
inline std::vector<float> randomImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const float ramp = (static_cast<float>(x) / w + static_cast<float>(y) / h) * 0.5f;
        v[(static_cast<size_t>(y) * w + x) * 3 + c] = clamp01(0.5f * ramp + 0.5f * d(rng));
      }
  return v;
}

// A grey picture of 10-bit codes converted to RGB as the photo path's P010 kernel converts it:
// luma 716 where the one-pixel pattern is on (gfref::patternOn: 0 none, 1 odd rows, 2 odd
// columns, 3 a checkerboard) and 307 elsewhere, well above the darkest HLG codes; chroma 512,
// which that conversion places half a code off neutral (R and B about 0.0007 above G).
inline std::vector<float> neutralPicture(int pattern, int w, int h) {
  std::vector<float> v(static_cast<size_t>(w) * h * 3);
  const float U = 512.0f / 1023.0f - 0.5f, V = U;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float Y = (gfref::patternOn(pattern, x, y) ? 716.0f : 307.0f) / 1023.0f;
      const float B = Y + 1.772f * U;
      const float R = Y + 1.402f * V;
      const float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
      float* px = &v[(static_cast<size_t>(y) * w + x) * 3];
      px[0] = clamp01(R);
      px[1] = clamp01(G);
      px[2] = clamp01(B);
    }
  return v;
}

// Calls check(input, mode, w, h) for each neutral picture (flat, one-pixel lines both ways, a
// checkerboard) at 64x48 and at 62x46 (not a multiple of the reduction) in every mode, under a
// trace that names the case: the pictures both forms of the operator must keep grey.
template <typename Check>
void forEachNeutralCase(Check check) {
  const char* names[] = {"flat", "horizontal lines", "vertical lines", "checkerboard"};
  const struct {
    int w, h;
  } sizes[] = {{64, 48}, {62, 46}};
  for (const auto& s : sizes) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(std::string(names[pattern]) + " " + std::to_string(s.w) + "x" +
                     std::to_string(s.h) + " mode " + std::to_string(mode));
        check(neutralPicture(pattern, s.w, s.h), mode, s.w, s.h);
      }
    }
  }
}

// Largest difference between two channels of one pixel.
inline float maxChannelSpread(const std::vector<float>& rgb) {
  float m = 0.0f;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const float hi = std::fmax(rgb[i], std::fmax(rgb[i + 1], rgb[i + 2]));
    const float lo = std::fmin(rgb[i], std::fmin(rgb[i + 1], rgb[i + 2]));
    m = std::fmax(m, std::isnan(hi - lo) ? INFINITY : hi - lo);
  }
  return m;
}

struct Diff {
  double maxAbs = 0, meanAbs = 0;
  size_t at = 0;
};

inline Diff compare(const std::vector<float>& got, const std::vector<float>& want) {
  Diff d;
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    const double e = std::fabs(static_cast<double>(got[i]) - want[i]);
    d.meanAbs += e;
    if (e > d.maxAbs || std::isnan(e)) {
      d.maxAbs = std::isnan(e) ? INFINITY : e;
      d.at = i;
    }
  }
  if (!want.empty()) d.meanAbs /= static_cast<double>(want.size());
  return d;
}

}  // namespace aitmref
