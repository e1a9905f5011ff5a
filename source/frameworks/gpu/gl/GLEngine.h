// One EGL display connection, one surface (a window's, or an off-screen pbuffer of the given
// size) and one OpenGL ES 3 context, made current on the calling thread on demand. No lock:
// the owner uses one engine from one thread at a time, and stop() runs on the thread that
// called startup() before another thread calls startup().
#pragma once

#include <EGL/egl.h>

#include "frameworks/core/SmartPointer.h"

struct ANativeWindow;

class GLEngine : public Object {
 public:
  // Stores the three values; no EGL call.
  GLEngine(ANativeWindow* window, int width, int height);
  // Releases nothing: the owner calls destroy() first.
  ~GLEngine() override;

  // Display, configuration, surface and ES 3 context. 0, or -1 after logging the failed step;
  // what was made before the failure stays until destroy().
  int init();
  // The same with a context priority: 0 high, 2 low, any other value medium.
  int init(int priority);
  // Makes the surface and context current on this thread: 0, or -1 without a display, surface
  // or context, or when EGL refuses.
  int startup();
  // Releases the current context of this thread: 0, or -1 without a display or when EGL
  // refuses.
  int stop();
  // eglSwapBuffers: 0, or -1 without a display or when EGL refuses.
  int flush();
  // Destroys the context and surface, releases the thread's context and terminates the
  // display connection; the engine can be initialised again. Returns 0.
  int destroy();

  EGLDisplay getDisplay() const { return m_Display; }
  EGLSurface getSurface() const { return m_Surface; }
  EGLContext getContext() const { return m_Context; }

 private:
  int initWith(const EGLint* contextAttribs);

  ANativeWindow* m_Window;
  int m_Width;
  int m_Height;
  EGLDisplay m_Display;
  EGLSurface m_Surface;
  EGLContext m_Context;
};
