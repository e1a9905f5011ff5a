// HDR transform kernels of the AITM path: conversions, the 4x reduction and fused
// up-sampling, the two tone steps, reflect-101 padding and box filters, and the guided
// filter element kernels, against CPU references of their formulas. They take packed
// float buffers and global sizes without a local size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "OdtClFixture.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"

using namespace odtcl;
using namespace odtref;
using namespace odttest;

namespace {

std::vector<float> randomFloats(size_t n, uint32_t seed, float lo = 0.0f, float hi = 1.0f) {
  Rng rng(seed);
  std::vector<float> v(n);
  for (auto& x : v) {
    x = rng.uniform(lo, hi);
  }
  return v;
}

// Relative tolerance with a floor of 1; 0 asks for equal floats.
testing::AssertionResult closeFloats(const std::vector<float>& got, const std::vector<float>& want,
                                     double rel) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (!(std::fabs(got[i] - want[i]) <= rel * std::max(1.0f, std::fabs(want[i])))) {
      return testing::AssertionFailure()
             << "element " << i << ": got " << got[i] << ", want " << want[i];
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Conversions: the same float operations in the same order as the reference, so the floats
// are bit-exact (this device contracts nothing into fused multiply-adds); NV21 codes exact.

TEST(HdrTransformConversions, P010ToFloatRgb) {
  Env& env = Env::get();
  const int w = 34, h = 18;
  P010 src = randomP010(w, h, 2024);
  Mem in = env.buffer(src.data), out = env.buffer(static_cast<size_t>(w) * h * 3 * sizeof(float));
  ASSERT_EQ(
      env.run(env.kernel("HDRtransform_P0102RGB_fp32_buf"), range2(w, h), nullptr, in, out, w, h),
      CL_SUCCESS);
  std::vector<float> want;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float Y = src.luma(x, y) / 1023.0f;
      float U = src.u(x / 2, y / 2) / 1023.0f - 0.5f;
      float V = src.v(x / 2, y / 2) / 1023.0f - 0.5f;
      float B = Y + 1.772f * U;
      float R = Y + 1.402f * V;
      float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
      want.insert(want.end(), {clampF(R, 0, 1), clampF(G, 0, 1), clampF(B, 0, 1)});
    }
  }
  EXPECT_TRUE(closeFloats(env.read<float>(out, want.size()), want, 0.0));
}

