// Bayer and raw repacking kernels. Rows of groups are moved with 128-bit loads and byte
// shuffles (or lane zips) when a row holds enough groups, one group at a time otherwise;
// both paths write the same values.
#include "cpukernels/BayerRepack.h"

#include <stddef.h>
#include <stdint.h>

#include "algocore/utils/Log.h"
#include "cpukernels/CpuNumeric.h"
#include "cpukernels/NeonCompat.h"

namespace {

// Output order of a quad's samples p00, p01, p10, p11 (indices 0..3), by pattern code.
// Table A puts blue first and red last for every code.
constexpr int kTableA[4][4] = {{3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {0, 1, 2, 3}};
constexpr int kTableB[4][4] = {{1, 3, 0, 2}, {0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 3, 2}};
constexpr int kRowOrder[4] = {0, 1, 2, 3};

// Sample conversions: scalar, and for one 16-byte vector of input samples.
struct CopyU16 {
  using In = uint16_t;
  using Out = uint16_t;
  static Out apply(In v) { return v; }
  static void store(Out* out, uint8x16_t v) { vst1q_u8(reinterpret_cast<uint8_t*>(out), v); }
};

struct CopyU32 {
  using In = uint32_t;
  using Out = uint32_t;
  static Out apply(In v) { return v; }
  static void store(Out* out, uint8x16_t v) { vst1q_u8(reinterpret_cast<uint8_t*>(out), v); }
};

// u16 to the nearest half.
struct U16ToHalf {
  using In = uint16_t;
  using Out = half;
  static Out apply(In v) { return half(static_cast<float>(v)); }
  static void store(Out* out, uint8x16_t v) {
    using namespace cpukernels::neon;
    const uint16x8_t s = vreinterpretq_u16_u8(v);
    storeHalf4(out, u16ToFloat4(vget_low_u16(s)));
    storeHalf4(out + 4, u16ToFloat4(vget_high_u16(s)));
  }
};

// u16 to float / 1023 (one float division per sample).
struct U16To10BitUnit {
  using In = uint16_t;
  using Out = float;
  static Out apply(In v) { return static_cast<float>(v) / 1023.0f; }
  static void store(Out* out, uint8x16_t v) {
    using namespace cpukernels::neon;
    const uint16x8_t s = vreinterpretq_u16_u8(v);
    const float32x4_t full = vdupq_n_f32(1023.0f);
    vst1q_f32(out, div(u16ToFloat4(vget_low_u16(s)), full));
    vst1q_f32(out + 4, div(u16ToFloat4(vget_high_u16(s)), full));
  }
};

// One output row of 4-value groups. The candidate samples k = 0..3 of group g lie in row
// (k >> 1 ? rowB : rowA) at column g * G + (k & 1) * J; `order` lists which candidate goes
// to each of the four outputs. Quads: G = 2, J = 1; block-leading samples of quad-Bayer
// tiles: G = 4, J = 2 (rowB two rows below rowA).
template <class Conv>
void gatherRow(const typename Conv::In* rowA, const typename Conv::In* rowB,
               typename Conv::Out* out, int groups, int G, int J, const int order[4]) {
  using In = typename Conv::In;
  constexpr int E = sizeof(In);
  constexpr int L = 16 / E;   // samples in one 16-byte load
  const int perStep = L / G;  // groups per load
  const int outputs = 4 * perStep;
  int g = 0;
  if (groups >= perStep) {
    // Byte shuffle from the two loaded rows (bytes 0..15 rowA, 16..31 rowB).
    uint8_t index[32] = {};
    for (int j = 0; j < outputs; ++j) {
      const int k = order[j % 4];
      const int sample = (k >> 1) * L + (j / 4) * G + (k & 1) * J;
      for (int b = 0; b < E; ++b) index[j * E + b] = static_cast<uint8_t>(sample * E + b);
    }
    const uint8x16_t first = vld1q_u8(index);
    const uint8x16_t second = vld1q_u8(index + 16);
    const bool two = outputs * E > 16;
    for (; g + perStep <= groups; g += perStep) {
      uint8x16x2_t rows;
      rows.val[0] = vld1q_u8(reinterpret_cast<const uint8_t*>(rowA + g * G));
      rows.val[1] = vld1q_u8(reinterpret_cast<const uint8_t*>(rowB + g * G));
      Conv::store(out + 4 * g, vqtbl2q_u8(rows, first));
      if (two) Conv::store(out + 4 * g + L, vqtbl2q_u8(rows, second));
    }
  }
  const In* rows[2] = {rowA, rowB};
  for (; g < groups; ++g) {
    for (int i = 0; i < 4; ++i) {
      const int k = order[i];
      out[4 * g + i] = Conv::apply(rows[k >> 1][g * G + (k & 1) * J]);
    }
  }
}

// 2 x 2 quads from row startY and column startX on. A quad whose second row (column) would
// lie past the image takes the row (column) two back, the nearest of the same colour.
template <class Conv>
void walkQuads(const typename Conv::In* src, ptrdiff_t srcPitch, typename Conv::Out* dst,
               ptrdiff_t dstPitch, int width, int height, int startX, int startY,
               const int order[4]) {
  const int groups = (width - startX + 1) / 2;
  const int regular = (width - startX) / 2;
  for (int r = startY; r < height; r += 2) {
    const int r2 = r + 1 < height ? r + 1 : height - 2;
    const typename Conv::In* rowA = src + r * srcPitch;
    const typename Conv::In* rowB = src + r2 * srcPitch;
    typename Conv::Out* out = dst + ((r - startY) / 2) * dstPitch;
    gatherRow<Conv>(rowA + startX, rowB + startX, out, regular, 2, 1, order);
    if (regular < groups) {
      const int cols[2] = {startX + 2 * regular, width - 2};
      const typename Conv::In* rows[2] = {rowA, rowB};
      for (int i = 0; i < 4; ++i) {
        const int k = order[i];
        out[4 * regular + i] = Conv::apply(rows[k >> 1][cols[k & 1]]);
      }
    }
  }
}

// The four block-leading samples of each 4 x 4 tile (rows r and r + 2, columns c and c + 2).
template <class Conv>
void walkTileCorners(const typename Conv::In* src, ptrdiff_t srcPitch, typename Conv::Out* dst,
                     ptrdiff_t bandPitch, int width, int height, const int order[4]) {
  for (int r = 0; r < height; r += 4) {
    const typename Conv::In* rowA = src + r * srcPitch;
    gatherRow<Conv>(rowA, rowA + 2 * srcPitch, dst + (r / 4) * bandPitch, width / 4, 4, 2, order);
  }
}

// One tile in the 16-value order: its four 2 x 2 same-colour blocks top-left, top-right,
// bottom-left, bottom-right, each in row order. rows[] and cols[] give the tile's four rows
// and columns.
template <class Conv>
void tile16(const typename Conv::In* const rows[4], const int cols[4], typename Conv::Out* out) {
  int n = 0;
  for (int bi = 0; bi < 2; ++bi) {
    for (int bj = 0; bj < 2; ++bj) {
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) out[n++] = Conv::apply(rows[2 * bi + i][cols[2 * bj + j]]);
      }
    }
  }
}

