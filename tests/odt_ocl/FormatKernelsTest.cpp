// Format conversion, tone-curve, resize and gain-mask kernels of the program "transform",
// each against a CPU reference of its formulas on small pictures. Block kernels run with
// the launchers' 32x32 work-groups over pictures of 64 x 64 and with an odd width or
// height (the last column or row is left alone); resizes run without a local size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "OdtClFixture.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"

using namespace odtcl;
using namespace odtref;
using namespace odttest;

namespace {

// A picture size and the label used in SCOPED_TRACE.
struct Shape {
  int w;
  int h;
  const char* name;
};
// Each has 32 x 32 blocks: the last column of 65 and the last row of 65 are not covered.
const Shape kBlockShapes[] = {
    {64, 64, "64x64"}, {65, 64, "odd width 65x64"}, {64, 65, "odd height 64x65"}};

// The global size of the block kernels: each work-item covers a 2 x 2 block, so 32 x 32 items span
// 64 x 64 pixels; with kLocal32 this is one work-group.
const size_t kBlockGlobalW = 32;
const size_t kBlockGlobalH = 32;

// A P010 image of the picture on the device.
Mem p010Image(Env& env, const P010& p) { return env.imageU16(p.w, yuvRows(p.h), p.data.data()); }

// A P010 output image filled with the sentinel.
Mem sentinelU16Image(Env& env, int w, int rows) {
  // Every sample, luma and chroma rows alike, starts as kSentinel16, so samples the kernel must
  // not touch can be checked.
  std::vector<uint16_t> fill(static_cast<size_t>(w) * rows, kSentinel16);
  return env.imageU16(w, rows, fill.data());
}

// Random RGBA half pixels (values exactly representable as half) and their float values.
struct HalfPicture {
  int w;
  int h;
  std::vector<uint16_t> bits;  // 4 per pixel
  // Decodes a pixel's three colour halves with fromHalf; the fourth half (alpha) is never read.
  Rgb px(int x, int y) const {
    const uint16_t* p = &bits[(static_cast<size_t>(y) * w + x) * 4];
    return {fromHalf(p[0]), fromHalf(p[1]), fromHalf(p[2])};
  }
  // The same top-left, top-right, bottom-left, bottom-right order that blockRgb gives the P010
  // block references.
  void block(int i, int j, Rgb c[4]) const {
    c[0] = px(2 * i, 2 * j);
    c[1] = px(2 * i + 1, 2 * j);
    c[2] = px(2 * i, 2 * j + 1);
    c[3] = px(2 * i + 1, 2 * j + 1);
  }
};

HalfPicture randomHalfPicture(int w, int h, uint32_t seed, float lo = 0.0f, float hi = 1.0f) {
  // Both sizes are copied, so px can index with p.w.
  HalfPicture p{w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h * 4)};
  Rng rng(seed);
  for (size_t i = 0; i < p.bits.size(); ++i) {
    // Each fourth half (alpha) is 1.0; the colours are uniform in [lo, hi) and then stored as
    // half, so px returns exactly the values the device reads.
    p.bits[i] = toHalf(i % 4 == 3 ? 1.0f : rng.uniform(lo, hi));
  }
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// P010 <-> RGBA half. RGBA halves are the reference rounded to nearest; P010 codes exact.

TEST(FormatKernels, P010ToRgbaHalf) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_p010_to_rgbaf16");
  for (const Shape& s : kBlockShapes) {
    SCOPED_TRACE(s.name);
    // The seed depends on the shape, so each shape gets a different picture.
    P010 src = randomP010(s.w, s.h, 11 + s.w + s.h);
    Mem in = p010Image(env, src);
    // Pixels the kernel leaves alone keep half(-7.0), and the expected image holds that same value
    // there.
    std::vector<uint16_t> fill(static_cast<size_t>(s.w) * s.h * 4, toHalf(-7.0f));
    Mem out = env.imageRgbaHalf(s.w, s.h, fill.data());
    // Each P010 argument in these block-kernel calls is followed by a height (here s.h); then come
    // the width and the height.
    ASSERT_EQ(env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, in, s.h, s.w, s.h),
              CL_SUCCESS);
    // The conversion is linear and evaluated in float as the reference does; the half store
    // rounds to nearest, so the bits equal the reference's (a store that truncates is one step
    // low on about half the samples).
    std::vector<uint16_t> got = env.readImage<uint16_t>(out, s.w, s.h, 4);
    std::vector<uint16_t> want(got.size(), toHalf(-7.0f));
    // Only the even part is written: for 65, columns or rows 0..63, the ones in full 2 x 2 blocks.
    for (int y = 0; y < (s.h & ~1); ++y) {
      for (int x = 0; x < (s.w & ~1); ++x) {
        Rgb c = src.rgb(x, y);
        uint16_t* p = &want[(static_cast<size_t>(y) * s.w + x) * 4];
        p[0] = toHalf(c.r);
        p[1] = toHalf(c.g);
        p[2] = toHalf(c.b);
        p[3] = toHalf(1.0f);
      }
    }
    // Each row is s.w x 4 halves.
    EXPECT_TRUE(sameSamples(got, want, s.w * 4));
  }
}

