// The sharpening pass of the GL photo path: an unsharp mask (2 x source - Gaussian blur, computed
// in one pass) of an RGB texture into another of the same size. Follows the GL stage shape
// (GLStage.h); the render is RgbResizeAndCropSharpRender.
#pragma once

#include "frameworks/core/SmartPointer.h"
#include "modules/stage2_postproc/resize/renders/RgbResizeAndCropSharpRender.h"

class Sharpen_OGL : public Object {
 public:
  Sharpen_OGL();
  ~Sharpen_OGL() override;

  int init();
  // Creates the render and returns its init(): -1 when the program failed to compile or link.
  int loadContext();
  // Sharpens srcTextureId into dstTextureId over width x height with the kernel of kernelSize
  // (1, 3, 5 or 7) and sigma (> 0). -1 for an id of -1, without a render, for a refused kernel
  // (the destination is then left untouched) and when the program failed to build; else 0.
  int process(unsigned srcTextureId, unsigned dstTextureId, int width, int height, int kernelSize,
              float sigma);
  void unloadContext();
  int destroy();

 private:
  smart_pointer<RgbResizeAndCropSharpRender> m_Render;
};
