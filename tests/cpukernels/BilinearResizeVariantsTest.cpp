// The table-driven and vector variants of four resize classes: the exact relations with
// their class's process(), references for the variants with their own rules, hand fixtures.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KernelTestUtil.h"
#include "ResizeReference.h"
#include "cpukernels/BilinearResize.h"

namespace {

using Sizes = kt::ResizeSizes;

// Destination widths 16 and 32 fill whole 16-pixel blocks; the others do not.
const Sizes kSizes[] = {{7, 5, 13, 9},  {13, 9, 7, 5}, {4, 4, 3, 3},   {9, 7, 1, 1},
                        {1, 1, 5, 3},   {6, 6, 6, 6},  {40, 3, 16, 2}, {40, 3, 32, 2},
                        {19, 5, 33, 4}, {5, 2, 47, 3}};

// Builds the SCOPED_TRACE label, so {7, 5, 13, 9} with align set reads "7x5 -> 13x9 aligned".
std::string describe(const Sizes& s, bool align) {
  return std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" +
         std::to_string(s.dh) + (align ? " aligned" : " half-pixel");
}

// The record always says four channels, including the GrayU8 runs, whose strides are built with C
// = 1.
BilinearResizeParams paramsFor(const Sizes& s, int sstride, int dstride, bool align) {
  return kt::resizeParams(s, sstride, dstride, align, 4);
}

// A random image of w x h pixels, C elements each, with 3 elements of row padding.
template <class T>
struct Image {
  // Rows of w * C elements followed by 3 padding elements; the random fill covers the padding too.
  std::vector<T> data;
  int stride;
  // Example: w = 7, C = 4 gives a stride of 31 elements, so the buffer holds 31 * h elements.
  Image(int w, int h, int C, uint32_t seed)
      : data(static_cast<size_t>(w * C + 3) * h), stride(w * C + 3) {
    kt::Random(seed).fill(data);
  }
};

// Runs one operation of a kernel into a sentinel-filled destination with row padding.
template <class Out, class Kernel, class Op, class In>
std::vector<Out> runOp(Kernel& kernel, Op op, const Image<In>& src, const Sizes& s, int C,
                       bool align) {
  // Five padding elements per row stay at the sentinel unless a kernel writes past its row, so a
  // byte comparison of two results also compares their padding.
  const int dstride = s.dw * C + 5;
  std::vector<Out> dst = kt::sentinelBuffer<Out>(static_cast<size_t>(dstride) * s.dh);
  BilinearResizeParams p = paramsFor(s, src.stride, dstride, align);
  FeatureIO io{const_cast<In*>(src.data.data()), dst.data()};
  // Calls the operation through a member-function pointer on the caller's kernel object, so one
  // object serves every operation and every size in a test.
  EXPECT_EQ(0, (kernel.*op)(&io, &p));
  return dst;
}

// Same source, same record: processOpt must reproduce process byte for byte, padding included, for
// both mappings.
TEST(ResizeVariants, ProcessOptGivesTheBytesOfProcess) {
  BilinearResizeGrayU8 kernel;
  uint32_t seed = 11;
  for (const Sizes& s : kSizes) {
    for (bool align : {false, true}) {
      SCOPED_TRACE(describe(s, align));
      const Image<uint8_t> src(s.sw, s.sh, 1, seed++);
      EXPECT_TRUE(
          kt::sameBytes(runOp<uint8_t>(kernel, &BilinearResizeGrayU8::processOpt, src, s, 1, align),
                        runOp<uint8_t>(kernel, &BilinearResizeGrayU8::process, src, s, 1, align)));
    }
  }
}

// process with align false is the baseline that both align-false variants must match exactly.
TEST(ResizeVariants, AlignFalseVariantsGiveTheFloatsOfProcess) {
  BilinearResizeRgbaFP32X4 kernel;
  uint32_t seed = 21;
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(describe(s, false));
    const Image<float> src(s.sw, s.sh, 4, seed++);
    const std::vector<float> base =
        runOp<float>(kernel, &BilinearResizeRgbaFP32X4::process, src, s, 4, false);
    EXPECT_TRUE(kt::sameBytes(
        base,
        runOp<float>(kernel, &BilinearResizeRgbaFP32X4::processAlignFalse, src, s, 4, false)));
    EXPECT_TRUE(kt::sameBytes(
        base,
        runOp<float>(kernel, &BilinearResizeRgbaFP32X4::processAlignFalseV1, src, s, 4, false)));
    // The flag is not read by these two.
    EXPECT_TRUE(kt::sameBytes(
        base,
        runOp<float>(kernel, &BilinearResizeRgbaFP32X4::processAlignFalseV1, src, s, 4, true)));
  }
}

