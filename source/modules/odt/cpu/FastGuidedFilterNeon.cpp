// Guided filters on the CPU (see FastGuidedFilterNeon.h).
#include "modules/odt/cpu/FastGuidedFilterNeon.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "cpukernels/NeonCompat.h"

namespace imgproc {

namespace {

using cpukernels::neon::div;

// Source index of padded position i (i - pad in source terms): reflected once about the edges
// without repeating them, then clamped for planes smaller than the padding.
inline int reflect101(int i, int n) {
  if (i < 0) i = -i;
  if (i > n - 1) i = 2 * (n - 1) - i;
  return std::min(std::max(i, 0), n - 1);
}

// a x b in size_t; false when it does not fit.
inline bool mulSize(size_t a, size_t b, size_t* out) {
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return false;
  *out = a * b;
  return true;
}

template <int C>
int padReflect101(float* dst, const float* src, int rows, int cols, int kH, int kW) {
  if (dst == nullptr || src == nullptr || rows <= 0 || cols <= 0 || kH <= 0 || kW <= 0) return -1;
  const int top = kH / 2;
  const int left = kW / 2;
  const int right = kW - 1 - left;
  const size_t pitch = static_cast<size_t>(cols + kW - 1) * C;
  const size_t rowBytes = static_cast<size_t>(cols) * C * sizeof(float);
  for (int r = 0; r < rows; ++r) {
    const float* s = src + static_cast<size_t>(r) * cols * C;
    float* d = dst + static_cast<size_t>(r + top) * pitch;
    memcpy(d + static_cast<size_t>(left) * C, s, rowBytes);
    for (int j = 0; j < left; ++j) {
      const float* p = s + static_cast<size_t>(reflect101(j - left, cols)) * C;
      for (int c = 0; c < C; ++c) d[j * C + c] = p[c];
    }
    float* tail = d + static_cast<size_t>(left + cols) * C;
    for (int j = 0; j < right; ++j) {
      const float* p = s + static_cast<size_t>(reflect101(cols + j, cols)) * C;
      for (int c = 0; c < C; ++c) tail[j * C + c] = p[c];
    }
  }
  // Rows above and below copy the padded rows of their reflected source rows.
  const int bottom = kH - 1 - top;
  for (int j = 0; j < top; ++j) {
    const int from = top + reflect101(j - top, rows);
    memcpy(dst + static_cast<size_t>(j) * pitch, dst + static_cast<size_t>(from) * pitch,
           pitch * sizeof(float));
  }
  for (int j = 0; j < bottom; ++j) {
    const int from = top + reflect101(rows + j, rows);
    memcpy(dst + static_cast<size_t>(top + rows + j) * pitch,
           dst + static_cast<size_t>(from) * pitch, pitch * sizeof(float));
  }
  return 0;
}

// Sum of kW samples C apart starting at v[f].
template <int C>
inline float windowSum(const float* v, size_t f, int kW) {
  float sum = v[f];
  for (int j = 1; j < kW; ++j) sum += v[f + static_cast<size_t>(j) * C];
  return sum;
}

template <int C>
inline float32x4_t windowSum4(const float* v, size_t f, int kW) {
  float32x4_t sum = vld1q_f32(v + f);
  for (int j = 1; j < kW; ++j) sum = vaddq_f32(sum, vld1q_f32(v + f + static_cast<size_t>(j) * C));
  return sum;
}

// Windows up to this wide are summed directly; wider ones with a running sum.
constexpr int kDirectWindow = 8;

// Horizontal pass of one row: out[f] = scale x the sum of the kW values of v C apart from f,
// for f < cols x C. v (the vertical sums, (cols + kW - 1) x C values) is overwritten.
//
// Wide windows run four outputs at a time on the running sum
//   s[f] = s[f - 4C] + q[f + C (kW - 4)] - q[f - 4C],  q[m] = v[m] + v[m + C] + v[m + 2C] + v[m +
//   3C],
// which keeps C vectors of sums in flight; q replaces v in place.
template <int C>
void horizontalMean(float* out, float* v, int cols, int kW, float scale) {
  const size_t n = static_cast<size_t>(cols) * C;
  const float32x4_t vs = vdupq_n_f32(scale);
  const size_t vecEnd = n & ~static_cast<size_t>(3);
  if (kW <= kDirectWindow || n < 8 * C) {
    size_t f = 0;
    for (; f < vecEnd; f += 4) vst1q_f32(out + f, vmulq_f32(windowSum4<C>(v, f, kW), vs));
    for (; f < n; ++f) out[f] = windowSum<C>(v, f, kW) * scale;
    return;
  }
  // Direct sums first: the first 4C outputs seed the running sums, and the scalar tail.
  float32x4_t sums[C];
  for (int g = 0; g < C; ++g) {
    sums[g] = windowSum4<C>(v, static_cast<size_t>(4 * g), kW);
    vst1q_f32(out + 4 * g, vmulq_f32(sums[g], vs));
  }
  for (size_t f = vecEnd; f < n; ++f) out[f] = windowSum<C>(v, f, kW) * scale;
  // v -> q in place (ascending: q[m] reads v[m .. m + 3C] only).
  const size_t qn = n + static_cast<size_t>(C) * (kW - 4);
  size_t m = 0;
  for (; m + 4 <= qn; m += 4) {
    float32x4_t q = vaddq_f32(vld1q_f32(v + m), vld1q_f32(v + m + C));
    q = vaddq_f32(q, vld1q_f32(v + m + 2 * C));
    q = vaddq_f32(q, vld1q_f32(v + m + 3 * C));
    vst1q_f32(v + m, q);
  }
  for (; m < qn; ++m) v[m] = v[m] + v[m + C] + v[m + 2 * C] + v[m + 3 * C];
  const size_t ahead = static_cast<size_t>(C) * (kW - 4);
  int g = 0;
  for (size_t f = 4 * C; f < vecEnd; f += 4) {
    sums[g] = vsubq_f32(vaddq_f32(sums[g], vld1q_f32(v + f + ahead)), vld1q_f32(v + f - 4 * C));
    vst1q_f32(out + f, vmulq_f32(sums[g], vs));
    g = g + 1 == C ? 0 : g + 1;
  }
}

template <int C>
int boxMean(float* dst, float* padded, float* rowSums, int rows, int cols, int kH, int kW) {
  if (dst == nullptr || padded == nullptr || rowSums == nullptr || rows <= 0 || cols <= 0 ||
      kH <= 0 || kW <= 0)
    return -1;
  const size_t np = static_cast<size_t>(cols + kW - 1) * C;
  const size_t vecEnd = np & ~static_cast<size_t>(3);
  const float scale = 1.0f / static_cast<float>(kH * kW);
  // Vertical sums of the first kH padded rows.
  memset(rowSums, 0, np * sizeof(float));
  for (int r = 0; r < kH; ++r) {
    const float* p = padded + static_cast<size_t>(r) * np;
    size_t x = 0;
    for (; x < vecEnd; x += 4)
      vst1q_f32(rowSums + x, vaddq_f32(vld1q_f32(rowSums + x), vld1q_f32(p + x)));
    for (; x < np; ++x) rowSums[x] += p[x];
  }
  for (int i = 0; i < rows; ++i) {
    float* row = padded + static_cast<size_t>(i) * np;
    if (i + 1 < rows) {
      // Row i receives the sum of rows i .. i + kH - 1 (after it is read); the sum then moves
      // down one row. The last row has no row i + kH to add.
      const float* next = padded + static_cast<size_t>(i + kH) * np;
      size_t x = 0;
      for (; x < vecEnd; x += 4) {
        const float32x4_t old = vld1q_f32(row + x);
        const float32x4_t acc = vld1q_f32(rowSums + x);
        vst1q_f32(row + x, acc);
        vst1q_f32(rowSums + x, vsubq_f32(vaddq_f32(acc, vld1q_f32(next + x)), old));
      }
      for (; x < np; ++x) {
        const float old = row[x];
        row[x] = rowSums[x];
        rowSums[x] = rowSums[x] + next[x] - old;
      }
    } else {
      memcpy(row, rowSums, np * sizeof(float));
    }
    horizontalMean<C>(dst + static_cast<size_t>(i) * cols * C, row, cols, kW, scale);
  }
  return 0;
}

// Box size at the reduced scale s for the window k: 2 x round(((k - 1) / 2) / s) + 1.
inline int scaledBox(int k, float s) {
  return 2 * static_cast<int>(std::round(static_cast<float>((k - 1) / 2) / s)) + 1;
}

// out = pad + box of in (c1 or c3), in the scratch's padded plane and row sums.
template <int C>
int boxOf(float* out, const float* in, int rows, int cols, int k,
          const GuidedFilterScratch<float>& s) {
  int r = padReflect101<C>(s.padded, in, rows, cols, k, k);
  if (r == 0) r = boxMean<C>(out, s.padded, s.rowSums, rows, cols, k, k);
  return r;
}

// out[i] = in[i]^2 over n values.
void square(float* out, const float* in, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t v = vld1q_f32(in + i);
    vst1q_f32(out + i, vmulq_f32(v, v));
  }
  for (; i < n; ++i) out[i] = in[i] * in[i];
}

// out[i] = x[i] y[i] over n values.
void multiply(float* out, const float* x, const float* y, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) vst1q_f32(out + i, vmulq_f32(vld1q_f32(x + i), vld1q_f32(y + i)));
  for (; i < n; ++i) out[i] = x[i] * y[i];
}

