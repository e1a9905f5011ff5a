/*
 * Grades an HLG HDR texture into SDR with a 3 x 3 matrix and a tone curve, and in the same draw
 * writes a gain mask from the SDR and HDR colours using previewcurve's shared GLSL. init fills
 * three curve tables on the CPU and uploads them as textures, and loadContext builds the render.
 * Each process hands those textures and the caller's parameters to the render and then draws to
 * two attachments. destroy recycles the curve textures and unloadContext releases the render, so
 * process draws only when both init and loadContext have run.
 */
#include "modules/odt/gpu/GPUPreviewGamma.h"

#include <string>

namespace {

// Sampler names in the order of their locations in the render.
enum Sampler { kSrc, kCurve, kCcm, kSrgbToLinear, kOetfHlgInv, kOotfHlg };

// previewGain comes from previewcurve::kGainGlsl, inserted before main so main can call it.
// ccmRow(r) reads texels 3r to 3r + 2, so each graded channel is the dot product of hdr with one
// matrix row. In toneCurve with curveWidth 32, the value 0.5 gives idx 511.5, row 15 and column
// 511 - 480 = 31.
const std::string kFragmentShader = std::string(R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp int;
precision highp sampler2D;
in vec2 v_texcoord;
uniform sampler2D srcTexture;
uniform sampler2D curveTexture;
uniform sampler2D ccmTexture;
uniform int curveWidth;
layout(location = 0) out vec4 outSdrColor;
layout(location = 1) out vec4 outGainMapColor;
)") + previewcurve::kGainGlsl + R"(
vec3 ccmRow(int row) {
  return vec3(texelFetch(ccmTexture, ivec2(3 * row, 0), 0).r,
              texelFetch(ccmTexture, ivec2(3 * row + 1, 0), 0).r,
              texelFetch(ccmTexture, ivec2(3 * row + 2, 0), 0).r);
}

float toneCurve(float value) {
  float idx = clamp(value * 1023.0, 0.0, 1023.0);
  int row = int(idx / float(curveWidth));
  int column = int(idx) - curveWidth * row;
  return texelFetch(curveTexture, ivec2(column, row), 0).r;
}

void main() {
  vec4 hdr = clamp(texture(srcTexture, v_texcoord), 0.0, 1.0);
  vec3 graded = clamp(vec3(dot(hdr.rgb, ccmRow(0)), dot(hdr.rgb, ccmRow(1)),
                           dot(hdr.rgb, ccmRow(2))), 0.0, 1.0);
  vec3 sdr = vec3(toneCurve(graded.r), toneCurve(graded.g), toneCurve(graded.b));
  outSdrColor = vec4(sdr, 1.0);
  outGainMapColor = previewGain(sdr, hdr.rgb);
}
)";

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPUPreviewGammaRender

GPUPreviewGammaRender::GPUPreviewGammaRender() : m_CurveWidth(0), m_GainFactor(0.f), m_N(0.f) {}

GPUPreviewGammaRender::~GPUPreviewGammaRender() = default;

int GPUPreviewGammaRender::init() {
  // The Sampler values index this list, so its order must match the enum.
  return initProgram(kFragmentShader.c_str(),
                     {"srcTexture", "curveTexture", "ccmTexture", "srgbToLinearCurve",
                      "oetfHlgInvCurve", "ootfHlgCurve"});
}

// Holds one more reference on the texture until a later call replaces it.
int GPUPreviewGammaRender::setsrgbToLinearCurve(GLTexture2D* texture) {
  m_SrgbToLinearCurve = texture;
  return 0;
}

int GPUPreviewGammaRender::setoetfHlgInvCurve(GLTexture2D* texture) {
  m_OetfHlgInvCurve = texture;
  return 0;
}

int GPUPreviewGammaRender::setootfHlgCurve(GLTexture2D* texture) {
  m_OotfHlgCurve = texture;
  return 0;
}

// The values are only stored here; process uploads them as uniforms.
int GPUPreviewGammaRender::setParams(int curveWidth, float gainFactor, float n) {
  m_CurveWidth = curveWidth;
  m_GainFactor = gainFactor;
  m_N = n;
  return 0;
}

int GPUPreviewGammaRender::process(int x, int y, unsigned srcTextureId, unsigned curveTextureId,
                                   unsigned ccmTextureId, int width, int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  bindSampler(kSrc, 0, srcTextureId, GL_TEXTURE_2D);
  bindSampler(kCurve, 1, curveTextureId, GL_TEXTURE_2D);
  // The three curve members must be set before this point; GPUPreviewGamma::process checks them
  // for null and sets them on every call.
  bindSampler(kSrgbToLinear, 2, m_SrgbToLinearCurve->getTextureId(),
              m_SrgbToLinearCurve->getTextureTarget());
  bindSampler(kOetfHlgInv, 3, m_OetfHlgInvCurve->getTextureId(),
              m_OetfHlgInvCurve->getTextureTarget());
  bindSampler(kOotfHlg, 4, m_OotfHlgCurve->getTextureId(), m_OotfHlgCurve->getTextureTarget());
  // The matrix goes to unit 5 although its sampler location is kCcm (2), because the location and
  // the unit are passed separately.
  bindSampler(kCcm, 5, ccmTextureId, GL_TEXTURE_2D);
  // curveWidth is the divisor the shader's toneCurve uses to turn the 1024-entry index into a row
  // and a column.
  m_Program->set("curveWidth", m_CurveWidth);
  m_Program->set("gainFactor", m_GainFactor);
  m_Program->set("n", m_N);
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// GPUPreviewGamma

GPUPreviewGamma::GPUPreviewGamma() : m_SrgbToLinearCurve{}, m_OetfHlgInvCurve{}, m_OotfHlgCurve{} {}

GPUPreviewGamma::~GPUPreviewGamma() = default;

// Builds the tables and textures in a fixed order: sRGB-to-linear, inverse HLG OETF, HLG OOTF.
// Each call replaces the texture made by an earlier init.
int GPUPreviewGamma::init() {
  setsrgbToLinearCurve();
  setoetfHlgInvCurve();
  setootfHlgCurve();
  return 0;
}

int GPUPreviewGamma::loadContext() {
  m_Render = new GPUPreviewGammaRender();
  return m_Render->init();
}

// The CPU table is filled first because makeTexture uploads from it; the table stays a member
// array next to its texture.
int GPUPreviewGamma::setsrgbToLinearCurve() {
  previewcurve::fillSrgbToLinear(m_SrgbToLinearCurve);
  m_SrgbToLinearCurveTexture = previewcurve::makeTexture(m_SrgbToLinearCurve);
  return 0;
}

int GPUPreviewGamma::setoetfHlgInvCurve() {
  previewcurve::fillHlgInverseOetf(m_OetfHlgInvCurve);
  m_OetfHlgInvCurveTexture = previewcurve::makeTexture(m_OetfHlgInvCurve);
  return 0;
}

int GPUPreviewGamma::setootfHlgCurve() {
  previewcurve::fillHlgOotf(m_OotfHlgCurve);
  m_OotfHlgCurveTexture = previewcurve::makeTexture(m_OotfHlgCurve);
  return 0;
}

int GPUPreviewGamma::process(unsigned srcTextureId, unsigned curveTextureId, unsigned dstTextureId,
                             unsigned gainMaskTextureId, unsigned ccmTextureId, int width,
                             int height, int curveWidth, float gainFactor, float n) {
  // The shader divides curve indices by the width.
  if (curveWidth < 1) return -1;
  // The width check above runs before this point, so a bad width leaves both outputs untouched.
  // From here on both outputs are attached and cleared, so the returns below leave them cleared.
  GLStagePass pass({dstTextureId, gainMaskTextureId});
  if (m_Render == nullptr) return 0;
  if (m_SrgbToLinearCurveTexture == nullptr || m_OetfHlgInvCurveTexture == nullptr ||
      m_OotfHlgCurveTexture == nullptr) {
    return -1;
  }
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  // Parameters and curves are set again on every pass, so one render serves calls with different
  // curveWidth, gainFactor and n.
  m_Render->setParams(curveWidth, gainFactor, n);
  m_Render->setsrgbToLinearCurve(m_SrgbToLinearCurveTexture);
  m_Render->setoetfHlgInvCurve(m_OetfHlgInvCurveTexture);
  m_Render->setootfHlgCurve(m_OotfHlgCurveTexture);
  return m_Render->process(0, 0, srcTextureId, curveTextureId, ccmTextureId, width, height);
}

void GPUPreviewGamma::unloadContext() { glstage::releaseRender(m_Render); }

// Recycles the textures made by init; the CPU tables are member arrays and need no release.
int GPUPreviewGamma::destroy() {
  glstage::recycleTexture(m_OotfHlgCurveTexture);
  glstage::recycleTexture(m_OetfHlgInvCurveTexture);
  glstage::recycleTexture(m_SrgbToLinearCurveTexture);
  return 0;
}
