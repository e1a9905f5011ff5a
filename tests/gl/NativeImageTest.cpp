// Native-buffer EGL images of the graphic-buffer stand-in, through GLTexture2DOES: the image
// lifecycle, and a texture that mirrors the buffer's memory both ways.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <android/hardware_buffer.h>
#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLShaderProgram.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "platform/graphic_buffer.h"
#include "support/TestSupport.h"

namespace {

using gltest::GLContextTest;
using platform::NativeImageEvent;

using gltest::kVertexShader;

// Writes pattern(x, y, byte) into every pixel byte of a buffer and 0xEE into the row padding.
template <typename F>
void fill(ShareBuffer* b, int bytesPerPixel, F pattern) {
  void* address = nullptr;
  // The lock must succeed before any byte is written; because fill returns void, ASSERT_EQ can
  // stop it early, and the caller's test goes on with the buffer left as it was.
  ASSERT_EQ(ShareBuffer_Lock(b, 0x30, &address), 0);
  auto* rows = static_cast<uint8_t*>(address);
  uint32_t w = ShareBuffer_GetWidth(b);
  // Stride counts pixels, so a row spans stride x bytesPerPixel bytes: with stride 64 and 4 bytes
  // per pixel, rows start 256 bytes apart, and a 5-pixel-wide image fills bytes 0 to 19 while 20
  // to 255 stay 0xEE.
  size_t rowBytes = size_t{ShareBuffer_GetStride(b)} * bytesPerPixel;
  for (uint32_t y = 0; y < ShareBuffer_GetHeight(b); ++y) {
    uint8_t* row = rows + y * rowBytes;
    std::memset(row, 0xEE, rowBytes);
    // The pattern gets the pixel column i / bytesPerPixel, the row, and the byte's index within
    // the whole row, not within its pixel: with 4 bytes per pixel, i = 6 gives x = 1.
    for (uint32_t i = 0; i < w * bytesPerPixel; ++i) row[i] = pattern(i / bytesPerPixel, y, i);
  }
  ASSERT_EQ(ShareBuffer_Unlock(b), 0);
}

// Copies the whole mapped buffer, row padding included, so callers index it with their own stride
// x bytesPerPixel; EXPECT_EQ is used because ASSERT_EQ cannot return from a function that yields a
// value.
std::vector<uint8_t> contents(ShareBuffer* b, int bytesPerPixel) {
  void* address = nullptr;
  EXPECT_EQ(ShareBuffer_Lock(b, 3, &address), 0);
  size_t n = size_t{ShareBuffer_GetStride(b)} * bytesPerPixel * ShareBuffer_GetHeight(b);
  std::vector<uint8_t> out(static_cast<uint8_t*>(address), static_cast<uint8_t*>(address) + n);
  ShareBuffer_Unlock(b);
  return out;
}

// Draws `fragment` over the whole target texture with the source bound to unit 0.
void draw(GLShaderProgram& program, GLuint source, GLenum sourceTarget, GLuint target,
          GLenum targetTarget, int w, int h) {
  // The framebuffer lives only for this one pass and is unbound before return, so each draw starts
  // from the host's framebuffer binding.
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  fb.attachTexture(0, target, targetTarget);
  program.beginDraw();
  program.setViewport(0, 0, w, h);
  // The sampler named uTex reads from unit 0, with the source bound there under its own target
  // (external or 2-D).
  program.setTarget(program.getUniformLocation("uTex"), 0, source, sourceTarget);
  program.enableVertexAttribArray(program.getAttribLocation("aPos"), 2, GL_FLOAT, GL_FALSE, 0,
                                  gltest::quad());
  program.endDraw(GL_TRIANGLE_STRIP, 0, 4);
  fb.unBind();
}

std::vector<std::string> lines() { return gltest::errorLines(); }

// Counts the live graphic buffers at SetUp and clears the image event log, so TearDown can check
// that each test destroyed what it made and that every image is gone.
class NativeImageTest : public GLContextTest {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    mBuffers = platform::graphicBufferLiveCount();
    platform::nativeImageEventsClear();
  }
  void TearDown() override {
    EXPECT_EQ(platform::nativeImageCount(), 0);
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
    GLContextTest::TearDown();
  }

