/*
 * Single-precision reference formulas used by the kernel tests, each written as a plain function:
 * YUV and RGB conversion, 8- and 10-bit code quantisation, curve lookups, the 3x3 colour matrix,
 * HLG and sRGB transfer, the gain mask, the light-up tone step, index mirroring and resize
 * coordinates. A typical test path decodes P010 codes to RGB with yuv10ToRgb, sends the colour
 * through transfer functions, curves or the matrix, then back through luma/chroma and a code
 * function. P010 stores a luma plane followed by interleaved (U, V) rows. Rng is the only stateful
 * piece: a xorshift generator that makes the fixtures and curves reproducible from a seed.
 */
#include "OdtReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace odtref {

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb operator/(Rgb a, float s) { return {a.r / s, a.g / s, a.b / s}; }

// fmax runs first, so when lo > hi the result is hi; for example, clampF(2, 1, 0) gives fmin(2, 0)
// = 0.
float clampF(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

Rgb clampRgb(Rgb c, float lo, float hi) {
  return {clampF(c.r, lo, hi), clampF(c.g, lo, hi), clampF(c.b, lo, hi)};
}

Rgb mean4(Rgb a, Rgb b, Rgb c, Rgb d) { return (a + b + c + d) * 0.25f; }

// Chroma is centred at 0.5, so y = u = v = 0.5 decodes to grey (0.5, 0.5, 0.5); the clamp then
// holds strongly coloured inputs inside 0..1.
Rgb yuv2Rgb(float y, float u, float v) {
  Rgb c;
  c.r = y + 1.370705f * (v - 0.5f);
  c.g = y - 0.698001f * (v - 0.5f) - 0.337633f * (u - 0.5f);
  c.b = y + 1.732446f * (u - 0.5f);
  return clampRgb(c, 0.0f, 1.0f);
}

Rgb yuv10ToRgb(uint16_t y, uint16_t u, uint16_t v) {
  // Dividing by 1023 maps code 1023 to exactly 1.0 and code 0 to 0.
  return yuv2Rgb(static_cast<float>(y) / 1023.0f, static_cast<float>(u) / 1023.0f,
                 static_cast<float>(v) / 1023.0f);
}

float lumaY10(Rgb c) { return 0.298822f * c.r + 0.586815f * c.g + 0.114363f * c.b; }
// Each row of chroma coefficients sums to zero, so any grey r = g = b gives chroma at 0.5 (128 in
// the 8-bit variants).
float chromaU10(Rgb c) { return -0.172486f * c.r - 0.338720f * c.g + 0.511206f * c.b + 0.5f; }
float chromaV10(Rgb c) { return 0.511545f * c.r - 0.428112f * c.g - 0.083434f * c.b + 0.5f; }
float lumaY8(Rgb c) { return (0.29928f * c.r + 0.586914f * c.g + 0.114258f * c.b) * 255.0f; }
float chromaU8(Rgb c) {
  return (-0.168736f * c.r - 0.331264f * c.g + 0.5f * c.b) * 255.0f + 128.0f;
}
float chromaV8(Rgb c) { return (0.5f * c.r - 0.418688f * c.g - 0.081312f * c.b) * 255.0f + 128.0f; }

// The clamp comes before the cast, so negative and non-number inputs end at 0; v = 0.5 gives
// 511.5, truncated to 511, while code10Round gives 512.
uint16_t code10Trunc(float v) { return static_cast<uint16_t>(clampF(v * 1023.0f, 0.0f, 1023.0f)); }
uint16_t code10Round(float v) {
  return static_cast<uint16_t>(clampF(std::round(v * 1023.0f), 0.0f, 1023.0f));
}
// Unlike the 10-bit functions, this takes a value already on the 0..255 code scale.
uint8_t code8Round(float v) { return static_cast<uint8_t>(clampF(std::round(v), 0.0f, 255.0f)); }

// The curve index the kernels use is round(N v) for v in 0..1; values outside are held at the ends.
int lutIndex1023(float v) { return static_cast<int>(std::round(1023.0f * clampF(v, 0.0f, 1.0f))); }
// v = 0.5 gives 32767.5, which rounds to 32768.
int lutIndex65535(float v) {
  return static_cast<int>(std::round(65535.0f * clampF(v, 0.0f, 1.0f)));
}

// The curve needs at least 1024 entries, and lut65535 needs 65536, because the indices reach 1023
// and 65535.
Rgb lut1023(const std::vector<float>& curve, Rgb c) {
  return {curve[lutIndex1023(c.r)], curve[lutIndex1023(c.g)], curve[lutIndex1023(c.b)]};
}

Rgb lut65535(const std::vector<float>& curve, Rgb c) {
  return {curve[lutIndex65535(c.r)], curve[lutIndex65535(c.g)], curve[lutIndex65535(c.b)]};
}

// m is row-major, so output channel k is the dot product of row k with (r, g, b).
Rgb ccmApply(Rgb c, const float* m) {
  Rgb o;
  o.r = m[0] * c.r + m[1] * c.g + m[2] * c.b;
  o.g = m[3] * c.r + m[4] * c.g + m[5] * c.b;
  o.b = m[6] * c.r + m[7] * c.g + m[8] * c.b;
  return clampRgb(o, 0.0f, 1.0f);
}

// The 0.5 branch boundary maps to 0.25 / 3 = 1/12, which is the threshold oetfHlg uses in the
// other direction.
float oetfHlgInv(float x) {
  if (x <= 0.0f) {
    return 0.0f;
  }
  if (x <= 0.5f) {
    return x * x / 3.0f;
  }
  return (std::exp((x - kHlgC) / kHlgA) + kHlgB) / 12.0f;
}

Rgb oetfHlgInv(Rgb c) { return {oetfHlgInv(c.r), oetfHlgInv(c.g), oetfHlgInv(c.b)}; }

// Each channel is scaled by gray^0.2, which makes the output luminance gray^1.2; a zero gray gives
// a factor of 0.
Rgb ootfHlg(Rgb c) {
  float gray = 0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b;
  return c * std::pow(gray, 0.2f);
}

Rgb hlgToLinear(Rgb c) { return ootfHlg(oetfHlgInv(c)); }

// Inverting gray^1.2 needs the factor Yout^(-0.2 / 1.2) = Yout^(-1/6). The fmax keeps a negative
// gray out of pow. A zero gray gives an infinite factor, and a later clampRgb turns the resulting
// values into 0.
Rgb ootfHlgInv(Rgb c) {
  float gray = std::fmax(0.0f, 0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b);
  return c * std::pow(gray, -1.0f / 6.0f);
}

// At x = 1/12, sqrt(3 / 12) = 0.5, matching oetfHlgInv.
float oetfHlg(float x) {
  if (x <= 0.0f) {
    return 0.0f;
  }
  if (x <= 1.0f / 12.0f) {
    return std::sqrt(3.0f * x);
  }
  return kHlgA * std::log(12.0f * x - kHlgB) + kHlgC;
}

Rgb oetfHlg(Rgb c) { return {oetfHlg(c.r), oetfHlg(c.g), oetfHlg(c.b)}; }

Rgb linearTohlg(Rgb c) { return oetfHlg(ootfHlgInv(c)); }

float srgbToLinear(float x) {
  if (x < 0.0392934f) {
    return x / 12.92f;
  }
  return std::pow((x + 0.0550107f) / 1.0550107f, 2.4f);
}

Rgb srgbToLinear(Rgb c) { return {srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b)}; }

