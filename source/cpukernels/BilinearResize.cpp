// The bilinear resize family: each class is one choice of element type, elements per pixel,
// scale rule, neighbour rule and blend form, run by the generic engine.
#include "cpukernels/BilinearResize.h"

#include <stdint.h>

#include <cmath>

#include "cpukernels/BilinearResizeCore.h"
#include "cpukernels/BilinearResizeRows.h"
#include "cpukernels/BilinearResizeVector.h"

using namespace cpukernels::resize;

namespace {

// The coordinate helper every class carries.
float sourceIndexOf(float scale, int dst, bool align, bool cubic) {
  // Aligned mapping has no half-pixel offset, so destination index 0 lands on source 0; with the
  // S2 scale (4 - 1) / (2 - 1) = 3, index 1 lands on source 3, the last index.
  if (align) return scale * static_cast<float>(dst);
  // Half-pixel mapping computed with a single rounding: scale 2 and index 0 give 2 * 0.5 - 0.5 =
  // 0.5.
  const float s = std::fma(scale, static_cast<float>(dst) + 0.5f, -0.5f);
  // Upscaling produces negative coordinates near the start (scale 0.5, index 0 gives -0.25); they
  // are clamped to 0 unless `cubic` is set, in which case the negative value is returned.
  return (s < 0.0f && !cubic) ? 0.0f : s;
}

}  // namespace

// Helpers for S1 classes: the scale is src / dst whatever `align` says, and the trailing float is
// ignored.
#define QV_S1_HELPERS(Name)                                                                    \
  float Name::areaPixelComputeScale(int in, int out, bool, float) { return scaleS1(in, out); } \
  float Name::areaPixelComputeSourceIndex(float scale, int dst, bool align, bool cubic) {      \
    return sourceIndexOf(scale, dst, align, cubic);                                            \
  }

// Helpers for S2 classes: `align` picks a = 1, so aligned corners scale by (in - 1) / (out - 1)
// and unaligned ones by in / out.
#define QV_S2_HELPERS(Name)                                                               \
  float Name::areaPixelComputeScale(int in, int out, bool align, float) {                 \
    return scaleS2(in, out, align ? 1 : 0);                                               \
  }                                                                                       \
  float Name::areaPixelComputeSourceIndex(float scale, int dst, bool align, bool cubic) { \
    return sourceIndexOf(scale, dst, align, cubic);                                       \
  }

// ---------------------------------------------------------------------------------------
// Classes with scale S1.

// S1, N1, F1 classes whose process is the plain scalar engine.
#define QV_S1_N1_F1_CLASS(Name, In, Store, C)                                           \
  int Name::process(void* io, void* params) {                                           \
    return runResizeRows<In, Store, Scale::S1, Neighbour::N1, Form::F1>(io, params, C); \
  }                                                                                     \
  QV_S1_HELPERS(Name)

// Each entry gives the source element type, the output conversion and the elements per pixel; for
// example, RgbU8 reads three bytes a pixel and truncates each blend.
QV_S1_N1_F1_CLASS(BilinearResizeRgbFP32, float, StoreFloat, 3)
QV_S1_N1_F1_CLASS(BilinearResizeRgbFP, float, StoreFloat, 3)
QV_S1_N1_F1_CLASS(BilinearResizeRgbU8, uint8_t, StoreTruncU8, 3)
QV_S1_N1_F1_CLASS(BilinearResizeRgbU16, uint16_t, StoreTruncU16, 3)
QV_S1_N1_F1_CLASS(BilinearResizeYuv444U8, uint8_t, StoreTruncU8, 3)
QV_S1_N1_F1_CLASS(BilinearResizeYuv444U16, uint16_t, StoreTruncU16, 3)
QV_S1_N1_F1_CLASS(BilinearResizeYuv444FP16, half, StoreHalf, 3)
QV_S1_N1_F1_CLASS(BilinearResizeYuv444FP32, float, StoreFloat, 3)
QV_S1_N1_F1_CLASS(BilinearResizeGrayFP16, half, StoreHalf, 1)
QV_S1_N1_F1_CLASS(BilinearResizeGrayFP32, float, StoreFloat, 1)
QV_S1_N1_F1_CLASS(BilinearResizeBayerU16, uint16_t, StoreTruncU16, 1)
QV_S1_N1_F1_CLASS(BilinearResizeRemapFP32, float, StoreFloat, 2)
QV_S1_N1_F1_CLASS(BilinearResizeRaw1x4FP32, float, StoreFloat, 4)
QV_S1_N1_F1_CLASS(BilinearResizeRaw1x4U162Float, uint16_t, StoreUnitFloat, 4)
QV_S1_N1_F1_CLASS(BilinearResizeRaw1x16FP32, float, StoreFloat, 16)

int BilinearResizeRaw1x16U162Float::process(void* io, void* params) {
  // Same engine as the classes above, with the Raw16UnitPixels pixel policy in place of the
  // default per-element one.
  return runResizeRows<uint16_t, StoreUnitFloat, Scale::S1, Neighbour::N1, Form::F1,
                       Raw16UnitPixels>(io, params, 16);
}
QV_S1_HELPERS(BilinearResizeRaw1x16U162Float)

