// The GL texture and graphic-buffer dumpers in a real ES 3.2 context: file bytes against the
// uploaded texels (also at widths whose rows are not a multiple of 4 bytes), channel selection,
// gates, check lines, refused reads and graphic buffers with a stride wider than the image.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BmpTestSupport.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/gpu/gl/GLEngine.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"
#include "gl/GLTestSupport.h"
#include "platform/graphic_buffer.h"
#include "utils/DumpUtils.h"

namespace {

using bmptest::Pixel;

// Views the elements as raw bytes in memory order, the form in which the dumpers are expected to
// write a .raw file.
template <typename T>
std::string bytesOf(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Every value these tests pass in is exactly representable in half precision, so the expected
// bytes and the widened floats compare exactly.
std::vector<half> halves(std::initializer_list<float> v) {
  std::vector<half> out;
  for (float f : v) out.push_back(half(f));
  return out;
}

// Gives each test its own GL engine on top of the dump fixture. Teardown drops the textures first,
// then destroys the engine, and only then runs the fixture's accounting check, so nothing the test
// made is still live when outstanding memory is counted.
class DumpGLTest : public bmptest::DumpFixture {
 protected:
  void SetUp() override {
    DumpFixture::SetUp();
    mEngine = new GLEngine(nullptr, 1, 1);
    ASSERT_EQ(mEngine->init(), 0);
    ASSERT_EQ(mEngine->startup(), 0);
    // Texel uploads below are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Drains error flags left by engine startup, so the check in the texture helper sees only
    // errors raised by its own upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    platform::logClear();
  }
  void TearDown() override {
    // Dropping the textures while the engine still exists lets them release their GL objects
    // before the engine is destroyed.
    mTextures.clear();
    if (mEngine != nullptr) {
      mEngine->stop();
      mEngine->destroy();
      delete mEngine;
    }
    DumpFixture::TearDown();
  }

  // A texture of the given storage holding data (tightly packed rows).
  GLTexture2D* texture(int width, int height, GLint internalFormat, GLenum format, GLenum type,
                       const void* data) {
    // The texture is kept in mTextures, so the raw pointer returned to the test stays valid until
    // TearDown. The const_cast is only there because the constructor takes a non-const pointer.
    GLTexture2D* tex = new GLTexture2D(width, height, internalFormat, format, type, GL_NEAREST,
                                       const_cast<void*>(data));
    mTextures.push_back(tex);
    // Checking the upload here keeps a bad upload from being mistaken for a wrong dump later on.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return tex;
  }

  // Lines under the dump tag at info priority; GL framework lines (error priority) apart.
  static std::vector<std::string> infoLines() {
    // logTake consumes the lines, so two calls in a row return disjoint sets. Each check therefore
    // sees only what happened since the previous one.
    std::vector<std::string> out;
    for (const auto& l : platform::logTake()) {
      if (l.tag == "zuveravoz" && l.priority == 4) out.push_back(l.text);
    }
    return out;
  }

  GLEngine* mEngine = nullptr;
  std::vector<smart_pointer<GLTexture2D>> mTextures;
};

// Each case names its file, so its bytes land in "req7_" + name + ".raw" under the dump folder.
// The expected bytes are the uploaded texels themselves, because reads and uploads are both
// tightly packed.
TEST_F(DumpGLTest, FixedFormatDumpersWriteTheTexels) {
  dump->enableDump();
  // 3-pixel rows: 3, 6 or 9 bytes for the one-channel formats, not a multiple of 4.
  const std::vector<uint8_t> r8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // 65504 is the largest finite half, so the gray16f case checks that the top of the range
  // survives the read unchanged.
  const std::vector<half> r16f = halves({0.5f, -1.0f, 2.0f, 3.0f, 4.0f, 65504.0f});
  const std::vector<float> r32f = {1.5f, -2.0f, 3.25f, 4.0f, 5.0f, 6.5f};
  const std::vector<float> rgba32f = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<half> rgba16f =
      halves({0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
  // The rgba16f dumper writes floats, so its expectation is the halves widened to float: 4
  // channels of 4 bytes, alpha included.
  std::vector<float> rgba16fWide;
  for (half h : rgba16f) rgba16fWide.push_back(static_cast<float>(h));
  const std::vector<uint16_t> rgba16u = {1, 2, 3, 4, 500, 600, 700, 65535};
  // 0xFFFFFFFF checks that the full unsigned 32-bit range passes through unchanged.
  const std::vector<uint32_t> r32u = {7, 0xFFFFFFFFu, 123456789u};

  // run receives a writable char* because the dumper members take their names as char*.
  struct Case {
    const char* name;
    std::function<void(char*)> run;
    std::string expected;
  } cases[] = {
      {"r8",
       [&](char* n) {
         dump->dumpGLTextureR8(n, texture(3, 4, GL_R8, GL_RED, GL_UNSIGNED_BYTE, r8.data()));
       },
       bytesOf(r8)},
      {"gray8",
       [&](char* n) {
         dump->dumpGLTextureGray8U(n, texture(3, 4, GL_R8, GL_RED, GL_UNSIGNED_BYTE, r8.data()));
       },
       bytesOf(r8)},
      {"gray16f",
       [&](char* n) {
         dump->dumpGLTextureGray16F(n, texture(3, 2, GL_R16F, GL_RED, GL_HALF_FLOAT, r16f.data()));
       },
       bytesOf(r16f)},
      {"gray32f",
       [&](char* n) {
         dump->dumpGLTextureGray32F(n, texture(3, 2, GL_R32F, GL_RED, GL_FLOAT, r32f.data()));
       },
       bytesOf(r32f)},
      {"rgba32f",
       [&](char* n) {
         dump->dumpGLTextureRgba32F(n,
                                    texture(2, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data()));
       },
       bytesOf(rgba32f)},
      // Channel 2 of a 2 x 2 texture: the blue values in row order.
      {"blue",
       [&](char* n) {
         // Worked example: rgba32f holds 1..16 with pixel i at 4i..4i+3, so channel 2 of the four
         // pixels gives 3, 7, 11, 15.
         dump->dumpGLTextureRgba32FChannel(
             n, texture(2, 2, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data()), 2);
       },
       bytesOf(std::vector<float>{3, 7, 11, 15})},
      // Halves widened: 16 bytes per pixel, alpha included.
      {"rgba16f",
       [&](char* n) {
         dump->dumpGLTextureRgba16F(
             n, texture(3, 1, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, rgba16f.data()));
       },
       bytesOf(rgba16fWide)},
      {"rgba16u",
       [&](char* n) {
         dump->dumpGLTextureRgba16U(
             n, texture(2, 1, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, rgba16u.data()));
       },
       bytesOf(rgba16u)},
      {"gray32u",
       [&](char* n) {
         dump->dumpGLTextureGray32U(
             n, texture(3, 1, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, r32u.data()));
       },
       bytesOf(r32u)},
  };
  // The file name read back is built from the same name the dumper was given. The empty infoLines
  // check after each case shows that a successful dump logs nothing at info priority, and it also
  // consumes any lines so the next case starts clean.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    // &name[0] gives the dumper a mutable, NUL-terminated buffer holding the case name.
    c.run(&name[0]);
    EXPECT_EQ(qvtest::readFile(dumped(std::string("req7_") + c.name + ".raw")), c.expected);
    EXPECT_TRUE(infoLines().empty());
  }
}

TEST_F(DumpGLTest, DirectWritersEchoThePathAndWriteTheReadBuffer) {
  // Not gated: they write with the facility disabled.
  const std::vector<float> r32f = {1, 2, 3, 4, 5, 6};
  GLTexture2D* gray = texture(3, 2, GL_R32F, GL_RED, GL_FLOAT, r32f.data());
  std::string out = qvtest::captureStdout([&] { dump->dumpGrayImage32F("g", gray); });
  // The echoed path is the device path under kRoot with no extension, while the file itself is
  // read from the host location that dumped builds under the temporary root.
  EXPECT_EQ(out, std::string("------1111------\n-----------") + kRoot + "/req7_g\n");
  EXPECT_EQ(qvtest::readFile(dumped("req7_g")), bytesOf(r32f));

  const std::vector<half> rgba16f = halves({1, 2, 3, 4, -5, 6, 7, 8});
  GLTexture2D* yuv = texture(2, 1, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, rgba16f.data());
  out = qvtest::captureStdout([&] { dump->dumpYUV444Image32F("yuv", yuv); });
  EXPECT_EQ(out, std::string("------1111------\n-----------") + kRoot + "/req7_yuv\n");
  // The expected bytes are rgba16f's halves unwidened, 8 values of 2 bytes, so this writer keeps
  // the half storage as read.
  EXPECT_EQ(qvtest::readFile(dumped("req7_yuv")), bytesOf(rgba16f));
  EXPECT_TRUE(infoLines().empty());

  // Halves cannot be read from a 32-bit float texture: the read is refused, nothing is written
  // or printed, and the skip is logged beside the GL error check.
  const std::vector<float> rgba32f(8, 1.0f);
  GLTexture2D* wide = texture(2, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data());
  out = qvtest::captureStdout([&] { dump->dumpYUV444Image32F("refused", wide); });
  EXPECT_EQ(out, "");
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_refused")));
  const auto lines = platform::logTake();
  // ASSERT rather than EXPECT, so lines[1] is only indexed when both lines exist.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, 6);
  // The leading spaces and the trailing space are part of the expected text exactly as logged.
  EXPECT_EQ(lines[0].text, "          glReadPixels glError: 1282 ");
  EXPECT_EQ(lines[1].priority, 4);
  EXPECT_EQ(lines[1].text, "[DumpUtils] glReadPixels error 1282, refused not dumped");
}

// SetUp never calls enableDump, so the facility starts disabled. That is what keeps the raw
// members from writing while the BMP members still write.
TEST_F(DumpGLTest, RawMembersNeedTheFlagWhileBmpMembersAlwaysWrite) {
  const std::vector<uint8_t> rgba8 = {10, 20, 30, 40, 50, 60, 70, 80};
  const std::vector<float> rgba32f = {0.5f, 1.0f, 0.0f, 1.0f, 2.0f, -1.0f, 0.25f, 1.0f};
  const std::vector<half> rgba16f = halves({0.5f, 1.0f, 0.0f, 1.0f, 2.0f, -1.0f, 0.25f, 1.0f});
  GLTexture2D* t8 = texture(2, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba8.data());
  GLTexture2D* t32 = texture(2, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data());
  GLTexture2D* t16 = texture(2, 1, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, rgba16f.data());

  char raw[] = "raw";
  dump->dumpGLTextureRgba32F(raw, t32);
  dump->dumpGLTextureRgba16F(raw, t16);
  // allFiles walks the whole temporary root, so a file written anywhere under it, not only in the
  // dump folder, would fail this check.
  EXPECT_TRUE(allFiles().empty());

  // 8-bit: R, G, B as they are, BGR in the file; not padded.
  char b8[] = "b8.bmp";
  dump->dumpGLTextureRgba8U(b8, t8);
  bmptest::Image image = bmptest::decodeFile(dumped("req7_b8.bmp"));
  // Worked example: texel 0 is R 10, G 20, B 30, A 40. Pixel lists b, g, r, so the file's B, G, R
  // order decodes as {30, 20, 10}, and alpha is dropped.
  EXPECT_EQ(image.pixels, (std::vector<Pixel>{{30, 20, 10}, {70, 60, 50}}));
  // Floats against max 1, clamped; padded to 4 pixels with black.
  const std::vector<Pixel> floats = {{0, 255, 127}, {63, 0, 255}, {0, 0, 0}, {0, 0, 0}};
  char b32[] = "b32.bmp";
  dump->dumpGLTextureRgba32F_RGB8U(b32, t32);
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_b32.bmp")).pixels, floats);
  char b16[] = "b16.bmp";
  dump->dumpGLTextureRgba16F_RGB8U(b16, t16);
  // The halves equal the floats exactly, so the 16-bit member must produce the same pixels as the
  // 32-bit one.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_b16.bmp")).pixels, floats);

  // A channel-selecting dumper with dump false writes nothing, enabled or not.
  dump->enableDump();
  const bool no = false;
  const int four = 4;
  // The dump argument is false, so nothing is written even though enableDump was called just
  // above.
  dump->dumpGLTextureRaw8U(t8, no, four, {0}, "off");
  dump->dumpGLTextureBmp32F(t32, no, 1.0f, four, {0, 1, 2}, "off.bmp");
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_off.raw")));
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_off.bmp")));
  // A dump skipped by its own flag is silent, with no info line.
  EXPECT_TRUE(infoLines().empty());
}

TEST_F(DumpGLTest, ChannelSelectionKeepsTheOrderedChannels) {
  dump->enableDump();
  const std::vector<uint8_t> rgba8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<float> rgba32f = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                                      0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f};
  const std::vector<half> rgba16f =
      halves({0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, -0.5f, 0.0f, 0.125f, 3.0f});
  GLTexture2D* t8 = texture(3, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba8.data());
  GLTexture2D* t32 = texture(3, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data());
  GLTexture2D* t16 = texture(3, 1, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, rgba16f.data());
  const bool yes = true;
  const int four = 4;

  // B, G, R per pixel, and the red plane; names come from the format.
  dump->dumpGLTextureRaw8U(t8, yes, four, {2, 1, 0}, "sel_%s_%d", "bgr", 8);
  // Worked example: order {2, 1, 0} picks B, G, R of each RGBA texel, so (1, 2, 3, 4) becomes 3,
  // 2, 1. The format "sel_%s_%d" with "bgr" and 8 yields the file name sel_bgr_8, to which .raw is
  // appended.
  EXPECT_EQ(qvtest::readFile(dumped("req7_sel_bgr_8.raw")),
            bytesOf(std::vector<uint8_t>{3, 2, 1, 7, 6, 5, 11, 10, 9}));
  // One entry in the order picks only red: 1, 5, 9.
  dump->dumpGLTextureRaw8U(t8, yes, four, {0}, "red8");
  EXPECT_EQ(qvtest::readFile(dumped("req7_red8.raw")), bytesOf(std::vector<uint8_t>{1, 5, 9}));
  dump->dumpGLTextureRaw32F(t32, yes, four, {2, 1, 0}, "bgr32");
  EXPECT_EQ(qvtest::readFile(dumped("req7_bgr32.raw")),
            bytesOf(std::vector<float>{0.3f, 0.2f, 0.1f, 0.7f, 0.6f, 0.5f, 1.5f, 1.0f, 0.9f}));
  dump->dumpGLTextureRaw32F(t32, yes, four, {0}, "red32");
  EXPECT_EQ(qvtest::readFile(dumped("req7_red32.raw")),
            bytesOf(std::vector<float>{0.1f, 0.5f, 0.9f}));
  // Channel 3 picks the alphas of the three half texels, 1.0, 2.0 and 3.0, written as halves.
  dump->dumpGLTextureRaw16F(t16, yes, four, {3}, "alpha16");
  EXPECT_EQ(qvtest::readFile(dumped("req7_alpha16.raw")), bytesOf(halves({1.0f, 2.0f, 3.0f})));

  // BMP members: output channels R, G, B are written B, G, R; 3 pixels padded to 4.
  dump->dumpGLTextureBmp8U(t8, yes, 255, four, {0, 1, 2}, "sel8.bmp");
  // With max 255 the 8-bit values pass through unscaled. Output channels R, G, B land in the file
  // as B, G, R, so texel (1, 2, 3) decodes as {3, 2, 1}.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_sel8.bmp")).pixels,
            (std::vector<Pixel>{{3, 2, 1}, {7, 6, 5}, {11, 10, 9}, {0, 0, 0}}));
  // Against max 2: trunc(v / 2 x 255), clamped.
  dump->dumpGLTextureBmp32F(t32, yes, 2.0f, four, {0, 1, 2}, "sel32.bmp");
  // Worked example: 0.1 / 2 x 255 = 12.75 gives 12, 0.3 gives 38.25 and so 38, 1.5 gives 191.25
  // and so 191, and 0.9 gives 114.75 and so 114. Each channel value is truncated.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_sel32.bmp")).pixels,
            (std::vector<Pixel>{{38, 25, 12}, {89, 76, 63}, {191, 127, 114}, {0, 0, 0}}));
  // Half precision against max 2 (a half): 0.75 / 2 x 255 = 95.625, 1.75 / 2 x 255 = 223.125,
  // -0.5 clamps to 0.
  dump->dumpGLTextureBmp16F(t16, yes, 2.0f, four, {0, 1, 2}, "sel16.bmp");
  // Worked example for the third texel: R -0.5 clamps to 0, G 0 gives 0, and B 0.125 / 2 x 255 =
  // 15.94 gives 15, hence {15, 0, 0}.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_sel16.bmp")).pixels,
            (std::vector<Pixel>{{95, 63, 31}, {223, 191, 159}, {15, 0, 0}, {0, 0, 0}}));
  EXPECT_TRUE(infoLines().empty());
}

