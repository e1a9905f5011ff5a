// Naive guided-filter references in double precision, written from the formulas: reflect-101
// borders (reflected once, then held at the edge for planes smaller than the window), k x k box
// means summed window by window, and the coefficients a and b of the self-guided and the
// two-input filter. Shared by the CPU and the OpenCL guided-filter tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace gfref {

inline int reflect101(int i, int n) {
  if (i < 0) i = -i;
  if (i > n - 1) i = 2 * (n - 1) - i;
  return std::min(std::max(i, 0), n - 1);
}

// Interleaved C-channel plane.
struct Plane {
  int w = 0, h = 0, c = 1;
  std::vector<double> v;
  Plane() = default;
  Plane(int w_, int h_, int c_) : w(w_), h(h_), c(c_), v(static_cast<size_t>(w_) * h_ * c_) {}
  double& at(int x, int y, int ch) { return v[(static_cast<size_t>(y) * w + x) * c + ch]; }
  double at(int x, int y, int ch) const { return v[(static_cast<size_t>(y) * w + x) * c + ch]; }
};

inline Plane fromFloats(const std::vector<float>& f, int w, int h, int c) {
  Plane p(w, h, c);
  for (size_t i = 0; i < f.size() && i < p.v.size(); ++i) p.v[i] = f[i];
  return p;
}

// kH x kW mean with reflect-101 borders, window centred (kH / 2 above, kW / 2 left).
inline Plane boxMean(const Plane& in, int kH, int kW) {
  Plane out(in.w, in.h, in.c);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x)
      for (int ch = 0; ch < in.c; ++ch) {
        double sum = 0;
        for (int dy = 0; dy < kH; ++dy)
          for (int dx = 0; dx < kW; ++dx)
            sum += in.at(reflect101(x + dx - kW / 2, in.w), reflect101(y + dy - kH / 2, in.h), ch);
        out.at(x, y, ch) = sum / (kH * kW);
      }
  return out;
}

inline Plane map2(const Plane& a, const Plane& b, double (*f)(double, double)) {
  Plane out(a.w, a.h, a.c);
  for (size_t i = 0; i < a.v.size(); ++i) out.v[i] = f(a.v[i], b.v[i]);
  return out;
}

// Self-guided filter: a = var / (var + eps), b = meanI - a meanI, out = a I + b (no averaging of
// a and b).
inline Plane selfGuided(const Plane& I, int k, double eps) {
  const Plane meanI = boxMean(I, k, k);
  const Plane meanII = boxMean(map2(I, I, [](double x, double y) { return x * y; }), k, k);
  Plane out(I.w, I.h, I.c);
  for (size_t i = 0; i < I.v.size(); ++i) {
    const double var = meanII.v[i] - meanI.v[i] * meanI.v[i];
    const double a = var / (var + eps);
    const double b = meanI.v[i] - a * meanI.v[i];
    out.v[i] = a * I.v[i] + b;
  }
  return out;
}

// Coefficients of the two-input filter: a = cov / (varI + eps), b = meanP - a meanI.
struct Coefficients {
  Plane a, b;
};

inline Coefficients guidedCoefficients(const Plane& I, const Plane& p, int k, double eps) {
  const Plane meanI = boxMean(I, k, k);
  const Plane meanP = boxMean(p, k, k);
  const Plane meanIP = boxMean(map2(I, p, [](double x, double y) { return x * y; }), k, k);
  const Plane meanII = boxMean(map2(I, I, [](double x, double y) { return x * y; }), k, k);
  Coefficients c{Plane(I.w, I.h, I.c), Plane(I.w, I.h, I.c)};
  for (size_t i = 0; i < I.v.size(); ++i) {
    const double cov = meanIP.v[i] - meanI.v[i] * meanP.v[i];
    const double var = meanII.v[i] - meanI.v[i] * meanI.v[i];
    c.a.v[i] = cov / (var + eps);
    c.b.v[i] = meanP.v[i] - c.a.v[i] * meanI.v[i];
  }
  return c;
}

