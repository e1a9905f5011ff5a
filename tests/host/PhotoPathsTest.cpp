// The photo paths on OpenCL end to end through the entry table: CVTM with and without the gain
// mask, the AI light-up refinement with the model runner double, light-up, up-transform and
// source final, each against a CPU pipeline of the kernel formulas and again with scanlines
// taller than the picture against its tight-scanline result; and their refusals.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "MFModelDouble.h"
#include "OdtRecoveryReference.h"
#include "OdtTestUtil.h"
#include "PhotoPathSupport.h"

using namespace enginetest;
using namespace phototest;
using namespace odtref;

namespace {

// Every mask reference below takes both constants, kLn5 as the gain factor and kInvN as n, so that
// the CPU mask is built with the same values the device path is expected to use.
constexpr float kLn5 = 1.6094379f;
constexpr float kInvN = 4.9261084f;
// The refinement test appends this to the deliverable's root, switches dumps on, and reads the
// network tensors back from here by the "photo" dump id.
const char kDumpFolder[] = "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";

struct Size {
  int w, h;
};
// Sizes that are not all multiples of 32 or 64.
const Size kSizes[] = {{200, 120}, {94, 66}};

// Rows added to the picture's height for the scanlines of the input and the output: first both
// as tall as the picture, then taller by different amounts, so that each chroma plane starts
// below the picture's last luma row and the two planes start at different rows.
struct Scanlines {
  // Rows added to the input and output heights. A case is tight only when both are zero. The tight
  // run is checked against the CPU reference, and each padded run is then checked against that
  // tight run.
  int in, out;
  bool tight() const { return in == 0 && out == 0; }
};
// The tight entry must come first: checkTightOrPadded stores the tight result, and the later
// padded runs of the same case compare against it. In {6, 10}, the input chroma starts 6 rows and
// the output chroma 10 rows below the last luma row.
const Scanlines kScanlines[] = {{0, 0}, {6, 10}};

// Builds the SCOPED_TRACE text, e.g. "no gain mask 94x66, scanlines +6 in, +10 out".
std::string caseName(const std::string& what, const Size& s, const Scanlines& sl) {
  return what + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + ", scanlines +" +
         std::to_string(sl.in) + " in, +" + std::to_string(sl.out) + " out";
}

// One Engine serves every test of this suite and of the Refinement and LightUp fixtures derived
// from it. Each test sends its own requests through run().
class PhotoPaths : public ::testing::Test {
 protected:
  // The log level is set before the engine is made, so its construction logs at that level too.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
    sEngine = new Engine(initRecord(0));
  }
  // The engine is deleted before the checks, because it is what holds the OpenCL instance and the
  // library's memory. Checking first would report them as still live.
  static void TearDownTestSuite() {
    delete sEngine;
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  // Resets the model runner double before each test, so the constructed, released and deleted
  // counters count only that test's requests, and no failure set by an earlier test carries over.
  void SetUp() override { mfmodeldouble_reset(); }

  // Runs a photo request with the input and output buffers of the test; the lines under "odt".
  int run(Request& r, HostBuffer& in, HostBuffer& out, std::vector<std::string>* lines = nullptr) {
    // Points the request at the test's own input record and buffer handles, replacing whatever the
    // request held, so the same Request type works for every buffer shape.
    r.input.put<void*>(rec::InputImage::image, in.record.data());
    r.params.put<const void*>(rec::InputParams::inputNativeHandle, in.handle());
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle, out.handle());
    // Cleared first, so that the lines taken after process() belong to this request alone.
    platform::logClear();
    const int status =
        sEngine->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data());
    const auto all = platform::logTake();
    // Only lines tagged "odt" are kept, and they keep their trailing newline, which is why the
    // expected texts end in "\n".
    if (lines) *lines = texts(all, "odt");
    return status;
  }

  // Built in SetUpTestSuite and deleted in TearDownTestSuite; tests only read it.
  static Engine* sEngine;
};

Engine* PhotoPaths::sEngine = nullptr;

// An exact match of a whole line, newline included; a prefix does not count.
bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
  return countOf(lines, text) > 0;
}

// A P010 photo in a host buffer; the same picture as a reference picture.
P010 writePhoto(HostBuffer& b, int w, int h, uint32_t seed) {
  // The samples are drawn between 64 and 940 from the seed. The same seed gives the same picture,
  // so a padded run repeats the tight run's input.
  P010 p = randomP010(w, h, seed, 64, 940);
  // write16 zeroes every byte outside the picture rows, so the padding rows of a tall input hold
  // zeros.
  b.write16(p.data);
  return p;
}

// The NV21 and RGB 888 mask of an HLG P010 picture through a curve, the mask from the colour
// matrix applied to the mean HDR light of each 2x2 block.
struct Nv21AndMask {
  std::vector<uint8_t> nv21, mask;
};
// The mask is three bytes per 2x2 block and its rows are packed to 3 * (w / 2) bytes. For 94 x 66
// that is 141 bytes times 33 rows, 4653 bytes. Its pitch is passed on so the reference writes rows
// at that spacing.
Nv21AndMask cvtmReference(const P010& src, const std::vector<float>& curve, const float* ccm) {
  Nv21AndMask r;
  r.mask.assign(static_cast<size_t>(3 * (src.w / 2)) * (src.h / 2), 0);
  r.nv21 = odttest::hdrToSdrNv21WithMask(src, curve, ccm, kLn5, kInvN, 0, r.mask, 3 * (src.w / 2));
  return r;
}

// The mask rows of a host RGB 888 buffer packed to the picture's half width.
std::vector<uint8_t> maskOf(HostBuffer& mask, int w, int h) {
  // The mask buffer is built at half size and is not YUV, so its picture rows are the h / 2 rows,
  // each cut to 3 * (w / 2) bytes. The resize pins the result to exactly that many bytes.
  std::vector<uint8_t> all = mask.packed(3 * (w / 2));
  all.resize(static_cast<size_t>(3 * (w / 2)) * (h / 2));
  return all;
}

testing::AssertionResult withinOne(const std::vector<uint8_t>& got,
                                   const std::vector<uint8_t>& want) {
  // The one-code tolerance of the 8-bit table cases; withinOne16 below uses the same settings for
  // 16-bit planes.
  return odttest::mostlyWithin(got, want, 1.0, 1.0, 0.0);
}

// The rows of an output filled with kFill8 that hold no picture row are still the fill: nothing
// was written between the luma and chroma planes or after the chroma plane.
testing::AssertionResult onlyPictureRowsWritten(HostBuffer& out) {
  // For 120 rows with an output scanline of 130, the NV21 memory has 130 + 65 = 195 rows and the
  // picture covers 120 + 60 of them. That leaves 15 rows, 10 between the planes and 5 after the
  // chroma, which must still hold kFill8.
  const std::vector<uint8_t> outside = out.rowsOutsidePicture();
  return odttest::sameSamples(outside, std::vector<uint8_t>(outside.size(), kFill8),
                              static_cast<size_t>(out.strideBytes()));
}