// Reference of processAlignTrue: s = (n - 1) / (out - 1) * d below the last index, which
// maps exactly onto n - 1; floor and ceil; F3.
void alignTrueAxis(int n, int out, int d, int* i0, int* i1, float* f) {
  // The last index maps straight onto n - 1 with weight 0. With out = 1, d = 0 takes this branch,
  // so the division below never sees a zero divisor and a one-pixel destination takes the last
  // source pixel.
  if (d == out - 1) {
    *i0 = *i1 = n - 1;
    *f = 0.0f;
    return;
  }
  // Example: n = 4, out = 3, d = 1 gives s = 3 / 2 * 1 = 1.5, so i0 = 1, i1 = 2 and f = 0.5.
  const float s = static_cast<float>(n - 1) / static_cast<float>(out - 1) * static_cast<float>(d);
  *i0 = static_cast<int>(std::floor(s));
  *i1 = static_cast<int>(std::ceil(s));
  *f = s - std::floor(s);
}

TEST(ResizeVariants, ProcessAlignTrueMatchesItsReference) {
  BilinearResizeRgbaFP32X4 kernel;
  uint32_t seed = 31;
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(describe(s, true));
    const Image<float> src(s.sw, s.sh, 4, seed++);
    const int dstride = s.dw * 4 + 5;
    // Only the image elements are written below, so the expected padding stays at the sentinel.
    std::vector<float> want = kt::sentinelBuffer<float>(static_cast<size_t>(dstride) * s.dh);
    for (int y = 0; y < s.dh; ++y) {
      int y0, y1, x0, x1;
      float fy, fx;
      alignTrueAxis(s.sh, s.dh, y, &y0, &y1, &fy);
      for (int x = 0; x < s.dw; ++x) {
        alignTrueAxis(s.sw, s.dw, x, &x0, &x1, &fx);
        for (int c = 0; c < 4; ++c) {
          // Element c of column col in row r, stepping over the source's padded stride.
          const auto at = [&](int r, int col) { return src.data[r * src.stride + col * 4 + c]; };
          want[y * dstride + x * 4 + c] =
              ref::blendOf(ref::F3, at(y0, x0), at(y0, x1), at(y1, x0), at(y1, x1), fx, fy);
        }
      }
    }
    // The record's flag is false; the expected image above uses the aligned mapping regardless.
    const std::vector<float> got =
        runOp<float>(kernel, &BilinearResizeRgbaFP32X4::processAlignTrue, src, s, 4, false);
    EXPECT_TRUE(kt::sameBytes(got, want));
  }
}

