// The algo and format-conversion paths end to end through the entry table, on this machine's
// OpenCL with the default device personality: P010 and RGBA half-float graphic buffers of the
// platform stand-in, results checked against CPU references of the kernel formulas, the AITM
// curve file read on every request, the remembered RGBA size, and the refusals.
#include <sharebuffer/ShareBuffer.h>
#include <sys/stat.h>
#include <sys/system_properties.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "EngineHostSupport.h"
#include "AlgoPathSupport.h"
#include "RequestRecords.h"
#include "platform/properties.h"

using namespace enginetest;
using namespace algotest;

namespace {

// Maps a device path under the deliverable's root and writes the bytes there, creating every
// parent directory first. The scan starts at index 1 to skip the leading slash. Each prefix up to
// a slash goes to mkdir, and the return value is ignored, so directories that already exist are
// fine. For root "/r" and "/odm/etc/x.bin", it makes "/r", "/r/odm" and "/r/odm/etc"; the last
// component has no slash after it, so it becomes the file.
void writeDeviceFile(const std::string& devicePath, const void* data, size_t bytes) {
  std::string path = Deliverable::get().root() + devicePath;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0755);
  }
  // "wb" truncates, so writing a short file over a full one leaves only the short bytes.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(fwrite(data, 1, bytes, f), bytes);
  fclose(f);
}

// The result of remove is ignored, so removing a file that does not exist is harmless; TearDown
// and the "missing" cases depend on that.
void removeDeviceFile(const std::string& devicePath) {
  remove((Deliverable::get().root() + devicePath).c_str());
}

// Each test makes its own engines and buffers; the fixture only checks the library and resets the
// log, properties and curve files around each test.
class AlgoPaths : public ::testing::Test {
 protected:
  // Every test needs the loaded library; a failure here stops the suite before any engine is made.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
  }
  // Runs after every engine in the suite is gone: no OpenCL instance may remain and the memory
  // accounting must be balanced, which is why the dump test hands the dump facility back.
  static void TearDownTestSuite() {
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  // The tests check log lines with inOrder, so each starts with an empty log.
  void SetUp() override { platform::logClear(); }
  // Clears the light-up properties and both curve files even after a failed test, so no setting or
  // curve reaches the next one.
  void TearDown() override {
    platform::propertyErase("persist.camera.zuveravoz.closeLightUp");
    platform::propertyErase("persist.camera.zuveravoz.EnforceLightUpLuxThr");
    removeDeviceFile(kHdr2SdrCurve);
    removeDeviceFile(kSdr2HdrCurve);
  }

  // A request of kind/transform/tone mode over the given buffers (null: none).
  static void shape(Request& r, uint32_t kind, uint32_t transType, uint32_t tmcMode, HostBuffer* in,
                    HostBuffer* out, RgbaBuffer* rgba) {
    // APIType matches the engine's kind in these tests: 3 for the algo engine and 4 for the
    // conversion engine. Per the traces, transType 0 is HDR to SDR, 1 is SDR to HDR, 2 is YUV to
    // RGB and 3 is RGB to YUV. tmcMode 0 selects CVTM; 1, 2 and 3 are all used for AITM requests.
    r.params.put<uint32_t>(rec::InputParams::APIType, kind);
    r.params.put<uint32_t>(rec::InputParams::transTypeFlag, transType);
    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, tmcMode);
    // The input buffer fills the image record and the input handle, and the output buffer fills
    // the output record and the output handle. The RGBA buffer gives only its handle, always in
    // the input params, so callers describe its geometry themselves in whichever record the
    // direction uses.
    if (in != nullptr) {
      in->describe(r.image.bytes());
      r.params.put<const void*>(rec::InputParams::inputNativeHandle, in->handle());
    }
    if (out != nullptr) {
      out->describe(r.output.bytes());
      r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle, out->handle());
    }
    if (rgba != nullptr)
      r.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba->handle());
  }

  // The texts of the log entries tagged "odt" from the captured log, which inOrder and countOf
  // search.
  static std::vector<std::string> odtLines() { return texts(platform::logTake(), "odt"); }
};

}  // namespace

TEST_F(AlgoPaths, P010ToRgbaF16AndBackReturnsTheInput) {
  Engine engine(initRecord(4));
  const int w = 70, h = 38;
  const odtref::P010 picture = inGamutP010(w, h, 7);
  P010Buffer in(picture);
  RgbaBuffer rgba(w, h);
  P010Buffer back(w, h);
  // A conversion that wrote nothing would leave 0x3FF codes, which fail withinOneCode against the
  // in-gamut picture.
  back.fill(kUntouched);

  Request toRgb;
  // YUV to RGB: the RGBA buffer is the target, so no P010 output; its geometry goes into the
  // output record next.
  shape(toRgb, 4, 2, 0, &in, nullptr, &rgba);
  rgba.describe(toRgb.output.bytes());
  ASSERT_EQ(engine.process(toRgb.input.data(), toRgb.output.data(), toRgb.params.data(),
                           toRgb.oParams.data()),
            0);
  // Only the three colour channels are compared with the reference RGB of each pixel; alpha is not
  // checked.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const odtref::Rgb want = picture.rgb(x, y);
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(rgba.channel(x, y, c), want[c], 1e-3) << x << "," << y << " c" << c;
      }
    }
  }

  Request toYuv;
  // RGB to YUV: no P010 input; the RGBA geometry goes into the image record, and back is the P010
  // target.
  shape(toYuv, 4, 3, 0, nullptr, &back, &rgba);
  rgba.describe(toYuv.image.bytes());
  // A snapshot of the first 72 bytes of the output params, compared after the request to show the
  // conversion leaves them alone.
  const auto oParamsBefore = bytesOf(toYuv.oParams.data(), 72);
  ASSERT_EQ(engine.process(toYuv.input.data(), toYuv.output.data(), toYuv.params.data(),
                           toYuv.oParams.data()),
            0);
  // The picture is in gamut, so the round trip loses only rounding and each sample comes back
  // within one code.
  EXPECT_TRUE(withinOneCode(back.read(w, h), picture));
  EXPECT_EQ(bytesOf(toYuv.oParams.data(), 72), oParamsBefore)
      << "the conversions write nothing into the output record";
}

