// Textures, framebuffers, shader programs and the GL error checks, in a real ES 3.2 context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLShaderProgram.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture3D.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "support/TestSupport.h"

namespace {

using gltest::GLContextTest;

using gltest::hasLineStartingWith;
using gltest::kVertexShader;

// The error lines logged since the last log clear.
std::vector<std::string> lines() { return gltest::errorLines(); }

// ---------------------------------------------------------------------------------------------
// GLUtils

TEST(GLUtilsTest, StrErrorNamesTheEglCodes) {
  const char* const names[] = {
      "EGL_SUCCESS",       "EGL_NOT_INITIALIZED",     "EGL_BAD_ACCESS",
      "EGL_BAD_ALLOC",     "EGL_BAD_ATTRIBUTE",       "EGL_BAD_CONFIG",
      "EGL_BAD_CONTEXT",   "EGL_BAD_CURRENT_SURFACE", "EGL_BAD_DISPLAY",
      "EGL_BAD_MATCH",     "EGL_BAD_NATIVE_PIXMAP",   "EGL_BAD_NATIVE_WINDOW",
      "EGL_BAD_PARAMETER", "EGL_BAD_SURFACE",         "EGL_CONTEXT_LOST"};
  // strError maps 0x3000 + i to names[i] for i from 0 to 14. One past that range (0x300F), one
  // below it (0x2FFF) and a negative code all give "UNKNOWN".
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(GLUtils::strError(0x3000 + i), names[i]);
  EXPECT_STREQ(GLUtils::strError(0x300F), "UNKNOWN");
  EXPECT_STREQ(GLUtils::strError(0x2FFF), "UNKNOWN");
  EXPECT_STREQ(GLUtils::strError(-1), "UNKNOWN");
}

TEST_F(GLContextTest, CheckGLErrorLogsEachPendingCode) {
  // With no GL error pending, checkGLError returns 0 and logs nothing.
  EXPECT_EQ(GLUtils::checkGLError("quiet"), 0);
  EXPECT_TRUE(lines().empty());
  glBindTexture(0x1234, 0);  // GL_INVALID_ENUM
  EXPECT_NE(GLUtils::checkGLError("glBindTexture"), 0);
  // The code is logged in decimal after the label, indented by ten spaces. checkGLError consumes
  // the error, so glGetError reports none afterwards.
  EXPECT_EQ(lines(), std::vector<std::string>{"          glBindTexture glError: 1280 "});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, CheckEGLErrorNamesTheFailure) {
  // A null buffer makes image creation fail. The expected line pairs the hex code 0x300c with the
  // name strError gives for 0x3000 + 12.
  EXPECT_EQ(eglCreateImageKHR(mEngine->getDisplay(), EGL_NO_CONTEXT, EGL_NATIVE_BUFFER_ANDROID,
                              nullptr, nullptr),
            EGL_NO_IMAGE_KHR);
  GLUtils::checkEGLError("eglCreateImageKHR");
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "          eglCreateImageKHR eglError: EGL_BAD_PARAMETER (0x300c)"});
  platform::logClear();
  // eglGetError resets the code once it is read, so a second check finds nothing to log.
  GLUtils::checkEGLError("again");
  EXPECT_TRUE(lines().empty());
}

TEST_F(GLContextTest, RenderableTypeAndFramebufferStatus) {
  EXPECT_EQ(GLUtils::getContextRenderableType(mEngine->getDisplay()), EGL_OPENGL_ES3_BIT_KHR);
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  // The framebuffer is bound but has no attachment, so the status is logged in decimal.
  GLUtils::checkFramebufferStatus();
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "          Framebuffer not complete, status: 36055"});  // no attachment
  fb.unBind();
}

// ---------------------------------------------------------------------------------------------
// GLFramebuffer