// 4 x 4 tiles from row startY and column startX on, 16 values each. A tile whose second
// block row (column) pair would lie past the image takes the pair four back, the nearest
// of the same colours.
template <class Conv>
void walkTiles16(const uint16_t* src, ptrdiff_t srcPitch, typename Conv::Out* dst,
                 ptrdiff_t dstPitch, int width, int height, int startX, int startY) {
  const int tiles = (width - startX + 3) / 4;
  const int regular = (width - startX + 1) / 4;
  for (int r = startY; r < height; r += 4) {
    const int r2 = r + 2 < height ? r + 2 : height - 4;
    const uint16_t* rows[4] = {src + r * srcPitch, src + (r + 1) * srcPitch, src + r2 * srcPitch,
                               src + (r2 + 1) * srcPitch};
    typename Conv::Out* out = dst + ((r - startY) / 4) * dstPitch;
    int t = 0;
    // Two tiles a step: zipping the 32-bit pairs of two rows gives a tile's first or
    // second eight values.
    for (; t + 2 <= regular; t += 2) {
      const int x = startX + 4 * t;
      const uint32x4_t a = vreinterpretq_u32_u16(vld1q_u16(rows[0] + x));
      const uint32x4_t b = vreinterpretq_u32_u16(vld1q_u16(rows[1] + x));
      const uint32x4_t c = vreinterpretq_u32_u16(vld1q_u16(rows[2] + x));
      const uint32x4_t d = vreinterpretq_u32_u16(vld1q_u16(rows[3] + x));
      const uint32x4x2_t top = vzipq_u32(a, b);
      const uint32x4x2_t bottom = vzipq_u32(c, d);
      typename Conv::Out* o = out + 16 * t;
      Conv::store(o, vreinterpretq_u8_u32(top.val[0]));
      Conv::store(o + 8, vreinterpretq_u8_u32(bottom.val[0]));
      Conv::store(o + 16, vreinterpretq_u8_u32(top.val[1]));
      Conv::store(o + 24, vreinterpretq_u8_u32(bottom.val[1]));
    }
    for (; t < tiles; ++t) {
      const int x = startX + 4 * t;
      const int x2 = t < regular ? x + 2 : width - 4;
      const int cols[4] = {x, x + 1, x2, x2 + 1};
      tile16<Conv>(rows, cols, out + 16 * t);
    }
  }
}

