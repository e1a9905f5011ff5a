// Preset gamma selection: the lux bands and blends of getSensorGam on synthetic tables, the
// rounding of the blends, the built-in presets (their fixed rows and the set each camera type
// selects), and the selection from small tuning files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GammaJsonFixture.h"
#include "modules/odt/cpu/GetPresetGamma.h"
#include "modules/odt/cpu/PresetGammaTables.h"
#include "support/AccountedTest.h"
#include "support/TestSupport.h"

using gammatest::cameraFile;
using gammatest::faceRecord;
using gammatest::nofaceRecord;

namespace {

constexpr int kN = 257;
constexpr int kSentinel = -12345;

using Table = std::vector<int>;

// Synthetic tables: A[k][i] = 101 k + i, B[j][i] = 1000 + 11 j + i, so a half-way blend of
// neighbours lands on x.5.
struct Synthetic {
  int A[4][kN];
  int B[8][kN];
  int lux[6] = {180, 200, 300, 320, 380, 400};
  float p[8] = {0.2f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.5f, 1.0f};
  Synthetic() {
    for (int i = 0; i < kN; ++i) {
      for (int k = 0; k < 4; ++k) A[k][i] = 101 * k + i;
      for (int j = 0; j < 8; ++j) B[j][i] = 1000 + 11 * j + i;
    }
  }
};

TEST(GetPresetGammaTest, SensorGamBandsZonesAndFaceRatios) {
  struct Case {
    int face;
    int lux;
    float ratio;
    int offset;  // expected out[i] - i, worked by hand
  };
  const Case cases[] = {
      // No face: band tables, and the zones blended by w = 1 - (lux - lo) / (hi - lo).
      {0, -5, 0, 0},
      {0, 100, 0, 0},
      {0, 180, 0, 0},          // w = 1
      {0, 190, 0, 51},         // 0.5 A0 + 0.5 A1 = i + 50.5, half away from zero
      {0, 199, 0, 96},         // 0.05 A0 + 0.95 A1 = i + 95.95
      {0, 200, 0, 101},        // band 1 starts at 200
      {0, 299, 0, 101},        //
      {0, 310, 0, 152},        // i + 151.5
      {0, 320, 0, 202},        // band 2
      {0, 390, 0, 253},        // i + 252.5
      {0, 400, 0, 303},        // band 3
      {0, 5000, 0, 303},       //
      {1, 100, 0.1f, 1000},    // below p0: B0
      {1, 100, 0.25f, 1006},   // 0.5 B0 + 0.5 B1 = i + 1005.5
      {1, 100, 0.3f, 1011},    // at p1: B1
      {1, 100, 0.9f, 1011},    // above: B1
      {1, 250, 0.25f, 1028},   // band 1: B2, B3 halved = i + 1027.5
      {1, 350, 0.05f, 1044},   // band 2: B4
      {1, 5000, 0.75f, 1072},  // band 3: 0.5 B6 + 0.5 B7 = i + 1071.5
      // Face in a zone: both band tables (each rounded), then the lux blend.
      {1, 185, 0.25f, 1012},  // 0.75 (i + 1006) + 0.25 (i + 1028) = i + 1011.5
      {1, 390, 0.9f, 1065},   // 0.5 (i + 1055) + 0.5 (0.2 B6 + 0.8 B7 = i + 1074.8, rounded)
  };
  GetPresetGammaFP32 preset;
  for (const Case& c : cases) {
    SCOPED_TRACE("face " + std::to_string(c.face) + " lux " + std::to_string(c.lux) + " ratio " +
                 std::to_string(c.ratio));
    Synthetic s;
    PresetGammaParams params{c.face, c.lux, c.ratio, 1, 0};
    Table out(kN, kSentinel);
    ASSERT_EQ(preset.getSensorGam(s.A, s.B, out.data(), s.lux, s.p, &params), 0);
    for (int i = 0; i < kN; ++i) ASSERT_EQ(out[i], c.offset + i) << "entry " << i;
  }
}

TEST(GetPresetGammaTest, BlendsRoundHalvesAwayFromZero) {
  GetPresetGammaFP32 preset;
  // calWeightedGam: out = round(x p + (1 - x) q).
  struct Case {
    int p, q;
    float x;
    int expected;
  };
  const Case cases[] = {
      {2, 3, 0.5f, 3},        {3, 4, 0.5f, 4},        {-2, -3, 0.5f, -3},  {-3, -4, 0.5f, -4},
      {0, 1, 0.5f, 1},        {0, -1, 0.5f, -1},      {10, 11, 0.75f, 10}, {10, 11, 0.25f, 11},
      {-10, -11, 0.75f, -10}, {-10, -11, 0.25f, -11}, {7, 100, 1.0f, 7},   {7, 100, 0.0f, 100},
  };
  for (const Case& c : cases) {
    int p = c.p, q = c.q, out = kSentinel;
    preset.calWeightedGam(&p, &q, &out, 1, c.x);
    EXPECT_EQ(out, c.expected) << c.p << " " << c.q << " " << c.x;
  }

  // interGam_L1: below lo the first table, from hi the second, between them the blend.
  int g1[2] = {100, -5};
  int g2[2] = {201, -8};
  struct Ratio {
    float x;
    int expected[2];
  };
  const Ratio ratios[] = {
      {-1.0f, {100, -5}},   {0.25f, {100, -5}},  // at lo: w = 1
      {0.375f, {151, -7}},                       // w = 0.5: 150.5, -6.5
      {0.4375f, {176, -7}},                      // w = 0.25: 175.75, -7.25
      {0.5f, {201, -8}},    {3.0f, {201, -8}},
  };
  for (const Ratio& r : ratios) {
    int out[2] = {kSentinel, kSentinel};
    preset.interGam_L1(g1, g2, out, 2, r.x, 0.25f, 0.5f);
    EXPECT_EQ(out[0], r.expected[0]) << r.x;
    EXPECT_EQ(out[1], r.expected[1]) << r.x;
  }
}

// The table the built-in presets give for one request.
Table presetTable(bool hdr, int cameraType, int face, int lux, float ratio) {
  GetPresetGammaFP32 preset;
  Table hdrOut(kN, kSentinel), sdrOut(kN, kSentinel), tuning(kN, kSentinel);
  PresetGammaIO io{hdrOut.data(), sdrOut.data(), tuning.data()};
  PresetGammaParams params{face, lux, ratio, cameraType, 0};
  EXPECT_EQ(hdr ? preset.processHDR(&io, &params) : preset.processSDR(&io, &params), 0);
  EXPECT_EQ(hdr ? sdrOut : hdrOut, Table(kN, kSentinel));  // the other result is untouched
  EXPECT_EQ(tuning, Table(kN, kSentinel));
  return hdr ? hdrOut : sdrOut;
}

Table row(const int (*tables)[kN], int index) { return Table(tables[index], tables[index] + kN); }

TEST(GetPresetGammaTest, BuiltInPresetsGiveTheirFixedRows) {
  struct Case {
    const char* name;
    bool hdr;
    int cameraType, face, lux;
    float ratio;
    int entries[5];  // entries 0, 1, 64, 128, 256
  };
  const Case cases[] = {
      {"HDR A[0], main", true, 1, 0, 100, 0, {0, 18, 646, 799, 937}},
      {"HDR A[0], ultra-wide", true, 2, 0, 0, 0, {0, 18, 646, 799, 937}},
      {"HDR A[2], ultra-tele", true, 8, 0, 350, 0, {0, 18, 675, 842, 977}},
      {"HDR A[2], main", true, 1, 0, 320, 0, {0, 18, 675, 842, 977}},
      {"default A band 0", true, 3, 0, 100, 0, {0, 20, 628, 819, 1023}},
      {"default A zone", true, 3, 0, 190, 0, {0, 20, 628, 819, 1023}},
      {"default A band 3", true, 3, 0, 5000, 0, {0, 20, 628, 819, 1023}},
      {"SDR default A", false, 3, 0, 250, 0, {0, 20, 628, 819, 1023}},
      {"SDR A[0], main", false, 1, 0, 100, 0, {0, 10, 590, 799, 1023}},
      {"SDR A[0], ultra-tele", false, 8, 0, 179, 0, {0, 10, 590, 799, 1023}},
      {"HDR B set 1 B[4]", true, 1, 1, 350, 0.1f, {0, 21, 714, 842, 976}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table t = presetTable(c.hdr, c.cameraType, c.face, c.lux, c.ratio);
    const int at[5] = {0, 1, 64, 128, 256};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(t[at[k]], c.entries[k]) << "entry " << at[k];
  }
}

TEST(GetPresetGammaTest, EveryPresetTableIsAGammaCurve) {
  using namespace preset_gamma;
  struct Set {
    const char* name;
    const int (*tables)[kN];
    int count;
    bool endsAt1023;
  };
  const Set sets[] = {
      {"HDR A", kHdrA, 4, false},   {"default A", kDefaultA, 4, true},
      {"SDR A", kSdrA, 4, true},    {"HDR B1", kHdrB1, 8, false},
      {"HDR B2", kHdrB2, 8, false}, {"HDR B default", kHdrBDefault, 8, false},
      {"SDR B1", kSdrB1, 8, true},  {"SDR B2", kSdrB2, 8, true},
      {"SDR B3", kSdrB3, 8, true},  {"SDR B default", kSdrBDefault, 8, true},
  };
  for (const Set& s : sets) {
    for (int t = 0; t < s.count; ++t) {
      SCOPED_TRACE(std::string(s.name) + "[" + std::to_string(t) + "]");
      const int* g = s.tables[t];
      EXPECT_EQ(g[0], 0);
      for (int i = 1; i < kN; ++i) ASSERT_LE(g[i - 1], g[i]) << "entry " << i;
      EXPECT_LE(g[kN - 1], 1023);
      EXPECT_EQ(g[kN - 1] == 1023, s.endsAt1023);
    }
  }
  // The default A tables are all alike; the others differ by band.
  for (int k = 1; k < 4; ++k) EXPECT_EQ(row(kDefaultA, k), row(kDefaultA, 0));
  EXPECT_NE(row(kHdrA, 1), row(kHdrA, 0));
}

TEST(GetPresetGammaTest, CameraTypesSelectTheirSetsAndThresholds) {
  using namespace preset_gamma;
  struct Case {
    const char* name;
    bool hdr;
    int cameraType;
    float ratio;
    Table expected;  // band 0, so B[0] below the low threshold and B[1] from the high one
  };
  const Case cases[] = {
      {"HDR main", true, 1, 0.05f, row(kHdrB1, 0)},
      {"HDR main high ratio", true, 1, 0.35f, row(kHdrB1, 1)},
      {"HDR ultra-wide", true, 2, 0.15f, row(kHdrB2, 0)},
      {"HDR tele", true, 4, 0.3f, row(kHdrB2, 1)},
      {"HDR ultra-tele", true, 8, 0.15f, row(kHdrB2, 0)},
      {"HDR front", true, 16, 0.15f, row(kHdrBDefault, 0)},
      {"HDR type 3", true, 3, 0.3f, row(kHdrBDefault, 1)},
      {"SDR main", false, 1, 0.05f, row(kSdrB1, 0)},
      {"SDR ultra-wide", false, 2, 0.15f, row(kSdrB2, 0)},
      {"SDR tele", false, 4, 0.3f, row(kSdrB2, 1)},
      {"SDR ultra-tele", false, 8, 0.15f, row(kSdrB3, 0)},
      {"SDR front", false, 16, 0.3f, row(kSdrBDefault, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(presetTable(c.hdr, c.cameraType, 1, 100, c.ratio), c.expected);
  }
  // Main-camera thresholds (0.1, 0.35): ratio 0.15 blends B[0] and B[1] with w = 0.8, where the
  // other cameras (0.2, 0.3) still take B[0].
  const Table blended = presetTable(true, 1, 1, 100, 0.15f);
  bool differs = false;
  for (int i = 0; i < kN; ++i) {
    const double want = 0.8 * kHdrB1[0][i] + 0.2 * kHdrB1[1][i];
    EXPECT_NEAR(blended[i], want, 0.5 + 1e-3) << "entry " << i;
    differs = differs || blended[i] != kHdrB1[0][i];
  }
  EXPECT_TRUE(differs);
  // No face: the A set by camera type.
  EXPECT_EQ(presetTable(false, 16, 0, 100, 0), row(kDefaultA, 0));
  EXPECT_EQ(presetTable(false, 4, 0, 100, 0), row(kSdrA, 0));
  EXPECT_EQ(presetTable(true, 4, 0, 5000, 0), row(kHdrA, 3));
}

TEST(GetPresetGammaTest, NullArgumentsAreRefused) {
  GetPresetGammaFP32 preset;
  Table out(kN, kSentinel);
  PresetGammaIO io{nullptr, nullptr, nullptr};
  PresetGammaParams params{0, 100, 0, 1, 0};
  EXPECT_EQ(preset.processHDR(&io, &params), -1);
  EXPECT_EQ(preset.processSDR(&io, &params), -1);
  EXPECT_EQ(preset.process(&io, &params), -1);
  PresetGammaIO good{out.data(), out.data(), out.data()};
  EXPECT_EQ(preset.processHDR(&good, nullptr), -1);
  EXPECT_EQ(preset.processSDR(nullptr, &params), -1);
  EXPECT_EQ(preset.process(&good, nullptr), -1);
  EXPECT_EQ(out, Table(kN, kSentinel));
  EXPECT_EQ(preset.init(), 0);
  EXPECT_EQ(preset.destroy(), 0);
}

// Selection from the tuning file.
class GetPresetGammaTuningTest : public qvtest::AccountedTest {
 protected:
  void writeTuning(const std::string& text) {
    gammatest::writeDeviceFile(mRoot.path(), gammatest::kTuningPath, text);
  }
  // Runs process; the result table starts as sentinels.
  int run(int face, int lux, float ratio, int cameraType = 1) {
    mOut.assign(kN, kSentinel);
    Table other(kN, kSentinel);
    PresetGammaIO io{other.data(), other.data(), mOut.data()};
    PresetGammaParams params{face, lux, ratio, cameraType, 77};
    GetPresetGammaFP32 preset;
    const int result = preset.process(&io, &params);
    EXPECT_EQ(other, Table(kN, kSentinel));
    return result;
  }
  void expectRamp(int offset) {
    for (int i = 0; i < kN; ++i) ASSERT_EQ(mOut[i], offset + i) << "entry " << i;
  }
  bool untouched() const { return mOut == Table(kN, kSentinel); }

  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  Table mOut;
};

TEST_F(GetPresetGammaTuningTest, NoRecordsOrNoFileGiveMinusOneAndLeaveTheTable) {
  writeTuning(cameraFile("MainGammaSet", {}, {}));
  for (int face : {0, 1}) {
    platform::logClear();
    EXPECT_EQ(run(face, 100, 0.5f), -1);
    EXPECT_TRUE(untouched());
    EXPECT_TRUE(qvtest::logContains("odt", "[GetPresetGammaFP32] numNofaceGams=0, numFaceGams=0"));
    EXPECT_TRUE(qvtest::logContains("odt", "[GetPresetGammaFP32] No gamma exist in gamma.json!!!"));
  }
  std::filesystem::remove(mRoot.path() + gammatest::kTuningPath);
  EXPECT_EQ(run(0, 100, 0.5f), -1);
  EXPECT_TRUE(untouched());
  // An unknown camera type reads nothing.
  writeTuning(cameraFile("MainGammaSet", {nofaceRecord(0, 100, 0)}, {}));
  EXPECT_EQ(run(0, 50, 0, 3), -1);
  EXPECT_TRUE(untouched());
}

TEST_F(GetPresetGammaTuningTest, SingleRecordsAreCopiedWhateverTheLux) {
  writeTuning(
      cameraFile("UWGammaSet", {nofaceRecord(0, 100, 40)}, {faceRecord(0, 100, 0.0, 0.5, 70)}));
  EXPECT_EQ(run(0, 5000, 0.0f, 2), 0);
  expectRamp(40);
  EXPECT_EQ(run(1, -3, 9.0f, 2), 0);
  expectRamp(70);
  EXPECT_TRUE(qvtest::logContains("odt", "[GetPresetGammaFP32] numNofaceGams=1, numFaceGams=1"));
}

TEST_F(GetPresetGammaTuningTest, NoFaceWalksTheLuxRanges) {
  // [0, 100) -> i, gap to 200, [200, 300) -> i + 101, gap to 400, [400, 500) -> i + 303.
  writeTuning(cameraFile(
      "MainGammaSet",
      {nofaceRecord(0, 100, 0), nofaceRecord(200, 300, 101), nofaceRecord(400, 500, 303)}, {}));
  struct Case {
    int lux;
    int offset;
  };
  const Case cases[] = {{0, 0},     {99, 0},    {100, 0},   {150, 51},  {175, 76}, {199, 100},
                        {200, 101}, {299, 101}, {350, 202}, {400, 303}, {499, 303}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lux " + std::to_string(c.lux));
    ASSERT_EQ(run(0, c.lux, 0.0f), 0);
    expectRamp(c.offset);
  }
  // Outside every range: -1, the table as it was.
  for (int lux : {-1, 500, 100000}) {
    EXPECT_EQ(run(0, lux, 0.0f), -1) << lux;
    EXPECT_TRUE(untouched()) << lux;
  }
}

TEST_F(GetPresetGammaTuningTest, FaceBlendsByLuxBetweenGroupsAndByRatioInside) {
  // Group 0 (lux [0, 100)): ratio [0, 0.25) -> i, [0.75, 1) -> i + 101.
  // Group 1 (lux [200, 300)): ratio [0, 0.25) -> i + 300, [0.75, 1) -> i + 401.
  writeTuning(
      cameraFile("MainGammaSet", {},
                 {faceRecord(0, 100, 0.0, 0.25, 0), faceRecord(0, 100, 0.75, 1.0, 101),
                  faceRecord(200, 300, 0.0, 0.25, 300), faceRecord(200, 300, 0.75, 1.0, 401)}));
  struct Case {
    int lux;
    float ratio;
    int offset;
  };
  const Case cases[] = {
      {50, 0.1f, 0},    {50, 0.8f, 101},  {50, 0.5f, 51},    // 0.5 i + 0.5 (i + 101)
      {50, 0.625f, 76}, {250, 0.5f, 351}, {250, 0.9f, 401},  //
      {150, 0.1f, 150}, {150, 0.5f, 201}, {125, 0.5f, 126},  // 0.75 (i + 51) + 0.25 (i + 351)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lux " + std::to_string(c.lux) + " ratio " + std::to_string(c.ratio));
    ASSERT_EQ(run(1, c.lux, c.ratio), 0);
    expectRamp(c.offset);
  }
  EXPECT_TRUE(qvtest::logContains("odt", "[GetPresetGammaFP32] numNofaceGams=0, numFaceGams=4"));
  // No group for the lux, or no record for the ratio (also inside a lux blend): -1, untouched.
  const Case misses[] = {
      {-1, 0.5f, 0}, {300, 0.5f, 0}, {50, 1.0f, 0}, {150, 1.5f, 0}, {250, NAN, 0}};
  for (const Case& c : misses) {
    SCOPED_TRACE("lux " + std::to_string(c.lux) + " ratio " + std::to_string(c.ratio));
    EXPECT_EQ(run(1, c.lux, c.ratio), -1);
    EXPECT_TRUE(untouched());
  }
}

TEST_F(GetPresetGammaTuningTest, ASingleFaceGroupSelectsNothing) {
  writeTuning(cameraFile("MainGammaSet", {},
                         {faceRecord(0, 100, 0.0, 0.25, 0), faceRecord(0, 100, 0.75, 1.0, 101)}));
  EXPECT_EQ(run(1, 50, 0.1f), -1);
  EXPECT_TRUE(untouched());
}

TEST_F(GetPresetGammaTuningTest, ExtremeLuxBoundsDoNotOverflowTheWeight) {
  writeTuning(cameraFile("MainGammaSet",
                         {nofaceRecord(-2147483647 - 1, -2147483647 - 1, 0),
                          nofaceRecord(2147483647, 2147483647, 101)},
                         {}));
  // The whole int range is the gap: w = 1 - (lux - INT_MIN) / (INT_MAX - INT_MIN).
  ASSERT_EQ(run(0, 0, 0.0f), 0);
  expectRamp(51);  // w = 0.5 (to float precision): i + 50.5
  ASSERT_EQ(run(0, -2147483647 - 1, 0.0f), 0);
  expectRamp(0);
}

}  // namespace
