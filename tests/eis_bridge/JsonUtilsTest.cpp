/*
 * Tests the JSON configuration reader: the typed getters first, then loading a camera
 * configuration file into an EIS_CFG and checking the bytes it fills. Each loading test builds the
 * JSON text with cam() and doc(), writes it into a temporary directory and clears the log. It then
 * calls loadConfiguration with a section index, a selector, a camera and a calibration model, and
 * reads the result back through NodeConfig's raw byte views and the lines logged under kTag.
 * NodeConfig holds the zeroed camera records the loader writes into. Its destructor calls
 * freeConfiguration before it frees those records, so LUTs left behind by any load are released.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "ByteRecords.h"
#include "EISConfig.h"
#include "JsonUtils.h"
#include "platform/log_capture.h"
#include "support/TestSupport.h"

using rapidjson::Value;

namespace {

// Log tag whose lines logged() and qvtest::logLines() search; lines written under any other tag
// are not seen by these checks.
const char kTag[] = "SUPER_EIS_JNI";

using eistest::rd;

// Block slots of a camera entry, in slot order.
enum Block { kIntrinsicsBlock, kTimingBlock, kOis1Block, kOis2Block, kGravityBlock, kTuningBlock };
// Byte size of each block, indexed by Block. For example kOis2Block is 104 bytes, which is why
// zeros(28, 19) below, covering bytes 28..103, reaches exactly to the end of OIS set 2.
const size_t kBlockSizes[] = {80, 24, 60, 104, 20, 40};

// A configuration laid out as the stabilisation node sets it up: ten zeroed camera entries,
// each with its six zeroed blocks.
struct NodeConfig {
  // The configuration under test; each load passes its address to loadConfiguration, and a new
  // fixture per TEST_F gives every test a fresh copy.
  EIS_CFG cfg;

  // Zeroes all of cfg, so camCfg and camCfgExt start null and the loader fills the camGeneralCfg
  // entries unless a test sets one of the other layouts. calloc zeroes every entry and block, so
  // any field the loader does not write reads back as zero.
  NodeConfig() {
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.camGeneralCfg = static_cast<EIS_CAM_GENERAL_CFG*>(
        calloc(EIS_MAX_CAMERA_ENTRIES, sizeof(EIS_CAM_GENERAL_CFG)));
    for (int i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_GENERAL_CFG& e = cfg.camGeneralCfg[i];
      e.intrinsics = static_cast<EIS_CAM_INTRINSICS*>(calloc(1, sizeof(EIS_CAM_INTRINSICS)));
      e.timing = static_cast<EIS_CAM_TIMING*>(calloc(1, sizeof(EIS_CAM_TIMING)));
      e.ois = static_cast<EIS_OIS_CFG*>(calloc(1, sizeof(EIS_OIS_CFG)));
      e.oisExt = static_cast<EIS_OIS_CFG_EXT*>(calloc(1, sizeof(EIS_OIS_CFG_EXT)));
      e.gravity = static_cast<EIS_GRAVITY_CFG*>(calloc(1, sizeof(EIS_GRAVITY_CFG)));
      e.tuning = static_cast<EIS_TUNING_CFG*>(calloc(1, sizeof(EIS_TUNING_CFG)));
    }
  }
  // freeConfiguration must run while the intrinsics blocks still exist, because the LUT pointers
  // and lengths it clears live inside them. Freeing the blocks first would make it read freed
  // memory.
  ~NodeConfig() {
    JsonUtils::freeConfiguration(&cfg);
    for (int i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_GENERAL_CFG& e = cfg.camGeneralCfg[i];
      free(e.intrinsics);
      free(e.timing);
      free(e.ois);
      free(e.oisExt);
      free(e.gravity);
      free(e.tuning);
    }
    free(cfg.camGeneralCfg);
  }
  // A copy would share the calloc'd pointers, and both destructors would free them.
  NodeConfig(const NodeConfig&) = delete;
  NodeConfig& operator=(const NodeConfig&) = delete;

  // Raw views: the entry array sits behind the pointer at byte 128, a block behind its slot.
  const uint8_t* top() const { return reinterpret_cast<const uint8_t*>(&cfg); }
  // Follows the pointer stored at byte 128 of EIS_CFG instead of using cfg.camGeneralCfg, so a
  // test notices if that field moves. Entries are 64 bytes apart; for example entry 3 starts 192
  // bytes past that pointer.
  const uint8_t* entry(unsigned i) const {
    return rd<const uint8_t*>(top(), 128) + EIS_CAM_GENERAL_CFG_SIZE * i;
  }
  // Block slot pointers start at byte 16 of an entry, 8 bytes apart in Block order. For example
  // kTimingBlock (1) is read at byte 24 and kTuningBlock (5) at byte 56.
  const uint8_t* block(unsigned i, Block b) const {
    return rd<const uint8_t*>(entry(i), 16 + 8 * b);
  }
  // The forward LUT pointer is at byte 16 of the intrinsics block and the backward one at byte 32.
  // Their lengths sit right after them, at bytes 24 and 40.
  const float* lut(unsigned i, bool backward) const {
    return rd<const float*>(block(i, kIntrinsicsBlock), backward ? 32 : 16);
  }
  uint32_t lutLength(unsigned i, bool backward) const {
    return rd<uint32_t>(block(i, kIntrinsicsBlock), backward ? 40 : 24);
  }
  // Stride of one camGeneralCfg entry, written as a number so the offsets stay independent of the
  // struct declaration.
  static constexpr size_t EIS_CAM_GENERAL_CFG_SIZE = 64;
};

// One expected field: its byte offset, kind ('f' float, 'u' u32, 'i' i32) and value.
struct Field {
  size_t offset;
  char kind;
  // Held as a double and cast to the field's kind before comparing. A value such as 1.2 is
  // therefore checked as float(1.2), the same rounding the stored float gets.
  double value;
};

// Lays the values out as consecutive 4-byte floats; for example floats(64, {1.2, 1.25, 0.75})
// gives offsets 64, 68 and 72.
std::vector<Field> floats(size_t offset, std::initializer_list<double> values) {
  std::vector<Field> out;
  for (double v : values) {
    out.push_back({offset, 'f', v});
    offset += 4;
  }
  return out;
}

// count float zeros, 4 bytes apart; zeros(28, 19) covers bytes 28..103.
std::vector<Field> zeros(size_t offset, int count) {
  std::vector<Field> out;
  for (int i = 0; i < count; ++i) out.push_back({offset + 4 * i, 'f', 0.0});
  return out;
}

// Concatenates the groups in order, so a record's expectations can mix literal fields with
// floats() and zeros() runs.
std::vector<Field> fields(std::initializer_list<std::vector<Field>> groups) {
  std::vector<Field> out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// A null base fails the ASSERT, which returns from this helper only and skips the field checks.
// Each field is read with rd at its offset. Kinds other than 'f' and 'u' take the int32 branch,
// and every failure names the record and the byte.
void expectFields(const uint8_t* base, const std::vector<Field>& expected, const char* what) {
  ASSERT_NE(base, nullptr) << what;
  for (const Field& f : expected) {
    switch (f.kind) {
      case 'f':
        EXPECT_EQ(rd<float>(base, f.offset), static_cast<float>(f.value))
            << what << " byte " << f.offset;
        break;
      case 'u':
        EXPECT_EQ(rd<uint32_t>(base, f.offset), static_cast<uint32_t>(f.value))
            << what << " byte " << f.offset;
        break;
      default:
        EXPECT_EQ(rd<int32_t>(base, f.offset), static_cast<int32_t>(f.value))
            << what << " byte " << f.offset;
    }
  }
}

// Required general and per-camera keys of a camera object.
const char kGeneral[] = R"("frameSize":[1920,1080],"gridSize":[5,4],"gridSizePreToCur":[3,2],)"
                        R"("frameOutSize":[1280,720],"cropFactor":[1.2,1.25],"strength":0.5)";
// Every camera object ends with these two keys. Giving one of them the wrong kind, as the "no
// frame interval" case does, makes the load refuse.
const char kTimingKeys[] = R"("frameInterval":33333,"Readout":10000)";

// A camera object; members in `first` come first and so take precedence over later ones.
std::string cam(const std::string& first = "", bool general = true) {
  // Members in first take precedence over the same keys later in the object. For example
  // cam("\"strength\":1") puts an integer strength ahead of kGeneral's 0.5, and the load is
  // refused. general = false leaves out the general keys; later elements use this, and their loads
  // still succeed.
  std::string body = first.empty() ? "" : first + ",";
  if (general) body += std::string(kGeneral) + ",";
  return "{" + body + kTimingKeys + "}";
}

// Builds {"Ver":"V1","<section>":[...]}; with no elements the section is an empty array.
std::string doc(const std::string& section, const std::vector<std::string>& elements) {
  std::string body = "{\"Ver\":\"V1\",\"" + section + "\":[";
  for (size_t i = 0; i < elements.size(); ++i) body += (i ? "," : "") + elements[i];
  return body + "]}";
}

class JsonUtilsTest : public ::testing::Test {
 protected:
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the loader opens it. Reusing the default name overwrites the previous body. A
  // name with directories needs them to exist first.
  std::string write(const std::string& body, const std::string& name = "eis_camera.vcfg") {
    const std::string path = dir.file(name);
    std::ofstream(path) << body;
    return path;
  }
  // Clears the log before loading, so logged() sees only this load's lines. secondGyro defaults to
  // 1, which makes the loader take "lagCoeffsSecondGyro" when it is present.
  int load(const std::string& body, int section, EISOutput selector, unsigned camera,
           const std::string& model, int secondGyro = 1) {
    const std::string path = write(body);
    platform::logClear();
    return JsonUtils::loadConfiguration(path, section, selector, camera, model, &config.cfg,
                                        secondGyro);
  }
  static bool logged(const std::string& text) { return qvtest::logContains(kTag, text); }

  // Sets HOST_DEVICE_ROOT to empty for every test, and the other tests pass full temporary paths.
  // ReadsTheVendorFileThroughTheDeviceRoot overrides it with the temporary directory.
  qvtest::ScopedEnv root{"HOST_DEVICE_ROOT", ""};
  qvtest::TempDir dir;
  // Declared last, so it is destroyed first: its freeConfiguration runs while dir and the
  // environment are still in place.
  NodeConfig config;
};

// --- Typed getters --------------------------------------------------------------------------

template <typename T>
std::string got(const Value& o, const char* name) {
  // v is value-initialised, so a refused lookup never reads garbage; a refusal prints "-", and
  // anything else is streamed. A bool prints as 1 or 0, and a string prints its text.
  T v{};
  if (!JSONGet(o, name, v)) return "-";
  std::ostringstream s;
  s << v;
  return s.str();
}

// Each row gives what each getter kind reports for one member. "one" passes every integer kind but
// neither real kind. "huge" (1e39) is beyond the float maximum of about 3.4e38, so only double
// takes it. 4294967296 (2^32) fits only the long kinds, 2147483648 (2^31) also fits unsigned int,
// and 2^63 only unsigned long.
TEST(JsonGetters, EachKindAcceptsOnlyItsValues) {
  rapidjson::Document d;
  d.Parse(R"({"one":1,"minus":-1,"real":1.0,"huge":1e39,"u32max1":4294967296,)"
          R"("i32max1":2147483648,"i64max1":9223372036854775808,"s":"s","t":true,"n":null})");
  ASSERT_FALSE(d.HasParseError());
  const struct {
    const char* name;
    const char* asInt;
    const char* asUint;
    const char* asLong;
    const char* asUlong;
    const char* asDouble;
    const char* asFloat;
    const char* asString;
    const char* asBool;
  } rows[] = {
      {"one", "1", "1", "1", "1", "-", "-", "-", "-"},
      {"minus", "-1", "-", "-1", "-", "-", "-", "-", "-"},
      // An integer literal is no real; a real is no integer.
      {"real", "-", "-", "-", "-", "1", "1", "-", "-"},
      // Beyond the float range.
      {"huge", "-", "-", "-", "-", "1e+39", "-", "-", "-"},
      {"u32max1", "-", "-", "4294967296", "4294967296", "-", "-", "-", "-"},
      {"i32max1", "-", "2147483648", "2147483648", "2147483648", "-", "-", "-", "-"},
      {"i64max1", "-", "-", "-", "9223372036854775808", "-", "-", "-", "-"},
      {"s", "-", "-", "-", "-", "-", "-", "s", "-"},
      {"t", "-", "-", "-", "-", "-", "-", "-", "1"},
      {"n", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"missing", "-", "-", "-", "-", "-", "-", "-", "-"},
  };
  // SCOPED_TRACE adds the member name to every failure inside the loop body.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(got<int>(d, r.name), r.asInt);
    EXPECT_EQ(got<unsigned int>(d, r.name), r.asUint);
    EXPECT_EQ(got<long>(d, r.name), r.asLong);
    EXPECT_EQ(got<unsigned long>(d, r.name), r.asUlong);
    EXPECT_EQ(got<double>(d, r.name), r.asDouble);
    EXPECT_EQ(got<float>(d, r.name), r.asFloat);
    EXPECT_EQ(got<const char*>(d, r.name), r.asString);
    EXPECT_EQ(got<bool>(d, r.name), r.asBool);
  }

  // Any member, of any kind; the iterator form reports existence.
  const Value* any = nullptr;
  // The Value pointer form finds a member of any kind, null included.
  EXPECT_TRUE(JSONGet(d, "n", any));
  EXPECT_TRUE(any && any->IsNull());
  EXPECT_FALSE(JSONGet(d, "missing", any));
  Value::ConstMemberIterator it;
  // The iterator form only reports whether the member exists.
  EXPECT_TRUE(JSONGet(d, "s", it));
  EXPECT_FALSE(JSONGet(d, "missing", it));

  // Not an object: nothing is found.
  int v = 0;
  // Called on a string value, which is no object, the getter finds nothing; a null name is refused
  // as well.
  EXPECT_FALSE(JSONGet(d["s"], "s", v));
  EXPECT_FALSE(JSONGet(d, nullptr, v));
}

// Each test in this block reads an array with a fixed count, and an array of any other length is
// refused.
TEST(JsonGetters, ArraysNeedExactlyNElementsOfTheKind) {
  rapidjson::Document d;
  d.Parse(R"({"ints":[1,2,3],"mixed":[1,"x",3],"empty":[],"reals":[0.5,1.5],)"
          R"("strings":["a","b"],"bools":[true,false],"notArray":1})");
  ASSERT_FALSE(d.HasParseError());
  int ints[3] = {0, 0, 0};
  EXPECT_TRUE(JSONGetArray(d, "ints", ints, 3));
  EXPECT_EQ(ints[2], 3);
  // Three elements with count 2 or 4: a mismatch in either direction is refused.
  EXPECT_FALSE(JSONGetArray(d, "ints", ints, 2));
  EXPECT_FALSE(JSONGetArray(d, "ints", ints, 4));

  // Stored in order while the kind is right.
  int mixed[3] = {-7, -7, -7};
  // Refused at "x", but element 0 was already written, while elements 1 and 2 keep -7. A failed
  // read can leave a partly written buffer.
  EXPECT_FALSE(JSONGetArray(d, "mixed", mixed, 3));
  EXPECT_EQ(mixed[0], 1);
  EXPECT_EQ(mixed[1], -7);
  EXPECT_EQ(mixed[2], -7);

  // An empty array with count 0 succeeds without touching the null buffer.
  EXPECT_TRUE(JSONGetArray<int>(d, "empty", nullptr, 0));
  EXPECT_FALSE(JSONGetArray<int>(d, "notArray", ints, 1));
  EXPECT_FALSE(JSONGetArray<int>(d, "missing", ints, 1));

  float reals[2];
  double realsD[2];
  EXPECT_TRUE(JSONGetArray(d, "reals", reals, 2));
  EXPECT_TRUE(JSONGetArray(d, "reals", realsD, 2));
  EXPECT_EQ(reals[1], 1.5f);
  EXPECT_FALSE(JSONGetArray(d, "ints", reals, 3)) << "integer literals are no reals";
  const char* strings[2];
  EXPECT_TRUE(JSONGetArray(d, "strings", strings, 2));
  EXPECT_STREQ(strings[1], "b");
  // Starting from the opposite values proves that both elements were written.
  bool bools[2] = {false, true};
  EXPECT_TRUE(JSONGetArray(d, "bools", bools, 2));
  EXPECT_TRUE(bools[0]);
  EXPECT_FALSE(bools[1]);
  long longs[3];
  unsigned long ulongs[3];
  unsigned int uints[3];
  // The same integer literals are accepted into long, unsigned long and unsigned int buffers.
  EXPECT_TRUE(JSONGetArray(d, "ints", longs, 3));
  EXPECT_TRUE(JSONGetArray(d, "ints", ulongs, 3));
  EXPECT_TRUE(JSONGetArray(d, "ints", uints, 3));
}

// --- Files -------------------------------------------------------------------------------------

TEST_F(JsonUtilsTest, CommentsParse) {
  // Both line and block comments are accepted around and inside the document. The body has no
  // "Ver", so loadConfiguration does not need one.
  const std::string body =
      "// leading line comment\n{\"LIVE_PHOTO\": /* block */ [" + cam() + "] // trailing\n}";
  // The arguments are section 6 (LIVE_PHOTO), selector 1, camera 0 and model "LIVEPHOTO".
  EXPECT_EQ(load(body, 6, 1, 0, "LIVEPHOTO"), 1);
  EXPECT_TRUE(logged("]: Loading video configuration file from " + dir.file("eis_camera.vcfg") +
                     " cfgIdx 1"));
}

