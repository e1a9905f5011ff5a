// The extra processing variants of four resize classes: table-driven walks (index and
// weight tables built once per destination row and column, then lookups only) and the fused
// vector blend of BilinearResizeRgbaFP32.
#include <stdint.h>

#include <cmath>

#include "cpukernels/BilinearResize.h"
#include "cpukernels/BilinearResizeCore.h"
#include "cpukernels/BilinearResizeRows.h"
#include "cpukernels/BilinearResizeVector.h"

using namespace cpukernels::resize;

namespace {

// Null checks (-1), empty destination (0, nothing written), unusable layout (-1); 1 to go on.
int beginVariant(void* io, void* params, FeatureIO** fio, BilinearResizeParams** p, int C) {
  const int status = beginCall(io, params, fio, p);
  if (status <= 0) return status;
  return layoutUsable(**p, C, (*p)->dstWidth) ? 1 : -1;
}

float clampToAxis(float s, int n) {
  const float last = static_cast<float>(n - 1);
  if (s < 0.0f) return 0.0f;
  return s > last ? last : s;
}

// Half-pixel coordinates clamped into the source, whatever alignCorners says.
void buildHalfPixelTable(AxisTable& table, float scale, int out, int n) {
  for (int d = 0; d < out; ++d) {
    table.add(clampToAxis(std::fma(scale, static_cast<float>(d) + 0.5f, -0.5f), n));
  }
}

// The align-false variants of the 4-float class: scale src / dst, half-pixel mapping
// clamped into the source, F3, walked kBlock pixels a step.
template <int kBlock>
int alignFalse(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginVariant(io, params, &fio, &p, 4);
  if (status <= 0) return status;
  AxisTable rows(p->dstHeight);
  AxisTable cols(p->dstWidth);
  buildHalfPixelTable(rows, scaleS1(p->srcHeight, p->dstHeight), p->dstHeight, p->srcHeight);
  buildHalfPixelTable(cols, scaleS1(p->srcWidth, p->dstWidth), p->dstWidth, p->srcWidth);
  blendTablesRows<float, StoreFloat, RowForm::F3, RgbaF3Pixels, kBlock>(*fio, *p, 4, rows, cols);
  return 0;
}

}  // namespace

int BilinearResizeRgbaFP16::processV1(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginVariant(io, params, &fio, &p, 4);
  if (status <= 0) return status;
  // The flag enters the scale as a signed byte; the mapping is half-pixel in both modes.
  const int a = static_cast<signed char>(p->alignCorners);
  AxisTable rows(p->dstHeight);
  AxisTable cols(p->dstWidth);
  buildHalfPixelTable(rows, scaleS2(p->srcHeight, p->dstHeight, a), p->dstHeight, p->srcHeight);
  buildHalfPixelTable(cols, scaleS2(p->srcWidth, p->dstWidth, a), p->dstWidth, p->srcWidth);
  blendTablesRows<half, StoreHalf, RowForm::F3, RgbaHalfF3Pixels>(*fio, *p, 4, rows, cols);
  return 0;
}

int BilinearResizeRgbaFP32::processNeon(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginVariant(io, params, &fio, &p, 4);
  if (status <= 0) return status;
  resizeWindowRows<float, StoreFloat, Scale::S1, Neighbour::N2, RowForm::F2, RgbaF2Pixels>(
      *fio, *p, 4, 0, p->dstHeight, 0, p->dstWidth, p->alignCorners != 0 ? 1 : 0);
  return 0;
}

int BilinearResizeRgbaFP32X4::processAlignFalse(void* io, void* params) {
  return alignFalse<1>(io, params);
}

int BilinearResizeRgbaFP32X4::processAlignFalseV1(void* io, void* params) {
  // Sixteen pixels a step; when the width is not a multiple of sixteen the last block of
  // a row is shorter, so nothing past the row or the column tables is touched.
  return alignFalse<16>(io, params);
}

int BilinearResizeRgbaFP32X4::processAlignTrue(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginVariant(io, params, &fio, &p, 4);
  if (status <= 0) return status;
  // Aligned mapping for all but the last index, which lands exactly on the last source
  // row (column); a destination of one row (column) takes that last one.
  auto build = [](AxisTable& table, int in, int out) {
    if (out >= 2) {
      const float scale = static_cast<float>(in - 1) / static_cast<float>(out - 1);
      for (int d = 0; d < out - 1; ++d) table.add(scale * static_cast<float>(d));
    }
    table.addExact(in - 1);
  };
  AxisTable rows(p->dstHeight);
  AxisTable cols(p->dstWidth);
  build(rows, p->srcHeight, p->dstHeight);
  build(cols, p->srcWidth, p->dstWidth);
  blendTablesRows<float, StoreFloat, RowForm::F3, RgbaF3Pixels>(*fio, *p, 4, rows, cols);
  return 0;
}

int BilinearResizeGrayU8::processOpt(void* io, void* params) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginVariant(io, params, &fio, &p, 1);
  if (status <= 0) return status;
  const bool align = p->alignCorners != 0;
  const int a = align ? 1 : 0;
  auto build = [align](AxisTable& table, float scale, int out, int n) {
    for (int d = 0; d < out; ++d) table.add(clampToAxis(sourceCoord(scale, d, align), n));
  };
  AxisTable rows(p->dstHeight);
  AxisTable cols(p->dstWidth);
  build(rows, scaleS2(p->srcHeight, p->dstHeight, a), p->dstHeight, p->srcHeight);
  build(cols, scaleS2(p->srcWidth, p->dstWidth, a), p->dstWidth, p->srcWidth);
  blendTablesRows<uint8_t, StoreRoundU8, RowForm::F1,
                  ScalarPixels<uint8_t, StoreRoundU8, Form::F1>>(*fio, *p, 1, rows, cols);
  return 0;
}
