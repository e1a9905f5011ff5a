// Tone curves against double-precision evaluations of their closed forms, written here.
#include "modules/odt/cpu/CurveProcess.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/log_capture.h"
#include "support/AccountedTest.h"

namespace {

// Adds nothing to qvtest::AccountedTest; every TEST_F below runs under that base.
class CurveProcessTest : public qvtest::AccountedTest {};

// ---------------------------------------------------------------------------------------------
// References.

// Linear sample of a table at position p, the index held to the table.
double refSample(const std::vector<double>& t, double p) {
  // The index is held to 0..n - 1 while frac stays p - i, so past the last entry both taps are t[n
  // - 1] and the last value holds; for t = {0, 10, 20} and p = 1.25, i = 1, frac = 0.25 and the
  // result is 10 x 0.75 + 20 x 0.25 = 12.5.
  const int n = static_cast<int>(t.size());
  const int i = std::min(std::max(static_cast<int>(std::floor(p)), 0), n - 1);
  const double frac = p - i;
  const int next = std::min(i + 1, n - 1);
  return t[i] * (1 - frac) + t[next] * frac;
}

// Widens an int table so refSample and refFill can work in double.
std::vector<double> toDouble(const std::vector<int>& v) { return {v.begin(), v.end()}; }

// Position in y-table indices at which the gamma composition samples code k: the sample index
// i + t at which the x table reaches k, stretched by count / (count - 1); n - 1 from the last x
// value up; 0 below the first x value.
double refGammaPosition(const std::vector<int>& x, int count, int k) {
  const int n = static_cast<int>(x.size());
  // From the last x value up the position is n - 1 exactly, without the count / (count - 1)
  // stretch.
  if (k >= x[n - 1]) return n - 1;
  double pos = 0;
  // Flat and decreasing segments are skipped, a later segment holding k overwrites an earlier one,
  // and a k below x[0] leaves pos at 0; for the identity 257 table, count 1024 and k = 6, i = 1, t
  // = 0.5 and pos = 1.5 x 1024 / 1023 ≈ 1.5015.
  for (int i = 0; i + 1 < n; ++i) {
    if (x[i] < x[i + 1] && x[i] <= k && k < x[i + 1]) {
      pos = (i + static_cast<double>(k - x[i]) / (x[i + 1] - x[i])) * count / (count - 1.0);
    }
  }
  return pos;
}

double refGammaFp32(const std::vector<int>& x, const std::vector<int>& y, int count, int k) {
  // Samples y at that position, scales by 1 / 1023 and clamps the result to 0..1.
  const double v = refSample(toDouble(y), refGammaPosition(x, count, k)) / 1023;
  return std::min(std::max(v, 0.0), 1.0);
}

// The interp1d fill: position j in (x[i], x[i + 1]] holds the segment's linear value; then the
// last position holds the table's last value and position 0 holds 0. NaN where nothing lands.
// Tables start at x = 0 and never decrease.
std::vector<double> refFill(const std::vector<int>& x, const std::vector<int>& y, int n) {
  // NaN marks positions no segment reaches, so a comparison that lands on one fails rather than
  // passing.
  std::vector<double> out(n, std::numeric_limits<double>::quiet_NaN());
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    // Segments are open on the left, so a flat step shows only from the next position: for x = {0,
    // 3, 3, 10} and y = {0, 300, 500, 900}, position 3 holds 300 and position 4 holds 500 + 400 /
    // 7.
    if (x[i] >= x[i + 1]) continue;
    for (int j = x[i] + 1; j <= x[i + 1] && j < n; ++j) {
      out[j] = y[i] + static_cast<double>(y[i + 1] - y[i]) * (j - x[i]) / (x[i + 1] - x[i]);
    }
  }
  // The two fixed ends are written last, overriding whatever a segment put there.
  out[n - 1] = y.back();
  out[0] = 0;
  return out;
}

// Positions step x i, the last one `last`.
std::vector<int> positions(int count, int step, int last) {
  // Caps step x i at last and then forces the final entry to last: positions(257, 4, 1023) gives
  // 0, 4, ..., 1020, 1023 and positions(258, 4, 1026) ends 1024, 1026.
  std::vector<int> p(count);
  for (int i = 0; i < count; ++i) p[i] = std::min(step * i, last);
  p[count - 1] = last;
  return p;
}

// A rounded result (an integer, or an integer divided by 1023 and scaled back) lies within half
// a unit of the unrounded reference.
::testing::AssertionResult roundedFrom(double unrounded, double actual) {
  // The 1e-3 slack absorbs float error, and the 1e-4 integer test lets a float output multiplied
  // back by 1023 count as a whole number.
  if (std::fabs(actual - unrounded) <= 0.5 + 1e-3 &&
      std::fabs(actual - std::round(actual)) < 1e-4) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " is not " << unrounded << " rounded";
}