// The error offset is 8 because characters 0..7 are `{"a": 1 ` and byte 8 is the quote that opens
// "b". Three lines are logged: the loading line, the parse error, then the failure.
TEST_F(JsonUtilsTest, UnreadableFilesAreRefusedWithTheirTexts) {
  // A syntax error: the offset is that of the member the comma should have preceded.
  EXPECT_EQ(load("{\"a\": 1 \"b\": 2}", 6, 1, 0, "LIVEPHOTO"), 0);
  auto lines = qvtest::logLines(kTag);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].priority, 6);
  EXPECT_EQ(lines[1].text.rfind("[json_parse_file][", 0), 0u) << lines[1].text;
  EXPECT_NE(
      lines[1].text.find("]: Error(offset 8): Missing a comma or '}' after an object member."),
      std::string::npos)
      << lines[1].text;
  EXPECT_NE(lines[2].text.find("]: Failed to load configuration"), std::string::npos);

  platform::logClear();
  // A directory path is refused before parsing, with its own message.
  EXPECT_EQ(JsonUtils::loadConfiguration(dir.path(), 6, 1, 0, "LIVEPHOTO", &config.cfg, 1), 0);
  EXPECT_TRUE(logged("]: the file name was directory " + dir.path()));

  platform::logClear();
  const std::string missing = dir.file("absent.vcfg");
  // A file that does not exist is refused, and the general failure line is still logged.
  EXPECT_EQ(JsonUtils::loadConfiguration(missing, 6, 1, 0, "LIVEPHOTO", &config.cfg, 1), 0);
  EXPECT_TRUE(logged("]: can not open the file: " + missing));
  EXPECT_TRUE(logged("]: Failed to load configuration"));
}

