// The AITM local tone operator on the CPU.
#include <stddef.h>
#include <string.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "cpukernels/CoefficientRows.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/cpu/FastGuidedFilterNeon.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"

namespace {

constexpr const char* kSource = "HDRTransformAITM";

float clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

float clampF(float v, float lo, float hi) {
  if (v < lo) return lo;
  return v > hi ? hi : v;
}

// Index of x in a 65,536-entry table: (int)(x x 65535) for x in 0..1; values below 0 (and NaN)
// take entry 0 and values above 1 the last entry, so no lookup leaves the table.
int lutIndex(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 1.0f) return kAITMLutSize - 1;
  return static_cast<int>(x * 65535.0f);
}

// One zeroed float buffer of the operator from the accounted allocator; logs its failure line.
native_buffer_ptr<float> allocFloats(size_t count, const char* name, int line) {
  native_buffer_ptr<float> p(hr_ixen::Native::calloc(count, sizeof(float), kSource, line));
  if (!p) LOGI("HDR2SDRDownTransform: %s MEM MALLOC FAILED!", name);
  return p;
}

// The checks every form makes of the mode and the size; logs a refusal.
const AITMModeParams* checkedMode(int AITMMode, int w, int h, int ch) {
  const AITMModeParams* mode = aitmModeParams(AITMMode);
  if (mode == nullptr) {
    LOGI("cameraMode unknown !!!\n");
    return nullptr;
  }
  // The reduction needs at least one small pixel, and every stage works on three channels.
  if (w < kAITMReduction || h < kAITMReduction || ch != 3) {
    LOGI("HDR2SDRDownTransform: unsupported size %dx%d with %d channels\n", w, h, ch);
    return nullptr;
  }
  return mode;
}

}  // namespace