TEST(FormatKernels, RgbaHalfToP010TruncatesAndAveragesTheBlock) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_rgbaf16_to_p010");
  for (const Shape& s : kBlockShapes) {
    SCOPED_TRACE(s.name);
    HalfPicture src = randomHalfPicture(s.w, s.h, 5 + s.w * s.h);
    Mem in = env.imageRgbaHalf(s.w, s.h, src.bits.data());
    int rows = yuvRows(s.h);
    Mem out = sentinelU16Image(env, s.w, rows);
    ASSERT_EQ(env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, s.h, in, s.w, s.h),
              CL_SUCCESS);
    // Counts the blocks whose top-left luma code would change if rounded instead of truncated, so
    // a passing comparison is known to tell the two apart.
    int roundingWouldDiffer = 0;
    std::vector<uint16_t> want = blockPlane<uint16_t>(
        s.w, s.w, s.h, kSentinel16, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
          Rgb c[4];
          src.block(i, j, c);
          // false: truncated codes, which the kernel's result must match.
          p010BlockCodes(c, false, l, u, v);
          roundingWouldDiffer += code10Round(lumaY10(c[0])) != l[0];
        });
    EXPECT_TRUE(sameSamples(env.readImage<uint16_t>(out, s.w, rows, 1), want, s.w));
    // The fixture tells truncation from rounding.
    EXPECT_GT(roundingWouldDiffer, 100);
  }
}

TEST(FormatKernels, CvtmCurveOnP010RoundsAndAveragesMappedPixels) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_cvtm_gamma_p010");
  // An inverted and a gamma 0.6 curve of 1024 entries; two shapes of curve make a swap of the LUT
  // argument with another argument unlikely to pass.
  const std::vector<std::vector<float>> curves = {invertedCurve(1024), gammaCurve(1024, 0.6f)};
  for (size_t ci = 0; ci < curves.size(); ++ci) {
    for (const Shape& s : kBlockShapes) {
      SCOPED_TRACE(std::string(s.name) + (ci ? " gamma curve" : " inverted curve"));
      P010 src = randomP010(s.w, s.h, 21 + s.w + s.h);
      Mem in = p010Image(env, src);
      Mem lut = env.buffer(curves[ci]);
      int rows = yuvRows(s.h);
      Mem out = sentinelU16Image(env, s.w, rows);
      // Argument order: output and its height, input and its height, LUT, width, height.
      ASSERT_EQ(
          env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, s.h, in, s.h, lut, s.w, s.h),
          CL_SUCCESS);
      std::vector<uint16_t> want = blockPlane<uint16_t>(
          s.w, s.w, s.h, kSentinel16, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
            Rgb c[4];
            blockRgb(src, i, j, c);
            // All four pixels are mapped before the block is coded, so chroma is the average of
            // the mapped colours, not the mapped average.
            for (auto& p : c) {
              p = lut1023(curves[ci], p);
            }
            p010BlockCodes(c, true, l, u, v);
          });
      EXPECT_TRUE(sameSamples(env.readImage<uint16_t>(out, s.w, rows, 1), want, s.w));
    }
  }
}

TEST(FormatKernels, CvtmCurveOnRgbaHalfTruncates) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_cvtm_sdr_rgbaf16_to_hdr_p010");
  // A gamma 1.7 curve on an RGBA-half source; the codes are truncated (false below).
  std::vector<float> curve = gammaCurve(1024, 1.7f);
  for (const Shape& s : kBlockShapes) {
    SCOPED_TRACE(s.name);
    HalfPicture src = randomHalfPicture(s.w, s.h, 77 + s.h);
    Mem in = env.imageRgbaHalf(s.w, s.h, src.bits.data());
    Mem lut = env.buffer(curve);
    int rows = yuvRows(s.h);
    Mem out = sentinelU16Image(env, s.w, rows);
    ASSERT_EQ(env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, s.h, in, lut, s.w, s.h),
              CL_SUCCESS);
    std::vector<uint16_t> want = blockPlane<uint16_t>(
        s.w, s.w, s.h, kSentinel16, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
          Rgb c[4];
          src.block(i, j, c);
          for (auto& p : c) {
            p = lut1023(curve, p);
          }
          p010BlockCodes(c, false, l, u, v);
        });
    EXPECT_TRUE(sameSamples(env.readImage<uint16_t>(out, s.w, rows, 1), want, s.w));
  }
}

// ---------------------------------------------------------------------------------------
// AITM per-pixel kernels. Exact codes: luma per pixel, chroma from the top-left pixel of
// each block, all truncated; 65,536-entry curve indexed with round(65535 c).

