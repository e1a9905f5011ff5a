// Tone curves built on the CPU from the host's gamma tables.
#include "modules/odt/cpu/CurveProcess.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/utils/ptr_helper.h"

using cpukernels::saturateRoundToInt;
using cpukernels::saturateToInt;

namespace {

// Tag passed, with the source line, to the accounted allocator for every scratch buffer.
constexpr const char* kSource = "CurveProcess";

// Size of the 16-bit-domain curves.
constexpr int kCurve16Size = 65536;
// Size of the 10-bit-domain curves.
constexpr int kCurve10Size = 1024;

void logLine(const char* text) { ODT_LOGI("%s", text); }

// An accounted scratch buffer of `count` zeroed elements, released at scope exit.
template <typename T>
native_buffer_ptr<T> scratch(size_t count, int line) {
  return native_buffer_ptr<T>(hr_ixen::Native::calloc(count, sizeof(T), kSource, line));
}

// A NaN fails both tests and comes back unchanged.
float clampf(float v, float lo, float hi) {
  if (v < lo) return lo;
  return v > hi ? hi : v;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The inverse of the x table, shared by both gamma tables: inverse[k] is the sample index (in
// units of count / (n - 1)) at which the piecewise-linear x table reaches code k; codes from the
// last x value up get count - 1. Codes outside 0..count - 1 are not visited.
void fillInverse(float* inverse, const int* xTable, int count, int n) {
  // Example, count 1024 and n 257: unit = 4, so a segment i with x from 100 to 108 gives codes
  // 100..107 the values 4i + 4t, with t = 0, 0.125 and so on. A later segment that overlaps those
  // codes overwrites them.
  const float unit = static_cast<float>(count) / static_cast<float>(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    const int64_t x0 = xTable[i];
    const int64_t x1 = xTable[i + 1];
    // A flat or falling segment writes nothing; the codes it would cover keep whatever earlier
    // segments, or the zero fill, left there.
    if (x0 >= x1) continue;
    const float e = unit * static_cast<float>(i);
    const float f = unit * static_cast<float>(i + 1);
    const float span = static_cast<float>(x1 - x0);
    const int64_t begin = std::max<int64_t>(x0, 0);
    const int64_t end = std::min<int64_t>(x1, count);
    for (int64_t k = begin; k < end; ++k) {
      const float t = static_cast<float>(k - x0) / span;
      inverse[k] = e * (1.0f - t) + f * t;
    }
  }
  const float top = static_cast<float>(count - 1);
  // Starts at the last x, held at 0 when negative, so this tail also overwrites anything a segment
  // wrote there.
  for (int64_t k = std::max<int64_t>(xTable[n - 1], 0); k < count; ++k) inverse[k] = top;
}

// The linear sample of an n-entry table at position p (index held to 0..n - 1).
template <typename T>
float sampleAt(const T* table, int n, float p) {
  // Past the last entry, index and next are both n - 1, so the sample is table[n - 1] whatever the
  // fraction.
  const int index = clampi(saturateToInt(p), 0, n - 1);
  const float frac = p - static_cast<float>(index);
  const int next = std::min(index + 1, n - 1);
  return static_cast<float>(table[index]) * (1.0f - frac) + static_cast<float>(table[next]) * frac;
}

// The piecewise-linear fill shared by the interp1d family: segment i covers the next
// x[i + 1] - x[i] positions, starting at position 1; put(j, value) receives each position below
// n with its unrounded value.
template <typename Put>
void fillSegments(const int* x, const int* y, int count, int n, Put put) {
  // Positions are counted, not taken from x: segment i always gets span positions, starting right
  // after the previous segment. Example, x = {0, 4, 8}, y = {0, 40, 80}, n = 9: positions 1..4 get
  // 10, 20, 30, 40 and positions 5..8 get 50..80. Position 0 is left to the callers, which all set
  // it to 0.
  int64_t pos = 1;
  for (int i = 0; i + 1 < count && pos < n; ++i) {
    const int64_t span = static_cast<int64_t>(x[i + 1]) - x[i];
    if (span <= 0) continue;
    const float slope =
        static_cast<float>(static_cast<int64_t>(y[i + 1]) - y[i]) / static_cast<float>(span);
    for (int64_t s = 0; s < span && pos < n; ++s, ++pos) {
      put(static_cast<int>(pos), static_cast<float>(y[i]) + slope * static_cast<float>(pos - x[i]));
    }
  }
}

bool validInterp(const int* x, const int* y, const void* out, int count, int n) {
  return x != nullptr && y != nullptr && out != nullptr && count >= 1 && n >= 1;
}

uint16_t toU16(int v) { return static_cast<uint16_t>(clampi(v, 0, 65535)); }

// Positions step x i for i < count, the last one `last`, none above `last`.
void fillPositions(int* positions, int count, int step, int last) {
  // count must be at least 1. With count 257, step 4 and last 1023 the entries are 0, 4, ...,
  // 1020, then 1023. With step 256 and last 65535 they run 0, 256, ..., 65280, 65535.
  for (int i = 0; i < count; ++i) {
    positions[i] = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(step) * i, last));
  }
  positions[count - 1] = last;
}

}  // namespace

