// The row-wise bilinear resize engine: the horizontal blend of a source row is computed once
// into a float row (each blend form splits into a horizontal blend of two neighbours in a row
// and a vertical blend of two such results), the last two such rows are kept, and every
// destination row is the vertical blend of two of them. Neighbour offsets and weights of the
// columns are computed once per call. Every element goes through exactly the operations of
// the per-pixel form in the same order, so the results are bit-identical to it; only the
// amount of repeated work changes (an upscale blends each source row pair horizontally once
// instead of once per destination row) and the blends run on 4-lane vectors.
// Internal to the kernels; compiled with floating-point contraction off.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "cpukernels/BilinearResizeCore.h"
#include "cpukernels/NeonCompat.h"

namespace cpukernels {
namespace resize {

// Blend forms of the engine: F1 and F3 as in Form, and F2, the fused vector form:
// t = fma(fx, P01, P00 gx), b likewise, out = fma(fy, b, t gy).
enum class RowForm { F1, F2, F3 };

template <Form F>
constexpr RowForm rowFormOf() {
  return F == Form::F1 ? RowForm::F1 : RowForm::F3;
}

// One destination column: element offsets of its two source pixels in a row, the weight f of
// the second and g of the first.
struct ColumnTap {
  int32_t o0;
  int32_t o1;
  float f;
  float g;
};

// One destination row: its two source rows and their weights, as for a column.
struct RowTap {
  int i0;
  int i1;
  float f;
  float g;
};

// ---------------------------------------------------------------------------------------
// Scalar blends.

template <RowForm F>
inline float blendH(float p0, float p1, float f, float g) {
  if constexpr (F == RowForm::F1) {
    return std::fma(g, p0, f * p1);
  } else if constexpr (F == RowForm::F2) {
    return std::fma(f, p1, p0 * g);
  } else {
    return p0 * g + p1 * f;
  }
}

template <RowForm F>
inline float blendV(float t, float b, float f, float g) {
  if constexpr (F == RowForm::F2) {
    return std::fma(f, b, t * g);
  } else {
    // F1 (g t + f b) and F3 (t g + b f) round the same products and sum.
    return g * t + f * b;
  }
}

// ---------------------------------------------------------------------------------------
// Vector blends, loads and stores on 4 lanes.

template <RowForm F>
inline float32x4_t blendH4(float32x4_t p0, float32x4_t p1, float f, float g) {
  if constexpr (F == RowForm::F1) {
    return vfmaq_f32(vmulq_n_f32(p1, f), p0, vdupq_n_f32(g));
  } else if constexpr (F == RowForm::F2) {
    return vfmaq_f32(vmulq_n_f32(p0, g), p1, vdupq_n_f32(f));
  } else {
    return vaddq_f32(vmulq_n_f32(p0, g), vmulq_n_f32(p1, f));
  }
}

template <RowForm F>
inline float32x4_t blendV4(float32x4_t t, float32x4_t b, float32x4_t f, float32x4_t g) {
  if constexpr (F == RowForm::F2) {
    return vfmaq_f32(vmulq_f32(t, g), b, f);
  } else {
    return vaddq_f32(vmulq_f32(g, t), vmulq_f32(f, b));
  }
}

// Four consecutive source elements widened to floats (exact).
inline float32x4_t load4(const float* p) { return vld1q_f32(p); }
inline float32x4_t load4(const half* p) { return neon::loadHalf4(p); }
inline float32x4_t load4(const uint16_t* p) { return neon::u16ToFloat4(vld1_u16(p)); }
inline float32x4_t load4(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  const uint16x8_t wide = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word)));
  return neon::u16ToFloat4(vget_low_u16(wide));
}

