// The lifecycle every GL stage shares, checked once over a list of stages: init; a pass before
// loadContext, while the stage has no render; a load that cannot build its program (no current
// context: -1 at the load and at each pass); a proper load and a pass that draws; unloadContext
// and destroy. Afterwards the stage has let go of what the caller lent it and nothing it made is
// left behind (GL names, the framebuffer binding, graphic buffers, EGL images, accounted
// memory); the test's own context is still current and GL reports no error.
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../gl/YuvBufferSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "../odt_gpu_transfer/GainMapReference.h"
#include "../stage2_postproc/YuvStageSupport.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "modules/stage2_postproc/sharpen/Sharpen_OGL.h"
#include "modules/odt/gpu/GPUCalGainMap.h"
#include "modules/odt/gpu/GPUCvtFormat.h"
#include "modules/odt/gpu/GPUDeHlgGamma.h"
#include "modules/stage2_postproc/resize/renders/RgbBilinearResize.h"
#include "modules/stage2_postproc/resize/renders/YuvResizeAndCropSharp.h"
#include "platform/egl_stand_in.h"
#include "platform/graphic_buffer.h"
#include "support/MemoryCheck.h"

namespace {

using gltest::GLContextTest;
using odtgputest::FloatTexture;
using odtgputest::readTexture;
using yuvstagetest::filled;
using yuvstagetest::texturedPicture;
using yuvstagetest::YuvImage;
using yuvtest::Codes;

// What a pass does on a stage without its render (before loadContext).
enum class Unloaded {
  kDrawsNothing,  // 0; the output is cleared if the stage's pass clears, else left as it was
  kRefuses,       // -1; the output left as it was
};

const float kTexel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kPrefill[4] = {7.f, 7.f, 7.f, 7.f};

// A one-pixel pass over float textures: a source and an output prefilled with 7s.
struct FloatPass {
  FloatTexture source{1, 1, kTexel};
  FloatTexture output{1, 1, kPrefill};

  std::vector<float> read() const { return readTexture(output.id(), 1, 1); }
  void expectCleared() const { EXPECT_EQ(read(), std::vector<float>(4, 0.f)); }
  void expectUntouched() const { EXPECT_EQ(read(), std::vector<float>(4, 7.f)); }
  // The source, with alpha 1.
  void expectCopied() const { EXPECT_EQ(read(), std::vector<float>(kTexel, kTexel + 4)); }
  void expectLetGo() const {}
};

// Each stage: its type, whether its pass clears the output before drawing, what a pass does
// without a render, one pass over its own inputs, and what that pass draws once loaded.
struct GainMapPass : FloatPass {
  using Stage = GPUCalGainMap;
  static constexpr const char* kName = "GPUCalGainMap";
  static constexpr bool kClears = true;
  static constexpr Unloaded kUnloaded = Unloaded::kDrawsNothing;
  FloatTexture hdr{1, 1, kTexel};
  int run(Stage& stage) {
    return stage.process(source.id(), hdr.id(), output.id(), 1, 1, gainmapref::kEngineN,
                         gainmapref::kEngineGainFactor);
  }
  void expectDrawn() const { EXPECT_EQ(read()[3], 1.0f); }
};

struct DeHlgPass : FloatPass {
  using Stage = GPUDeHlgGamma;
  static constexpr const char* kName = "GPUDeHlgGamma";
  static constexpr bool kClears = false;
  static constexpr Unloaded kUnloaded = Unloaded::kDrawsNothing;
  // Flat curves: every value becomes 0.5 through the de-HLG curve and 0.25 through the sRGB one.
  std::vector<float> dehlgValues = std::vector<float>(1024, 0.5f);
  std::vector<float> srgbValues = std::vector<float>(65536, 0.25f);
  smart_pointer<GLTexture2D> dehlg =
      new GLTexture2D(32, 32, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, dehlgValues.data());
  smart_pointer<GLTexture2D> srgb =
      new GLTexture2D(256, 256, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, srgbValues.data());
  ~DeHlgPass() {
    dehlg->recycle();
    srgb->recycle();
  }
  int run(Stage& stage) {
    EXPECT_EQ(stage.setCurve(dehlg.get(), srgb.get()), 0);
    return stage.process(source.id(), output.id(), 1, 1);
  }
  void expectDrawn() const {
    EXPECT_EQ(read(), (std::vector<float>{0.25f, 0.25f, 0.25f, kTexel[3]}));
  }
  // The stage let go of the caller's curves.
  void expectLetGo() const {
    EXPECT_EQ(dehlg->mCount, 1);
    EXPECT_EQ(srgb->mCount, 1);
  }
};

struct FormatCopyPass : FloatPass {
  using Stage = GPUCvtFormat;
  static constexpr const char* kName = "GPUCvtFormat";
  static constexpr bool kClears = false;
  static constexpr Unloaded kUnloaded = Unloaded::kDrawsNothing;
  int run(Stage& stage) { return stage.process(source.id(), output.id(), 1, 1); }
  void expectDrawn() const { expectCopied(); }
};

struct RgbResizePass : FloatPass {
  using Stage = RgbBilinearResize;
  static constexpr const char* kName = "RgbBilinearResize";
  static constexpr bool kClears = true;
  static constexpr Unloaded kUnloaded = Unloaded::kDrawsNothing;
  int run(Stage& stage) { return stage.process(source.id(), output.id(), 1, 1, 1, 1); }
  void expectDrawn() const { expectCopied(); }
};

// Sharpening not prepared (no render) is refused: it would only clear the target. Size 1 is a
// single weight, so a pass copies its source.
struct SharpenPass : FloatPass {
  using Stage = Sharpen_OGL;
  static constexpr const char* kName = "Sharpen_OGL";
  static constexpr bool kClears = true;
  static constexpr Unloaded kUnloaded = Unloaded::kRefuses;
  int run(Stage& stage) { return stage.process(source.id(), output.id(), 1, 1, 1, 1.f); }
  void expectDrawn() const { expectCopied(); }
};

// A 4 x 4 pass between NV21 graphic buffers; kernel size 1 copies the source.
struct YuvSharpenPass {
  using Stage = YuvResizeAndCropSharp;
  static constexpr const char* kName = "YuvResizeAndCropSharp";
  static constexpr bool kClears = true;
  static constexpr Unloaded kUnloaded = Unloaded::kDrawsNothing;
  YuvImage source{texturedPicture(4, 4)};
  YuvImage output{filled(4, 4, 0xAA)};

