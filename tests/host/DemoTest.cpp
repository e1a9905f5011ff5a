// The sample host's requests on a small synthetic scene, through the entry table of the camera
// deliverable: every output that a path returns with status 0 is checked against the scene it
// came from (patch means against CPU references, grey stays grey, red stays red, highlights
// stay bright, the gain mask rises in the highlights), so the demo cannot silently write a black
// or green picture. Every kind answers 0: a request that comes back refused (770) or with any
// other error fails its case, as the host would fail. The AITM outputs are also checked pixel by
// pixel on the scene's neutral areas: chroma within 3 codes of neutral, gain-mask channels within
// 8 codes of each other.
// Also the host's reading of a user's P010 file.
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DemoRequests.h"
#include "DemoScene.h"
#include "EngineHostSupport.h"
#include "OdtReference.h"

using namespace enginetest;
using qvdemo::Patch;
using qvdemo::RequestKind;
using qvdemo::RgbImage;

namespace {

// Picture size: not a multiple of 32 or 64 in either direction.
constexpr int kW = 200;
constexpr int kH = 120;

// What a request's picture output must match, patch by patch.
enum class Reference {
  None,       // only the colour checks (local or light-up tone mapping, AITM curves)
  HostCurve,  // the host's tone curve applied to each channel of the HLG signal
  Signal,     // the HLG signal itself: no tone mapping
};

// The YUV output whose chroma is checked on the neutral areas.
enum class Chroma {
  None,
  Nv21,  // 8-bit full-range YUV (the NV21 to RGB conversion of DemoScene.cpp)
  P010,  // 10-bit full-range YUV (the scene's own conversion)
};

struct Case {
  RequestKind kind;
  Reference reference;
  bool mask;         // a gain mask is among the outputs
  bool maskFormula;  // the mask relates the HDR input to the SDR output by the gain formula
  Chroma neutral = Chroma::None;  // AITM: neutral areas checked pixel by pixel
};

const Case kCases[] = {
    {RequestKind::PhotoCvtm, Reference::HostCurve, true, true},
    {RequestKind::PhotoAitm, Reference::None, true, false, Chroma::Nv21},
    {RequestKind::PhotoLightUp, Reference::None, false, false},
    {RequestKind::PhotoSourceFinal, Reference::HostCurve, true, false},
    {RequestKind::PhotoUpTransform, Reference::None, false, false},
    {RequestKind::Gallery, Reference::HostCurve, true, true},
    {RequestKind::Preview, Reference::HostCurve, true, true},
    {RequestKind::AlgoCvtmHdr2Sdr, Reference::HostCurve, false, false},
    {RequestKind::AlgoCvtmSdr2Hdr, Reference::None, false, false},
    {RequestKind::AlgoAitmHdr2Sdr, Reference::None, false, false, Chroma::P010},
    {RequestKind::AlgoAitmSdr2Hdr, Reference::None, false, false},
    {RequestKind::Yuv2Rgb, Reference::Signal, false, false},
    {RequestKind::Rgb2Yuv, Reference::Signal, false, false},
    {RequestKind::GlPhoto, Reference::Signal, true, false},
};

// The scene's neutral areas in scene pixels, on 2x2 block bounds (DemoScene.cpp: the grey ramp
// fills the top quarter, the one-pixel line field the left half of the bottom quarter, under
// neutral highlights and beside the neutral zone plate). The ramp starts past its darkest
// codes, where the HLG curve table's first entries give gain masks a faint cast by design, and
// ends 8 rows above the colour patches below it: the operator's coefficient filter (a 3x3
// window of the 4x-reduced picture, up-sampled) may carry their colour that far.
struct Area {
  const char* name;
  int x0, y0, x1, y1;
};
const Area kNeutralAreas[] = {{"grey ramp", 4, 0, kW, kH / 4 - 8},
                              {"line field", 0, kH - kH / 4, kW / 2, kH}};

// Chroma of a 2x2 block of an output picture, in 8-bit codes from neutral, recovered from the
// RGB the demo converted it to: exact where no channel was clamped. A pixel with a clamped
// channel and channels more than 9.6 codes apart cannot have come from chroma within 3 codes
// (that spreads the channels by 9.6 at most), so it counts as coloured; a clamped block
// otherwise tells nothing.
struct BlockChroma {
  enum { Measured, Coloured, Unknown } kind;
  float u, v;    // Measured
  float spread;  // Coloured: the clamped pixel's channels apart, in codes
};

BlockChroma blockChroma(const RgbImage& img, int bx, int by, Chroma format) {
  float u = 0, v = 0;
  bool clamped = false;
  for (int k = 0; k < 4; ++k) {
    const float* p = img.at(2 * bx + (k & 1), 2 * by + (k >> 1));
    const float lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    if (lo <= 0.0f || hi >= 1.0f) {
      if ((hi - lo) * 255.0f > 9.6f) return {BlockChroma::Coloured, 0, 0, (hi - lo) * 255.0f};
      clamped = true;
      continue;
    }
    if (format == Chroma::Nv21) {
      const float y = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      u += (p[2] - y) / 1.772f * 255.0f / 4;
      v += (p[0] - y) / 1.402f * 255.0f / 4;
    } else {
      float yuv[3];
      qvdemo::rgbToYuv(p, yuv);
      u += (yuv[1] - 0.5f) * 255.0f / 4;
      v += (yuv[2] - 0.5f) * 255.0f / 4;
    }
  }
  if (clamped) return {BlockChroma::Unknown, 0, 0, 0};
  return {BlockChroma::Measured, u, v, 0};
}

std::string nameOf(RequestKind kind) {
  for (const auto& r : qvdemo::allRequests())
    if (r.kind == kind) return r.name;
  return "?";
}

std::string fmt(const float m[3]) {
  char b[64];
  snprintf(b, sizeof b, "(%.3f, %.3f, %.3f)", m[0], m[1], m[2]);
  return b;
}

class DemoRequests : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded()) << Deliverable::get().lib().error();
    Deliverable::get().lib().setLogLevel(0);
    std::string message;
    ASSERT_TRUE(qvdemo::writeAitmCurveFiles(&message)) << message;
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr) << "an OpenCL reference was left behind";
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }

  // Patch mean of an output picture, without three pixels at each edge of the patch.
  static void mean(const RgbImage& img, const Patch& p, float m[3]) {
    qvdemo::patchMean(img, p, kW, kH, 3, m);
  }
};

