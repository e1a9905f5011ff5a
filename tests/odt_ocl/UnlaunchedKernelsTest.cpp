// Kernels of the program "transform" that no code launches: the channel reduction and
// patch merge families and the patch-wise AITM network kernels. Each runs once on a tiny
// input with a known result.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OdtClFixture.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"

using namespace odtcl;
using namespace odtref;
using namespace odttest;

namespace {

// Reads an RGBA half image as floats.
std::vector<float> readHalfImage(Env& env, const Mem& img, int w, int h) {
  // Each texel comes back as four 16-bit words that are widened one by one, so callers index the
  // result as (y * w + x) * 4 + c, with the alpha value at + 3.
  std::vector<uint16_t> bits = env.readImage<uint16_t>(img, w, h, 4);
  std::vector<float> out(bits.size());
  for (size_t i = 0; i < bits.size(); ++i) {
    out[i] = fromHalf(bits[i]);
  }
  return out;
}

// This is the buffer form of the image reader: it widens n half words to floats so that half
// outputs can be compared exactly against asHalf values.
std::vector<float> readHalfBuffer(Env& env, const Mem& buf, size_t n) {
  std::vector<uint16_t> bits = env.read<uint16_t>(buf, n);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = fromHalf(bits[i]);
  }
  return out;
}

// Half bits of v repeated n times; the tests use it for inputs and also for sentinel fills such as
// -1, so any element a kernel leaves unwritten fails the comparison.
std::vector<uint16_t> halfs(size_t n, float v) { return std::vector<uint16_t>(n, toHalf(v)); }

// v as a half stores it: rounded to nearest, ties to even. Half outputs of plain arithmetic
// equal it exactly; a store that truncates is a step low on about half the values.
float asHalf(float v) { return fromHalf(toHalf(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Channel reduction and patch merge families.

namespace {

template <typename T>
void checkChannelReduction(const char* type) {
  // The source holds 4 channels per pixel with a row pitch of 3 pixels; the destination holds 3
  // channels with a pitch of 2. Example: pixel (1, 1) reads source index (1 * 3 + 1) * 4 = 16, so
  // the values 17, 18 and 19 should land at destination index (1 * 2 + 1) * 3 = 9.
  SCOPED_TRACE(type);
  Env& env = Env::get();
  const int srcCh = 4, dstCh = 3, srcStride = 3, dstStride = 2;
  std::vector<T> src(static_cast<size_t>(srcStride) * 2 * srcCh);
  // Values 1 to 24 fit in u8 and are exact in every type, so each element tells where it came
  // from.
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = static_cast<T>(i + 1);
  }
  // The value 99 appears nowhere in the source, so an element the kernel skips stays visibly 99.
  std::vector<T> init(static_cast<size_t>(dstStride) * 2 * dstCh, static_cast<T>(99));
  Mem in = env.buffer(src), out = env.buffer(init);
  // The 2 x 2 launch visits every destination pixel; the source column 2 lies beyond it and is
  // never read.
  ASSERT_EQ(env.run(env.kernel(std::string("utils_ch_reduction_") + type + "_buf"), range2(2, 2),
                    nullptr, in, out, srcStride, dstStride, srcCh, dstCh),
            CL_SUCCESS);
  std::vector<T> want = init;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < dstCh; ++c) {
        // Only channels 0 to dstCh - 1 are copied; source channel 3 is dropped.
        want[(y * dstStride + x) * dstCh + c] = src[(y * srcStride + x) * srcCh + c];
      }
    }
  }
  EXPECT_EQ(env.read<T>(out, want.size()), want);
}

// Patch 3 x 3 inside a padding of 1 merged at (3, 2) of a 5 x 4 image (row pitch 6
// pixels): its last column and row fall outside and are skipped.
constexpr int kPad = 1, kPatch = 3, kPatchStride = kPatch + 2 * kPad;
// The merge pitch of 6 is wider than the image width of 5, so column 5 of every row is a gap that
// must keep the fill value.
constexpr int kImageW = 5, kImageH = 4, kMergeStride = 6, kPatchX = 3, kPatchY = 2;

