// CPU guided filters: reflect-101 padding and box means against a naive window sum, the filter
// forms against double-precision references of their formulas, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GuidedFilterReference.h"
#include "modules/odt/cpu/FastGuidedFilterNeon.h"

namespace {

using Filter = imgproc::FastGuidedFilterNeonO1Reflect101<float, 1, 1, 1, 1>;

struct PadCase {
  int rows, cols, k, channels;
};

std::vector<float> padded(const std::vector<float>& src, const PadCase& c) {
  std::vector<float> out(static_cast<size_t>(c.rows + c.k - 1) * (c.cols + c.k - 1) * c.channels);
  const int r = c.channels == 1 ? imgproc::reflect_101_padding_full<float, 1>(
                                      out.data(), src.data(), c.rows, c.cols, c.k, c.k)
                                : imgproc::reflect_101_padding_full_channel3<float, 1>(
                                      out.data(), src.data(), c.rows, c.cols, c.k, c.k);
  EXPECT_EQ(0, r);
  return out;
}

// Widths not a multiple of 4 run the scalar tails; 13 x 13 with k 25 is the smallest plane the
// reflection covers without clamping.
const PadCase kPadCases[] = {{5, 7, 3, 1},
                             {9, 13, 5, 1},
                             {30, 27, 25, 1},
                             {13, 13, 25, 1},
                             {48, 63, 25, 1},
                             {5, 7, 3, 3},
                             {9, 13, 5, 3},
                             {30, 27, 25, 3},
                             {13, 13, 25, 3},
                             {16, 64, 3, 3},
                             {1, 9, 3, 1},
                             {7, 1, 5, 3},
                             // Long rows and columns: the running sums must not drift.
                             {26, 4001, 25, 1},
                             {8, 1501, 25, 3},
                             {3001, 6, 25, 1}};

TEST(GuidedFilterPadding, MatchesTheReflect101Rule) {
  for (const PadCase& c : kPadCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows << "x" << c.cols << " k" << c.k << " c" << c.channels);
    const std::vector<float> src =
        gfref::randomFloats(static_cast<size_t>(c.rows) * c.cols * c.channels, 7);
    const std::vector<float> out = padded(src, c);
    const int pw = c.cols + c.k - 1;
    for (int y = 0; y < c.rows + c.k - 1; ++y)
      for (int x = 0; x < pw; ++x)
        for (int ch = 0; ch < c.channels; ++ch) {
          const int sy = gfref::reflect101(y - c.k / 2, c.rows);
          const int sx = gfref::reflect101(x - c.k / 2, c.cols);
          ASSERT_EQ(src[(static_cast<size_t>(sy) * c.cols + sx) * c.channels + ch],
                    out[(static_cast<size_t>(y) * pw + x) * c.channels + ch])
              << "at " << x << "," << y;
        }
  }
}

TEST(GuidedFilterPadding, LeftColumnsAndTopRowsMirrorWithoutTheEdge) {
  // 4 x 6 plane, k 5: two padded columns left and two rows above.
  const int rows = 4, cols = 6, k = 5, pw = cols + k - 1;
  std::vector<float> src(rows * cols);
  for (int i = 0; i < rows * cols; ++i) src[i] = static_cast<float>(i);
  const std::vector<float> out = padded(src, {rows, cols, k, 1});
  for (int r = 0; r < rows; ++r) {
    const float* row = &out[(r + k / 2) * pw];
    // Left pad column j is src[k/2 - j]; the right pad mirrors back from column cols - 2.
    EXPECT_EQ(src[r * cols + 2], row[0]);
    EXPECT_EQ(src[r * cols + 1], row[1]);
    EXPECT_EQ(src[r * cols + cols - 2], row[k / 2 + cols]);
    EXPECT_EQ(src[r * cols + cols - 3], row[k / 2 + cols + 1]);
  }
  // Top rows 0, 1 are padded rows 4, 3 (kH/2 + 1 .. 2 (kH/2) in mirror order); the bottom rows
  // mirror up from source row rows - 2.
  EXPECT_EQ(0, memcmp(&out[0], &out[4 * pw], pw * sizeof(float)));
  EXPECT_EQ(0, memcmp(&out[1 * pw], &out[3 * pw], pw * sizeof(float)));
  EXPECT_EQ(0, memcmp(&out[(rows + 2) * pw], &out[(rows)*pw], pw * sizeof(float)));
  EXPECT_EQ(0, memcmp(&out[(rows + 3) * pw], &out[(rows - 1) * pw], pw * sizeof(float)));
}

