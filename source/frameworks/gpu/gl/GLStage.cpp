/*
 * Shared machinery for the stages: a helper that turns three float planes into a half-float 3D
 * texture, a scoped pass that builds a framebuffer over output textures and optionally clears it,
 * and a render base that owns one program and draws the quad. A render is used in a fixed order:
 * initProgram once, then for each pass setPosVertices and setTexVertices, beginPass, bindSampler
 * for each sampler, uniform setters, and endPass. destroy runs when the context is unloaded. A
 * GLStagePass keeps its framebuffer either in its own m_Local or in a holder the caller supplies,
 * and that holder must outlive the pass.
 */
#include "frameworks/gpu/gl/GLStage.h"

#include <stddef.h>

#include "algocore/utils/Numeric.h"
#include "frameworks/gpu/gl/GLStateScopes.h"
#include "frameworks/gpu/gl/GLUtils.h"

namespace glstage {

// The positions are already in clip space, so the vertex shader passes them through without any
// transform.
const char kVertexShader[] = R"(#version 320 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texcoord;
void main() {
  gl_Position = a_position;
  v_texcoord = a_texcoord;
}
)";

// Each pair is one vertex, given in triangle-strip order, so the strip's two triangles cover the
// whole viewport.
const float kQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// These match kQuadPositions vertex for vertex, so texture (0, 0) lands on the bottom-left corner
// of the viewport.
const float kQuadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// texels must hold 3 * n^3 halves. Example with n = 2: nodes is 8, and the green value of node 3
// is read from planes[8 + 3] and written to texels[3 * 3 + 1], which is texels[10].
GLTexture3D* halfCubeTexture(const float* planes, int n, uint16_t* texels) {
  const size_t nodes = static_cast<size_t>(n) * n * n;
  for (size_t i = 0; i < nodes; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      texels[3 * i + c] = numeric::floatToHalfBits(planes[c * nodes + i]);
    }
  }
  GLPixelStoreScope packedTexels(4, 1);
  // The scope above stays alive through this constructor and is undone when the function returns.
  // The caller owns the returned texture.
  return new GLTexture3D(n, n, n, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, GL_LINEAR, texels);
}

}  // namespace glstage

// ---------------------------------------------------------------------------------------------
// GLStagePass

GLStagePass::GLStagePass(std::initializer_list<unsigned> outputIds, Clear clear,
                         unsigned outputTarget)
    : m_Holder(&m_Local) {
  open(outputIds, clear, outputTarget);
}

// Only the address of holder is kept, so holder must live at least as long as the pass.
GLStagePass::GLStagePass(smart_pointer<GLFramebuffer>& holder,
                         std::initializer_list<unsigned> outputIds, Clear clear,
                         unsigned outputTarget)
    : m_Holder(&holder) {
  open(outputIds, clear, outputTarget);
}

void GLStagePass::open(std::initializer_list<unsigned> outputIds, Clear clear,
                       unsigned outputTarget) {
  *m_Holder = new GLFramebuffer();
  GLFramebuffer* framebuffer = m_Holder->get();
  framebuffer->bind(GL_FRAMEBUFFER);
  unsigned index = 0;
  // index counts every id, including those the framebuffer skips. Outputs {a, 0, b} therefore put
  // b on attachment 2.
  for (unsigned id : outputIds) framebuffer->attachTexture(index++, id, outputTarget);
  framebuffer->setDrawBuffers(static_cast<int>(outputIds.size()));
  // The clear comes after the bind, so it hits this pass's attachments and not the host's
  // framebuffer.
  if (clear == kClear) glClear(glstage::kClearMask);
}

// With an external holder, this empties the caller's smart pointer too.
GLStagePass::~GLStagePass() { m_Holder->clear(); }

// ---------------------------------------------------------------------------------------------
// GLStageRender

GLStageRender::GLStageRender()
    : m_PositionLocation(-1),
      m_TexcoordLocation(-1),
      m_SamplerLocations{},
      m_SamplerCount(0),
      m_PosVertices(nullptr),
      m_TexVertices(nullptr) {
  // -1 means no location. GL ignores -1 when it is given to uniform setters.
  for (int& location : m_SamplerLocations) location = -1;
}

GLStageRender::~GLStageRender() = default;

int GLStageRender::setPosVertices(const float* vertices) {
  // Only the pointer is stored. With client-side arrays the data is read at draw time, so it must
  // stay valid until endPass.
  m_PosVertices = vertices;
  return 0;
}

int GLStageRender::setTexVertices(const float* vertices) {
  m_TexVertices = vertices;
  return 0;
}

void GLStageRender::destroy() {
  // Calling this before initProgram does nothing.
  if (m_Program == nullptr) return;
  // GL keeps a deleted program alive while it is in use: the last pass left it current.
  const GLint current = glstate::integer(GL_CURRENT_PROGRAM);
  if (current != 0 && static_cast<GLuint>(current) == m_Program->getProgram()) glUseProgram(0);
  m_Program->release();
}

bool GLStageRender::ready() const { return m_Program != nullptr && m_Program->getProgram() != 0; }

int GLStageRender::initProgram(const char* fragmentSource,
                               std::initializer_list<const char*> samplerNames,
                               const char* vertexSource) {
  // Replaces any program made by an earlier call.
  m_Program = new GLShaderProgram();
  m_Program->init(vertexSource, fragmentSource);
  // Reset before the ready check, so a failed init leaves no sampler slots.
  m_SamplerCount = 0;
  // A program that failed to compile or link has nothing to look up.
  if (!ready()) return -1;
  m_PositionLocation = m_Program->getAttribLocation("a_position");
  m_TexcoordLocation = m_Program->getAttribLocation("a_texcoord");
  for (const char* name : samplerNames) {
    // Names past kMaxSamplers are dropped silently.
    if (m_SamplerCount == kMaxSamplers) break;
    // A name the linked program lacks, or one it optimised away, yields -1.
    m_SamplerLocations[m_SamplerCount++] = m_Program->getUniformLocation(name);
  }
  return 0;
}

int GLStageRender::beginPass(int x, int y, int width, int height) {
  if (!ready()) return -1;
  m_Program->beginDraw();
  m_Program->setViewport(x, y, width, height);
  // Two floats per vertex with stride 0 (tightly packed) matches the 8-float quad arrays.
  m_Program->enableVertexAttribArray(m_PositionLocation, 2, GL_FLOAT, GL_FALSE, 0, m_PosVertices);
  m_Program->enableVertexAttribArray(m_TexcoordLocation, 2, GL_FLOAT, GL_FALSE, 0, m_TexVertices);
  return 0;
}

void GLStageRender::bindSampler(int samplerIndex, int unit, unsigned textureId,
                                unsigned textureTarget) {
  // An index outside the names given to initProgram yields location -1.
  const int location =
      samplerIndex >= 0 && samplerIndex < m_SamplerCount ? m_SamplerLocations[samplerIndex] : -1;
  // There is no ready check here, so call this only after beginPass returned 0.
  m_Program->setTarget(location, unit, textureId, textureTarget);
}

int GLStageRender::endPass() {
  // Four vertices from index 0 make the strip's two triangles.
  m_Program->endDraw(GL_TRIANGLE_STRIP, 0, 4);
  return 0;
}
