// CPU reference of the formulas of the down-transform program, written from their
// definitions in single precision (operation order as in the formulas), for the kernel
// tests. It is independent of the kernel sources and is not part of the library.
#pragma once

#include <cstdint>
#include <vector>

namespace odtref {

struct Rgb {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : b); }
};

Rgb operator+(Rgb a, Rgb b);
Rgb operator-(Rgb a, Rgb b);
Rgb operator*(Rgb a, Rgb b);
Rgb operator*(Rgb a, float s);
Rgb operator/(Rgb a, float s);

// OpenCL clamp: fmin(fmax(v, lo), hi); a non-number gives lo.
float clampF(float v, float lo, float hi);
Rgb clampRgb(Rgb c, float lo, float hi);

// ((a + b + c) + d) x 0.25.
Rgb mean4(Rgb a, Rgb b, Rgb c, Rgb d);

// yuv2Rgba of Y, U, V in 0..1, clamped.
Rgb yuv2Rgb(float y, float u, float v);
// The same from 10-bit codes.
Rgb yuv10ToRgb(uint16_t y, uint16_t u, uint16_t v);

// 10-bit RGB to YUV (unscaled) and 8-bit RGB to NV21 (code values, unrounded).
float lumaY10(Rgb c);
float chromaU10(Rgb c);
float chromaV10(Rgb c);
float lumaY8(Rgb c);
float chromaU8(Rgb c);
float chromaV8(Rgb c);

// (unsigned) clamp(v x 1023, 0, 1023); clamp(round(v x 1023), 0, 1023); clamp(round(v), 0, 255).
uint16_t code10Trunc(float v);
uint16_t code10Round(float v);
uint8_t code8Round(float v);

// Curve indices: round(1023 v) and round(65535 v) for v in 0..1.
int lutIndex1023(float v);
int lutIndex65535(float v);
Rgb lut1023(const std::vector<float>& curve, Rgb c);
Rgb lut65535(const std::vector<float>& curve, Rgb c);

// Row-major 3x3 colour matrix, clamped to 0..1.
Rgb ccmApply(Rgb c, const float* ccm);

// HLG constants and transfer functions.
constexpr float kHlgA = 0.17883277f;
constexpr float kHlgB = 0.28466892f;
constexpr float kHlgC = 0.55991073f;
float oetfHlgInv(float x);
Rgb oetfHlgInv(Rgb c);
Rgb ootfHlg(Rgb c);
Rgb hlgToLinear(Rgb c);
Rgb ootfHlgInv(Rgb c);
float oetfHlg(float x);
Rgb oetfHlg(Rgb c);
Rgb linearTohlg(Rgb c);
float srgbToLinear(float x);
Rgb srgbToLinear(Rgb c);
float linearToSrgb(float x);

// Gain-mask formula: ln(hdr / (sdr + 1e-6) x n) / gainFactor when hdr > 1e-6, else 0.
float gainMask(float hdrLinear, float sdrLinear, float gainFactor, float n);
Rgb gainMask(Rgb hdrLinear, Rgb sdrLinear, float gainFactor, float n);

// Light-up tone step and blend weight of the AI recovery kernels.
float luminance2020(Rgb linear);
Rgb toneHdr(float Y, Rgb hdrLinear, float scale);
float blendWeight(Rgb hdrScale, float blendTh1, float blendTh2, float factor);

// Index functions of the program over [minV, maxV).
int clampIndex(int idx, int minV, int maxV);
float clampIndexF(float idx, float minV, float maxV);
float clampEdgeF(float idx, float minV, float maxV);
int boxfilterIdx(int x, int y, int w, int h);
// Reflect-101 source index of position i of a picture of size samples padded by pad on
// both sides (pad - i, i - pad, or 2 (size - 1) + pad - i), held inside the picture.
int padReflect101Idx(int i, int pad, int size);
float computeScale(int in, int out, int alignCorners);
float computeScaleIndex(float scale, int dst, int alignCorners, int cubic);

// Half-pixel bilinear coordinates of the resize kernels: x = (i + 0.5) scale - 0.5,
// p0 = clamp(floor(x), 0, size - 1), p1 = min(p0 + 1, size - 1), w = x - p0.
struct BnCoord {
  int p0;
  int p1;
  float w;
};
BnCoord bnCoord(int i, float scale, int size);
float bnBlend(float s00, float s01, float s10, float s11, float wx, float wy);

// A P010 picture: luma w x h, then h / 2 rows of (U, V) pairs; 10-bit codes.
struct P010 {
  int w = 0;
  int h = 0;
  std::vector<uint16_t> data;  // w x (h + h / 2) samples, packed rows
  P010(int width, int height);
  uint16_t& luma(int x, int y) { return data[y * w + x]; }
  uint16_t& u(int i, int j) { return data[(h + j) * w + 2 * i]; }
  uint16_t& v(int i, int j) { return data[(h + j) * w + 2 * i + 1]; }
  uint16_t luma(int x, int y) const { return data[y * w + x]; }
  uint16_t u(int i, int j) const { return data[(h + j) * w + 2 * i]; }
  uint16_t v(int i, int j) const { return data[(h + j) * w + 2 * i + 1]; }
  // yuv2Rgba of pixel (x, y) with its block's chroma.
  Rgb rgb(int x, int y) const;
  // The rows with a byte stride of at least 2w (padding filled with pad).
  std::vector<uint16_t> strided(int strideBytes, uint16_t pad = 0) const;
};

// A deterministic pseudo-random generator for fixtures.
class Rng {
 public:
  explicit Rng(uint32_t seed) : mState(seed ? seed : 1u) {}
  uint32_t next();
  int range(int lo, int hi);  // lo..hi inclusive
  float uniform(float lo, float hi);

 private:
  uint32_t mState;
};

// A random P010 picture whose codes lie in lo..hi.
P010 randomP010(int w, int h, uint32_t seed, int lo = 0, int hi = 1023);

// Curves: 1024 or 65,536 entries.
std::vector<float> identityCurve(int entries);
std::vector<float> gammaCurve(int entries, float gamma);
std::vector<float> invertedCurve(int entries);

}  // namespace odtref
