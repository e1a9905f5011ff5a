#include "cpukernels/CoefficientRows.h"

#include <algorithm>
#include <memory>
#include <new>

#include "cpukernels/BilinearResizeRows.h"
#include "cpukernels/NeonCompat.h"

using namespace cpukernels::resize;

namespace cpukernels {

namespace {

using Columns = ColumnTaps<Scale::S1, Neighbour::N1>;
using Rows = RowTaps<Scale::S1, Neighbour::N1>;

// Source rows taken from a picture: the last two it gave stay, each in a scratch row of its own
// when the picture fills one.
class PictureRows {
 public:
  PictureRows(RgbRows* picture, float* scratch0, float* scratch1)
      : mPicture(picture), mScratch{scratch0, scratch1} {}
  const float* operator()(int i) {
    for (int s = 0; s < 2; ++s) {
      if (mHeld[s] == i) {
        mLast = s;
        return mRow[s];
      }
    }
    const int s = 1 - mLast;
    mRow[s] = mPicture->row(i, mScratch[s]);
    mHeld[s] = i;
    mLast = s;
    return mRow[s];
  }

 private:
  RgbRows* mPicture;
  float* mScratch[2];
  const float* mRow[2] = {nullptr, nullptr};
  int mHeld[2] = {-1, -1};
  int mLast = 1;
};

// clamp(v, 0, 1) as the scalar v < 0 ? 0 : (v > 1 ? 1 : v): a NaN and -0 pass unchanged.
inline float clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// v > 0 ? (v < 1 ? v : 1) : 0, the clamp of the packed formats: a NaN and -0 give 0.
inline float unitOrZero(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline float32x4_t unitOrZero(float32x4_t v) { return neon::clampUnitOrZero(v); }

// v := clamp(a v + b, 0, 1) over n values.
void applyRow(const float* a, const float* b, float* v, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t r =
        vaddq_f32(vmulq_f32(vld1q_f32(a + i), vld1q_f32(v + i)), vld1q_f32(b + i));
    vst1q_f32(v + i, neon::clampUnit(r));
  }
  for (; i < n; ++i) v[i] = clamp01(a[i] * v[i] + b[i]);
}

}  // namespace

float* FloatRgbRows::row(int y, float*) { return mRgb + static_cast<size_t>(y) * mRowFloats; }

float* PackedRgbRows::row(int y, float* scratch) {
  const uint8_t* in = mIn + static_cast<size_t>(y) * mInStride;
  int x = 0;
  if (mFormat == kRgb10A2) {
    const auto* words = reinterpret_cast<const uint32_t*>(in);
    // Four pixels a step: each channel's codes as floats divided by 1023 (never above 1, so the
    // cap at 1 changes nothing), then one vector a pixel, stored three floats apart (each
    // store's fourth lane is overwritten by the next pixel's; the last pixels go one by one).
    const uint32x4_t mask = vdupq_n_u32(1023u);
    const float32x4_t full = vdupq_n_f32(1023.0f);
    auto codes = [&](uint32x4_t c) {
      return neon::div(vcvtq_f32_s32(vreinterpretq_s32_u32(vandq_u32(c, mask))), full);
    };
    for (; x + 5 <= mWidth; x += 4) {
      const uint32x4_t p = vld1q_u32(words + x);
      const float32x4_t r = codes(p);
      const float32x4_t g = codes(vshrq_n_u32(p, 10));
      const float32x4_t b = codes(vshrq_n_u32(p, 20));
      const float32x4_t rb0 = vzip1q_f32(r, b);  // r0 b0 r1 b1
      const float32x4_t rb1 = vzip2q_f32(r, b);
      const float32x4_t gg0 = vzip1q_f32(g, g);  // g0 g0 g1 g1
      const float32x4_t gg1 = vzip2q_f32(g, g);
      float* out = scratch + 3 * x;
      vst1q_f32(out, vzip1q_f32(rb0, gg0));
      vst1q_f32(out + 3, vzip2q_f32(rb0, gg0));
      vst1q_f32(out + 6, vzip1q_f32(rb1, gg1));
      vst1q_f32(out + 9, vzip2q_f32(rb1, gg1));
    }
    for (; x < mWidth; ++x) {
      const uint32_t p = words[x];
      scratch[3 * x] = std::min((p & 1023u) / 1023.0f, 1.0f);
      scratch[3 * x + 1] = std::min(((p >> 10) & 1023u) / 1023.0f, 1.0f);
      scratch[3 * x + 2] = std::min(((p >> 20) & 1023u) / 1023.0f, 1.0f);
    }
  } else {
    const auto* halves = reinterpret_cast<const half*>(in);
    // A pixel a step, stored three floats apart as above; the last one alone.
    for (; x + 1 < mWidth; ++x) {
      vst1q_f32(scratch + 3 * x, unitOrZero(neon::loadHalf4(halves + 4 * x)));
    }
    for (; x < mWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        scratch[3 * x + c] = unitOrZero(static_cast<float>(halves[4 * x + c]));
      }
    }
  }
  return scratch;
}

