// The shape every GL stage of the modules follows: one full-screen pass of one shader program
// into one or two output textures.
//
// How a stage uses it:
//  - The stage's render `<Stage>Render` derives from GLStageRender. Its init() calls
//    initProgram(fragmentSource, {sampler names...}) (the shared vertex shader below is the
//    default) and returns its result: 0, or -1 when the program failed to compile or link.
//    Its process() calls beginPass(x, y, width, height) (-1 without a linked program: nothing is
//    drawn), bindSampler(i, unit, id, target) for each sampler (i in the order the names were
//    given to initProgram), sets its scalar uniforms through program()->set(...), and returns
//    endPass(). unloadContext() of the stage hands the render to glstage::releaseRender, which
//    calls its destroy() and drops it.
//  - The stage's process() opens a GLStagePass over its outputs (framebuffer, attachments, draw
//    buffers, clear), and when a render exists hands it kQuadPositions / kQuadTexCoords, its
//    textures and parameters, and returns the render's process() result (0 without a render).
//    The framebuffer goes when the pass object goes out of scope.
//  - loadContext() of the stage creates the render with new, holds it in a smart_pointer and
//    returns the render's init().
#pragma once

#include <GLES3/gl32.h>

#include <stdint.h>

#include <initializer_list>

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLShaderProgram.h"
#include "frameworks/gpu/gl/GLTexture3D.h"

namespace glstage {

// The vertex shader shared by the stages: a_position (location 0) passes through, a_texcoord
// (location 1) goes on as v_texcoord.
extern const char kVertexShader[];

// The quad, drawn as a four-vertex triangle strip: positions (-1, -1), (1, -1), (-1, 1), (1, 1)
// and texture coordinates (0, 0), (1, 0), (0, 1), (1, 1).
extern const float kQuadPositions[8];
extern const float kQuadTexCoords[8];

// The id a caller passes for a texture it does not have (-1 as unsigned).
constexpr unsigned kNoTextureId = 0xFFFFFFFFu;

// The clear mask of a pass: colour, depth and stencil bits.
constexpr GLbitfield kClearMask = 0x4500;

// An n^3 cube given as three planes of floats (red, green, blue; red fastest within a plane) as a
// linear-filtered GL_RGB16F 3D texture: the nodes go interleaved into texels (3 * n^3 halves,
// rounded to nearest), which are uploaded from packed client memory with an unpack alignment of
// 1 (rows of 6-byte texels are packed; the default of 4 would skew odd sizes) under a
// GLPixelStoreScope, so that neither a row length nor a pixel buffer the caller left set steers
// the upload, and the caller's pixel store comes back after.
GLTexture3D* halfCubeTexture(const float* planes, int n, uint16_t* texels);

// Recycles the texture a stage holds, if any, and drops it.
template <typename T>
void recycleTexture(smart_pointer<T>& holder) {
  if (holder == nullptr) return;
  holder->recycle();
  holder.clear();
}

// Destroys the render a stage holds (its program goes in the current context), if any, and
// drops it.
template <typename T>
void releaseRender(smart_pointer<T>& holder) {
  if (holder == nullptr) return;
  holder->destroy();
  holder.clear();
}

}  // namespace glstage

// One pass into up to four output textures. Construction makes (or takes) a framebuffer, binds
// it to GL_FRAMEBUFFER, attaches each output id in attachment order (id 0 is skipped by the
// framebuffer), sets as many draw buffers as there are outputs and, unless told otherwise,
// clears with glstage::kClearMask without an error check. Destruction drops the framebuffer,
// which deletes it with its last reference.
class GLStagePass {
 public:
  enum Clear { kNoClear, kClear };

  // A pass on a framebuffer of its own.
  GLStagePass(std::initializer_list<unsigned> outputIds, Clear clear = kClear,
              unsigned outputTarget = GL_TEXTURE_2D);
  // A pass on a framebuffer made now and kept in holder, which is emptied when the pass ends.
  GLStagePass(smart_pointer<GLFramebuffer>& holder, std::initializer_list<unsigned> outputIds,
              Clear clear = kClear, unsigned outputTarget = GL_TEXTURE_2D);
  ~GLStagePass();

  GLStagePass(const GLStagePass&) = delete;
  GLStagePass& operator=(const GLStagePass&) = delete;

 private:
  void open(std::initializer_list<unsigned> outputIds, Clear clear, unsigned outputTarget);

  smart_pointer<GLFramebuffer> m_Local;
  smart_pointer<GLFramebuffer>* m_Holder;
};

// Base of the render objects: the program, the attribute and sampler locations and the two
// vertex-array pointers. The render adds its texture holders and scalar parameters.
class GLStageRender : public Object {
 public:
  static constexpr int kMaxSamplers = 8;

  ~GLStageRender() override;

  // Store the vertex arrays of the next pass; 0.
  int setPosVertices(const float* vertices);
  int setTexVertices(const float* vertices);

  // Releases the program (in the context that made it), first taking it out of use when the
  // last pass left it current, so that it goes at once.
  void destroy();

  // Whether init linked a program.
  bool ready() const;
  GLShaderProgram* program() const { return m_Program.get(); }

 protected:
  GLStageRender();

  // Compiles and links vertexSource with fragmentSource, looks up "a_position", "a_texcoord" and
  // each sampler uniform by name (at most kMaxSamplers). 0, or -1 when the program failed to
  // compile or link (the framework has logged why).
  int initProgram(const char* fragmentSource, std::initializer_list<const char*> samplerNames,
                  const char* vertexSource = glstage::kVertexShader);

  // Uses the program, sets the viewport and enables the position and texture-coordinate
  // arrays. -1 when there is no linked program (nothing is drawn).
  int beginPass(int x, int y, int width, int height);
  // Binds textureId to texture unit `unit` and points the sampler at samplerIndex (the position
  // of its name in initProgram) to it.
  void bindSampler(int samplerIndex, int unit, unsigned textureId, unsigned textureTarget);
  // Draws the quad as a triangle strip; 0.
  int endPass();

  smart_pointer<GLShaderProgram> m_Program;
  int m_PositionLocation;
  int m_TexcoordLocation;
  int m_SamplerLocations[kMaxSamplers];
  int m_SamplerCount;
  const float* m_PosVertices;
  const float* m_TexVertices;
};