template <typename T>
std::vector<T> expectedMerge(int n, const std::vector<float>& patchValue, T fill) {
  // The patch buffer always has 4 floats per pixel, whatever n is. Patch pixel (x, y) is read from
  // padded position (x + kPad, y + kPad). Example: (0, 0) reads index (1 * 5 + 1) * 4 = 24, which
  // holds value 25, and writes it to merge pixel (3, 2).
  std::vector<T> want(static_cast<size_t>(kMergeStride) * kImageH * n, fill);
  for (int y = 0; y < kPatch; ++y) {
    for (int x = 0; x < kPatch; ++x) {
      int ox = x + kPatchX, oy = y + kPatchY;
      // Only patch pixels with x and y in {0, 1} land inside the image, so 4 merge pixels receive
      // values and everything else keeps the fill.
      if (ox >= kImageW || oy >= kImageH) {
        continue;
      }
      for (int c = 0; c < n; ++c) {
        want[(oy * kMergeStride + ox) * n + c] =
            static_cast<T>(patchValue[((y + kPad) * kPatchStride + x + kPad) * 4 + c]);
      }
    }
  }
  return want;
}

// The value of channel c of patch pixel p: small integers, exact in every type.
std::vector<float> patchValues() {
  // 5 x 5 pixels x 4 channels gives 100 values, 1 to 100. The modulus never wraps here, and every
  // value is exact in u8 and in half.
  std::vector<float> v(static_cast<size_t>(kPatchStride) * kPatchStride * 4);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<float>(i % 250 + 1);
  }
  return v;
}

template <typename T>
void checkPatchMergeBuf(const char* type, int n) {
  SCOPED_TRACE(std::string(type) + " c" + std::to_string(n) + " buf");
  Env& env = Env::get();
  std::vector<float> values = patchValues();
  std::vector<T> patch(static_cast<size_t>(kPatchStride) * kPatchStride * n);
  for (int p = 0; p < kPatchStride * kPatchStride; ++p) {
    for (int c = 0; c < n; ++c) {
      // Each pixel is packed down to n channels, keeping channels 0 to n - 1 of the four float
      // values.
      patch[p * n + c] = static_cast<T>(values[p * 4 + c]);
    }
  }
  // 251 is larger than any patch value, so a leftover fill can never pass for a merged value.
  const T fill = static_cast<T>(251);
  std::vector<T> init(static_cast<size_t>(kMergeStride) * kImageH * n, fill);
  Mem in = env.buffer(patch), out = env.buffer(init);
  std::string name =
      std::string("common_func_patch_merge_") + type + "_c" + std::to_string(n) + "_buf";
  // One work item per unpadded patch pixel. The kernel receives the patch origin, the image size,
  // the pad and both pitches.
  ASSERT_EQ(env.run(env.kernel(name), range2(kPatch, kPatch), nullptr, in, out, kPatchX, kPatchY,
                    kImageW, kImageH, kPad, kPatchStride, kMergeStride),
            CL_SUCCESS);
  EXPECT_EQ(env.read<T>(out, init.size()), expectedMerge<T>(n, values, fill));
}

// Image form: float images for the float types, unsigned 16-bit images for the integer ones.
template <typename T>
void checkPatchMergeImg(const char* type, int n, bool floatImage, bool halfStorage) {
  SCOPED_TRACE(std::string(type) + " c" + std::to_string(n) + " img");
  Env& env = Env::get();
  std::vector<float> values = patchValues();
  Mem img;
  if (floatImage) {
    img = env.imageRgbaFloat(kPatchStride, kPatchStride, values.data());
  } else {
    // Converting the values to 16 bits is exact because they are small integers.
    std::vector<uint16_t> u(values.begin(), values.end());
    img = env.imageRgbaU16(kPatchStride, kPatchStride, u.data());
  }
  // With half storage the buffer holds half bit patterns, so the fill has to be the bits of 251.0,
  // not the integer 251.
  const T fill = halfStorage ? static_cast<T>(toHalf(251.0f)) : static_cast<T>(251);
  std::vector<T> init(static_cast<size_t>(kMergeStride) * kImageH * n, fill);
  Mem out = env.buffer(init);
  std::string name =
      std::string("common_func_patch_merge_") + type + "_c" + std::to_string(n) + "_img";
  ASSERT_EQ(env.run(env.kernel(name), range2(kPatch, kPatch), nullptr, img, out, kPatchX, kPatchY,
                    kImageW, kImageH, kPad, kPatchStride, kMergeStride),
            CL_SUCCESS);
  std::vector<T> got = env.read<T>(out, init.size());
  // Half results are widened and compared against the float expectation; this is exact because the
  // patch values and 251 are exact in half.
  if (halfStorage) {
    std::vector<float> asFloat(got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      asFloat[i] = fromHalf(static_cast<uint16_t>(got[i]));
    }
    EXPECT_EQ(asFloat, expectedMerge<float>(n, values, 251.0f));
  } else {
    EXPECT_EQ(got, expectedMerge<T>(n, values, fill));
  }
}

}  // namespace