TEST(GuidedFilterPadding, PlanesSmallerThanTheWindowStayInside) {
  // 2 x 3 plane under k 25: a reflection that passes the far edge is clamped to the plane.
  const std::vector<float> src = {1, 2, 3, 4, 5, 6};
  const std::vector<float> out = padded(src, {2, 3, 25, 1});
  const int pw = 3 + 24;
  // Padded row 12 is source row 0; padded columns 8..11 are source columns 4, 3, 2, 1, where
  // 4 and 3 reflect back from the right edge to 0 and 1.
  const float* row = &out[12 * pw];
  EXPECT_EQ(1.0f, row[8]);
  EXPECT_EQ(2.0f, row[9]);
  EXPECT_EQ(3.0f, row[10]);
  EXPECT_EQ(2.0f, row[11]);
  EXPECT_EQ(1.0f, row[12]);
  // Column 0 (source column 12) and column 26 (source 14) reflect to -8 and -10: held at 0.
  EXPECT_EQ(1.0f, row[0]);
  EXPECT_EQ(1.0f, row[26]);
  // Padded row 11 is source row 1, row 0 (source row 12) is held at row 0.
  EXPECT_EQ(4.0f, out[11 * pw + 12]);
  EXPECT_EQ(1.0f, out[0 * pw + 12]);
}

TEST(GuidedFilterBox, MatchesANaiveWindowMean) {
  for (const PadCase& c : kPadCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows << "x" << c.cols << " k" << c.k << " c" << c.channels);
    const std::vector<float> src =
        gfref::randomFloats(static_cast<size_t>(c.rows) * c.cols * c.channels, 11);
    std::vector<float> pad = padded(src, c);
    // Scratch of exactly one padded row, so a longer reach shows under AddressSanitizer.
    std::vector<float> rowSums(static_cast<size_t>(c.cols + c.k - 1) * c.channels);
    std::vector<float> dst(src.size());
    const int r = c.channels == 1
                      ? imgproc::boxfilter_sep2d_fp32_neon_moveadd<float, 1>(
                            dst.data(), pad.data(), rowSums.data(), c.rows, c.cols, c.k, c.k)
                      : imgproc::boxfilter_sep2d_fp32_neon_channel3<float, 1>(
                            dst.data(), pad.data(), rowSums.data(), c.rows, c.cols, c.k, c.k);
    ASSERT_EQ(0, r);
    const gfref::Plane want =
        gfref::boxMean(gfref::fromFloats(src, c.cols, c.rows, c.channels), c.k, c.k);
    EXPECT_LT(gfref::maxAbsDiff(dst, want), 2e-6);
  }
}

TEST(GuidedFilterBox, NonPositiveSizesAndNullPointersAreRefused) {
  std::vector<float> buf(64, 5.0f);
  float* p = buf.data();
  auto pad1 = imgproc::reflect_101_padding_full<float, 1>;
  auto pad3 = imgproc::reflect_101_padding_full_channel3<float, 1>;
  auto box1 = imgproc::boxfilter_sep2d_fp32_neon_moveadd<float, 1>;
  auto box3 = imgproc::boxfilter_sep2d_fp32_neon_channel3<float, 1>;
  EXPECT_EQ(-1, pad1(p, p, 0, 4, 3, 3));
  EXPECT_EQ(-1, pad1(nullptr, p, 2, 2, 3, 3));
  EXPECT_EQ(-1, pad3(p, p, 2, -1, 3, 3));
  EXPECT_EQ(-1, box1(p, p, p, 2, 2, 0, 3));
  EXPECT_EQ(-1, box3(p, p, nullptr, 2, 2, 3, 3));
  for (float v : buf) EXPECT_EQ(5.0f, v);
}

// ---------------------------------------------------------------------------------------------
// The filter object.

struct Size {
  int w, h;
};

// 64 x 48 and odd widths: with an odd width a row-sum scratch of (k / 2) x 2 + width rounded down
// to even is one float short.
const Size kSizes[] = {{64, 48}, {63, 48}, {63, 47}};

TEST(GuidedFilterNeon, SelfGuidedFormMatchesTheReference) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const std::vector<float> I = gfref::randomFloats(n, 3);
    std::vector<float> in = I;
    std::vector<float> out = I;  // the caller copies the input into dst first
    Filter f;
    ASSERT_EQ(0, f.initBuffers(s.w, s.h, s.w, s.h, 25, 1));
    ASSERT_EQ(
        0, f.filter(in.data(), in.data(), out.data(), 25, 0.01f, 1.0f, s.w, s.h, false, 0, 0, 0));
    EXPECT_EQ(I, in) << "guide and src are not read";
    const gfref::Plane want = gfref::selfGuided(gfref::fromFloats(I, s.w, s.h, 1), 25, 0.01);
    EXPECT_LT(gfref::maxAbsDiff(out, want), 1e-4);
  }
}

