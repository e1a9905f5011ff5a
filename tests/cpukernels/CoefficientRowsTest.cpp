// The row-wise reduction and coefficient application against the literal resize reference and
// a plain formula, in whole calls and in bands of rows, and the gallery's packed row formats
// against hand values.
#include "cpukernels/CoefficientRows.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KernelTestUtil.h"
#include "ResizeReference.h"

namespace {

constexpr ref::Rules kRgbFP32 = {ref::S1, ref::N1, ref::F1, ref::OutFloat};

// A float picture that hands out every row through a scratch copy and records the rows it was
// given back, so that a kernel that kept a pointer across rows or read a row it never asked
// for shows.
class CopyingRows : public cpukernels::RgbRows {
 public:
  CopyingRows(std::vector<float>* rgb, int width)
      : mRgb(rgb), mRow(static_cast<size_t>(width) * 3) {}
  float* row(int y, float* scratch) override {
    std::memcpy(scratch, mRgb->data() + y * mRow, mRow * sizeof(float));
    return scratch;
  }
  void store(int y, const float* values) override {
    std::memcpy(mRgb->data() + y * mRow, values, mRow * sizeof(float));
  }

 private:
  std::vector<float>* mRgb;
  size_t mRow;
};

std::vector<float> randomImage(int w, int h, uint32_t seed) {
  std::vector<float> v(static_cast<size_t>(w) * h * 3);
  kt::Random(seed).fill(v);
  return v;
}

std::vector<float> referenceResize(const std::vector<float>& src, int sw, int sh, int dw, int dh) {
  std::vector<float> dst(static_cast<size_t>(dw) * dh * 3);
  ref::resize(kRgbFP32, 3, src.data(), sw, sh, sw * 3, dst.data(), dw, dh, dw * 3, false);
  return dst;
}

// Sizes of the full picture and of the small one: the operator's quarter (with remainders),
// equal sizes, one-pixel small images, widths past and below the vector steps.
const kt::ResizeSizes kSizes[] = {
    {122, 103, 30, 25}, {120, 100, 30, 25}, {7, 5, 1, 1},   {4, 4, 1, 1},
    {9, 13, 9, 13},     {61, 47, 15, 11},   {3, 40, 1, 10},
};

std::string label(const kt::ResizeSizes& s) {
  return std::to_string(s.sw) + "x" + std::to_string(s.sh) + " / " + std::to_string(s.dw) + "x" +
         std::to_string(s.dh);
}

TEST(CoefficientRows, ReductionMatchesTheReferenceWholeAndInBands) {
  for (const auto& s : kSizes) {
    SCOPED_TRACE(label(s));
    std::vector<float> picture = randomImage(s.sw, s.sh, s.sw * 31 + s.sh);
    const std::vector<float> want = referenceResize(picture, s.sw, s.sh, s.dw, s.dh);
    const std::vector<float> before = picture;

    std::vector<float> whole = kt::sentinelBuffer<float>(want.size());
    cpukernels::FloatRgbRows inPlace(picture.data(), s.sw);
    ASSERT_TRUE(cpukernels::reduceRgbRows(inPlace, s.sw, s.sh, whole.data(), s.dw, s.dh, 0, s.dh));
    EXPECT_TRUE(kt::sameBytes(want, whole));
    EXPECT_TRUE(kt::sameBytes(before, picture)) << "the reduction only reads";

    // Bands of two rows, through scratch copies.
    std::vector<float> banded = kt::sentinelBuffer<float>(want.size());
    CopyingRows copies(&picture, s.sw);
    for (int y = 0; y < s.dh; y += 2) {
      ASSERT_TRUE(cpukernels::reduceRgbRows(copies, s.sw, s.sh, banded.data(), s.dw, s.dh, y,
                                            std::min(y + 2, s.dh)));
    }
    EXPECT_TRUE(kt::sameBytes(want, banded));
  }
}

// a and b at full size by the reference, then v := clamp(a v + b, 0, 1) with the clamp written
// out as v < 0 ? 0 : (v > 1 ? 1 : v).
std::vector<float> referenceApply(const std::vector<float>& a, const std::vector<float>& b,
                                  const std::vector<float>& picture, const kt::ResizeSizes& s) {
  const std::vector<float> fullA = referenceResize(a, s.dw, s.dh, s.sw, s.sh);
  const std::vector<float> fullB = referenceResize(b, s.dw, s.dh, s.sw, s.sh);
  std::vector<float> out(picture.size());
  for (size_t i = 0; i < out.size(); ++i) {
    float v = fullA[i] * picture[i];
    v = v + fullB[i];
    out[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  }
  return out;
}

TEST(CoefficientRows, ApplicationMatchesTheReferenceWholeAndInBands) {
  for (const auto& s : kSizes) {
    SCOPED_TRACE(label(s));
    // a and b over [-2, 3), so results fall below 0, inside and above 1.
    const std::vector<float> a = randomImage(s.dw, s.dh, 7 + s.dw);
    const std::vector<float> b = randomImage(s.dw, s.dh, 9 + s.dh);
    const std::vector<float> input = randomImage(s.sw, s.sh, 11 + s.sw);
    const std::vector<float> want = referenceApply(a, b, input, s);

    std::vector<float> whole = input;
    cpukernels::FloatRgbRows inPlace(whole.data(), s.sw);
    cpukernels::CoefficientRowApplier applier(a.data(), b.data(), s.dw, s.dh, s.sw, s.sh);
    ASSERT_TRUE(applier.ok());
    applier.apply(inPlace, 0, s.sh);
    EXPECT_TRUE(kt::sameBytes(want, whole));

    // Bands of three rows in reverse order, each by an applier of its own, through scratch
    // copies: no band depends on another.
    std::vector<float> banded = input;
    CopyingRows copies(&banded, s.sw);
    for (int y = (s.sh - 1) / 3 * 3; y >= 0; y -= 3) {
      cpukernels::CoefficientRowApplier band(a.data(), b.data(), s.dw, s.dh, s.sw, s.sh);
      ASSERT_TRUE(band.ok());
      band.apply(copies, y, std::min(y + 3, s.sh));
    }
    EXPECT_TRUE(kt::sameBytes(want, banded));
  }
}

TEST(CoefficientRows, ClampKeepsNaNAndNegativeZero) {
  // A 4 x 1 picture of 12 values from a 1 x 1 a and b: every pixel gets the same a and b.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a, b, v;
    float want;
  } cases[] = {
      {1.0f, 0.0f, nan, nan},     {-1.0f, -0.0f, 0.0f, -0.0f}, {2.0f, 0.5f, 1.0f, 1.0f},
      {1.0f, -0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.5f, 0.5f},   {1.0f, 0.0f, 1.5f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " x " + std::to_string(c.v) + " + " + std::to_string(c.b));
    const std::vector<float> a(3, c.a), b(3, c.b);
    std::vector<float> picture(12, c.v);
    cpukernels::FloatRgbRows rows(picture.data(), 4);
    cpukernels::CoefficientRowApplier applier(a.data(), b.data(), 1, 1, 4, 1);
    ASSERT_TRUE(applier.ok());
    applier.apply(rows, 0, 1);
    for (float got : picture) {
      if (std::isnan(c.want)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(c.want, got);
        EXPECT_EQ(std::signbit(c.want), std::signbit(got));
      }
    }
  }
}

// Rows of 13 pixels (the vector steps and the one-by-one tail) cycling through hand values.
TEST(CoefficientRows, PackedFormatsReadAndWriteTheirCodes) {
  constexpr int kWidth = 13;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> scratch(kWidth * 3, -7.0f);
  uint8_t unused[4] = {};

  // RGB10_A2: red in the low ten bits; the alpha bits are not read.
  const struct {
    uint32_t word;
    int codes[3];
  } tenBit[] = {{0u | 512u << 10 | 1023u << 20 | 3u << 30, {0, 512, 1023}},
                {1u | 1022u << 10, {1, 1022, 0}},
                {1023u | 1u << 10 | 1u << 30, {1023, 1, 0}}};
  std::vector<uint32_t> words(kWidth);
  for (int x = 0; x < kWidth; ++x) words[x] = tenBit[x % 3].word;
  cpukernels::PackedRgbRows wordRows(cpukernels::PackedRgbRows::kRgb10A2, words.data(), 0, unused,
                                     0, kWidth);
  const float* got = wordRows.row(0, scratch.data());
  for (int i = 0; i < kWidth * 3; ++i) {
    EXPECT_EQ(tenBit[i / 3 % 3].codes[i % 3] / 1023.0f, got[i]) << "value " << i;
  }

  // RGBA halves clamped to 0..1, NaN and -0 to +0; the fourth channel is not read.
  const struct {
    float rgba[4];
    float want[3];
  } halves[] = {{{-1.0f, 0.5f, 2.0f, nan}, {0.0f, 0.5f, 1.0f}},
                {{nan, -0.0f, 0.25f, 5.0f}, {0.0f, 0.0f, 0.25f}},
                {{1.0f, 0.0f, 0.9995117f, -3.0f}, {1.0f, 0.0f, 0.9995117f}},
                {{65504.0f, 6e-8f, -65504.0f, 0.0f}, {1.0f, 5.9604645e-8f, 0.0f}}};
  std::vector<half> packed;
  for (int x = 0; x < kWidth; ++x) {
    for (float v : halves[x % 4].rgba) packed.push_back(kt::makeHalf(v));
  }
  cpukernels::PackedRgbRows halfRows(cpukernels::PackedRgbRows::kRgbaHalf, packed.data(), 0, unused,
                                     0, kWidth);
  got = halfRows.row(0, scratch.data());
  for (int i = 0; i < kWidth * 3; ++i) {
    EXPECT_EQ(halves[i / 3 % 4].want[i % 3], got[i]) << "value " << i;
    EXPECT_FALSE(std::signbit(got[i])) << "value " << i;
  }

  // RGBA8 out: (int)(clamp(v, 0, 1) x 255), truncated; alpha 255; row 1 at its stride.
  const struct {
    float v;
    uint8_t code;
  } bytes[] = {{-0.1f, 0},      {0.0f, 0},   {0.5f, 127},     {0.999f, 254},
               {1.0f, 255},     {1.5f, 255}, {nan, 0},        {0.0039216f, 1},
               {0.0039215f, 0}, {-0.0f, 0},  {0.50196f, 127}, {0.50197f, 128}};
  constexpr size_t kStride = kWidth * 4 + 8;
  std::vector<float> values(kWidth * 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = bytes[i % 12].v;
  std::vector<uint8_t> out(2 * kStride, 9);
  cpukernels::PackedRgbRows writer(cpukernels::PackedRgbRows::kRgb10A2, words.data(), 0, out.data(),
                                   kStride, kWidth);
  writer.store(1, values.data());
  for (size_t i = 0; i < kStride; ++i) EXPECT_EQ(9, out[i]) << "row 0 untouched, byte " << i;
  for (int x = 0; x < kWidth; ++x) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(bytes[(3 * x + c) % 12].code, out[kStride + 4 * x + c]) << x << ", " << c;
    }
    EXPECT_EQ(255, out[kStride + 4 * x + 3]) << x;
  }
  for (size_t i = kWidth * 4; i < kStride; ++i) EXPECT_EQ(9, out[kStride + i]) << "byte " << i;
}

}  // namespace
