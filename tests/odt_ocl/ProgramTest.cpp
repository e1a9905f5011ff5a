// The program "transform" as a whole: the embedded sources and their length table, the
// build on this device, the kernels it holds, and the shared functions of source 0 and
// source 2 evaluated through a test-only fifth source.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "OdtClFixture.h"
#include "OdtKernelNames.h"
#include "OdtReference.h"
#include "modules/odt/ocl/TransformKernelSources.h"

using namespace odtcl;
using odtref::Rgb;

namespace {

std::vector<const char*> sources() {
  return {RESOURCE_KERNEL_SOURCE_CONTENTS,
          RESOURCE_KERNEL_SOURCE_CONTENTS + kTransformKernelSourceCount};
}

std::vector<size_t> compileLengths() {
  std::vector<size_t> len;
  for (unsigned i = 0; i < kTransformKernelSourceCount; ++i) {
    len.push_back(transformKernelSourceCompileLength(i));
  }
  return len;
}

bool missingKernel(cl_program program, const std::string& name) {
  cl_int err = CL_SUCCESS;
  cl_kernel k = clCreateKernel(program, name.c_str(), &err);
  if (k) {
    clReleaseKernel(k);
  }
  return err != CL_SUCCESS;
}

// Relative comparison with a small absolute floor; two non-numbers compare equal.
void expectClose(float actual, float expected, float rel, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what;
    return;
  }
  EXPECT_NEAR(actual, expected, rel * std::max(1e-2f, std::fabs(expected))) << what;
}

}  // namespace

TEST(TransformProgramSources, LengthTableCountsTheTerminatingNul) {
  for (unsigned i = 0; i < kTransformKernelSourceCount; ++i) {
    ASSERT_NE(RESOURCE_KERNEL_SOURCE_CONTENTS[i], nullptr);
    size_t len = std::strlen(RESOURCE_KERNEL_SOURCE_CONTENTS[i]);
    EXPECT_GT(len, 1000u) << "source " << i;
    EXPECT_EQ(RESOURCE_KERNEL_SOURCE_LENGTHS[i], len + 1) << "source " << i;
    EXPECT_EQ(transformKernelSourceCompileLength(i), len) << "source " << i;
  }
  // Source 0 starts the program with the half-float set-up; source 3 ends it.
  EXPECT_NE(std::strstr(RESOURCE_KERNEL_SOURCE_CONTENTS[0], "cl_khr_fp16"), nullptr);
  EXPECT_NE(std::strstr(RESOURCE_KERNEL_SOURCE_CONTENTS[3], "HDRtransform_P0102RGB_fp32_buf"),
            nullptr);
}

TEST(TransformProgramSources, ExportedByEveryDeliverable) {
  const char* buildDir = std::getenv("QV_BUILD_DIR");
  ASSERT_NE(buildDir, nullptr);
  for (const char* lib : {"libQuorvelHDRTransformCamera.so", "libQuorvelHDRTransformQuick.so",
                          "libQuorvelPortraitHDRTransform.so"}) {
    std::string path = std::string(buildDir) + "/lib/" + lib;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto contents = static_cast<const char* const*>(dlsym(h, "RESOURCE_KERNEL_SOURCE_CONTENTS"));
    auto lengths = static_cast<const uint64_t*>(dlsym(h, "RESOURCE_KERNEL_SOURCE_LENGTHS"));
    ASSERT_NE(contents, nullptr) << lib;
    ASSERT_NE(lengths, nullptr) << lib;
    for (unsigned i = 0; i < kTransformKernelSourceCount; ++i) {
      EXPECT_STREQ(contents[i], RESOURCE_KERNEL_SOURCE_CONTENTS[i]) << lib << " source " << i;
      EXPECT_EQ(lengths[i], RESOURCE_KERNEL_SOURCE_LENGTHS[i]) << lib << " source " << i;
    }
    dlclose(h);
  }
}

