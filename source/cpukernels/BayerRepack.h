// Bayer and raw repacking kernels: they pick the samples of each 2 x 2 colour quad (Bayer)
// or each 4 x 4 tile of 2 x 2 same-colour blocks (quad Bayer) and write them as groups of 4
// or 16 consecutive values, reordered by a colour pattern code and optionally converted
// (u16 to half, or u16 to float / 1023). No interpolation: every output value is one input
// sample.
//
// Pattern codes 0..3 (RGGB, GBRG, GRBG, BGGR): bit 0 shifts the mosaic by one row, bit 1 by
// one column, relative to code 0.
//
// process(io, params) returns -1 for a null io, params, src or dst, and for sizes that are
// not multiples of the group (2 for Bayer, 4 for quad Bayer: the last group would read
// outside the image); 0 when it wrote the output, and 0 without writing for an unknown
// pattern code (kernels that switch on it) or an empty image.
#pragma once

#include "cpukernels/Feature.h"

// Second argument of every repacking kernel's `process`. Strides count elements and are
// read only by the strided kernels.
struct BayerRepackParams {
  int width;  // pixels (Bggr2Raw1x16FP32: 4-float pixels)
  int height;
  int srcStride;
  int dstStride;
  int patternType;     // colour pattern code of the source
  int dstPatternType;  // code wanted in the output (the two shifted-walk kernels)
};

// Packed (no strides): 16-bit words, each quad reordered so that blue comes first and red
// last.
class Bayer2BggrFP16 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Packed: u16 samples to half, quads reordered as Bayer2BggrFP16.
class Bayer2BggrU16FP16 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Packed: u16 samples to float / 1023, quads in the second permutation table's order.
class Bayer2BggrU16FP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Packed: 32-bit words, each quad in row order (pattern not read).
class Bayer2BggrFP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Packed: 16-bit words, the four block-leading samples of each 4 x 4 tile, reordered as
// Bayer2BggrFP16.
class QuadBayer2BggrFP16 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Strided: 32-bit words, the four block-leading samples of each tile in row order; band k
// is written from element 4 * k * dstStride.
class QuadBayer2BggrFP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Strided: 4-float pixels, each 2 x 2 group of pixels written as 16 floats in the second
// permutation table's order.
class Bggr2Raw1x16FP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Strided: u16 samples to float / 1023, each quad in row order; logs the pattern code.
class Bayer2Raw1x4FP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Strided: u16 samples, each quad in row order, starting on the colour phase of
// dstPatternType (edge samples replaced by the nearest sample of the same colour).
class Bayer2Raw1x4U16 : public Feature {
 public:
  int process(void* io, void* params) override;
  // Row and column shift (0 or 1) between two pattern codes; codes outside 1..3 count as 0.
  virtual int calculStartXAndY(int& startX, int& startY, int srcType, int dstType);
};

// Strided: u16 samples to float / 1023, each tile as its four same-colour blocks in order.
class QuadBayer2Raw1x16FP32 : public Feature {
 public:
  int process(void* io, void* params) override;
};

// Strided: u16 samples, each tile as its four blocks, starting on the colour phase of
// dstPatternType (shift counted in 2 x 2 blocks).
class QuadBayer2Raw1x16U16 : public Feature {
 public:
  int process(void* io, void* params) override;
  // Twice the Bayer shifts: 0 or 2.
  virtual int calculStartXAndY(int& startX, int& startY, int srcType, int dstType);
};
