/*
 * A GL texture name plus its size and upload format. The second constructor sets the target to
 * GL_TEXTURE_2D and then calls set. set records the dimensions, binds and uploads the level-0
 * image, registers it with the allocation tracer, then sets filtering and wrapping and unbinds.
 * The destructor and recycle both go through deleteTexture, which zeroes the name so a second call
 * does nothing.
 */
#include "frameworks/gpu/gl/GLTexture2D.h"

#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/gl/GLUtils.h"

GLTexture2D::GLTexture2D()
    : m_Texture(0), m_Target(0), m_Width(0), m_Height(0), m_Format(0), m_Type(0) {
  // m_Target is still 0 here. Any caller has to set it before set binds the texture.
  glGenTextures(1, &m_Texture);
  GLUtils::checkGLError("glGenTextures");
}

GLTexture2D::GLTexture2D(int width, int height, int internalFormat, unsigned format, unsigned type,
                         int filter, void* data)
    : GLTexture2D() {
  // Must come before set, which binds with m_Target.
  m_Target = GL_TEXTURE_2D;
  set(width, height, internalFormat, format, type, filter, data);
}

GLTexture2D::~GLTexture2D() { deleteTexture(); }

void GLTexture2D::set(int width, int height, int internalFormat, unsigned format, unsigned type,
                      int filter, void* data) {
  m_Width = width;
  m_Height = height;
  m_Format = format;
  m_Type = type;
  // setParametersAndUnbind later leaves the target bound to 0, not to whatever texture was bound
  // before.
  glBindTexture(m_Target, m_Texture);
  GLUtils::checkGLError("glBindTexture");
  glTexImage2D(m_Target, 0, internalFormat, width, height, 0, format, type, data);
  GLUtils::checkGLError("glTexImage2D");
  // Tracing happens only when a tracer instance exists.
  if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance()) {
    tracer->attachOGLTextureTrace(this, static_cast<int>(m_Texture), width, height, internalFormat,
                                  static_cast<int>(type));
  }
  setParametersAndUnbind(filter);
}

void GLTexture2D::setParametersAndUnbind(int filter) {
  glTexParameteri(m_Target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(m_Target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(m_Target, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  glTexParameteri(m_Target, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  GLUtils::checkGLError("glTexParameteri");
  // Unbinding here is why callers must bind the texture again before using it.
  glBindTexture(m_Target, 0);
  GLUtils::checkGLError("glBindTexture");
}

void GLTexture2D::recycle() { deleteTexture(); }

void GLTexture2D::deleteTexture() {
  if (m_Texture == 0) return;
  glDeleteTextures(1, &m_Texture);
  GLUtils::checkGLError("glDeleteTextures");
  // Zeroing the name makes the destructor a no-op after recycle.
  m_Texture = 0;
  if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance()) {
    tracer->detachOGLTextureTrace(this);
  }
}