 private:
  int mBuffers = 0;
};

TEST_F(NativeImageTest, SetReplacesTheImageAndRecycleRemovesEverything) {
  ShareBuffer* a = ShareBuffer_Create(4, 4, 1, 0x33);
  ShareBuffer* b = ShareBuffer_Create(4, 4, 1, 0x33);
  void* ca = ShareBuffer_GetNativeBuffer(a);
  void* cb = ShareBuffer_GetNativeBuffer(b);

  // Building from a native buffer creates one EGL image and a texture name; the format reported is
  // GL_RGBA8.
  auto* tex = new GLTexture2DOES(ca, GL_TEXTURE_2D, 4, 4, GL_NEAREST);
  EXPECT_NE(tex->getTextureId(), 0u);
  EXPECT_EQ(tex->getFormat(), static_cast<GLenum>(GL_RGBA8));
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(platform::nativeImageCount(), 1);

  // The event list below shows that set releases the current image before creating the next one,
  // even for the same buffer, so the count never rises above one.
  tex->set(cb, GL_TEXTURE_2D, 4, 4, GL_NEAREST);
  tex->set(cb, GL_TEXTURE_2D, 4, 4, GL_NEAREST);  // the same buffer again: still one image
  EXPECT_EQ(platform::nativeImageCount(), 1);
  // A null buffer releases the image and creates none.
  tex->set(nullptr, GL_TEXTURE_2D, 4, 4, GL_NEAREST);
  EXPECT_EQ(platform::nativeImageCount(), 0);
  std::vector<NativeImageEvent> events = platform::nativeImageEvents();
  const std::pair<bool, void*> expected[] = {{true, ca},  {false, ca}, {true, cb},
                                             {false, cb}, {true, cb},  {false, cb}};
  // Six events, in order: ca made by the constructor, then ca released and cb made, cb released
  // and made again, and cb released by the null set.
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(events[i].created, expected[i].first) << i;
    EXPECT_EQ(events[i].clientBuffer, expected[i].second) << i;
  }

  tex->set(ca, GL_TEXTURE_2D, 4, 4, GL_NEAREST);
  GLuint name = tex->getTextureId();
  // recycle deletes both the GL texture name and the image, and leaves the id at 0; deleting the
  // object afterwards must log nothing.
  tex->recycle();
  EXPECT_EQ(tex->getTextureId(), 0u);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(platform::nativeImageCount(), 0);
  delete tex;
  EXPECT_TRUE(lines().empty());
  ShareBuffer_Destroy(a);
  ShareBuffer_Destroy(b);
}

TEST_F(NativeImageTest, ABufferEglCannotTakeLogsBothErrors) {
  // The address of an int is no native buffer, so image creation fails, and binding that failed
  // image to the texture fails in turn: both errors are logged, in this order.
  int notABuffer = 0;
  GLTexture2DOES tex(&notABuffer, GL_TEXTURE_2D, 4, 4, GL_NEAREST);
  std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "          eglCreateImageKHR eglError: EGL_BAD_PARAMETER (0x300c)");
  EXPECT_EQ(l[1].rfind("          glEGLImageTargetTexture2DOES glError: ", 0), 0u) << l[1];
  EXPECT_EQ(platform::nativeImageCount(), 0);
}

