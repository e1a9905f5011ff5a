// YUV native-buffer images and GL_EXT_YUV_target as the EGL stand-in gives them
// (platform/egl_stand_in.h), through the GL framework as the stages use it: raw samples through
// the Y2Y sampler, a YUV render target with per-block chroma and truncation to codes, the
// conversion built-ins and the RGB an ordinary external sampler returns, each against the
// planes read on the CPU or a textbook formula.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../odt_gpu/StageTestSupport.h"
#include "GLTestSupport.h"
#include "YuvBufferSupport.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLShaderProgram.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "platform/graphic_buffer.h"

namespace {

using gltest::GLContextTest;
using gltest::kVertexShader;
using odtgputest::FloatTexture;
using odtgputest::readTexture;
using yuvtest::Codes;

constexpr int32_t kNv21 = HAL_PIXEL_FORMAT_YCRCB_420_SP;
constexpr int32_t kYuv420 = HAL_PIXEL_FORMAT_YCBCR_420_888;
constexpr int32_t kP010 = HAL_PIXEL_FORMAT_YCBCR_P010;
constexpr int32_t kVendorP010 = HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;
constexpr int32_t kYv12 = HAL_PIXEL_FORMAT_YV12;

// Copies what the Y2Y sampler returns.
constexpr char kY2YCopy[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
#extension GL_EXT_YUV_target : require
precision highp float;
precision highp __samplerExternal2DY2YEXT;
uniform __samplerExternal2DY2YEXT uTex;
in vec2 vUv;
out vec4 o;
void main() { o = texture(uTex, vUv); }
)";

// Writes a float texture's (r, g, b) as (Y, Cb, Cr) into a YUV target (no external-image
// extension of its own: the rewrite brings it).
constexpr char kYuvWrite[] = R"(#version 320 es
#extension GL_EXT_YUV_target : require
precision highp float;
uniform highp sampler2D uTex;
in vec2 vUv;
layout(yuv) out vec4 o;
void main() { o = texture(uTex, vUv); }
)";

// Pseudo-random codes covering the range, distinct per pixel and per block.
Codes patternCodes(int w, int h, unsigned max) {
  Codes c(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) c.Y(x, y) = (37u * x + 101u * y + 3u) * (max / 255) % (max + 1);
  }
  for (int by = 0; by < c.blocksY(); ++by) {
    for (int bx = 0; bx < c.blocksX(); ++bx) {
      c.Cb(bx, by) = (59u * bx + 23u * by + 200u) * (max / 255) % (max + 1);
      c.Cr(bx, by) = max - (41u * bx + 71u * by) * (max / 255) % (max + 1);
    }
  }
  return c;
}

class YuvImageTest : public GLContextTest {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    mBuffers = platform::graphicBufferLiveCount();
  }
  void TearDown() override {
    EXPECT_EQ(platform::nativeImageCount(), 0);
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
    GLContextTest::TearDown();
  }

  // One pass of `program` over a w x h target attached with its own target; samplers are
  // (uniform name, texture id, texture target), bound to units 0, 1, ...
  struct Sampler {
    const char* name;
    GLuint id;
    GLenum target;
  };
  void draw(GLShaderProgram& program, std::initializer_list<Sampler> samplers,
            std::initializer_list<std::pair<GLuint, GLenum>> outputs, int w, int h) {
    GLFramebuffer fb;
    fb.bind(GL_FRAMEBUFFER);
    unsigned index = 0;
    for (const auto& [id, target] : outputs) fb.attachTexture(index++, id, target);
    fb.setDrawBuffers(static_cast<int>(outputs.size()));
    program.beginDraw();
    program.setViewport(0, 0, w, h);
    int unit = 0;
    for (const Sampler& s : samplers) {
      program.setTarget(program.getUniformLocation(s.name), unit++, s.id, s.target);
    }
    program.enableVertexAttribArray(program.getAttribLocation("aPos"), 2, GL_FLOAT, GL_FALSE, 0,
                                    gltest::quad());
    program.endDraw(GL_TRIANGLE_STRIP, 0, 4);
    fb.unBind();
  }

  // The stand-in's external textures log the mirrored-repeat refusal of external targets;
  // every other line is a failure.
  void expectOnlyWrapRefusals() {
    for (const std::string& l : gltest::errorLines()) {
      EXPECT_EQ(l, "          glTexParameteri glError: 1280 ");
    }
    platform::logClear();
  }

 private:
  int mBuffers = 0;
};

