// The AITM tone operator on the CPU: its curve tables and their expansion, its refusals, and its
// result against a reference composed in the test from the operator's formulas (bilinear
// resize and guided filter references of the CPU kernel tests, double-precision filters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AITMReference.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"
#include "HDRTransformImpl.h"
#include "platform/log_capture.h"
#include "support/AccountedTest.h"
#include "support/TestSupport.h"

namespace {

class AITMCpu : public qvtest::AccountedTest {};

bool logged(const std::string& text) {
  for (const auto& e : qvtest::logLines("odt"))
    if (e.text == text) return true;
  return false;
}

}  // namespace

TEST(AITMCurves, FixedEntriesAndMonotonicity) {
  const struct {
    AITMCurve which;
    float fixed[7];  // entries 0, 1, 2, 3, 64, 128, 255
    int monotoneFrom;
  } cases[] = {
      {kAITMHlgEotf, {0, 12.5703125f, 56.1875f, 1.3486328125f, 1001.5f, 4476, 64032}, 3},
      {kAITMTmcGtm, {2.017578125f, 651, 1237, 1800, 28720, 45568, 65408}, 0},
      {kAITMSrgbOetf, {0, 3256, 5552, 7236, 35200, 48192, 65408}, 0},
      {kAITMLumTone, {0, 19.8125f, 39.625f, 59.4375f, 3334, 14024, 64960}, 0},
      {kAITMChannelTone, {0, 2930, 4996, 6640, 36928, 50496, 65440}, 0},
  };
  const int at[7] = {0, 1, 2, 3, 64, 128, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE("table " + std::to_string(c.which));
    const half* t = aitmCurve(c.which);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(c.fixed[k], static_cast<float>(t[at[k]])) << at[k];
    for (int j = c.monotoneFrom; j < 255; ++j)
      ASSERT_LE(static_cast<float>(t[j]), static_cast<float>(t[j + 1])) << j;
    EXPECT_LE(static_cast<float>(t[255]), 65535.0f);
  }
}

TEST(AITMCurves, ExpandHalfCurveLut) {
  // A table whose entry 256 is poisoned: it is never read, so no value of the LUT is a NaN.
  std::vector<half> table(kAITMCurves + kAITMSrgbOetf * kAITMCurveEntries,
                          kAITMCurves + (kAITMSrgbOetf + 1) * kAITMCurveEntries);
  table[256] = half::fromBits(0x7e00);
  table[1] = half(1000.0f);
  table[2] = half(3000.0f);
  std::vector<float> lut(kAITMLutSize, -1.0f);
  expandHalfCurveLut(table.data(), lut.data());
  const auto T = [&](int j) { return static_cast<float>(table[j]); };

  EXPECT_EQ(T(0) / 65535.0f, lut[0]);
  EXPECT_EQ(1000.0f / 65535.0f, lut[256]);
  EXPECT_EQ(3000.0f / 65535.0f, lut[512]);
  EXPECT_FLOAT_EQ(2000.0f / 65535.0f, lut[384]);  // half-way between entries 1 and 2
  EXPECT_FLOAT_EQ(1500.0f / 65535.0f, lut[320]);  // a quarter of the way
  // The last span runs from entry 255 towards 65535, which it reaches at 65536.
  for (int i : {65280, 65281, 65400, 65534}) {
    const float want = (T(255) + (i - 65280) * (65535.0f - T(255)) / 256.0f) / 65535.0f;
    EXPECT_FLOAT_EQ(want, lut[i]) << i;
  }
  EXPECT_EQ(1.0f, lut[65535]);
  for (int i = 0; i < kAITMLutSize; ++i) ASSERT_FALSE(std::isnan(lut[i])) << i;

  // A linear table gives the identity i / 65535 up to entry 255.
  std::vector<half> ramp(kAITMCurveEntries);
  for (int j = 0; j < kAITMCurveEntries; ++j) ramp[j] = half(256.0f * j);
  ramp[256] = half::fromBits(0x7e00);
  expandHalfCurveLut(ramp.data(), lut.data());
  for (int i = 0; i < 65280; ++i) ASSERT_FLOAT_EQ(i / 65535.0f, lut[i]) << i;
}

