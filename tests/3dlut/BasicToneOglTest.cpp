// The 3D LUT tone GL stage and its render on Mesa's GLES 3.2: the live ODT pass against CPU
// trilinear sampling of the cube's half-float nodes, the selection table, the lookup variants
// of the other formats and camera modes against their formulas, the loader failures, and the
// CPU image reordering.
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "HDRTransform.h"
#include "ToneFixture.h"
#include "modules/3dlut/BasicTone_OGL.h"
#include "modules/3dlut/renders/BasicToneRender.h"
#include "support/MemoryCheck.h"

namespace {

using odtgputest::FloatTexture;
using odtgputest::readTexture;
using tonetest::cubeTexture;
using tonetest::logged;
using tonetest::Look;
using tonetest::Rgb;
using tonetest::trilinear;

using Pixel = std::array<float, 4>;

// A look with a cross term, so that sampling away from the texel centres shows.
Rgb curvedLook(const Rgb& u) {
  // The square and cross terms make the look nonlinear, so the result between cube nodes depends
  // on trilinear weighting rather than on the look itself.
  return {0.05 + 0.6 * u[0] + 0.2 * u[1] * u[2], 0.1 + 0.3 * u[0] * u[0] + 0.5 * u[1],
          0.9 - 0.2 * u[0] - 0.6 * u[2]};
}

// Concatenates RGBA pixels in order into the float array a texture upload takes.
std::vector<float> flatten(const std::vector<Pixel>& pixels) {
  std::vector<float> out;
  for (const Pixel& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class BasicToneOglTest : public gltest::GLContextTest {
 protected:
  // Memory accounting starts and the log is cleared before each test. EXPECT_NO_OUTSTANDING_MEMORY
  // and logged() then see only this test's allocations and messages.
  void SetUp() override {
    gltest::GLContextTest::SetUp();
    qvtest::startMemoryAccounting();
    hr_ixen::LogPrintf::setLogStatus(1 | 4);
    platform::logClear();
  }

  // The ODT-only tuning set of the engine with an n^3 ODT cube.
  void writeOdtSet(int n, const Look& look) {
    // An ini file announcing one ODT LUT of edge n, that cube, and the base LUT the stage's init
    // reads.
    mFiles.writeIni("[ODTLut]\nlut_size=" + std::to_string(n) + "\nODTLutNum=1\n");
    mFiles.writeCube("odt", "ODT_Photo", n, look);
    mFiles.writeBaseLut();
  }

  HDRTransformInitParams initRecord(bool odtOnly) {
    // Zero-initialised, so odtOnly is the only field that differs from an empty record.
    HDRTransformInitParams record{};
    record.odtOnly = odtOnly ? 1 : 0;
    return record;
  }
  HDRTransformInputParams inputRecord(int width, int height) {
    HDRTransformInputParams record{};
    record.width = width;
    record.height = height;
    return record;
  }

  tonetest::ToneFolders mFiles;
};

TEST_F(BasicToneOglTest, EngineSetUpAssemblesTheOdtPassAndMatchesTrilinearSampling) {
  const int n = 3;  // odd: rows of 18 bytes, which the default unpack alignment would skew
  writeOdtSet(n, curvedLook);
  // The last pixel lies outside 0..1 and has alpha 0.5. Its reference is clamped, and its output
  // alpha is still expected to be 1.
  const std::vector<Pixel> src = {{0.1f, 0.5f, 0.9f, 1.f},   {1.f, 1.f, 1.f, 1.f},
                                  {0.f, 0.f, 0.f, 1.f},      {0.7f, 0.65f, 0.2f, 1.f},
                                  {0.3f, 0.8f, 0.45f, 1.f},  {0.93f, 0.12f, 0.6f, 1.f},
                                  {0.62f, 0.7f, 0.54f, 1.f}, {1.7f, -0.4f, 0.33f, 0.5f}};
  const int w = 4, h = 2;
  FloatTexture source(w, h, flatten(src).data());
  FloatTexture target(w, h);

  // The current context and the live GL names are taken before the stage exists. The checks after
  // the block can then show that every name created was deleted and the context was left current.
  const EGLContext context = eglGetCurrentContext();
  const auto namesBefore = gltest::liveNames();
  {
    smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
    ASSERT_EQ(stage->init(nullptr), 0);
    HDRTransformInitParams init = initRecord(true);
    // Format pair 8 to 8, which the stage accepts; other pairs are refused further below.
    ASSERT_EQ(stage->loadContext(8, 8, &init), 0);
    // The live shader: header, ODT sampler, 10-bit lookup, RGB body, ODT line, common end.
    EXPECT_EQ(tonetest::progress("BasicToneRender::add"),
              (std::vector<std::string>{
                  "BasicToneRender::add Header", "BasicToneRender::add odt function",
                  "BasicToneRender::add Lookup3dLut10BitFunction", "BasicToneRender::add Rgb Body",
                  "BasicToneRender::add only odt body", "BasicToneRender::add Common End"}));
    EXPECT_TRUE(logged("zuveravoz", "[HDRTransform] odt only!!!!"));
    EXPECT_TRUE(logged("zuveravoz", "BasicTone VERSION(QCOM): 2025_04_11_19_00_MP"));

    HDRTransformInputParams params = inputRecord(w, h);
    ASSERT_EQ(stage->process(source.id(), target.id(), &params), 0);
    EXPECT_TRUE(logged("zuveravoz", "BasicToneRender::only odt"));
    EXPECT_TRUE(
        logged("zuveravoz", "Render set fScale(-0.000978), fValScale(0.000978), iLutLevel(2)"));
    const std::vector<float> out = readTexture(target.id(), w, h);
    for (size_t p = 0; p < src.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "pixel " << p);
      const Rgb ref = trilinear(n, curvedLook, {src[p][0], src[p][1], src[p][2]});
      // The reference is the CPU trilinear sample of the same cube nodes, clamped to 0..1, with a
      // tolerance of 1e-3.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[4 * p + c], std::clamp(ref[c], 0.0, 1.0), 1e-3);
      // Alpha comes out as exactly 1 whatever the source alpha is.
      EXPECT_EQ(out[4 * p + 3], 1.0f);
    }

    EXPECT_EQ(stage->unloadContext(), 0);
    EXPECT_EQ(stage->destroy(), 0);
    EXPECT_TRUE(logged("zuveravoz", "BasicToneFree Success!!"));
  }
  EXPECT_EQ(gltest::liveNames(), namesBefore);
  EXPECT_NO_OUTSTANDING_MEMORY();
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One row per line of the selection table: the LUT piece, the texture bound at unit 1 (the ODT
// cube is 0.25 everywhere, the merged one 0.75) or a copy, and the refused switch sets.
TEST_F(BasicToneOglTest, SelectionTableChoosesTheLutPieceAndItsTexture) {
  // kCopy expects the output to equal the input; kRefused expects both init and the draw to return
  // -1 with the switch-set message.
  enum Expect { kOdt, kMerge, kCopy, kRefused };
  const struct {
    bool merge, odt;
    int lmt, sc, cwcm, odtSwitch;
    Expect expect;
    const char* bind;
  } rows[] = {
      {false, true, 0, 0, 0, 1, kOdt, "only odt"},
      {false, true, 1, 1, 1, 2, kCopy, ""},
      {true, false, 1, 1, 1, 0, kMerge, "lmtSCCWCM"},
      {true, false, 0, 1, 1, 1, kMerge, "SCCWCM"},
      {true, false, 1, 0, 0, 0, kMerge, "LMT"},
      {true, false, 1, 1, 0, 1, kCopy, ""},
      {true, false, 2, 1, 1, 1, kCopy, ""},
      {false, false, 1, 1, 1, 1, kCopy, ""},
      {true, true, 2, 3, 4, 5, kMerge, "merge"},
      {true, true, 0, 1, 1, 0, kMerge, "merge sc cwcm"},
      {true, true, 0, 1, 1, 1, kRefused, ""},
      {true, true, 1, 0, 1, 1, kRefused, ""},
  };
  const Pixel in = {0.5f, 0.3f, 0.1f, 1.0f};
  FloatTexture source(1, 1, in.data());
  FloatTexture target(1, 1);
  smart_pointer<GLTexture3D> odtLut = cubeTexture(2, tonetest::constantLook(0.25));
  smart_pointer<GLTexture3D> mergeLut = cubeTexture(2, tonetest::constantLook(0.75));
  int row = 0;
  // A fresh render and a cleared log for each row, so each row's log checks see only its own
  // messages.
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    platform::logClear();
    smart_pointer<BasicToneRender> render = new BasicToneRender();
    // Only merge, odt and the four switch values vary between rows; every other init argument is
    // fixed.
    const int result =
        render->init(8, 8, r.merge, r.odt, false, 0, 0, r.lmt, r.sc, r.cwcm, r.odtSwitch, 0);
    // Both cubes are supplied every time. The constant values distinguish the two: output 0.25 can
    // only come from the ODT cube, 0.75 only from the merged one.
    render->setLutTexture(nullptr, nullptr, odtLut, mergeLut, nullptr, nullptr);
    render->setParams(0.f, 0.f, 1, 1, 0.f, 0);
    render->setPosVertices(glstage::kQuadPositions);
    render->setTexVertices(glstage::kQuadTexCoords);
    // The fragment source is checked so that only the chosen piece's sampler appears in it; a copy
    // names neither sampler.
    const std::string& text = render->fragmentSource();
    int drawn;
    {
      GLStagePass pass({target.id()});
      drawn = render->process(source.id(), 0, 0, 1, 1);
    }
    if (r.expect == kRefused) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(drawn, -1);
      EXPECT_TRUE(logged("odt", "Not support this SwitchSet!\n"));
      continue;
    }
    ASSERT_EQ(result, 0);
    ASSERT_EQ(drawn, 0);
    EXPECT_EQ(text.find("odtLutTexture") != std::string::npos, r.expect == kOdt);
    EXPECT_EQ(text.find("mergeLutTexture") != std::string::npos, r.expect == kMerge);
    const std::vector<float> out = readTexture(target.id(), 1, 1);
    // The cubes are constant, so any input maps to 0.25 or 0.75; a copy reproduces the input
    // channels.
    const float expected[3] = {r.expect == kOdt     ? 0.25f
                               : r.expect == kMerge ? 0.75f
                                                    : in[0],
                               r.expect == kOdt     ? 0.25f
                               : r.expect == kMerge ? 0.75f
                                                    : in[1],
                               r.expect == kOdt     ? 0.25f
                               : r.expect == kMerge ? 0.75f
                                                    : in[2]};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], expected[c], 1e-3) << c;
    // For rows that use a cube, taking every texture away must make the next draw fail.
    if (r.expect != kCopy) {
      EXPECT_TRUE(logged("zuveravoz", std::string("BasicToneRender::") + r.bind));
      // Without its texture the pass is refused.
      render->setLutTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      GLStagePass pass({target.id()});
      EXPECT_EQ(render->process(source.id(), 0, 0, 1, 1), -1);
    }
    render->destroy();
  }
  // The two cubes are shared by all rows and recycled once, after the loop.
  odtLut->recycle();
  mergeLut->recycle();
}

