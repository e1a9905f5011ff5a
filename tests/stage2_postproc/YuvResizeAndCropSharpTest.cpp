// The YUV resize, crop and sharpen stage on real NV21 graphic buffers through the EGL stand-in's
// YUV images (platform/egl_stand_in.h): the luma sharpened into the destination rectangle
// against a CPU reference of the kernel and taps, the chroma passed through, the rest of the
// destination cleared; the refusals and the log line.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../gl/GLTestSupport.h"
#include "../gl/YuvBufferSupport.h"
#include "SharpenReference.h"
#include "YuvStageSupport.h"
#include "modules/stage2_postproc/resize/renders/YuvResizeAndCropSharp.h"
#include "platform/graphic_buffer.h"

namespace {

using gltest::GLContextTest;
using sharpentest::referenceKernel;
using yuvstagetest::filled;
using yuvstagetest::texturedPicture;
using yuvstagetest::YuvImage;
using yuvtest::Codes;

int clampTap(int m, int n) { return std::min(std::max(m, 0), n - 1); }

struct Rect {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  // The source texel under destination pixel (px, py) with nearest sampling.
  int srcX(int px, int sw) const { return static_cast<int>(std::floor((px - x + 0.5) * sw / w)); }
  int srcY(int py, int sh) const { return static_cast<int>(std::floor((py - y + 0.5) * sh / h)); }
};

// The luma of destination pixel (px, py) inside the rectangle, normalised, before the target's
// truncation: 2 Y - blur(Y) at the source texel under the pixel, taps one source texel apart,
// clamped to the source's edges.
double referenceLuma(Codes& src, const Rect& r, int px, int py, int size, double sigma) {
  const std::vector<double> k = referenceKernel(size, sigma);
  const int radius = size / 2;
  const int sx = r.srcX(px, src.width), sy = r.srcY(py, src.height);
  double blur = 0;
  for (int i = -radius; i <= radius; ++i) {
    for (int j = -radius; j <= radius; ++j) {
      blur += k[(i + radius) * size + (j + radius)] *
              src.Y(clampTap(sx + j, src.width), clampTap(sy + i, src.height));
    }
  }
  return (2.0 * src.Y(sx, sy) - blur) / 255.0;
}

class YuvResizeAndCropSharpTest : public gltest::StageTest<YuvResizeAndCropSharp> {
 protected:
  void SetUp() override {
    GLContextTest::SetUp();
    mBuffers = platform::graphicBufferLiveCount();
    createStage();
  }
  void TearDown() override {
    destroyStage();
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
    EXPECT_EQ(platform::nativeImageCount(), 0);
    GLContextTest::TearDown();
  }
  int mBuffers = 0;
};

TEST_F(YuvResizeAndCropSharpTest, SharpensLumaIntoTheRectanglePassesChromaClearsTheRest) {
  constexpr int kDw = 12, kDh = 10;
  struct Case {
    int sw, sh;
    Rect rect;  // in the 12 x 10 destination
    int size;
    float sigma;
  };
  // No destination pixel centre falls on a source texel edge, where nearest sampling could go
  // either way.
  const Case cases[] = {
      {6, 4, {2, 4, 6, 4}, 1, 1.f},     // a copy into the rectangle
      {6, 4, {2, 4, 6, 4}, 3, 1.f},     //
      {6, 4, {4, 2, 6, 4}, 5, 1.5f},    //
      {6, 4, {0, 6, 6, 4}, 7, 0.8f},    // at the destination's corner
      {4, 4, {2, 2, 8, 8}, 3, 1.f},     // enlarged twice: taps stay one source texel apart
      {10, 6, {0, 0, 12, 10}, 7, 2.f},  // scaled over the whole destination, unevenly
      {12, 12, {6, 2, 4, 4}, 5, 1.f},   // reduced to a third: chroma blocks mix
  };
  for (const Case& c : cases) {
    const Rect& r = c.rect;
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " into (" << r.x << "," << r.y
                                      << "," << r.w << "," << r.h << "), size " << c.size);
    Codes src = texturedPicture(c.sw, c.sh);
    YuvImage source(src);
    YuvImage dst(filled(kDw, kDh, 0xAA));
    ASSERT_EQ(mStage->setKernelParam(c.size, c.sigma), 0);
    ASSERT_EQ(mStage->process(source.texture(), dst.texture(), r.x, r.y, r.w, r.h), 0);
    Codes out = dst.codes();
    Codes expected(kDw, kDh);
    // Chroma written per pixel is the source's (raw, as read), cleared to 0 outside; each block
    // stores the mean of its four pixels.
    std::vector<double> cb(kDw * kDh, 0.0), cr(kDw * kDh, 0.0);
    for (int y = 0; y < kDh; ++y) {
      for (int x = 0; x < kDw; ++x) {
        if (!r.contains(x, y)) continue;
        expected.Y(x, y) = yuvtest::storedCode(referenceLuma(src, r, x, y, c.size, c.sigma), 255);
        const int sx = r.srcX(x, c.sw), sy = r.srcY(y, c.sh);
        cb[y * kDw + x] = src.Cb(sx / 2, sy / 2) / 255.0;
        cr[y * kDw + x] = src.Cr(sx / 2, sy / 2) / 255.0;
      }
    }
    for (int by = 0; by < kDh / 2; ++by) {
      for (int bx = 0; bx < kDw / 2; ++bx) {
        double sumCb = 0, sumCr = 0;
        for (int k = 0; k < 4; ++k) {
          const int at = (2 * by + k / 2) * kDw + 2 * bx + k % 2;
          sumCb += cb[at];
          sumCr += cr[at];
        }
        expected.Cb(bx, by) = yuvtest::storedCode(sumCb / 4, 255);
        expected.Cr(bx, by) = yuvtest::storedCode(sumCr / 4, 255);
      }
    }
    EXPECT_EQ(out.y, expected.y);
    EXPECT_EQ(out.cb, expected.cb);
    EXPECT_EQ(out.cr, expected.cr);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(YuvResizeAndCropSharpTest, LogsThePassRectangle) {
  YuvImage source(texturedPicture(4, 4));
  YuvImage dst(filled(8, 6, 0xAA));
  ASSERT_EQ(mStage->setKernelParam(3, 1.f), 0);
  platform::logClear();
  ASSERT_EQ(mStage->process(source.texture(), dst.texture(), 2, 0, 4, 6), 0);
  const auto lines = qvtest::logLines("zuveravoz");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_EQ(lines[0].text, "YuvResizeAndCropSharp  x: 2, y: 0, width: 4, height: 6");
}

TEST_F(YuvResizeAndCropSharpTest, RefusalsLeaveTheDestinationAsItWas) {
  YuvImage source(texturedPicture(4, 4));
  YuvImage dst(filled(4, 4, 0xAA));
  const Codes untouched = filled(4, 4, 0xAA);
  EXPECT_EQ(mStage->process(nullptr, dst.texture(), 0, 0, 4, 4), -1);
  EXPECT_EQ(mStage->process(source.texture(), nullptr, 0, 0, 4, 4), -1);
  // Before setKernelParam the kernel is size 0 with sigma 0: no usable (NaN-free) kernel.
  EXPECT_EQ(mStage->process(source.texture(), dst.texture(), 0, 0, 4, 4), -1);
  const struct {
    int size;
    float sigma;
  } refused[] = {{9, 1.f}, {4, 1.f}, {-1, 1.f}, {3, 0.f}, {3, -1.f}};
  for (const auto& r : refused) {
    SCOPED_TRACE(::testing::Message() << "size " << r.size << " sigma " << r.sigma);
    EXPECT_EQ(mStage->setKernelParam(r.size, r.sigma), 0);  // stored as given
    EXPECT_EQ(mStage->process(source.texture(), dst.texture(), 0, 0, 4, 4), -1);
  }
  Codes out = dst.codes();
  EXPECT_EQ(out.y, untouched.y);
  EXPECT_EQ(out.cb, untouched.cb);
  EXPECT_EQ(out.cr, untouched.cr);
  EXPECT_FALSE(qvtest::logContains("zuveravoz", "YuvResizeAndCropSharp  x:"));
}

}  // namespace
