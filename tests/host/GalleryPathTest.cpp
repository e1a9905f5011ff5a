// The preview and gallery paths end to end through the entry table: texture mode on the host's
// textures in the host's context, bitmap mode on CPU images in the host's context and in the
// engine's own, each output checked against the curve pass, gain mask and resize of the stage
// references; refusals with their lines and nothing of the host's written; no GL object made by
// a request outlives it.
#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../odt_gpu/StageTestSupport.h"
#include "../odt_gpu_transfer/GainMapReference.h"
#include "../stage2_postproc/ResizeReference.h"
#include "EngineHostSupport.h"
#include "GalleryPathSupport.h"
#include "RequestRecords.h"

using namespace enginetest;
using namespace gallerytest;
using odtgputest::FloatTexture;
using odtgputest::readTexture;

namespace {

// The reference for the preview, which uses the identity whatever ccmData holds, and for any
// gallery request whose matrix fails its check.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Rows sum to 1 (the check passes) but mix the channels.
const float kMixing[9] = {0.0f, 0.0f, 1.0f, 0.2f, 0.3f, 0.5f, 0.7f, 0.4f, -0.1f};
// The second row sums to 1.002: the check fails and the identity is used.
const float kFailing[9] = {0.0f, 0.0f, 1.0f, 0.2f, 0.3f, 0.502f, 0.7f, 0.4f, -0.1f};

// One HostContext serves the whole suite; each test makes its engines in it and must leave it
// current.
class GalleryPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    // Level 0 sets the deliverable's log mask for the whole suite, and the tests below count or
    // match the lines it lets through.
    Deliverable::get().lib().setLogLevel(0);
    sHost = new HostContext();
  }
  static void TearDownTestSuite() {
    delete sHost;
    // noOutstandingMemory is asked about the deliverable only after the host context is deleted,
    // so anything still held at that point fails the suite.
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }
  void SetUp() override {
    // Drains errors left by earlier work so that a test's own glGetError check sees only its own
    // calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    platform::logClear();
  }
  // An engine that switches to its own context must make the host's context current again before
  // returning.
  void TearDown() override { EXPECT_TRUE(sHost->current()); }

  static HostContext* sHost;
};

HostContext* GalleryPath::sHost = nullptr;

// A request of kind apiType on the host's textures.
void textureRequest(Request& r, uint32_t apiType, uint32_t renderMode, int w, int h, int scale,
                    GLuint src, GLuint dst, GLuint gain) {
  // Request render mode 1 selects texture mode; the bitmap rows of the refusal test set 0 instead.
  r.params.put<uint32_t>(rec::InputParams::renderMode, renderMode);
  r.params.put<uint32_t>(rec::InputParams::APIType, apiType);
  r.params.put<uint32_t>(rec::InputParams::srcTextureId, src);
  r.params.put<uint32_t>(rec::InputParams::dstTextureId, dst);
  r.params.put<int32_t>(rec::InputParams::width, w);
  r.params.put<int32_t>(rec::InputParams::height, h);
  // scale divides the picture size to give the gain-mask size: 37 x 21 at scale 3 gives 12 x 7.
  r.params.put<int32_t>(rec::InputParams::scale, scale);
  r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, gain);
}

// Float sources (k + 0.5) / 1023 whose every curve index of the pass (graded by each matrix,
// the SDR value and the luminance of the gain) lies well inside its step, so that the GPU's
// float rounding cannot move it; a few pixels outside [0, 1] test the clamp.
std::vector<std::array<double, 3>> sources(size_t count, const std::vector<double>& curve,
                                           std::initializer_list<const float*> matrices) {
  // Two fixed pixels come first and skip the margin checks: one outside [0, 1] in two channels,
  // and white.
  std::vector<std::array<double, 3>> out = {{1.7, -0.4, 0.5 / 1023}, {1.0, 1.0, 1.0}};
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // A linear congruential generator with a fixed seed gives the same sources on every run.
    seed = seed * 1664525u + 1013904223u;
    // (seed >> 8) % 850 lies in 0..849, so codes fall in 150..999, away from both ends of the
    // range.
    return static_cast<int>((seed >> 8) % 850) + 150;
  };
  // Bounded, so that a fixture no source can satisfy fails instead of hanging.
  for (int tries = 0; out.size() < count && tries < 1000000; ++tries) {
    const std::array<double, 3> s = {(next() + 0.5) / 1023, (next() + 0.5) / 1023,
                                     (next() + 0.5) / 1023};
    bool clear = true;
    for (const float* m : matrices) {
      for (int r = 0; r < 3; ++r) {
        // Each row of each matrix applied to the candidate must land strictly inside (0.01, 0.99)
        // and have an indexMargin above 0.05.
        const double graded = m[3 * r] * s[0] + m[3 * r + 1] * s[1] + m[3 * r + 2] * s[2];
        clear = clear && graded > 0.01 && graded < 0.99 && odtgputest::indexMargin(graded) > 0.05;
      }
      // The reference pass then checks the looked-up SDR values and the gain's gray value the same
      // way, for each matrix the test will use.
      const TonePixel p = curvePass(s, curve, m);
      for (int c = 0; c < 3; ++c) clear = clear && odtgputest::indexMargin(p.sdr[c]) > 0.05;
      const auto g = odtgputest::previewGain(p.sdr, s, kToneGainFactor, kToneN);
      clear = clear && odtgputest::indexMargin(g.gray) > 0.05;
    }
    // A candidate is kept only if it is clear for all the given matrices; the caller asserts that
    // the count was reached.
    if (clear) out.push_back(s);
  }
  return out;
}

// Packs each source as four floats with alpha 1, the layout passed to FloatTexture.
std::vector<float> rgbaOf(const std::vector<std::array<double, 3>>& pixels) {
  std::vector<float> v;
  for (const auto& p : pixels) {
    for (int c = 0; c < 3; ++c) v.push_back(static_cast<float>(p[c]));
    v.push_back(1.0f);
  }
  return v;
}

}  // namespace