// The lookup variants of the other formats and camera modes through an affine cube (exact under
// trilinear filtering), against their formulas evaluated on the CPU.
struct YuvLookup {
  double lumaOffset;    // 0 for the full-range variants
  double chromaCentre;  // 0.500489 (10-bit) or 0.501961 (8-bit)
  bool limited;         // camera mode 5
};

// Each channel is affine in its own input, so trilinear filtering of a two-node cube reproduces it
// exactly anywhere in the unit cube.
Rgb affineLook(const Rgb& u) { return {0.25 + 0.5 * u[0], 0.125 + 0.75 * u[1], 1.0 - 0.5 * u[2]}; }

// Converts YUV to RGB around the chroma centre, clamps, applies the look, converts back and
// clamps. The limited variant first subtracts the luma offset and scales it by 1.16757. Example
// for 8-bit full range with input (0.5, 0.5, 0.5): u = w = -0.001961, so R = 0.5 + 1.40144 x
// (-0.001961), about 0.49725.
Rgb lookupReference(const Rgb& yuv, const YuvLookup& v) {
  const double u = yuv[1] - v.chromaCentre, w = yuv[2] - v.chromaCentre;
  Rgb rgb;
  if (v.limited) {
    const double x = yuv[0] - v.lumaOffset;
    rgb = {1.167570 * x + 0.000067 * u + 1.683747 * w, 1.167570 * x - 0.187850 * u - 0.6522 * w,
           1.167570 * x + 2.148097 * u + 0.000154 * w};
  } else {
    rgb = {yuv[0] + 1.40144 * w, yuv[0] - 0.34486 * u - 0.71462 * w, yuv[0] + 1.771484 * u};
  }
  for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
  const Rgb s = affineLook(rgb);
  auto cl = [](double x) { return std::clamp(x, 0.0, 1.0); };
  if (v.limited) {
    return {cl(0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]),
            cl(-0.169 * s[0] - 0.331 * s[1] + 0.5 * s[2] + v.chromaCentre),
            cl(0.5 * s[0] - 0.419 * s[1] - 0.081 * s[2] + v.chromaCentre)};
  }
  return {cl(0.29928 * s[0] + 0.586914 * s[1] + 0.114258 * s[2]),
          cl(-0.168736 * s[0] - 0.331264 * s[1] + 0.5 * s[2] + v.chromaCentre),
          cl(0.5 * s[0] - 0.418688 * s[1] - 0.081312 * s[2] + v.chromaCentre)};
}

