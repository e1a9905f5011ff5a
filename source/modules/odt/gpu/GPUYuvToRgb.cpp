/*
 * Supplies the YUV fragment shader to the shared photo-conversion render and wraps that render in
 * the stage interface. loadContext builds it in the current GL context, process hands it and both
 * textures to the shared conversion helper, and unloadContext gives it to the shared release
 * helper.
 */
#include "modules/odt/gpu/GPUYuvToRgb.h"

namespace {

// The Y2Y external sampler returns raw Y, Cb and Cr in r, g and b, so the shader removes the
// chroma offset itself.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
#extension GL_EXT_YUV_target : require
precision highp float;
precision highp __samplerExternal2DY2YEXT;
uniform __samplerExternal2DY2YEXT srcTexture;
in vec2 v_texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 yuv = texture(srcTexture, v_texcoord);
  float y = yuv.r;
  float cb = yuv.g - 0.5;
  float cr = yuv.b - 0.5;
  outColor = vec4(y + 1.370705 * cr, y - 0.698001 * cr - 0.337633 * cb, y + 1.732446 * cb, yuv.a);
}
)";

}  // namespace

GPUYuvToRgbRender::GPUYuvToRgbRender() : GPUPhotoConversionRender(kFragmentShader) {}

GPUYuvToRgbRender::~GPUYuvToRgbRender() = default;

GPUYuvToRgb::GPUYuvToRgb() = default;

GPUYuvToRgb::~GPUYuvToRgb() = default;

int GPUYuvToRgb::init() { return 0; }

int GPUYuvToRgb::loadContext() {
  m_Render = new GPUYuvToRgbRender();
  return m_Render->init();
}

int GPUYuvToRgb::process(GLTexture2D* src, GLTexture2D* dst) {
  return glstage::runPhotoConversion(m_Render.get(), src, dst);
}

void GPUYuvToRgb::unloadContext() { glstage::releaseRender(m_Render); }

int GPUYuvToRgb::destroy() { return 0; }