TEST_F(GalleryPath, PreviewDrawsTheCurvePassWithTheIdentityMatrixWhateverCcmDataHolds) {
  // Kind 1 is the preview engine, here made with init render mode 1, the host's context.
  Engine preview(initRecord(1, /*renderMode=*/1));
  const int w = 5, h = 3;
  Request r;
  bendCurve(r);
  // The expected curve is built from the same bent tables the request carries.
  const std::vector<double> curve = curveOf(r.hlg, r.srgb, kGammaLen);
  const auto pixels = sources(w * h, curve, {kIdentity});
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  const std::vector<float> src = rgbaOf(pixels);
  FloatTexture source(w, h, src.data()), dst(w, h), gain(w, h);
  textureRequest(r, 1, 1, w, h, 1, source.id(), dst.id(), gain.id());

  const auto namesBefore = liveGLNames();
  // The same request runs twice with different ccmData, and the reference below always uses
  // kIdentity, so both runs must give the same output.
  for (const float* ccm : {kIdentity, kMixing}) {
    SCOPED_TRACE(ccm == kIdentity ? "identity ccmData" : "mixing ccmData");
    memcpy(r.ccm, ccm, sizeof(r.ccm));
    platform::logClear();
    ASSERT_EQ(preview.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()),
              0);
    EXPECT_TRUE(texts(platform::logTake(), "odt").empty()) << "a successful preview logs nothing";
    const std::vector<float> outSdr = readTexture(dst.id(), w, h);
    const std::vector<float> outGain = readTexture(gain.id(), w, h);
    for (size_t p = 0; p < pixels.size(); ++p) {
      const TonePixel ref = curvePass(pixels[p], curve, kIdentity);
      for (int c = 0; c < 3; ++c) {
        // SDR values must match within 1e-5 and gains within 1e-4; sources() picked pixels whose
        // curve lookups are far enough from a step for this to hold.
        EXPECT_NEAR(outSdr[4 * p + c], ref.sdr[c], 1e-5) << "pixel " << p << " channel " << c;
        EXPECT_NEAR(outGain[4 * p + c], ref.gain[c], 1e-4) << "pixel " << p << " channel " << c;
      }
      // Alpha is exactly 1 in both outputs.
      EXPECT_EQ(outSdr[4 * p + 3], 1.0f);
      EXPECT_EQ(outGain[4 * p + 3], 1.0f);
    }
  }
  // Comparing the texture and framebuffer names before and after shows that the request deleted
  // every GL object it made.
  EXPECT_EQ(liveGLNames(), namesBefore);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texture mode in the host's context: the colour matrix applies when it passes its check, the
// full-size mask is reduced by scale into the host's gain-mask texture.
TEST_F(GalleryPath, GalleryTextureModeAppliesAPassingMatrixAndReducesTheMask) {
  // Kind 2 is the gallery engine, here made with init render mode 2, the host's context.
  Engine gallery(initRecord(2, /*renderMode=*/2));
  // gmW = 37 / 3 = 12 and gmH = 21 / 3 = 7, by integer division.
  const int w = 37, h = 21, scale = 3, gmW = w / scale, gmH = h / scale;
  Request r;
  bendCurve(r);
  const std::vector<double> curve = curveOf(r.hlg, r.srgb, kGammaLen);
  // Sources must be clear for both matrices because the same pixels serve the passing and the
  // failing case.
  const auto pixels = sources(w * h, curve, {kIdentity, kMixing});
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  const std::vector<float> src = rgbaOf(pixels);
  FloatTexture source(w, h, src.data()), dst(w, h), gain(gmW, gmH);
  textureRequest(r, 2, 1, w, h, scale, source.id(), dst.id(), gain.id());
  // Valid CPU images beside the textures: request render mode 1 still means texture mode.
  Bitmap input(w, h, w * 4), output(w, h, w * 4), mask(gmW, gmH, gmW * 4);
  // Valid bitmaps are attached so that a path wrongly taking bitmap mode would write them; the
  // checks below require that they stay padding.
  r.input.put<void*>(rec::InputImage::image, input.record.data());
  r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());

  const auto namesBefore = liveGLNames();
  const struct {
    const char* what;
    const float* ccm;
    const float* applied;
  } cases[] = {{"passing matrix", kMixing, kMixing}, {"failing matrix", kFailing, kIdentity}};
  // kFailing fails its check, so the identity is applied and the warning is logged once; kMixing
  // passes and is applied.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    memcpy(r.ccm, k.ccm, sizeof(r.ccm));
    platform::logClear();
    // output.record takes the place of the request's own output record.
    ASSERT_EQ(
        gallery.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
        0);
    const auto odt = texts(platform::logTake(), "odt");
    EXPECT_EQ(countOf(odt, "bitmapInput mode!\n"), 0u);
    // The output and mask bitmaps keep kPad in every byte, showing that texture mode wrote nothing
    // to them.
    EXPECT_TRUE(std::all_of(output.pixels.begin(), output.pixels.end(),
                            [](uint8_t b) { return b == kPad; }));
    EXPECT_TRUE(
        std::all_of(mask.pixels.begin(), mask.pixels.end(), [](uint8_t b) { return b == kPad; }));
    EXPECT_EQ(countOf(odt, "inputCCMCheck invalid, use default identity ccm matrix\n"),
              k.applied == kIdentity ? 1u : 0u);
    // Each stage logs its return exactly once: the gamma pass and the resize.
    EXPECT_EQ(countOf(odt, "m_GPUPreviewGamma process return 0\n"), 1u);
    EXPECT_EQ(countOf(odt, "m_RgbBilinearResize process return 0\n"), 1u);

    const std::vector<float> outSdr = readTexture(dst.id(), w, h);
    std::vector<float> fullMask(static_cast<size_t>(w) * h * 4, 1.0f);
    for (size_t p = 0; p < pixels.size(); ++p) {
      const TonePixel ref = curvePass(pixels[p], curve, k.applied);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(outSdr[4 * p + c], ref.sdr[c], 1e-5) << "pixel " << p << " channel " << c;
        // The full-size mask is quantized to 8 bits before the resize reference is taken.
        fullMask[4 * p + c] = unorm8(ref.gain[c]) / 255.0f;  // the path's mask is RGBA8
      }
    }
    const std::vector<float> outGain = readTexture(gain.id(), gmW, gmH);
    for (int y = 0; y < gmH; ++y) {
      for (int x = 0; x < gmW; ++x) {
        for (int c = 0; c < 4; ++c) {
          // sampleAt gives the bilinear resize of the full-size mask from 37 x 21 to 12 x 7; alpha
          // stays 1 throughout.
          const double ref = resizetest::sampleAt(fullMask, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          // One code of tolerance covers the resize's own 8-bit rounding.
          EXPECT_NEAR(outGain[(y * gmW + x) * 4 + c], ref, 1.0 / 255)
              << x << "," << y << " channel " << c;
        }
      }
    }
  }
  EXPECT_EQ(liveGLNames(), namesBefore);
}