// Negative inputs return 0, and the exponent is 1 / 2.4.
float linearToSrgb(float x) {
  if (x < 0.0f) {
    return 0.0f;
  }
  if (x < 0.0030412825601275209f) {
    return 12.92f * x;
  }
  return 1.0550107189475866f * std::pow(x, 0.4166666666666667f) - 0.0550107189475866f;
}

// The 1e-6 term keeps a zero SDR value from dividing by zero. For example, hdr 0.5, sdr 0.25, n 1
// and gainFactor ln 2 give about 1.
float gainMask(float hdrLinear, float sdrLinear, float gainFactor, float n) {
  if (hdrLinear > 0.000001f) {
    return std::log(hdrLinear / (sdrLinear + 0.000001f) * n) / gainFactor;
  }
  return 0.0f;
}

Rgb gainMask(Rgb h, Rgb s, float gainFactor, float n) {
  return {gainMask(h.r, s.r, gainFactor, n), gainMask(h.g, s.g, gainFactor, n),
          gainMask(h.b, s.b, gainFactor, n)};
}

float luminance2020(Rgb l) { return 0.2627f * l.r + 0.6780f * l.g + 0.0593f * l.b; }

// For Y at or above 0.15, the level maps linearly from 0.15..1 to 0.15..0.15 + scale, and the
// pixel is rescaled by t / Y. With scale 0.85 and Y = 1, t is 1 and the pixel is unchanged.
Rgb toneHdr(float Y, Rgb hdrLinear, float scale) {
  if (Y >= 0.15f) {
    float t = (std::fmax(Y, 0.15f) - 0.15f) * (scale / 0.85f) + 0.15f;
    return clampRgb(linearTohlg(hdrLinear * t / (Y + 0.000001f)), 0.0f, 1.0f);
  }
  return clampRgb(linearTohlg(hdrLinear), 0.0f, 1.0f);
}

