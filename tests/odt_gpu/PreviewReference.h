// Double-precision CPU reference of the preview stages' transfer curves and gain mask, with the
// textbook forms of the curves (support/TransferReference.h) rather than the stages' folded
// constants.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "support/TransferReference.h"

namespace odtgputest {

using transferref::hlgInverseOetf;
using transferref::srgbToLinear;

inline double hlgOotf(double x) { return std::pow(x, 0.2); }

// The curve sampled at i / 1023 and stored as float, as the stages' 1024 x 1 textures hold it.
template <typename F>
std::vector<double> curveTable(F f) {
  std::vector<double> t(1024);
  for (int i = 0; i < 1024; ++i) t[i] = static_cast<float>(f(i / 1023.0));
  return t;
}

// int(x * 1023) clamped to the table.
inline int curveIndex(double x) { return static_cast<int>(std::clamp(x * 1023.0, 0.0, 1023.0)); }

// Distance of x * 1023 from the nearest integer: a GPU value this close to an index boundary
// could fall on the other side, so fixtures keep it away.
inline double indexMargin(double x) {
  const double v = x * 1023.0;
  return std::fabs(v - std::round(v));
}

using Rgb = std::array<double, 3>;

struct GainResult {
  Rgb gain;
  double gray;  // the luminance the OOTF curve is indexed by
};

// The gain mask of one pixel from its SDR result and its clamped HDR source.
inline GainResult previewGain(const Rgb& sdr, const Rgb& hdr, double gainFactor, double n) {
  static const std::vector<double> srgb = curveTable(srgbToLinear);
  static const std::vector<double> hlg = curveTable(hlgInverseOetf);
  static const std::vector<double> ootf = curveTable(hlgOotf);
  Rgb scene;
  for (int c = 0; c < 3; ++c) scene[c] = hlg[curveIndex(hdr[c])];
  const double gray = 0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2];
  const double factor = ootf[curveIndex(gray)];
  GainResult r{{0, 0, 0}, gray};
  for (int c = 0; c < 3; ++c) {
    const double hdrLinear = scene[c] * factor;
    const double sdrLinear = srgb[curveIndex(sdr[c])];
    const double g =
        hdrLinear > 0.000001 ? std::log(hdrLinear / (sdrLinear + 0.000001) * n) / gainFactor : 0.0;
    r.gain[c] = std::clamp(g, 0.0, 1.0);
  }
  return r;
}

}  // namespace odtgputest