// Self-guided coefficients: var = meanII - meanI^2, a = var / (var + eps), b = meanI - a meanI.
void selfCoefficients(float* a, float* b, const float* meanI, const float* meanII, float eps,
                      size_t n) {
  const float32x4_t ve = vdupq_n_f32(eps);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t m = vld1q_f32(meanI + i);
    const float32x4_t var = vsubq_f32(vld1q_f32(meanII + i), vmulq_f32(m, m));
    const float32x4_t va = div(var, vaddq_f32(var, ve));
    vst1q_f32(a + i, va);
    vst1q_f32(b + i, vsubq_f32(m, vmulq_f32(va, m)));
  }
  for (; i < n; ++i) {
    const float m = meanI[i];
    const float var = meanII[i] - m * m;
    const float va = var / (var + eps);
    a[i] = va;
    b[i] = m - va * m;
  }
}

// Two-input coefficients: a = (meanIP - meanI meanP) / (meanII - meanI^2 + eps),
// b = meanP - a meanI.
void coefficients(float* a, float* b, const float* meanI, const float* meanP, const float* meanIP,
                  const float* meanII, float eps, size_t n) {
  const float32x4_t ve = vdupq_n_f32(eps);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t mi = vld1q_f32(meanI + i);
    const float32x4_t mp = vld1q_f32(meanP + i);
    const float32x4_t cov = vsubq_f32(vld1q_f32(meanIP + i), vmulq_f32(mi, mp));
    const float32x4_t var = vsubq_f32(vld1q_f32(meanII + i), vmulq_f32(mi, mi));
    const float32x4_t va = div(cov, vaddq_f32(var, ve));
    vst1q_f32(a + i, va);
    vst1q_f32(b + i, vsubq_f32(mp, vmulq_f32(va, mi)));
  }
  for (; i < n; ++i) {
    const float mi = meanI[i];
    const float mp = meanP[i];
    const float va = (meanIP[i] - mi * mp) / (meanII[i] - mi * mi + eps);
    a[i] = va;
    b[i] = mp - va * mi;
  }
}