TEST_F(AlgoPaths, TheRgbaSizeComesOnlyFromAConversionThatRan) {
  Engine engine(initRecord(4));
  const int w = 70, h = 38;
  P010Buffer in(inGamutP010(w, h, 3));
  RgbaBuffer rgba(w, h);
  P010Buffer out(w, h);
  P010Buffer narrow(w - 6, h);

  // Each call refills the target with 0x3FF and clears the log first, so a refusal must leave the
  // target byte for byte as it was. The image record is never described here, so any size the
  // request uses has to come from an earlier conversion.
  auto toYuv = [&](P010Buffer& target) {
    target.fill(kUntouched);
    const auto before = target.bytes();
    Request r;
    shape(r, 4, 3, 0, nullptr, &target, &rgba);
    platform::logClear();
    const int status =
        engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
    if (status != 0) {
      EXPECT_EQ(target.bytes(), before) << "a refused request writes nothing";
    }
    return status;
  };
  // With withInputHandle false, the input handle is replaced by null, which gives a refused
  // YUV-to-RGB request.
  auto toRgb = [&](bool withInputHandle) {
    Request r;
    shape(r, 4, 2, 0, &in, nullptr, &rgba);
    rgba.describe(r.output.bytes());
    if (!withInputHandle) r.params.put<void*>(rec::InputParams::inputNativeHandle, nullptr);
    return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
  };
  const std::string unset = "no RGBA16F size remembered, run process_yuv2rgb first\n";

  // The order matters. First, RGB to YUV is refused because no size is remembered yet. Then a
  // refused YUV to RGB must still remember nothing. After a successful conversion of 70x38, a
  // 64-wide output is refused and a 70-wide one passes.
  EXPECT_EQ(toYuv(out), 770);
  EXPECT_TRUE(inOrder(odtLines(), {"RGB2YUV", unset}));
  EXPECT_EQ(toRgb(false), 1025);
  EXPECT_EQ(toYuv(out), 770) << "a refused conversion remembers nothing";
  EXPECT_TRUE(inOrder(odtLines(), {unset}));
  ASSERT_EQ(toRgb(true), 0);
  EXPECT_EQ(toYuv(narrow), 770);
  EXPECT_TRUE(inOrder(odtLines(), {"output size 64x38 differs from the RGBA16F size 70x38\n"}));
  EXPECT_EQ(toYuv(out), 0);
}

