/*
 * Resizes an RGB texture on the GPU. RgbBilinearResize owns a framebuffer and a render. Each
 * process call targets the destination texture, sets quad vertices and has the render draw the
 * source through a fragment shader that copies the sample at each coordinate. loadContext must run
 * before process to create the render; unloadContext releases it and clears the framebuffer.
 */
#include "modules/stage2_postproc/resize/renders/RgbBilinearResize.h"

namespace {

// The shader only samples, so the bound texture's filter mode does the interpolation.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp sampler2D;
uniform sampler2D srcTexture;
in vec2 v_texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(srcTexture, v_texcoord);
}
)";

// Sampler index of srcTexture, the first name handed to initProgram.
enum Sampler { kSrc };

}  // namespace

// ---------------------------------------------------------------------------------------------
// RgbBilinearResizeRender

RgbBilinearResizeRender::RgbBilinearResizeRender() : m_AlignCorners(false) {}

RgbBilinearResizeRender::~RgbBilinearResizeRender() = default;

int RgbBilinearResizeRender::init() { return initProgram(kFragmentShader, {"srcTexture"}); }

int RgbBilinearResizeRender::setAlignCorners(bool alignCorners) {
  m_AlignCorners = alignCorners;
  return 0;
}

int RgbBilinearResizeRender::process(unsigned srcTextureId, int x, int y, int srcWidth,
                                     int srcHeight, int dstWidth, int dstHeight) {
  // A failed beginPass returns -1 before the sampler is bound or any uniform is set.
  if (beginPass(x, y, dstWidth, dstHeight) != 0) return -1;
  bindSampler(kSrc, 0, srcTextureId, GL_TEXTURE_2D);
  // The pass reads none of these; they keep the program's interface.
  m_Program->set("inputWidth", static_cast<float>(srcWidth));
  m_Program->set("inputHeight", static_cast<float>(srcHeight));
  m_Program->set("outputWidth", static_cast<float>(dstWidth));
  m_Program->set("outputHeight", static_cast<float>(dstHeight));
  m_Program->set("alignCorners", m_AlignCorners ? 1 : 0);
  m_Program->set("cubic", 0);
  // In float: a source width of 0 must not divide an int.
  m_Program->set("scale", static_cast<float>(dstWidth) / static_cast<float>(srcWidth));
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// RgbBilinearResize

RgbBilinearResize::RgbBilinearResize() : m_AlignCorners(false) {}

RgbBilinearResize::~RgbBilinearResize() = default;

int RgbBilinearResize::init() { return 0; }

int RgbBilinearResize::loadContext() {
  m_Render = new RgbBilinearResizeRender();
  return m_Render->init();
}

int RgbBilinearResize::setAlignCorners(bool alignCorners) {
  m_AlignCorners = alignCorners;
  return 0;
}

int RgbBilinearResize::process(unsigned srcTextureId, unsigned dstTextureId, int srcWidth,
                               int srcHeight, int dstWidth, int dstHeight) {
  // Either id equal to the no-texture value is refused before the framebuffer is used.
  if (srcTextureId == glstage::kNoTextureId || dstTextureId == glstage::kNoTextureId) return -1;
  GLStagePass pass(m_Framebuffer, {dstTextureId});
  // Without loadContext there is no render, and the call returns 0 with nothing drawn.
  if (m_Render == nullptr) return 0;
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  m_Render->setAlignCorners(m_AlignCorners);
  return m_Render->process(srcTextureId, 0, 0, srcWidth, srcHeight, dstWidth, dstHeight);
}

void RgbBilinearResize::unloadContext() {
  glstage::releaseRender(m_Render);
  m_Framebuffer.clear();
}

int RgbBilinearResize::destroy() { return 0; }
