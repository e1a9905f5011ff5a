/*
 * Supplies the RGB-to-YUV fragment shader to the shared photo conversion render and wraps it in
 * the usual stage lifecycle. loadContext creates and compiles the render, process runs one shared
 * conversion pass, and unloadContext releases the render.
 */
#include "modules/odt/gpu/GPUPhotoRgbToYuv.h"

namespace {

// layout(yuv) from GL_EXT_YUV_target sends the output to a YUV render target. For white, y =
// 0.29928 + 0.586914 + 0.114258 = 1.000452 and cb = -0.168736 - 0.331264 + 0.5 = 0, so cb lands on
// 128/255 before the 0.5/255 offset.
const char kFragmentShader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
#extension GL_EXT_YUV_target : require
precision highp float;
precision highp sampler2D;
uniform sampler2D srcTexture;
in vec2 v_texcoord;
layout(yuv) out vec4 outColor;

void main() {
  vec3 rgb = texture(srcTexture, v_texcoord).rgb;
  float y = 0.29928 * rgb.r + 0.586914 * rgb.g + 0.114258 * rgb.b;
  float cb = -0.168736 * rgb.r - 0.331264 * rgb.g + 0.500000 * rgb.b + 128.0 / 255.0;
  float cr = 0.500000 * rgb.r - 0.418688 * rgb.g - 0.081312 * rgb.b + 128.0 / 255.0;
  outColor = vec4(y + 0.5 / 255.0, cb + 0.5 / 255.0, cr + 0.5 / 255.0, 1.0);
}
)";

}  // namespace

GPUPhotoRgbToYuvRender::GPUPhotoRgbToYuvRender() : GPUPhotoConversionRender(kFragmentShader) {}

GPUPhotoRgbToYuvRender::~GPUPhotoRgbToYuvRender() = default;

GPUPhotoRgbToYuv::GPUPhotoRgbToYuv() = default;

GPUPhotoRgbToYuv::~GPUPhotoRgbToYuv() = default;

int GPUPhotoRgbToYuv::init() { return 0; }

int GPUPhotoRgbToYuv::loadContext() {
  m_Render = new GPUPhotoRgbToYuvRender();
  return m_Render->init();
}

int GPUPhotoRgbToYuv::process(GLTexture2D* src, GLTexture2D* dst) {
  // m_Render is null before loadContext; runPhotoConversion then draws nothing but still flushes
  // and returns 0 for non-null textures.
  return glstage::runPhotoConversion(m_Render.get(), src, dst);
}

void GPUPhotoRgbToYuv::unloadContext() { glstage::releaseRender(m_Render); }

int GPUPhotoRgbToYuv::destroy() { return 0; }