// A host converts P010 to RGBA half float, brings the RGBA image up to HDR with the algo paths and
// back to P010, all on one engine, whichever of the two kinds it was made for: the algo branches
// read the RGBA size that engine's conversion remembered.
TEST_F(AlgoPaths, AlgoAndConvertRequestsWorkTogetherOnOneEngine) {
  const int w = 70, h = 38;
  const odtref::P010 picture = inGamutP010(w, h, 13);
  const std::vector<float> square = odttest::squareCurve();
  // Only the SDR-to-HDR curve file is written, because every algo request here is SDR to HDR; the
  // AITM step reads it on each request.
  writeDeviceFile(kSdr2HdrCurve, square.data(), square.size() * sizeof(float));
  const std::vector<int32_t> srgb = positions257();
  const std::vector<int32_t> hlg = line257(2);

  // The same sequence runs on an engine of each kind; both must accept algo and conversion
  // requests and share the remembered RGBA size.
  for (uint32_t kind : {3u, 4u}) {
    SCOPED_TRACE(kind == 3 ? "algo engine" : "format-convert engine");
    Engine engine(initRecord(kind));
    P010Buffer in(picture);
    RgbaBuffer rgba(w, h);
    P010Buffer out(w, h);
    // Both narrow buffers are 64 pixels wide, six fewer than the remembered RGBA size, and serve
    // the refusal cases.
    P010Buffer narrowIn(w - 6, h);
    P010Buffer narrow(w - 6, h);
    auto run = [&](Request& r) {
      platform::logClear();
      return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
    };
    // An SDR-to-HDR algo request from the RGBA image: the input record describes the P010 frame
    // (its geometry), but carries no P010 handle.
    auto upFromRgba = [&](uint32_t tmcMode, P010Buffer& frame, P010Buffer& target) {
      Request r;
      std::copy(hlg.begin(), hlg.end(), r.hlg);
      std::copy(srgb.begin(), srgb.end(), r.srgb);
      shape(r, 3, 1, tmcMode, nullptr, &target, &rgba);
      frame.describe(r.image.bytes());
      target.fill(kUntouched);
      return run(r);
    };

    Request toRgb;
    shape(toRgb, 4, 2, 0, &in, nullptr, &rgba);
    rgba.describe(toRgb.output.bytes());
    ASSERT_EQ(run(toRgb), 0);
    // The reference starts from the half-float values the engine actually wrote, not from the
    // exact picture colours, so half-float rounding does not count against the algo results.
    std::vector<odtref::Rgb> px;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        px.push_back({rgba.channel(x, y, 0), rgba.channel(x, y, 1), rgba.channel(x, y, 2)});
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(px.back()[c], picture.rgb(x, y)[c], 1e-3);
      }
    }
    // px is row-major with w pixels per row.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };

    // CVTM: the four pixels of a block through the 1024-entry curve, truncated codes.
    const std::vector<float> curve = curveOverPositions(hlg);
    odtref::P010 cvtmWant(w, h);
    cvtmWant.data = odttest::blockPlane<uint16_t>(
        w, w, h, 0, [&](int i, int j, uint16_t* luma, uint16_t& u, uint16_t& v) {
          odtref::Rgb c[4] = {at(2 * i, 2 * j), at(2 * i + 1, 2 * j), at(2 * i, 2 * j + 1),
                              at(2 * i + 1, 2 * j + 1)};
          for (auto& p : c) p = odtref::lut1023(curve, p);
          // false selects truncated codes for this RGBA-sourced path, where cvtmReference passes
          // true for rounding.
          odttest::p010BlockCodes(c, false, luma, u, v);
        });
    // tmcMode 0 takes the CVTM branch; the log must show that it picked the RGBA function on
    // either engine kind.
    ASSERT_EQ(upFromRgba(0, in, out), 0);
    EXPECT_TRUE(withinOneCode(out.read(w, h), cvtmWant));
    EXPECT_TRUE(inOrder(odtLines(), {"check inputParams->APIType: 3\n",
                                     "processCVTM_sdr2hdr: use <cvtmSdr2HdrRgbaF16> func, SDR "
                                     "format is Rgba16f\n"}));

    // AITM: every pixel through the 65,536-entry curve of the file.
    odtref::P010 aitmWant(w, h);
    // Each pixel of px goes through the 65,536-entry square curve, the same one written to the
    // SDR-to-HDR file.
    aitmWant.data =
        odttest::aitmPlane(std::vector<uint16_t>(aitmWant.data.size(), 0), w, w, h, h,
                           [&](int x, int y) { return odtref::lut65535(square, at(x, y)); });
    // tmcMode 2 takes the AITM branch, which reads the curve file for this request.
    ASSERT_EQ(upFromRgba(2, in, out), 0);
    EXPECT_TRUE(withinOneCode(out.read(w, h), aitmWant));

    // An output of another size than the remembered RGBA image is refused, for both tone modes.
    for (uint32_t mode : {0u, 1u}) {
      SCOPED_TRACE(mode == 0 ? "CVTM" : "AITM");
      EXPECT_EQ(upFromRgba(mode, narrowIn, narrow), 770);
      for (size_t i = 0; i < narrow.bytes().size() / 2; ++i) {
        ASSERT_EQ(narrow.words()[i], kUntouched) << "a refused request writes nothing, word " << i;
      }
      EXPECT_TRUE(inOrder(odtLines(), {"output size 64x38 differs from the RGBA16F size 70x38\n"}));
    }

    // And back to P010: the picture again.
    Request toYuv;
    // The RGBA image is converted back into out, which still holds the AITM result, so it is
    // refilled before the request.
    shape(toYuv, 4, 3, 0, nullptr, &out, &rgba);
    out.fill(kUntouched);
    ASSERT_EQ(run(toYuv), 0);
    // The algo requests only read the RGBA buffer, so the picture must come back within one code.
    EXPECT_TRUE(withinOneCode(out.read(w, h), picture));
  }
}

TEST_F(AlgoPaths, CvtmHdrToSdrMatchesTheCurveModel) {
  Engine engine(initRecord(3));
  const int w = 70, h = 38;
  // A random picture, not necessarily in gamut, because no RGB round trip is checked here.
  const odtref::P010 picture = odtref::randomP010(w, h, 11);
  P010Buffer in(picture);
  P010Buffer out(w, h);
  out.fill(kUntouched);
  Request r;
  const std::vector<int32_t> hlg = positions257();
  const std::vector<int32_t> srgb = line257(2);  // halves every code
  std::copy(hlg.begin(), hlg.end(), r.hlg);
  std::copy(srgb.begin(), srgb.end(), r.srgb);
  // CVTM HDR to SDR between two P010 buffers, with no RGBA buffer.
  shape(r, 3, 0, 0, &in, &out, nullptr);
  // The input bytes are snapshotted to show the request only reads its input.
  const auto inputBefore = in.bytes();

  ASSERT_EQ(engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()), 0);
  EXPECT_TRUE(withinOneCode(out.read(w, h), cvtmReference(picture, curveOverPositions(srgb))));
  EXPECT_EQ(in.bytes(), inputBefore);
  // This path copies both tables into the output arrays unchanged.
  EXPECT_TRUE(std::equal(hlg.begin(), hlg.end(), r.outHlg)) << "tables copied back";
  EXPECT_TRUE(std::equal(srgb.begin(), srgb.end(), r.outSrgb));
  // The tone-mode field must still hold 0xDEADBEEF after the request, because this path does not
  // write it.
  EXPECT_EQ(r.oParams.get<uint32_t>(rec::OutputParams::tmcModeFlag), 0xDEADBEEFu)
      << "the tone mode is not written";
  EXPECT_TRUE(inOrder(odtLines(), {"CVTM HDR2SDR", "HDRTransformImpl::process return 0\n"}));
}

