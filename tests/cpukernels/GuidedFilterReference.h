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

// Largest |got - want| over the plane.
inline double maxAbsDiff(const std::vector<float>& got, const Plane& want) {
  double m = 0;
  for (size_t i = 0; i < want.v.size(); ++i)
    m = std::max(m, std::fabs(static_cast<double>(got[i]) - want.v[i]));
  return m;
}

}  // namespace gfref