// Gives out[k] = y(x^-1(k)) / 1023, clamped to 0..1, for each code k below count. fillInverse
// finds where code k falls in the x table, s rescales that to a y-table index, and sampleAt
// interpolates y there.
int CurveProcess::GenGammaTabFp32(float* out, int* xTable, int* yTable, int count, int n) {
  // A single-entry table or output has no segment to interpolate (and n - 1 or count - 1
  // would divide by zero).
  if (out == nullptr || xTable == nullptr || yTable == nullptr || count < 2 || n < 2) return -1;
  TraceUtils::beginTrace("GenGammaTabFp32");
  // Zeroed, so codes below xTable[0] read sample 0 rather than stale memory.
  const auto invGammaExp = scratch<float>(static_cast<size_t>(count), 475);
  if (!invGammaExp) {
    logLine("NULL == invGammaExp\n");
    TraceUtils::endTrace();
    return -1;
  }
  float* inverse = invGammaExp.get();
  fillInverse(inverse, xTable, count, n);

  // Example, count 1024 and n 257: s = 256 / 1023, so an inverse of 4i maps to index i * 1024 /
  // 1023, slightly past i.
  const float s = static_cast<float>(n - 1) / static_cast<float>(count - 1);
  int k = 0;
  // Four entries at a time scale by the reciprocal of 1023; the tail divides.
  for (; k + 4 <= count; k += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      const float v = sampleAt(yTable, n, s * inverse[k + lane]);
      out[k + lane] = clampf(v * 0.0009775171f, 0.0f, 1.0f);
    }
  }
  for (; k < count; ++k) {
    const float v = sampleAt(yTable, n, s * inverse[k]);
    out[k] = clampf(v / 1023.0f, 0.0f, 1.0f);
  }
  TraceUtils::endTrace();
  return 0;
}

// Each entry is the scaled source passed through saturateToInt; a null table or n <= 0 writes
// nothing.
void CurveProcess::GenerateHdrTableV2(int* src, int* dst, int n, float gain) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int i = 0; i < n; ++i) dst[i] = saturateToInt(static_cast<float>(src[i]) * gain);
}

// Fills positions from 1 through fillSegments with rounded values, pins position n - 1 to the last
// y and position 0 to 0, then divides by 1023 and clamps to 0..1. Positions beyond the sum of the
// spans are not written by the fill and keep the caller's contents until the division.
void CurveProcess::interp1d(int* x, int* y, float* out, int count, int n) {
  if (!validInterp(x, y, out, count, n)) return;
  fillSegments(x, y, count, n, [out](int j, float v) { out[j] = std::round(v); });
  out[n - 1] = static_cast<float>(y[count - 1]);
  out[0] = 0.0f;
  for (int j = 1; j < n; ++j) out[j] = clampf(out[j] / 1023.0f, 0.0f, 1.0f);
}

