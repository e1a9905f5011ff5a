// The gamma tuning file reader: records field by field, every failing parse with its exact log
// lines (the ASan build's LeakSanitizer also checks that no failing parse leaks the document),
// the camera members, the fixed path and the typed getters.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "GammaJsonFixture.h"
#include "modules/odt/cpu/GammaConfigParams.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

using gammatest::cameraFile;
using gammatest::faceRecord;
using gammatest::nofaceRecord;
using gammatest::rampArray;

namespace {

// Collects, in order, the text of every captured entry tagged odt and expects each at priority 4;
// entries with other tags are dropped.
std::vector<std::string> odtLines() {
  std::vector<std::string> lines;
  for (const auto& entry : platform::logTake()) {
    if (entry.tag == "odt") {
      EXPECT_EQ(entry.priority, 4) << entry.text;
      lines.push_back(entry.text);
    }
  }
  return lines;
}

class GammaConfigParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::startMemoryAccounting();
    platform::logClear();
  }
  void TearDown() override {
    // The singleton is released before the outstanding-memory check, so the check covers what it
    // held and the next test builds a fresh instance.
    GammaConfigParams::release();
    EXPECT_NO_OUTSTANDING_MEMORY();
  }
  // Writes text as a device file and parses it for cameraType.
  int parseText(const std::string& text, int cameraType) {
    gammatest::writeDeviceFile(mRoot.path(), "/odm/etc/camera/test.json", text);
    // The log is cleared after the write so only the parse's own lines are captured.
    platform::logClear();
    return GammaConfigParams::getInstance()->parseGammaParams("/odm/etc/camera/test.json",
                                                              cameraType, mNoface, mFace);
  }

  // Members are built in declaration order, so the directory exists before HOST_DEVICE_ROOT is
  // pointed at it.
  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  // Parses append to these vectors; tests that parse more than once clear them between calls.
  std::vector<NofaceGammaParams> mNoface;
  std::vector<FaceGammaParams> mFace;
};

TEST_F(GammaConfigParamsTest, ReadsEveryRecordFieldByField) {
  // The assertions below show the fixture's fixed zoom ratios, 1.0..2.5 for noface records and
  // 0.5..4.0 for face records, and table entries of base + i.
  const std::string text =
      cameraFile("MainGammaSet", {nofaceRecord(0, 180, 5), nofaceRecord(200, 400, 7)},
                 {faceRecord(0, 100, 0.0, 0.25, 11), faceRecord(0, 100, 0.5, 0.75, 13),
                  faceRecord(200, 300, 0.125, 1.5, 17)});
  ASSERT_EQ(parseText(text, 1), 0);
  EXPECT_TRUE(odtLines().empty());

  ASSERT_EQ(mNoface.size(), 2u);
  const int nofaceBounds[2][2] = {{0, 180}, {200, 400}};
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(mNoface[r].luxLow, nofaceBounds[r][0]);
    EXPECT_EQ(mNoface[r].luxHigh, nofaceBounds[r][1]);
    EXPECT_EQ(mNoface[r].zoomRatioLow, 1.0f);
    EXPECT_EQ(mNoface[r].zoomRatioHigh, 2.5f);
    for (int i = 0; i < 257; ++i) ASSERT_EQ(mNoface[r].gammaTable[i], (r == 0 ? 5 : 7) + i);
  }
  ASSERT_EQ(mFace.size(), 3u);
  struct Face {
    int luxLow, luxHigh;
    float ratioLow, ratioHigh;
    int base;
  };
  const Face faces[3] = {
      {0, 100, 0.0f, 0.25f, 11}, {0, 100, 0.5f, 0.75f, 13}, {200, 300, 0.125f, 1.5f, 17}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(mFace[r].luxLow, faces[r].luxLow);
    EXPECT_EQ(mFace[r].luxHigh, faces[r].luxHigh);
    EXPECT_EQ(mFace[r].faceLightRatioLow, faces[r].ratioLow);
    EXPECT_EQ(mFace[r].faceLightRatioHigh, faces[r].ratioHigh);
    EXPECT_EQ(mFace[r].zoomRatioLow, 0.5f);
    EXPECT_EQ(mFace[r].zoomRatioHigh, 4.0f);
    for (int i = 0; i < 257; ++i) ASSERT_EQ(mFace[r].gammaTable[i], faces[r].base + i);
  }

  // Every call rereads the file and appends.
  ASSERT_EQ(parseText(text, 1), 0);
  EXPECT_EQ(mNoface.size(), 4u);
  EXPECT_EQ(mFace.size(), 6u);
}