// io/params, then src/dst: -1 when missing (nothing logged for io/params). A non-null
// `nullText` logs the missing src/dst with that format.
int checkPointers(void* io, void* params, FeatureIO** fio, BayerRepackParams** p,
                  const char* nullText) {
  *fio = static_cast<FeatureIO*>(io);
  *p = static_cast<BayerRepackParams*>(params);
  if (*fio == nullptr || *p == nullptr) return -1;
  if ((*fio)->src == nullptr || (*fio)->dst == nullptr) {
    if (nullText != nullptr) {
      ZV_LOGI(nullText, (*fio)->src, (*fio)->dst);
    }
    return -1;
  }
  return 1;
}

// What a kernel checks and reports before its walk.
struct RepackRules {
  const char* nullText;     // log format for a missing src or dst, or null
  const char* patternText;  // log format for the pattern code on every call, or null
  bool switchesOnPattern;   // an unknown pattern code ends the call with 0
  int unit;                 // group size: 2 (Bayer) or 4 (quad Bayer)
};

// The checks in their order, then walk(src, dst, params) when there is something to write:
// -1 for missing pointers and for sizes that are not multiples of the group size (the last
// group would read outside the image); 0 without writing for an unknown pattern code (the
// kernels that switch on it) or an empty image.
template <class Walk>
int runRepack(void* io, void* params, const RepackRules& rules, Walk walk) {
  FeatureIO* fio;
  BayerRepackParams* p;
  const int status = checkPointers(io, params, &fio, &p, rules.nullText);
  if (status <= 0) return status;
  if (rules.switchesOnPattern && !(p->patternType >= 0 && p->patternType <= 3)) return 0;
  if (rules.patternText != nullptr) {
    ZV_LOGI(rules.patternText, p->patternType);
  }
  if (p->width < 1 || p->height < 1) return 0;
  if (p->width % rules.unit != 0 || p->height % rules.unit != 0) return -1;
  walk(fio->src, fio->dst, *p);
  return 0;
}

// Starts of the shifted walk: bit 1 of a code shifts by a column, bit 0 by a row.
void patternShift(int& startX, int& startY, int srcType, int dstType) {
  auto known = [](int t) { return (t >= 1 && t <= 3) ? t : 0; };
  const int s = known(srcType);
  const int d = known(dstType);
  startX = ((s >> 1) & 1) ^ ((d >> 1) & 1);
  startY = (s & 1) ^ (d & 1);
}

// Where a kernel with a shifted walk starts: no shift when the two codes are equal.
template <class Kernel>
void shiftedStart(Kernel& kernel, const BayerRepackParams& p, int* startX, int* startY) {
  *startX = 0;
  *startY = 0;
  if (p.patternType != p.dstPatternType) {
    kernel.calculStartXAndY(*startX, *startY, p.patternType, p.dstPatternType);
  }
}

// The packed Bayer kernels that reorder by a pattern table.
template <class Conv>
int repackPackedQuads(void* io, void* params, const int (*table)[4]) {
  return runRepack(io, params, {nullptr, nullptr, true, 2},
                   [table](void* src, void* dst, const BayerRepackParams& p) {
                     walkQuads<Conv>(static_cast<const typename Conv::In*>(src), p.width,
                                     static_cast<typename Conv::Out*>(dst),
                                     2 * static_cast<ptrdiff_t>(p.width), p.width, p.height, 0, 0,
                                     table[p.patternType]);
                   });
}

// 2 x 2 groups of 4-float pixels, whole pixels in the second table's order; output row k
// holds row pair k.
void walkPixelGroups(void* srcData, void* dstData, const BayerRepackParams& p) {
  const int* order = kTableB[p.patternType];
  const float* src = static_cast<const float*>(srcData);
  float* dst = static_cast<float*>(dstData);
  for (int r = 0; r < p.height; r += 2) {
    const float* rows[2] = {src + static_cast<ptrdiff_t>(r) * p.srcStride,
                            src + static_cast<ptrdiff_t>(r + 1) * p.srcStride};
    float* out = dst + static_cast<ptrdiff_t>(r / 2) * p.dstStride;
    for (int m = 0; m < p.width / 2; ++m) {
      // Whole pixels, one vector each.
      for (int i = 0; i < 4; ++i) {
        const int k = order[i];
        vst1q_f32(out + 16 * m + 4 * i, vld1q_f32(rows[k >> 1] + 4 * (2 * m + (k & 1))));
      }
    }
  }
}

constexpr const char* kBayerNullText = "[Bayer2Raw1x4FP32] NULL pointer, src: %p, dst: %p\n";

}  // namespace