// With one or two channels the rows are 3, 6 or 12 bytes long, so the expected tightly packed
// bytes show the reads carry no row padding.
TEST_F(DumpGLTest, NarrowReadsPackTheirRows) {
  dump->enableDump();
  // One, two and three bytes per pixel over 3-pixel rows: 3, 6 and 9 bytes a row.
  const std::vector<uint8_t> r8 = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> rg8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<half> r16f = halves({1, 2, 3, 4, 5, 6});
  GLTexture2D* tr8 = texture(3, 2, GL_R8, GL_RED, GL_UNSIGNED_BYTE, r8.data());
  GLTexture2D* trg8 = texture(3, 2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, rg8.data());
  GLTexture2D* tr16 = texture(3, 2, GL_R16F, GL_RED, GL_HALF_FLOAT, r16f.data());
  const bool yes = true;
  const int one = 1, two = 2;
  dump->dumpGLTextureRaw8U(tr8, yes, one, {0}, "r8");
  EXPECT_EQ(qvtest::readFile(dumped("req7_r8.raw")), bytesOf(r8));
  // Order {1, 0} swaps the two channels of each texel, so (1, 2) becomes 2, 1.
  dump->dumpGLTextureRaw8U(trg8, yes, two, {1, 0}, "gr8");
  EXPECT_EQ(qvtest::readFile(dumped("req7_gr8.raw")),
            bytesOf(std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}));
  dump->dumpGLTextureRaw16F(tr16, yes, one, {0}, "r16");
  EXPECT_EQ(qvtest::readFile(dumped("req7_r16.raw")), bytesOf(r16f));
  EXPECT_TRUE(infoLines().empty());
}

