// The bilinear resize family against the literal reference, hand fixtures of the mapping
// rules, and the status codes.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "KernelTestUtil.h"
#include "ResizeReference.h"
#include "cpukernels/BilinearResize.h"
#include "cpukernels/BilinearResizeCore.h"
#include "cpukernels/BilinearResizeRows.h"
#include "cpukernels/BilinearResizeVector.h"

namespace {

using Sizes = kt::ResizeSizes;

// Up and down, odd sizes, widths that are not multiples of any vector step, one-pixel
// destinations and sources, equal sizes.
// Upscales whose destination rows share source rows and downscales whose rows share none,
// at sizes past the kernels' vector steps.
const Sizes kSizes[] = {
    {7, 5, 13, 9}, {13, 9, 7, 5},      {4, 4, 2, 2},       {2, 3, 4, 6},   {9, 7, 1, 1},
    {1, 1, 5, 3},  {6, 6, 6, 6},       {33, 17, 18, 35},   {40, 3, 17, 1}, {3, 40, 1, 17},
    {2, 2, 31, 2}, {61, 47, 250, 190}, {250, 190, 61, 47}, {17, 3, 5, 29},
};

BilinearResizeParams paramsFor(const Sizes& s, int sstride, int dstride, bool align, int channels) {
  return kt::resizeParams(s, sstride, dstride, align, channels);
}

template <class T>
std::string firstDifference(const std::vector<T>& got, const std::vector<T>& want) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0) {
      return "first difference at element " + std::to_string(i);
    }
  }
  return "equal";
}

// One class of the family with its rules; check() runs it on random images of the given
// sizes and compares every byte of the destination (padding included) with the reference.
// With `infinities`, a few source elements are infinite (float and half classes only).
struct Member {
  std::string name;
  std::function<void(const Sizes&, bool, uint32_t, bool infinities)> check;
};

template <class T>
void sprinkleInfinities(std::vector<T>& v, uint32_t seed) {
  kt::Random random(seed);
  for (auto& x : v) {
    const uint32_t r = random.next() % 32;
    if (r == 0) x = static_cast<T>(std::numeric_limits<float>::infinity());
    if (r == 1) x = static_cast<T>(-std::numeric_limits<float>::infinity());
  }
}
void sprinkleInfinities(std::vector<half>& v, uint32_t seed) {
  kt::Random random(seed);
  for (auto& x : v) {
    const uint32_t r = random.next() % 32;
    if (r == 0) x = half::fromBits(0x7c00);
    if (r == 1) x = half::fromBits(0xfc00);
  }
}

// Equal bits, or both NaN (an infinity times a zero weight gives NaN; which NaN pattern the
// hardware makes is not part of the result).
bool sameValue(float a, float b) {
  return kt::bitsOf(a) == kt::bitsOf(b) || (std::isnan(a) && std::isnan(b));
}
bool sameValue(half a, half b) {
  auto isNaN = [](uint16_t h) { return (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0; };
  return a.bits == b.bits || (isNaN(a.bits) && isNaN(b.bits));
}
template <class T>
std::string firstDifferentValue(const std::vector<T>& got, const std::vector<T>& want) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (!sameValue(got[i], want[i])) return "first difference at element " + std::to_string(i);
  }
  return "";
}

template <class Kernel, class In, class Out>
Member member(const std::string& name, int C, ref::Rules rules) {
  return {name, [=](const Sizes& s, bool align, uint32_t seed, bool infinities) {
            const int sstride = s.sw * C + 3;
            const int dstride = s.dw * C + 5;
            constexpr bool kFloatLike =
                std::is_same<In, float>::value || std::is_same<In, half>::value;
            if (infinities && !kFloatLike) return;
            std::vector<In> src(static_cast<size_t>(sstride) * s.sh);
            kt::Random(seed).fill(src);
            if constexpr (kFloatLike) {
              if (infinities) sprinkleInfinities(src, seed + 1000);
            }
            std::vector<Out> got = kt::sentinelBuffer<Out>(static_cast<size_t>(dstride) * s.dh);
            std::vector<Out> want = got;
            BilinearResizeParams p = paramsFor(s, sstride, dstride, align, C);
            FeatureIO io{src.data(), got.data()};
            Kernel kernel;
            ASSERT_EQ(0, kernel.process(&io, &p));
            ref::resize(rules, C, src.data(), s.sw, s.sh, sstride, want.data(), s.dw, s.dh, dstride,
                        align);
            if constexpr (std::is_same<Out, float>::value || std::is_same<Out, half>::value) {
              if (infinities) {
                EXPECT_EQ("", firstDifferentValue(got, want));
                return;
              }
            }
            EXPECT_TRUE(kt::sameBytes(got, want)) << firstDifference(got, want);
          }};
}

