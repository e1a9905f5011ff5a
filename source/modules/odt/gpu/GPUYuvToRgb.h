// First pass of the GL photo path: a YUV graphic buffer, sampled raw through the YUV-to-YUV
// external sampler, to RGB with R = Y + 1.370705 (Cr - 0.5), G = Y - 0.698001 (Cr - 0.5)
// - 0.337633 (Cb - 0.5), B = Y + 1.732446 (Cb - 0.5) and the sample's alpha, unclamped.
#pragma once

#include "modules/odt/gpu/GPUPhotoConversion.h"

class GPUYuvToRgbRender : public GPUPhotoConversionRender {
 public:
  GPUYuvToRgbRender();
  ~GPUYuvToRgbRender() override;
};

class GPUYuvToRgb : public Object {
 public:
  GPUYuvToRgb();
  ~GPUYuvToRgb() override;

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
  smart_pointer<GPUYuvToRgbRender> m_Render;
};
