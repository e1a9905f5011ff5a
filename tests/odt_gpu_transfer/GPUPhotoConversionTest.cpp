// The colour-conversion stages of the GL photo path through real YUV graphic buffers (the EGL
// stand-in's native images): YUV to RGB from the raw samples of each pixel's 2x2 block, RGB to
// YUV written with per-block chroma and truncation to codes, each against its formula
// evaluated in double precision on the CPU.
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../gl/YuvBufferSupport.h"
#include "../odt_gpu/StageTestSupport.h"
#include "PhotoConversionReference.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"
#include "modules/odt/gpu/GPUPhotoRgbToYuv.h"
#include "modules/odt/gpu/GPUYuvToRgb.h"
#include "platform/graphic_buffer.h"
#include "support/MemoryCheck.h"

namespace {

using gltest::GLContextTest;
using odtgputest::readTexture;
using yuvtest::Codes;

using photoref::Rgb;
using photoref::rgbToYuvOutput;
using photoref::yuvToRgb;

constexpr int32_t kNv21 = HAL_PIXEL_FORMAT_YCRCB_420_SP;
constexpr int32_t kVendorP010 = HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;

class PhotoConversionTest : public GLContextTest {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    qvtest::startMemoryAccounting();
    mBuffers = platform::graphicBufferLiveCount();
  }
  void TearDown() override {
    mToRgb->unloadContext();
    mToYuv->unloadContext();
    EXPECT_EQ(platform::nativeImageCount(), 0);
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
    EXPECT_NO_OUTSTANDING_MEMORY();
    GLContextTest::TearDown();
  }

  // A texture over a buffer as the GL photo path makes it (external target, linear filter).
  static smart_pointer<GLTexture2D> external(ShareBuffer* b) {
    return new GLTexture2DOES(ShareBuffer_GetNativeBuffer(b), GL_TEXTURE_EXTERNAL_OES,
                              static_cast<int>(ShareBuffer_GetWidth(b)),
                              static_cast<int>(ShareBuffer_GetHeight(b)), GL_LINEAR);
  }
  static smart_pointer<GLTexture2D> floatTexture(int w, int h, std::vector<float>* data) {
    return new GLTexture2D(w, h, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST,
                           data == nullptr ? nullptr : data->data());
  }

  smart_pointer<GPUYuvToRgb> mToRgb = new GPUYuvToRgb();
  smart_pointer<GPUPhotoRgbToYuv> mToYuv = new GPUPhotoRgbToYuv();

 private:
  int mBuffers = 0;
};

TEST_F(PhotoConversionTest, YuvToRgbConvertsTheRawSamplesOfEachPixelUnclamped) {
  ASSERT_EQ(mToRgb->loadContext(), 0);
  const int w = 4;
  const int h = 2;
  for (int32_t format : {kNv21, kVendorP010}) {
    SCOPED_TRACE(format);
    const unsigned max = yuvtest::maxCode(format);
    const unsigned k = max / 255;  // codes per 8-bit code
    // Block 0: the chroma code nearest the centre; block 1: chroma at both ends, so that R and
    // B leave [0, 1] and stay there.
    Codes codes(w, h);
    const unsigned y8[8] = {0, 60, 128, 255, 200, 255, 10, 0};
    for (int i = 0; i < w * h; ++i) codes.y[i] = y8[i] * k;
    codes.cb = {128 * k, 0};
    codes.cr = {128 * k, max};
    ShareBuffer* b = ShareBuffer_Create(w, h, format, 0x33);
    yuvtest::writeCodes(b, codes);
    smart_pointer<GLTexture2D> src = external(b);
    smart_pointer<GLTexture2D> dst = floatTexture(w, h, nullptr);
    platform::logClear();

    EXPECT_EQ(mToRgb->process(src.get(), dst.get()), 0);
    EXPECT_TRUE(gltest::errorLines().empty());
    std::vector<float> px = readTexture(dst->getTextureId(), w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        const Rgb e = yuvToRgb(codes.Y(x, y) / double(max), codes.Cb(x / 2, 0) / double(max),
                               codes.Cr(x / 2, 0) / double(max));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], e[c], 2e-6) << x << "," << y << " " << c;
        EXPECT_EQ(p[3], 1.0f);
      }
    }
    // The centre is 0.5, not the middle code: in block 0 (chroma code 128, or 512 for 10 bits)
    // R - G = (1.370705 + 0.698001 + 0.337633) x (code / max - 0.5), not 0.
    EXPECT_NEAR(px[1 * 4 + 0] - px[1 * 4 + 1], 2.406339 * (128.0 * k / max - 0.5), 1e-6);
    // Pixel (3, 0) has Y 255 and Cr at the top: R above 1 is kept.
    EXPECT_GT(px[3 * 4], 1.6f);
    src->recycle();
    dst->recycle();
    ShareBuffer_Destroy(b);
  }
}