// Closed, the nesting sits in a member named "deep"; cam() puts that member first and the loader
// skips it. The version reader copes with the same depth when "Ver" comes after it.
TEST_F(JsonUtilsTest, DeepNestingIsParsedWithoutExhaustingTheStack) {
  // A million nested arrays, far more than the thread's stack holds as recursive calls: cut
  // short they are a parse error, closed they are a member the reader ignores.
  const size_t depth = 1000000;
  const std::string open(depth, '['), close(depth, ']');
  EXPECT_EQ(load("{\"LIVE_PHOTO\":" + open, 6, 1, 0, "LIVEPHOTO"), 0);
  EXPECT_TRUE(logged("]: Failed to load configuration"));
  EXPECT_EQ(load(doc("LIVE_PHOTO", {cam("\"deep\":" + open + close)}), 6, 1, 0, "LIVEPHOTO"), 1);
  // Zero-initialised because loadConfigurationVersion adds no terminator; only the first two bytes
  // are compared.
  char version[7] = {};
  EXPECT_TRUE(JsonUtils::loadConfigurationVersion(
      write("{\"nest\":" + open + close + ",\"Ver\":\"V9\"}"), version));
  EXPECT_EQ(std::string(version, 2), "V9");
}

TEST_F(JsonUtilsTest, ReadsTheVendorFileThroughTheDeviceRoot) {
  // The directories and file live under the temporary root. The log shows the unprefixed path,
  // while the file is only found under the root.
  qvtest::ScopedEnv deviceRoot("HOST_DEVICE_ROOT", dir.path());
  std::filesystem::create_directories(dir.path() + "/odm/etc/camera");
  write(doc("LIVE_PHOTO", {cam()}), "odm/etc/camera/eis_camera.vcfg");
  platform::logClear();
  EXPECT_EQ(
      JsonUtils::loadConfiguration(EIS_CONFIG_FILE_PATH, 6, 1, 0, "LIVEPHOTO", &config.cfg, 1), 1);
  EXPECT_TRUE(logged("]: Loading video configuration file from /odm/etc/camera/eis_camera.vcfg"));
}

