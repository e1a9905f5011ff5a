// Pieces shared by the algo and conversion path tests: host graphic buffers of the platform
// stand-in (P010 with 10-bit codes in the low bits, RGBA half float), pictures, and CPU
// references of the kernels those paths run, composed from the kernel references of
// tests/odt_ocl.
#pragma once

#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "OdtTestUtil.h"
#include "RecordOffsets.h"

namespace algotest {

constexpr int32_t kP010Format = 0x7FA30C0A;
constexpr int32_t kRgbaF16Format = 22;
constexpr uint16_t kUntouched = 0x3FF;  // fills output buffers before a request

constexpr char kHdr2SdrCurve[] = "/odm/etc/camera/fb_model/AITM_hdr2sdr_65536_fp32.bin";
constexpr char kSdr2HdrCurve[] = "/odm/etc/camera/fb_model/AITM_sdr2hdr_65536_fp32.bin";

// A host graphic buffer of the platform stand-in, mapped for the test, that can describe itself in
// a host image record (width, height, stride in bytes, scanline and the CPU address of its
// memory, at their documented offsets). The buffer has scanline rows (by default the height).
class HostBuffer {
 public:
  HostBuffer(int width, int height, int32_t format, int bytesPerPixel, int scanline = 0)
      : mBuffer(ShareBuffer_Create(width, scanline > 0 ? scanline : height, format, 0x33)) {
    EXPECT_NE(mBuffer, nullptr);
    void* address = nullptr;
    EXPECT_EQ(ShareBuffer_Lock(mBuffer, 0x33, &address), 0);
    EXPECT_EQ(ShareBuffer_Unlock(mBuffer), 0);
    mBase = static_cast<uint8_t*>(address);
    mSize = ShareBuffer_GetSize(mBuffer);
    stride = static_cast<int>(ShareBuffer_GetStride(mBuffer)) * bytesPerPixel;
    mWidth = width;
    mHeight = height;
    mScanline = scanline > 0 ? scanline : height;
  }
  ~HostBuffer() { ShareBuffer_Destroy(mBuffer); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;

  const void* handle() const { return ShareBuffer_GetNativeHandle(mBuffer); }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(mBase, mBase + mSize); }
  uint16_t* words() const { return reinterpret_cast<uint16_t*>(mBase); }
  void fill(uint16_t word) {
    for (size_t i = 0; i < mSize / 2; ++i) words()[i] = word;
  }

  // Writes the buffer's description into a 168-byte image record.
  void describe(void* record) const {
    auto* r = static_cast<uint8_t*>(record);
    memcpy(r + rec::Image::width, &mWidth, sizeof(mWidth));
    memcpy(r + rec::Image::height, &mHeight, sizeof(mHeight));
    memcpy(r + rec::Image::stride, &stride, sizeof(stride));
    memcpy(r + rec::Image::scanline, &mScanline, sizeof(mScanline));
    memcpy(r + rec::Image::planes, &mBase, sizeof(mBase));
  }

  int stride = 0;

 private:
  ShareBuffer* mBuffer;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mScanline = 0;
  uint8_t* mBase = nullptr;
  size_t mSize = 0;
};

// A P010 buffer of the picture's size holding its codes in the low 10 bits.
class P010Buffer : public HostBuffer {
 public:
  P010Buffer(int width, int height, int scanline = 0)
      : HostBuffer(width, height, kP010Format, 2, scanline),
        mRows(scanline > 0 ? scanline : height) {
    fill(0);
  }
  explicit P010Buffer(const odtref::P010& picture) : P010Buffer(picture.w, picture.h) {
    write(picture);
  }
  int pitch() const { return stride / 2; }
  // Buffer row of picture row y (the chroma rows follow the scanline luma rows).
  int row(int y, int h) const { return y < h ? y : mRows + (y - h); }
  void write(const odtref::P010& p) {
    for (int y = 0; y < odttest::yuvRows(p.h); ++y) {
      for (int x = 0; x < p.w; ++x) words()[row(y, p.h) * pitch() + x] = p.data[y * p.w + x];
    }
  }
  // The w x h picture the buffer holds.
  odtref::P010 read(int w, int h) const {
    odtref::P010 p(w, h);
    for (int y = 0; y < odttest::yuvRows(h); ++y) {
      for (int x = 0; x < w; ++x) p.data[y * w + x] = words()[row(y, h) * pitch() + x];
    }
    return p;
  }