TEST_F(AITMCpu, Refusals) {
  HDRTransformImpl engine;
  std::vector<float> rgb(40 * 32 * 3, 0.5f);
  const struct {
    const char* what;
    bool nullRgb;
    int mode, w, h, ch;
    int status;
    const char* line;
  } cases[] = {
      {"null image", true, 1, 40, 32, 3, 1025, "input pointer is NULL!!!"},
      {"mode 0", false, 0, 40, 32, 3, -1, "cameraMode unknown !!!\n"},
      {"mode 4", false, 4, 40, 32, 3, -1, "cameraMode unknown !!!\n"},
      {"width below 4", false, 1, 3, 32, 3, -1,
       "HDR2SDRDownTransform: unsupported size 3x32 with 3 channels\n"},
      {"height below 4", false, 2, 40, 0, 3, -1,
       "HDR2SDRDownTransform: unsupported size 40x0 with 3 channels\n"},
      {"one channel", false, 3, 40, 32, 1, -1,
       "HDR2SDRDownTransform: unsupported size 40x32 with 1 channels\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::logClear();
    EXPECT_EQ(c.status, engine.HDR2SDRDownTransform(c.nullRgb ? nullptr : rgb.data(), c.mode, 0, 0,
                                                    c.w, c.h, c.ch));
    EXPECT_TRUE(logged(c.line));
    EXPECT_EQ(std::vector<float>(rgb.size(), 0.5f), rgb);
  }
}

// A flat image has no detail and its colour ratios are the same everywhere, so every output
// pixel is the chain of curve look-ups computed here by hand.
TEST_F(AITMCpu, FlatImagesFollowTheCurveChain) {
  HDRTransformImpl engine;
  const aitmref::Luts luts(kAITMCurves, expandHalfCurveLut);
  const int w = 44, h = 36;
  const struct {
    const char* what;
    float r, g, b;
  } colours[] = {{"grey", 0.55f, 0.55f, 0.55f}, {"warm", 0.7f, 0.45f, 0.3f}};
  for (const auto& col : colours) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(std::string(col.what) + " mode " + std::to_string(mode));
      std::vector<float> rgb(static_cast<size_t>(w) * h * 3);
      for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = col.r;
        rgb[i + 1] = col.g;
        rgb[i + 2] = col.b;
      }
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(rgb.data(), mode, 0, 0, w, h, 3));
      float expect[3];
      aitmref::flatPixel(luts, mode, col.r, col.g, col.b, expect);
      for (size_t i = 0; i < rgb.size(); ++i)
        ASSERT_NEAR(expect[i % 3], rgb[i], 2e-4f) << "value " << i;
    }
  }
}

// Random images in the three modes, at sizes that are and are not multiples of 4, against the
// composed reference.
TEST_F(AITMCpu, MatchesTheReference) {
  HDRTransformImpl engine;
  const aitmref::Luts luts(kAITMCurves, expandHalfCurveLut);
  const struct {
    int w, h;
  } sizes[] = {{120, 100}, {122, 103}, {45, 38}};
  for (const auto& s : sizes) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mode " +
                   std::to_string(mode));
      const std::vector<float> input = aitmref::randomImage(s.w, s.h, 100 * mode + s.w);
      std::vector<float> got = input;
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(got.data(), mode, 0, 0, s.w, s.h, 3));
      const std::vector<float> want = aitmref::toneMap(luts, input, mode, s.w, s.h);
      const aitmref::Diff d = aitmref::compare(got, want);
      EXPECT_LT(d.maxAbs, 1e-3) << "at value " << d.at;
      EXPECT_LT(d.meanAbs, 1e-5);
    }
  }
}

