// GLEngine: the EGL context on the host platform's surfaceless default display.
#include "frameworks/gpu/gl/GLEngine.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "platform/egl_stand_in.h"

namespace {

using platform::EglCall;

// The exact line destroy logs, padding included. Every test expects it as the only error line
// after destroy, even for an engine that was never initialised.
const char kDestroyLine[] = "GLEngine::destroy  .....................";

using gltest::errorLines;

class GLEngineTest : public ::testing::Test {
 protected:
  // Clearing injected EGL failures and the log first means each test sees only the error lines it
  // causes.
  void SetUp() override {
    platform::eglClearFailures();
    platform::logClear();
  }
  // Clearing failures again stops a failure a test injected but never used up from firing inside
  // the next test.
  void TearDown() override { platform::eglClearFailures(); }
};

// Clears to a colour and reads the 1 x 1 pbuffer back.
std::vector<uint8_t> clearAndRead(float r) {
  // Only red varies, so the byte read back is r scaled to 0..255: 1.f reads 255 and 0.f reads 0.
  // It reads whatever surface is current, so a context must be current.
  glClearColor(r, 0.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> px(4);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

TEST_F(GLEngineTest, LifecycleMakesAnEs3ContextCurrentAndTearsItDown) {
  GLEngine engine(nullptr, 1, 1);
  ASSERT_EQ(engine.init(), 0);
  EGLDisplay display = engine.getDisplay();
  EXPECT_EQ(platform::eglInitializeCount(display), 1);
  ASSERT_EQ(engine.startup(), 0);
  EXPECT_EQ(eglGetCurrentContext(), engine.getContext());
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), engine.getSurface());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // rfind with position 0 only matches at the start, so this checks that the version string begins
  // with "OpenGL ES 3.".
  EXPECT_EQ(std::string(version).rfind("OpenGL ES 3.", 0), 0u) << version;
  EGLint width = 0;
  eglQuerySurface(display, engine.getSurface(), EGL_WIDTH, &width);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(clearAndRead(1.f)[0], 255);

  EXPECT_EQ(engine.stop(), 0);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_TRUE(errorLines().empty());

  EXPECT_EQ(engine.destroy(), 0);
  EXPECT_EQ(errorLines(), std::vector<std::string>{kDestroyLine});
  EXPECT_EQ(engine.getDisplay(), EGL_NO_DISPLAY);
  EXPECT_EQ(engine.getSurface(), EGL_NO_SURFACE);
  EXPECT_EQ(engine.getContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(platform::eglInitializeCount(display), 0);
  // destroy resets display, surface and context, so startup has nothing to make current and
  // returns -1.
  EXPECT_EQ(engine.startup(), -1);

  // Destroyed engines can be initialised again (the size went with destroy).
  ASSERT_EQ(engine.init(), 0);
  EXPECT_EQ(engine.startup(), 0);
  EXPECT_EQ(engine.stop(), 0);
  engine.destroy();
}

TEST_F(GLEngineTest, WithoutInitNothingReachesEgl) {
  GLEngine engine(nullptr, 1, 1);
  // A pending injected failure would be used up by any eglMakeCurrent call.
  platform::eglFailNext(EglCall::MakeCurrent);
  // startup, stop and flush on an engine without init all return -1. The direct call below
  // returning false shows none of them reached eglMakeCurrent, since the injected failure was
  // still pending.
  EXPECT_EQ(engine.startup(), -1);
  EXPECT_EQ(engine.stop(), -1);
  EXPECT_EQ(engine.flush(), -1);
  EXPECT_FALSE(eglMakeCurrent(EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));

  // destroy on an uninitialised engine still succeeds and logs its usual line.
  EXPECT_EQ(engine.destroy(), 0);
  EXPECT_EQ(errorLines(), std::vector<std::string>{kDestroyLine});
}

TEST_F(GLEngineTest, EachFailedInitStepIsLoggedAndNothingPassesForCurrent) {
  struct Case {
    EglCall call;
    const char* line;
  };
  // Each case fails one init step. The no-match case lets eglChooseConfig succeed with no configs
  // and is logged as "numConfigs < 1".
  const Case cases[] = {
      {EglCall::GetDisplay, "[GLEngine] init error: eglGetDisplay failed!!!"},
      {EglCall::Initialize, "[GLEngine] init error: eglInitialize failed!!!"},
      {EglCall::ChooseConfig, "[GLEngine] init error: eglChooseConfig failed!!!"},
      {EglCall::ChooseConfigNoMatch, "[GLEngine] init error: numConfigs < 1!!!"},
      {EglCall::CreatePbufferSurface, "[GLEngine] init error: eglCreatePbufferSurface failed!!!"},
      {EglCall::CreateContext, "[GLEngine] init error: eglCreateContext failed!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    platform::logClear();
    GLEngine engine(nullptr, 1, 1);
    platform::eglFailNext(c.call);
    EXPECT_EQ(engine.init(), -1);
    EXPECT_EQ(errorLines(), std::vector<std::string>{c.line});
    // A display without a surface or context must not report a current context.
    EXPECT_EQ(engine.startup(), -1);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EGLDisplay display = engine.getDisplay();
    engine.destroy();
    // When eglGetDisplay fails there is no display to count. Otherwise destroy after a failed init
    // must leave the display's initialise count at 0.
    if (display != EGL_NO_DISPLAY) {
      EXPECT_EQ(platform::eglInitializeCount(display), 0);
    }
  }
}

TEST_F(GLEngineTest, AttributeListsAskForAPbufferConfigAndAnEs3Context) {
  GLEngine engine(nullptr, 1, 1);
  ASSERT_EQ(engine.init(), 0);
  // Compared as a whole list, so an added, dropped or reordered attribute fails the test.
  const std::vector<EGLint> config = {
      EGL_RED_SIZE,       8, EGL_GREEN_SIZE,      8,    EGL_BLUE_SIZE,    8,
      EGL_ALPHA_SIZE,     8, EGL_DEPTH_SIZE,      8,    EGL_STENCIL_SIZE, 0,
      EGL_SAMPLE_BUFFERS, 0, EGL_RENDERABLE_TYPE, 0x40, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT};
  EXPECT_EQ(platform::eglLastAttribs(EglCall::ChooseConfig), config);
  const std::vector<EGLint> pbuffer = {
      EGL_WIDTH,     1, EGL_HEIGHT, 1, EGL_TEXTURE_TARGET, EGL_NO_TEXTURE, EGL_TEXTURE_FORMAT,
      EGL_NO_TEXTURE};
  EXPECT_EQ(platform::eglLastAttribs(EglCall::CreatePbufferSurface), pbuffer);
  EXPECT_EQ(platform::eglLastAttribs(EglCall::CreateContext),
            (std::vector<EGLint>{EGL_CONTEXT_CLIENT_VERSION, 3}));
  engine.destroy();

  // init(priority) appends a level pair after the client version: 0 gives 0x3101, 1 gives 0x3102
  // and 2 gives 0x3103. 7, outside that range, gets 0x3102, the same as 1. Plain init() above adds
  // no such pair.
  const std::pair<int, EGLint> priorities[] = {{0, 0x3101}, {1, 0x3102}, {2, 0x3103}, {7, 0x3102}};
  for (auto [priority, level] : priorities) {
    GLEngine e(nullptr, 1, 1);
    ASSERT_EQ(e.init(priority), 0);
    EXPECT_EQ(platform::eglLastAttribs(EglCall::CreateContext),
              (std::vector<EGLint>{EGL_CONTEXT_CLIENT_VERSION, 3, 0x3100, level}))
        << priority;
    EXPECT_EQ(e.startup(), 0);
    EXPECT_EQ(e.stop(), 0);
    e.destroy();
  }
}

TEST_F(GLEngineTest, TwoEnginesSurviveEachOthersTeardown) {
  GLEngine a(nullptr, 1, 1);
  GLEngine b(nullptr, 1, 1);
  ASSERT_EQ(a.init(), 0);
  ASSERT_EQ(b.init(), 0);
  EXPECT_EQ(a.getDisplay(), b.getDisplay());
  // Both engines share the default display, so it is initialised twice. Destroying a must undo
  // only its own initialise, or b would lose the display; the count reaches 0 only after b is
  // destroyed.
  EXPECT_EQ(platform::eglInitializeCount(a.getDisplay()), 2);

  ASSERT_EQ(a.startup(), 0);
  EXPECT_EQ(clearAndRead(1.f)[0], 255);
  a.destroy();

  ASSERT_EQ(b.startup(), 0);
  EXPECT_EQ(eglGetCurrentContext(), b.getContext());
  // Reading 0 and then 255 shows b's context really renders after a's teardown, not a pixel left
  // over from a.
  EXPECT_EQ(clearAndRead(0.f)[0], 0);
  EXPECT_EQ(clearAndRead(1.f)[0], 255);
  EXPECT_EQ(b.stop(), 0);
  EGLDisplay display = b.getDisplay();
  b.destroy();
  EXPECT_EQ(platform::eglInitializeCount(display), 0);
}

}  // namespace