std::vector<Member> family() {
  using namespace ref;
  const Rules s1Float{S1, N1, F1, OutFloat};
  const Rules s1Half{S1, N1, F1, OutHalf};
  const Rules s1U8{S1, N1, F1, OutTruncU8};
  const Rules s1U16{S1, N1, F1, OutTruncU16};
  const Rules s1Unit{S1, N1, F1, OutUnit};
  const Rules s2Half{S2, N1, F1, OutHalf};
  std::vector<Member> m = {
      member<BilinearResizeRgbFP32, float, float>("RgbFP32", 3, s1Float),
      member<BilinearResizeRgbFP, float, float>("RgbFP", 3, s1Float),
      member<BilinearResizeRgbU8, uint8_t, uint8_t>("RgbU8", 3, s1U8),
      member<BilinearResizeRgbU16, uint16_t, uint16_t>("RgbU16", 3, s1U16),
      member<BilinearResizeYuv444U8, uint8_t, uint8_t>("Yuv444U8", 3, s1U8),
      member<BilinearResizeYuv444U16, uint16_t, uint16_t>("Yuv444U16", 3, s1U16),
      member<BilinearResizeYuv444FP16, half, half>("Yuv444FP16", 3, s1Half),
      member<BilinearResizeYuv444FP32, float, float>("Yuv444FP32", 3, s1Float),
      member<BilinearResizeGrayFP16, half, half>("GrayFP16", 1, s1Half),
      member<BilinearResizeGrayFP32, float, float>("GrayFP32", 1, s1Float),
      member<BilinearResizeBayerU16, uint16_t, uint16_t>("BayerU16", 1, s1U16),
      member<BilinearResizeRemapFP32, float, float>("RemapFP32", 2, s1Float),
      member<BilinearResizeRaw1x4FP32, float, float>("Raw1x4FP32", 4, s1Float),
      member<BilinearResizeRaw1x4U162Float, uint16_t, float>("Raw1x4U162Float", 4, s1Unit),
      member<BilinearResizeRaw1x16FP32, float, float>("Raw1x16FP32", 16, s1Float),
      member<BilinearResizeRaw1x16U162Float, uint16_t, float>("Raw1x16U162Float", 16, s1Unit),
      member<BilinearResizeRgbaFP16, half, half>("RgbaFP16", 4, s2Half),
      member<BilinearResizeRgbaFP32, float, float>("RgbaFP32", 4, {S1, N2, F1, OutFloat}),
      member<BilinearResizeRgbaFP32X4, float, float>("RgbaFP32X4", 4, {S2, N3, F3, OutFloat}),
      member<BilinearResizeGrayU8, uint8_t, uint8_t>("GrayU8", 1, {S2, N3, F1, OutRoundU8}),
  };
  // Below eight channels only the scalar path runs; from eight on the vector path takes
  // eight channels at a time and the scalar path the rest.
  for (int channels : {1, 3, 4, 7, 8, 11, 16, 19}) {
    m.push_back(member<BilinearResizeFP16, half, half>("FP16 x" + std::to_string(channels),
                                                       channels, s2Half));
  }
  return m;
}

TEST(BilinearResizeFamily, EveryClassMatchesTheReferenceBitForBit) {
  uint32_t seed = 1;
  for (const Member& m : family()) {
    for (const Sizes& s : kSizes) {
      for (bool align : {false, true}) {
        SCOPED_TRACE(m.name + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                     std::to_string(s.dw) + "x" + std::to_string(s.dh) +
                     (align ? " aligned" : " half-pixel"));
        m.check(s, align, seed++, false);
      }
    }
  }
}

// Infinite source elements reach exactly the destination elements the reference gives them
// to (as infinities or, times a zero weight, NaN) and no others: a blended row kept for the
// wrong source row, or read before it is written, shows as a stray NaN or infinity.
TEST(BilinearResizeFamily, InfinitiesStayWhereTheReferencePutsThem) {
  uint32_t seed = 500;
  for (const Member& m : family()) {
    for (const Sizes& s : kSizes) {
      for (bool align : {false, true}) {
        SCOPED_TRACE(m.name + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                     std::to_string(s.dw) + "x" + std::to_string(s.dh) +
                     (align ? " aligned" : " half-pixel"));
        m.check(s, align, seed++, true);
      }
    }
  }
}