  int run(Stage& stage) {
    EXPECT_EQ(stage.setKernelParam(1, 1.f), 0);
    return stage.process(source.texture(), output.texture(), 0, 0, 4, 4);
  }
  // A clear leaves Y and Cb at 0.
  void expectCleared() {
    const Codes out = output.codes();
    EXPECT_EQ(out.y, filled(4, 4, 0).y);
    EXPECT_EQ(out.cb, filled(4, 4, 0).cb);
  }
  void expectUntouched() { expectCodes(filled(4, 4, 0xAA)); }
  void expectDrawn() { expectCodes(texturedPicture(4, 4)); }
  void expectLetGo() const {}

 private:
  void expectCodes(const Codes& want) {
    const Codes out = output.codes();
    EXPECT_EQ(out.y, want.y);
    EXPECT_EQ(out.cb, want.cb);
    EXPECT_EQ(out.cr, want.cr);
  }
};

// What a pass that drew nothing leaves in the output.
template <typename Pass>
void expectNothingDrawn(Pass& pass) {
  if (Pass::kClears) {
    pass.expectCleared();
  } else {
    pass.expectUntouched();
  }
}

template <typename Pass>
class StageLifecycleTest : public GLContextTest {};

struct StageName {
  template <typename Pass>
  static std::string GetName(int) {
    return Pass::kName;
  }
};

using Stages = ::testing::Types<GainMapPass, DeHlgPass, FormatCopyPass, RgbResizePass, SharpenPass,
                                YuvSharpenPass>;
TYPED_TEST_SUITE(StageLifecycleTest, Stages, StageName);

TYPED_TEST(StageLifecycleTest, LoadsDrawsAndTearsDownLeavingNothing) {
  using Pass = TypeParam;
  using Stage = typename Pass::Stage;
  qvtest::startMemoryAccounting();
  const EGLContext context = eglGetCurrentContext();
  const int buffers = platform::graphicBufferLiveCount();
  glClearColor(0.f, 0.f, 0.f, 0.f);
  // Names taken before the pass's images: the stand-in keeps a render attachment with a YUV
  // destination for as long as the image lives.
  const auto before = gltest::liveNames();
  {
    Pass pass;
    {
      smart_pointer<Stage> stage = new Stage();
      EXPECT_EQ(stage->init(), 0);
      if (Pass::kUnloaded == Unloaded::kRefuses) {
        EXPECT_EQ(pass.run(*stage), -1);
        pass.expectUntouched();
      } else {
        EXPECT_EQ(pass.run(*stage), 0);
        expectNothingDrawn(pass);
      }
      // Loaded without a current context, the program is not built: -1 at load and at each
      // pass, which draws nothing.
      ASSERT_EQ(this->mEngine->stop(), 0);
      EXPECT_EQ(stage->loadContext(), -1);
      ASSERT_EQ(this->mEngine->startup(), 0);
      EXPECT_EQ(pass.run(*stage), -1);
      expectNothingDrawn(pass);
      stage->unloadContext();
      // Loaded properly, it draws; the pass's framebuffer goes when the pass ends.
      ASSERT_EQ(stage->loadContext(), 0);
      EXPECT_EQ(pass.run(*stage), 0);
      pass.expectDrawn();
      GLint bound = -1;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
      EXPECT_EQ(bound, 0);
      stage->unloadContext();
      EXPECT_EQ(stage->destroy(), 0);
    }
    pass.expectLetGo();
  }
  EXPECT_EQ(gltest::liveNames(), before);
  EXPECT_EQ(platform::graphicBufferLiveCount(), buffers);
  EXPECT_EQ(platform::nativeImageCount(), 0);
  EXPECT_EQ(eglGetCurrentContext(), context);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_NO_OUTSTANDING_MEMORY();
}

}  // namespace