TEST_F(GLContextTest, FramebufferAttachments) {
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  fb.attachTexture(0, 0, GL_TEXTURE_2D);  // id 0: nothing happens
  GLint type = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  // GL_NONE shows that id 0 attached nothing; the empty log shows no error was raised either.
  EXPECT_EQ(type, GL_NONE);
  EXPECT_TRUE(lines().empty());

  GLTexture2D tex(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, nullptr);
  // Index 1 lands on GL_COLOR_ATTACHMENT1, so the index is an offset from attachment 0.
  fb.attachTexture(1, tex.getTextureId(), GL_TEXTURE_2D);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &type);
  EXPECT_EQ(static_cast<GLuint>(type), tex.getTextureId());
  EXPECT_TRUE(lines().empty());

  // A target GL refuses: the error and the attachment line.
  fb.attachTexture(0, tex.getTextureId(), 0x1234);
  // Two lines follow a refused target: the checkGLError line, then the attachment details with
  // 0x1234 printed in decimal as 4660.
  EXPECT_TRUE(hasLineStartingWith("          glFramebufferTexture2D glError: "));
  EXPECT_TRUE(
      hasLineStartingWith("glFramebufferTexture2D error attachment: 0, textureTarget: "
                          "4660, textureId: " +
                          std::to_string(tex.getTextureId())));

  // More draw buffers than the list holds are cut to four.
  platform::logClear();
  fb.setDrawBuffers(8);
  // No error and draw buffer 3 set to attachment 3 show the request for 8 was cut to attachments 0
  // to 3 in order, not passed on whole.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint drawBuffer = 0;
  glGetIntegerv(GL_DRAW_BUFFER3, &drawBuffer);
  EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT3);
  fb.unBind();
}

// ---------------------------------------------------------------------------------------------
// Textures

struct TextureCase {
  GLint internalFormat;
  GLenum format;
  GLenum type;
  int glBytes;  // bytes per pixel the tracer counts
};

TEST_F(GLContextTest, TexturesUploadReadBackAndAreTraced) {
  MemoryTraceHelper* tracer = MemoryTraceHelper::createMemoryTraceHelper();
  const int w = 3;
  const int h = 2;
  // 6 pixels of RGBA, values exact in every format below.
  const float values[w * h * 4] = {0.f,   0.25f, 0.5f,  1.f, 1.f,   0.75f, 0.5f,  0.f,
                                   0.5f,  0.5f,  0.25f, 1.f, 0.75f, 0.f,   1.f,   0.5f,
                                   0.25f, 1.f,   0.f,   1.f, 1.f,   1.f,   0.75f, 0.25f};
  const TextureCase cases[] = {
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
      {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},  {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
      {GL_R32F, GL_RED, GL_FLOAT, 4},           {GL_RG16F, GL_RG, GL_FLOAT, 4},
  };
  for (const TextureCase& c : cases) {
    SCOPED_TRACE(c.internalFormat);
    int channels = c.format == GL_RGBA ? 4 : c.format == GL_RG ? 2 : 1;
    std::vector<uint8_t> bytes;
    std::vector<float> floats;
    std::vector<uint16_t> halves;
    for (int p = 0; p < w * h; ++p) {
      for (int ch = 0; ch < channels; ++ch) {
        float v = values[p * 4 + ch];
        // Bytes are rounded to nearest. For example, 0.25 gives 63.75 + 0.5, stored as 64, and
        // 0.75 gives 191.75, stored as 191.
        bytes.push_back(static_cast<uint8_t>(v * 255.f + 0.5f));
        floats.push_back(v);
        halves.push_back(cpukernels::floatToHalfBits(v));
      }
    }
    const void* data = c.type == GL_UNSIGNED_BYTE ? static_cast<const void*>(bytes.data())
                       : c.type == GL_HALF_FLOAT  ? static_cast<const void*>(halves.data())
                                                  : static_cast<const void*>(floats.data());
    // Rows need not be 4-byte aligned: an R8 row of 3 pixels is 3 bytes, which the default unpack
    // alignment of 4 would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texture is on the heap so the object still exists after recycle, while its trace entry
    // is checked to be gone.
    auto* tex = new GLTexture2D(w, h, c.internalFormat, c.format, c.type, GL_NEAREST,
                                const_cast<void*>(data));
    EXPECT_EQ(tex->getTextureTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(tex->getFormat(), c.format);
    EXPECT_EQ(tex->getType(), c.type);
    EXPECT_EQ(tex->getWidth(), w);
    EXPECT_TRUE(lines().empty());

    bool traced = false;
    for (const MemoryTraceInfo& t : tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE)) {
      if (t.object != tex) continue;
      traced = true;
      EXPECT_EQ(t.glId, static_cast<int>(tex->getTextureId()));
      // The traced size is width times height times the bytes per pixel in the case. For example,
      // RGBA16F gives 3 * 2 * 8 = 48.
      EXPECT_EQ(t.size, w * h * c.glBytes);
      EXPECT_EQ(t.format, c.internalFormat);
      EXPECT_EQ(t.dataType, static_cast<int>(c.type));
    }
    EXPECT_TRUE(traced);

    GLFramebuffer fb;
    fb.bind(GL_FRAMEBUFFER);
    fb.attachTexture(0, tex->getTextureId(), GL_TEXTURE_2D);
    // Float formats are read back as RGBA32F and byte formats as RGBA8, four channels per pixel
    // either way. Hence the read-back index is p*4+ch while the uploaded bytes use p*channels+ch,
    // and unused channels are never compared.
    std::vector<float> back =
        c.type == GL_UNSIGNED_BYTE ? std::vector<float>() : gltest::readRgba32f(w, h);
    std::vector<uint8_t> back8 =
        c.type == GL_UNSIGNED_BYTE ? gltest::readRgba8(w, h) : std::vector<uint8_t>();
    for (int p = 0; p < w * h; ++p) {
      for (int ch = 0; ch < channels; ++ch) {
        if (c.type == GL_UNSIGNED_BYTE) {
          EXPECT_EQ(back8[p * 4 + ch], bytes[p * channels + ch]) << p << "," << ch;
        } else {
          EXPECT_EQ(back[p * 4 + ch], values[p * 4 + ch]) << p << "," << ch;
        }
      }
    }
    fb.unBind();

    // The name is saved before recycle because recycle sets the id to 0. glIsTexture on the old
    // name then shows the GL object was deleted.
    GLuint name = tex->getTextureId();
    tex->recycle();
    EXPECT_EQ(tex->getTextureId(), 0u);
    EXPECT_FALSE(glIsTexture(name));
    for (const MemoryTraceInfo& t : tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE)) {
      EXPECT_NE(t.object, tex);
    }
    delete tex;
  }
}