// For example, with thresholds 0.5 and 0.9 and factor 2.5, a maximum channel of 0.7 gives (0.7 -
// 0.5) x 2.5 = 0.5.
float blendWeight(Rgb s, float blendTh1, float blendTh2, float factor) {
  float w = clampF(std::fmax(std::fmax(s.r, s.g), s.b), blendTh1, blendTh2);
  return clampF((w - blendTh1) * factor, 0.0f, 1.0f);
}

// The mirror is taken once with the edge repeated: -1 maps to 0 and maxV maps to maxV - 1. The low
// branch ignores minV, so (1, 2, 10) gives -2.
int clampIndex(int idx, int minV, int maxV) {
  if (idx < minV) {
    return -idx - 1;
  }
  if (idx >= maxV) {
    return 2 * maxV - 1 - idx;
  }
  return idx;
}

// Only the low branch is raised to minV; -0.25 gives 0, but 25 over [0, 10) gives -6.
float clampIndexF(float idx, float minV, float maxV) {
  if (idx < minV) {
    return std::fmax(-idx - 1.0f, minV);
  }
  if (idx >= maxV) {
    return std::fmin(2.0f * maxV - 1.0f - idx, maxV - 1.0f);
  }
  return idx;
}

// This mirrors about the edge sample without repeating it, so -1 maps to 1. The upper result is
// capped at maxV - 1, so 10 gives 9.
float clampEdgeF(float idx, float minV, float maxV) {
  if (idx < minV) {
    return std::fmax(-idx, minV);
  }
  if (idx >= maxV) {
    return std::fmin(2.0f * maxV - idx, maxV - 1.0f);
  }
  return idx;
}

// On a 7 x 5 plane, (7, 5) mirrors to (6, 4), which is index 4 x 7 + 6 = 34.
int boxfilterIdx(int x, int y, int w, int h) {
  return clampIndex(y, 0, h) * w + clampIndex(x, 0, w);
}

// With pad 2 and size 5, i = 0 gives 2, i = 2 gives 0, and i = 7 gives 8 + 2 - 7 = 3.
int padReflect101Idx(int i, int pad, int size) {
  int idx = i <= pad ? pad - i : (i > size + pad - 1 ? 2 * (size - 1) + pad - i : i - pad);
  return std::clamp(idx, 0, size - 1);
}

// With alignCorners, input 11 and output 6 give 10 / 5 = 2; an output of 1 gives 0 instead of
// dividing by zero.
float computeScale(int in, int out, int alignCorners) {
  if (alignCorners) {
    return out > 1 ? static_cast<float>(in - 1) / static_cast<float>(out - 1) : 0.0f;
  }
  return static_cast<float>(in) / static_cast<float>(out);
}