TEST(TransformProgram, BuildsWithEveryLaunchedKernel) {
  cl_program program = Env::get().program();
  for (const auto& name : launchedKernels()) {
    EXPECT_FALSE(missingKernel(program, name)) << name;
  }
  EXPECT_EQ(launchedKernels().size(), 40u);
}

TEST(TransformProgram, HoldsTheUnlaunchedFamilies) {
  std::vector<std::string> names = kernelNames(Env::get().program());
  std::set<std::string> have(names.begin(), names.end());
  std::vector<std::string> expected = unlaunchedFamilyKernels();
  expected.insert(expected.end(), unlaunchedNetworkKernels().begin(),
                  unlaunchedNetworkKernels().end());
  expected.insert(expected.end(), launchedKernels().begin(), launchedKernels().end());
  for (const auto& name : expected) {
    EXPECT_EQ(have.count(name), 1u) << name;
  }
  // Nothing beyond these.
  EXPECT_EQ(have.size(), expected.size());
}

TEST(TransformProgram, SourceZeroAloneBuildsWithoutKernels) {
  BuiltProgram b = Env::get().build({RESOURCE_KERNEL_SOURCE_CONTENTS[0]},
                                    {transformKernelSourceCompileLength(0)}, kBuildOptions);
  EXPECT_EQ(b.buildResult, CL_SUCCESS) << b.log;
  size_t n = 99;
  EXPECT_EQ(clGetProgramInfo(b.program, CL_PROGRAM_NUM_KERNELS, sizeof n, &n, nullptr), CL_SUCCESS);
  EXPECT_EQ(n, 0u);
  clReleaseProgram(b.program);
}

TEST(TransformProgram, NulCountingLengthsShowAsMissingKernels) {
  // Lengths that count the NUL put it inside the program text; this compiler stops there
  // and reports success with only the first source, which the kernel check reveals.
  std::vector<size_t> withNul(RESOURCE_KERNEL_SOURCE_LENGTHS,
                              RESOURCE_KERNEL_SOURCE_LENGTHS + kTransformKernelSourceCount);
  BuiltProgram b = Env::get().build(sources(), withNul, kBuildOptions);
  if (b.buildResult == CL_SUCCESS) {
    EXPECT_TRUE(missingKernel(b.program, "odt_cvtm_gamma_p010"));
    EXPECT_TRUE(missingKernel(b.program, "HDRtransform_P0102RGB_fp32_buf"));
  }
  clReleaseProgram(b.program);
  // The compile lengths give the whole program.
  BuiltProgram ok = Env::get().build(sources(), compileLengths(), kBuildOptions);
  ASSERT_EQ(ok.buildResult, CL_SUCCESS) << ok.log;
  EXPECT_FALSE(missingKernel(ok.program, "HDRtransform_P0102RGB_fp32_buf"));
  clReleaseProgram(ok.program);
}

// ---------------------------------------------------------------------------------------
// Shared functions, evaluated by the probe source.

TEST(TransformFunctions, IntegerMirrorIndices) {
  Env& env = Env::get();
  struct Row {
    int idx, minV, maxV, expected;
  };
  // Mirror with edge repeat; -idx - 1 whatever the minimum.
  const std::vector<Row> rows = {{-3, 0, 10, 2}, {-1, 0, 10, 0}, {0, 0, 10, 0},
                                 {5, 0, 10, 5},  {9, 0, 10, 9},  {10, 0, 10, 9},
                                 {11, 0, 10, 8}, {1, 2, 10, -2}, {12, 2, 10, 7}};
  for (const Row& r : rows) {
    EXPECT_EQ(odtref::clampIndex(r.idx, r.minV, r.maxV), r.expected);
    Mem in = env.buffer(sizeof(int), &r.idx);
    Mem out = env.buffer(sizeof(int));
    ASSERT_EQ(
        env.run(env.kernel("probe_clampIndex", true), {1, 0}, nullptr, in, r.minV, r.maxV, out),
        CL_SUCCESS);
    EXPECT_EQ(env.read<int>(out, 1)[0], r.expected) << "clampIndex(" << r.idx << ")";
  }

  // boxfilterIdx over a 7 x 5 plane.
  std::vector<int> pos = {-1, -1, 0, 0, 6, 4, 7, 5, 3, -2, 8, 2};
  Mem in = env.buffer(pos);
  Mem out = env.buffer(6 * sizeof(int));
  ASSERT_EQ(env.run(env.kernel("probe_boxfilterIdx", true), {6, 0}, nullptr, in, 7, 5, out),
            CL_SUCCESS);
  std::vector<int> got = env.read<int>(out, 6);
  const std::vector<int> expected = {0, 0, 34, 34, 10, 19};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i], expected[i])
        << "boxfilterIdx(" << pos[2 * i] << ", " << pos[2 * i + 1] << ")";
    EXPECT_EQ(odtref::boxfilterIdx(pos[2 * i], pos[2 * i + 1], 7, 5), expected[i]);
  }
}