// Results to the destination with the class's output conversion, four and eight at a time.
// The integer classes blend integer sources with non-negative weights that sum to one within
// a rounding, so their results are numbers from 0 to a little above the largest source value
// (below 256 or 65536): truncating or rounding them needs no NaN or saturation handling, and
// their low bits are the saturated value.
inline void store4(StoreFloat, float* out, float32x4_t v) { vst1q_f32(out, v); }
inline void store4(StoreUnitFloat, float* out, float32x4_t v) {
  vst1q_f32(out, neon::div(v, vdupq_n_f32(65535.0f)));
}
inline void store4(StoreHalf, half* out, float32x4_t v) { neon::storeHalf4(out, v); }
inline void store4(StoreTruncU16, uint16_t* out, float32x4_t v) {
  const int32x4_t i = neon::truncToIntInRange(v);
  vst1_u16(out, vget_low_u16(neon::narrowToU16InRange(i, i)));
}
inline void storeBytes4(uint8_t* out, int32x4_t v) {
  const uint8x8_t bytes = vmovn_u16(neon::narrowToU16InRange(v, v));
  const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
  std::memcpy(out, &word, sizeof(word));
}
inline void store4(StoreTruncU8, uint8_t* out, float32x4_t v) {
  storeBytes4(out, neon::truncToIntInRange(v));
}
inline void store4(StoreRoundU8, uint8_t* out, float32x4_t v) {
  storeBytes4(out, neon::roundToInt(v));
}

inline void store8(StoreFloat, float* out, float32x4_t a, float32x4_t b) {
  vst1q_f32(out, a);
  vst1q_f32(out + 4, b);
}
inline void store8(StoreUnitFloat, float* out, float32x4_t a, float32x4_t b) {
  const float32x4_t full = vdupq_n_f32(65535.0f);
  vst1q_f32(out, neon::div(a, full));
  vst1q_f32(out + 4, neon::div(b, full));
}
inline void store8(StoreHalf, half* out, float32x4_t a, float32x4_t b) {
  neon::storeHalf4(out, a);
  neon::storeHalf4(out + 4, b);
}
inline void store8(StoreTruncU16, uint16_t* out, float32x4_t a, float32x4_t b) {
  vst1q_u16(out, neon::narrowToU16InRange(neon::truncToIntInRange(a), neon::truncToIntInRange(b)));
}
inline void store8(StoreTruncU8, uint8_t* out, float32x4_t a, float32x4_t b) {
  vst1_u8(out, vmovn_u16(neon::narrowToU16InRange(neon::truncToIntInRange(a),
                                                  neon::truncToIntInRange(b))));
}
inline void store8(StoreRoundU8, uint8_t* out, float32x4_t a, float32x4_t b) {
  vst1_u8(out, vmovn_u16(neon::narrowToU16InRange(neon::roundToInt(a), neon::roundToInt(b))));
}

// ---------------------------------------------------------------------------------------
// The two passes.