// 257-entry 10-bit tables.
std::vector<int> identity257() { return positions(257, 4, 1023); }

// Each entry is rounded from 1023 x (i / (n - 1))^exponent, so every table starts at 0 and ends at
// 1023; exponent 2 lowers the middle entries, 0.45 and 0.5 raise them.
std::vector<int> powerTable(int n, double exponent) {
  std::vector<int> t(n);
  for (int i = 0; i < n; ++i) {
    t[i] =
        static_cast<int>(std::lround(1023 * std::pow(static_cast<double>(i) / (n - 1), exponent)));
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// GenGammaTabFp32 and GenGammaTabU16.

struct GammaCase {
  const char* name;
  std::vector<int> x;
  std::vector<int> y;
  // The number of output codes; the stretch count / (count - 1) in the reference depends on it.
  int count;
};

std::vector<GammaCase> gammaCases() {
  // The x table stops at 500, so codes 500..1023 all take the last y value, 930 / 1023.
  std::vector<int> below(11), belowY(11);
  for (int i = 0; i < 11; ++i) {
    below[i] = 50 * i;  // ends at 500
    belowY[i] = 30 + 90 * i;
  }
  // Codes near 1027 leave a scalar tail of three after the blocks of four.
  std::vector<int> tailX = positions(258, 4, 1026);
  return {
      {"identity", identity257(), identity257(), 1024},
      {"uneven x, non-linear y", powerTable(17, 2.0), powerTable(17, 0.45), 1024},
      {"x ends below 1023", below, belowY, 1024},
      {"flat segment", {0, 100, 100, 300, 1023}, {0, 200, 600, 800, 1023}, 1024},
      {"x starts above 0", {100, 400, 1023}, {40, 500, 1000}, 1024},
      {"y beyond 0..1023", {0, 300, 700, 1023}, {-200, 100, 900, 1400}, 1024},
      {"count with a tail", tailX, powerTable(258, 0.5), 1027},
      {"two entries", {0, 1023}, {0, 1023}, 1024},
  };
}

TEST_F(CurveProcessTest, GenGammaTabFp32MatchesTheClosedForm) {
  for (auto& c : gammaCases()) {
    SCOPED_TRACE(c.name);
    // Filled with -1 so a code the call leaves unwritten fails the comparison, the reference lying
    // in 0..1.
    std::vector<float> out(c.count, -1.0f);
    ASSERT_EQ(CurveProcess::GenGammaTabFp32(out.data(), c.x.data(), c.y.data(), c.count,
                                            static_cast<int>(c.x.size())),
              0);
    for (int k = 0; k < c.count; ++k) {
      ASSERT_NEAR(out[k], refGammaFp32(c.x, c.y, c.count, k), 2e-6) << "k=" << k;
    }
  }
  // The successful calls must leave nothing in the log capture.
  EXPECT_TRUE(platform::logSnapshot().empty());
}

TEST_F(CurveProcessTest, GenGammaTabFp32Shapes) {
  // Identity tables: the sample position is stretched by count / (count - 1), so the curve
  // lies on or slightly above k / 1023.
  std::vector<int> id = identity257();
  std::vector<float> out(1024);
  ASSERT_EQ(CurveProcess::GenGammaTabFp32(out.data(), id.data(), id.data(), 1024, 257), 0);
  // Values more than 1e-4 above k / 1023 are counted; the stretch puts the curve about k / 1023^2
  // above, which passes 1e-4 from about k = 105, and k = 512 sits about 4.9e-4 above.
  int above = 0;
  for (int k = 0; k < 1024; ++k) {
    ASSERT_GE(out[k], k / 1023.0f - 1e-6f) << k;
    above += out[k] > k / 1023.0f + 1e-4f;
  }
  EXPECT_GT(above, 500);
  // Code 1023 is at the last x value, so it takes y[256] / 1023 = 1 exactly.
  EXPECT_EQ(out[1023], 1.0f);

  // Every code from the last x value up gives y[n - 1] / 1023.
  std::vector<int> x = {0, 200, 500};
  std::vector<int> y = {0, 300, 700};
  ASSERT_EQ(CurveProcess::GenGammaTabFp32(out.data(), x.data(), y.data(), 1024, 3), 0);
  for (int k = 500; k < 1024; ++k) ASSERT_NEAR(out[k], 700 / 1023.0f, 1e-7f) << k;
}

TEST_F(CurveProcessTest, GenGammaTabFp32StaysInsideItsScratchForOutOfRangeX) {
  // Values below 0 and above count - 1 only limit the codes visited (AddressSanitizer checks
  // the scratch); the segments keep their own slopes.
  std::vector<int> x = {-50, 200, 5000};
  std::vector<int> y = {0, 500, 1023};
  std::vector<float> out(1024);
  ASSERT_EQ(CurveProcess::GenGammaTabFp32(out.data(), x.data(), y.data(), 1024, 3), 0);
  for (int k = 0; k < 1024; ++k) {
    ASSERT_NEAR(out[k], refGammaFp32(x, y, 1024, k), 2e-6) << k;
  }
}

TEST_F(CurveProcessTest, GenGammaTabRefusesTablesItCannotInterpolate) {
  // Any valid table serves here; the same array is passed as x and as y.
  std::vector<int> x = {0, 512, 1023};
  struct Refusal {
    const char* name;
    bool nullOut, nullX, nullY;
    int count, n;
  };
  // n below 2, count below 2 and each null pointer are refused.
  const Refusal refusals[] = {
      {"n = 1", false, false, false, 1024, 1},  {"n = 0", false, false, false, 1024, 0},
      {"n < 0", false, false, false, 1024, -3}, {"count = 1", false, false, false, 1, 3},
      {"count = 0", false, false, false, 0, 3}, {"null out", true, false, false, 1024, 3},
      {"null x", false, true, false, 1024, 3},  {"null y", false, false, true, 1024, 3},
  };
  // Both forms must return -1 and write nothing, which the -7 and 7777 sentinels show.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    std::vector<float> out(1024, -7.0f);
    std::vector<unsigned short> out16(1024, 7777);
    EXPECT_EQ(CurveProcess::GenGammaTabFp32(r.nullOut ? nullptr : out.data(),
                                            r.nullX ? nullptr : x.data(),
                                            r.nullY ? nullptr : x.data(), r.count, r.n),
              -1);
    EXPECT_EQ(CurveProcess::GenGammaTabU16(r.nullOut ? nullptr : out16.data(),
                                           r.nullX ? nullptr : x.data(),
                                           r.nullY ? nullptr : x.data(), r.count, r.n),
              -1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -7.0f; }));
    EXPECT_TRUE(std::all_of(out16.begin(), out16.end(), [](int v) { return v == 7777; }));
  }
}

