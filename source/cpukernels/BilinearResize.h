// The bilinear resize kernels. Each class resizes one interleaved pixel layout; they differ
// by elements per pixel, element type, scale rule, neighbour rule and arithmetic:
//
//   scale   S1: src / dst in both modes;  S2: (src - a) / (dst - a), a = 1 with alignCorners
//   coord   alignCorners: scale * d;  otherwise max(fma(scale, d + 0.5, -0.5), 0)
//   neighbours  N1: i0 = trunc(s), i1 = i0 + 1 below the last index;
//               N2: floor(s), ceil(s) clamped;  N3: s clamped to [0, n - 1], floor, ceil
//   blend   F1: horizontal blends as fma(1 - fx, P00, fx * P01), unfused vertical blend;
//           F3: every product and sum rounded on its own
//
// process(io, params) returns -1 for a null io, params, src or dst, or for a source that
// cannot be read (size below 1, stride shorter than a row); 0 with nothing written for an
// empty destination; otherwise it writes every destination pixel (never the stride padding)
// and returns 0.
#pragma once

#include "cpukernels/Feature.h"

// The members every resize class has: process() and the two coordinate helpers (the
// helpers have no callers; process computes the same inline).
#define QV_BILINEAR_RESIZE_MEMBERS(Name)                                  \
 public:                                                                  \
  Name() = default;                                                       \
  ~Name() override = default;                                             \
  int process(void* io, void* params) override;                           \
  float areaPixelComputeScale(int in, int out, bool align, float unused); \
  float areaPixelComputeSourceIndex(float scale, int dst, bool align, bool cubic);

// Three floats a pixel (S1, N1, F1): the kernel the HDR transform engine uses.
class BilinearResizeRgbFP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbFP32)
};

// Same behaviour as BilinearResizeRgbFP32.
class BilinearResizeRgbFP : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbFP)
};

// Three u8 a pixel, truncating output (S1, N1, F1).
class BilinearResizeRgbU8 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbU8)
};

// Three u16 a pixel, truncating output (S1, N1, F1).
class BilinearResizeRgbU16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbU16)
};

class BilinearResizeYuv444U8 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeYuv444U8)
};

class BilinearResizeYuv444U16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeYuv444U16)
};

class BilinearResizeYuv444FP16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeYuv444FP16)
};

class BilinearResizeYuv444FP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeYuv444FP32)
};

class BilinearResizeGrayFP16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeGrayFP16)
};

class BilinearResizeGrayFP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeGrayFP32)
};

// A raw plane resized as one grey channel (neighbours are adjacent pixels, not pixels of
// the same colour).
class BilinearResizeBayerU16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeBayerU16)
};

// Computes only a window of the resized grey image: rows kH * marginTop up to
// dstHeight - kH * marginBottom and columns likewise (kH = dstHeight / srcHeight, kW =
// dstWidth / srcWidth, integer division), written packed from the destination start. The
// window is kept inside the destination.
class BilinearResizePatchGrayFP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizePatchGrayFP32)
};

// Two floats a pixel (a flow field); values are blended as they are, not rescaled.
class BilinearResizeRemapFP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRemapFP32)
};

class BilinearResizeRaw1x4FP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRaw1x4FP32)
};

// Four u16 a pixel in, four floats out: the blend divided by 65535.
class BilinearResizeRaw1x4U162Float : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRaw1x4U162Float)
};

class BilinearResizeRaw1x16FP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRaw1x16FP32)
};

// Sixteen u16 a pixel in, sixteen floats out (blend / 65535), four lanes at a time.
class BilinearResizeRaw1x16U162Float : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRaw1x16U162Float)
};

// Four halves a pixel (S2, N1, F1), with a table-driven variant.
class BilinearResizeRgbaFP16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbaFP16)
  // Half-pixel mapping whatever alignCorners says (it only changes the scale), clamped
  // floor/ceil neighbours, F3 on four lanes widened to float.
  virtual int processV1(void* io, void* params);
};

// `channels` halves a pixel (S2, N1, F1); eight channels at a time when there are enough.
class BilinearResizeFP16 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeFP16)
};

// Four floats a pixel (S1, N2, F1), with a fused vector variant.
class BilinearResizeRgbaFP32 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbaFP32)
  // F2: t = fma(fx, P01, P00 * (1 - fx)), b likewise, out = fma(fy, b, t * (1 - fy)), on
  // whole 4-float pixels. May differ from process() in the last bit.
  virtual int processNeon(void* io, void* params);
};

// Four floats a pixel handled as one vector (S2, N3, F3), with three table-driven variants.
class BilinearResizeRgbaFP32X4 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeRgbaFP32X4)
  // Half-pixel mapping with scale src / dst (alignCorners not read); same floats as
  // process() with alignCorners clear.
  virtual int processAlignFalse(void* io, void* params);
  // The same, sixteen pixels a step (a shorter last block for the rest of the row).
  virtual int processAlignFalseV1(void* io, void* params);
  // Aligned mapping with scale (src - 1) / (dst - 1); the last row and column map exactly
  // onto the last source row and column, and a destination size of 1 takes the last one.
  virtual int processAlignTrue(void* io, void* params);

  float areaPixelComputeScaleFalse(int in, int out, float unused);
  float areaPixelComputeScaleTrue(int in, int out, float unused);
};

// One u8 a pixel (S2, N3, F1), rounded output (halves away from zero), with a table-driven
// variant giving the same bytes.
class BilinearResizeGrayU8 : public Feature {
  QV_BILINEAR_RESIZE_MEMBERS(BilinearResizeGrayU8)
  virtual int processOpt(void* io, void* params);
};
