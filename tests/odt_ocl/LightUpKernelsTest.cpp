// Light-up and AI recovery kernels of the program "transform": the local guided filter
// against a naive CPU guided filter, the SDR-plus light-up, the network inputs and tensor
// padding, the offset planes and the final blend with a synthetic network result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "OdtClFixture.h"
#include "OdtReference.h"
#include "OdtRecoveryReference.h"
#include "OdtTestUtil.h"

using namespace odtcl;
using namespace odtref;
using namespace odttest;

// ---------------------------------------------------------------------------------------
// Local guided filter (radius 1, mirror with edge repeat) against a double reference. The
// kernel's float sums of nine products and the variance difference lose a few ulps (3.3e-7 at
// most on these pictures): relative 1e-6 with a floor of 1.

namespace {

// Runs both passes as the launcher does: work-groups of 130 items along x, 4 rows each.
void runLocalGuidedFilter(Env& env, const Mem& src, const Mem& guide, const Mem& dst, int cols,
                          int rows) {
  const int kerSize = 3, blockY = 4;
  const float eps = 0.081f;
  const size_t local[2] = {static_cast<size_t>(kerSize + 127), 1};
  const std::array<size_t, 2> global = {static_cast<size_t>(kerSize + 127) * ((cols + 127) >> 7),
                                        static_cast<size_t>((rows + 3) / 4)};
  Mem ab = env.buffer(static_cast<size_t>(cols) * rows * 2 * sizeof(float));
  ASSERT_EQ(
      env.run(env.kernel("filter_guide_local_clacab_f32_c1_odt"), global, local, src, guide, ab,
              Local{static_cast<size_t>(kerSize + 127) * 64}, blockY, cols, rows, kerSize, eps),
      CL_SUCCESS);
  ASSERT_EQ(
      env.run(env.kernel("filter_guide_local_guide_f32_c1_odt"), global, local, ab, guide, dst,
              Local{static_cast<size_t>(kerSize + 127) * blockY * 8}, blockY, cols, rows, kerSize),
      CL_SUCCESS);
}

}  // namespace

TEST(LocalGuidedFilter, MatchesNaiveFilter) {
  Env& env = Env::get();
  struct Case {
    int cols, rows;
    bool inPlace;
  };
  // 300 x 37: three work-groups and a last block of one row; 20 x 6: a picture narrower
  // than one work-group; in place as the recovery path runs it.
  for (const Case& c : {Case{300, 37, false}, Case{20, 6, false}, Case{300, 37, true}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                 (c.inPlace ? " in place" : ""));
    Rng rng(c.cols * c.rows);
    std::vector<float> src(static_cast<size_t>(c.cols) * c.rows), guide(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
      guide[i] = rng.uniform(0.0f, 1.0f);
      src[i] = 0.6f * guide[i] + rng.uniform(-0.2f, 0.2f);
    }
    Mem s = env.buffer(src), g = env.buffer(guide);
    Mem d = c.inPlace ? Mem() : env.buffer(src.size() * sizeof(float));
    const Mem& dst = c.inPlace ? s : d;
    runLocalGuidedFilter(env, s, g, dst, c.cols, c.rows);
    std::vector<float> got = env.read<float>(dst, src.size());
    std::vector<float> want = naiveGuidedFilter(src, guide, c.cols, c.rows, 0.081f);
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR(got[i], want[i], 1e-6 * std::max(1.0f, std::fabs(want[i])))
          << "at (" << i % c.cols << ", " << i / c.cols << ")";
    }
  }
}

// ---------------------------------------------------------------------------------------
// SDR-plus light-up. Codes within 1 of the reference, at most 2% off (transcendental
// rounding on the device); relations between runs exact.