// Runs a kernel on an image of sw x sh pixels of C elements, packed strides.
template <class Kernel, class Out = void, class In>
auto run(const std::vector<In>& src, int sw, int sh, int dw, int dh, int C, bool align) {
  using T = std::conditional_t<std::is_void<Out>::value, In, Out>;
  std::vector<T> dst(static_cast<size_t>(dw) * dh * C);
  BilinearResizeParams p = paramsFor({sw, sh, dw, dh}, sw * C, dw * C, align, C);
  FeatureIO io{const_cast<In*>(src.data()), dst.data()};
  Kernel kernel;
  EXPECT_EQ(0, kernel.process(&io, &p));
  return dst;
}

// The per-pixel walk the kernels fall back on when they cannot allocate their row buffers.
TEST(BilinearResizeFamily, PerPixelWalkMatchesTheReference) {
  using namespace cpukernels::resize;
  auto check = [](auto pixels, int C, ref::Rules rules, const Sizes& s, bool align) {
    using Walk = decltype(pixels);
    SCOPED_TRACE("C " + std::to_string(C) + " " + std::to_string(s.sw) + "x" +
                 std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" + std::to_string(s.dh) +
                 (align ? " aligned" : ""));
    std::vector<float> src(static_cast<size_t>(s.sw) * s.sh * C);
    kt::Random(3).fill(src);
    std::vector<float> got(static_cast<size_t>(s.dw) * s.dh * C);
    std::vector<float> want(got.size());
    const BilinearResizeParams p = paramsFor(s, s.sw * C, s.dw * C, align, C);
    const FeatureIO io{src.data(), got.data()};
    if (rules.scale == ref::S1) {
      resizeWindow<float, StoreFloat, Scale::S1, Neighbour::N1, Walk>(io, p, C, 0, s.dh, 0, s.dw,
                                                                      align);
    } else {
      resizeWindow<float, StoreFloat, Scale::S2, Neighbour::N3, Walk>(io, p, C, 0, s.dh, 0, s.dw,
                                                                      align);
    }
    ref::resize(rules, C, src.data(), s.sw, s.sh, s.sw * C, want.data(), s.dw, s.dh, s.dw * C,
                align);
    EXPECT_TRUE(kt::sameBytes(got, want)) << firstDifference(got, want);
  };
  for (const Sizes& s : {Sizes{13, 9, 7, 5}, Sizes{7, 5, 13, 9}, Sizes{33, 17, 18, 35}}) {
    for (bool align : {false, true}) {
      check(ScalarPixels<float, StoreFloat, Form::F1>{}, 3,
            ref::Rules{ref::S1, ref::N1, ref::F1, ref::OutFloat}, s, align);
      check(RgbaF3Pixels{}, 4, ref::Rules{ref::S2, ref::N3, ref::F3, ref::OutFloat}, s, align);
    }
  }
}

// Destinations of 32 MiB and more take streaming stores on x86: a large upscale into rows
// that start at every alignment.
TEST(BilinearResizeFamily, LargeUpscaleMatchesTheReference) {
  const Sizes s{500, 360, 2000, 1440};
  const int sstride = s.sw * 3;
  const int dstride = s.dw * 3 + 1;
  std::vector<float> src(static_cast<size_t>(sstride) * s.sh);
  kt::Random(77).fill(src);
  // One element in front, so the image itself starts off a 16-byte boundary.
  std::vector<float> got(1 + static_cast<size_t>(dstride) * s.dh);
  std::vector<float> want(got.size());
  BilinearResizeParams p = paramsFor(s, sstride, dstride, false, 3);
  FeatureIO io{src.data(), got.data() + 1};
  ASSERT_EQ(0, BilinearResizeRgbFP32().process(&io, &p));
  ref::resize(ref::Rules{ref::S1, ref::N1, ref::F1, ref::OutFloat}, 3, src.data(), s.sw, s.sh,
              sstride, want.data() + 1, s.dw, s.dh, dstride, false);
  EXPECT_TRUE(kt::sameBytes(got, want)) << firstDifference(got, want);
}

