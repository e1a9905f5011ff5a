// The preview 3D LUT stage on Mesa's GLES 3.2: curve tables, the LUT and gain pass against a
// double-precision CPU reference, the tuning-file failures, and teardown.
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../3dlut/ToneFixture.h"
#include "../gl/GLTestSupport.h"
#include "PreviewReference.h"
#include "StageTestSupport.h"
#include "modules/odt/gpu/GPUPreviewLut.h"
#include "support/MemoryCheck.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;
using odtgputest::Rgb;
using tonetest::trilinear;

constexpr float kGainFactor = 1.5942385f;
constexpr float kN = 4.9261084f;

// An asymmetric affine look: each output channel weighs the inputs differently, so a swapped
// plane, a blue-fastest index or a transposed cube changes the result.
Rgb affineLook(const Rgb& u) {
  return {0.05 + 0.70 * u[0] + 0.20 * u[1] + 0.03 * u[2],
          0.08 + 0.10 * u[0] + 0.50 * u[1] + 0.30 * u[2],
          0.90 + 0.05 * u[0] - 0.10 * u[1] - 0.60 * u[2]};
}

// The tuning folders under a temporary device root.
class PreviewLutTest : public gltest::GLContextTest {
 protected:
  void SetUp() override {
    gltest::GLContextTest::SetUp();
    qvtest::startMemoryAccounting();
    const std::string base = mRoot.path() + "/odm/etc/camera/basictone";
    ASSERT_EQ(std::system(("mkdir -p " + base + "/setting " + base + "/odt").c_str()), 0);
    mSetting = base + "/setting";
    mOdt = base + "/odt";
  }

  void writeIni(const std::string& text) {
    std::ofstream(mSetting + "/VedArir_Master.ini", std::ios::binary) << text;
  }
  // "ODT_Photo": three planes of n^3 floats (red, green, blue), red fastest within a plane;
  // `drop` floats left off the end.
  void writeLut(int n, const std::function<Rgb(const Rgb&)>& look, size_t drop = 0) {
    const std::vector<float> planes = tonetest::cubePlanes(n, look);
    std::ofstream out(mOdt + "/ODT_Photo", std::ios::binary);
    out.write(reinterpret_cast<const char*>(planes.data()),
              static_cast<std::streamsize>((planes.size() - drop) * sizeof(float)));
  }
  std::vector<std::string> odtLines() { return qvtest::logTexts("odt", 4); }

  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  std::string mSetting;
  std::string mOdt;
};

TEST(PreviewCurvesTest, TablesFollowTheTransferFunctions) {
  float srgb[1024], hlg[1024], ootf[1024];
  previewcurve::fillSrgbToLinear(srgb);
  previewcurve::fillHlgInverseOetf(hlg);
  previewcurve::fillHlgOotf(ootf);
  for (int i = 0; i < 1024; ++i) {
    const double x = i / 1023.0;
    EXPECT_NEAR(srgb[i], odtgputest::srgbToLinear(x), 1e-7 + 1e-6 * srgb[i]) << i;
    EXPECT_NEAR(hlg[i], odtgputest::hlgInverseOetf(x), 1e-7 + 1e-6 * hlg[i]) << i;
    EXPECT_NEAR(ootf[i], odtgputest::hlgOotf(x), 1e-7 + 1e-6 * ootf[i]) << i;
  }
  // Either side of the sRGB threshold 0.0392933706768473 (entries 40 and 41) and of the HLG
  // knee 0.5 (entries 511 and 512).
  EXPECT_FLOAT_EQ(srgb[40], static_cast<float>(40 / 1023.0 / 12.92));
  EXPECT_NEAR(srgb[41], std::pow((41 / 1023.0 + 0.0550107189475866) / 1.0550107189475866, 2.4),
              1e-9);
  EXPECT_FLOAT_EQ(hlg[511], static_cast<float>(511 * 511 / (1023.0 * 1023.0) / 3));
  EXPECT_NEAR(hlg[512], 0.0834, 1e-4);  // just above 0.5: 1/12 at the knee
  EXPECT_FLOAT_EQ(hlg[1023], 1.0f);
}

