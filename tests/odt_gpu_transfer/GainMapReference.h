// The CPU formula of the gain-map pass, shared by its suite and the GL photo path's.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "support/TransferReference.h"

namespace gainmapref {

using Rgb = std::array<double, 3>;
using transferref::hlgInverseOetf;
using transferref::srgbToLinear;

constexpr float kEngineN = 4.9261084f;
constexpr float kEngineGainFactor = 1.6094379f;

inline double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

// Display-linear HDR: the inverse OETF, then the OOTF factor gray^0.2.
inline Rgb hdrToLinear(const Rgb& hdr) {
  Rgb l;
  for (int c = 0; c < 3; ++c) l[c] = hlgInverseOetf(clamp01(hdr[c]));
  const double gray = 0.2627 * l[0] + 0.6780 * l[1] + 0.0593 * l[2];
  const double factor = std::fabs(gray) < 0.000001 ? 0.0 : std::pow(gray, 0.2);
  for (double& v : l) v *= factor;
  return l;
}

inline Rgb expectedGain(const Rgb& sdr, const Rgb& hdr, double n, double gainFactor) {
  const Rgb h = hdrToLinear(hdr);
  Rgb g;
  for (int c = 0; c < 3; ++c) {
    const double s = srgbToLinear(clamp01(sdr[c]));
    g[c] = h[c] > 0.000001 ? clamp01(std::log(h[c] / (s + 0.000001) * n) / gainFactor) : 0.0;
  }
  return g;
}

}  // namespace gainmapref
