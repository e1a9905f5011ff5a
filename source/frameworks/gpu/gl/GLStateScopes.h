// Scope objects for GL and EGL state that the library changes on a thread or context it shares
// with the host: each saves what it is about to change when it is made and puts it back when it
// goes, on every return and when an exception passes. A path, a stage or a dumper that touches
// such state holds one of these instead of a hand-written save and restore.
//
// All of them act on the calling thread's current context (EglCurrentScope and GLEngineScope on
// the thread's current EGL binding) and must go on the thread that made them, in reverse order
// of making (as locals do). None of them is exported.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl32.h>

#include "algocore/utils/Visibility.h"

class GLEngine;

namespace glstate {

// One integer of the current context's state (glGetIntegerv); fallback when the context has
// none (no current context, or a name it does not know).
QV_HIDDEN GLint integer(GLenum name, GLint fallback = 0);

}  // namespace glstate

// The calling thread's current EGL display, context and surfaces, made current again at scope
// exit when another context or other surfaces replaced them. A thread that had no context keeps
// whatever is current at exit.
class QV_HIDDEN EglCurrentScope {
 public:
  EglCurrentScope();
  ~EglCurrentScope();
  EglCurrentScope(const EglCurrentScope&) = delete;
  EglCurrentScope& operator=(const EglCurrentScope&) = delete;

 private:
  EGLDisplay mDisplay;
  EGLContext mContext;
  EGLSurface mDraw;
  EGLSurface mRead;
};

// An engine's own context current on this thread for the scope: startup() when made (only when
// `use`), stop() at exit. Hold it inside an EglCurrentScope when the thread may have had a
// context of the host's: stop() leaves the thread without any.
class QV_HIDDEN GLEngineScope {
 public:
  explicit GLEngineScope(GLEngine& engine, bool use = true);
  ~GLEngineScope();
  GLEngineScope(const GLEngineScope&) = delete;
  GLEngineScope& operator=(const GLEngineScope&) = delete;

 private:
  GLEngine* mEngine;  // null when not used
};

// Uploads and read-backs of packed client memory: while this lives, the pixel store of the
// current context holds its initial values (no row length, image height, skips or pixel buffer
// bindings) with the given pack and unpack alignments, whatever the host left set there (an
// alignment of 8 or a row length would make a read-back write past a packed buffer, a bound
// pixel buffer would take the data instead of client memory). The previous values come back at
// scope exit.
class QV_HIDDEN GLPixelStoreScope {
 public:
  explicit GLPixelStoreScope(GLint packAlignment = 4, GLint unpackAlignment = 4);
  ~GLPixelStoreScope();
  GLPixelStoreScope(const GLPixelStoreScope&) = delete;
  GLPixelStoreScope& operator=(const GLPixelStoreScope&) = delete;

 private:
  static constexpr int kCount = 10;
  GLint mSaved[kCount];
  GLint mPackBuffer = 0;
  GLint mUnpackBuffer = 0;
};

// The draw and read framebuffer bindings, put back at scope exit; nothing is changed at entry.
class QV_HIDDEN GLFramebufferScope {
 public:
  GLFramebufferScope();
  ~GLFramebufferScope();
  GLFramebufferScope(const GLFramebufferScope&) = delete;
  GLFramebufferScope& operator=(const GLFramebufferScope&) = delete;

 private:
  GLint mDraw;
  GLint mRead;
};

// A 2D texture bound to the active unit for the scope; the unit's previous 2D binding comes
// back at exit.
class QV_HIDDEN GLTextureBindingScope {
 public:
  explicit GLTextureBindingScope(GLuint texture);
  ~GLTextureBindingScope();
  GLTextureBindingScope(const GLTextureBindingScope&) = delete;
  GLTextureBindingScope& operator=(const GLTextureBindingScope&) = delete;

 private:
  GLint mPrevious;
};

// Passes drawn in the host's context: while this lives, the state they depend on is what they
// expect (no vertex array object or array buffer, so that their client-side quad arrays are
// read; no blending, scissor, culling, depth or stencil test or rasterizer discard; every colour
// channel written), and at scope exit the host gets back the framebuffers, viewport, program,
// texture unit and bindings (2D and 3D, units 0 to 7), vertex arrays (attributes 0 and 1),
// capabilities and colour mask it had before.
class QV_HIDDEN GLDrawStateScope {
 public:
  GLDrawStateScope();
  ~GLDrawStateScope();
  GLDrawStateScope(const GLDrawStateScope&) = delete;
  GLDrawStateScope& operator=(const GLDrawStateScope&) = delete;

  // Texture units the stages bind samplers to, the vertex attributes of their quad, and the
  // capabilities switched off for the passes.
  static constexpr int kUnits = 8;
  static constexpr GLuint kAttribs = 2;
  static constexpr int kCapCount = 6;

 private:
  struct Attrib {
    GLint enabled = 0;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = 0;
    GLint stride = 0;
    GLint integer = 0;
    GLint divisor = 0;
    GLint buffer = 0;
    void* pointer = nullptr;
  };
  GLFramebufferScope mFramebuffers;
  GLint mViewport[4] = {0, 0, 0, 0};
  GLint mProgram = 0;
  GLint mActiveTexture = GL_TEXTURE0;
  GLint mTexture2D[kUnits] = {};
  GLint mTexture3D[kUnits] = {};
  GLint mVertexArray = 0;
  GLint mArrayBuffer = 0;
  Attrib mAttribs[kAttribs];
  GLboolean mCaps[kCapCount] = {};
  GLboolean mColorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};