TEST_P(DemoRequests, OutputsMatchTheScene) {
  const Case c = GetParam();
  const qvdemo::Scene scene(kW, kH);
  const qvdemo::Inputs inputs = qvdemo::inputsOf(scene.hlgP010());
  const qvdemo::Result res = qvdemo::runRequest(Deliverable::get().lib(), c.kind, inputs);
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.status, 0) << nameOf(c.kind) << " answered " << res.status << " where it served";
  ASSERT_EQ(res.outputs.size(), c.mask ? 2u : 1u);

  const RgbImage& pic = res.outputs[0].image;
  ASSERT_EQ(pic.width, kW);
  ASSERT_EQ(pic.height, kH);
  auto patchMean = [&](const char* name, float m[3]) { mean(pic, *scene.patch(name), m); };

  // Greys stay neutral and ordered, peak white is bright, black is dark.
  float black[3], grey[3], white[3], peak[3];
  patchMean("black", black);
  patchMean("grey18", grey);
  patchMean("white", white);
  patchMean("peak", peak);
  for (const float* g : {grey, white, peak}) {
    EXPECT_NEAR(g[0], g[1], 0.04f) << "grey comes out coloured: " << fmt(g);
    EXPECT_NEAR(g[2], g[1], 0.04f) << "grey comes out coloured: " << fmt(g);
  }
  EXPECT_LT(black[1], 0.15f) << fmt(black);
  EXPECT_LT(black[1] + 0.05f, grey[1]) << fmt(black) << " " << fmt(grey);
  EXPECT_LT(grey[1] + 0.05f, white[1]) << fmt(grey) << " " << fmt(white);
  EXPECT_LE(white[1], peak[1] + 0.01f) << fmt(white) << " " << fmt(peak);
  EXPECT_GT(peak[1], 0.8f) << "highlights must stay bright: " << fmt(peak);

  // Colours keep their hue.
  float red[3], green[3], blue[3], skin[3];
  patchMean("red", red);
  patchMean("green", green);
  patchMean("blue", blue);
  patchMean("skin_light", skin);
  EXPECT_GT(red[0], std::max(red[1], red[2]) + 0.15f) << "red " << fmt(red);
  EXPECT_GT(green[1], std::max(green[0], green[2]) + 0.1f) << "green " << fmt(green);
  EXPECT_GT(blue[2], std::max(blue[0], blue[1]) + 0.1f) << "blue " << fmt(blue);
  EXPECT_GT(skin[0], skin[1]) << "skin " << fmt(skin);
  EXPECT_GT(skin[1], skin[2]) << "skin " << fmt(skin);

  // Patch means against the CPU reference.
  if (c.reference != Reference::None) {
    const float tol = 0.015f;  // four 8-bit codes
    for (const Patch& p : scene.patches()) {
      float m[3], want[3];
      mean(pic, p, m);
      for (int i = 0; i < 3; ++i)
        want[i] = c.reference == Reference::HostCurve ? qvdemo::sdrOfHlg(p.signal[i]) : p.signal[i];
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i], want[i], tol) << p.name << ": " << fmt(m) << " against " << fmt(want);
    }
  }

  // The gain mask: the HDR picture's light over the SDR picture's, so it rises in the
  // highlights (where the HDR picture holds far more light than the SDR one can) over mid grey.
  if (c.mask) {
    const RgbImage& mask = res.outputs[1].image;
    ASSERT_TRUE(res.outputs[1].mask);
    float mGrey[3], mPeak[3];
    qvdemo::patchMean(mask, *scene.patch("grey18"), kW, kH, 2, mGrey);
    qvdemo::patchMean(mask, *scene.patch("peak"), kW, kH, 2, mPeak);
    EXPECT_GT(mPeak[1], mGrey[1] + 0.1f) << "peak " << fmt(mPeak) << ", grey " << fmt(mGrey);
    // Where the SDR picture is the host's curve of the HDR input, the mask is the gain-map
    // formula of the two linear lights (ln(hdr / sdr x n) / ln 5, n = 1 / 0.203), within 0.08.
    // (The source-final path finds its HDR light from the SDR input through its own curve, and
    // the GL path's mask relates two reduced copies of one picture.)
    if (c.maskFormula) {
      for (const char* name : {"grey18", "white", "bright", "peak"}) {
        const Patch& p = *scene.patch(name);
        const odtref::Rgb hdr = odtref::hlgToLinear({p.signal[0], p.signal[1], p.signal[2]});
        const float sdr = odtref::srgbToLinear(qvdemo::sdrOfHlg(p.signal[1]));
        const float want =
            odtref::clampF(odtref::gainMask(hdr.g, sdr, std::log(5.0f), 1 / 0.203f), 0, 1);
        float m[3];
        qvdemo::patchMean(mask, p, kW, kH, 2, m);
        EXPECT_NEAR(m[1], want, 0.08f) << "gain mask of " << name;
      }
    }
  }
}

