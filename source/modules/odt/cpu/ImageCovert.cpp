// CPU conversions between packed pixel formats and float RGB. The packed-word conversions
// run four pixels at a time on vectors and finish with a scalar tail of the same arithmetic.
#include "modules/odt/cpu/ImageCovert.h"

#include <stddef.h>
#include <stdint.h>

#include "cpukernels/CpuNumeric.h"
#include "cpukernels/NeonCompat.h"

using cpukernels::saturateRoundToInt;
using cpukernels::saturateToInt;

namespace {

float clampUnit(float v) {
  if (v < 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Values are clamped before the narrowing casts, since converting a float outside the range of
// unsigned char is undefined.
float clampByte(float v) {
  if (v < 0.0f) return 0.0f;
  return v > 255.0f ? 255.0f : v;
}

// Keeps results in the 10-bit range before they are stored in 16-bit words.
int64_t clamp10(int64_t v) {
  if (v < 0) return 0;
  return v > 1023 ? 1023 : v;
}

// 0: nothing to do; -1: null buffers, or an odd size for a YUV layout; 1: go on.
int checkCall(const void* src, const void* dst, int width, int height, bool yuv) {
  // Sizes are tested before pointers, so a zero-sized call with null buffers returns 0.
  if (width <= 0 || height <= 0) return 0;
  if (src == nullptr || dst == nullptr) return -1;
  if (yuv && ((width & 1) != 0 || (height & 1) != 0)) return -1;
  return 1;
}

size_t pixelCount(int width, int height) {
  // The product is taken in size_t so large images do not overflow int.
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Index of the chroma pair of pixel (x, y).
size_t chromaIndex(int width, int height, int x, int y) {
  // Each chroma row serves two luma rows and each pair two columns; for width 4, height 2 and
  // pixel (3, 1) the index is 4 * 2 + 2 = 10, the second pair of the chroma row.
  return static_cast<size_t>(width) * static_cast<size_t>(height + y / 2) +
         static_cast<size_t>(x & ~1);
}

// Float RGB to packed words: round(c * scale) per channel, shifted by `shift` bits per
// channel, plus the alpha bits. The rounding is to nearest, halves away from zero.
void packWords(const float* src, uint32_t* dst, size_t n, float scale, int shift, uint32_t alpha) {
  using cpukernels::neon::roundToInt;
  size_t i = 0;
  const float32x4_t s = vdupq_n_f32(scale);
  const uint32x4_t a = vdupq_n_u32(alpha);
  const int32x4_t gShift = vdupq_n_s32(shift);
  const int32x4_t bShift = vdupq_n_s32(2 * shift);
  // vld3q_f32 splits twelve interleaved floats into R, G and B vectors of four pixels each.
  for (; i + 4 <= n; i += 4) {
    const float32x4x3_t rgb = vld3q_f32(src + 3 * i);
    // Negative or too large products are not clamped; their bits spill into the other fields.
    const uint32x4_t r = vreinterpretq_u32_s32(roundToInt(vmulq_f32(rgb.val[0], s)));
    const uint32x4_t g = vreinterpretq_u32_s32(roundToInt(vmulq_f32(rgb.val[1], s)));
    const uint32x4_t b = vreinterpretq_u32_s32(roundToInt(vmulq_f32(rgb.val[2], s)));
    // Example for RGB10A2: (1.0, 0.5, 0.0) gives r 1023, g round(511.5) = 512 and b 0, so the word
    // is 1023 | 512 << 10 | 0xC0000000.
    const uint32x4_t word =
        vorrq_u32(vorrq_u32(r, vshlq_u32(g, gShift)), vorrq_u32(vshlq_u32(b, bShift), a));
    vst1q_u32(dst + i, word);
  }
  // The last n % 4 pixels take the scalar path with the same rounding.
  for (; i < n; ++i) {
    const uint32_t r = static_cast<uint32_t>(saturateRoundToInt(src[3 * i] * scale));
    const uint32_t g = static_cast<uint32_t>(saturateRoundToInt(src[3 * i + 1] * scale));
    const uint32_t b = static_cast<uint32_t>(saturateRoundToInt(src[3 * i + 2] * scale));
    dst[i] = r | (g << shift) | (b << (2 * shift)) | alpha;
  }
}

// Packed words to float RGB: each field (`shift` bits apart, masked with `mask`) divided by
// `scale`.
void unpackWords(const uint32_t* src, float* dst, size_t n, uint32_t mask, int shift, float scale) {
  using cpukernels::neon::div;
  size_t i = 0;
  const uint32x4_t m = vdupq_n_u32(mask);
  const float32x4_t s = vdupq_n_f32(scale);
  // vshlq_u32 shifts right for negative counts, so these move G and B down to bit 0 before
  // masking.
  const int32x4_t gShift = vdupq_n_s32(-shift);
  const int32x4_t bShift = vdupq_n_s32(-2 * shift);
  for (; i + 4 <= n; i += 4) {
    const uint32x4_t w = vld1q_u32(src + i);
    float32x4x3_t rgb;
    rgb.val[0] = div(vcvtq_f32_u32(vandq_u32(w, m)), s);
    rgb.val[1] = div(vcvtq_f32_u32(vandq_u32(vshlq_u32(w, gShift), m)), s);
    rgb.val[2] = div(vcvtq_f32_u32(vandq_u32(vshlq_u32(w, bShift), m)), s);
    vst3q_f32(dst + 3 * i, rgb);
  }
  for (; i < n; ++i) {
    const uint32_t w = src[i];
    dst[3 * i] = static_cast<float>(w & mask) / scale;
    dst[3 * i + 1] = static_cast<float>((w >> shift) & mask) / scale;
    dst[3 * i + 2] = static_cast<float>((w >> (2 * shift)) & mask) / scale;
  }
}

}  // namespace

int ImageCovert::P0102RgbProFP32(unsigned short* src, float* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, true);
  if (status <= 0) return status;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The same index addresses the luma sample and, times three, the RGB triple.
      const size_t i = static_cast<size_t>(y) * width + x;
      const unsigned short* chroma = src + chromaIndex(width, height, x, y);
      // Chroma is centred on zero by subtracting 0.5 after scaling to 0..1.
      const float Y = static_cast<float>(src[i]) / 1023.0f;
      const float U = static_cast<float>(chroma[0]) / 1023.0f - 0.5f;
      const float V = static_cast<float>(chroma[1]) / 1023.0f - 0.5f;
      const float R = Y + 1.402f * V;
      const float B = Y + 1.772f * U;
      // G solves the luma equation for G; with U = V = 0 all three channels equal Y, so a 0.5 grey
      // stays 0.5.
      const float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
      dst[3 * i] = clampUnit(R);
      dst[3 * i + 1] = clampUnit(G);
      dst[3 * i + 2] = clampUnit(B);
    }
  }
  return 0;
}

