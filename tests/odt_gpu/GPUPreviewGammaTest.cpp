// The preview curve stage on Mesa's GLES 3.2: colour matrix, row-major tone curve and gain mask
// against a double-precision CPU reference, argument failures, and teardown.
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "PreviewReference.h"
#include "StageTestSupport.h"
#include "modules/odt/gpu/GPUPreviewGamma.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;
using odtgputest::Rgb;

constexpr float kGainFactor = 1.5942385f;
constexpr float kN = 4.9261084f;

using Matrix = std::array<float, 9>;  // row by row
const Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// R' = B, G' a weighted row, B' = R + 0.6 B (above 1 for bright pixels): a transposed or
// column-major read gives other values.
const Matrix kSwapAndWeigh = {0.0f, 0.0f, 1.0f, 0.2f, 0.3f, 0.5f, 1.0f, 0.0f, 0.6f};

std::vector<float> ramp() {
  std::vector<float> c(1024);
  for (int i = 0; i < 1024; ++i) c[i] = static_cast<float>(i / 1023.0);
  return c;
}
// Rising, and with its last entry above 1, which the SDR output keeps (it is not clamped).
std::vector<float> liftedCurve() {
  std::vector<float> c(1024);
  for (int i = 0; i < 1024; ++i) c[i] = static_cast<float>(0.031 + 0.9 * std::pow(i / 1023.0, 0.6));
  c[1023] = 1.25f;
  return c;
}
std::vector<float> darkCurve() {
  std::vector<float> c(1024);
  for (int i = 0; i < 1024; ++i) c[i] = static_cast<float>(0.1 + 0.8 * std::pow(i / 1023.0, 1.3));
  return c;
}

// Sources at (k + 0.5) / 1023, white, black, and values outside [0, 1].
std::vector<std::array<float, 4>> sources() {
  auto v = [](int k) { return (k + 0.5f) / 1023.0f; };
  return {{v(100), v(500), v(900), 1.f}, {1.f, 1.f, 1.f, 1.f},
          {0.f, 0.f, 0.f, 1.f},          {v(700), v(650), v(600), 1.f},
          {v(800), v(820), v(760), 1.f}, {v(300), v(880), v(950), 1.f},
          {v(620), v(700), v(540), 1.f}, {1.7f, -0.4f, v(540), 0.5f}};
}

class PreviewGammaTest : public gltest::GLContextTest {};