// AITM outputs keep the scene's neutral areas neutral, pixel by pixel: chroma within 3 codes of
// neutral and gain-mask channels within 8 codes of each other (patch means would hide detail
// turned into colour).
class DemoAitmOutputs : public DemoRequests {};

TEST_P(DemoAitmOutputs, KeepNeutralAreasNeutral) {
  const Case c = GetParam();
  const qvdemo::Scene scene(kW, kH);
  const qvdemo::Result res =
      qvdemo::runRequest(Deliverable::get().lib(), c.kind, qvdemo::inputsOf(scene.hlgP010()));
  ASSERT_EQ(res.error, "");
  ASSERT_EQ(res.status, 0);
  ASSERT_EQ(res.outputs.size(), c.mask ? 2u : 1u);
  const RgbImage& pic = res.outputs[0].image;
  ASSERT_EQ(pic.width, kW);
  ASSERT_EQ(pic.height, kH);
  for (const Area& a : kNeutralAreas) {
    SCOPED_TRACE(a.name);
    // Blocks measured, measured beyond 3 codes, and told coloured by a clamped pixel.
    int blocks = 0, measured = 0, offNeutral = 0, clampedColoured = 0;
    float worst = 0;
    std::string worstAt, clampedAt;
    for (int by = a.y0 / 2; by < a.y1 / 2; ++by) {
      for (int bx = a.x0 / 2; bx < a.x1 / 2; ++bx) {
        ++blocks;
        const BlockChroma b = blockChroma(pic, bx, by, c.neutral);
        char at[64];
        if (b.kind == BlockChroma::Coloured) {
          if (++clampedColoured == 1) {
            snprintf(at, sizeof at, "(%d, %d), %.0f codes apart", bx, by, b.spread);
            clampedAt = at;
          }
        } else if (b.kind == BlockChroma::Measured) {
          ++measured;
          const float off = std::max(std::fabs(b.u), std::fabs(b.v));
          offNeutral += off > 3.05f ? 1 : 0;  // the recovery carries float rounding
          if (off > worst) {
            worst = off;
            snprintf(at, sizeof at, "(%d, %d): u %.1f, v %.1f", bx, by, b.u, b.v);
            worstAt = at;
          }
        }
      }
    }
    EXPECT_EQ(offNeutral, 0) << offNeutral << " of " << blocks
                             << " blocks with chroma beyond 3 codes, the worst at block "
                             << worstAt;
    EXPECT_EQ(clampedColoured, 0) << clampedColoured << " of " << blocks
                                  << " blocks with a clamped pixel whose channels lie more than "
                                     "3 codes of chroma apart, the first at block "
                                  << clampedAt;
    EXPECT_GE((measured + clampedColoured) * 10, blocks * 9)
        << "too many blocks were clamped to tell";

    if (!c.mask) continue;
    const RgbImage& mask = res.outputs[1].image;
    ASSERT_EQ(mask.width, kW / 2);
    int spread = 0, tinted = 0;
    for (int y = a.y0 / 2; y < a.y1 / 2; ++y) {
      for (int x = a.x0 / 2; x < a.x1 / 2; ++x) {
        const float* m = mask.at(x, y);
        const int d = static_cast<int>(
            std::lround((std::max({m[0], m[1], m[2]}) - std::min({m[0], m[1], m[2]})) * 255));
        tinted += d > 8 ? 1 : 0;
        spread = std::max(spread, d);
      }
    }
    EXPECT_EQ(tinted, 0) << tinted << " gain-mask pixels with channels more than 8 codes apart "
                         << "(at most " << spread << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DemoRequests, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return nameOf(info.param.kind);
                         });

