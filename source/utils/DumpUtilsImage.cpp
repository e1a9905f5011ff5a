// Image buffer dumpers of the dump facility: raw byte previews, float triples, gray and RGB BMP
// pictures, Bayer and quad-Bayer colour previews and optical-flow planes.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "utils/DumpFileIO.h"
#include "utils/DumpUtils.h"
#include "utils/WriteBmpUtils.h"

namespace {

// Turns image buffers into dump files. Each public dumper checks its gate (the enabled() flag or
// its own dump argument), builds a path under the root with formatRootOnlyName or formatRootName,
// then converts the buffer and writes it. Byte previews go through writePreview, raw blocks
// through writeBytes and float triples through writeTriples. BMPs go to WriteBmpUtils, either
// directly or through writeChannelBmp, grayFloatBmp or bayerPreview. Work buffers come from
// scratch and are sized by imageBytes; a size or allocation failure ends the dump without a file.
// Value conversions share scaledInt, low8, meanByte and clampedByte, so some dumpers wrap
// out-of-range values and others clamp them.
constexpr const char* kAlgoMallocFailure = "[DumpUtils] Failed to ALGO_MEM_MALLOC to rgbBuf!\n";

using dumpio::imageBytes;
using dumpio::openDevicePath;
using dumpio::releaseScratch;
using dumpio::scratch;

// trunc(v x k), saturating at the int limits; NaN gives 0.
inline int32_t scaledInt(float v, float k) { return numeric::saturateToInt(v * k); }

// Keeps only the low 8 bits, so out-of-range values wrap rather than clamp: 300 gives 44 and -1
// gives 255.
inline unsigned char low8(int64_t v) { return static_cast<unsigned char>(v & 0xFF); }

// The sum of the scaled ints shifted right arithmetically (toward -inf), low 8 bits. The sum is
// taken in 64 bits so that saturated values cannot overflow it.
inline unsigned char meanByte(const float* e, const int* idx, int n, int shift, float k) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += scaledInt(e[idx[i]], k);
  // With two terms and shift 1 this halves the sum. For example, k 255 with values 0.5 and 0.3
  // gives 127 + 76 = 203, shifted to 101. A negative sum stays below zero: -5 >> 2 is -2, whose
  // low byte is 254.
  return low8(sum >> shift);
}

// x clamped to [0, 255] and truncated; NaN gives 0.
inline unsigned char clampedByte(float x) {
  // The negated test sends NaN and every non-positive value to 0.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<unsigned char>(x);
}

// Writes 4 bytes per pixel produced by pixel(i, out) to path; silent when it cannot be opened.
template <typename PixelFn>
void writePreview(const char* path, int count, PixelFn pixel) {
  // A count of zero or less still creates the file and leaves it empty; each pixel adds exactly 4
  // bytes.
  FILE* file = openDevicePath(path, "wb");
  if (file == nullptr) return;
  unsigned char out[4];
  for (int i = 0; i < count; ++i) {
    // The callback fills all four bytes before they are written; out is reused for every pixel.
    pixel(static_cast<size_t>(i), out);
    fwrite(out, 1, sizeof(out), file);
  }
  fflush(file);
  fclose(file);
}

// Writes data unchanged; with zero bytes or null data the file is still created and left empty.
void writeBytes(const char* path, const void* data, size_t bytes) {
  FILE* file = openDevicePath(path, "wb");
  if (file == nullptr) return;
  if (bytes > 0 && data != nullptr) fwrite(data, 1, bytes, file);
  fflush(file);
  fclose(file);
}