namespace {

struct SdrPlusParams {
  float baseFactor = 1000.0f;
  int lightUpEn = 1;
  float gainScale = 0.8f;
  float factorMaxGain = 3.0f;
};

std::vector<uint16_t> runSdrPlus(const P010& src, const std::vector<uint16_t>& linear,
                                 const std::vector<float>& curve, const SdrPlusParams& p,
                                 int dstStride, int linearStride) {
  Env& env = Env::get();
  const int srcStride = 2 * src.w + 6;
  std::vector<uint16_t> init(static_cast<size_t>(dstStride / 2) * yuvRows(src.h), kSentinel16);
  Mem out = env.buffer(init), in = env.buffer(src.strided(srcStride)), lin = env.buffer(linear),
      lut = env.buffer(curve);
  EXPECT_EQ(env.run(env.kernel("odt_calc_sdr_plus"), {32, 32}, kLocal32, out, src.h, dstStride, in,
                    src.h, srcStride, lin, linearStride, src.w, src.h, lut, p.baseFactor,
                    123.0f /* gainFactor, unused */, 456.0f /* n, unused */, p.lightUpEn,
                    p.gainScale, p.factorMaxGain),
            CL_SUCCESS);
  return env.read<uint16_t>(out, init.size());
}

std::vector<uint16_t> sdrPlusReference(const P010& src, const std::vector<uint16_t>& linear,
                                       const std::vector<float>& curve, const SdrPlusParams& p,
                                       int dstStride, int linearStride) {
  return blockPlane<uint16_t>(
      dstStride / 2, src.w, src.h, kSentinel16,
      [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
        Rgb c[4];
        blockRgb(src, i, j, c);
        for (int k = 0; k < 4; ++k) {
          int x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
          float level = linear[static_cast<size_t>(y) * linearStride / 2 + x];
          c[k] = sdrPlusColour(c[k], level, curve, p.baseFactor, p.lightUpEn != 0, p.gainScale,
                               p.factorMaxGain);
        }
        p010BlockCodes(c, true, l, u, v);
      });
}

}  // namespace

TEST(SdrPlusKernel, LightUpMatchesReference) {
  const int w = 64, h = 64, dstStride = 2 * w + 4, linearStride = 2 * w + 8;
  P010 src = randomP010(w, h, 1212, 100, 900);
  Rng rng(5);
  std::vector<uint16_t> linear(static_cast<size_t>(linearStride / 2) * h);
  for (auto& l : linear) {
    l = static_cast<uint16_t>(rng.range(0, 5000));  // below and above baseFactor, past the cap
  }
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  SdrPlusParams p;
  std::vector<uint16_t> want = sdrPlusReference(src, linear, curve, p, dstStride, linearStride);
  EXPECT_TRUE(
      mostlyExact(runSdrPlus(src, linear, curve, p, dstStride, linearStride), want, 1.0, 0.02));
}

TEST(SdrPlusKernel, ScaleOneCasesAndTheGainCap) {
  const int w = 64, h = 64, stride = 2 * w;
  P010 src = randomP010(w, h, 3434, 50, 950);
  std::vector<float> curve = gammaCurve(1024, 0.8f);
  std::vector<uint16_t> dark(static_cast<size_t>(w) * h, 900);  // L <= baseFactor: scale 1
  std::vector<uint16_t> bright(dark.size(), 60000);             // capped at factor_max_gain
  std::vector<uint16_t> brighter(dark.size(), 65535);
  SdrPlusParams on, off;
  off.lightUpEn = 0;

  std::vector<uint16_t> noLightUp = runSdrPlus(src, bright, curve, off, stride, stride);
  EXPECT_EQ(runSdrPlus(src, dark, curve, on, stride, stride), noLightUp);
  EXPECT_EQ(runSdrPlus(src, bright, curve, on, stride, stride),
            runSdrPlus(src, brighter, curve, on, stride, stride));

  // Without light-up the kernel is the HLG-to-SDR curve of its input, up to a code.
  std::vector<uint16_t> curveOnly = blockPlane<uint16_t>(
      w, w, h, kSentinel16, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
        Rgb c[4];
        blockRgb(src, i, j, c);
        for (auto& px : c) {
          px = lut1023(curve, px);
        }
        p010BlockCodes(c, true, l, u, v);
      });
  // The unlit kernel still goes from HLG to linear and back (pow, exp and log): within a code on
  // at most 2% of the samples, as above.
  EXPECT_TRUE(mostlyExact(noLightUp, curveOnly, 1.0, 0.02));
  // The cap brightens: the capped run differs from the unlit one.
  EXPECT_NE(runSdrPlus(src, bright, curve, on, stride, stride), noLightUp);
}