// Bitmap mode: packed RGB10_A2 pixels in, RGBA8 SDR and gain mask out, each image addressed
// with its own stride; in the host's context and in the engine's own.
TEST_F(GalleryPath, GalleryBitmapModeWritesRowsByStride) {
  // gmW and gmH are not derived from a scale: the gain-mask image's own size sets the reduced
  // mask.
  const int w = 37, h = 21, gmW = 12, gmH = 7;
  Request r;
  bendCurve(r);
  const std::vector<double> curve = curveOf(r.hlg, r.srgb, kGammaLen);
  // The three strides differ and exceed width x 4 by 12, 8 and 4 bytes, so addressing an image
  // with another image's stride, or with width x 4, would show in the output.
  Bitmap input(w, h, w * 4 + 12), output(w, h, w * 4 + 8), mask(gmW, gmH, gmW * 4 + 4);
  std::vector<std::array<int, 3>> codes;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Codes vary per pixel, and row 0 has blue at 1023, the top code.
      const std::array<int, 3> c = {(x * 53 + y * 17) % 1024, (x * 11 + y * 97 + 300) % 1024,
                                    y == 0 ? 1023 : (x * 29 + y * 41 + 600) % 1024};
      codes.push_back(c);
      // Each pixel is packed as RGB10_A2, with red in the low bits and the alpha bits set, into
      // the input row at that row's stride.
      const uint32_t p = packRgb10a2(c[0], c[1], c[2]);
      memcpy(input.row(y) + x * 4, &p, 4);
    }
  }
  r.input.put<void*>(rec::InputImage::image, input.record.data());
  r.params.put<uint32_t>(rec::InputParams::APIType, 2);
  r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());

  // Each channel's range over the two curve steps a code's own value may fall on.
  std::vector<TonePixel> lo(codes.size()), hi(codes.size());
  std::vector<float> maskLo(codes.size() * 4, 1.0f), maskHi(codes.size() * 4, 1.0f);
  for (size_t p = 0; p < codes.size(); ++p) {
    std::array<double, 3> below, above;
    for (int c = 0; c < 3; ++c) {
      below[c] = (codes[p][c] - 0.25) / 1023;
      above[c] = (codes[p][c] + 0.25) / 1023;
    }
    const TonePixel a = curvePass(below, curve, kIdentity), b = curvePass(above, curve, kIdentity);
    for (int c = 0; c < 3; ++c) {
      lo[p].sdr[c] = std::min(a.sdr[c], b.sdr[c]);
      hi[p].sdr[c] = std::max(a.sdr[c], b.sdr[c]);
      maskLo[4 * p + c] = unorm8(std::min(a.gain[c], b.gain[c])) / 255.0f;
      maskHi[4 * p + c] = unorm8(std::max(a.gain[c], b.gain[c])) / 255.0f;
    }
  }

  // Init render mode 0 makes the engine use its own context and 2 the host's; both must produce
  // bitmaps within the same bounds.
  for (uint32_t renderMode : {0u, 2u}) {
    SCOPED_TRACE(renderMode == 0 ? "engine's own context" : "host's context");
    Engine gallery(initRecord(2, renderMode));
    // Outputs are refilled with kPad so that the second mode cannot pass on the first mode's
    // bytes.
    std::fill(output.pixels.begin(), output.pixels.end(), kPad);
    std::fill(mask.pixels.begin(), mask.pixels.end(), kPad);
    // A copy of the input checks that the path never writes into it.
    const std::vector<uint8_t> inputBefore = input.pixels;
    const auto namesBefore = liveGLNames();
    platform::logClear();
    {
      // The host's own pixel-store settings neither skew the path's uploads and read-backs nor
      // get lost.
      HostPixelStore hostStore;
      ASSERT_EQ(
          gallery.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
          0);
      EXPECT_TRUE(hostStore.intact());
    }
    // Bitmap mode is taken in both contexts and logs its line once.
    EXPECT_EQ(countOf(texts(platform::logTake(), "odt"), "bitmapInput mode!\n"), 1u);
    EXPECT_EQ(input.pixels, inputBefore);
    // paddingKept shows that rows were written at their own stride, with nothing past width x 4.
    EXPECT_TRUE(output.paddingKept());
    EXPECT_TRUE(mask.paddingKept());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t p = static_cast<size_t>(y) * w + x;
        for (int c = 0; c < 3; ++c) {
          const int v = output.at(x, y, c);
          // Each channel must lie within one code of the range spanned by its two curve steps.
          EXPECT_GE(v, unorm8(lo[p].sdr[c]) - 1) << x << "," << y << " channel " << c;
          EXPECT_LE(v, unorm8(hi[p].sdr[c]) + 1) << x << "," << y << " channel " << c;
        }
        // Alpha is written as 255.
        EXPECT_EQ(output.at(x, y, 3), 255);
      }
    }
    for (int y = 0; y < gmH; ++y) {
      for (int x = 0; x < gmW; ++x) {
        for (int c = 0; c < 4; ++c) {
          // The mask is bounded by resizing the low and the high full-size masks separately, with
          // one code of slack on each side.
          const double a = resizetest::sampleAt(maskLo, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          const double b = resizetest::sampleAt(maskHi, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          const int v = mask.at(x, y, c);
          EXPECT_GE(v, unorm8(a) - 1) << x << "," << y << " channel " << c;
          EXPECT_LE(v, unorm8(b) + 1) << x << "," << y << " channel " << c;
        }
      }
    }
    EXPECT_EQ(liveGLNames(), namesBefore);
  }
}

