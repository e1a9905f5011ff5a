// YUV graphic buffers for GL tests: the planes written and read as codes through a CPU lock,
// and the rounding a YUV render target applies (platform/egl_stand_in.h), as a reference.
#pragma once

#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>
#include <system/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace yuvtest {

inline bool isTenBit(int32_t format) {
  return format == HAL_PIXEL_FORMAT_YCBCR_P010 || format == HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_A ||
         format == HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;
}

inline unsigned maxCode(int32_t format) { return isTenBit(format) ? 1023u : 255u; }

// Codes of a w x h image: Y per pixel, Cb and Cr per 2x2 block, row by row.
struct Codes {
  int width = 0;
  int height = 0;
  std::vector<unsigned> y;
  std::vector<unsigned> cb;
  std::vector<unsigned> cr;

  Codes() = default;
  Codes(int w, int h)
      : width(w),
        height(h),
        y(static_cast<size_t>(w) * h),
        cb(static_cast<size_t>(blocksX()) * blocksY()),
        cr(cb.size()) {}
  int blocksX() const { return (width + 1) / 2; }
  int blocksY() const { return (height + 1) / 2; }
  unsigned& Y(int x, int yy) { return y[static_cast<size_t>(yy) * width + x]; }
  unsigned& Cb(int bx, int by) { return cb[static_cast<size_t>(by) * blocksX() + bx]; }
  unsigned& Cr(int bx, int by) { return cr[static_cast<size_t>(by) * blocksX() + bx]; }
};

// Calls f(sample address, code) for every sample of the planes; f may read or write.
template <typename F>
void forEachSample(const android_ycbcr& planes, bool tenBit, Codes& c, F f) {
  const size_t sample = tenBit ? 2 : 1;
  auto* y = static_cast<uint8_t*>(planes.y);
  for (int yy = 0; yy < c.height; ++yy) {
    for (int x = 0; x < c.width; ++x) f(y + yy * planes.ystride + x * sample, c.Y(x, yy));
  }
  for (int by = 0; by < c.blocksY(); ++by) {
    for (int bx = 0; bx < c.blocksX(); ++bx) {
      const size_t at = by * planes.cstride + bx * planes.chroma_step;
      f(static_cast<uint8_t*>(planes.cb) + at, c.Cb(bx, by));
      f(static_cast<uint8_t*>(planes.cr) + at, c.Cr(bx, by));
    }
  }
}

// The planes of a buffer as a CPU lock describes them (locked and unlocked again).
inline android_ycbcr planesOf(ShareBuffer* b) {
  android_ycbcr planes{};
  EXPECT_EQ(ShareBuffer_LockYCbCr(b, 3, &planes), 0);
  EXPECT_EQ(ShareBuffer_Unlock(b), 0);
  return planes;
}

// Writes the codes; 10-bit codes go to the high bits of their words, with lowBits below them.
inline void writeCodes(ShareBuffer* b, Codes c, unsigned lowBits = 0) {
  const bool wide = isTenBit(ShareBuffer_GetFormat(b));
  android_ycbcr planes{};
  ASSERT_EQ(ShareBuffer_LockYCbCr(b, 0x33, &planes), 0);
  forEachSample(planes, wide, c, [&](uint8_t* p, unsigned& code) {
    if (!wide) {
      *p = static_cast<uint8_t>(code);
      return;
    }
    const uint16_t word = static_cast<uint16_t>(code << 6 | (lowBits & 63));
    std::memcpy(p, &word, 2);
  });
  ASSERT_EQ(ShareBuffer_Unlock(b), 0);
}

// The codes the planes at `planes` hold now (no lock: what a reader of the memory sees);
// lowBits (when given) receives the OR of the 10-bit words' low bits.
inline Codes codesAt(const android_ycbcr& planes, int width, int height, bool tenBit,
                     unsigned* lowBits = nullptr) {
  Codes c(width, height);
  if (lowBits != nullptr) *lowBits = 0;
  forEachSample(planes, tenBit, c, [&](uint8_t* p, unsigned& code) {
    if (!tenBit) {
      code = *p;
      return;
    }
    uint16_t word = 0;
    std::memcpy(&word, p, 2);
    code = word >> 6;
    if (lowBits != nullptr) *lowBits |= word & 63;
  });
  return c;
}

// The codes the planes hold, read under a CPU lock.
inline Codes readCodes(ShareBuffer* b, unsigned* lowBits = nullptr) {
  android_ycbcr planes{};
  EXPECT_EQ(ShareBuffer_LockYCbCr(b, 3, &planes), 0);
  Codes c = codesAt(planes, static_cast<int>(ShareBuffer_GetWidth(b)),
                    static_cast<int>(ShareBuffer_GetHeight(b)), isTenBit(ShareBuffer_GetFormat(b)),
                    lowBits);
  EXPECT_EQ(ShareBuffer_Unlock(b), 0);
  return c;
}

// The code a YUV render target stores for a rendered value: truncation of clamp(v, 0, 1) x max,
// where a value within 1/1024 code below a code counts as that code.
inline unsigned storedCode(double v, unsigned max) {
  const double x = std::min(std::max(v, 0.0), 1.0) * max;
  return static_cast<unsigned>(std::min(std::floor(x + 1.0 / 1024.0), static_cast<double>(max)));
}

}  // namespace yuvtest