TEST(HdrTransformConversions, FloatRgbToNv21TakesTheTopLeftPixel) {
  Env& env = Env::get();
  const int w = 34, h = 18;
  std::vector<float> rgb = randomFloats(static_cast<size_t>(w) * h * 3, 77, -0.1f, 1.1f);
  // Block (0, 0): four clearly different colours.
  const float block[4][3] = {
      {0.9f, 0.1f, 0.2f}, {0.1f, 0.8f, 0.3f}, {0.2f, 0.3f, 0.9f}, {0.5f, 0.5f, 0.5f}};
  const int pos[4] = {0, 1, w, w + 1};
  for (int k = 0; k < 4; ++k) {
    std::copy(block[k], block[k] + 3, &rgb[3 * pos[k]]);
  }
  // Blocks (1, 0) and (2, 0): one code of red and of blue, whose V and U are exactly 128.5.
  const float red[3] = {1.0f / 255.0f, 0.0f, 0.0f}, blue[3] = {0.0f, 0.0f, 1.0f / 255.0f};
  std::copy(red, red + 3, &rgb[3 * 2]);
  std::copy(blue, blue + 3, &rgb[3 * 4]);
  std::vector<uint8_t> init(static_cast<size_t>(w) * yuvRows(h), kSentinel8);
  Mem in = env.buffer(rgb), out = env.buffer(init);
  ASSERT_EQ(
      env.run(env.kernel("HDRtransform_rgb2Nv12_float_buf"), range2(w, h), nullptr, in, out, w, h),
      CL_SUCCESS);
  std::vector<uint8_t> want = init;
  auto code = [](float v) { return static_cast<uint8_t>(clampF(v, 0.0f, 255.0f)); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* c = &rgb[3 * (static_cast<size_t>(y) * w + x)];
      want[static_cast<size_t>(y) * w + x] =
          code((0.29928f * c[0] + 0.586914f * c[1] + 0.114258f * c[2]) * 255.0f + 0.5f);
      if (x % 2 == 0 && y % 2 == 0) {
        size_t ci = static_cast<size_t>(w) * h + static_cast<size_t>(y / 2) * w + x;
        want[ci] = code((0.5f * c[0] - 0.418688f * c[1] - 0.081312f * c[2]) * 255.0f + 128.5f);
        want[ci + 1] = code((-0.168736f * c[0] - 0.331264f * c[1] + 0.5f * c[2]) * 255.0f + 128.5f);
      }
    }
  }
  std::vector<uint8_t> got = env.read<uint8_t>(out, want.size());
  EXPECT_TRUE(sameSamples(got, want, w));
  // Hand values of block (0, 0): V and U of its top-left pixel (0.9, 0.1, 0.2), in that order.
  EXPECT_EQ(got[static_cast<size_t>(w) * h], 228);      // (0.45 - 0.0419 - 0.0163) x 255 + 128.5
  EXPECT_EQ(got[static_cast<size_t>(w) * h + 1], 106);  // (-0.1519 - 0.0331 + 0.1) x 255 + 128.5
  // Adding a half and truncating takes 128.5 up to 129 (ties to even would give 128); the other
  // chroma lies below the half.
  EXPECT_EQ(got[static_cast<size_t>(w) * h + 2], 129);  // V of red
  EXPECT_EQ(got[static_cast<size_t>(w) * h + 3], 128);  // U of red: 128.33
  EXPECT_EQ(got[static_cast<size_t>(w) * h + 4], 128);  // V of blue: 128.42
  EXPECT_EQ(got[static_cast<size_t>(w) * h + 5], 129);  // U of blue
}

// The gain mask that reads the P010 picture itself gives the bytes of the conversion followed
// by odt_calc_gainmask (both checked against CPU formulas elsewhere): odd picture sizes inside
// a buffer with padding columns and rows, padded mask and SDR rows, and a global size rounded
// up to the 32 x 32 work-group. Mask bytes outside the mask stay as they were.
TEST(HdrTransformConversions, GainMaskFromP010MatchesConvertThenMask) {
  Env& env = Env::get();
  struct Case {
    int w, h;             // the buffer: samples a row, luma rows
    int mw, mh;           // the mask
    int maskPad, sdrPad;  // bytes beyond each row
  };
  // 37 x 23 picture at most half: mask 18 x 11; a second mask smaller than the picture allows.
  const Case cases[] = {{48, 26, 18, 11, 5, 16}, {20, 14, 7, 3, 1, 0}};
  const float gainFactor = 1.6094379f, n = 4.9261084f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", mask " << c.mw << "x" << c.mh);
    const P010 src = randomP010(c.w, c.h, 5150 + c.w);
    const int sdrStride = c.w * 12 + c.sdrPad, maskStride = c.mw * 3 + c.maskPad;
    const std::vector<float> sdr =
        randomFloats(static_cast<size_t>(sdrStride) / 4 * c.h, 7 + c.h, 0.0f, 1.0f);
    const std::vector<uint8_t> init(static_cast<size_t>(maskStride) * c.mh, kSentinel8);
    Mem in = env.buffer(src.data), sdrMem = env.buffer(sdr),
        rgb = env.buffer(static_cast<size_t>(c.w) * c.h * 12);
    Mem twoStep = env.buffer(init), direct = env.buffer(init);
    const std::array<size_t, 2> global = {(static_cast<size_t>(c.mw) + 31) / 32 * 32,
                                          (static_cast<size_t>(c.mh) + 31) / 32 * 32};
    ASSERT_EQ(env.run(env.kernel("HDRtransform_P0102RGB_fp32_buf"), range2(c.w, c.h), nullptr, in,
                      rgb, c.w, c.h),
              CL_SUCCESS);
    ASSERT_EQ(env.run(env.kernel("odt_calc_gainmask"), global, kLocal32, twoStep, c.mw, c.mh,
                      maskStride, rgb, c.w * 12, sdrMem, sdrStride, gainFactor, n),
              CL_SUCCESS);
    ASSERT_EQ(env.run(env.kernel("HDRtransform_calc_gainmask_p010_buf"), global, kLocal32, direct,
                      c.mw, c.mh, maskStride, in, c.w, c.h, sdrMem, sdrStride, gainFactor, n),
              CL_SUCCESS);
    const std::vector<uint8_t> want = env.read<uint8_t>(twoStep, init.size());
    const std::vector<uint8_t> got = env.read<uint8_t>(direct, init.size());
    EXPECT_EQ(got, want);
    // The fixture reaches the formula's inside, not only its clamps and its zero branch.
    std::set<uint8_t> codes;
    for (int j = 0; j < c.mh; ++j) {
      for (int k = 0; k < 3 * c.mw; ++k) {
        codes.insert(want[static_cast<size_t>(j) * maskStride + k]);
      }
      for (int k = 3 * c.mw; k < maskStride; ++k) {
        EXPECT_EQ(got[static_cast<size_t>(j) * maskStride + k], kSentinel8);
      }
    }
    EXPECT_GT(codes.size(), 8u);
  }
}