TEST_F(GLContextTest, LutTexture3DSampledAtTexelCentres) {
  // A 2 x 2 x 2 RGBA16F LUT; texel i holds (i/8, 1 - i/8, i/4, 0.5), exact in half floats.
  std::vector<uint16_t> halves;
  std::vector<float> expected;
  // Each texel adds four values. All are multiples of 1/8 in 0..1, so half floats hold them
  // exactly and equality checks hold.
  for (int i = 0; i < 8; ++i) {
    for (float v : {i / 8.f, 1.f - i / 8.f, i / 4.f, 0.5f}) {
      halves.push_back(cpukernels::floatToHalfBits(v));
      expected.push_back(v);
    }
  }
  GLTexture3D lut(2, 2, 2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR, halves.data());
  EXPECT_EQ(lut.getTextureTarget(), static_cast<GLenum>(GL_TEXTURE_3D));
  EXPECT_TRUE(lines().empty());

  // Pixel x = i picks texel (i%2, (i/2)%2, i/4). Adding 0.5 and dividing by 2 hits that texel's
  // centre, e.g. i = 5 gives (0.75, 0.25, 0.75). There GL_LINEAR returns the texel unblended, so
  // pixel i equals texel i exactly.
  const char fragment[] = R"(#version 320 es
precision highp float;
precision highp sampler3D;
uniform sampler3D uLut;
out vec4 o;
void main() {
  int i = int(gl_FragCoord.x);
  vec3 c = (vec3(float(i % 2), float((i / 2) % 2), float(i / 4)) + 0.5) / 2.0;
  o = texture(uLut, c);
})";
  GLShaderProgram program;
  ASSERT_NE(program.init(kVertexShader, fragment), 0);
  // A float target keeps the sampled half values exact for the equality check.
  GLTexture2D target(8, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST, nullptr);
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  fb.attachTexture(0, target.getTextureId(), GL_TEXTURE_2D);
  program.beginDraw();
  program.setViewport(0, 0, 8, 1);
  program.setTarget(program.getUniformLocation("uLut"), 0, lut.getTextureId(), GL_TEXTURE_3D);
  program.enableVertexAttribArray(program.getAttribLocation("aPos"), 2, GL_FLOAT, GL_FALSE, 0,
                                  gltest::quad());
  program.endDraw(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(gltest::readRgba32f(8, 1), expected);
  EXPECT_TRUE(lines().empty());
  fb.unBind();

  // A texture wrapped by name is never deleted.
  GLuint name = lut.getTextureId();
  {
    // A texture built from an existing name does not own it: its recycle and destructor leave the
    // texture alive, and only the owning lut deletes it.
    GLTexture3D wrapped(name, GL_TEXTURE_3D, 2, 2, 2);
    wrapped.recycle();
  }
  EXPECT_TRUE(glIsTexture(name));
  lut.recycle();
  EXPECT_FALSE(glIsTexture(name));
}

