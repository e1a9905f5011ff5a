// The 3D LUT set loader over small fixture folders (cubes of 2 or 4 nodes a side): the INI keys,
// the files each mode and kind reads, the refusals of sizes, counts and short files, and the
// unreached blends (saturation and contrast grid, lux and colour temperature, tetrahedral
// composition) against hand-computed values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToneFixture.h"
#include "modules/3dlut/BasicTone.h"
#include "modules/3dlut/BasicTone_OGL.h"
#include "support/MemoryCheck.h"

namespace {

using tonetest::constantLook;
using tonetest::cubePlanes;
using tonetest::logged;
using tonetest::Rgb;

// The loader with the tuning folders set as the GL stage sets them, and its state in reach.
class Tone : public BasicTone {
 public:
  Tone() {
    std::snprintf(m_LMTPath, sizeof(m_LMTPath), "/odm/etc/camera/basictone/lmt");
    std::snprintf(m_ODTPath, sizeof(m_ODTPath), "/odm/etc/camera/basictone/odt");
    std::snprintf(m_VigPath, sizeof(m_VigPath), "/odm/etc/camera/basictone/vig");
    std::snprintf(m_SetPath, sizeof(m_SetPath), "/odm/etc/camera/basictone/setting");
  }
  using BasicTone::m_CctNum;
  using BasicTone::m_CMCWLutNum;
  using BasicTone::m_Cont;
  using BasicTone::m_ContNum;
  using BasicTone::m_CoWa;
  using BasicTone::m_CoWaNum;
  using BasicTone::m_CWCMLutSize;
  using BasicTone::m_CWCMLutSizeAll;
  using BasicTone::m_CWCMSwitch;
  using BasicTone::m_CyMa;
  using BasicTone::m_CyMaNum;
  using BasicTone::m_Dcvt;
  using BasicTone::m_DitherHeight;
  using BasicTone::m_DitherTable;
  using BasicTone::m_DitherWidth;
  using BasicTone::m_Dvig10bit;
  using BasicTone::m_Dvig8bit;
  using BasicTone::m_isPhoto;
  using BasicTone::m_LMTBaseLut;
  using BasicTone::m_LMTLutNum;
  using BasicTone::m_LMTLuts;
  using BasicTone::m_LMTLutSize;
  using BasicTone::m_LMTLutSizeAll;
  using BasicTone::m_LMTSwitch;
  using BasicTone::m_LuxNum;
  using BasicTone::m_ODTLut;
  using BasicTone::m_ODTLutNum;
  using BasicTone::m_ODTLutSize;
  using BasicTone::m_ODTLutSizeAll;
  using BasicTone::m_ODTName;
  using BasicTone::m_Sat;
  using BasicTone::m_SatNum;
  using BasicTone::m_SCBaseLut;
  using BasicTone::m_SCLutNum;
  using BasicTone::m_SCLuts;
  using BasicTone::m_SCLutSize;
  using BasicTone::m_SCLutSizeAll;
  using BasicTone::m_SCSwitch;
  using BasicTone::m_Str10bit;
  using BasicTone::m_Str8bit;
  using BasicTone::m_transFrame;
  using BasicTone::m_Trigger;
  using BasicTone::m_TriggerNum;
  using BasicTone::m_VigName;
  using BasicTone::m_VigSwitch;
  using BasicTone::m_VigTableHeight;
  using BasicTone::m_VigTables;
  using BasicTone::m_VigTableWidth;
};

class BasicToneTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::startMemoryAccounting(); }
  void TearDown() override {
    mTone.reset();
    EXPECT_NO_OUTSTANDING_MEMORY();
  }
  Tone& tone() {
    if (!mTone) mTone = std::make_unique<Tone>();
    return *mTone;
  }

  tonetest::ToneFolders mFiles;
  std::unique_ptr<Tone> mTone;
};

// An affine look that weighs the channels differently.
Rgb affine(const Rgb& u) {
  return {0.05 + 0.7 * u[0] + 0.2 * u[1], 0.1 + 0.5 * u[1] + 0.3 * u[2],
          0.9 - 0.1 * u[0] - 0.6 * u[2]};
}

