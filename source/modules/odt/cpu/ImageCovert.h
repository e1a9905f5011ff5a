// CPU conversions between packed pixel formats and float RGB (three floats a pixel, rows of
// `width` pixels, no padding). YUV layouts: the luma plane of width x height samples followed
// directly by the chroma plane; the chroma pair of pixel (x, y) is at
// width * (height + y / 2) + (x & ~1), so the YUV conversions need an even width and height.
// Every function returns 0 and writes nothing when width or height is not positive; -1 and
// nothing written for a null buffer, and for an odd width or height in the YUV conversions.
#pragma once

class ImageCovert {
 public:
  // P010 (10-bit values in the low bits of 16-bit words, U then V) to float RGB clamped to
  // 0..1.
  static int P0102RgbProFP32(unsigned short* src, float* dst, int width, int height);
  // Float RGB to P010 with the 10-bit integer formula; each chroma pair holds the values of
  // the last (bottom-right) pixel of its 2 x 2 block.
  static int Rgb2P010ProFP32(float* src, unsigned short* dst, int width, int height);
  // Float RGB to NV21 (8-bit, V then U); chroma from the bottom-right pixel of each block.
  static int Rgb2NV21ProFP32(float* src, unsigned char* dst, int width, int height);
  // R, G, B in bits 0-9, 10-19, 20-29 (alpha 30-31 dropped) to float RGB.
  static int Rgb10a2ToRgbFP32(unsigned int* src, float* dst, int width, int height);
  // Float RGB in 0..1 to RGB10A2 with alpha 3; values outside 0..1 are not clamped and
  // spill into the neighbouring fields.
  static int RgbFP32toRgb10a2(float* src, unsigned int* dst, int width, int height);
  // R, G, B in the three low bytes (alpha dropped) to float RGB.
  static int Rgba8888ToRgbFP32(unsigned int* src, float* dst, int width, int height);
  // Float RGB in 0..1 to RGBA8888 with alpha 0xFF; not clamped either.
  static int RgbFP32toRgba8888(float* src, unsigned int* dst, int width, int height);
};