TEST_F(YuvImageTest, Y2YSamplerReturnsTheRawSamplesOfEachPixel) {
  const int w = 5;
  const int h = 3;
  GLShaderProgram copy;
  ASSERT_NE(copy.init(kVertexShader, kY2YCopy), 0);
  for (int32_t format : {kNv21, kYuv420, kYv12, kP010, kVendorP010}) {
    SCOPED_TRACE(format);
    const unsigned max = yuvtest::maxCode(format);
    ShareBuffer* b = ShareBuffer_Create(w, h, format, 0x33);
    ASSERT_NE(b, nullptr);
    Codes codes = patternCodes(w, h, max);
    yuvtest::writeCodes(b, codes, 0x2A);  // low bits of 10-bit words are not part of the code
    FloatTexture out(w, h);
    {
      GLTexture2DOES tex(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_EXTERNAL_OES, w, h, GL_LINEAR);
      draw(copy, {{"uTex", tex.getTextureId(), GL_TEXTURE_EXTERNAL_OES}},
           {{out.id(), GL_TEXTURE_2D}}, w, h);
    }
    expectOnlyWrapRefusals();
    std::vector<float> px = readTexture(out.id(), w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        const double expected[4] = {codes.Y(x, y) / double(max),
                                    codes.Cb(x / 2, y / 2) / double(max),
                                    codes.Cr(x / 2, y / 2) / double(max), 1.0};
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(p[c], expected[c], 1e-6) << x << "," << y << " " << c;
      }
    }
    ShareBuffer_Destroy(b);
  }
}

TEST_F(YuvImageTest, YuvTargetStoresTruncatedLumaPerPixelAndChromaMeanPerBlock) {
  const int w = 5;
  const int h = 3;
  GLShaderProgram write;
  GLShaderProgram copy;
  ASSERT_NE(write.init(kVertexShader, kYuvWrite), 0);
  ASSERT_NE(copy.init(kVertexShader, kY2YCopy), 0);
  const auto before = gltest::liveNames();
  for (int32_t format : {kNv21, kYuv420, kP010}) {
    SCOPED_TRACE(format);
    const unsigned max = yuvtest::maxCode(format);
    // Rendered values: luma a fraction above a code, just below one (within the tolerance),
    // below 0 and above 1; chroma varying inside each block, so only its mean is stored.
    std::vector<float> values(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float* v = &values[(static_cast<size_t>(y) * w + x) * 4];
        const int i = y * w + x;
        const double code = (17.0 * i + 5.0) * (max / 255);
        const double luma[4] = {(code + 0.7) / max, (code + 1.0 - 1e-4) / max, -0.2, 1.3};
        v[0] = static_cast<float>(luma[i % 4]);
        v[1] = static_cast<float>(0.1 * (1 + x % 2 + 2 * (y % 2)) + 0.05 * (x / 2));
        v[2] = static_cast<float>(0.9 - 0.15 * (x % 2) - 0.2 * (y % 2) - 0.1 * (y / 2));
        v[3] = 0.5f;
      }
    }
    Codes expected(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        expected.Y(x, y) = yuvtest::storedCode(values[(static_cast<size_t>(y) * w + x) * 4], max);
      }
    }
    for (int by = 0; by < expected.blocksY(); ++by) {
      for (int bx = 0; bx < expected.blocksX(); ++bx) {
        double cb = 0.0;
        double cr = 0.0;
        int n = 0;
        for (int y = 2 * by; y < std::min(2 * by + 2, h); ++y) {
          for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x, ++n) {
            cb += values[(static_cast<size_t>(y) * w + x) * 4 + 1];
            cr += values[(static_cast<size_t>(y) * w + x) * 4 + 2];
          }
        }
        expected.Cb(bx, by) = yuvtest::storedCode(cb / n, max);
        expected.Cr(bx, by) = yuvtest::storedCode(cr / n, max);
      }
    }
    // By hand: block (0, 0) holds Cb 0.1, 0.2, 0.3, 0.4 (mean 0.25); the last column's blocks
    // have one column of pixels; the last row's blocks one row.
    EXPECT_EQ(expected.Cb(0, 0), max == 255 ? 63u : 255u);
    EXPECT_EQ(expected.Y(1, 0), (17u + 5u) * (max / 255u) + 1u);

    ShareBuffer* b = ShareBuffer_Create(w, h, format, 0x33);
    Codes old(w, h);
    std::fill(old.y.begin(), old.y.end(), 77u);
    std::fill(old.cb.begin(), old.cb.end(), 77u);
    std::fill(old.cr.begin(), old.cr.end(), 77u);
    yuvtest::writeCodes(b, old, 0x3F);
    {
      FloatTexture source(w, h, values.data());
      FloatTexture back(w, h);
      GLTexture2DOES tex(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_EXTERNAL_OES, w, h, GL_NEAREST);
      draw(write, {{"uTex", source.id(), GL_TEXTURE_2D}},
           {{tex.getTextureId(), GL_TEXTURE_EXTERNAL_OES}}, w, h);
      expectOnlyWrapRefusals();  // the external attachment is complete and takes no error
      // The next draw sees the image as its planes now hold it.
      draw(copy, {{"uTex", tex.getTextureId(), GL_TEXTURE_EXTERNAL_OES}},
           {{back.id(), GL_TEXTURE_2D}}, w, h);
      std::vector<float> px = readTexture(back.id(), w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
          EXPECT_NEAR(p[0], expected.Y(x, y) / double(max), 1e-6) << x << "," << y;
          EXPECT_NEAR(p[1], expected.Cb(x / 2, y / 2) / double(max), 1e-6) << x << "," << y;
          EXPECT_NEAR(p[2], expected.Cr(x / 2, y / 2) / double(max), 1e-6) << x << "," << y;
        }
      }
      GLUtils::flush();
    }
    unsigned lowBits = 0;
    Codes stored = yuvtest::readCodes(b, &lowBits);
    EXPECT_EQ(stored.y, expected.y);
    EXPECT_EQ(stored.cb, expected.cb);
    EXPECT_EQ(stored.cr, expected.cr);
    EXPECT_EQ(lowBits, 0u);
    ShareBuffer_Destroy(b);
  }
  // The textures made for the external attachments went with the image textures.
  EXPECT_EQ(gltest::liveNames(), before);
}