// Refusals: status, the path's lines from its first one, and nothing the host owns written.
TEST_F(GalleryPath, RefusalsWriteNothing) {
  // kPreviewOwn and kGalleryOwn make engines with their own context; the other two use the host's.
  enum Kind { kPreviewHost, kPreviewOwn, kGalleryHost, kGalleryOwn };
  struct Row {
    const char* what;
    Kind engine;
    int status;
    std::vector<std::string> lines;  // from the path's first line on, in order
    // change edits the request or the input bitmap to produce the row's refusal.
    void (*change)(Request&, Bitmap&);
  };
  const int w = 6, h = 5;
  // Valid textures of the picture's size, used by the rows that do not zero an id.
  FloatTexture source(w, h), dst(w, h), gain(w, h);
  const GLuint ids[3] = {source.id(), dst.id(), gain.id()};
  // The gallery dispatch logs this line before the path's own checks, and the AITM path logs its
  // own begin line instead.
  const std::string galleryBegin = "HDRTransformImpl processGallery begin\n";
  const std::string aitmBegin = "HDRTransformImpl processGalleryAITM begin\n";
  // Every row starts from a valid request with w = 6, h = 5 and scale 1; for example, scale 7
  // gives gmW = 6 / 7 = 0 and gmH = 0, which the size check names in its line.
  const std::vector<Row> rows = {
      {"preview scale 2 with every id 0",
       kPreviewHost,
       770,
       {"Preview Mode needs scale equal to 1!\n"},
       [](Request& r, Bitmap&) {
         // Scale 2 is refused first: only its line is expected, although every id is also 0.
         r.params.put<int32_t>(rec::InputParams::scale, 2);
         r.params.put<uint32_t>(rec::InputParams::srcTextureId, 0);
         r.params.put<uint32_t>(rec::InputParams::dstTextureId, 0);
         r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, 0);
       }},
      {"preview source id 0",
       kPreviewHost,
       770,
       {"0 == srcTextureId\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::srcTextureId, 0); }},
      {"preview destination id 0",
       kPreviewHost,
       770,
       {"0 == dstTextureId\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::dstTextureId, 0); }},
      {"preview gain-mask id 0",
       kPreviewHost,
       770,
       {"0 == gainMaskTextureId\n"},
       [](Request& r, Bitmap&) {
         r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, 0);
       }},
      {"preview on an engine with its own context",
       kPreviewOwn,
       770,
       {"preview needs an engine that uses the host's context (init renderMode 0)\n"},
       [](Request&, Bitmap&) {}},
      {"preview gamma lengths differ",
       kPreviewHost,
       770,
       {"invalid gammaTable length\n"},
       [](Request& r, Bitmap&) {
         // Table lengths that differ by one are refused.
         r.params.put<int32_t>(rec::InputParams::srgbGammaLen, kGammaLen - 1);
       }},
      {"preview gamma length 0",
       kPreviewHost,
       770,
       {"invalid gammaTable length\n"},
       [](Request& r, Bitmap&) {
         r.params.put<int32_t>(rec::InputParams::hlgGammaLen, 0);
         r.params.put<int32_t>(rec::InputParams::srgbGammaLen, 0);
       }},
      // One entry has no segment to build the curve from: the curve would come out all 0.
      {"preview gamma length 1",
       kPreviewHost,
       770,
       {"invalid gammaTable length\n"},
       [](Request& r, Bitmap&) {
         r.params.put<int32_t>(rec::InputParams::hlgGammaLen, 1);
         r.params.put<int32_t>(rec::InputParams::srgbGammaLen, 1);
       }},
      {"preview null table",
       kPreviewHost,
       1025,
       {"NULL == hlgGammaTab || NULL == srgbGammaTab\n"},
       [](Request& r, Bitmap&) { r.params.put<int32_t*>(rec::InputParams::hlgGammaTab, nullptr); }},
      {"gallery SDR to HDR",
       kGalleryHost,
       770,
       {galleryBegin, "processGallery supported transformType HLG_TO_SRGB!\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::transTypeFlag, 1); }},
      {"gallery scale 0",
       kGalleryHost,
       770,
       {galleryBegin, "invalid scale 0, it must be at least 1\n"},
       [](Request& r, Bitmap&) { r.params.put<int32_t>(rec::InputParams::scale, 0); }},
      {"gallery scale -2",
       kGalleryHost,
       770,
       {galleryBegin, "invalid scale -2, it must be at least 1\n"},
       [](Request& r, Bitmap&) { r.params.put<int32_t>(rec::InputParams::scale, -2); }},
      {"gallery scale above the width",
       kGalleryHost,
       770,
       {galleryBegin, "invalid gallery size (w=6, h=5, gmW=0, gmH=0)\n"},
       [](Request& r, Bitmap&) { r.params.put<int32_t>(rec::InputParams::scale, 7); }},
      {"gallery source id 0",
       kGalleryHost,
       770,
       {galleryBegin, "0 == srcTextureId\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::srcTextureId, 0); }},
      {"gallery destination id 0",
       kGalleryHost,
       770,
       {galleryBegin, "0 == dstTextureId\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::dstTextureId, 0); }},
      {"gallery gain-mask id 0",
       kGalleryHost,
       770,
       {galleryBegin, "0 == gainMaskTextureId\n"},
       [](Request& r, Bitmap&) {
         r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, 0);
       }},
      // The host's ids name nothing of the host's in the engine's own context (there they
      // would name the engine's own textures).
      {"gallery texture mode on an engine with its own context",
       kGalleryOwn,
       770,
       {galleryBegin,
        "texture mode needs an engine that uses the host's context (init renderMode 0)\n"},
       [](Request&, Bitmap&) {}},
      {"gallery AITM texture mode on an engine with its own context",
       kGalleryOwn,
       770,
       {aitmBegin, "isTextureInput\n",
        "texture mode needs an engine that uses the host's context (init renderMode 0)\n"},
       [](Request& r, Bitmap&) { r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1); }},
      {"gallery gamma table out of range",
       kGalleryHost,
       769,
       {"inputGammaCheck return error, hlgGammaTab[1] = 1024, srgbGammaTab[1] = 3\n",
        "input gamma table is invalid, please check it!\n"},
       [](Request& r, Bitmap&) { r.hlg[1] = 1024; }},
      {"gallery AITM SDR to YUV",
       kGalleryHost,
       770,
       {aitmBegin, "Unsupported transformType!\n"},
       [](Request& r, Bitmap&) {
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 2);
         r.params.put<uint32_t>(rec::InputParams::transTypeFlag, 2);
       }},
      {"gallery AITM source id 0",
       kGalleryHost,
       770,
       {aitmBegin, "isTextureInput\n", "0 == srcTextureId\n"},
       [](Request& r, Bitmap&) {
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 3);
         r.params.put<uint32_t>(rec::InputParams::srcTextureId, 0);
       }},
      {"gallery AITM destination id -1",
       kGalleryHost,
       770,
       {aitmBegin, "isTextureInput\n", "-1 == dstTextureId\n"},
       [](Request& r, Bitmap&) {
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
         // The id 0xFFFFFFFF is printed as a signed value, so the line reads -1.
         r.params.put<uint32_t>(rec::InputParams::dstTextureId, 0xFFFFFFFFu);
       }},
      {"gallery AITM gain-mask id 0",
       kGalleryHost,
       770,
       {aitmBegin, "isTextureInput\n", "0 == gainMaskTextureId\n"},
       [](Request& r, Bitmap&) {
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
         r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, 0);
       }},
      {"gallery AITM scale 0",
       kGalleryHost,
       770,
       {aitmBegin, "isTextureInput\n", "invalid scale 0, it must be at least 1\n"},
       [](Request& r, Bitmap&) {
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 2);
         r.params.put<int32_t>(rec::InputParams::scale, 0);
       }},
      {"bitmap AITM gain-mask stride below its width x 4",
       kGalleryHost,
       770,
       {aitmBegin, "bitmapInput mode!\n", "isBitmapInput\n",
        "gainMask stride 20 is below width 6 x 4\n"},
       [](Request& r, Bitmap&) {
         // The narrow bitmap is static so that its record outlives the lambda, which matters
         // because the record pointer is used in the process call; stride 20 is below 6 x 4 = 24.
         static Bitmap narrow(6, 5, 20);
         // Request render mode 0 selects bitmap mode for this row.
         r.params.put<uint32_t>(rec::InputParams::renderMode, 0);
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
         r.oParams.put<void*>(rec::OutputParams::gainMask, narrow.record.data());
       }},
      {"bitmap input stride below width x 4",
       kGalleryHost,
       770,
       {galleryBegin, "bitmapInput mode!\n", "input stride 23 is below width 6 x 4\n"},
       [](Request& r, Bitmap& input) {
         r.params.put<uint32_t>(rec::InputParams::renderMode, 0);
         // Only the record's stride changes while the pixels stay laid out at 24 bytes per row; 23
         // is below 6 x 4.
         input.record.put<int32_t>(rec::Image::stride, 23);
       }},
      {"bitmap input width 0",
       kGalleryHost,
       770,
       {galleryBegin, "bitmapInput mode!\n", "invalid gallery size (w=0, h=5, gmW=6, gmH=5)\n"},
       [](Request& r, Bitmap& input) {
         r.params.put<uint32_t>(rec::InputParams::renderMode, 0);
         // Width 0 is reported along with the gain-mask size taken from the 6 x 5 mask bitmap.
         input.record.put<int32_t>(rec::Image::width, 0);
       }},
  };
  // Bitmap rows: output and gain-mask images of the input's size, with sentinels.
  Bitmap output(w, h, w * 4), mask(w, h, w * 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool preview = row.engine == kPreviewHost || row.engine == kPreviewOwn;
    const bool own = row.engine == kPreviewOwn || row.engine == kGalleryOwn;
    // Preview rows use kind 1 and gallery rows kind 2; own-context engines use init render mode 0
    // and host-context engines 1.
    Engine engine(initRecord(preview ? 1 : 2, own ? 0 : 1));
    Request r;
    Bitmap input(w, h, w * 4);
    // Each row starts from a valid texture-mode request before its change is applied.
    textureRequest(r, preview ? 1 : 2, 1, w, h, 1, ids[0], ids[1], ids[2]);
    r.input.put<void*>(rec::InputImage::image, input.record.data());
    // mask and output are shared by all rows, so a row that wrote them would fail both that row
    // and the rows after it.
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    row.change(r, input);
    // Snapshots of the output params' first 72 bytes, and of 2 x sizeof(outHlg) bytes from outHlg,
    // are compared after the call.
    const auto oParamsBefore = bytesOf(r.oParams.data(), 72);
    const auto outTablesBefore = bytesOf(r.outHlg, sizeof(r.outHlg) * 2);
    const std::vector<uint8_t> outputBefore = output.pixels, maskBefore = mask.pixels;
    const auto namesBefore = liveGLNames();
    platform::logClear();
    EXPECT_EQ(
        engine.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
        row.status);
    auto odt = texts(platform::logTake(), "odt");
    // The gallery lines follow the dispatch's; the preview logs nothing before its path.
    auto first = std::find(odt.begin(), odt.end(), row.lines[0]);
    ASSERT_NE(first, odt.end()) << row.lines[0];
    for (size_t i = 0; i < row.lines.size(); ++i) {
      // Stops the check instead of reading past the log when the run is shorter than expected.
      ASSERT_LT(first + i, odt.end());
      EXPECT_EQ(*(first + i), row.lines[i]);
    }
    EXPECT_EQ(bytesOf(r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(bytesOf(r.outHlg, sizeof(r.outHlg) * 2), outTablesBefore);
    EXPECT_EQ(output.pixels, outputBefore);
    EXPECT_EQ(mask.pixels, maskBefore);
    // A refusal must also leave no GL object alive.
    EXPECT_EQ(liveGLNames(), namesBefore);
  }
}

// Gallery AITM in bitmap mode: the SDR output is the library's own CPU operator on the unpacked
// input, bit for bit, at a size that is not a multiple of 4; the gain mask is the gain-map pass
// of that SDR result against the source, reduced to the gain-mask image.
TEST_F(GalleryPath, GalleryAitmBitmapModeMatchesTheLibraryOperator) {
  // Neither 37 nor 22 is a multiple of 4; the 9 x 5 mask size comes from its image.
  const int w = 37, h = 22, gmW = 9, gmH = 5;
  // The strides exceed width x 4 by 4, 12 and 8 bytes.
  Bitmap input(w, h, w * 4 + 4), output(w, h, w * 4 + 12), mask(gmW, gmH, gmW * 4 + 8);
  std::vector<float> unpacked;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int c[3] = {(x * 71 + y * 13) % 1024, (x * 19 + y * 61 + 200) % 1024,
                        (x * 37 + y * 7 + 500) % 1024};
      const uint32_t p = packRgb10a2(c[0], c[1], c[2]);
      memcpy(input.row(y) + x * 4, &p, 4);
      // unpacked holds the same codes as floats code / 1023, three per pixel, the layout
      // libraryAitm takes.
      for (int k = 0; k < 3; ++k) unpacked.push_back(c[k] / 1023.0f);
    }
  }
  const struct {
    uint32_t mode;
    uint32_t transType;
    uint32_t engineKind;
    uint32_t renderMode;
    bool master;
  } cases[] = {{1, 0, 2, 0, false},
               {2, 1, 2, 2, false},
               {3, 0, 2, 2, false},
               // A GL photo engine holds the gain-mask and resize stages too, in its own context,
               // where the request runs whatever the engine's render mode.
               {2, 0, 0, 1, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", transTypeFlag " << k.transType
                                    << ", engine kind " << k.engineKind << ", renderMode "
                                    << k.renderMode << (k.master ? ", master" : ""));
    // The third and fourth init arguments are gpuPhotoDisable and odtOnly; the master case clears
    // the first and sets the second.
    Engine gallery(initRecord(k.engineKind, k.renderMode, k.master ? 0 : 1, k.master ? 1 : 0));
    Request r;
    r.input.put<void*>(rec::InputImage::image, input.record.data());
    r.params.put<uint32_t>(rec::InputParams::APIType, 2);
    // transTypeFlag 1 is accepted by the AITM path here, while the refusal rows show 2 refused.
    r.params.put<uint32_t>(rec::InputParams::transTypeFlag, k.transType);
    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, k.mode);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    std::fill(output.pixels.begin(), output.pixels.end(), kPad);
    std::fill(mask.pixels.begin(), mask.pixels.end(), kPad);
    const auto namesBefore = liveGLNames();
    platform::logClear();
    {
      // The host's own pixel-store settings neither skew the path's uploads and read-backs nor
      // get lost.
      HostPixelStore hostStore;
      ASSERT_EQ(
          gallery.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
          0);
      EXPECT_TRUE(hostStore.intact());
    }
    const auto odt = texts(platform::logTake(), "odt");
    // Bitmap AITM logs isBitmapInput once and runs the gain-map stage once.
    EXPECT_EQ(countOf(odt, "isBitmapInput\n"), 1u);
    EXPECT_EQ(countOf(odt, "m_GPUCalGainMap process return 0\n"), 1u);
    EXPECT_EQ(liveGLNames(), namesBefore);
    EXPECT_TRUE(output.paddingKept());
    EXPECT_TRUE(mask.paddingKept());

    std::vector<float> sdr = unpacked;
    // The reference runs after the request, on the same engine handle, over a copy of the unpacked
    // input, since the operator works in place.
    ASSERT_EQ(libraryAitm(gallery.handle(), sdr.data(), static_cast<int>(k.mode), w, h), 0);
    std::vector<float> fullMask(static_cast<size_t>(w) * h * 4, 1.0f);
    // Mismatches are counted rather than asserted per channel, so a wrong picture gives one
    // failure instead of thousands.
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t p = static_cast<size_t>(y) * w + x;
        gainmapref::Rgb s, hdr;
        for (int c = 0; c < 3; ++c) {
          // The path stores truncated rather than rounded 8-bit values (0.999 becomes 254), so the
          // comparison is exact.
          const int want = truncated8(sdr[3 * p + c]);
          mismatches += output.at(x, y, c) != want ? 1 : 0;
          // The gain reference uses the stored 8-bit SDR value, not the float result.
          s[c] = want / 255.0;
          hdr[c] = unpacked[3 * p + c];
        }
        EXPECT_EQ(output.at(x, y, 3), 255);
        // expectedGain relates that SDR value to the unpacked source; the first constant equals
        // kToneN.
        const gainmapref::Rgb g = gainmapref::expectedGain(s, hdr, 4.9261084, 1.6094379);
        for (int c = 0; c < 3; ++c) fullMask[4 * p + c] = unorm8(g[c]) / 255.0f;
      }
    }
    EXPECT_EQ(mismatches, 0);
    for (int y = 0; y < gmH; ++y) {
      for (int x = 0; x < gmW; ++x) {
        for (int c = 0; c < 4; ++c) {
          const double ref = resizetest::sampleAt(fullMask, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          // The reduced mask may differ by one code from the bilinear reference.
          EXPECT_NEAR(mask.at(x, y, c), unorm8(ref), 1) << x << "," << y << " channel " << c;
        }
      }
    }
  }
}

