// The unsharp mask of the sharpening stages: one pass computes a Gaussian blur of the source and
// writes 2 x source - blur. The kernel is built on the CPU from a kernel size and sigma and
// handed to the shader as a uniform array of 7 x 7 weights.
#pragma once

#include "frameworks/gpu/gl/GLStage.h"

namespace sharpenkernel {

// Room for the largest kernel, 7 x 7 weights.
constexpr int kMaxWeights = 49;

// Builds the normalised Gaussian kernel of kernelSize x kernelSize weights (row length
// kernelSize) into weights and its radius kernelSize / 2 into radius. Sizes other than 1, 3, 5
// and 7 (the shader reads rows of 2 x radius + 1 weights, and there is room for 49) and a sigma
// that is not a positive number giving finite weights are refused with -1 and a line under
// "odt"; weights and radius are then left as they were. 0 otherwise.
int build(int kernelSize, float sigma, float* weights, int* radius);

}  // namespace sharpenkernel

class RgbResizeAndCropSharpRender : public GLStageRender {
 public:
  RgbResizeAndCropSharpRender();
  ~RgbResizeAndCropSharpRender() override;

  // Compiles the shared vertex shader and the sharpen fragment shader; 0, or -1 when the program
  // failed to compile or link.
  int init();
  // Builds the kernel (sharpenkernel::build): 0, or -1 for a refused size or sigma.
  int setSigma(int kernelSize, float sigma);
  // Sharpens the RGB of the source into the viewport (x, y, width, height); taps are 1 / width
  // and 1 / height apart. -1 without a linked program (nothing drawn), else 0.
  int process(unsigned srcTextureId, int x, int y, int width, int height);

 private:
  float m_Kernel[sharpenkernel::kMaxWeights];
  int m_KernelRadius;
};