TEST(UnlaunchedFamilies, ChannelReduction) {
  checkChannelReduction<uint8_t>("u8");
  checkChannelReduction<uint16_t>("u16");
  checkChannelReduction<uint16_t>("fp16");  // half data moved as 16-bit words
  checkChannelReduction<float>("fp32");
}

TEST(UnlaunchedFamilies, PatchMerge) {
  // Channel counts 1 to 4 cover the suffixes c1 to c4 for four types in both buffer and image
  // form, 32 launches in all.
  for (int n = 1; n <= 4; ++n) {
    checkPatchMergeBuf<uint16_t>("fp16", n);
    checkPatchMergeBuf<uint8_t>("u8", n);
    checkPatchMergeBuf<float>("fp32", n);
    checkPatchMergeBuf<uint16_t>("u16", n);
    checkPatchMergeImg<uint16_t>("fp16", n, true, true);
    checkPatchMergeImg<uint8_t>("u8", n, false, false);
    checkPatchMergeImg<float>("fp32", n, true, false);
    checkPatchMergeImg<uint16_t>("u16", n, false, false);
  }
}

// ---------------------------------------------------------------------------------------
// Patch-wise AITM network kernels.

TEST(UnlaunchedNetworkKernels, NormaliseRotatePad) {
  Env& env = Env::get();
  // Padding 3 x 2 by 1 on each side gives a 5 x 4 picture, written as 3 half channels per pixel.
  const int w = 3, h = 2, pad = 1, pw = w + 2 * pad, ph = h + 2 * pad;
  std::vector<float> texels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < texels.size(); ++i) {
    // The texel values are 0.0 to 0.6. Scaled by 1.5 they reach at most 0.9, so the clamp to 1 is
    // never reached here.
    texels[i] = 0.1f * static_cast<float>(i % 7);
  }
  Mem src = env.imageRgbaFloat(w, h, texels.data()), dst = env.buffer(halfs(pw * ph * 3, -1.0f));
  const float scale = 1.5f;
  // The final argument 90 selects the rotation that the index mapping below models.
  ASSERT_EQ(env.run(env.kernel("aitmc_normalize_rotate_pad_f32_img_buf"), range2(pw, ph), nullptr,
                    src, dst, w, h, pad, scale, 90),
            CL_SUCCESS);
  std::vector<float> got = readHalfBuffer(env, dst, static_cast<size_t>(pw) * ph * 3);
  // Rotated by 90: padded (x, y) goes to (ph - 1 - y, x) of a ph-wide picture.
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      // padReflect101Idx from the reference maps each padded coordinate back into the source
      // range.
      int sx = padReflect101Idx(x, pad, w), sy = padReflect101Idx(y, pad, h);
      // A rotated row is ph wide. Example: padded (0, 0) maps to d = 0 * 4 + 3 = 3, and padded (4,
      // 3) maps to d = 4 * 4 + 0 = 16.
      int d = x * ph + (ph - 1 - y);
      for (int c = 0; c < 3; ++c) {
        // The expectation is computed in float and then rounded through half, matching an output
        // buffer that stores half.
        float want = fromHalf(toHalf(clampF(texels[(sy * w + sx) * 4 + c] * scale, 0.0f, 1.0f)));
        EXPECT_EQ(got[d * 3 + c], want) << "padded (" << x << ", " << y << ") channel " << c;
      }
    }
  }
}

