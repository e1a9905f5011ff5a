// CPU reference of the AI recovery steps shared by the kernel and launcher suites: the naive
// local guided filter, the tone step of one pixel, the upsampled network output and the final
// blend into NV21 and the gain mask; and the comparisons that allow a code of rounding.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "OdtReference.h"
#include "OdtTestUtil.h"

namespace odttest {

using namespace odtref;

// Every sample within loose of the reference, and all but maxLooseFraction of them within
// tight (0: exact).
template <typename T>
inline testing::AssertionResult mostlyWithin(const std::vector<T>& got, const std::vector<T>& want,
                                             double tight, double loose, double maxLooseFraction) {
  size_t off = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    double d = std::fabs(static_cast<double>(got[i]) - static_cast<double>(want[i]));
    if (!(d <= loose)) {
      return testing::AssertionFailure()
             << "sample " << i << ": got " << +got[i] << ", want " << +want[i];
    }
    off += d > tight;
  }
  if (off > maxLooseFraction * want.size()) {
    return testing::AssertionFailure()
           << off << " of " << want.size() << " samples are further than " << tight;
  }
  return testing::AssertionSuccess();
}

template <typename T>
inline testing::AssertionResult mostlyExact(const std::vector<T>& got, const std::vector<T>& want,
                                            double tol, double maxOffFraction) {
  return mostlyWithin(got, want, 0.0, tol, maxOffFraction);
}

// Naive guided filter: a and b from 3x3 sums (eps added to the N^2-scaled variance), then
// the 3x3 sums of a and b applied to the guide.
inline std::vector<float> naiveGuidedFilter(const std::vector<float>& src,
                                            const std::vector<float>& guide, int cols, int rows,
                                            float eps) {
  const int n = 9;
  auto at = [&](const std::vector<float>& p, int x, int y) {
    return static_cast<double>(p[clampIndex(y, 0, rows) * cols + clampIndex(x, 0, cols)]);
  };
  std::vector<double> a(src.size()), b(src.size());
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      double s = 0, g = 0, sg = 0, gg = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          double vs = at(src, x + dx, y + dy), vg = at(guide, x + dx, y + dy);
          s += vs;
          g += vg;
          sg += vs * vg;
          gg += vg * vg;
        }
      }
      double ai = (sg * n - s * g) / (gg * n - g * g + eps);
      a[y * cols + x] = ai;
      b[y * cols + x] = (s - ai * g) / n;
    }
  }
  std::vector<float> out(src.size());
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      double sa = 0, sb = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          int i = clampIndex(y + dy, 0, rows) * cols + clampIndex(x + dx, 0, cols);
          sa += a[i];
          sb += b[i];
        }
      }
      out[y * cols + x] = static_cast<float>((sa * guide[y * cols + x] + sb) / n);
    }
  }
  return out;
}

struct RecoveryParams {
  float scale = 0.35f;
  float blendTh1 = 0.5f;
  float blendTh2 = 0.85f;
  float factor = 2.5f;
  float gainFactor = 1.6094379f;
  float n = 4.9261084f;
};

// Reference of one pixel of the network inputs and of the blend's tone step.
inline void recoveryPixel(Rgb hdr, const std::vector<float>& curve, const RecoveryParams& p,
                          Rgb& sdrBlend, Rgb& sdrPlus, Rgb& hdrLinear) {
  hdrLinear = hlgToLinear(hdr);
  Rgb hdrScale = toneHdr(luminance2020(hdrLinear), hdrLinear, p.scale);
  float w = blendWeight(hdrScale, p.blendTh1, p.blendTh2, p.factor);
  Rgb blended = hdr + (hdrScale - hdr) * w;
  sdrBlend = lut1023(curve, blended);
  sdrPlus = lut1023(curve, hdr);
}

// A padded network output: ch floats a pixel, (w + 2 pad) x (h + 2 pad) pixels.
struct NetOut {
  int ch, pad, w, h;  // channels, padding, network width and height (unpadded)
  std::vector<float> data;
  float at(int x, int y, int c) const {
    return data[(static_cast<size_t>(y) * (w + 2 * pad) + x) * ch + c];
  }
};

// upsampleNetOut: half-pixel position clamped into the network picture, plus the padding;
// the next row (column) only while h1 < h - 1 (w1 < w - 1), without the padding.
inline void upsample(const NetOut& n, float wScale, float hScale, int x, int y, float out[6]) {
  float hh = clampF(hScale * (y + 0.5f) - 0.5f, 0.0f, static_cast<float>(n.h - 1)) + n.pad;
  float ww = clampF(wScale * (x + 0.5f) - 0.5f, 0.0f, static_cast<float>(n.w - 1)) + n.pad;
  int h1 = static_cast<int>(std::floor(hh)), w1 = static_cast<int>(std::floor(ww));
  float dh = hh - h1, dw = ww - w1;
  for (int c = 0; c < 6; ++c) {
    float top = n.at(w1, h1, c);
    if (w1 < n.w - 1) {
      top = top * (1.0f - dw) + n.at(w1 + 1, h1, c) * dw;
    }
    if (h1 < n.h - 1) {
      float bottom = n.at(w1, h1 + 1, c);
      if (w1 < n.w - 1) {
        bottom = bottom * (1.0f - dw) + n.at(w1 + 1, h1 + 1, c) * dw;
      }
      top = top * (1.0f - dh) + bottom * dh;
    }
    out[c] = top;
  }
}

struct BlendResult {
  std::vector<uint8_t> nv21, mask;
};

// The blend of a src.w x src.h picture into NV21 rows of nv21Stride bytes and mask rows of
// maskStride bytes; samples the kernel does not write hold kSentinel8.
inline BlendResult blendReference(const P010& src, const NetOut& net,
                                  const std::vector<float>& curve, const float* ccm,
                                  const RecoveryParams& p, float gain, int nv21Stride,
                                  int maskStride) {
  BlendResult r;
  r.mask.assign(static_cast<size_t>(maskStride) * (src.h / 2), kSentinel8);
  const float wScale = static_cast<float>(net.w) / src.w,
              hScale = static_cast<float>(net.h) / src.h;
  r.nv21 = blockPlane<uint8_t>(
      nv21Stride, src.w, src.h, kSentinel8, [&](int i, int j, uint8_t* l, uint8_t& v, uint8_t& u) {
        Rgb res[4], sdrLin[4], hdrLin[4];
        for (int k = 0; k < 4; ++k) {
          int x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
          float o[6];
          upsample(net, wScale, hScale, x, y, o);
          Rgb a{o[0], o[1], o[2]}, b{o[3], o[4], o[5]};
          Rgb sdrBlend, sdrPlus;
          recoveryPixel(src.rgb(x, y), curve, p, sdrBlend, sdrPlus, hdrLin[k]);
          res[k] = clampRgb((clampRgb((sdrPlus - sdrBlend) * a, 0.0f, 1.0f) + b) * gain + sdrBlend,
                            0.0f, 1.0f);
          sdrLin[k] = srgbToLinear(res[k]);
        }
        Rgb g = gainMask(ccmApply(mean4(hdrLin[0], hdrLin[1], hdrLin[2], hdrLin[3]), ccm),
                         mean4(sdrLin[0], sdrLin[1], sdrLin[2], sdrLin[3]), p.gainFactor, p.n);
        for (int c = 0; c < 3; ++c) {
          r.mask[static_cast<size_t>(j) * maskStride + 3 * i + c] =
              static_cast<uint8_t>(clampF(255.0f * g[c], 0.0f, 255.0f));
        }
        nv21BlockCodes(res, l, v, u);
      });
  return r;
}

}  // namespace odttest