// One pass over `count` destination columns of a row, C elements a pixel (CT is C when known
// at compile time, else 0): the blended top row comes from the source row `row0` when kTop
// (and is kept in `buf0` for the next row when kKeep), else from `buf0`; likewise the bottom
// row with kBottom, `row1` and `buf1`; the destination pixels are the vertical blend of the
// two. Storing blended rows that no later row reads costs a fifth of a downscale's time.
// Reading both source rows side by side keeps two memory streams busy.
// `wideColumns` leading columns may read four elements from each neighbour's start even
// though C is below four (the reads stay inside the source row); their fourth lane lands in
// the next pixel's place, which the next pixel overwrites, so the last column never takes
// this path.
template <class In, class Store, RowForm F, int CT, bool kTop, bool kBottom, bool kKeep>
void blendRowsHV(const In* row0, const In* row1, float* buf0, float* buf1, const ColumnTap* cols,
                 int count, int runtimeC, int wideColumns, float f, float g,
                 typename Store::T* out) {
  const int C = CT != 0 ? CT : runtimeC;
  const float32x4_t vf = vdupq_n_f32(f);
  const float32x4_t vg = vdupq_n_f32(g);
  // Four elements from element e of the destination row, c of the pixel.
  auto four = [&](const ColumnTap& t, ptrdiff_t e, int c) {
    float32x4_t top;
    float32x4_t bottom;
    if constexpr (kTop) {
      top = blendH4<F>(load4(row0 + t.o0 + c), load4(row0 + t.o1 + c), t.f, t.g);
      if constexpr (kKeep) vst1q_f32(buf0 + e, top);
    } else {
      top = vld1q_f32(buf0 + e);
    }
    if constexpr (kBottom) {
      bottom = blendH4<F>(load4(row1 + t.o0 + c), load4(row1 + t.o1 + c), t.f, t.g);
      if constexpr (kKeep) vst1q_f32(buf1 + e, bottom);
    } else {
      bottom = vld1q_f32(buf1 + e);
    }
    store4(Store(), out + e, blendV4<F>(top, bottom, vf, vg));
  };
  int k = 0;
  if (C >= 4) {
    for (; k < count; ++k) {
      const ColumnTap& t = cols[k];
      const ptrdiff_t e = static_cast<ptrdiff_t>(k) * C;
      int c = 0;
      for (; c + 4 <= C; c += 4) four(t, e + c, c);
      // The last elements as the last four of the pixel; the overlap recomputes equal values.
      if (c < C) four(t, e + C - 4, C - 4);
    }
    return;
  }
  if (C == 3) {
    const int wide = wideColumns < count - 1 ? wideColumns : count - 1;
    for (; k < wide; ++k) four(cols[k], static_cast<ptrdiff_t>(k) * 3, 0);
  }
  for (; k < count; ++k) {
    const ColumnTap& t = cols[k];
    const ptrdiff_t e = static_cast<ptrdiff_t>(k) * C;
    for (int c = 0; c < C; ++c) {
      float top;
      float bottom;
      if constexpr (kTop) {
        top = blendH<F>(load(row0[t.o0 + c]), load(row0[t.o1 + c]), t.f, t.g);
        if constexpr (kKeep) buf0[e + c] = top;
      } else {
        top = buf0[e + c];
      }
      if constexpr (kBottom) {
        bottom = blendH<F>(load(row1[t.o0 + c]), load(row1[t.o1 + c]), t.f, t.g);
        if constexpr (kKeep) buf1[e + c] = bottom;
      } else {
        bottom = buf1[e + c];
      }
      out[e + c] = Store::apply(blendV<F>(top, bottom, f, g));
    }
  }
}

// Destination images from this size on are written around the caches on x86 (streaming
// stores): they are larger than the caches anyway, and a plain store first reads each line it
// writes, which doubles the memory traffic of an upscale.
constexpr uint64_t kStreamingBytes = uint64_t{32} << 20;

#if !defined(__aarch64__) && defined(SIMDE_X86_SSE2_NATIVE) && defined(__F16C__)
#define QV_RESIZE_STREAMING 1
// Eight results by streaming stores; `out` is 16-byte aligned. The classes without one store
// as usual.
template <class Store>
struct Streams : std::false_type {};
template <>
struct Streams<StoreFloat> : std::true_type {};
template <>
struct Streams<StoreHalf> : std::true_type {};
template <>
struct Streams<StoreTruncU16> : std::true_type {};

inline void stream8(StoreFloat, float* out, float32x4_t a, float32x4_t b) {
  _mm_stream_ps(out, simde_float32x4_to_m128(a));
  _mm_stream_ps(out + 4, simde_float32x4_to_m128(b));
}
inline void stream8(StoreHalf, half* out, float32x4_t a, float32x4_t b) {
  const __m128i lo = _mm_cvtps_ph(simde_float32x4_to_m128(a), _MM_FROUND_TO_NEAREST_INT);
  const __m128i hi = _mm_cvtps_ph(simde_float32x4_to_m128(b), _MM_FROUND_TO_NEAREST_INT);
  _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(lo, hi));
}
inline void stream8(StoreTruncU16, uint16_t* out, float32x4_t a, float32x4_t b) {
  const uint16x8_t v =
      neon::narrowToU16InRange(neon::truncToIntInRange(a), neon::truncToIntInRange(b));
  _mm_stream_si128(reinterpret_cast<__m128i*>(out), simde_uint16x8_to_m128i(v));
}
#else
template <class Store>
struct Streams : std::false_type {};
#endif