// Same positions as interp1d, but each value is rounded, clamped to 0..65535 and then capped at
// 1023, so out holds 10-bit codes.
void CurveProcess::interp1d_u16(int* x, int* y, unsigned short* out, int count, int n) {
  if (!validInterp(x, y, out, count, n)) return;
  fillSegments(x, y, count, n, [out](int j, float v) { out[j] = toU16(saturateRoundToInt(v)); });
  out[n - 1] = toU16(y[count - 1]);
  out[0] = 0;
  for (int j = 1; j < n; ++j) out[j] = std::min<unsigned short>(out[j], 1023);
}

// Integer form of interp1d_u16: rounded values clamped to 0..1023.
void CurveProcess::interp1d_v2(int* x, int* y, int* out, int count, int n) {
  if (!validInterp(x, y, out, count, n)) return;
  fillSegments(x, y, count, n, [out](int j, float v) { out[j] = saturateRoundToInt(v); });
  out[n - 1] = y[count - 1];
  out[0] = 0;
  for (int j = 1; j < n; ++j) out[j] = clampi(out[j], 0, 1023);
}

// Keeps the unrounded values and clamps them to 0..1023 without dividing.
void CurveProcess::interp1d_fp(int* x, int* y, float* out, int count, int n) {
  if (!validInterp(x, y, out, count, n)) return;
  fillSegments(x, y, count, n, [out](int j, float v) { out[j] = v; });
  out[n - 1] = static_cast<float>(y[count - 1]);
  out[0] = 0.0f;
  for (int j = 1; j < n; ++j) out[j] = clampf(out[j], 0.0f, 1023.0f);
}

// Evaluates a single point. 0 gives 0, n - 1 gives the last y, and n or above gives 0. Otherwise
// every segment whose x range contains v is evaluated and the last one wins, so at a shared
// endpoint the later segment counts; a v that no segment covers gives 0.
float CurveProcess::interp1d_fp_val(int* x, int* y, int count, int n, float v) {
  if (x == nullptr || y == nullptr || count < 1) return 0.0f;
  if (v == 0.0f) return 0.0f;
  if (v == static_cast<float>(n - 1)) return static_cast<float>(y[count - 1]);
  if (v >= static_cast<float>(n)) return 0.0f;
  float value = 0.0f;
  for (int i = 0; i + 1 < count; ++i) {
    const float x0 = static_cast<float>(x[i]);
    const float x1 = static_cast<float>(x[i + 1]);
    // A segment whose x does not increase has no slope.
    if (!(x0 < x1) || v < x0 || v > x1) continue;
    const float slope = static_cast<float>(static_cast<int64_t>(y[i + 1]) - y[i]) / (x1 - x0);
    value = static_cast<float>(y[i]) + slope * (v - x0);
  }
  return clampf(value, 0.0f, 1023.0f);
}

void CurveProcess::GenerateCurve(int* table, float* out, int count) {
  if (table == nullptr || out == nullptr || count < 2) return;
  // Normalises by the last entry taken to 16 bits: a last entry of 1023 gives 65535.
  const float maximum = std::round(static_cast<float>(table[count - 1]) / 1023.0f * 65535.0f);
  // A zero last entry leaves nothing to normalise by.
  if (maximum == 0.0f) return;
  // Example, count 257: step 256, so each segment spreads table[i] * 64 to table[i + 1] * 64 over
  // 256 entries. Count 4 gives step 21845, and the one entry left over, 65535, takes the top
  // value.
  const int step = kCurve16Size / (count - 1);
  int k = 0;
  // step is 0 when count - 1 exceeds 65536; the loop is then skipped and every entry gets the top
  // value.
  for (int i = 0; i + 1 < count && k < kCurve16Size && step > 0; ++i) {
    const float base = static_cast<float>(table[i]) * 64.0f;
    const float delta = static_cast<float>(static_cast<int64_t>(table[i + 1]) - table[i]) * 64.0f;
    for (int j = 0; j < step && k < kCurve16Size; ++j, ++k) {
      out[k] = (base + delta * static_cast<float>(j) / static_cast<float>(step)) / maximum;
    }
  }
  // For a last entry of 1023 the top is 65472 / 65535 ≈ 0.99904, so the curve never quite reaches
  // 1.
  const float top = static_cast<float>(table[count - 1]) * 64.0f / maximum;
  for (; k < kCurve16Size; ++k) out[k] = top;
  // A curve still below 0.01 at its midpoint is replaced by the straight ramp k / maximum.
  if (out[kCurve16Size / 2] < 0.01f) {
    for (k = 0; k < kCurve16Size; ++k) out[k] = static_cast<float>(k) / maximum;
  }
}

