// The AITM tone operator on OpenCL (driver stand-in, program "transform"): against the reference
// in its OpenCL form, against the CPU operator in the three modes, and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AITMReference.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"
#include "HDRTransformImpl.h"
#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TransformEngineSuite.h"

namespace {

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;

constexpr unsigned kShared = 7;  // read, write, shared

class AITMOpencl : public ocltest::TransformEngineSuite {
 protected:
  AITMOpencl() : TransformEngineSuite("the operator left buffers behind") {}

  // The image in a shared float buffer of w x h three-float pixels, run through the OpenCL
  // operator; the result read back through the mapping.
  std::vector<float> runOpencl(const std::vector<float>& input, int mode, int w, int h,
                               int* status) {
    CLBuffer rgb(CLBuffer::CLMEM_GPU_BUF, w, h, framework::ocl::CLMEM_F32C3, kShared);
    EXPECT_NE(nullptr, rgb.hostPtr());
    if (rgb.hostPtr() == nullptr) return {};
    memcpy(rgb.hostPtr(), input.data(), input.size() * sizeof(float));
    *status = mEngine.HDR2SDRDownTransformCL(rgb, mode, 0, 0, w, h, 3);
    const float* out = static_cast<const float*>(rgb.hostPtr());
    return std::vector<float>(out, out + input.size());
  }

  HDRTransformImpl mEngine;
};

}  // namespace

// Random images in the three modes, at sizes that are and are not multiples of 4: the OpenCL
// form against the reference in its own geometry (a fixed 4x reduction and enlargement). At
// multiples of 4 the CPU form, which resizes by the true ratio of the sizes, has the same
// geometry, and the two forms agree to a few 1e-4 (measured: at most 3.1e-4, mean 2e-6). At other
// sizes the two geometries sample the image at different points, so on noise the forms differ
// by far more than that; each form is checked there against the reference in its own geometry.
TEST_F(AITMOpencl, MatchesTheReferenceAndTheCpuForm) {
  const aitmref::Luts luts(kAITMCurves, expandHalfCurveLut);
  const struct {
    int w, h;
    bool sameGeometry;  // a multiple of 4: compared with the CPU form as well
  } sizes[] = {{120, 100, true}, {64, 48, true}, {122, 103, false}, {45, 38, false}};
  for (const auto& s : sizes) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mode " +
                   std::to_string(mode));
      const std::vector<float> input = aitmref::randomImage(s.w, s.h, 7 * mode + s.h);
      int status = -99;
      const std::vector<float> gpu = runOpencl(input, mode, s.w, s.h, &status);
      ASSERT_EQ(0, status);
      const std::vector<float> want =
          aitmref::toneMap(luts, input, mode, s.w, s.h, aitmref::kOpenclForm);
      const aitmref::Diff ref = aitmref::compare(gpu, want);
      EXPECT_LT(ref.maxAbs, 1e-3) << "at value " << ref.at;
      EXPECT_LT(ref.meanAbs, 1e-5);

      if (!s.sameGeometry) continue;
      std::vector<float> cpu = input;
      ASSERT_EQ(0, mEngine.HDR2SDRDownTransform(cpu.data(), mode, 0, 0, s.w, s.h, 3));
      const aitmref::Diff parity = aitmref::compare(gpu, cpu);
      EXPECT_LT(parity.maxAbs, 5e-4) << "at value " << parity.at;
      EXPECT_LT(parity.meanAbs, 1e-5);
    }
  }
}

// A picture inside longer rows and more rows of a buffer whose padding holds noise: the
// picture's result is that of the same picture packed, bit for bit, and the padding is left as
// it was. A buffer that ends before the picture's last pixel at that pitch is refused.
TEST_F(AITMOpencl, PictureInsideLongerRowsMatchesThePackedPicture) {
  const struct {
    int w, h, rowPixels, rows;
  } sizes[] = {{45, 38, 64, 44}, {120, 100, 128, 101}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " in " +
                 std::to_string(s.rowPixels) + "x" + std::to_string(s.rows));
    const std::vector<float> picture = aitmref::randomImage(s.w, s.h, 11 + s.w);
    int status = -99;
    const std::vector<float> packed = runOpencl(picture, 2, s.w, s.h, &status);
    ASSERT_EQ(0, status);

    std::vector<float> padded = aitmref::randomImage(s.rowPixels, s.rows, 5);
    const size_t row = static_cast<size_t>(s.rowPixels) * 3, line = static_cast<size_t>(s.w) * 3;
    for (int y = 0; y < s.h; ++y)
      std::copy(picture.begin() + y * line, picture.begin() + (y + 1) * line,
                padded.begin() + y * row);
    CLBuffer rgb(CLBuffer::CLMEM_GPU_BUF, s.rowPixels, s.rows, framework::ocl::CLMEM_F32C3,
                 kShared);
    ASSERT_NE(nullptr, rgb.hostPtr());
    memcpy(rgb.hostPtr(), padded.data(), padded.size() * sizeof(float));
    ASSERT_EQ(0, mEngine.HDR2SDRDownTransformCL(rgb, 2, s.w, s.h, 3, s.rowPixels));
    const float* out = static_cast<const float*>(rgb.hostPtr());
    for (int y = 0; y < s.rows; ++y) {
      for (size_t i = 0; i < row; ++i) {
        const size_t at = y * row + i;
        const bool inPicture = y < s.h && i < line;
        const float want = inPicture ? packed[y * line + i] : padded[at];
        ASSERT_EQ(0, memcmp(&out[at], &want, sizeof(float)))
            << (inPicture ? "picture" : "padding") << " row " << y << " value " << i;
      }
    }
    // A picture one row taller than the buffer.
    EXPECT_EQ(-1, mEngine.HDR2SDRDownTransformCL(rgb, 2, s.w, s.rows + 1, 3, s.rowPixels));
  }
}