TEST(UnlaunchedNetworkKernels, NormaliseRotateBilinearPad) {
  Env& env = Env::get();
  // A 6 x 4 source is scaled down to 3 x 2 and padded by 2, giving a 7 x 6 output.
  const int sw = 6, sh = 4, dw = 3, dh = 2, pad = 2;
  const int pw = dw + 2 * pad, ph = dh + 2 * pad;
  // Blending equal texels leaves 0.4 wherever the kernel samples, so the test checks only the
  // scale of 2.0 (0.8) and that every padded element is written over the -1 fill.
  Mem src = env.buffer(std::vector<float>(sw * sh * 3, 0.4f)),
      dst = env.buffer(halfs(pw * ph * 3, -1.0f));
  ASSERT_EQ(env.run(env.kernel("aitmc_normalize_rotate_bilinear_pad_f32_img_buf"), range2(pw, ph),
                    nullptr, src, dst, sw, sh, dw, dh, pad, 2.0f, 0),
            CL_SUCCESS);
  for (float v : readHalfBuffer(env, dst, static_cast<size_t>(pw) * ph * 3)) {
    EXPECT_EQ(v, fromHalf(toHalf(0.8f)));
  }
}

TEST(UnlaunchedNetworkKernels, ResizeDepad) {
  Env& env = Env::get();
  const int sw = 4, sh = 3, pad = 2, dw = 8, dh = 6;
  // The padded source is 8 x 7 half RGB: a 4 x 3 interior of 0.25 surrounded by a border of 9.0.
  const int pw = sw + 2 * pad, ph = sh + 2 * pad;
  // If any output pixel drew on the border, the 9.0 would raise its value. An all-0.25 output
  // shows that sampling stayed inside the interior while upscaling to 8 x 6.
  std::vector<uint16_t> src = halfs(pw * ph * 3, 9.0f);  // padding
  for (int y = pad; y < pad + sh; ++y) {
    for (int x = pad; x < pad + sw; ++x) {
      for (int c = 0; c < 3; ++c) {
        src[(y * pw + x) * 3 + c] = toHalf(0.25f);
      }
    }
  }
  Mem in = env.buffer(src), out = env.buffer(std::vector<float>(dw * dh * 3, -1.0f));
  ASSERT_EQ(env.run(env.kernel("aitmc_resize_bilinear_false_depad_rgb_fp32_buf"), range2(dw, dh),
                    nullptr, in, out, sw, sh, pad, dw, dh),
            CL_SUCCESS);
  // Interpolating between equal values of 0.25 gives exactly 0.25 in float.
  for (float v : env.read<float>(out, dw * dh * 3)) {
    EXPECT_EQ(v, 0.25f);
  }
}