TEST_F(CurveProcessTest, GenGammaTabU16SamplesTheResampledYTable) {
  for (auto& c : gammaCases()) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    std::vector<unsigned short> out(c.count, 7777);
    ASSERT_EQ(CurveProcess::GenGammaTabU16(out.data(), c.x.data(), c.y.data(), c.count, n), 0);
    // The y table resampled to count entries, sampled at the inverse position (in units of
    // the resampled table).
    std::vector<double> resampled(c.count);
    for (int m = 0; m < c.count; ++m) {
      resampled[m] = refSample(toDouble(c.y), m * (n - 1.0) / (c.count - 1));
    }
    for (int k = 0; k < c.count; ++k) {
      // The gamma position is converted from y-table units into units of the resampled table by
      // (count - 1) / (n - 1).
      const double q = refGammaPosition(c.x, c.count, k) * (c.count - 1.0) / (n - 1);
      // Clamping 0.4 past each end lets only the bound itself lie within half a unit: a reference
      // of -200 becomes -0.4 and accepts 0, one of 1400 becomes 1023.4 and accepts 1023.
      const double v = std::min(std::max(refSample(resampled, q), -0.4), 1023.4);
      ASSERT_TRUE(roundedFrom(v, out[k])) << "k=" << k;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// GenerateHdrTableV2.

TEST_F(CurveProcessTest, GenerateHdrTableV2TruncatesTowardZero) {
  struct Case {
    const char* name;
    int n;
    float gain;
  };
  // 13 and 257 leave tails of five and one after the blocks of eight.
  const Case cases[] = {{"gain 1", 257, 1.0f},
                        {"n 13", 13, 1.5f},
                        {"n 257", 257, 1.5f},
                        {"gain below 1", 257, 0.75f},
                        {"n 7", 7, -1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> src(c.n + 4);
    // Alternating signs and odd values 4i + 1 give half-integer products at gain 1.5: i = 1 gives
    // 5 x 1.5 = 7.5, truncated to 7, and i = 2 gives -9 x 1.5 = -13.5, truncated to -13.
    for (int i = 0; i < c.n + 4; ++i) src[i] = (i % 2 ? 1 : -1) * (4 * i + 1);
    // Four extra entries hold the 123456 sentinel to catch writes past n.
    std::vector<int> dst(c.n + 4, 123456);
    CurveProcess::GenerateHdrTableV2(src.data(), dst.data(), c.n, c.gain);
    for (int i = 0; i < c.n; ++i) {
      // The products are exact in float, so truncating the double product is the reference.
      ASSERT_EQ(dst[i], static_cast<int>(std::trunc(static_cast<double>(src[i]) * c.gain)))
          << "i=" << i;
    }
    for (int i = c.n; i < c.n + 4; ++i) ASSERT_EQ(dst[i], 123456) << "written past n";
  }
  // Hand values: -10.5 truncates to -10, 10.5 to 10, 7.5 to 7.
  std::vector<int> src = {-7, 7, 5, 0, -1};
  std::vector<int> dst(5);
  CurveProcess::GenerateHdrTableV2(src.data(), dst.data(), 5, 1.5f);
  EXPECT_EQ(dst, (std::vector<int>{-10, 10, 7, 0, -1}));
}

TEST_F(CurveProcessTest, GenerateHdrTableV2EdgeCases) {
  std::vector<int> table = identity257();
  std::vector<int> dst(257, 99);
  // An n of 0 or below must leave every entry at 99.
  CurveProcess::GenerateHdrTableV2(table.data(), dst.data(), 0, 2.0f);
  CurveProcess::GenerateHdrTableV2(table.data(), dst.data(), -5, 2.0f);
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](int v) { return v == 99; }));

  // In place, as one caller scales the host's table.
  std::vector<int> inPlace = table;
  CurveProcess::GenerateHdrTableV2(inPlace.data(), inPlace.data(), 257, 2.0f);
  for (int i = 0; i < 257; ++i) ASSERT_EQ(inPlace[i], 2 * table[i]);

  // An infinite gain (a zero last entry in 1023 / last) saturates instead of converting an
  // infinity; 0 x infinity gives 0.
  std::vector<int> src = {0, 5, -5, 1, 2, 3, 4, 5, 6};
  std::vector<int> out(9);
  CurveProcess::GenerateHdrTableV2(src.data(), out.data(), 9, 1023.0f / 0.0f);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], INT32_MAX);
  EXPECT_EQ(out[2], INT32_MIN);
  EXPECT_EQ(out[8], INT32_MAX);
}