TEST_F(GammaConfigParamsTest, EachCameraTypeReadsItsOwnMember) {
  const std::vector<std::pair<int, const char*>> members = {{1, "MainGammaSet"},
                                                            {2, "UWGammaSet"},
                                                            {4, "TeleGammaSet"},
                                                            {8, "UteleGammaSet"},
                                                            {16, "FrontGammaSet"}};
  // One document holds all five members, each with lux bounds from 1000 m, so the record read back
  // shows which member the camera type selected.
  std::string text = "{";
  for (size_t m = 0; m < members.size(); ++m) {
    const int lux = 1000 * static_cast<int>(m);
    text += std::string(m > 0 ? "," : "") + "\"" + members[m].second + "\":{\"NofaceGammaSet\":[" +
            nofaceRecord(lux, lux + 1, 0) + "],\"FaceGammaSet\":[" +
            faceRecord(lux, lux + 2, 0.0, 1.0, 0) + "]}";
  }
  text += "}";
  for (size_t m = 0; m < members.size(); ++m) {
    SCOPED_TRACE(members[m].second);
    mNoface.clear();
    mFace.clear();
    ASSERT_EQ(parseText(text, members[m].first), 0);
    ASSERT_EQ(mNoface.size(), 1u);
    ASSERT_EQ(mFace.size(), 1u);
    EXPECT_EQ(mNoface[0].luxLow, 1000 * static_cast<int>(m));
    EXPECT_EQ(mFace[0].luxHigh, 1000 * static_cast<int>(m) + 2);
  }
}