int HDRTransformImpl::HDR2SDRDownTransform(float* rgb, int AITMMode, int, int, int w, int h,
                                           int ch) {
  if (rgb == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  if (checkedMode(AITMMode, w, h, ch) == nullptr) return -1;
  cpukernels::FloatRgbRows picture(rgb, w);
  return HDR2SDRDownTransform(picture, AITMMode, w, h);
}

int HDRTransformImpl::HDR2SDRDownTransform(cpukernels::RgbRows& picture, int AITMMode, int w,
                                           int h) {
  const AITMModeParams* mode = checkedMode(AITMMode, w, h, 3);
  if (mode == nullptr) return -1;
  const int ch = 3;
  const int ws = w / kAITMReduction;
  const int hs = h / kAITMReduction;
  const size_t lutSize = kAITMLutSize;
  const size_t smallPixels = static_cast<size_t>(ws) * hs;
  const size_t smallValues = smallPixels * ch;

  native_buffer_ptr<float> hlgEotf = allocFloats(lutSize, "hlgEotf", __LINE__);
  if (!hlgEotf) return -1;
  native_buffer_ptr<float> tmcGtm = allocFloats(lutSize, "tmcGtm", __LINE__);
  if (!tmcGtm) return -1;
  native_buffer_ptr<float> srgbOetf = allocFloats(lutSize, "srgbOetf", __LINE__);
  if (!srgbOetf) return -1;
  native_buffer_ptr<float> hdrLum = allocFloats(smallPixels, "hdrLum", __LINE__);
  if (!hdrLum) return -1;
  native_buffer_ptr<float> hdrLumBase = allocFloats(smallPixels, "hdrLumBase", __LINE__);
  if (!hdrLumBase) return -1;
  native_buffer_ptr<float> hdr1k = allocFloats(smallValues, "hdr1k", __LINE__);
  if (!hdr1k) return -1;
  native_buffer_ptr<float> hdr1kDown = allocFloats(smallValues, "hdr1k_down", __LINE__);
  if (!hdr1kDown) return -1;

  expandHalfCurveLut(aitmCurve(kAITMHlgEotf), hlgEotf.get());
  expandHalfCurveLut(aitmCurve(kAITMTmcGtm), tmcGtm.get());
  expandHalfCurveLut(aitmCurve(kAITMSrgbOetf), srgbOetf.get());

  // The 4x reduction (the rules of m_BilinearResizeRgbFP32, read row by row); the guide of the
  // coefficient filter keeps a copy of it.
  if (!cpukernels::reduceRgbRows(picture, w, h, hdr1k.get(), ws, hs, 0, hs)) {
    LOGI("HDR2SDRDownTransform: row buffers MEM MALLOC FAILED!");
    return -1;
  }
  memcpy(hdr1kDown.get(), hdr1k.get(), smallValues * sizeof(float));

  // Stage 1: linear light, luminance, desaturated colour ratios, global curve and sRGB.
  const float wR = mode->meanScale[0];
  const float wG = mode->meanScale[1];
  const float wB = mode->meanScale[2];
  for (size_t i = 0; i < smallPixels; ++i) {
    float* px = hdr1k.get() + i * ch;
    for (int c = 0; c < 3; ++c) px[c] = hlgEotf[lutIndex(px[c])];
    const float lum = wR * px[0] + wG * px[1] + wB * px[2];
    for (int c = 0; c < 3; ++c) {
      const float ratio = px[c] / (lum + kAITMEps);
      px[c] = (kAITMSatReduce * ratio + 1.0f) - kAITMSatReduce;
    }
    hdrLum[i] = srgbOetf[lutIndex(tmcGtm[lutIndex(lum)])];
  }

  // Base layer: self-guided filter of the luminance.
  imgproc::FastGuidedFilterNeonO1Reflect101<float, 1, 1, 1, 1> filter;
  filter.initBuffers(ws, hs, ws, hs, kAITMBaseRadius, 1);
  memcpy(hdrLumBase.get(), hdrLum.get(), smallPixels * sizeof(float));
  filter.filter(hdrLum.get(), hdrLum.get(), hdrLumBase.get(), kAITMBaseRadius, kAITMBaseEps, 1.0f,
                ws, hs, false, 0, 0, 0);

  // The luminance curve after the boost and the per-channel output curve.
  expandHalfCurveLut(aitmCurve(kAITMLumTone), srgbOetf.get());
  expandHalfCurveLut(aitmCurve(kAITMChannelTone), hlgEotf.get());

  // Stage 2: detail boost, luminance curve, colour ratios applied back, output curve.
  const float boostDrk = mode->contrastBoostDrk - 1.0f;
  const float boostBri = kAITMContrastBoostBri - 1.0f;
  for (size_t i = 0; i < smallPixels; ++i) {
    const float base = hdrLumBase[i];
    float detail = hdrLum[i] - base;
    const float w1 = clampF(base / kAITMP1, 0.0f, 1.0f) * 0.8f + 0.2f;
    const float w2 = clampF((1.0f - base) / (1.0f - kAITMP2), 0.0f, 1.0f) * 0.8f + 0.2f;
    const float weight = base > kAITMP2 ? w2 : w1;
    if (detail < 0.0f) {
      detail = detail * (boostDrk * weight + 1.0f);
    } else {
      detail = detail * (boostBri * weight + 1.0f);
    }
    const float lum = srgbOetf[lutIndex(clamp01(detail + base))];
    hdrLum[i] = lum;
    float* px = hdr1k.get() + i * ch;
    for (int c = 0; c < 3; ++c) {
      const float v = clamp01(px[c] * (lum + kAITMEps));
      px[c] = clamp01(hlgEotf[lutIndex(v)]);
    }
  }

  // Coefficients of the small result against the small input: a into hdr1k_down, b into hdr1k.
  filter.initBuffers(ws, hs, ws, hs, kAITMCoefRadius, ch);
  filter.filter(hdr1kDown.get(), hdr1k.get(), hdr1k.get(), kAITMCoefRadius, kAITMCoefEps, 1.0f, ws,
                hs, false, 0, 0, 0);

  // a and b brought to full size row by row and applied to the picture.
  if (!cpukernels::applyCoefficientRows(hdr1kDown.get(), hdr1k.get(), ws, hs, picture, w, h, 0,
                                        h)) {
    LOGI("HDR2SDRDownTransform: row buffers MEM MALLOC FAILED!");
    return -1;
  }
  return 0;
}