// Each case is rejected. The cases cover an index at or above the channel count, a negative index,
// an empty order, and a channel count of zero or below. For each, the raw member and the BMP
// member each log exactly one line naming their own file.
TEST_F(DumpGLTest, InvalidChannelArgumentsDumpNothing) {
  dump->enableDump();
  const std::vector<float> rgba32f(8, 0.5f);
  GLTexture2D* t32 = texture(2, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba32f.data());
  struct Case {
    int channels;
    std::vector<int> order;
  } cases[] = {{4, {4}}, {4, {0, -1}}, {3, {3}}, {4, {}}, {0, {0}}, {-2, {0}}, {1, {1}}};
  const bool yes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.order.size());
    dump->dumpGLTextureRaw32F(t32, yes, c.channels, c.order, "bad");
    dump->dumpGLTextureBmp32F(t32, yes, 1.0f, c.channels, c.order, "bad.bmp");
    const std::string why =
        ": channel order invalid for " + std::to_string(c.channels) + " channels, nothing dumped";
    // infoLines consumes what it returns, so each iteration compares only the two lines that its
    // own pair of calls produced.
    EXPECT_EQ(infoLines(),
              (std::vector<std::string>{"[DumpUtils] bad" + why, "[DumpUtils] bad.bmp" + why}));
  }
  char name[] = "chan";
  dump->dumpGLTextureRgba32FChannel(name, t32, 4);
  dump->dumpGLTextureRgba32FChannel(name, t32, -1);
  // Checked after every invalid call above, not just the last, since no file may appear anywhere
  // under the root.
  EXPECT_TRUE(allFiles().empty());
  EXPECT_EQ(infoLines(),
            (std::vector<std::string>{"[DumpUtils] chan: channel 4 is not 0..3, nothing dumped",
                                      "[DumpUtils] chan: channel -1 is not 0..3, nothing dumped"}));
}