// Each case is refused. The integer strength fails because the float getter refuses integer
// literals. 30x30 is 900 nodes, more than the 825 the buffer holds. -5x-5 is refused too, even
// though its product of 25 would fit. A section with the wrong name, or a root that is no object,
// logs the same "no correct item" line.
TEST_F(JsonUtilsTest, RefusedConfigurationsReturnZero) {
  const struct {
    const char* what;
    std::string body;
    const char* text;  // expected error text, or null
  } cases[] = {
      {"integer strength", doc("LIVE_PHOTO", {cam("\"strength\":1")}), nullptr},
      {"three crop factors", doc("LIVE_PHOTO", {cam("\"cropFactor\":[1.0,1.0,1.0]")}), nullptr},
      {"no frame interval", doc("LIVE_PHOTO", {cam("\"frameInterval\":\"x\"")}), nullptr},
      {"grid beyond the buffer", doc("LIVE_PHOTO", {cam("\"gridSize\":[30,30]")}),
       "]: gridSize 30x30 does not fit the grid buffer of 825 nodes"},
      {"negative grid", doc("LIVE_PHOTO", {cam("\"gridSize\":[-5,-5]")}),
       "]: gridSize -5x-5 does not fit the grid buffer of 825 nodes"},
      {"no section", doc("SAT_EIS", {cam()}),
       "]: there was no correct item for SuperEIS and SAT_EIS"},
      {"empty section", doc("LIVE_PHOTO", {}), "]: format was not correct"},
      {"section not an array", "{\"LIVE_PHOTO\":{}}", "]: format was not correct"},
      {"root not an object", "[1]", "]: there was no correct item for SuperEIS and SAT_EIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same load arguments for every case; only the body differs.
    EXPECT_EQ(load(c.body, 6, 1, 0, "LIVEPHOTO"), 0);
    if (c.text) {
      EXPECT_TRUE(logged(c.text));
    }
  }
  // The largest grid the buffer holds, and the real form of the strength, pass.
  EXPECT_EQ(
      load(doc("LIVE_PHOTO", {cam("\"gridSize\":[25,33],\"strength\":1.0")}), 6, 1, 0, "LIVEPHOTO"),
      1);
  // 25x33 is exactly 825 nodes, the largest grid accepted.
  EXPECT_EQ(config.cfg.gridSize[1], 33);
  EXPECT_EQ(config.cfg.strength, 1.0f);

  // Section indices outside the table.
  EXPECT_EQ(load(doc("LIVE_PHOTO", {cam()}), 7, 1, 0, "LIVEPHOTO"), 0);
  EXPECT_EQ(load(doc("LIVE_PHOTO", {cam()}), -1, 1, 0, "LIVEPHOTO"), 0);
  EXPECT_TRUE(logged("]: there was no correct item for SuperEIS and SAT_EIS"));

  // No camera records to fill: refused after the parse.
  EIS_CFG bare;
  std::memset(&bare, 0, sizeof(bare));
  platform::logClear();
  EXPECT_EQ(JsonUtils::loadConfiguration(write(doc("LIVE_PHOTO", {cam()})), 6, 1, 0, "LIVEPHOTO",
                                         &bare, 1),
            0);
  EXPECT_TRUE(logged("]: error input camCfg: 1, (nil), (nil)"));
}

// Each section index 0..6 is loaded by its own name. Only indices 0, 1 and 6 log a "Loading from"
// line; the others log none.
TEST_F(JsonUtilsTest, SectionsNameThemselvesInTheLog) {
  const struct {
    int section;
    const char* name;
    const char* line;
  } cases[] = {{0, "SuperEIS", "]: Loading from SuperEIS"},
               {1, "SAT_EIS", "]: Loading from SAT_EIS"},
               {2, "SuperEIS_4K60", nullptr},
               {3, "SuperEIS_Movie", nullptr},
               {4, "SAT_EIS_30FPS", nullptr},
               {5, "SAT_EIS_60FPS", nullptr},
               {6, "LIVE_PHOTO", "]: Loading from LIVE_PHOTO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each element carries cameraID 0 and calibModle "SATEIS". Section 6 uses model "LIVEPHOTO",
    // and the other sections use "SATEIS" with camera 0 so that the element matches.
    const std::string model = c.section == 6 ? "LIVEPHOTO" : "SATEIS";
    EXPECT_EQ(load(doc(c.name, {cam("\"cameraID\":0,\"calibModle\":\"SATEIS\"")}), c.section, 1, 0,
                   model),
              1);
    EXPECT_TRUE(logged("]: cameracfg cnt 1"));
    int loadingLines = 0;
    for (const auto& l : qvtest::logLines(kTag))
      if (l.text.find("]: Loading from ") != std::string::npos) ++loadingLines;
    // Exactly one loading line for the named sections, and none for the rest.
    EXPECT_EQ(loadingLines, c.line ? 1 : 0);
    if (c.line) {
      EXPECT_TRUE(logged(c.line));
    }
  }
}

// Elements that differ in frameInterval (1000 + index) and frameSize width (100 + index).
std::vector<std::string> numberedCameras(int count, const std::string& extra = "") {
  // Element i has frameInterval 1000+i, width 100+i and FrameDelay i+2; element 3, for example,
  // gives 1003, 103 and 5. These keys come first, so they override kGeneral and kTimingKeys. extra
  // is appended directly, so it must start with a comma.
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(cam("\"frameInterval\":" + std::to_string(1000 + i) + ",\"frameSize\":[" +
                      std::to_string(100 + i) + ",50],\"FrameDelay\":" + std::to_string(i + 2) +
                      extra));
  }
  return out;
}

TEST_F(JsonUtilsTest, LivePhotoModelTakesTheFirstTenElements) {
  // Twelve elements, but only the first ten fill entries. The log still reports all twelve.
  ASSERT_EQ(load(doc("LIVE_PHOTO", numberedCameras(12)), 6, 1, 0, "LIVEPHOTO"), 1);
  EXPECT_EQ(config.cfg.cameraCount, 10u);
  EXPECT_EQ(config.cfg.frameSize[0], 100) << "general part from element 0";
  EXPECT_EQ(config.cfg.deferredFrameCount, 2) << "FrameDelay of element 0";
  for (unsigned i = 0; i < 10; ++i) {
    // Entry i takes i as its id and element i's frameInterval; entry 4, for example, gets id 4 and
    // interval 1004.
    EXPECT_EQ(rd<int32_t>(config.entry(i), 0), static_cast<int32_t>(i));
    EXPECT_EQ(rd<uint32_t>(config.block(i, kTimingBlock), 0), 1000 + i);
  }
  EXPECT_TRUE(logged("]: cameracfg cnt 12"));
  EXPECT_TRUE(logged("]: mEISConfig.deferredFrameCount 2"));
}

TEST_F(JsonUtilsTest, LivePhotoOtherModelsMatchCameraAndCalibrationModel) {
  std::vector<std::string> elements = {
      cam("\"cameraID\":3,\"calibModle\":\"LIVE_EIS_wide\",\"FrameDelay\":1"),
      cam("\"calibModle\":\"LIVE_EIS_tele\",\"FrameDelay\":9"),  // no cameraID: no match
      cam("\"cameraID\":3,\"calibModle\":\"LIVE_EIS_tele\",\"FrameDelay\":4,"
          "\"frameSize\":[640,480],\"frameInterval\":2222"),
  };
  // Camera 3 with model "LIVE_EIS_tele" needs both keys to match. The first element has the wrong
  // model and the second has no id, so only the third is taken: one entry, with its frame size and
  // FrameDelay.
  ASSERT_EQ(load(doc("LIVE_PHOTO", elements), 6, 1, 3, "LIVE_EIS_tele"), 1);
  EXPECT_EQ(config.cfg.cameraCount, 1u);
  EXPECT_EQ(config.cfg.frameSize[0], 640);
  EXPECT_EQ(config.cfg.deferredFrameCount, 4);
  EXPECT_EQ(rd<int32_t>(config.entry(0), 0), 3) << "entry 0 carries the camera as its id";
  EXPECT_EQ(rd<uint32_t>(config.block(0, kTimingBlock), 0), 2222u);
  EXPECT_TRUE(logged("]: get camCfg[3]LIVE_EIS_tele seccess"));
  EXPECT_TRUE(logged("]: mEISConfig.deferredFrameCount 4"));

  // No match: refused, and the configuration keeps what it had.
  std::vector<uint8_t> before(config.top(), config.top() + sizeof(EIS_CFG));
  std::vector<uint8_t> entryBefore(config.block(0, kTimingBlock),
                                   config.block(0, kTimingBlock) + 24);
  EXPECT_EQ(load(doc("LIVE_PHOTO", elements), 6, 1, 4, "LIVE_EIS_tele"), 0);
  EXPECT_EQ(std::memcmp(before.data(), config.top(), sizeof(EIS_CFG)), 0);
  EXPECT_EQ(std::memcmp(entryBefore.data(), config.block(0, kTimingBlock), 24), 0);
}

TEST_F(JsonUtilsTest, SatSectionsGroupElementsBySelector) {
  // SAT sections 1, 4 and 5 group elements in tens by selector: selector 1 takes 10..19, selector
  // 2 takes 20..29, and selector 3 is refused.
  for (int section : {1, 4, 5}) {
    const std::string name = section == 1   ? "SAT_EIS"
                             : section == 4 ? "SAT_EIS_30FPS"
                                            : "SAT_EIS_60FPS";
    SCOPED_TRACE(name);
    // Selector 1 reads elements 10..19: twelve elements are too few.
    EXPECT_EQ(load(doc(name, numberedCameras(12)), section, 1, 0, "OTHER"), 0);
    // The first missing index is reported: with twelve elements, items 10 and 11 exist and item 12
    // does not.
    EXPECT_TRUE(logged("]: camera item 12 is missing, the section holds 12"));
    EXPECT_EQ(load(doc(name, numberedCameras(20)), section, 3, 0, "OTHER"), 0);

    // Entry i gets id i and element 10+i's frameInterval, and the general part comes from element
    // 10.
    ASSERT_EQ(load(doc(name, numberedCameras(20)), section, 1, 0, "OTHER"), 1);
    EXPECT_EQ(config.cfg.cameraCount, 10u);
    EXPECT_EQ(config.cfg.frameSize[0], 110) << "general part from element 10";
    for (unsigned i = 0; i < 10; ++i) {
      EXPECT_EQ(rd<int32_t>(config.entry(i), 0), static_cast<int32_t>(i));
      EXPECT_EQ(rd<uint32_t>(config.block(i, kTimingBlock), 0), 1010 + i);
    }

    // The last selector, 2, reads elements 20..29 of exactly thirty; selector 3 is refused even
    // when the section holds its elements.
    ASSERT_EQ(load(doc(name, numberedCameras(30)), section, 2, 0, "OTHER"), 1);
    EXPECT_EQ(config.cfg.frameSize[0], 120) << "general part from element 20";
    // Entry 9 of selector 2 comes from element 29: 1000 + 29.
    EXPECT_EQ(rd<uint32_t>(config.block(9, kTimingBlock), 0), 1029u);
    EXPECT_EQ(load(doc(name, numberedCameras(40)), section, 3, 0, "OTHER"), 0);

    // "SATEIS": elements 0..k-1.
    ASSERT_EQ(load(doc(name, numberedCameras(3)), section, 2, 0, "SATEIS"), 1);
    EXPECT_EQ(config.cfg.cameraCount, 3u);
    EXPECT_EQ(config.cfg.frameSize[0], 100);
    EXPECT_EQ(rd<uint32_t>(config.block(2, kTimingBlock), 0), 1002u);
  }
}

TEST_F(JsonUtilsTest, PerCameraSectionsMatchOrFallBackToTheCameraElement) {
  std::vector<std::string> elements = numberedCameras(3);
  elements.push_back(cam("\"cameraID\":1,\"calibModle\":\"LIVE_EIS_front\",\"frameInterval\":7"));
  // Per-camera sections 0, 2 and 3 fill a single entry. An element matching both cameraID and
  // calibModle is taken first; otherwise the element at the camera's index is taken.
  for (int section : {0, 2, 3}) {
    SCOPED_TRACE(section);
    const std::string name = section == 0   ? "SuperEIS"
                             : section == 2 ? "SuperEIS_4K60"
                                            : "SuperEIS_Movie";
    // Camera 1 matches the appended element, with interval 7, so element 1 (interval 1001) is not
    // used.
    ASSERT_EQ(load(doc(name, elements), section, 1, 1, "LIVE_EIS_front"), 1);
    EXPECT_EQ(config.cfg.cameraCount, 1u);
    EXPECT_EQ(rd<int32_t>(config.entry(0), 0), 1);
    EXPECT_EQ(rd<uint32_t>(config.block(0, kTimingBlock), 0), 7u);

    // No element matches camera 2 and "LIVE_EIS_wide", so element 2 is taken, and entry 0 gets 2
    // as its id.
    ASSERT_EQ(load(doc(name, elements), section, 1, 2, "LIVE_EIS_wide"), 1);
    EXPECT_EQ(rd<int32_t>(config.entry(0), 0), 2);
    EXPECT_EQ(rd<uint32_t>(config.block(0, kTimingBlock), 0), 1002u) << "element [camera]";

    EXPECT_EQ(load(doc(name, elements), section, 1, 5, "LIVE_EIS_wide"), 0);
    EXPECT_TRUE(logged("]: camera item 5 is missing, the section holds 4"));
    // Camera 4 of four elements is one past the end.
    EXPECT_EQ(load(doc(name, elements), section, 1, 4, "LIVE_EIS_wide"), 0);
    EXPECT_TRUE(logged("]: camera item 4 is missing, the section holds 4"));

    // Only the first ten elements stand for cameras 0..9, however many the section holds.
    ASSERT_EQ(load(doc(name, numberedCameras(11)), section, 1, 9, "LIVE_EIS_wide"), 1);
    EXPECT_EQ(rd<uint32_t>(config.block(0, kTimingBlock), 0), 1009u);
    EXPECT_EQ(load(doc(name, numberedCameras(11)), section, 1, 10, "LIVE_EIS_wide"), 0);
    EXPECT_TRUE(logged("]: camera item 10 is missing, the section holds 11"));
  }
}

// --- Byte placement ----------------------------------------------------------------------------

const char kRichConfig[] = R"({
  "Ver": "V1.2.3",
  "LIVE_PHOTO": [
    {
      "cameraID": 0, "calibModle": "LIVE_EIS_main", "FrameDelay": 3,
      "frameSize": [4000, 3000], "gridSize": [25, 33], "gridSizePreToCur": [5, 6],
      "frameOutSize": [3840, 2160], "cropFactor": [1.2, 1.25], "strength": 0.75,
      "gyroInterval": 5, "oisInterval": 2, "gravityInterval": 7,
      "strengthDeferMin": 0.5, "strengthDeferMax": 0.95,
      "exposureThresholdMin": 111, "exposureThresholdMax": 222,
      "frameInterval": 33333, "Readout": -12,
      "lagCoeffs": [1.5, 2.5, 3.5, 4.5], "lagCoeffsSecondGyro": [5.5, 6.5, 7.5, 8.5],
      "fullFrameSize": [4032, 3024],
      "oisEnabled": 2, "oisExposureFactor": 0.125, "oisLag": 9,
      "oisLagCoeffs": [0.25, 0.5, 0.75, 1.25],
      "oisCoeffsX": [11.5, 12.5, 13.5, 14.5], "oisCoeffsY": [21.5, 22.5, 23.5, 24.5],
      "oisSSCoeffs": [31.5, 32.5, 33.5, 34.5],
      "oisMergeCoeffsX": [41.5, 42.5], "oisMergeCoeffsY": [51.5, 52.5],
      "oisSRCenter": [61.5, 62.5], "oisSRFactorZ": 0.625,
      "gravityEnabled": 1, "gravityLagCoeffs": [71.5, 72.5, 73.5, 74.5],
      "cameraModel": {
        "focalLengthX": 1000.5, "focalLengthY": 1001.5,
        "opticalCenterX": 2000.25, "opticalCenterY": 1500.75,
        "forwardProjLength": 3, "forwardProjLUT": [0.5, 1.5, 2.5],
        "backwardProjLength": 2, "backwardProjLUT": [3.5, 4.5]
      },
      "GyroOrientation": [0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5],
      "undistortion": 1, "panningEnabled": 2, "horizontalEnabled": 3,
      "maxHzlCorrectAngle": 10.5
    },
    { "frameInterval": 40000, "Readout": 7 }
  ]
})";