// One run of a table case: on tight buffers the output against its CPU reference within one code
// (the mask only where the request had one), kept in tight; on padded buffers the same samples
// as the tight run's.
template <typename Reference>
void checkTightOrPadded(const Nv21AndMask& got, bool isTight, Reference reference,
                        Nv21AndMask& tight, int w) {
  // The reference is built only on the tight run, through the lambda, so the costly CPU pipeline
  // runs once per case and not once per scanline shape.
  if (isTight) {
    const Nv21AndMask want = reference();
    EXPECT_TRUE(withinOne(got.nv21, want.nv21));
    // got.mask is empty when the request had no gain mask, so there is no mask to compare.
    if (!got.mask.empty()) {
      EXPECT_TRUE(withinOne(got.mask, want.mask));
    }
    // The padded runs that follow compare against this copy. Their exact match shows that the
    // scanline affects only where the rows lie, never their values.
    tight = got;
  } else {
    // On padded runs the mask is compared too; when the case had no mask, both sides are empty.
    EXPECT_TRUE(odttest::sameSamples(got.nv21, tight.nv21, w));
    EXPECT_TRUE(odttest::sameSamples(got.mask, tight.mask, 3 * (w / 2)));
  }
}

// ---------------------------------------------------------------------------------------------
// CVTM without and with the gain mask.

