// Textures and read-backs for the GL stage tests: float textures of the test's own (not the
// framework's, so a fault there cannot hide one in a stage) and RGBA32F read-backs.
#pragma once

#include <GLES3/gl32.h>

#include <vector>

namespace odtgputest {

// A texture made and deleted here: GL_RGBA32F by default (R32F for curves and matrices),
// GL_NEAREST, clamp to edge.
class FloatTexture {
 public:
  FloatTexture(int width, int height, const float* data = nullptr,
               GLenum internalFormat = GL_RGBA32F, GLenum filter = GL_NEAREST) {
    const GLenum format = internalFormat == GL_R32F ? GL_RED : GL_RGBA;
    glGenTextures(1, &mId);
    glBindTexture(GL_TEXTURE_2D, mId);
    // Float rows are 4-byte aligned already: the context's unpack state stays as the stages
    // find it by default.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_FLOAT, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~FloatTexture() { glDeleteTextures(1, &mId); }
  FloatTexture(const FloatTexture&) = delete;
  FloatTexture& operator=(const FloatTexture&) = delete;
  GLuint id() const { return mId; }

 private:
  GLuint mId = 0;
};

// The RGBA float texels of a colour-renderable 2-D texture, row by row from the bottom row.
inline std::vector<float> readTexture(GLuint texture, int width, int height) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  std::vector<float> out(static_cast<size_t>(width) * height * 4, -1.0f);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fb);
  return out;
}

}  // namespace odtgputest