TEST(UnlaunchedNetworkKernels, FaceGuideAndColourMatrices) {
  Env& env = Env::get();
  // The face guide block and the multiple cal block both use this identity curve, 65536 entries
  // indexed by the scaled value.
  std::vector<float> identity65536 = identityCurve(65536);
  {
    SCOPED_TRACE("face guide: mean x coeff through the curve");
    Mem src = env.buffer(std::vector<float>{0.2f, 0.4f, 0.6f}), dst = env.buffer(halfs(1, -1.0f)),
        curve = env.buffer(identity65536);
    ASSERT_EQ(env.run(env.kernel("aitmc_get_faceGuide_f16_c1_buf"), range2(1, 1), nullptr, src, dst,
                      curve, 1, 1, 1.5f),
              CL_SUCCESS);
    // (0.2 + 0.4 + 0.6) / 3 x 1.5 = 0.6, entry round(0.6 x 65535) of the identity curve.
    EXPECT_EQ(readHalfBuffer(env, dst, 1)[0], asHalf(39321.0f / 65535.0f));
  }
  {
    SCOPED_TRACE("face CCM: mask 255 takes the face matrix, 0 the other");
    const float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1},
                face[9] = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f};
    // Both pixels hold the same RGB, so any difference in the results comes only from the mask.
    // buffer(9 * 4, ptr) takes 36 bytes, which is nine floats per matrix.
    Mem rgb = env.buffer(std::vector<float>{0.2f, 0.4f, 0.6f, 0.2f, 0.4f, 0.6f}),
        m1 = env.buffer(9 * 4, ccm), m2 = env.buffer(9 * 4, face),
        mask = env.buffer(std::vector<uint8_t>{255, 0});
    ASSERT_EQ(env.run(env.kernel("aitm_ccm_faceccm_f32_buf"), range2(2, 1), nullptr, rgb, m1, m2,
                      mask, 2, 1),
              CL_SUCCESS);
    // The kernel writes its result back into rgb, so the result is read from there.
    std::vector<float> got = env.read<float>(rgb, 6);
    // Halving and the identity are exact in float.
    const float want[6] = {0.1f, 0.2f, 0.3f, 0.2f, 0.4f, 0.6f};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(got[i], want[i]);
    }
  }
  {
    SCOPED_TRACE("CCM in place, clamped");
    // Read row by row, the matrix gives r' = g, g' = b and b' = 2r. For (0.7, 0.2, 0.3) that is
    // (0.2, 0.3, 1.4), and the clamp brings b' down to 1.0.
    const float rotate[9] = {0, 1, 0, 0, 0, 1, 2, 0, 0};
    Mem rgb = env.buffer(std::vector<float>{0.7f, 0.2f, 0.3f}), m = env.buffer(9 * 4, rotate);
    ASSERT_EQ(env.run(env.kernel("aitm_ccm_f32_buf"), range2(1, 1), nullptr, rgb, m, 1, 1),
              CL_SUCCESS);
    EXPECT_EQ(env.read<float>(rgb, 3), (std::vector<float>{0.2f, 0.3f, 1.0f}));
  }
  {
    SCOPED_TRACE("multiple cal: channels fnum x 3 + offset");
    // The network input has 9 channels. With the 1 and 2 passed below, the three results go to
    // channels 1 * 3 + 2 = 5, 6 and 7, and the other channels keep -1.
    const int netInCh = 9;
    Mem src = env.buffer(std::vector<float>{0.1f, 0.2f, 0.8f}),
        net = env.buffer(halfs(netInCh, -1.0f)), curve = env.buffer(identity65536);
    ASSERT_EQ(env.run(env.kernel("aitmc_multipleCal_f16_c1_buf"), range2(1, 1), nullptr, src, net,
                      curve, 1, 1, 2.0f, 1, 2, netInCh),
              CL_SUCCESS);
    std::vector<float> got = readHalfBuffer(env, net, netInCh);
    // Curve entries round(65535 x 0.2) and round(65535 x 0.4) over 65535.
    const float want[9] = {-1, -1, -1, -1, -1, 13107.0f / 65535.0f, 26214.0f / 65535.0f, 1.0f, -1};
    for (int i = 0; i < netInCh; ++i) {
      EXPECT_EQ(got[i], asHalf(want[i])) << "channel " << i;
    }
  }
}

