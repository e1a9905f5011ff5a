// A 3-D texture of the current context (the 3D LUTs), made here or wrapping an existing name.
#pragma once

#include <GLES3/gl32.h>

#include "frameworks/core/SmartPointer.h"

class GLTexture3D : public Object {
 public:
  // Wraps an existing texture; it is never deleted here.
  GLTexture3D(unsigned name, unsigned target, int width, int height, int depth);
  // A new GL_TEXTURE_3D texture with the given storage and content (data may be null).
  GLTexture3D(int width, int height, int depth, int internalFormat, unsigned format, unsigned type,
              int filter, void* data);
  ~GLTexture3D() override;

  // (Re)specifies the texture: glTexImage3D, min and mag filter, clamp-to-edge wrapping.
  void set(int width, int height, int depth, int internalFormat, unsigned format, unsigned type,
           int filter, void* data);
  // Deletes a texture made here.
  void recycle();

  GLuint getTextureId() const { return m_Texture; }
  GLenum getTextureTarget() const { return m_Target; }
  int getWidth() const { return m_Width; }
  int getHeight() const { return m_Height; }
  int getDepth() const { return m_Depth; }

 private:
  GLuint m_Texture;
  GLenum m_Target;
  int m_Width;
  int m_Height;
  int m_Depth;
  GLenum m_Format;
  bool m_Owner;
};
