// OpenCL guided filters against the naive references and the CPU filter, the GPU box at both
// kernel shapes, the coefficient step on near-grey pictures, the refusals and the propagation of
// a real launch failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuidedFilterReference.h"
#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/cpu/FastGuidedFilterNeon.h"
#include "modules/odt/ocl/GuidefilterProcessOpencl.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TransformEngineSuite.h"

namespace {

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;

constexpr unsigned kShared = 7;  // read, write, shared

// One engine with the program "transform" for the whole suite: building it is the slow part.
class GuidedFilterOpencl : public ocltest::TransformEngineSuite {
 protected:
  GuidedFilterOpencl() : TransformEngineSuite("the step left work buffers behind") {}
};

// A shared float buffer holding data: one row, or rows of 16,384 floats for longer data (graphic
// buffers take rows of at most 65,536 bytes).
CLBuffer sharedWith(const std::vector<float>& data) {
  const size_t width = std::min<size_t>(data.size(), 16384);
  CLBuffer b(CLBuffer::CLMEM_GPU_BUF, width, (data.size() + width - 1) / width,
             framework::ocl::CLMEM_F32C1, kShared);
  EXPECT_NE(nullptr, b.hostPtr());
  if (b.hostPtr() != nullptr) memcpy(b.hostPtr(), data.data(), data.size() * sizeof(float));
  return b;
}

std::vector<float> contents(const CLBuffer& b, size_t n) {
  const float* p = static_cast<const float*>(b.hostPtr());
  return std::vector<float>(p, p + n);
}

// Lines logged under "zuveravoz" that start with label followed by " elapsed time".
size_t elapsedLines(const std::string& label) {
  return ocltest::countLines(label + " elapsed time: ");
}

struct BoxCase {
  int w, h;
};

TEST_F(GuidedFilterOpencl, BoxEqualsANaiveReflect101Mean) {
  // h 16 runs the eight-row 3x3 kernel, h 15 the general one; a one-pixel-wide image holds its
  // edge.
  for (const BoxCase c :
       {BoxCase{21, 16}, BoxCase{21, 15}, BoxCase{2, 8}, BoxCase{7, 3}, BoxCase{1, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    platform::logClear();
    const size_t n = static_cast<size_t>(c.w) * c.h * 3;
    const std::vector<float> src = gfref::randomFloats(n, 41);
    CLBuffer in = sharedWith(src);
    CLBuffer out = sharedWith(std::vector<float>(n, -1.0f));
    CLBuffer pad = sharedWith(std::vector<float>(static_cast<size_t>(c.w + 2) * (c.h + 2) * 3));
    ASSERT_EQ(0, boxfilter_padding_reflect_101(out, in, pad, c.h, c.w, 3, 3));
    const gfref::Plane want = gfref::boxMean(gfref::fromFloats(src, c.w, c.h, 3), 3, 3);
    EXPECT_LT(gfref::maxAbsDiff(contents(out, n), want), 1e-6);
    EXPECT_EQ(1u, elapsedLines("reflect_101_padding_rgb"));
    EXPECT_EQ(1u, elapsedLines("HDRtransform_boxfilter_3x3_c3_float_buffer"));
    EXPECT_EQ(1u, elapsedLines("boxfilter_padding_reflect_101"));
  }
}

struct Size {
  int w, h;
};

TEST_F(GuidedFilterOpencl, Step1AgreesWithTheReferenceAndTheCpuFilter) {
  // 200 x 100 takes work buffers of several rows.
  for (const Size s : {Size{64, 48}, Size{63, 48}, Size{200, 100}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    platform::logClear();
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const std::vector<float> I = gfref::randomFloats(n, 51);
    CLBuffer guide = sharedWith(I);
    CLBuffer dst = sharedWith(std::vector<float>(n, -1.0f));
    ASSERT_EQ(0, GuidefilterProcessOpenclStep1(guide, guide, dst, 25, 0.01f, s.w, s.h, 1));
    const std::vector<float> gpu = contents(dst, n);
    EXPECT_EQ(I, contents(guide, n)) << "the guide is only read";

    const gfref::Plane want = gfref::selfGuided(gfref::fromFloats(I, s.w, s.h, 1), 25, 0.01);
    EXPECT_LT(gfref::maxAbsDiff(gpu, want), 1e-4);

    std::vector<float> cpu = I;
    imgproc::FastGuidedFilterNeonO1Reflect101<float, 1, 1, 1, 1> f;
    ASSERT_EQ(0, f.initBuffers(s.w, s.h, s.w, s.h, 25, 1));
    ASSERT_EQ(
        0, f.filter(cpu.data(), cpu.data(), cpu.data(), 25, 0.01f, 1.0f, s.w, s.h, false, 0, 0, 0));
    EXPECT_LT(gfref::maxAbsDiff(gpu, gfref::fromFloats(cpu, s.w, s.h, 1)), 1e-4);

    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(1u, elapsedLines("GD1_STEP" + std::to_string(i))) << "step " << i;
  }
}

// Step 2 as the tone mapping calls it (k 3, eps 1e-8) on near-grey pictures, where variance
// and covariance taken as mean(I^2) - mean(I)^2 in float32 are rounding noise above eps, and
// on a random one; a window of 5 on the random one. The coefficients land in the inputs and
// their fitted lines follow the double-precision formulas far within one 8-bit code.
TEST_F(GuidedFilterOpencl, Step2FollowsTheFormulasOnNearGreyPictures) {
  // 100 x 60 takes buffers of several rows; 2 x 1 is narrower than the window.
  const struct {
    Size size;
    int k;
  } cases[] = {{{100, 60}, 3}, {{63, 47}, 3}, {{2, 1}, 3}, {{33, 20}, 5}};
  for (const auto& c : cases) {
    const int w = c.size.w, h = c.size.h;
    for (const gfref::GuidedPair& pair : gfref::neutralPairs(w, h)) {
      if (c.k != 3 && std::string(pair.name) != "random") continue;
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " k" << c.k << " " << pair.name);
      platform::logClear();
      const size_t n = static_cast<size_t>(w) * h * 3;
      CLBuffer guide = sharedWith(pair.guide);
      CLBuffer src = sharedWith(pair.src);
      CLBuffer dst = sharedWith(std::vector<float>(n, -1.0f));
      ASSERT_EQ(0, GuidefilterProcessOpenclStep2(guide, src, dst, c.k, 1e-8f, w, h, 3));
      EXPECT_EQ(std::vector<float>(n, -1.0f), contents(dst, n)) << "dst is not written";
      const gfref::Coefficients want = gfref::guidedCoefficients(
          gfref::fromFloats(pair.guide, w, h, 3), gfref::fromFloats(pair.src, w, h, 3), c.k, 1e-8);
      EXPECT_LT(gfref::fittedLineError(contents(guide, n), contents(src, n), want), 1e-5)
          << "a in guide, b in src";
      EXPECT_EQ(1u, elapsedLines("GD2_STEP1")) << "the coefficient kernel";
      EXPECT_EQ(1u, elapsedLines("GD2_STEP2")) << "a and b copied into the inputs";
    }
  }
}

TEST_F(GuidedFilterOpencl, RefusedCallsLaunchNothingAndWriteNothing) {
  const int w = 16, h = 8;
  const size_t n3 = static_cast<size_t>(w) * h * 3;
  const std::vector<float> data = gfref::randomFloats(n3, 71);
  CLBuffer guide = sharedWith(data);
  CLBuffer src = sharedWith(data);
  CLBuffer dst = sharedWith(std::vector<float>(n3, -1.0f));
  CLBuffer pad = sharedWith(std::vector<float>(static_cast<size_t>(w + 2) * (h + 2) * 3));
  CLBuffer small = sharedWith(std::vector<float>(16));
  // A GPU buffer without a CPU mapping, and an image.
  CLBuffer unmapped(CLBuffer::CLMEM_GPU_BUF, n3, 1, framework::ocl::CLMEM_F32C1, 3);
  CLBuffer image(CLBuffer::CLMEM_GPU_IMG, w, h, framework::ocl::CLMEM_F32C4, 3);
  CLBuffer halves(CLBuffer::CLMEM_GPU_BUF, n3, 1, framework::ocl::CLMEM_F16C1, kShared);
  CLBuffer smallPad = sharedWith(std::vector<float>(static_cast<size_t>(w) * h * 3));

  struct Case {
    const char* what;
    std::function<int()> call;
    const char* line;
  };
  const Case cases[] = {
      {"box: kernel 5x5", [&] { return boxfilter_padding_reflect_101(dst, src, pad, h, w, 5, 5); },
       "boxfilter_padding_reflect_101()->Invalid size 16x8, kernel 5x5"},
      {"box: height 0", [&] { return boxfilter_padding_reflect_101(dst, src, pad, 0, w, 3, 3); },
       "boxfilter_padding_reflect_101()->Invalid size 16x0, kernel 3x3"},
      {"box: small dst", [&] { return boxfilter_padding_reflect_101(small, src, pad, h, w, 3, 3); },
       "boxfilter_padding_reflect_101()->Invalid input buffers dst"},
      {"box: image src", [&] { return boxfilter_padding_reflect_101(dst, image, pad, h, w, 3, 3); },
       "boxfilter_padding_reflect_101()->Invalid input buffers src"},
      {"box: padding without the border",
       [&] { return boxfilter_padding_reflect_101(dst, src, smallPad, h, w, 3, 3); },
       "boxfilter_padding_reflect_101()->Invalid input buffers padded"},
      {"step1: width 0",
       [&] { return GuidefilterProcessOpenclStep1(guide, guide, dst, 25, 0.01f, 0, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid size 0x8, k 25, channels 1"},
      {"step1: negative k",
       [&] { return GuidefilterProcessOpenclStep1(guide, guide, dst, -4, 0.01f, w, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid size 16x8, k -3, channels 1"},
      {"step1: a window past the int range",
       [&] { return GuidefilterProcessOpenclStep1(guide, guide, dst, 0x7fffffff, 0.01f, w, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid size 16x8, k 2147483647, channels 1"},
      {"step1: unmapped guide",
       [&] { return GuidefilterProcessOpenclStep1(unmapped, unmapped, dst, 25, 0.01f, w, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid input buffers guide"},
      {"step1: half guide",
       [&] { return GuidefilterProcessOpenclStep1(halves, halves, dst, 25, 0.01f, w, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid input buffers guide"},
      {"step1: small dst",
       [&] { return GuidefilterProcessOpenclStep1(guide, guide, small, 25, 0.01f, w, h, 1); },
       "GuidefilterProcessOpenclStep1()->Invalid input buffers dst"},
      {"step2: one channel",
       [&] { return GuidefilterProcessOpenclStep2(guide, src, dst, 3, 1e-8f, w, h, 1); },
       "GuidefilterProcessOpenclStep2()->Invalid size 16x8, k 3, channels 1"},
      {"step2: negative height",
       [&] { return GuidefilterProcessOpenclStep2(guide, src, dst, 3, 1e-8f, w, -2, 3); },
       "GuidefilterProcessOpenclStep2()->Invalid size 16x-2, k 3, channels 3"},
      {"step2: a window past the int range",
       [&] { return GuidefilterProcessOpenclStep2(guide, src, dst, 0x7fffffff, 1e-8f, w, h, 3); },
       "GuidefilterProcessOpenclStep2()->Invalid size 16x8, k 2147483647, channels 3"},
      {"step2: unmapped src",
       [&] { return GuidefilterProcessOpenclStep2(guide, unmapped, dst, 3, 1e-8f, w, h, 3); },
       "GuidefilterProcessOpenclStep2()->Invalid input buffers src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::logClear();
    EXPECT_EQ(-1, c.call());
    EXPECT_EQ(1u, ocltest::countLines(c.line));
    EXPECT_EQ(0u, ocltest::countLines("elapsed time")) << "nothing ran";
    EXPECT_EQ(data, contents(guide, n3));
    EXPECT_EQ(data, contents(src, n3));
    EXPECT_EQ(std::vector<float>(n3, -1.0f), contents(dst, n3));
  }
}

TEST_F(GuidedFilterOpencl, TheFirstFailedLaunchEndsTheStepWithItsCode) {
  const int w = 16, h = 8;
  const size_t n3 = static_cast<size_t>(w) * h * 3;
  const std::vector<float> data = gfref::randomFloats(n3, 81);
  CLBuffer guide = sharedWith(data);
  CLBuffer src = sharedWith(data);
  CLBuffer dst = sharedWith(std::vector<float>(n3, -1.0f));
  CLBuffer pad = sharedWith(std::vector<float>(static_cast<size_t>(w + 2) * (h + 2) * 3));
  // Without the program every launch fails with -48 (no kernels for the tag).
  CLEngine::getInstance()->deInit("transform");
  platform::logClear();
  EXPECT_EQ(-48, boxfilter_padding_reflect_101(dst, src, pad, h, w, 3, 3));
  EXPECT_EQ(0u, ocltest::countLines("elapsed time"));
  EXPECT_EQ(-48, GuidefilterProcessOpenclStep2(guide, src, dst, 3, 1e-8f, w, h, 3));
  EXPECT_EQ(0u, elapsedLines("GD2_STEP1"));
  EXPECT_EQ(data, contents(guide, n3)) << "no coefficients from a failed step";
  EXPECT_EQ(-48, GuidefilterProcessOpenclStep1(guide, guide, dst, 5, 0.01f, w, h, 1));
  // The CPU steps before the first launch ran; nothing after it.
  EXPECT_EQ(1u, elapsedLines("GD1_STEP2"));
  EXPECT_EQ(0u, elapsedLines("GD1_STEP3"));
  EXPECT_EQ(0u, elapsedLines("GD1_STEP6"));
  ASSERT_EQ(0, CLEngine::getInstance()->init("transform", ocltest::kCachePath,
                                             CLEngine::KERNEL_COM_BINARY_FIRST));
}

}  // namespace