TEST(UnlaunchedNetworkKernels, NetworkSplitAndMerge) {
  Env& env = Env::get();
  // These are the quantisation scale and zero point for every block below: q = v / qs + zp, so 0.5
  // becomes 600, and 600 dequantises to (600 - 100) x 0.001 = 0.5.
  const float qs = 0.001f, zp = 100.0f;
  {
    SCOPED_TRACE("down split: curve and quantisation over the padded patch");
    const int sw = 4, sh = 3, pwid = 2, phgt = 2, pad = 1;
    // A 2 x 2 patch padded by 1 gives a 4 x 4 output of 3 channels.
    const int pw = pwid + 2 * pad, ph = phgt + 2 * pad;
    Mem src = env.buffer(std::vector<float>(sw * sh * 3, 0.25f)),
        dst = env.buffer(std::vector<uint16_t>(pw * ph * 3, 0));
    // pow(1 x v, 1) below the threshold: the value itself; 0.25 / 0.001 + 100 = 350.
    ASSERT_EQ(
        env.run(env.kernel("aitmc_downNet_split_u16_c3_buf"), range2(pw, ph), nullptr, src, dst, sw,
                sh, 1, 1, pwid, phgt, pad, 1.0f, 1.0f, 1.0f, 0.1f, 2.0f, 1.0f, 0.5f, qs, zp),
        CL_SUCCESS);
    // The source is constant, so every element, padding included, should be 350.
    for (uint16_t q : env.read<uint16_t>(dst, pw * ph * 3)) {
      EXPECT_EQ(q, 350);
    }
  }
  {
    SCOPED_TRACE("up split: one channel");
    // 12 floats form a 4 x 3 single-channel source, split into a 4 x 4 patch; 0.5 / 0.001 + 100 =
    // 600.
    Mem src = env.buffer(std::vector<float>(12, 0.5f)),
        dst = env.buffer(std::vector<uint16_t>(16, 0));
    ASSERT_EQ(env.run(env.kernel("aitmc_upNetSplit_u16_c1_buf"), range2(4, 4), nullptr, src, dst, 4,
                      3, 0, 0, 2, 2, 1, qs, zp),
              CL_SUCCESS);
    for (uint16_t q : env.read<uint16_t>(dst, 16)) {
      EXPECT_EQ(q, 600);
    }
  }
  // Patch pixel (x, y) is weighted by blendH[x] x blendV[y]. Example: (0, 1) gets 0.5 x 0.25 =
  // 0.125.
  const std::vector<float> blendH = {0.5f, 1.0f}, blendV = {1.0f, 0.25f};
  Mem bh = env.buffer(blendH), bv = env.buffer(blendV);
  // 12 words cover a 2 x 2 patch of up to three channels; the single-channel merges read the first
  // 4.
  Mem q600 = env.buffer(std::vector<uint16_t>(12, 600));  // dequantised 0.5
  {
    SCOPED_TRACE("down merge: weighted patch added to the tone-map input");
    const int iw = 3, ih = 3;
    // The 3 x 3 tone-map input starts at 0.1. The patch sits at (1, 1), so row 0 and column 0
    // should stay at 0.1.
    Mem tm = env.buffer(std::vector<float>(iw * ih, 0.1f));
    ASSERT_EQ(env.run(env.kernel("aitmc_downNet_merge_f32_c1_buf"), range2(2, 2), nullptr, q600, tm,
                      bh, bv, 1, 1, 2, 2, iw, ih, qs, zp),
              CL_SUCCESS);
    std::vector<float> got = env.read<float>(tm, iw * ih);
    std::vector<float> want(iw * ih, 0.1f);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        // Example: patch pixel (1, 0) lands at index 1 * 3 + 2 = 5 and becomes 0.1 + 0.5 x 1.0 x
        // 1.0 = 0.6.
        want[(y + 1) * iw + x + 1] = 0.1f + 0.5f * blendH[x] * blendV[y];
      }
    }
    for (int i = 0; i < iw * ih; ++i) {
      EXPECT_EQ(got[i], want[i]) << "pixel " << i;
    }
  }
  {
    SCOPED_TRACE("up merge: weighted patch added to a half buffer");
    // Four halves of 0.25 form a 2 x 2 buffer that the patch at (0, 0) covers completely.
    Mem dst = env.buffer(halfs(4, 0.25f));
    ASSERT_EQ(env.run(env.kernel("aitmc_upNetmerge_f16_c1_buf"), range2(2, 2), nullptr, q600, dst,
                      bh, bv, 0, 0, 2, 2, 2, 2, qs, zp),
              CL_SUCCESS);
    std::vector<float> got = readHalfBuffer(env, dst, 4);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        // Example: (1, 1) becomes 0.25 + 0.5 x 1.0 x 0.25 = 0.375, which is exact in half.
        EXPECT_EQ(got[y * 2 + x], asHalf(0.25f + 0.5f * blendH[x] * blendV[y]));
      }
    }
  }
  {
    SCOPED_TRACE("up merge into a rotated image");
    // The base buffer is 2 x 2 half RGB; the result goes to a separate RGBA half image.
    Mem base = env.buffer(halfs(4 * 3, 0.25f)), img = env.imageRgbaHalf(2, 2);
    ASSERT_EQ(env.run(env.kernel("aitmc_upNetmerge_and_post_rotate_f16_img_buf"), range2(2, 2),
                      nullptr, q600, base, img, bh, bv, 0, 0, 2, 2, 2, 2, qs, zp, 180),
              CL_SUCCESS);
    std::vector<float> got = readHalfImage(env, img, 2, 2);
    // Pixel (0, 0) (weight 0.5) lands at (1, 1).
    EXPECT_EQ(got[(1 * 2 + 1) * 4], asHalf(0.25f + 0.5f * 0.5f));
    // The alpha channel of the output image is expected to be 1.
    EXPECT_EQ(got[(1 * 2 + 1) * 4 + 3], 1.0f);
  }
  {
    SCOPED_TRACE("up merge gain on the scaled source into a rotated image");
    // A constant 0.6 source, so the gain alone determines the output.
    Mem src = env.buffer(std::vector<float>(4 * 3, 0.6f)), img = env.imageRgbaHalf(2, 2);
    ASSERT_EQ(
        env.run(env.kernel("aitmc_upNetmerge_and_post_rotate_bilinear_gain_f16_img_buf"),
                range2(2, 2), nullptr, q600, src, img, bh, bv, 0, 0, 2, 2, 2, 2, qs, zp, 1.0f, 0),
        CL_SUCCESS);
    std::vector<float> got = readHalfImage(env, img, 2, 2);
    // Pixel (1, 0): gain 0.5 x 1.0 x 1.0; 0.6 x 0.5 = 0.3.
    EXPECT_EQ(got[1 * 4], asHalf(0.6f * 0.5f));
  }
}

