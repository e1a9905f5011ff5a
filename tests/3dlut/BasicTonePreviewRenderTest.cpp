// The preview 3D LUT render: its assembled shader for a P010 input to an NV21 output, and the
// full-range YUV lookup of that shader against its formula, drawn through RGBA32F textures.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "ToneFixture.h"
#include "modules/3dlut/renders/BasicTonePreviewRender.h"
#include "support/MemoryCheck.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;
using tonetest::Rgb;

// A cube whose nodes are exact in half precision; affine, so trilinear filtering is exact.
Rgb affineLook(const Rgb& u) { return {0.25 + 0.5 * u[0], 0.125 + 0.75 * u[1], 1.0 - 0.5 * u[2]}; }

// Full-range YUV (chroma centre 0.500489) to RGB, the cube, and back to YUV, then the half-step
// rounding of the 10-bit to 8-bit end.
std::array<double, 4> previewReference(const Rgb& yuv) {
  const double c = 0.500489;
  const double u = yuv[1] - c, v = yuv[2] - c;
  Rgb rgb = {yuv[0] + 1.40144 * v, yuv[0] - 0.34486 * u - 0.71462 * v, yuv[0] + 1.771484 * u};
  for (double& x : rgb) x = std::clamp(x, 0.0, 1.0);
  const Rgb s = affineLook(rgb);
  auto cl = [](double x) { return std::clamp(x, 0.0, 1.0); };
  const double end = 0.5 / 255.0;
  return {cl(0.29928 * s[0] + 0.586914 * s[1] + 0.114258 * s[2]) + end,
          cl(-0.168736 * s[0] - 0.331264 * s[1] + 0.5 * s[2] + c) + end,
          cl(0.5 * s[0] - 0.418688 * s[1] - 0.081312 * s[2] + c) + end, 1.0 + end};
}

class BasicTonePreviewRenderTest : public gltest::GLContextTest {
 protected:
  void SetUp() override {
    gltest::GLContextTest::SetUp();
    hr_ixen::LogPrintf::setLogStatus(1 | 4);
    platform::logClear();
  }
  void TearDown() override {
    hr_ixen::LogPrintf::setLogStatus(1);
    gltest::GLContextTest::TearDown();
  }
};

TEST_F(BasicTonePreviewRenderTest, P010ToNv21ShaderHoldsTheYuvPieces) {
  smart_pointer<BasicTonePreviewRender> render = new BasicTonePreviewRender();
  ASSERT_EQ(render->init(9, 5, false, true, false, 0, 0, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(
      tonetest::progress("BasicTonePreviewRender::add"),
      (std::vector<std::string>{
          "BasicTonePreviewRender::add Header", "BasicTonePreviewRender::add odt function",
          "BasicTonePreviewRender::add Lookup3dLut10BitFunction",
          "BasicTonePreviewRender::add Nv21 Body", "BasicTonePreviewRender::add only odt body",
          "BasicTonePreviewRender::add 10bit To 8bit End"}));
  EXPECT_TRUE(qvtest::logContains("zuveravoz", "[INFO] [hr_ixen] [ BasicTonePreviewRender] "));
  EXPECT_FALSE(qvtest::logContains("zuveravoz", "BasicToneRender::"));

  const std::string& text = render->fragmentSource();
  const std::vector<std::string> pieces = {
      "#version 320 es\n#extension GL_OES_EGL_image_external_essl3 : require\n"
      "#extension GL_EXT_YUV_target : require\n",
      "uniform sampler2D yuvTexture;",
      "out vec4 outColor;",
      "uniform sampler3D odtLutTexture;",
      "float u = c.g - 0.500489;",
      "vec4 dstYuv = texture(yuvTexture, v_texCoord);\n"
      "  dstYuv = lookup3dLut(dstYuv.rgb, odtLutTexture, iodtLutLevel);\n",
      "outColor = dstYuv + 0.5 / maxValueOut;"};
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nin\n" << text;
    at = found + piece.size();
  }
  EXPECT_EQ(text.find("layout(yuv)"), std::string::npos);
  EXPECT_EQ(text.find("__samplerExternal2DY2YEXT"), std::string::npos);
  render->destroy();

  // Other inputs than 5, 6 and 9 take the NV21 body too; the mode-5 lookup is the base one.
  platform::logClear();
  smart_pointer<BasicTonePreviewRender> rgb = new BasicTonePreviewRender();
  EXPECT_EQ(rgb->init(8, 8, false, true, false, 5, 0, 0, 0, 0, 1, 0), 0);
  EXPECT_TRUE(tonetest::logged("zuveravoz", "BasicTonePreviewRender::add Nv21 Body"));
  EXPECT_TRUE(
      tonetest::logged("zuveravoz", "BasicTonePreviewRender::add Lookup3dLut10BitDolbyFunction"));
  EXPECT_NE(rgb->fragmentSource().find("float x = c.r - 0.062561;"), std::string::npos);
  rgb->destroy();
}

// The render as built: its header requires GL_EXT_YUV_target, which the EGL stand-in gives as
// the phone's driver does. Drawn into RGBA32F.
TEST_F(BasicTonePreviewRenderTest, YuvLookupMatchesItsFormula) {
  const std::vector<float> src = {0.5f,  0.5f,  0.5f,  1.f, 0.3f,  0.62f, 0.41f, 1.f,
                                  0.8f,  0.35f, 0.58f, 0.f, 0.15f, 0.45f, 0.7f,  1.f,
                                  0.95f, 0.55f, 0.47f, 1.f, 0.02f, 0.2f,  0.9f,  1.f};
  const int w = 3, h = 2;
  FloatTexture source(w, h, src.data());
  FloatTexture target(w, h);
  smart_pointer<GLTexture3D> lut = tonetest::cubeTexture(2, affineLook);

  smart_pointer<BasicTonePreviewRender> render = new BasicTonePreviewRender();
  ASSERT_EQ(render->init(9, 5, false, true, false, 0, 0, 0, 0, 0, 1, 0), 0);
  render->setLutTexture(nullptr, nullptr, lut, nullptr, nullptr, nullptr);
  render->setParams(0.f, 0.f, 63, 1, 0.f, 0);
  render->setPosVertices(glstage::kQuadPositions);
  render->setTexVertices(glstage::kQuadTexCoords);
  {
    GLStagePass pass({target.id()});
    ASSERT_EQ(render->process(source.id(), 0, 0, w, h), 0);
  }
  EXPECT_TRUE(tonetest::logged("zuveravoz", "BasicTonePreviewRender::only odt"));
  const std::vector<float> out = readTexture(target.id(), w, h);
  int unclamped = 0;
  for (int p = 0; p < w * h; ++p) {
    SCOPED_TRACE(testing::Message() << "pixel " << p);
    const auto ref = previewReference({src[4 * p], src[4 * p + 1], src[4 * p + 2]});
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[4 * p + c], ref[c], 1e-4) << c;
    if (ref[1] > 0.01 && ref[1] < 0.99) ++unclamped;
  }
  EXPECT_GE(unclamped, 4);  // the chroma path is checked on its slope, not only its clamps
  render->destroy();
  lut->recycle();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