// Failing and partial files: result, log lines (exactly, in order) and what was appended.
TEST_F(GammaConfigParamsTest, FailingAndPartialFilesGiveTheirResultLinesAndRecords) {
  const std::string goodFace = faceRecord(0, 100, 0.0, 1.0, 3);
  std::string nullEntry = rampArray(0);
  nullEntry.replace(nullEntry.find(",5,"), 3, ",null,");  // entry 5 is null
  const std::string nullEntryRecord = "{\"luxLow\":1,\"luxHigh\":2,\"gammaTable\":" + nullEntry +
                                      ",\"zoomRatioLow\":1,\"zoomRatioHigh\":1}";
  struct Case {
    const char* name;
    std::string text;
    int cameraType;
    int result;
    std::vector<std::string> lines;
    size_t noface;  // records appended
    size_t face;
  };
  // An unparsable document or a camera type outside the five gives -1; a missing member gives 0
  // with nothing read; a null member or a set that is not an array gives -1 after any records
  // already appended; a bad table or missing scalar still appends its record.
  const std::vector<Case> cases = {
      {"not JSON",
       "{\"MainGammaSet\": [1, 2",
       1,
       -1,
       {"[GammaConfigParams] Failed to open and parse tuning json file!!!"},
       0,
       0},
      {"empty file",
       "",
       1,
       -1,
       {"[GammaConfigParams] Failed to open and parse tuning json file!!!"},
       0,
       0},
      {"camera type 3",
       cameraFile("MainGammaSet", {nofaceRecord(0, 1, 0)}, {goodFace}),
       3,
       -1,
       {"[GammaConfigParams] Unsupport CameraMode!!!"},
       0,
       0},
      {"missing camera member",
       cameraFile("MainGammaSet", {nofaceRecord(0, 1, 0)}, {goodFace}),
       2,
       0,
       {"[ConfigParams] Has no UWGammaSet!!!"},
       0,
       0},
      {"top level is an array",
       "[1, 2, 3]",
       16,
       0,
       {"[ConfigParams] Has no FrontGammaSet!!!"},
       0,
       0},
      {"camera member null",
       "{\"TeleGammaSet\": null}",
       4,
       -1,
       {"[GammaConfigParams] json object is NULL in NofaceGamma params parser!!!"},
       0,
       0},
      {"NofaceGammaSet not an array",
       "{\"UteleGammaSet\":{\"NofaceGammaSet\":{}}}",
       8,
       -1,
       {"[GammaConfigParams] Json object is NULL or not array object!!!"},
       0,
       0},
      {"missing FaceGammaSet",
       "{\"MainGammaSet\":{\"NofaceGammaSet\":[" + nofaceRecord(0, 1, 0) + "," +
           nofaceRecord(1, 2, 0) + "]}}",
       1,
       -1,
       {"[GammaConfigParams] Json object is NULL or not array object!!!"},
       2,
       0},
      {"256-entry table",
       cameraFile("MainGammaSet",
                  {"{\"luxLow\":1,\"luxHigh\":2,\"zoomRatioLow\":1,\"zoomRatioHigh\":1,"
                   "\"gammaTable\":" +
                   rampArray(1, 256) + "}"},
                  {}),
       1,
       0,
       {"[GammaConfigParams] Error Length of Json Array object!!!",
        "[GammaConfigParams] NofaceGammaSet[0] gammaTable is incomplete, missing entries are 0"},
       1,
       0},
      {"null entry in gammaTable",
       cameraFile("MainGammaSet", {nullEntryRecord}, {}),
       1,
       0,
       {"[GammaConfigParams] json_array_object 'gammaTable' is null",
        "[GammaConfigParams] NofaceGammaSet[0] gammaTable is incomplete, missing entries are 0"},
       1,
       0},
      {"gammaTable not an array",
       cameraFile("MainGammaSet", {},
                  {"{\"luxLow\":1,\"luxHigh\":2,\"faceLightRatioLow\":0,\"faceLightRatioHigh\":1,"
                   "\"zoomRatioLow\":1,\"zoomRatioHigh\":1,\"gammaTable\":7}"}),
       1,
       0,
       {"[GammaConfigParams] Json object is not array object!!!",
        "[GammaConfigParams] FaceGammaSet[0] gammaTable is incomplete, missing entries are 0"},
       0,
       1},
      {"missing scalar member",
       cameraFile("MainGammaSet",
                  {"{\"luxLow\":1,\"zoomRatioLow\":1,\"zoomRatioHigh\":1,\"gammaTable\":" +
                   rampArray(0) + "}"},
                  {}),
       1,
       0,
       {"[GammaConfigParams] json_object 'luxHigh' is null"},
       1,
       0},
      {"null record",
       cameraFile("MainGammaSet", {"null"}, {}),
       1,
       0,
       {"[GammaConfigParams] jsonObjectPtr or tag is NULL: (nil), ",  // name pointer follows
        "[GammaConfigParams] jsonObjectPtr or tag is NULL: (nil), ",
        "[GammaConfigParams] jsonObjectPtr or tag is NULL: (nil), ",
        "[GammaConfigParams] jsonObjectPtr or tag is NULL: (nil), ",
        "[GammaConfigParams] jsonObjectPtr or tag or defaultValuePtr is NULL: (nil), ",
        "[GammaConfigParams] NofaceGammaSet[0] gammaTable is incomplete, missing entries are 0"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mNoface.clear();
    mFace.clear();
    EXPECT_EQ(parseText(c.text, c.cameraType), c.result);
    const std::vector<std::string> lines = odtLines();
    ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Lines printing pointers are compared up to the first pointer that is not null.
      const std::string& want = c.lines[i];
      if (want.back() == ' ') {
        EXPECT_EQ(lines[i].substr(0, want.size()), want);
      } else {
        EXPECT_EQ(lines[i], want);
      }
    }
    EXPECT_EQ(mNoface.size(), c.noface);
    EXPECT_EQ(mFace.size(), c.face);
  }
}

TEST_F(GammaConfigParamsTest, IncompleteRecordsKeepWhatWasReadAndZeroTheRest) {
  std::string nullEntry = rampArray(100);
  nullEntry.replace(nullEntry.find(",105,"), 5, ",null,");  // entry 5 is null
  const std::string text = cameraFile(
      "MainGammaSet",
      {"{\"luxLow\":7,\"gammaTable\":" + nullEntry + "}",
       "{\"luxLow\":8,\"luxHigh\":9,\"gammaTable\":" + rampArray(100, 256) + "}", "null"},
      {});
  ASSERT_EQ(parseText(text, 1), 0);
  ASSERT_EQ(mNoface.size(), 3u);
  // A null entry: the entries before it are written, the rest stay 0.
  EXPECT_EQ(mNoface[0].luxLow, 7);
  // Members the record lacks stay 0.
  EXPECT_EQ(mNoface[0].luxHigh, 0);
  EXPECT_EQ(mNoface[0].zoomRatioHigh, 0.0f);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(mNoface[0].gammaTable[i], i < 5 ? 100 + i : 0) << i;
  // A wrong length: an all-zero table.
  EXPECT_EQ(mNoface[1].luxHigh, 9);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(mNoface[1].gammaTable[i], 0) << i;
  // A null record: all zero.
  EXPECT_EQ(mNoface[2].luxLow, 0);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(mNoface[2].gammaTable[i], 0) << i;
}

TEST_F(GammaConfigParamsTest, NumbersAreNarrowedAsTheRecordTypesSay) {
  // Lux bounds read as ints (a fraction truncates, beyond the int range saturates); ratios as
  // floats (a double beyond the float range becomes an infinity).
  const std::string text =
      "{\"MainGammaSet\":{\"NofaceGammaSet\":[],\"FaceGammaSet\":[{\"luxLow\":12.75,"
      "\"luxHigh\":1e12,\"faceLightRatioLow\":0.1,\"faceLightRatioHigh\":1e300,"
      "\"zoomRatioLow\":-1e300,\"zoomRatioHigh\":\"2.5\",\"gammaTable\":" +
      rampArray(0) + "}]}}";
  ASSERT_EQ(parseText(text, 1), 0);
  ASSERT_EQ(mFace.size(), 1u);
  EXPECT_EQ(mFace[0].luxLow, 12);
  EXPECT_EQ(mFace[0].luxHigh, 2147483647);
  EXPECT_EQ(mFace[0].faceLightRatioLow, 0.1f);
  EXPECT_EQ(mFace[0].faceLightRatioHigh, INFINITY);
  EXPECT_EQ(mFace[0].zoomRatioLow, -INFINITY);
  // A string holding a number is read as that number.
  EXPECT_EQ(mFace[0].zoomRatioHigh, 2.5f);
}

TEST_F(GammaConfigParamsTest, ParseReadsTheTuningFileUnderTheDeviceRoot) {
  gammatest::writeDeviceFile(
      mRoot.path(), gammatest::kTuningPath,
      cameraFile("FrontGammaSet", {nofaceRecord(3, 4, 9)}, {faceRecord(5, 6, 0.0, 1.0, 2)}));
  GammaConfigParams* config = GammaConfigParams::getInstance();
  EXPECT_EQ(GammaConfigParams::getInstance(), config);
  // The camera type is the second argument, 16 selecting FrontGammaSet; the fixed tuning path
  // under the root is read whatever the first argument holds.
  EXPECT_EQ(config->parse(12345, 16, mNoface, mFace), 0);
  ASSERT_EQ(mNoface.size(), 1u);
  EXPECT_EQ(mNoface[0].gammaTable[256], 9 + 256);
  // Camera type 3 is refused and appends nothing.
  EXPECT_EQ(config->parse(-1, 3, mNoface, mFace), -1);
  EXPECT_EQ(mNoface.size(), 1u);

  std::filesystem::remove(mRoot.path() + gammatest::kTuningPath);
  platform::logClear();
  // With the tuning file removed the parse fails with the open-and-parse line.
  EXPECT_EQ(config->parse(0, 16, mNoface, mFace), -1);
  EXPECT_EQ(odtLines(), std::vector<std::string>{
                            "[GammaConfigParams] Failed to open and parse tuning json file!!!"});

  GammaConfigParams::release();
  EXPECT_EQ(GammaConfigParams::sInstance, nullptr);
  GammaConfigParams::release();  // nothing to release
  EXPECT_NO_OUTSTANDING_MEMORY();
}

TEST_F(GammaConfigParamsTest, TypedGetters) {
  json_object* object = json_tokener_parse(
      "{\"flag\":true,\"n\":-7,\"x\":0.5,\"ints\":[1,2,3],\"floats\":[0.25,-1.5],"
      "\"holey\":[1,null,3],\"scalar\":4}");
  ASSERT_NE(object, nullptr);
  GammaConfigParams* config = GammaConfigParams::getInstance();
  platform::logClear();

  // The overload follows the default's type: bool, int and float scalars return the value or the
  // default, and the array forms take a pointer and a count and return 0 or -1.
  EXPECT_TRUE(config->getConfigParams(object, "flag", false));
  EXPECT_EQ(config->getConfigParams(object, "n", 3), -7);
  EXPECT_EQ(config->getConfigParams(object, "x", 2.0f), 0.5f);
  int ints[3] = {};
  EXPECT_EQ(config->getConfigParams(object, "ints", ints, 3), 0);
  EXPECT_EQ(ints[2], 3);
  float floats[2] = {};
  EXPECT_EQ(config->getConfigParams(object, "floats", floats, 2), 0);
  EXPECT_EQ(floats[1], -1.5f);
  EXPECT_TRUE(odtLines().empty());

  // Defaults and failures, each with its line.
  EXPECT_TRUE(config->getConfigParams(object, "missing", true));
  EXPECT_EQ(config->getConfigParams(nullptr, "n", 3), 3);
  EXPECT_EQ(config->getConfigParams(object, nullptr, 1.5f), 1.5f);
  // The read stops at the null element: entries before it are written, later ones keep their old
  // values.
  int holey[3] = {9, 9, 9};
  EXPECT_EQ(config->getConfigParams(object, "holey", holey, 3), -1);
  EXPECT_EQ(holey[0], 1);  // written before the null element
  EXPECT_EQ(holey[2], 9);
  EXPECT_EQ(config->getConfigParams(object, "missing", ints, 3), -1);
  EXPECT_EQ(config->getConfigParams(object, "scalar", floats, 1), -1);
  // ints has three elements, so a count of 2 fails the length check.
  EXPECT_EQ(config->getConfigParams(object, "ints", floats, 2), -1);
  EXPECT_EQ(config->getConfigParams(object, "ints", static_cast<int*>(nullptr), 3), -1);
  const std::vector<std::string> lines = odtLines();
  // Each failing call above logs one line, in call order.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[GammaConfigParams] json_object 'missing' is null");
  EXPECT_EQ(lines[1].rfind("[GammaConfigParams] jsonObjectPtr or tag is NULL: (nil), 0x", 0), 0u);
  EXPECT_EQ(lines[2].rfind("[GammaConfigParams] jsonObjectPtr or tag is NULL: 0x", 0), 0u);
  EXPECT_NE(lines[2].find(", (nil)"), std::string::npos);
  EXPECT_EQ(lines[3], "[GammaConfigParams] json_array_object 'holey' is null");
  EXPECT_EQ(lines[4], "[GammaConfigParams] json_array_object is null");
  EXPECT_EQ(lines[5], "[GammaConfigParams] Json object is not array object!!!");
  EXPECT_EQ(lines[6], "[GammaConfigParams] Error Length of Json Array object!!!");
  EXPECT_EQ(
      lines[7].rfind("[GammaConfigParams] jsonObjectPtr or tag or defaultValuePtr is NULL: 0x", 0),
      0u);
  // Releases the document parsed at the start; the getters only read from it.
  json_object_put(object);
}

}  // namespace