 private:
  int mRows;
};

// An RGBA half-float buffer.
class RgbaBuffer : public HostBuffer {
 public:
  RgbaBuffer(int width, int height) : HostBuffer(width, height, kRgbaF16Format, 8) {}
  float channel(int x, int y, int c) const {
    _Float16 h;
    memcpy(&h, &words()[y * (stride / 2) + 4 * x + c], sizeof(h));
    return static_cast<float>(h);
  }
};

// A P010 picture whose colours all lie inside the RGB cube, so that a conversion to RGB and back
// loses nothing but rounding.
inline odtref::P010 inGamutP010(int w, int h, uint32_t seed) {
  odtref::Rng rng(seed);
  odtref::P010 p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.luma(x, y) = static_cast<uint16_t>(rng.range(300, 700));
  }
  for (int j = 0; j < h / 2; ++j) {
    for (int i = 0; i < w / 2; ++i) {
      p.u(i, j) = static_cast<uint16_t>(rng.range(450, 570));
      p.v(i, j) = static_cast<uint16_t>(rng.range(450, 570));
    }
  }
  return p;
}

// 257-entry tables: positions 4 i (the last 1023), and a straight line 0, step, 2 step, ...
inline std::vector<int32_t> positions257() {
  std::vector<int32_t> t(257);
  for (int i = 0; i < 257; ++i) t[i] = std::min(4 * i, 1023);
  return t;
}
inline std::vector<int32_t> line257(int step) {
  std::vector<int32_t> t(257);
  for (int i = 0; i < 257; ++i) t[i] = step * i;
  return t;
}

// The 1024-entry curve of an x table of positions 4 i (the last 1023) and any y table: code k
// sits at sample index p = 256 / 1023 x s(k), where s(k) = k below 1020, 1020 + 4 (k - 1020) / 3
// on the last, three-code segment and 1023 at the top; the curve is y linearly interpolated at
// p, over 1023.
inline std::vector<float> curveOverPositions(const std::vector<int32_t>& y) {
  std::vector<float> curve(1024);
  for (int k = 0; k < 1024; ++k) {
    double s = k < 1020 ? k : (k < 1023 ? 1020 + 4.0 * (k - 1020) / 3.0 : 1023.0);
    double p = 256.0 / 1023.0 * s;
    int i = std::min(static_cast<int>(p), 256);
    int next = std::min(i + 1, 256);
    double f = p - i;
    curve[k] = static_cast<float>(std::min(1.0, (y[i] * (1 - f) + y[next] * f) / 1023.0));
  }
  return curve;
}

// odt_cvtm_gamma_p010 on the CPU: per 2x2 block, the pixels through the curve, luma per pixel
// and chroma from the block mean, rounded.
inline odtref::P010 cvtmReference(const odtref::P010& src, const std::vector<float>& curve) {
  odtref::P010 out(src.w, src.h);
  out.data = odttest::blockPlane<uint16_t>(
      src.w, src.w, src.h, 0, [&](int i, int j, uint16_t* luma, uint16_t& u, uint16_t& v) {
        odtref::Rgb c[4];
        odttest::blockRgb(src, i, j, c);
        for (auto& px : c) px = odtref::lut1023(curve, px);
        odttest::p010BlockCodes(c, true, luma, u, v);
      });
  return out;
}

// The AITM kernels on the CPU: every pixel through the 65,536-entry curve.
inline odtref::P010 aitmReference(const odtref::P010& src, const std::vector<float>& curve) {
  odtref::P010 out(src.w, src.h);
  out.data =
      odttest::aitmPlane(std::vector<uint16_t>(src.data.size(), 0), src.w, src.w, src.h, src.h,
                         [&](int x, int y) { return odtref::lut65535(curve, src.rgb(x, y)); });
  return out;
}

// Every sample within one code.
inline ::testing::AssertionResult withinOneCode(const odtref::P010& got, const odtref::P010& want) {
  return odttest::sameSamples(got.data, want.data, static_cast<size_t>(want.w), 1.0);
}

// Whether the lines hold `want` in this order (other lines may come between).
inline ::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& want) {
  size_t at = 0;
  for (const std::string& l : lines) {
    if (at < want.size() && l == want[at]) ++at;
  }
  if (at == want.size()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "missing line \"" << want[at] << "\" in:\n";
  for (const std::string& l : lines) failure << "  " << l << "\n";
  return failure;
}

}  // namespace algotest