// The vertical blend alone: n destination elements from the blended rows t (weight g) and b
// (weight f), by streaming stores when kStream and the class has them.
template <class Store, RowForm F, bool kStream>
void blendRowV(const float* t, const float* b, float f, float g, typename Store::T* out, size_t n) {
  const float32x4_t vf = vdupq_n_f32(f);
  const float32x4_t vg = vdupq_n_f32(g);
  size_t i = 0;
#if defined(QV_RESIZE_STREAMING)
  if constexpr (kStream && Streams<Store>::value) {
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) {
      out[i] = Store::apply(blendV<F>(t[i], b[i], f, g));
    }
    for (; i + 8 <= n; i += 8) {
      const float32x4_t lo = blendV4<F>(vld1q_f32(t + i), vld1q_f32(b + i), vf, vg);
      const float32x4_t hi = blendV4<F>(vld1q_f32(t + i + 4), vld1q_f32(b + i + 4), vf, vg);
      stream8(Store(), out + i, lo, hi);
    }
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const float32x4_t lo = blendV4<F>(vld1q_f32(t + i), vld1q_f32(b + i), vf, vg);
    const float32x4_t hi = blendV4<F>(vld1q_f32(t + i + 4), vld1q_f32(b + i + 4), vf, vg);
    store8(Store(), out + i, lo, hi);
  }
  for (; i < n; ++i) out[i] = Store::apply(blendV<F>(t[i], b[i], f, g));
}

// Source rows at a fixed pitch in memory, the source of most resizes.
template <class In>
struct StridedRows {
  const In* src;
  ptrdiff_t stride;
  const In* operator()(int i) const { return src + static_cast<ptrdiff_t>(i) * stride; }
};

// The rows of one resize, made one at a time: `rowCount` destination rows of `colCount` columns,
// C elements a pixel; row k blends the source rows rowTap(k) with the columns colTap(0 ..
// colCount - 1). srcRow(i) gives the elements of source row i, of which srcRowElements
// (srcWidth x C) hold pixels; it is asked for at most two rows per destination row, and the row
// it gave first must still be readable after the second call. Rows are made in increasing order
// from any first row; the blended source rows of one destination row are kept for the next.
template <class In, class Store, RowForm F, int CT, class SrcRowOf, class ColTapOf, class RowTapOf>
class RowResizer {
 public:
  RowResizer(SrcRowOf srcRow, int srcRowElements, int rowCount, int colCount, int runtimeC,
             ColTapOf colTap, RowTapOf rowTap)
      : mSrcRow(srcRow),
        mRowTap(rowTap),
        mRowCount(rowCount),
        mColCount(colCount),
        mC(CT != 0 ? CT : runtimeC) {
    mRowElements = static_cast<size_t>(colCount) * static_cast<size_t>(mC);
    // Four floats of padding behind each blended row for the wide reads of three-element pixels.
    const size_t rowFloats = mRowElements + 4;
    if (rowFloats > static_cast<size_t>(PTRDIFF_MAX) / sizeof(float) / 2) return;
    mTapStore.reset(new (std::nothrow) ColumnTap[colCount]);
    mRowStore.reset(new (std::nothrow) float[2 * rowFloats]);
    if (mTapStore == nullptr || mRowStore == nullptr) {
      mTapStore.reset();
      return;
    }
    mBuffer[0] = mRowStore.get();
    mBuffer[1] = mRowStore.get() + rowFloats;
    // Columns whose four-element reads from both neighbours stay inside the source row: a
    // leading run, since the offsets grow with the column.
    ColumnTap* cols = mTapStore.get();
    for (int k = 0; k < colCount; ++k) {
      cols[k] = colTap(k);
      if (mWideColumns == k && int64_t{cols[k].o0} + 4 <= srcRowElements &&
          int64_t{cols[k].o1} + 4 <= srcRowElements) {
        mWideColumns = k + 1;
      }
    }
  }