TEST(AitmKernels, HdrToSdrP010UsesTheTopLeftPixelForChroma) {
  Env& env = Env::get();
  const int w = 32, h = 32;
  // Strides are in bytes: 2 x 32 + 12 = 76 bytes, or 38 samples a row; 6 of them are padding.
  const int srcStride = 2 * w + 12;  // padded rows
  // 84 bytes, or 42 samples a destination row; the expected plane uses pitch dstStride / 2.
  const int dstStride = 2 * w + 20;
  const int dstRows = 64 + 32;  // taller than the source: chroma still at row h
  P010 src = randomP010(w, h, 303);
  std::vector<uint16_t> srcBuf = src.strided(srcStride, 0x3FF);
  std::vector<float> curve = squareCurve();
  std::vector<uint16_t> dstInit(static_cast<size_t>(dstStride / 2) * dstRows, kSentinel16);
  Mem in = env.buffer(srcBuf), lut = env.buffer(curve), out = env.buffer(dstInit);
  // Argument order: destination, its byte stride, source, width, height, source byte stride,
  // 65,536-entry LUT.
  ASSERT_EQ(env.run(env.kernel("odt_aitm_hdr_to_sdr_p010"), {32, 32}, kLocal32, out, dstStride, in,
                    w, h, srcStride, lut),
            CL_SUCCESS);
  // Row-major list of the curve-mapped pixels, one per source pixel; aitmPlane picks from it the
  // luma of each pixel and the chroma of each block's top-left pixel.
  std::vector<Rgb> mapped;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      mapped.push_back(lut65535(curve, src.rgb(x, y)));
    }
  }
  // Pitch 42, source 32 x 32, chroma placed at destination row h = 32.
  std::vector<uint16_t> want = aitmPlane(dstInit, dstStride / 2, w, h, h, mapped);
  EXPECT_TRUE(sameSamples(env.read<uint16_t>(out, want.size()), want, dstStride / 2));
}

TEST(AitmKernels, SdrToHdrP010PutsChromaAfterTheDestinationLuma) {
  Env& env = Env::get();
  const int w = 32, srcH = 32, dstH = 64;
  const int srcStride = 2 * w + 8;
  // 64 bytes: exactly w samples, with no padding.
  const int dstStride = 2 * w;
  P010 src = randomP010(w, srcH, 404);
  std::vector<float> curve = squareCurve();
  std::vector<uint16_t> dstInit(static_cast<size_t>(w) * yuvRows(dstH), kSentinel16);
  Mem in = env.buffer(src.strided(srcStride)), lut = env.buffer(curve), out = env.buffer(dstInit);
  // The launcher's global size is the destination's {width, luma height}.
  ASSERT_EQ(env.run(env.kernel("odt_aitm_sdr_to_hdr_p010"), {32, 64}, kLocal32, out, w, dstH,
                    dstStride, in, w, srcH, srcStride, lut),
            CL_SUCCESS);
  std::vector<Rgb> mapped;
  for (int y = 0; y < srcH; ++y) {
    for (int x = 0; x < w; ++x) {
      mapped.push_back(lut65535(curve, src.rgb(x, y)));
    }
  }
  // The source is 32 rows high, but chroma lands at destination row dstH = 64.
  std::vector<uint16_t> want = aitmPlane(dstInit, w, w, srcH, dstH, mapped);
  EXPECT_TRUE(sameSamples(env.read<uint16_t>(out, want.size()), want, w));
}

TEST(AitmKernels, SdrRgbaHalfToHdrP010) {
  Env& env = Env::get();
  const int w = 32, h = 32;
  // 8 bytes per RGBA half pixel: 272 bytes, or 136 halves a row, of which the last 8 are padding.
  const int srcStride = w * 8 + 16;
  HalfPicture src = randomHalfPicture(w, h, 505);
  // Values outside 0..1 take the first or last curve entry.
  src.bits[0] = toHalf(-0.5f);
  src.bits[1] = toHalf(1.5f);
  // Rows are padded with zero halves.
  std::vector<uint16_t> srcBuf(static_cast<size_t>(srcStride / 2) * h, 0);
  for (int y = 0; y < h; ++y) {
    // Row y of w x 4 halves starts at half y x srcStride / 2.
    std::copy(&src.bits[static_cast<size_t>(y) * w * 4],
              &src.bits[static_cast<size_t>(y + 1) * w * 4],
              &srcBuf[static_cast<size_t>(y) * srcStride / 2]);
  }
  std::vector<float> curve = squareCurve();
  std::vector<uint16_t> dstInit(static_cast<size_t>(w) * yuvRows(h), kSentinel16);
  Mem in = env.buffer(srcBuf), lut = env.buffer(curve), out = env.buffer(dstInit);
  ASSERT_EQ(env.run(env.kernel("odt_aitm_sdr_to_hdr_rgbaf16"), {32, 32}, kLocal32, out, w, h, 2 * w,
                    in, w, h, srcStride, lut),
            CL_SUCCESS);
  std::vector<Rgb> mapped;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      mapped.push_back(lut65535(curve, src.px(x, y)));
    }
  }
  // Proves the clamping: -0.5 gives entry 0 and 1.5 the last entry.
  EXPECT_EQ(mapped[0].r, 0.0f);
  EXPECT_EQ(mapped[0].g, 1.0f);
  std::vector<uint16_t> want = aitmPlane(dstInit, w, w, h, h, mapped);
  EXPECT_TRUE(sameSamples(env.read<uint16_t>(out, want.size()), want, w));
}