TEST_F(BasicToneOglTest, LookupVariantsFollowTheirFormulas) {
  const struct {
    ImageFormatType in, out;
    CamMode mode;
    const char* lookup;
    const char* body;
    YuvLookup variant;  // chromaCentre 0: the RGB lookup
    double endOffset;
  } cases[] = {
      {9, 9, 0, "Lookup3dLut10BitFunction", "Nv21 Body", {0, 0, false}, 0.0},
      {9, 5, 0, "Lookup3dLut10BitFunction", "Nv21 Body", {0, 0, false}, 0.5 / 255},
      {9,
       6,
       5,
       "Lookup3dLut10BitDolbyFunction",
       "Nv21 Body",
       {0.062561, 0.500489, true},
       0.5 / 255},
      {5, 5, 5, "Lookup3dLut8BitDolbyFunction", "Nv21 Body", {0.062745, 0.501961, true}, 0.0},
      {5, 9, 0, "Lookup3dLut8BitFunction", "Nv21 Body", {0, 0.501961, false}, 0.0},
      {6, 6, 0, "Lookup3dLut8BitFunction", "Nv12 Body", {0, 0.501961, false}, 0.0},
  };
  // The third pixel has alpha 0, yet its expected output alpha is 1 plus the case's end offset.
  const std::vector<Pixel> src = {{0.5f, 0.5f, 0.5f, 1.f},    {0.3f, 0.62f, 0.41f, 1.f},
                                  {0.8f, 0.35f, 0.58f, 0.f},  {0.15f, 0.45f, 0.7f, 1.f},
                                  {0.95f, 0.55f, 0.47f, 1.f}, {0.6f, 0.2f, 0.9f, 1.f}};
  const int w = 3, h = 2;
  FloatTexture source(w, h, flatten(src).data());
  FloatTexture target(w, h);
  // Two nodes per edge suffice because affineLook is exact under trilinear filtering.
  smart_pointer<GLTexture3D> lut = cubeTexture(2, affineLook);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << ", mode " << c.mode);
    platform::logClear();
    smart_pointer<BasicToneRender> render = new BasicToneRender();
    // Only the ODT piece is on, so the chosen lookup and body follow the formats and the camera
    // mode alone.
    ASSERT_EQ(render->init(c.in, c.out, false, true, false, c.mode, 0, 0, 0, 0, 1, 0), 0);
    EXPECT_TRUE(logged("zuveravoz", std::string("BasicToneRender::add ") + c.lookup));
    EXPECT_TRUE(logged("zuveravoz", std::string("BasicToneRender::add ") + c.body));
    render->setLutTexture(nullptr, nullptr, lut, nullptr, nullptr, nullptr);
    render->setParams(0.f, 0.f, 63, 1, 0.f, 0);
    render->setPosVertices(glstage::kQuadPositions);
    render->setTexVertices(glstage::kQuadTexCoords);
    {
      GLStagePass pass({target.id()});
      ASSERT_EQ(render->process(source.id(), 0, 0, w, h), 0);
    }
    const std::vector<float> out = readTexture(target.id(), w, h);
    for (size_t p = 0; p < src.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "pixel " << p);
      Rgb in = {src[p][0], src[p][1], src[p][2]};
      // For input format 6 the two chroma channels are taken in the opposite order before the
      // reference is computed.
      if (c.in == 6) std::swap(in[1], in[2]);
      Rgb ref;
      // A chroma centre of 0 marks the RGB lookup: the input is clamped and passed straight
      // through the look.
      if (c.variant.chromaCentre == 0.0) {
        Rgb clamped = in;
        for (double& v : clamped) v = std::clamp(v, 0.0, 1.0);
        ref = affineLook(clamped);
      } else {
        ref = lookupReference(in, c.variant);
      }
      // The cube is exact, so a tolerance of 1e-4 covers only the shader arithmetic; the end
      // offset applies to all three channels.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[4 * p + k], ref[k] + c.endOffset, 1e-4) << k;
      // The lookup ends with alpha 1, and the 10-bit to 8-bit end adds to alpha too.
      EXPECT_NEAR(out[4 * p + 3], 1.0 + c.endOffset, 1e-6);
    }
    render->destroy();
  }
  lut->recycle();
}