// Gallery AITM in bitmap mode on the same picture in tight bitmaps (rows of the picture's width)
// and in padded ones (rows aligned to 64 pixels, extra rows below the picture in every image):
// the same SDR picture and gain mask come out.
TEST_F(GalleryPath, GalleryAitmBitmapModeIgnoresPadding) {
  const struct {
    int w, h, gmW, gmH;
    uint32_t mode;
  } cases[] = {{94, 66, 47, 33, 1}, {200, 120, 100, 60, 3}};
  // One engine in its own context serves both sizes and both layouts.
  Engine gallery(initRecord(2, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    // The byte length of a row of n pixels padded to the next multiple of 64 pixels: 94 pixels
    // give 128 x 4 = 512 bytes, and 47 give 256.
    const auto aligned = [](int pixels) { return (pixels + 63) / 64 * 64 * 4; };
    // A bitmap of the picture's size inside `extraRows` more rows; the record says the picture.
    const auto image = [](int w, int h, int stride, int extraRows) {
      // The bitmap holds extraRows more rows than its record's height, so the path must stop at
      // the picture's height.
      auto b = std::make_unique<Bitmap>(w, h + extraRows, stride);
      b->record.put<int32_t>(rec::Image::height, h);
      return b;
    };
    auto run = [&](Bitmap& input, Bitmap& output, Bitmap& mask) {
      for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
          // A ramp with a field of one-pixel detail at the right edge.
          const bool detail = x >= c.w * 2 / 3 && (x + y) % 2 == 1;
          const int base = 200 + 500 * x / c.w + 200 * y / c.h + (detail ? 250 : 0);
          const uint32_t p = packRgb10a2(base, base * 3 / 4, base / 2);
          memcpy(input.row(y) + x * 4, &p, 4);
        }
      }
      Request r;
      r.input.put<void*>(rec::InputImage::image, input.record.data());
      r.params.put<uint32_t>(rec::InputParams::APIType, 2);
      r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, c.mode);
      r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
      // Each run writes the input picture afresh, so the tight and padded inputs carry the same
      // pixels.
      return gallery.process(r.input.data(), output.record.data(), r.params.data(),
                             r.oParams.data());
    };
    auto tightIn = image(c.w, c.h, c.w * 4, 0), tightOut = image(c.w, c.h, c.w * 4, 0),
         tightMask = image(c.gmW, c.gmH, c.gmW * 4, 0);
    auto padIn = image(c.w, c.h, aligned(c.w), 14), padOut = image(c.w, c.h, aligned(c.w), 14),
         padMask = image(c.gmW, c.gmH, aligned(c.gmW), 6);
    ASSERT_EQ(run(*tightIn, *tightOut, *tightMask), 0);
    ASSERT_EQ(run(*padIn, *padOut, *padMask), 0);
    // worst is the largest per-byte difference over the picture area only, alpha included.
    const auto worst = [](Bitmap& got, Bitmap& want, int w, int h) {
      int d = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(got.at(x, y, k) - want.at(x, y, k)));
      return d;
    };
    // One code of difference is allowed between the layouts, for the SDR picture and the mask
    // alike.
    EXPECT_LE(worst(*padOut, *tightOut, c.w, c.h), 1);
    EXPECT_LE(worst(*padMask, *tightMask, c.gmW, c.gmH), 1);
  }
}