// Coefficients of the guided filter of the C-channel plane p by I (width x height) over k x k
// windows with reflect-101 borders, into a and b (neither may be I or p):
//   a = cov / (var + eps), b = meanP - a meanI.
// The window statistics are taken from the differences to the window's centre sample,
// dI = I - Ic and dp = p - pc:
//   meanI = Ic + mean(dI), var = mean(dI^2) - mean(dI)^2, cov = mean(dI dp) - mean(dI) mean(dp).
// The box-mean form meanII - meanI^2 subtracts two numbers near meanI^2 whose float rounding
// (about 3e-8 for values near 0.5, more after running sums) exceeds a small eps such as 1e-8, so
// a flat window gets a = noise / noise.
// Here a flat window gives exactly 0 for var and cov, and since the centre is one of the n
// samples, (Ic - meanI)^2 <= n var and mean(dI^2) <= (n + 1) var: the subtraction loses at
// most a factor n + 1 of relative accuracy whatever the level of the signal. Each value costs
// k^2 samples (the tone mapping's window is 3 x 3).
template <int C>
void windowCoefficients(float* a, float* b, const float* I, const float* p, int width, int height,
                        int k, float eps) {
  const int r = k / 2;
  const size_t pitch = static_cast<size_t>(width) * C;
  const float inv = 1.0f / (static_cast<float>(k) * static_cast<float>(k));
  std::vector<size_t> rows(static_cast<size_t>(k));
  // Values whose whole window lies inside the row: their neighbours are C values apart.
  const size_t inner0 = width > 2 * r ? static_cast<size_t>(r) * C : pitch;
  const size_t inner1 = width > 2 * r ? static_cast<size_t>(width - r) * C : pitch;
  const float32x4_t vInv = vdupq_n_f32(inv);
  const float32x4_t vEps = vdupq_n_f32(eps);
  for (int y = 0; y < height; ++y) {
    for (int j = 0; j < k; ++j)
      rows[j] = static_cast<size_t>(reflect101(y - r + j, height)) * pitch;
    const size_t row = static_cast<size_t>(y) * pitch;
    // One value with reflected columns.
    auto scalarAt = [&](size_t f) {
      const int x = static_cast<int>(f / C);
      const size_t ch = f % C;
      const float ic = I[row + f];
      const float pc = p[row + f];
      float sI = 0.0f, sP = 0.0f, sII = 0.0f, sIP = 0.0f;
      for (int j = 0; j < k; ++j) {
        for (int dx = -r; dx <= r; ++dx) {
          const size_t q = rows[j] + static_cast<size_t>(reflect101(x + dx, width)) * C + ch;
          const float dI = I[q] - ic;
          const float dP = p[q] - pc;
          sI += dI;
          sP += dP;
          sII += dI * dI;
          sIP += dI * dP;
        }
      }
      const float mI = sI * inv;
      const float mP = sP * inv;
      const float var = sII * inv - mI * mI;
      const float cov = sIP * inv - mI * mP;
      const float va = cov / (var + eps);
      a[row + f] = va;
      b[row + f] = (pc + mP) - va * (ic + mI);
    };
    size_t f = 0;
    for (; f < inner0; ++f) scalarAt(f);
    for (; f + 4 <= inner1; f += 4) {
      const float32x4_t ic = vld1q_f32(I + row + f);
      const float32x4_t pc = vld1q_f32(p + row + f);
      float32x4_t sI = vdupq_n_f32(0.0f), sP = sI, sII = sI, sIP = sI;
      for (int j = 0; j < k; ++j) {
        const float* iw = I + rows[j] + f;
        const float* pw = p + rows[j] + f;
        for (int dx = -r; dx <= r; ++dx) {
          const float32x4_t dI = vsubq_f32(vld1q_f32(iw + dx * C), ic);
          const float32x4_t dP = vsubq_f32(vld1q_f32(pw + dx * C), pc);
          sI = vaddq_f32(sI, dI);
          sP = vaddq_f32(sP, dP);
          sII = vaddq_f32(sII, vmulq_f32(dI, dI));
          sIP = vaddq_f32(sIP, vmulq_f32(dI, dP));
        }
      }
      const float32x4_t mI = vmulq_f32(sI, vInv);
      const float32x4_t mP = vmulq_f32(sP, vInv);
      const float32x4_t var = vsubq_f32(vmulq_f32(sII, vInv), vmulq_f32(mI, mI));
      const float32x4_t cov = vsubq_f32(vmulq_f32(sIP, vInv), vmulq_f32(mI, mP));
      const float32x4_t va = div(cov, vaddq_f32(var, vEps));
      vst1q_f32(a + row + f, va);
      vst1q_f32(b + row + f, vsubq_f32(vaddq_f32(pc, mP), vmulq_f32(va, vaddq_f32(ic, mI))));
    }
    for (; f < pitch; ++f) scalarAt(f);
  }
}

}  // namespace

