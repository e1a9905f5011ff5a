// The AI recovery refinement end to end on a synthetic network result: the offsets smoothed by the
// local guided filter (naive reference) and written back into the network output, then the blend
// into NV21 and the gain mask (blend reference); and the two dumps of the network output.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LaunchFixture.h"
#include "OdtRecoveryReference.h"
#include "OdtReference.h"
#include "OdtTestUtil.h"
#include "support/TestSupport.h"
#include "utils/DumpUtils.h"

namespace launchtest {
namespace {

using namespace odtref;
using odttest::BlendResult;
using odttest::NetOut;
using odttest::RecoveryParams;

// Picture 64 x 64 (32 x 32 blocks); network 16 x 12 padded by 4, 8 output and 9 input channels.
constexpr int kW = 64, kH = 64, kNetW = 16, kNetH = 12, kPad = 4, kOutCh = 8, kInCh = 9;
constexpr int kPw = kNetW + 2 * kPad, kPh = kNetH + 2 * kPad;
constexpr int kNv21Stride = kW + 6, kMaskW = kW / 2 + 2;
constexpr int kPlaneW = 320;

struct Fixture {
  P010 src = randomP010(kW, kH, 6767);
  std::vector<float> curve = gammaCurve(1024, 0.75f);
  std::vector<float> ccm = {1.1f, -0.05f, -0.05f, 0.0f, 1.0f, 0.0f, -0.02f, -0.08f, 1.1f};
  std::vector<float> netOut, netIn;
  RecoveryParams p;
  float gain = 0.8f;

  Fixture() {
    Rng rng(2024);
    netOut.resize(static_cast<size_t>(kPw) * kPh * kOutCh);
    netIn.resize(static_cast<size_t>(kPw) * kPh * kInCh);
    for (size_t i = 0; i < netOut.size(); ++i) {
      int c = static_cast<int>(i % kOutCh);
      netOut[i] = c < 3 ? rng.uniform(0.0f, 1.0f) : (c < 6 ? rng.uniform(-0.1f, 0.1f) : 9.0f);
    }
    for (auto& v : netIn) v = rng.uniform(0.0f, 1.0f);
  }

  // The network output after the refinement: channels 3..5 replaced by the guided filter of
  // their plane (320 columns, zero beyond the padded width) with input channels 0..2 as guide.
  std::vector<float> smoothedNetOut() const {
    std::vector<float> out = netOut;
    for (int c = 0; c < 3; ++c) {
      std::vector<float> offset(static_cast<size_t>(kPlaneW) * kPh, 0.0f), guide(offset.size());
      for (int y = 0; y < kPh; ++y) {
        for (int x = 0; x < kPw; ++x) {
          size_t px = static_cast<size_t>(y) * kPw + x;
          offset[static_cast<size_t>(y) * kPlaneW + x] = netOut[px * kOutCh + 3 + c];
          guide[static_cast<size_t>(y) * kPlaneW + x] = netIn[px * kInCh + c];
        }
      }
      std::vector<float> f = odttest::naiveGuidedFilter(offset, guide, kPlaneW, kPh, 0.081f);
      for (int y = 0; y < kPh; ++y)
        for (int x = 0; x < kPw; ++x)
          out[(static_cast<size_t>(y) * kPw + x) * kOutCh + 3 + c] =
              f[static_cast<size_t>(y) * kPlaneW + x];
    }
    return out;
  }
};

class Refine : public LaunchTest {
 protected:
  int run(Fixture& f, CLBuffer& sdr, CLBuffer& mask, CLBuffer& netOut, bool dump) {
    CLBuffer hdr = upload(kImg, kW, odttest::yuvRows(kH), U16C1, f.src.data);
    CLBuffer table = upload(kBuf, 1024, 1, F32C1, f.curve);
    CLBuffer ccm = upload(kBuf, 9, 1, F32C1, f.ccm);
    CLBuffer netIn = upload(kBuf, kInCh * kPw, kPh, F32C1, f.netIn);
    return DownTransform::refineSdrAndCalcMask(sdr, mask, hdr, table, ccm, f.p.scale, f.p.blendTh1,
                                               f.p.blendTh2, f.p.factor, f.p.gainFactor, f.p.n,
                                               netOut, netIn, kOutCh, kInCh, kPad, kNetW, kNetH,
                                               kW / 2, kH / 2, f.gain, dump, true);
  }
};

TEST_F(Refine, SmoothsTheOffsetsAndBlends) {
  Fixture f;
  CLBuffer sdr = makeBuffer(kBuf, kNv21Stride, odttest::yuvRows(kH), U8C1);
  CLBuffer mask = makeBuffer(kBuf, kMaskW, kH / 2, U8C3);
  CLBuffer netOut = upload(kBuf, kOutCh * kPw, kPh, F32C1, f.netOut);
  fillSentinel(sdr);
  fillSentinel(mask);
  ASSERT_EQ(0, run(f, sdr, mask, netOut, false));

  std::vector<float> want = f.smoothedNetOut();
  std::vector<float> got = readBack<float>(netOut);
  ASSERT_EQ(want.size(), got.size());
  size_t changed = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_NEAR(got[i], want[i], 1e-5 * std::max(1.0f, std::fabs(want[i])))
        << "pixel " << i / kOutCh << " channel " << i % kOutCh;
    changed += got[i] != f.netOut[i];
  }
  EXPECT_GT(changed, want.size() / 4) << "the offsets were not smoothed";

