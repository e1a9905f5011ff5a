// The GL framework's state scopes: what each sets for its scope, and that the host's state comes
// back at exit, also when an exception passes.
#include "frameworks/gpu/gl/GLStateScopes.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "GLTestSupport.h"

namespace {

using gltest::GLContextTest;

GLint integer(GLenum name) {
  GLint v = -1;
  glGetIntegerv(name, &v);
  return v;
}

struct StoreValue {
  GLenum name;
  GLint host;     // what the host left set
  GLint initial;  // what a packed scope holds (alignments: the scope's own)
};

constexpr StoreValue kStore[] = {{GL_PACK_ALIGNMENT, 8, -1},     {GL_PACK_ROW_LENGTH, 53, 0},
                                 {GL_PACK_SKIP_PIXELS, 1, 0},    {GL_PACK_SKIP_ROWS, 2, 0},
                                 {GL_UNPACK_ALIGNMENT, 8, -1},   {GL_UNPACK_ROW_LENGTH, 41, 0},
                                 {GL_UNPACK_IMAGE_HEIGHT, 7, 0}, {GL_UNPACK_SKIP_PIXELS, 3, 0},
                                 {GL_UNPACK_SKIP_ROWS, 4, 0},    {GL_UNPACK_SKIP_IMAGES, 5, 0}};

using GLStateScopes = GLContextTest;

// A host's odd pixel store and bound pixel buffers neither steer a read-back under the scope nor
// get lost: the read fills exactly the packed client rows, and the host's values and buffers are
// there again after.
TEST_F(GLStateScopes, PixelStoreScopeReadsPackedAndGivesTheHostsStoreBack) {
  struct Case {
    GLint pack;
    GLint unpack;
  };
  for (const Case c : {Case{4, 4}, Case{1, 4}, Case{4, 1}}) {
    SCOPED_TRACE(testing::Message() << "pack " << c.pack << ", unpack " << c.unpack);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[0]);
    glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 4096, nullptr, GL_STREAM_DRAW);
    for (const StoreValue& s : kStore) glPixelStorei(s.name, s.host);

    // A 3 x 2 RGBA8 texture of known bytes behind a framebuffer of its own.
    std::vector<uint8_t> texels(3 * 2 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(10 + i);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 3, 2);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> read(texels.size() + 64, 0xEE);
    {
      GLPixelStoreScope scope(c.pack, c.unpack);
      for (const StoreValue& s : kStore) {
        const GLint expected = s.initial >= 0                ? s.initial
                               : s.name == GL_PACK_ALIGNMENT ? c.pack
                                                             : c.unpack;
        EXPECT_EQ(integer(s.name), expected) << std::hex << s.name;
      }
      EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), 0);
      EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glReadPixels(0, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + texels.size()), texels);
    EXPECT_EQ(read[texels.size()], 0xEE) << "the read wrote past the packed rows";
    for (const StoreValue& s : kStore) EXPECT_EQ(integer(s.name), s.host) << std::hex << s.name;
    EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(buffers[1]));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const StoreValue& s : kStore) {
      if (s.initial >= 0) glPixelStorei(s.name, 0);
    }
  }
}

TEST_F(GLStateScopes, BindingScopesPutBackTheHostsBindings) {
  GLuint textures[2] = {}, framebuffers[2] = {};
  glGenTextures(2, textures);
  glGenFramebuffers(2, framebuffers);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
  }
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
  {
    GLFramebufferScope framebuffersBack;
    GLTextureBindingScope bound(textures[1]);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
  EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[0]));
  EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffers[1]));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, framebuffers);
  glDeleteTextures(2, textures);
}

// An engine's context is current inside a GLEngineScope and released at its end; the thread's
// own context (the fixture's, or none) is current again after, whether the scope ends by a
// return or by an exception.
TEST_F(GLStateScopes, EngineScopeLeavesTheThreadAsItFoundItOnEveryExit) {
  GLEngine own(nullptr, 1, 1);
  ASSERT_EQ(own.init(), 0);
  const EGLContext host = mEngine->getContext();
  for (const bool hostCurrent : {true, false}) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(testing::Message() << "host context " << hostCurrent << ", throws " << throws);
      if (hostCurrent) {
        ASSERT_EQ(mEngine->startup(), 0);
      } else {
        ASSERT_EQ(mEngine->stop(), 0);
      }
      try {
        EglCurrentScope thread;
        GLEngineScope scope(own);
        EXPECT_EQ(eglGetCurrentContext(), own.getContext());
        if (throws) throw std::runtime_error("request failed");
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(eglGetCurrentContext(), hostCurrent ? host : EGL_NO_CONTEXT);
    }
  }
  {
    // Not used: nothing is made current or released.
    GLEngineScope unused(own, false);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  }
  own.destroy();
  ASSERT_EQ(mEngine->startup(), 0);
}

}  // namespace