template <typename T, int N>
int reflect_101_padding_full(T* dst, const T* src, int rows, int cols, int kH, int kW) {
  return padReflect101<1>(dst, src, rows, cols, kH, kW);
}

template <typename T, int N>
int reflect_101_padding_full_channel3(T* dst, const T* src, int rows, int cols, int kH, int kW) {
  return padReflect101<3>(dst, src, rows, cols, kH, kW);
}

template <typename T, int N>
int boxfilter_sep2d_fp32_neon_moveadd(T* dst, T* padded, T* rowSums, int rows, int cols, int kH,
                                      int kW) {
  return boxMean<1>(dst, padded, rowSums, rows, cols, kH, kW);
}

template <typename T, int N>
int boxfilter_sep2d_fp32_neon_channel3(T* dst, T* padded, T* rowSums, int rows, int cols, int kH,
                                       int kW) {
  return boxMean<3>(dst, padded, rowSums, rows, cols, kH, kW);
}

template <typename T, int N>
int downsample_avg_sep2d_fp32_neon(T* dst, const T* src, int width, int height, int dstWidth,
                                   int dstHeight, int s) {
  if (dst == nullptr || src == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 ||
      dstHeight <= 0 || s <= 0)
    return -1;
  if (static_cast<int64_t>(dstWidth) * s > width || static_cast<int64_t>(dstHeight) * s > height)
    return -1;
  const float inv = 1.0f / static_cast<float>(s * s);
  for (int y = 0; y < dstHeight; ++y) {
    const T* block = src + static_cast<size_t>(y) * s * width;
    for (int x = 0; x < dstWidth; ++x) {
      float sum = 0.0f;
      for (int c = 0; c < s; ++c) {
        const T* p = block + static_cast<size_t>(x) * s + c;
        float column = p[0];
        for (int r = 1; r < s; ++r) column += p[static_cast<size_t>(r) * width];
        sum += column;
      }
      dst[static_cast<size_t>(y) * dstWidth + x] = sum * inv;
    }
  }
  return 0;
}