// Spreads a count-entry 10-bit table over 65536 positions, 256 apart with the last at 65535, and
// normalises it to 0..1 through interp1d. With 257 entries the spans cover every position.
void CurveProcess::GenerateCurveInter(int* table, float* out, int count) {
  if (table == nullptr || out == nullptr || count < 1) return;
  const auto gammaTableX = scratch<int>(static_cast<size_t>(count), __LINE__);
  if (!gammaTableX) {
    logLine("gammaTableX is NULL");
    return;
  }
  fillPositions(gammaTableX.get(), count, 256, kCurve16Size - 1);
  interp1d(gammaTableX.get(), table, out, count, kCurve16Size);
}

// Inverts a sampled curve. Each input i sends i / 65535 to the slot at its own value times 65535,
// and the first input to reach a slot keeps it. The running maximum then fills empty slots and
// keeps the result non-decreasing.
void CurveProcess::GenerateDeCurve(float* in, float* out, int count) {
  if (in == nullptr || out == nullptr || count < 1) return;
  std::fill(out, out + count, 0.0f);
  // Set in advance, so no input overwrites the top slot. The zero test below treats a value of 0
  // as empty, so only a slot hit by i = 0 can be overwritten later.
  out[count - 1] = static_cast<float>(count - 1) / 65535.0f;
  for (int i = 0; i < count; ++i) {
    // The index comes from the data: values outside 0..1 land on the ends.
    const int index = clampi(saturateToInt(in[i] * 65535.0f), 0, count - 1);
    if (out[index] == 0.0f) out[index] = static_cast<float>(i) / 65535.0f;
  }
  for (int k = 1; k < count; ++k) out[k] = std::max(out[k], out[k - 1]);
}

// Swaps the roles: the table is the x axis and the positions 0, 4, ..., 1023 are the y values. The
// 1024 outputs therefore form the inverse curve, normalised to 0..1 by interp1d.
void CurveProcess::GenerateDeCurveInter(int* table, float* out, int count) {
  if (table == nullptr || out == nullptr || count < 1) return;
  const auto gammaTableY = scratch<int>(static_cast<size_t>(count), __LINE__);
  if (!gammaTableY) {
    logLine("gammaTableY is NULL");
    return;
  }
  fillPositions(gammaTableY.get(), count, 4, kCurve10Size - 1);
  interp1d(table, gammaTableY.get(), out, count, kCurve10Size);
}

// The same inverse as GenerateDeCurveInter, kept as 10-bit codes.
void CurveProcess::GenerateDeCurveU16(int* table, unsigned short* out, int count) {
  if (table == nullptr || out == nullptr || count < 1) return;
  const auto gammaTableY = scratch<int>(static_cast<size_t>(count), __LINE__);
  if (!gammaTableY) {
    logLine("gammaTableY is NULL");
    return;
  }
  fillPositions(gammaTableY.get(), count, 4, kCurve10Size - 1);
  interp1d_u16(table, gammaTableY.get(), out, count, kCurve10Size);
}

// The forward curve over 1024 positions, 4 apart, as 10-bit codes.
void CurveProcess::GenerateCurveU16(int* table, unsigned short* out, int count) {
  if (table == nullptr || out == nullptr || count < 1) return;
  const auto gammaTableX = scratch<int>(static_cast<size_t>(count), __LINE__);
  if (!gammaTableX) {
    logLine("gammaTableX is NULL");
    return;
  }
  fillPositions(gammaTableX.get(), count, 4, kCurve10Size - 1);
  interp1d_u16(gammaTableX.get(), table, out, count, kCurve10Size);
}