// Gallery AITM on the host's textures: a half-float source enters the operator clamped to
// [0, 1]; the result goes into the host's immutable RGBA8 destination; a source that cannot be
// read back as half floats is reported, and the destination keeps its content.
TEST_F(GalleryPath, GalleryAitmTextureModeClampsTheSourceAndKeepsTheHostTexture) {
  // The gain mask is 10 / 2 x 9 / 2 = 5 x 4.
  const int w = 10, h = 9, scale = 2;
  std::vector<float> src;
  std::vector<float> clamped;
  for (int i = 0; i < w * h; ++i) {
    // The first 4 x 4 block lies outside [0, 1] in red and green: one whole pixel of the
    // operator's reduced image.
    const bool outside = i % w < 4 && i / w < 4;
    // Outside pixels get red -0.5 and green 1.7; clamped keeps the [0, 1] copy that the reference
    // uses.
    const float v[3] = {outside ? -0.5f : (i * 37 % 1024) / 1024.0f,
                        outside ? 1.7f : (i * 53 % 1024) / 1024.0f, (i * 11 % 1024) / 1024.0f};
    for (int c = 0; c < 3; ++c) {
      src.push_back(v[c]);
      clamped.push_back(std::min(std::max(v[c], 0.0f), 1.0f));
    }
    src.push_back(1.0f);
  }
  GLuint source = 0;
  glGenTextures(1, &source);
  glBindTexture(GL_TEXTURE_2D, source);
  // The source is a mutable half-float texture made here rather than through a wrapper, so it is
  // deleted by hand at the end.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, src.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The destination and gain mask use immutable RGBA8 storage; notFloat has the same format and is
  // used later as a source.
  Rgba8Texture dst(w, h), gain(w / scale, h / scale), notFloat(w, h);

  Engine gallery(initRecord(2, /*renderMode=*/2));
  Request r;
  textureRequest(r, 2, 1, w, h, scale, source, dst.id(), gain.id());
  // tmcModeFlag 1 sends the request to the AITM path with operator mode 1.
  r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
  const auto namesBefore = liveGLNames();
  // Comparing names around the call shows that the texture-mode AITM path left no GL object
  // behind.
  ASSERT_EQ(gallery.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()), 0);
  EXPECT_EQ(liveGLNames(), namesBefore);
  std::vector<float> sdr = clamped;
  // The reference runs the library operator on the clamped copy, so a match shows that the source
  // entered the operator clamped.
  ASSERT_EQ(libraryAitm(gallery.handle(), sdr.data(), 1, w, h), 0);
  const std::vector<uint8_t> out = readRgba8(dst.id(), w, h);
  for (int p = 0; p < w * h; ++p) {
    // Each RGB byte must equal the truncated 8-bit form of the operator result, with alpha 255.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * p + c], truncated8(sdr[3 * p + c])) << p;
    EXPECT_EQ(out[4 * p + 3], 255);
  }

  // An RGBA8 source cannot be read as half floats: the GL error comes back, nothing is written.
  r.params.put<uint32_t>(rec::InputParams::srcTextureId, notFloat.id());
  r.params.put<uint32_t>(rec::InputParams::dstTextureId, dst.id());
  platform::logClear();
  // The GL error from reading the source back as half floats is returned as the status.
  EXPECT_EQ(gallery.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()),
            GL_INVALID_OPERATION);
  // The destination must still hold the first run's output.
  EXPECT_EQ(readRgba8(dst.id(), w, h), out);
  EXPECT_EQ(liveGLNames(), namesBefore);
  glDeleteTextures(1, &source);
}