void PackedRgbRows::store(int y, const float* values) {
  uint8_t* out = mOut + static_cast<size_t>(y) * mOutStride;
  int x = 0;
  // Four pixels a step: twelve values to bytes in their order, then spread to RGBA with alpha.
  const float32x4_t scale = vdupq_n_f32(255.0f);
  const uint8x16_t spread = {0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16};
  const uint8x16_t alpha = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  auto codes = [&](const float* v) {
    return neon::truncToIntInRange(vmulq_f32(unitOrZero(vld1q_f32(v)), scale));
  };
  for (; x + 4 <= mWidth; x += 4) {
    const float* v = values + 3 * x;
    const uint16x8_t lo = neon::narrowToU16InRange(codes(v), codes(v + 4));
    const int32x4_t last = codes(v + 8);
    const uint16x8_t hi = neon::narrowToU16InRange(last, last);
    const uint8x16_t bytes = vcombine_u8(vmovn_u16(lo), vmovn_u16(hi));
    vst1q_u8(out + 4 * x, vorrq_u8(vqtbl1q_u8(bytes, spread), alpha));
  }
  for (; x < mWidth; ++x) {
    for (int c = 0; c < 3; ++c) {
      out[4 * x + c] = static_cast<uint8_t>(static_cast<int>(unitOrZero(values[3 * x + c]) * 255));
    }
    out[4 * x + 3] = 255;
  }
}

bool reduceRgbRows(RgbRows& picture, int w, int h, float* dst, int dw, int dh, int y0, int y1) {
  const size_t rowFloats = static_cast<size_t>(w) * 3;
  std::unique_ptr<float[]> scratch(new (std::nothrow) float[2 * rowFloats]);
  if (scratch == nullptr) return false;
  RowResizer<float, StoreFloat, RowForm::F1, 3, PictureRows, Columns, Rows> resizer(
      PictureRows(&picture, scratch.get(), scratch.get() + rowFloats), w * 3, dh, dw, 3,
      Columns(w, dw, 0, 0, 3), Rows(h, dh, 0, 0));
  if (!resizer.ok()) return false;
  const size_t dstRow = static_cast<size_t>(dw) * 3;
  for (int y = y0; y < y1; ++y) resizer.row(y, dst + static_cast<size_t>(y) * dstRow, false);
  return true;
}

using Upsampler = RowResizer<float, StoreFloat, RowForm::F1, 3, StridedRows<float>, Columns, Rows>;

struct CoefficientRowApplier::State {
  State(const float* a, const float* b, int ws, int hs, int w, int h)
      : rowFloats(static_cast<size_t>(w) * 3),
        upA(StridedRows<float>{a, static_cast<ptrdiff_t>(ws) * 3}, ws * 3, h, w, 3,
            Columns(ws, w, 0, 0, 3), Rows(hs, h, 0, 0)),
        upB(StridedRows<float>{b, static_cast<ptrdiff_t>(ws) * 3}, ws * 3, h, w, 3,
            Columns(ws, w, 0, 0, 3), Rows(hs, h, 0, 0)),
        store(new(std::nothrow) float[3 * rowFloats]) {}

  size_t rowFloats;
  Upsampler upA;
  Upsampler upB;
  std::unique_ptr<float[]> store;  // a row of a, of b, and the picture's scratch row
};

CoefficientRowApplier::CoefficientRowApplier(const float* a, const float* b, int ws, int hs, int w,
                                             int h)
    : mState(new(std::nothrow) State(a, b, ws, hs, w, h)) {}

CoefficientRowApplier::~CoefficientRowApplier() = default;

bool CoefficientRowApplier::ok() const {
  return mState != nullptr && mState->upA.ok() && mState->upB.ok() && mState->store != nullptr;
}

void CoefficientRowApplier::apply(RgbRows& picture, int y0, int y1) {
  const size_t n = mState->rowFloats;
  float* aRow = mState->store.get();
  float* bRow = aRow + n;
  float* scratch = bRow + n;
  for (int y = y0; y < y1; ++y) {
    mState->upA.row(y, aRow, false);
    mState->upB.row(y, bRow, false);
    float* v = picture.row(y, scratch);
    applyRow(aRow, bRow, v, n);
    picture.store(y, v);
  }
}

}  // namespace cpukernels
