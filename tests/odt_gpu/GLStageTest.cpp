// The shared GL stage shape: pass set-up (attachments, draw buffers, clear), the shared vertex
// shader and quad, program failures, and teardown.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <vector>

#include "../gl/GLTestSupport.h"
#include "StageTestSupport.h"
#include "frameworks/gpu/gl/GLStage.h"

namespace {

using gltest::GLContextTest;
using odtgputest::FloatTexture;
using odtgputest::readTexture;

// Writes the source texel to attachment 0 and 1 - source to attachment 1, so swapped
// attachments or one draw buffer show.
constexpr char kTwoOutputShader[] = R"(#version 320 es
precision highp float;
precision highp sampler2D;
in vec2 v_texcoord;
uniform sampler2D srcTexture;
uniform float offset;
layout(location = 0) out vec4 outA;
layout(location = 1) out vec4 outB;
void main() {
  vec4 s = texture(srcTexture, v_texcoord);
  outA = s + vec4(offset);
  outB = vec4(1.0) - s;
}
)";

class TwoOutputRender : public GLStageRender {
 public:
  explicit TwoOutputRender(const char* fragment) : mFragment(fragment) {}
  int init() { return initProgram(mFragment, {"srcTexture"}); }
  int process(int x, int y, unsigned src, int width, int height) {
    if (beginPass(x, y, width, height) != 0) return -1;
    bindSampler(0, 0, src, GL_TEXTURE_2D);
    m_Program->set("offset", 0.25f);
    return endPass();
  }

 private:
  const char* mFragment;
};

// A stage written as the shape asks, over the render above.
class TwoOutputStage : public Object {
 public:
  explicit TwoOutputStage(const char* fragment = kTwoOutputShader) : mFragment(fragment) {}
  int loadContext() {
    mRender = new TwoOutputRender(mFragment);
    return mRender->init();
  }
  int process(unsigned src, unsigned dstA, unsigned dstB, int width, int height) {
    GLStagePass pass({dstA, dstB});
    if (mRender == nullptr) return 0;
    mRender->setPosVertices(glstage::kQuadPositions);
    mRender->setTexVertices(glstage::kQuadTexCoords);
    return mRender->process(0, 0, src, width, height);
  }
  void unloadContext() {
    if (mRender == nullptr) return;
    mRender->destroy();
    mRender.clear();
  }
  GLuint programId() const { return mRender != nullptr ? mRender->program()->getProgram() : 0; }

 private:
  const char* mFragment;
  smart_pointer<TwoOutputRender> mRender;
};

class GLStageShapeTest : public GLContextTest {};

// A 3x2 source with distinct texels; each output texel must come from the source texel at the
// same position (quad orientation and texture coordinates), into the right attachment.
TEST_F(GLStageShapeTest, PassDrawsBothAttachmentsTexelForTexel) {
  const int w = 3, h = 2;
  std::vector<float> src(w * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0.05f * static_cast<float>(i);
  FloatTexture source(w, h, src.data());
  FloatTexture a(w, h), b(w, h);
  smart_pointer<TwoOutputStage> stage = new TwoOutputStage();
  ASSERT_EQ(stage->loadContext(), 0);
  EXPECT_EQ(stage->process(source.id(), a.id(), b.id(), w, h), 0);
  const std::vector<float> outA = readTexture(a.id(), w, h);
  const std::vector<float> outB = readTexture(b.id(), w, h);
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_FLOAT_EQ(outA[i], src[i] + 0.25f) << i;
    EXPECT_FLOAT_EQ(outB[i], 1.0f - src[i]) << i;
  }
  // The pass's framebuffer is gone and the default one is bound again.
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  const GLuint program = stage->programId();
  EXPECT_TRUE(glIsProgram(program));
  stage->unloadContext();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStageShapeTest, WithoutRenderThePassOnlyClears) {
  const float ones[4] = {1.f, 1.f, 1.f, 1.f};
  FloatTexture source(1, 1, ones), a(1, 1, ones), b(1, 1, ones);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  smart_pointer<TwoOutputStage> stage = new TwoOutputStage();
  EXPECT_EQ(stage->process(source.id(), a.id(), b.id(), 1, 1), 0);
  EXPECT_EQ(readTexture(a.id(), 1, 1), std::vector<float>(4, 0.f));
  EXPECT_EQ(readTexture(b.id(), 1, 1), std::vector<float>(4, 0.f));
}

TEST_F(GLStageShapeTest, ProgramThatFailsToCompileIsReported) {
  const float ones[4] = {1.f, 1.f, 1.f, 1.f};
  FloatTexture source(1, 1, ones), a(1, 1, ones), b(1, 1, ones);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  smart_pointer<TwoOutputStage> stage = new TwoOutputStage("#version 320 es\nnot glsl\n");
  EXPECT_EQ(stage->loadContext(), -1);
  EXPECT_TRUE(gltest::hasLineStartingWith("[GLShaderProgram] loadShader error"));
  EXPECT_EQ(stage->process(source.id(), a.id(), b.id(), 1, 1), -1);
  // Nothing drawn: the outputs hold only the clear.
  EXPECT_EQ(readTexture(a.id(), 1, 1), std::vector<float>(4, 0.f));
  stage->unloadContext();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
