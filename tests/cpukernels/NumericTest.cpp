// The shared numeric helpers (half conversions, saturating float-to-int), the NEON layer
// they must agree with, and the build flags the kernels and these tests rely on.
#include <gtest/gtest.h>
#include <stdint.h>

#include <climits>
#include <cmath>
#include <limits>

#include "KernelTestUtil.h"
#include "cpukernels/CpuNumeric.h"
#include "cpukernels/NeonCompat.h"

namespace {

using cpukernels::floatToHalfBits;
using cpukernels::halfBitsToFloat;

bool isHalfNaN(uint16_t h) { return (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0; }

TEST(HalfConversion, WideningMatchesTheCompilerForEveryPattern) {
  for (uint32_t h = 0; h <= 0xffff; ++h) {
    const float ours = halfBitsToFloat(static_cast<uint16_t>(h));
    const float native = kt::nativeHalfToFloat(static_cast<uint16_t>(h));
    if (isHalfNaN(static_cast<uint16_t>(h))) {
      ASSERT_TRUE(std::isnan(ours)) << std::hex << h;
    } else {
      ASSERT_EQ(kt::bitsOf(native), kt::bitsOf(ours)) << std::hex << h;
    }
  }
}

TEST(HalfConversion, NarrowingMatchesTheCompiler) {
  // Every float that lies on or next to a half value or a rounding tie between two halves,
  // over the whole half range and past it, plus a sweep of pseudo-random bit patterns.
  auto check = [](float f) {
    const uint16_t native = kt::nativeFloatToHalf(f);
    const uint16_t ours = floatToHalfBits(f);
    if (std::isnan(f)) {
      ASSERT_TRUE(isHalfNaN(ours)) << f;
    } else {
      ASSERT_EQ(native, ours) << std::hexfloat << f;
    }
  };
  for (uint32_t h = 0; h < 0x7c00; ++h) {
    const float lo = halfBitsToFloat(static_cast<uint16_t>(h));
    const float hi = halfBitsToFloat(static_cast<uint16_t>(h + 1));
    const float mid = lo + (hi - lo) * 0.5f;  // exact: halves are spaced by powers of two
    for (float v : {lo, mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f)}) {
      check(v);
      check(-v);
    }
  }
  kt::Random random(5);
  for (int i = 0; i < 1000000; ++i) check(cpukernels::bitsToFloat(random.next()));
}

TEST(HalfConversion, RoundingEdges) {
  struct Case {
    float in;
    uint16_t out;
  };
  const Case cases[] = {
      {2049.0f, 0x6800},                         // tie between 2048 and 2050: even, 2048
      {2051.0f, 0x6802},                         // tie between 2050 and 2052: even, 2052
      {65504.0f, 0x7bff},                        // largest half
      {65519.0f, 0x7bff},   {65520.0f, 0x7c00},  // rounds to infinity
      {-1e9f, 0xfc00},      {0x1p-24f, 0x0001},  // smallest subnormal
      {0x1p-25f, 0x0000},                        // half of it: tie to even, zero
      {0x1.8p-24f, 0x0002}, {-0.0f, 0x8000},    {1.0f, 0x3c00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, floatToHalfBits(c.in)) << c.in;
  EXPECT_EQ(0x7e00 | 0x155,
            floatToHalfBits(cpukernels::bitsToFloat(0x7faaaaaa)));  // quiet NaN kept
  const half h(3.0f);
  EXPECT_EQ(0x4200, h.bits);
  EXPECT_EQ(3.0f, static_cast<float>(h));
  EXPECT_EQ(0x1234, half::fromBits(0x1234).bits);
}

TEST(HalfConversion, VectorConversionsGiveTheScalarBits) {
  // The vector conversions (F16C on x86) must agree with the scalar helpers, NaNs included,
  // or the vector and scalar paths of the half kernels would differ.
  using namespace cpukernels::neon;
  for (uint32_t h = 0; h <= 0xffff; h += 4) {
    half in[4];
    for (int i = 0; i < 4; ++i) in[i] = half::fromBits(static_cast<uint16_t>(h + i));
    float out[4];
    vst1q_f32(out, loadHalf4(in));
    half back[4];
    storeHalf4(back, vld1q_f32(out));
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(kt::bitsOf(halfBitsToFloat(in[i].bits)), kt::bitsOf(out[i])) << h + i;
      ASSERT_EQ(floatToHalfBits(out[i]), back[i].bits) << h + i;
      if (!isHalfNaN(in[i].bits)) {
        ASSERT_EQ(in[i].bits, back[i].bits) << h + i;
      }
    }
  }
  kt::Random random(9);
  for (int n = 0; n < 200000; ++n) {
    float f[4];
    for (float& v : f) v = cpukernels::bitsToFloat(random.next());
    half got[4];
    storeHalf4(got, vld1q_f32(f));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(floatToHalfBits(f[i]), got[i].bits) << f[i];
  }
}

TEST(SaturatingConversion, FollowsTheAArch64Rules) {
  struct Case {
    float in;
    int32_t truncated;
    int32_t rounded;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {2.5f, 2, 3},
      {-2.5f, -2, -3},  // halves away from zero
      {0.49999997f, 0, 0},
      {254.99998f, 254, 255},
      {std::nanf(""), 0, 0},
      {1e20f, INT32_MAX, INT32_MAX},
      {-inf, INT32_MIN, INT32_MIN},
      {2147483520.0f, 2147483520, 2147483520},  // largest float below 2^31
      {2147483648.0f, INT32_MAX, INT32_MAX},
      {-2147483648.0f, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.truncated, cpukernels::saturateToInt(c.in)) << c.in;
    EXPECT_EQ(c.rounded, cpukernels::saturateRoundToInt(c.in)) << c.in;
  }
  // The vector rounding agrees lane by lane.
  float v[4] = {2.5f, -2.5f, 1e20f, std::nanf("")};
  int32_t r[4];
  vst1q_s32(r, cpukernels::neon::roundToInt(vld1q_f32(v)));
  EXPECT_EQ(3, r[0]);
  EXPECT_EQ(-3, r[1]);
  EXPECT_EQ(INT32_MAX, r[2]);
  EXPECT_EQ(0, r[3]);
}

// Build-flag canary. b * b + c with b = 1 + 2^-12, c = -1: rounded product then sum gives
// 2^-11; one fused operation gives 2^-11 + 2^-24. Plain expressions must stay unfused
// (-ffp-contract=off, which the kernels and this file are built with) while std::fma and
// vfmaq_f32 must fuse (hardware FMA; -mfma for SIMDe on x86).
TEST(BuildFlags, PlainExpressionsAreUnfusedAndFmaIsFused) {
  volatile float vb = 1.0f + 0x1p-12f;
  volatile float vc = -1.0f;
  const float b = vb;
  const float c = vc;
  EXPECT_EQ(0x1p-11f, b * b + c);
  EXPECT_EQ(0x1p-11f + 0x1p-24f, std::fma(b, b, c));
  float lanes[4];
  vst1q_f32(lanes, vfmaq_f32(vdupq_n_f32(c), vdupq_n_f32(b), vdupq_n_f32(b)));
  EXPECT_EQ(0x1p-11f + 0x1p-24f, lanes[0]);
}

TEST(NeonCompat, DivisionIsIeee) {
  float a[4] = {1.0f, 2049.0f, 65535.0f, -7.0f};
  float b[4] = {3.0f, 1023.0f, 65535.0f, 0.1f};
  float q[4];
  vst1q_f32(q, cpukernels::neon::div(vld1q_f32(a), vld1q_f32(b)));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i] / b[i], q[i]);
}

}  // namespace
