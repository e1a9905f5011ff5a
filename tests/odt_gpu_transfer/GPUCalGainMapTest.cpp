// The gain-map stage against the gain formula evaluated in double precision, per channel.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "GainMapReference.h"
#include "support/TransferReference.h"
#include "modules/odt/gpu/GPUCalGainMap.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;

using Rgb = std::array<double, 3>;
using gainmapref::clamp01;
using gainmapref::expectedGain;
using gainmapref::hdrToLinear;
using gainmapref::kEngineGainFactor;
using gainmapref::kEngineN;
using transferref::hlgInverseOetf;
using transferref::linearToSrgb;
using transferref::srgbToLinear;

// An SDR value whose linear value equals the display-linear HDR value of a gray HLG level.
double sdrMatchingGrayHdr(double hlg) { return linearToSrgb(hdrToLinear({hlg, hlg, hlg})[0]); }

struct Pixel {
  Rgb sdr;
  Rgb hdr;
};

// Runs the stage once over a row of pixels; the gains read back, 4 floats a pixel.
std::vector<float> runGainMap(GPUCalGainMap& stage, const std::vector<Pixel>& pixels, float n,
                              float gainFactor) {
  const int w = static_cast<int>(pixels.size());
  std::vector<float> sdr, hdr;
  for (const Pixel& p : pixels) {
    for (int c = 0; c < 3; ++c) {
      sdr.push_back(static_cast<float>(p.sdr[c]));
      hdr.push_back(static_cast<float>(p.hdr[c]));
    }
    sdr.push_back(0.5f);
    hdr.push_back(0.5f);
  }
  FloatTexture sdrTexture(w, 1, sdr.data());
  FloatTexture hdrTexture(w, 1, hdr.data());
  FloatTexture gain(w, 1);
  EXPECT_EQ(stage.process(sdrTexture.id(), hdrTexture.id(), gain.id(), w, 1, n, gainFactor), 0);
  return readTexture(gain.id(), w, 1);
}

class GPUCalGainMapTest : public gltest::StageTest<GPUCalGainMap> {};

TEST_F(GPUCalGainMapTest, GainFollowsTheFormulaPerChannel) {
  const double eq = sdrMatchingGrayHdr(0.6);
  const std::vector<Pixel> pixels = {
      {{eq, eq, eq}, {0.6, 0.6, 0.6}},        // equal linear values: log(N) / gainFactor
      {{0.2, 0.5, 0.9}, {0.0, 0.0, 0.0}},     // black HDR: gain 0 in every channel
      {{0.02, 0.06, 0.3}, {0.3, 0.45, 0.7}},  // both sides of the sRGB threshold and HLG 0.5
      {{0.8, 0.35, 0.03}, {0.9, 0.4, 0.1}},   // a colour: the OOTF gray weighs R, G, B apart
      {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}},     // a large ratio: clamped at 1
      {{0.9, 0.9, 0.9}, {0.05, 0.05, 0.05}},  // SDR above HDR: negative log clamped at 0
      {{1.4, -0.3, 0.5}, {1.6, 0.7, -0.2}},   // inputs outside [0, 1] are clamped first
      {{0.5, 0.5, 0.5}, {0.6, 0.0, 0.3}},     // one dark HDR channel: gain 0 there alone
      // Blue alone, gray just under the 1e-6 guard while blue x gray^0.2 is above 1e-6: 0, not 1.
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0071}},
  };
  struct Params {
    float n;
    float gainFactor;
  };
  const Params params[] = {{kEngineN, kEngineGainFactor}, {1.0f, kEngineGainFactor}, {9.0f, 3.5f}};
  for (const Params& p : params) {
    SCOPED_TRACE(::testing::Message() << "N " << p.n << " gainFactor " << p.gainFactor);
    const std::vector<float> out = runGainMap(*mStage, pixels, p.n, p.gainFactor);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Rgb want = expectedGain(pixels[i].sdr, pixels[i].hdr, p.n, p.gainFactor);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[i * 4 + c], want[c], 1e-4) << i << "," << c;
      EXPECT_EQ(out[i * 4 + 3], 1.0f) << i;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GPUCalGainMapTest, EqualValuesGiveLogNOverGainFactorWithNFirst) {
  const double eq = sdrMatchingGrayHdr(0.75);
  const std::vector<Pixel> pixels = {{{eq, eq, eq}, {0.75, 0.75, 0.75}}};
  // ln(4.9261084) / ln(5) = 0.99075; with N and gainFactor swapped it would be 0.0966.
  std::vector<float> out = runGainMap(*mStage, pixels, kEngineN, kEngineGainFactor);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 0.99075, 2e-4) << c;
  out = runGainMap(*mStage, pixels, 1.0f, kEngineGainFactor);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], 0.0f) << c;
}

}  // namespace