TEST_F(AlgoPaths, CvtmSdrToHdrLightUpScalesAPrivateCopyOfTheHlgTable) {
  Engine engine(initRecord(3));
  const int w = 70, h = 38;
  const odtref::P010 picture = odtref::randomP010(w, h, 5);
  P010Buffer in(picture);
  P010Buffer out(w, h);
  const std::vector<int32_t> srgb = positions257();
  // Because the table ends at 512, a full light-up gain of 1023 / 512 lifts its last entry to
  // exactly 1023.
  const std::vector<int32_t> hlg = line257(2);  // ends at 512: light-up lifts it towards 1023

  // The HLG table the curve is built from: scaled by gain = (1023 / 512 - 1) x coef + 1.
  auto lifted = [&](float coef) {
    // static_cast truncates. With coef 1, the gain is 1.998046875: entry 256 (512) becomes 1023
    // and entry 1 (2) becomes 3. With coef 0.6, the gain is about 1.599, so 512 becomes 818.
    const float gain = (1023.0f / 512.0f - 1.0f) * coef + 1.0f;
    std::vector<int32_t> t(hlg.size());
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<int32_t>(hlg[i] * gain);
    return t;
  };
  const std::string on = "[light_up step_2 cvtm_sdr2hdr] midadj light_up gamma generate\n";
  // Light-up turns on when lightUpEn is 1, or when closeLightUp is "1" and lux reaches the
  // threshold. Lux below the threshold, or a threshold of 0, keeps it off even when requested. The
  // rows with coeff0 1.0 are named portrait mode and expect coef = 0.02 lux - 6, with lux held at
  // 350: lux 330 gives 0.6, and lux 900 gives 1.0.
  const struct {
    const char* what;
    const char* closeLightUp;  // null: unset
    const char* thr;
    int lux;
    uint8_t lightUpEn;
    float coeff0;
    float coef;  // 0: no light-up
    std::vector<std::string> lines;
  } cases[] = {
      {"off", nullptr, nullptr, 250, 0, 0.5f, 0, {}},
      {"requested", nullptr, nullptr, 250, 1, 0.5f, 1, {on}},
      {"forced on by lux", "1", "200", 250, 0, 0.5f, 1, {"Enforce case lux >= 200 light_up\n", on}},
      {"forced off by lux",
       "1",
       "200",
       150,
       1,
       0.5f,
       0,
       {"Enforce case lux < 200 case not light_up\n"}},
      {"threshold 0 turns it off", "1", "0", 400, 1, 0.5f, 0, {}},
      {"portrait mode, lux 330",
       nullptr,
       nullptr,
       330,
       1,
       1.0f,
       0.02f * 330 - 6.0f,
       {on,
        "[light_up step_2 cvtm_sdr2hdr] portrait_capture_mode adjust, lux=330, tar_low=0.200000, "
        "lightCoef=0.600000\n"}},
      {"portrait mode, lux held at 350", nullptr, nullptr, 900, 1, 1.0f, 0.02f * 350 - 6.0f, {on}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The properties are set only for rows that name them and are erased after both passes, so one
    // row's override never reaches the next.
    if (c.closeLightUp)
      __system_property_set("persist.camera.zuveravoz.closeLightUp", c.closeLightUp);
    if (c.thr) __system_property_set("persist.camera.zuveravoz.EnforceLightUpLuxThr", c.thr);
    // The expected output uses the lifted table only when the row expects light-up, and the host's
    // plain line otherwise.
    const std::vector<int32_t> used = c.coef > 0 ? lifted(c.coef) : hlg;
    const odtref::P010 want = cvtmReference(picture, curveOverPositions(used));
    // Twice: the second request sees the host's table as it was.
    for (int pass = 0; pass < 2; ++pass) {
      Request r;
      std::copy(hlg.begin(), hlg.end(), r.hlg);
      std::copy(srgb.begin(), srgb.end(), r.srgb);
      shape(r, 3, 1, 0, &in, &out, nullptr);
      // Lux comes from the capture record, and coeff[0] and lightUpEn from the params, which are
      // the three inputs the cases vary.
      r.capture.put<int32_t>(rec::CaptureInfo::lux, c.lux);
      r.coeff[0] = c.coeff0;
      r.params.put<uint8_t>(rec::InputParams::lightUpEn, c.lightUpEn);
      out.fill(kUntouched);
      platform::logClear();
      ASSERT_EQ(engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()),
                0);
      EXPECT_TRUE(withinOneCode(out.read(w, h), want)) << "pass " << pass;
      EXPECT_TRUE(std::equal(hlg.begin(), hlg.end(), r.hlg)) << "the host's table is unchanged";
      const auto lines = odtLines();
      EXPECT_TRUE(inOrder(lines, c.lines));
      // The light-up line must appear exactly once per request when light-up applies, and never
      // otherwise.
      EXPECT_EQ(countOf(lines, on), c.coef > 0 ? 1u : 0u);
      // The engine logs five entries of its scaled table, and they must match the truncated values
      // computed in lifted.
      if (c.coef > 0) {
        char scaled[160];
        snprintf(scaled, sizeof scaled,
                 "[light_up step_2 cvtm_sdr2hdr] hlgGam[1]=%d, hlgGam[50]=%d, hlgGam[100]=%d, "
                 "hlgGam[255]=%d, hlgGam[256]=%d\n",
                 used[1], used[50], used[100], used[255], used[256]);
        EXPECT_TRUE(inOrder(lines, {scaled}));
      }
      // Twice the size of outHlg, from its start, must still hold the 0x5A bytes the test expects
      // there.
      EXPECT_EQ(bytesOf(r.outHlg, sizeof(r.outHlg) * 2),
                std::vector<uint8_t>(sizeof(r.outHlg) * 2, 0x5A))
          << "the SDR-to-HDR path writes no tables back";
    }
    platform::propertyErase("persist.camera.zuveravoz.closeLightUp");
    platform::propertyErase("persist.camera.zuveravoz.EnforceLightUpLuxThr");
  }
}