TEST(UnlaunchedNetworkKernels, RotationsIntoImages) {
  Env& env = Env::get();
  {
    SCOPED_TRACE("post rotate by 180");
    // Six halves make a 2 x 1 RGB picture.
    std::vector<uint16_t> src = {toHalf(0.1f), toHalf(0.2f), toHalf(0.3f),
                                 toHalf(0.4f), toHalf(0.5f), toHalf(0.6f)};
    Mem in = env.buffer(src), img = env.imageRgbaHalf(2, 1);
    ASSERT_EQ(env.run(env.kernel("aitmc_post_rotate_f16_img_buf"), range2(2, 1), nullptr, in, img,
                      2, 1, 180),
              CL_SUCCESS);
    std::vector<float> got = readHalfImage(env, img, 2, 1);
    // A 180-degree rotation of a 2 x 1 picture swaps its two pixels; got[4] is the red channel of
    // output pixel (1, 0).
    EXPECT_EQ(got[4], fromHalf(src[0]));  // (0, 0) -> (1, 0)
    EXPECT_EQ(got[0], fromHalf(src[3]));
  }
  {
    SCOPED_TRACE("bilinear gain of small pictures");
    // The two small 2 x 2 pictures give the gain as a ratio, and the 4 x 4 source at 0.8 is
    // multiplied by it.
    Mem smallSrc = env.buffer(halfs(2 * 2 * 3, 0.5f)),
        smallDst = env.buffer(halfs(2 * 2 * 3, 0.25f)),
        src = env.buffer(std::vector<float>(4 * 4 * 3, 0.8f)), img = env.imageRgbaHalf(4, 4);
    ASSERT_EQ(env.run(env.kernel("aitmc_post_rotate_bilinear_gain_f16_img_buf"), range2(4, 4),
                      nullptr, smallSrc, smallDst, src, img, 2, 2, 4, 4, 1.0f, 0),
              CL_SUCCESS);
    // The image read includes the alpha channel, so each value is either the colour result or 1.
    for (float v : readHalfImage(env, img, 4, 4)) {
      // Colour 0.8 x 0.25 / (0.5 + 1e-6), alpha 1.
      EXPECT_TRUE(v == asHalf(0.8f * (0.25f / (0.5f + 0.000001f))) || v == 1.0f) << v;
    }
  }
  {
    SCOPED_TRACE("mask read, rotated by 270");
    // 200 / 255 lies 0.27 of a half step above a half, 108 / 255 0.78: one rounds down, the
    // other up.
    Mem mask = env.buffer(std::vector<uint8_t>{200, 108}), dst = env.buffer(halfs(2, -1.0f));
    // Two mask bytes are read with a scale of 1 / 255 and a rotation of 270 into a 1 x 2 half
    // buffer.
    ASSERT_EQ(env.run(env.kernel("aitm_read_mask_u8_f16_buf"), range2(2, 1), nullptr, mask, dst, 2,
                      1, 1.0f / 255.0f, 270),
              CL_SUCCESS);
    std::vector<float> got = readHalfBuffer(env, dst, 2);
    // (x, 0) goes to (0, 1 - x) of a one-wide picture.
    EXPECT_EQ(got[1], asHalf(200.0f * (1.0f / 255.0f)));
    EXPECT_EQ(got[0], asHalf(108.0f * (1.0f / 255.0f)));
  }
  {
    SCOPED_TRACE("CCM, curve and gamma");
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Mem src = env.buffer(std::vector<float>{0.5f, 0.25f, 1.0f}), ccm = env.buffer(9 * 4, identity),
        curve = env.buffer(identityCurve(65536)), img = env.imageRgbaHalf(1, 1);
    // Identity matrix, identity curve and gamma 2.0 square each value: 0.5 becomes 0.25, 0.25
    // becomes 0.0625 and 1 stays 1.
    ASSERT_EQ(env.run(env.kernel("sunset_ccm_bps_gamma_rotate_f32_Img_buf"), range2(1, 1), nullptr,
                      src, img, ccm, curve, 1, 1, 2.0f, 0),
              CL_SUCCESS);
    std::vector<float> got = readHalfImage(env, img, 1, 1);
    // powr may round differently from the exact square: one half step of each value.
    EXPECT_NEAR(got[0], 0.25f, 0.25f / 1024);
    EXPECT_NEAR(got[1], 0.0625f, 0.0625f / 1024);
    EXPECT_NEAR(got[2], 1.0f, 1.0f / 1024);
  }
}