template <typename T, int N>
int bilinear3input(T* dst, const T* guide, const T* a, const T* b, int smallWidth, int smallHeight,
                   int width, int height) {
  if (dst == nullptr || guide == nullptr || a == nullptr || b == nullptr || smallWidth <= 0 ||
      smallHeight <= 0 || width <= 0 || height <= 0)
    return -1;
  const size_t n = static_cast<size_t>(width) * height;
  if (smallWidth == width && smallHeight == height) {
    // Equal sizes: every sample falls on a pixel centre and up() is the identity.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const float32x4_t g = vld1q_f32(guide + i);
      vst1q_f32(dst + i, vaddq_f32(vmulq_f32(vld1q_f32(a + i), g), vld1q_f32(b + i)));
    }
    for (; i < n; ++i) dst[i] = a[i] * guide[i] + b[i];
    return 0;
  }
  const float rh = static_cast<float>(smallHeight) / static_cast<float>(height);
  const float rw = static_cast<float>(smallWidth) / static_cast<float>(width);
  for (int y = 0; y < height; ++y) {
    const float h = std::max(rh * (static_cast<float>(y) + 0.5f) - 0.5f, 0.0f);
    const int h1 = static_cast<int>(h);
    const int dh = h1 < smallHeight - 1 ? 1 : 0;
    const float fh = h - static_cast<float>(h1);
    const size_t r0 = static_cast<size_t>(h1) * smallWidth;
    const size_t r1 = r0 + static_cast<size_t>(dh) * smallWidth;
    for (int x = 0; x < width; ++x) {
      const float w = std::max(rw * (static_cast<float>(x) + 0.5f) - 0.5f, 0.0f);
      const int w1 = static_cast<int>(w);
      const int dw = w1 < smallWidth - 1 ? 1 : 0;
      const float fw = w - static_cast<float>(w1);
      const float va = (1.0f - fh) * ((1.0f - fw) * a[r0 + w1] + fw * a[r0 + w1 + dw]) +
                       fh * ((1.0f - fw) * a[r1 + w1] + fw * a[r1 + w1 + dw]);
      const float vb = (1.0f - fh) * ((1.0f - fw) * b[r0 + w1] + fw * b[r0 + w1 + dw]) +
                       fh * ((1.0f - fw) * b[r1 + w1] + fw * b[r1 + w1 + dw]);
      const size_t o = static_cast<size_t>(y) * width + x;
      dst[o] = va * guide[o] + vb;
    }
  }
  return 0;
}