TEST_F(NativeImageTest, ExternalTextureIsSampledAndRenderedIntoBothWays) {
  const int w = 5;
  const int h = 3;
  ShareBuffer* input = ShareBuffer_Create(w, h, 1, 0x33);
  AHardwareBuffer_Desc desc{w, h, 1, AHARDWAREBUFFER_FORMAT_R8G8B8A8_UNORM, 0x33, 0, 0, 0};
  AHardwareBuffer* output = nullptr;
  ASSERT_EQ(AHardwareBuffer_allocate(&desc, &output), 0);
  // A stride of 64 pixels against a width of 5 leaves padding after each row, so any read that
  // ignores the stride would show up as wrong pixels.
  ASSERT_EQ(ShareBuffer_GetStride(input), 64u);  // wider than the image
  auto pattern = [](uint32_t x, uint32_t y, uint32_t i) {
    return static_cast<uint8_t>(10 * x + 50 * y + (i % 4));
  };
  fill(input, 4, pattern);

  // The input through an external texture, the output as a plain 2-D texture.
  GLTexture2DOES src(ShareBuffer_GetNativeBuffer(input), GL_TEXTURE_EXTERNAL_OES, w, h, GL_NEAREST);
  // Mirrored-repeat wrapping is not allowed on external textures: the check reports it.
  EXPECT_EQ(lines(), std::vector<std::string>{"          glTexParameteri glError: 1280 "});
  // The output comes from a hardware buffer rather than a ShareBuffer, so the path through
  // eglGetNativeClientBufferANDROID is covered too.
  GLTexture2DOES dst(eglGetNativeClientBufferANDROID(output), GL_TEXTURE_2D, w, h, GL_NEAREST);

  // Swaps red and blue and inverts alpha; for pixel (1, 1), v = 10 + 50 = 60, so the source bytes
  // 60, 61, 62, 63 come out as 62, 61, 60, 192.
  const char fragment[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
uniform samplerExternalOES uTex;
in vec2 vUv;
out vec4 o;
void main() {
  vec4 t = texture(uTex, vUv);
  o = vec4(t.b, t.g, t.r, 1.0 - t.a);
})";
  GLShaderProgram program;
  // init returns nonzero on success.
  ASSERT_NE(program.init(kVertexShader, fragment), 0);
  draw(program, src.getTextureId(), GL_TEXTURE_EXTERNAL_OES, dst.getTextureId(), GL_TEXTURE_2D, w,
       h);
  // The draw is flushed so its result can reach the output before the CPU lock in check.
  GLUtils::flush();

  // base is 0 after the first draw and 1 after the refill; v stays at most 141, so v + 3 never
  // wraps past 255.
  auto check = [&](uint8_t base) {
    AHardwareBuffer_Planes planes{};
    ASSERT_EQ(AHardwareBuffer_lockPlanes(output, AHARDWAREBUFFER_USAGE_CPU_READ_OFTEN, -1, nullptr,
                                         &planes),
              0);
    auto* px = static_cast<uint8_t*>(planes.planes[0].data);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The plane's rowStride is in bytes, so it is used as it is, with no bytes-per-pixel
        // factor.
        const uint8_t* o = px + y * planes.planes[0].rowStride + x * 4;
        uint8_t v = static_cast<uint8_t>(base + 10 * x + 50 * y);
        EXPECT_EQ(o[0], v + 2) << x << "," << y;
        EXPECT_EQ(o[1], v + 1) << x << "," << y;
        EXPECT_EQ(o[2], v) << x << "," << y;
        EXPECT_EQ(o[3], 255 - (v + 3)) << x << "," << y;
      }
      // The row padding is not the image's.
      EXPECT_EQ(px[y * planes.planes[0].rowStride + w * 4], 0) << y;
    }
    AHardwareBuffer_unlock(output, nullptr);
  };
  check(0);

  // New CPU content of the input reaches the next draw; the output is copied back at the lock.
  fill(input, 4, [&](uint32_t x, uint32_t y, uint32_t i) {
    return static_cast<uint8_t>(pattern(x, y, i) + 1);
  });
  draw(program, src.getTextureId(), GL_TEXTURE_EXTERNAL_OES, dst.getTextureId(), GL_TEXTURE_2D, w,
       h);
  check(1);
  // Byte 256 of the input is the first byte of row 1, pixel (0, 1), which holds pattern(0, 1, 0) +
  // 1 = 51 after the refill.
  EXPECT_EQ(contents(input, 4)[64 * 4], pattern(0, 1, 0) + 1);  // the input itself unchanged

  // The buffers are released while src and dst still hold their images; those go only when the
  // textures are destroyed at the end of the test body, before TearDown checks the counts.
  ShareBuffer_Destroy(input);
  AHardwareBuffer_release(output);
  // The images keep the buffers until the textures go.
  EXPECT_EQ(platform::nativeImageCount(), 2);
}

// bytes is the pixel size the test uses to lay out and compare rows; it must match the format's
// layout, or fill would write past the pixels into the padding.
struct FormatCase {
  int32_t format;
  int bytes;
};

