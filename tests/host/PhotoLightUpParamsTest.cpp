// The light-up arithmetic of the photo paths, called directly, against hand values.
#include <gtest/gtest.h>

#include "PhotoLightUpParams.h"

namespace {

using namespace photolightup;

TEST(PhotoLightUpParams, LightCoefficientOfPortraitCaptures) {
  struct Case {
    float coeff0;
    int lux;
    float want;
  };
  // Portrait (coeff0 1): lux held to 310..350 first, then 0.02 x lux - 6; any other coeff0: 1.
  const Case cases[] = {{1.0f, 500, 1.0f},    {1.0f, 100, 0.2f}, {1.0f, 330, 0.6f},
                        {1.0f, 350, 1.0f},    {1.0f, -40, 0.2f}, {0.5f, 100, 1.0f},
                        {1.00002f, 100, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(lightCoef(c.coeff0, c.lux), c.want, 1e-5f) << c.coeff0 << " lux " << c.lux;
  }
}

TEST(PhotoLightUpParams, RefinementParameters) {
  // Top entry 1023: gainScale 1, the key is hdrGamMax = 1, ratio 1; coeff3 0.3: m = 0.3, 1 / m
  // clamps to 1, the scale passed on is 0.85; coeff4 0.2: low 0.2, high 1.
  const float flat[5] = {0.5f, 1.5f, 0.0f, 0.3f, 0.2f};
  RefineParams p = refineParams(flat, 100, 1023);
  EXPECT_FLOAT_EQ(p.gainScale, 1.0f);
  EXPECT_FLOAT_EQ(p.key.ratio, 1.0f);
  EXPECT_FLOAT_EQ(p.scale, 0.85f);
  EXPECT_FLOAT_EQ(p.aiGain, 1.0f);
  EXPECT_FLOAT_EQ(p.low, 0.2f);
  EXPECT_FLOAT_EQ(p.high, 1.0f);
  EXPECT_FLOAT_EQ(p.inv, 1.25f);

  // Top entry 800, lightCoef 1: the key reaches 1, ratio = 1 / linear(800 / 1023) = 4.0419;
  // coeff3 4: m = 4 is above 2.7777777, the scale is 0.36, 0.21 after the step down.
  const float steep[5] = {0.5f, -0.2f, 0.0f, 4.0f, 0.5f};
  p = refineParams(steep, 100, 800);
  EXPECT_FLOAT_EQ(p.lightCoef, 1.0f);
  EXPECT_NEAR(p.gainScale, 1.27875f, 1e-5f);
  EXPECT_NEAR(p.key.hdrGamMax, 0.782014f, 1e-6f);
  EXPECT_NEAR(p.key.linKey, 1.0f, 1e-6f);
  EXPECT_NEAR(p.key.ratio, 4.04193f, 1e-4f);
  EXPECT_FLOAT_EQ(p.scale, 0.21f);
  EXPECT_FLOAT_EQ(p.aiGain, 0.0f);
  EXPECT_NEAR(p.low, 0.391007f, 1e-6f);
  EXPECT_NEAR(p.high, 0.782014f, 1e-6f);

  // A portrait capture at lux 330 lowers the curve gain: (1023 / 800 - 1) x 0.6 + 1.
  const float portrait[5] = {1.0f, 0.5f, 0.0f, 1.5f, 0.2f};
  p = refineParams(portrait, 330, 800);
  EXPECT_NEAR(p.gainScale, 1.16725f, 1e-5f);
  EXPECT_NEAR(p.key.linKey / p.key.linMax, p.key.ratio, 1e-6f);
  EXPECT_LT(p.key.linKey, 1.0f);

  // coeff4 1 leaves no blend range (the caller refuses it).
  const float closed[5] = {0.5f, 0.5f, 0.0f, 1.0f, 1.0f};
  p = refineParams(closed, 100, 1023);
  EXPECT_FALSE(p.high > p.low);
}

TEST(PhotoLightUpParams, LightUpGainAndCap) {
  struct Case {
    float coeff3, ratio, gain, capped;
  };
  const Case cases[] = {
      {1.0f, 4.0f, 1.0f, 1.0f},               // coeff3 not above the ratio: gain 1
      {8.0f, 4.0f, 0.5f, 2.7777777f / 8.0f},  // ratio / coeff3, then capped
      {3.0f, 3.0f, 1.0f, 2.7777777f / 3.0f},  // gain 1 capped to 2.7777777 / 3
      {2.0f, 1.0f, 0.5f, 0.5f},               // below the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.coeff3) + " ratio " + std::to_string(c.ratio));
    const float gain = lightUpGain(c.coeff3, c.ratio);
    EXPECT_FLOAT_EQ(gain, c.gain);
    EXPECT_FLOAT_EQ(capLightUpGain(c.coeff3, gain), c.capped);
  }
}

}  // namespace