template <typename T, int N>
int fast_guidedfilter_sep2d_fp32_neon_O1_oneInput_reflect101(T* dst, int width, int height,
                                                             int smallWidth, int smallHeight, int k,
                                                             float eps,
                                                             const GuidedFilterScratch<T>& s) {
  if (dst == nullptr || width <= 0 || height <= 0 || smallWidth <= 0 || smallHeight <= 0 || k <= 0)
    return -1;
  const float scale = static_cast<float>(width) / static_cast<float>(smallWidth);
  const size_t n = static_cast<size_t>(smallWidth) * smallHeight;
  // At full size the plane itself is the small input.
  const T* I = dst;
  if (smallWidth != width || smallHeight != height) {
    if (downsample_avg_sep2d_fp32_neon<T, N>(s.planes[0], dst, width, height, smallWidth,
                                             smallHeight, static_cast<int>(scale)) != 0)
      return -1;
    I = s.planes[0];
  }
  const int kb = scaledBox(k, scale);
  T* meanI = s.planes[1];
  T* II = s.planes[2];
  T* meanII = s.planes[3];
  T* a = s.planes[4];
  T* b = s.planes[5];
  if (boxOf<1>(meanI, I, smallHeight, smallWidth, kb, s) != 0) return -1;
  square(II, I, n);
  if (boxOf<1>(meanII, II, smallHeight, smallWidth, kb, s) != 0) return -1;
  selfCoefficients(a, b, meanI, meanII, eps, n);
  return bilinear3input<T, N>(dst, dst, a, b, smallWidth, smallHeight, width, height);
}

template <typename T, int N>
int fast_guidedfilter_sep2d_fp32_neon_O1_reflect101(const T* guide, const T* src, T* dst, int width,
                                                    int height, int smallWidth, int smallHeight,
                                                    int k, float eps,
                                                    const GuidedFilterScratch<T>& s) {
  if (guide == nullptr || src == nullptr || dst == nullptr || width <= 0 || height <= 0 ||
      smallWidth <= 0 || smallHeight <= 0 || k <= 0)
    return -1;
  const float scale = static_cast<float>(width) / static_cast<float>(smallWidth);
  const int is = static_cast<int>(scale);
  const size_t n = static_cast<size_t>(smallWidth) * smallHeight;
  T* I = s.planes[0];
  T* P = s.planes[1];
  T* meanI = s.planes[2];
  T* meanP = s.planes[3];
  T* tmp = s.planes[4];
  T* meanIP = s.planes[5];
  T* meanII = s.planes[6];
  if (downsample_avg_sep2d_fp32_neon<T, N>(I, guide, width, height, smallWidth, smallHeight, is) !=
          0 ||
      downsample_avg_sep2d_fp32_neon<T, N>(P, src, width, height, smallWidth, smallHeight, is) != 0)
    return -1;
  const int kb = scaledBox(k, scale);
  if (boxOf<1>(meanI, I, smallHeight, smallWidth, kb, s) != 0) return -1;
  if (boxOf<1>(meanP, P, smallHeight, smallWidth, kb, s) != 0) return -1;
  multiply(tmp, I, P, n);
  if (boxOf<1>(meanIP, tmp, smallHeight, smallWidth, kb, s) != 0) return -1;
  square(tmp, I, n);
  if (boxOf<1>(meanII, tmp, smallHeight, smallWidth, kb, s) != 0) return -1;
  // a over meanIP, b over meanII; then their means over the small inputs.
  coefficients(meanIP, meanII, meanI, meanP, meanIP, meanII, eps, n);
  if (boxOf<1>(I, meanIP, smallHeight, smallWidth, kb, s) != 0) return -1;
  if (boxOf<1>(P, meanII, smallHeight, smallWidth, kb, s) != 0) return -1;
  return bilinear3input<T, N>(dst, guide, I, P, smallWidth, smallHeight, width, height);
}

