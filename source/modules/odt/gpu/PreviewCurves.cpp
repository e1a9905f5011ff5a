/*
 * Fills the three preview tables in double precision, wraps a table as a one-row float texture,
 * and holds the GLSL gain step that samples those textures by index. Fill a table before making
 * its texture, because makeTexture hands the table to the texture's constructor.
 */
#include "modules/odt/gpu/PreviewCurves.h"

#include <cmath>

namespace previewcurve {

void fillSrgbToLinear(float* table) {
  for (int i = 0; i < kSize; ++i) {
    const double x = i / 1023.0;
    const double y = x < 0.0392933706768473
                         ? x * 0.0773993808049536
                         : std::pow((x + 0.0550107189475866) * 0.9478576682116924, 2.4);
    table[i] = static_cast<float>(y);
  }
}

void fillHlgInverseOetf(float* table) {
  for (int i = 0; i < kSize; ++i) {
    const double x = i / 1023.0;
    // The two branches meet at x = 0.5, where both give about 0.0833. At x = 1 the result is
    // (exp(0.44009 * 5.5918) + 0.28467) / 12, about 1, so the table spans 0..1.
    const double y = x <= 0.5 ? x * x / 3.0
                              : (std::exp((x - 0.55991073) * 5.591816309728916) + 0.28466892) *
                                    0.0833333333333333;
    table[i] = static_cast<float>(y);
  }
}

void fillHlgOotf(float* table) {
  for (int i = 0; i < kSize; ++i) table[i] = static_cast<float>(std::pow(i / 1023.0, 0.2));
}

GLTexture2D* makeTexture(float* table) {
  return new GLTexture2D(kSize, 1, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, table);
}

const char kGainGlsl[] = R"(
uniform sampler2D srgbToLinearCurve;
uniform sampler2D oetfHlgInvCurve;
uniform sampler2D ootfHlgCurve;
uniform float gainFactor;
uniform float n;

float curveAt(sampler2D curve, float x) {
  int index = int(clamp(x * 1023.0, 0.0, 1023.0));
  return texelFetch(curve, ivec2(index, 0), 0).r;
}

vec4 previewGain(vec3 sdr, vec3 hdr) {
  vec3 sdrLinear = vec3(curveAt(srgbToLinearCurve, sdr.r), curveAt(srgbToLinearCurve, sdr.g),
                        curveAt(srgbToLinearCurve, sdr.b));
  vec3 scene = vec3(curveAt(oetfHlgInvCurve, hdr.r), curveAt(oetfHlgInvCurve, hdr.g),
                    curveAt(oetfHlgInvCurve, hdr.b));
  float gray = 0.2627 * scene.r + 0.6780 * scene.g + 0.0593 * scene.b;
  vec3 hdrLinear = scene * curveAt(ootfHlgCurve, gray);
  vec3 gain = vec3(0.0);
  for (int c = 0; c < 3; ++c) {
    if (hdrLinear[c] > 0.000001) {
      gain[c] = log(hdrLinear[c] / (sdrLinear[c] + 0.000001) * n) / gainFactor;
    }
  }
  return vec4(clamp(gain, 0.0, 1.0), 1.0);
}
)";

}  // namespace previewcurve