  // false when the buffers could not be allocated; no row may then be asked for.
  bool ok() const { return mTapStore != nullptr; }
  // Elements of one destination row.
  size_t rowElements() const { return mRowElements; }

  // Writes destination row k to out (by streaming stores for the vertical blend alone when
  // `stream`; the caller then fences before the rows are read).
  void row(int k, typename Store::T* out, bool stream) {
    const RowTap r = k == mNextRow ? mNext : mRowTap(k);
    mNextRow = k + 1;
    if (mNextRow < mRowCount) mNext = mRowTap(mNextRow);
    // The buffers of the two source rows: one that holds a row already is kept, a row not
    // held yet takes the buffer that does not hold the other row.
    int top = mHeld[0] == r.i0 ? 0 : (mHeld[1] == r.i0 ? 1 : -1);
    int bottom = mHeld[0] == r.i1 ? 0 : (mHeld[1] == r.i1 ? 1 : -1);
    // A row used twice (i0 == i1) that is not held is blended for both, in registers.
    const bool blendTop = top < 0;
    if (blendTop) top = bottom == 0 ? 1 : 0;
    const bool blendBottom = bottom < 0;
    if (blendBottom) bottom = r.i1 == r.i0 ? top : 1 - top;
    // Rows blended here are kept only when the next destination row reads one of them.
    const bool keep = mNextRow < mRowCount && (mNext.i0 == r.i0 || mNext.i0 == r.i1 ||
                                               mNext.i1 == r.i0 || mNext.i1 == r.i1);
    mHeld[top] = blendTop && !keep ? -1 : r.i0;
    mHeld[bottom] = blendBottom && !keep ? -1 : r.i1;
    const In* topRow = blendTop ? mSrcRow(r.i0) : nullptr;
    const In* bottomRow = blendBottom ? mSrcRow(r.i1) : nullptr;
    float* topBuffer = mBuffer[top];
    float* bottomBuffer = mBuffer[bottom];
    const ColumnTap* cols = mTapStore.get();
#define QV_BLEND_ROWS(kTop, kBottom)                                                         \
  do {                                                                                       \
    if (keep) {                                                                              \
      blendRowsHV<In, Store, F, CT, kTop, kBottom, true>(topRow, bottomRow, topBuffer,       \
                                                         bottomBuffer, cols, mColCount, mC,  \
                                                         mWideColumns, r.f, r.g, out);       \
    } else {                                                                                 \
      blendRowsHV<In, Store, F, CT, kTop, kBottom, false>(topRow, bottomRow, topBuffer,      \
                                                          bottomBuffer, cols, mColCount, mC, \
                                                          mWideColumns, r.f, r.g, out);      \
    }                                                                                        \
  } while (0)
    if (blendTop && blendBottom) {
      QV_BLEND_ROWS(true, true);
    } else if (blendTop) {
      QV_BLEND_ROWS(true, false);
    } else if (blendBottom) {
      QV_BLEND_ROWS(false, true);
    } else if (stream) {
      blendRowV<Store, F, true>(topBuffer, bottomBuffer, r.f, r.g, out, mRowElements);
    } else {
      blendRowV<Store, F, false>(topBuffer, bottomBuffer, r.f, r.g, out, mRowElements);
    }
#undef QV_BLEND_ROWS
  }

