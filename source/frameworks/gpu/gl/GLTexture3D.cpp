/*
 * Implements a 3-D texture holder in two modes. One constructor wraps a caller's texture name
 * without taking ownership. The other generates a name and then calls set to allocate storage and
 * apply the sampling parameters. set leaves the target unbound when it returns. recycle deletes
 * only names this object generated, and the destructor calls it, so an explicit recycle followed
 * by destruction deletes at most once.
 */
#include "frameworks/gpu/gl/GLTexture3D.h"

#include "frameworks/gpu/gl/GLUtils.h"

// m_Owner is false, so recycle never deletes this name. m_Format stays 0 because the pixel format
// is not known when wrapping.
GLTexture3D::GLTexture3D(unsigned name, unsigned target, int width, int height, int depth)
    : m_Texture(name),
      m_Target(target),
      m_Width(width),
      m_Height(height),
      m_Depth(depth),
      m_Format(0),
      m_Owner(false) {}

// The size and format fields start at 0 and are filled in by the set call in the body. The target
// is fixed to GL_TEXTURE_3D.
GLTexture3D::GLTexture3D(int width, int height, int depth, int internalFormat, unsigned format,
                         unsigned type, int filter, void* data)
    : m_Texture(0),
      m_Target(GL_TEXTURE_3D),
      m_Width(0),
      m_Height(0),
      m_Depth(0),
      m_Format(0),
      m_Owner(true) {
  // This needs a current context. A failure here is only logged, and construction still goes on
  // into set.
  glGenTextures(1, &m_Texture);
  GLUtils::checkGLError("glGenTextures");
  set(width, height, depth, internalFormat, format, type, filter, data);
}

GLTexture3D::~GLTexture3D() { recycle(); }

void GLTexture3D::set(int width, int height, int depth, int internalFormat, unsigned format,
                      unsigned type, int filter, void* data) {
  m_Width = width;
  m_Height = height;
  m_Depth = depth;
  m_Format = format;
  // glTexImage3D and glTexParameteri act on whatever texture is bound to the target, so the bind
  // must come first. The bind to 0 at the end leaves the target empty; it does not restore any
  // earlier binding.
  glBindTexture(m_Target, m_Texture);
  GLUtils::checkGLError("glBindTexture");
  // Only level 0 is specified, with border 0. A null data pointer allocates the storage and leaves
  // its contents undefined.
  glTexImage3D(m_Target, 0, internalFormat, width, height, depth, 0, format, type, data);
  GLUtils::checkGLError("glTexImage3D");
  glTexParameteri(m_Target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(m_Target, GL_TEXTURE_MAG_FILTER, filter);
  // Only S and T are clamped. The R coordinate keeps the GL default wrap mode, GL_REPEAT.
  glTexParameteri(m_Target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(m_Target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLUtils::checkGLError("glTexParameteri");
  glBindTexture(m_Target, 0);
  GLUtils::checkGLError("glBindTexture");
}

void GLTexture3D::recycle() {
  // Clearing m_Owner after the delete means a second call does nothing, for example the destructor
  // running after an explicit recycle.
  if (m_Owner && m_Texture != 0) {
    glDeleteTextures(1, &m_Texture);
    GLUtils::checkGLError("glDeleteTextures");
    m_Texture = 0;
  }
  m_Owner = false;
}
