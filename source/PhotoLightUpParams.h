// The light-up arithmetic of the photo paths: the light coefficient of portrait captures, the
// curve gain and the key it reaches, and from them the gain and tone scale the kernels take.
// Plain functions of the host's coefficients, the scene lux and the last HLG table entry.
#pragma once

namespace photolightup {

// Threshold of the gain cap and of the tone scale.
constexpr float kMaxGain = 2.7777777f;

// 1 unless coeff0 is 1 (a portrait capture): then 0.02 x lux - 6 with lux held to 310..350
// (so 0.2 .. 1.0).
float lightCoef(float coeff0, int lux);

// The key values of a curve raised by gainScale: hdrGamMax = last / 1023, key = hdrGamMax x
// gainScale (never below hdrGamMax, at most 1), their linear levels and ratio = linKey / linMax.
struct Key {
  float hdrGamMax;
  float linMax;
  float linKey;
  float ratio;
};
Key keyOf(float gainScale, int last);

// The AI refinement of the CVTM path.
struct RefineParams {
  float lightCoef;
  float gainScale;  // (1023 / last - 1) x lightCoef + 1
  float aiGain;     // coeff1 held to 0..1
  Key key;
  float scale;  // tone scale after the 0.15 step down, 0..0.85
  float low;    // hdrGamMax x coeff4
  float high;   // min(hdrGamMax, 1)
  float inv;    // 1 / (high - low); only meaningful when high > low
};
// coeff holds at least five floats; last is the last HLG table entry (1..1023).
RefineParams refineParams(const float* coeff, int lux, int last);

// The light-up path: gain from the key ratio and coeff3 (ratio / coeff3 when coeff3 > ratio,
// else 1), and the gain after the cap (coeff3 x gain at most kMaxGain).
float lightUpGain(float coeff3, float ratio);
float capLightUpGain(float coeff3, float gain);

}  // namespace photolightup
