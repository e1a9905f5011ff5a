// Comparison and layout helpers shared by the kernel suites.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "OdtClFixture.h"
#include "OdtReference.h"

namespace odttest {

// Marks samples a kernel must leave alone.
constexpr uint16_t kSentinel16 = 0xABCD;
constexpr uint8_t kSentinel8 = 0xA5;

// Every sample of got within tol of want; the failure names the first differing sample
// (x, y) of rows rowLen samples long and how many differ.
template <typename T>
testing::AssertionResult sameSamples(const std::vector<T>& got, const std::vector<T>& want,
                                     size_t rowLen, double tol = 0.0) {
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  }
  size_t bad = 0;
  size_t first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    double d = std::fabs(static_cast<double>(got[i]) - static_cast<double>(want[i]));
    if (!(d <= tol)) {
      if (bad++ == 0) {
        first = i;
      }
    }
  }
  if (bad == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << bad << " of " << want.size() << " samples differ (tolerance " << tol << "); first at ("
         << first % rowLen << ", " << first / rowLen << "): got " << +got[first] << ", want "
         << +want[first];
}

// Writes the four luma samples of block (i, j) (order (x, y), (x + 1, y), (x, y + 1),
// (x + 1, y + 1)) and the pair (c0, c1) at columns 2i, 2i + 1 of row lumaHeight + j of a
// plane of rows `pitch` samples long.
template <typename T>
void putBlock(std::vector<T>& plane, int pitch, int lumaHeight, int i, int j, const T luma[4], T c0,
              T c1) {
  int x = 2 * i;
  int y = 2 * j;
  plane[y * pitch + x] = luma[0];
  plane[y * pitch + x + 1] = luma[1];
  plane[(y + 1) * pitch + x] = luma[2];
  plane[(y + 1) * pitch + x + 1] = luma[3];
  plane[(lumaHeight + j) * pitch + x] = c0;
  plane[(lumaHeight + j) * pitch + x + 1] = c1;
}

// The four pixels of block (i, j) of a P010 picture through yuv2Rgba.
inline void blockRgb(const odtref::P010& p, int i, int j, odtref::Rgb out[4]) {
  out[0] = p.rgb(2 * i, 2 * j);
  out[1] = p.rgb(2 * i + 1, 2 * j);
  out[2] = p.rgb(2 * i, 2 * j + 1);
  out[3] = p.rgb(2 * i + 1, 2 * j + 1);
}

inline odtref::Rgb blockMean(const odtref::Rgb c[4]) {
  return odtref::mean4(c[0], c[1], c[2], c[3]);
}

// A 2-D global size.
inline std::array<size_t, 2> range2(int x, int y) {
  return {static_cast<size_t>(x), static_cast<size_t>(y)};
}

// Float RGB pixels (w x h, packed) as rows of pitchFloats floats, three a pixel; the row
// padding holds -1.
inline std::vector<float> rgbRows(const std::vector<odtref::Rgb>& px, int w, int h,
                                  int pitchFloats) {
  std::vector<float> out(static_cast<size_t>(pitchFloats) * h, -1.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        out[static_cast<size_t>(y) * pitchFloats + 3 * x + c] =
            px[static_cast<size_t>(y) * w + x][c];
      }
    }
  }
  return out;
}

// Rows of a P010 or NV21 plane of luma height h.
inline int yuvRows(int h) { return h + h / 2; }

// The expected plane of a 2x2 block kernel: luma height h, rows of pitch samples, filled
// with fill, then every block (i < w / 2, j < h / 2) set by block(i, j, luma, c0, c1).
template <typename T, typename BlockFn>
std::vector<T> blockPlane(int pitch, int w, int h, T fill, BlockFn block) {
  std::vector<T> plane(static_cast<size_t>(pitch) * yuvRows(h), fill);
  for (int j = 0; j < h / 2; ++j) {
    for (int i = 0; i < w / 2; ++i) {
      T luma[4];
      T c0;
      T c1;
      block(i, j, luma, c0, c1);
      putBlock(plane, pitch, h, i, j, luma, c0, c1);
    }
  }
  return plane;
}

