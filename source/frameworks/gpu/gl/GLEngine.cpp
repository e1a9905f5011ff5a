/*
 * Sets up and tears down one EGL rendering target. init() builds context attributes (ES 3,
 * optionally with a priority level) and hands them to initWith(). initWith() walks through
 * display, initialisation, configuration, surface and context, stopping at the first failure.
 * startup() and stop() bind and unbind that surface and context on the calling thread, and flush()
 * presents the surface. destroy() releases everything and resets the fields so init() can run
 * again.
 */
#include "frameworks/gpu/gl/GLEngine.h"

#include <EGL/eglext.h>

#include <cstdint>

#include "algocore/utils/Log.h"
#include "frameworks/gpu/gl/GLUtils.h"

namespace {

// Logs the failed step and yields the -1 that every init step returns on failure.
int fail(const char* step) {
  ZV_LOGE("[GLEngine] init error: %s!!!", step);
  return -1;
}

}  // namespace

GLEngine::GLEngine(ANativeWindow* window, int width, int height)
    : m_Window(window),
      m_Width(width),
      m_Height(height),
      m_Display(EGL_NO_DISPLAY),
      m_Surface(EGL_NO_SURFACE),
      m_Context(EGL_NO_CONTEXT) {}

GLEngine::~GLEngine() = default;

int GLEngine::init() {
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  return initWith(contextAttribs);
}

int GLEngine::init(int priority) {
  // Example: priority 1 or 7 both fall through to medium; only 0 and 2 choose high and low.
  EGLint level = priority == 0   ? EGL_CONTEXT_PRIORITY_HIGH_IMG
                 : priority == 2 ? EGL_CONTEXT_PRIORITY_LOW_IMG
                                 : EGL_CONTEXT_PRIORITY_MEDIUM_IMG;
  // Key-value pairs ended by EGL_NONE: client version 3, then the priority pair.
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_CONTEXT_PRIORITY_LEVEL_IMG,
                                   level, EGL_NONE};
  return initWith(contextAttribs);
}

int GLEngine::initWith(const EGLint* contextAttribs) {
  m_Display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (m_Display == EGL_NO_DISPLAY) return fail("eglGetDisplay failed");
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(m_Display, &major, &minor)) return fail("eglInitialize failed");

  // Without a window the surface is a pbuffer, so the configuration must support one.
  const EGLint configAttribs[] = {EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  8,
                                  EGL_STENCIL_SIZE,
                                  0,
                                  EGL_SAMPLE_BUFFERS,
                                  0,
                                  EGL_RENDERABLE_TYPE,
                                  GLUtils::getContextRenderableType(m_Display),
                                  m_Window == nullptr ? EGL_SURFACE_TYPE : EGL_NONE,
                                  EGL_PBUFFER_BIT,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint numConfigs = 0;
  // With a window, the ternary puts EGL_NONE where the surface-type key would be, so the list ends
  // there and EGL_PBUFFER_BIT is never read. At most one config is requested, and a successful
  // call can still match none, hence the count check.
  if (!eglChooseConfig(m_Display, configAttribs, &config, 1, &numConfigs)) {
    return fail("eglChooseConfig failed");
  }
  if (numConfigs < 1) return fail("numConfigs < 1");

  if (m_Window != nullptr) {
    m_Surface = eglCreateWindowSurface(m_Display, config,
                                       reinterpret_cast<EGLNativeWindowType>(m_Window), nullptr);
    if (m_Surface == EGL_NO_SURFACE) return fail("eglCreateWindowSurface failed");
  } else {
    // The pbuffer takes the constructor's width and height and is not bindable as a texture.
    const EGLint pbufferAttribs[] = {EGL_WIDTH,
                                     m_Width,
                                     EGL_HEIGHT,
                                     m_Height,
                                     EGL_TEXTURE_TARGET,
                                     EGL_NO_TEXTURE,
                                     EGL_TEXTURE_FORMAT,
                                     EGL_NO_TEXTURE,
                                     EGL_NONE};
    m_Surface = eglCreatePbufferSurface(m_Display, config, pbufferAttribs);
    if (m_Surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface failed");
  }

  // EGL_NO_CONTEXT as the share context means this context shares objects with no other.
  m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttribs);
  if (m_Context == EGL_NO_CONTEXT) return fail("eglCreateContext failed");
  return 0;
}

int GLEngine::startup() {
  if (m_Display == EGL_NO_DISPLAY) return -1;
  // After a failed init there may be a display but nothing to make current; releasing the
  // thread's context would then pass for success.
  if (m_Surface == EGL_NO_SURFACE || m_Context == EGL_NO_CONTEXT) return -1;
  // The one surface serves as both draw and read target.
  return eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context) ? 0 : -1;
}

int GLEngine::stop() {
  if (m_Display == EGL_NO_DISPLAY) return -1;
  return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ? 0 : -1;
}

int GLEngine::flush() {
  if (m_Display == EGL_NO_DISPLAY) return -1;
  // On a pbuffer surface, swapping has no visible effect.
  return eglSwapBuffers(m_Display, m_Surface) ? 0 : -1;
}

int GLEngine::destroy() {
  ZV_LOGE("GLEngine::destroy  .....................");
  if (m_Display != EGL_NO_DISPLAY) {
    // Context and surface may still be current here; EGL defers freeing them until the
    // eglMakeCurrent below releases them.
    eglDestroyContext(m_Display, m_Context);
    eglDestroySurface(m_Display, m_Surface);
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(m_Display);
    // Clearing the handles makes startup(), stop() and flush() return -1 until the next init().
    m_Display = EGL_NO_DISPLAY;
    m_Surface = EGL_NO_SURFACE;
    m_Context = EGL_NO_CONTEXT;
  }
  // A later init() therefore builds a 0 by 0 pbuffer, since no window or size remains.
  m_Window = nullptr;
  m_Width = 0;
  m_Height = 0;
  return 0;
}
