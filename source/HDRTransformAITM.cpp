// The AITM local tone operator on the CPU.
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "cpukernels/CoefficientRows.h"
#include "frameworks/core/ThreadPool.h"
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

// Stage 1 over small pixels [first, last): each channel c of rgb (three floats a pixel) to
// linear light, the luminance of the mode's weights, c / (lum + eps) desaturated toward 1, and
// lum through the global curve and sRGB into lum.
void stage1(float* rgb, float* lum, size_t first, size_t last, const AITMModeParams& mode,
            const float* hlgEotf, const float* tmcGtm, const float* srgbOetf) {
  const float wR = mode.meanScale[0];
  const float wG = mode.meanScale[1];
  const float wB = mode.meanScale[2];
  for (size_t i = first; i < last; ++i) {
    float* px = rgb + i * 3;
    for (int c = 0; c < 3; ++c) px[c] = hlgEotf[lutIndex(px[c])];
    const float l = wR * px[0] + wG * px[1] + wB * px[2];
    for (int c = 0; c < 3; ++c) {
      const float ratio = px[c] / (l + kAITMEps);
      px[c] = (kAITMSatReduce * ratio + 1.0f) - kAITMSatReduce;
    }
    lum[i] = srgbOetf[lutIndex(tmcGtm[lutIndex(l)])];
  }
}

// Stage 2 over small pixels [first, last): the detail lum - base boosted by the mode's weights,
// base + detail through the luminance curve (lumTone) into lum, and each colour ratio of rgb
// times that, through the per-channel curve (channelTone).
void stage2(float* rgb, float* lum, const float* lumBase, size_t first, size_t last,
            const AITMModeParams& mode, const float* lumTone, const float* channelTone) {
  const float boostDrk = mode.contrastBoostDrk - 1.0f;
  const float boostBri = kAITMContrastBoostBri - 1.0f;
  for (size_t i = first; i < last; ++i) {
    const float base = lumBase[i];
    float detail = lum[i] - base;
    const float w1 = clampF(base / kAITMP1, 0.0f, 1.0f) * 0.8f + 0.2f;
    const float w2 = clampF((1.0f - base) / (1.0f - kAITMP2), 0.0f, 1.0f) * 0.8f + 0.2f;
    const float weight = base > kAITMP2 ? w2 : w1;
    if (detail < 0.0f) {
      detail = detail * (boostDrk * weight + 1.0f);
    } else {
      detail = detail * (boostBri * weight + 1.0f);
    }
    const float l = lumTone[lutIndex(clamp01(detail + base))];
    lum[i] = l;
    float* px = rgb + i * 3;
    for (int c = 0; c < 3; ++c) {
      const float v = clamp01(px[c] * (l + kAITMEps));
      px[c] = clamp01(channelTone[lutIndex(v)]);
    }
  }
}

// The operator's full-size passes and its per-pixel stages are spread over this many contiguous
// parts: the calling thread takes the last, the workers of a pool that lives for one call the
// others. Each part's values depend on nothing the other parts compute, so the result is the
// same whatever the split.
constexpr int kParts = 4;
// Fewer rows than this per part are not worth a thread.
constexpr size_t kMinRowsPerPart = 16;

class RangeTask : public IRunnable {
 public:
  RangeTask(const std::function<void(size_t, size_t, size_t)>* body, size_t part, size_t first,
            size_t last)
      : mBody(body), mPart(part), mFirst(first), mLast(last) {}
  void run() override { (*mBody)(mPart, mFirst, mLast); }

 private:
  const std::function<void(size_t, size_t, size_t)>* mBody;
  size_t mPart;
  size_t mFirst;
  size_t mLast;
};