// Checks the first element of kRichConfig field by field at fixed offsets, for example frameSize
// 4000x3000 at bytes 32 and 36 and the three floats from byte 64. The second element, which gives
// only the timing keys, is checked for defaults.
TEST_F(JsonUtilsTest, EveryFieldLandsAtItsByteOffset) {
  ASSERT_EQ(load(kRichConfig, 6, 1, 0, "LIVEPHOTO"), 1);
  expectFields(config.top(),
               fields({{{8, 'u', 2}, {24, 'u', 5}, {28, 'u', 2}},
                       {{32, 'i', 4000}, {36, 'i', 3000}, {40, 'i', 3840}, {44, 'i', 2160}},
                       {{48, 'i', 25}, {52, 'i', 33}, {56, 'i', 5}, {60, 'i', 6}},
                       floats(64, {1.2, 1.25, 0.75}),
                       {{76, 'i', 3}, {88, 'f', 0.5}, {92, 'f', 0.95}},
                       {{96, 'u', 111}, {100, 'u', 222}, {120, 'u', 7}}}),
               "EIS_CFG");
  // Entry 0 holds the id, then the full frame size 4032x3024 at bytes 4 and 8.
  expectFields(config.entry(0), {{0, 'i', 0}, {4, 'i', 4032}, {8, 'i', 3024}}, "entry 0");
  // Focal lengths and optical centre come first at bytes 0..12, then the LUT lengths at 24 and 40.
  // The nine GyroOrientation floats run from byte 44 to 76, filling the 80-byte block.
  expectFields(config.block(0, kIntrinsicsBlock),
               fields({floats(0, {1000.5, 1001.5, 2000.25, 1500.75}),
                       {{24, 'u', 3}, {40, 'u', 2}},
                       floats(44, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5})}),
               "intrinsics");
  // Forward LUT [0.5, 1.5, 2.5] and backward LUT [3.5, 4.5] are copied into allocated arrays.
  ASSERT_NE(config.lut(0, false), nullptr);
  ASSERT_NE(config.lut(0, true), nullptr);
  EXPECT_EQ(config.lut(0, false)[2], 2.5f);
  EXPECT_EQ(config.lut(0, true)[1], 4.5f);
  // "lagCoeffsSecondGyro" is preferred.
  expectFields(config.block(0, kTimingBlock),
               fields({{{0, 'u', 33333}, {4, 'i', -12}}, floats(8, {5.5, 6.5, 7.5, 8.5})}),
               "timing");
  // Both OIS blocks start with these 60 bytes: mode, lag, exposure factor, lag coefficients, then
  // X and Y. Set 2 adds the SS coefficients at 60, then merge X, merge Y, SR centre and SR factor
  // up to byte 104.
  const std::vector<Field> oisCommon = fields({{{0, 'u', 2}, {4, 'i', 9}, {8, 'f', 0.125}},
                                               floats(12, {0.25, 0.5, 0.75, 1.25}),
                                               floats(28, {11.5, 12.5, 13.5, 14.5}),
                                               floats(44, {21.5, 22.5, 23.5, 24.5})});
  expectFields(config.block(0, kOis1Block), oisCommon, "OIS set 1");
  expectFields(config.block(0, kOis2Block),
               fields({oisCommon, floats(60, {31.5, 32.5, 33.5, 34.5}),
                       floats(76, {41.5, 42.5, 51.5, 52.5, 61.5, 62.5, 0.625})}),
               "OIS set 2");
  // Gravity: the enable flag, then four lag coefficients.
  expectFields(config.block(0, kGravityBlock),
               fields({{{0, 'u', 1}}, floats(4, {71.5, 72.5, 73.5, 74.5})}), "gravity");
  // Tuning starts with three flags. maxHzlCorrectAngle sits at byte 12, followed by the strength
  // values, with the exposure thresholds at 28 and 32.
  expectFields(config.block(0, kTuningBlock),
               fields({{{0, 'i', 1}, {4, 'i', 2}, {8, 'i', 3}},
                       floats(12, {10.5, 0.75, 0.5, 0.95}),
                       {{28, 'u', 111}, {32, 'u', 222}, {36, 'u', 2}}}),
               "tuning");

  // The second element gives only the required keys: defaults everywhere else.
  expectFields(config.entry(1), {{0, 'i', 1}, {4, 'i', 0}, {8, 'i', 0}}, "entry 1");
  // Only frameInterval and Readout are given; the lag coefficients stay zero.
  expectFields(config.block(1, kTimingBlock),
               fields({{{0, 'u', 40000}, {4, 'i', 7}}, floats(8, {0, 0, 0, 0})}), "timing 1");
  // Element 1 gets its own defaults instead of element 0's values: for example byte 16 holds 0.9
  // where element 0 had 0.75, and the thresholds become 10000 and 15000.
  expectFields(config.block(1, kTuningBlock),
               fields({{{0, 'i', 0}, {4, 'i', 0}, {8, 'i', 0}},
                       floats(12, {0, 0.9, 0.8, 0.909}),
                       {{28, 'u', 10000}, {32, 'u', 15000}, {36, 'u', 0}}}),
               "tuning 1");
  // Without OIS or gravity keys these blocks stay all zero over their full size.
  for (Block b : {kOis1Block, kOis2Block, kGravityBlock}) {
    const std::vector<uint8_t> zeros(kBlockSizes[b], 0);
    EXPECT_EQ(std::memcmp(config.block(1, b), zeros.data(), zeros.size()), 0) << "block " << b;
  }
  // Without "cameraModel" no forward LUT is allocated, and its length stays zero.
  EXPECT_EQ(config.lut(1, false), nullptr);
  EXPECT_EQ(config.lutLength(1, false), 0u);

  // Without the second gyro, "lagCoeffs".
  ASSERT_EQ(load(kRichConfig, 6, 1, 0, "LIVEPHOTO", 0), 1);
  expectFields(config.block(0, kTimingBlock), floats(8, {1.5, 2.5, 3.5, 4.5}), "timing, one gyro");
}

