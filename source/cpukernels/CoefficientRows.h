// Row-wise pieces of a tone operator that fits per-pixel linear coefficients a and b on a reduced
// copy of a picture: the bilinear reduction of a picture read row by row, and the up-sampling of
// a and b fused with their application, so that no full-size float image of the picture, of a or
// of b is ever made. Both resize as BilinearResizeRgbFP32 does (three floats a pixel, scale source
// / destination, half-pixel centres, alignCorners 0) through the same row engine, with the same
// taps, weights and order of operations: every value is bit for bit the one that resizing whole
// images with that class gives.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace cpukernels {

// A full-size picture of three-float pixels that a row-wise kernel reads, and writes back, one
// row at a time. Distinct rows may be asked for from several threads at once.
class RgbRows {
 public:
  virtual ~RgbRows() = default;
  // Row y as width x 3 floats: either a pointer into the picture or `scratch` (room for width x 3
  // floats) filled and returned. A kernel that writes the row writes its result there.
  virtual float* row(int y, float* scratch) = 0;
  // Called once a kernel has written the result of row y into `values`, the pointer row(y, ...)
  // gave.
  virtual void store(int y, const float* values) = 0;
};

// A packed float image, read and written in place.
class FloatRgbRows : public RgbRows {
 public:
  FloatRgbRows(float* rgb, int width) : mRgb(rgb), mRowFloats(static_cast<size_t>(width) * 3) {}
  float* row(int y, float* scratch) override;
  void store(int, const float*) override {}

 private:
  float* mRgb;
  size_t mRowFloats;
};

// A picture in one of the gallery's packed formats, written back as RGBA8 into another image
// (which may be the input itself when their rows lie at the same places: each row is read whole
// before its result is written). Each channel value read is min(code / 1023, 1) for RGB10_A2
// words (red in the low bits, alpha not read) and the value clamped to 0..1 for RGBA half floats
// (the fourth channel not read); each written is (int)(clamp(v, 0, 1) x 255), truncated, with
// alpha 255.
class PackedRgbRows : public RgbRows {
 public:
  enum Format { kRgb10A2, kRgbaHalf };
  PackedRgbRows(Format format, const void* in, size_t inStride, uint8_t* out, size_t outStride,
                int width)
      : mFormat(format),
        mIn(static_cast<const uint8_t*>(in)),
        mInStride(inStride),
        mOut(out),
        mOutStride(outStride),
        mWidth(width) {}
  float* row(int y, float* scratch) override;
  void store(int y, const float* values) override;

 private:
  Format mFormat;
  const uint8_t* mIn;
  size_t mInStride;
  uint8_t* mOut;
  size_t mOutStride;
  int mWidth;
};

// Rows [y0, y1) of `picture` (w x h) resized to dw x dh, written to dst (rows packed, row y at
// y x dw x 3): true, or false with nothing written when its row buffers cannot be allocated.
bool reduceRgbRows(RgbRows& picture, int w, int h, float* dst, int dw, int dh, int y0, int y1);

// Applies the coefficient images a and b (ws x hs, three floats a pixel, rows packed) to rows of
// a w x h picture: a and b are brought to w x h one row at a time, and each value v of the row
// becomes clamp(a v + b, 0, 1), the product and the sum each rounded (a NaN stays NaN). One object
// for each thread that applies rows; its row buffers are allocated when it is made.
class CoefficientRowApplier {
 public:
  CoefficientRowApplier(const float* a, const float* b, int ws, int hs, int w, int h);
  ~CoefficientRowApplier();
  CoefficientRowApplier(const CoefficientRowApplier&) = delete;
  CoefficientRowApplier& operator=(const CoefficientRowApplier&) = delete;

  // false when the row buffers could not be allocated: apply must not be called then.
  bool ok() const;
  // Rows [y0, y1) of picture (0 <= y0 <= y1 <= h). Later calls continue with later rows.
  void apply(RgbRows& picture, int y0, int y1);

 private:
  struct State;
  std::unique_ptr<State> mState;
};

}  // namespace cpukernels