TEST_F(PhotoConversionTest, RgbToYuvRoundsToNearestCodeWithChromaMeanPerBlock) {
  ASSERT_EQ(mToYuv->loadContext(), 0);
  const int w = 5;
  const int h = 3;
  // Block (0, 0): red, green, blue and white, whose chroma means are the centre exactly; the
  // other pixels are greys and colour ramps.
  std::vector<Rgb> colours(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      colours[y * w + x] = {0.07 * x + 0.31 * y, 0.5, 1.0 - 0.11 * x - 0.2 * y};
    }
  }
  colours[0] = {1, 0, 0};
  colours[1] = {0, 1, 0};
  colours[w] = {0, 0, 1};
  colours[w + 1] = {1, 1, 1};
  colours[2] = {0.5, 0.5, 0.5};                          // mid-grey
  colours[3] = {100.6 / 255, 100.6 / 255, 100.6 / 255};  // rounds up
  colours[4] = {100.3 / 255, 100.3 / 255, 100.3 / 255};  // rounds down
  colours[2 * w + 4] = {1.4, -0.2, 0.5};                 // beyond [0, 1]
  std::vector<float> texels;
  for (const Rgb& c : colours)
    texels.insert(texels.end(), {float(c[0]), float(c[1]), float(c[2]), 1.0f});

  for (int32_t format : {kNv21, kVendorP010}) {
    SCOPED_TRACE(format);
    const unsigned max = yuvtest::maxCode(format);
    Codes expected(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        expected.Y(x, y) = yuvtest::storedCode(rgbToYuvOutput(colours[y * w + x])[0], max);
      }
    }
    for (int by = 0; by < expected.blocksY(); ++by) {
      for (int bx = 0; bx < expected.blocksX(); ++bx) {
        Rgb sum{};
        int n = 0;
        for (int y = 2 * by; y < std::min(2 * by + 2, h); ++y) {
          for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x, ++n) {
            const Rgb yuv = rgbToYuvOutput(colours[y * w + x]);
            sum[1] += yuv[1];
            sum[2] += yuv[2];
          }
        }
        expected.Cb(bx, by) = yuvtest::storedCode(sum[1] / n, max);
        expected.Cr(bx, by) = yuvtest::storedCode(sum[2] / n, max);
      }
    }
    if (max == 255) {
      // By hand: mid-grey Y = 0.5 x 1.000452 + 0.5/255 gives code 128 (127.56 rounded); the
      // greys 100.6 and 100.3 give 101 and 100 (nearest, where truncation alone gives 100
      // twice); block (0, 0) averages to the centre, 128.5/255, code 128; the top-left pixel
      // alone (red) would give 85.
      EXPECT_EQ(expected.Y(2, 0), 128u);
      EXPECT_EQ(expected.Y(3, 0), 101u);
      EXPECT_EQ(expected.Y(4, 0), 100u);
      EXPECT_EQ(expected.Cb(0, 0), 128u);
      EXPECT_EQ(expected.Cr(0, 0), 128u);
      EXPECT_EQ(yuvtest::storedCode(rgbToYuvOutput(colours[0])[1], max), 85u);
    }

    ShareBuffer* b = ShareBuffer_Create(w, h, format, 0x33);
    const android_ycbcr planes = yuvtest::planesOf(b);
    smart_pointer<GLTexture2D> src = floatTexture(w, h, &texels);
    smart_pointer<GLTexture2D> dst = external(b);
    platform::logClear();

    EXPECT_EQ(mToYuv->process(src.get(), dst.get()), 0);
    // The wrap refusal of the external target is the only line; the attachment takes no error.
    for (const std::string& l : gltest::errorLines()) {
      EXPECT_EQ(l, "          glTexParameteri glError: 1280 ");
    }
    // The planes hold the result when the pass returns, read as the engine reads them: from
    // the memory, without a lock.
    unsigned lowBits = 0;
    Codes stored = yuvtest::codesAt(planes, w, h, yuvtest::isTenBit(format), &lowBits);
    EXPECT_EQ(stored.y, expected.y);
    EXPECT_EQ(stored.cb, expected.cb);
    EXPECT_EQ(stored.cr, expected.cr);
    EXPECT_EQ(lowBits, 0u);
    src->recycle();
    dst->recycle();
    ShareBuffer_Destroy(b);
  }
}

TEST_F(PhotoConversionTest, NullTexturesAreRefusedWithoutTouchingGl) {
  ASSERT_EQ(mToRgb->loadContext(), 0);
  ASSERT_EQ(mToYuv->loadContext(), 0);
  smart_pointer<GLTexture2D> tex = floatTexture(1, 1, nullptr);
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  const auto before = gltest::liveNames();
  const std::function<int(GLTexture2D*, GLTexture2D*)> stages[] = {
      [&](GLTexture2D* s, GLTexture2D* d) { return mToRgb->process(s, d); },
      [&](GLTexture2D* s, GLTexture2D* d) { return mToYuv->process(s, d); }};
  for (const auto& process : stages) {
    EXPECT_EQ(process(nullptr, tex.get()), -1);
    EXPECT_EQ(process(tex.get(), nullptr), -1);
    EXPECT_EQ(process(nullptr, nullptr), -1);
  }
  EXPECT_EQ(gltest::liveNames(), before);
  GLint after = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
  EXPECT_EQ(after, framebuffer);
  tex->recycle();
}

TEST_F(PhotoConversionTest, ProgramThatWasNotBuiltFailsLoadAndPassAndDrawsNothing) {
  // Loading without a current context is how the build fails here.
  ASSERT_EQ(mEngine->stop(), 0);
  EXPECT_EQ(mToRgb->loadContext(), -1);
  EXPECT_EQ(mToYuv->loadContext(), -1);
  ASSERT_EQ(mEngine->startup(), 0);
  std::vector<float> seven(4, 7.0f);
  smart_pointer<GLTexture2D> src = floatTexture(1, 1, &seven);
  smart_pointer<GLTexture2D> dst = floatTexture(1, 1, &seven);
  EXPECT_EQ(mToRgb->process(src.get(), dst.get()), -1);
  EXPECT_EQ(mToYuv->process(src.get(), dst.get()), -1);
  EXPECT_EQ(readTexture(dst->getTextureId(), 1, 1), seven);  // not cleared, not drawn

  // Never loaded: nothing drawn either, and no failure to report.
  mToRgb->unloadContext();
  EXPECT_EQ(mToRgb->process(src.get(), dst.get()), 0);
  EXPECT_EQ(readTexture(dst->getTextureId(), 1, 1), seven);
  src->recycle();
  dst->recycle();
}

}  // namespace