// The channel-count BMP dumpers: height x outWidth BGR (or gray) pixels, pad pixels black,
// handed to the writer; channels other than 1, 3 and 4 write nothing.
template <typename T, typename ToByte>
void writeChannelBmp(const char* path, const T* src, int width, int height, int channels,
                     bool padded, ToByte toByte) {
  // Width raised to the next multiple of 4; a width without room for that is not dumped.
  const int64_t wide = padded && width >= 0 ? ((int64_t{width} + 3) & ~int64_t{3}) : width;
  // A padded width past INT32_MAX becomes -1 and is passed on to imageBytes; the buffer is
  // allocated only when imageBytes reports success.
  const int outWidth = wide <= INT32_MAX ? static_cast<int>(wide) : -1;
  size_t bytes = 0;
  unsigned char* buf = nullptr;
  if (imageBytes(outWidth, height, 3, 1, &bytes)) buf = static_cast<unsigned char*>(scratch(bytes));
  if (buf == nullptr) {
    ZV_LOGI("[DumpUtils] Failed to ALGO_MEM_MALLOC to rgbBuf!");
    return;
  }
  // Zeroing makes the pad columns right of width black, for example columns 5 to 7 when width 5 is
  // padded to 8.
  memset(buf, 0, bytes);
  if (channels == 1 || channels == 3 || channels == 4) {
    for (int y = 0; y < height; ++y) {
      // Source rows are packed at width x channels elements with no padding, while output rows use
      // outWidth x 3 bytes.
      const T* row = src + static_cast<size_t>(y) * width * channels;
      unsigned char* out = buf + static_cast<size_t>(y) * outWidth * 3;
      for (int x = 0; x < width; ++x) {
        const T* p = row + static_cast<size_t>(x) * channels;
        if (channels == 1) {
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = toByte(p[0]);
        } else {
          // For 3 and 4 channels the first and third source channels are swapped; a fourth channel
          // is never read.
          out[3 * x] = toByte(p[2]);
          out[3 * x + 1] = toByte(p[1]);
          out[3 * x + 2] = toByte(p[0]);
        }
      }
    }
    // With an unsupported channel count no file is written, but the scratch buffer is still
    // released below.
    WriteBmpUtils::writeRGB<unsigned char>(path, buf, outWidth, height, 255, false);
  }
  releaseScratch(buf);
}

// ---- Bayer previews ----

// Clamps a preview value to a curve index in [64, 1023]; NaN gives 64.
inline int curveIndex(float v) {
  // Keeps lookups within the filled part of the 1024-entry curve; entries below 64 are zero and
  // never chosen.
  if (!(v >= 64.0f)) return 64;
  if (v >= 1023.0f) return 1023;
  return static_cast<int>(v);
}

// The positions of A, B, G1, G2 in a cell, as (row, column) of its 2 x 2 corners.
struct CellLayout {
  // Each array is {row, column} within the 2 x 2 cell; bayerPreview scales these by the corner
  // side.
  int a[2], b[2], g1[2], g2[2];
};