TEST(GuidedFilterNeon, EvenWindowsAreSizedAndFilteredAsTheNextOddOne) {
  const int w = 37, h = 29;
  const std::vector<float> I = gfref::randomFloats(static_cast<size_t>(w) * h, 5);
  std::vector<float> out = I;
  Filter f;
  ASSERT_EQ(0, f.initBuffers(w, h, w, h, 24, 1));
  ASSERT_EQ(0, f.filter(out.data(), out.data(), out.data(), 24, 0.01f, 1.0f, w, h, false, 0, 0, 0));
  EXPECT_LT(gfref::maxAbsDiff(out, gfref::selfGuided(gfref::fromFloats(I, w, h, 1), 25, 0.01)),
            1e-4);
}

// The coefficient form as the tone mapping calls it (k 3, eps 1e-8) on near-grey pictures,
// where the variance and covariance taken as mean(I^2) - mean(I)^2 in float32 are rounding
// noise above eps, and on a random one; a window of 5 on the random one. The fitted lines must
// follow the double-precision formulas far within one 8-bit code.
TEST(GuidedFilterNeon, ThreeChannelFormFollowsTheFormulasOnNearGreyPictures) {
  const struct {
    Size size;
    int k;
  } cases[] = {{{64, 48}, 3}, {{63, 47}, 3}, {{7, 5}, 3}, {{2, 1}, 3}, {{33, 20}, 5}};
  for (const auto& c : cases) {
    const int w = c.size.w, h = c.size.h;
    for (const gfref::GuidedPair& pair : gfref::neutralPairs(w, h)) {
      if (c.k != 3 && std::string(pair.name) != "random") continue;
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " k" << c.k << " " << pair.name);
      const size_t n = static_cast<size_t>(w) * h * 3;
      std::vector<float> a = pair.guide, b = pair.src;
      std::vector<float> dst(n, -7.0f);
      Filter f;
      ASSERT_EQ(0, f.initBuffers(w, h, w, h, c.k, 3));
      ASSERT_EQ(0,
                f.filter(a.data(), b.data(), dst.data(), c.k, 1e-8f, 1.0f, w, h, false, 0, 0, 0));
      for (float v : dst) ASSERT_EQ(-7.0f, v) << "dst is not written";
      const gfref::Coefficients want = gfref::guidedCoefficients(
          gfref::fromFloats(pair.guide, w, h, 3), gfref::fromFloats(pair.src, w, h, 3), c.k, 1e-8);
      EXPECT_LT(gfref::fittedLineError(a, b, want), 1e-5) << "a in guide, b in src";
    }
  }
}

// Reference of the reduced-size forms: block average, box of 2 round(((k - 1) / 2) / s) + 1,
// coefficients (box-averaged in the two-input form), half-pixel bilinear back to full size.
std::vector<double> reducedReference(const std::vector<float>& guide, const std::vector<float>& src,
                                     bool oneInput, int w, int h, int sw, int sh, int k,
                                     double eps) {
  const double s = static_cast<double>(w) / sw;
  const int is = static_cast<int>(s);
  auto down = [&](const std::vector<float>& in) {
    gfref::Plane p(sw, sh, 1);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        double sum = 0;
        for (int dy = 0; dy < is; ++dy)
          for (int dx = 0; dx < is; ++dx) sum += in[(y * is + dy) * w + x * is + dx];
        p.at(x, y, 0) = sum / (is * is);
      }
    return p;
  };
  const int kb = 2 * static_cast<int>(std::round(((k - 1) / 2) / s)) + 1;
  const gfref::Plane I = down(guide);
  gfref::Plane A, B;
  if (oneInput) {
    const gfref::Plane meanI = gfref::boxMean(I, kb, kb);
    const gfref::Plane meanII =
        gfref::boxMean(gfref::map2(I, I, [](double a, double b) { return a * b; }), kb, kb);
    A = gfref::Plane(sw, sh, 1);
    B = gfref::Plane(sw, sh, 1);
    for (size_t i = 0; i < A.v.size(); ++i) {
      const double var = meanII.v[i] - meanI.v[i] * meanI.v[i];
      A.v[i] = var / (var + eps);
      B.v[i] = meanI.v[i] - A.v[i] * meanI.v[i];
    }
  } else {
    const gfref::Coefficients c = gfref::guidedCoefficients(I, down(src), kb, eps);
    A = gfref::boxMean(c.a, kb, kb);
    B = gfref::boxMean(c.b, kb, kb);
  }
  std::vector<double> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fy = std::max((static_cast<double>(sh) / h) * (y + 0.5) - 0.5, 0.0);
      const double fx = std::max((static_cast<double>(sw) / w) * (x + 0.5) - 0.5, 0.0);
      const int y0 = static_cast<int>(fy), x0 = static_cast<int>(fx);
      const int y1 = y0 < sh - 1 ? y0 + 1 : y0, x1 = x0 < sw - 1 ? x0 + 1 : x0;
      const double ty = fy - y0, tx = fx - x0;
      auto lerp = [&](const gfref::Plane& P) {
        return (1 - ty) * ((1 - tx) * P.at(x0, y0, 0) + tx * P.at(x1, y0, 0)) +
               ty * ((1 - tx) * P.at(x0, y1, 0) + tx * P.at(x1, y1, 0));
      };
      out[y * w + x] = lerp(A) * guide[y * w + x] + lerp(B);
    }
  return out;
}

