// A 2-D texture of the current context, recorded with the allocation tracer while it exists.
#pragma once

#include <GLES3/gl32.h>

#include "frameworks/core/SmartPointer.h"

class GLTexture2D : public Object {
 public:
  // Generates the name only; the other members are set by a subclass.
  GLTexture2D();
  // A GL_TEXTURE_2D texture with the given storage and content (data may be null).
  GLTexture2D(int width, int height, int internalFormat, unsigned format, unsigned type, int filter,
              void* data);
  ~GLTexture2D() override;

  // (Re)specifies the texture: glTexImage2D, min and mag filter, mirrored-repeat wrapping.
  virtual void set(int width, int height, int internalFormat, unsigned format, unsigned type,
                   int filter, void* data);
  // Deletes the texture before the object goes.
  virtual void recycle();

  GLuint getTextureId() const { return m_Texture; }
  GLenum getTextureTarget() const { return m_Target; }
  int getWidth() const { return m_Width; }
  int getHeight() const { return m_Height; }
  GLenum getFormat() const { return m_Format; }
  GLenum getType() const { return m_Type; }

 protected:
  // Deletes the texture and its trace record when a name is held.
  void deleteTexture();
  // Min and mag filter, mirrored-repeat wrapping, then unbinds the (bound) texture.
  void setParametersAndUnbind(int filter);

  GLuint m_Texture;
  GLenum m_Target;
  int m_Width;
  int m_Height;
  GLenum m_Format;  // the format given to the upload, not the internal format
  GLenum m_Type;
};