TEST(AitmKernels, SdrToHdrNeverWritesPastASmallerDestination) {
  Env& env = Env::get();
  // The source is larger than the destination, and the 32 x 32 global range is larger than 16 x
  // 16.
  const int srcW = 32, srcH = 32, dstW = 16, dstH = 16;
  std::vector<uint16_t> srcHalf(static_cast<size_t>(srcW) * srcH * 4, toHalf(0.5f));
  std::vector<float> curve = squareCurve();
  // The destination buffer is followed by a guard region.
  const size_t dstSamples = static_cast<size_t>(dstW) * yuvRows(dstH);
  std::vector<uint16_t> dstInit(dstSamples + 4096, kSentinel16);
  Mem in = env.buffer(srcHalf), lut = env.buffer(curve), out = env.buffer(dstInit);
  ASSERT_EQ(env.run(env.kernel("odt_aitm_sdr_to_hdr_rgbaf16"), {32, 32}, kLocal32, out, dstW, dstH,
                    2 * dstW, in, srcW, srcH, srcW * 8, lut),
            CL_SUCCESS);
  std::vector<uint16_t> got = env.read<uint16_t>(out, dstInit.size());
  // Every guard sample must still be the sentinel.
  for (size_t i = dstSamples; i < got.size(); ++i) {
    ASSERT_EQ(got[i], kSentinel16) << "written past the destination at sample " << i;
  }
  // The first luma sample and the last chroma sample are written, so the bounds still cover the
  // whole destination.
  EXPECT_NE(got[0], kSentinel16);
  EXPECT_NE(got[dstSamples - 1], kSentinel16);  // last chroma sample of the destination

  // The P010 form is bounded the same way.
  P010 src = randomP010(srcW, srcH, 9);
  // Fresh copies of the same initial contents, so the guard check of the first kernel does not
  // carry over.
  Mem in2 = env.buffer(src.data), out2 = env.buffer(dstInit);
  // The P010 source stride is 2 x srcW bytes, with no padding.
  ASSERT_EQ(env.run(env.kernel("odt_aitm_sdr_to_hdr_p010"), {32, 32}, kLocal32, out2, dstW, dstH,
                    2 * dstW, in2, srcW, srcH, 2 * srcW, lut),
            CL_SUCCESS);
  got = env.read<uint16_t>(out2, dstInit.size());
  for (size_t i = dstSamples; i < got.size(); ++i) {
    ASSERT_EQ(got[i], kSentinel16) << "written past the destination at sample " << i;
  }
}

// ---------------------------------------------------------------------------------------
// Bilinear resizes: half-pixel centres, x0 = clamp(floor(x), 0, W - 1), negative weights
// at the left and top of an enlargement. Exact codes.

namespace {

// The source and destination sizes of one resize.
struct ResizeCase {
  const char* name;
  int srcW, srcH, dstW, dstH;
};
// Scales 40 / 64 = 0.625 and 24 / 64 = 0.375 (enlargement); 150 / 64 = 2.34375 and 130 / 64 =
// 2.03125 (reduction).
const ResizeCase kResizes[] = {{"enlargement", 40, 24, 64, 64}, {"reduction", 150, 130, 64, 64}};

float scaleOf(int src, int dst) { return static_cast<float>(src) / static_cast<float>(dst); }

}  // namespace

TEST(ResizeKernels, U16PlaneSaturatesExtrapolation) {
  Env& env = Env::get();
  // Odd sizes, so neither scale is a simple ratio and the last column and row sit off the
  // half-pixel grid.
  const ResizeCase odd[] = {{"enlargement", 37, 23, 61, 50}, {"reduction", 37, 23, 15, 9}};
  for (const ResizeCase& rc : odd) {
    SCOPED_TRACE(rc.name);
    // Byte strides: for the enlargement, 80 bytes (40 samples, 3 of padding) at the source and 132
    // at the destination.
    const int srcStride = 2 * rc.srcW + 6, dstStride = 2 * rc.dstW + 10;
    Rng rng(rc.dstW);
    std::vector<uint16_t> src(static_cast<size_t>(srcStride / 2) * rc.srcH);
    for (auto& s : src) {
      s = static_cast<uint16_t>(rng.range(0, 65535));
    }
    // A steep left column and top row make an enlargement extrapolate below 0.
    for (int y = 0; y < rc.srcH; ++y) {
      // Column 0 is 0 and column 1 is 60000, so a negative weight at the left edge extrapolates
      // far below zero.
      src[static_cast<size_t>(y) * srcStride / 2] = 0;
      src[static_cast<size_t>(y) * srcStride / 2 + 1] = 60000;
    }
    std::vector<uint16_t> dstInit(static_cast<size_t>(dstStride / 2) * rc.dstH, kSentinel16);
    Mem in = env.buffer(src), out = env.buffer(dstInit);
    float sx = scaleOf(rc.srcW, rc.dstW), sy = scaleOf(rc.srcH, rc.dstH);
    // No local size; the global range is the destination size, one work-item per output sample.
    ASSERT_EQ(env.run(env.kernel("odt_resize_bn_u16"),
                      {static_cast<size_t>(rc.dstW), static_cast<size_t>(rc.dstH)}, nullptr, out,
                      rc.dstW, rc.dstH, dstStride, in, rc.srcW, rc.srcH, srcStride, sx, sy),
              CL_SUCCESS);
    std::vector<uint16_t> want = dstInit;
    int extrapolatedBelowZero = 0;
    for (int j = 0; j < rc.dstH; ++j) {
      // Per axis, bnCoord gives the two source indices and the weight used by bnBlend; the weight
      // may be negative at the left and top of an enlargement.
      BnCoord cy = bnCoord(j, sy, rc.srcH);
      for (int i = 0; i < rc.dstW; ++i) {
        BnCoord cx = bnCoord(i, sx, rc.srcW);
        auto at = [&](int x, int y) {
          return static_cast<float>(src[static_cast<size_t>(y) * srcStride / 2 + x]);
        };
        float v = bnBlend(at(cx.p0, cy.p0), at(cx.p1, cy.p0), at(cx.p0, cy.p1), at(cx.p1, cy.p1),
                          cx.w, cy.w);
        extrapolatedBelowZero += v < 0.0f;
        // Truncated, then clamped: -1234.7 becomes -1234 and then 0; 70000.4 becomes 65535.
        want[static_cast<size_t>(j) * dstStride / 2 + i] =
            static_cast<uint16_t>(clampF(std::trunc(v), 0.0f, 65535.0f));
      }
    }
    EXPECT_TRUE(sameSamples(env.read<uint16_t>(out, want.size()), want, dstStride / 2));
    // Only an enlargement extrapolates; a reduction only checks the values.
    if (rc.dstW > rc.srcW) {
      EXPECT_GT(extrapolatedBelowZero, 0);
    }
  }
}

