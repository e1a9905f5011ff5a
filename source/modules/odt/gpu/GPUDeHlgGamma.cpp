/*
 * Turns HLG-coded colour into sRGB-coded colour per channel with two texelFetch lookups into curve
 * textures supplied by the caller, and keeps the source alpha. setCurve stores the curves in the
 * outer object, and each process hands them to the render just before drawing, so the render's
 * curve references change only then. loadContext must have run in the current context for anything
 * to be drawn. Without a render, process only attaches the destination and returns 0.
 */
#include "modules/odt/gpu/GPUDeHlgGamma.h"

namespace {

// Each channel: index = clamp(value x (entries - 1)), texel (index - width x row, row) with
// row = int(index / width), first in the de-HLG curve, then in the sRGB curve.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp int;
precision highp sampler2D;
uniform sampler2D srcTexture;
uniform sampler2D dehlgCurve;
uniform sampler2D srgbCurve;
uniform int dehlgCurveWidth;
uniform int srgbCurveWidth;
in vec2 v_texcoord;
layout(location = 0) out vec4 outColor;

float curveTexel(sampler2D curve, float index, int width) {
  int row = int(index / float(width));
  int column = int(index) - width * row;
  return texelFetch(curve, ivec2(column, row), 0).r;
}

float deHlgToSrgb(float value) {
  float i1 = clamp(value * 1023.0, 0.0, 1023.0);
  float d = curveTexel(dehlgCurve, i1, dehlgCurveWidth);
  float i2 = clamp(d * 65535.0, 0.0, 65535.0);
  return curveTexel(srgbCurve, i2, srgbCurveWidth);
}

void main() {
  vec4 src = texture(srcTexture, v_texcoord);
  outColor = vec4(deHlgToSrgb(src.r), deHlgToSrgb(src.g), deHlgToSrgb(src.b), src.a);
}
)";

// Sampler locations follow the order of the names passed to initProgram: srcTexture 0, dehlgCurve
// 1, srgbCurve 2. process binds them to texture units 0, 1 and 2.
enum Sampler { kSrc, kDehlg, kSrgb };

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPUDeHlgGammaRender

GPUDeHlgGammaRender::GPUDeHlgGammaRender() = default;

GPUDeHlgGammaRender::~GPUDeHlgGammaRender() = default;

int GPUDeHlgGammaRender::init() {
  return initProgram(kFragmentShader, {"srcTexture", "dehlgCurve", "srgbCurve"});
}

int GPUDeHlgGammaRender::setDehlgCurve(GLTexture2D* curve) {
  m_DehlgCurve = curve;
  return 0;
}

int GPUDeHlgGammaRender::setSrgbCurve(GLTexture2D* curve) {
  m_SrgbCurve = curve;
  return 0;
}

int GPUDeHlgGammaRender::process(int x, int y, unsigned srcTextureId, int width, int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  bindSampler(kSrc, 0, srcTextureId, GL_TEXTURE_2D);
  // Both curves must be set here; GPUDeHlgGamma::process checks them for null and sets them before
  // calling.
  bindSampler(kDehlg, 1, m_DehlgCurve->getTextureId(), m_DehlgCurve->getTextureTarget());
  bindSampler(kSrgb, 2, m_SrgbCurve->getTextureId(), m_SrgbCurve->getTextureTarget());
  // The widths let the shader split a flat index into column and row: with a width of 256, index
  // 600 gives row 2 and column 600 - 512 = 88.
  m_Program->set("dehlgCurveWidth", m_DehlgCurve->getWidth());
  m_Program->set("srgbCurveWidth", m_SrgbCurve->getWidth());
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// GPUDeHlgGamma

GPUDeHlgGamma::GPUDeHlgGamma() = default;

GPUDeHlgGamma::~GPUDeHlgGamma() = default;

int GPUDeHlgGamma::init() { return 0; }

int GPUDeHlgGamma::loadContext() {
  m_Render = new GPUDeHlgGammaRender();
  return m_Render->init();
}

int GPUDeHlgGamma::setCurve(GLTexture2D* dehlgCurve, GLTexture2D* srgbCurve) {
  m_DehlgCurve = dehlgCurve;
  m_SrgbCurve = srgbCurve;
  return 0;
}

int GPUDeHlgGamma::process(unsigned srcTextureId, unsigned dstTextureId, int width, int height) {
  // These checks run before the destination is attached, so a -1 from them leaves dstTextureId
  // untouched.
  if (srcTextureId == glstage::kNoTextureId || dstTextureId == glstage::kNoTextureId) return -1;
  // The pass reads both curves and divides by their widths.
  if (m_DehlgCurve == nullptr || m_SrgbCurve == nullptr) return -1;
  // A width of 0 would make the shader divide by zero when it computes the row.
  if (m_DehlgCurve->getWidth() < 1 || m_SrgbCurve->getWidth() < 1) return -1;
  // dstTextureId stays attached until the function returns, which covers the draw below; kNoClear
  // keeps the destination's earlier content.
  GLStagePass pass({dstTextureId}, GLStagePass::kNoClear);
  // Without loadContext there is nothing to draw, and this counts as success.
  if (m_Render == nullptr) return 0;
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  // The stored curves are handed over on every call, so curves replaced by setCurve take effect on
  // the next process.
  m_Render->setDehlgCurve(m_DehlgCurve);
  m_Render->setSrgbCurve(m_SrgbCurve);
  return m_Render->process(0, 0, srcTextureId, width, height);
}

void GPUDeHlgGamma::unloadContext() { glstage::releaseRender(m_Render); }

int GPUDeHlgGamma::destroy() { return 0; }
