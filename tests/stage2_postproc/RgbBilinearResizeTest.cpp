// The GL resize stage: the output samples the source at each output pixel's centre with the
// source texture's own filter, into a viewport of the destination size.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "ResizeReference.h"
#include "modules/stage2_postproc/resize/renders/RgbBilinearResize.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;
using resizetest::sampleAt;

constexpr unsigned kNoId = 0xFFFFFFFFu;

// A source whose texels differ in every channel: (x, y, c) -> a value no two texels share.
std::vector<float> gradient(int w, int h) {
  std::vector<float> v(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        v[(y * w + x) * 4 + c] = 0.1f * x + 0.37f * y + 0.01f * c + 0.003f * x * y;
      }
    }
  }
  return v;
}

class RgbBilinearResizeTest : public gltest::StageTest<RgbBilinearResize> {
 protected:
  // Resizes a gradient of sw x sh into a dw x dh texture; the texels read back.
  std::vector<float> resize(const std::vector<float>& src, int sw, int sh, int dw, int dh,
                            GLenum filter) {
    FloatTexture source(sw, sh, src.data(), GL_RGBA32F, filter);
    FloatTexture dst(dw, dh);
    EXPECT_EQ(mStage->process(source.id(), dst.id(), sw, sh, dw, dh), 0);
    return readTexture(dst.id(), dw, dh);
  }
};

TEST_F(RgbBilinearResizeTest, SamplesTheSourceWithItsOwnFilter) {
  struct Case {
    int sw, sh, dw, dh;
    GLenum filter;
  };
  // Sizes where no nearest pick falls on a texel edge; non-square so that swapped axes show.
  const Case cases[] = {
      {3, 2, 3, 2, GL_LINEAR},   // equal sizes copy
      {3, 2, 3, 2, GL_NEAREST},  //
      {3, 1, 2, 1, GL_LINEAR},   // weights 1/4 and 3/4
      {4, 3, 3, 2, GL_LINEAR},   // weights in both axes
      {2, 2, 5, 3, GL_LINEAR},   // enlarging, edges clamped
      {5, 3, 2, 2, GL_NEAREST},  // picks texels 1 and 3 across, 0 and 2 down
      {3, 2, 4, 6, GL_NEAREST},  // enlarging
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh
                                      << (k.filter == GL_LINEAR ? " linear" : " nearest"));
    const std::vector<float> src = gradient(k.sw, k.sh);
    const std::vector<float> out = resize(src, k.sw, k.sh, k.dw, k.dh, k.filter);
    for (int y = 0; y < k.dh; ++y) {
      for (int x = 0; x < k.dw; ++x) {
        for (int c = 0; c < 4; ++c) {
          EXPECT_NEAR(out[(y * k.dw + x) * 4 + c],
                      sampleAt(src, k.sw, k.sh, k.dw, k.dh, x, y, c, k.filter), 1e-5)
              << x << "," << y << "," << c;
        }
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RgbBilinearResizeTest, HalvingWithLinearFilteringGivesBoxMeans) {
  // 4x4 -> 2x2: each output centre falls on the corner of four texels.
  std::vector<float> src(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) src[i * 4 + c] = static_cast<float>(i * (c + 1)) / 64.0f;
  }
  const std::vector<float> out = resize(src, 4, 4, 2, 2, GL_LINEAR);
  // Texel indices of the four 2x2 blocks, by output pixel.
  const int blocks[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
  for (int o = 0; o < 4; ++o) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int t : blocks[o]) sum += src[t * 4 + c];
      EXPECT_NEAR(out[o * 4 + c], sum / 4, 1e-6) << o << "," << c;
    }
  }
}

TEST_F(RgbBilinearResizeTest, RefusesMinusOneIdsAndSurvivesAZeroSourceWidth) {
  const float prefill[4] = {7.f, 7.f, 7.f, 7.f};
  FloatTexture source(1, 1, prefill), dst(1, 1, prefill);
  EXPECT_EQ(mStage->process(kNoId, dst.id(), 1, 1, 1, 1), -1);
  EXPECT_EQ(mStage->process(source.id(), kNoId, 1, 1, 1, 1), -1);
  EXPECT_EQ(readTexture(dst.id(), 1, 1), std::vector<float>(4, 7.f));
  // The unused scale uniform is dstWidth / srcWidth in float: a width of 0 is no crash.
  EXPECT_EQ(mStage->process(source.id(), dst.id(), 0, 1, 1, 1), 0);
  EXPECT_EQ(mStage->setAlignCorners(true), 0);
  EXPECT_EQ(mStage->process(source.id(), dst.id(), 1, 1, 1, 1), 0);
  EXPECT_EQ(readTexture(dst.id(), 1, 1), std::vector<float>(4, 7.f));
}

}  // namespace