TEST_F(NativeImageTest, EachRgbFormatMirrorsExactly) {
  const FormatCase cases[] = {{1, 4}, {2, 4}, {3, 3}, {4, 2}, {5, 4}, {22, 8}, {56, 1}};
  const char fragment[] = R"(#version 320 es
precision highp float;
uniform sampler2D uTex;
in vec2 vUv;
out vec4 o;
void main() { o = texture(uTex, vUv); })";
  GLShaderProgram copy;
  ASSERT_NE(copy.init(kVertexShader, fragment), 0);
  const int w = 6;
  const int h = 4;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    ShareBuffer* a = ShareBuffer_Create(w, h, c.format, 0x33);
    ShareBuffer* b = ShareBuffer_Create(w, h, c.format, 0x33);
    // Half floats: small exact values; other formats: any bytes (RGB 565 any bits).
    fill(a, c.bytes, [&](uint32_t x, uint32_t y, uint32_t i) -> uint8_t {
      // Even bytes are 0 and odd bytes range from 0x30 to 0x37: x = 1, y = 0, i = 3 gives 0x30 + 4
      // = 0x34.
      if (c.format == 22) return i % 2 == 0 ? 0 : static_cast<uint8_t>(0x30 + (x + y + i) % 8);
      // For example x = 1, y = 2, i = 5 gives 37 + 22 + 15 = 74; the values wrap modulo 256.
      return static_cast<uint8_t>(37 * x + 11 * y + 3 * i);
    });
    // The destination starts at zero in every pixel byte, so any byte the copy misses shows up as
    // 0.
    fill(b, c.bytes, [](uint32_t, uint32_t, uint32_t) -> uint8_t { return 0; });
    {
      GLTexture2DOES src(ShareBuffer_GetNativeBuffer(a), GL_TEXTURE_2D, w, h, GL_NEAREST);
      GLTexture2DOES dst(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_2D, w, h, GL_NEAREST);
      draw(copy, src.getTextureId(), GL_TEXTURE_2D, dst.getTextureId(), GL_TEXTURE_2D, w, h);
      EXPECT_TRUE(lines().empty());
      // No finish: destroying the images copies the rendered content back.
    }
    std::vector<uint8_t> expected = contents(a, c.bytes);
    std::vector<uint8_t> actual = contents(b, c.bytes);
    // b was created with the same size, format and usage as a, and its rows are indexed with a's
    // stride; only the first w x bytes of each row are compared, never the padding.
    size_t rowBytes = size_t{ShareBuffer_GetStride(a)} * c.bytes;
    for (int y = 0; y < h; ++y) {
      for (int i = 0; i < w * c.bytes; ++i) {
        uint8_t e = expected[y * rowBytes + i];
        // RGBX keeps no alpha of its own; the copy carries the byte through as it was.
        EXPECT_EQ(actual[y * rowBytes + i], e) << "row " << y << " byte " << i;
      }
    }
    ShareBuffer_Destroy(a);
    ShareBuffer_Destroy(b);
  }
}

TEST_F(NativeImageTest, RenderedContentReachesTheBufferWhenTheContextIsReleased) {
  ShareBuffer* b = ShareBuffer_Create(2, 2, 1, 0x33);
  GLTexture2DOES tex(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_2D, 2, 2, GL_NEAREST);
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  fb.attachTexture(0, tex.getTextureId(), GL_TEXTURE_2D);
  // Magenta with zero alpha: the first two pixels of row 0 must read as 255, 0, 255, 0 twice.
  glClearColor(1.f, 0.f, 1.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  fb.unBind();
  // Nothing is flushed or finished before this point; releasing the context alone must put the
  // cleared pixels into the buffer's memory.
  ASSERT_EQ(mEngine->stop(), 0);
  std::vector<uint8_t> px = contents(b, 4);
  EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 8)),
            (std::vector<uint8_t>{255, 0, 255, 0, 255, 0, 255, 0}));
  // The fixture's context is made current again before recycle, so the texture is deleted in a
  // current context and TearDown's stop has a started engine to end.
  ASSERT_EQ(mEngine->startup(), 0);
  tex.recycle();
  ShareBuffer_Destroy(b);
}

}  // namespace
