// HLG, sRGB and linear-light conversions of single colour values.
#include "modules/odt/cpu/HDRTransFun.h"

#include <cmath>

namespace {

// HLG OETF constants.
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;

// BT.2020 luminance, in single precision as the OOTF uses it.
float luminance(float r, float g, float b) { return 0.2627f * r + 0.678f * g + 0.0593f * b; }

// Each channel times Y^exponent; Y = 0 gives (0, 0, 0).
void scaleByLuminance(float r, float g, float b, float exponent, float* R, float* G, float* B) {
  const float y = luminance(r, g, b);
  // A luminance of exactly zero would make pow(0, -1/6) infinite in the inverse OOTF and turn the
  // channels into NaN, so black maps to black.
  if (y == 0.0f) {
    *R = 0.0f;
    *G = 0.0f;
    *B = 0.0f;
    return;
  }
  const float scale = std::pow(y, exponent);
  *R = r * scale;
  *G = g * scale;
  *B = b * scale;
}

}  // namespace

float HDRTransFun::SrgbTolinear(float x) {
  const double v = x;
  if (v < 0.0) return 0.0f;
  // Below the break point the curve is linear: 0.02 gives 0.02 / 12.92, about 0.00155.
  if (v < 0.03929337067684757) return static_cast<float>(v / 12.92);
  return static_cast<float>(std::pow((v + 0.0550107189475866) / 1.0550107189475866, 2.4));
}

float HDRTransFun::OetfHlgInv(float x) {
  const double v = x;
  if (v < 0.0) return 0.0f;
  // At 0.5 this gives 0.25 / 3 = 1/12, the point where OetfHlg switches branches, so the two
  // curves invert each other across the break.
  if (v <= 0.5) return static_cast<float>(v * v / 3.0);
  return static_cast<float>((std::exp((v - kHlgC) / kHlgA) + kHlgB) / 12.0);
}

float HDRTransFun::OetfHlg(float x) {
  const double v = x;
  if (v < 0.0) return 0.0f;
  if (v <= 1.0 / 12.0) return static_cast<float>(std::sqrt(3.0 * v));
  // At v = 1/12 this branch also gives about 0.5, so the curve is continuous.
  return static_cast<float>(kHlgA * std::log(12.0 * v - kHlgB) + kHlgC);
}

int HDRTransFun::OotfHlg(float r, float g, float b, float* R, float* G, float* B) {
  scaleByLuminance(r, g, b, 0.2f, R, G, B);
  return 0;
}

int HDRTransFun::OotfHlgInv(float r, float g, float b, float* R, float* G, float* B) {
  // Scaling every channel by Y^0.2 makes the new luminance Y^1.2, and (Y^1.2)^(-1/6) = Y^(-0.2),
  // so this undoes OotfHlg up to float rounding.
  scaleByLuminance(r, g, b, -0.16666667f, R, G, B);
  return 0;
}

int HDRTransFun::HlgTolinear(float r, float g, float b, float* R, float* G, float* B) {
  return OotfHlg(OetfHlgInv(r), OetfHlgInv(g), OetfHlgInv(b), R, G, B);
}

int HDRTransFun::LinearTohlg(float r, float g, float b, float* R, float* G, float* B) {
  float sr = 0.0f;
  float sg = 0.0f;
  float sb = 0.0f;
  // The order is the reverse of HlgTolinear: the luminance scaling is undone on linear values
  // before each channel is encoded.
  OotfHlgInv(r, g, b, &sr, &sg, &sb);
  *R = OetfHlg(sr);
  *G = OetfHlg(sg);
  *B = OetfHlg(sb);
  return 0;
}