// The vignette piece: y = 1 - (1 - y)^(gain^fStr), plus dvig x dither / maxValueIn, clamped.
TEST_F(BasicToneOglTest, VignettePieceAppliesGainAndDither) {
  const Pixel in = {0.4f, 0.3f, 0.6f, 1.0f};
  FloatTexture source(1, 1, in.data());
  FloatTexture target(1, 1);
  const float gain = 1.5f, dither = 0.8f;
  smart_pointer<GLTexture2D> vig =
      new GLTexture2D(1, 1, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, const_cast<float*>(&gain));
  smart_pointer<GLTexture2D> dit =
      new GLTexture2D(1, 1, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, const_cast<float*>(&dither));
  smart_pointer<BasicToneRender> render = new BasicToneRender();
  // No LUT piece: M = O = 0.
  ASSERT_EQ(render->init(8, 8, false, false, true, 0, 0, 0, 0, 0, 0, 1), 0);
  EXPECT_TRUE(logged("zuveravoz", "BasicToneRender::add vig function"));
  // The last two values are the strength 2.0 and the dither multiplier 3 that appear in the
  // expected value below.
  render->setParams(0.f, 0.f, 0, 0, 2.0f, 3);
  render->setPosVertices(glstage::kQuadPositions);
  render->setTexVertices(glstage::kQuadTexCoords);
  {
    GLStagePass pass({target.id()});
    // A missing table is refused.
    EXPECT_EQ(render->process(source.id(), 0, 0, 1, 1), -1);
    render->setLutTexture(nullptr, nullptr, nullptr, nullptr, vig, dit);
    ASSERT_EQ(render->process(source.id(), 0, 0, 1, 1), 0);
  }
  const std::vector<float> out = readTexture(target.id(), 1, 1);
  // With gain 1.5, strength 2, dither 0.8, multiplier 3 and divisor 1023: 1 - 0.6^2.25 + 2.4 /
  // 1023, about 0.6832 + 0.0023 = 0.6856.
  const double y = 1.0 - std::pow(1.0 - 0.4, std::pow(1.5, 2.0)) + 3 * 0.8 / 1023.0;
  EXPECT_NEAR(out[0], y, 1e-5);
  // Only the first channel is touched by the vignette piece.
  EXPECT_NEAR(out[1], 0.3, 1e-6);
  EXPECT_NEAR(out[2], 0.6, 1e-6);
  render->destroy();
  vig->recycle();
  dit->recycle();
}

