// The RGBA half-float branches of the algo SDR-to-HDR paths. They read the RGBA size an engine
// remembers from its own YUV-to-RGB conversion, and the entry table keeps every request to the
// kind its engine was made for, so an algo engine never converts: through the entry table these
// branches can only refuse. Here the engine object is driven directly: an algo engine converts
// P010 to RGBA half float through process_format_convert, then runs the CVTM and AITM SDR-to-HDR
// paths on the RGBA image through process_algo, each result checked against a CPU reference.

// The engine's OpenCL declarations come before any other OpenCL header.
#include "HDRTransformImpl.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AlgoPathSupport.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/log_capture.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"

using namespace algotest;

namespace {

constexpr int kW = 70;
constexpr int kH = 38;

// The records of one request over host buffers.
struct Records {
  Image in = {};
  Image out = {};
  InputImage input = {{&in}};
  HDRTransformInputParams params = {};
  HDRTransformOutputParams oParams = {};
  std::vector<int32_t> srgb = positions257();
  std::vector<int32_t> hlg = line257(2);

  Records(uint32_t kind, uint32_t transType, uint32_t tmcMode) {
    params.APIType = kind;
    params.transTypeFlag = transType;
    params.tmcModeFlag = tmcMode;
    params.GammaEnable = 1;
    params.hlgGammaLen = params.srgbGammaLen = 257;
    params.hlgGammaTab = hlg.data();
    params.srgbGammaTab = srgb.data();
  }
};

// The RGBA pixels of a buffer as read back (half floats widened).
std::vector<odtref::Rgb> rgbaPixels(const RgbaBuffer& rgba) {
  std::vector<odtref::Rgb> px;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      px.push_back({rgba.channel(x, y, 0), rgba.channel(x, y, 1), rgba.channel(x, y, 2)});
    }
  }
  return px;
}

class AlgoRgbaBranches : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::startMemoryAccounting();
    platform::logClear();
    ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(mRoot.path()));
    HDRTransformInitParams init = {};
    init.APIType = HDR_API_ALGO;
    mEngine = new HDRTransformImpl();
    ASSERT_EQ(mEngine->init(&init), 0);
  }
  void TearDown() override {
    HDRTransformUninitParams uninit = {HDR_API_ALGO};
    EXPECT_EQ(mEngine->destroy(&uninit), 0);
    delete mEngine;
    EXPECT_EQ(framework::ocl::CLEngine::getInstanceSync(), nullptr);
    EXPECT_NO_OUTSTANDING_MEMORY();
  }

  // P010 to RGBA half float on the algo engine; the RGBA size is remembered from here on.
  void convert(P010Buffer& in, RgbaBuffer& rgba) {
    Records r(HDR_API_FORMAT_CONVERT, YUV_TO_RGB, 0);
    in.describe(&r.in);
    rgba.describe(&r.out);
    r.params.inputNativeHandle = const_cast<void*>(in.handle());
    r.params.rgbaF16NativeHandle = const_cast<void*>(rgba.handle());
    ASSERT_EQ(mEngine->process_format_convert(&r.input, &r.out, &r.params, &r.oParams), 0);
  }

  // An SDR-to-HDR algo request from the RGBA buffer into out.
  int upFromRgba(uint32_t tmcMode, P010Buffer& in, RgbaBuffer& rgba, P010Buffer& out) {
    Records r(HDR_API_ALGO, SDR_TO_HDR, tmcMode);
    in.describe(&r.in);
    out.describe(&r.out);
    r.params.rgbaF16NativeHandle = const_cast<void*>(rgba.handle());
    r.oParams.outputNativeHandle = const_cast<void*>(out.handle());
    out.fill(kUntouched);
    return mEngine->process_algo(&r.input, &r.out, &r.params, &r.oParams);
  }

  // The AITM SDR-to-HDR curve file under the device root.
  void writeCurve(const std::vector<float>& curve) {
    for (const char* d : {"/odm", "/odm/etc", "/odm/etc/camera", "/odm/etc/camera/fb_model"}) {
      mkdir((mRoot.path() + d).c_str(), 0755);
    }
    FILE* f = fopen((mRoot.path() + kSdr2HdrCurve).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(curve.data(), sizeof(float), curve.size(), f), curve.size());
    fclose(f);
  }

  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  HDRTransformImpl* mEngine = nullptr;
};

}  // namespace

TEST_F(AlgoRgbaBranches, CvtmAndAitmFromRgbaMatchTheirReferences) {
  P010Buffer in(inGamutP010(kW, kH, 13));
  RgbaBuffer rgba(kW, kH);
  P010Buffer out(kW, kH);
  ASSERT_NO_FATAL_FAILURE(convert(in, rgba));
  const std::vector<odtref::Rgb> px = rgbaPixels(rgba);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kW + x]; };

  // CVTM: the four pixels of a block through the 1024-entry curve, truncated codes.
  const std::vector<float> curve = curveOverPositions(line257(2));
  odtref::P010 want(kW, kH);
  want.data = odttest::blockPlane<uint16_t>(
      kW, kW, kH, 0, [&](int i, int j, uint16_t* luma, uint16_t& u, uint16_t& v) {
        odtref::Rgb c[4] = {at(2 * i, 2 * j), at(2 * i + 1, 2 * j), at(2 * i, 2 * j + 1),
                            at(2 * i + 1, 2 * j + 1)};
        for (auto& p : c) p = odtref::lut1023(curve, p);
        odttest::p010BlockCodes(c, false, luma, u, v);
      });
  ASSERT_EQ(upFromRgba(TMC_CVTM, in, rgba, out), 0);
  EXPECT_TRUE(withinOneCode(out.read(kW, kH), want));

  // AITM: every pixel through the 65,536-entry curve of the file.
  const std::vector<float> square = odttest::squareCurve();
  ASSERT_NO_FATAL_FAILURE(writeCurve(square));
  odtref::P010 aitmWant(kW, kH);
  aitmWant.data =
      odttest::aitmPlane(std::vector<uint16_t>(aitmWant.data.size(), 0), kW, kW, kH, kH,
                         [&](int x, int y) { return odtref::lut65535(square, at(x, y)); });
  ASSERT_EQ(upFromRgba(AITM_MODE_2, in, rgba, out), 0);
  EXPECT_TRUE(withinOneCode(out.read(kW, kH), aitmWant));
}

TEST_F(AlgoRgbaBranches, AnOutputOfAnotherSizeIsRefused) {
  P010Buffer in(inGamutP010(kW, kH, 17));
  RgbaBuffer rgba(kW, kH);
  ASSERT_NO_FATAL_FAILURE(convert(in, rgba));
  P010Buffer narrow(kW - 6, kH);
  P010Buffer narrowIn(kW - 6, kH);
  const std::string line = "output size 64x38 differs from the RGBA16F size 70x38\n";
  ASSERT_NO_FATAL_FAILURE(writeCurve(odttest::squareCurve()));
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    platform::logClear();
    EXPECT_EQ(upFromRgba(mode, narrowIn, rgba, narrow), 770);
    for (size_t i = 0; i < narrow.bytes().size() / 2; ++i) {
      ASSERT_EQ(narrow.words()[i], kUntouched) << "a refused request writes nothing, word " << i;
    }
    std::vector<std::string> odt;
    for (const auto& e : platform::logTake()) {
      if (e.tag == "odt") odt.push_back(e.text);
    }
    EXPECT_TRUE(inOrder(odt, {line}));
  }
}