// ---------------------------------------------------------------------------------------
// Network inputs: SDR, SDR-plus and mask floats, and the padded nine-channel tensor.

namespace {

struct NetInputs {
  std::vector<Rgb> sdr, sdrPlus, mask;  // per pixel
};

NetInputs netInputsReference(const P010& src, const std::vector<float>& curve,
                             const RecoveryParams& p) {
  NetInputs r;
  for (int y = 0; y < src.h; ++y) {
    for (int x = 0; x < src.w; ++x) {
      Rgb sdr, plus, lin;
      recoveryPixel(src.rgb(x, y), curve, p, sdr, plus, lin);
      r.sdr.push_back(sdr);
      r.sdrPlus.push_back(plus);
      r.mask.push_back(clampRgb(gainMask(lin, srgbToLinear(sdr), p.gainFactor, p.n), 0.0f, 1.0f));
    }
  }
  return r;
}

}  // namespace

TEST(RecoveryInputKernels, SdrSdrPlusAndMask) {
  Env& env = Env::get();
  const int w = 64, h = 64, hdrStride = 2 * w + 10, sdrStride = 12 * w + 20;
  P010 src = randomP010(w, h, 4545);
  // A dark grey block (linear luminance below 0.15: untouched by the tone step) and a
  // white block (mapped so that 1.0 becomes 0.15 + scale).
  for (int k = 0; k < 2; ++k) {
    int x = 2 * k, y = 0;
    uint16_t l = k == 0 ? 300 : 1023;
    src.luma(x, y) = src.luma(x + 1, y) = src.luma(x, y + 1) = src.luma(x + 1, y + 1) = l;
    src.u(k, 0) = src.v(k, 0) = 512;
  }
  std::vector<float> curve = identityCurve(1024);
  const float ccm[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};  // accepted and not used
  RecoveryParams p;
  const size_t floats = static_cast<size_t>(sdrStride / 4) * h;
  Mem sdr = env.buffer(floats * 4), plus = env.buffer(floats * 4), mask = env.buffer(floats * 4),
      hdr = env.buffer(src.strided(hdrStride)), lut = env.buffer(curve),
      cm = env.buffer(sizeof ccm, ccm);
  ASSERT_EQ(env.run(env.kernel("odt_hdr_to_sdr_sdrplus_calmask"), {32, 32}, kLocal32, sdr, plus,
                    mask, w, h, sdrStride, hdr, w, h, hdrStride, lut, cm, p.scale, p.blendTh1,
                    p.blendTh2, p.factor, p.gainFactor, p.n),
            CL_SUCCESS);
  NetInputs want = netInputsReference(src, curve, p);
  std::vector<float> gotSdr = env.read<float>(sdr, floats), gotPlus = env.read<float>(plus, floats),
                     gotMask = env.read<float>(mask, floats);
  const int pitch = sdrStride / 4;
  std::vector<float> wantSdr = rgbRows(want.sdr, w, h, pitch),
                     wantPlus = rgbRows(want.sdrPlus, w, h, pitch),
                     wantMask = rgbRows(want.mask, w, h, pitch);
  auto trim = [&](std::vector<float> v) {  // drop the row padding
    std::vector<float> o;
    for (int y = 0; y < h; ++y) {
      o.insert(o.end(), v.begin() + static_cast<long>(y) * pitch,
               v.begin() + static_cast<long>(y) * pitch + 3 * w);
    }
    return o;
  };
  // The SDR and the mask go through pow, exp and log, whose device forms may differ from the C
  // library's by a few ulps: the SDR is a curve entry, one curve step (1/1023) off on at most
  // 1%; the mask a float, within 1e-4 (a tenth of a 10-bit code) on all but 1%, which are
  // within one code. SDR-plus is a plain curve look-up: exact.
  EXPECT_TRUE(mostlyExact(trim(gotSdr), trim(wantSdr), 1.01 / 1023, 0.01));
  EXPECT_TRUE(sameSamples(trim(gotPlus), trim(wantPlus), 3 * w));
  EXPECT_TRUE(mostlyWithin(trim(gotMask), trim(wantMask), 1e-4, 1.01 / 1023, 0.01));

  // Dark grey: the tone step leaves it, so SDR equals SDR-plus, up to the one curve step that
  // the HLG round trip through pow and log may cost.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(gotSdr[c], gotPlus[c], 1.01 / 1023) << "channel " << c;
  }
  // White: linear 1.0 becomes 0.15 + scale = 0.5, HLG 0.89327; the weight is clamped to
  // blendTh2 0.85, (0.85 - 0.5) x 2.5 = 0.875; blended 1 + (0.89327 - 1) x 0.875 = 0.90661,
  // curve index round(927.465) = 927. One curve step either way for the transcendental
  // functions.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(gotSdr[6 + c], 927.0f / 1023.0f, 1.01 / 1023) << "channel " << c;
  }
  EXPECT_EQ(gotPlus[6], 1.0f);
}

