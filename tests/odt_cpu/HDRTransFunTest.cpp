// HLG / sRGB / linear conversions against the double-precision formulas of
// support/TransferReference.h.
#include "modules/odt/cpu/HDRTransFun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/TransferReference.h"

namespace {

using transferref::hlgInverseOetf;
using transferref::hlgOetf;
using transferref::kSrgbKnee;
using transferref::srgbToLinear;

// BT.2020 luma weights; they sum to 1, so the weighted luminance of white (1, 1, 1) is exactly 1.
double refLuminance(double r, double g, double b) { return 0.2627 * r + 0.678 * g + 0.0593 * b; }

// Relative tolerance of a float result computed in double (or single for the OOTF powers).
void expectClose(double expected, float actual, double rel, const std::string& what) {
  // The 1e-12 floor keeps the tolerance above zero when expected is 0 (negative inputs, black).
  // For example, expected 0.5 with rel 1e-6 allows 5e-7.
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected) + 1e-12) << what;
}

// One probe: the float function under test, its double reference, and the input that both receive.
struct ScalarCase {
  const char* name;
  std::function<float(float)> fn;
  std::function<double(double)> ref;
  float x;
};

// Each curve is probed with a negative input, points inside each piece, 1.0, and the two adjacent
// floats either side of its branch point, so a wrong knee or a mismatched piece shows at its edge.
TEST(HDRTransFunTest, ScalarCurvesOnBothSidesOfTheirBranchPoints) {
  // Cast to float first so that std::nextafter steps between float neighbours rather than double
  // ones.
  const float srgbKnee = static_cast<float>(kSrgbKnee);
  const std::vector<ScalarCase> cases = {
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, -0.25f},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, 0.0f},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, 0.02f},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, std::nextafter(srgbKnee, 0.0f)},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, std::nextafter(srgbKnee, 1.0f)},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, 0.5f},
      {"SrgbTolinear", HDRTransFun::SrgbTolinear, srgbToLinear, 1.0f},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, -0.5f},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, 0.25f},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, 0.5f},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, std::nextafter(0.5f, 1.0f)},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, 0.75f},
      {"OetfHlgInv", HDRTransFun::OetfHlgInv, hlgInverseOetf, 1.0f},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, -1.0f},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, 0.01f},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, std::nextafter(1.0f / 12, 0.0f)},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, std::nextafter(1.0f / 12, 1.0f)},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, 0.5f},
      {"OetfHlg", HDRTransFun::OetfHlg, hlgOetf, 1.0f},
  };
  for (const auto& c : cases) {
    // std::to_string prints six decimals, so the two knee neighbours print the same label in a
    // failure message.
    expectClose(c.ref(c.x), c.fn(c.x), 1e-6, std::string(c.name) + "(" + std::to_string(c.x) + ")");
  }
}

TEST(HDRTransFunTest, HandValues) {
  // Negative input must give exactly 0.0, not a tiny or NaN value from a power of a negative.
  EXPECT_EQ(HDRTransFun::SrgbTolinear(-0.1f), 0.0f);
  EXPECT_EQ(HDRTransFun::OetfHlgInv(-0.1f), 0.0f);
  EXPECT_EQ(HDRTransFun::OetfHlg(-0.1f), 0.0f);
  EXPECT_NEAR(HDRTransFun::SrgbTolinear(1.0f), 1.0f, 1e-6);
  // 0.02 lies on the linear piece, so the result is x / 12.92 with no power involved.
  EXPECT_NEAR(HDRTransFun::SrgbTolinear(0.02f), 0.02f / 12.92f, 1e-9);
  // The two HLG pieces meet at code 0.5 / scene light 1/12, and code 1 is scene light 1.
  EXPECT_NEAR(HDRTransFun::OetfHlgInv(0.5f), 1.0 / 12, 1e-7);
  // 1/12 is not exact in float, hence a tolerance rather than equality.
  EXPECT_NEAR(HDRTransFun::OetfHlg(1.0f / 12), 0.5, 1e-6);
  EXPECT_NEAR(HDRTransFun::OetfHlgInv(1.0f), 1.0, 1e-6);
  EXPECT_NEAR(HDRTransFun::OetfHlg(1.0f), 1.0, 1e-6);
}