// ---------------------------------------------------------------------------------------
// Geometry: 4x reduction, fused 4x enlargement with multiply-add; bit-exact as above.

namespace {

struct Plane3 {
  int w, h;
  std::vector<float> px;  // packed RGB
  float at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

}  // namespace

TEST(HdrTransformGeometry, FourTimesReductionAveragesTheCentre) {
  Env& env = Env::get();
  const int w = 67, h = 45, ws = w / 4, hs = h / 4;
  const int srcStride = 3 * w + 5, dstStride = 3 * ws + 2;  // floats
  std::vector<float> src = randomFloats(static_cast<size_t>(srcStride) * h, 3);
  std::vector<float> init(static_cast<size_t>(dstStride) * hs, -1.0f);
  Mem in = env.buffer(src), d1 = env.buffer(init), d2 = env.buffer(init);
  ASSERT_EQ(env.run(env.kernel("HDRtransform_resize_4kto1k_c3_fp32_buf"), range2(ws, hs), nullptr,
                    in, d1, d2, w, h, ws, hs, srcStride, dstStride, 4.0f, 4.0f),
            CL_SUCCESS);
  std::vector<float> want = init;
  for (int y = 0; y < hs; ++y) {
    for (int x = 0; x < ws; ++x) {
      for (int c = 0; c < 3; ++c) {
        auto s = [&](int px, int py) {
          return src[static_cast<size_t>(py) * srcStride + 3 * px + c];
        };
        int x1 = 4 * x + 1, y1 = 4 * y + 1;
        want[static_cast<size_t>(y) * dstStride + 3 * x + c] =
            0.25f * (s(x1, y1) + s(x1 + 1, y1) + s(x1, y1 + 1) + s(x1 + 1, y1 + 1));
      }
    }
  }
  EXPECT_TRUE(closeFloats(env.read<float>(d1, want.size()), want, 0.0));
  EXPECT_TRUE(closeFloats(env.read<float>(d2, want.size()), want, 0.0));
}

TEST(HdrTransformGeometry, FusedUpsampleMultiplyStaysInsideTheSmallPlanes) {
  Env& env = Env::get();
  // 64 x 44 is a multiple of 4; 67 x 47 has three extra columns and rows, whose samples
  // are held on the last small column and row. A row pitch above the width leaves padding
  // after each row of the picture, which is neither read nor written.
  const struct {
    int w, h, pitch;  // pitch: pixels from one row of res to the next
  } cases[] = {{64, 44, 64}, {67, 47, 67}, {67, 47, 96}, {64, 44, 70}};
  for (const auto& c : cases) {
    const int w = c.w, h = c.h, resStride = 3 * c.pitch;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " pitch " + std::to_string(c.pitch));
    const int ws = w / 4, hs = h / 4;
    const size_t smallFloats = static_cast<size_t>(ws) * hs * 3;
    Plane3 a{ws, hs, randomFloats(smallFloats, 5, 0.5f, 1.5f)};
    Plane3 b{ws, hs, randomFloats(smallFloats, 6, -0.2f, 0.2f)};
    // The picture's pixels of res hold numbers, its padding non-numbers (a write there, or a
    // read of it into the picture, shows).
    std::vector<float> res(static_cast<size_t>(resStride) * h,
                           std::numeric_limits<float>::quiet_NaN());
    const std::vector<float> picture = randomFloats(static_cast<size_t>(w) * h * 3, 7);
    for (int y = 0; y < h; ++y)
      std::copy(picture.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                picture.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3,
                res.begin() + static_cast<ptrdiff_t>(y) * resStride);
    // The small planes are followed by non-numbers: a read past them shows in the result.
    auto guarded = [&](const std::vector<float>& p) {
      std::vector<float> g = p;
      g.resize(p.size() + 3 * (ws + 2), std::numeric_limits<float>::quiet_NaN());
      return g;
    };
    Mem ma = env.buffer(guarded(a.px)), mb = env.buffer(guarded(b.px)), mr = env.buffer(res);
    ASSERT_EQ(env.run(env.kernel("HDRtransform_resize_fused_mul_float_c3_buffer"), range2(w, h),
                      nullptr, ma, mb, mr, ws, hs, w, h, resStride),
              CL_SUCCESS);
    std::vector<float> want = res;
    for (int y = 0; y < h; ++y) {
      float hh = std::fmax(0.25f * (y + 0.5f) - 0.5f, 0.0f);
      int h1 = std::min(static_cast<int>(hh), hs - 1), dh = std::min(1, hs - 1 - h1);
      float fh = hh - h1;
      for (int x = 0; x < w; ++x) {
        float ww = std::fmax(0.25f * (x + 0.5f) - 0.5f, 0.0f);
        int w1 = std::min(static_cast<int>(ww), ws - 1), dw = std::min(1, ws - 1 - w1);
        float fw = ww - w1;
        for (int k = 0; k < 3; ++k) {
          auto bl = [&](const Plane3& p) {
            return (1.0f - fh) * ((1.0f - fw) * p.at(w1, h1, k) + fw * p.at(w1 + dw, h1, k)) +
                   fh * ((1.0f - fw) * p.at(w1, h1 + dh, k) + fw * p.at(w1 + dw, h1 + dh, k));
          };
          size_t i = static_cast<size_t>(y) * resStride + 3 * x + k;
          want[i] = clampF(bl(a) * res[i] + bl(b), 0.0f, 1.0f);
        }
      }
    }
    // The picture bit for bit; the padding keeps its non-numbers.
    const std::vector<float> got = env.read<float>(mr, want.size());
    std::vector<float> gotPicture, wantPicture;
    size_t paddingWritten = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      if (static_cast<int>(i % resStride) < 3 * w) {
        gotPicture.push_back(got[i]);
        wantPicture.push_back(want[i]);
      } else if (!std::isnan(got[i])) {
        ++paddingWritten;
      }
    }
    EXPECT_TRUE(closeFloats(gotPicture, wantPicture, 0.0));
    EXPECT_EQ(paddingWritten, 0u);
  }
}