class Parts {
 public:
  // Workers for a picture of `rows` full-size rows; none for a small one.
  explicit Parts(int rows) {
    if (static_cast<size_t>(rows) / kMinRowsPerPart < static_cast<size_t>(kParts)) return;
    mPool = std::make_unique<ThreadPool>(kParts - 1);
    mPool->startup(0);
    // A pool none of whose workers started would never run a task: the caller does it all.
    if (mPool->getStartedCount() < kParts - 1) mPool.reset();
  }
  ~Parts() {
    if (mPool) mPool->shutdown();
  }
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  // How many parts `items` make, none smaller than minPart (at least one part).
  size_t count(size_t items, size_t minPart) const {
    if (!mPool) return 1;
    return std::max<size_t>(1, std::min<size_t>(kParts, items / std::max<size_t>(minPart, 1)));
  }

  // body(part, first, last) over [0, items) in `parts` parts (from count); returns when all are
  // done.
  void run(size_t items, size_t parts, const std::function<void(size_t, size_t, size_t)>& body) {
    if (parts < 2 || !mPool) {
      body(0, 0, items);
      return;
    }
    for (size_t k = 0; k + 1 < parts; ++k) {
      smart_pointer<RangeTask> task =
          new RangeTask(&body, k, items * k / parts, items * (k + 1) / parts);
      mPool->sumbit(task.get());  // the pool keeps its own reference
    }
    body(parts - 1, items * (parts - 1) / parts, items);
    mPool->waitForAllTasks();
  }

 private:
  std::unique_ptr<ThreadPool> mPool;
};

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
  Parts parts(h);
  const size_t reduceParts = parts.count(hs, kMinRowsPerPart / kAITMReduction);
  std::atomic<bool> reduced{true};
  parts.run(hs, reduceParts, [&](size_t, size_t first, size_t last) {
    if (!cpukernels::reduceRgbRows(picture, w, h, hdr1k.get(), ws, hs, static_cast<int>(first),
                                   static_cast<int>(last))) {
      reduced = false;
    }
  });
  if (!reduced) {
    LOGI("HDR2SDRDownTransform: row buffers MEM MALLOC FAILED!");
    return -1;
  }
  memcpy(hdr1kDown.get(), hdr1k.get(), smallValues * sizeof(float));

  // Stage 1: linear light, luminance, desaturated colour ratios, global curve and sRGB.
  const size_t pixelParts = parts.count(smallPixels, static_cast<size_t>(ws) * kMinRowsPerPart);
  parts.run(smallPixels, pixelParts, [&](size_t, size_t first, size_t last) {
    stage1(hdr1k.get(), hdrLum.get(), first, last, *mode, hlgEotf.get(), tmcGtm.get(),
           srgbOetf.get());
  });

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
  parts.run(smallPixels, pixelParts, [&](size_t, size_t first, size_t last) {
    stage2(hdr1k.get(), hdrLum.get(), hdrLumBase.get(), first, last, *mode, srgbOetf.get(),
           hlgEotf.get());
  });

  // Coefficients of the small result against the small input: a into hdr1k_down, b into hdr1k.
  filter.initBuffers(ws, hs, ws, hs, kAITMCoefRadius, ch);
  filter.filter(hdr1kDown.get(), hdr1k.get(), hdr1k.get(), kAITMCoefRadius, kAITMCoefEps, 1.0f, ws,
                hs, false, 0, 0, 0);

  // a and b brought to full size row by row and applied to the picture. Every part's row buffers
  // are made before any row is written, so a failure leaves the picture as it was.
  const size_t applyParts = parts.count(h, kMinRowsPerPart);
  std::vector<std::unique_ptr<cpukernels::CoefficientRowApplier>> appliers;
  for (size_t k = 0; k < applyParts; ++k) {
    appliers.push_back(std::make_unique<cpukernels::CoefficientRowApplier>(
        hdr1kDown.get(), hdr1k.get(), ws, hs, w, h));
    if (!appliers.back()->ok()) {
      LOGI("HDR2SDRDownTransform: row buffers MEM MALLOC FAILED!");
      return -1;
    }
  }
  parts.run(h, applyParts, [&](size_t part, size_t first, size_t last) {
    appliers[part]->apply(picture, static_cast<int>(first), static_cast<int>(last));
  });
  return 0;
}
