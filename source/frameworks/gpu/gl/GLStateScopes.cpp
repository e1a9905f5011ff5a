/*
 * Each scope object reads the state it will touch in its constructor, sets what the passes need,
 * and writes the saved values back in its destructor. glstate::integer is the common reader, and
 * its fallback decides what gets restored when a query fails. Both loops of the pixel-store scope
 * walk kPixelStore in the same order, so mSaved[i] always belongs to entry i. GLDrawStateScope
 * holds a GLFramebufferScope as a member, and members are destroyed after the destructor body
 * runs, so the framebuffer bindings come back last.
 */
#include "frameworks/gpu/gl/GLStateScopes.h"

#include <stddef.h>

#include "frameworks/gpu/gl/GLEngine.h"

namespace {

// One pixel-store parameter: which one it is, whether it belongs to the pack or the unpack side,
// and the value the scope sets.
struct PixelStoreState {
  GLenum name;
  bool pack;
  GLint initial;  // alignments: replaced by the scope's own
};

constexpr PixelStoreState kPixelStore[] = {
    {GL_PACK_ALIGNMENT, true, 4},       {GL_PACK_ROW_LENGTH, true, 0},
    {GL_PACK_SKIP_PIXELS, true, 0},     {GL_PACK_SKIP_ROWS, true, 0},
    {GL_UNPACK_ALIGNMENT, false, 4},    {GL_UNPACK_ROW_LENGTH, false, 0},
    {GL_UNPACK_IMAGE_HEIGHT, false, 0}, {GL_UNPACK_SKIP_PIXELS, false, 0},
    {GL_UNPACK_SKIP_ROWS, false, 0},    {GL_UNPACK_SKIP_IMAGES, false, 0}};

// mCaps[i] records the enabled state of kDrawCaps[i].
constexpr GLenum kDrawCaps[GLDrawStateScope::kCapCount] = {
    GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_RASTERIZER_DISCARD};

}  // namespace