// ---------------------------------------------------------------------------------------
// Tone steps: curve look-ups and float arithmetic in the reference's order, bit-exact (the
// division is correctly rounded on this device).

namespace {

std::vector<float> curve65536(bool nonLinear) {
  return nonLinear ? gammaCurve(65536, 0.6f) : identityCurve(65536);
}

}  // namespace

TEST(HdrTransformToneSteps, Step1ColourRatioAndLuminance) {
  Env& env = Env::get();
  const int pixels = 300;
  const float m0 = 0.2627f, m1 = 0.678f, m2 = 0.0593f, eps = 1e-5f, satReduce = 0.94f;
  for (bool nonLinear : {false, true}) {
    SCOPED_TRACE(nonLinear ? "non-linear curves" : "identity curves");
    std::vector<float> hdr = randomFloats(static_cast<size_t>(pixels) * 3, 8);
    hdr[0] = hdr[1] = hdr[2] = 0.0f;  // black: ratio from eps
    std::vector<float> eotf = curve65536(nonLinear), tmc = gammaCurve(65536, 0.45f),
                       oetf = curve65536(nonLinear);
    Mem mh = env.buffer(hdr), me = env.buffer(eotf),
        ml = env.buffer(std::vector<float>(pixels, -1.0f)), mt = env.buffer(tmc),
        mo = env.buffer(oetf);
    ASSERT_EQ(env.run(env.kernel("HDRtransform_trans_mul_step1_float_buf"), {pixels, 1}, nullptr,
                      mh, me, ml, mt, mo, pixels * 3, m0, m1, m2, eps, satReduce),
              CL_SUCCESS);
    std::vector<float> wantHdr(hdr.size()), wantLum(pixels);
    for (int i = 0; i < pixels; ++i) {
      float c[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = eotf[static_cast<uint16_t>(hdr[3 * i + k] * 65535.0f)];
      }
      float lum = c[0] * m0 + c[1] * m1 + c[2] * m2;
      for (int k = 0; k < 3; ++k) {
        wantHdr[3 * i + k] = c[k] / (lum + eps) * satReduce + 1.0f - satReduce;
      }
      wantLum[i] =
          oetf[static_cast<uint16_t>(tmc[static_cast<uint16_t>(lum * 65535.0f)] * 65535.0f)];
    }
    EXPECT_TRUE(closeFloats(env.read<float>(mh, hdr.size()), wantHdr, 0.0));
    EXPECT_TRUE(closeFloats(env.read<float>(ml, pixels), wantLum, 0.0));
  }
}

