// Launchers through real launches: the argument order of the launchers whose kernel arguments are
// not the obvious ones, checked against the CPU reference of the kernels (OdtReference), and the
// failure paths of launches the engine refuses.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "LaunchFixture.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/log_capture.h"
#include "support/OclTestSupport.h"

namespace launchtest {
namespace {

using namespace odtref;
using odttest::aitmPlane;
using odttest::blockPlane;
using odttest::blockRgb;
using odttest::bnResizeP010;
using odttest::sameSamples;
using odttest::squareCurve;
using odttest::yuvRows;
using DT = DownTransform;

// 0xA5A5: the fill of fillSentinel as a 16-bit sample.
constexpr uint16_t kFill16 = 0xA5A5;
// The same 0xA5 fill seen as an 8-bit sample, for the NV21 picture and the gain mask, whose
// untouched bytes must still hold it after the launch.
constexpr uint8_t kFill8 = 0xA5;

// Adds nothing to LaunchTest: each test here starts with an empty log and must give back every
// accounted byte it took.
class LauncherResults : public LaunchTest {};

// h is the source height and also the first chroma row of a taller destination.
TEST_F(LauncherResults, AitmHdrToSdrPutsChromaAtRowH) {
  const int w = 32, h = 32;
  P010 src = randomP010(w, h, 303);
  std::vector<float> curve = squareCurve();
  // yuvRows(h) rows hold the luma rows and then the chroma rows of the P010 picture; upload checks
  // that the vector's byte count equals width x rows x channels x element size, as read from the
  // bits of the data type.
  CLBuffer in = upload(kBuf, w, yuvRows(h), U16C1, src.data);
  CLBuffer table = upload(kBuf, 65536, 1, F32C1, curve);
  CLBuffer out = makeBuffer(kBuf, w, 96, U16C1);  // luma height 64
  // Pre-filling with the sentinel lets the expected plane start as all kFill16, so a sample the
  // kernel should leave alone but writes (or the reverse) shows up as a mismatch.
  fillSentinel(out);
  ASSERT_EQ(0, DT::aitmHdr2SdrP010(out, in, table, w, h, true));
  // The expected plane keeps the 96-row sentinel destination with pitch w, takes width w and
  // source height h, and puts chroma at row h; each pixel goes through the 65,536-entry curve.
  std::vector<uint16_t> want =
      aitmPlane(std::vector<uint16_t>(w * 96, kFill16), w, w, h, h,
                [&](int x, int y) { return lut65535(curve, src.rgb(x, y)); });
  // Compared row by row with a pitch of w samples.
  EXPECT_TRUE(sameSamples(readBack<uint16_t>(out), want, w));
}

// The two ints are not used: the work covers the buffers' own sizes, the destination's chroma
// after its own luma rows.
TEST_F(LauncherResults, AitmSdrToHdrTakesSizesFromTheBuffers) {
  // One curve table serves both scoped cases; each case makes its own source and destination
  // buffers.
  std::vector<float> curve = squareCurve();
  CLBuffer table = upload(kBuf, 65536, 1, F32C1, curve);
  {
    SCOPED_TRACE("P010 source 32 x 32 into a 48 x 48 destination");
    P010 src = randomP010(32, 32, 404);
    // 48 rows are the 32 luma rows of the 32 x 32 P010 picture plus its 16 chroma rows.
    CLBuffer in = upload(kBuf, 32, 48, U16C1, src.data);
    // A 48 x 72 destination has 48 luma rows, so its chroma starts at row 48 and not at the
    // source's row 32.
    CLBuffer out = makeBuffer(kBuf, 48, 72, U16C1);
    fillSentinel(out);
    // The sizes 1, 1 are passed on purpose: if the launcher used them, only one pixel would be
    // covered and every other expected sample would fail.
    ASSERT_EQ(0, DT::aitmSdr2HdrP010(out, in, table, 1, 1, true));
    std::vector<uint16_t> want =
        aitmPlane(std::vector<uint16_t>(48 * 72, kFill16), 48, 32, 32, 48,
                  [&](int x, int y) { return lut65535(curve, src.rgb(x, y)); });
    EXPECT_TRUE(sameSamples(readBack<uint16_t>(out), want, 48));
  }
  {
    SCOPED_TRACE("RGBA half source 32 x 30, every row");
    const int w = 32, h = 30;
    Rng rng(505);
    // Four halves per pixel, with alpha fixed at 1.0 and the colours random in 0..1.
    std::vector<uint16_t> bits(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bits.size(); ++i)
      bits[i] = cpukernels::floatToHalfBits(i % 4 == 3 ? 1.0f : rng.uniform(0.0f, 1.0f));
    // Decodes the three colour halves of a pixel back to floats for the reference; alpha is not
    // read.
    auto px = [&](int x, int y) {
      const uint16_t* p = &bits[(static_cast<size_t>(y) * w + x) * 4];
      return Rgb{cpukernels::halfBitsToFloat(p[0]), cpukernels::halfBitsToFloat(p[1]),
                 cpukernels::halfBitsToFloat(p[2])};
    };
    CLBuffer in = upload(kBuf, w, h, F16C4, bits);
    CLBuffer out = makeBuffer(kBuf, w, 45, U16C1);  // luma height 30
    fillSentinel(out);
    // The ints are again 1, 1; the 45-row destination gives the work its size.
    ASSERT_EQ(0, DT::aitmSdr2HdrRgbaF16(out, in, table, 1, 1, true));
    std::vector<uint16_t> want = aitmPlane(std::vector<uint16_t>(w * 45, kFill16), w, w, h, h,
                                           [&](int x, int y) { return lut65535(curve, px(x, y)); });
    EXPECT_TRUE(sameSamples(readBack<uint16_t>(out), want, w));
  }
}

// Luma pass, then chroma pass with its own argument list; the source's luma height locates its
// chroma rows.
TEST_F(LauncherResults, ResizeP010RunsBothPlanes) {
  // An enlargement: 40 x 24 to 64 x 64.
  const int srcW = 40, srcH = 24, dstW = 64, dstH = 64;
  P010 src = randomP010(srcW, srcH, 707);
  // The source is an image and the destination a buffer, so each pass must get the memory kind
  // that its kernel expects.
  CLBuffer in = upload(kImg, srcW, yuvRows(srcH), U16C1, src.data);
  CLBuffer out = makeBuffer(kBuf, dstW, yuvRows(dstH), U16C1);
  fillSentinel(out);
  // Each scale is source over destination: 40 / 64 = 0.625 and 24 / 64 = 0.375.
  const float sx = static_cast<float>(srcW) / dstW, sy = static_cast<float>(srcH) / dstH;
  ASSERT_EQ(0, DT::resizeBilinearP010(out, in, srcW, srcH, sx, sy, true));
  // The reference covers the luma plane and the chroma plane together, so a chroma pass that is
  // skipped or misplaced fails the comparison.
  std::vector<uint16_t> want =
      bnResizeP010(std::vector<uint16_t>(static_cast<size_t>(dstW) * yuvRows(dstH), kFill16), dstW,
                   src, dstW, dstH, sx, sy);
  EXPECT_TRUE(sameSamples(readBack<uint16_t>(out), want, dstW));
}

// Seventeen arguments: strides of three buffers of different pitch and six scalars.
TEST_F(LauncherResults, CalcSdrPlusArguments) {
  const int w = 64, h = 64;
  P010 src = randomP010(w, h, 1212, 100, 900);
  Rng rng(5);
  // The linear plane is (w + 8) x (h + 4), the source is w wide and the destination w + 4, so
  // three different pitches are in play and a swapped stride argument reads the wrong samples.
  std::vector<uint16_t> linear(static_cast<size_t>(w + 8) * (h + 4));
  for (auto& l : linear) l = static_cast<uint16_t>(rng.range(0, 5000));
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  const float baseFactor = 1000.0f, gainScale = 0.8f, maxGain = 3.0f;
  // Destination and linear plane wider and taller than the picture.
  CLBuffer out = makeBuffer(kBuf, w + 4, yuvRows(h + 2), U16C1);
  CLBuffer in = upload(kBuf, w, yuvRows(h), U16C1, src.data);
  CLBuffer lin = upload(kBuf, w + 8, h + 4, U16C1, linear);
  CLBuffer table = upload(kBuf, 1024, 1, F32C1, curve);
  fillSentinel(out);
  // The values 123.0f, 456.0f and 1 do not appear in the reference below, so the expected output
  // does not depend on them.
  ASSERT_EQ(0, DT::calcSdrPlus(out, in, lin, table, w, h, baseFactor, 123.0f, 456.0f, 1, gainScale,
                               maxGain, true));
  // Pitch 68 samples and a luma height of 66, so the reference puts chroma at row 66 and not at
  // the picture's row 64.
  const int pitch = w + 4, lumaH = h + 2;
  std::vector<uint16_t> want(static_cast<size_t>(pitch) * yuvRows(lumaH), kFill16);
  for (int j = 0; j < h / 2; ++j) {
    for (int i = 0; i < w / 2; ++i) {
      Rgb c[4];
      // c[k] is the pixel at (2i + (k & 1), 2j + (k >> 1)): top-left, top-right, bottom-left,
      // bottom-right; the loop below uses the same order.
      blockRgb(src, i, j, c);
      for (int k = 0; k < 4; ++k) {
        int x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
        // The level is read with the linear plane's own pitch w + 8 = 72: pixel (3, 2) is element
        // 2 x 72 + 3 = 147.
        float level = linear[static_cast<size_t>(y) * (w + 8) + x];
        c[k] = odttest::sdrPlusColour(c[k], level, curve, baseFactor, true, gainScale, maxGain);
      }
      uint16_t l[4], u, v;
      // true selects rounded codes, as in the P010 tone-curve kernel test; false truncates.
      odttest::p010BlockCodes(c, true, l, u, v);
      // Writes the four luma codes and the U/V pair of block (i, j) into a plane of pitch 68 whose
      // chroma starts at row 66.
      odttest::putBlock(want, pitch, lumaH, i, j, l, u, v);
    }
  }
  // A tolerance of one code per sample.
  EXPECT_TRUE(sameSamples(readBack<uint16_t>(out), want, pitch, 1.0));
}

TEST_F(LauncherResults, HdrToSdrWithGainMask) {
  // The mask is 36 x 34, but a 64 x 64 picture has only 32 x 32 blocks; the bytes past them must
  // stay at the sentinel.
  const int w = 64, h = 64, maskW = 36, maskH = 34;
  P010 src = randomP010(w, h, 909);
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  const std::vector<float> ccm = {1.6605f,  -0.5876f, -0.0728f, -0.1246f, 1.1329f,
                                  -0.0083f, -0.0182f, -0.1006f, 1.1187f};
  const float gainFactor = 1.2f, n = 6.0f;
  CLBuffer mask = makeBuffer(kBuf, maskW, maskH, U8C3);
  CLBuffer out = makeBuffer(kImg, w, yuvRows(h), U8C1);
  CLBuffer in = upload(kImg, w, yuvRows(h), U16C1, src.data);
  // The colour matrix is nine floats, uploaded as a 9 x 1 single-channel buffer.
  CLBuffer table = upload(kBuf, 1024, 1, F32C1, curve), cm = upload(kBuf, 9, 1, F32C1, ccm);
  fillSentinel(mask);
  fillSentinel(out);
  ASSERT_EQ(0, DT::hdr2SdrCalcGainMaskPhoto(mask, out, in, table, cm, w, h, gainFactor, n, true));
  std::vector<uint8_t> wantMask(static_cast<size_t>(maskW) * 3 * maskH, kFill8);
  // Returns the expected NV21 picture and writes the expected mask bytes into wantMask, with a row
  // pitch of maskW x 3 bytes.
  std::vector<uint8_t> want = odttest::hdrToSdrNv21WithMask(src, curve, ccm.data(), gainFactor, n,
                                                            kFill8, wantMask, maskW * 3);
  EXPECT_TRUE(sameSamples(readBack<uint8_t>(out), want, w));
  // Mask bytes may be one code off the reference.
  EXPECT_TRUE(sameSamples(readBack<uint8_t>(mask), wantMask, maskW * 3, 1.0));
}

// The work width is the tensor width over the channel count; nine floats a pixel.
TEST_F(LauncherResults, TensorWidthIsWidthOverChannels) {
  // A 20 x 12 picture padded by 3 on each side gives a 26 x 18 tensor.
  const int sw = 20, sh = 12, pad = 3, tw = sw + 2 * pad, th = sh + 2 * pad;
  Rng rng(77);
  // The three inputs are drawn from the disjoint ranges 0..1, 1..2 and 2..3, so swapping any two
  // in the argument list changes the result.
  std::vector<float> sdr(sw * sh * 3), plus(sdr.size()), mask(sdr.size());
  for (size_t i = 0; i < sdr.size(); ++i) {
    sdr[i] = rng.uniform(0.0f, 1.0f);
    plus[i] = rng.uniform(1.0f, 2.0f);
    mask[i] = rng.uniform(2.0f, 3.0f);
  }
  CLBuffer a = upload(kBuf, sw, sh, F32C3, sdr), b = upload(kBuf, sw, sh, F32C3, plus),
           c = upload(kBuf, sw, sh, F32C3, mask);
  // 9 x 26 = 234 floats a row; the launcher must divide by the 9 channels to get 26 work columns.
  CLBuffer tensor = makeBuffer(kBuf, 9 * tw, th, F32C1);
  fillSentinel(tensor);
  ASSERT_EQ(0, DT::catSdrSdrPlusMaskToTensor(tensor, a, b, c, pad, 9, true));
  std::vector<float> got = readBack<float>(tensor);
  std::vector<float> want(got.size());
  for (int j = 0; j < th; ++j) {
    for (int i = 0; i < tw; ++i) {
      // Maps each padded coordinate back to a source pixel; s is that pixel's first float in the
      // 3-float source layout.
      size_t s =
          (static_cast<size_t>(padReflect101Idx(j, pad, sh)) * sw + padReflect101Idx(i, pad, sw)) *
          3;
      // Per tensor pixel: SDR in floats 0..2, SDR-plus in 3..5, mask in 6..8.
      float* t = &want[(static_cast<size_t>(j) * tw + i) * 9];
      for (int k = 0; k < 3; ++k) {
        t[k] = sdr[s + k];
        t[3 + k] = plus[s + k];
        t[6 + k] = mask[s + k];
      }
    }
  }
  EXPECT_TRUE(sameSamples(got, want, 9 * tw));
}

// ---------------------------------------------------------------------------------------------
// Failure paths. PoCL runs every launch the checks let through (a zero-sized range is a no-op
// and the driver stand-in splits non-uniform ranges), so the refused launch here is one for a
// program the engine does not hold: runKernel's own code, -48.

class LaunchFailures : public LaunchTest {
 protected:
  // Dropping the program makes every launch in these tests refer to a program the engine does not
  // hold.
  void SetUp() override {
    LaunchTest::SetUp();
    framework::ocl::CLEngine::getInstance()->deInit("transform");
  }
  void TearDown() override {
    // Registers the program again so later tests in the process find it; the ASSERT fails this
    // test if that does not work.
    ASSERT_EQ(0, framework::ocl::CLEngine::getInstance()->init(
                     "transform", ocltest::kCachePath,
                     framework::ocl::CLEngine::KERNEL_COM_BINARY_FIRST));
    LaunchTest::TearDown();
  }
};

TEST_F(LaunchFailures, LaunchersReturnTheLaunchCode) {
  const int w = 64, h = 64;
  // 96 rows: the luma and chroma rows of a 64 x 64 picture.
  CLBuffer p010Img = makeBuffer(kImg, w, 96, U16C1), nv21Img = makeBuffer(kImg, w, 96, U8C1);
  CLBuffer table = makeBuffer(kBuf, 1024, 1, F32C1), ccm = makeBuffer(kBuf, 9, 1, F32C1);
  CLBuffer mask = makeBuffer(kBuf, 32, 32, U8C3), small = makeBuffer(kBuf, 32, 48, U16C1);
  // A launcher call together with the exact "odt" log lines it must leave.
  struct Row {
    const char* name;
    std::function<int()> call;
    std::vector<std::string> odtLines;
  };
  const Row rows[] = {
      {"cvtmHdr2SdrP010",
       [&] { return DT::cvtmHdr2SdrP010(p010Img, p010Img, table, w, h, true); },
       {"odt_cvtm_gamma_p010 failed: error code is -48\n"}},
      {"p010ToRgbaF16 (no newline)",
       [&] {
         // Made inside the lambda, so the F16 image exists only for its own row.
         CLBuffer rgba = makeBuffer(kImg, w, h, F16C4);
         return DT::p010ToRgbaF16(rgba, p010Img, w, h, true);
       },
       {"odt_p010_to_rgbaf16 failed: error code is -48"}},
      {"hdr2SdrPhoto",
       [&] { return DT::hdr2SdrPhoto(nv21Img, p010Img, table, w, h, 1, 1, true); },
       {"odt_hdr_p010_to_sdr_nv21 failed: error code is -48\n"}},
      {"hdr2SdrCalcGainMaskPhoto",
       [&] {
         return DT::hdr2SdrCalcGainMaskPhoto(mask, nv21Img, p010Img, table, ccm, w, h, 1, 1, true);
       },
       {"odt_hdr_p010_to_sdr_nv21_cal_gainmap failed: error code is -48\n"}},
      // Both passes run and fail; the first code is returned.
      {"resizeBilinearP010",
       [&] { return DT::resizeBilinearP010(small, p010Img, w, h, 2.0f, 2.0f, true); },
       {"odt_resize_bn_p010_y_plane failed: error code is -48",
        "odt_resize_bn_p010_uv_plane failed: error code is -48"}},
  };
  // For each row the log is cleared first, so only that call's lines are compared.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platform::logClear();
    EXPECT_EQ(-48, r.call());
    // Compares the whole vector: the count, the order and each text, including whether it ends in
    // a newline.
    EXPECT_EQ(r.odtLines, lines("odt"));
  }
}

TEST_F(LaunchFailures, GuidedFilterAndRefinementStopAtTheFailedStep) {
  CLBuffer a = makeBuffer(kBuf, 32, 20, F32C1), g = makeBuffer(kBuf, 32, 20, F32C1);
  const bool wait = true;
  platform::logClear();
  // guideLocal itself returns -1, while its log line carries the -48 of the failed step.
  EXPECT_EQ(-1, GuideFilter::guideLocal(a, g, a, wait));
  EXPECT_EQ(
      1u, linesWith("zuveravoz", "AIHdrRecovery::guideLocal()->process step1 failed: -48").size());

  CLBuffer sdr = makeBuffer(kBuf, 64, 96, U8C1), mask = makeBuffer(kBuf, 32, 32, U8C3);
  CLBuffer hdr = makeBuffer(kImg, 64, 96, U16C1), table = makeBuffer(kBuf, 1024, 1, F32C1);
  CLBuffer ccm = makeBuffer(kBuf, 9, 1, F32C1), netOut = makeBuffer(kBuf, 6 * 24, 20, F32C1);
  CLBuffer netIn = makeBuffer(kBuf, 9 * 24, 20, F32C1);
  platform::logClear();
  // The failure of the first step is the return value.
  EXPECT_EQ(-48,
            DT::refineSdrAndCalcMask(sdr, mask, hdr, table, ccm, 0.5f, 0.2f, 0.8f, 1.6f, 1.6f, 4.9f,
                                     netOut, netIn, 6, 9, 4, 16, 12, 32, 32, 0.5f, false, true));
  EXPECT_EQ(1u, linesWith("zuveravoz", "aihdrrecovery_get_offset_f32_buf failed, ret=-48").size());
  // No end or elapsed-time lines: the refinement stops at the failed step.
  EXPECT_TRUE(linesWith("zuveravoz", "end").empty());
  EXPECT_TRUE(linesWith("zuveravoz", "elapsed time").empty());
}

}  // namespace
}  // namespace launchtest
