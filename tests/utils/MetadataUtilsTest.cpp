/*
 * Tests MetadataUtils, which reads a text dump of per-frame camera metadata. parse() turns each
 * "[InputFrameIndex:N]" block into a MetadataFrameRecord; given a params record, it also writes a
 * partly different key set at fixed byte offsets of that record. parse1() yields summaries, and
 * getInfos() splits a dump file name. The fixture points HOST_DEVICE_ROOT at a temporary folder
 * and writes the dump under kDir inside it, so the device path handed to the parser resolves
 * there. The checks cover float keys truncated into ints, defaults for later frames, values shared
 * by the burst, counts clipped to the arrays they fill, skipped malformed lines, and params bytes
 * left untouched.
 */
#include "utils/MetadataUtils.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Device folder of the dump; writeDump() and the parser calls both use it, so the file written is
// the one read.
constexpr char kDir[] = "/sdcard/zuveravoz/meta";

// "<prefix><first>, <first + step>, ..." with count values.
std::string series(const std::string& prefix, int count, float first, float step,
                   const char* sep = ", ") {
  // Builds one line. std::to_string prints six decimals, so series("x:", 3, 0, 1, ",") gives
  // "x:0.000000,1.000000,2.000000\n".
  std::string s = prefix;
  for (int i = 0; i < count; ++i) {
    if (i) s += sep;
    s += std::to_string(first + step * i);
  }
  return s + "\n";
}

// Reads a T at any byte offset through memcpy, so fields at unaligned offsets of the params record
// can be checked.
template <typename T>
T at(const void* base, size_t offset) {
  T v;
  memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return v;
}

class MetadataUtilsTest : public ::testing::Test {
 protected:
  // The log is cleared per test, so log checks see only this test's lines.
  void SetUp() override { platform::logClear(); }