TEST(HdrTransformToneSteps, Step2DetailBoostWeights) {
  Env& env = Env::get();
  // p2 below p1 so that w1 and w2 differ at base == p2.
  const float p1 = 0.8f, p2 = 0.4f, drk = 1.3f, bri = 1.4f, eps = 1e-5f;
  struct Row {
    const char* name;
    float base, lum;
  };
  const Row rows[] = {
      {"base < p2, dark detail", 0.2f, 0.15f}, {"base < p2, bright detail", 0.2f, 0.26f},
      {"base == p2 keeps w1", 0.4f, 0.45f},    {"p2 < base uses w2", 0.5f, 0.45f},
      {"base above p1", 0.9f, 0.95f},          {"zero detail", 0.6f, 0.6f}};
  const int n = sizeof rows / sizeof rows[0];
  std::vector<float> base, lum, hdr = randomFloats(3 * n, 9, 0.2f, 1.3f);
  for (const Row& r : rows) {
    base.push_back(r.base);
    lum.push_back(r.lum);
  }
  std::vector<float> oetf = gammaCurve(65536, 0.8f), eotf = gammaCurve(65536, 1.2f);
  Mem mb = env.buffer(base), ml = env.buffer(lum), mh = env.buffer(hdr), mo = env.buffer(oetf),
      me = env.buffer(eotf);
  ASSERT_EQ(env.run(env.kernel("HDRtransform_trans_mul_step2_float_buf"), {n, 1}, nullptr, mb, ml,
                    mh, p1, p2, drk, bri, eps, mo, me, n, 1),
            CL_SUCCESS);
  std::vector<float> gotLum = env.read<float>(ml, n), gotHdr = env.read<float>(mh, 3 * n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(rows[i].name);
    float b = base[i], detail = lum[i] - b;
    float w1 = clampF(b / p1, 0, 1) * 0.8f + 0.2f;
    float w2 = clampF((1.0f - b) / (1.0f - p2), 0, 1) * 0.8f + 0.2f;
    float w = b > p2 ? w2 : w1;
    detail *= detail < 0.0f ? (drk - 1.0f) * w + 1.0f : (bri - 1.0f) * w + 1.0f;
    float l = oetf[static_cast<int>(clampF(detail + b, 0, 1) * 65535.0f)];
    EXPECT_EQ(gotLum[i], l);
    for (int c = 0; c < 3; ++c) {
      float v = clampF(hdr[3 * i + c] * (l + eps), 0, 1);
      EXPECT_EQ(gotHdr[3 * i + c], eotf[static_cast<int>(v * 65535.0f)]) << "channel " << c;
    }
  }
  // Hand value: base == p2 keeps w1 = 0.4 / 0.8 x 0.8 + 0.2 = 0.6; detail 0.05 x (0.4 x
  // 0.6 + 1) = 0.062, lum index (int)(0.462 x 65535) = 30277 (30277.17: an ulp of difference
  // in the kernel's float sum cannot move it), so the entry itself.
  EXPECT_EQ(gotLum[2], oetf[30277]);
}