// Entries 0..199 are copied. From 200 on, each value v is blended towards r * v with weight c² =
// ((i - 200) / 56)², which reaches 1 at i = 256. With count 257 the last entry becomes r *
// src[256] = 1023. Returns r.
float CurveProcess::GenerateHdrTable(int* src, int* dst, int count) {
  if (src == nullptr || dst == nullptr || count < 1) return 0.0f;
  const float r = 1023.0f / static_cast<float>(src[count - 1]);
  for (int i = 0; i < count; ++i) {
    if (i <= 199) {
      dst[i] = src[i];
      continue;
    }
    const float c = static_cast<float>(i - 200) / 56.0f;
    const float c2 = c * c;
    const float v = static_cast<float>(src[i]);
    dst[i] = saturateRoundToInt(v * (1.0f - c2) + c2 * r * v);
  }
  return r;
}

void CurveProcess::GenerateHdrNewTable(int* src, int* dst, int count, int a, float b, float c,
                                       float d) {
  if (src == nullptr || dst == nullptr || count < 1) return;
  // An a above 299, or b = 0, falls back to GenerateHdrTable.
  if (a > 299 || b == 0.0f) {
    GenerateHdrTable(src, dst, count);
    return;
  }
  const auto curve = scratch<float>(kCurve16Size, __LINE__);
  const auto raisedCurve = scratch<float>(kCurve16Size, __LINE__);
  if (!curve || !raisedCurve) {
    logLine("hdrCurveNew is NULL");
    return;
  }
  // e is the last source entry. The table is lifted by g / e so that its last entry becomes g, and
  // above a knee the 16-bit curve is blended towards the lifted one.
  const float e = static_cast<float>(src[count - 1]);
  GenerateCurveInter(src, curve.get(), count);
  // f is the normalised curve value at position b, with b on 0..1.
  const float f = curve[clampi(saturateToInt(b * 65535.0f), 0, kCurve16Size - 1)];
  // With e = 1023 the clamp pins g to 1023. dst then equals src, raisedCurve equals curve, and the
  // blend changes nothing.
  float g = e * (e / 1023.0f) / (f * d);
  g = std::max(e, std::min(g, 1023.0f));  // a NaN gives e
  for (int i = 0; i < count; ++i) {
    dst[i] = saturateRoundToInt(static_cast<float>(src[i]) * g / e);
  }
  GenerateCurveInter(dst, raisedCurve.get(), count);

  // k0 is the last position whose curve value is at most c * f. If none is, k0 stays 0 and the
  // blend starts at position 1.
  const float knee = c * f;
  int k0 = 0;
  for (int k = kCurve16Size - 1; k >= 0; --k) {
    if (curve[k] <= knee) {
      k0 = k;
      break;
    }
  }
  const float range = static_cast<float>(kCurve16Size - k0);
  // The lifted curve's weight grows with the square of the distance from k0 and reaches (65535 -
  // k0) / (65536 - k0), just below 1, at the top.
  for (int k = k0 + 1; k < kCurve16Size; ++k) {
    const float w = static_cast<float>(k - k0) / range;
    const float w2 = w * w;
    curve[k] = curve[k] * (1.0f - w2) + raisedCurve[k] * w2;
  }
  // Reads back every 256th position as a 10-bit code; the last entry takes position 65535.
  for (int i = 0; i + 1 < count; ++i) {
    const int k = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) * 256, 65535));
    dst[i] = saturateRoundToInt(curve[k] * 1023.0f);
  }
  dst[count - 1] = saturateRoundToInt(curve[kCurve16Size - 1] * 1023.0f);
}