// Patterns 0 to 3 put A and B on one diagonal and the two greens on the other. Any other pattern
// puts all four at (0, 0), so every channel reads the same corner.
CellLayout layoutOf(int pattern) {
  switch (pattern) {
    case 0:
      return {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    case 1:
      return {{1, 0}, {0, 1}, {0, 0}, {1, 1}};
    case 2:
      return {{0, 1}, {1, 0}, {0, 0}, {1, 1}};
    case 3:
      return {{1, 1}, {0, 0}, {0, 1}, {1, 0}};
    default:
      return {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  }
}

// cellSize 2: one sample per corner; 4: 2 x 2 blocks per corner, summed.
void bayerPreview(const char* path, const unsigned short* raw, int width, int height, float gainA,
                  float gainB, float gain, int pattern, int cellSize) {
  // Output sizes truncate: width 7 with cellSize 2 gives 3 cells, and the last column is never
  // read.
  const int outWidth = width / cellSize;
  const int outHeight = height / cellSize;
  const bool cells = width >= cellSize && height >= cellSize;
  float* linear = nullptr;
  unsigned char* curve = nullptr;
  float* triples = nullptr;
  if (cells) {
    size_t linearBytes = 0;
    size_t tripleBytes = 0;
    // An overflowing size returns before any file is created.
    if (!imageBytes(width, height, 1, sizeof(float), &linearBytes) ||
        !imageBytes(outWidth, outHeight, 3, sizeof(float), &tripleBytes)) {
      return;
    }
    linear = static_cast<float*>(scratch(linearBytes));
    curve = static_cast<unsigned char*>(scratch(1024));
    triples = static_cast<float*>(scratch(tripleBytes));
    // Any allocation failure releases all three buffers and writes no file.
    if (linear == nullptr || curve == nullptr || triples == nullptr) {
      releaseScratch(linear);
      releaseScratch(curve);
      releaseScratch(triples);
      return;
    }
    const size_t samples = linearBytes / sizeof(float);
    // Every one of the width x height raw samples is read, so raw must hold that many.
    for (size_t i = 0; i < samples; ++i) {
      // Subtracts a black level of 64, applies gain and clamps to [64, 1023]. For example, raw 564
      // with gain 1 gives t 500 and linear 564.
      const float t = (static_cast<float>(raw[i]) - 64.0f) * gain;
      linear[i] = t >= 0.0f ? std::min(t, 959.0f) + 64.0f : 64.0f;  // NaN gives 64
    }
    memset(curve, 0, 1024);
    // Maps 64..1023 to 0..255 through a square-root tone curve. For example, v 304 gives sqrt(240
    // / 960) = 0.5, times 255, truncated to 127.
    for (int v = 64; v < 1024; ++v) {
      curve[v] =
          static_cast<unsigned char>(std::sqrt(static_cast<float>(v - 64) / 960.0f) * 255.0f);
    }
    const CellLayout layout = layoutOf(pattern);
    const int corner = cellSize / 2;  // samples per corner side
    for (int cy = 0; cy < outHeight; ++cy) {
      for (int cx = 0; cx < outWidth; ++cx) {
        // The sample sum of the corner at (r, c) of this cell.
        auto cornerSum = [&](const int rc[2]) {
          const int y0 = cy * cellSize + rc[0] * corner;
          const int x0 = cx * cellSize + rc[1] * corner;
          float sum = 0.0f;
          for (int dy = 0; dy < corner; ++dy) {
            for (int dx = 0; dx < corner; ++dx) {
              // Indices stay inside the frame because only whole cells are visited.
              sum += linear[static_cast<size_t>(y0 + dy) * width + (x0 + dx)];
            }
          }
          return sum;
        };
        const float sa = cornerSum(layout.a);
        const float sb = cornerSum(layout.b);
        // Two green corners are summed, so the green totals carry twice the black level of the
        // other channels.
        const float sg = cornerSum(layout.g1) + cornerSum(layout.g2);
        float a, g, b;
        // Both branches turn the sums back into one sample's level above 64 before the gains. For
        // cellSize 2, sa 564 with gainA 2 gives 500 x 2 + 64 = 1064, which curveIndex clamps to
        // 1023. For cellSize 4 a corner sums 4 samples and the greens sum 8, hence the 256 and 512
        // offsets and the 0.25 factor.
        if (cellSize == 2) {
          a = std::max(sa - 64.0f, 0.0f) * gainA + 64.0f;
          g = std::max(sg - 128.0f, 0.0f) * 0.5f + 64.0f;
          b = std::max(sb - 64.0f, 0.0f) * gainB + 64.0f;
        } else {
          a = std::max((sa - 256.0f) * 0.25f, 0.0f) * gainA + 64.0f;
          g = std::max((sg - 512.0f) * 0.25f, 0.0f) * 0.5f + 64.0f;
          b = std::max((sb - 256.0f) * 0.25f, 0.0f) * gainB + 64.0f;
        }
        float* out = triples + (static_cast<size_t>(cy) * outWidth + cx) * 3;
        // The triple is stored as B corner, green, A corner; each is a curve byte held as a float
        // for the float writer with max 255.
        out[0] = curve[curveIndex(b)];
        out[1] = curve[curveIndex(g)];
        out[2] = curve[curveIndex(a)];
      }
    }
  }
  // Frames smaller than one cell still give a (header-only) picture.
  WriteBmpUtils::writeRGB<float>(path, triples, outWidth, outHeight, 255.0f, false);
  // On the small-frame path all three pointers are still null here.
  releaseScratch(linear);
  releaseScratch(curve);
  releaseScratch(triples);
}

}  // namespace

void DumpUtils::formatRootOnlyName(char* out, const char* name, const char* suffix) {
  // Holds mLock while reading mRootPath. A null root or name becomes empty, and snprintf truncates
  // the path to kNameSize; callers go on even when the name was cut.
  std::lock_guard<std::mutex> guard(mLock);
  snprintf(out, kNameSize, "%s/%s%s", mRootPath != nullptr ? mRootPath : "",
           name != nullptr ? name : "", suffix);
}

// ---- Raw byte previews ----

void DumpUtils::dumpRaw1x4Image(char* name, float* src, int count, float gain) {
  if (!enabled()) return;
  char path[kNameSize];
  // formatRootOnlyName has no failure result, so the dump always proceeds.
  formatRootOnlyName(path, name, ".raw");
  // k folds the 0..1 to 0..255 scale into the gain; products past 255 wrap in low8.
  const float k = 255.0f * gain;
  writePreview(path, count, [&](size_t i, unsigned char* out) {
    // Each pixel reads 4 floats: byte 0 comes from element 2, byte 1 is the mean of elements 0 and
    // 3, and byte 2 comes from element 1, with alpha 255. With gain 1, elements {0.5, 0.2, 0.8,
    // 0.3} give 204, 101, 51.
    const float* e = src + i * 4;
    static const int kGreen[] = {0, 3};
    out[0] = low8(scaledInt(e[2], k));
    out[1] = meanByte(e, kGreen, 2, 1, k);
    out[2] = low8(scaledInt(e[1], k));
    out[3] = 255;
  });
}

void DumpUtils::dumpRaw1x16Image(char* name, float* src, int count, float gain) {
  if (!enabled()) return;
  char path[kNameSize];
  formatRootOnlyName(path, name, ".raw");
  const float k = 255.0f * gain;
  writePreview(path, count, [&](size_t i, unsigned char* out) {
    // Each pixel reads 16 floats. Byte 0 averages elements 8 to 11 (shift 2), byte 1 averages the
    // eight elements 0 to 3 and 12 to 15 (shift 3), and byte 2 averages elements 4 to 7.
    const float* e = src + i * 16;
    static const int kFirst[] = {8, 9, 10, 11};
    static const int kGreen[] = {0, 1, 2, 3, 12, 13, 14, 15};
    static const int kThird[] = {4, 5, 6, 7};
    out[0] = meanByte(e, kFirst, 4, 2, k);
    out[1] = meanByte(e, kGreen, 8, 3, k);
    out[2] = meanByte(e, kThird, 4, 2, k);
    out[3] = 255;
  });
}

void DumpUtils::dumpRgbImage(char* name, float* src, int count, float gain) {
  if (!enabled()) return;
  char path[kNameSize];
  formatRootOnlyName(path, name, ".raw");
  const float k = 255.0f * gain;
  writePreview(path, count, [&](size_t i, unsigned char* out) {
    // The three floats of each pixel keep their order; alpha is fixed at 255.
    const float* e = src + i * 3;
    for (int c = 0; c < 3; ++c) out[c] = low8(scaledInt(e[c], k));
    out[3] = 255;
  });
}

void DumpUtils::dumpRgbaImage(char* name, float* src, int count, float gain) {
  if (!enabled()) return;
  char path[kNameSize];
  // Unlike the other raw previews, this one uses formatRootName and skips the dump when it reports
  // failure.
  if (!formatRootName(path, name, ".raw")) return;
  const float k = 255.0f * gain;
  writePreview(path, count, [&](size_t i, unsigned char* out) {
    // Alpha comes from the fourth float and is scaled like the others.
    const float* e = src + i * 4;
    for (int c = 0; c < 4; ++c) out[c] = low8(scaledInt(e[c], k));
  });
}

void DumpUtils::dumpModelImage(char* name, unsigned short* src, int count, float) {
  if (!enabled()) return;
  char path[kNameSize];
  formatRootOnlyName(path, name, ".raw");
  writePreview(path, count, [&](size_t i, unsigned char* out) {
    const unsigned short* e = src + i * 3;
    // Only the high byte of each 16-bit value is kept, so 0x1234 gives 0x12; the gain argument is
    // ignored.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(e[c] >> 8);
    out[3] = 255;
  });
}

// ---- Byte blocks and float triples ----

void DumpUtils::dumpMotionMaskImage(char* name, unsigned char* data, int bytes) {
  // A negative size writes nothing; zero creates an empty file.
  if (!enabled() || bytes < 0) return;
  char path[kNameSize];
  formatRootOnlyName(path, name, ".yuv");
  writeBytes(path, data, static_cast<size_t>(bytes));
}

void DumpUtils::dumpP010Image(char* name, unsigned short* data, int bytes) {
  // bytes counts bytes, not 16-bit samples.
  if (!enabled() || bytes < 0) return;
  char path[kNameSize];
  formatRootOnlyName(path, name, ".p010");
  writeBytes(path, data, static_cast<size_t>(bytes));
}

namespace {
template <typename T>
void writeTriples(const char* path, const T* src, int count, int step) {
  FILE* file = openDevicePath(path, "wb");
  if (file == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const T* p = src + static_cast<ptrdiff_t>(i) * step;
    const float v[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                        static_cast<float>(p[2])};
    fwrite(v, sizeof(float), 3, file);
  }
  fflush(file);
  fclose(file);
}
}  // namespace

void DumpUtils::dumpRgbImage_bin(char* name, half* src, int count, float unused) {
  // The four-argument forms read 4 elements per pixel.
  dumpRgbImage_bin(name, src, count, unused, 4);
}

void DumpUtils::dumpRgbImage_bin(char* name, float* src, int count, float unused) {
  dumpRgbImage_bin(name, src, count, unused, 4);
}

void DumpUtils::dumpRgbImage_bin(char* name, half* src, int count, float, int step) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, ".bin")) return;
  writeTriples(path, src, count, step);
}