// ---------------------------------------------------------------------------------------------
// The interp1d family.

struct FillCase {
  const char* name;
  std::vector<int> x;
  std::vector<int> y;
  int n;
};

// In the flat-step case position 3 keeps 300 and the jump to 500 shows from position 4; the last
// case drives values below 0 and above 1023 to test both clamps.
std::vector<FillCase> fillCases() {
  return {
      {"gamma", positions(257, 4, 1023), powerTable(257, 0.45), 1024},
      {"uneven with a flat segment", {0, 3, 3, 10, 40}, {0, 300, 500, 900, 1023}, 41},
      {"values outside 0..1023", {0, 10, 20, 30}, {0, -300, 600, 1500}, 31},
  };
}

TEST_F(CurveProcessTest, Interp1dFamilyFillsSegmentsThenScales) {
  for (auto& c : fillCases()) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>(c.x.size());
    // One double reference serves all four forms; each applies its own scaling and rounding to it.
    const std::vector<double> ref = refFill(c.x, c.y, c.n);
    std::vector<float> f(c.n), fp(c.n);
    std::vector<unsigned short> u16(c.n);
    std::vector<int> v2(c.n);
    CurveProcess::interp1d(c.x.data(), c.y.data(), f.data(), count, c.n);
    CurveProcess::interp1d_u16(c.x.data(), c.y.data(), u16.data(), count, c.n);
    CurveProcess::interp1d_v2(c.x.data(), c.y.data(), v2.data(), count, c.n);
    CurveProcess::interp1d_fp(c.x.data(), c.y.data(), fp.data(), count, c.n);
    // Position 0 is 0 in every form, whatever y[0] holds.
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(u16[0], 0);
    EXPECT_EQ(v2[0], 0);
    EXPECT_EQ(fp[0], 0.0f);
    for (int j = 1; j < c.n; ++j) {
      // interp1d_fp is compared unrounded against the reference clamped to 0..1023; the three
      // rounding forms use a reference clamped 0.4 past each end, so only the bound passes where
      // they clamp.
      const double clamped = std::min(std::max(ref[j], 0.0), 1023.0);
      ASSERT_TRUE(roundedFrom(std::min(std::max(ref[j], -0.4), 1023.4), f[j] * 1023.0))
          << "interp1d j=" << j;
      // The float form must never exceed 1, even where y reaches 1500.
      ASSERT_LE(f[j], 1.0f);
      ASSERT_TRUE(roundedFrom(std::min(std::max(ref[j], -0.4), 1023.4), u16[j])) << "u16 j=" << j;
      ASSERT_TRUE(roundedFrom(std::min(std::max(ref[j], -0.4), 1023.4), v2[j])) << "v2 j=" << j;
      ASSERT_NEAR(fp[j], clamped, 1e-3) << "fp j=" << j;
    }
  }
}