// Half-pixel centres: scale 0.5 at dst 0 gives -0.25, which is raised to 0 unless cubic is set.
float computeScaleIndex(float scale, int dst, int alignCorners, int cubic) {
  if (alignCorners) {
    return scale * static_cast<float>(dst);
  }
  float idx = scale * (static_cast<float>(dst) + 0.5f) - 0.5f;
  return (!cubic && idx < 0.0f) ? 0.0f : idx;
}

// For example, scale 2 at i = 1 gives x = 2.5, p0 = 2, p1 = 3 and w = 0.5.
BnCoord bnCoord(int i, float scale, int size) {
  float x = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
  int p0 = std::clamp(static_cast<int>(std::floor(x)), 0, size - 1);
  return {p0, std::min(p0 + 1, size - 1), x - static_cast<float>(p0)};
}

// s01 is the x + 1 neighbour and s10 the y + 1 neighbour, and the four weights sum to 1.
float bnBlend(float s00, float s01, float s10, float s11, float wx, float wy) {
  return s00 * (1.0f - wx) * (1.0f - wy) + s01 * wx * (1.0f - wy) + s10 * (1.0f - wx) * wy +
         s11 * wx * wy;
}

// A 4 x 3 picture holds 4 x (3 + 1) = 16 samples, because an odd height floors the number of
// chroma rows.
P010::P010(int width, int height) : w(width), h(height), data(width * (height + height / 2)) {}

// Each 2x2 block shares one chroma pair, taken at (x / 2, y / 2).
Rgb P010::rgb(int x, int y) const {
  return yuv10ToRgb(luma(x, y), u(x / 2, y / 2), v(x / 2, y / 2));
}

// The stride is in bytes, so pitch counts uint16 samples; each packed row of w samples is copied
// and the rest of the row keeps pad.
std::vector<uint16_t> P010::strided(int strideBytes, uint16_t pad) const {
  int pitch = strideBytes / 2;
  int rows = h + h / 2;
  std::vector<uint16_t> out(static_cast<size_t>(pitch) * rows, pad);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(&out[static_cast<size_t>(r) * pitch], &data[static_cast<size_t>(r) * w],
                w * sizeof(uint16_t));
  }
  return out;
}

// This is a xorshift32 step; the constructor replaces a zero seed with 1, since a zero state would
// stay zero.
uint32_t Rng::next() {
  mState ^= mState << 13;
  mState ^= mState >> 17;
  mState ^= mState << 5;
  return mState;
}

int Rng::range(int lo, int hi) {
  return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
}

// The top 24 bits divided by 2^24 give a fraction in [0, 1) that float holds exactly.
float Rng::uniform(float lo, float hi) {
  return lo + (hi - lo) * (static_cast<float>(next() >> 8) / static_cast<float>(1u << 24));
}

// Luma and chroma are drawn in storage order from one generator, so the same seed gives the same
// picture.
P010 randomP010(int w, int h, uint32_t seed, int lo, int hi) {
  P010 p(w, h);
  Rng rng(seed);
  for (auto& s : p.data) {
    s = static_cast<uint16_t>(rng.range(lo, hi));
  }
  return p;
}

// entries must be at least 2 because of the entries - 1 denominator; with 1024 entries, c[512] =
// 512 / 1023.
std::vector<float> identityCurve(int entries) {
  std::vector<float> c(entries);
  for (int i = 0; i < entries; ++i) {
    c[i] = static_cast<float>(i) / static_cast<float>(entries - 1);
  }
  return c;
}

std::vector<float> gammaCurve(int entries, float gamma) {
  std::vector<float> c(entries);
  for (int i = 0; i < entries; ++i) {
    c[i] = std::pow(static_cast<float>(i) / static_cast<float>(entries - 1), gamma);
  }
  return c;
}

// This runs from 1 at index 0 down to 0 at the last entry.
std::vector<float> invertedCurve(int entries) {
  std::vector<float> c(entries);
  for (int i = 0; i < entries; ++i) {
    c[i] = static_cast<float>(entries - 1 - i) / static_cast<float>(entries - 1);
  }
  return c;
}

}  // namespace odtref