TEST_F(AlgoPaths, AitmCurveFileMissingShortAndFull) {
  Engine engine(initRecord(3));
  const int w = 70, h = 38;
  const odtref::P010 picture = odtref::randomP010(w, h, 21);
  P010Buffer in(picture);
  P010Buffer out(w, h);
  const std::vector<float> curve = odttest::squareCurve();

  // Each direction reads its own curve file, and its function label begins the failure line.
  const struct {
    const char* what;
    uint32_t transType;
    const char* file;
    const char* label;
  } paths[] = {{"HDR to SDR", 0, kHdr2SdrCurve, "processAITM_hdr2sdr"},
               {"SDR to HDR", 1, kSdr2HdrCurve, "processAITM_sdr2hdr"}};
  for (const auto& p : paths) {
    SCOPED_TRACE(p.what);
    auto run = [&]() {
      Request r;
      // tmcMode 2 selects AITM on the algo engine.
      shape(r, 3, p.transType, 2, &in, &out, nullptr);
      out.fill(kUntouched);
      platform::logClear();
      return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
    };
    const std::string failed =
        std::string(p.label) + ": readFileRet != 0, load DownTransform Curve failed!\n";
    const std::string copied = "copy Input buffer to Output finished!\n";

    // Missing: the input frame copied through, status 0.
    removeDeviceFile(p.file);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out.bytes(), in.bytes());
    EXPECT_TRUE(
        inOrder(odtLines(), {std::string("read file ") + p.file + " failed\n", failed, copied}));

    // 100,000 bytes: treated like a missing file, never as a curve that is mostly 0.
    writeDeviceFile(p.file, curve.data(), 100000);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out.bytes(), in.bytes());
    EXPECT_TRUE(inOrder(odtLines(), {std::string("read file ") + p.file +
                                         " failed: short read of 100000 of 262144 bytes\n",
                                     failed, copied}));

    // The whole curve: every pixel through it.
    writeDeviceFile(p.file, curve.data(), curve.size() * sizeof(float));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(withinOneCode(out.read(w, h), aitmReference(picture, curve)));
    EXPECT_EQ(countOf(odtLines(), copied), 0u);
  }
}

// Both AITM paths on the same picture in tight buffers (rows of the picture's width, chroma
// right after its rows) and in padded ones (rows of 192 pixels, the chroma plane from row 80,
// noise in every padding sample): the same picture comes out.
TEST_F(AlgoPaths, AitmPathsGiveThePictureWhateverPaddingItsBuffersCarry) {
  Engine engine(initRecord(3));
  // scanline 80 puts the padded buffer's chroma rows from row 80; the tight buffer's chroma
  // follows its 66 luma rows.
  const int w = 128, h = 66, scanline = 80;
  const odtref::P010 picture = odtref::randomP010(w, h, 31);
  const std::vector<float> curve = odttest::squareCurve();
  writeDeviceFile(kHdr2SdrCurve, curve.data(), curve.size() * sizeof(float));
  writeDeviceFile(kSdr2HdrCurve, curve.data(), curve.size() * sizeof(float));
  // A buffer of 150 pixels has rows of 192; its records describe the 128-pixel picture.
  auto padded = [&](P010Buffer& b) {
    for (int i = 0; i < b.pitch() * scanline * 3 / 2; ++i)
      b.words()[i] = static_cast<uint16_t>(i * 37 % 1024);
  };
  for (uint32_t transType : {0u, 1u}) {
    SCOPED_TRACE(transType == 0 ? "HDR to SDR" : "SDR to HDR");
    // A width of 150 gets 192-pixel rows from the allocator and 80 rows; a width of 128 gets rows
    // of exactly 128, as the asserts check.
    P010Buffer tightIn(w, h), tightOut(w, h), padIn(150, h, scanline), padOut(150, h, scanline);
    ASSERT_EQ(tightIn.pitch(), w);
    ASSERT_EQ(padIn.pitch(), 192);
    padded(padIn);
    padded(padOut);
    // write places chroma row y ≥ h at buffer row scanline + (y - h): row 80 in the padded buffer,
    // row 66 in the tight one.
    tightIn.write(picture);
    padIn.write(picture);
    tightOut.fill(kUntouched);
    auto run = [&](P010Buffer& in, P010Buffer& out) {
      Request r;
      shape(r, 3, transType, 2, &in, &out, nullptr);
      // describe wrote 150 for the padded buffers, so both records are set back to the 128-pixel
      // picture width.
      r.image.put<int32_t>(rec::Image::width, w);
      r.output.put<int32_t>(rec::Image::width, w);
      return engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
    };
    ASSERT_EQ(run(tightIn, tightOut), 0);
    ASSERT_EQ(run(padIn, padOut), 0);
    // padOut still holds noise outside the picture, and read takes only the w x h picture samples
    // from both outputs.
    EXPECT_TRUE(withinOneCode(padOut.read(w, h), tightOut.read(w, h)));
  }
}