TEST(TransformFunctions, FloatMirrorIndicesAndResizeScale) {
  Env& env = Env::get();
  const std::vector<float> idx = {-2.5f, -1.0f, -0.25f, 0.0f,  3.5f,
                                  9.75f, 10.0f, 10.5f,  12.0f, 25.0f};
  Mem in = env.buffer(idx);
  Mem out = env.buffer(2 * idx.size() * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_clampIndexF", true), {idx.size(), 0}, nullptr, in, 0.0f,
                    10.0f, out),
            CL_SUCCESS);
  std::vector<float> got = env.read<float>(out, 2 * idx.size());
  for (size_t i = 0; i < idx.size(); ++i) {
    EXPECT_EQ(got[2 * i], odtref::clampIndexF(idx[i], 0.0f, 10.0f)) << "clampIndexF " << idx[i];
    EXPECT_EQ(got[2 * i + 1], odtref::clampEdgeF(idx[i], 0.0f, 10.0f)) << "clampEdgeF " << idx[i];
  }
  // Hand values: -1 mirrors to 0 with edge repeat, 10 to 9; the mirror is taken once.
  EXPECT_EQ(got[2 * 1], 0.0f);
  EXPECT_EQ(got[2 * 6], 9.0f);
  EXPECT_EQ(got[2 * 9], -6.0f);
  EXPECT_EQ(got[2 * 1 + 1], 1.0f);  // clampEdgeF(-1)
  EXPECT_EQ(got[2 * 6 + 1], 9.0f);  // clampEdgeF(10) repeats the edge (min(10, 9))

  // computeScale / computeScaleIndex: (in, out, alignCorners, dst, cubic).
  const std::vector<int> args = {100, 50,  0, 0, 0,   // 2, 2 x 0.5 - 0.5 = 0.5
                                 50,  100, 0, 0, 0,   // 0.5, -0.25 raised to 0
                                 50,  100, 0, 0, 1,   // cubic keeps -0.25
                                 11,  6,   1, 3, 0,   // (10 / 5) x 3 = 6
                                 11,  1,   1, 0, 0,   // out 1 with align corners: 0
                                 7,   3,   0, 2, 0};  // 7/3 x 2.5 - 0.5
  const size_t n = args.size() / 5;
  Mem ain = env.buffer(args);
  Mem aout = env.buffer(2 * n * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_scale", true), {n, 0}, nullptr, ain, aout), CL_SUCCESS);
  std::vector<float> s = env.read<float>(aout, 2 * n);
  for (size_t i = 0; i < n; ++i) {
    const int* a = &args[5 * i];
    float scale = odtref::computeScale(a[0], a[1], a[2]);
    EXPECT_EQ(s[2 * i], scale) << "row " << i;
    EXPECT_EQ(s[2 * i + 1], odtref::computeScaleIndex(scale, a[3], a[2], a[4])) << "row " << i;
  }
  EXPECT_EQ(s[1], 0.5f);
  EXPECT_EQ(s[3], 0.0f);
  EXPECT_EQ(s[5], -0.25f);
  EXPECT_EQ(s[7], 6.0f);
  EXPECT_EQ(s[8], 0.0f);
}