// ---------------------------------------------------------------------------------------
// Reflect-101 padding and box filters against a naive 3x3 reflect-101 mean in double. Nine
// float additions of values below 1 round by at most 1.7e-6 in all (half an ulp of each
// partial sum), a ninth of that is 1.9e-7, and the scaling and the final rounding add 1e-7:
// 3e-7 with a floor of 1.

namespace {

int reflect101(int i, int n) { return i < 0 ? -i : (i >= n ? 2 * n - 2 - i : i); }

Mem padReflect(Env& env, const Mem& src, int w, int h) {
  Mem padded = env.buffer(static_cast<size_t>(w + 2) * (h + 2) * 3 * sizeof(float));
  EXPECT_EQ(env.run(env.kernel("HDRtransform_reflect_101_padding_rgb_float_buffer"),
                    range2(w + 2, h + 2), nullptr, src, padded, h, w, h + 2, w + 2, 1),
            CL_SUCCESS);
  return padded;
}

}  // namespace

TEST(HdrTransformBoxFilters, PaddingReflectsWithoutTheEdge) {
  Env& env = Env::get();
  const int w = 7, h = 5;
  std::vector<float> src = randomFloats(static_cast<size_t>(w) * h * 3, 10);
  Mem in = env.buffer(src);
  Mem padded = padReflect(env, in, w, h);
  std::vector<float> got = env.read<float>(padded, static_cast<size_t>(w + 2) * (h + 2) * 3);
  for (int y = 0; y < h + 2; ++y) {
    for (int x = 0; x < w + 2; ++x) {
      int sx = reflect101(x - 1, w), sy = reflect101(y - 1, h);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(got[(static_cast<size_t>(y) * (w + 2) + x) * 3 + c],
                  src[(static_cast<size_t>(sy) * w + sx) * 3 + c])
            << "(" << x << ", " << y << ")";
      }
    }
  }
  // A one-pixel picture: the padding stays on its only pixel.
  std::vector<float> one = {0.25f, 0.5f, 0.75f};
  Mem in1 = env.buffer(one);
  Mem pad1 = padReflect(env, in1, 1, 1);
  std::vector<float> got1 = env.read<float>(pad1, 27);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(std::vector<float>(got1.begin() + 3 * i, got1.begin() + 3 * i + 3), one)
        << "pixel " << i;
  }
}