void DumpUtils::dumpRgbImage_bin(char* name, float* src, int count, float, int step) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, ".bin")) return;
  writeTriples(path, src, count, step);
}

// ---- Gray BMPs ----

void DumpUtils::dumpFile_bmp(char* name, unsigned short* data, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // Passes 65535 where the 8-bit form passes 255.
  WriteBmpUtils::writeGray<unsigned short>(path, data, width, height, 65535, false);
}

void DumpUtils::dumpFile_bmp(char* name, unsigned char* data, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  WriteBmpUtils::writeGray<unsigned char>(path, data, width, height, 255, false);
}

void DumpUtils::dumpFile_bmp0_1(char* name, unsigned char* data, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  WriteBmpUtils::writeGray0_1(path, data, width, height, 255, false);
}

namespace {
// Clamped bytes of v x 255 handed to the gray writer.
template <typename T>
void grayFloatBmp(const char* path, const T* data, int width, int height) {
  size_t bytes = 0;
  unsigned char* buf = nullptr;
  // Allocates one byte per pixel, width x height bytes in all.
  if (imageBytes(width, height, 1, 1, &bytes)) buf = static_cast<unsigned char*>(scratch(bytes));
  if (buf == nullptr) {
    ZV_LOGI("%s", kAlgoMallocFailure);
    return;
  }
  // For example, 0.5 gives 127.5, truncated to 127. Negative and NaN values give 0, and 1 or above
  // gives 255.
  for (size_t i = 0; i < bytes; ++i) buf[i] = clampedByte(static_cast<float>(data[i]) * 255.0f);
  WriteBmpUtils::writeGray<unsigned char>(path, buf, width, height, 255, false);
  releaseScratch(buf);
}
}  // namespace

