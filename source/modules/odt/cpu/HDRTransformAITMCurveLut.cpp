// The expansion of the AITM curve tables into look-up tables (see HDRTransformAITMCurves.h).
#include "modules/odt/cpu/HDRTransformAITMCurves.h"

void expandHalfCurveLut(const half* table, float* lut) {
  for (int i = 0; i < kAITMLutSize - 1; ++i) {
    const int j = i / 256;
    const float lo = static_cast<float>(table[j]);
    const float hi = j < 255 ? static_cast<float>(table[j + 1]) : 65535.0f;
    lut[i] = (static_cast<float>(i - 256 * j) * (hi - lo) / 256.0f + lo) / 65535.0f;
  }
  lut[kAITMLutSize - 1] = 1.0f;
}