TEST_F(CurveProcessTest, Interp1dRoundsHalvesAwayFromZero) {
  // A segment over x 0..100: position 1 holds y0 + (y1 - y0) / 100.
  const struct {
    int y0, y1, expected;                           // value at position 1
  } cases[] = {{0, 49, 0}, {0, 50, 1}, {0, 51, 1},  // 0.49, 0.5, 0.51
               {2, 51, 2}, {2, 52, 3}, {2, 53, 3},  // 2.49, 2.5, 2.51
               {4, 54, 5}, {6, 56, 7}};             // 4.5, 6.5 (ties to even would differ)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y1);
    std::vector<int> x = {0, 100};
    std::vector<int> y = {c.y0, c.y1};
    std::vector<int> v2(101);
    std::vector<unsigned short> u16(101);
    std::vector<float> f(101);
    CurveProcess::interp1d_v2(x.data(), y.data(), v2.data(), 2, 101);
    CurveProcess::interp1d_u16(x.data(), y.data(), u16.data(), 2, 101);
    CurveProcess::interp1d(x.data(), y.data(), f.data(), 2, 101);
    // The float form rounds first and divides by 1023 after, so it must equal expected / 1023
    // exactly.
    EXPECT_EQ(v2[1], c.expected);
    EXPECT_EQ(u16[1], c.expected);
    EXPECT_EQ(f[1], c.expected / 1023.0f);
  }
}

TEST_F(CurveProcessTest, Interp1dFillStopsAtTheOutputEnd) {
  // The x table spans 0..1023 but only ten positions exist (AddressSanitizer checks the
  // bound); the last position takes the table's last value.
  std::vector<int> x = positions(257, 4, 1023);
  std::vector<int> y = x;
  std::vector<int> v2(10);
  std::vector<float> fp(10);
  // Segment 0 fills positions 1..4 and segment 1 fills 5..8; segment 2 stops at position 9, which
  // the last y value, 1023, then overwrites.
  CurveProcess::interp1d_v2(x.data(), y.data(), v2.data(), 257, 10);
  CurveProcess::interp1d_fp(x.data(), y.data(), fp.data(), 257, 10);
  EXPECT_EQ(v2, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1023}));
  EXPECT_EQ(fp[8], 8.0f);
  EXPECT_EQ(fp[9], 1023.0f);
}

TEST_F(CurveProcessTest, Interp1dFpValPicksTheSegmentHoldingV) {
  // The segment 10..30 maps onto 400..1400, so v = 20 gives 400 + 1000 x 10 / 20 = 900 and v = 25
  // gives 1150, past 1023; both ends of a segment count as inside it.
  std::vector<int> x = {0, 10, 10, 30, 50};
  std::vector<int> y = {0, 100, 400, 1400, 1500};
  const struct {
    float v;
    int n;
    float expected;
  } cases[] = {
      {0.0f, 60, 0.0f},      // v = 0
      {59.0f, 60, 1500.0f},  // v = n - 1: the last value, unclamped
      {60.0f, 60, 0.0f},     // v >= n
      {75.0f, 60, 0.0f},     //
      {5.0f, 60, 50.0f},     // first segment
      {10.0f, 60, 400.0f},   // the flat segment is skipped; the last segment holding 10 wins
      {20.0f, 60, 900.0f},   //
      {25.0f, 60, 1023.0f},  // 1150 clamped
      {55.0f, 60, 0.0f},     // beyond every segment
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(CurveProcess::interp1d_fp_val(x.data(), y.data(), 5, c.n, c.v), c.expected)
        << "v=" << c.v;
  }
}

// ---------------------------------------------------------------------------------------------
// Curves over the 16-bit and 10-bit domains.

TEST_F(CurveProcessTest, GenerateCurveSpansEachEntryOverItsShareOf65536) {
  struct Case {
    const char* name;
    std::vector<int> table;
  };
  const Case cases[] = {
      {"257 entries", identity257()},
      {"5 entries", {0, 100, 400, 800, 1000}},  // step 16384, maximum round(64061.6)
      {"4 entries", {0, 500, 900, 1023}},       // step 21845, position 65535 past the spans
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>(c.table.size());
    // The division truncates: 256 for 257 entries, 16384 for 5, 21845 for 4, where the three spans
    // cover only codes 0..65534.
    const int step = 65536 / (count - 1);
    // Entries are scaled by 64 but normalised by 65535 / 1023 x last, so even the top stays below
    // 1: for the identity table code 65535 gives 64 x 1022.99 / 65535 ≈ 0.999.
    const double maximum = std::round(c.table.back() / 1023.0 * 65535);
    std::vector<float> out(65536, -1.0f);
    std::vector<int> table = c.table;
    CurveProcess::GenerateCurve(table.data(), out.data(), count);
    for (int k = 0; k < 65536; ++k) {
      // k / step picks the entry; an i past the last span, as for k = 65535 with 4 entries, takes
      // 64 x the last entry.
      const int i = k / step;
      double v = 64.0 * table.back();
      if (i + 1 < count)
        v = 64.0 * (table[i] + (table[i + 1] - table[i]) * double(k % step) / step);
      ASSERT_NEAR(out[k], v / maximum, 2e-6) << "k=" << k;
    }
  }
}