// Master engines tone-map through the 3D LUT of the tuning folder. With the identity cube of
// edge 2 (exact in half precision) the SDR result is the clamped source, and the gain mask
// relates the source to itself.
TEST_F(GalleryPath, MasterEnginesToneMapThroughTheTuningLut) {
  // The tuning files are written under the deliverable's root, where master engines read them.
  const std::string base = Deliverable::get().root() + "/odm/etc/camera/basictone";
  // mkdir -p makes the setting and odt folders, and also succeeds if they already exist.
  ASSERT_EQ(system(("mkdir -p " + base + "/setting " + base + "/odt").c_str()), 0);
  // The ini declares a LUT of edge 2, so the cube holds 2 x 2 x 2 = 8 nodes per channel.
  std::ofstream(base + "/setting/VedArir_Master.ini") << "[ODTLut]\nlut_size=2\n";
  {
    // Planes of red, green and blue over the nodes (r, g, b), red fastest.
    std::vector<float> planes;
    for (int c = 0; c < 3; ++c) {
      // Node i stores bit 0 of i as red, bit 1 as green and bit 2 as blue; node 5 (binary 101)
      // stores r = 1, g = 0, b = 1, so each node maps to itself.
      for (int i = 0; i < 8; ++i) planes.push_back(static_cast<float>((i >> c) & 1));
    }
    // Three planes of 8 floats, 96 bytes in all, are written raw in the host's byte order.
    std::ofstream(base + "/odt/ODT_Photo", std::ios::binary)
        .write(reinterpret_cast<const char*>(planes.data()),
               static_cast<std::streamsize>(planes.size() * sizeof(float)));
  }
  // The LUT pass gives the source itself: for sources (k + 0.5) / 1023 that is the curve below.
  const std::vector<double> identityCurve = [] {
    std::vector<double> c(1024);
    // Because the LUT returns the source, sources() is given a curve equal to the source values so
    // that its margin checks apply to this pass.
    for (int k = 0; k < 1024; ++k) c[k] = (k + 0.5) / 1023.0;
    return c;
  }();

  {
    SCOPED_TRACE("preview, texture mode");
    // gpuPhotoDisable 0 and odtOnly 1 make a master preview engine in the host's context.
    Engine preview(initRecord(1, 1, /*gpuPhotoDisable=*/0, /*odtOnly=*/1));
    const int w = 7, h = 3;
    const auto pixels = sources(w * h, identityCurve, {kIdentity});
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
    const std::vector<float> src = rgbaOf(pixels);
    FloatTexture source(w, h, src.data()), dst(w, h), gain(w, h);
    Request r;
    textureRequest(r, 1, 1, w, h, 1, source.id(), dst.id(), gain.id());
    ASSERT_EQ(preview.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data()),
              0);
    const std::vector<float> outSdr = readTexture(dst.id(), w, h);
    const std::vector<float> outGain = readTexture(gain.id(), w, h);
    for (size_t p = 0; p < pixels.size(); ++p) {
      Rgb hdr;
      for (int c = 0; c < 3; ++c) hdr[c] = std::clamp(pixels[p][c], 0.0, 1.0);
      // The gain relates the clamped source to itself, since the SDR result equals the clamped
      // source.
      const auto g = odtgputest::previewGain(hdr, hdr, kToneGainFactor, kToneN);
      for (int c = 0; c < 3; ++c) {
        // Tolerances are looser than in the curve tests: 1e-4 for SDR and 1e-3 for gain.
        EXPECT_NEAR(outSdr[4 * p + c], hdr[c], 1e-4) << "pixel " << p << " channel " << c;
        EXPECT_NEAR(outGain[4 * p + c], g.gain[c], 1e-3) << "pixel " << p << " channel " << c;
      }
    }
  }
  {
    SCOPED_TRACE("gallery, bitmap mode in the engine's own context");
    // A master gallery engine with init render mode 0, its own context.
    Engine gallery(initRecord(2, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1));
    const int w = 13, h = 6, gmW = 6, gmH = 3;
    Bitmap input(w, h, w * 4), output(w, h, w * 4 + 4), mask(gmW, gmH, gmW * 4);
    std::vector<float> maskLo(static_cast<size_t>(w) * h * 4, 1.0f), maskHi = maskLo;
    std::vector<std::array<int, 3>> codes;
    for (int i = 0; i < w * h; ++i) {
      const std::array<int, 3> c = {(i * 83 + 100) % 1024, (i * 41 + 400) % 1024,
                                    (i * 29 + 700) % 1024};
      codes.push_back(c);
      const uint32_t p = packRgb10a2(c[0], c[1], c[2]);
      // The input stride is exactly w x 4, so pixel i sits at byte 4 x i without addressing rows.
      memcpy(input.pixels.data() + 4 * i, &p, 4);
      // The code's own value may fall on either side of its curve step.
      Rgb below, above;
      for (int k = 0; k < 3; ++k) {
        below[k] = (c[k] - 0.25) / 1023;
        above[k] = (c[k] + 0.25) / 1023;
      }
      // The mask bounds come from the gain at code - 0.25 and code + 0.25, with the SDR value
      // equal to the source on each side.
      const auto a = odtgputest::previewGain(below, below, kToneGainFactor, kToneN).gain;
      const auto b = odtgputest::previewGain(above, above, kToneGainFactor, kToneN).gain;
      for (int k = 0; k < 3; ++k) {
        maskLo[4 * i + k] = unorm8(std::min(a[k], b[k])) / 255.0f;
        maskHi[4 * i + k] = unorm8(std::max(a[k], b[k])) / 255.0f;
      }
    }
    Request r;
    r.input.put<void*>(rec::InputImage::image, input.record.data());
    r.params.put<uint32_t>(rec::InputParams::APIType, 2);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    platform::logClear();
    {
      // The host's own pixel-store settings neither skew the path's uploads and read-backs nor
      // get lost.
      HostPixelStore hostStore;
      ASSERT_EQ(
          gallery.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
          0);
      EXPECT_TRUE(hostStore.intact());
    }
    // The LUT stage runs once and reports 0.
    EXPECT_EQ(countOf(texts(platform::logTake(), "odt"), "m_GPUPreviewLut process return 0\n"), 1u);
    for (int i = 0; i < w * h; ++i) {
      for (int c = 0; c < 3; ++c) {
        // Each SDR channel must be within one code of its source code mapped to 8 bits; for
        // example, 1023 maps to 255.
        EXPECT_NEAR(output.at(i % w, i / w, c), unorm8(codes[i][c] / 1023.0), 1) << i;
      }
    }
    for (int y = 0; y < gmH; ++y) {
      for (int x = 0; x < gmW; ++x) {
        for (int c = 0; c < 4; ++c) {
          const double a = resizetest::sampleAt(maskLo, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          const double b = resizetest::sampleAt(maskHi, w, h, gmW, gmH, x, y, c, GL_LINEAR);
          EXPECT_GE(mask.at(x, y, c), unorm8(a) - 1) << x << "," << y << " channel " << c;
          EXPECT_LE(mask.at(x, y, c), unorm8(b) + 1) << x << "," << y << " channel " << c;
        }
      }
    }
    // Output rows are 4 bytes wider than the picture, and that padding must stay kPad.
    EXPECT_TRUE(output.paddingKept());
  }
}