TEST(TransformFunctions, TransferFunctions) {
  Env& env = Env::get();
  // HLG branches at 0, 1/12 and 0.5, the sRGB thresholds, and both sides of each.
  const std::vector<float> x = {-0.1f,  0.0f,         0.0030412825601275209f,
                                0.003f, 0.0392933f,   0.0392934f,
                                0.05f,  1.0f / 12.0f, 0.09f,
                                0.25f,  0.5f,         0.5000001f,
                                0.75f,  1.0f};
  Mem in = env.buffer(x);
  Mem out = env.buffer(4 * x.size() * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_transfer1", true), {x.size(), 0}, nullptr, in, out),
            CL_SUCCESS);
  std::vector<float> got = env.read<float>(out, 4 * x.size());
  // pow, exp and log on the device may differ from the C library's by a few ulps, and the
  // results are used at 10-bit precision: 1e-5 relative is a hundredth of a code.
  for (size_t i = 0; i < x.size(); ++i) {
    std::string at = " at " + std::to_string(x[i]);
    expectClose(got[4 * i], odtref::oetfHlgInv(x[i]), 1e-5f, "oetfHlgInv" + at);
    expectClose(got[4 * i + 1], odtref::oetfHlg(x[i]), 1e-5f, "oetfHlg" + at);
    expectClose(got[4 * i + 2], odtref::srgbToLinear(x[i]), 1e-5f, "srgbToLinear" + at);
    expectClose(got[4 * i + 3], odtref::linearToSrgb(x[i]), 1e-5f, "linearToSrgb" + at);
  }
  // Hand values: HLG inverse OETF at 0.5 is 1/12, HLG OETF at 1/12 is 0.5 and at 1 is
  // about 1 (1.0000001 with the rounded constants); sRGB 1 is linear 1. Each within a few
  // ulps of the value, as the transcendental functions allow.
  EXPECT_NEAR(got[4 * 10], 1.0f / 12.0f, 1e-7f);
  EXPECT_NEAR(got[4 * 7 + 1], 0.5f, 1e-6f);
  EXPECT_NEAR(got[4 * 13 + 1], 1.0f, 1e-5f);
  EXPECT_NEAR(got[4 * 13 + 2], 1.0f, 1e-6f);
  EXPECT_EQ(got[4 * 0 + 3], 0.0f);  // linearToSrgb below 0

  // Colour transfer functions; the zero-luminance pixel scales by an infinite factor,
  // which the clamp turns into 0.
  const std::vector<Rgb> rgb = {{0.0f, 0.0f, 0.0f},  {0.2f, 0.4f, 0.6f},     {1.0f, 1.0f, 1.0f},
                                {0.9f, 0.05f, 0.3f}, {0.01f, 0.02f, 0.005f}, {0.0f, 0.5f, 0.0f}};
  std::vector<float> flat;
  for (const Rgb& c : rgb) {
    flat.insert(flat.end(), {c.r, c.g, c.b});
  }
  Mem cin = env.buffer(flat);
  Mem cout = env.buffer(15 * rgb.size() * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_transfer3", true), {rgb.size(), 0}, nullptr, cin, cout),
            CL_SUCCESS);
  std::vector<float> c3 = env.read<float>(cout, 15 * rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) {
    const Rgb expected[5] = {odtref::ootfHlg(rgb[i]), odtref::hlgToLinear(rgb[i]),
                             odtref::ootfHlgInv(rgb[i]), odtref::linearTohlg(rgb[i]),
                             odtref::clampRgb(odtref::linearTohlg(rgb[i]), 0.0f, 1.0f)};
    const char* names[5] = {"ootfHlg", "hlgToLinear", "ootfHlgInv", "linearTohlg", "clamped"};
    // Through pow and log as above: a hundredth of a 10-bit code.
    for (int f = 0; f < 5; ++f) {
      for (int c = 0; c < 3; ++c) {
        expectClose(c3[15 * i + 3 * f + c], expected[f][c], 1e-5f,
                    std::string(names[f]) + " pixel " + std::to_string(i) + " channel " +
                        std::to_string(c));
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(c3[12 + c], 0.0f) << "zero-luminance pixel, channel " << c;
  }
}

TEST(TransformFunctions, RoundedCodes) {
  Env& env = Env::get();
  // Halves round away from zero; the float just below a half rounds down (a floor(v + 0.5)
  // would round 0.49999997 up); out-of-range values and non-numbers clamp.
  const float nan = std::nanf("");
  const std::vector<float> x = {
      -0.7f,          -0.0f,         0.0f,   0.49999997f, 0.5f,   1.5f, 2.5f,
      127.49999f,     127.5f,        254.5f, 255.4f,      300.0f, nan,  0.25f / 1023.0f,
      0.5f / 1023.0f, 511.5f / 1023, 1.0f,   1.0e-7f,     0.3f,   0.7f};
  Mem in = env.buffer(x);
  Mem out = env.buffer(5 * x.size() * sizeof(uint32_t));
  ASSERT_EQ(env.run(env.kernel("probe_codes", true), {x.size(), 0}, nullptr, in, out), CL_SUCCESS);
  std::vector<uint32_t> got = env.read<uint32_t>(out, 5 * x.size());
  // std::round rounds halves away from zero; a non-number clamps to the lower bound.
  auto code = [](float v, float hi) {
    float r = std::round(v);
    return static_cast<uint32_t>(std::isnan(r) ? 0.0f : std::min(std::max(r, 0.0f), hi));
  };
  auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 1.0f); };
  for (size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE("x = " + std::to_string(x[i]));
    EXPECT_EQ(got[5 * i], code(x[i], 255.0f)) << "code8Round";
    EXPECT_EQ(got[5 * i + 1], code(x[i] * 1023.0f, 1023.0f)) << "code10Round";
    EXPECT_EQ(got[5 * i + 2], code(1023.0f * unit(x[i]), 1023.0f)) << "lutIndex1023";
    EXPECT_EQ(got[5 * i + 3], code(65535.0f * unit(x[i]), 65535.0f)) << "lutIndex65535";
    EXPECT_EQ(got[5 * i + 4], code(x[i], 255.0f)) << "four-lane rounding";
  }
  // Hand values of the boundary cases.
  EXPECT_EQ(got[5 * 3], 0u);    // 0.49999997
  EXPECT_EQ(got[5 * 4], 1u);    // 0.5
  EXPECT_EQ(got[5 * 6], 3u);    // 2.5
  EXPECT_EQ(got[5 * 8], 128u);  // 127.5
  EXPECT_EQ(got[5 * 12], 0u);   // non-number
}

