/*
 * Implements the GL and EGL helpers. The two error checks drain their pending error queue and log
 * every code they find. The other helpers log an incomplete framebuffer status, choose a
 * renderable type from the display's extension string, or block on glFinish.
 */
#include "frameworks/gpu/gl/GLUtils.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>

#include <cstring>

#include "algocore/utils/Log.h"

namespace {

// The order must match the consecutive EGL error codes starting at EGL_SUCCESS, because strError
// indexes this array by code - EGL_SUCCESS. Inserting or removing an entry shifts every name after
// it.
const char* const kEglNames[] = {
    "EGL_SUCCESS",       "EGL_NOT_INITIALIZED", "EGL_BAD_ACCESS",        "EGL_BAD_ALLOC",
    "EGL_BAD_ATTRIBUTE", "EGL_BAD_CONFIG",      "EGL_BAD_CONTEXT",       "EGL_BAD_CURRENT_SURFACE",
    "EGL_BAD_DISPLAY",   "EGL_BAD_MATCH",       "EGL_BAD_NATIVE_PIXMAP", "EGL_BAD_NATIVE_WINDOW",
    "EGL_BAD_PARAMETER", "EGL_BAD_SURFACE",     "EGL_CONTEXT_LOST",
};

}  // namespace

int GLUtils::checkGLError(const char* label) {
  int result = 0;
  // GL can hold several error flags at once. Looping until GL_NO_ERROR clears them all, so none is
  // reported under a later label. The result is the last code read: if GL_INVALID_ENUM and then
  // GL_INVALID_VALUE are pending, both are logged and 0x0501 is returned.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    ZV_LOGE("          %s glError: %d ", label, static_cast<int>(error));
    result = static_cast<int>(error);
  }
  return result;
}

void GLUtils::checkEGLError(const char* label) {
  for (EGLint error = eglGetError(); error != EGL_SUCCESS; error = eglGetError()) {
    ZV_LOGE("          %s eglError: %s (0x%x)", label, strError(error),
            static_cast<unsigned>(error));
  }
}

const char* GLUtils::strError(int code) {
  // The range check keeps the index inside the 15 names. For example, EGL_BAD_ALLOC (0x3003) gives
  // index 3, "EGL_BAD_ALLOC", while 0x3010 falls outside the range and gives "UNKNOWN".
  if (code >= EGL_SUCCESS && code <= EGL_CONTEXT_LOST) return kEglNames[code - EGL_SUCCESS];
  return "UNKNOWN";
}

void GLUtils::checkFramebufferStatus() {
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    ZV_LOGE("          Framebuffer not complete, status: %d", static_cast<int>(status));
  }
}

int GLUtils::getContextRenderableType(void* display) {
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // strstr matches substrings, so any extension name that contains this text also counts. A null
  // string from a failed query falls through to the ES2 bit.
  if (extensions != nullptr && std::strstr(extensions, "EGL_KHR_create_context") != nullptr) {
    return EGL_OPENGL_ES3_BIT_KHR;
  }
  return EGL_OPENGL_ES2_BIT;
}

// glFinish blocks until every issued GL command has completed, unlike glFlush, which only submits
// them.
void GLUtils::flush() { glFinish(); }
