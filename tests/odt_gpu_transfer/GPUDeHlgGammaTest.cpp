// The HLG de-gamma stage against a CPU two-step look-up with the same truncations, and the
// format-copy stage.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "modules/odt/gpu/GPUCvtFormat.h"
#include "modules/odt/gpu/GPUDeHlgGamma.h"

namespace {

using gltest::GLContextTest;
using odtgputest::FloatTexture;
using odtgputest::readTexture;

constexpr unsigned kNoId = 0xFFFFFFFFu;

// A row-major GL_R32F curve texture of width x height entries.
smart_pointer<GLTexture2D> curveTexture(int width, int height, std::vector<float>& values) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return new GLTexture2D(width, height, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, values.data());
}

// One entry of a row-major curve at a float index, with the pass's own truncations.
float curveEntry(const std::vector<float>& curve, int width, float index) {
  const int row = static_cast<int>(index / static_cast<float>(width));
  const int column = static_cast<int>(index) - width * row;
  return curve[static_cast<size_t>(row) * width + column];
}

float deHlgToSrgb(const std::vector<float>& dehlg, int dehlgWidth, const std::vector<float>& srgb,
                  int srgbWidth, float value) {
  const float i1 = std::min(std::max(value * 1023.0f, 0.0f), 1023.0f);
  const float d = curveEntry(dehlg, dehlgWidth, i1);
  const float i2 = std::min(std::max(d * 65535.0f, 0.0f), 65535.0f);
  return curveEntry(srgb, srgbWidth, i2);
}

// A de-HLG curve of 64 x 16 entries and an sRGB curve of 512 x 128, non-square so that a row and
// column mix-up reads other entries. The de-HLG entries are a permutation of values that sit
// half a step between sRGB indices, about half of them above 32767 (past a 16-bit int); entry
// kDehlgOne holds 1.0. Every sRGB entry is distinct.
struct Curves {
  static constexpr int kDehlgWidth = 64, kDehlgHeight = 16;
  static constexpr int kSrgbWidth = 512, kSrgbHeight = 128;
  static constexpr int kDehlgOne = 700;

  Curves() : dehlg(1024), srgb(65536) {
    for (int i = 0; i < 1024; ++i) dehlg[i] = ((i * 389) % 1024 * 64 + 0.5f) / 65535.0f;
    dehlg[kDehlgOne] = 1.0f;
    for (int j = 0; j < 65536; ++j)
      srgb[j] = static_cast<float>(static_cast<uint32_t>(j) * 40503u % 65536u) / 65536.0f;
    dehlgTexture = curveTexture(kDehlgWidth, kDehlgHeight, dehlg);
    srgbTexture = curveTexture(kSrgbWidth, kSrgbHeight, srgb);
  }
  float expected(float value) const {
    return deHlgToSrgb(dehlg, kDehlgWidth, srgb, kSrgbWidth, value);
  }

  std::vector<float> dehlg;
  std::vector<float> srgb;
  smart_pointer<GLTexture2D> dehlgTexture;
  smart_pointer<GLTexture2D> srgbTexture;
};

class GPUDeHlgGammaTest : public gltest::StageTest<GPUDeHlgGamma> {};