// Each check line is the prefix followed by values read from the texture. The four-pixel RGBA8
// texture is expected to log only three pixel lines, while the one-pixel texture logs one.
TEST_F(DumpGLTest, FromIdDumpersLogOnlyTheValuesThatExist) {
  dump->enableDump();
  const std::vector<uint8_t> one = {1, 2, 3, 4};
  std::vector<uint8_t> four(16);
  for (size_t i = 0; i < four.size(); ++i) four[i] = static_cast<uint8_t>(i + 1);
  const std::vector<uint32_t> words = {7, 0xFFFFFFFFu, 9};
  const std::vector<half> rgba16f = halves({0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 2.0f, 3.0f, 4.0f});
  // RGB10_A2 words: r 1023, g 0, b 512, a 3; then r 1, g 2, b 3, a 0.
  const std::vector<uint32_t> packed = {1023u | (512u << 20) | (3u << 30),
                                        1u | (2u << 10) | (3u << 20)};
  const GLuint id1 = texture(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, one.data())->getTextureId();
  const GLuint id4 =
      texture(4, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, four.data())->getTextureId();
  const GLuint idWords =
      texture(3, 1, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, words.data())->getTextureId();
  const GLuint idHalf =
      texture(2, 1, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, rgba16f.data())->getTextureId();
  const GLuint idPacked =
      texture(2, 1, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, packed.data())
          ->getTextureId();
  // The fixed start of every check line; the values follow with no separator after the colon.
  auto prefix = [](GLuint id) {
    return "------------------check id: " + std::to_string(id) + ", dstBuffer:";
  };

  char c1[] = "c1.bmp";
  dump->dumpGLTextureFromIdRgba8U(c1, id1, 1, 1);
  EXPECT_EQ(infoLines(), std::vector<std::string>{prefix(id1) + "1, 2, 3, 4"});
  // The one-pixel RGBA8 BMP is not padded, so exactly one pixel decodes.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_c1.bmp")).pixels, (std::vector<Pixel>{{3, 2, 1}}));

  char c4[] = "c4.bmp";
  dump->dumpGLTextureFromIdRgba8U(c4, id4, 4, 1);
  EXPECT_EQ(infoLines(),
            (std::vector<std::string>{prefix(id4) + "1, 2, 3, 4", prefix(id4) + "5, 6, 7, 8",
                                      prefix(id4) + "9, 10, 11, 12"}));

  char w[] = "words";
  dump->dumpGLTextureFromIdGray32U(w, idWords, 3, 1);
  // Unsigned words are logged in decimal, separated by commas with no spaces, all on one line,
  // unlike the per-pixel RGBA8 lines.
  EXPECT_EQ(infoLines(), std::vector<std::string>{prefix(idWords) + "7,4294967295,9"});
  EXPECT_EQ(qvtest::readFile(dumped("req7_words.raw")), bytesOf(words));

  char p[] = "packed";
  dump->dumpGLTextureFromIdRgba32U(p, idPacked, 2, 1);
  // The packed texels are logged and written as whole 32-bit words, not split into their channels.
  EXPECT_EQ(infoLines(), std::vector<std::string>{prefix(idPacked) + std::to_string(packed[0]) +
                                                  "," + std::to_string(packed[1])});
  EXPECT_EQ(qvtest::readFile(dumped("req7_packed.raw")), bytesOf(packed));

  char h[] = "h.bmp";
  dump->dumpGLTextureFromIdRgba16F(h, idHalf, 2, 1);
  EXPECT_EQ(infoLines(),
            (std::vector<std::string>{prefix(idHalf) + "0.250000, 0.500000, 0.750000, 1.000000",
                                      prefix(idHalf) + "-1.000000, 2.000000, 3.000000, 4.000000"}));
  // Worked example: (0.25, 0.5, 0.75) x 255 gives r 63, g 127, b 191. (-1, 2, 3) clamps to r 0, g
  // 255, b 255. The two pixels are padded to four with black.
  EXPECT_EQ(bmptest::decodeFile(dumped("req7_h.bmp")).pixels,
            (std::vector<Pixel>{{191, 127, 63}, {255, 255, 0}, {0, 0, 0}, {0, 0, 0}}));

  // A name that is no texture: the framebuffer is incomplete, the read refused, nothing dumped.
  char bad[] = "bad.bmp";
  dump->dumpGLTextureFromIdRgba8U(bad, 9999, 2, 2);
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_bad.bmp")));
  // Only the DumpUtils line is compared here; infoLines drops any error-priority GL lines.
  EXPECT_EQ(infoLines(),
            std::vector<std::string>{"[DumpUtils] glReadPixels error 1286, bad.bmp not dumped"});
}