TEST_F(PreviewGammaTest, MatrixCurveAndGainMatchTheReference) {
  struct Case {
    const char* name;
    Matrix matrix;
    int curveWidth;
    std::vector<float> curve;
    // The ramp's outputs sit on k / 1023, where the gain's own curve index is ill-posed.
    bool checkGain;
  };
  const std::vector<Case> cases = {
      {"swap-and-weigh matrix, 32x32 curve", kSwapAndWeigh, 32, liftedCurve(), true},
      {"swap-and-weigh matrix, 64x16 curve", kSwapAndWeigh, 64, darkCurve(), true},
      {"identity matrix, 64x16 lifted curve", kIdentity, 64, liftedCurve(), true},
      {"identity matrix and ramp: the source quantised", kIdentity, 32, ramp(), false},
  };
  const auto src = sources();
  const int w = 4, h = 2;
  std::vector<float> pixels;
  for (const auto& p : src) pixels.insert(pixels.end(), p.begin(), p.end());
  FloatTexture source(w, h, pixels.data());
  FloatTexture sdr(w, h), gain(w, h);

  const EGLContext context = eglGetCurrentContext();
  const auto namesBefore = gltest::liveNames();
  smart_pointer<GPUPreviewGamma> stage = new GPUPreviewGamma();
  ASSERT_EQ(stage->init(), 0);
  ASSERT_EQ(stage->loadContext(), 0);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    FloatTexture curve(t.curveWidth, 1024 / t.curveWidth, t.curve.data(), GL_R32F);
    FloatTexture ccm(9, 1, t.matrix.data(), GL_R32F);
    EXPECT_EQ(stage->process(source.id(), curve.id(), sdr.id(), gain.id(), ccm.id(), w, h,
                             t.curveWidth, kGainFactor, kN),
              0);
    const std::vector<float> outSdr = readTexture(sdr.id(), w, h);
    const std::vector<float> outGain = readTexture(gain.id(), w, h);
    for (size_t p = 0; p < src.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "pixel " << p);
      Rgb hdr;
      for (int c = 0; c < 3; ++c) hdr[c] = std::clamp<double>(src[p][c], 0.0, 1.0);
      Rgb ref;
      for (int r = 0; r < 3; ++r) {
        double graded = 0;
        for (int c = 0; c < 3; ++c) graded += t.matrix[3 * r + c] * hdr[c];
        graded = std::clamp(graded, 0.0, 1.0);
        // The fixture keeps the matrix results away from index boundaries.
        if (graded > 0.0 && graded < 1.0) {
          ASSERT_GT(odtgputest::indexMargin(graded), 0.01) << r;
        }
        ref[r] = t.curve[odtgputest::curveIndex(graded)];
      }
      // The gain follows the source before the matrix.
      const odtgputest::GainResult g = odtgputest::previewGain(ref, hdr, kGainFactor, kN);
      for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(outSdr[4 * p + c], static_cast<float>(ref[c])) << c;
        if (!t.checkGain) continue;
        if (ref[c] < 1.0) {
          ASSERT_GT(odtgputest::indexMargin(ref[c]), 0.01) << c;
        }
        EXPECT_NEAR(outGain[4 * p + c], g.gain[c], 1e-4) << c;
      }
      EXPECT_EQ(outSdr[4 * p + 3], 1.0f);
      EXPECT_EQ(outGain[4 * p + 3], 1.0f);
    }
  }
  // The identity case: each channel is the source quantised to 1/1023 steps.
  const std::vector<float> lastSdr = readTexture(sdr.id(), w, h);
  EXPECT_FLOAT_EQ(lastSdr[0], 100 / 1023.0f);
  EXPECT_FLOAT_EQ(lastSdr[1], 500 / 1023.0f);

  stage->unloadContext();
  EXPECT_EQ(stage->destroy(), 0);
  EXPECT_EQ(gltest::liveNames(), namesBefore);
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PreviewGammaTest, RefusalsAndPassesWithoutARender) {
  const float ones[4] = {1.f, 1.f, 1.f, 1.f};
  FloatTexture source(1, 1, ones), sdr(1, 1, ones), gain(1, 1, ones);
  const std::vector<float> curveData = ramp();
  FloatTexture curve(32, 32, curveData.data(), GL_R32F);
  FloatTexture ccm(9, 1, kIdentity.data(), GL_R32F);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  smart_pointer<GPUPreviewGamma> stage = new GPUPreviewGamma();

  // A curve width below 1 is refused before anything is touched.
  for (int width : {0, -32}) {
    EXPECT_EQ(stage->process(source.id(), curve.id(), sdr.id(), gain.id(), ccm.id(), 1, 1, width,
                             kGainFactor, kN),
              -1);
  }
  EXPECT_EQ(readTexture(sdr.id(), 1, 1), std::vector<float>(4, 1.f));

  // Without a render: cleared, 0.
  EXPECT_EQ(stage->process(source.id(), curve.id(), sdr.id(), gain.id(), ccm.id(), 1, 1, 32,
                           kGainFactor, kN),
            0);
  EXPECT_EQ(readTexture(sdr.id(), 1, 1), std::vector<float>(4, 0.f));
  EXPECT_EQ(readTexture(gain.id(), 1, 1), std::vector<float>(4, 0.f));

  // A render but no curve textures (init never ran): -1.
  ASSERT_EQ(stage->loadContext(), 0);
  EXPECT_EQ(stage->process(source.id(), curve.id(), sdr.id(), gain.id(), ccm.id(), 1, 1, 32,
                           kGainFactor, kN),
            -1);
  stage->unloadContext();
  EXPECT_EQ(stage->destroy(), 0);
}

}  // namespace