TEST(ResizeVariants, ProcessAlignTrueCornersAndOnePixel) {
  // 4 x 4 -> 3 x 3: rows and columns map to 0, 1.5 and exactly 3.
  std::vector<float> src(4 * 4 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i);
  BilinearResizeRgbaFP32X4 kernel;
  // Packed strides: 16 source elements per row (4 pixels of 4), dw * 4 destination elements per
  // row.
  const auto run = [&](int dw, int dh) {
    std::vector<float> dst(static_cast<size_t>(dw) * dh * 4);
    BilinearResizeParams p = paramsFor({4, 4, dw, dh}, 16, dw * 4, false);
    FeatureIO io{src.data(), dst.data()};
    EXPECT_EQ(0, kernel.processAlignTrue(&io, &p));
    return dst;
  };
  const std::vector<float> out = run(3, 3);
  // Copies the 4 elements of pixel (x, y) from an image whose rows are stridePixels pixels long.
  const auto pixel = [](const std::vector<float>& v, int stridePixels, int x, int y) {
    const size_t at = static_cast<size_t>(y * stridePixels + x) * 4;
    return std::vector<float>(v.begin() + at, v.begin() + at + 4);
  };
  EXPECT_EQ(pixel(src, 4, 0, 0), pixel(out, 3, 0, 0));
  EXPECT_EQ(pixel(src, 4, 3, 0), pixel(out, 3, 2, 0));
  EXPECT_EQ(pixel(src, 4, 0, 3), pixel(out, 3, 0, 2));
  EXPECT_EQ(pixel(src, 4, 3, 3), pixel(out, 3, 2, 2));
  // The centre: halfway between rows 1 and 2 and columns 1 and 2.
  const std::vector<float> centre = pixel(out, 3, 1, 1);
  for (int c = 0; c < 4; ++c) {
    // The source holds its own index, so it is linear in x and y and the bilinear centre equals
    // the mean of two diagonal pixels. For c = 0, pixels (1, 1) and (2, 2) start at 20 and 40,
    // giving 30.
    EXPECT_EQ((src[(1 * 4 + 1) * 4 + c] + src[(2 * 4 + 2) * 4 + c]) / 2, centre[c]);
  }
  // One pixel takes the bottom-right source pixel.
  EXPECT_EQ(pixel(src, 4, 3, 3), run(1, 1));
}

TEST(ResizeVariants, ProcessV1MatchesItsReference) {
  // Half-pixel mapping in both modes (alignCorners only changes the scale), coordinates
  // clamped into the image, floor and ceil, F3 on floats widened from halves.
  BilinearResizeRgbaFP16 kernel;
  uint32_t seed = 41;
  for (const Sizes& s : kSizes) {
    for (bool align : {false, true}) {
      SCOPED_TRACE(describe(s, align));
      const Image<half> src(s.sw, s.sh, 4, seed++);
      const int dstride = s.dw * 4 + 5;
      std::vector<half> want = kt::sentinelBuffer<half>(static_cast<size_t>(dstride) * s.dh);
      // The scale follows S2 rules in both modes; only the scale depends on align, not the
      // half-pixel mapping below.
      const float scaleY = ref::scaleOf(ref::S2, s.sh, s.dh, align);
      const float scaleX = ref::scaleOf(ref::S2, s.sw, s.dw, align);
      for (int y = 0; y < s.dh; ++y) {
        int y0, y1, x0, x1;
        float fy, fx;
        // The source coordinate is formed with one fused multiply-add, the same single rounding
        // the expected bits depend on.
        ref::neighboursOf(ref::N3, std::fma(scaleY, y + 0.5f, -0.5f), s.sh, &y0, &y1, &fy);
        for (int x = 0; x < s.dw; ++x) {
          ref::neighboursOf(ref::N3, std::fma(scaleX, x + 0.5f, -0.5f), s.sw, &x0, &x1, &fx);
          for (int c = 0; c < 4; ++c) {
            const auto at = [&](int r, int col) {
              // Halves are widened to float before blending and narrowed once by the OutHalf
              // store.
              return ref::value(src.data[r * src.stride + col * 4 + c]);
            };
            ref::store(
                ref::blendOf(ref::F3, at(y0, x0), at(y0, x1), at(y1, x0), at(y1, x1), fx, fy),
                ref::OutHalf, &want[y * dstride + x * 4 + c]);
          }
        }
      }
      EXPECT_TRUE(kt::sameBytes(
          runOp<half>(kernel, &BilinearResizeRgbaFP16::processV1, src, s, 4, align), want));
    }
  }
}

TEST(ResizeVariants, ProcessV1AlignedHalving) {
  // 4 -> 2 aligned: scale 3, s = fma(3, 0.5, -0.5) = 1 and fma(3, 1.5, -0.5) = 4, clamped
  // to 3.
  std::vector<half> src(4 * 4);
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) src[x * 4 + c] = kt::makeHalf(static_cast<float>(10 * x + c));
  }
  std::vector<half> dst(2 * 4);
  BilinearResizeParams p = paramsFor({4, 1, 2, 1}, 16, 8, true);
  FeatureIO io{src.data(), dst.data()};
  BilinearResizeRgbaFP16 kernel;
  ASSERT_EQ(0, kernel.processV1(&io, &p));
  for (int c = 0; c < 4; ++c) {
    // Both coordinates land on whole indices, so floor and ceil agree, the weights vanish and the
    // source halves come out bit for bit.
    EXPECT_EQ(src[1 * 4 + c].bits, dst[c].bits);
    EXPECT_EQ(src[3 * 4 + c].bits, dst[4 + c].bits);
  }
}