int ImageCovert::Rgb2P010ProFP32(float* src, unsigned short* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, true);
  if (status <= 0) return status;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      // Channels scaled to 10 bits and truncated, then the integer formula (C division
      // truncates toward zero). Results are limited to 0..1023.
      const int64_t R = saturateToInt(src[3 * i] * 1023.0f);
      const int64_t G = saturateToInt(src[3 * i + 1] * 1023.0f);
      const int64_t B = saturateToInt(src[3 * i + 2] * 1023.0f);
      // Adding 512 before dividing by 1024 rounds non-negative sums to nearest; the luma weights
      // add up to 1024 and the chroma weights to 0, so white (1023, 1023, 1023) gives Y 1023 and U
      // = V = 512.
      const int64_t Y = (306 * R + 601 * G + 117 * B + 512) / 1024;
      const int64_t U = (-173 * R - 339 * G + 512 * B + 512) / 1024 + 512;
      const int64_t V = (512 * R - 429 * G - 83 * B + 512) / 1024 + 512;
      dst[i] = static_cast<unsigned short>(clamp10(Y));
      // Every pixel rewrites its block's chroma pair, so in row-major order the bottom-right
      // pixel's values remain.
      unsigned short* chroma = dst + chromaIndex(width, height, x, y);
      chroma[0] = static_cast<unsigned short>(clamp10(U));
      chroma[1] = static_cast<unsigned short>(clamp10(V));
    }
  }
  return 0;
}

int ImageCovert::Rgb2NV21ProFP32(float* src, unsigned char* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, true);
  if (status <= 0) return status;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const float R = src[3 * i];
      const float G = src[3 * i + 1];
      const float B = src[3 * i + 2];
      // The + 0.5 followed by the truncating cast rounds non-negative values to nearest.
      const float Y = (0.29928f * R + 0.586914f * G + 0.114258f * B) * 255.0f + 0.5f;
      const float U = (-0.168736f * R - 0.331264f * G + 0.5f * B) * 255.0f + 128.0f + 0.5f;
      const float V = (0.5f * R - 0.418688f * G - 0.081312f * B) * 255.0f + 128.0f + 0.5f;
      dst[i] = static_cast<unsigned char>(clampByte(Y));
      unsigned char* chroma = dst + chromaIndex(width, height, x, y);
      // NV21 stores V before U.
      chroma[0] = static_cast<unsigned char>(clampByte(V));
      chroma[1] = static_cast<unsigned char>(clampByte(U));
    }
  }
  return 0;
}

int ImageCovert::Rgb10a2ToRgbFP32(unsigned int* src, float* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, false);
  if (status <= 0) return status;
  // Ten-bit fields, each divided by 1023 back into 0..1.
  unpackWords(src, dst, pixelCount(width, height), 1023u, 10, 1023.0f);
  return 0;
}

int ImageCovert::RgbFP32toRgb10a2(float* src, unsigned int* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, false);
  if (status <= 0) return status;
  // Alpha bits 30-31 set, giving alpha 3.
  packWords(src, dst, pixelCount(width, height), 1023.0f, 10, 0xC0000000u);
  return 0;
}

int ImageCovert::Rgba8888ToRgbFP32(unsigned int* src, float* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, false);
  if (status <= 0) return status;
  unpackWords(src, dst, pixelCount(width, height), 0xFFu, 8, 255.0f);
  return 0;
}

int ImageCovert::RgbFP32toRgba8888(float* src, unsigned int* dst, int width, int height) {
  const int status = checkCall(src, dst, width, height, false);
  if (status <= 0) return status;
  packWords(src, dst, pixelCount(width, height), 255.0f, 8, 0xFF000000u);
  return 0;
}
