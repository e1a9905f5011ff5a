/*
 * Tests how DumpSwitches reads its settings: the helpers that turn system properties into integers
 * or booleans, and parse(), which reads debug.config under the HOST_DEVICE_ROOT directory and sets
 * one flag per stage plus an "any flag seen" state. parse() also configures the DumpUtils
 * singleton: it enables or disables dumping, sets the root path and keeps or sets the data id. The
 * fixture writes the config file, calls parse(), reads the flags back through the kStages
 * member-function table and probes DumpUtils by dumping one byte. Both objects are singletons, so
 * state would carry between tests unless SetUp resets it.
 */
#include "utils/DumpSwitches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BmpTestSupport.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"
#include "utils/DumpUtils.h"

namespace fs = std::filesystem;

namespace {

using Getter = bool (DumpSwitches::*)();

// Pairs a key with the getter that should report it, so the tests can loop over all stages with
// one table instead of naming each getter.
struct Stage {
  const char* name;  // the key is "dump_" + name + ":"
  Getter getter;
};

// Every stage of the switch file with the getter that reads it.
const Stage kStages[] = {
    {"RawImageInput", &DumpSwitches::dumpRawImageInput},
    {"PickFrame", &DumpSwitches::dumpPickFrame},
    {"RawAlignEv0BaseGray", &DumpSwitches::dumpRawAlignEv0BaseGray},
    {"RawAlignEv0BasePyramid", &DumpSwitches::dumpRawAlignEv0BasePyramid},
    {"RawAlignEv0RefGray", &DumpSwitches::dumpRawAlignEv0RefGray},
    {"RawAlignEv0RefPyramid", &DumpSwitches::dumpRawAlignEv0RefPyramid},
    {"RawAlignCvMotionMask", &DumpSwitches::dumpRawAlignCvMotionMask},
    {"RawAlignEv12RefGray", &DumpSwitches::dumpRawAlignEv12RefGray},
    {"RawAlignEv24RefGray", &DumpSwitches::dumpRawAlignEv24RefGray},
    {"RawAlignEv12RefPyramid", &DumpSwitches::dumpRawAlignEv12RefPyramid},
    {"RawAlignEv24RefPyramid", &DumpSwitches::dumpRawAlignEv24RefPyramid},
    {"Ev0BaseRaw", &DumpSwitches::dumpEv0BaseRaw},
    {"EvSFImage2Raw1xN", &DumpSwitches::dumpEvSFImage2Raw1xN},
    {"EvMFImages2Raw1xN", &DumpSwitches::dumpEvMFImages2Raw1xN},
    {"RawImagesRemap", &DumpSwitches::dumpRawImagesRemap},
    {"Ev12SFRawRemap", &DumpSwitches::dumpEv12SFRawRemap},
    {"Ev24SFRawRemap", &DumpSwitches::dumpEv24SFRawRemap},
    {"Ev0ToEv12AIMotionMask", &DumpSwitches::dumpEv0ToEv12AIMotionMask},
    {"Ev0ToEv24MotionMask", &DumpSwitches::dumpEv0ToEv24MotionMask},
    {"Ev12ToEv24MotionMask", &DumpSwitches::dumpEv12ToEv24MotionMask},
    {"MotionMaskWModel", &DumpSwitches::dumpMotionMaskWModel},
    {"AIFlowModelInOutRaw", &DumpSwitches::dumpAIFlowModelInOutRaw},
    {"AIFlowMask", &DumpSwitches::dumpAIFlowMask},
    {"Ev12SFModelOutWarpped", &DumpSwitches::dumpEv12SFModelOutWarpped},
    {"Ev24SFModelOutWarpped", &DumpSwitches::dumpEv24SFModelOutWarpped},
    {"HDRFusionOut", &DumpSwitches::dumpHDRFusionOut},
    {"HDRTMCOut", &DumpSwitches::dumpHDRTMCOut},
    {"Stage1PostProc", &DumpSwitches::dumpStage1PostProc},
    {"Stage1FaceMask", &DumpSwitches::dumpStage1FaceMask},
    {"Stage1SkyMask", &DumpSwitches::dumpStage1SkyMask},
    {"Stage1SkinMask", &DumpSwitches::dumpStage1SkinMask},
    {"Stage1HairMask", &DumpSwitches::dumpStage1HairMask},
    {"Stage1PetMask", &DumpSwitches::dumpStage1PetMask},
    {"Ev0MFModelOut", &DumpSwitches::dumpEv0MFModelOut},
    {"Ev12SFModelOut", &DumpSwitches::dumpEv12SFModelOut},
    {"Ev24SFModelOut", &DumpSwitches::dumpEv24SFModelOut},
    {"BaseTagMap", &DumpSwitches::dumpBaseTagMap},
    {"AiMotionMaskInput", &DumpSwitches::dumpAiMotionMaskInput},
    {"FusionWeights", &DumpSwitches::dumpFusionWeights},
    {"AiFusionInput", &DumpSwitches::dumpAiFusionInput},
    {"ProModeV1ccm", &DumpSwitches::dumpProModeV1ccm},
    {"ProModeV1Gamma", &DumpSwitches::dumpProModeV1Gamma},
    {"ProModeYuvImg", &DumpSwitches::dumpProModeYuvImg},
    {"ProModeDstYUVBuffer", &DumpSwitches::dumpProModeDstYUVBuffer},
    {"ProModeCropImage", &DumpSwitches::dumpProModeCropImage},
    {"ProModeResize", &DumpSwitches::dumpProModeResize},
    {"ProModeRgbaCrop", &DumpSwitches::dumpProModeRgbaCrop},
    {"ProModeGrayImage", &DumpSwitches::dumpProModeGrayImage},
    {"Stage2EnhanceInput", &DumpSwitches::dumpStageEnhanceInput},
    {"Stage2EnhanceOutput", &DumpSwitches::dumpStageEnhanceOutput},
    {"RawAlignFlow", &DumpSwitches::dumpRawAlignFlow},
    {"PreFusion", &DumpSwitches::dumpPreFusion},
    {"Deflicker", &DumpSwitches::dumpDeflicker},
    {"HDRFusionIn", &DumpSwitches::dumpHDRFusionIn},
    {"AiMotionMaskInputRaw", &DumpSwitches::dumpAiMotionMaskInputRaw},
    {"RawFusionInput", &DumpSwitches::dumpRawFusionInput},
    {"HDRTMCIn", &DumpSwitches::dumpHDRTMCIn},
    {"HDRTmcDumps", &DumpSwitches::dumpHDRTMCDumps},
    {"HDRAITMDumps", &DumpSwitches::dumpHDRAITMDumps},
};

// Each helper reads the same property name, so the table shows how each one parses the same text.
// getPropInt defaults to 255 when unset and accepts blanks, signs and trailing text.
// dumpGetProperty gives 0 for a sign or a leading blank and reads long values whole. dumpGetProp
// gives 1 for "1", "10" and "1x", and 0 for "0", unset and "true". dumpBooleanProp accepts only
// "1", "0" and unset, and logs a type error otherwise.
TEST(DumpSwitchesProperties, HelperTable) {
  const char* kName = "test.dumpswitch.value";
  enum Helper { kPropInt, kGetProp, kGetProperty, kBooleanProp };
  struct Case {
    Helper helper;
    const char* value;  // "" : unset
    int expected;
    bool logsTypeError;
  } cases[] = {
      {kPropInt, "", 255, false},
      {kPropInt, "1", 1, false},
      {kPropInt, " 7x", 7, false},
      {kPropInt, "abc", 0, false},
      {kPropInt, "-3", -3, false},
      {kGetProp, "1", 1, false},
      {kGetProp, "10", 1, false},
      {kGetProp, "1x", 1, false},
      {kGetProp, "0", 0, false},
      {kGetProp, "", 0, false},
      {kGetProp, "true", 0, false},
      {kGetProperty, "25", 25, false},
      {kGetProperty, "-5", 0, false},
      {kGetProperty, " 5", 0, false},
      {kGetProperty, "", 0, false},
      {kGetProperty, "7abc", 7, false},
      // Longer than 15 characters: read whole.
      {kGetProperty, "0000000000000000000000000000000000000042", 42, false},
      {kBooleanProp, "1", 1, false},
      {kBooleanProp, "0", 0, false},
      {kBooleanProp, "", 0, false},
      {kBooleanProp, "2", 0, true},
      {kBooleanProp, "yes", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "helper " << c.helper << " value '" << c.value << "'");
    // An empty value leaves the property unset for this iteration. The log is cleared so that
    // takeDumpInfoLines sees only this helper's output.
    qvtest::ScopedProperty property(kName, c.value);
    platform::logClear();
    // -1000 matches no expected value, so a helper that was never called shows up as a failure.
    int got = -1000;
    switch (c.helper) {
      case kPropInt:
        got = DumpSwitches::getPropInt(kName);
        break;
      case kGetProp:
        got = DumpSwitches::dumpGetProp(kName);
        break;
      case kGetProperty:
        got = DumpSwitches::dumpGetProperty(kName);
        break;
      case kBooleanProp:
        got = DumpSwitches::dumpBooleanProp(kName);
        break;
    }
    EXPECT_EQ(got, c.expected);
    const auto lines = bmptest::takeDumpInfoLines();
    if (c.logsTypeError) {
      EXPECT_EQ(lines, std::vector<std::string>{"Error: Property is not bool type!"});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// The base frame id is -1 when unset, negative, blank-prefixed or non-numeric, and the static call
// and the instance call agree. dumpGetProp with no argument reads the fixed bypass property.
TEST(DumpSwitchesProperties, FixedNameHelpers) {
  {
    qvtest::ScopedProperty unset("persist.camera.zuveravoz.baseframeid", "");
    EXPECT_EQ(DumpSwitches::dumpGetBaseFrameId(), -1);
  }
  for (const auto& [value, id] : std::vector<std::pair<std::string, int>>{
           {"3", 3}, {"0", 0}, {"-2", -1}, {" 3", -1}, {"x", -1}}) {
    qvtest::ScopedProperty baseFrame("persist.camera.zuveravoz.baseframeid", value);
    EXPECT_EQ(DumpSwitches::getInstance()->dumpGetBaseFrameId(), id) << value;
  }
  {
    qvtest::ScopedProperty bypass("persist.camera.zuveravoz.bypass", "1");
    EXPECT_TRUE(DumpSwitches::dumpGetProp());
  }
  qvtest::ScopedProperty bypass("persist.camera.zuveravoz.bypass", "");
  EXPECT_FALSE(DumpSwitches::dumpGetProp());
}

class DumpSwitchesParse : public ::testing::Test {
 protected:
  // Memory accounting starts first so that TearDown's outstanding-memory check covers everything
  // the test allocates, including the DumpUtils instance.
  void SetUp() override {
    qvtest::startMemoryAccounting();
    DumpUtils::release();
    fs::create_directories(configFolder);
    fs::create_directories(dumpFolder);
    // Every flag off (the file never clears flags it does not name).
    std::string allOff = "dump_AllCase:0\n";
    for (const Stage& s : kStages) allOff += std::string("dump_") + s.name + ":0\n";
    // The all-off parse must succeed, or every test would begin with flags left over from the
    // previous test.
    ASSERT_EQ(parseText(allOff), 0);
    // Releasing again drops the DumpUtils configuration made by the all-off parse, so each test
    // starts from a fresh DumpUtils.
    DumpUtils::release();
    platform::logClear();
  }
  void TearDown() override {
    DumpUtils::release();
    EXPECT_NO_OUTSTANDING_MEMORY();
  }

  int parseText(const std::string& text) {
    // The file is written in binary mode so that line endings such as "\r\n" reach parse() exactly
    // as written. The return value is parse()'s: 0 when the file was read and -1 when it could not
    // be opened.
    std::ofstream(configFolder + "/debug.config", std::ios::binary) << text;
    return switches->parse();
  }
  // The getters that read true, by stage name ("AllCase" for dumpAllCase).
  std::vector<std::string> trueGetters() {
    std::vector<std::string> names;
    if (switches->dumpAllCase()) names.push_back("AllCase");
    for (const Stage& s : kStages) {
      if ((switches->*s.getter)()) names.push_back(s.name);
    }
    return names;
  }
  // Whether the dump facility writes, and where.
  bool dumpWrites(const std::string& expectedFile) {
    // The file's prefix shows which data id DumpUtils uses, for example "runtime_probe.raw" after
    // a parse without a caller id. The probe file is removed so the next check cannot see a stale
    // file.
    char name[] = "probe";
    unsigned char byte = 1;
    DumpUtils::getInstance()->dumpFile(name, &byte, 1);
    const bool written = qvtest::fileExists(dumpFolder + "/" + expectedFile);
    fs::remove(dumpFolder + "/" + expectedFile);
    return written;
  }

  // Members are initialised in declaration order: dir must exist before env points
  // HOST_DEVICE_ROOT at it and before the folder paths are built from its path.
  qvtest::TempDir dir;
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", dir.path()};
  const std::string configFolder = dir.path() + "/odm/etc/camera/config";
  const std::string dumpFolder = dir.path() + "/data/local/zuveravoz_dumps";
  // This is the process-wide instance, so its flags persist from test to test; that is why SetUp
  // parses an all-off file.
  DumpSwitches* switches = DumpSwitches::getInstance();
};

TEST_F(DumpSwitchesParse, AllCaseTurnsEveryGetterOnAndConfiguresDumps) {
  ASSERT_EQ(parseText("dump_AllCase:1\n"), 0);
  // 59 kStages getters plus dumpAllCase make 60, so every getter reads true.
  EXPECT_EQ(trueGetters().size(), 60u);
  EXPECT_TRUE(switches->getDumpStat());
  // buildFileName omits HOST_DEVICE_ROOT even though dumpWrites finds the file under the temporary
  // root. With no caller id, the data id becomes "runtime".
  EXPECT_EQ(DumpUtils::getInstance()->buildFileName("x"),
            "/data/local/zuveravoz_dumps/runtime_x.raw");
  EXPECT_TRUE(dumpWrites("runtime_probe.raw"));
  EXPECT_TRUE(bmptest::takeDumpInfoLines().empty());
}

TEST_F(DumpSwitchesParse, NothingOnDisablesDumps) {
  // Keys match only at the start of a line, case-sensitively, and need a colon. Comment lines,
  // indented lines and unknown stages change nothing.
  const char* files[] = {
      "dump_PickFrame:0\ndump_HDRTMCOut:0\n",
      "# dump_AllCase:1\n#dump_PickFrame:1\n\n",
      "",
      // Indented, a capital D, an unknown stage: ignored.
      "  dump_PickFrame:1\nDump_PickFrame:1\ndump_Unknown:1\ndump_pickframe:1\ndump_PickFrame1\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    // Dumping is switched on with a "pre" id before each parse, so the false probe below proves
    // that a file turning nothing on also disables DumpUtils.
    DumpUtils::getInstance()->enableDump();
    DumpUtils::getInstance()->setDumpRootPath("/data/local/zuveravoz_dumps");
    DumpUtils::getInstance()->setDumpDataId("pre");
    ASSERT_EQ(parseText(text), 0);
    EXPECT_TRUE(trueGetters().empty());
    EXPECT_FALSE(switches->getDumpStat());
    EXPECT_FALSE(dumpWrites("pre_probe.raw"));
  }
}

TEST_F(DumpSwitchesParse, LaterLineWinsButAnyFlagStays) {
  // The last line has no newline and is still read. The getter follows the later line, while
  // getDumpStat stays true because the earlier non-zero line set it.
  ASSERT_EQ(parseText("dump_PickFrame:1\ndump_PickFrame:0"), 0);
  EXPECT_TRUE(trueGetters().empty());
  EXPECT_TRUE(switches->getDumpStat());
  EXPECT_TRUE(dumpWrites("runtime_probe.raw"));
}

TEST_F(DumpSwitchesParse, ValueFieldRules) {
  // Empty fields are dropped, so the second colon is skipped; blanks and a sign are accepted.
  ASSERT_EQ(parseText("dump_PickFrame::5\ndump_HDRTMCOut: -2\r\ndump_Deflicker: 0x9"), 0);
  EXPECT_EQ(trueGetters(), (std::vector<std::string>{"PickFrame", "HDRTMCOut"}));

  // Flags the file does not name keep their values.
  ASSERT_EQ(parseText("dump_RawImageInput:1\n"), 0);
  EXPECT_EQ(trueGetters(), (std::vector<std::string>{"RawImageInput", "PickFrame", "HDRTMCOut"}));
}

TEST_F(DumpSwitchesParse, CallerDataIdIsKept) {
  // A data id set by the caller before parse() is kept instead of being replaced with "runtime".
  DumpUtils::getInstance()->setDumpDataId("host9");
  ASSERT_EQ(parseText("dump_HDRFusionOut:1\n"), 0);
  EXPECT_EQ(DumpUtils::getInstance()->buildFileName("x"),
            "/data/local/zuveravoz_dumps/host9_x.raw");
  EXPECT_TRUE(dumpWrites("host9_probe.raw"));
}

TEST_F(DumpSwitchesParse, MissingFileChangesNothing) {
  ASSERT_EQ(parseText("dump_PickFrame:1\n"), 0);
  DumpUtils::getInstance()->setDumpDataId("kept");
  platform::logClear();
  // With the file gone, parse() returns -1 after one log line and leaves the flags, the dump state
  // and the data id as they were.
  fs::remove(configFolder + "/debug.config");
  EXPECT_EQ(switches->parse(), -1);
  EXPECT_EQ(bmptest::takeDumpInfoLines(),
            std::vector<std::string>{"[DumpSwitches] Error: Failed open dump config file!"});
  EXPECT_EQ(trueGetters(), std::vector<std::string>{"PickFrame"});
  EXPECT_TRUE(switches->getDumpStat());
  EXPECT_TRUE(dumpWrites("kept_probe.raw"));
}

TEST_F(DumpSwitchesParse, EachKeyTurnsOnExactlyItsOwnGetter) {
  for (const Stage& s : kStages) {
    SCOPED_TRACE(s.name);
    // Every flag is reset on each pass, so a key that also switched on another stage's getter
    // would show up as a second name.
    std::string off;
    for (const Stage& o : kStages) off += std::string("dump_") + o.name + ":0\n";
    ASSERT_EQ(parseText(off), 0);
    ASSERT_EQ(parseText(std::string("dump_") + s.name + ":1\n"), 0);
    EXPECT_EQ(trueGetters(), std::vector<std::string>{s.name});
    EXPECT_TRUE(switches->getDumpStat());
  }
  // The renamed getters read the keys as the file spells them.
  ASSERT_EQ(parseText("dump_HDRTmcDumps:1\ndump_HDRTMCDumps:1\n"), 0);
  EXPECT_TRUE(switches->dumpHDRTMCDumps());
}

TEST_F(DumpSwitchesParse, MalformedValuesCountAsZeroAndParsingGoesOn) {
  const char* malformed[] = {
      "dump_PickFrame:abc",
      "dump_PickFrame:",
      "dump_PickFrame: ",
      "dump_PickFrame:99999999999",
      "dump_PickFrame:-99999999999",
  };
  for (const char* line : malformed) {
    SCOPED_TRACE(line);
    platform::logClear();
    // Each bad value logs one line and clears PickFrame, as a zero would. The following Deflicker
    // line is still applied, and getDumpStat keeps the true set by the first line.
    ASSERT_EQ(parseText(std::string("dump_PickFrame:1\n") + line + "\ndump_Deflicker:1\n"), 0);
    // The bad line cleared PickFrame; the line after it was still read.
    EXPECT_EQ(trueGetters(), std::vector<std::string>{"Deflicker"});
    EXPECT_TRUE(switches->getDumpStat());
    EXPECT_EQ(bmptest::takeDumpInfoLines().size(), 1u);
    // Deflicker is cleared so the next pass again expects only Deflicker.
    ASSERT_EQ(parseText("dump_Deflicker:0\n"), 0);
  }
}

TEST_F(DumpSwitchesParse, DumpCheckSetsAnyOnlyForNonZero) {
  bool any = false;
  // dumpCheck returns whether the line's value is non-zero, for example -1 is true. It only ever
  // sets any to true and never resets it, which the final zero line shows.
  EXPECT_FALSE(switches->dumpCheck("dump_PickFrame:0", any));
  EXPECT_FALSE(any);
  EXPECT_TRUE(switches->dumpCheck("dump_PickFrame:-1", any));
  EXPECT_TRUE(any);
  EXPECT_FALSE(switches->dumpCheck("dump_PickFrame:0", any));
  EXPECT_TRUE(any);
}

}  // namespace
