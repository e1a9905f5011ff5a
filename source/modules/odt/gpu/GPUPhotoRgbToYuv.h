// Last pass of the GL photo path: an RGB texture into a YUV graphic buffer bound as a YUV render
// target: Y = 0.29928 R + 0.586914 G + 0.114258 B, Cb and Cr by BT.601 full range centred at
// 128/255, each plus 0.5/255 so that the driver's truncation to codes rounds to nearest.
#pragma once

#include "modules/odt/gpu/GPUPhotoConversion.h"

class GPUPhotoRgbToYuvRender : public GPUPhotoConversionRender {
 public:
  GPUPhotoRgbToYuvRender();
  ~GPUPhotoRgbToYuvRender() override;
};

class GPUPhotoRgbToYuv : public Object {
 public:
  GPUPhotoRgbToYuv();
  ~GPUPhotoRgbToYuv() override;

  // 0; nothing to prepare.
  virtual int init();
  // Creates the render in the current context; 0, or -1 when the program was not built.
  virtual int loadContext();
  // Draws src into dst over dst's size, then glFinish (also without a render). -1 for a null
  // texture or a program that was not built, else 0.
  virtual int process(GLTexture2D* src, GLTexture2D* dst);
  virtual void unloadContext();
  // 0; nothing owned.
  virtual int destroy();

 private:
  smart_pointer<GPUPhotoRgbToYuvRender> m_Render;
};