// An incomplete OIS term set leaves its coefficients zero, but the load still succeeds.
TEST_F(JsonUtilsTest, OisSetTwoNeedsItsCoefficientsForItsMode) {
  const std::string xy =
      R"("oisCoeffsX":[1.5,2.5,3.5,4.5],"oisCoeffsY":[5.5,6.5,7.5,8.5],"oisLag":4)";
  const std::string sr = R"("oisSRCenter":[9.5,10.5],"oisSRFactorZ":11.5)";
  const std::string ss = R"("oisSSCoeffs":[1.5,1.5,1.5,1.5],"oisMergeCoeffsX":[2.5,2.5])";
  std::vector<std::string> elements = {
      // Mode 2 without "oisMergeCoeffsY".
      cam("\"oisEnabled\":2," + xy + "," + sr + "," + ss),
      // Mode 3 needs only the SR terms; the shift terms are not read.
      cam("\"oisEnabled\":3," + xy + "," + sr + "," + ss + ",\"oisMergeCoeffsY\":[3.5,3.5]", false),
      // Mode 3 without "oisSRFactorZ".
      cam("\"oisEnabled\":3," + xy + ",\"oisSRCenter\":[9.5,10.5]", false),
      // Set 1 needs X and Y both.
      cam("\"oisEnabled\":1,\"oisCoeffsX\":[1.5,2.5,3.5,4.5]", false),
  };
  // Element 0 (mode 2, no merge Y) keeps set 1 but leaves set 2 zero from byte 28. Element 1 (mode
  // 3) fills set 2's X/Y and SR terms but not SS or merge. Element 2 lacks the SR factor. Element
  // 3 has X without Y.
  ASSERT_EQ(load(doc("LIVE_PHOTO", elements), 6, 1, 0, "LIVEPHOTO"), 1);
  const std::vector<Field> head = {{0, 'u', 2}, {4, 'i', 4}};
  const std::vector<Field> xyFields =
      fields({floats(28, {1.5, 2.5, 3.5, 4.5}), floats(44, {5.5, 6.5, 7.5, 8.5})});
  // 19 floats from byte 28 cover bytes 28..103, the rest of the 104-byte set 2 after its head.
  const std::vector<Field> zeroFrom28 = zeros(28, 19);  // bytes 28..103

  expectFields(config.block(0, kOis1Block), fields({head, xyFields}), "element 0, set 1");
  expectFields(config.block(0, kOis2Block), fields({head, zeroFrom28}), "element 0, set 2");

  // Mode 3 skips bytes 60..91, even though element 1 supplies the SS and merge terms; the SR
  // centre and factor land at 92..100.
  expectFields(config.block(1, kOis2Block),
               fields({{{0, 'u', 3}}, xyFields, zeros(60, 8), floats(92, {9.5, 10.5, 11.5})}),
               "element 1, set 2");
  expectFields(config.block(2, kOis1Block), fields({{{0, 'u', 3}}, xyFields}), "element 2, set 1");
  expectFields(config.block(2, kOis2Block), fields({{{0, 'u', 3}}, zeroFrom28}),
               "element 2, set 2");
  // X alone is not stored: set 1's X and Y slots, bytes 28..59, stay zero.
  expectFields(config.block(3, kOis1Block), fields({{{0, 'u', 1}}, zeros(28, 8)}),
               "element 3, set 1");
}