// The vertical pass with streaming stores, for each output type that has them, against the
// plain formulas, at every start alignment and with a tail.
TEST(BilinearResizeFamily, StreamingVerticalPassMatchesTheFormula) {
  using namespace cpukernels::resize;
  const size_t n = 45;
  std::vector<float> t(n), b(n);
  kt::Random(5).fill(t);
  kt::Random(6).fill(b);
  std::vector<float> t16(n), b16(n);
  for (size_t i = 0; i < n; ++i) {
    t16[i] = static_cast<float>((i * 977) % 65536) + 0.25f;
    b16[i] = static_cast<float>((i * 5003) % 65536);
  }
  const float f = 0.3125f;
  const float g = 1.0f - f;
  for (size_t offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    std::vector<float> outF(n + 8);
    blendRowV<StoreFloat, RowForm::F1, true>(t.data(), b.data(), f, g, outF.data() + offset, n);
    std::vector<half> outH(n + 8);
    blendRowV<StoreHalf, RowForm::F2, true>(t.data(), b.data(), f, g, outH.data() + offset, n);
    std::vector<uint16_t> outU(n + 8);
    blendRowV<StoreTruncU16, RowForm::F1, true>(t16.data(), b16.data(), f, g, outU.data() + offset,
                                                n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(kt::bitsOf(g * t[i] + f * b[i]), kt::bitsOf(outF[offset + i])) << i;
      EXPECT_EQ(kt::nativeFloatToHalf(std::fma(f, b[i], t[i] * g)), outH[offset + i].bits) << i;
      EXPECT_EQ(static_cast<uint16_t>(static_cast<int>(g * t16[i] + f * b16[i])), outU[offset + i])
          << i;
    }
  }
}

TEST(BilinearResizeFamily, HalfPixelUpscaleOfTwoColumns) {
  // s = 0, 0.25, 0.75, 1.25: the last pixel clamps onto the last column with weight 0.
  const std::vector<float> src = {1.0f, 5.0f};
  EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 4.0f, 5.0f}),
            (run<BilinearResizeGrayFP32>(src, 2, 1, 4, 1, 1, false)));
}

TEST(BilinearResizeFamily, AlignedHalvingTakesColumnsZeroAndTwo) {
  const std::vector<float> src = {1, 2, 3, 10, 20, 30, 100, 200, 300, 1000, 2000, 3000};
  EXPECT_EQ((std::vector<float>{1, 2, 3, 100, 200, 300}),
            (run<BilinearResizeRgbFP32>(src, 4, 1, 2, 1, 3, true)));
}

TEST(BilinearResizeFamily, AlignedOnePixelDestinationTakesTheFirstSourcePixel) {
  // The S2 classes would divide by zero here; they take source pixel (0, 0).
  std::vector<float> src(5 * 4 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i + 1);
  EXPECT_EQ((std::vector<float>{1, 2, 3, 4}),
            (run<BilinearResizeRgbaFP32X4>(src, 5, 4, 1, 1, 4, true)));
  const std::vector<uint8_t> gray = {7, 9, 11, 13};
  EXPECT_EQ((std::vector<uint8_t>{7}), (run<BilinearResizeGrayU8>(gray, 2, 2, 1, 1, 1, true)));
  const std::vector<uint8_t> one = {42};
  EXPECT_EQ((std::vector<uint8_t>{42, 42, 42}),
            (run<BilinearResizeGrayU8>(one, 1, 1, 3, 1, 1, true)));
  std::vector<half> h(3 * 2 * 4);
  for (size_t i = 0; i < h.size(); ++i) h[i] = kt::makeHalf(static_cast<float>(i));
  const std::vector<half> out = run<BilinearResizeRgbaFP16>(h, 3, 2, 1, 1, 4, true);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(h[c].bits, out[c].bits);
}

TEST(BilinearResizeFamily, TruncatingOutputTurnsAConstantIntoOneLess) {
  // 1 x 2 -> 1 x 12, row 3: fy = 0.0833, and the unfused vertical blend of 255 and 255
  // rounds to 254.99998. Truncating classes store 254, the rounding class 255. A fused
  // vertical blend would give exactly 255 here.
  const std::vector<uint8_t> rgb(2 * 3, 255);
  const std::vector<uint8_t> out = run<BilinearResizeRgbU8>(rgb, 1, 2, 1, 12, 3, false);
  for (int y = 0; y < 12; ++y) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(y == 3 ? 254 : 255, out[y * 3 + c]) << "row " << y;
  }
  const std::vector<uint16_t> rgb16(2 * 3, 255);
  EXPECT_EQ(254, (run<BilinearResizeRgbU16>(rgb16, 1, 2, 1, 12, 3, false))[9]);
  const std::vector<uint8_t> gray(2, 255);
  EXPECT_EQ(std::vector<uint8_t>(12, 255),
            (run<BilinearResizeGrayU8>(gray, 1, 2, 1, 12, 1, false)));
}