TEST_F(BasicToneTest, Read3DlutSetReadsEveryKey) {
  mFiles.writeIni(
      "[LMTLut]\nlut_size=4\nLMTLutNum=5\n"
      "[SCLut]\nlut_size=2\nSCLutNum=9\nSat=-80/0/80/\nCont=-60/10/\n"
      "[CMCWLut]\nlut_size=3\nCMCWLutNum=7\nCoWa=1/2/3/\nCyMa=4/\n"
      "[ODTLut]\nlut_size=33\nODTLutNum=1\n"
      "[VigTable]\nVigTableHeight=12\nVigTableWidth=16\nStr10bit=0.75\nStr8bit=1.5\n"
      "[Frame]\ntransFrame=6\n"
      "[Dither]\nDvig10bit=3\nDvig8bit=2\nDcvt=1\nDitherHeight=8\nDitherWidth=9\n");
  Tone& t = tone();
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  EXPECT_EQ(t.m_LMTLutSize, 4);
  EXPECT_EQ(t.m_LMTLutSizeAll, 64);
  EXPECT_EQ(t.m_LMTLutNum, 5);
  EXPECT_EQ(t.m_SCLutSize, 2);
  EXPECT_EQ(t.m_SCLutSizeAll, 8);
  EXPECT_EQ(t.m_SCLutNum, 9);
  EXPECT_EQ(t.m_SatNum, 3);
  EXPECT_EQ(std::vector<int>(t.m_Sat, t.m_Sat + 3), (std::vector<int>{-80, 0, 80}));
  // Two values overwrite the first two defaults.
  EXPECT_EQ(t.m_ContNum, 2);
  EXPECT_EQ(std::vector<int>(t.m_Cont, t.m_Cont + 3), (std::vector<int>{-60, 10, 100}));
  EXPECT_EQ(t.m_CWCMLutSize, 3);
  EXPECT_EQ(t.m_CWCMLutSizeAll, 27);
  EXPECT_EQ(t.m_CMCWLutNum, 7);
  EXPECT_EQ(t.m_CoWaNum, 3);
  EXPECT_EQ(std::vector<int>(t.m_CoWa, t.m_CoWa + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.m_CyMaNum, 1);
  EXPECT_EQ(t.m_CyMa[0], 4);
  EXPECT_EQ(t.m_ODTLutSize, 33);
  EXPECT_EQ(t.m_ODTLutSizeAll, 33 * 33 * 33);
  EXPECT_EQ(t.m_ODTLutNum, 1);
  EXPECT_EQ(t.m_VigTableHeight, 12);
  EXPECT_EQ(t.m_VigTableWidth, 16);
  EXPECT_FLOAT_EQ(t.m_Str10bit, 0.75f);
  EXPECT_FLOAT_EQ(t.m_Str8bit, 1.5f);
  EXPECT_EQ(t.m_transFrame, 6);
  EXPECT_EQ(t.m_Dvig10bit, 3);
  EXPECT_EQ(t.m_Dvig8bit, 2);
  EXPECT_EQ(t.m_Dcvt, 1);
  EXPECT_EQ(t.m_DitherHeight, 8);
  EXPECT_EQ(t.m_DitherWidth, 9);
  for (const char* text :
       {"VedArir_Setting: /odm/etc/camera/basictone/setting/VedArir_Master.ini\n",
        "LMTLutSize: 4\n", "LMTLutNum: 5\n", "SCLutSize: 2\n", "SCLutNum: 9\n", "SatContNum: 3_2\n",
        "CWCMLutSize: 3\n", "CMCWLutNum: 7\n", "CMCWNum: 3_1\n", "ODTLutSize: 33\n",
        "VigTabSize: 12_16\n", "VigTabStrength: 0.750000_1.500000\n", "transFrame: 6\n",
        "Dither: 3_2_1\n"}) {
    EXPECT_TRUE(logged("zuveravoz", text)) << text;
  }
  // The progress lines carry the module's blank inside the file bracket.
  EXPECT_TRUE(qvtest::logContains("zuveravoz", "[INFO] [hr_ixen] [ BasicTone] "));
}

TEST_F(BasicToneTest, Read3DlutSetMissingKeysReadAsZeroAndLongListsAreRefused) {
  mFiles.writeIni("[ODTLut]\nlut_size=2\n");
  Tone& t = tone();
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  EXPECT_EQ(t.m_ODTLutSize, 2);
  EXPECT_EQ(t.m_LMTLutSize, 0);
  EXPECT_EQ(t.m_VigTableWidth, 0);
  EXPECT_EQ(t.m_SatNum, 0);
  EXPECT_EQ(std::vector<int>(t.m_Sat, t.m_Sat + 3), (std::vector<int>{-100, 0, 100}));

  // A list longer than its 3-entry array is refused alone: logged, its count 0 (not the count
  // an earlier read left) and its levels untouched; the lists beside it and the other keys are
  // read, and the set loads.
  const struct {
    const char* section;
    const char* key;
    int* count;
    int* levels;
    const char* sibling;  // the list of the same section, and its count
    int* siblingCount;
    int* lutSize;
  } lists[] = {{"SCLut", "Sat", &t.m_SatNum, t.m_Sat, "Cont", &t.m_ContNum, &t.m_SCLutSize},
               {"SCLut", "Cont", &t.m_ContNum, t.m_Cont, "Sat", &t.m_SatNum, &t.m_SCLutSize},
               {"CMCWLut", "CoWa", &t.m_CoWaNum, t.m_CoWa, "CyMa", &t.m_CyMaNum, &t.m_CWCMLutSize},
               {"CMCWLut", "CyMa", &t.m_CyMaNum, t.m_CyMa, "CoWa", &t.m_CoWaNum, &t.m_CWCMLutSize}};
  for (const auto& l : lists) {
    SCOPED_TRACE(l.key);
    const std::string section = std::string("[") + l.section + "]";
    mFiles.writeIni(section + "\n" + l.key + "=-90/10/90/\n");
    ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
    ASSERT_EQ(*l.count, 3);
    platform::logClear();
    mFiles.writeIni(section + "\n" + l.key + "=1/2/3/4/\n" + l.sibling +
                    "=-7/7/\nlut_size=2\n[ODTLut]\nlut_size=3\n");
    EXPECT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
    EXPECT_EQ(*l.count, 0);
    EXPECT_EQ(std::vector<int>(l.levels, l.levels + 3), (std::vector<int>{-90, 10, 90}));
    EXPECT_EQ(*l.siblingCount, 2);
    EXPECT_EQ(*l.lutSize, 2);
    EXPECT_EQ(t.m_ODTLutSize, 3);
    EXPECT_TRUE(logged("odt", section + " " + l.key + " does not fit 3 levels!\n"));
  }

  // An edge whose cube overflows int gives no cube count, however large it is.
  const struct {
    const char* edge;
    int all;
  } edges[] = {{"1290", 1290 * 1290 * 1290},
               {"1291", 0},
               {"5000", 0},
               {"6564096", 0},
               {"2147483647", 0},
               {"-3", 0}};
  for (const auto& e : edges) {
    SCOPED_TRACE(e.edge);
    mFiles.writeIni(std::string("[ODTLut]\nlut_size=") + e.edge + "\n");
    EXPECT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
    EXPECT_EQ(t.m_ODTLutSizeAll, e.all);
  }
}

// Each mode reads its own ODT file, and only that file.
TEST_F(BasicToneTest, MallocLutCPUReadsTheOdtFileOfTheMode) {
  const struct {
    CamMode mode;
    const char* file;
  } cases[] = {{0, "ODT_Photo"}, {5, "ODT_Dolby"}, {3, "ODT_Pre"}, {4, "ODT_Pre"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    tonetest::ToneFolders files;
    files.writeIni("[ODTLut]\nlut_size=2\n");
    files.writeCube("odt", c.file, 2, affine);
    Tone t;
    ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
    ASSERT_EQ(t.mallocLutCPU(c.mode), 0);
    const std::vector<float> expected = cubePlanes(2, affine);
    ASSERT_NE(t.m_ODTLut, nullptr);
    EXPECT_EQ(std::vector<float>(t.m_ODTLut, t.m_ODTLut + 24), expected);
    // The switched-off kinds load nothing.
    EXPECT_EQ(t.m_LMTBaseLut, nullptr);
    EXPECT_EQ(t.m_SCBaseLut, nullptr);
    EXPECT_EQ(t.m_VigTables, nullptr);
    EXPECT_EQ(t.m_Trigger, nullptr);
  }
}

// Sizes, counts and short files are refused with -1 and a line, before anything is read.
TEST_F(BasicToneTest, LoadersRefuseBadSizesCountsAndShortFiles) {
  struct Case {
    const char* name;
    std::string ini;
    std::function<void(tonetest::ToneFolders&)> files;
    std::function<int(Tone&)> load;
    std::string line;
  };
  auto odt = [](Tone& t) { return t.mallocLutCPU(0); };
  const std::vector<Case> cases = {
      {"missing ODT file", "[ODTLut]\nlut_size=2\n", [](tonetest::ToneFolders&) {}, odt,
       "can't open ODT file!\n"},
      {"ODT edge 1", "[ODTLut]\nlut_size=1\n",
       [](tonetest::ToneFolders& f) { f.writeCube("odt", "ODT_Photo", 2, affine); }, odt,
       "lut_size 1 of ODT_Photo is out of range [2, 64]!\n"},
      {"ODT edge 65", "[ODTLut]\nlut_size=65\n",
       [](tonetest::ToneFolders& f) { f.writeCube("odt", "ODT_Photo", 2, affine); }, odt,
       "lut_size 65 of ODT_Photo is out of range [2, 64]!\n"},
      {"ODT edge -3", "[ODTLut]\nlut_size=-3\n", [](tonetest::ToneFolders&) {}, odt,
       "lut_size -3 of ODT_Photo is out of range [2, 64]!\n"},
      {"short ODT file", "[ODTLut]\nlut_size=2\n",
       [](tonetest::ToneFolders& f) { f.writeCube("odt", "ODT_Photo", 2, affine, 1); }, odt,
       "ODT_Photo holds 23 of 24 floats!\n"},
      {"LMT frame count 0", "[LMTLut]\nlut_size=2\nLMTLutNum=0\n", [](tonetest::ToneFolders&) {},
       [](Tone& t) { return t.LMTLutFrameMalloc(); },
       "LMTLut count 0 is out of range [1, 1024]!\n"},
      {"SC frame count huge", "[SCLut]\nlut_size=2\nSCLutNum=300000000\n",
       [](tonetest::ToneFolders&) {}, [](Tone& t) { return t.SCLutFrameMalloc(); },
       "SC32Lut count 300000000 is out of range [1, 1024]!\n"},
      {"missing second SC frame", "[SCLut]\nlut_size=2\nSCLutNum=2\n",
       [](tonetest::ToneFolders& f) { f.writeCube("lmt", "SC32Lut0", 2, affine); },
       [](Tone& t) { return t.SCLutFrameMalloc(); }, "can't open SC file!\n"},
      {"vignette width 0", "[VigTable]\nVigTableHeight=2\nVigTableWidth=0\n",
       [](tonetest::ToneFolders&) {}, [](Tone& t) { return t.VigTabFrameMalloc(); },
       "VigTab_Main size 2_0 is out of range [1, 4096]!\n"},
      {"dither side too large", "[Dither]\nDitherHeight=70000\nDitherWidth=70000\n",
       [](tonetest::ToneFolders&) {}, [](Tone& t) { return t.DitherMalloc(); },
       "Ditherout size 70000_70000 is out of range [1, 4096]!\n"},
      {"short dither table", "[Dither]\nDitherHeight=2\nDitherWidth=3\n",
       [](tonetest::ToneFolders& f) {
         f.writeBinary("setting", "Ditherout", std::vector<float>(5, 1.0f));
       },
       [](Tone& t) { return t.DitherMalloc(); }, "Ditherout holds 5 of 6 floats!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tonetest::ToneFolders files;
    files.writeIni(c.ini);
    c.files(files);
    Tone t;
    ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
    EXPECT_EQ(c.load(t), -1);
    EXPECT_TRUE(logged("odt", c.line));
    platform::logClear();
  }
  EXPECT_NO_OUTSTANDING_MEMORY();
}

TEST_F(BasicToneTest, MallocLutCPUReportsAFailedLoad) {
  mFiles.writeIni("[ODTLut]\nlut_size=2\n");
  Tone& t = tone();
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  EXPECT_EQ(t.mallocLutCPU(0), -1);
  EXPECT_TRUE(logged("odt", "can't open ODT file!\n"));
  EXPECT_TRUE(logged("odt", "[BasicTone_OGL]::null pointer error"));
}

// Every kind switched on: each loader's files, in the folders the layout names.
TEST_F(BasicToneTest, MallocLutCPULoadsEveryKindSwitchedOn) {
  mFiles.writeIni(
      "[LMTLut]\nlut_size=2\nLMTLutNum=2\n[SCLut]\nlut_size=2\nSCLutNum=1\n"
      "[CMCWLut]\nlut_size=4\nCMCWLutNum=1\n[ODTLut]\nlut_size=2\n"
      "[VigTable]\nVigTableHeight=2\nVigTableWidth=3\n[Dither]\nDitherHeight=1\nDitherWidth=2\n");
  const std::vector<uint16_t> trigger = {1, 1, 10, 20, 100, 200};  // L = 1, c = {1}
  mFiles.writeBinary("setting", "TriggerBIN", trigger);
  for (const char* name : {"LMTLut0", "LMTLut1", "SC32Lut4", "SC32Lut0"}) {
    mFiles.writeCube("lmt", name, 2, affine);
  }
  mFiles.writeCube("lmt", "CWCM32Lut4", 4, affine);
  mFiles.writeCube("lmt", "CWCM32Lut0", 4, constantLook(0.5));
  mFiles.writeCube("odt", "ODT_Photo", 2, affine);
  const char* vig[] = {"VigTab_Main", "VigTab_Wide", "VigTab_Tele", "VigTab_UTele"};
  for (int i = 0; i < 4; ++i) {
    mFiles.writeBinary("vig", vig[i], std::vector<float>(6, static_cast<float>(i)));
  }
  mFiles.writeBinary("setting", "Ditherout", std::vector<float>{0.25f, 0.5f});

  Tone& t = tone();
  t.m_LMTSwitch = t.m_SCSwitch = t.m_CWCMSwitch = t.m_VigSwitch = 1;
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  ASSERT_EQ(t.mallocLutCPU(0), 0);
  EXPECT_EQ(t.m_LuxNum, 1);
  EXPECT_EQ(t.m_CctNum[0], 1);
  ASSERT_EQ(t.m_TriggerNum, 4);
  EXPECT_EQ(std::vector<uint16_t>(t.m_Trigger, t.m_Trigger + 4),
            (std::vector<uint16_t>{10, 20, 100, 200}));
  EXPECT_TRUE(logged("zuveravoz", "Allnumber: 4\n"));
  EXPECT_EQ(std::vector<float>(t.m_LMTBaseLut, t.m_LMTBaseLut + 24), cubePlanes(2, affine));
  EXPECT_EQ(t.m_LMTLuts[1][5], cubePlanes(2, affine)[5]);
  EXPECT_EQ(t.m_VigTables->Tele[5], 2.0f);
  EXPECT_EQ(t.m_VigTables->UTele[0], 3.0f);
  EXPECT_EQ(t.m_DitherTable[1], 0.5f);
  EXPECT_EQ(t.freeLutCPU(), 0);
  EXPECT_EQ(t.m_LMTBaseLut, nullptr);
  EXPECT_EQ(t.m_VigTables, nullptr);
  EXPECT_EQ(t.m_Trigger, nullptr);
}

TEST_F(BasicToneTest, ReadLMTXMLRefusesBadTriggerFiles) {
  struct Case {
    const char* name;
    std::vector<uint16_t> data;
    std::string line;
  } cases[] = {
      {"no lux level", {0}, "alloc too much memory!\n"},
      {"51 lux levels", {51}, "TriggerBIN has more than 50 lux levels!\n"},
      {"counts cut off", {3, 1, 1}, "TriggerBIN is shorter than its layout!\n"},
      {"values cut off", {1, 2, 10, 20, 1, 2, 3}, "TriggerBIN is shorter than its layout!\n"},
      {"empty file", {}, "TriggerBIN is shorter than its layout!\n"},
  };
  Tone& t = tone();
  EXPECT_EQ(t.readLMTXML(), -1);
  EXPECT_TRUE(logged("odt", "Read_XML_Error!\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::logClear();
    mFiles.writeBinary("setting", "TriggerBIN", c.data);
    EXPECT_EQ(t.readLMTXML(), -1);
    EXPECT_TRUE(logged("odt", c.line));
    EXPECT_EQ(t.m_Trigger, nullptr);
  }
}

TEST_F(BasicToneTest, ReadCamModeAndReadVigModeNameTheirFiles) {
  Tone& t = tone();
  const struct {
    CamMode mode;
    int photo;
    const char* name;
  } modes[] = {{0, 1, "ODT_Pre"}, {2, 1, "ODT_Pre"},   {1, 0, "ODT_Pre"},
               {3, 0, "ODT_Pre"}, {4, 0, "ODT_Video"}, {5, 0, "ODT_Dolby"}};
  for (const auto& m : modes) {
    EXPECT_EQ(t.readCamMode(m.mode), 0);
    EXPECT_EQ(t.m_isPhoto, m.photo);
    EXPECT_STREQ(t.m_ODTName, m.name);
  }
  EXPECT_EQ(t.readCamMode(6), -1);
  EXPECT_TRUE(logged("odt", "Not support mode!\n"));

  EXPECT_EQ(t.readVigMode(2), 0);
  EXPECT_STREQ(t.m_VigName, "VigTab_Tele");
  EXPECT_TRUE(logged("zuveravoz", "Vigmode: VigTab_Tele\n"));
  EXPECT_EQ(t.readVigMode(4), -1);
  EXPECT_STREQ(t.m_VigName, "VigTab_Main");
  EXPECT_TRUE(logged("odt", "Not support Vigmode!\n"));

  // readODTLut reads the file readCamMode named into the loaded ODT buffer.
  mFiles.writeIni("[ODTLut]\nlut_size=2\n");
  mFiles.writeCube("odt", "ODT_Photo", 2, constantLook(0.0));
  mFiles.writeCube("odt", "ODT_Dolby", 2, affine);
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  ASSERT_EQ(t.ODTLutMalloc(0), 0);
  ASSERT_EQ(t.readCamMode(5), 0);
  ASSERT_EQ(t.readODTLut(), 0);
  EXPECT_EQ(std::vector<float>(t.m_ODTLut, t.m_ODTLut + 24), cubePlanes(2, affine));
}

// The 3 x 3 saturation / contrast grid of frames F[k] = k everywhere: the blend of a point is
// the weighted mean of the indices of its four frames.
TEST_F(BasicToneTest, FuseSCLutBlendsTheFourFramesOfTheBracket) {
  mFiles.writeIni("[SCLut]\nlut_size=2\nSCLutNum=9\nSat=-100/0/100/\nCont=-100/0/100/\n");
  mFiles.writeCube("lmt", "SC32Lut4", 2, constantLook(-1.0));
  for (int k = 0; k < 9; ++k) {
    mFiles.writeCube("lmt", "SC32Lut" + std::to_string(k), 2, constantLook(k));
  }
  Tone& t = tone();
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  ASSERT_EQ(t.SCLutMalloc(), 0);
  ASSERT_EQ(t.SCLutFrameMalloc(), 0);
  const struct {
    int sat, cont;
    float expected;
  } cases[] = {
      {0, 0, 4.0f},                           // brackets 2 and 2, u = v = 0: frame 4 alone
      {100, 100, 8.0f},                       // u = v = 1: frame 8
      {50, -50, 5.0f},                        // frames 3, 4, 6, 7 a quarter each
      {25, -50, 4.25f},                       // u = 0.25, v = 0.5: 0.375 (3 + 4) + 0.125 (6 + 7)
      {-100, -100, 0.0f}, {500, -500, 6.0f},  // clamped to the corner levels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sat << ", " << c.cont);
    ASSERT_EQ(t.fuseSCLut(c.sat, c.cont), 0);
    for (int i = 0; i < 24; ++i) ASSERT_FLOAT_EQ(t.m_SCBaseLut[i], c.expected) << i;
  }
  EXPECT_TRUE(logged("zuveravoz", "SC3_4_6_7"));
  EXPECT_TRUE(logged("zuveravoz", "SC_coeff_0.250000_0.500000"));

  // Equal levels give no division by zero; fewer than two levels no bracket.
  int equal[3] = {0, 0, 0};
  std::vector<float> out(24, -1.0f);
  ASSERT_EQ(t.fuseUtilLut(0, 0, equal, equal, 8, out.data(), t.m_SCLuts), 0);
  for (float v : out) EXPECT_FALSE(std::isnan(v));
  // Levels across the whole int range: u = (-2^30 + 2^31) / 2^31 = 0.5 in bracket 1, v = 0 in
  // bracket 2, so frames 1 and 4 are halved.
  int wide[3] = {INT_MIN, 0, INT_MAX};
  int levels[3] = {-100, 0, 100};
  ASSERT_EQ(t.fuseUtilLut(INT_MIN / 2, 0, wide, levels, 8, out.data(), t.m_SCLuts), 0);
  for (float v : out) EXPECT_FLOAT_EQ(v, 2.5f);
  t.m_SatNum = 1;
  EXPECT_EQ(t.fuseSCLut(0, 0), -1);
}

// Two lux levels: level 0 (plateau 100..200) owns frames 0 and 1 on colour-temperature plateaus
// 3000..4000 and 5000..6000, level 1 (plateau 400..500) owns frame 2 on 3000..7000. Frame k
// holds 10 (k + 1) everywhere.
TEST_F(BasicToneTest, ReadLMTLutBlendsByLuxAndColourTemperature) {
  mFiles.writeIni("[LMTLut]\nlut_size=2\nLMTLutNum=3\n");
  mFiles.writeBinary(
      "setting", "TriggerBIN",
      std::vector<uint16_t>{2, 2, 1, 100, 200, 400, 500, 3000, 4000, 5000, 6000, 3000, 7000});
  mFiles.writeCube("lmt", "LMTLut0", 2, constantLook(10.0));
  mFiles.writeCube("lmt", "LMTLut1", 2, constantLook(20.0));
  mFiles.writeCube("lmt", "LMTLut2", 2, constantLook(30.0));
  Tone& t = tone();
  ASSERT_EQ(t.read3DlutSet("VedArir_Master.ini"), 0);
  ASSERT_EQ(t.readLMTXML(), 0);
  ASSERT_EQ(t.LMTLutMalloc(), 0);
  ASSERT_EQ(t.LMTLutFrameMalloc(), 0);
  const struct {
    int lux, cct;
    float expected;
    const char* name;
  } cases[] = {
      {150, 3500, 10.0f, "LMTLut0_0_0_0"},   // inside plateaus: frame 0
      {150, 4500, 15.0f, "LMTLut0_1_0_0"},   // between colour plateaus: frames 0 and 1 halved
      {300, 4500, 22.5f, "LMTLut0_1_2_2"},   // between lux plateaus: 0.5 x 15 + 0.5 x 30
      {50, 9000, 20.0f, "LMTLut1_1_1_1"},    // below and above every trigger: nearest plateaus
      {1000, 3500, 30.0f, "LMTLut2_2_2_2"},  // above every lux trigger: level 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t.readLMTLut(c.lux, c.cct), 0);
    for (int i = 0; i < 24; ++i) ASSERT_FLOAT_EQ(t.m_LMTBaseLut[i], c.expected) << i;
    EXPECT_TRUE(logged("zuveravoz", std::string("NextLutname_") + c.name));
  }
}

// Tetrahedral interpolation in a 2^3 cube whose nodes are not affine, at one point inside each
// of the six tetrahedra, against values worked by hand.
TEST_F(BasicToneTest, MergeLutTetInterpolatesInEachTetrahedron) {
  // lut2 node (r, g, b) holds (r + 2g + 4b, 8 r g b, r g) on its three planes.
  auto lut2 = cubePlanes(2, [](const Rgb& u) {
    return Rgb{u[0] + 2 * u[1] + 4 * u[2], 8 * u[0] * u[1] * u[2], u[0] * u[1]};
  });
  // Points (r, g, b); for the order r > g > b the weights of the corners 000, 100, 110, 111 are
  // 1 - r, r - g, g - b, b; the others follow by symmetry.
  const struct {
    float r, g, b;
    float expected[3];
  } points[] = {
      // r > g > b: 0.3 C100 + 0.3 C110 + 0.1 C111 -> (0.3 + 0.9 + 0.7, 0.8, 0.3 + 0.1)
      {0.7f, 0.4f, 0.1f, {1.9f, 0.8f, 0.4f}},
      // r > b > g: 0.3 C100 + 0.3 C101 + 0.1 C111 -> (0.3 + 1.5 + 0.7, 0.8, 0.1)
      {0.7f, 0.1f, 0.4f, {2.5f, 0.8f, 0.1f}},
      // b > r > g: 0.3 C001 + 0.3 C101 + 0.1 C111 -> (1.2 + 1.5 + 0.7, 0.8, 0.1)
      {0.4f, 0.1f, 0.7f, {3.4f, 0.8f, 0.1f}},
      // b > g > r: 0.3 C001 + 0.3 C011 + 0.1 C111 -> (1.2 + 1.8 + 0.7, 0.8, 0.1)
      {0.1f, 0.4f, 0.7f, {3.7f, 0.8f, 0.1f}},
      // g > b > r: 0.3 C010 + 0.3 C011 + 0.1 C111 -> (0.6 + 1.8 + 0.7, 0.8, 0.1)
      {0.1f, 0.7f, 0.4f, {3.1f, 0.8f, 0.1f}},
      // g > r > b: 0.3 C010 + 0.3 C110 + 0.1 C111 -> (0.6 + 0.9 + 0.7, 0.8, 0.3 + 0.1)
      {0.4f, 0.7f, 0.1f, {2.2f, 0.8f, 0.4f}},
  };
  Tone& t = tone();
  // A 2^3 lut whose node 0 holds the point and whose other nodes hold corners of the cube.
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.r << " " << p.g << " " << p.b);
    std::vector<float> lut = cubePlanes(2, [](const Rgb& u) { return u; });
    lut[0] = p.r;
    lut[8] = p.g;
    lut[16] = p.b;
    ASSERT_EQ(t.MergeLutTet(lut.data(), lut2.data(), 2), 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lut[8 * c], p.expected[c], 2e-6) << c;
    // Nodes holding cube corners take lut2's node values.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(lut[8 * c + 7], lut2[8 * c + 7]);
  }
}

TEST_F(BasicToneTest, MergeLutTetWithAnIdentityIsTheOtherLut) {
  const int n = 4;
  auto identity = cubePlanes(n, [](const Rgb& u) { return u; });
  auto look = cubePlanes(n, [](const Rgb& u) {
    return Rgb{u[0] * u[0], 0.5 * u[1] + 0.25 * u[2], 1.0 - u[0] * u[2]};
  });
  Tone& t = tone();
  std::vector<float> lut = look;
  ASSERT_EQ(t.MergeLutTet(lut.data(), identity.data(), n), 0);
  for (size_t i = 0; i < lut.size(); ++i) EXPECT_NEAR(lut[i], look[i], 1e-6) << i;
  lut = identity;
  ASSERT_EQ(t.MergeLutTet(lut.data(), look.data(), n), 0);
  for (size_t i = 0; i < lut.size(); ++i) EXPECT_NEAR(lut[i], look[i], 1e-6) << i;

  // A 2^3 identity looked up in the 4^3 look gives the look's corners; values outside [0, 1]
  // are clamped to the cube.
  auto small = cubePlanes(2, [](const Rgb& u) { return u; });
  small[0] = -3.0f;
  small[7] = 9.0f;
  std::vector<float> out(24, -1.0f);
  ASSERT_EQ(t.MergeLutTet_resize(small.data(), look.data(), out.data(), 2, n), 0);
  const size_t last = 63;
  EXPECT_FLOAT_EQ(out[7], look[last]);
  EXPECT_FLOAT_EQ(out[8 + 7], look[64 + last]);
  EXPECT_FLOAT_EQ(out[0], look[0]);
  EXPECT_EQ(t.MergeLutTet(nullptr, look.data(), n), -1);
  EXPECT_EQ(t.MergeLutTet(lut.data(), look.data(), 65), -1);
}

// The factory's stage is registered with the accounting and initialised: with no "BaseLut" in
// the LMT folder its init logs the open failure. The last holder releases it.
TEST_F(BasicToneTest, FactoryCreatesAnInitialisedGlStage) {
  {
    smart_pointer<BasicTone> stage = BasicToneFactory::getBasicTone(nullptr);
    ASSERT_NE(dynamic_cast<BasicTone_OGL*>(stage.get()), nullptr);
    EXPECT_TRUE(logged("zuveravoz", "Using_ODTPath: /odm/etc/camera/basictone/odt\n"));
    EXPECT_TRUE(logged("odt", "can't open baseLut file!\n"));
    EXPECT_EQ(stage->destroy(), 0);
  }
  EXPECT_NO_OUTSTANDING_MEMORY();
}

}  // namespace