TEST_F(PreviewLutTest, PassMatchesTrilinearLookAndGain) {
  const int n = 3;  // odd: rows of 18 bytes, which the default unpack alignment would skew
  writeIni("[ODTLut]\nlut_size=3\nODTLutNum=1\n");
  writeLut(n, affineLook);

  // Sources at (k + 0.5) / 1023, white, black, and values outside [0, 1].
  auto v = [](int k) { return (k + 0.5f) / 1023.0f; };
  const std::vector<std::array<float, 4>> src = {
      {v(100), v(500), v(900), 1.f}, {1.f, 1.f, 1.f, 1.f},          {0.f, 0.f, 0.f, 1.f},
      {v(700), v(650), v(600), 1.f}, {v(800), v(820), v(760), 1.f}, {v(900), v(880), v(950), 1.f},
      {v(620), v(700), v(540), 1.f}, {1.7f, -0.4f, v(540), 0.5f}};
  const int w = 4, h = 2;
  std::vector<float> pixels;
  for (const auto& p : src) pixels.insert(pixels.end(), p.begin(), p.end());
  FloatTexture source(w, h, pixels.data());
  FloatTexture sdr(w, h), gain(w, h);

  const EGLContext context = eglGetCurrentContext();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  const auto namesBefore = gltest::liveNames();
  {
    smart_pointer<GPUPreviewLut> stage = new GPUPreviewLut();
    ASSERT_EQ(stage->init(), 0);
    ASSERT_EQ(stage->loadContext(), 0);
    EXPECT_EQ(stage->setParams(kGainFactor, kN), 0);
    EXPECT_EQ(stage->process(source.id(), sdr.id(), gain.id(), w, h), 0);
    const std::vector<float> outSdr = readTexture(sdr.id(), w, h);
    const std::vector<float> outGain = readTexture(gain.id(), w, h);

    int unclamped = 0;
    for (size_t p = 0; p < src.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "pixel " << p);
      Rgb hdr;
      for (int c = 0; c < 3; ++c) hdr[c] = std::clamp<double>(src[p][c], 0.0, 1.0);
      const Rgb look = trilinear(n, affineLook, hdr);
      const odtgputest::GainResult ref = odtgputest::previewGain(look, hdr, kGainFactor, kN);
      const bool saturated = std::all_of(ref.gain.begin(), ref.gain.end(),
                                         [](double g) { return g == 0.0 || g == 1.0; });
      // The fixture keeps every index the GPU computes away from a boundary.
      for (int c = 0; c < 3; ++c) ASSERT_GT(odtgputest::indexMargin(look[c]), 0.02) << c;
      if (!saturated) {
        ASSERT_GT(odtgputest::indexMargin(ref.gray), 0.01);
      }
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(outSdr[4 * p + c], std::clamp(look[c], 0.0, 1.0), 1e-4) << c;
        EXPECT_NEAR(outGain[4 * p + c], ref.gain[c], 1e-4) << c;
        if (ref.gain[c] > 0.0 && ref.gain[c] < 1.0) ++unclamped;
      }
      EXPECT_EQ(outSdr[4 * p + 3], 1.0f);
      EXPECT_EQ(outGain[4 * p + 3], 1.0f);
    }
    EXPECT_GE(unclamped, 8);  // the gain is checked on its slope, not only on its clamps
    // Black: no HDR light, no gain.
    EXPECT_EQ(outGain[8], 0.f);
    EXPECT_EQ(outGain[9], 0.f);
    EXPECT_EQ(outGain[10], 0.f);

    stage->unloadContext();
    EXPECT_EQ(stage->destroy(), 0);
    EXPECT_EQ(gltest::liveNames(), namesBefore);
    EXPECT_NO_OUTSTANDING_MEMORY();
  }
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), surface);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PreviewLutTest, CubeSizeLimits) {
  struct Case {
    const char* ini;
    int result;
  };
  const Case cases[] = {
      {"[ODTLut]\nlut_size=2\n", 0},
      {"[ODTLut]\nlut_size=64\n", 0},
      {"[ODTLut]\nlut_size=65\n", -1},
      {"[ODTLut]\nlut_size=1\n", -1},
      {"[ODTLut]\nlut_size=-3\n", -1},
      {"[ODTLut]\nODTLutNum=1\n", -1},  // missing key: 0
      {"", -1},
  };
  writeLut(64, affineLook);  // long enough for every size
  for (const Case& t : cases) {
    SCOPED_TRACE(t.ini);
    writeIni(t.ini);
    platform::logClear();
    smart_pointer<GPUPreviewLut> stage = new GPUPreviewLut();
    EXPECT_EQ(stage->init(), t.result);
    if (t.result != 0) {
      const std::vector<std::string> lines = odtLines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines.back(), "[GPUPreviewLut] loadLut return error\n");
      EXPECT_EQ(lines[lines.size() - 2].find("ODTLutSize "), 0u) << lines[lines.size() - 2];
    }
    stage->destroy();
  }
  EXPECT_NO_OUTSTANDING_MEMORY();
}