TEST(UnlaunchedNetworkKernels, DownsampleMax) {
  Env& env = Env::get();
  std::vector<float> texels(4 * 4 * 4, 0.2f);
  // Index (1 * 4 + 0) * 4 + 1 = 17 is the green channel of pixel (0, 1).
  texels[(1 * 4 + 0) * 4 + 1] = 0.9f;  // green of (0, 1), inside block (0, 0)
  Mem src = env.imageRgbaFloat(4, 4, texels.data());
  // Both runs read the same image; only the clip flag changes.
  for (int clip : {0, 1}) {
    SCOPED_TRACE(clip ? "clipped" : "not clipped");
    Mem mx = env.buffer(std::vector<float>(12, -1.0f)),
        bl = env.buffer(std::vector<float>(12, -1.0f));
    // 2 x 2 outputs, each taken from a 2 x 2 block of the 4 x 4 image, with 0.5 as the clip level.
    // mx and bl hold 2 x 2 x 3 floats.
    ASSERT_EQ(env.run(env.kernel("aitmc_downsample_max_f32_img_buf"), range2(2, 2), nullptr, src,
                      mx, bl, 4, 4, 2, 2, 2, 0.5f, clip),
              CL_SUCCESS);
    std::vector<float> got = env.read<float>(mx, 12);
    // got[1] is the green maximum of block (0, 0): 0.9 without clipping, 0.5 with it.
    EXPECT_EQ(got[1], clip ? 0.5f : 0.9f);
    for (int i = 2; i < 12; ++i) {
      // Every other block and channel sees only 0.2 texels.
      EXPECT_EQ(got[i], 0.2f) << "element " << i;
    }
    // The sample is a weighted mean of texels 0.2 and 0.9 (clipped: at most 0.5), so it lies
    // between them; no rounding slack is needed.
    for (float v : env.read<float>(bl, 12)) {
      EXPECT_GE(v, 0.2f);
      EXPECT_LE(v, clip ? 0.5f : 0.9f);
    }
  }
}