TEST(HDRTransFunTest, OotfScalesEachChannelByAPowerOfLuminance) {
  const float rgb[][3] = {
      {0.2f, 0.5f, 0.9f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.3f, 0.0f}, {0.7f, 0.05f, 0.01f}};
  for (const auto& v : rgb) {
    const double y = refLuminance(v[0], v[1], v[2]);
    float R, G, B;
    ASSERT_EQ(HDRTransFun::OotfHlg(v[0], v[1], v[2], &R, &G, &B), 0);
    expectClose(v[0] * std::pow(y, 0.2), R, 2e-6, "OotfHlg R");
    expectClose(v[1] * std::pow(y, 0.2), G, 2e-6, "OotfHlg G");
    expectClose(v[2] * std::pow(y, 0.2), B, 2e-6, "OotfHlg B");
    ASSERT_EQ(HDRTransFun::OotfHlgInv(v[0], v[1], v[2], &R, &G, &B), 0);
    expectClose(v[0] * std::pow(y, -1.0 / 6), R, 2e-6, "OotfHlgInv R");
    expectClose(v[1] * std::pow(y, -1.0 / 6), G, 2e-6, "OotfHlgInv G");
    expectClose(v[2] * std::pow(y, -1.0 / 6), B, 2e-6, "OotfHlgInv B");
    ASSERT_EQ(HDRTransFun::HlgTolinear(v[0], v[1], v[2], &R, &G, &B), 0);
    // HlgTolinear is the inverse OETF per channel followed by the OOTF, whose luminance comes from
    // the linearised values, not from the code values.
    const double e[3] = {hlgInverseOetf(v[0]), hlgInverseOetf(v[1]), hlgInverseOetf(v[2])};
    const double ye = std::pow(refLuminance(e[0], e[1], e[2]), 0.2);
    expectClose(e[0] * ye, R, 2e-6, "HlgTolinear R");
    expectClose(e[1] * ye, G, 2e-6, "HlgTolinear G");
    expectClose(e[2] * ye, B, 2e-6, "HlgTolinear B");
  }
}

// Y = 0 makes Y^(-1/6) diverge. Outputs are seeded with -1 so that a function returning 0 without
// writing them still fails.
TEST(HDRTransFunTest, BlackStaysBlackWithoutDividingByZero) {
  using Fn = int (*)(float, float, float, float*, float*, float*);
  const Fn fns[] = {HDRTransFun::OotfHlg, HDRTransFun::OotfHlgInv, HDRTransFun::HlgTolinear,
                    HDRTransFun::LinearTohlg};
  for (Fn fn : fns) {
    float R = -1, G = -1, B = -1;
    EXPECT_EQ(fn(0.0f, 0.0f, 0.0f, &R, &G, &B), 0);
    EXPECT_EQ(R, 0.0f);
    EXPECT_EQ(G, 0.0f);
    EXPECT_EQ(B, 0.0f);
  }
}

TEST(HDRTransFunTest, RoundTrips) {
  // 101 codes from 0 to 1, including the HLG knee at 0.5.
  for (int i = 0; i <= 100; ++i) {
    const float x = i / 100.0f;
    EXPECT_NEAR(HDRTransFun::OetfHlg(HDRTransFun::OetfHlgInv(x)), x, 2e-6) << x;
  }
  // The OOTF exponents 0.2 and -1/6 undo each other on luminance, so a wrong exponent or
  // weight shows here.
  const float rgb[][3] = {{0.1f, 0.2f, 0.3f},
                          {0.75f, 0.5f, 0.25f},
                          {1.0f, 1.0f, 1.0f},
                          {0.9f, 0.0f, 0.4f},
                          {0.0f, 0.6f, 0.0f}};
  for (const auto& v : rgb) {
    float lr, lg, lb, R, G, B;
    // Forward luminance becomes Y^1.2, and Y^1.2 raised to -1/6 gives back Y^-0.2, which cancels
    // the forward Y^0.2.
    HDRTransFun::HlgTolinear(v[0], v[1], v[2], &lr, &lg, &lb);
    HDRTransFun::LinearTohlg(lr, lg, lb, &R, &G, &B);
    // Looser than the 2e-6 scalar round trip, because two OOTF powers and two OETF passes
    // accumulate float error.
    EXPECT_NEAR(R, v[0], 1e-5);
    EXPECT_NEAR(G, v[1], 1e-5);
    EXPECT_NEAR(B, v[2], 1e-5);
  }
}

}  // namespace