// Grey pictures whose 4x reduction is flat (one-pixel lines both ways, a checkerboard) or that
// are flat: the coefficient filter sees no variance, so the output stays grey (channels within
// the input's own half-code cast) and follows the double-precision reference within one code.
TEST_F(AITMCpu, NeutralPicturesStayNeutral) {
  HDRTransformImpl engine;
  const aitmref::Luts luts(kAITMCurves, expandHalfCurveLut);
  aitmref::forEachNeutralCase([&](const std::vector<float>& input, int mode, int w, int h) {
    std::vector<float> got = input;
    ASSERT_EQ(0, engine.HDR2SDRDownTransform(got.data(), mode, 0, 0, w, h, 3));
    EXPECT_LE(aitmref::maxChannelSpread(got), 3.0f / 255.0f);
    const aitmref::Diff d = aitmref::compare(got, aitmref::toneMap(luts, input, mode, w, h));
    EXPECT_LE(d.maxAbs, 1.0 / 255.0) << "at value " << d.at;
  });
}

// The gallery's row form on packed pixels against the float form between the conversions written
// out per value: RGB10_A2 words tone-mapped in place and RGBA half pixels into a separate RGBA8
// image give the bytes of converting to floats, tone-mapping them and converting back. Pictures
// small enough for the calling thread alone and large enough to be split among workers.
TEST_F(AITMCpu, PackedRowsGiveTheBytesOfTheFloatForm) {
  HDRTransformImpl engine;
  const auto toByte = [](float v) {
    return static_cast<uint8_t>(static_cast<int>((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255));
  };
  const struct {
    int w, h;
  } sizes[] = {{45, 38}, {130, 70}};
  for (const auto& s : sizes) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mode " +
                   std::to_string(mode));
      const size_t pixels = static_cast<size_t>(s.w) * s.h;
      const std::vector<float> picture = aitmref::randomImage(s.w, s.h, 17 * mode + s.w);
      std::vector<uint32_t> words(pixels);
      std::vector<half> halves(pixels * 4);
      std::vector<float> fromWords(pixels * 3);
      std::vector<float> fromHalves(pixels * 3);
      for (size_t i = 0; i < pixels; ++i) {
        uint32_t word = 2u << 30;  // alpha, never read
        for (int c = 0; c < 3; ++c) {
          const float v = picture[3 * i + c];
          const uint32_t code = static_cast<uint32_t>(v * 1023.0f + 0.5f);
          word |= code << (10 * c);
          fromWords[3 * i + c] = std::min(code / 1023.0f, 1.0f);
          // Values a little outside 0..1 as well, which the half form clamps.
          halves[4 * i + c] = half(v * 1.2f - 0.1f);
          const float h = static_cast<float>(halves[4 * i + c]);
          fromHalves[3 * i + c] = h > 0.0f ? (h < 1.0f ? h : 1.0f) : 0.0f;
        }
        words[i] = word;
        halves[4 * i + 3] = half(7.0f);
      }
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(fromWords.data(), mode, 0, 0, s.w, s.h, 3));
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(fromHalves.data(), mode, 0, 0, s.w, s.h, 3));

      cpukernels::PackedRgbRows inPlace(cpukernels::PackedRgbRows::kRgb10A2, words.data(), s.w * 4u,
                                        reinterpret_cast<uint8_t*>(words.data()), s.w * 4u, s.w);
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(inPlace, mode, s.w, s.h));
      std::vector<uint8_t> rgba(pixels * 4);
      cpukernels::PackedRgbRows apart(cpukernels::PackedRgbRows::kRgbaHalf, halves.data(), s.w * 8u,
                                      rgba.data(), s.w * 4u, s.w);
      ASSERT_EQ(0, engine.HDR2SDRDownTransform(apart, mode, s.w, s.h));

      const auto* wordBytes = reinterpret_cast<const uint8_t*>(words.data());
      for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(toByte(fromWords[3 * i + c]), wordBytes[4 * i + c]) << "pixel " << i;
          ASSERT_EQ(toByte(fromHalves[3 * i + c]), rgba[4 * i + c]) << "pixel " << i;
        }
        ASSERT_EQ(255, wordBytes[4 * i + 3]) << "pixel " << i;
        ASSERT_EQ(255, rgba[4 * i + 3]) << "pixel " << i;
      }
    }
  }
}