TEST_F(AlgoPaths, RefusalsWriteNothingTheHostOwns) {
  Engine algo(initRecord(3));
  Engine convert(initRecord(4));
  const int w = 70, h = 38;
  P010Buffer in(odtref::randomP010(w, h, 2));
  P010Buffer out(w, h);
  // Two rows shorter than the input, so the AITM size check refuses it.
  P010Buffer smaller(w, h - 2);
  RgbaBuffer rgba(w, h);
  const std::vector<float> curve = odttest::squareCurve();
  writeDeviceFile(kSdr2HdrCurve, curve.data(), curve.size() * sizeof(float));
  // The address of an int serves as a handle that no graphic buffer stands behind.
  int notABuffer = 0;

  const std::string unset = "no RGBA16F size remembered, run process_yuv2rgb first\n";
  // Each row changes one thing in a base request and names the engine, the expected status and the
  // log lines in order. Whatever the status, nothing the host owns may change.
  const struct {
    const char* what;
    bool convertEngine;
    uint32_t transType;
    uint32_t tmcMode;
    std::function<void(Request&)> change;
    int status;
    std::vector<std::string> lines;
  } rows[] = {
      {"CVTM HDR to SDR without GammaEnable",
       false,
       0,
       0,
       [](Request& r) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); },
       770,
       {"processCVTM_hdr2sdr must set GammaEnable true\n"}},
      {"CVTM HDR to SDR with a table entry of 1024",
       false,
       0,
       0,
       [](Request& r) { r.hlg[3] = 1024; },
       769,
       {"inputGammaCheck return error, please check it!\n"}},
      {"CVTM HDR to SDR without an input image",
       false,
       0,
       0,
       [](Request& r) { r.input.put<void*>(rec::InputImage::image, nullptr); },
       1025,
       {"input pointer is NULL!!!"}},
      {"CVTM HDR to SDR without an input handle",
       false,
       0,
       0,
       [](Request& r) { r.params.put<void*>(rec::InputParams::inputNativeHandle, nullptr); },
       1025,
       {"NULL == inputNativeHandle\n"}},
      {"CVTM HDR to SDR without an output handle",
       false,
       0,
       0,
       [](Request& r) { r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, nullptr); },
       1025,
       {"NULL == outputNativeHandle\n"}},
      {"CVTM HDR to SDR into a handle that is no buffer: the launcher's code",
       false,
       0,
       0,
       [&](Request& r) {
         // The null checks pass, so the refusal comes from the kernel launcher with its own
         // status.
         r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, &notABuffer);
       },
       -1,
       {"DownTransform::cvtmHdr2SdrP010()->Invalid input buffers dstBuf"}},
      {"CVTM SDR to HDR without GammaEnable",
       false,
       1,
       0,
       [](Request& r) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); },
       770,
       {}},
      {"CVTM SDR to HDR without an output handle",
       false,
       1,
       0,
       [](Request& r) { r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, nullptr); },
       1025,
       {"NULL == outNativeHandle\n"}},
      {"CVTM SDR to HDR without an input handle",
       false,
       1,
       0,
       [](Request& r) { r.params.put<void*>(rec::InputParams::inputNativeHandle, nullptr); },
       1025,
       {"processCVTM_sdr2hdr: use <cvtmSdr2HdrP010> func, SDR format is P010\n",
        "NULL == inputNativeHandle\n"}},
      {"CVTM SDR to HDR from RGBA on an engine that converted nothing",
       false,
       1,
       0,
       [&](Request& r) {
         // The algo engine never ran a conversion, so an RGBA source has no remembered size and is
         // refused.
         r.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
       },
       770,
       {"processCVTM_sdr2hdr: use <cvtmSdr2HdrRgbaF16> func, SDR format is Rgba16f\n", unset}},
      {"CVTM SDR to HDR with light-up and no capture record",
       false,
       1,
       0,
       [](Request& r) {
         // These properties force the light-up decision, which needs the lux from the capture
         // record, and the capture record is removed here.
         __system_property_set("persist.camera.zuveravoz.closeLightUp", "1");
         __system_property_set("persist.camera.zuveravoz.EnforceLightUpLuxThr", "200");
         r.params.put<void*>(rec::InputParams::captureInfo, nullptr);
       },
       1025,
       {"NULL == captureInfo\n"}},
      {"CVTM SDR to HDR with light-up and no coefficients",
       false,
       1,
       0,
       [](Request& r) {
         // Light-up is requested, but the coefficient record it reads is gone.
         r.params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
         r.params.put<void*>(rec::InputParams::ImageCoeff, nullptr);
       },
       1025,
       {"NULL == ImageCoeff\n"}},
      {"AITM HDR to SDR into a smaller output",
       false,
       0,
       1,
       [&](Request& r) { smaller.describe(r.output.bytes()); },
       770,
       {"inputSize != outputSize, please check it!\n"}},
      {"AITM SDR to HDR without an output handle",
       false,
       1,
       3,
       [](Request& r) { r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, nullptr); },
       1025,
       {"NULL == outputNativeHandle\n"}},
      {"AITM SDR to HDR from RGBA on an engine that converted nothing",
       false,
       1,
       3,
       [&](Request& r) {
         // Logged before the refusal, the input size is all zeros, because no conversion on this
         // engine remembered one.
         r.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
       },
       770,
       {"processAITM_sdr2hdr: use <aitmSdr2HdrRgbaF16> func, SDR format is Rgba16f\n",
        "[AITM_sdr2hdr] inputSize: w=0, h=0, s=0\n", unset}},
      {"YUV to RGB into a stride below 8 bytes",
       true,
       2,
       0,
       [](Request& r) { r.output.put<int32_t>(rec::Image::stride, 4); },
       770,
       {"outImage shape info is invalid, please check it!\n"}},
      {"YUV to RGB without the RGBA handle",
       true,
       2,
       0,
       [](Request& r) { r.params.put<void*>(rec::InputParams::rgbaF16NativeHandle, nullptr); },
       1025,
       {"NULL == outputNativeHandle\n"}},
      {"YUV to RGB into a handle that is no buffer",
       true,
       2,
       0,
       [&](Request& r) { r.params.put<void*>(rec::InputParams::rgbaF16NativeHandle, &notABuffer); },
       2,
       {"DownTransform::p010ToRgbaF16 return error\n"}},
      {"RGB to YUV without the RGBA handle",
       true,
       3,
       0,
       [](Request& r) { r.params.put<void*>(rec::InputParams::rgbaF16NativeHandle, nullptr); },
       1025,
       {"NULL == inputNativeHandle\n"}},
      {"RGB to YUV without an output handle",
       true,
       3,
       0,
       [](Request& r) { r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, nullptr); },
       1025,
       {"NULL == outputNativeHandle\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Request r;
    // Every row starts from the same base: P010 input and output with no RGBA, on the engine kind
    // the row names.
    shape(r, row.convertEngine ? 4 : 3, row.transType, row.tmcMode, &in, &out, nullptr);
    // For YUV-to-RGB rows, the RGBA buffer becomes the target: its geometry replaces out's in the
    // output record, and its handle goes in the params. RGB-to-YUV rows need only the handle.
    if (row.convertEngine && row.transType == 2) {
      rgba.describe(r.output.bytes());
      r.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
    }
    if (row.convertEngine && row.transType == 3)
      r.params.put<const void*>(rec::InputParams::rgbaF16NativeHandle, rgba.handle());
    // The row's change runs last, so it overrides any part of the base request.
    row.change(r);
    // Every host-owned byte is snapshotted after the change: both buffers, the RGBA buffer, the
    // first 72 output-param bytes, and four times the size of hlg from its start.
    out.fill(kUntouched);
    const auto outBefore = out.bytes();
    const auto rgbaBefore = rgba.bytes();
    const auto inBefore = in.bytes();
    const auto oParamsBefore = bytesOf(r.oParams.data(), 72);
    const auto tablesBefore = bytesOf(r.hlg, sizeof(r.hlg) * 4);
    platform::logClear();
    Engine& engine = row.convertEngine ? convert : algo;
    EXPECT_EQ(engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()),
              row.status);
    EXPECT_TRUE(inOrder(odtLines(), row.lines));
    EXPECT_EQ(out.bytes(), outBefore);
    EXPECT_EQ(in.bytes(), inBefore);
    EXPECT_EQ(bytesOf(r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(bytesOf(r.hlg, sizeof(r.hlg) * 4), tablesBefore);
    if (row.transType != 2) {
      EXPECT_EQ(rgba.bytes(), rgbaBefore);
    }
    // Only the capture-record row sets these, but they are erased after every row so none leaks
    // into the rows that follow.
    platform::propertyErase("persist.camera.zuveravoz.closeLightUp");
    platform::propertyErase("persist.camera.zuveravoz.EnforceLightUpLuxThr");
  }
}