void DumpUtils::dumpFile_bmp(char* name, float* data, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  grayFloatBmp(path, data, width, height);
}

void DumpUtils::dumpFile_bmp(char* name, half* data, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  grayFloatBmp(path, data, width, height);
}

void DumpUtils::dumpFile_maskbmp(char*, unsigned char*, int, int) {}

// ---- RGB BMPs gated by the enabled flag ----

void DumpUtils::dumpRgbImage_bmp(char* name, float* src, int width, int height, int offset) {
  if (!enabled()) return;
  // Each pixel holds two triples; any other offset would read past the pixel.
  if (offset != 0 && offset != 1) {
    ZV_LOGI("[DumpUtils] dumpRgbImage_bmp: offset %d is neither 0 nor 1, nothing dumped\n", offset);
    return;
  }
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  size_t bytes = 0;
  unsigned char* buf = nullptr;
  if (imageBytes(width, height, 3, 1, &bytes)) buf = static_cast<unsigned char*>(scratch(bytes));
  if (buf == nullptr) {
    ZV_LOGI("%s", kAlgoMallocFailure);
    return;
  }
  // Each pixel spans 6 floats; offset 1 selects the second triple.
  const size_t pixels = bytes / 3;
  for (size_t i = 0; i < pixels; ++i) {
    const float* t = src + i * 6 + 3 * offset;
    // The triple is written reversed (t[2], t[1], t[0]), and values beyond 1.0 wrap: 1.5 gives
    // 382, whose low byte is 126.
    for (int c = 0; c < 3; ++c) buf[i * 3 + c] = low8(scaledInt(t[2 - c], 255.0f));
  }
  WriteBmpUtils::writeRGB<unsigned char>(path, buf, width, height, 255, false);
  releaseScratch(buf);
}