// 10-bit block codes of four RGB values: luma per pixel, (U, V) of their mean; truncated
// or rounded.
inline void p010BlockCodes(const odtref::Rgb c[4], bool round, uint16_t luma[4], uint16_t& u,
                           uint16_t& v) {
  auto code = round ? odtref::code10Round : odtref::code10Trunc;
  for (int k = 0; k < 4; ++k) {
    luma[k] = code(odtref::lumaY10(c[k]));
  }
  odtref::Rgb m = blockMean(c);
  u = code(odtref::chromaU10(m));
  v = code(odtref::chromaV10(m));
}

// 8-bit NV21 block codes: luma per pixel, (V, U) of the mean, rounded.
inline void nv21BlockCodes(const odtref::Rgb c[4], uint8_t luma[4], uint8_t& v, uint8_t& u) {
  for (int k = 0; k < 4; ++k) {
    luma[k] = odtref::code8Round(odtref::lumaY8(c[k]));
  }
  odtref::Rgb m = blockMean(c);
  v = odtref::code8Round(odtref::chromaV8(m));
  u = odtref::code8Round(odtref::chromaU8(m));
}

// A gain-mask value as the kernels store it in an RGB 888 mask.
inline uint8_t maskByte(float g) {
  return static_cast<uint8_t>(255.0f * odtref::clampF(g, 0.0f, 1.0f));
}

// HLG P010 to SDR NV21 with the gain mask: the NV21 codes of src through the 1024-entry curve
// (rows of src.w samples, fill outside the picture), and into mask (rows of maskRowBytes) the
// (R, G, B) mask bytes of each 2x2 block from the mean HDR colour through the CCM and the mean
// SDR colour.
inline std::vector<uint8_t> hdrToSdrNv21WithMask(const odtref::P010& src,
                                                 const std::vector<float>& curve, const float* ccm,
                                                 float gainFactor, float n, uint8_t fill,
                                                 std::vector<uint8_t>& mask, size_t maskRowBytes) {
  return blockPlane<uint8_t>(
      src.w, src.w, src.h, fill, [&](int i, int j, uint8_t* l, uint8_t& v, uint8_t& u) {
        odtref::Rgb hdr[4], sdr[4];
        blockRgb(src, i, j, hdr);
        for (int q = 0; q < 4; ++q) sdr[q] = odtref::lut1023(curve, hdr[q]);
        nv21BlockCodes(sdr, l, v, u);
        odtref::Rgb g = odtref::gainMask(odtref::ccmApply(odtref::hlgToLinear(blockMean(hdr)), ccm),
                                         odtref::srgbToLinear(blockMean(sdr)), gainFactor, n);
        for (int c = 0; c < 3; ++c) mask[j * maskRowBytes + 3 * i + c] = maskByte(g[c]);
      });
}

// The SDR+ colour of one HDR pixel: lit up by its linear level (scale 1 with the light-up off),
// back to HLG, clamped, through the 1024-entry curve.
inline odtref::Rgb sdrPlusColour(odtref::Rgb hdr, float level, const std::vector<float>& curve,
                                 float baseFactor, bool lightUp, float gainScale,
                                 float factorMaxGain) {
  float scale = 1.0f;
  if (lightUp) {
    scale = odtref::clampF(std::fmax(level / baseFactor - 1.0f, 0.0f) * gainScale + 1.0f, 1.0f,
                           factorMaxGain);
  }
  return odtref::lut1023(
      curve, odtref::clampRgb(odtref::linearTohlg(odtref::hlgToLinear(hdr) * scale), 0.0f, 1.0f));
}

// AITM per-pixel kernels: exact codes, luma per pixel and chroma from the top-left pixel of each
// 2x2 block, all truncated; a 65,536-entry curve indexed with round(65535 c).