TEST(TransformFunctions, ColourFunctions) {
  Env& env = Env::get();
  // (Y, U, V) with every channel inside, and some outside, the clamp.
  const std::vector<float> yuv = {0.5f, 0.5f, 0.5f, 0.2f, 0.7f, 0.3f, 0.8f,  0.1f,  0.9f,
                                  0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.35f, 0.62f, 0.41f};
  const size_t n = yuv.size() / 3;
  std::vector<float> curve = odtref::gammaCurve(1024, 0.45f);
  const float ccm[9] = {1.2f, -0.1f, -0.1f, -0.05f, 1.1f, -0.05f, 0.0f, -0.2f, 1.2f};
  Mem in = env.buffer(yuv);
  Mem lut = env.buffer(curve);
  Mem cm = env.buffer(sizeof ccm, ccm);
  Mem out = env.buffer(12 * n * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_colour", true), {n, 0}, nullptr, in, lut, cm, out),
            CL_SUCCESS);
  std::vector<float> got = env.read<float>(out, 12 * n);
  // The conversion and the matrix are products and sums evaluated in float in the same order
  // as the reference: bit-exact.
  for (size_t i = 0; i < n; ++i) {
    Rgb rgb = odtref::yuv2Rgb(yuv[3 * i], yuv[3 * i + 1], yuv[3 * i + 2]);
    Rgb mapped = odtref::lut1023(curve, rgb);
    Rgb ccmOut = odtref::ccmApply(rgb, ccm);
    for (int c = 0; c < 3; ++c) {
      std::string at = " item " + std::to_string(i) + " channel " + std::to_string(c);
      EXPECT_EQ(got[12 * i + c], rgb[c]) << "yuv2Rgba" << at;
      EXPECT_EQ(got[12 * i + 4 + c], mapped[c]) << "gammaLutF32" << at;
      EXPECT_EQ(got[12 * i + 8 + c], ccmOut[c]) << "ccmApply" << at;
    }
    EXPECT_EQ(got[12 * i + 3], 1.0f);
    EXPECT_EQ(got[12 * i + 7], 1.0f);
    EXPECT_EQ(got[12 * i + 11], 1.0f);
  }
  // Hand values: mid grey stays grey; (0.2, 0.7, 0.3) has R = 0.2 - 1.370705 x 0.2, clamped to
  // 0, and B = 0.2 + 1.732446 x 0.2 (0.7 - 0.5 in float is not exactly 0.2: a few ulps).
  EXPECT_EQ(got[0], 0.5f);
  EXPECT_EQ(got[12 + 0], 0.0f);
  EXPECT_FLOAT_EQ(got[12 + 2], 0.2f + 1.732446f * 0.2f);
}

