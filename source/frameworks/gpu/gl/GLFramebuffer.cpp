/*
 * Owns one framebuffer object name, created in the constructor and deleted in the destructor on
 * whichever context is current at those times. bind() and attachTexture() make it the target of
 * rendering, setDrawBuffers() chooses how many colour attachments receive output, and blit()
 * copies between the bound read and draw framebuffers. Most calls report GL errors through
 * GLUtils.
 */
#include "frameworks/gpu/gl/GLFramebuffer.h"

#include <algorithm>

#include "algocore/utils/Log.h"
#include "frameworks/gpu/gl/GLUtils.h"

GLFramebuffer::GLFramebuffer() : m_Framebuffer(0) {
  glGenFramebuffers(1, &m_Framebuffer);
  GLUtils::checkGLError("glGenFramebuffers");
}

GLFramebuffer::~GLFramebuffer() {
  if (m_Framebuffer != 0) {
    glDeleteFramebuffers(1, &m_Framebuffer);
    GLUtils::checkGLError("glDeleteFramebuffers");
  }
}

void GLFramebuffer::bind(unsigned target) {
  // A name of 0 means generation failed, and binding 0 would select the default framebuffer
  // instead.
  if (m_Framebuffer == 0) return;
  glBindFramebuffer(target, m_Framebuffer);
  GLUtils::checkGLError("glBindFramebuffer");
}

void GLFramebuffer::attachTexture(unsigned index, unsigned textureId, unsigned textureTarget) {
  if (textureId == 0 || m_Framebuffer == 0) return;
  // Attaches to the framebuffer bound at GL_FRAMEBUFFER, so bind() must come first; mip level 0.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, textureTarget, textureId, 0);
  GLUtils::checkFramebufferStatus();
  if (GLUtils::checkGLError("glFramebufferTexture2D") != 0) {
    ZV_LOGE(
        "glFramebufferTexture2D error attachment: %d, textureTarget: %d, "
        "textureId: %d",
        static_cast<int>(index), static_cast<int>(textureTarget), static_cast<int>(textureId));
  }
}

void GLFramebuffer::setDrawBuffers(int n) {
  static const GLenum kBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                    GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
  // The list holds four attachments; more would read past it.
  glDrawBuffers(std::min(n, 4), kBuffers);
}

void GLFramebuffer::unBind() {
  // Binding 0 to GL_FRAMEBUFFER restores the default framebuffer for both reading and drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLUtils::checkGLError("glBindFramebuffer");
}

void GLFramebuffer::blit(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0,
                         int dstX1, int dstY1, unsigned mask, unsigned filter) {
  glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
  GLUtils::checkGLError("glBlitFramebuffer");
}