TEST_F(PhotoPaths, CvtmMatchesCpuPipeline) {
  // The two matrices are passed through r.ccm to the device and as c.ccm to the reference. The
  // wide one has off-diagonal terms, so a channel mix-up on either side shows in the mask.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float wide[9] = {1.2f, -0.1f, -0.1f, -0.05f, 1.1f, -0.05f, 0.0f, -0.2f, 1.2f};
  struct Case {
    const char* what;
    bool mask;
    const float* ccm;
  };
  const Case cases[] = {{"no gain mask", false, identity},
                        {"gain mask, identity matrix", true, identity},
                        {"gain mask, wide matrix", true, wide}};
  for (const Size& s : kSizes) {
    for (const Case& c : cases) {
      // Declared per size and case, outside the scanline loop, so each padded run sees the tight
      // result of its own case.
      Nv21AndMask tight;
      for (const Scanlines& sl : kScanlines) {
        SCOPED_TRACE(caseName(c.what, s, sl));
        // The input P010 and the output NV21 get different extra rows, so their chroma planes
        // start at different offsets. The mask buffer is never padded.
        HostBuffer in(s.w, s.h, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, s.h + sl.in);
        HostBuffer out(s.w, s.h, HAL_PIXEL_FORMAT_YCRCB_420_SP, s.h + sl.out);
        HostBuffer mask(s.w / 2, s.h / 2, HAL_PIXEL_FORMAT_RGB_888);
        // The fill lets onlyPictureRowsWritten find any byte written outside the picture rows.
        out.fill(kFill8);
        // The seed depends only on the width, so both scanline runs of a size get the same
        // picture.
        const P010 src = writePhoto(in, s.w, s.h, 7 + s.w);
        Request r;
        Tables t;
        t.apply(r);
        memcpy(r.ccm, c.ccm, sizeof r.ccm);
        // Mode 0 is sent here and must come back as 0 in the output parameters.
        r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 0);
        if (c.mask) {
          r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
          r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, mask.handle());
        } else {
          // A null gain-mask record picks the plain CVTM path, with no mask handle needed.
          r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
        }
        ASSERT_EQ(run(r, in, out), 0);

        // Without a gain mask the mask is left empty, so that checkTightOrPadded skips it on tight
        // runs and compares two empty vectors on padded runs.
        const Nv21AndMask got{out.packed(s.w),
                              c.mask ? maskOf(mask, s.w, s.h) : std::vector<uint8_t>()};
        EXPECT_TRUE(onlyPictureRowsWritten(out));
        // The reference curve comes from the unraised default tables, HLG to sRGB, the way the
        // plain CVTM path uses them.
        checkTightOrPadded(
            got, sl.tight(), [&] { return cvtmReference(src, curveOf(t.hlg, t.srgb), c.ccm); },
            tight, s.w);
        EXPECT_EQ(r.oParams.get<uint32_t>(rec::OutputParams::tmcModeFlag), 0u);
        // outHlg and outSrgb start filled with 0x5A5A5A5A, so equality shows the path copied the
        // input tables back.
        EXPECT_EQ(t.outHlg, t.hlg);
        EXPECT_EQ(t.outSrgb, t.srgb);
        // The reserved1 bytes must still hold the sentinel, which shows nothing was written there.
        EXPECT_EQ(bytesOf(r.oParams.bytes() + rec::OutputParams::reserved1,
                          rec::OutputParams::reserved1Bytes),
                  std::vector<uint8_t>(rec::OutputParams::reserved1Bytes, kSentinel));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The AI light-up refinement with the model runner double (each output pixel the first six
// channels of the input pixel).

// The network output after the refinement's smoothing: channels 3..5 through the local guided
// filter of their 320-column plane (zero beyond the padded width), input channels 0..2 as guide.
std::vector<float> smoothed(const std::vector<float>& netOut, const std::vector<float>& netIn,
                            int pw, int ph) {
  // Each of the three smoothed channels is laid into a plane 320 columns wide. The output keeps
  // six channels per pixel and the input has nine.
  const int kPlane = 320, outCh = 6, inCh = 9;
  std::vector<float> out = netOut;
  for (int c = 0; c < 3; ++c) {
    // Columns from pw up to 320 stay zero in both the offset and the guide planes. With pw 272,
    // columns 272..319 are zero, and the filter sees them at the right edge.
    std::vector<float> offset(static_cast<size_t>(kPlane) * ph, 0.0f), guide(offset.size(), 0.0f);
    for (int y = 0; y < ph; ++y) {
      for (int x = 0; x < pw; ++x) {
        const size_t px = static_cast<size_t>(y) * pw + x;
        offset[static_cast<size_t>(y) * kPlane + x] = netOut[px * outCh + 3 + c];
        guide[static_cast<size_t>(y) * kPlane + x] = netIn[px * inCh + c];
      }
    }
    // The filter runs over the whole 320-column plane. Only the first pw columns are copied back
    // into channels 3..5, and channels 0..2 of netOut stay as they were.
    const std::vector<float> f = odttest::naiveGuidedFilter(offset, guide, kPlane, ph, 0.081f);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        out[(static_cast<size_t>(y) * pw + x) * outCh + 3 + c] =
            f[static_cast<size_t>(y) * kPlane + x];
  }
  return out;
}

// When the file is missing or its size is wrong, every value stays -1. The exact and tolerance
// checks on the tensors then fail, instead of reading a short buffer.
std::vector<float> readFloats(const std::string& path, size_t count) {
  const std::string bytes = qvtest::readFile(path);
  std::vector<float> out(count, -1.0f);
  if (bytes.size() == count * sizeof(float)) memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// What the refinement test needs from one run: status, log lines, the packed NV21 and mask, and
// the padding check. AssertionResult has no default constructor, so the padding check starts as a
// success.
struct RefineRun {
  int status;
  std::vector<std::string> lines;
  std::vector<uint8_t> nv21, mask;
  testing::AssertionResult onlyPictureRowsWritten = testing::AssertionSuccess();
};

// Every refinement request is 200 x 120, with a top HLG entry of 900 and a capture lux of 330.
class Refinement : public PhotoPaths {
 protected:
  static constexpr int kW = 200, kH = 120;

  // A light-up request with the gain mask; coefficients {coeff0, aiGain, 0, coeff3, coeff4},
  // top HLG entry 900.
  RefineRun runRefine(const float coeff[5], P010* src = nullptr, Scanlines sl = {0, 0}) {
    // New buffers on each call, so a padded rerun reuses no memory state from the tight run.
    HostBuffer in(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, kH + sl.in);
    HostBuffer out(kW, kH, HAL_PIXEL_FORMAT_YCRCB_420_SP, kH + sl.out);
    HostBuffer mask(kW / 2, kH / 2, HAL_PIXEL_FORMAT_RGB_888);
    out.fill(kFill8);
    // The mask is also pre-filled, so any mask bytes the path fails to write would stay kFill8 and
    // show up in the comparison.
    mask.fill(kFill8);
    // The fixed seed makes every call write the same picture, so the tight and padded outputs of
    // the refinement can be compared sample by sample.
    const P010 pic = writePhoto(in, kW, kH, 4242);
    if (src) *src = pic;
    Request r;
    tables.apply(r);
    memcpy(r.coeff, coeff, sizeof r.coeff);
    // With coeff0 1 this is a portrait capture. Lux 330 lies inside 310..350, so the light
    // coefficient is 0.02 x 330 - 6 = 0.6.
    r.capture.put<int32_t>(rec::CaptureInfo::lux, 330);
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
    // The dump id is the prefix of the dumped tensor files, such as
    // photo_netInCBuf_2448x272x1_fp32.raw.
    r.params.put<const char*>(rec::InputParams::dumpDataId, "photo");
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, mask.handle());
    RefineRun result;
    result.status = run(r, in, out, &result.lines);
    result.nv21 = out.packed(kW);
    result.mask = maskOf(mask, kW, kH);
    result.onlyPictureRowsWritten = onlyPictureRowsWritten(out);
    return result;
  }
  // hlg entries are min(i, 900), so the top entry is 900 and the light-up gain scale is above 1.
  Tables tables{900};
};

TEST_F(Refinement, MatchesCpuModelOfTheRefineStep) {
  const std::string folder = Deliverable::get().root() + kDumpFolder;
  // The folder must exist before the request runs, so that the dumps have somewhere to land.
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  // The property stays set only for this test's scope.
  qvtest::ScopedProperty dump("persist.camera.odt.dump", "1");
  // A portrait capture at lux 330: light coefficient 0.6.
  const float coeff[5] = {1.0f, 0.7f, 0.0f, 1.5f, 0.2f};
  // A one-pixel picture that runRefine replaces with the picture it writes through the pointer.
  P010 src(1, 1);
  const RefineRun got = runRefine(coeff, &src);
  ASSERT_EQ(got.status, 0);
  EXPECT_TRUE(hasLine(got.lines,
                      "[light_up step_3 hdr2sdr] portrait_capture_mode adjust, lux=330, "
                      "tar_low=0.200000, lightCoef=0.600000\n"));
  // A single request makes one model, releases it and deletes it once.
  const MFModelDoubleCounters n = mfmodeldouble_counters();
  EXPECT_EQ(n.constructed, 1);
  EXPECT_EQ(n.released, 1);
  EXPECT_EQ(n.deleted, 1);

  // The tensors as the path ran them: the network's input and the double's output of it.
  const int pw = 272, ph = 272;
  // 2448 = 272 x 9 floats per row and 1632 = 272 x 6, so these are the 272 x 272 padded tensors
  // with nine input and six output channels per pixel.
  const std::vector<float> netIn =
      readFloats(folder + "/photo_netInCBuf_2448x272x1_fp32.raw", size_t{2448} * 272);
  const std::vector<float> netOut =
      readFloats(folder + "/photo_netOutCBuf_1632x272x1_fp32.raw", size_t{1632} * 272);
  // The double copies the first six input channels, so any difference means the tensor read back
  // is not the one the runner produced.
  for (size_t p = 0; p < size_t{pw} * ph; ++p)
    for (int c = 0; c < 6; ++c) ASSERT_EQ(netOut[p * 6 + c], netIn[p * 9 + c]) << p;

  // The parameters by hand: gainScale (1023 / 900 - 1) x 0.6 + 1, key hdrGamMax x gainScale,
  // ratio linear(key) / linear(hdrGamMax) = 1.59, m = min(1.5, ratio) = 1.5, scale 1 / 1.5 -
  // 0.15, low hdrGamMax x 0.2, high hdrGamMax.
  const float hdrGamMax = 900.0f / 1023.0f;
  // gainScale = (1023 / 900 - 1) x 0.6 + 1 = 1.082, so key = 0.879765 x 1.082 = 0.951906, that is
  // (900 + 73.8) / 1023.
  const float key = hdrGamMax * ((1023.0f / 900.0f - 1.0f) * 0.6f + 1.0f);
  const float ratio =
      hlgToLinear(Rgb{key, key, key})[0] / hlgToLinear(Rgb{hdrGamMax, hdrGamMax, hdrGamMax})[0];
  // The ratio must be above coeff3 1.5 for m to be 1.5. If it were not, the hand scale below would
  // be the wrong case.
  ASSERT_GT(ratio, 1.5f);
  odttest::RecoveryParams p;
  // 1 / 1.5 - 0.15 = 0.516667.
  p.scale = 1.0f / 1.5f - 0.15f;
  // low = 0.879765 x 0.2 = 0.175953 and high = 0.879765, so factor = 1 / 0.703812, about 1.42083.
  p.blendTh1 = hdrGamMax * 0.2f;
  p.blendTh2 = hdrGamMax;
  p.factor = 1.0f / (p.blendTh2 - p.blendTh1);
  p.gainFactor = kLn5;
  p.n = kInvN;
  // The network input from the photo: resized to 256 x 256, the SDR, SDR-plus and mask of each
  // pixel, padded by reflection to 272 x 272, nine floats a pixel.
  {
    // The resize steps through the source at 200 / 256 = 0.78125 columns and 120 / 256 = 0.46875
    // rows per output sample.
    P010 small(256, 256);
    small.data = odttest::bnResizeP010(small.data, 256, src, 256, 256, kW / 256.0f, kH / 256.0f);
    // The network input uses the curve of the unraised 900-topped tables.
    const std::vector<float> curve = curveOf(tables.hlg, tables.srgb);
    std::vector<float> planes[3];
    for (auto& pl : planes) pl.resize(size_t{256} * 256 * 3);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        Rgb sdr, plus, lin;
        odttest::recoveryPixel(small.rgb(x, y), curve, p, sdr, plus, lin);
        // The mask is clamped to 0..1 before it enters the tensor.
        const Rgb mask = clampRgb(gainMask(lin, srgbToLinear(sdr), kLn5, kInvN), 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
          const size_t at = (static_cast<size_t>(y) * 256 + x) * 3 + c;
          planes[0][at] = sdr[c];
          planes[1][at] = plus[c];
          planes[2][at] = mask[c];
        }
      }
    }
    std::vector<float> want(netIn.size());
    for (int j = 0; j < ph; ++j) {
      for (int i = 0; i < pw; ++i) {
        // With 8 rows and columns added on each side, 256 + 2 x 8 = 272, which covers every index
        // of the padded tensor.
        const int sx = padReflect101Idx(i, 8, 256), sy = padReflect101Idx(j, 8, 256);
        // q / 3 picks the plane and q % 3 the channel. q = 4 is the SDR-plus green, so each pixel
        // holds SDR RGB, then SDR-plus RGB, then mask RGB.
        for (int q = 0; q < 9; ++q)
          want[(static_cast<size_t>(j) * pw + i) * 9 + q] =
              planes[q / 3][(static_cast<size_t>(sy) * 256 + sx) * 3 + q % 3];
      }
    }
    // One curve step (1/1023) on a few SDR samples for the device's transcendental functions;
    // the mask follows them.
    EXPECT_TRUE(odttest::mostlyWithin(netIn, want, 1e-4, 1.01 / 1023, 0.01));
  }

  // The blend sees the output after the guided smoothing of channels 3..5, the same step the path
  // applies after the runner.
  const odttest::NetOut net{6, 8, 256, 256, smoothed(netOut, netIn, pw, ph)};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // aiGain is coeff[1] = 0.7, and the mask row pitch is 3 x 100 = 300 bytes.
  const odttest::BlendResult want = odttest::blendReference(
      src, net, curveOf(tables.hlg, tables.srgb), identity, p, 0.7f, kW, 3 * (kW / 2));
  // The reference mask is cut or padded to the device mask's length, so that mostlyExact compares
  // equal sizes.
  std::vector<uint8_t> wantMask = want.mask;
  wantMask.resize(got.mask.size());
  EXPECT_TRUE(odttest::mostlyExact(got.nv21, want.nv21, 1.0, 0.01));
  EXPECT_TRUE(odttest::mostlyExact(got.mask, wantMask, 1.0, 0.01));
  // The tight run is the one above, so only the padded shape runs here. It must repeat it sample
  // for sample and leave the padding rows untouched.
  for (const Scanlines& sl : kScanlines) {
    if (sl.tight()) continue;
    SCOPED_TRACE(caseName("refinement", {kW, kH}, sl));
    const RefineRun tall = runRefine(coeff, nullptr, sl);
    ASSERT_EQ(tall.status, 0);
    EXPECT_TRUE(odttest::sameSamples(tall.nv21, got.nv21, kW));
    EXPECT_TRUE(odttest::sameSamples(tall.mask, got.mask, 3 * (kW / 2)));
    EXPECT_TRUE(tall.onlyPictureRowsWritten);
  }

  // The dump facility the request switched on is the library's for the rest of the process;
  // it is released so that the accounting ends empty.
  auto releaseDumps =
      reinterpret_cast<void (*)()>(Deliverable::get().lib().symbol("_ZN9DumpUtils7releaseEv"));
  ASSERT_NE(releaseDumps, nullptr);
  // This frees the dump facility that the dump property made the library keep, so
  // noOutstandingMemory in TearDownTestSuite can end empty.
  releaseDumps();
}

TEST_F(Refinement, FailingRunnerGivesThePlainResult) {
  // coeff0 0.5 is not a portrait capture, so the light coefficient is 1 whatever the lux.
  const float coeff[5] = {0.5f, 0.7f, 0.0f, 1.5f, 0.2f};
  // The plain result: the same request without light-up.
  HostBuffer in(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B);
  HostBuffer out(kW, kH, HAL_PIXEL_FORMAT_YCRCB_420_SP);
  HostBuffer mask(kW / 2, kH / 2, HAL_PIXEL_FORMAT_RGB_888);
  writePhoto(in, kW, kH, 4242);
  // The plain request leaves light-up off, so its output is the result the failure cases must
  // equal.
  Request plain;
  tables.apply(plain);
  plain.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
  plain.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, mask.handle());
  // The mask is written here too, so plainMask holds the plain path's mask for comparison.
  ASSERT_EQ(run(plain, in, out), 0);
  const std::vector<uint8_t> plainNv21 = out.packed(kW), plainMask = maskOf(mask, kW, kH);

  const RefineRun ai = runRefine(coeff);
  ASSERT_EQ(ai.status, 0);
  // If the refinement made no difference, the equality checks below would pass even with the
  // network in use.
  EXPECT_NE(ai.nv21, plainNv21) << "the refinement changes the result";

  struct Case {
    const char* what;
    void (*fail)(int);
    std::string line;
  };
  // Each case makes one step of the double fail with -7, and that code appears in the expected
  // line.
  const Case cases[] = {
      {"init", mfmodeldouble_fail_init,
       "AIHdrRecoveryModel init return error -7, the result is made without the network\n"},
      {"run", mfmodeldouble_fail_run,
       "AIHdrRecoveryModel process return error -7, the result is made without the network\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset again in each case, because SetUp runs once per test and the counters and failure from
    // the previous case would carry over.
    mfmodeldouble_reset();
    c.fail(-7);
    const RefineRun got = runRefine(coeff);
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(hasLine(got.lines, c.line));
    // Exact equality: a failed runner must give the plain path's bytes, not an approximation.
    EXPECT_EQ(got.nv21, plainNv21);
    EXPECT_EQ(got.mask, plainMask);
    // Even when init fails, the model is still constructed, released and deleted exactly once.
    const MFModelDoubleCounters n = mfmodeldouble_counters();
    EXPECT_EQ(n.constructed, 1);
    EXPECT_EQ(n.released, 1);
    EXPECT_EQ(n.deleted, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Light-up: HLG P010 to SDR P010 with the linear image.

struct LightUpRun {
  int status;
  std::vector<std::string> lines;
  std::vector<uint16_t> out;
  // Starts as a success because AssertionResult has no default constructor; runLightUp overwrites
  // it.
  testing::AssertionResult onlyPictureRowsWritten = testing::AssertionSuccess();
};

class LightUp : public PhotoPaths {
 protected:
  // The 61 x 45 linear image is smaller than the 94 x 66 picture, so the bilinear resize scales it
  // up by 94 / 61 and 66 / 45.
  static constexpr int kW = 94, kH = 66, kLinW = 61, kLinH = 45;

  // The RAW16 linear buffer is built once per test. Its samples are kept in linearSamples so the
  // reference resizes the same values the device reads.
  LightUp() : linear(kLinW, kLinH, HAL_PIXEL_FORMAT_RAW16) {
    Rng rng(31);
    linearSamples.resize(static_cast<size_t>(kLinW) * kLinH);
    for (auto& v : linearSamples) v = static_cast<uint16_t>(rng.range(0, 60000));
    // write16 zeroes the row padding, and the reference reads only linearSamples, never those
    // bytes.
    linear.write16(linearSamples);
  }

  LightUpRun runLightUp(Tables& t, float coeff3, int lux, const void* linearHandle = nullptr,
                        Scanlines sl = {0, 0}) {
    HostBuffer in(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, kH + sl.in);
    HostBuffer out(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, kH + sl.out);
    out.fill(kFill8);
    // src is replaced on every call, and reference() reads it, so a reference must be built after
    // the run it checks.
    src = writePhoto(in, kW, kH, 77);
    Request r;
    t.apply(r);
    // Only coeff[0] and coeff[3] are set. coeff0 0.5 keeps this from being a portrait capture, so
    // the light coefficient is 1.
    r.coeff[3] = coeff3;
    r.coeff[0] = 0.5f;
    r.capture.put<int32_t>(rec::CaptureInfo::lux, lux);
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
    r.params.put<void*>(rec::InputParams::linearImage, linear.record.data());
    // A caller's handle replaces the real one, and the linear image record stays the real
    // buffer's. This is how the import-failure case is made.
    r.params.put<const void*>(rec::InputParams::linearNativeHandle,
                              linearHandle ? linearHandle : linear.handle());
    LightUpRun result;
    result.status = run(r, in, out, &result.lines);
    result.out = out.packed16();
    result.onlyPictureRowsWritten = onlyPictureRowsWritten(out);
    return result;
  }

  // The light-up kernel's formula over the picture, the linear image resized bilinearly to it.
  std::vector<uint16_t> reference(const std::vector<float>& curve, bool lightUp, float gain,
                                  float ratio) {
    // The resize samples the linear picture only, never the padding of its buffer's rows.
    const float sx = static_cast<float>(kLinW) / kW, sy = static_cast<float>(kLinH) / kH;
    // One resized linear level per picture pixel, truncated and clamped to 0..65535 as a 16-bit
    // sample.
    std::vector<float> level(static_cast<size_t>(kW) * kH);
    for (int j = 0; j < kH; ++j) {
      // The row coordinate depends only on j, so it is computed once per row. Each coordinate
      // gives two source indices and a weight.
      const BnCoord cy = bnCoord(j, sy, kLinH);
      for (int i = 0; i < kW; ++i) {
        const BnCoord cx = bnCoord(i, sx, kLinW);
        auto at = [&](int x, int y) {
          return static_cast<float>(linearSamples[static_cast<size_t>(y) * kLinW + x]);
        };
        const float v = bnBlend(at(cx.p0, cy.p0), at(cx.p1, cy.p0), at(cx.p0, cy.p1),
                                at(cx.p1, cy.p1), cx.w, cy.w);
        level[static_cast<size_t>(j) * kW + i] = clampF(std::trunc(v), 0.0f, 65535.0f);
      }
    }
    // blockPlane visits each 2x2 block. k picks the pixel, e.g. k = 3 is (2i + 1, 2j + 1), which
    // reads the level of that exact pixel.
    return odttest::blockPlane<uint16_t>(
        kW, kW, kH, 0, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
          Rgb c[4];
          odttest::blockRgb(src, i, j, c);
          for (int k = 0; k < 4; ++k) {
            const int x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
            c[k] = odttest::sdrPlusColour(c[k], level[static_cast<size_t>(y) * kW + x], curve,
                                          8192.0f, lightUp, gain, ratio);
          }
          // The four adjusted colours become four luma codes and one U and V pair for the block.
          odttest::p010BlockCodes(c, true, l, u, v);
        });
  }

  HostBuffer linear;
  std::vector<uint16_t> linearSamples;
  // Holds the picture of the latest runLightUp call.
  P010 src{1, 1};
};

testing::AssertionResult withinOne16(const std::vector<uint16_t>& got,
                                     const std::vector<uint16_t>& want) {
  return odttest::mostlyWithin(got, want, 1.0, 1.0, 0.0);
}

TEST_F(LightUp, MatchesCpuPipeline) {
  // Top HLG entry 800: gainScale 1023 / 800, the key capped at 1, ratio linear(1) /
  // linear(800 / 1023); coeff3 8 above the ratio: gain ratio / 8, then capped to 2.7777777 / 8.
  Tables t(800);
  // Lux 100 with coeff0 0.5 is not a portrait capture, so the gain scale is 1023 / 800 = 1.27875,
  // unlowered.
  const LightUpRun got = runLightUp(t, 8.0f, 100);
  ASSERT_EQ(got.status, 0);
  const float gainScale = 1023.0f / 800.0f;
  std::vector<int> raised(1024);
  // Truncated like the table entries, e.g. 400 x 1.27875 = 511.5 gives 511. The entries held at
  // 800 become 1023.
  for (int i = 0; i < 1024; ++i)
    raised[i] = static_cast<int>(static_cast<float>(t.hlg[i]) * gainScale);
  const float hdrGamMax = 800.0f / 1023.0f;
  const float linMax = hlgToLinear(Rgb{hdrGamMax, hdrGamMax, hdrGamMax})[0];
  // 1 / linear(800 / 1023), about 4.0419.
  const float ratio = 1.0f / linMax;
  // coeff3 8 is above the ratio, so the gain is 4.0419 / 8 = 0.505, capped to 2.7777777 / 8 =
  // 0.347222.
  const float gain = 2.7777777f / 8.0f;
  EXPECT_TRUE(withinOne16(got.out, reference(curveOf(raised, t.srgb), true, gain, ratio)));
  // The input tables come back unraised, even though the curve used the raised table.
  EXPECT_EQ(t.outHlg, t.hlg) << "the input tables are copied back";
  for (const Scanlines& sl : kScanlines) {
    if (sl.tight()) continue;
    SCOPED_TRACE(caseName("light-up", {kW, kH}, sl));
    // The same tables object is reused. Runs do not change its input tables, as the check above
    // shows.
    const LightUpRun tall = runLightUp(t, 8.0f, 100, nullptr, sl);
    ASSERT_EQ(tall.status, 0);
    EXPECT_TRUE(odttest::sameSamples(tall.out, got.out, kW));
    EXPECT_TRUE(tall.onlyPictureRowsWritten);
  }
  // The parameter line before and after the cap.
  size_t params = 0;
  for (const auto& l : got.lines)
    params += l.rfind("[light_up step_1 hdr2sdr] param_check: gainScale=", 0) == 0;
  // Two parameter lines are logged, one before the cap and one after it.
  EXPECT_EQ(params, 2u);
  // The line after the cap carries the capped gain first, then hdrGamMax, linMax as key_gam and 1
  // as key_theore_max. The factor after it is parsed, because its printed digits are compared with
  // a tolerance.
  char capped[200];
  snprintf(capped, sizeof capped,
           "[light_up step_1 hdr2sdr] param_check: gainScale=%f, hdrGamMax=%f, key_gam=%f, "
           "key_theore_max=%f, factor_max_gain=",
           gain, hdrGamMax, linMax, 1.0);
  bool found = false;
  for (const auto& l : got.lines) {
    if (l.rfind(capped, 0) != 0) continue;
    found = true;
    // stof reads the leading number of the rest of the line and ignores whatever follows it.
    EXPECT_NEAR(std::stof(l.substr(strlen(capped))), ratio, 1e-5);
  }
  EXPECT_TRUE(found) << capped;
}

TEST_F(LightUp, DecisionAndFallbacks) {
  Tables t(800);
  // The same raised table as in MatchesCpuPipeline, rebuilt for the cases that still light up.
  std::vector<int> raised(1024);
  const float gainScale = 1023.0f / 800.0f;
  for (int i = 0; i < 1024; ++i)
    raised[i] = static_cast<int>(static_cast<float>(t.hlg[i]) * gainScale);
  const float hdrGamMax = 800.0f / 1023.0f;
  const float ratio = 1.0f / hlgToLinear(Rgb{hdrGamMax, hdrGamMax, hdrGamMax})[0];
  // Light-up off: the plain table's curve and the kernel's light-up off (gain 1 with coeff3 1).
  auto off = [&] { return reference(curveOf(t.hlg, t.srgb), false, 1.0f, ratio); };
  {
    SCOPED_TRACE("closeLightUp, threshold 300, lux 299");
    qvtest::ScopedProperty close("persist.camera.zuveravoz.closeLightUp", "1");
    qvtest::ScopedProperty thr("persist.camera.zuveravoz.EnforceLightUpLuxThr", "300");
    // Lux 299 is below the 300 threshold, so the forced case keeps light-up off and never
    // generates the raised gamma.
    const LightUpRun got = runLightUp(t, 1.0f, 299);
    ASSERT_EQ(got.status, 0);
    EXPECT_TRUE(hasLine(got.lines, "Enforce case lux < 300 case not light_up\n"));
    EXPECT_FALSE(hasLine(got.lines, "[light_up step_1 hdr2sdr] midadj gamma generate\n"));
    EXPECT_TRUE(withinOne16(got.out, off()));
  }
  {
    SCOPED_TRACE("closeLightUp, threshold 300, lux 300");
    qvtest::ScopedProperty close("persist.camera.zuveravoz.closeLightUp", "1");
    qvtest::ScopedProperty thr("persist.camera.zuveravoz.EnforceLightUpLuxThr", "300");
    // Exactly 300 counts as reaching the threshold, so light-up goes ahead.
    const LightUpRun got = runLightUp(t, 1.0f, 300);
    ASSERT_EQ(got.status, 0);
    EXPECT_TRUE(hasLine(got.lines, "Enforce case lux >= 300 light_up\n"));
    // Gain 1 is not capped: the parameter lines still come before and after the cap.
    size_t params = 0;
    // The gain is 1, which is below the cap 2.7777777 / 1, so both lines print gainScale=1.000000.
    for (const auto& l : got.lines)
      params += l.rfind("[light_up step_1 hdr2sdr] param_check: gainScale=1.000000,", 0) == 0;
    EXPECT_EQ(params, 2u);
    EXPECT_TRUE(withinOne16(got.out, reference(curveOf(raised, t.srgb), true, 1.0f, ratio)));
  }
  {
    SCOPED_TRACE("closeLightUp without a threshold");
    qvtest::ScopedProperty close("persist.camera.zuveravoz.closeLightUp", "1");
    // With an empty threshold no forced decision is logged at all, and light-up stays off even at
    // lux 5000.
    qvtest::ScopedProperty thr("persist.camera.zuveravoz.EnforceLightUpLuxThr", "");
    const LightUpRun got = runLightUp(t, 1.0f, 5000);
    ASSERT_EQ(got.status, 0);
    for (const auto& l : got.lines) EXPECT_EQ(l.find("Enforce case"), std::string::npos) << l;
    EXPECT_TRUE(withinOne16(got.out, off()));
  }
  {
    SCOPED_TRACE("a linear buffer that does not import");
    // A handle of one descriptor, 0, that no graphic buffer owns.
    struct {
      native_handle_t h;
      int fd;
    } bogus{};
    // A native handle header that says it holds one descriptor. The zeroed descriptor is 0, so the
    // linear buffer cannot import.
    bogus.h.version = sizeof(native_handle_t);
    bogus.h.numFds = 1;
    const LightUpRun got = runLightUp(t, 1.0f, 100, &bogus.h);
    // The failed resize does not fail the request: the status stays 0.
    ASSERT_EQ(got.status, 0);
    EXPECT_TRUE(
        hasLine(got.lines, "DownTransform::resizeBilinearU16 return error, please check it\n"));
    EXPECT_TRUE(hasLine(got.lines, "But this function can still work by setting lightUpEn = 0\n"));
    // The raised curve with the kernel's light-up off.
    EXPECT_TRUE(withinOne16(got.out, reference(curveOf(raised, t.srgb), false, 1.0f, ratio)));
  }
}

// ---------------------------------------------------------------------------------------------
// Source final and up-transform.

// Source final of an SDR P010 picture: up to HDR through the raised table's curve, back down to
// the NV21 result, and the mask from the identity matrix.
Nv21AndMask sourceFinalReference(const P010& src, const Tables& t, bool lightUp, int last) {
  // The new HLG table starts from the sRGB table. With top entry 700 the scale is 1023 / 700,
  // about 1.4614, so the sRGB top 1023 becomes 1495, and curveOf clamps anything above 1023 to 1.
  std::vector<int> hlgNew = t.srgb;
  if (lightUp) {
    const float scale = 1023.0f / static_cast<float>(last);
    for (int& v : hlgNew) v = static_cast<int>(static_cast<float>(v) * scale);
  }
  // s2h maps the SDR input up through the HLG-to-new-table curve, and h2s maps it back down
  // through the sRGB-to-HLG curve.
  const std::vector<float> s2h = curveOf(t.hlg, hlgNew), h2s = curveOf(t.srgb, t.hlg);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Nv21AndMask want;
  want.mask.resize(static_cast<size_t>(3 * (src.w / 2)) * (src.h / 2));
  // The callback's chroma outputs come V before U, which is the NV21 order.
  want.nv21 = odttest::blockPlane<uint8_t>(
      src.w, src.w, src.h, 0, [&](int i, int j, uint8_t* l, uint8_t& v, uint8_t& u) {
        Rgb pix[4], hdr[4], sdr[4], hdrLin[4], sdrLin[4];
        odttest::blockRgb(src, i, j, pix);
        for (int q = 0; q < 4; ++q) {
          hdr[q] = lut1023(s2h, pix[q]);
          sdr[q] = lut1023(h2s, hdr[q]);
          hdrLin[q] = hlgToLinear(hdr[q]);
          sdrLin[q] = srgbToLinear(sdr[q]);
        }
        odttest::nv21BlockCodes(sdr, l, v, u);
        // The mask uses the means of the block's four linear values, HDR through the identity
        // matrix against SDR, one value per 2x2 block.
        const Rgb g =
            gainMask(ccmApply(mean4(hdrLin[0], hdrLin[1], hdrLin[2], hdrLin[3]), identity),
                     mean4(sdrLin[0], sdrLin[1], sdrLin[2], sdrLin[3]), kLn5, kInvN);
        // The value is clamped, then truncated: a gain of 0.5 gives 127.
        for (int ch = 0; ch < 3; ++ch)
          want.mask[static_cast<size_t>(j) * 3 * (src.w / 2) + 3 * i + ch] =
              static_cast<uint8_t>(clampF(255.0f * g[ch], 0.0f, 255.0f));
      });
  return want;
}

TEST_F(PhotoPaths, SourceFinalMatchesCpuPipeline) {
  // The case named after this matrix expects its result to match the identity reference, and the
  // reference below always uses the identity.
  const float bad[9] = {1, 0, 0, 0, 1.002f, 0, 0, 0, 1};
  struct Case {
    const char* what;
    int last;
    bool lightUp;
    bool badCcm;
  };
  // top 1023 with light-up set gives a scale of exactly 1, while top 700 actually raises the
  // table.
  const Case cases[] = {{"light-up clear", 1023, false, false},
                        {"light-up set, top entry 1023", 1023, true, false},
                        {"matrix refused: identity", 1023, false, true},
                        {"light-up set, top entry 700", 700, true, false}};
  for (const Size& s : kSizes) {
    for (const Case& c : cases) {
      Nv21AndMask tight;
      for (const Scanlines& sl : kScanlines) {
        SCOPED_TRACE(caseName(c.what, s, sl));
        HostBuffer in(s.w, s.h, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, s.h + sl.in);
        HostBuffer out(s.w, s.h, HAL_PIXEL_FORMAT_YCRCB_420_SP, s.h + sl.out);
        HostBuffer mask(s.w / 2, s.h / 2, HAL_PIXEL_FORMAT_RGB_888);
        out.fill(kFill8);
        const P010 src = writePhoto(in, s.w, s.h, 5 + s.h);
        Request r;
        // Only hlg is capped by last, and the sRGB table is the full 1/2.2 power.
        Tables t(c.last);
        t.apply(r);
        if (c.badCcm) memcpy(r.ccm, bad, sizeof bad);
        // Type 4 selects the source-final path, as the refusal table's cases also show.
        r.params.put<uint32_t>(rec::InputParams::transTypeFlag, 4);
        r.params.put<uint8_t>(rec::InputParams::lightUpEn, c.lightUp ? 1 : 0);
        r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
        r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, mask.handle());
        ASSERT_EQ(run(r, in, out), 0);

        const Nv21AndMask got{out.packed(s.w), maskOf(mask, s.w, s.h)};
        EXPECT_TRUE(onlyPictureRowsWritten(out));
        checkTightOrPadded(
            got, sl.tight(), [&] { return sourceFinalReference(src, t, c.lightUp, c.last); }, tight,
            s.w);
        // Reported crosswise.
        EXPECT_EQ(r.oParams.get<uint32_t>(rec::OutputParams::tmcModeFlag), 0u);
        // The output tables come back swapped: outHlg holds the sRGB table and outSrgb the HLG
        // one.
        EXPECT_EQ(t.outHlg, t.srgb);
        EXPECT_EQ(t.outSrgb, t.hlg);
        EXPECT_EQ(bytesOf(r.oParams.bytes() + rec::OutputParams::reserved1,
                          rec::OutputParams::reserved1Bytes),
                  std::vector<uint8_t>(rec::OutputParams::reserved1Bytes, kSentinel));
      }
    }
  }
}

TEST_F(PhotoPaths, UpTransformMatchesCpuPipeline) {
  for (const Size& s : kSizes) {
    std::vector<uint16_t> tight;
    for (const Scanlines& sl : kScanlines) {
      SCOPED_TRACE(caseName("up-transform", s, sl));
      HostBuffer in(s.w, s.h, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, s.h + sl.in);
      HostBuffer out(s.w, s.h, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, s.h + sl.out);
      out.fill(kFill8);
      const P010 src = writePhoto(in, s.w, s.h, 11 + s.w);
      Request r;
      Tables t;
      t.apply(r);
      // Type 1 selects the up-transform, and its output is P010 like its input.
      r.params.put<uint32_t>(rec::InputParams::transTypeFlag, 1);
      r.params.put<uint32_t>(rec::InputParams::tmcModeFlag,
                             2);  // accepted, not looked at, reported back
      ASSERT_EQ(run(r, in, out), 0);
      const std::vector<uint16_t> got = out.packed16();
      EXPECT_TRUE(onlyPictureRowsWritten(out));
      if (sl.tight()) {
        // The curve runs hlg to sRGB, as on the HDR-to-SDR paths.
        const std::vector<float> curve = curveOf(t.hlg, t.srgb);
        const std::vector<uint16_t> want = odttest::blockPlane<uint16_t>(
            s.w, s.w, s.h, 0, [&](int i, int j, uint16_t* l, uint16_t& u, uint16_t& v) {
              Rgb c[4];
              odttest::blockRgb(src, i, j, c);
              for (auto& p : c) p = lut1023(curve, p);
              odttest::p010BlockCodes(c, true, l, u, v);
            });
        EXPECT_TRUE(withinOne16(got, want));
        tight = got;
      } else {
        EXPECT_TRUE(odttest::sameSamples(got, tight, s.w));
      }
      // Mode 2 sent, mode 2 reported.
      EXPECT_EQ(r.oParams.get<uint32_t>(rec::OutputParams::tmcModeFlag), 2u);
      EXPECT_EQ(t.outHlg, t.hlg);
      EXPECT_EQ(t.outSrgb, t.srgb);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals and failed steps: status, the path's last line, and nothing the host owns written.

TEST_F(PhotoPaths, RefusalsAndFailuresWriteNothing) {
  // Each case states the expected status and the second-to-last log line, and a shape function
  // edits the request or the mask before the run.
  struct Case {
    const char* what;
    uint32_t transType;
    int status;
    std::string line;
    // Called after the common request is built, so it can override any field, including clearing
    // the gain mask set by default.
    void (*shape)(Request&, HostBuffer& mask);
    // The fields that follow have defaults, so most cases list only the first five.
    uint8_t lightUpEn = 0;
    bool linear = false;
    // 64 matches the input picture width, and 62 makes the output too narrow to hold it.
    int outWidth = 64;            // the output record's width
    bool unusableOutput = false;  // an output handle that no graphic buffer owns
  };
  // Positional order: what, transType, status, line, shape, then lightUpEn, linear, outWidth and
  // unusableOutput.
  const std::vector<Case> cases = {
      {"CVTM, null capture record", 0, 1025, "NULL == captureInfo\n",
       [](Request& r, HostBuffer&) {
         r.params.put<void*>(rec::InputParams::captureInfo, nullptr);
       }},
      {"CVTM, GammaEnable 0", 0, 770, "processCVTM_photo must set GammaEnable true\n",
       [](Request& r, HostBuffer&) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); }},
      {"CVTM, refinement without coefficients", 0, 770, "inputParams->ImageCoeff == NULL\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, m.handle());
         r.params.put<float*>(rec::InputParams::ImageCoeff, nullptr);
       },
       1},
      {"CVTM, refinement with coeff4 1: empty blend range", 0, 770,
       "light-up blend range is empty: low=1.000000, high=1.000000\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, m.handle());
         // Tables are not applied, and the case's line expects low = high = 1, so with coeff4 1
         // the blend range is empty.
         r.coeff[4] = 1.0f;
       },
       1},
      {"CVTM, refinement without a mask handle", 0, 1025, "NULL == gainMaskNativeHandle\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
       },
       1},
      {"CVTM, zero input width", 0, 770, "invalid image size (w=0, h=64, s=128, sl=64)\n",
       [](Request& r, HostBuffer&) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
         // The record says width 0 while the buffer is 64 wide, and the size check must refuse it.
         r.image.put<int32_t>(rec::Image::width, 0);
       }},
      {"light-up, GammaEnable 0", 0, 770, "processCVTM_lightUp must set GammaEnable true\n",
       [](Request& r, HostBuffer&) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); }, 1,
       true},
      {"light-up, no coefficients", 0, 770, "inputParams->ImageCoeff == NULL\n",
       [](Request& r, HostBuffer&) { r.params.put<float*>(rec::InputParams::ImageCoeff, nullptr); },
       1, true},
      {"light-up, null capture record", 0, 1025, "NULL == captureInfo\n",
       [](Request& r, HostBuffer&) { r.params.put<void*>(rec::InputParams::captureInfo, nullptr); },
       1, true},
      {"light-up, null linear image", 0, 1025, "NULL == linearImage\n",
       [](Request& r, HostBuffer&) { r.params.put<void*>(rec::InputParams::linearImage, nullptr); },
       1, true},
      {"light-up, zero linear height", 0, 770,
       "invalid light-up image size (w=64, h=64, linear w=64, h=0)\n",
       [](Request& r, HostBuffer&) {
         // Static, so that the record outlives the lambda and the pointer stays valid during
         // process().
         static Record lin(rec::Image::kBytes);
         lin.put<int32_t>(rec::Image::width, 64);
         lin.put<int32_t>(rec::Image::height, 0);
         r.params.put<void*>(rec::InputParams::linearImage, lin.data());
       },
       1, true},
      {"light-up, a picture larger than its input buffer", 0, 770,
       "invalid light-up image size (w=4000, h=3000, linear w=64, h=64)\n",
       [](Request& r, HostBuffer&) {
         // 4000 x 3000 is larger than the 64 x 64 buffer behind the input handle.
         r.image.put<int32_t>(rec::Image::width, 4000);
         r.image.put<int32_t>(rec::Image::height, 3000);
       },
       1, true},
      {"CVTM, output narrower than the input", 0, 770,
       "output size (w=62, h=64) does not hold the input picture (w=64, h=64)\n",
       [](Request& r, HostBuffer&) { r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr); },
       0, false, 62},
      {"light-up, output narrower than the input", 0, 770,
       "output size (w=62, h=64) does not hold the input picture (w=64, h=64)\n",
       [](Request&, HostBuffer&) {}, 1, true, 62},
      {"up-transform, output narrower than the input", 1, 770,
       "output size (w=62, h=64) does not hold the input picture (w=64, h=64)\n",
       [](Request&, HostBuffer&) {}, 0, false, 62},
      // A launch that cannot run is the path's failure, never a success.
      {"CVTM, an output that does not import", 0, -1, "DownTransform::hdr2SdrPhoto return error!\n",
       [](Request& r, HostBuffer&) { r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr); },
       0, false, 64, true},
      {"CVTM with the gain mask, an output that does not import", 0, -1,
       "DownTransform::hdr2SdrCalcGainMaskPhoto return error!\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, m.handle());
       },
       0, false, 64, true},
      {"light-up, an output that does not import", 0, 2,
       "DownTransform::calcSdrPlus return error\n", [](Request&, HostBuffer&) {}, 1, true, 64,
       true},
      {"up-transform, an output that does not import", 1, -1,
       "DownTransform::cvtmSdr2HdrP010 return error\n", [](Request&, HostBuffer&) {}, 0, false, 64,
       true},
      {"source final, an output that does not import", 4, 2,
       "DownTransform::sdrP010ToNV21CalcGainMask return error\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, m.handle());
       },
       0, false, 64, true},
      {"up-transform, GammaEnable 0", 1, 770, "processUpTransform must set GammaEnable true\n",
       [](Request& r, HostBuffer&) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); }},
      {"source final, AITM mode", 4, 770, "AITM tmcMode is unsupport\n",
       [](Request& r, HostBuffer&) { r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1); }},
      {"source final, GammaEnable 0", 4, 770, "processSrcFinal must set GammaEnable true\n",
       [](Request& r, HostBuffer&) { r.params.put<uint8_t>(rec::InputParams::GammaEnable, 0); }},
      {"source final, no gain-mask record", 4, 1025, "NULL == gainMask\n",
       [](Request& r, HostBuffer&) { r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr); }},
      {"source final, no gain-mask handle", 4, 1025, "NULL == gainMaskNativeHandle\n",
       [](Request& r, HostBuffer& m) {
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
       }},
      {"source final, a mask of less than a value per 2x2 block", 4, 770,
       "gain mask size (w=32, h=31) does not fit the input picture (w=64, h=64)\n",
       [](Request& r, HostBuffer& m) {
         // 64 / 2 = 32 rows are needed, one per 2x2 block, so 31 is one short.
         m.record.put<int32_t>(rec::Image::height, 31);
         r.oParams.put<void*>(rec::OutputParams::gainMask, m.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, m.handle());
       }},
      {"CVTM, refinement with a mask of the picture's size", 0, 770,
       "gain mask size (w=64, h=64) does not fit the input picture (w=64, h=64)\n",
       [](Request& r, HostBuffer& m) {
         // Static so that it outlives the lambda. Sized 64 x 64, it is the picture's size rather
         // than half of it.
         static HostBuffer big(64, 64, HAL_PIXEL_FORMAT_RGB_888);
         r.oParams.put<void*>(rec::OutputParams::gainMask, big.record.data());
         r.oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, big.handle());
         (void)m;
       },
       1},
      {"source final, gamma tables of different lengths", 4, 769,
       "inputGammaCheck return error, please check it!\n",
       [](Request& r, HostBuffer&) { r.params.put<int32_t>(rec::InputParams::srgbGammaLen, 300); }},
  };
  // One RAW16 linear buffer for all cases. Its handle is passed only when the case needs the
  // linear image.
  HostBuffer linear(64, 64, HAL_PIXEL_FORMAT_RAW16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostBuffer in(64, 64, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B);
    HostBuffer out(64, 64, HAL_PIXEL_FORMAT_YCRCB_420_SP);
    HostBuffer mask(32, 32, HAL_PIXEL_FORMAT_RGB_888);
    writePhoto(in, 64, 64, 1);
    out.fill(kFill8);
    mask.fill(kFill8);
    Request r;
    // The input record is set field by field to 64 x 64, the size of the buffer behind it.
    r.image.put<int32_t>(rec::Image::width, 64);
    r.image.put<int32_t>(rec::Image::height, 64);
    r.image.put<int32_t>(rec::Image::stride, in.strideBytes());
    r.image.put<int32_t>(rec::Image::scanline, 64);
    r.params.put<uint32_t>(rec::InputParams::transTypeFlag, c.transType);
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, c.lightUpEn);
    // The record pointer is always set. Only the handle depends on c.linear, so cases without
    // light-up still have a linear record.
    r.params.put<void*>(rec::InputParams::linearImage, linear.record.data());
    r.params.put<const void*>(rec::InputParams::linearNativeHandle,
                              c.linear ? linear.handle() : nullptr);
    // The default is no gain mask, set before shape runs so that a case can add one.
    r.oParams.put<void*>(rec::OutputParams::gainMask, nullptr);
    c.shape(r, mask);
    // Set after shape, so the case's width is the one the path sees.
    out.record.put<int32_t>(rec::Image::width, c.outWidth);
    // Rows wide enough for a P010 output too (the handle imports nothing anyway).
    if (c.unusableOutput) out.record.put<int32_t>(rec::Image::stride, 128);
    r.params.put<const void*>(rec::InputParams::inputNativeHandle, in.handle());
    // The same one-descriptor handle as in the light-up test, used so that the output import
    // fails.
    struct {
      native_handle_t h;
      int fd;
    } bogus{};
    bogus.h.version = sizeof(native_handle_t);
    bogus.h.numFds = 1;
    r.oParams.put<const void*>(rec::OutputParams::outputNativeHandle,
                               c.unusableOutput ? &bogus.h : out.handle());
    // Snapshots taken just before process(), so any write by the path to parameters, output
    // tables, output or mask bytes shows up as a difference.
    const auto params = bytesOf(r.params.data(), 344);
    const auto oParams = bytesOf(r.oParams.data(), 72);
    const auto outBytes = out.bytes(), maskBytes = mask.bytes();
    // sizeof r.outHlg * 2 bytes, taken from the start of outHlg.
    const auto outTables = bytesOf(r.outHlg, sizeof r.outHlg * 2);
    platform::logClear();
    const int status =
        sEngine->process(r.input.data(), out.record.data(), r.params.data(), r.oParams.data());
    const auto lines = texts(platform::logTake(), "odt");
    EXPECT_EQ(status, c.status);
    // At least two lines are needed, because the expected line is the second to last.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(bytesOf(r.params.data(), 344), params);
    EXPECT_EQ(bytesOf(r.oParams.data(), 72), oParams);
    EXPECT_EQ(bytesOf(r.outHlg, sizeof r.outHlg * 2), outTables);
    EXPECT_EQ(out.bytes(), outBytes);
    EXPECT_EQ(mask.bytes(), maskBytes);
    // Every refusal or failure here ends before any model is constructed.
    EXPECT_EQ(mfmodeldouble_counters().constructed, 0);
  }
}

}  // namespace