TEST_F(PreviewLutTest, MissingOrShortLutFile) {
  writeIni("[ODTLut]\nlut_size=3\n");
  {
    smart_pointer<GPUPreviewLut> stage = new GPUPreviewLut();
    EXPECT_EQ(stage->init(), -1);
    const std::vector<std::string> expected = {
        "Using_SetPath: /odm/etc/camera/basictone/setting\n",
        "Using ODTPath: /odm/etc/camera/basictone/odt\n",
        "VedArir_Setting: /odm/etc/camera/basictone/setting/VedArir_Master.ini\n",
        "ODTLutSize: 3\n",
        "m_LutSizeAll: 27\n",
        "can't open ODTLut file!\n",
        "[GPUPreviewLut] loadLut return error\n"};
    EXPECT_EQ(odtLines(), expected);

    // With a render but no LUT the pass clears its outputs and reports the failure.
    const float ones[4] = {1.f, 1.f, 1.f, 1.f};
    FloatTexture source(1, 1, ones), sdr(1, 1, ones), gain(1, 1, ones);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    ASSERT_EQ(stage->loadContext(), 0);
    EXPECT_EQ(stage->process(source.id(), sdr.id(), gain.id(), 1, 1), -1);
    EXPECT_EQ(readTexture(sdr.id(), 1, 1), std::vector<float>(4, 0.f));
    stage->unloadContext();
    stage->destroy();
  }
  // One float short of three planes of 27.
  writeLut(3, affineLook, 1);
  platform::logClear();
  {
    smart_pointer<GPUPreviewLut> stage = new GPUPreviewLut();
    EXPECT_EQ(stage->init(), -1);
    const std::vector<std::string> lines = odtLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ODTLut file holds 80 of 81 floats!\n");
    stage->destroy();
  }
  EXPECT_NO_OUTSTANDING_MEMORY();
}

TEST_F(PreviewLutTest, ProcessBeforeLoadContextOnlyClears) {
  writeIni("[ODTLut]\nlut_size=2\n");
  writeLut(2, affineLook);
  const float ones[8] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
  FloatTexture source(2, 1, ones), sdr(2, 1, ones), gain(2, 1, ones);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  smart_pointer<GPUPreviewLut> stage = new GPUPreviewLut();
  ASSERT_EQ(stage->init(), 0);
  EXPECT_EQ(stage->process(source.id(), sdr.id(), gain.id(), 2, 1), 0);
  EXPECT_EQ(readTexture(sdr.id(), 2, 1), std::vector<float>(8, 0.f));
  EXPECT_EQ(readTexture(gain.id(), 2, 1), std::vector<float>(8, 0.f));
  stage->destroy();
}

}  // namespace