// Grey pictures whose 4x reduction is flat (one-pixel lines both ways, a checkerboard) or that
// are flat: the coefficient filter sees no variance, so the output stays grey (channels within
// the input's own half-code cast) and follows the double-precision reference within one code.
TEST_F(AITMOpencl, NeutralPicturesStayNeutral) {
  const aitmref::Luts luts(kAITMCurves, expandHalfCurveLut);
  aitmref::forEachNeutralCase([&](const std::vector<float>& input, int mode, int w, int h) {
    int status = -99;
    const std::vector<float> got = runOpencl(input, mode, w, h, &status);
    ASSERT_EQ(0, status);
    EXPECT_LE(aitmref::maxChannelSpread(got), 3.0f / 255.0f);
    const aitmref::Diff d =
        aitmref::compare(got, aitmref::toneMap(luts, input, mode, w, h, aitmref::kOpenclForm));
    EXPECT_LE(d.maxAbs, 1.0 / 255.0) << "at value " << d.at;
  });
}

TEST_F(AITMOpencl, Refusals) {
  const int w = 40, h = 32;
  const std::vector<float> input(static_cast<size_t>(w) * h * 3, 0.5f);
  // A GPU buffer that is not shared has no CPU mapping.
  {
    CLBuffer plain(CLBuffer::CLMEM_GPU_BUF, w, h, framework::ocl::CLMEM_F32C3, 3);
    ASSERT_NE(nullptr, plain.ptr());
    EXPECT_EQ(1025, mEngine.HDR2SDRDownTransformCL(plain, 1, 0, 0, w, h, 3));
    bool found = false;
    for (const auto& e : qvtest::logLines())
      found = found ||
              e.text.find("HDR2SDRDownTransformCL() input pointer is NULL!!!") != std::string::npos;
    EXPECT_TRUE(found);
    // The photo path's form needs only the memory object: its working image is device memory.
    EXPECT_EQ(0, mEngine.HDR2SDRDownTransformCL(plain, 1, w, h, 3, w));
  }
  const struct {
    const char* what;
    int mode, w, h, ch;
    const char* tag;
    const char* line;
  } cases[] = {
      {"mode 0", 0, w, h, 3, "zuveravoz", "cameraMode unknown !!!\n"},
      {"mode 4", 4, w, h, 3, "zuveravoz", "cameraMode unknown !!!\n"},
      {"larger than the buffer", 1, w, 4 * h, 3, "odt",
       "HDR2SDRDownTransformCL: unsupported size 40x128 with 3 channels\n"},
      {"width below 4", 2, 3, h, 3, "odt",
       "HDR2SDRDownTransformCL: unsupported size 3x32 with 3 channels\n"},
      {"four channels", 3, w, h, 4, "odt",
       "HDR2SDRDownTransformCL: unsupported size 40x32 with 4 channels\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::logClear();
    CLBuffer rgb(CLBuffer::CLMEM_GPU_BUF, w, h, framework::ocl::CLMEM_F32C3, kShared);
    ASSERT_NE(nullptr, rgb.hostPtr());
    memcpy(rgb.hostPtr(), input.data(), input.size() * sizeof(float));
    EXPECT_EQ(-1, mEngine.HDR2SDRDownTransformCL(rgb, c.mode, 0, 0, c.w, c.h, c.ch));
    bool found = false;
    for (const auto& e : qvtest::logLines(c.tag)) found = found || e.text == c.line;
    EXPECT_TRUE(found) << c.line;
    const float* out = static_cast<const float*>(rgb.hostPtr());
    EXPECT_EQ(input, std::vector<float>(out, out + input.size()));
  }
}

// A launch that fails stops the operator, which returns the launch's code: here the program is
// not registered (-48), so the first launch, the 4x reduction, fails and rgb is left as it was.
TEST_F(AITMOpencl, ALaunchFailureIsReturned) {
  const int w = 40, h = 32;
  const std::vector<float> input(static_cast<size_t>(w) * h * 3, 0.5f);
  CLBuffer rgb(CLBuffer::CLMEM_GPU_BUF, w, h, framework::ocl::CLMEM_F32C3, kShared);
  ASSERT_NE(nullptr, rgb.hostPtr());
  memcpy(rgb.hostPtr(), input.data(), input.size() * sizeof(float));
  CLEngine::getInstance()->deInit("transform");
  const int status = mEngine.HDR2SDRDownTransformCL(rgb, 1, 0, 0, w, h, 3);
  ASSERT_EQ(0, CLEngine::getInstance()->init("transform", ocltest::kCachePath,
                                             CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(-48, status);
  bool found = false;
  for (const auto& e : qvtest::logLines("odt"))
    found =
        found ||
        e.text == "HDR2SDRDownTransformCL: HDRtransform_resize_4kto1k_c3_fp32_buf failed, ret=-48";
  EXPECT_TRUE(found);
  const float* out = static_cast<const float*>(rgb.hostPtr());
  EXPECT_EQ(input, std::vector<float>(out, out + input.size()));
}
