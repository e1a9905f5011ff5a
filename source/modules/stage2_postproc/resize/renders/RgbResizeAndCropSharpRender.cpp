/*
 * Implements the RGB unsharp-mask render and the Gaussian kernel builder that the YUV render also
 * calls. setSigma fills m_Kernel and m_KernelRadius through sharpenkernel::build, and process
 * uploads both as uniforms on every pass, so the last accepted setSigma decides the kernel. Until
 * a setSigma succeeds, the weights are zero and the radius is 0, so the blur is 0 and the shader
 * writes 2 x source, clamped.
 */
#include "modules/stage2_postproc/resize/renders/RgbResizeAndCropSharpRender.h"

#include <cmath>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"

namespace {

// 2 x pi as the float the kernel formula uses.
constexpr float kTwoPi = 6.2831855f;

// Taps are visited row by row with one running index, the same row-major order that build writes.
// Only the first (2 x kRadius + 1) squared of the 49 weights are read, and alpha is copied from
// the centre sample.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp int;
precision highp sampler2D;
in vec2 v_texcoord;
uniform sampler2D srcTexture;
uniform float widthStep;
uniform float heightStep;
uniform float kernel[49];
uniform int kRadius;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 src = texture(srcTexture, v_texcoord);
  vec3 blur = vec3(0.0);
  int k = 0;
  for (int i = -kRadius; i <= kRadius; i++) {
    for (int j = -kRadius; j <= kRadius; j++) {
      vec2 tap = vec2(v_texcoord.x + float(j) * widthStep, v_texcoord.y + float(i) * heightStep);
      blur += kernel[k] * texture(srcTexture, tap).rgb;
      k++;
    }
  }
  outColor = clamp(vec4(2.0 * src.rgb - blur, src.a), 0.0, 1.0);
}
)";

enum Sampler { kSrc };

}  // namespace

namespace sharpenkernel {

int build(int kernelSize, float sigma, float* weights, int* radius) {
  // Even sizes are refused because the radius kernelSize / 2 would give rows of kernelSize + 1
  // weights; sizes above 7 would need more than kMaxWeights entries.
  const bool sizeOk = kernelSize == 1 || kernelSize == 3 || kernelSize == 5 || kernelSize == 7;
  // !(sigma > 0) also refuses NaN.
  if (!sizeOk || !(sigma > 0.0f)) {
    ODT_LOGI("sharpen kernelSize %d or sigma %f not supported!\n", kernelSize,
             static_cast<double>(sigma));
    return -1;
  }
  // For kernelSize 5, r is 2 and weight (i, j) goes to index (i + 2) x 5 + (j + 2), so (-2, -2) is
  // index 0 and the centre (0, 0) is index 12.
  const int r = kernelSize / 2;
  const int s = kernelSize;
  float kernel[kMaxWeights] = {};
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i) {
    for (int j = -r; j <= r; ++j) {
      const float w = std::exp(-static_cast<float>(i * i + j * j) / (2.0f * sigma * sigma)) /
                      (kTwoPi * sigma * sigma);
      kernel[(i + r) * s + (j + r)] = w;
    }
  }
  // Normalising to a sum of 1 makes a flat area blur to itself, so 2 x source - blur leaves that
  // area unchanged.
  for (int k = 0; k < s * s; ++k) sum += kernel[k];
  // A sigma so small or so large that the weights under- or overflow gives 0/0 or inf/inf.
  bool finite = std::isfinite(sum) && sum > 0.0f;
  for (int k = 0; finite && k < s * s; ++k) {
    kernel[k] /= sum;
    finite = std::isfinite(kernel[k]);
  }
  if (!finite) {
    ODT_LOGI("sharpen kernelSize %d or sigma %f not supported!\n", kernelSize,
             static_cast<double>(sigma));
    return -1;
  }
  for (int k = 0; k < s * s; ++k) weights[k] = kernel[k];
  *radius = r;
  return 0;
}

}  // namespace sharpenkernel

RgbResizeAndCropSharpRender::RgbResizeAndCropSharpRender() : m_Kernel{}, m_KernelRadius(0) {
  hr_ixen::Native::memset(m_Kernel, 0, sizeof m_Kernel, HR_FILE_LINE);
}

RgbResizeAndCropSharpRender::~RgbResizeAndCropSharpRender() = default;

int RgbResizeAndCropSharpRender::init() { return initProgram(kFragmentShader, {"srcTexture"}); }

int RgbResizeAndCropSharpRender::setSigma(int kernelSize, float sigma) {
  return sharpenkernel::build(kernelSize, sigma, m_Kernel, &m_KernelRadius);
}

int RgbResizeAndCropSharpRender::process(unsigned srcTextureId, int x, int y, int width,
                                         int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  m_Program->set("widthStep", 1.0f / static_cast<float>(width));
  m_Program->set("heightStep", 1.0f / static_cast<float>(height));
  m_Program->set("kernel", sharpenkernel::kMaxWeights, m_Kernel);
  m_Program->set("kRadius", m_KernelRadius);
  bindSampler(kSrc, 0, srcTextureId, GL_TEXTURE_2D);
  return endPass();
}