int BilinearResizeRgbaFP32::process(void* io, void* params) {
  // N2 neighbours: floor(s) and ceil(s), with the second clamped to the last index.
  return runResizeRows<float, StoreFloat, Scale::S1, Neighbour::N2, Form::F1>(io, params, 4);
}
QV_S1_HELPERS(BilinearResizeRgbaFP32)

int BilinearResizePatchGrayFP32::process(void* io, void* params) {
  // These checks are written out here instead of using beginCall, so an empty destination is not
  // rejected early; the window clamp below turns it into an empty window instead.
  auto* fio = static_cast<FeatureIO*>(io);
  auto* p = static_cast<BilinearResizeParams*>(params);
  if (fio == nullptr || p == nullptr) return -1;
  if (fio->src == nullptr || fio->dst == nullptr) return -1;
  // Scale factors between the image and the margins (integer division, 0 for a zero
  // divisor), computed wide so no size overflows.
  const int64_t kH = p->srcHeight != 0 ? int64_t{p->dstHeight} / p->srcHeight : 0;
  // Example: 100 source columns resized to 400 give kW = 4, so marginLeft 10 puts x0 at 40; 250 /
  // 100 truncates to 2.
  const int64_t kW = p->srcWidth != 0 ? int64_t{p->dstWidth} / p->srcWidth : 0;
  int64_t y0 = kH * p->marginTop;
  int64_t y1 = int64_t{p->dstHeight} - kH * p->marginBottom;
  int64_t x0 = kW * p->marginLeft;
  int64_t x1 = int64_t{p->dstWidth} - kW * p->marginRight;
  // The window stays inside the resized image: margins outside it would map to source rows
  // past the image and write rows the caller did not size.
  if (y0 < 0) y0 = 0;
  if (x0 < 0) x0 = 0;
  if (y1 > p->dstHeight) y1 = p->dstHeight;
  if (x1 > p->dstWidth) x1 = p->dstWidth;
  // Margins that meet or cross leave an empty window, and nothing is written.
  if (y0 >= y1 || x0 >= x1) return 0;
  // The destination stride is checked against the window width, not dstWidth, because window rows
  // are written packed from the destination start.
  if (!layoutUsable(*p, 1, static_cast<int>(x1 - x0))) return -1;
  // Scales still come from the full dstWidth x dstHeight, so each window pixel gets the same value
  // as in a full resize.
  resizeWindowRows<float, StoreFloat, Scale::S1, Neighbour::N1, RowForm::F1,
                   ScalarPixels<float, StoreFloat, Form::F1>>(
      *fio, *p, 1, static_cast<int>(y0), static_cast<int>(y1), static_cast<int>(x0),
      static_cast<int>(x1), p->alignCorners != 0 ? 1 : 0);
  return 0;
}
QV_S1_HELPERS(BilinearResizePatchGrayFP32)

// ---------------------------------------------------------------------------------------
// Classes with scale S2.

int BilinearResizeRgbaFP16::process(void* io, void* params) {
  return runResizeRows<half, StoreHalf, Scale::S2, Neighbour::N1, Form::F1>(io, params, 4);
}
QV_S2_HELPERS(BilinearResizeRgbaFP16)

int BilinearResizeFP16::process(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  // beginCall returns -1 for a null pointer and 0 for an empty destination; both are passed
  // straight back to the caller.
  const int status = beginCall(io, params, &fio, &p);
  if (status <= 0) return status;
  // A channel count below 1 writes nothing and returns 0.
  if (p->channels < 1) return 0;
  if (!layoutUsable(*p, p->channels, p->dstWidth)) return -1;
  resizeWindowRows<half, StoreHalf, Scale::S2, Neighbour::N1, RowForm::F1, HalfPixelsF1>(
      *fio, *p, p->channels, 0, p->dstHeight, 0, p->dstWidth, p->alignCorners != 0 ? 1 : 0);
  return 0;
}
QV_S2_HELPERS(BilinearResizeFP16)

int BilinearResizeRgbaFP32X4::process(void* io, void* params) {
  // Clamped floor/ceil neighbours (N3) with every product rounded separately (F3), through the
  // RgbaF3Pixels policy.
  return runResizeRows<float, StoreFloat, Scale::S2, Neighbour::N3, Form::F3, RgbaF3Pixels>(
      io, params, 4);
}
QV_S2_HELPERS(BilinearResizeRgbaFP32X4)

float BilinearResizeRgbaFP32X4::areaPixelComputeScaleFalse(int in, int out, float) {
  // Unlike the S2 helpers, these fix the mode: the False helper uses in / out and the True helper
  // uses (in - 1) / (out - 1).
  return scaleS1(in, out);
}

float BilinearResizeRgbaFP32X4::areaPixelComputeScaleTrue(int in, int out, float) {
  return scaleS2(in, out, 1);
}

int BilinearResizeGrayU8::process(void* io, void* params) {
  // StoreRoundU8 rounds to nearest, halves away from zero, instead of truncating.
  return runResizeRows<uint8_t, StoreRoundU8, Scale::S2, Neighbour::N3, Form::F1>(io, params, 1);
}
QV_S2_HELPERS(BilinearResizeGrayU8)