  // Writes text as <kDir>/<name> under the device-path root.
  void writeDump(const std::string& name, const std::string& text) {
    // kDir begins with '/', so plain concatenation nests it under the temporary root.
    const std::string path = root.path() + kDir + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // Defaults to a 4000 × 3000 image, which sets the default crop region.
  std::vector<MetadataFrameRecord> parse(const std::string& text, int w = 4000, int h = 3000) {
    writeDump("dump.txt", text);
    return utils.parse(kDir, "dump.txt", w, h);
  }

  qvtest::TempDir root;
  // Members are built in declaration order, so root exists before env reads its path. They are
  // destroyed in reverse, so the variable is restored before the folder is removed.
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", root.path()};
  MetadataUtils utils;
};

// Three frames with every line family of the format.
std::string realisticDump() {
  std::string s;
  s += "some banner the pipeline writes first\n";
  s += "[InputFrameIndex:0]\n";
  s += "EV[0]:-2.5\nMetaEV[0]:1.9\nbFlashUsed:0\nluxIndex:312\nexpIndex:280\ninputMode:1\n";
  s += "data_zoom_mode:0\ncamera_state:2\nmodelID:7\ncaptureMode:3.7\nsensorID:5\n";
  s += "camera_mode:1\nscene_mode:4\nisIZoomMode:0\nraw_format:2\npattern_type:1\n";
  s += "imageBitDepth:12\ndevice_orientation:90\n";
  // A 3 × 2 LSC size, matching the two rows of three values in each table below.
  s += "lsc_width:3\nlsc_height:2\n";
  s += "bEnableBackgroundEV:1\nbEnableBodyEV:1\nbEnableSkyEV:0\nbTurnONTCM:1\n";
  s += "bEnableFaceCurve:1\nnFaceCurveLength:3\ngamma_table_len:4\n";
  s += "redGain:1.875\nblueGain:2.25\ntotalGain:8\nsensorGain:4\nispGain:2\nISO:800\n";
  s += "shutter:0.0333\nadrc_gain:1.5\ndarkBoostGain:1.25\nzoomFactor:2\nfaceLightRatio:0.5\n";
  s += "hdrScope:3\nIRRatio:0.125\nfBackgroundFixAE:0.5\nfBodyFixAE:0.25\nfSkyFixAE:-0.5\n";
  s += "EVFixAE:1.5\nnFaceHighlightThres:200\nCCT:5000\n";
  s += "face_cnt:2\n";
  s += "face[0]\nleft:100\ntop:200\nright:300\nbottom:400\n";
  s += "face[1]\nleft:500\ntop:600\nright:700\nbottom:800\n";
  s += "cropRegion: x:16, y:12, right:3999, bottom:2999\n";
  s += "blackLevel[0]:4096\nblackLevel[1]:1000\nblackLevel[2]:64\nblackLevel[3]:1001\n";
  s += "CCM:1.5,-0.25,-0.25,-0.5,1.75,-0.25,0,-0.75,1.75\n";
  // Four tables in the order R, Gr, Gb, B, stored as lscTable[0] to [3], row after row.
  s += " =======LSC Table R=======\n1.0, 1.5, 2.0\n2.5, 3.0, 3.5\n";
  s += " =======LSC Table Gr=======\n1.1, 1.2, 1.3\n1.4, 1.5, 1.6\n";
  s += " =======LSC Table Gb=======\n2.1, 2.2, 2.3\n2.4, 2.5, 2.6\n";
  s += " =======LSC Table B=======\n3.1, 3.2, 3.3\n3.4, 3.5, 3.6\n";
  // Space- and comma-separated lists are both accepted.
  s += "face_curve_x=0 512 1023\nface_curve_y=0,600,1023\n";
  s += "gamma_table_x=0, 256, 512, 1023\ngamma_table_y=0 300 700 1023\n";
  // 257 values 0, 4, …, 1024, separated by spaces.
  s += series("ipe_gamma_table_x=", 257, 0, 4, " ");
  s += "ipe_gamma_table_y=0 10 20\n";
  s += "cls[0]:3, 0.25\ncls[1]:5, 0.75\n";
  s += " =======bps gamma=======\n";
  // The BPS gamma table spans two lines, 0 to 199 and then 200 to 256, and fills its 257 slots in
  // order.
  s += series("", 200, 0, 1);
  s += series("", 57, 200, 1);
  s += "faceCCM:1,0,0,0,1,0,0,0,1\n";
  s += "activeNum:3\nframe_sof:123456789012\n";
  // Three samples per gyro axis, matching activeNum 3.
  s += "x:0.1,0.2,0.3\ny:-0.1,-0.2,-0.3\nz:1,2,3\n";
  s += "timestamp:1000000000001,1000000000002,1000000000003\n";
  s += "ImageTimestamp:5000000000123\nshutterLag:33.9\nuiZoomFactor:2.5\nHDRDetected:1\n";
  s += "requestId:9876543210\n";
  // Two focus entries, each given as eight keys.
  s += "count:2\nfocusIndexArray:0,1\n";
  s += "id:1\ntype:2\nconfidence:90\nevaluationScore:50\nleft:10\ntop:20\nwidth:30\nheight:40\n";
  s += "id:2\ntype:3\nconfidence:80\nevaluationScore:60\nleft:11\ntop:21\nwidth:31\nheight:41\n";
  s += "skyCCM:2,0,0,0,2,0,0,0,2\n";
  s += "bEnableFaceEV:1\nbEnableBackGroundCurve:1\nnBackGroundCurveLength:2\nfFaceFixAE:0.75\n";
  s += "background_curve_x=0 1023\nbackground_curve_y=0 900\n";
  s += "hdrEVMinus:2\ncolorSensorLux:450\nmotionType:1\nflickermode:2\nLivephotoMode:1\n";
  s += "burstCaptureType:9\n";  // a key of the params reader only
  // Frames 1 and 2 give only a few keys; the rest take defaults or values shared by the burst.
  s += "[InputFrameIndex:1]\n";
  s += "EV[0]:0\nluxIndex:320\nCCT:5050\ncamera_mode:1\nface_cnt:0\n";
  s += "blackLevel[0]:64\n";
  s += "[InputFrameIndex:2]\n";
  s += "EV[0]:2\nluxIndex:330\nCCT:5100\n";
  return s;
}

TEST_F(MetadataUtilsTest, RealisticDumpFillsEveryRecordKind) {
  const auto frames = parse(realisticDump());
  ASSERT_EQ(frames.size(), 3u);
  const MetadataFrameRecord& f = frames[0];

  // Group 1, with the via-float keys truncated.
  EXPECT_EQ(f.frameIndex, 0);
  // −2.5 gives −2, 1.9 gives 1 and 3.7 gives 3, so truncation is toward zero.
  EXPECT_EQ(f.EV, -2);
  EXPECT_EQ(f.MetaEV, 1);
  EXPECT_EQ(f.luxIndex, 312);
  EXPECT_EQ(f.expIndex, 280);
  EXPECT_EQ(f.captureMode, 3);
  EXPECT_EQ(f.modelID, 7);
  EXPECT_EQ(f.pattern_type, 1);
  EXPECT_EQ(f.imageBitDepth, 12);
  EXPECT_EQ(f.device_orientation, 90);
  // Group 2 and 3.
  EXPECT_EQ(f.lscValid, 1);
  EXPECT_EQ(f.lsc_width, 3);
  EXPECT_EQ(f.lsc_height, 2);
  EXPECT_EQ(f.bTurnONTCM, 1);
  EXPECT_EQ(f.gamma_table_len, 4);
  EXPECT_FLOAT_EQ(f.redGain, 1.875f);
  EXPECT_FLOAT_EQ(f.ISO, 800.0f);
  EXPECT_FLOAT_EQ(f.shutter, 0.0333f);
  EXPECT_FLOAT_EQ(f.zoomFactor, 2.0f);
  EXPECT_FLOAT_EQ(f.hdrScope, 3.0f);
  EXPECT_FLOAT_EQ(f.fSkyFixAE, -0.5f);
  EXPECT_FLOAT_EQ(f.nFaceHighlightThres, 200.0f);
  // Group 4: faces, crop, black levels (above 1000 scaled to 12 bits), matrix.
  EXPECT_EQ(f.face_cnt, 2);
  const int32_t faces[2][4] = {{100, 200, 300, 400}, {500, 600, 700, 800}};
  EXPECT_EQ(0, memcmp(f.faces, faces, sizeof(faces)));
  // face_cnt 2 leaves the third face slot zero.
  EXPECT_EQ(f.faces[2][0], 0);
  const int32_t crop[4] = {16, 12, 3999, 2999};
  EXPECT_EQ(0, memcmp(f.cropRegion, crop, sizeof(crop)));
  // Values above 1000 are multiplied by 0.0625: 4096 gives 256 and 1001 gives 62.5625, while 1000
  // and 64 stay as read.
  EXPECT_FLOAT_EQ(f.blackLevel[0], 256.0f);
  EXPECT_FLOAT_EQ(f.blackLevel[1], 1000.0f);
  EXPECT_FLOAT_EQ(f.blackLevel[2], 64.0f);
  EXPECT_FLOAT_EQ(f.blackLevel[3], 1001.0f * 0.0625f);
  EXPECT_FLOAT_EQ(f.CCM[0], 1.5f);
  EXPECT_FLOAT_EQ(f.CCM[7], -0.75f);
  EXPECT_FLOAT_EQ(f.CCM[8], 1.75f);
  // Group 5: LSC tables row after row, curves, gamma tables, cls, BPS gamma, face CCM.
  EXPECT_FLOAT_EQ(f.lscTable[0][0], 1.0f);
  EXPECT_FLOAT_EQ(f.lscTable[0][3], 2.5f);
  EXPECT_FLOAT_EQ(f.lscTable[0][5], 3.5f);
  EXPECT_FLOAT_EQ(f.lscTable[0][6], 0.0f);
  EXPECT_FLOAT_EQ(f.lscTable[1][4], 1.5f);
  EXPECT_FLOAT_EQ(f.lscTable[2][2], 2.3f);
  EXPECT_FLOAT_EQ(f.lscTable[3][5], 3.6f);
  EXPECT_FLOAT_EQ(f.face_curve_x[1], 512.0f);
  EXPECT_FLOAT_EQ(f.face_curve_y[1], 600.0f);
  EXPECT_FLOAT_EQ(f.gamma_table_x[3], 1023.0f);
  EXPECT_FLOAT_EQ(f.gamma_table_y[2], 700.0f);
  // 256 × 4 = 1024, the last of the 257 values.
  EXPECT_FLOAT_EQ(f.ipe_gamma_table_x[256], 1024.0f);
  EXPECT_FLOAT_EQ(f.ipe_gamma_table_y[2], 20.0f);
  // Only three y values were given, so slot 3 stays 0.
  EXPECT_FLOAT_EQ(f.ipe_gamma_table_y[3], 0.0f);
  EXPECT_EQ(f.clsIndex[0], 3);
  EXPECT_EQ(f.clsIndex[1], 5);
  EXPECT_FLOAT_EQ(f.clsValue[0], 0.25f);
  EXPECT_FLOAT_EQ(f.clsValue[1], 0.75f);
  for (int i = 0; i < 257; ++i) ASSERT_FLOAT_EQ(f.bpsGamma[i], static_cast<float>(i)) << i;
  EXPECT_FLOAT_EQ(f.faceCCM[4], 1.0f);
  // Group 6: gyro.
  EXPECT_EQ(f.activeNum, 3);
  // frame_sof and requestId are beyond the 32-bit range and still come back whole.
  EXPECT_EQ(f.frame_sof, 123456789012);
  EXPECT_FLOAT_EQ(f.gyro[1].x, 0.2f);
  EXPECT_FLOAT_EQ(f.gyro[2].y, -0.3f);
  EXPECT_FLOAT_EQ(f.gyro[0].z, 1.0f);
  EXPECT_EQ(f.gyro[2].timestamp, 1000000000003);
  // Only three samples were given, so slot 3 stays 0.
  EXPECT_FLOAT_EQ(f.gyro[3].x, 0.0f);
  // Group 7: timestamps, focus entries, sky CCM, background curve, trailing keys.
  EXPECT_EQ(f.ImageTimestamp, 5000000000123);
  // 33.9 is truncated to 33.
  EXPECT_EQ(f.shutterLag, 33);
  EXPECT_FLOAT_EQ(f.uiZoomFactor, 2.5f);
  EXPECT_EQ(f.HDRDetected, 1);
  EXPECT_EQ(f.requestId, 9876543210);
  EXPECT_EQ(f.focusCount, 2);
  const MetadataFocusEntry focus[2] = {{1, 2, 90, 50, 10, 20, 30, 40},
                                       {2, 3, 80, 60, 11, 21, 31, 41}};
  // The entries match, byte for byte, records built in the order id, type, confidence,
  // evaluationScore, left, top, width, height.
  EXPECT_EQ(0, memcmp(f.focus, focus, sizeof(focus)));
  EXPECT_FLOAT_EQ(f.skyCCM[8], 2.0f);
  EXPECT_EQ(f.bEnableFaceEV, 1);
  EXPECT_EQ(f.nBackGroundCurveLength, 2);
  EXPECT_FLOAT_EQ(f.fFaceFixAE, 0.75f);
  EXPECT_FLOAT_EQ(f.background_curve_y[1], 900.0f);
  EXPECT_FLOAT_EQ(f.hdrEVMinus, 2.0f);
  EXPECT_FLOAT_EQ(f.colorSensorLux, 450.0f);
  EXPECT_EQ(f.motionType, 1);
  EXPECT_EQ(f.flickermode, 2);
  EXPECT_EQ(f.LivephotoMode, 1);
  EXPECT_EQ(f.burstCaptureType, 0);

  // Later frames: their own values and defaults; burst-wide values copied from the file;
  // the crop region seen in frame 0 only (the file has one, so no default replaces it).
  const MetadataFrameRecord& g = frames[2];
  EXPECT_EQ(frames[1].frameIndex, 1);
  EXPECT_EQ(g.frameIndex, 2);
  EXPECT_EQ(g.EV, 2);
  EXPECT_EQ(g.luxIndex, 330);
  // Frame 2 has no bit-depth line, so it takes the default 10; zoomFactor defaults to 1 and
  // redGain to 0.
  EXPECT_EQ(g.imageBitDepth, 10);
  EXPECT_FLOAT_EQ(g.zoomFactor, 1.0f);
  EXPECT_FLOAT_EQ(g.redGain, 0.0f);
  EXPECT_EQ(g.face_cnt, 0);
  // Frame 2 has no gyro block, so activeNum is 0.
  EXPECT_EQ(g.activeNum, 0);
  EXPECT_FLOAT_EQ(frames[1].blackLevel[0], 64.0f);
  const int32_t noCrop[4] = {0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(g.cropRegion, noCrop, sizeof(noCrop)));
  for (const auto& r : frames) {
    // CCT is shared by the burst and the last line wins. The values are 5000, 5050 and 5100 in
    // turn, so every frame holds 5100.
    EXPECT_FLOAT_EQ(r.CCT, 5100.0f);
    EXPECT_EQ(r.lscValid, 1);
    EXPECT_EQ(r.lsc_width, 3);
    EXPECT_EQ(r.bEnableBackgroundEV, 1);
    EXPECT_EQ(r.bEnableFaceEV, 1);
    EXPECT_FLOAT_EQ(r.EVFixAE, 1.5f);
    EXPECT_EQ(r.clsIndex[1], 5);
    EXPECT_FLOAT_EQ(r.bpsGamma[256], 256.0f);
    EXPECT_FLOAT_EQ(r.faceCCM[0], 1.0f);
    EXPECT_FLOAT_EQ(r.skyCCM[0], 2.0f);
    EXPECT_FLOAT_EQ(r.face_curve_x[2], 1023.0f);
    EXPECT_FLOAT_EQ(r.ipe_gamma_table_x[1], 4.0f);
    EXPECT_FLOAT_EQ(r.background_curve_x[1], 1023.0f);
  }
  EXPECT_FLOAT_EQ(g.lscTable[0][0], 0.0f);  // LSC tables belong to their frame
}

TEST_F(MetadataUtilsTest, SummariesTakeTheLastCctAndEveryHeader) {
  writeDump("dump.txt", realisticDump() + "[InputFrameIndex:0]\nluxIndex:1\n");
  const auto all = utils.parse1(kDir, "dump.txt", 4000, 3000);
  ASSERT_EQ(all.size(), 4u);  // parse1 keeps the second index 0
  const MetadataFrameSummary& s = all[0];
  EXPECT_EQ(s.frameIndex, 0);
  // reserved0 is left at 0.
  EXPECT_EQ(s.reserved0, 0);
  EXPECT_EQ(s.luxIndex, 312);
  EXPECT_EQ(s.expIndex, 280);
  EXPECT_EQ(s.camera_mode, 1);
  EXPECT_EQ(s.scene_mode, 4);
  EXPECT_FLOAT_EQ(s.totalGain, 8.0f);
  EXPECT_FLOAT_EQ(s.shutter, 0.0333f);
  EXPECT_FLOAT_EQ(s.darkBoostGain, 1.25f);
  EXPECT_FLOAT_EQ(s.zoomFactor, 2.0f);
  EXPECT_FLOAT_EQ(s.faceLightRatio, 0.5f);
  EXPECT_FLOAT_EQ(s.IRRatio, 0.125f);
  EXPECT_EQ(s.face_cnt, 2);
  // Frame 1 gives no zoomFactor and takes the default 1.
  EXPECT_FLOAT_EQ(all[1].zoomFactor, 1.0f);
  EXPECT_EQ(all[3].frameIndex, 0);
  // The extra block after the repeated index 0 becomes its own summary.
  EXPECT_EQ(all[3].luxIndex, 1);
  // Even the appended block, which gives no CCT, holds the last value.
  for (const auto& r : all) EXPECT_FLOAT_EQ(r.CCT, 5100.0f);

  // The full reader stops at the second index 0.
  EXPECT_EQ(utils.parse(kDir, "dump.txt", 4000, 3000).size(), 3u);
}

TEST_F(MetadataUtilsTest, CropDefaults) {
  struct Case {
    const char* text;
    int32_t crop[4];
  };
  // For a 4000 × 3000 image, the default crop is the whole frame, 0 to width − 1 and 0 to height −
  // 1. With data_zoom_mode 1 in the last frame, it spans 2000 × 1500 from (1024, 768).
  const Case cases[] = {
      {"[InputFrameIndex:0]\n", {0, 0, 3999, 2999}},
      {"[InputFrameIndex:0]\n[InputFrameIndex:1]\ndata_zoom_mode:1\n", {1024, 768, 3024, 2268}},
      // Only the last frame's zoom mode counts.
      {"[InputFrameIndex:0]\ndata_zoom_mode:1\n[InputFrameIndex:1]\n", {0, 0, 3999, 2999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The default applies to every frame of the burst.
    for (const auto& r : parse(c.text)) {
      EXPECT_EQ(0, memcmp(r.cropRegion, c.crop, sizeof(c.crop)));
    }
  }
}

TEST_F(MetadataUtilsTest, FileNames) {
  std::string a = "keep", b = "keep";
  int w = -7, h = -7;
  // The name splits at underscores into two text fields and a "<width>x<height>" part before
  // ".txt".
  std::string name = "burst_0001_4000x3000.txt";
  EXPECT_TRUE(utils.getInfos(name, a, b, w, h));
  EXPECT_EQ(a, "burst");
  EXPECT_EQ(b, "0001");
  EXPECT_EQ(w, 4000);
  EXPECT_EQ(h, 3000);

  // Refused names: too few parts, a non-numeric size, another extension, an empty name, and a
  // width too large for an int. On refusal, no output is changed.
  for (const char* bad :
       {"burst.txt", "a_b_widthxheight.txt", "a_b_4000x3000.bin", "", "a_b_99999999999x1.txt"}) {
    SCOPED_TRACE(bad);
    std::string n = bad;
    a = b = "keep";
    w = h = -7;
    EXPECT_FALSE(utils.getInfos(n, a, b, w, h));
    EXPECT_EQ(a, "keep");
    EXPECT_EQ(b, "keep");
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
  }
}

TEST_F(MetadataUtilsTest, MissingFileGivesNoRecords) {
  EXPECT_TRUE(utils.parse(kDir, "absent.txt", 4000, 3000).empty());
  EXPECT_TRUE(utils.parse1(kDir, "absent.txt", 4000, 3000).empty());
  // A null folder or a null file name yields no records.
  EXPECT_TRUE(utils.parse(nullptr, "absent.txt", 4000, 3000).empty());
  EXPECT_TRUE(utils.parse(kDir, nullptr, 4000, 3000, nullptr).empty());
}

// Hostile contents: each is read without a fault (the suite also runs under ASan + UBSan),
// counts are clipped to the room they fill and the lines after them are still read.
TEST_F(MetadataUtilsTest, HostileContentsAreClippedOrSkipped) {
  using Frames = std::vector<MetadataFrameRecord>;
  // Each case has a label, the dump text, and a check run on the frames parse() returns.
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const Frames&)> check;
  };
  std::string faces9 = "[InputFrameIndex:0]\nface_cnt:9\n";
  for (int j = 0; j < 9; ++j) {
    // Each block starts with "face" with no index, and its left is 10 + j.
    faces9 += "face\nleft:" + std::to_string(10 + j) + "\ntop:1\nright:2\nbottom:3\n";
  }
  faces9 += "luxIndex:77\n";
  // The LSC size comes before the header; the 64 rows of 64 values hold 0 to 4095 in order.
  std::string lsc64 =
      "lsc_width:64\nlsc_height:64\n[InputFrameIndex:0]\n =======LSC Table R=======\n";
  for (int row = 0; row < 64; ++row) lsc64 += series("", 64, row * 64.0f, 1.0f);
  // Gr gets a single row of 64 fives.
  lsc64 += " =======LSC Table Gr=======\n" + series("", 64, 5.0f, 0.0f) + "luxIndex:77\n";
  std::string focus12 = "[InputFrameIndex:0]\ncount:255\nfocusIndexArray:\n";
  // Twelve entries, each setting only id and height.
  for (int k = 0; k < 12; ++k) focus12 += "id:" + std::to_string(k) + "\nheight:7\n";

  const Case cases[] = {
      {"face_cnt 9", faces9,
       [](const Frames& f) {
         // Slot 4 is the fifth face, with left 10 + 4 = 14.
         EXPECT_EQ(f[0].faces[4][0], 14);
         // Faces 6 to 8 would land on the count, the crop region and the black levels.
         EXPECT_EQ(f[0].face_cnt, 5);
         // The black levels stay 0, so the surplus faces were not written.
         EXPECT_FLOAT_EQ(f[0].blackLevel[0], 0.0f);
         // Keys after the clipped block are still read.
         EXPECT_EQ(f[0].luxIndex, 77);
       }},
      {"face_cnt negative", "[InputFrameIndex:0]\nface_cnt:-4\nluxIndex:77\n",
       [](const Frames& f) {
         EXPECT_EQ(f[0].face_cnt, 0);
         EXPECT_EQ(f[0].luxIndex, 77);
       }},
      {"activeNum 100",
       "[InputFrameIndex:0]\nactiveNum:100\n" + series("x:", 40, 0, 1, ",") +
           series("timestamp:", 40, 1, 1, ",") + "requestId:5\n",
       [](const Frames& f) {
         // The 100 samples are clipped to 30. x runs 0 to 39 and timestamps 1 to 40, so slot 29
         // holds 29 and 30.
         EXPECT_EQ(f[0].activeNum, 30);
         EXPECT_FLOAT_EQ(f[0].gyro[29].x, 29.0f);
         EXPECT_EQ(f[0].gyro[29].timestamp, 30);
         EXPECT_EQ(f[0].ImageTimestamp, 0);  // just past the samples
         EXPECT_EQ(f[0].requestId, 5);
       }},
      {"gamma lines of 2000 values",
       "[InputFrameIndex:0]\n" + series("gamma_table_x=", 2000, 1, 1, " ") +
           series("ipe_gamma_table_y=", 2000, 1, 1, " "),
       [](const Frames& f) {
         // The 2000 values fill 1024 slots, so the last slot holds 1024. With no gamma_table_y
         // line, that table stays at 0.
         EXPECT_FLOAT_EQ(f[0].gamma_table_x[1023], 1024.0f);
         EXPECT_FLOAT_EQ(f[0].gamma_table_y[0], 0.0f);
         // The IPE table takes 257 values, 1 to 257.
         EXPECT_FLOAT_EQ(f[0].ipe_gamma_table_y[256], 257.0f);
         EXPECT_FLOAT_EQ(f[0].ipe_gamma_table_y[257], 0.0f);
       }},
      {"short IPE line after a full one",
       "[InputFrameIndex:0]\n" + series("ipe_gamma_table_x=", 257, 1, 1, " ") +
           "ipe_gamma_table_x=7 8\n",
       [](const Frames& f) {
         // A later line replaces the whole table: 7 and 8 are written, and the slots after them
         // are cleared, including slot 256, which held 257.
         EXPECT_FLOAT_EQ(f[0].ipe_gamma_table_x[1], 8.0f);
         EXPECT_FLOAT_EQ(f[0].ipe_gamma_table_x[2], 0.0f);
         EXPECT_FLOAT_EQ(f[0].ipe_gamma_table_x[256], 0.0f);
       }},
      {"lsc 64x64", lsc64,
       [](const Frames& f) {
         EXPECT_EQ(f[0].lscValid, 1);
         // With room for 1024 values per channel, the R table stops after 16 full rows. Index 1023
         // is row 15, column 63, holding 15 × 64 + 63 = 1023.
         EXPECT_FLOAT_EQ(f[0].lscTable[0][1023], 1023.0f);  // row 15, column 63
         EXPECT_FLOAT_EQ(f[0].lscTable[1][0], 5.0f);
         // A single Gr row fills indices 0 to 63 only.
         EXPECT_FLOAT_EQ(f[0].lscTable[1][64], 0.0f);
         EXPECT_EQ(f[0].luxIndex, 77);
       }},
      {"lsc rows longer than lsc_width",
       "lsc_width:2\nlsc_height:2\n[InputFrameIndex:0]\n =======LSC Table B=======\n"
       "1, 2, 3\n4, 5, 6\n",
       [](const Frames& f) {
         // With width 2 the third value of each row is dropped, so the rows pack as 1, 2, 4, 5 and
         // slot 4 stays 0.
         const float expect[5] = {1, 2, 4, 5, 0};
         EXPECT_EQ(0, memcmp(f[0].lscTable[3], expect, sizeof(expect)));
       }},
      {"CCM of 20 values", "[InputFrameIndex:0]\n" + series("CCM:", 20, 1, 1, ","),
       [](const Frames& f) {
         // Only the first nine values are kept; the other eleven do not reach the LSC table.
         EXPECT_FLOAT_EQ(f[0].CCM[8], 9.0f);
         EXPECT_FLOAT_EQ(f[0].lscTable[0][0], 0.0f);
       }},
      {"ten focus entries at most", focus12,
       [](const Frames& f) {
         // count 255 is clipped to ten entries, and the sky matrix after them stays 0.
         EXPECT_EQ(f[0].focusCount, 10);
         EXPECT_EQ(f[0].focus[9].id, 9);
         EXPECT_EQ(f[0].focus[9].height, 7);
         EXPECT_FLOAT_EQ(f[0].skyCCM[0], 0.0f);
       }},
      {"frame lines before any header",
       "luxIndex:5\ncropRegion: x:1, y:2, w:3, h:4\nface_cnt:1\nleft:1\ntop:1\nright:1\n"
       "bottom:1\nx:1,2\nCCT:4000\n[InputFrameIndex:0]\n",
       [](const Frames& f) {
         // Per-frame keys before the first header are dropped.
         EXPECT_EQ(f[0].luxIndex, 0);
         EXPECT_EQ(f[0].cropRegion[2], 3999);  // the early crop line does not count
         EXPECT_EQ(f[0].face_cnt, 0);
         EXPECT_FLOAT_EQ(f[0].gyro[0].x, 0.0f);
         EXPECT_FLOAT_EQ(f[0].CCT, 4000.0f);  // burst-wide: taken
       }},
      {"keys without a value",
       "[InputFrameIndex:0]\nluxIndex:\nISO:   \nface_cnt:\nactiveNum\nCCM:\nexpIndex:3\n",
       [](const Frames& f) {
         // Empty values leave their fields at 0, a line with no colon is skipped, and the next key
         // is still read.
         EXPECT_EQ(f[0].luxIndex, 0);
         EXPECT_FLOAT_EQ(f[0].ISO, 0.0f);
         EXPECT_EQ(f[0].expIndex, 3);
       }},
      {"bad numbers",
       "[InputFrameIndex:0]\nEV[0]:abc\nluxIndex:99999999999\nISO:1e50\n"
       "gamma_table_x=1 2 x 4\nx:1,oops\nexpIndex:3\n",
       [](const Frames& f) {
         // Text in place of a number, an int overflow (99999999999) and a float overflow (1e50)
         // each leave their field at 0. One bad token discards the whole gamma or gyro line.
         EXPECT_EQ(f[0].EV, 0);
         EXPECT_EQ(f[0].luxIndex, 0);
         EXPECT_FLOAT_EQ(f[0].ISO, 0.0f);
         EXPECT_FLOAT_EQ(f[0].gamma_table_x[0], 0.0f);  // the whole line is skipped
         EXPECT_FLOAT_EQ(f[0].gyro[0].x, 0.0f);
         EXPECT_EQ(f[0].expIndex, 3);
       }},
      {"via-float values out of range",
       "[InputFrameIndex:0]\nEV[0]:1e30\nMetaEV[0]:-1e30\nshutterLag:nan\ncaptureMode:inf\n",
       [](const Frames& f) {
         // Float values outside the int range clamp to INT32_MAX or INT32_MIN; NaN gives 0 and
         // infinity gives INT32_MAX.
         EXPECT_EQ(f[0].EV, INT32_MAX);
         EXPECT_EQ(f[0].MetaEV, INT32_MIN);
         EXPECT_EQ(f[0].shutterLag, 0);
         EXPECT_EQ(f[0].captureMode, INT32_MAX);
       }},
      {"cropRegion with 3 tokens", "[InputFrameIndex:0]\ncropRegion: x:5\n",
       [](const Frames& f) { EXPECT_EQ(f[0].cropRegion[0], 0); }},
      {"header without an index", "[InputFrameIndex:]\n[InputFrameIndex:x]\nluxIndex:3\n",
       [](const Frames& f) { EXPECT_TRUE(f.empty()); }},
      {"lsc size overflowing an int",
       "lsc_width:2147483647\nlsc_height:2147483647\n"
       "[InputFrameIndex:0]\n =======LSC Table R=======\n1, 2\n",
       [](const Frames& f) {
         // The product width × height overflows an int, yet the table is still read up to its
         // room.
         EXPECT_EQ(f[0].lscValid, 1);
         EXPECT_FLOAT_EQ(f[0].lscTable[0][1], 2.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frames frames = parse(c.text);
    // Only texts with a header for frame 0 give a record; the case whose headers lack a number
    // gives none.
    const bool hasFrame = c.text.find("[InputFrameIndex:0]") != std::string::npos;
    ASSERT_EQ(frames.size(), hasFrame ? 1u : 0u);
    c.check(frames);
    // The other readers survive the same contents.
    ZuveraVozProcess_InputParams params{};
    utils.parse(kDir, "dump.txt", 4000, 3000, &params);
    utils.parse1(kDir, "dump.txt", 4000, 3000);
  }
  // SetUp clears the log once per test, so these lines may come from any case above.
  EXPECT_TRUE(qvtest::logContains("zuveravoz", "[MetadataUtils] line 3 skipped (bad number)"));
  EXPECT_TRUE(qvtest::logContains("zuveravoz", "face_cnt 9 exceeds the room for 5"));
}

// Each params key lands at its byte offset in the caller's record; the bytes around are kept.
TEST_F(MetadataUtilsTest, ParamsOverloadWritesAtItsOffsets) {
  std::string s;
  s += " =======ois data=======\nstartx:1.5\nstartY:2.5\nfullWidth:4000\nfullHeight:3000\n";
  s += "baseFrameIndex:2\nshutterTimestamp:123456789012345\n";
  s += "presetAiScene:11\nsceneType:12\nfeatureType:13\n";
  // 22 calibration entries, each an integer line followed by a line of 140 values j, j + 0.5, and
  // so on.
  s += "PNCCalibData_enable:7\nPNCCalibData_len:22\nPNCCalibData:\n";
  for (int j = 0; j < 22; ++j) {
    s += std::to_string(1000 + j) + "\n";
    s += series("", 140, static_cast<float>(j), 0.5f, ",");
  }
  s += "captureFeatureRemaped:77\nfallbackEnable:1\nmacroCloseUpEnable:0\nevMinusGamma:1\n";
  s += "[InputFrameIndex:0]\nlsc_width:3\nlsc_height:2\nhdrDetected:1\nHDRDetected:5\n";
  s += "livephotoMode:3\nLivephotoMode:9\nburstCaptureType:4\nflickerMagMax:6\n";
  s += "bEnableFaceEV:1\nfFaceFixAE:2\nhdrEVMinus:3\nbackground_curve_x=1 2\n";
  s += " =======gyro data=======\nx:0.5\n";
  s += "[InputFrameIndex:1]\n";

  // Filled with 0xAB, so any byte the reader leaves alone still reads 0xAB.
  std::vector<uint8_t> bytes(sizeof(ZuveraVozProcess_InputParams), 0xAB);
  auto* params = reinterpret_cast<ZuveraVozProcess_InputParams*>(bytes.data());
  writeDump("dump.txt", s);
  const auto frames = utils.parse(kDir, "dump.txt", 4000, 3000, params);
  const uint8_t* p = bytes.data();

  // baseFrameIndex sits at 16 and the four OIS values are floats at 308 to 320. The 64-bit
  // shutterTimestamp is at 512, sceneType at 524 and featureType at 532, skipping 528.
  EXPECT_EQ(at<int32_t>(p, 16), 2);
  EXPECT_EQ(at<float>(p, 308), 1.5f);
  EXPECT_EQ(at<float>(p, 312), 2.5f);
  EXPECT_EQ(at<float>(p, 316), 4000.0f);
  EXPECT_EQ(at<float>(p, 320), 3000.0f);
  EXPECT_EQ(at<int64_t>(p, 512), 123456789012345);
  EXPECT_EQ(at<int32_t>(p, 520), 11);
  EXPECT_EQ(at<int32_t>(p, 524), 12);
  EXPECT_EQ(at<int32_t>(p, 532), 13);
  // The enable flag is one byte at 2352 and the clipped count sits at 2356. The entries start at
  // 2360, each 260 bytes, which is 130 int16 values.
  EXPECT_EQ(p[2352], 1);
  EXPECT_EQ(at<int32_t>(p, 2356), 20);  // 22 entries, room for 20
  // Entry j: its integer in slot 0, then 129 of the 140 values, truncated.
  EXPECT_EQ(at<int16_t>(p, 2360), 1000);
  EXPECT_EQ(at<int16_t>(p, 2360 + 2), 0);
  EXPECT_EQ(at<int16_t>(p, 2360 + 2 * 4), 1);  // 0 + 3 * 0.5 = 1.5
  EXPECT_EQ(at<int16_t>(p, 2360 + 260 * 19), 1019);
  EXPECT_EQ(at<int16_t>(p, 2360 + 260 * 19 + 2 * 129), 19 + 64);  // 19 + 128 * 0.5
  // Bytes around the written fields are the caller's.
  EXPECT_EQ(p[15], 0xAB);
  EXPECT_EQ(p[20], 0xAB);
  EXPECT_EQ(p[324], 0xAB);
  EXPECT_EQ(p[528], 0xAB);
  EXPECT_EQ(p[2353], 0xAB);
  // The 20 entries end at 2360 + 20 × 260 = 7560, so the eight bytes before captureFeatureRemaped
  // at 7568 stay untouched.
  for (size_t i = 7560; i < 7568; ++i) EXPECT_EQ(p[i], 0xAB) << i;
  EXPECT_EQ(at<int32_t>(p, 7568), 77);
  EXPECT_EQ(p[7572], 0xAB);

  // The record keys of this key set; the lsc size belongs to the frame that read it.
  ASSERT_EQ(frames.size(), 2u);
  // The params reader takes the lower-case hdrDetected and livephotoMode keys (1 and 3). It
  // ignores the face-EV, hdrEVMinus and background-curve keys, which stay 0.
  EXPECT_EQ(frames[0].HDRDetected, 1);
  EXPECT_EQ(frames[0].LivephotoMode, 3);
  EXPECT_EQ(frames[0].burstCaptureType, 4);
  EXPECT_EQ(frames[0].flickerMagMax, 6);
  EXPECT_EQ(frames[0].bEnableFaceEV, 0);
  EXPECT_FLOAT_EQ(frames[0].fFaceFixAE, 0.0f);
  EXPECT_FLOAT_EQ(frames[0].hdrEVMinus, 0.0f);
  EXPECT_FLOAT_EQ(frames[0].background_curve_x[0], 0.0f);
  // The x line after the gyro section header is still read into sample 0.
  EXPECT_FLOAT_EQ(frames[0].gyro[0].x, 0.5f);
  EXPECT_EQ(frames[0].lscValid, 1);
  EXPECT_EQ(frames[1].lscValid, 0);
  EXPECT_EQ(frames[1].lsc_width, 0);

  // The plain reader takes the other key set and a burst-wide lsc size.
  const auto plain = utils.parse(kDir, "dump.txt", 4000, 3000);
  ASSERT_EQ(plain.size(), 2u);
  // The plain reader takes the capitalised keys instead, giving 5 and 9.
  EXPECT_EQ(plain[0].HDRDetected, 5);
  EXPECT_EQ(plain[0].LivephotoMode, 9);
  EXPECT_EQ(plain[0].burstCaptureType, 0);
  // Here bEnableFaceEV is shared by the burst, so frame 1 has it too.
  EXPECT_EQ(plain[1].bEnableFaceEV, 1);
  EXPECT_FLOAT_EQ(plain[0].hdrEVMinus, 3.0f);
  EXPECT_EQ(plain[1].lscValid, 1);
  EXPECT_EQ(plain[1].lsc_width, 3);

  // A null params record: the keys are dropped, the records still read.
  EXPECT_EQ(utils.parse(kDir, "dump.txt", 4000, 3000, nullptr).size(), 2u);
}

}  // namespace