TEST(RecoveryInputKernels, TensorPadsByReflection) {
  Env& env = Env::get();
  struct Case {
    int w, h, pad;
    bool launcherShape;
  };
  // 56 x 24 padded by 4: a 64 x 32 tensor for the launcher's 32x32 work-groups; 3 x 2
  // padded by 5: wider than the picture, reads stay on its edges.
  for (const Case& c : {Case{56, 24, 4, true}, Case{3, 2, 5, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " pad " + std::to_string(c.pad));
    const int sdrStride = 12 * c.w + 8;
    const int tw = c.w + 2 * c.pad, th = c.h + 2 * c.pad, tStride = 36 * tw + 12;
    Rng rng(c.w);
    std::vector<float> planes[3];
    for (auto& pl : planes) {
      pl.assign(static_cast<size_t>(sdrStride / 4) * c.h, 0.0f);
      for (auto& v : pl) {
        v = rng.uniform(0.0f, 1.0f);
      }
    }
    Mem tensor = env.buffer(static_cast<size_t>(tStride) * th), sdr = env.buffer(planes[0]),
        plus = env.buffer(planes[1]), mask = env.buffer(planes[2]);
    std::array<size_t, 2> global = {static_cast<size_t>(tw), static_cast<size_t>(th)};
    ASSERT_EQ(env.run(env.kernel("odt_cat_sdr_sdrplus_mask_and_pad"), global,
                      c.launcherShape ? kLocal32 : nullptr, tensor, tw, th, tStride, sdr, plus,
                      mask, c.w, c.h, sdrStride, c.pad),
              CL_SUCCESS);
    std::vector<float> got = env.read<float>(tensor, static_cast<size_t>(tStride / 4) * th);
    auto srcIdx = [&](int i, int size) { return padReflect101Idx(i, c.pad, size); };
    for (int j = 0; j < th; ++j) {
      for (int i = 0; i < tw; ++i) {
        int sx = srcIdx(i, c.w), sy = srcIdx(j, c.h);
        for (int q = 0; q < 9; ++q) {
          float want = planes[q / 3][static_cast<size_t>(sy) * sdrStride / 4 + 3 * sx + q % 3];
          ASSERT_EQ(got[static_cast<size_t>(j) * tStride / 4 + 9 * i + q], want)
              << "tensor (" << i << ", " << j << ") channel " << q;
        }
      }
    }
    if (c.launcherShape) {
      // Hand values of the reflection: column pad is source 0, pad - 1 is source 1, the
      // first column right of the picture is source w - 2.
      EXPECT_EQ(srcIdx(c.pad, c.w), 0);
      EXPECT_EQ(srcIdx(c.pad - 1, c.w), 1);
      EXPECT_EQ(srcIdx(c.pad + c.w, c.w), c.w - 2);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Offset planes: network channels 3..5 out to planes of 320 columns and back.

TEST(RecoveryOffsetKernels, GetAndSetRoundTrip) {
  Env& env = Env::get();
  const int pw = 40, ph = 24, outCh = 8, inCh = 9, widthMy = 320;
  Rng rng(17);
  std::vector<float> netOut(static_cast<size_t>(pw) * ph * outCh),
      netIn(static_cast<size_t>(pw) * ph * inCh);
  for (auto& v : netOut) {
    v = rng.uniform(-1.0f, 1.0f);
  }
  for (auto& v : netIn) {
    v = rng.uniform(0.0f, 1.0f);
  }
  const size_t planeFloats = static_cast<size_t>(widthMy) * ph;
  std::vector<Mem> planes;
  for (int i = 0; i < 6; ++i) {
    planes.push_back(env.buffer(std::vector<float>(planeFloats, -9.0f)));
  }
  Mem out = env.buffer(netOut), in = env.buffer(netIn);
  const std::array<size_t, 2> global = {static_cast<size_t>(pw), static_cast<size_t>(ph)};
  ASSERT_EQ(
      env.run(env.kernel("aihdrrecovery_get_offset_f32_buf"), global, nullptr, planes[0], planes[1],
              planes[2], planes[3], planes[4], planes[5], out, in, outCh, inCh, widthMy, pw, ph),
      CL_SUCCESS);
  for (int p = 0; p < 6; ++p) {
    std::vector<float> got = env.read<float>(planes[p], planeFloats);
    for (int y = 0; y < ph; ++y) {
      for (int x = 0; x < widthMy; ++x) {
        float v = got[static_cast<size_t>(y) * widthMy + x];
        size_t px = static_cast<size_t>(y) * pw + x;
        float want =
            x >= pw ? -9.0f : (p < 3 ? netOut[px * outCh + 3 + p] : netIn[px * inCh + p - 3]);
        ASSERT_EQ(v, want) << "plane " << p << " at (" << x << ", " << y << ")";
      }
    }
  }
  // New offsets go back into channels 3..5; the other channels stay.
  std::vector<float> newOffsets[3];
  for (int p = 0; p < 3; ++p) {
    newOffsets[p].assign(planeFloats, 0.0f);
    for (auto& v : newOffsets[p]) {
      v = rng.uniform(2.0f, 3.0f);
    }
    planes[p] = env.buffer(newOffsets[p]);
  }
  ASSERT_EQ(env.run(env.kernel("aihdrrecovery_set_offset_f32_buf"), global, nullptr, planes[0],
                    planes[1], planes[2], out, outCh, widthMy, pw, ph),
            CL_SUCCESS);
  std::vector<float> back = env.read<float>(out, netOut.size());
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      size_t px = static_cast<size_t>(y) * pw + x;
      for (int ch = 0; ch < outCh; ++ch) {
        float want = (ch >= 3 && ch <= 5) ? newOffsets[ch - 3][static_cast<size_t>(y) * widthMy + x]
                                          : netOut[px * outCh + ch];
        ASSERT_EQ(back[px * outCh + ch], want) << "(" << x << ", " << y << ") channel " << ch;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Final blend of the network result into NV21 and the gain mask. NV21 and mask codes within
// 1 of the reference, at most 3% off: both go through pow, exp and log, whose device forms may
// move a code next to a rounding point.

namespace {

const int kBlendW = 64, kBlendH = 64;
const int kNv21Stride = kBlendW + 6;
const int kMaskStride = 3 * (kBlendW / 2) + 2;

BlendResult runBlend(const P010& src, const NetOut& net, const std::vector<float>& curve,
                     const float* ccm, const RecoveryParams& p, float gain) {
  Env& env = Env::get();
  std::vector<uint8_t> nv21Init(static_cast<size_t>(kNv21Stride) * yuvRows(kBlendH), kSentinel8);
  std::vector<uint8_t> maskInit(static_cast<size_t>(kMaskStride) * (kBlendH / 2), kSentinel8);
  Mem nv21 = env.buffer(nv21Init), mask = env.buffer(maskInit),
      hdr = env.imageU16(src.w, yuvRows(src.h), src.data.data()), lut = env.buffer(curve),
      cm = env.buffer(9 * sizeof(float), ccm), netBuf = env.buffer(net.data);
  const int bw = kBlendW / 2, bh = kBlendH / 2;
  const float wScale = static_cast<float>(net.w) / (2 * bw),
              hScale = static_cast<float>(net.h) / (2 * bh);
  EXPECT_EQ(env.run(env.kernel("odt_hdr_p010_to_sdr_new_calmask"), {32, 32}, kLocal32, nv21,
                    kBlendH, kNv21Stride, mask, kMaskStride, hdr, kBlendH, bw, bh, lut, cm, p.scale,
                    p.blendTh1, p.blendTh2, p.factor, p.gainFactor, p.n, netBuf, net.ch, net.pad,
                    net.w, net.h, wScale, hScale, gain),
            CL_SUCCESS);
  return {env.read<uint8_t>(nv21, nv21Init.size()), env.read<uint8_t>(mask, maskInit.size())};
}

NetOut makeNetOut(int ch, int pad, int w, int h, bool gradient, float a, float b) {
  NetOut n{ch, pad, w, h,
           std::vector<float>(static_cast<size_t>(w + 2 * pad) * (h + 2 * pad) * ch)};
  for (int y = 0; y < h + 2 * pad; ++y) {
    for (int x = 0; x < w + 2 * pad; ++x) {
      for (int c = 0; c < ch; ++c) {
        float v = c < 3 ? a : (c < 6 ? b : 7.0f);
        if (gradient) {
          v += (c < 3 ? 0.05f : 0.004f) * (x + 2 * y) + 0.01f * c;
        }
        n.data[(static_cast<size_t>(y) * (w + 2 * pad) + x) * ch + c] = v;
      }
    }
  }
  return n;
}

}  // namespace

TEST(RecoveryBlendKernel, MatchesReferenceForSyntheticNetworks) {
  P010 src = randomP010(kBlendW, kBlendH, 6767);
  std::vector<float> curve = gammaCurve(1024, 0.75f);
  const float ccm[9] = {1.1f, -0.05f, -0.05f, 0.0f, 1.0f, 0.0f, -0.02f, -0.08f, 1.1f};
  RecoveryParams p;
  struct Case {
    const char* name;
    NetOut net;
    float gain;
  };
  const Case cases[] = {
      {"offsetA 0", makeNetOut(6, 4, 20, 12, false, 0.0f, 0.05f), 0.8f},
      {"gain 0", makeNetOut(6, 4, 20, 12, true, 0.5f, 0.1f), 0.0f},
      {"gradient, 8 channels", makeNetOut(8, 4, 20, 12, true, 0.3f, -0.05f), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendResult got = runBlend(src, c.net, curve, ccm, p, c.gain);
    BlendResult want = blendReference(src, c.net, curve, ccm, p, c.gain, kNv21Stride, kMaskStride);
    EXPECT_TRUE(mostlyExact(got.nv21, want.nv21, 1.0, 0.03));
    EXPECT_TRUE(mostlyExact(got.mask, want.mask, 1.0, 0.03));
  }
  // With gain 0 the network does not matter: the result is the blended SDR.
  BlendResult a = runBlend(src, makeNetOut(6, 4, 20, 12, true, 0.5f, 0.1f), curve, ccm, p, 0.0f);
  BlendResult b = runBlend(src, makeNetOut(6, 4, 20, 12, false, -3.0f, 2.0f), curve, ccm, p, 0.0f);
  EXPECT_EQ(a.nv21, b.nv21);
  EXPECT_EQ(a.mask, b.mask);
}

// ---------------------------------------------------------------------------------------
// SDR-plus and mask from half buffers (no engine path reaches it).

TEST(SdrPlusNewKernel, HalfBuffers) {
  Env& env = Env::get();
  const int w = 16, h = 8;
  Rng rng(31);
  std::vector<uint16_t> hdrBits(static_cast<size_t>(w) * h * 4), linBits(hdrBits.size());
  for (size_t i = 0; i < hdrBits.size(); ++i) {
    hdrBits[i] = toHalf(rng.uniform(0.0f, 1.0f));
    linBits[i] = toHalf(rng.uniform(0.0f, 0.8f));
  }
  std::vector<uint16_t> table(1024);
  for (int i = 0; i < 1024; ++i) {
    table[i] = static_cast<uint16_t>(std::lround(1023.0 * std::pow(i / 1023.0, 0.7)));
  }
  RecoveryParams p;
  Mem hdr = env.buffer(hdrBits), lin = env.buffer(linBits), sdr = env.buffer(hdrBits.size() * 2),
      mask = env.buffer(hdrBits.size() * 2), lut = env.buffer(table);
  ASSERT_EQ(env.run(env.kernel("odt_cal_sdrplusnew_and_mask"),
                    {static_cast<size_t>(w), static_cast<size_t>(h)}, nullptr, hdr, lin, sdr, mask,
                    lut, p.scale, p.blendTh1, p.blendTh2, p.factor, p.gainFactor, p.n),
            CL_SUCCESS);
  std::vector<uint16_t> gotSdr = env.read<uint16_t>(sdr, hdrBits.size()),
                        gotMask = env.read<uint16_t>(mask, hdrBits.size());
  // The mask is stored with round-to-nearest-even: its half bits equal those of the float
  // reference rounded the same way. The reference's float log may differ from the device's by an
  // ulp or two, which moves the rounded half by one step only for values next to a rounding
  // boundary: at most one step, on at most 2% of the samples. A store that rounds toward zero
  // is one step off on about half of them.
  int maskStepOff = 0;
  // The SDR is a table entry over 1023 stored as a half rounded to nearest: the half of the
  // reference's entry, or, on at most 2% of the samples, of a neighbouring entry (the index
  // comes from the HLG curve, through pow and log).
  int sdrIndexOff = 0;
  auto entryHalf = [&](int k) { return toHalf(table[std::clamp(k, 0, 1023)] / 1023.0f); };
  for (int i = 0; i < w * h; ++i) {
    Rgb hd{fromHalf(hdrBits[4 * i]), fromHalf(hdrBits[4 * i + 1]), fromHalf(hdrBits[4 * i + 2])};
    Rgb li{fromHalf(linBits[4 * i]), fromHalf(linBits[4 * i + 1]), fromHalf(linBits[4 * i + 2])};
    Rgb hdrScale = clampRgb(linearTohlg(li * p.scale), 0.0f, 1.0f);
    float wgt = blendWeight(hd, p.blendTh1, p.blendTh2, p.factor);
    Rgb blended = hd + (hdrScale - hd) * wgt;
    Rgb s{table[lutIndex1023(blended.r)] / 1023.0f, table[lutIndex1023(blended.g)] / 1023.0f,
          table[lutIndex1023(blended.b)] / 1023.0f};
    Rgb m = gainMask(li, srgbToLinear(s), p.gainFactor, p.n);  // unclamped
    for (int c = 0; c < 3; ++c) {
      const int idx = lutIndex1023(blended[c]);
      const uint16_t sdrBits = gotSdr[4 * i + c];
      if (sdrBits != entryHalf(idx)) {
        ++sdrIndexOff;
        EXPECT_TRUE(sdrBits == entryHalf(idx - 1) || sdrBits == entryHalf(idx + 1))
            << "pixel " << i << " channel " << c << ": " << fromHalf(sdrBits) << " vs " << s[c];
      }
      const int steps = std::abs(halfOrder(gotMask[4 * i + c]) - halfOrder(toHalf(m[c])));
      EXPECT_LE(steps, 1) << "pixel " << i << " channel " << c << ": " << m[c];
      maskStepOff += steps != 0;
    }
    EXPECT_EQ(fromHalf(gotSdr[4 * i + 3]), 1.0f);
    EXPECT_EQ(gotMask[4 * i + 3], 0x3C00) << "pixel " << i;  // alpha 1.0
  }
  EXPECT_LE(maskStepOff, w * h * 3 / 50);
  EXPECT_LE(sdrIndexOff, w * h * 3 / 50);
}
