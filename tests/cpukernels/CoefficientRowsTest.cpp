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
    ASSERT_TRUE(cpukernels::applyCoefficientRows(a.data(), b.data(), s.dw, s.dh, inPlace, s.sw,
                                                 s.sh, 0, s.sh));
    EXPECT_TRUE(kt::sameBytes(want, whole));

    // Bands of three rows in reverse order, through scratch copies: no band depends on another.
    std::vector<float> banded = input;
    CopyingRows copies(&banded, s.sw);
    for (int y = (s.sh - 1) / 3 * 3; y >= 0; y -= 3) {
      ASSERT_TRUE(cpukernels::applyCoefficientRows(a.data(), b.data(), s.dw, s.dh, copies, s.sw,
                                                   s.sh, y, std::min(y + 3, s.sh)));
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
    ASSERT_TRUE(cpukernels::applyCoefficientRows(a.data(), b.data(), 1, 1, rows, 4, 1, 0, 1));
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

TEST(CoefficientRows, PackedFormatsReadAndWriteTheirCodes) {
  // RGB10_A2: red in the low ten bits; the alpha bits are not read.
  const uint32_t words[3] = {0u | 512u << 10 | 1023u << 20 | 3u << 30, 1u | 1022u << 10,
                             1023u | 1u << 10 | 0u << 30};
  std::vector<float> scratch(9, -7.0f);
  uint8_t unused[12] = {};
  cpukernels::PackedRgbRows tenBit(cpukernels::PackedRgbRows::kRgb10A2, words, sizeof words, unused,
                                   sizeof unused, 3);
  const float* got = tenBit.row(0, scratch.data());
  const int codes[9] = {0, 512, 1023, 1, 1022, 0, 1023, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(codes[i] / 1023.0f, got[i]) << i;

  // RGBA halves clamped to 0..1 (NaN to 0); the fourth channel is not read.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float halves[8] = {-1.0f, 0.5f, 2.0f, nan, nan, -0.0f, 0.25f, 5.0f};
  std::vector<half> packed;
  for (float v : halves) packed.push_back(kt::makeHalf(v));
  cpukernels::PackedRgbRows halfRows(cpukernels::PackedRgbRows::kRgbaHalf, packed.data(),
                                     packed.size() * sizeof(half), unused, sizeof unused, 2);
  got = halfRows.row(0, scratch.data());
  const float want[6] = {0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.25f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(want[i], got[i]) << i;
    EXPECT_FALSE(std::signbit(got[i])) << i;
  }

  // RGBA8 out: (int)(clamp(v, 0, 1) x 255), truncated; alpha 255; row 1 at its stride.
  const float values[9] = {-0.1f, 0.0f, 0.5f, 0.999f, 1.0f, 1.5f, nan, 0.0039216f, 0.0039215f};
  std::vector<uint8_t> out(2 * 16, 9);
  cpukernels::PackedRgbRows writer(cpukernels::PackedRgbRows::kRgb10A2, words, 0, out.data(), 16,
                                   3);
  writer.store(1, values);
  const uint8_t bytes[12] = {0, 0, 127, 255, 254, 255, 255, 255, 0, 1, 0, 255};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], out[16 + i]) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(9, out[i]) << "row 0 untouched, byte " << i;
  for (int i = 12; i < 16; ++i) EXPECT_EQ(9, out[16 + i]) << "past the row, byte " << i;
}

}  // namespace