// --- LUTs and freeing --------------------------------------------------------------------------

std::string withLuts(int forward, int backward) {
  // Forward values are i+0.5 and backward values are i+0.25; for example withLuts(2, 1) gives
  // [0.5, 1.5] and [0.25]. A count of 0 yields an empty array with length 0.
  std::string fwd, bwd;
  for (int i = 0; i < forward; ++i) fwd += (i ? "," : "") + std::to_string(i) + ".5";
  for (int i = 0; i < backward; ++i) bwd += (i ? "," : "") + std::to_string(i) + ".25";
  return "\"cameraModel\":{\"forwardProjLength\":" + std::to_string(forward) +
         ",\"forwardProjLUT\":[" + fwd + "],\"backwardProjLength\":" + std::to_string(backward) +
         ",\"backwardProjLUT\":[" + bwd + "]}";
}

TEST_F(JsonUtilsTest, LutLengthsMustMatchTheirArrays) {
  // Length 4 with three values: refused, and nothing is left allocated (LSan).
  EXPECT_EQ(load(doc("LIVE_PHOTO", {cam("\"cameraModel\":{\"forwardProjLength\":4,"
                                        "\"forwardProjLUT\":[0.5,1.5,2.5]}")}),
                 6, 1, 0, "LIVEPHOTO"),
            0);
  // The refused forward LUT leaves no pointer and no length behind.
  EXPECT_EQ(config.lut(0, false), nullptr);
  EXPECT_EQ(config.lutLength(0, false), 0u);
  // The backward LUT fails after the forward one was read: the forward LUT stays with its
  // length (freed by freeConfiguration), the backward one is empty.
  EXPECT_EQ(load(doc("LIVE_PHOTO", {cam("\"cameraModel\":{\"forwardProjLength\":2,"
                                        "\"forwardProjLUT\":[0.5,1.5],\"backwardProjLength\":1,"
                                        "\"backwardProjLUT\":[1]}")}),
                 6, 1, 0, "LIVEPHOTO"),
            0);
  ASSERT_NE(config.lut(0, false), nullptr);
  EXPECT_EQ(config.lutLength(0, false), 2u);
  EXPECT_EQ(config.lut(0, false)[1], 1.5f);
  EXPECT_EQ(config.lut(0, true), nullptr);
  EXPECT_EQ(config.lutLength(0, true), 0u);

  // Lengths 0, 1 and 300.
  ASSERT_EQ(load(doc("LIVE_PHOTO", {cam(withLuts(0, 1)), cam(withLuts(300, 300), false)}), 6, 1, 0,
                 "LIVEPHOTO"),
            1);
  EXPECT_EQ(config.lut(0, false), nullptr);
  EXPECT_EQ(config.lutLength(0, true), 1u);
  EXPECT_EQ(config.lut(0, true)[0], 0.25f);
  EXPECT_EQ(config.lutLength(1, false), 300u);
  EXPECT_EQ(config.lut(1, false)[299], 299.5f);
  EXPECT_EQ(config.lut(1, true)[299], 299.25f);
}

TEST_F(JsonUtilsTest, FreeAndReloadCyclesKeepPointersAndLengthsTogether) {
  const std::string body = doc(
      "LIVE_PHOTO", {cam(withLuts(3, 2)), cam(withLuts(4, 5), false), cam(withLuts(1, 1), false)});
  // Each cycle loads three LUT pairs, then frees. The free must null every pointer and zero every
  // length of the three entries.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(load(body, 6, 1, 0, "LIVEPHOTO"), 1);
    EXPECT_EQ(config.lutLength(1, true), 5u);
    JsonUtils::freeConfiguration(&config.cfg);
    for (unsigned i = 0; i < 3; ++i) {
      for (bool backward : {false, true}) {
        EXPECT_EQ(config.lut(i, backward), nullptr);
        EXPECT_EQ(config.lutLength(i, backward), 0u);
      }
    }
  }
  // A camera switch that fails to reload leaves no length beside a null LUT.
  ASSERT_EQ(load(body, 6, 1, 0, "LIVEPHOTO"), 1);
  JsonUtils::freeConfiguration(&config.cfg);
  // Camera 8 with this model matches no element and is past the three elements, so the load is
  // refused. The lengths cleared by the preceding free stay zero.
  EXPECT_EQ(load(body, 6, 1, 8, "LIVE_EIS_mainizoom"), 0);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(config.lutLength(i, false), 0u);
    EXPECT_EQ(config.lutLength(i, true), 0u);
  }
  // Reloading without a free in between replaces the LUTs instead of leaking them, also
  // when the reload fills fewer entries (LSan checks the fixture's final free).
  const std::string oneCamera =
      doc("LIVE_PHOTO", {cam("\"cameraID\":2,\"calibModle\":\"LIVE_EIS_wide\"," + withLuts(2, 2))});
  // Two full loads in a row replace the LUTs. The one-camera load then writes only entry 0, so
  // entry 1 keeps its earlier LUT until the final free clears it.
  ASSERT_EQ(load(body, 6, 1, 0, "LIVEPHOTO"), 1);
  ASSERT_EQ(load(body, 6, 1, 0, "LIVEPHOTO"), 1);
  ASSERT_EQ(load(oneCamera, 6, 1, 2, "LIVE_EIS_wide"), 1);
  EXPECT_EQ(config.cfg.cameraCount, 1u);
  EXPECT_EQ(config.lutLength(1, true), 5u) << "entry 1 still holds the earlier LUT";
  JsonUtils::freeConfiguration(&config.cfg);
  EXPECT_EQ(config.lut(1, true), nullptr);
  // A null configuration is accepted without effect.
  JsonUtils::freeConfiguration(nullptr);
}

