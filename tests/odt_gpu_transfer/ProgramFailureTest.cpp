// A stage whose program could not be built says so when it loads and at every pass, and draws
// nothing. Loading without a current context is how the build fails here.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "modules/odt/gpu/GPUCalGainMap.h"
#include "modules/odt/gpu/GPUCvtFormat.h"
#include "modules/odt/gpu/GPUDeHlgGamma.h"

namespace {

using gltest::GLContextTest;
using odtgputest::FloatTexture;
using odtgputest::readTexture;

class OdtStageProgramTest : public GLContextTest {};

TEST_F(OdtStageProgramTest, ProgramThatWasNotBuiltFailsLoadAndPass) {
  const float texel[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const float prefill[4] = {7.f, 7.f, 7.f, 7.f};
  FloatTexture source(1, 1, texel);
  std::vector<float> curveValues(1024, 0.5f);
  smart_pointer<GLTexture2D> curve =
      new GLTexture2D(32, 32, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, curveValues.data());

  smart_pointer<GPUCalGainMap> gainMap = new GPUCalGainMap();
  smart_pointer<GPUDeHlgGamma> deHlg = new GPUDeHlgGamma();
  smart_pointer<GPUCvtFormat> copy = new GPUCvtFormat();
  struct Case {
    const char* what;
    std::function<int()> load;
    std::function<int(unsigned dst)> process;
    float left;  // what the output holds after the pass: 0 after a clear, else its content
  };
  const Case cases[] = {
      {"gain map", [&] { return gainMap->loadContext(); },
       [&](unsigned dst) {
         return gainMap->process(source.id(), source.id(), dst, 1, 1, 2.f, 1.f);
       },
       0.f},
      {"de-HLG", [&] { return deHlg->loadContext(); },
       [&](unsigned dst) {
         deHlg->setCurve(curve, curve);
         return deHlg->process(source.id(), dst, 1, 1);
       },
       7.f},
      {"format copy", [&] { return copy->loadContext(); },
       [&](unsigned dst) { return copy->process(source.id(), dst, 1, 1); }, 7.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mEngine->stop(), 0);
    EXPECT_EQ(c.load(), -1);
    ASSERT_EQ(mEngine->startup(), 0);
    FloatTexture dst(1, 1, prefill);
    EXPECT_EQ(c.process(dst.id()), -1);
    EXPECT_EQ(readTexture(dst.id(), 1, 1), std::vector<float>(4, c.left));
  }
  gainMap->unloadContext();
  deHlg->unloadContext();
  copy->unloadContext();
  curve->recycle();
}

}  // namespace