TEST(GuidedFilterNeon, ReducedScaleFormsMatchTheReference) {
  const int w = 62, h = 44, k = 9;
  const float scale = 2.0f;  // 31 -> 30 wide (rounded down to even), 22 high
  const int sw = 30, sh = 22;
  const std::vector<float> I = gfref::randomFloats(static_cast<size_t>(w) * h, 31);
  const std::vector<float> p = gfref::correlated(I, 32);
  for (bool oneInput : {true, false}) {
    SCOPED_TRACE(oneInput ? "one input" : "two inputs");
    std::vector<float> guide = I, src = p, dst = I;
    Filter f;
    ASSERT_EQ(0, f.initBuffers(sw, sh, w, h, k, 1));
    ASSERT_EQ(0, oneInput ? f.filter(dst.data(), dst.data(), dst.data(), k, 0.01f, scale, w, h,
                                     false, 0, 0, 0)
                          : f.filter(guide.data(), src.data(), dst.data(), k, 0.01f, scale, w, h,
                                     false, 0, 0, 0));
    const std::vector<double> want = reducedReference(I, p, oneInput, w, h, sw, sh, k, 0.01);
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(dst[i] - want[i]));
    EXPECT_LT(worst, 1e-4);
  }
}

TEST(GuidedFilterNeon, RefusesCallsTheBuffersDoNotFit) {
  const int w = 20, h = 12;
  std::vector<float> a(static_cast<size_t>(w) * h * 3 * 4, 0.5f), b = a, dst(a.size(), -3.0f);
  struct Case {
    const char* what;
    int initW, initH, initK, initC;
    int k, w, h;
    float scale;
    bool sameInput;
  };
  const Case cases[] = {
      {"no initBuffers", 0, 0, 0, 0, 3, w, h, 1.0f, true},
      {"width 0", w, h, 3, 1, 3, 0, h, 1.0f, true},
      {"negative height", w, h, 3, 1, 3, w, -1, 1.0f, true},
      {"larger than the planes", w, h, 3, 1, 3, w + 1, h, 1.0f, true},
      {"window larger than the padded plane", w, h, 3, 1, 5, w, h, 1.0f, true},
      {"three channels on one-channel planes", w, h, 3, 1, 3, w, h, 1.0f, false},
      {"scale below 1", w, h, 3, 1, 3, w, h, 0.5f, true},
      {"scale 0", w, h, 3, 1, 3, w, h, 0.0f, true},
      {"reduced size 0", w, h, 3, 1, 3, w, h, 30.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filter f;
    if (c.initW > 0) {
      ASSERT_EQ(0, f.initBuffers(c.initW, c.initH, c.initW, c.initH, c.initK, c.initC));
    }
    float* src = c.sameInput ? a.data() : b.data();
    EXPECT_EQ(-1,
              f.filter(a.data(), src, dst.data(), c.k, 0.01f, c.scale, c.w, c.h, false, 0, 0, 0));
    for (float v : dst) ASSERT_EQ(-3.0f, v);
    for (float v : a) ASSERT_EQ(0.5f, v);
  }
  // Blocks that would pass the bottom edge: 10 x 100 at scale 3 is 2 x 32 blocks of 5 x 5.
  Filter tallFilter;
  std::vector<float> tall(1000, 0.5f);
  ASSERT_EQ(0, tallFilter.initBuffers(2, 32, 10, 100, 3, 1));
  EXPECT_EQ(-1, tallFilter.filter(tall.data(), tall.data(), tall.data(), 3, 0.01f, 3.0f, 10, 100,
                                  false, 0, 0, 0));
  for (float v : tall) ASSERT_EQ(0.5f, v);

  Filter f;
  EXPECT_EQ(-1, f.initBuffers(w, h, 0, h, 3, 1));
  EXPECT_EQ(-1, f.initBuffers(w, h, w, h, 3, 0));
}

}  // namespace
