// A texture bound to a native graphic buffer through an EGL image (GL_TEXTURE_2D or
// GL_TEXTURE_EXTERNAL_OES). It can be re-targeted to another buffer with set().
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "frameworks/gpu/gl/GLTexture2D.h"

class GLTexture2DOES : public GLTexture2D {
 public:
  // On the default EGL display.
  GLTexture2DOES(void* clientBuffer, unsigned target, int width, int height, int filter);
  GLTexture2DOES(void* display, void* clientBuffer, unsigned target, int width, int height,
                 int filter);
  ~GLTexture2DOES() override;

  using GLTexture2D::set;
  // Deletes the texture and destroys the image.
  void recycle() override;
  // Binds the texture to an image of the client buffer, destroying the image held before;
  // a null client buffer only destroys it.
  virtual void set(void* clientBuffer, unsigned target, int width, int height, int filter);
  // Whether the texture is bound to an image of its client buffer (false when the image could
  // not be made).
  bool hasImage() const { return m_Image != EGL_NO_IMAGE_KHR; }

 private:
  void destroyImage();

  EGLDisplay m_Display;
  EGLClientBuffer m_ClientBuffer;
  EGLImageKHR m_Image;
};