TEST_F(AlgoPaths, ConversionsDumpTheirBuffersWhenTheDumpPropertyIsOne) {
  Engine engine(initRecord(4));
  const int w = 70, h = 38;
  // Two rows of padding below the picture, so the dump names show whether the scanline or the
  // height is used.
  const int scanline = 40;  // two rows below the picture
  P010Buffer in(w, h, scanline);
  in.write(inGamutP010(w, h, 9));
  RgbaBuffer rgba(w, h);
  P010Buffer back(w, h, scanline);
  const std::string folder =
      Deliverable::get().root() + "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";
  // An empty file in the dump folder makes writeDeviceFile create the whole folder chain before
  // the dump needs it.
  writeDeviceFile("/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump/.keep", "", 0);
  __system_property_set("persist.camera.odt.dump", "1");
  // The data id begins each dump file's name, as in "algo_rawDump_...".
  char dataId[] = "algo";
  // Reads a dump file whole; a missing file gives an empty vector, which fails the comparison with
  // any non-empty buffer.
  auto dumped = [&](const std::string& name) {
    FILE* f = fopen((folder + "/algo_" + name + ".raw").c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f == nullptr) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
  };

  Request toRgb;
  shape(toRgb, 4, 2, 0, &in, nullptr, &rgba);
  rgba.describe(toRgb.output.bytes());
  toRgb.params.put<char*>(rec::InputParams::dumpDataId, dataId);
  ASSERT_EQ(engine.process(toRgb.input.data(), toRgb.output.data(), toRgb.params.data(),
                           toRgb.oParams.data()),
            0);
  Request toYuv;
  shape(toYuv, 4, 3, 0, nullptr, &back, &rgba);
  toYuv.params.put<char*>(rec::InputParams::dumpDataId, dataId);
  ASSERT_EQ(engine.process(toYuv.input.data(), toYuv.output.data(), toYuv.params.data(),
                           toYuv.oParams.data()),
            0);
  platform::propertyErase("persist.camera.odt.dump");

  // P010 names carry (stride / 2, scanline) or (width, scanline); RGBA names the picture size.
  // The buffers are dumped whole, row padding included.
  const int pitch = in.pitch();
  EXPECT_EQ(dumped("rawDump_" + std::to_string(pitch) + "x40_yuv2rgb_input_p010"), in.bytes());
  EXPECT_EQ(dumped("rawDump_70x38_yuv2rgb_output_rgbaf16"), rgba.bytes());
  EXPECT_EQ(dumped("rawDump_70x38_rgb2yuv_input_rgbaf16"), rgba.bytes());
  EXPECT_EQ(dumped("rawDump_70x40_rgb2yuv_output_p010"), back.bytes());

  // The dump facility is made on first use and kept to process exit: give it back, so that the
  // accounting check sees only what the requests left.
  auto release =
      reinterpret_cast<void (*)()>(Deliverable::get().lib().symbol("_ZN9DumpUtils7releaseEv"));
  ASSERT_NE(release, nullptr);
  release();
}