TEST(TransformFunctions, BilinearSamplingFamilies) {
  Env& env = Env::get();
  const int cols = 6;
  const int rows = 4;
  const int stride = 7;  // one padding pixel a row
  odtref::Rng rng(7);
  std::vector<float> f32c3(stride * rows * 3);
  std::vector<uint8_t> u8c3(f32c3.size());
  std::vector<uint16_t> u16c3(f32c3.size());
  std::vector<uint16_t> f16c3(f32c3.size());
  std::vector<float> f32c1(stride * rows);
  for (size_t i = 0; i < f32c3.size(); ++i) {
    f32c3[i] = rng.uniform(0.0f, 1.0f);
    u8c3[i] = static_cast<uint8_t>(rng.range(0, 255));
    u16c3[i] = static_cast<uint16_t>(rng.range(0, 1023));
    f16c3[i] = toHalf(rng.uniform(0.0f, 1.0f));
  }
  for (float& v : f32c1) {
    v = rng.uniform(-1.0f, 1.0f);
  }
  // Inside, on the edges, and outside on every side (mirrored once, with edge repeat).
  const std::vector<float> pos = {0.0f,  0.0f, 2.25f, 1.5f, 5.0f, 3.0f, 5.6f,  3.7f, -0.4f, -0.6f,
                                  -1.7f, 0.3f, 6.4f,  2.2f, 3.3f, 4.8f, -3.0f, 5.5f, 11.9f, -2.2f};
  const size_t n = pos.size() / 2;
  Mem bf32 = env.buffer(f32c3), bu8 = env.buffer(u8c3), bu16 = env.buffer(u16c3),
      bf16 = env.buffer(f16c3), bc1 = env.buffer(f32c1), bpos = env.buffer(pos);
  Mem out = env.buffer(16 * n * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_bilinear", true), {n, 0}, nullptr, bf32, bu8, bu16, bf16, bc1,
                    cols, rows, stride, bpos, out),
            CL_SUCCESS);
  std::vector<float> got = env.read<float>(out, 16 * n);

  // Reference: mirror into the plane, x2 = min(x1 + 1, cols - 1), bilinear weights.
  auto sample = [&](float x, float y, int c, int w, auto at) {
    x = odtref::clampIndexF(x, 0.0f, static_cast<float>(w));
    y = odtref::clampIndexF(y, 0.0f, static_cast<float>(rows));
    int x1 = static_cast<int>(x), y1 = static_cast<int>(y);
    int x2 = std::min(x1 + 1, w - 1), y2 = std::min(y1 + 1, rows - 1);
    float fx = x - x1, fy = y - y1;
    return (1 - fx) * (1 - fy) * at(y1, x1, c) + fx * (1 - fy) * at(y1, x2, c) +
           (1 - fx) * fy * at(y2, x1, c) + fx * fy * at(y2, x2, c);
  };
  auto f32At = [&](int r, int x, int c) { return f32c3[(r * stride + x) * 3 + c]; };
  auto u8At = [&](int r, int x, int c) { return u8c3[(r * stride + x) * 3 + c] / 255.0f; };
  auto u16At = [&](int r, int x, int c) {
    return static_cast<float>(u16c3[(r * stride + x) * 3 + c]);
  };
  auto f16At = [&](int r, int x, int c) { return fromHalf(f16c3[(r * stride + x) * 3 + c]); };
  auto c1At = [&](int r, int x, int) { return f32c1[r * stride + x]; };
  auto dilAt = [&](int r, int x, int c) { return f32c3[(r * stride + 2 * x + 1) * 3 + c]; };
  // The blend is evaluated in float in the reference's order: bit-exact. Only the 8-bit
  // family differs: it scales a code by the float 1/255 where the reference divides by 255,
  // which differs by up to 1.5 ulps a sample and a few ulps after the blend.
  for (size_t i = 0; i < n; ++i) {
    float x = pos[2 * i], y = pos[2 * i + 1];
    std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(got[16 * i + c], sample(x, y, c, cols, f32At)) << "f32_c3" << at;
      expectClose(got[16 * i + 3 + c], sample(x, y, c, cols, u8At), 5e-7f, "u8_c3" + at);
      EXPECT_EQ(got[16 * i + 6 + c], sample(x, y, c, cols, u16At)) << "u16_c3" << at;
      EXPECT_EQ(got[16 * i + 9 + c], sample(x, y, c, cols, f16At)) << "f16_c3" << at;
      EXPECT_EQ(got[16 * i + 13 + c], sample(0.5f * x, y, c, cols / 2, dilAt)) << "dilate" << at;
    }
    EXPECT_EQ(got[16 * i + 12], sample(x, y, 0, cols, c1At)) << "f32_c1" << at;
  }
  // Hand values: an integer position inside is the sample itself; a position at the
  // right edge uses x2 = cols - 1.
  EXPECT_EQ(got[0], f32At(0, 0, 0));
  EXPECT_EQ(got[16 * 2], f32At(3, 5, 0));
}