namespace glstate {

GLint integer(GLenum name, GLint fallback) {
  GLint value = fallback;
  // A failing glGetIntegerv call has no effect under GL error rules, so value keeps the fallback.
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace glstate

// ---------------------------------------------------------------------------------------------
// EGL and the engine's context

EglCurrentScope::EglCurrentScope()
    : mDisplay(eglGetCurrentDisplay()),
      mContext(eglGetCurrentContext()),
      mDraw(eglGetCurrentSurface(EGL_DRAW)),
      mRead(eglGetCurrentSurface(EGL_READ)) {}

EglCurrentScope::~EglCurrentScope() {
  // When the thread had no context, nothing is put back.
  if (mContext == EGL_NO_CONTEXT) return;
  // When the same context and surfaces are still current, the binding is left alone.
  if (eglGetCurrentContext() == mContext && eglGetCurrentSurface(EGL_DRAW) == mDraw &&
      eglGetCurrentSurface(EGL_READ) == mRead) {
    return;
  }
  eglMakeCurrent(mDisplay, mDraw, mRead, mContext);
}

GLEngineScope::GLEngineScope(GLEngine& engine, bool use) : mEngine(use ? &engine : nullptr) {
  // When use is false, both construction and destruction do nothing.
  if (mEngine != nullptr) mEngine->startup();
}

GLEngineScope::~GLEngineScope() {
  if (mEngine != nullptr) mEngine->stop();
}

// ---------------------------------------------------------------------------------------------
// Pixel store

static_assert(sizeof(kPixelStore) / sizeof(kPixelStore[0]) == 10, "pixel store states");

GLPixelStoreScope::GLPixelStoreScope(GLint packAlignment, GLint unpackAlignment) {
  for (size_t i = 0; i < kCount; ++i) {
    const PixelStoreState& s = kPixelStore[i];
    const bool alignment = s.name == GL_PACK_ALIGNMENT || s.name == GL_UNPACK_ALIGNMENT;
    // With the arguments (4, 1), GL_PACK_ALIGNMENT gets 4, GL_UNPACK_ALIGNMENT gets 1, and each
    // row-length, image-height and skip entry gets 0.
    const GLint value = !alignment ? s.initial : (s.pack ? packAlignment : unpackAlignment);
    // The initial value doubles as the fallback, so a failed query restores that initial value at
    // exit.
    mSaved[i] = glstate::integer(s.name, s.initial);
    glPixelStorei(s.name, value);
  }
  mPackBuffer = glstate::integer(GL_PIXEL_PACK_BUFFER_BINDING);
  mUnpackBuffer = glstate::integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
  // A pixel buffer is unbound only when one was bound, and the destructor rebinds under the same
  // condition.
  if (mPackBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (mUnpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

GLPixelStoreScope::~GLPixelStoreScope() {
  for (size_t i = 0; i < kCount; ++i) glPixelStorei(kPixelStore[i].name, mSaved[i]);
  if (mPackBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(mPackBuffer));
  if (mUnpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(mUnpackBuffer));
}

// ---------------------------------------------------------------------------------------------
// Bindings

GLFramebufferScope::GLFramebufferScope()
    : mDraw(glstate::integer(GL_DRAW_FRAMEBUFFER_BINDING)),
      mRead(glstate::integer(GL_READ_FRAMEBUFFER_BINDING)) {}

GLFramebufferScope::~GLFramebufferScope() {
  // Both bindings are written back even when nothing in the scope changed them.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mRead));
}

GLTextureBindingScope::GLTextureBindingScope(GLuint texture)
    : mPrevious(glstate::integer(GL_TEXTURE_BINDING_2D)) {
  // Affects only the texture unit that is active at construction.
  glBindTexture(GL_TEXTURE_2D, texture);
}

GLTextureBindingScope::~GLTextureBindingScope() {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mPrevious));
}

// ---------------------------------------------------------------------------------------------
// Draw state of the host's context

GLDrawStateScope::GLDrawStateScope() {
  glGetIntegerv(GL_VIEWPORT, mViewport);
  mProgram = glstate::integer(GL_CURRENT_PROGRAM);
  // The fallback ensures the destructor always selects a real unit.
  mActiveTexture = glstate::integer(GL_ACTIVE_TEXTURE, GL_TEXTURE0);
  for (int u = 0; u < kUnits; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    mTexture2D[u] = glstate::integer(GL_TEXTURE_BINDING_2D);
    mTexture3D[u] = glstate::integer(GL_TEXTURE_BINDING_3D);
  }
  glActiveTexture(static_cast<GLenum>(mActiveTexture));
  mVertexArray = glstate::integer(GL_VERTEX_ARRAY_BINDING);
  mArrayBuffer = glstate::integer(GL_ARRAY_BUFFER_BINDING);
  // The vertex array is unbound before the attribute queries, so they read the default vertex
  // array, which is the one the passes' client arrays use.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Only attributes 0 and 1 are saved, because those are the quad's two attributes.
  for (GLuint a = 0; a < kAttribs; ++a) {
    Attrib& s = mAttribs[a];
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.enabled);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.size);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.type);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.normalized);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.stride);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &s.integer);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &s.divisor);
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.buffer);
    glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &s.pointer);
  }
  for (int i = 0; i < kCapCount; ++i) {
    mCaps[i] = glIsEnabled(kDrawCaps[i]);
    // Each capability is read before it is disabled, so a host capability that was on comes back
    // on.
    glDisable(kDrawCaps[i]);
  }
  glGetBooleanv(GL_COLOR_WRITEMASK, mColorMask);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

GLDrawStateScope::~GLDrawStateScope() {
  glColorMask(mColorMask[0], mColorMask[1], mColorMask[2], mColorMask[3]);
  for (int i = 0; i < kCapCount; ++i) {
    if (mCaps[i]) glEnable(kDrawCaps[i]);
  }
  // The default vertex array is bound first so the attribute restore writes into the array whose
  // state was saved.
  glBindVertexArray(0);
  for (GLuint a = 0; a < kAttribs; ++a) {
    const Attrib& s = mAttribs[a];
    // The saved buffer is bound before the pointer call so the attribute records that buffer
    // again. When the buffer is non-zero, the pointer is an offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.buffer));
    if (s.integer) {
      glVertexAttribIPointer(a, s.size, static_cast<GLenum>(s.type), s.stride, s.pointer);
    } else {
      glVertexAttribPointer(a, s.size, static_cast<GLenum>(s.type),
                            s.normalized ? GL_TRUE : GL_FALSE, s.stride, s.pointer);
    }
    glVertexAttribDivisor(a, static_cast<GLuint>(s.divisor));
    if (s.enabled) {
      glEnableVertexAttribArray(a);
    } else {
      glDisableVertexAttribArray(a);
    }
  }
  // The host's own vertex array and array buffer are rebound only after the default array's
  // attributes are done.
  glBindVertexArray(static_cast<GLuint>(mVertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(mArrayBuffer));
  for (int u = 0; u < kUnits; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTexture2D[u]));
    glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(mTexture3D[u]));
  }
  // The active unit is reset after the loop, which changed it unit by unit.
  glActiveTexture(static_cast<GLenum>(mActiveTexture));
  glUseProgram(static_cast<GLuint>(mProgram));
  glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
  // The framebuffer bindings go last, when mFramebuffers goes.
}
