/*
 * Renders sample planes into 24-bit BMP files through one templated writer that every public entry
 * calls. The pixel buffer is allocated and registered with the memory accounting first, then the
 * mapped path is opened. The header is filled, samples are scaled into bottom-up padded rows, and
 * header and rows are written. Every path out after the allocation unregisters and frees the
 * buffer with the release value of the caller's accounting pair.
 */
#include "utils/WriteBmpUtils.h"

#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>

#include "algocore/memory/ALGOGalloc.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Numeric.h"
#include "platform/device_path.h"

namespace {

// The accounting records the pixel buffer under this file name and these lines.
constexpr const char* kAccountingFile = "WriteBmpUtils";

// The values handed to the accounting when the buffer is created and when it is released; each
// writer has its own pair.
struct AccountingLines {
  int create;
  int release;
};
constexpr AccountingLines kGrayLines = {29, 75};
constexpr AccountingLines kRgbLines = {107, 164};
constexpr AccountingLines kMaskLines = {261, 311};

// The templates' message carries a full-width colon (U+FF1A); the mask writer's an ASCII one.
constexpr const char* kTemplateOpenFailure = "fail to initialize file\xEF\xBC\x9A%s\n";
constexpr const char* kMaskOpenFailure = "fail to initialize file: %s\n";

constexpr size_t kHeaderSize = 54;

// Little-endian, as the BMP header requires: 0x0136 is stored as 0x36, 0x01.
void putU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The fields go to offsets 2 (file size), 10 (pixel data offset), 14 (40-byte info header), 18/22
// (width, height), 26 (one plane), 28 (24 bits) and 34 (image size). A positive height marks the
// rows as stored bottom-up.
void fillHeader(unsigned char* h, int width, int height, uint32_t imageSize) {
  for (size_t i = 0; i < kHeaderSize; ++i) h[i] = 0;
  h[0] = 'B';
  h[1] = 'M';
  putU32(h + 2, static_cast<uint32_t>(kHeaderSize) + imageSize);
  putU32(h + 10, static_cast<uint32_t>(kHeaderSize));
  putU32(h + 14, 40);
  putU32(h + 18, static_cast<uint32_t>(width));
  putU32(h + 22, static_cast<uint32_t>(height));
  putU16(h + 26, 1);
  putU16(h + 28, 24);
  putU32(h + 34, imageSize);
  // Compression, resolutions and colour counts stay 0.
}

// v / m x 255 truncated toward zero (saturating, NaN gives 0); the low 8 bits.
inline unsigned char scaledByte(float v, float m) {
  // Example: v = 0.5 and m = 1 give 127.5, truncated to 127.
  return static_cast<unsigned char>(numeric::saturateToInt(v / m * 255.0f) & 0xFF);
}

// With m = 0, a positive v gives +inf and maps to 255, while v = 0 gives NaN and maps to 0; with m
// > 0 only v = 0 of an unsigned byte maps to 0.
inline unsigned char maskByte(float v, float m) { return v / m > 0.0f ? 255 : 0; }

// The buffer is null for header-only images, so there is nothing to release. The accounting entry
// and the trace are dropped before the memory itself is freed.
void releasePixels(unsigned char* pixels, int line) {
  if (pixels == nullptr) return;
  hr_ixen::AlgorithmMemory::nativeMemDec(
      hr_ixen::AlgorithmMemory::mapDelete(pixels, kAccountingFile, line));
  MemoryTraceHook_detachHeapBufferTrace(pixels);
  delete[] pixels;
}

// One writer: `channels` samples per pixel (1: gray, the byte repeated; 3: the samples in input
// order), each converted by toByte(sample, m).
template <typename T, typename ToByte>
int writeImage(const char* path, const T* data, int width, int height, T max, bool findMax,
               int channels, AccountingLines lines, const char* openFailure, ToByte toByte) {
  const bool hasPixels = width >= 1 && height >= 1;
  size_t rowBytes = 0;
  size_t imageSize = 0;
  if (hasPixels) {
    // Each row is rounded up to a multiple of 4 bytes: width 3 gives 9 bytes, padded to 12; width
    // 4 gives exactly 12.
    rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    imageSize = rowBytes * static_cast<size_t>(height);
    // The header holds the file size in 32 bits.
    if (imageSize > UINT32_MAX - kHeaderSize) return -1;
  }

  // The buffer comes first, so a failed allocation leaves no file behind.
  unsigned char* pixels = nullptr;
  // A zero image size allocates nothing and leads to a header-only file.
  if (imageSize > 0) {
    pixels = new (std::nothrow) unsigned char[imageSize];
    if (pixels == nullptr) return -1;
    hr_ixen::Native::create(pixels, imageSize, kAccountingFile, lines.create);
  }

  const std::string mapped = platform::devicePath(path);
  // An empty mapped path is treated like a failed open.
  FILE* file = mapped.empty() ? nullptr : fopen(mapped.c_str(), "wb");
  if (file == nullptr) {
    printf(openFailure, path != nullptr ? path : "(null)");
    fflush(stdout);
    releasePixels(pixels, lines.release);
    return -1;
  }

  unsigned char header[kHeaderSize];
  // Negative sizes are written as 0 to match the image size of 0.
  fillHeader(header, width > 0 ? width : 0, height > 0 ? height : 0,
             static_cast<uint32_t>(imageSize));

  if (hasPixels) {
    const size_t samplesPerRow = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // The maximum is compared as a float for every T. findMax scans all width x height x channels
    // samples and can only raise it.
    float m = static_cast<float>(max);
    if (findMax) {
      const size_t samples = samplesPerRow * static_cast<size_t>(height);
      for (size_t i = 0; i < samples; ++i) {
        const float v = static_cast<float>(data[i]);
        if (v > m) m = v;
      }
    }
    for (int i = 0; i < height; ++i) {
      const T* src = data + static_cast<size_t>(i) * samplesPerRow;
      // Input row i lands in file row height - 1 - i, so row 0 of the data ends up at the top of
      // the displayed image.
      unsigned char* dst = pixels + static_cast<size_t>(height - 1 - i) * rowBytes;
      size_t k = 0;
      for (int x = 0; x < width; ++x) {
        if (channels == 1) {
          const unsigned char b = toByte(static_cast<float>(src[x]), m);
          dst[k++] = b;
          dst[k++] = b;
          dst[k++] = b;
        } else {
          for (int c = 0; c < 3; ++c) {
            dst[k++] = toByte(static_cast<float>(src[static_cast<size_t>(x) * 3 + c]), m);
          }
        }
      }
      // The padding bytes of each row are zeroed so that the file does not carry uninitialised
      // memory.
      for (; k < rowBytes; ++k) dst[k] = 0;
    }
  }

  // The file is closed even after a failed write, and a failed close also turns the result into
  // -1. The buffer is freed only after the close.
  bool ok = fwrite(header, 1, kHeaderSize, file) == kHeaderSize;
  if (ok && imageSize > 0) ok = fwrite(pixels, 1, imageSize, file) == imageSize;
  if (fclose(file) != 0) ok = false;
  releasePixels(pixels, lines.release);
  return ok ? 0 : -1;
}

}  // namespace