// ---------------------------------------------------------------------------------------------
// GLShaderProgram

TEST_F(GLContextTest, ProgramDrawsWithUniformsAttributesAndASampledTexture) {
  // Output is non-zero only when uMode is 1. Each uniform enters the result separately, so a set
  // that failed shows up in the pixels.
  const char fragment[] = R"(#version 320 es
precision highp float;
uniform vec4 uColor;
uniform int uMode;
uniform float uGain[2];
uniform vec2 uOffset;
uniform sampler2D uTex;
in vec2 vUv;
out vec4 o;
void main() {
  vec4 t = texture(uTex, vUv);
  o = uMode == 1 ? uColor * uGain[0] + t * uGain[1] + vec4(uOffset, 0.0, 0.0) : vec4(0.0);
})";
  GLShaderProgram program;
  int name = program.init(kVertexShader, fragment);
  ASSERT_NE(name, 0);
  EXPECT_EQ(program.getProgram(), static_cast<GLuint>(name));

  // The sampled texture: texel (x, y) = (10x, 20y, 5(x+y), 40).
  std::vector<uint8_t> texels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The largest texel is (30, 60, 30, 40), so every expected byte stays at or below 255 and
      // nothing clamps: green at most reaches 102 + 120 = 222.
      texels.insert(texels.end(), {static_cast<uint8_t>(10 * x), static_cast<uint8_t>(20 * y),
                                   static_cast<uint8_t>(5 * (x + y)), 40});
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLTexture2D source(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, texels.data());
  GLTexture2D target(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, nullptr);
  GLFramebuffer fb;
  fb.bind(GL_FRAMEBUFFER);
  fb.attachTexture(0, target.getTextureId(), GL_TEXTURE_2D);
  fb.setDrawBuffers(1);

  program.beginDraw();
  program.setViewport(0, 0, 4, 4);
  // The colour is given in n/255 steps so the byte results are whole numbers. For example, pixel 5
  // with texel (10, 20, 10, 40) expects (74, 142, 20, 180).
  program.set("uColor", 51 / 255.f, 102 / 255.f, 0.f, 100 / 255.f);
  program.set("uMode", 1);
  float gains[2] = {1.f, 2.f};
  program.set("uGain", 2, gains);
  program.set("uOffset", 3 / 255.f, 0.f);
  // Unit 3 is used rather than 0, so the sampler only works if setTarget binds the texture on the
  // unit it is given.
  program.setTarget(program.getUniformLocation("uTex"), 3, source.getTextureId(), GL_TEXTURE_2D);
  int pos = program.getAttribLocation("aPos");
  ASSERT_GE(pos, 0);
  program.enableVertexAttribArray(pos, 2, GL_FLOAT, GL_FALSE, 0, gltest::quad());
  program.endDraw(GL_TRIANGLE_STRIP, 0, 4);
  program.disableVertexAttribArray(pos);
  EXPECT_TRUE(lines().empty());

  std::vector<uint8_t> px = gltest::readRgba8(4, 4);
  for (int i = 0; i < 16; ++i) {
    const uint8_t* t = &texels[i * 4];
    EXPECT_EQ(px[i * 4 + 0], 51 + 2 * t[0] + 3) << i;
    EXPECT_EQ(px[i * 4 + 1], 102 + 2 * t[1]) << i;
    EXPECT_EQ(px[i * 4 + 2], 2 * t[2]) << i;
    EXPECT_EQ(px[i * 4 + 3], 100 + 2 * t[3]) << i;
  }
  fb.unBind();

  // The shaders go with the program.
  GLuint shaders[2] = {0, 0};
  GLsizei count = 0;
  // The shader names are taken before release so their deletion can be checked afterwards.
  // glUseProgram(0) comes first because GL only deletes a program once it is no longer in use.
  glGetAttachedShaders(program.getProgram(), 2, &count, shaders);
  ASSERT_EQ(count, 2);
  glUseProgram(0);
  program.release();
  EXPECT_EQ(program.getProgram(), 0u);
  EXPECT_FALSE(glIsProgram(static_cast<GLuint>(name)));
  EXPECT_FALSE(glIsShader(shaders[0]));
  EXPECT_FALSE(glIsShader(shaders[1]));
}