void DumpUtils::dumpRgbImage_bmp(char* name, unsigned short* src, int width, int height) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  size_t bytes = 0;
  unsigned char* buf = nullptr;
  if (imageBytes(width, height, 3, 1, &bytes)) buf = static_cast<unsigned char*>(scratch(bytes));
  if (buf == nullptr) {
    ZV_LOGI("[DumpUtils] Failed to malloc to rgbBuf!\n");
    return;
  }
  const size_t pixels = bytes / 3;
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned short* p = src + i * 3;
    // Values are multiplied by 255 before the low byte is kept, so 0 gives 0 and 1 gives 255;
    // larger values wrap.
    for (int c = 0; c < 3; ++c) buf[i * 3 + c] = low8(static_cast<int64_t>(p[2 - c]) * 255);
  }
  WriteBmpUtils::writeRGB<unsigned char>(path, buf, width, height, 255, false);
  releaseScratch(buf);
}

// ---- RGB BMPs with a channel count ----

void DumpUtils::dumpRgbImageU8_bmp(char* name, unsigned char* src, int width, int height,
                                   int channels, float max, bool dump) {
  // The channel-count dumpers follow their dump argument instead of enabled().
  if (!dump) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // Padded to a multiple of 4 columns. v is scaled by 255 / max and wraps in low8, so v 128 with
  // max 255 gives 128.
  writeChannelBmp(path, src, width, height, channels, true, [max](unsigned char v) {
    return low8(numeric::saturateToInt(static_cast<float>(v) / max * 255.0f));
  });
}

void DumpUtils::dumpRgbImageU16_bmp(char* name, unsigned short* src, int width, int height,
                                    int channels, float max, bool dump) {
  if (!dump) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // Not padded. For example, v 1024 with max 4095 gives 63.76, truncated to 63.
  writeChannelBmp(path, src, width, height, channels, false, [max](unsigned short v) {
    return low8(numeric::saturateToInt(static_cast<float>(v) / max * 255.0f));
  });
}

void DumpUtils::dumpRgbImageFP16_bmp(char* name, half* src, int width, int height, int channels,
                                     half max, bool dump) {
  // Only this variant rejects a null source.
  if (!dump || src == nullptr) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  const float m = static_cast<float>(max);
  writeChannelBmp(path, src, width, height, channels, true, [m](half v) {
    // Each operation rounds to half: one float operation on half operands, then rounding to
    // half, gives the correctly rounded half result for a division and a multiplication.
    const float ratio = static_cast<float>(half(static_cast<float>(v) / m));
    return clampedByte(static_cast<float>(half(ratio * 255.0f)));
  });
}

void DumpUtils::dumpRgbImageFP32_bmp(char* name, float* src, int width, int height, int channels,
                                     float max, bool dump) {
  if (!dump) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // Unlike the U8 and U16 forms, values are clamped to [0, 255] rather than wrapped.
  writeChannelBmp(path, src, width, height, channels, true,
                  [max](float v) { return clampedByte(v / max * 255.0f); });
}

void DumpUtils::dumpRgbImage8U_bmp(char* name, unsigned char* src, int width, int height,
                                   int channels, bool dump) {
  if (!dump) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // Bytes are copied unchanged, without padding.
  writeChannelBmp(path, src, width, height, channels, false, [](unsigned char v) { return v; });
}

// ---- Bayer previews ----

void DumpUtils::dumpFile_Binningbmp(char* name, unsigned short* raw, int width, int height,
                                    float gainA, float gainB, float gain, int pattern) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // cellSize 2 gives one output pixel per 2 x 2 cell.
  bayerPreview(path, raw, width, height, gainA, gainB, gain, pattern, 2);
}

