/*
 * Exercises the camera deliverable's exported entry points through one HostLibrary load that every
 * EntryPoints test shares. Tests pass null and valid records, compare the status codes, and match
 * the log lines taken from the platform log buffer against the expected function names and
 * messages. Other tests check that getAlgoAPI writes only its five slots, that engines of each
 * kind are created and released, and that the static model-parameter record matches byte for byte.
 * The first test must run before any setLogLevel call because it reads the load-time mask, while
 * the two other deliverables each get a load of their own.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "HostLibrary.h"
#include "RecordOffsets.h"
#include "support/TestSupport.h"

using qvhost::HostLibrary;
using qvhost::Record;

namespace {

// A deliverable from the build's lib folder.
std::string deliverable(const std::string& name) {
  // Without QV_BUILD_DIR the path is relative to the working directory: name "X" gives
  // "./lib/libX.so", and with QV_BUILD_DIR=/b it gives "/b/lib/libX.so".
  const char* dir = getenv("QV_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/lib/lib" + name + ".so";
}

// One load per process: the library's load-time state is what the first test sees.
HostLibrary& camera() {
  // The library is created once in a function static and never destroyed, so it stays loaded for
  // the whole process and each test sees the state left by the tests before it.
  static HostLibrary* lib = new HostLibrary(deliverable("QuorvelHDRTransformCamera"));
  return *lib;
}

// Error lines of the entry points: "[ERROR] [hr_ixen] [ QuorvelHDRTransform] <line>  <fn>() <msg>"
bool isEntryLine(const platform::LogEntry& e, const std::string& fn, const std::string& msg) {
  // Matches the fixed prefix, then a line number of one or more digits, then two spaces; the
  // number itself is not checked.
  static const std::regex prefix(R"(\[ERROR\] \[hr_ixen\] \[ QuorvelHDRTransform\] \d+  )");
  std::smatch m;
  // regex_search may match anywhere in the text, so position 0 is required to reject text that
  // only contains the prefix further in.
  if (!std::regex_search(e.text, m, prefix) || m.position(0) != 0) return false;
  // Everything after the prefix must equal the whole "fn() msg" text, e.g. "algoInitHandle()
  // handle is nullptr!!!", and the entry must also carry priority 6 and the tag "zuveravoz".
  return e.priority == 6 && e.tag == "zuveravoz" && m.suffix().str() == fn + "() " + msg;
}

// Builds an init record of the given kind with gpuPhotoDisable set to 1; the other fields keep
// whatever Record's constructor puts there.
Record initRecord(uint32_t kind) {
  Record r(rec::InitParams::kBytes);
  r.put<uint32_t>(rec::InitParams::APIType, kind);
  r.put<uint8_t>(rec::InitParams::gpuPhotoDisable, 1);
  return r;
}

// Builds the record releaseHandle takes, carrying only the kind.
Record uninitRecord(uint32_t kind) {
  Record r(rec::UninitParams::kBytes);
  r.put<uint32_t>(rec::UninitParams::APIType, kind);
  return r;
}

}  // namespace

// Runs first, while the mask still has its load-time value 1 (error lines only).
TEST(EntryPoints, CodesAndErrorLinesAtLoadTimeMask) {
  HostLibrary& lib = camera();
  ASSERT_TRUE(lib.loaded()) << lib.error();
  // Fails if any earlier test in the process already called setLogLevel, which sets the mask to
  // 63.
  EXPECT_EQ(lib.logMask(), 1);

  void* handle = nullptr;
  Record init = initRecord(1);
  // A real engine is needed so that the cases below can pass a valid handle while another argument
  // is null.
  ASSERT_EQ(lib.algoInitHandle(&handle, init.data()), 0);
  ASSERT_NE(handle, nullptr);

  Record input(rec::InputParams::kBytes);
  Record uninit = uninitRecord(1);
  // Each case is one call with one bad argument, its expected status, and the single error line it
  // must log, or none.
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
    const char* fn;  // nullptr: no line expected
    const char* msg;
  } cases[] = {
      {"null init record",
       [&] {
         // h starts non-null so that only the missing record is at fault, and the expected line
         // names the record, not the handle.
         void* h = (void*)0x1;
         return lib.algoInitHandle(&h, nullptr);
       },
       1, "algoInitHandle", "init param is nullptr!!!"},
      {"null handle pointer", [&] { return lib.algoInitHandle(nullptr, init.data()); }, 1,
       "algoInitHandle", "handle is nullptr!!!"},
      {"process null handle",
       [&] { return lib.processImage(nullptr, nullptr, nullptr, input.data(), nullptr); }, 2,
       "processImage", "process pHandle is nullptr!!!"},
      {"process null input record",
       [&] { return lib.processImage(handle, nullptr, nullptr, nullptr, nullptr); }, 2, nullptr,
       nullptr},
      {"release null handle", [&] { return lib.releaseHandle(nullptr, uninit.data()); }, 3,
       "releaseHandle", "release Handle is nullptr!!!"},
      {"release null record", [&] { return lib.releaseHandle(handle, nullptr); }, 3,
       "releaseHandle", "uninit param is nullptr!!!"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing before each call leaves logTake with only this call's lines.
    platform::logClear();
    EXPECT_EQ(c.call(), c.expected);
    auto lines = platform::logTake();
    if (!c.fn) {
      // A null input record is refused with status 2 but logs nothing at this mask.
      EXPECT_TRUE(lines.empty());
    } else {
      // Exactly one line is allowed; any second line, such as one from the engine, fails the case.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(isEntryLine(lines[0], c.fn, c.msg)) << lines[0].text;
    }
  }

  platform::logClear();
  // The valid handle is released last, after the refused release calls left it intact, and returns
  // 0.
  EXPECT_EQ(lib.releaseHandle(handle, uninit.data()), 0);
  // The engine logs its tear-down first; the entry point's own lines follow.
  std::vector<platform::LogEntry> lines;
  // rfind with position 0 keeps only lines that begin with the entry-point prefix, dropping the
  // engine's own tear-down lines.
  for (auto& e : platform::logTake())
    if (e.text.rfind("[ERROR] [hr_ixen] [ QuorvelHDRTransform]", 0) == 0) lines.push_back(e);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(isEntryLine(lines[0], "releaseHandle", "hdrTransform::releaseHandle, return:0"));
  EXPECT_TRUE(isEntryLine(lines[1], "releaseHandle", "hdrTransform algo releaseHandle done"));
}

TEST(EntryPoints, GetAlgoApiWritesOnlyItsSlots) {
  HostLibrary& lib = camera();
  ASSERT_TRUE(lib.loaded()) << lib.error();
  // getAlgoAPI is looked up by its plain name, unlike the mangled slot symbols below.
  auto getAlgoAPI = reinterpret_cast<int (*)(void*)>(lib.symbol("getAlgoAPI"));
  ASSERT_NE(getAlgoAPI, nullptr);
  // A null table is refused with 65535.
  EXPECT_EQ(getAlgoAPI(nullptr), 65535);

  namespace api = rec::AlgoAPITable;
  // Filling the table with 0xA5 makes any byte the call writes outside its slots visible.
  Record table(api::kBytes, 0xA5);
  ASSERT_EQ(getAlgoAPI(table.data()), 0);
  const struct {
    size_t offset;
    const char* symbol;
  } slots[] = {{api::getVersion, "_Z10getVersionv"},
               {api::setLogLevel, "_Z11setLogLeveli"},
               {api::algoInitHandle, "_Z14algoInitHandlePPvS_"},
               {api::processImage, "_Z12processImagePvP10InputImageP5ImageS_S_"},
               {api::releaseHandle, "_Z13releaseHandlePvS_"}};
  bool written[api::kBytes] = {};
  for (const auto& s : slots) {
    void* expected = lib.symbol(s.symbol);
    ASSERT_NE(expected, nullptr) << s.symbol;
    EXPECT_EQ(table.get<void*>(s.offset), expected) << s.symbol;
    // Each slot holds one 8-byte pointer; its bytes are marked so that the untouched check below
    // skips them.
    for (size_t i = 0; i < 8; ++i) written[s.offset + i] = true;
  }
  for (size_t i = 0; i < api::kBytes; ++i) {
    if (!written[i]) {
      // Every byte outside the five slots must still hold the fill value.
      EXPECT_EQ(table.bytes()[i], 0xA5) << "byte " << i;
    }
  }
  // These two entry points are exported but not placed in the table.
  EXPECT_NE(lib.symbol("createHDRTransform"), nullptr);
  EXPECT_NE(lib.symbol("_Z22GetAIHdrRecoveryParamsv"), nullptr);
}

TEST(EntryPoints, VersionAndLogLevel) {
  HostLibrary& lib = camera();
  ASSERT_TRUE(lib.loaded()) << lib.error();
  platform::logClear();
  // getVersion both returns the string and logs it once, on tag "odt" with priority 4.
  EXPECT_STREQ(lib.getVersion(), "2025_04_11_19_00_MP");
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "odt");
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_EQ(lines[0].text, "HdrTransform version: 2025_04_11_19_00_MP");

  // Every level tried, including 0, 255 and -1, sets the mask to 63, so the argument does not
  // select the mask.
  for (int level : {0, 1, 4, 255, -1}) {
    lib.setLogLevel(level);
    EXPECT_EQ(lib.logMask(), 63) << level;
  }
}

TEST(EntryPoints, EveryKindCreatesAndReleasesAndUnknownKindsAreRefused) {
  HostLibrary& lib = camera();
  ASSERT_TRUE(lib.loaded()) << lib.error();
  // Kinds 0 to 4 are all accepted: each creates a handle and releases with 0.
  for (uint32_t kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    void* handle = nullptr;
    Record init = initRecord(kind);
    ASSERT_EQ(lib.algoInitHandle(&handle, init.data()), 0);
    ASSERT_NE(handle, nullptr);
    Record uninit = uninitRecord(kind);
    EXPECT_EQ(lib.releaseHandle(handle, uninit.data()), 0);
  }

  // Unknown kinds, the first past the last one and a far one: init reports 770, which the host
  // does not see; destroy refuses with 770 and the engine is still deleted (ASan reports a leak
  // otherwise).
  lib.setLogLevel(0);
  for (uint32_t kind : {5u, 9u}) {
    SCOPED_TRACE(kind);
    platform::logClear();
    void* handle = nullptr;
    Record init = initRecord(kind);
    // For an unknown kind the init entry still returns 0 and a non-null handle; the refusal is
    // visible only in its logged return line.
    EXPECT_EQ(lib.algoInitHandle(&handle, init.data()), 0);
    ASSERT_NE(handle, nullptr);
    bool sawInitResult = false;
    for (auto& e : platform::logTake()) {
      if (isEntryLine(e, "algoInitHandle", "hdrTransform::algoInitHandle, return:770"))
        sawInitResult = true;
    }
    EXPECT_TRUE(sawInitResult);
    Record uninit = uninitRecord(kind);
    // The refusal reaches the caller only here, as the release status.
    EXPECT_EQ(lib.releaseHandle(handle, uninit.data()), 770);
  }
}

TEST(EntryPoints, ModelParamsRecordByteForByte) {
  HostLibrary& lib = camera();
  ASSERT_TRUE(lib.loaded()) << lib.error();
  // The getter takes no arguments and returns a pointer to the record.
  auto get = reinterpret_cast<void* (*)()>(lib.symbol("_Z22GetAIHdrRecoveryParamsv"));
  ASSERT_NE(get, nullptr);
  namespace model = rec::AIHdrRecoveryModelParams;
  const uint8_t* params = static_cast<const uint8_t*>(get());
  ASSERT_NE(params, nullptr);
  // A second call must return the identical pointer.
  EXPECT_EQ(get(), params) << "the same static record every time";

  // memcpy reads the fields without assuming their offsets are aligned for char* or int32_t.
  auto ptrAt = [&](size_t off) {
    const char* p;
    memcpy(&p, params + off, 8);
    return p;
  };
  auto intAt = [&](size_t off) {
    int32_t v;
    memcpy(&v, params + off, 4);
    return v;
  };
  ASSERT_NE(ptrAt(model::modelPath), nullptr);
  EXPECT_STREQ(ptrAt(model::modelPath), "/odm/etc/camera/zuveravoz_models/ai_hdr_recovery.bin");
  ASSERT_NE(ptrAt(model::outputName), nullptr);
  EXPECT_STREQ(ptrAt(model::outputName), "output");
  ASSERT_NE(ptrAt(model::runnerString), nullptr);
  EXPECT_STREQ(ptrAt(model::runnerString), "");

  const struct {
    size_t offset;
    int32_t value;
  } ints[] = {
      {model::runnerSetting0, 110},   {model::runnerSetting1, 60},   {model::runnerSetting2, 1},
      {model::runnerSetting3, 13153}, {model::runnerSetting4, 8192}, {model::inShape, 1},
      {model::inShape + 4, 272},      {model::inShape + 8, 272},     {model::inShape + 12, 9},
      {model::outShape, 1},           {model::outShape + 4, 272},    {model::outShape + 8, 272},
      {model::outShape + 12, 6}};
  // known marks the bytes of the checked fields: 8 per string pointer and 4 per int.
  bool known[model::kBytes] = {};
  for (size_t off : {model::modelPath, model::outputName, model::runnerString})
    for (size_t i = 0; i < 8; ++i) known[off + i] = true;
  for (const auto& e : ints) {
    EXPECT_EQ(intAt(e.offset), e.value) << "offset " << e.offset;
    for (size_t i = 0; i < 4; ++i) known[e.offset + i] = true;
  }
  for (size_t i = 0; i < model::kBytes; ++i) {
    if (!known[i]) {
      // Every byte not covered by a checked field must be zero, so any extra non-zero field fails.
      EXPECT_EQ(params[i], 0) << "byte " << i;
    }
  }
}

// Loads two other deliverables side by side to show that each copy has its own log mask and its
// own code.
TEST(Deliverables, EachCopyKeepsItsOwnState) {
  HostLibrary quick(deliverable("QuorvelHDRTransformQuick"));
  HostLibrary portrait(deliverable("QuorvelPortraitHDRTransform"));
  ASSERT_TRUE(quick.loaded()) << quick.error();
  ASSERT_TRUE(portrait.loaded()) << portrait.error();
  // portrait's mask is read before quick is changed, whatever its load-time value is.
  const int portraitMask = portrait.logMask();
  quick.setLogLevel(0);
  EXPECT_EQ(quick.logMask(), 63);
  // Changing quick's level leaves portrait's mask where it was.
  EXPECT_EQ(portrait.logMask(), portraitMask);
  EXPECT_STREQ(portrait.getVersion(), "2025_04_11_19_00_MP");
  // Different addresses for the same symbol show that two separate copies were loaded.
  EXPECT_NE(quick.symbol("getAlgoAPI"), portrait.symbol("getAlgoAPI"));
}