TEST_F(BasicToneOglTest, StageRefusalsAndReloads) {
  writeOdtSet(2, curvedLook);
  HDRTransformInitParams init = initRecord(true);
  {
    smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
    ASSERT_EQ(stage->init(nullptr), 0);
    // Pairs other than RGB to RGB are refused after the shader was built.
    EXPECT_EQ(stage->loadContext(9, 5, &init), -1);
    EXPECT_TRUE(logged("odt", "unsupported inFormat/outFormat\n"));
    // The 10-bit to 8-bit end piece was added to the shader before the pair was refused.
    EXPECT_TRUE(logged("zuveravoz", "BasicToneRender::add 10bit To 8bit End"));
    // A null init record is refused with its own message.
    EXPECT_EQ(stage->loadContext(8, 8, nullptr), -1);
    EXPECT_TRUE(logged("odt", "pInitParam null pointer error\n"));

    // The same mode again reads no file.
    platform::logClear();
    // Both files are removed before the reload, so success here shows the earlier LUT is reused
    // rather than read again.
    mFiles.remove("odt", "ODT_Photo");
    mFiles.remove("setting", "VedArir_Master.ini");
    EXPECT_EQ(stage->loadContext(8, 8, &init), 0);
    EXPECT_TRUE(logged("zuveravoz", "No need init Lut again!!!!!"));

    HDRTransformInputParams params = inputRecord(1, 1);
    // A later refused set-up leaves no texture of the earlier one in the render: the pass is
    // refused.
    FloatTexture source(1, 1), target(1, 1);
    EXPECT_EQ(stage->process(source.id(), target.id(), &params), 0);
    EXPECT_EQ(stage->loadContext(9, 5, &init), -1);
    EXPECT_EQ(stage->process(source.id(), target.id(), &params), -1);

    // An id of -1 and a null params record are both refused under the one combined message.
    EXPECT_EQ(stage->process(static_cast<unsigned>(-1), 1, &params), -1);
    EXPECT_EQ(stage->process(1, 2, nullptr), -1);
    EXPECT_TRUE(logged("odt", "-1 == srcTextureId || -1 == dstTextureId || NULL == pInitParam\n"));
    stage->unloadContext();
    stage->destroy();
  }
  // A missing or refused ODT cube fails loadContext; the stage uploads nothing.
  const struct {
    const char* name;
    std::string ini;
    bool cube;
  } failures[] = {{"missing ODT file", "[ODTLut]\nlut_size=2\n", false},
                  {"ODT edge 65", "[ODTLut]\nlut_size=65\n", true},
                  {"ODT edge 0", "[ODTLut]\nlut_size=0\n", true}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    // The full set is written first and then its ini is replaced, so only the case's fault differs
    // from a good set.
    writeOdtSet(2, curvedLook);
    mFiles.writeIni(f.ini);
    if (!f.cube) mFiles.remove("odt", "ODT_Photo");
    smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
    ASSERT_EQ(stage->init(nullptr), 0);
    EXPECT_EQ(stage->loadContext(8, 8, &init), -1);
    EXPECT_TRUE(logged("odt", "[BasicTone_OGL]::null pointer error"));
    // Fixed files load on the next call.
    writeOdtSet(2, curvedLook);
    EXPECT_EQ(stage->loadContext(8, 8, &init), 0);
    stage->unloadContext();
    stage->destroy();
  }
  // A short or missing "BaseLut" fails init.
  for (bool missing : {false, true}) {
    // The base LUT written here is one float short of full, as the expected message says; removing
    // it instead produces the open failure.
    mFiles.writeBaseLut(1);
    if (missing) mFiles.remove("lmt", "BaseLut");
    smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
    EXPECT_EQ(stage->init(nullptr), -1);
    EXPECT_TRUE(logged("odt", missing ? "can't open baseLut file!\n"
                                      : "BaseLut holds 786431 of 786432 floats!\n"));
    stage->destroy();
  }
  // Every stage created above, including the refused ones, must have freed its memory.
  EXPECT_NO_OUTSTANDING_MEMORY();
}