TEST_F(CurveProcessTest, GenerateCurveFallsBackToARampAndRefusesAZeroTop) {
  // The value at position 32768 is 5 x 64 / 65535 < 0.01: the curve becomes k / maximum.
  std::vector<int> dark(257, 5);
  // Only the two ends differ from 5, so position 32768 reads 5.
  dark[0] = 0;
  dark[256] = 1023;
  std::vector<float> out(65536);
  CurveProcess::GenerateCurve(dark.data(), out.data(), 257);
  for (int k = 0; k < 65536; k += 97) ASSERT_FLOAT_EQ(out[k], k / 65535.0f) << k;

  // A zero last entry and a count of 1 are both refused, leaving the -1 fill untouched.
  std::vector<int> zeroTop(257, 0);
  std::vector<float> untouched(65536, -1.0f);
  CurveProcess::GenerateCurve(zeroTop.data(), untouched.data(), 257);
  CurveProcess::GenerateCurve(identity257().data(), untouched.data(), 1);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](float v) { return v == -1.0f; }));
}

// interp1d scaling of the reference fill: round, divide by 1023, clamp.
void expectScaledFill(const std::vector<double>& ref, const float* out, int n) {
  // Position 0 must be exactly 0; every other position, multiplied back by 1023, must be the fill
  // rounded and clamped 0.4 past each end.
  EXPECT_EQ(out[0], 0.0f);
  for (int j = 1; j < n; ++j) {
    ASSERT_TRUE(roundedFrom(std::min(std::max(ref[j], -0.4), 1023.4), out[j] * 1023.0))
        << "j=" << j;
  }
}

TEST_F(CurveProcessTest, GeneratedCurvesFollowTheirPositionTables) {
  const std::vector<int> gamma = powerTable(257, 0.45);
  {
    SCOPED_TRACE("GenerateCurveInter: x positions 256 i, the last 65535");
    std::vector<float> out(65536, -1.0f);
    std::vector<int> table = gamma;
    CurveProcess::GenerateCurveInter(table.data(), out.data(), 257);
    // Entry i sits at x = 256 i with the last at 65535, so the fill spans all 65536 codes.
    expectScaledFill(refFill(positions(257, 256, 65535), gamma, 65536), out.data(), 65536);
    // The gamma table ends at 1023, so the top code is exactly 1.
    EXPECT_EQ(out[65535], 1.0f);
  }
  {
    SCOPED_TRACE("GenerateDeCurveInter: the table as x, positions 4 i as values");
    std::vector<float> out(1024, -1.0f);
    std::vector<int> table = gamma;
    CurveProcess::GenerateDeCurveInter(table.data(), out.data(), 257);
    // Swapping the roles of the tables inverts the curve: the gamma values become x and the 10-bit
    // positions become the values.
    expectScaledFill(refFill(gamma, positions(257, 4, 1023), 1024), out.data(), 1024);
  }
  const struct {
    const char* name;
    // Both 16-bit forms share this signature, so one loop checks each against its own fill.
    void (*fn)(int*, unsigned short*, int);
    std::vector<double> ref;
  } u16Cases[] = {
      {"GenerateDeCurveU16", CurveProcess::GenerateDeCurveU16,
       refFill(gamma, positions(257, 4, 1023), 1024)},
      {"GenerateCurveU16", CurveProcess::GenerateCurveU16,
       refFill(positions(257, 4, 1023), gamma, 1024)},
  };
  for (const auto& c : u16Cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned short> out(1024, 7777);
    std::vector<int> table = gamma;
    c.fn(table.data(), out.data(), 257);
    EXPECT_EQ(out[0], 0);
    for (int j = 1; j < 1024; ++j) {
      // Only the upper end is clamped, since both references stay at or above 0.
      ASSERT_TRUE(roundedFrom(std::min(c.ref[j], 1023.4), out[j])) << "j=" << j;
    }
  }
  // The 16-bit forms clamp to 1023.
  std::vector<int> high = {0, 500, 2000};
  std::vector<unsigned short> out(1024);
  CurveProcess::GenerateCurveU16(high.data(), out.data(), 3);
  EXPECT_EQ(out[1023], 1023);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1023);
}

