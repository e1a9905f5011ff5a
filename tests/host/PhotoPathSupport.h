// Pieces of the photo path tests: host graphic buffers from the platform stand-in with their
// image records, the 1024-entry gamma tables of a request and the curve the engine builds from
// them (a plain CPU formula), and the read-back of NV21, P010 and RGB 888 planes packed to the
// picture's width.
#pragma once

#include <cutils/native_handle.h>
#include <sharebuffer/ShareBuffer.h>
#include <system/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineHostSupport.h"
#include "OdtReference.h"
#include "RequestRecords.h"

namespace phototest {

using enginetest::Record;
using enginetest::Request;

constexpr int kUsage = 0x33;  // CPU read/write often
constexpr uint8_t kFill8 = 0x5C;

// A host graphic buffer of w x h pixels and its image record (stride in bytes). Its scanline,
// the rows of memory above a YUV buffer's chroma plane, is h unless a taller one is given.
class HostBuffer {
 public:
  HostBuffer(int w, int h, int32_t format, int scanline = 0)
      : mW(w),
        mH(h),
        mScanline(std::max(h, scanline)),
        mFormat(format),
        mBuffer(ShareBuffer_Create(w, mScanline, format, kUsage)) {
    EXPECT_NE(mBuffer, nullptr);
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride, strideBytes());
    record.put<int32_t>(rec::Image::scanline, mScanline);
  }
  ~HostBuffer() { ShareBuffer_Destroy(mBuffer); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;

  const void* handle() const { return ShareBuffer_GetNativeHandle(mBuffer); }
  int stridePixels() const { return static_cast<int>(ShareBuffer_GetStride(mBuffer)); }
  int bytesPerPixel() const {
    switch (mFormat) {
      case HAL_PIXEL_FORMAT_RGB_888:
        return 3;
      case HAL_PIXEL_FORMAT_YCRCB_420_SP:
        return 1;
      default:
        return 2;  // P010 and RAW16
    }
  }
  int strideBytes() const { return stridePixels() * bytesPerPixel(); }
  bool yuv() const {
    return mFormat == HAL_PIXEL_FORMAT_YCRCB_420_SP ||
           mFormat == HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;
  }
  // Rows of the memory: luma and chroma rows for the YUV formats.
  int rows() const { return yuv() ? mScanline + mScanline / 2 : mScanline; }
  // The memory rows holding the picture, in order: the h luma rows, then for the YUV formats
  // the h / 2 chroma rows from the scanline on.
  std::vector<int> pictureRows() const {
    std::vector<int> out;
    for (int r = 0; r < mH; ++r) out.push_back(r);
    if (yuv())
      for (int r = 0; r < mH / 2; ++r) out.push_back(mScanline + r);
    return out;
  }
  // Every byte of the memory.
  std::vector<uint8_t> bytes() {
    std::vector<uint8_t> out(static_cast<size_t>(strideBytes()) * rows());
    memcpy(out.data(), lock(), out.size());
    unlock();
    return out;
  }
  void setBytes(const std::vector<uint8_t>& in) {
    memcpy(lock(), in.data(), std::min(in.size(), static_cast<size_t>(strideBytes()) * rows()));
    unlock();
  }
  void fill(uint8_t v) {
    setBytes(std::vector<uint8_t>(static_cast<size_t>(strideBytes()) * rows(), v));
  }
  // The first rowBytes bytes of each picture row, packed.
  std::vector<uint8_t> packed(int rowBytes) {
    const std::vector<uint8_t> all = bytes();
    std::vector<uint8_t> out;
    for (int r : pictureRows()) {
      const auto* row = all.data() + static_cast<size_t>(r) * strideBytes();
      out.insert(out.end(), row, row + rowBytes);
    }
    return out;
  }
  // The memory rows that hold no picture row (those between the luma and chroma planes and
  // after the chroma plane), packed.
  std::vector<uint8_t> rowsOutsidePicture() {
    const std::vector<uint8_t> all = bytes();
    const std::vector<int> picture = pictureRows();
    std::vector<uint8_t> out;
    for (int r = 0; r < rows(); ++r) {
      if (std::find(picture.begin(), picture.end(), r) != picture.end()) continue;
      const auto* row = all.data() + static_cast<size_t>(r) * strideBytes();
      out.insert(out.end(), row, row + strideBytes());
    }
    return out;
  }
  // 16-bit samples, picture rows packed to w samples.
  std::vector<uint16_t> packed16() {
    const std::vector<uint8_t> b = packed(2 * mW);
    std::vector<uint16_t> out(b.size() / 2);
    memcpy(out.data(), b.data(), b.size());
    return out;
  }
  // Writes the picture rows from w-sample rows of 16-bit samples (a P010 picture or a RAW16
  // image); every other byte of the memory is zero.
  void write16(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> all(static_cast<size_t>(strideBytes()) * rows(), 0);
    const std::vector<int> picture = pictureRows();
    for (size_t i = 0; i < picture.size(); ++i) {
      memcpy(all.data() + static_cast<size_t>(picture[i]) * strideBytes(), samples.data() + i * mW,
             2 * static_cast<size_t>(mW));
    }
    setBytes(all);
  }

  Record record{rec::Image::kBytes};

 private:
  void* lock() {
    void* p = nullptr;
    EXPECT_EQ(ShareBuffer_Lock(mBuffer, kUsage, &p), 0);
    return p;
  }
  void unlock() { EXPECT_EQ(ShareBuffer_Unlock(mBuffer), 0); }

  int mW, mH, mScanline;
  int32_t mFormat;
  ShareBuffer* mBuffer;
};

// 1024-entry gamma tables: HLG min(i, last) (the identity up to its top), sRGB a 1/2.2 power.
struct Tables {
  explicit Tables(int last = 1023)
      : hlg(1024), srgb(1024), outHlg(1024, 0x5A5A5A5A), outSrgb(1024, 0x5A5A5A5A) {
    for (int i = 0; i < 1024; ++i) {
      hlg[i] = std::min(i, last);
      srgb[i] = i == 0 ? 0 : static_cast<int>(std::lround(1023.0 * std::pow(i / 1023.0, 1 / 2.2)));
    }
  }
  void apply(Request& r) {
    r.params.put<int32_t>(rec::InputParams::hlgGammaLen, 1024);
    r.params.put<int32_t>(rec::InputParams::srgbGammaLen, 1024);
    r.params.put<int32_t*>(rec::InputParams::hlgGammaTab, hlg.data());
    r.params.put<int32_t*>(rec::InputParams::srgbGammaTab, srgb.data());
    r.oParams.put<int32_t*>(rec::OutputParams::hlgGammaTab, outHlg.data());
    r.oParams.put<int32_t*>(rec::OutputParams::srgbGammaTab, outSrgb.data());
  }
  std::vector<int> hlg, srgb, outHlg, outSrgb;
};

// The curve of a pair of tables: at code k, the y table sampled where the x table reaches k,
// over 1023 and clamped to 0..1. The sample position is the x table's index at k (linear between
// entries, passing over entries where x does not rise) stretched by 1024 / 1023; from the last x
// up it is the last entry.
inline std::vector<float> curveOf(const std::vector<int>& x, const std::vector<int>& y) {
  std::vector<float> out(1024);
  const int n = static_cast<int>(x.size());
  for (int k = 0; k < 1024; ++k) {
    double pos = n - 1;
    if (k < x[n - 1]) {
      for (int i = 0; i + 1 < n; ++i) {
        if (x[i] <= k && k < x[i + 1]) {
          pos = (i + static_cast<double>(k - x[i]) / (x[i + 1] - x[i])) * 1024.0 / 1023.0;
          break;
        }
      }
    }
    const int index = std::min(static_cast<int>(pos), n - 1);
    const double frac = pos - index;
    const double v = y[index] * (1 - frac) + y[std::min(index + 1, n - 1)] * frac;
    out[k] = static_cast<float>(std::min(std::max(v / 1023.0, 0.0), 1.0));
  }
  return out;
}

}  // namespace phototest