// Without the ODT-only byte no cube is uploaded and the pass copies its source.
TEST_F(BasicToneOglTest, WithoutOdtOnlyThePassCopies) {
  writeOdtSet(2, curvedLook);
  const std::vector<Pixel> src = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0.8f, 0.7f, 1.0f}};
  FloatTexture source(2, 1, flatten(src).data());
  FloatTexture target(2, 1);
  smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
  ASSERT_EQ(stage->init(nullptr), 0);
  HDRTransformInitParams init = initRecord(false);
  ASSERT_EQ(stage->loadContext(8, 8, &init), 0);
  HDRTransformInputParams params = inputRecord(2, 1);
  ASSERT_EQ(stage->process(source.id(), target.id(), &params), 0);
  // Exact equality, alpha 0.4 included: the copy changes no channel.
  EXPECT_EQ(readTexture(target.id(), 2, 1), flatten(src));
  stage->unloadContext();
  stage->destroy();
}

// NV12 (format 6): luma stays, and each chroma pair swaps in place, so 10, 20 becomes 20, 10. P010
// (format 9): every sample is shifted right by 6, so 0xFFC0 gives 0x3FF and 0x1234 gives 0x48. A
// stride of 4 bytes is 2 samples, and scanline 2 gives 2 luma rows plus 1 chroma row, 6 samples in
// all. The seventh value, 0x7777, stays as it is.
TEST_F(BasicToneOglTest, SaveOutImgReordersCpuImages) {
  smart_pointer<BasicTone_OGL> stage = new BasicTone_OGL();
  // NV12 4 x 2 with a stride of 4: two luma rows, then one row of (U, V) pairs.
  std::vector<uint8_t> nv12 = {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 30, 40};
  Image image{};
  image.format = 6;
  image.width = 4;
  image.height = 2;
  image.stride = 4;
  image.scanline = 2;
  image.planes[0].data = nv12.data();
  EXPECT_EQ(stage->saveOutImg(&image), 0);
  EXPECT_EQ(nv12, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 20, 10, 40, 30}));

  // P010 2 x 2 with a stride of 4 bytes: 3 rows of 2 samples, each shifted down by 6.
  std::vector<uint16_t> p010 = {0xFFC0, 0x0040, 0x8000, 0x1234, 0xFFFF, 0x0100, 0x7777};
  image.format = 9;
  image.width = 2;
  image.stride = 4;
  image.planes[0].data = p010.data();
  EXPECT_EQ(stage->saveOutImg(&image), 0);
  EXPECT_EQ(p010, (std::vector<uint16_t>{0x3FF, 0x1, 0x200, 0x48, 0x3FF, 0x4, 0x7777}));
  EXPECT_TRUE(logged("zuveravoz", "Save to P010"));

  const std::vector<uint16_t> before = p010;
  // Format 5 returns 0 and leaves the data unchanged. Format 3 also returns 0 but logs an invalid
  // type. A null plane and a null image both return -1, each with its own message.
  image.format = 5;
  EXPECT_EQ(stage->saveOutImg(&image), 0);
  EXPECT_EQ(p010, before);
  image.format = 3;
  EXPECT_EQ(stage->saveOutImg(&image), 0);
  EXPECT_TRUE(logged("odt", "[BasicTone_OGL] Invalid image type"));
  image.format = 9;
  image.planes[0].data = nullptr;
  EXPECT_EQ(stage->saveOutImg(&image), -1);
  EXPECT_TRUE(logged("odt", "BasicTone_OGL:: null pointer error"));
  EXPECT_EQ(stage->saveOutImg(nullptr), -1);
  EXPECT_TRUE(logged("odt", "[BasicTone_OGL]::Null pointer error"));
}

}  // namespace
