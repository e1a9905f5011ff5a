// Test access to the phone's EGL additions of the host platform (wired in at link time with
// GNU ld --wrap; see cmake/parts/gl.cmake): failure injection, captured attribute lists, the
// initialise count of a display, and the native-buffer images made and destroyed.
#pragma once

#include <EGL/egl.h>

#include <vector>

namespace platform {

enum class EglCall {
  GetDisplay,            // eglGetDisplay gives EGL_NO_DISPLAY
  Initialize,            // eglInitialize gives EGL_FALSE
  ChooseConfig,          // eglChooseConfig gives EGL_FALSE
  ChooseConfigNoMatch,   // eglChooseConfig succeeds with no config
  CreatePbufferSurface,  // gives EGL_NO_SURFACE
  CreateContext,         // gives EGL_NO_CONTEXT
  MakeCurrent,           // gives EGL_FALSE
};

// The next count calls fail as listed above.
void eglFailNext(EglCall call, int count = 1);
void eglClearFailures();

// The attribute list of the last eglChooseConfig, eglCreatePbufferSurface or eglCreateContext
// call, without its EGL_NONE.
std::vector<EGLint> eglLastAttribs(EglCall call);

// How many eglInitialize calls on the display are not yet matched by eglTerminate.
int eglInitializeCount(EGLDisplay display);

// Native-buffer EGL images, in the order they were created and destroyed.
struct NativeImageEvent {
  bool created;
  const void* clientBuffer;
};
std::vector<NativeImageEvent> nativeImageEvents();
void nativeImageEventsClear();
int nativeImageCount();

}  // namespace platform