std::vector<Case> aitmCases() {
  std::vector<Case> cases;
  for (const Case& c : kCases)
    if (c.neutral != Chroma::None) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AitmKinds, DemoAitmOutputs, ::testing::ValuesIn(aitmCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return nameOf(info.param.kind);
                         });

// The host's reading of a user's P010 file: a clear message for each wrong file, the codes
// in the low bits whichever end of the words the file held them at.
TEST(DemoInput, P010FileIsCheckedAgainstItsSize) {
  qvtest::TempDir dir;
  auto write = [&](const std::string& name, const std::vector<uint16_t>& words) {
    FILE* f = fopen(dir.file(name).c_str(), "wb");
    fwrite(words.data(), 2, words.size(), f);
    fclose(f);
    return dir.file(name);
  };
  // 6x4 with a stride of 8 samples: 6 rows of 8 words.
  std::vector<uint16_t> low(48), high(48);
  for (int i = 0; i < 48; ++i) {
    low[i] = static_cast<uint16_t>(i * 21);
    high[i] = static_cast<uint16_t>(low[i] << 6);
  }
  const std::string lowFile = write("low.p010", low), highFile = write("high.p010", high);
  const std::string shortFile = write("short.p010", std::vector<uint16_t>(47));
  const std::string longFile = write("long.p010", std::vector<uint16_t>(49));

  struct Row {
    std::string path;
    int w, h, stride;
    const char* message;  // part of the expected message; null: accepted
  } rows[] = {
      {dir.file("missing.p010"), 6, 4, 8, "cannot open"},
      {shortFile, 6, 4, 8, "needs 96"},
      {longFile, 6, 4, 8, "more than the 96"},
      {lowFile, 6, 4, 6, "more than the 72"},  // a stride that does not match the file
      {lowFile, 5, 4, 8, "even"},
      {lowFile, 6, 4, 4, "stride must be at least the width"},
      {lowFile, 6, 4, 8, nullptr},
      {highFile, 6, 4, 8, nullptr},
  };
  for (const Row& r : rows) {
    qvdemo::P010Image p;
    const std::string err = qvdemo::readP010File(r.path, r.w, r.h, r.stride, &p);
    if (r.message) {
      EXPECT_NE(err.find(r.message), std::string::npos) << r.path << ": " << err;
      continue;
    }
    ASSERT_EQ(err, "") << r.path;
    EXPECT_EQ(p.data, low) << r.path;
    EXPECT_EQ(p.v(2, 1), low[5 * 8 + 5]);
  }
}

}  // namespace
