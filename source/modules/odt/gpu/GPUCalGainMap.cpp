/*
 * Computes a gain-map texture on the GPU from an SDR and an HDR texture of one image. The fragment
 * shader takes SDR values to linear light with the sRGB curve and HDR values through the inverse
 * HLG OETF and a Y^0.2 scaling, then writes per channel log(hdr / (sdr + 1e-6) * N) / gainFactor
 * clamped to 0..1. GPUCalGainMap owns a GPUCalGainMapRender: loadContext creates it and
 * initialises its program, process sets the quad and parameters and draws into gainMaskTextureId
 * inside a GLStagePass, and unloadContext releases it. process draws nothing while m_Render is
 * null.
 */
#include "modules/odt/gpu/GPUCalGainMap.h"

#include "frameworks/gpu/gl/GLUtils.h"

namespace {

// Example: hdrLinear 0.2, sdrLinear 0.1 and N 1 give ln 2 / gainFactor, 0.5 when gainFactor is ln
// 4; HDR to SDR ratios below 1/N give negative logs that the final clamp turns to 0.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp sampler2D;
uniform sampler2D sdrTexture;
uniform sampler2D hdrTexture;
uniform float gainFactor;
uniform float N;
in vec2 v_texcoord;
layout(location = 0) out vec4 outColor;

float srgbToLinear(float v) {
  if (v < 0.0) return 0.0;
  if (v < 12.92 * 0.0030412825601275209) return v / 12.92;
  return pow((v + 0.0550107189475866) / 1.0550107189475866, 2.4);
}

float oetfHlgInv(float x) {
  if (x <= 0.0) return 0.0;
  if (x <= 0.5) return x * x / 3.0;
  return (exp((x - 0.55991073) / 0.17883277) + 0.28466892) / 12.0;
}

float gain(float hdrLinear, float sdrLinear) {
  if (hdrLinear > 0.000001) return log(hdrLinear / (sdrLinear + 0.000001) * N) / gainFactor;
  return 0.0;
}

void main() {
  vec3 sdr = clamp(texture(sdrTexture, v_texcoord).rgb, 0.0, 1.0);
  vec3 hdr = clamp(texture(hdrTexture, v_texcoord).rgb, 0.0, 1.0);
  vec3 sdrLinear = vec3(srgbToLinear(sdr.r), srgbToLinear(sdr.g), srgbToLinear(sdr.b));
  vec3 hdrLinear = vec3(oetfHlgInv(hdr.r), oetfHlgInv(hdr.g), oetfHlgInv(hdr.b));
  float gray = 0.2627 * hdrLinear.r + 0.6780 * hdrLinear.g + 0.0593 * hdrLinear.b;
  if (abs(gray) < 0.000001) {
    hdrLinear = vec3(0.0);
  } else {
    hdrLinear *= pow(gray, 0.2);
  }
  vec3 g = vec3(gain(hdrLinear.r, sdrLinear.r), gain(hdrLinear.g, sdrLinear.g),
                gain(hdrLinear.b, sdrLinear.b));
  outColor = vec4(clamp(g, 0.0, 1.0), 1.0);
}
)";

// Sampler indices follow the order of the names given to initProgram.
enum Sampler { kSdr, kHdr };

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPUCalGainMapRender

GPUCalGainMapRender::GPUCalGainMapRender() : m_GainFactor(0.0f), m_N(0.0f) {}

GPUCalGainMapRender::~GPUCalGainMapRender() = default;

int GPUCalGainMapRender::init() {
  return initProgram(kFragmentShader, {"sdrTexture", "hdrTexture"});
}

int GPUCalGainMapRender::setParams(float gainFactor, float N) {
  m_GainFactor = gainFactor;
  m_N = N;
  return 0;
}

int GPUCalGainMapRender::process(int x, int y, unsigned sdrTextureId, unsigned hdrTextureId,
                                 int width, int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  // Texture units 0 and 1, one per sampler.
  bindSampler(kSdr, 0, sdrTextureId, GL_TEXTURE_2D);
  bindSampler(kHdr, 1, hdrTextureId, GL_TEXTURE_2D);
  // The uniforms come from the values stored by setParams, so setParams has to run before process.
  m_Program->set("gainFactor", m_GainFactor);
  m_Program->set("N", m_N);
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// GPUCalGainMap

GPUCalGainMap::GPUCalGainMap() = default;

GPUCalGainMap::~GPUCalGainMap() = default;

int GPUCalGainMap::init() { return 0; }

int GPUCalGainMap::loadContext() {
  m_Render = new GPUCalGainMapRender();
  return m_Render->init();
}

int GPUCalGainMap::process(unsigned sdrTextureId, unsigned hdrTextureId, unsigned gainMaskTextureId,
                           int width, int height, float N, float gainFactor) {
  int result = 0;
  {
    // The braces end the pass object's life before the flush.
    GLStagePass pass({gainMaskTextureId});
    if (m_Render != nullptr) {
      m_Render->setPosVertices(glstage::kQuadPositions);
      m_Render->setTexVertices(glstage::kQuadTexCoords);
      m_Render->setParams(gainFactor, N);
      result = m_Render->process(0, 0, sdrTextureId, hdrTextureId, width, height);
    }
  }
  GLUtils::flush();
  return result;
}

void GPUCalGainMap::unloadContext() { glstage::releaseRender(m_Render); }

int GPUCalGainMap::destroy() { return 0; }