TEST(ResizeKernels, RgbaHalfToRgb8) {
  Env& env = Env::get();
  for (const ResizeCase& rc : kResizes) {
    SCOPED_TRACE(rc.name);
    // Colours from -0.2 to 1.2, so the result needs clamping at both ends of 0..1.
    HalfPicture src = randomHalfPicture(rc.srcW, rc.srcH, 606, -0.2f, 1.2f);
    // 3 bytes per RGB pixel plus 5 bytes of padding a row: 197 bytes for a 64-wide destination.
    const int dstStride = 3 * rc.dstW + 5;
    std::vector<uint8_t> dstInit(static_cast<size_t>(dstStride) * rc.dstH, kSentinel8);
    Mem in = env.imageRgbaHalf(rc.srcW, rc.srcH, src.bits.data()), out = env.buffer(dstInit);
    float sx = scaleOf(rc.srcW, rc.dstW), sy = scaleOf(rc.srcH, rc.dstH);
    // The source is an image, so no source stride is passed.
    ASSERT_EQ(env.run(env.kernel("odt_resize_bn_rgbaf16_to_rgbu8"),
                      {static_cast<size_t>(rc.dstW), static_cast<size_t>(rc.dstH)}, nullptr, out,
                      rc.dstW, rc.dstH, dstStride, in, rc.srcW, rc.srcH, sx, sy),
              CL_SUCCESS);
    std::vector<uint8_t> want = dstInit;
    for (int j = 0; j < rc.dstH; ++j) {
      BnCoord cy = bnCoord(j, sy, rc.srcH);
      for (int i = 0; i < rc.dstW; ++i) {
        BnCoord cx = bnCoord(i, sx, rc.srcW);
        for (int c = 0; c < 3; ++c) {
          float v = bnBlend(src.px(cx.p0, cy.p0)[c], src.px(cx.p1, cy.p0)[c],
                            src.px(cx.p0, cy.p1)[c], src.px(cx.p1, cy.p1)[c], cx.w, cy.w);
          want[static_cast<size_t>(j) * dstStride + 3 * i + c] =
              static_cast<uint8_t>(255.0f * clampF(v, 0.0f, 1.0f));
        }
      }
    }
    EXPECT_TRUE(sameSamples(env.read<uint8_t>(out, want.size()), want, dstStride));
  }
}

TEST(ResizeKernels, P010LumaAndChromaPlanes) {
  Env& env = Env::get();
  for (const ResizeCase& rc : kResizes) {
    SCOPED_TRACE(rc.name);
    P010 src = randomP010(rc.srcW, rc.srcH, 707);
    // A dark left column beside a brighter one: the enlargement extrapolates below 0.
    for (int y = 0; y < yuvRows(rc.srcH); ++y) {
      // Each of the yuvRows rows is changed, chroma rows included, since data has a pitch of srcW
      // samples throughout.
      src.data[static_cast<size_t>(y) * rc.srcW] = 0;
      src.data[static_cast<size_t>(y) * rc.srcW + 1] = 500;
    }
    const int dstStride = 2 * rc.dstW + 4;
    const int dstRows = yuvRows(rc.dstH);
    std::vector<uint16_t> dstInit(static_cast<size_t>(dstStride / 2) * dstRows, kSentinel16);
    Mem in = p010Image(env, src), out = env.buffer(dstInit);
    float sx = scaleOf(rc.srcW, rc.dstW), sy = scaleOf(rc.srcH, rc.dstH);
    ASSERT_EQ(env.run(env.kernel("odt_resize_bn_p010_y_plane"),
                      {static_cast<size_t>(rc.dstW), static_cast<size_t>(rc.dstH)}, kLocal32, out,
                      rc.dstW, rc.dstH, dstStride, in, rc.srcW, rc.srcH, sx, sy),
              CL_SUCCESS);
    // The chroma pass spans half the destination each way; dstH and srcH are passed again as the
    // luma heights at which each plane's chroma rows begin.
    ASSERT_EQ(env.run(env.kernel("odt_resize_bn_p010_uv_plane"),
                      {static_cast<size_t>(rc.dstW >> 1), static_cast<size_t>(rc.dstH >> 1)},
                      kLocal32, out, rc.dstW >> 1, rc.dstH >> 1, rc.dstH, dstStride, in, rc.srcW,
                      rc.srcH, rc.srcH, sx, sy),
              CL_SUCCESS);
    const int pitch = dstStride / 2;
    std::vector<uint16_t> want = bnResizeP010(dstInit, pitch, src, rc.dstW, rc.dstH, sx, sy);
    std::vector<uint16_t> got = env.read<uint16_t>(out, want.size());
    EXPECT_TRUE(sameSamples(got, want, pitch));
    if (rc.dstW > rc.srcW) {
      // Sample 0 is the top-left luma sample, which extrapolates below zero from the dark column
      // and is clamped to 0.
      EXPECT_EQ(got[0], 0u);  // extrapolated below 0, clamped
    }
  }
}