// curve[k] = (k / 65535)^2: an index off by one, truncated instead of rounded or taken from the
// wrong argument shows.
inline std::vector<float> squareCurve() {
  std::vector<float> c(65536);
  for (int k = 0; k < 65536; ++k) {
    float v = static_cast<float>(k) / 65535.0f;
    c[k] = v * v;
  }
  return c;
}

inline uint16_t aitmCode(float v) {
  return static_cast<uint16_t>(1023.0f * odtref::clampF(v, 0.0f, 1.0f));
}

// The AITM result in a plane of rows pitch samples: luma of the w x h pixels whose tone-mapped
// colours mapped(x, y) gives, chroma pairs from the even pixels at rows chromaBase + y / 2.
inline std::vector<uint16_t> aitmPlane(std::vector<uint16_t> plane, int pitch, int w, int h,
                                       int chromaBase,
                                       const std::function<odtref::Rgb(int, int)>& mapped) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const odtref::Rgb c = mapped(x, y);
      plane[static_cast<size_t>(y) * pitch + x] = aitmCode(odtref::lumaY10(c));
      if (x % 2 == 0 && y % 2 == 0) {
        size_t row = static_cast<size_t>(chromaBase + y / 2) * pitch;
        plane[row + x] = aitmCode(odtref::chromaU10(c));
        plane[row + x + 1] = aitmCode(odtref::chromaV10(c));
      }
    }
  }
  return plane;
}

// The same with the tone-mapped colours given row by row, w to a row.
inline std::vector<uint16_t> aitmPlane(std::vector<uint16_t> plane, int pitch, int w, int h,
                                       int chromaBase, const std::vector<odtref::Rgb>& mapped) {
  return aitmPlane(std::move(plane), pitch, w, h, chromaBase,
                   [&](int x, int y) { return mapped[static_cast<size_t>(y) * w + x]; });
}

// The bilinear P010 resize of src into a w x h picture in a plane of rows pitch samples: luma
// rows, then interleaved (U, V) rows from row h, each sample blended from the source at scales
// sx, sy and clamped to a 10-bit code.
inline std::vector<uint16_t> bnResizeP010(std::vector<uint16_t> plane, int pitch,
                                          const odtref::P010& src, int w, int h, float sx,
                                          float sy) {
  using odtref::bnBlend;
  using odtref::BnCoord;
  using odtref::bnCoord;
  auto code = [](float v) { return static_cast<uint16_t>(odtref::clampF(v, 0.0f, 1023.0f)); };
  for (int j = 0; j < h; ++j) {
    BnCoord cy = bnCoord(j, sy, src.h);
    for (int i = 0; i < w; ++i) {
      BnCoord cx = bnCoord(i, sx, src.w);
      plane[static_cast<size_t>(j) * pitch + i] =
          code(bnBlend(src.luma(cx.p0, cy.p0), src.luma(cx.p1, cy.p0), src.luma(cx.p0, cy.p1),
                       src.luma(cx.p1, cy.p1), cx.w, cy.w));
    }
  }
  for (int j = 0; j < h / 2; ++j) {
    BnCoord cy = bnCoord(j, sy, src.h / 2);
    for (int i = 0; i < w / 2; ++i) {
      BnCoord cx = bnCoord(i, sx, src.w / 2);
      size_t row = static_cast<size_t>(h + j) * pitch;
      plane[row + 2 * i] = code(bnBlend(src.u(cx.p0, cy.p0), src.u(cx.p1, cy.p0),
                                        src.u(cx.p0, cy.p1), src.u(cx.p1, cy.p1), cx.w, cy.w));
      plane[row + 2 * i + 1] = code(bnBlend(src.v(cx.p0, cy.p0), src.v(cx.p1, cy.p0),
                                            src.v(cx.p0, cy.p1), src.v(cx.p1, cy.p1), cx.w, cy.w));
    }
  }
  return plane;
}

}  // namespace odttest