template <typename T, int N>
int guidedfilter_sep2d_fp32_neon_O1_reflect101_channel3(T* guide, T* src, int width, int height,
                                                        int k, float eps,
                                                        const GuidedFilterScratch<T>& s) {
  if (guide == nullptr || src == nullptr || width <= 0 || height <= 0 || k <= 0) return -1;
  if (std::fabs(static_cast<float>(width) / static_cast<float>(width) - 1.0f) > 0.001f) {
    printf("only support scale=1!\n");
    return 0;
  }
  // a and b go to work planes first: every window reads its neighbours' inputs.
  const size_t n = static_cast<size_t>(width) * height * 3;
  windowCoefficients<3>(s.planes[0], s.planes[1], guide, src, width, height, k, eps);
  memcpy(guide, s.planes[0], n * sizeof(T));
  memcpy(src, s.planes[1], n * sizeof(T));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The filter object.

template <typename T, int A, int B, int C, int D>
FastGuidedFilterNeonO1Reflect101<T, A, B, C, D>::~FastGuidedFilterNeonO1Reflect101() {
  releaseAll();
}

template <typename T, int A, int B, int C, int D>
void FastGuidedFilterNeonO1Reflect101<T, A, B, C, D>::releaseAll() {
  for (T*& p : m_Planes) {
    delete[] p;
    p = nullptr;
  }
  delete[] m_Padded;
  m_Padded = nullptr;
  delete[] m_RowSums;
  m_RowSums = nullptr;
  m_PlaneSize = 0;
  m_PaddedSize = 0;
  m_Channels = 0;
}

template <typename T, int A, int B, int C, int D>
int FastGuidedFilterNeonO1Reflect101<T, A, B, C, D>::initBuffers(int smallWidth, int smallHeight,
                                                                 int width, int height, int k,
                                                                 int channels) {
  if (smallWidth <= 0 || smallHeight <= 0 || width <= 0 || height <= 0 || k <= 0 || channels <= 0)
    return -1;
  const int kOdd = (k / 2) * 2 + 1;
  size_t plane = 0;
  size_t padded = 0;
  if (!mulSize(static_cast<size_t>(width) * height, static_cast<size_t>(channels), &plane) ||
      !mulSize(static_cast<size_t>(smallHeight) + kOdd - 1,
               static_cast<size_t>(smallWidth) + kOdd - 1, &padded) ||
      !mulSize(padded, static_cast<size_t>(channels), &padded))
    return -1;
  releaseAll();
  m_PlaneSize = plane;
  m_PaddedSize = padded;
  m_Channels = channels;
  return 0;
}

template <typename T, int A, int B, int C, int D>
void FastGuidedFilterNeonO1Reflect101<T, A, B, C, D>::allocate(int planes, bool padded) {
  // Uninitialised: every form writes each value of its planes before it reads it.
  for (int i = 0; i < planes; ++i) {
    if (m_Planes[i] == nullptr) m_Planes[i] = new T[m_PlaneSize];
  }
  if (padded && m_Padded == nullptr) m_Padded = new T[m_PaddedSize];
}

template <typename T, int A, int B, int C, int D>
int FastGuidedFilterNeonO1Reflect101<T, A, B, C, D>::filter(T* guide, T* src, T* dst, int k,
                                                            float eps, float scale, int width,
                                                            int height, bool, int, int, int) {
  if (width <= 0 || height <= 0 || k < 0 || !(scale > 0.0f) || m_Channels == 0) return -1;
  const int kOdd = (k / 2) * 2 + 1;
  const bool fullSize = std::fabs(scale - 1.0f) < 0.000001f;
  const bool sameInput = guide == src;
  int smallWidth = width;
  int smallHeight = height;
  if (!fullSize) {
    if (scale < 1.0f) return -1;  // the reduced planes would not fit the work planes
    smallWidth = static_cast<int>(static_cast<float>(width) / scale) & ~1;
    smallHeight = static_cast<int>(static_cast<float>(height) / scale) & ~1;
    if (smallWidth <= 0 || smallHeight <= 0) return -1;
  }
  // The c3 form needs three channels of work planes; the others one.
  const int channels = fullSize && !sameInput ? 3 : 1;
  if (channels > m_Channels) return -1;
  if (static_cast<size_t>(width) * height * channels > m_PlaneSize) return -1;
  if ((static_cast<size_t>(smallHeight) + kOdd - 1) * (static_cast<size_t>(smallWidth) + kOdd - 1) *
          channels >
      m_PaddedSize)
    return -1;
  if (guide == nullptr || src == nullptr || (sameInput && dst == nullptr) ||
      (!fullSize && dst == nullptr))
    return -1;
  // The c3 form works in two planes, the self-guided form in six (the first when it reduces), the
  // two-input form in seven, both with the padded plane and the row sums, which span one padded
  // row of the widths actually filtered.
  const bool c3 = fullSize && !sameInput;
  allocate(c3 ? 2 : (sameInput ? 6 : 7), !c3);
  delete[] m_RowSums;
  m_RowSums = c3 ? nullptr : new T[(static_cast<size_t>(smallWidth) + kOdd - 1) * channels];
  GuidedFilterScratch<T> s;
  for (int i = 0; i < 7; ++i) s.planes[i] = m_Planes[i];
  s.padded = m_Padded;
  s.rowSums = m_RowSums;
  if (fullSize && !sameInput)
    return guidedfilter_sep2d_fp32_neon_O1_reflect101_channel3<T, 1>(guide, src, width, height,
                                                                     kOdd, eps, s);
  if (sameInput)
    return fast_guidedfilter_sep2d_fp32_neon_O1_oneInput_reflect101<T, 1>(
        dst, width, height, smallWidth, smallHeight, kOdd, eps, s);
  return fast_guidedfilter_sep2d_fp32_neon_O1_reflect101<T, 1>(
      guide, src, dst, width, height, smallWidth, smallHeight, kOdd, eps, s);
}

template int reflect_101_padding_full<float, 1>(float*, const float*, int, int, int, int);
template int reflect_101_padding_full_channel3<float, 1>(float*, const float*, int, int, int, int);
template int boxfilter_sep2d_fp32_neon_moveadd<float, 1>(float*, float*, float*, int, int, int,
                                                         int);
template int boxfilter_sep2d_fp32_neon_channel3<float, 1>(float*, float*, float*, int, int, int,
                                                          int);
template int downsample_avg_sep2d_fp32_neon<float, 1>(float*, const float*, int, int, int, int,
                                                      int);
template int bilinear3input<float, 1>(float*, const float*, const float*, const float*, int, int,
                                      int, int);
template int fast_guidedfilter_sep2d_fp32_neon_O1_oneInput_reflect101<float, 1>(
    float*, int, int, int, int, int, float, const GuidedFilterScratch<float>&);
template int fast_guidedfilter_sep2d_fp32_neon_O1_reflect101<float, 1>(
    const float*, const float*, float*, int, int, int, int, int, float,
    const GuidedFilterScratch<float>&);
template int guidedfilter_sep2d_fp32_neon_O1_reflect101_channel3<float, 1>(
    float*, float*, int, int, int, float, const GuidedFilterScratch<float>&);
template class FastGuidedFilterNeonO1Reflect101<float, 1, 1, 1, 1>;

}  // namespace imgproc