// ---------------------------------------------------------------------------------------
// HDR P010 to SDR NV21: V at 2i, U at 2i + 1; rounded codes, exact.

TEST(NV21Kernels, HdrP010ToSdrNv21PutsVBeforeU) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_hdr_p010_to_sdr_nv21");
  std::vector<float> curve = gammaCurve(1024, 0.7f);
  for (const Shape& s : kBlockShapes) {
    SCOPED_TRACE(s.name);
    P010 src = randomP010(s.w, s.h, 808 + s.w);
    int rows = yuvRows(s.h);
    std::vector<uint8_t> fill(static_cast<size_t>(s.w) * rows, kSentinel8);
    Mem in = p010Image(env, src), lut = env.buffer(curve),
        out = env.imageU8(s.w, rows, fill.data());
    ASSERT_EQ(
        env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, s.h, in, s.h, lut, s.w, s.h),
        CL_SUCCESS);
    std::vector<uint8_t> want = blockPlane<uint8_t>(
        s.w, s.w, s.h, kSentinel8, [&](int i, int j, uint8_t* l, uint8_t& v, uint8_t& u) {
          Rgb c[4];
          blockRgb(src, i, j, c);
          for (auto& p : c) {
            p = lut1023(curve, p);
          }
          nv21BlockCodes(c, l, v, u);
        });
    EXPECT_TRUE(sameSamples(env.readImage<uint8_t>(out, s.w, rows, 1), want, s.w));
  }
}

// ---------------------------------------------------------------------------------------
// Gain masks. Mask bytes within 1 code of the reference on at most 2% of them: the mask goes
// through pow, exp and log, whose device forms may differ from the C library's by a few ulps,
// and that moves a truncated code by one only next to a code boundary. NV21 codes exact;
// designed cases exact.

namespace {

// Used as the gain factor in the designed and averaged mask cases; the mid-value case divides by
// ln 5.
const float kLn5 = 1.6094379f;
// Passed as n together with kLn5.
const float kInvN = 4.9261084f;

// Every mask byte within one code of the reference, and at most maxOffFraction of them off.
testing::AssertionResult maskCodesClose(const std::vector<uint8_t>& got,
                                        const std::vector<uint8_t>& want, double maxOffFraction) {
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  }
  size_t off = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    // The uint8_t operands are promoted to int, so a kernel byte one below the reference gives d =
    // 1 and not a wrapped value.
    const int d = std::abs(got[i] - want[i]);
    if (d > 1) {
      return testing::AssertionFailure()
             << "byte " << i << ": got " << +got[i] << ", want " << +want[i];
    }
    off += d != 0;
  }
  // For example, with 0.02 of 3072 bytes the limit is 61.44, so 61 bytes one code off pass and 62
  // fail.
  if (off > maxOffFraction * want.size()) {
    return testing::AssertionFailure() << off << " of " << want.size() << " bytes are a code off";
  }
  return testing::AssertionSuccess();
}

struct GainMaskRun {
  std::vector<uint8_t> got;
  std::vector<uint8_t> want;
};