TEST(BilinearResizeFamily, SixteenBitToUnitFloat) {
  const std::vector<uint16_t> src = {65535, 0, 65535, 0};
  EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}),
            (run<BilinearResizeRaw1x4U162Float, float>(src, 1, 1, 1, 1, 4, false)));
  std::vector<uint16_t> wide(16, 65535);
  EXPECT_EQ(std::vector<float>(16 * 3, 1.0f),
            (run<BilinearResizeRaw1x16U162Float, float>(wide, 1, 1, 3, 1, 16, false)));
}

// The patch kernel against the full-image reference: window rows and columns
// [kH * top, dstH - kH * bottom) x [kW * left, dstW - kW * right), kept inside the image.
struct PatchCase {
  int sw, sh, dw, dh;
  int top, bottom, left, right;
  int y0, y1, x0, x1;  // expected window
};

TEST(BilinearResizeFamily, PatchWritesItsWindowPacked) {
  const PatchCase cases[] = {
      {100, 100, 200, 200, 10, 10, 10, 10, 20, 180, 20, 180},
      {10, 8, 35, 17, 1, 2, 3, 0, 2, 13, 9, 35},
      {10, 8, 35, 17, -4, 0, 0, -1, 0, 17, 0, 35},  // negative margins: clamped to the image
      {10, 8, 20, 16, 0, 0, 0, 3, 0, 16, 0, 14},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " margins " +
                 std::to_string(c.top) + "," + std::to_string(c.bottom) + "," +
                 std::to_string(c.left) + "," + std::to_string(c.right));
    std::vector<float> src(static_cast<size_t>(c.sw) * c.sh);
    kt::Random(7).fill(src);
    std::vector<float> full(static_cast<size_t>(c.dw) * c.dh);
    ref::resize(ref::Rules{ref::S1, ref::N1, ref::F1, ref::OutFloat}, 1, src.data(), c.sw, c.sh,
                c.sw, full.data(), c.dw, c.dh, c.dw, false);
    const int stride = (c.x1 - c.x0) + 4;
    // Room for every destination row, so rows past the window are seen to stay untouched.
    std::vector<float> got = kt::sentinelBuffer<float>(static_cast<size_t>(stride) * c.dh);
    std::vector<float> want = got;
    for (int y = c.y0; y < c.y1; ++y) {
      for (int x = c.x0; x < c.x1; ++x) {
        want[(y - c.y0) * stride + (x - c.x0)] = full[y * c.dw + x];
      }
    }
    BilinearResizeParams p = paramsFor({c.sw, c.sh, c.dw, c.dh}, c.sw, stride, false, 1);
    p.marginTop = c.top;
    p.marginBottom = c.bottom;
    p.marginLeft = c.left;
    p.marginRight = c.right;
    FeatureIO io{src.data(), got.data()};
    BilinearResizePatchGrayFP32 kernel;
    ASSERT_EQ(0, kernel.process(&io, &p));
    EXPECT_TRUE(kt::sameBytes(got, want)) << firstDifference(got, want);
  }
}

TEST(BilinearResizeFamily, PatchWithAnEmptyWindowWritesNothing) {
  std::vector<float> src(10 * 10, 1.0f);
  std::vector<float> dst = kt::sentinelBuffer<float>(20 * 20);
  BilinearResizePatchGrayFP32 kernel;
  FeatureIO io{src.data(), dst.data()};
  for (int margin : {5, 1000}) {  // 2 x 5 from each side leaves nothing; 1000 lies outside
    BilinearResizeParams p = paramsFor({10, 10, 20, 20}, 10, 20, false, 1);
    p.marginTop = margin;
    p.marginBottom = margin;
    EXPECT_EQ(0, kernel.process(&io, &p));
  }
  BilinearResizeParams zero = paramsFor({10, 10, 0, 20}, 10, 20, false, 1);
  EXPECT_EQ(0, kernel.process(&io, &zero));
  EXPECT_TRUE(kt::untouched(dst));
}