void DumpUtils::dumpFile_Quadbmp(char* name, unsigned short* raw, int width, int height,
                                 float gainA, float gainB, float gain, int pattern) {
  if (!enabled()) return;
  char path[kNameSize];
  if (!formatRootName(path, name, "")) return;
  // cellSize 4 gives one output pixel per 4 x 4 block, each corner being a 2 x 2 block.
  bayerPreview(path, raw, width, height, gainA, gainB, gain, pattern, 4);
}

// ---- Optical flow ----

void DumpUtils::dumpFile_GlobalFlow(char* nameX, char* nameY, float* flow, int width, int height,
                                    bool keepSize) {
  // The enlarged planes are 2 width x 2 height.
  if (!enabled() || width < 1 || height < 1 || width > INT32_MAX / 2 || height > INT32_MAX / 2) {
    return;
  }
  char pathX[kNameSize];
  char pathY[kNameSize];
  // Neither file is written unless both names format.
  if (!formatRootName(pathX, nameX, "") || !formatRootName(pathY, nameY, "")) return;
  size_t planeBytes = 0;
  size_t bigBytes = 0;
  // planeBytes holds width x height floats; bigBytes holds four times that, the 2 width x 2 height
  // grid.
  if (!imageBytes(width, height, 1, sizeof(float), &planeBytes) ||
      !imageBytes(width, height, 4, sizeof(float), &bigBytes)) {
    return;
  }
  float* planeX = static_cast<float*>(scratch(planeBytes));
  float* planeY = static_cast<float*>(scratch(planeBytes));
  float* bigX = keepSize ? nullptr : static_cast<float*>(scratch(bigBytes));
  float* bigY = keepSize ? nullptr : static_cast<float*>(scratch(bigBytes));
  // If any needed buffer is missing nothing is written, and all four pointers are still released
  // below.
  if (planeX != nullptr && planeY != nullptr &&
      (keepSize || (bigX != nullptr && bigY != nullptr))) {
    const size_t pixels = planeBytes / sizeof(float);
    for (size_t i = 0; i < pixels; ++i) {
      // flow interleaves x and y per pixel, so it must hold 2 x width x height floats.
      planeX[i] = flow[2 * i];
      planeY[i] = flow[2 * i + 1];
    }
    if (keepSize) {
      // keepSize writes the planes as raw floats with no header.
      writeBytes(pathX, planeX, planeBytes);
      writeBytes(pathY, planeY, planeBytes);
    } else {
      const int outWidth = 2 * width;
      const int outHeight = 2 * height;
      auto enlarge = [&](const float* p, float* out) {
        for (int i = 0; i < outHeight; ++i) {
          // Output row i maps to source row i / 2 with weight fy of 0 or 0.5, and the last row
          // clamps r1 to r0, repeating that row. For example, i 3 gives r0 1, r1 2 and fy 0.5.
          const int r0 = std::min(height - 1, i / 2);
          const int r1 = std::min(height - 1, r0 + 1);
          const float fy = static_cast<float>(i) / 2.0f - static_cast<float>(r0);
          for (int j = 0; j < outWidth; ++j) {
            const int c0 = std::min(width - 1, j / 2);
            const int c1 = std::min(width - 1, c0 + 1);
            const float fx = static_cast<float>(j) / 2.0f - static_cast<float>(c0);
            const float* row0 = p + static_cast<size_t>(r0) * width;
            const float* row1 = p + static_cast<size_t>(r1) * width;
            const float top = (1.0f - fx) * row0[c0] + fx * row0[c1];
            const float bottom = (1.0f - fx) * row1[c0] + fx * row1[c1];
            // The factor 2 scales the interpolated vectors to the doubled grid. For example, row0
            // values 1 and 3 at j 1 with fy 0 give top 2, written as 4.
            out[static_cast<size_t>(i) * outWidth + j] = 2.0f * ((1.0f - fy) * top + fy * bottom);
          }
        }
      };
      enlarge(planeX, bigX);
      enlarge(planeY, bigY);
      writeBytes(pathX, bigX, bigBytes);
      writeBytes(pathY, bigY, bigBytes);
    }
  }
  releaseScratch(planeX);
  releaseScratch(planeY);
  releaseScratch(bigX);
  releaseScratch(bigY);
}
