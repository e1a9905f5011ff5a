// Draws a YUV graphic buffer (an external image read raw through the YUV-to-YUV sampler) into a
// rectangle of a YUV destination buffer (a YUV render target), scaled to the rectangle, with its
// luma sharpened by the unsharp mask of RgbResizeAndCropSharpRender and its chroma passed
// through. Follows the GL stage shape (GLStage.h).
#pragma once

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLStage.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "modules/stage2_postproc/resize/renders/RgbResizeAndCropSharpRender.h"

class YuvResizeAndCropSharpRender : public GLStageRender {
 public:
  YuvResizeAndCropSharpRender();
  ~YuvResizeAndCropSharpRender() override;

  // Compiles the shared vertex shader and the YUV sharpen fragment shader; 0, or -1 when the
  // program failed to compile or link.
  int init();
  // Builds the kernel (sharpenkernel::build): 0, or -1 for a refused size or sigma.
  int setSigma(int kernelSize, float sigma);
  // Draws the whole source into the viewport (x, y, width, height); taps are one source texel
  // apart. -1 without a linked program (nothing drawn), else 0.
  int process(GLTexture2D* src, int x, int y, int width, int height);

 private:
  float m_Kernel[sharpenkernel::kMaxWeights];
  int m_KernelRadius;
};

class YuvResizeAndCropSharp : public Object {
 public:
  YuvResizeAndCropSharp();
  ~YuvResizeAndCropSharp() override;

  virtual int init();
  // Creates the render and returns its init(): -1 when the program failed to compile or link.
  virtual int loadContext();
  // Stores the kernel size and sigma of the next passes (both 0 until set).
  virtual int setKernelParam(int kernelSize, float sigma);
  // Clears dst and draws src into its rectangle (x, y, width, height). -1 for a null texture,
  // for a kernel the render refuses (sizes other than 1, 3, 5 and 7, a sigma that is not
  // positive, and so before setKernelParam; dst is then untouched) and when the program failed
  // to build; else 0.
  virtual int process(GLTexture2D* src, GLTexture2D* dst, int x, int y, int width, int height);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<YuvResizeAndCropSharpRender> m_Render;
  smart_pointer<GLFramebuffer> m_Framebuffer;
  int m_KernelSize;
  float m_Sigma;
};