// The host's context may hold any draw state when it asks for a preview or a gallery picture:
// the passes come out as in a plain context, and the host finds its state as it left it.
TEST_F(GalleryPath, HostDrawStateNeitherSteersThePassesNorGetsLost) {
  // The gain-mask size is 10 / 2 x 9 / 2 = 5 x 4 in every case.
  const int w = 10, h = 9, scale = 2;
  std::vector<float> src;
  Bitmap input(w, h, w * 4), output(w, h, w * 4), mask(w / scale, h / scale, w / scale * 4);
  for (int i = 0; i < w * h; ++i) {
    const int c[3] = {i * 37 % 1024, i * 53 % 1024, i * 11 % 1024};
    for (int k = 0; k < 3; ++k) src.push_back(c[k] / 1023.0f);
    src.push_back(1.0f);
    const uint32_t p = packRgb10a2(c[0], c[1], c[2]);
    memcpy(input.row(i / w) + i % w * 4, &p, 4);
  }
  // source16 is the half-float copy that the AITM case reads; the other cases read the float
  // source.
  FloatTexture source(w, h, src.data()), source16(w, h, src.data(), GL_RGBA16F);
  FloatTexture previewSdr(w, h), previewGain(w, h), gallerySdr(w, h),
      galleryGain(w / scale, h / scale);
  Rgba8Texture aitmSdr(w, h), aitmGain(w / scale, h / scale);
  // Both engines use the host's context (init render modes 1 and 2), which is where HostDrawState
  // sets its state.
  Engine preview(initRecord(1, 1)), gallery(initRecord(2, 2));
  // floats and bytes join the SDR and gain read-backs into one vector (bytes converts each byte to
  // a float), so a single comparison covers both outputs.
  auto floats = [](std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto bytes = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<float> v(a.begin(), a.end());
    v.insert(v.end(), b.begin(), b.end());
    return v;
  };
  struct Case {
    const char* what;
    Engine* engine;
    std::function<void(Request&)> setup;
    std::function<std::vector<float>()> outputs;  // read after the request, each run fresh
  };
  const Case cases[] = {
      {"preview", &preview,
       [&](Request& r) {
         textureRequest(r, 1, 1, w, h, 1, source.id(), previewSdr.id(), previewGain.id());
       },
       [&] {
         return floats(readTexture(previewSdr.id(), w, h), readTexture(previewGain.id(), w, h));
       }},
      {"gallery, texture mode", &gallery,
       [&](Request& r) {
         textureRequest(r, 2, 1, w, h, scale, source.id(), gallerySdr.id(), galleryGain.id());
       },
       [&] {
         return floats(readTexture(gallerySdr.id(), w, h),
                       readTexture(galleryGain.id(), w / scale, h / scale));
       }},
      {"gallery AITM, texture mode", &gallery,
       [&](Request& r) {
         textureRequest(r, 2, 1, w, h, scale, source16.id(), aitmSdr.id(), aitmGain.id());
         r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, 1);
       },
       [&] {
         return bytes(readRgba8(aitmSdr.id(), w, h),
                      readRgba8(aitmGain.id(), w / scale, h / scale));
       }},
      {"gallery, bitmap mode", &gallery,
       [&](Request& r) {
         r.input.put<void*>(rec::InputImage::image, input.record.data());
         r.params.put<uint32_t>(rec::InputParams::APIType, 2);
         r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
       },
       [&] {
         // The bitmap reader refills both bitmaps with kPad after copying them, so the second run
         // starts from the same bytes as the first.
         const std::vector<float> v = bytes(output.pixels, mask.pixels);
         std::fill(output.pixels.begin(), output.pixels.end(), kPad);
         std::fill(mask.pixels.begin(), mask.pixels.end(), kPad);
         return v;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request r;
    c.setup(r);
    {
      // HostDrawState sets the host's state in its constructor and clears it in its destructor, so
      // the first run sees that state and the second run a plain one.
      HostDrawState host;
      ASSERT_EQ(c.engine->process(r.input.data(), output.record.data(), r.params.data(),
                                  r.oParams.data()),
                0);
      // The request must hand back every piece of the host's state that the snapshot records.
      EXPECT_TRUE(host.intact());
    }
    // The outputs produced under host state are read after the scope ends, then compared with a
    // second run in plain state.
    const std::vector<float> underHostState = c.outputs();
    ASSERT_EQ(
        c.engine->process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
        0);
    // Exact equality: the host's state must change no output value.
    EXPECT_EQ(underHostState, c.outputs());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A gain-mask image larger than the picture is filled by the resize in both gallery paths: a
// uniform picture gives a uniform mask, every pixel of it written.
TEST_F(GalleryPath, BitmapGainMaskLargerThanThePictureIsWrittenWhole) {
  // The mask is 12 x 10, twice the 6 x 5 picture in each direction, with 4 bytes of padding per
  // row.
  const int w = 6, h = 5, gmW = 12, gmH = 10;
  Bitmap input(w, h, w * 4), output(w, h, w * 4), mask(gmW, gmH, gmW * 4 + 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Every input pixel has the same codes, so every mask value should be equal.
      const uint32_t p = packRgb10a2(500, 620, 380);
      memcpy(input.row(y) + x * 4, &p, 4);
    }
  }
  Engine gallery(initRecord(2, 2));
  // tmcModeFlag 0 runs the CVTM path and 1 the AITM path, both in the host's context.
  for (uint32_t tmc : {0u, 1u}) {
    SCOPED_TRACE(tmc == 0 ? "CVTM" : "AITM");
    // The mask is refilled with kPad so that each path must write it on its own.
    std::fill(mask.pixels.begin(), mask.pixels.end(), kPad);
    Request r;
    r.input.put<void*>(rec::InputImage::image, input.record.data());
    r.params.put<uint32_t>(rec::InputParams::APIType, 2);
    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, tmc);
    r.oParams.put<void*>(rec::OutputParams::gainMask, mask.record.data());
    ASSERT_EQ(
        gallery.process(r.input.data(), output.record.data(), r.params.data(), r.oParams.data()),
        0);
    EXPECT_TRUE(mask.paddingKept());
    for (int y = 0; y < gmH; ++y) {
      for (int x = 0; x < gmW; ++x) {
        // Every mask pixel must equal pixel (0, 0).
        for (int c = 0; c < 4; ++c) EXPECT_EQ(mask.at(x, y, c), mask.at(0, 0, c)) << x << "," << y;
      }
    }
    // kPad is 0xC7, so alpha 255 at (0, 0) shows that this pixel was written, and the equality
    // above carries that to every pixel.
    EXPECT_EQ(mask.at(0, 0, 3), 255);
  }
}