 private:
  SrcRowOf mSrcRow;
  RowTapOf mRowTap;
  int mRowCount;
  int mColCount;
  int mC;
  size_t mRowElements = 0;
  int mWideColumns = 0;
  std::unique_ptr<ColumnTap[]> mTapStore;
  std::unique_ptr<float[]> mRowStore;
  float* mBuffer[2] = {nullptr, nullptr};
  int mHeld[2] = {-1, -1};
  // The tap of the row after the last one made.
  int mNextRow = -1;
  RowTap mNext = {};
};

// Resizes into `rowCount` destination rows of `colCount` columns, C elements a pixel: row k
// goes to dst + k * dstStride (see RowResizer). Returns false, having written nothing, when its
// buffers cannot be allocated.
template <class In, class Store, RowForm F, int CT, class ColTapOf, class RowTapOf>
bool resizeRowsWith(const In* src, ptrdiff_t srcStride, int srcRowElements, typename Store::T* dst,
                    ptrdiff_t dstStride, int rowCount, int colCount, int runtimeC, ColTapOf colTap,
                    RowTapOf rowTap) {
  RowResizer<In, Store, F, CT, StridedRows<In>, ColTapOf, RowTapOf> resizer(
      StridedRows<In>{src, srcStride}, srcRowElements, rowCount, colCount, runtimeC, colTap,
      rowTap);
  if (!resizer.ok()) return false;
  const bool stream =
      static_cast<uint64_t>(rowCount) * resizer.rowElements() * sizeof(typename Store::T) >=
      kStreamingBytes;
  for (int k = 0; k < rowCount; ++k) {
    resizer.row(k, dst + static_cast<ptrdiff_t>(k) * dstStride, stream);
  }
#if defined(QV_RESIZE_STREAMING)
  // Streaming stores are weakly ordered: complete them before the caller sees the image.
  if (stream) _mm_sfence();
#endif
  return true;
}

// Dispatches the pixel sizes of the family to compile-time element counts.
template <class In, class Store, RowForm F, class ColTapOf, class RowTapOf>
bool resizeRows(const In* src, ptrdiff_t srcStride, int srcRowElements, typename Store::T* dst,
                ptrdiff_t dstStride, int rowCount, int colCount, int C, ColTapOf colTap,
                RowTapOf rowTap) {
#define QV_RESIZE_ROWS(CT)                                                                   \
  resizeRowsWith<In, Store, F, CT>(src, srcStride, srcRowElements, dst, dstStride, rowCount, \
                                   colCount, C, colTap, rowTap)
  switch (C) {
    case 1:
      return QV_RESIZE_ROWS(1);
    case 2:
      return QV_RESIZE_ROWS(2);
    case 3:
      return QV_RESIZE_ROWS(3);
    case 4:
      return QV_RESIZE_ROWS(4);
    case 8:
      return QV_RESIZE_ROWS(8);
    case 16:
      return QV_RESIZE_ROWS(16);
    default:
      return QV_RESIZE_ROWS(0);
  }
#undef QV_RESIZE_ROWS
}

// ---------------------------------------------------------------------------------------
// The entry points of the two kinds of callers.

// The taps of one axis under a class's scale, coordinate and neighbour rules: destination index
// first + k maps onto two source indices and their weights.
template <Scale S, Neighbour N>
struct AxisTaps {
  AxisTaps(int srcSize, int dstSize, int alignValue, int first)
      : scale(axisScale<S>(srcSize, dstSize, alignValue)),
        align(alignValue != 0),
        size(srcSize),
        first(first) {}
  Tap tap(int k) const { return makeTap<N>(sourceCoord(scale, first + k, align), size); }

  float scale;
  bool align;
  int size;
  int first;
};

