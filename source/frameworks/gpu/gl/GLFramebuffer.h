// One framebuffer object of the current context.
#pragma once

#include <GLES3/gl32.h>

#include "frameworks/core/SmartPointer.h"

class GLFramebuffer : public Object {
 public:
  GLFramebuffer();
  ~GLFramebuffer() override;

  void bind(unsigned target);
  // Attaches a texture as colour attachment `index`; nothing for texture id 0.
  void attachTexture(unsigned index, unsigned textureId, unsigned textureTarget);
  // Draws into the first n colour attachments (at most 4).
  void setDrawBuffers(int n);
  void unBind();
  void blit(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1,
            unsigned mask, unsigned filter);

 private:
  GLuint m_Framebuffer;
};