TEST_F(GPUDeHlgGammaTest, MapsEachChannelThroughBothCurvesAndKeepsAlpha) {
  Curves curves;
  // Curves set first are replaced by the second call.
  std::vector<float> decoy(1024, 0.25f), decoyWide(65536, 0.75f);
  smart_pointer<GLTexture2D> decoyDehlg = curveTexture(32, 32, decoy);
  smart_pointer<GLTexture2D> decoySrgb = curveTexture(256, 256, decoyWide);
  EXPECT_EQ(mStage->setCurve(decoyDehlg, decoySrgb), 0);
  EXPECT_EQ(decoyDehlg->mCount, 2);
  EXPECT_EQ(mStage->setCurve(curves.dehlgTexture, curves.srgbTexture), 0);
  EXPECT_EQ(decoyDehlg->mCount, 1);
  EXPECT_EQ(decoySrgb->mCount, 1);

  // Values off the index boundaries ((k + 0.3) / 1023), 1.0 (entry 1023), the value that reaches
  // the de-HLG entry holding 1.0 (sRGB entry 65535), and values outside [0, 1] (the source is
  // not clamped; the indices are). Alpha passes through unclamped.
  const float one = (Curves::kDehlgOne + 0.3f) / 1023.0f;
  const int w = 3, h = 2;
  const std::vector<float> src = {
      1.0f,          5.3f / 1023,    511.3f / 1023,
      0.3f,  //
      one,           0.0f,           1.7f,
      1.0f,  //
      -0.4f,         1000.3f / 1023, 64.3f / 1023,
      0.0f,  //
      777.3f / 1023, 1.0f,           one,
      1.5f,  //
      63.3f / 1023,  65.3f / 1023,   1022.3f / 1023,
      0.6f,  //
      0.5f,          0.25f,          0.75f,
      0.9f,
  };
  FloatTexture source(w, h, src.data());
  // The output is wider than the pass: the column outside keeps its content (no clear).
  std::vector<float> prefill((w + 1) * h * 4, 7.0f);
  FloatTexture dst(w + 1, h, prefill.data());
  EXPECT_EQ(mStage->process(source.id(), dst.id(), w, h), 0);
  const std::vector<float> out = readTexture(dst.id(), w + 1, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* s = &src[(y * w + x) * 4];
      const float* o = &out[(y * (w + 1) + x) * 4];
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(o[c], curves.expected(s[c])) << x << "," << y << "," << c;
      EXPECT_EQ(o[3], s[3]) << x << "," << y;
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[(y * (w + 1) + w) * 4 + c], 7.0f);
  }
  // The two ends of the curves, read by hand.
  EXPECT_EQ(out[0], curves.srgb[static_cast<int>(curves.dehlg[1023] * 65535.0f)]);
  EXPECT_EQ(out[4], curves.srgb[65535]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GPUDeHlgGammaTest, RefusesMinusOneIdsAndMissingOrEmptyCurvesWithoutDrawing) {
  Curves curves;
  smart_pointer<GLTexture2D> empty =
      new GLTexture2D(0, 0, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, nullptr);
  const float texel[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  FloatTexture source(1, 1, texel);
  const float prefill[4] = {7.f, 7.f, 7.f, 7.f};
  FloatTexture dst(1, 1, prefill);
  struct Case {
    const char* what;
    GLTexture2D* dehlg;
    GLTexture2D* srgb;
    unsigned src;
    unsigned dst;
  };
  const Case cases[] = {
      {"no curves", nullptr, nullptr, source.id(), dst.id()},
      {"no sRGB curve", curves.dehlgTexture, nullptr, source.id(), dst.id()},
      {"no de-HLG curve", nullptr, curves.srgbTexture, source.id(), dst.id()},
      {"empty de-HLG curve", empty, curves.srgbTexture, source.id(), dst.id()},
      {"empty sRGB curve", curves.dehlgTexture, empty, source.id(), dst.id()},
      {"source -1", curves.dehlgTexture, curves.srgbTexture, kNoId, dst.id()},
      {"destination -1", curves.dehlgTexture, curves.srgbTexture, source.id(), kNoId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mStage->setCurve(c.dehlg, c.srgb), 0);
    EXPECT_EQ(mStage->process(c.src, c.dst, 1, 1), -1);
    EXPECT_EQ(readTexture(dst.id(), 1, 1), std::vector<float>(4, 7.f));
  }
  // Set and loaded, the stage draws.
  EXPECT_EQ(mStage->setCurve(curves.dehlgTexture, curves.srgbTexture), 0);
  EXPECT_EQ(mStage->process(source.id(), dst.id(), 1, 1), 0);
  EXPECT_EQ(readTexture(dst.id(), 1, 1)[0], curves.expected(0.5f));
}

// ---------------------------------------------------------------------------------------------
// GPUCvtFormat

class GPUCvtFormatTest : public GLContextTest {};

TEST_F(GPUCvtFormatTest, CopiesColourWithAlphaOneIntoAnotherFormat) {
  // Values exact in half floats, alphas other than 1.
  const int w = 3, h = 2;
  const std::vector<float> src = {
      0.25f, 0.5f, 0.75f, 0.3f,  1.0f,   0.0f,  0.125f, 0.0f, 2.5f, -0.5f, 0.375f, 0.3f,
      0.0f,  1.0f, 0.5f,  0.75f, 0.625f, 0.25f, 0.875f, 0.3f, 0.0f, 0.0f,  0.0f,   0.0f,
  };
  FloatTexture source(w, h, src.data());
  smart_pointer<GPUCvtFormat> stage = new GPUCvtFormat();
  ASSERT_EQ(stage->loadContext(), 0);
  const GLenum formats[] = {GL_RGBA32F, GL_RGBA16F};
  for (GLenum format : formats) {
    SCOPED_TRACE(format);
    // One column wider than the pass: that column keeps its content (no clear).
    std::vector<float> prefill((w + 1) * h * 4, 7.0f);
    FloatTexture dst(w + 1, h, prefill.data(), format);
    EXPECT_EQ(stage->process(source.id(), dst.id(), w, h), 0);
    const std::vector<float> out = readTexture(dst.id(), w + 1, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x <= w; ++x) {
        const float* o = &out[(y * (w + 1) + x) * 4];
        for (int c = 0; c < 4; ++c) {
          const float want = x == w ? 7.0f : c == 3 ? 1.0f : src[(y * w + x) * 4 + c];
          EXPECT_EQ(o[c], want) << x << "," << y << "," << c;
        }
      }
    }
  }
  stage->unloadContext();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GPUCvtFormatTest, WithoutRenderNothingIsDrawnOrCleared) {
  const float texel[4] = {0.5f, 0.5f, 0.5f, 0.5f}, prefill[4] = {7.f, 7.f, 7.f, 7.f};
  FloatTexture source(1, 1, texel), dst(1, 1, prefill);
  smart_pointer<GPUCvtFormat> stage = new GPUCvtFormat();
  EXPECT_EQ(stage->process(source.id(), dst.id(), 1, 1), 0);
  EXPECT_EQ(readTexture(dst.id(), 1, 1), std::vector<float>(4, 7.f));
}

}  // namespace