// processNeon has its own rules, so it is checked against the reference with S1 scale, N2
// neighbours and F2 blending rather than against process.
TEST(ResizeVariants, ProcessNeonMatchesTheFusedReference) {
  // F2 with explicit fused multiply-adds, N2 neighbours, S1 scale.
  BilinearResizeRgbaFP32 kernel;
  uint32_t seed = 51;
  for (const Sizes& s : kSizes) {
    for (bool align : {false, true}) {
      SCOPED_TRACE(describe(s, align));
      const Image<float> src(s.sw, s.sh, 4, seed++);
      const int dstride = s.dw * 4 + 5;
      std::vector<float> want = kt::sentinelBuffer<float>(static_cast<size_t>(dstride) * s.dh);
      ref::resize(ref::Rules{ref::S1, ref::N2, ref::F2, ref::OutFloat}, 4, src.data.data(), s.sw,
                  s.sh, src.stride, want.data(), s.dw, s.dh, dstride, align);
      EXPECT_TRUE(kt::sameBytes(
          runOp<float>(kernel, &BilinearResizeRgbaFP32::processNeon, src, s, 4, align), want));
    }
  }
}

// Each variant answers bad input with the same codes as the class-level StatusCodes test: -1 for
// null pointers or an empty source, 0 for an empty destination.
TEST(ResizeVariants, StatusCodes) {
  std::vector<float> src(64, 1.0f);
  std::vector<float> dst = kt::sentinelBuffer<float>(64);
  BilinearResizeRgbaFP32X4 x4;
  BilinearResizeRgbaFP32 rgba;
  BilinearResizeRgbaFP16 fp16;
  BilinearResizeGrayU8 gray;
  using Op = std::function<int(void*, void*)>;
  const std::vector<Op> ops = {
      [&](void* io, void* p) { return x4.processAlignFalse(io, p); },
      [&](void* io, void* p) { return x4.processAlignFalseV1(io, p); },
      [&](void* io, void* p) { return x4.processAlignTrue(io, p); },
      [&](void* io, void* p) { return rgba.processNeon(io, p); },
      [&](void* io, void* p) { return fp16.processV1(io, p); },
      [&](void* io, void* p) { return gray.processOpt(io, p); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE("variant " + std::to_string(i));
    // A 2 x 2 image of four elements per pixel, packed strides of 8; each block below changes one
    // field from this record.
    BilinearResizeParams p = paramsFor({2, 2, 2, 2}, 8, 8, false);
    FeatureIO io{src.data(), dst.data()};
    FeatureIO noSrc{nullptr, dst.data()};
    FeatureIO noDst{src.data(), nullptr};
    // Null io, null params, null source and null destination are each rejected with -1.
    EXPECT_EQ(-1, ops[i](nullptr, &p));
    EXPECT_EQ(-1, ops[i](&io, nullptr));
    EXPECT_EQ(-1, ops[i](&noSrc, &p));
    EXPECT_EQ(-1, ops[i](&noDst, &p));
    // Each edited field is restored before the next, so every call fails at most on one field.
    p.dstHeight = 0;
    EXPECT_EQ(0, ops[i](&io, &p));
    p.dstHeight = 2;
    p.dstWidth = 0;
    EXPECT_EQ(0, ops[i](&io, &p));
    p.dstWidth = 2;
    // An empty source is an error, unlike an empty destination above.
    p.srcHeight = 0;
    EXPECT_EQ(-1, ops[i](&io, &p));
  }
  // No call may write: the null cases fail, and the only accepted records have no rows or no
  // columns.
  EXPECT_TRUE(kt::untouched(dst));
}

}  // namespace
