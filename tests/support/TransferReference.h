// Double-precision references of the transfer functions, written from their textbook forms
// (sRGB with its offset a = 0.0550107..., ARIB STD-B67 HLG with a, b, c) rather than from any
// folded constants of the code under test. Values below 0 map to 0.
#pragma once

#include <cmath>

namespace transferref {

constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;
constexpr double kSrgbA = 0.0550107189475866;
// The linear-segment end of sRGB in linear light, and the same point as an sRGB value.
constexpr double kSrgbLinearKnee = 0.0030412825601275209;
constexpr double kSrgbKnee = 0.03929337067684757;

inline double srgbToLinear(double x) {
  if (x < 0) return 0;
  if (x < kSrgbKnee) return x / 12.92;
  return std::pow((x + kSrgbA) / (1 + kSrgbA), 2.4);
}

inline double linearToSrgb(double l) {
  if (l < kSrgbLinearKnee) return l * 12.92;
  return std::pow(l, 1.0 / 2.4) * (1 + kSrgbA) - kSrgbA;
}

// HLG signal to scene light (the inverse OETF).
inline double hlgInverseOetf(double x) {
  if (x <= 0) return 0;
  if (x <= 0.5) return x * x / 3;
  return (std::exp((x - kHlgC) / kHlgA) + kHlgB) / 12;
}

// Scene light to HLG signal (the OETF).
inline double hlgOetf(double x) {
  if (x < 0) return 0;
  if (x <= 1.0 / 12) return std::sqrt(3 * x);
  return kHlgA * std::log(12 * x - kHlgB) + kHlgC;
}

}  // namespace transferref