WriteBmpUtils::WriteBmpUtils() = default;

WriteBmpUtils::~WriteBmpUtils() = default;

template <typename T>
int WriteBmpUtils::writeGray(const char* path, T* data, int width, int height, T max,
                             bool findMax) {
  // One sample per pixel, scaled against the maximum.
  return writeImage<T>(path, data, width, height, max, findMax, 1, kGrayLines, kTemplateOpenFailure,
                       scaledByte);
}

template <typename T>
int WriteBmpUtils::writeRGB(const char* path, T* data, int width, int height, T max, bool findMax) {
  return writeImage<T>(path, data, width, height, max, findMax, 3, kRgbLines, kTemplateOpenFailure,
                       scaledByte);
}

// Same layout as writeGray, but each byte becomes 0 or 255 through maskByte, and it uses its own
// accounting pair and open-failure message.
int WriteBmpUtils::writeGray0_1(const char* path, unsigned char* data, int width, int height,
                                unsigned char max, bool findMax) {
  return writeImage<unsigned char>(path, data, width, height, max, findMax, 1, kMaskLines,
                                   kMaskOpenFailure, maskByte);
}

// Only these float, 8-bit and 16-bit instantiations exist, so other sample types do not link.
template int WriteBmpUtils::writeGray<float>(const char*, float*, int, int, float, bool);
template int WriteBmpUtils::writeGray<unsigned char>(const char*, unsigned char*, int, int,
                                                     unsigned char, bool);
template int WriteBmpUtils::writeGray<unsigned short>(const char*, unsigned short*, int, int,
                                                      unsigned short, bool);
template int WriteBmpUtils::writeRGB<float>(const char*, float*, int, int, float, bool);
template int WriteBmpUtils::writeRGB<unsigned char>(const char*, unsigned char*, int, int,
                                                    unsigned char, bool);
template int WriteBmpUtils::writeRGB<unsigned short>(const char*, unsigned short*, int, int,
                                                     unsigned short, bool);