// Null pointers are tested before sizes; empty destinations give 0; sources that cannot be
// read give -1. Nothing is written in any of these cases.
TEST(BilinearResizeFamily, StatusCodes) {
  std::vector<float> src(64, 1.0f);
  std::vector<float> dst = kt::sentinelBuffer<float>(64);
  const BilinearResizeParams good = paramsFor({2, 2, 2, 2}, 8, 8, false, 4);
  struct Case {
    const char* what;
    bool nullIo, nullParams, nullSrc, nullDst;
    void (*edit)(BilinearResizeParams&);
    int expected;
  };
  const Case cases[] = {
      {"null io", true, false, false, false, [](BilinearResizeParams& p) { p.dstHeight = 0; }, -1},
      {"null params", false, true, false, false, [](BilinearResizeParams&) {}, -1},
      {"null src with no rows", false, false, true, false,
       [](BilinearResizeParams& p) { p.dstHeight = 0; }, -1},
      {"null dst", false, false, false, true, [](BilinearResizeParams&) {}, -1},
      {"no rows", false, false, false, false, [](BilinearResizeParams& p) { p.dstHeight = 0; }, 0},
      {"no columns", false, false, false, false, [](BilinearResizeParams& p) { p.dstWidth = -3; },
       0},
      {"empty source", false, false, false, false, [](BilinearResizeParams& p) { p.srcWidth = 0; },
       -1},
      {"negative source height", false, false, false, false,
       [](BilinearResizeParams& p) { p.srcHeight = -1; }, -1},
      {"short source stride", false, false, false, false,
       [](BilinearResizeParams& p) { p.srcStride = 7; }, -1},
      {"short destination stride", false, false, false, false,
       [](BilinearResizeParams& p) { p.dstStride = 7; }, -1},
  };
  std::vector<Feature*> kernels = {new BilinearResizeRgbaFP32, new BilinearResizeRgbaFP32X4,
                                   new BilinearResizeRaw1x4FP32, new BilinearResizeFP16};
  for (Feature* k : kernels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      BilinearResizeParams p = good;
      c.edit(p);
      FeatureIO io{c.nullSrc ? nullptr : src.data(), c.nullDst ? nullptr : dst.data()};
      EXPECT_EQ(c.expected, k->process(c.nullIo ? nullptr : &io, c.nullParams ? nullptr : &p));
    }
    EXPECT_EQ(0, k->init());
    EXPECT_EQ(0, k->destroy());
    delete k;
  }
  // The channel count of BilinearResizeFP16 comes from the record: none means nothing to do.
  BilinearResizeParams p = good;
  p.channels = 0;
  FeatureIO io{src.data(), dst.data()};
  EXPECT_EQ(0, BilinearResizeFP16().process(&io, &p));
  EXPECT_TRUE(kt::untouched(dst));
}

TEST(BilinearResizeFamily, ScaleAndSourceIndexHelpers) {
  BilinearResizeRgbFP32 s1;
  BilinearResizeGrayU8 s2;
  BilinearResizeRgbaFP32X4 x4;
  EXPECT_EQ(2.0f, s1.areaPixelComputeScale(4, 2, true, 9.0f));
  EXPECT_EQ(3.0f, s2.areaPixelComputeScale(4, 2, true, 0.0f));
  EXPECT_EQ(2.0f, s2.areaPixelComputeScale(4, 2, false, 0.0f));
  EXPECT_EQ(0.0f, s2.areaPixelComputeScale(4, 1, true, 0.0f));
  EXPECT_EQ(2.0f, x4.areaPixelComputeScaleFalse(4, 2, 0.0f));
  EXPECT_EQ(3.0f, x4.areaPixelComputeScaleTrue(4, 2, 0.0f));
  EXPECT_EQ(6.0f, s1.areaPixelComputeSourceIndex(2.0f, 3, true, false));
  EXPECT_EQ(6.5f, s1.areaPixelComputeSourceIndex(2.0f, 3, false, false));
  EXPECT_EQ(0.0f, s1.areaPixelComputeSourceIndex(0.5f, 0, false, false));
  EXPECT_EQ(-0.25f, s1.areaPixelComputeSourceIndex(0.5f, 0, false, true));
}

}  // namespace