// Without its curve file an AITM request copies the input frame into the output through the
// records' CPU addresses. An input stride one odd byte longer than the output's passes the
// geometry check (stride / 2 agrees): each output row must land at the output's own stride and
// nothing may be written past the 3 x scanline / 2 rows the output record describes.
TEST_F(AlgoPaths, AitmFallbackCopyKeepsToTheOutputStride) {
  Engine engine(initRecord(3));
  // rows = 3 x 38 / 2 = 57, the luma and chroma rows. The strides are 141 and 140 bytes, which
  // give the same 70 when halved.
  const int w = 70, h = 38, inStride = 141, outStride = 140, rows = 3 * h / 2;
  std::vector<uint8_t> inPlane(static_cast<size_t>(inStride) * rows);
  // The added i / 141 shifts the pattern on each input row, so a row copied from the wrong offset
  // cannot match.
  for (size_t i = 0; i < inPlane.size(); ++i) inPlane[i] = static_cast<uint8_t>(i * 7 + i / 141);
  const size_t outBytes = static_cast<size_t>(outStride) * rows;
  // 140 x 57 = 7,980 bytes for the output, followed by 256 guard bytes of 0xA5 that must survive
  // the copy.
  std::vector<uint8_t> outPlane(outBytes + 256, 0xA5);
  // Two non-null handles that pass the null checks; the fallback copies through the plane
  // addresses in the records, not through these handles.
  int dummy[2] = {};
  for (uint32_t transType : {0u, 1u}) {
    SCOPED_TRACE(transType);
    // Removing this direction's curve file forces the fallback copy.
    removeDeviceFile(transType == 0 ? kHdr2SdrCurve : kSdr2HdrCurve);
    std::fill(outPlane.begin(), outPlane.end(), 0xA5);
    Request r;
    // No buffers are passed, so the image and output records are filled by hand below.
    shape(r, 3, transType, 2, nullptr, nullptr, nullptr);
    auto describe = [&](Record& image, int32_t stride, void* plane) {
      image.put<int32_t>(rec::Image::width, w);
      image.put<int32_t>(rec::Image::height, h);
      image.put<int32_t>(rec::Image::stride, stride);
      image.put<int32_t>(rec::Image::scanline, h);
      image.put<void*>(rec::Image::planes, plane);
    };
    describe(r.image, inStride, inPlane.data());
    describe(r.output, outStride, outPlane.data());
    r.params.put<void*>(rec::InputParams::inputNativeHandle, &dummy[0]);
    r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, &dummy[1]);
    ASSERT_EQ(0,
              engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()));
    // Each output row at a 140-byte stride must equal the first 140 bytes of the matching input
    // row at a 141-byte stride.
    for (int row = 0; row < rows; ++row) {
      ASSERT_EQ(0, memcmp(&outPlane[static_cast<size_t>(row) * outStride],
                          &inPlane[static_cast<size_t>(row) * inStride], outStride))
          << "row " << row;
    }
    EXPECT_EQ(std::vector<uint8_t>(256, 0xA5),
              std::vector<uint8_t>(outPlane.begin() + outBytes, outPlane.end()));
  }
}