// The test covers three layouts: the 184-byte records that camCfg points to, the 264-byte records
// that camCfgExt points to, and reloads that fill fewer records than the load before.
TEST_F(JsonUtilsTest, AlternativeRecordLayoutsAreFilledAndFreed) {
  // The 184-byte layout takes precedence over the entries of camGeneralCfg.
  config.cfg.camCfg = static_cast<EIS_CAM_CFG*>(calloc(EIS_MAX_CAMERA_ENTRIES, 184));
  ASSERT_EQ(load(kRichConfig, 6, 1, 0, "LIVEPHOTO"), 1);
  // The camCfg pointer is read from byte 16 of EIS_CFG. In record 0 the LUT pointers sit at 24 and
  // 40 and the timing starts at byte 88.
  const uint8_t* r = rd<const uint8_t*>(config.top(), 16);
  expectFields(r,
               fields({{{0, 'i', 0}},
                       floats(8, {1000.5, 1001.5, 2000.25, 1500.75}),
                       {{32, 'u', 3}, {48, 'u', 2}},
                       floats(52, {0.5}),
                       floats(84, {8.5}),
                       {{88, 'u', 33333}, {92, 'i', -12}},
                       floats(96, {5.5, 6.5, 7.5, 8.5}),
                       {{112, 'i', 4032}, {116, 'i', 3024}, {120, 'u', 2}, {124, 'i', 9}},
                       floats(128, {0.125, 0.25}),
                       floats(148, {11.5}),
                       floats(176, {24.5})}),
               "184-byte record 0");
  EXPECT_EQ(rd<const float*>(r, 24)[2], 2.5f);
  EXPECT_EQ(rd<const float*>(r, 40)[1], 4.5f);
  expectFields(r + 184, {{0, 'i', 1}, {88, 'u', 40000}}, "184-byte record 1");
  // With camCfg set, the camGeneralCfg entries stay as the constructor zeroed them.
  EXPECT_EQ(rd<uint32_t>(config.block(0, kTimingBlock), 0), 0u) << "camGeneralCfg untouched";
  JsonUtils::freeConfiguration(&config.cfg);
  // freeConfiguration also resets the camCfg pointer.
  EXPECT_EQ(config.cfg.camCfg, nullptr);

  config.cfg.camCfgExt = static_cast<EIS_CAM_CFG_EXT*>(calloc(EIS_MAX_CAMERA_ENTRIES, 264));
  ASSERT_EQ(load(kRichConfig, 6, 1, 0, "LIVEPHOTO"), 1);
  // The camCfgExt pointer is at byte 112. Its 264-byte records keep the 184-byte prefix and add
  // set 2's extra terms from byte 180, the flags at 224 and the lag coefficients at 244.
  r = rd<const uint8_t*>(config.top(), 112);
  expectFields(
      r,
      fields({{{0, 'i', 0}, {88, 'u', 33333}, {120, 'u', 2}},
              floats(148, {11.5}),
              floats(180, {31.5, 32.5, 33.5, 34.5, 41.5, 42.5, 51.5, 52.5, 61.5, 62.5, 0.625}),
              {{224, 'i', 1}, {228, 'i', 2}, {232, 'i', 3}, {236, 'f', 10.5}, {240, 'u', 1}},
              floats(244, {5.5, 6.5, 7.5, 8.5})}),
      "264-byte record 0");
  EXPECT_EQ(rd<const float*>(r, 24)[0], 0.5f);
  JsonUtils::freeConfiguration(&config.cfg);
  EXPECT_EQ(config.cfg.camCfgExt, nullptr);

  // A reload that fills fewer records than the load before leaves the others' LUTs to the
  // free, which takes every record's (LSan checks that none stays behind).
  const std::string two = doc("LIVE_PHOTO", {cam(withLuts(3, 2)), cam(withLuts(4, 5), false)});
  const std::string one = doc(
      "LIVE_PHOTO", {cam("\"cameraID\":1,\"calibModle\":\"LIVE_EIS_front\"," + withLuts(1, 1))});
  // Each layout loads two cameras, then one. Record 1 must still hold its backward LUT of length
  // 5, at byte 48, for the following free to release.
  for (bool extended : {false, true}) {
    if (extended) {
      config.cfg.camCfgExt = static_cast<EIS_CAM_CFG_EXT*>(calloc(EIS_MAX_CAMERA_ENTRIES, 264));
    } else {
      config.cfg.camCfg = static_cast<EIS_CAM_CFG*>(calloc(EIS_MAX_CAMERA_ENTRIES, 184));
    }
    ASSERT_EQ(load(two, 6, 1, 0, "LIVEPHOTO"), 1);
    ASSERT_EQ(load(one, 6, 1, 1, "LIVE_EIS_front"), 1);
    EXPECT_EQ(config.cfg.cameraCount, 1u);
    r = rd<const uint8_t*>(config.top(), extended ? 112 : 16);
    EXPECT_EQ(rd<uint32_t>(r + (extended ? 264 : 184), 48), 5u) << "record 1 keeps its LUT";
    JsonUtils::freeConfiguration(&config.cfg);
  }
}

// loadConfigurationVersion copies the "Ver" text, and the 0x5A filler shows that it never writes a
// terminator after it.
TEST_F(JsonUtilsTest, VersionIsCopiedWithoutTerminator) {
  char version[10];
  std::memset(version, 0x5A, sizeof(version));
  platform::logClear();
  EXPECT_TRUE(JsonUtils::loadConfigurationVersion(write("{\"Ver\":\"V1.2\"}"), version));
  EXPECT_EQ(std::string(version, 4), "V1.2");
  EXPECT_EQ(version[4], 0x5A) << "no terminator is added";
  EXPECT_TRUE(logged("]: Configuration Version: V1.2"));

  std::memset(version, 0, sizeof(version));
  // At most seven bytes are copied: "ABCDEFGHIJ" yields "ABCDEFG", and the earlier zero fill ends
  // the string.
  EXPECT_TRUE(JsonUtils::loadConfigurationVersion(write("{\"Ver\":\"ABCDEFGHIJ\"}"), version));
  EXPECT_STREQ(version, "ABCDEFG");

  platform::logClear();
  // A non-string "Ver", a truncated file and a directory are each refused, and each logs its own
  // line.
  EXPECT_FALSE(JsonUtils::loadConfigurationVersion(write("{\"Ver\":7}"), version));
  EXPECT_TRUE(logged("]: Configuration no member called Ver!"));
  EXPECT_FALSE(JsonUtils::loadConfigurationVersion(write("{\"Ver\":"), version));
  EXPECT_TRUE(logged("]: Failed to load configuration"));
  EXPECT_FALSE(JsonUtils::loadConfigurationVersion(dir.path(), version));
  EXPECT_TRUE(logged("]: the file name was directory " + dir.path()));
}

}  // namespace