// Whether a shader object is alive among the few names after `from`.
bool anyShaderFrom(GLuint from) {
  for (GLuint n = from; n < from + 6; ++n) {
    if (glIsShader(n)) return true;
  }
  return false;
}

TEST_F(GLContextTest, CompileAndLinkFailuresAreLoggedAndLeaveNoShaders) {
  // The probe creates and deletes one shader to get a starting name. anyShaderFrom then checks the
  // probe's name and the five after it for shaders left alive by the failing inits below.
  GLuint probe = glCreateShader(GL_VERTEX_SHADER);
  glDeleteShader(probe);

  const char broken[] = "#version 320 es\nvoid main() { gl_Position = nonsense; }";
  GLShaderProgram program;
  // The vertex shader fails to compile, so init returns 0 and logs two lines: the compile error
  // and the full source.
  EXPECT_EQ(program.init(broken, "unused"), 0);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  // The bracket holds a different number for this vertex failure than for the fragment failure
  // checked further down.
  EXPECT_EQ(l[0].rfind("[GLShaderProgram] loadShader error: Could not compile shader[35633]: ", 0),
            0u);
  EXPECT_EQ(l[1], std::string("shaderSource: ") + broken);

  // The vertex shader compiles, the fragment shader does not: neither is left behind.
  platform::logClear();
  EXPECT_EQ(program.init(kVertexShader, "#version 320 es\nvoid main() { broken }"), 0);
  EXPECT_TRUE(
      hasLineStartingWith("[GLShaderProgram] loadShader error: Could not compile shader[35632]: "));
  EXPECT_FALSE(anyShaderFrom(probe));

  // Both compile but do not link: the fragment shader reads a varying nobody writes.
  platform::logClear();
  const char unlinked[] = R"(#version 320 es
precision highp float;
in vec3 vMissing;
out vec4 o;
void main() { o = vec4(vMissing, 1.0); })";
  EXPECT_EQ(program.init(kVertexShader, unlinked), 0);
  EXPECT_TRUE(
      hasLineStartingWith("[GLShaderProgram] createProgram error: Could not link program: "));
  EXPECT_FALSE(anyShaderFrom(probe));
  // A link failure leaves no program behind: getProgram reads 0.
  EXPECT_EQ(program.getProgram(), 0u);
}

TEST_F(GLContextTest, ProgramBinariesAreSavedAndLoaded) {
  qvtest::TempDir dir;
  GLShaderProgram program;
  const unsigned char garbage[16] = {1, 2, 3};
  // Loading a garbage binary with format 0x1234 fails with 0. The GL errors it leaves are drained
  // below so they cannot reach later checks.
  EXPECT_EQ(program.init(garbage, 0x1234, sizeof(garbage)), 0);
  EXPECT_TRUE(hasLineStartingWith(
      "[GLShaderProgram] createProgram error: Failed to load binary program: "));
  while (glGetError() != GL_NO_ERROR) {
  }

  const char fragment[] =
      "#version 320 es\nprecision highp float;\nout vec4 o;\nvoid main() { o = vec4(1.0); }";
  ASSERT_NE(program.init(kVertexShader, fragment), 0);
  GLint length = 0;
  glGetProgramiv(program.getProgram(), GL_PROGRAM_BINARY_LENGTH, &length);
  ASSERT_GT(length, 0);
  program.saveToBinary(dir.file("program.bin").c_str());
  std::string file = qvtest::readFile(dir.file("program.bin"));
  // The saved file is a 4-byte format followed by exactly the program binary length GL reports.
  ASSERT_EQ(file.size(), 4u + static_cast<size_t>(length));

  // The file is the format (4 bytes, little-endian) and the binary, which loads again.
  unsigned format = 0;
  // Bytes 3 down to 0 are shifted in, which rebuilds the little-endian format value.
  for (int i = 3; i >= 0; --i) format = format << 8 | static_cast<unsigned char>(file[i]);
  GLShaderProgram loaded;
  EXPECT_NE(loaded.init(file.data() + 4, format, length), 0);

  // A file that cannot be made is skipped.
  program.saveToBinary(dir.file("missing/program.bin").c_str());
  // The "missing" directory does not exist and saveToBinary does not create it, so no file
  // appears.
  EXPECT_FALSE(qvtest::fileExists(dir.file("missing/program.bin")));
}

}  // namespace