int Bayer2BggrFP16::process(void* io, void* params) {
  return repackPackedQuads<CopyU16>(io, params, kTableA);
}

int Bayer2BggrU16FP16::process(void* io, void* params) {
  return repackPackedQuads<U16ToHalf>(io, params, kTableA);
}

int Bayer2BggrU16FP32::process(void* io, void* params) {
  return repackPackedQuads<U16To10BitUnit>(io, params, kTableB);
}

int Bayer2BggrFP32::process(void* io, void* params) {
  return runRepack(io, params, {nullptr, nullptr, false, 2},
                   [](void* src, void* dst, const BayerRepackParams& p) {
                     walkQuads<CopyU32>(
                         static_cast<const uint32_t*>(src), p.width, static_cast<uint32_t*>(dst),
                         2 * static_cast<ptrdiff_t>(p.width), p.width, p.height, 0, 0, kRowOrder);
                   });
}

int QuadBayer2BggrFP16::process(void* io, void* params) {
  return runRepack(io, params, {nullptr, nullptr, true, 4},
                   [](void* src, void* dst, const BayerRepackParams& p) {
                     walkTileCorners<CopyU16>(static_cast<const uint16_t*>(src), p.width,
                                              static_cast<uint16_t*>(dst), p.width, p.width,
                                              p.height, kTableA[p.patternType]);
                   });
}

int QuadBayer2BggrFP32::process(void* io, void* params) {
  return runRepack(io, params, {nullptr, nullptr, false, 4},
                   [](void* src, void* dst, const BayerRepackParams& p) {
                     walkTileCorners<CopyU32>(static_cast<const uint32_t*>(src), p.srcStride,
                                              static_cast<uint32_t*>(dst),
                                              4 * static_cast<ptrdiff_t>(p.dstStride), p.width,
                                              p.height, kRowOrder);
                   });
}

int Bggr2Raw1x16FP32::process(void* io, void* params) {
  return runRepack(io, params, {nullptr, nullptr, true, 2}, walkPixelGroups);
}

int Bayer2Raw1x4FP32::process(void* io, void* params) {
  return runRepack(io, params, {kBayerNullText, "Bayer2Raw1x4FP32   patternType: %d", false, 2},
                   [](void* src, void* dst, const BayerRepackParams& p) {
                     walkQuads<U16To10BitUnit>(static_cast<const uint16_t*>(src), p.srcStride,
                                               static_cast<float*>(dst), p.dstStride, p.width,
                                               p.height, 0, 0, kRowOrder);
                   });
}

int Bayer2Raw1x4U16::calculStartXAndY(int& startX, int& startY, int srcType, int dstType) {
  patternShift(startX, startY, srcType, dstType);
  return 0;
}

int Bayer2Raw1x4U16::process(void* io, void* params) {
  return runRepack(io, params,
                   {"[Bayer2Raw1x4U16] NULL pointer, src: %p, dst: %p\n", nullptr, false, 2},
                   [this](void* src, void* dst, const BayerRepackParams& p) {
                     int startX, startY;
                     shiftedStart(*this, p, &startX, &startY);
                     walkQuads<CopyU16>(static_cast<const uint16_t*>(src), p.srcStride,
                                        static_cast<uint16_t*>(dst), p.dstStride, p.width, p.height,
                                        startX, startY, kRowOrder);
                   });
}

int QuadBayer2Raw1x16FP32::process(void* io, void* params) {
  // This kernel reports a missing pointer with the Bayer kernel's text.
  return runRepack(io, params, {kBayerNullText, nullptr, false, 4},
                   [](void* src, void* dst, const BayerRepackParams& p) {
                     walkTiles16<U16To10BitUnit>(static_cast<const uint16_t*>(src), p.srcStride,
                                                 static_cast<float*>(dst), p.dstStride, p.width,
                                                 p.height, 0, 0);
                   });
}

int QuadBayer2Raw1x16U16::calculStartXAndY(int& startX, int& startY, int srcType, int dstType) {
  patternShift(startX, startY, srcType, dstType);
  startX *= 2;
  startY *= 2;
  return 0;
}

int QuadBayer2Raw1x16U16::process(void* io, void* params) {
  return runRepack(io, params,
                   {"[QuadBayer2Raw1x16U16] NULL pointer, src: %p, dst: %p\n", nullptr, false, 4},
                   [this](void* src, void* dst, const BayerRepackParams& p) {
                     int startX, startY;
                     shiftedStart(*this, p, &startX, &startY);
                     walkTiles16<CopyU16>(static_cast<const uint16_t*>(src), p.srcStride,
                                          static_cast<uint16_t*>(dst), p.dstStride, p.width,
                                          p.height, startX, startY);
                   });
}