TEST(HdrTransformBoxFilters, ThreeByThreeMeans) {
  Env& env = Env::get();
  struct Case {
    const char* kernel;
    int w, h;
    int rowsPerItem;
  };
  const Case cases[] = {{"HDRtransform_boxfilter_3x3_c3_float_buffer", 21, 16, 8},
                        {"HDRtransform_boxfilter_common_c3_float_buffer", 21, 15, 1},
                        {"HDRtransform_boxfilter_common_c3_float_buffer", 21, 16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + " h " + std::to_string(c.h));
    std::vector<float> src = randomFloats(static_cast<size_t>(c.w) * c.h * 3, c.h);
    Mem in = env.buffer(src), out = env.buffer(src.size() * sizeof(float));
    Mem padded = padReflect(env, in, c.w, c.h);
    // The first global index is the row; the general kernel ignores the ratio.
    ASSERT_EQ(env.run(env.kernel(c.kernel), range2(c.h / c.rowsPerItem, c.w), nullptr, out, padded,
                      c.h, c.w, 3, 3, c.rowsPerItem == 8 ? 1.0f / 9.0f : 123.0f),
              CL_SUCCESS);
    std::vector<float> want(src.size());
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          double s = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              s += src[(static_cast<size_t>(reflect101(y + dy, c.h)) * c.w +
                        reflect101(x + dx, c.w)) *
                           3 +
                       ch];
            }
          }
          want[(static_cast<size_t>(y) * c.w + x) * 3 + ch] = static_cast<float>(s / 9.0);
        }
      }
    }
    EXPECT_TRUE(closeFloats(env.read<float>(out, want.size()), want, 3e-7));
  }
}

// ---------------------------------------------------------------------------------------
// Guided-filter element kernels and the three-input bilinear: bit-exact as above.

TEST(HdrTransformGuidedFilterKernels, ElementKernels) {
  Env& env = Env::get();
  const int n = 50;
  std::vector<float> g = randomFloats(3 * n, 1), o = randomFloats(3 * n, 2),
                     m1 = randomFloats(3 * n, 3), m2 = randomFloats(3 * n, 4),
                     m3 = randomFloats(3 * n, 5);
  {
    SCOPED_TRACE("mul1: o = g x o");
    Mem mg = env.buffer(g), mo = env.buffer(o), out = env.buffer(g.size() * 4);
    ASSERT_EQ(
        env.run(env.kernel("HDRtransform_gdf_mul1_c3_float_buf"), {n, 1}, nullptr, mg, mo, out, n),
        CL_SUCCESS);
    std::vector<float> want(3 * n);
    for (int i = 0; i < 3 * n; ++i) {
      want[i] = g[i] * o[i];
    }
    EXPECT_TRUE(closeFloats(env.read<float>(out, want.size()), want, 0.0));
  }
  {
    SCOPED_TRACE("mul2: cov = mean_go - mean_g x mean_o, o = g x g");
    Mem a = env.buffer(m1), b = env.buffer(m2), c = env.buffer(m3), mg = env.buffer(g),
        cov = env.buffer(g.size() * 4), out = env.buffer(g.size() * 4);
    ASSERT_EQ(env.run(env.kernel("HDRtransform_gdf_mul2_c3_float_buf"), {n, 1}, nullptr, a, b, c,
                      mg, cov, out, n),
              CL_SUCCESS);
    std::vector<float> wantCov(3 * n), wantO(3 * n);
    for (int i = 0; i < 3 * n; ++i) {
      wantCov[i] = m1[i] - m2[i] * m3[i];
      wantO[i] = g[i] * g[i];
    }
    EXPECT_TRUE(closeFloats(env.read<float>(cov, wantCov.size()), wantCov, 0.0));
    EXPECT_TRUE(closeFloats(env.read<float>(out, wantO.size()), wantO, 0.0));
  }
  {
    SCOPED_TRACE("mul4: g = g^2 in place");
    Mem mg = env.buffer(g);
    ASSERT_EQ(
        env.run(env.kernel("HDRtransform_gdf_mul4_float_c1_buf"), {3 * n, 1}, nullptr, mg, 3 * n),
        CL_SUCCESS);
    std::vector<float> want(3 * n);
    for (int i = 0; i < 3 * n; ++i) {
      want[i] = g[i] * g[i];
    }
    EXPECT_TRUE(closeFloats(env.read<float>(mg, want.size()), want, 0.0));
  }
  {
    SCOPED_TRACE("mul5: a into g_img, b into mean_go; cov_go untouched");
    const float eps = 0.01f;
    std::vector<float> meanI = randomFloats(n, 6, 0.1f, 0.9f), meanII(n);
    for (int i = 0; i < n; ++i) {
      meanII[i] = meanI[i] * meanI[i] + 0.02f * (i % 5);
    }
    std::vector<float> covInit(n, -3.0f);
    Mem cov = env.buffer(covInit), mgo = env.buffer(meanII), mgi = env.buffer(meanI),
        gi = env.buffer(n * 4);
    ASSERT_EQ(env.run(env.kernel("HDRtransform_gdf_mul5_float_c1_buf"), {n, 1}, nullptr, cov, mgo,
                      mgi, gi, eps, n),
              CL_SUCCESS);
    std::vector<float> wantA(n), wantB(n);
    for (int i = 0; i < n; ++i) {
      float var = meanII[i] - meanI[i] * meanI[i];
      wantA[i] = var / (var + eps);
      wantB[i] = meanI[i] - wantA[i] * meanI[i];
    }
    EXPECT_TRUE(closeFloats(env.read<float>(gi, n), wantA, 0.0));
    EXPECT_TRUE(closeFloats(env.read<float>(mgo, n), wantB, 0.0));
    EXPECT_EQ(env.read<float>(cov, n), covInit);
    EXPECT_EQ(env.read<float>(gi, n)[0], 0.0f);  // zero variance: a = 0
  }
}