TEST_F(CurveProcessTest, GenerateDeCurveInvertsWithClampedIndices) {
  // Indices (int)(in x 65535): -1 -> 0 (clamped), 1, 1 (already set), 3, 2.0 -> 5 (clamped,
  // already set), 4.
  float in[6] = {-1.0f, 1.25f / 65535, 1.5f / 65535, 3.25f / 65535, 2.0f, 4.5f / 65535};
  float out[6] = {9, 9, 9, 9, 9, 9};
  CurveProcess::GenerateDeCurve(in, out, 6);
  // Before the running maximum: {0, 1, 0, 3, 5, 5} / 65535.
  const float expected[6] = {0, 1, 1, 3, 5, 5};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(out[k], expected[k] / 65535) << k;
}

// ---------------------------------------------------------------------------------------------
// Light-up tables.

TEST_F(CurveProcessTest, GenerateHdrTableRaisesTheTopTowardsTheGain) {
  std::vector<int> src = powerTable(257, 0.6);
  // Rescales a 0.6 power table so its last entry is 900, making the expected gain 1023 / 900.
  for (int& v : src) v = static_cast<int>(std::lround(v * 900.0 / 1023));
  std::vector<int> dst(257, -1);
  const float r = CurveProcess::GenerateHdrTable(src.data(), dst.data(), 257);
  EXPECT_FLOAT_EQ(r, 1023.0f / 900);
  for (int i = 0; i < 257; ++i) {
    // Entries up to 199 are copied; from 200, c runs from 0 to 1 over 56 steps and the c^2 weight
    // moves the entry towards src x r, so entry 256 becomes 900 x 1023 / 900 = 1023.
    if (i <= 199) {
      ASSERT_EQ(dst[i], src[i]) << i;
      continue;
    }
    const double c = (i - 200) / 56.0;
    const double v = src[i] * (1 - c * c) + c * c * (1023.0 / 900) * src[i];
    ASSERT_TRUE(roundedFrom(v, dst[i])) << i;
  }
  EXPECT_EQ(dst[256], 1023);
}

TEST_F(CurveProcessTest, GenerateHdrTableRoundsHalvesAwayFromZero) {
  // Last entry 341: r = 3. At i = 228, c = 0.5 and the entry becomes 1.5 x src exactly.
  const struct {
    int src, expected;
  } cases[] = {{3, 5}, {7, 11}, {-3, -5}, {4, 6}};
  for (const auto& c : cases) {
    // Every other entry is 1, so only the top entry sets r and only entry 228 is checked.
    std::vector<int> src(257, 1);
    src[256] = 341;
    src[228] = c.src;
    std::vector<int> dst(257);
    CurveProcess::GenerateHdrTable(src.data(), dst.data(), 257);
    EXPECT_EQ(dst[228], c.expected) << c.src;
  }
}

// Double-precision interp1d scaling of the 16-bit curve of a table (GenerateCurveInter).
std::vector<double> refCurve16(const std::vector<int>& table) {
  // Entry i sits at x = 256 i; each code from 1 up is rounded, divided by 1023 and clamped to
  // 0..1, while code 0 keeps the 0 refFill gives it.
  std::vector<double> c =
      refFill(positions(static_cast<int>(table.size()), 256, 65535), table, 65536);
  for (int k = 1; k < 65536; ++k) c[k] = std::min(std::max(std::round(c[k]) / 1023, 0.0), 1.0);
  return c;
}

