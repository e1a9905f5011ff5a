// A graphic buffer (HardwareBuffer) that can be bound lazily to a GL texture through an EGL
// image, recorded with the allocation tracer while it exists.
#pragma once

#include <stdint.h>

#include "frameworks/core/HardwareBuffer.h"
#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLTexture2D.h"

class HwImageBuffer : public Object {
 public:
  // Holds the buffer (one more count); filter is the bound texture's.
  HwImageBuffer(HardwareBuffer* buffer, int filter);
  ~HwImageBuffer() override;

  // A new buffer and its wrapper (not yet held by anyone), or null when the buffer cannot be
  // made.
  static HwImageBuffer* create(unsigned width, unsigned height, int format, unsigned usage,
                               int filter);
  static HwImageBuffer* create(void* nativeHandle, unsigned width, unsigned height, int stride,
                               int format, unsigned usage, int filter);

  int lock(unsigned long usage, BufferPlanes* planes);
  int lock(int usage, void** address);
  int unlock();
  unsigned getWidth() const;
  unsigned getHeight() const;
  int getFormat() const;
  int getStride() const;
  unsigned getUsage() const;
  int getFd() const;
  uint64_t getSize() const;
  void* getNativeBuffer() const;
  void* getNativeHandle() const;
  void* getGraphicBuffer() const;

  HardwareBuffer* getHarewareBuffer() const { return m_Buffer.get(); }
  GLTexture2D* getImageTexture() const { return m_Texture.get(); }
  unsigned getTextureId() const;
  unsigned getTextureTarget() const;

  // Binds the buffer to a new texture (GL_TEXTURE_2D for RGB and raw formats,
  // GL_TEXTURE_EXTERNAL_OES for YUV), replacing the one bound before; on the default EGL display
  // or the given one. 0, or -1 for an unsupported format (nothing changes). Needs a current
  // context.
  int bindTexture();
  int bindTexture(void* eglDisplay);
  // Recycles and drops the bound texture. Returns 0.
  int unbindTexture();
  // Drops the texture and destroys the buffer's handle (even if others hold the buffer).
  void destroy();

 private:
  int bind(void* eglDisplay, bool defaultDisplay);

  smart_pointer<HardwareBuffer> m_Buffer;
  smart_pointer<GLTexture2D> m_Texture;
  int m_Filter;
};