// Maps each code j below last through the inverse of the x table onto the positions 0, 4, ...,
// 1023, then through y. The result is out[j] = y(x^-1(j)), rounded and clamped to 0..1023.
void CurveProcess::GenerateTransLUT(int* x, int* y, int* out, int count, int last) {
  if (x == nullptr || y == nullptr || out == nullptr || count < 2 || last < 1) return;
  const auto positions = scratch<int>(static_cast<size_t>(count), __LINE__);
  if (!positions) {
    logLine("X is NULL!");
    return;
  }
  const auto deHDRLut = scratch<float>(static_cast<size_t>(last), __LINE__);
  if (!deHDRLut) {
    logLine("deHDRLut is NULL!");
    return;
  }
  int* p = positions.get();
  fillPositions(p, count, 4, kCurve10Size - 1);

  // inv[j]: the position at which the piecewise-linear x reaches code j.
  float* inv = deHDRLut.get();
  inv[0] = 0.0f;
  // Codes above the last x, or in no increasing segment, keep the position of the previous code.
  for (int j = 1; j < last; ++j) {
    inv[j] = inv[j - 1];
    if (j > x[count - 1]) continue;
    for (int i = 0; i + 1 < count; ++i) {
      if (!(x[i] < x[i + 1]) || j < x[i] || j > x[i + 1]) continue;
      const float t = static_cast<float>(j - static_cast<int64_t>(x[i])) /
                      static_cast<float>(static_cast<int64_t>(x[i + 1]) - x[i]);
      inv[j] =
          clampf(static_cast<float>(p[i]) + t * static_cast<float>(p[i + 1] - p[i]), 0.0f, 1023.0f);
      break;
    }
  }

  for (int j = 0; j < last; ++j) {
    const float q = inv[j];
    // Position 0 gives 0 and position last - 1 gives the last y directly, without searching the
    // segments.
    if (q == 0.0f) {
      out[j] = 0;
      continue;
    }
    if (q == static_cast<float>(last - 1)) {
      out[j] = y[count - 1];
      continue;
    }
    // A position that no increasing segment covers falls back to the last y.
    float v = static_cast<float>(y[count - 1]);
    for (int i = 0; i + 1 < count; ++i) {
      if (!(p[i] < p[i + 1]) || q < static_cast<float>(p[i]) || q > static_cast<float>(p[i + 1]))
        continue;
      const float t = (q - static_cast<float>(p[i])) / static_cast<float>(p[i + 1] - p[i]);
      v = static_cast<float>(y[i]) + static_cast<float>(static_cast<int64_t>(y[i + 1]) - y[i]) * t;
      break;
    }
    out[j] = saturateRoundToInt(clampf(v, 0.0f, 1023.0f));
  }
}

// Unlike GenGammaTabFp32, the y table is first resampled to count entries and then read directly
// at the inverse position. The result stays a rounded 10-bit code instead of being divided by
// 1023.
int CurveProcess::GenGammaTabU16(unsigned short* out, int* xTable, int* yTable, int count, int n) {
  if (out == nullptr || xTable == nullptr || yTable == nullptr || count < 2 || n < 2) return -1;
  const auto invGammaExp = scratch<float>(static_cast<size_t>(count), __LINE__);
  if (!invGammaExp) {
    logLine("NULL == invGammaExp\n");
    return -1;
  }
  const auto gammaExp = scratch<float>(static_cast<size_t>(count), __LINE__);
  if (!gammaExp) {
    logLine("NULL == gammaExp\n");
    return -1;
  }
  fillInverse(invGammaExp.get(), xTable, count, n);
  // The y table resampled to count entries: entry m is y at sample index m (n - 1) / (count - 1).
  const float s = static_cast<float>(n - 1) / static_cast<float>(count - 1);
  for (int m = 0; m < count; ++m) gammaExp[m] = sampleAt(yTable, n, s * static_cast<float>(m));
  for (int k = 0; k < count; ++k) {
    const float v = sampleAt(gammaExp.get(), count, invGammaExp[k]);
    out[k] = static_cast<unsigned short>(clampi(saturateRoundToInt(v), 0, 1023));
  }
  return 0;
}
