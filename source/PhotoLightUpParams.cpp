/*
 * Computes the photo light-up parameters: refineParams chains lightCoef, the curve gain scale and
 * keyOf, whose linear levels come from the HLG-to-linear conversion of HDRTransFun.
 */
#include "PhotoLightUpParams.h"

#include <algorithm>
#include <cmath>

#include "modules/odt/cpu/HDRTransFun.h"

namespace photolightup {

namespace {

// Gets the linear level of an HLG value by converting a grey pixel and keeping its red channel.
float hlgLevel(float v) {
  float r = 0, g = 0, b = 0;
  HDRTransFun::HlgTolinear(v, v, v, &r, &g, &b);
  return r;
}

}  // namespace

float lightCoef(float coeff0, int lux) {
  // Any coeff0 not within 1e-5 of 1 leaves the coefficient at 1. For example, lux 330 gives 0.02 x
  // 330 - 6 = 0.6, and lux 500 is held to 350 and gives 1.0.
  if (std::fabs(coeff0 - 1.0f) >= 1e-5f) return 1.0f;
  const int held = std::max(std::min(lux, 350), 310);
  return 0.02f * static_cast<float>(held) - 6.0f;
}

Key keyOf(float gainScale, int last) {
  Key k;
  k.hdrGamMax = static_cast<float>(last) / 1023.0f;
  float key = k.hdrGamMax * gainScale;
  key = key < k.hdrGamMax ? k.hdrGamMax : std::min(key, 1.0f);
  k.linMax = hlgLevel(k.hdrGamMax);
  k.linKey = hlgLevel(key);
  k.ratio = k.linKey / k.linMax;
  return k;
}

RefineParams refineParams(const float* coeff, int lux, int last) {
  RefineParams p;
  p.lightCoef = lightCoef(coeff[0], lux);
  p.gainScale = (1023.0f / static_cast<float>(last) - 1.0f) * p.lightCoef + 1.0f;
  p.aiGain = std::max(std::min(coeff[1], 1.0f), 0.0f);
  p.key = keyOf(p.gainScale, last);
  const float m = std::min(coeff[3], p.key.ratio);
  // Example: m = 2 gives 1/m = 0.5, which is 0.35 after the step down; any m from 0 to 1 gives 1,
  // which is 0.85 after it.
  const float scale = m > kMaxGain ? 0.36f : std::max(std::min(1.0f / m, 1.0f), 0.36f);
  p.scale = std::max(scale - 0.15f, 0.0f);
  p.low = p.key.hdrGamMax * coeff[4];
  p.high = std::min(p.key.hdrGamMax, 1.0f);
  p.inv = 1.0f / (p.high - p.low);
  return p;
}

float lightUpGain(float coeff3, float ratio) { return coeff3 > ratio ? ratio / coeff3 : 1.0f; }

float capLightUpGain(float coeff3, float gain) {
  return coeff3 * gain > kMaxGain ? gain * kMaxGain / (coeff3 * gain) : gain;
}

}  // namespace photolightup
