// A fixture with a current off-screen ES 3 context of its own, and small GL helpers.
#pragma once

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLEngine.h"
#include "platform/egl_stand_in.h"
#include "platform/log_capture.h"
#include "support/TestSupport.h"

namespace gltest {

// Maps a full-screen quad of aPos to texture coordinates vUv.
constexpr char kVertexShader[] = R"(#version 320 es
in vec2 aPos;
out vec2 vUv;
void main() {
  vUv = aPos * 0.5 + 0.5;
  gl_Position = vec4(aPos, 0.0, 1.0);
})";

// Texts of the lines logged under "zuveravoz", which the GL framework logs at error priority.
inline std::vector<std::string> errorLines() { return qvtest::logTexts("zuveravoz", 6); }

inline bool hasLineStartingWith(const std::string& prefix) {
  for (const std::string& l : errorLines()) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class GLContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::eglClearFailures();
    mEngine = new GLEngine(nullptr, 1, 1);
    ASSERT_EQ(mEngine->init(), 0);
    ASSERT_EQ(mEngine->startup(), 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    platform::logClear();
  }
  void TearDown() override {
    mEngine->stop();
    mEngine->destroy();
    delete mEngine;
  }

  GLEngine* mEngine = nullptr;
};

// A GL context with one stage of type Stage made (init, then loadContext) before each test and
// torn down (unloadContext, destroy) after it. A fixture that checks more around the stage calls
// createStage and destroyStage from its own SetUp and TearDown.
template <typename Stage>
class StageTest : public GLContextTest {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    createStage();
  }
  void TearDown() override {
    destroyStage();
    GLContextTest::TearDown();
  }
  void createStage() {
    mStage = new Stage();
    ASSERT_EQ(mStage->init(), 0);
    ASSERT_EQ(mStage->loadContext(), 0);
  }
  void destroyStage() {
    mStage->unloadContext();
    EXPECT_EQ(mStage->destroy(), 0);
    mStage.clear();
  }

  smart_pointer<Stage> mStage;
};

// Reads a w x h RGBA 8-bit rectangle of the bound read framebuffer.
inline std::vector<uint8_t> readRgba8(int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

inline std::vector<float> readRgba32f(int w, int h) {
  std::vector<float> out(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
  return out;
}

// A full-screen quad as a triangle strip of (x, y) pairs.
inline const float* quad() {
  static const float kQuad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
  return kQuad;
}

// The live names of each kind of GL object among the first `range` names of the current
// context. Taken before a piece of code makes anything and again after it has torn down, equal
// maps show that it left nothing behind.
inline std::map<std::string, std::vector<GLuint>> liveNames(GLuint range = 256) {
  std::map<std::string, std::vector<GLuint>> out;
  for (GLuint n = 1; n <= range; ++n) {
    if (glIsTexture(n)) out["texture"].push_back(n);
    if (glIsFramebuffer(n)) out["framebuffer"].push_back(n);
    if (glIsProgram(n)) out["program"].push_back(n);
    if (glIsShader(n)) out["shader"].push_back(n);
  }
  return out;
}

}  // namespace gltest
