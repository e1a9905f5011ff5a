/*
 * Implements the YUV sharpen render and the stage object that drives it. YuvResizeAndCropSharp
 * stores the kernel size and sigma from setKernelParam and rebuilds the render's kernel at the
 * start of each process call. It then binds dst to its framebuffer through GLStagePass, sets the
 * full-quad vertices and lets the render draw src into the rectangle. loadContext must run before
 * process for anything to be drawn, and unloadContext releases the render and clears the
 * framebuffer.
 */
#include "modules/stage2_postproc/resize/renders/YuvResizeAndCropSharp.h"

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "frameworks/gpu/gl/GLUtils.h"

namespace {

// Through the YUV-to-YUV external sampler, r, g and b hold raw Y, U and V. Only Y is blurred and
// sharpened, and U, V and alpha are copied from the centre sample.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
#extension GL_EXT_YUV_target : require
precision highp float;
precision highp int;
precision highp __samplerExternal2DY2YEXT;
in vec2 v_texcoord;
uniform __samplerExternal2DY2YEXT srcTexture;
uniform float widthStep;
uniform float heightStep;
uniform float kernel[49];
uniform int kRadius;
layout(yuv) out vec4 outColor;

void main() {
  vec4 src = texture(srcTexture, v_texcoord);
  float blurY = 0.0;
  int k = 0;
  for (int i = -kRadius; i <= kRadius; i++) {
    for (int j = -kRadius; j <= kRadius; j++) {
      vec2 tap = vec2(v_texcoord.x + float(j) * widthStep, v_texcoord.y + float(i) * heightStep);
      blurY += kernel[k] * texture(srcTexture, tap).r;
      k++;
    }
  }
  outColor = vec4(2.0 * src.r - blurY, src.g, src.b, src.a);
}
)";

enum Sampler { kSrc };

}  // namespace

// ---------------------------------------------------------------------------------------------
// YuvResizeAndCropSharpRender

YuvResizeAndCropSharpRender::YuvResizeAndCropSharpRender() : m_Kernel{}, m_KernelRadius(0) {
  hr_ixen::Native::memset(m_Kernel, 0, sizeof m_Kernel, HR_FILE_LINE);
}

YuvResizeAndCropSharpRender::~YuvResizeAndCropSharpRender() = default;

int YuvResizeAndCropSharpRender::init() { return initProgram(kFragmentShader, {"srcTexture"}); }

int YuvResizeAndCropSharpRender::setSigma(int kernelSize, float sigma) {
  return sharpenkernel::build(kernelSize, sigma, m_Kernel, &m_KernelRadius);
}

int YuvResizeAndCropSharpRender::process(GLTexture2D* src, int x, int y, int width, int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  // The steps come from the source texture's size, not the viewport's, so taps stay one source
  // texel apart at any output scale; for example, a 4000-wide source gives a step of 0.00025.
  m_Program->set("widthStep", 1.0f / static_cast<float>(src->getWidth()));
  m_Program->set("heightStep", 1.0f / static_cast<float>(src->getHeight()));
  m_Program->set("kernel", sharpenkernel::kMaxWeights, m_Kernel);
  m_Program->set("kRadius", m_KernelRadius);
  bindSampler(kSrc, 0, src->getTextureId(), src->getTextureTarget());
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// YuvResizeAndCropSharp

YuvResizeAndCropSharp::YuvResizeAndCropSharp() : m_KernelSize(0), m_Sigma(0.0f) {}

YuvResizeAndCropSharp::~YuvResizeAndCropSharp() = default;

int YuvResizeAndCropSharp::init() { return 0; }

int YuvResizeAndCropSharp::loadContext() {
  // The render's GL program is compiled here, so a GL context must be current. A -1 still leaves
  // m_Render set, and a later process then clears dst and returns -1.
  m_Render = new YuvResizeAndCropSharpRender();
  return m_Render->init();
}

// Only stores the values; they are checked on the next process, so a bad pair is accepted here and
// refused there.
int YuvResizeAndCropSharp::setKernelParam(int kernelSize, float sigma) {
  m_KernelSize = kernelSize;
  m_Sigma = sigma;
  return 0;
}

int YuvResizeAndCropSharp::process(GLTexture2D* src, GLTexture2D* dst, int x, int y, int width,
                                   int height) {
  if (src == nullptr || dst == nullptr) return -1;
  // A kernel the shader cannot use (also the 0, 0 before setKernelParam, which would give a NaN
  // luma) leaves the destination as it was.
  if (m_Render != nullptr && m_Render->setSigma(m_KernelSize, m_Sigma) != 0) return -1;
  // The pass is built before the null-render check, so with no render dst is still cleared and 0
  // is returned.
  GLStagePass pass(m_Framebuffer, {dst->getTextureId()}, GLStagePass::kClear,
                   dst->getTextureTarget());
  if (m_Render == nullptr) return 0;
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  ZV_LOGI("YuvResizeAndCropSharp  x: %d, y: %d, width: %d, height: %d", x, y, width, height);
  const int result = m_Render->process(src, x, y, width, height);
  GLUtils::flush();
  return result;
}

void YuvResizeAndCropSharp::unloadContext() {
  glstage::releaseRender(m_Render);
  m_Framebuffer.clear();
}

int YuvResizeAndCropSharp::destroy() { return 0; }