TEST(TransformFunctions, ReflectedImageRead) {
  Env& env = Env::get();
  const int w = 4, h = 3;
  std::vector<float> texels(w * h * 4);
  for (size_t i = 0; i < texels.size(); ++i) {
    texels[i] = static_cast<float>(i);
  }
  Mem img = env.imageRgbaFloat(w, h, texels.data());
  // Reflect-101: -1 -> 1, -2 -> 2, w -> w - 2, w + 1 -> w - 3.
  const std::vector<int> pos = {-1, 0, -2, -1, 4, 2, 5, 3, 2, 1};
  const std::vector<std::pair<int, int>> expected = {{1, 0}, {2, 1}, {2, 2}, {1, 1}, {2, 1}};
  Mem p = env.buffer(pos);
  Mem out = env.buffer(4 * expected.size() * sizeof(float));
  ASSERT_EQ(env.run(env.kernel("probe_read_edge", true), {expected.size(), 0}, nullptr, img, w, h,
                    p, out),
            CL_SUCCESS);
  std::vector<float> got = env.read<float>(out, 4 * expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    int t = (expected[i].second * w + expected[i].first) * 4;
    EXPECT_EQ(got[4 * i], texels[t]) << "position " << i;
    EXPECT_EQ(got[4 * i + 3], texels[t + 3]) << "position " << i;
  }
}