// odt_calc_gainmask over a mask of mw x mh (picture 2mw x 2mh) of the given pixels.
GainMaskRun runCalcGainMask(const std::vector<Rgb>& hdr, const std::vector<Rgb>& sdr, int mw,
                            int mh, float gainFactor, float n) {
  Env& env = Env::get();
  // Each mask pixel averages a 2 x 2 block, so the picture is twice the mask each way.
  const int w = 2 * mw, h = 2 * mh;
  // Byte strides: 12 bytes per RGB float pixel plus padding; with mw = 1, hdrStride is 32 bytes (8
  // floats, 6 used), sdrStride 40 and maskStride 10.
  const int hdrStride = 12 * w + 8, sdrStride = 12 * w + 16, maskStride = 3 * mw + 7;
  std::vector<uint8_t> init(static_cast<size_t>(maskStride) * mh, kSentinel8);
  Mem mask = env.buffer(init), hb = env.buffer(rgbRows(hdr, w, h, hdrStride / 4)),
      sb = env.buffer(rgbRows(sdr, w, h, sdrStride / 4));
  // Rounded up to a multiple of 32 to fit kLocal32: mw = 1 gives 32, and mw = 32 stays 32.
  size_t gw = (static_cast<size_t>(mw) + 31) / 32 * 32,
         gh = (static_cast<size_t>(mh) + 31) / 32 * 32;
  // EXPECT and not ASSERT: ASSERT_* can only be used in functions returning void, and this one
  // returns a GainMaskRun.
  EXPECT_EQ(env.run(env.kernel("odt_calc_gainmask"), {gw, gh}, kLocal32, mask, mw, mh, maskStride,
                    hb, hdrStride, sb, sdrStride, gainFactor, n),
            CL_SUCCESS);
  // The expected mask starts as a copy of the sentinel fill, so padding and bytes past mw x 3 in
  // each row stay kSentinel8.
  GainMaskRun r{env.read<uint8_t>(mask, init.size()), init};
  for (int j = 0; j < mh; ++j) {
    for (int i = 0; i < mw; ++i) {
      auto at = [&](const std::vector<Rgb>& p, int x, int y) {
        return p[static_cast<size_t>(y) * w + x];
      };
      // The 2 x 2 block is averaged in its coded values, and only the means are converted to
      // linear light before the gain is computed.
      Rgb hm = mean4(at(hdr, 2 * i, 2 * j), at(hdr, 2 * i + 1, 2 * j), at(hdr, 2 * i, 2 * j + 1),
                     at(hdr, 2 * i + 1, 2 * j + 1));
      Rgb sm = mean4(at(sdr, 2 * i, 2 * j), at(sdr, 2 * i + 1, 2 * j), at(sdr, 2 * i, 2 * j + 1),
                     at(sdr, 2 * i + 1, 2 * j + 1));
      Rgb g = gainMask(hlgToLinear(hm), srgbToLinear(sm), gainFactor, n);
      for (int c = 0; c < 3; ++c) {
        // Three bytes per mask pixel at 3i + c of row j.
        r.want[static_cast<size_t>(j) * maskStride + 3 * i + c] = maskByte(g[c]);
      }
    }
  }
  return r;
}

}  // namespace

TEST(GainMaskKernels, CalcGainMaskDesignedCases) {
  // Uniform HDR and SDR values per case; one 1x1 mask pixel each (picture 2x2).
  struct Case {
    const char* name;
    Rgb hdr, sdr;
    uint8_t expected;
  };
  // Each expected byte is checked against the reference and against the kernel, so a wrong formula
  // in either one fails.
  const Case cases[] = {
      {"no HDR light", {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, 0},
      {"ratio below 1/n", {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 0},
      {"saturated", {1.0f, 1.0f, 1.0f}, {0.05f, 0.05f, 0.05f}, 255},
      // HLG 0.5 -> linear (1/12)^1.2; sRGB 0.5 -> 0.21404; ln(ratio n) / ln 5 x 255 = 24.5
      {"mid value", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rgb> hdr(4, c.hdr), sdr(4, c.sdr);
    // One 1 x 1 mask pixel from a 2 x 2 picture of uniform colour.
    GainMaskRun r = runCalcGainMask(hdr, sdr, 1, 1, kLn5, kInvN);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(r.want[ch], c.expected) << "reference, channel " << ch;
      EXPECT_EQ(r.got[ch], c.expected) << "kernel, channel " << ch;
    }
  }
}

TEST(GainMaskKernels, CalcGainMaskAveragesFourPixels) {
  const int mw = 32, mh = 32;
  Rng rng(99);
  // 4 x 32 x 32 = 4096 pixels: a 64 x 64 picture for a 32 x 32 mask.
  std::vector<Rgb> hdr(static_cast<size_t>(4) * mw * mh), sdr(hdr.size());
  for (size_t i = 0; i < hdr.size(); ++i) {
    hdr[i] = {rng.uniform(0.0f, 1.0f), rng.uniform(0.0f, 1.0f), rng.uniform(0.0f, 1.0f)};
    sdr[i] = {rng.uniform(0.0f, 1.0f), rng.uniform(0.0f, 1.0f), rng.uniform(0.0f, 1.0f)};
  }
  GainMaskRun r = runCalcGainMask(hdr, sdr, mw, mh, kLn5, kInvN);
  // At most 2% of the 3072 mask bytes may be one code off.
  EXPECT_TRUE(maskCodesClose(r.got, r.want, 0.02));
}

TEST(GainMaskKernels, HdrP010ToSdrNv21WithGainMap) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_hdr_p010_to_sdr_nv21_cal_gainmap");
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  // The identity matrix checks the path without colour mixing; the wide matrix mixes channels and
  // has negative entries.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float wide[9] = {1.6605f,  -0.5876f, -0.0728f, -0.1246f, 1.1329f,
                         -0.0083f, -0.0182f, -0.1006f, 1.1187f};
  const float gainFactor = 1.2f, n = 6.0f;
  for (const float* ccm : {identity, wide}) {
    for (const Shape& s : kBlockShapes) {
      SCOPED_TRACE(std::string(s.name) + (ccm == identity ? " identity CCM" : " wide CCM"));
      P010 src = randomP010(s.w, s.h, 909 + s.h);
      int rows = yuvRows(s.h);
      // Byte stride of the mask: 3 x (s.w / 2) + 9, for example 105 for a width of 65.
      const int gainStride = 3 * (s.w / 2) + 9;
      std::vector<uint8_t> fill(static_cast<size_t>(s.w) * rows, kSentinel8);
      std::vector<uint8_t> gainInit(static_cast<size_t>(gainStride) * (s.h / 2), kSentinel8);
      Mem in = p010Image(env, src), lut = env.buffer(curve),
          cm = env.buffer(9 * sizeof(float), ccm), out = env.imageU8(s.w, rows, fill.data()),
          gain = env.buffer(gainInit);
      // Argument order: mask and its stride, NV21 image and its height, P010 image and its height,
      // LUT, CCM, width, height, gain factor, n.
      ASSERT_EQ(env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, gain, gainStride, out, s.h, in,
                        s.h, lut, cm, s.w, s.h, gainFactor, n),
                CL_SUCCESS);
      std::vector<uint8_t> wantGain = gainInit;
      // Returns the expected NV21 picture and writes the expected mask into wantGain with
      // gainStride as pitch.
      std::vector<uint8_t> want =
          hdrToSdrNv21WithMask(src, curve, ccm, gainFactor, n, kSentinel8, wantGain, gainStride);
      EXPECT_TRUE(sameSamples(env.readImage<uint8_t>(out, s.w, rows, 1), want, s.w));
      EXPECT_TRUE(maskCodesClose(env.read<uint8_t>(gain, wantGain.size()), wantGain, 0.02));
      // The fixture reaches the unsaturated part of the mask.
      EXPECT_GT(std::count_if(wantGain.begin(), wantGain.end(),
                              [](uint8_t g) { return g > 0 && g < 255 && g != kSentinel8; }),
                500);
    }
  }
}

