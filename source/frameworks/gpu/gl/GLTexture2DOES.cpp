/*
 * A texture whose storage is an EGL image made from a native Android client buffer. set binds a
 * new buffer: it destroys the previous image, creates an image of the buffer, and attaches it to
 * the texture name from the base class. recycle deletes the texture name and the image, and the
 * destructor calls it.
 */
#include "frameworks/gpu/gl/GLTexture2DOES.h"

#include <GLES2/gl2ext.h>

#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/gl/GLUtils.h"

GLTexture2DOES::GLTexture2DOES(void* clientBuffer, unsigned target, int width, int height,
                               int filter)
    : GLTexture2DOES(eglGetDisplay(EGL_DEFAULT_DISPLAY), clientBuffer, target, width, height,
                     filter) {}

// m_Image starts empty so the first set has no image to destroy.
GLTexture2DOES::GLTexture2DOES(void* display, void* clientBuffer, unsigned target, int width,
                               int height, int filter)
    : GLTexture2D(), m_Display(display), m_ClientBuffer(nullptr), m_Image(EGL_NO_IMAGE_KHR) {
  set(clientBuffer, target, width, height, filter);
}

GLTexture2DOES::~GLTexture2DOES() { GLTexture2DOES::recycle(); }

void GLTexture2DOES::set(void* clientBuffer, unsigned target, int width, int height, int filter) {
  m_Target = target;
  m_Width = width;
  m_Height = height;
  // Recorded as GL_RGBA8 whatever the buffer holds.
  m_Format = GL_RGBA8;
  m_ClientBuffer = clientBuffer;
  // The image held before goes first, also when the same buffer is set again.
  if (m_Image != EGL_NO_IMAGE_KHR) {
    destroyImage();
    if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance()) {
      tracer->detachOGLTextureTrace(this);
    }
  }
  // A null buffer leaves the texture without an image, with m_ClientBuffer null.
  if (clientBuffer == nullptr) return;

  // The context must be EGL_NO_CONTEXT for a native buffer, and no attributes are passed.
  m_Image = eglCreateImageKHR(m_Display, EGL_NO_CONTEXT, EGL_NATIVE_BUFFER_ANDROID, clientBuffer,
                              nullptr);
  GLUtils::checkEGLError("eglCreateImageKHR");
  glBindTexture(m_Target, m_Texture);
  GLUtils::checkGLError("glBindTexture");
  // The image becomes the texture's storage. No glTexImage2D upload happens.
  glEGLImageTargetTexture2DOES(m_Target, m_Image);
  GLUtils::checkGLError("glEGLImageTargetTexture2DOES");
  setParametersAndUnbind(filter);
}

void GLTexture2DOES::recycle() {
  if (m_Texture != 0) {
    glDeleteTextures(1, &m_Texture);
    GLUtils::checkGLError("glDeleteTextures");
    m_Texture = 0;
  }
  if (m_Image != EGL_NO_IMAGE_KHR) destroyImage();
}

void GLTexture2DOES::destroyImage() {
  // The handle is reset afterwards, so a later recycle or set does not destroy the image twice.
  eglDestroyImageKHR(m_Display, m_Image);
  GLUtils::checkEGLError("eglDestroyImageKHR");
  m_Image = EGL_NO_IMAGE_KHR;
}