// Column k: its source indices as element offsets (`elements` a pixel).
template <Scale S, Neighbour N>
struct ColumnTaps : AxisTaps<S, N> {
  ColumnTaps(int srcSize, int dstSize, int alignValue, int first, int elements)
      : AxisTaps<S, N>(srcSize, dstSize, alignValue, first), elements(elements) {}
  ColumnTap operator()(int k) const {
    const Tap t = this->tap(k);
    return ColumnTap{static_cast<int32_t>(t.i0 * elements), static_cast<int32_t>(t.i1 * elements),
                     t.f, 1.0f - t.f};
  }
  int elements;
};

// Row k: its source rows.
template <Scale S, Neighbour N>
struct RowTaps : AxisTaps<S, N> {
  using AxisTaps<S, N>::AxisTaps;
  RowTap operator()(int k) const {
    const Tap t = this->tap(k);
    return RowTap{static_cast<int>(t.i0), static_cast<int>(t.i1), t.f, 1.0f - t.f};
  }
};

// A window [y0, y1) x [x0, x1) of the image resized with the class's scale, coordinate and
// neighbour rules (see resizeWindow), written packed; the per-pixel walk with `Pixels` when
// the engine's buffers cannot be allocated.
template <class In, class Store, Scale S, Neighbour N, RowForm F, class Pixels>
void resizeWindowRows(const FeatureIO& io, const BilinearResizeParams& p, int C, int y0, int y1,
                      int x0, int x1, int alignValue) {
  const ColumnTaps<S, N> colTap(p.srcWidth, p.dstWidth, alignValue, x0, C);
  const RowTaps<S, N> rowTap(p.srcHeight, p.dstHeight, alignValue, y0);
  if (resizeRows<In, Store, F>(static_cast<const In*>(io.src), p.srcStride, p.srcWidth * C,
                               static_cast<typename Store::T*>(io.dst), p.dstStride, y1 - y0,
                               x1 - x0, C, colTap, rowTap)) {
    return;
  }
  resizeWindow<In, Store, S, N, Pixels>(io, p, C, y0, y1, x0, x1, alignValue);
}

// A whole resize call for a class with C elements per pixel (as runResize).
template <class In, class Store, Scale S, Neighbour N, Form F,
          class Pixels = ScalarPixels<In, Store, F>>
int runResizeRows(void* io, void* params, int C) {
  FeatureIO* fio;
  BilinearResizeParams* p;
  const int status = beginCall(io, params, &fio, &p);
  if (status <= 0) return status;
  if (!layoutUsable(*p, C, p->dstWidth)) return -1;
  resizeWindowRows<In, Store, S, N, rowFormOf<F>(), Pixels>(
      *fio, *p, C, 0, p->dstHeight, 0, p->dstWidth, p->alignCorners != 0 ? 1 : 0);
  return 0;
}

// The whole destination from per-call axis tables (table-driven variants); the per-pixel
// table walk when the engine's buffers cannot be allocated.
template <class In, class Store, RowForm F, class Pixels, int kBlock = 1>
void blendTablesRows(const FeatureIO& io, const BilinearResizeParams& p, int C,
                     const AxisTable& rows, const AxisTable& cols) {
  auto colTap = [&](int k) {
    return ColumnTap{cols.index[2 * k] * C, cols.index[2 * k + 1] * C, cols.weight[2 * k],
                     cols.weight[2 * k + 1]};
  };
  auto rowTap = [&](int k) {
    return RowTap{rows.index[2 * k], rows.index[2 * k + 1], rows.weight[2 * k],
                  rows.weight[2 * k + 1]};
  };
  if (resizeRows<In, Store, F>(static_cast<const In*>(io.src), p.srcStride, p.srcWidth * C,
                               static_cast<typename Store::T*>(io.dst), p.dstStride, p.dstHeight,
                               p.dstWidth, C, colTap, rowTap)) {
    return;
  }
  blendWithTables<In, Store, Pixels, kBlock>(io, p, C, rows, cols);
}

}  // namespace resize
}  // namespace cpukernels
