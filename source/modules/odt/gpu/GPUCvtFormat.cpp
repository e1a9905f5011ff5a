/*
 * Copies a source texture's RGB into a destination with alpha forced to 1, using a one-sampler
 * full-quad pass. loadContext builds the render in the current GL context. process attaches the
 * destination inside a scoped pass and draws, and unloadContext releases the render. init and
 * destroy do nothing, so process draws only after loadContext has run.
 */
#include "modules/odt/gpu/GPUCvtFormat.h"

#include "frameworks/gpu/gl/GLUtils.h"

namespace {

const char kFragmentShader[] = R"(#version 320 es
precision highp float;
precision highp sampler2D;
uniform sampler2D srcTexture;
in vec2 v_texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(texture(srcTexture, v_texcoord).rgb, 1.0);
}
)";

// kSrc is 0, the position of srcTexture in the name list given to initProgram and the location
// passed to bindSampler.
enum Sampler { kSrc };

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPUCvtFormatRender

GPUCvtFormatRender::GPUCvtFormatRender() = default;

GPUCvtFormatRender::~GPUCvtFormatRender() = default;

int GPUCvtFormatRender::init() { return initProgram(kFragmentShader, {"srcTexture"}); }

int GPUCvtFormatRender::process(int x, int y, unsigned srcTextureId, int width, int height) {
  // beginPass fails when the program did not link; the -1 then skips both the sampler binding and
  // the draw.
  if (beginPass(x, y, width, height) != 0) return -1;
  bindSampler(kSrc, 0, srcTextureId, GL_TEXTURE_2D);
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// GPUCvtFormat

GPUCvtFormat::GPUCvtFormat() = default;

GPUCvtFormat::~GPUCvtFormat() = default;

int GPUCvtFormat::init() { return 0; }

int GPUCvtFormat::loadContext() {
  m_Render = new GPUCvtFormatRender();
  return m_Render->init();
}

int GPUCvtFormat::process(unsigned srcTextureId, unsigned dstTextureId, int width, int height) {
  int result = 0;
  {
    // The braces end the pass before the flush, so the flush runs after the destination's pass
    // scope has closed.
    GLStagePass pass({dstTextureId}, GLStagePass::kNoClear);
    if (m_Render != nullptr) {
      m_Render->setPosVertices(glstage::kQuadPositions);
      m_Render->setTexVertices(glstage::kQuadTexCoords);
      result = m_Render->process(0, 0, srcTextureId, width, height);
    }
  }
  // Runs on every call, even when no render was loaded and result stays 0.
  GLUtils::flush();
  return result;
}

void GPUCvtFormat::unloadContext() { glstage::releaseRender(m_Render); }

int GPUCvtFormat::destroy() { return 0; }