// The buffer's rows are stride pixels apart, wider than its width of 3. The dumpers must copy only
// the first three pixels of each row.
TEST_F(DumpGLTest, GraphicBufferDumpersReadWidthPixelsPerRow) {
  dump->enableDump();
  smart_pointer<HwImageBuffer> buffer = HwImageBuffer::create(3, 2, 22, 0x33, GL_NEAREST);
  ASSERT_NE(buffer.get(), nullptr);
  BufferPlanes planes;
  ASSERT_EQ(buffer->lock(0x33ul, &planes), 0);
  const int stride = planes.stride[0];
  ASSERT_GT(stride, 3) << "the stand-in pads rows";
  // Each pixel holds four halves, at index (y x stride + x) x 4 + c.
  half* px = static_cast<half*>(planes.address[0]);
  std::vector<float> all;
  std::vector<float> alpha;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < stride; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Pixels past the width hold a marker that must not show up.
        const float v = x < 3 ? static_cast<float>(10 * y + x) + 0.25f * c : 999.0f;
        px[(static_cast<size_t>(y) * stride + x) * 4 + c] = half(v);
        if (x < 3) all.push_back(v);
        if (x < 3 && c == 3) alpha.push_back(v);
      }
    }
  }
  // Releases the test's own lock. The later checks rely on unlock failing once no lock is held.
  ASSERT_EQ(buffer->unlock(), 0);

  char name[] = "hw";
  dump->dumpHwImageBufferRgba16F(name, buffer.get());
  // The expected bytes are the halves widened to 4-byte floats, 16 bytes a pixel, with the padding
  // pixels left out.
  EXPECT_EQ(qvtest::readFile(dumped("req7_hw.raw")), bytesOf(all));
  dump->dumpHwImageBufferRgba16FChannel(name, buffer.get(), 3);
  // The channel member writes to the same file name, replacing the earlier file, and keeps only
  // channel 3 of each pixel.
  EXPECT_EQ(qvtest::readFile(dumped("req7_hw.raw")), bytesOf(alpha));
  EXPECT_TRUE(infoLines().empty());
  // A successful unlock here would mean a dumper left its lock held.
  EXPECT_NE(buffer->unlock(), 0) << "every lock was released";

  // A failed lock, a channel outside 0..3 and a buffer of another format dump nothing.
  std::remove(dumped("req7_hw.raw").c_str());
  // Makes only the next lock fail, so the first dump call below meets the failure.
  platform::graphicBufferFailNext(platform::GraphicBufferOp::Lock);
  dump->dumpHwImageBufferRgba16F(name, buffer.get());
  dump->dumpHwImageBufferRgba16FChannel(name, buffer.get(), 4);
  // Created with another format value, which the Rgba16F member must refuse.
  smart_pointer<HwImageBuffer> rgba8 = HwImageBuffer::create(3, 2, 1, 0x33, GL_NEAREST);
  ASSERT_NE(rgba8.get(), nullptr);
  dump->dumpHwImageBufferRgba16F(name, rgba8.get());
  dump->dumpHwImageBufferRgba16F(name, nullptr);
  EXPECT_FALSE(qvtest::fileExists(dumped("req7_hw.raw")));
  // The four failing calls below are expected to produce only three info lines between them.
  EXPECT_EQ(infoLines().size(), 3u);
  EXPECT_NE(buffer->unlock(), 0) << "a failed lock leaves nothing to unlock";
  // Clears the injected failures so none carries over into a later test.
  platform::graphicBufferClearFailures();
}

}  // namespace