// Textbook forms of the three standards on normalised values (8-bit coefficients / 255).
std::array<double, 3> rgbToYuv(const std::array<double, 3>& c, int standard) {
  const double r = c[0], g = c[1], b = c[2];
  switch (standard) {
    case 0:  // BT.601 video range
      return {(16 + 65.481 * r + 128.553 * g + 24.966 * b) / 255,
              (128 - 37.797 * r - 74.203 * g + 112.0 * b) / 255,
              (128 + 112.0 * r - 93.786 * g - 18.214 * b) / 255};
    case 1:  // BT.601 full range (JFIF)
      return {0.299 * r + 0.587 * g + 0.114 * b,
              128.0 / 255 - 0.168736 * r - 0.331264 * g + 0.5 * b,
              128.0 / 255 + 0.5 * r - 0.418688 * g - 0.081312 * b};
    default:  // BT.709 video range
      return {(16 + 46.5594 * r + 156.6288 * g + 15.8118 * b) / 255,
              (128 - 25.6642 * r - 86.3358 * g + 112.0 * b) / 255,
              (128 + 112.0 * r - 101.7303 * g - 10.2697 * b) / 255};
  }
}

TEST_F(YuvImageTest, ConversionBuiltInsFollowTheirStandardsBothWays) {
  const std::array<std::array<double, 3>, 5> colours = {
      {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1.0, 0.0, 0.0}, {0.2, 0.7, 0.4}, {0.05, 0.3, 0.95}}};
  const int w = static_cast<int>(colours.size());
  struct Standard {
    const char* keyword;
    int index;
  };
  for (const Standard& s :
       {Standard{"itu_601", 0}, Standard{"itu_601_full_range", 1}, Standard{"itu_709", 2}}) {
    SCOPED_TRACE(s.keyword);
    // Row 0 converts RGB to YUV; row 1 converts the textbook YUV of the same colours back.
    const std::string fragment = std::string(R"(#version 320 es
#extension GL_EXT_YUV_target : enable
precision highp float;
uniform highp sampler2D uTex;
in vec2 vUv;
out vec4 o;
void main() {
  yuvCscStandardEXT standard = )") +
                                 s.keyword + R"(;
  vec3 c = texture(uTex, vUv).rgb;
  o = vec4(vUv.y < 0.5 ? rgb_2_yuv(c, standard) : yuv_2_rgb(c, standard), 1.0);
})";
    std::vector<float> in(static_cast<size_t>(w) * 2 * 4);
    for (int i = 0; i < w; ++i) {
      const std::array<double, 3> yuv = rgbToYuv(colours[i], s.index);
      for (int c = 0; c < 3; ++c) {
        in[i * 4 + c] = static_cast<float>(colours[i][c]);
        in[(w + i) * 4 + c] = static_cast<float>(yuv[c]);
      }
    }
    GLShaderProgram program;
    ASSERT_NE(program.init(kVertexShader, fragment.c_str()), 0);
    FloatTexture source(w, 2, in.data());
    FloatTexture out(w, 2);
    draw(program, {{"uTex", source.id(), GL_TEXTURE_2D}}, {{out.id(), GL_TEXTURE_2D}}, w, 2);
    std::vector<float> px = readTexture(out.id(), w, 2);
    for (int i = 0; i < w; ++i) {
      const std::array<double, 3> yuv = rgbToYuv(colours[i], s.index);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px[i * 4 + c], yuv[c], 2e-6) << "to YUV, colour " << i << " channel " << c;
        EXPECT_NEAR(px[(w + i) * 4 + c], colours[i][c], 2e-6) << "to RGB, colour " << i << " " << c;
      }
    }
  }
  EXPECT_TRUE(gltest::errorLines().empty());
}

