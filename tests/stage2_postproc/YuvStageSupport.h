// NV21 graphic buffers seen as external textures, and the pictures the YUV stage tests put in
// them.
#pragma once

#include <GLES3/gl32.h>
// After gl32.h, which it builds on.
#include <GLES2/gl2ext.h>
#include <sharebuffer/ShareBuffer.h>

#include <algorithm>

#include "../gl/YuvBufferSupport.h"
#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"

namespace yuvstagetest {

using yuvtest::Codes;

// An NV21 graphic buffer holding the codes, with its EGL image as an external texture (read with
// GL_NEAREST, clamped to its edges as every external image is).
class YuvImage {
 public:
  explicit YuvImage(const Codes& codes)
      : mBuffer(
            ShareBuffer_Create(codes.width, codes.height, HAL_PIXEL_FORMAT_YCRCB_420_SP, 0x33)) {
    yuvtest::writeCodes(mBuffer, codes);
    mTexture = new GLTexture2DOES(ShareBuffer_GetNativeBuffer(mBuffer), GL_TEXTURE_EXTERNAL_OES,
                                  codes.width, codes.height, GL_NEAREST);
  }
  ~YuvImage() {
    mTexture->recycle();
    mTexture.clear();
    ShareBuffer_Destroy(mBuffer);
  }
  YuvImage(const YuvImage&) = delete;
  YuvImage& operator=(const YuvImage&) = delete;

  GLTexture2D* texture() { return mTexture.get(); }
  Codes codes() { return yuvtest::readCodes(mBuffer); }

 private:
  ShareBuffer* mBuffer;
  smart_pointer<GLTexture2DOES> mTexture;
};

// Luma codes in 60..192 (every pixel different from its neighbours) and chroma ramps.
inline Codes texturedPicture(int w, int h) {
  Codes c(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) c.Y(x, y) = 60 + (x * 37 + y * 61) % 23 * 6;
  }
  for (int by = 0; by < c.blocksY(); ++by) {
    for (int bx = 0; bx < c.blocksX(); ++bx) {
      c.Cb(bx, by) = 90 + 7 * bx + 3 * by;
      c.Cr(bx, by) = 170 - 5 * bx + 11 * by;
    }
  }
  return c;
}

inline Codes filled(int w, int h, unsigned code) {
  Codes c(w, h);
  std::fill(c.y.begin(), c.y.end(), code);
  std::fill(c.cb.begin(), c.cb.end(), code);
  std::fill(c.cr.begin(), c.cr.end(), code);
  return c;
}

}  // namespace yuvstagetest