  NetOut net{kOutCh, kPad, kNetW, kNetH, want};
  BlendResult ref = odttest::blendReference(f.src, net, f.curve, f.ccm.data(), f.p, f.gain,
                                            kNv21Stride, kMaskW * 3);
  EXPECT_TRUE(odttest::mostlyExact(readBack<uint8_t>(sdr), ref.nv21, 1.0, 0.03));
  EXPECT_TRUE(odttest::mostlyExact(readBack<uint8_t>(mask), ref.mask, 1.0, 0.03));
  EXPECT_EQ(1u, linesWith("zuveravoz",
                          "aihdrrecovery_padding_size, width = 24, height = 20, "
                          "padding = 4")
                    .size());
  for (const char* end : {"aihdrrecovery_get_offset_f32_buf end", "aihdrrecovery_gdf_f32_buf end",
                          "aihdrrecovery_set_offset_f32_buf end"})
    EXPECT_EQ(1u, linesWith("zuveravoz", end).size()) << end;
}

// With dumping on: the network output before and after the smoothing, named by its float width
// (channels x padded width) and padded height, read back from the device.
TEST_F(Refine, DumpsTheNetworkOutputTwice) {
  static const char* kDumpRoot = "/sdcard/odtdump";
  const std::string folder = deviceRoot() + kDumpRoot;
  ASSERT_EQ(0, mkdir((deviceRoot() + "/sdcard").c_str(), 0755));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
  DumpUtils* dumps = DumpUtils::getInstance();
  dumps->setDumpRootPath(kDumpRoot);
  dumps->setDumpDataId("refine");

  Fixture f;
  {
    // dump set but the facility off: nothing written.
    CLBuffer sdr = makeBuffer(kBuf, kNv21Stride, odttest::yuvRows(kH), U8C1);
    CLBuffer mask = makeBuffer(kBuf, kMaskW, kH / 2, U8C3);
    CLBuffer netOut = upload(kBuf, kOutCh * kPw, kPh, F32C1, f.netOut);
    ASSERT_EQ(0, run(f, sdr, mask, netOut, true));
    EXPECT_FALSE(qvtest::fileExists(folder + "/refine_netOutGBuf_org_192x20x1_fp32.raw"));
  }
  dumps->enableDump();
  {
    CLBuffer sdr = makeBuffer(kBuf, kNv21Stride, odttest::yuvRows(kH), U8C1);
    CLBuffer mask = makeBuffer(kBuf, kMaskW, kH / 2, U8C3);
    CLBuffer netOut = upload(kBuf, kOutCh * kPw, kPh, F32C1, f.netOut);
    ASSERT_EQ(0, run(f, sdr, mask, netOut, true));
    std::vector<float> after = readBack<float>(netOut);
    const size_t bytes = f.netOut.size() * sizeof(float);
    std::string org = qvtest::readFile(folder + "/refine_netOutGBuf_org_192x20x1_fp32.raw");
    std::string gdf = qvtest::readFile(folder + "/refine_netOutGBuf_gdf_192x20x1_fp32.raw");
    ASSERT_EQ(bytes, org.size());
    ASSERT_EQ(bytes, gdf.size());
    EXPECT_EQ(0, std::memcmp(org.data(), f.netOut.data(), bytes));
    EXPECT_EQ(0, std::memcmp(gdf.data(), after.data(), bytes));
    EXPECT_NE(org, gdf);
  }
  dumps->disableDump();
  DumpUtils::release();
}

}  // namespace
}  // namespace launchtest