TEST_F(YuvImageTest, OrdinaryExternalSamplerReturnsVideoRangeRgbBesideTheRawSampler) {
  const int w = 4;
  const int h = 2;
  // One program samples the same image both ways, into two outputs.
  const char fragment[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
#extension GL_EXT_YUV_target : require
precision highp float;
uniform highp samplerExternalOES uRgb;
uniform highp __samplerExternal2DY2YEXT uRaw;
in vec2 vUv;
layout(location = 0) out vec4 rgb;
layout(location = 1) out vec4 raw;
void main() {
  rgb = texture(uRgb, vUv);
  raw = texture(uRaw, vUv);
})";
  GLShaderProgram program;
  ASSERT_NE(program.init(kVertexShader, fragment), 0);
  for (int32_t format : {kNv21, kP010}) {
    SCOPED_TRACE(format);
    const unsigned max = yuvtest::maxCode(format);
    const double k = max == 255 ? 1.0 : 4.0;  // codes per 8-bit code
    // Black, white, the extremes of the chroma range and one beyond it (clamped).
    Codes codes(w, h);
    const unsigned y8[8] = {16, 235, 128, 200, 60, 90, 255, 0};
    for (int i = 0; i < w * h; ++i) codes.y[i] = static_cast<unsigned>(y8[i] * k);
    const unsigned cb8[2] = {128, 16};
    const unsigned cr8[2] = {240, 100};
    for (int i = 0; i < 2; ++i) {
      codes.cb[i] = static_cast<unsigned>(cb8[i] * k);
      codes.cr[i] = static_cast<unsigned>(cr8[i] * k);
    }
    ShareBuffer* b = ShareBuffer_Create(w, h, format, 0x33);
    yuvtest::writeCodes(b, codes);
    FloatTexture rgbOut(w, h);
    FloatTexture rawOut(w, h);
    {
      GLTexture2DOES tex(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_EXTERNAL_OES, w, h, GL_NEAREST);
      draw(program,
           {{"uRgb", tex.getTextureId(), GL_TEXTURE_EXTERNAL_OES},
            {"uRaw", tex.getTextureId(), GL_TEXTURE_EXTERNAL_OES}},
           {{rgbOut.id(), GL_TEXTURE_2D}, {rawOut.id(), GL_TEXTURE_2D}}, w, h);
      // The image's own texture is bound again after the draw.
      GLint bound = 0;
      glActiveTexture(GL_TEXTURE0);
      glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), tex.getTextureId());
    }
    expectOnlyWrapRefusals();
    std::vector<float> rgb = readTexture(rgbOut.id(), w, h);
    std::vector<float> raw = readTexture(rawOut.id(), w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        // 8-bit textbook coefficients on codes scaled back to 8 bits.
        const double l = codes.Y(x, y) / k - 16.0;
        const double u = codes.Cb(x / 2, y / 2) / k - 128.0;
        const double v = codes.Cr(x / 2, y / 2) / k - 128.0;
        const double expected[3] = {1.164384 * l + 1.596027 * v,
                                    1.164384 * l - 0.391762 * u - 0.812968 * v,
                                    1.164384 * l + 2.017232 * u};
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(rgb[i + c], std::min(std::max(expected[c] / 255.0, 0.0), 1.0), 1e-5)
              << x << "," << y << " " << c;
        }
        EXPECT_FLOAT_EQ(rgb[i + 3], 1.0f);
        EXPECT_NEAR(raw[i], codes.Y(x, y) / double(max), 1e-6);
        EXPECT_NEAR(raw[i + 1], codes.Cb(x / 2, y / 2) / double(max), 1e-6);
      }
    }
    ShareBuffer_Destroy(b);
  }
}

TEST_F(YuvImageTest, RewrittenShaderReportsErrorsAtItsOwnLines) {
  const char fragment[] = R"(#version 320 es
#extension GL_EXT_YUV_target : require
precision highp float;
out vec4 o;
void main() {
  o = vec4(undeclaredValue);
})";
  GLShaderProgram program;
  EXPECT_EQ(program.init(kVertexShader, fragment), 0);
  EXPECT_TRUE(gltest::hasLineStartingWith(
      "[GLShaderProgram] loadShader error: Could not compile shader[35632]: 0:6("));
}

}  // namespace