TEST_F(CurveProcessTest, GenerateHdrNewTableBlendsTheRaisedCurveAboveTheKnee) {
  std::vector<int> src = powerTable(257, 0.5);
  for (int& v : src) v = static_cast<int>(std::lround(v * 800.0 / 1023));
  // a > 299 or b = 0: the GenerateHdrTable result.
  std::vector<int> plain(257);
  CurveProcess::GenerateHdrTable(src.data(), plain.data(), 257);
  for (const auto& ab : {std::make_pair(300, 0.5f), std::make_pair(100, 0.0f)}) {
    std::vector<int> dst(257, -1);
    CurveProcess::GenerateHdrNewTable(src.data(), dst.data(), 257, ab.first, ab.second, 0.8f, 1.0f);
    EXPECT_EQ(dst, plain) << ab.first << " " << ab.second;
  }

  const float b = 0.5f, c = 0.8f, d = 1.2f;
  std::vector<int> dst(257, -1);
  CurveProcess::GenerateHdrNewTable(src.data(), dst.data(), 257, 100, b, c, d);

  // e is the last entry, 800; f is the curve at code (int)(0.5 x 65535) = 32767; g = e^2 / 1023 /
  // (f d), held between e and 1023; the raised table scales every entry by g / e and rounds.
  const double e = src.back();
  std::vector<double> curve = refCurve16(src);
  const double f = curve[static_cast<int>(b * 65535.0)];
  const double g = std::min(std::max(e * (e / 1023) / (f * d), e), 1023.0);
  std::vector<int> raised(257);
  for (int i = 0; i < 257; ++i) raised[i] = static_cast<int>(std::lround(src[i] * g / e));
  const std::vector<double> raisedCurve = refCurve16(raised);
  int k0 = 0;
  // k0 is the highest code whose curve value is at most c f; above it the raised curve is blended
  // in with weight ((k - k0) / (65536 - k0))^2, which starts near 0 just past the knee.
  for (int k = 65535; k >= 0; --k) {
    if (curve[k] <= c * f) {
      k0 = k;
      break;
    }
  }
  for (int k = k0 + 1; k < 65536; ++k) {
    const double w = static_cast<double>(k - k0) / (65536 - k0);
    curve[k] = curve[k] * (1 - w * w) + raisedCurve[k] * w * w;
  }
  for (int i = 0; i < 257; ++i) {
    // Entry i is read back from code 256 i, the last from 65535, scaled by 1023 and allowed one
    // unit.
    const double ref = curve[i < 256 ? 256 * i : 65535] * 1023;
    ASSERT_NEAR(dst[i], ref, 1.0) << i;
    if (256 * i <= k0) {
      ASSERT_EQ(dst[i], src[i]) << "below the knee the table is kept";
    }
  }
  EXPECT_GT(dst[256], src[256]);
}

// ---------------------------------------------------------------------------------------------
// GenerateTransLUT.

TEST_F(CurveProcessTest, GenerateTransLUTWithAnIdentityXSamplesY) {
  std::vector<int> x = positions(257, 4, 1023);
  std::vector<int> y = powerTable(257, 0.45);
  std::vector<int> out(1024, -1);
  CurveProcess::GenerateTransLUT(x.data(), y.data(), out.data(), 257, 1024);
  // With x on the 10-bit positions the inverse is the identity, so the output is the plain fill of
  // y.
  const std::vector<double> ref = refFill(x, y, 1024);
  EXPECT_EQ(out[0], 0);
  for (int j = 1; j < 1024; ++j) ASSERT_TRUE(roundedFrom(ref[j], out[j])) << j;
}

TEST_F(CurveProcessTest, GenerateTransLUTComposesYWithTheInverseOfX) {
  struct Case {
    const char* name;
    std::vector<int> x;
  };
  const Case cases[] = {{"x squared", powerTable(257, 2.0)},
                        {"x ends at 512", positions(257, 2, 512)}};
  // The inverse maps back to these positions; an entry index is the position / 4, except in the
  // last span, 1020..1023, which is three codes wide.
  const std::vector<int> p = positions(257, 4, 1023);
  const std::vector<int> y = powerTable(257, 0.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> x = c.x;
    std::vector<int> yy = y;
    std::vector<int> out(1024, -1);
    CurveProcess::GenerateTransLUT(x.data(), yy.data(), out.data(), 257, 1024);
    // inv[j]: the position at which x reaches j, held past the last x value.
    std::vector<double> inv(1024, 0.0);
    for (int j = 1; j < 1024; ++j) {
      inv[j] = inv[j - 1];
      // Past the last x value inv keeps its last value, so the output is held flat there, as the
      // final check confirms.
      if (j > x.back()) continue;
      for (int i = 0; i < 256; ++i) {
        // Both segment ends are inclusive and the first matching segment wins.
        if (x[i] < x[i + 1] && x[i] <= j && j <= x[i + 1]) {
          inv[j] = p[i] + double(j - x[i]) / (x[i + 1] - x[i]) * (p[i + 1] - p[i]);
          break;
        }
      }
    }
    EXPECT_EQ(out[0], 0);
    for (int j = 1; j < 1024; ++j) {
      // For example, a position of 1021.5 is past index 255 and becomes 255 + 1.5 / 3 = 255.5.
      const double v =
          refSample(toDouble(y), inv[j] / 4.0 > 255 ? 255 + (inv[j] - 1020) / 3 : inv[j] / 4.0);
      ASSERT_TRUE(roundedFrom(v, out[j])) << j;
    }
    if (x.back() < 1023) {
      for (int j = x.back(); j < 1024; ++j) ASSERT_EQ(out[j], out[x.back()]) << j;
    }
  }
}

}  // namespace