// Deterministic textured values in [lo, hi).
inline std::vector<float> randomFloats(size_t n, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// A source correlated with the guide plus noise, so the coefficients carry information.
inline std::vector<float> correlated(const std::vector<float>& guide, unsigned seed) {
  std::vector<float> noise = randomFloats(guide.size(), seed);
  std::vector<float> out(guide.size());
  for (size_t i = 0; i < guide.size(); ++i) out[i] = 0.6f * guide[i] + 0.3f * noise[i];
  return out;
}

// Guide and source pairs of three-channel planes (w x h) on which the coefficient filter
// (k 3, eps 1e-8) must follow its formulas: grey levels near 0.5 that differ slightly from
// channel to channel, as a reduced grey picture's do, where float32 values of I^2 carry about
// 3e-8 of rounding. "flat" and "flat guide, line source" have no variance in the guide (a = 0);
// the line and checkerboard guides vary by one 10-bit code, a variance near 2.4e-7, with the
// source a fixed line of the guide (a = 1.1, b = 0.2); "random" is textured.
struct GuidedPair {
  const char* name;
  std::vector<float> guide, src;
};

// One-pixel patterns: 0 none, 1 odd rows, 2 odd columns, 3 a checkerboard.
inline bool patternOn(int pattern, int x, int y) {
  switch (pattern) {
    case 1:
      return (y & 1) != 0;
    case 2:
      return (x & 1) != 0;
    case 3:
      return ((x + y) & 1) != 0;
    default:
      return false;
  }
}

inline std::vector<GuidedPair> neutralPairs(int w, int h) {
  const float level[3] = {0.5002f, 0.4996f, 0.5005f};
  const float code = 1.0f / 1023.0f;
  const struct {
    const char* name;
    int pattern;
    float guideStep, srcStep;
    bool
        srcFollows;  // src = 0.2 + 1.1 guide; otherwise 0.3 level + srcStep where the pattern is on
  } kinds[] = {{"flat", 0, 0.0f, 0.0f, false},
               {"flat guide, line source", 1, 0.0f, 0.4f, false},
               {"horizontal lines", 1, code, 0.0f, true},
               {"vertical lines", 2, code, 0.0f, true},
               {"checkerboard", 3, code, 0.0f, true}};
  std::vector<GuidedPair> pairs;
  const size_t n = static_cast<size_t>(w) * h * 3;
  for (const auto& k : kinds) {
    GuidedPair p{k.name, std::vector<float>(n), std::vector<float>(n)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
          const bool on = patternOn(k.pattern, x, y);
          p.guide[i] = level[c] + (on ? k.guideStep : 0.0f);
          p.src[i] =
              k.srcFollows ? 0.2f + 1.1f * p.guide[i] : 0.3f * level[c] + (on ? k.srcStep : 0.0f);
        }
    pairs.push_back(p);
  }
  GuidedPair random{"random", randomFloats(n, 91), {}};
  random.src = correlated(random.guide, 92);
  pairs.push_back(random);
  return pairs;
}

// Largest error of the fitted lines a x + b against the reference's over inputs x in 0..1 (the
// filter's coefficients are applied to other pictures than the guide): max(|db|, |da + db|).
inline double fittedLineError(const std::vector<float>& a, const std::vector<float>& b,
                              const Coefficients& want) {
  double m = 0;
  for (size_t i = 0; i < want.a.v.size(); ++i) {
    const double da = static_cast<double>(a[i]) - want.a.v[i];
    const double db = static_cast<double>(b[i]) - want.b.v[i];
    m = std::max({m, std::fabs(db), std::fabs(da + db)});
    if (std::isnan(da + db)) return INFINITY;
  }
  return m;
}

// Largest |got - want| over the plane.
inline double maxAbsDiff(const std::vector<float>& got, const Plane& want) {
  double m = 0;
  for (size_t i = 0; i < want.v.size(); ++i)
    m = std::max(m, std::fabs(static_cast<double>(got[i]) - want.v[i]));
  return m;
}

}  // namespace gfref