TEST(HdrTransformGuidedFilterKernels, BilinearThreeInput) {
  Env& env = Env::get();
  struct Case {
    int sw, sh, dw, dh;
  };
  // Scale 1 (dst = a x guide + b) and a 2x enlargement with half-pixel centres.
  for (const Case& c : {Case{23, 17, 23, 17}, Case{12, 9, 24, 18}}) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw));
    std::vector<float> a = randomFloats(static_cast<size_t>(c.sw) * c.sh, 11),
                       b = randomFloats(a.size(), 12, -0.5f, 0.5f),
                       guide = randomFloats(static_cast<size_t>(c.dw) * c.dh, 13);
    Mem ma = env.buffer(a), mb = env.buffer(b), mg = env.buffer(guide),
        out = env.buffer(guide.size() * 4);
    float rw = static_cast<float>(c.sw) / c.dw, rh = static_cast<float>(c.sh) / c.dh;
    ASSERT_EQ(env.run(env.kernel("HDRtransform_bilinear3input_float_c1_buf"), range2(c.dw, c.dh),
                      nullptr, ma, mb, out, mg, c.sw, c.sh, c.dw, c.dh, rw, rh),
              CL_SUCCESS);
    std::vector<float> want(guide.size());
    for (int y = 0; y < c.dh; ++y) {
      float hh = std::fmax(rh * (y + 0.5f) - 0.5f, 0.0f);
      int h1 = static_cast<int>(hh), dh = h1 < c.sh - 1 ? 1 : 0;
      float fh = hh - h1;
      for (int x = 0; x < c.dw; ++x) {
        float ww = std::fmax(rw * (x + 0.5f) - 0.5f, 0.0f);
        int w1 = static_cast<int>(ww), dw = w1 < c.sw - 1 ? 1 : 0;
        float fw = ww - w1;
        auto bl = [&](const std::vector<float>& p) {
          auto at = [&](int px, int py) { return p[static_cast<size_t>(py) * c.sw + px]; };
          return (1.0f - fh) * ((1.0f - fw) * at(w1, h1) + fw * at(w1 + dw, h1)) +
                 fh * ((1.0f - fw) * at(w1, h1 + dh) + fw * at(w1 + dw, h1 + dh));
        };
        size_t i = static_cast<size_t>(y) * c.dw + x;
        want[i] = bl(a) * guide[i] + bl(b);
        if (c.sw == c.dw) {
          ASSERT_EQ(want[i], a[i] * guide[i] + b[i]);
        }
      }
    }
    EXPECT_TRUE(closeFloats(env.read<float>(out, want.size()), want, 0.0));
  }
}