TEST(GainMaskKernels, SdrP010ToNv21WithMask) {
  Env& env = Env::get();
  cl_kernel k = env.kernel("odt_sdr_p010_to_nv21_calc_mask");
  // The source goes through s2h to give the HDR colour, then through h2s to give the SDR colour.
  std::vector<float> s2h = gammaCurve(1024, 1.3f), h2s = gammaCurve(1024, 0.75f);
  const float ccm[9] = {0.9f, 0.1f, 0.0f, 0.05f, 0.9f, 0.05f, 0.0f, 0.1f, 0.9f};
  const float gainFactor = kLn5, n = kInvN;
  for (const Shape& s : kBlockShapes) {
    SCOPED_TRACE(s.name);
    P010 src = randomP010(s.w, s.h, 111 + s.w);
    // Byte strides for a width of 64: 142 for the source (7 samples of padding), 67 for NV21 and
    // 97 for the mask.
    const int srcStride = 2 * s.w + 14, dstStride = s.w + 3, maskStride = 3 * (s.w / 2) + 1;
    const int rows = yuvRows(s.h);
    std::vector<uint8_t> dstInit(static_cast<size_t>(dstStride) * rows, kSentinel8);
    std::vector<uint8_t> maskInit(static_cast<size_t>(maskStride) * (s.h / 2), kSentinel8);
    Mem in = env.buffer(src.strided(srcStride)), l1 = env.buffer(s2h), l2 = env.buffer(h2s),
        cm = env.buffer(9 * sizeof(float), ccm), out = env.buffer(dstInit),
        mask = env.buffer(maskInit);
    // Argument order: NV21 and its height and stride, mask and its stride, source and its height
    // and stride, both LUTs, CCM, width, height, gain factor, n.
    ASSERT_EQ(env.run(k, {kBlockGlobalW, kBlockGlobalH}, kLocal32, out, s.h, dstStride, mask,
                      maskStride, in, s.h, srcStride, l1, l2, cm, s.w, s.h, gainFactor, n),
              CL_SUCCESS);
    std::vector<uint8_t> wantMask = maskInit;
    std::vector<uint8_t> want = blockPlane<uint8_t>(
        dstStride, s.w, s.h, kSentinel8, [&](int i, int j, uint8_t* l, uint8_t& v, uint8_t& u) {
          Rgb pix[4], hdr[4], sdr[4];
          blockRgb(src, i, j, pix);
          for (int q = 0; q < 4; ++q) {
            hdr[q] = lut1023(s2h, pix[q]);
            sdr[q] = lut1023(h2s, hdr[q]);
          }
          nv21BlockCodes(sdr, l, v, u);
          // Both sides are averaged in linear light: SDR through sRGB; HDR through HLG, with the
          // matrix applied to the average.
          Rgb sdrLin = mean4(srgbToLinear(sdr[0]), srgbToLinear(sdr[1]), srgbToLinear(sdr[2]),
                             srgbToLinear(sdr[3]));
          Rgb hdrLin = ccmApply(mean4(hlgToLinear(hdr[0]), hlgToLinear(hdr[1]), hlgToLinear(hdr[2]),
                                      hlgToLinear(hdr[3])),
                                ccm);
          Rgb g = gainMask(hdrLin, sdrLin, gainFactor, n);
          for (int c = 0; c < 3; ++c) {
            // Clamped to 0..255 and truncated by the cast: g = 0.5 gives 127.5 and stores 127.
            wantMask[static_cast<size_t>(j) * maskStride + 3 * i + c] =
                static_cast<uint8_t>(clampF(255.0f * g[c], 0.0f, 255.0f));
          }
        });
    // The NV21 output is a buffer here, compared with a pitch of dstStride bytes.
    EXPECT_TRUE(sameSamples(env.read<uint8_t>(out, want.size()), want, dstStride));
    EXPECT_TRUE(maskCodesClose(env.read<uint8_t>(mask, wantMask.size()), wantMask, 0.02));
  }
}
