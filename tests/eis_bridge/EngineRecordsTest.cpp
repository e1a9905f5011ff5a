// The engine contract seen from both sides: records built with the bridge's types are decoded
// by the engine double through their documented byte offsets, and the double is reached the
// way the bridge reaches it, through the vendor loader stand-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vndksupport/linker.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ByteRecords.h"
#include "EISConfig.h"
#include "EISEngine.h"
#include "EISFrame.h"
#include "EISLiveDouble.h"
#include "FrameOffsets.h"
#include "JsonUtils.h"
#include "platform/sphal_loader.h"
#include "support/TestSupport.h"

namespace {

using eistest::put;
using eistest::rd;

// Pointers become integers so they can be written into 8-byte pointer slots of the expected byte
// images.
uint64_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The engine table of the library the loader finds under the engine's name.
class EngineLibrary {
 public:
  // Loads the engine library the same way the bridge does, then calls its entry symbol for the API
  // table; if the library or the symbol is missing, api() stays null and the fixture's SetUp
  // fails.
  EngineLibrary() {
    mHandle = android_load_sphal_library(EIS_LIB_NAME, RTLD_NOW);
    if (!mHandle) return;
    auto get = reinterpret_cast<EISLibGetFunc>(dlsym(mHandle, EIS_LIB_ENTRY));
    mApi = get ? get() : nullptr;
  }
  // The handle is closed once; copying is deleted so two owners never close it twice.
  ~EngineLibrary() {
    if (mHandle) dlclose(mHandle);
  }
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;
  EISLibApi* api() const { return mApi; }

 private:
  void* mHandle = nullptr;
  EISLibApi* mApi = nullptr;
};

// library is a member, so it loads when the fixture is constructed, before SetUp runs; the
// redirect clearing in TearDown is what keeps one test's redirect out of the next fixture's load.
class EngineRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    eisdouble_reset();
    platform_sphal_redirect_clear();
    ASSERT_NE(library.api(), nullptr);
  }
  void TearDown() override { platform_sphal_redirect_clear(); }

  // A null configuration is accepted here, as two tests pass nullptr; any nonzero create result is
  // recorded as a failure, and a null engine is returned.
  EISEngine* create(EIS_CFG* cfg) {
    EISEngine* engine = nullptr;
    EXPECT_EQ(library.api()->Create(nullptr, cfg, &engine), 0);
    return engine;
  }

  EngineLibrary library;
};

// Three loader outcomes are checked: the real library, whose entry is EISLibGet itself; a library
// without the entry, where dlsym fails and dlerror names the symbol; and a missing file, where
// loading fails and dlerror names the file.
TEST(EngineLoader, FindsTheEngineAndReportsMissingLibrariesAndSymbols) {
  platform_sphal_redirect_clear();
  void* good = android_load_sphal_library(EIS_LIB_NAME, RTLD_LAZY);
  ASSERT_NE(good, nullptr) << dlerror();
  EXPECT_EQ(dlsym(good, EIS_LIB_ENTRY), reinterpret_cast<void*>(&EISLibGet));
  dlclose(good);

  ASSERT_EQ(platform_sphal_redirect(EIS_LIB_NAME, EIS_NO_ENTRY_DOUBLE), 0);
  void* noEntry = android_load_sphal_library(EIS_LIB_NAME, RTLD_NOW);
  ASSERT_NE(noEntry, nullptr) << dlerror();
  EXPECT_EQ(dlsym(noEntry, EIS_LIB_ENTRY), nullptr);
  const char* why = dlerror();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find(EIS_LIB_ENTRY), std::string::npos) << why;
  dlclose(noEntry);

  qvtest::TempDir dir;
  ASSERT_EQ(platform_sphal_redirect(EIS_LIB_NAME, dir.file("libEISLive.so").c_str()), 0);
  EXPECT_EQ(android_load_sphal_library(EIS_LIB_NAME, RTLD_NOW), nullptr);
  why = dlerror();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("libEISLive.so"), std::string::npos) << why;

  // Removing the redirect restores the library; bad redirect names are refused.
  EXPECT_EQ(platform_sphal_redirect(EIS_LIB_NAME, nullptr), 0);
  // A null or empty library name is refused with -1 instead of installing a redirect.
  EXPECT_EQ(platform_sphal_redirect(nullptr, "x"), -1);
  EXPECT_EQ(platform_sphal_redirect("", "x"), -1);
  good = android_load_sphal_library(EIS_LIB_NAME, RTLD_NOW);
  ASSERT_NE(good, nullptr);
  dlclose(good);
}

TEST_F(EngineRecords, LibraryInformationIsReadAtItsOffsets) {
  // Each field is set in the double and read back through the EISLibInfo struct.
  eisdouble_set_lib_info(4, 5, 6, 197, "2023-11-30");
  const EISLibInfo* info = library.api()->GetLibInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->versionMajor, 4u);
  EXPECT_EQ(info->versionMinor, 5u);
  EXPECT_EQ(info->versionPatch, 6u);
  EXPECT_EQ(info->version, 197u);
  EXPECT_STREQ(info->buildDate, "2023-11-30");
  // A null build date passes through as null rather than an empty string.
  eisdouble_set_lib_info(1, 2, 3, 201, nullptr);
  EXPECT_EQ(library.api()->GetLibInfo()->buildDate, nullptr);
  eisdouble_set_lib_info_null(1);
  EXPECT_EQ(library.api()->GetLibInfo(), nullptr);
  // All three GetLibInfo calls are counted, including the one that returned null.
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_GET_LIB_INFO), 3u);
}

TEST_F(EngineRecords, CreateSeesTheConfigurationByteForByte) {
  // A configuration as the node holds it, read from a file with LUTs in two entries.
  EIS_CFG cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  std::vector<EIS_CAM_GENERAL_CFG> entries(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_CAM_INTRINSICS> intrinsics(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_CAM_TIMING> timing(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_OIS_CFG> ois(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_OIS_CFG_EXT> oisExt(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_GRAVITY_CFG> gravity(EIS_MAX_CAMERA_ENTRIES);
  std::vector<EIS_TUNING_CFG> tuning(EIS_MAX_CAMERA_ENTRIES);
  // Each entry points at its own six blocks, so the double's copy of every block can be compared
  // with its source.
  for (int i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
    entries[i] = EIS_CAM_GENERAL_CFG{};
    entries[i].intrinsics = &intrinsics[i];
    entries[i].timing = &timing[i];
    entries[i].ois = &ois[i];
    entries[i].oisExt = &oisExt[i];
    entries[i].gravity = &gravity[i];
    // The tuning block of the last entry is missing (an allocation that failed).
    entries[i].tuning = i == EIS_MAX_CAMERA_ENTRIES - 1 ? nullptr : &tuning[i];
  }
  cfg.camGeneralCfg = entries.data();
  qvtest::TempDir dir;
  const char* camera =
      R"({"frameSize":[1920,1080],"gridSize":[5,4],"gridSizePreToCur":[5,4],)"
      R"("frameOutSize":[1920,1080],"cropFactor":[1.2,1.25],"strength":0.5,"FrameDelay":2,)"
      R"("frameInterval":33333,"Readout":9000,"oisEnabled":1,"fullFrameSize":[4000,3000],)"
      R"("cameraModel":{"focalLengthX":10.5,"forwardProjLength":3,"forwardProjLUT":[1.5,2.5,3.5],)"
      R"("backwardProjLength":1,"backwardProjLUT":[4.5]}})";
  // The file holds the same camera twice, and the loader must report 1.
  std::ofstream(dir.file("cfg")) << "{\"LIVE_PHOTO\":[" << camera << "," << camera << "]}";
  ASSERT_EQ(JsonUtils::loadConfiguration(dir.file("cfg"), 6, 1, 0, "LIVEPHOTO", &cfg, 1), 1);
  // Only offsets 0 and 84 are set by hand; offset 76 is expected to be 2, so the loader wrote it,
  // since the memset left it zero.
  cfg.flags = 0x540052;
  cfg.projectionType = 3;

  EISEngine* engine = create(&cfg);
  ASSERT_NE(engine, nullptr);
  const EisDoubleConfig* seen = eisdouble_config();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->reservedArgNull);
  // The whole top-level record must reach the engine unchanged, pointers included.
  EXPECT_EQ(std::memcmp(seen->top, &cfg, sizeof(cfg)), 0);
  EXPECT_EQ(rd<uint32_t>(seen->top, 0), 0x540052u);
  EXPECT_EQ(rd<int32_t>(seen->top, 84), 3);
  EXPECT_EQ(rd<int32_t>(seen->top, 76), 2);
  // The memset left both pointers null, and the double reports them absent.
  EXPECT_FALSE(seen->camCfgPresent);
  EXPECT_FALSE(seen->camCfgExtPresent);
  ASSERT_TRUE(seen->entriesPresent);
  const void* blocks[6];
  for (int i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(seen->entries[i], &entries[i], sizeof(entries[i])), 0);
    blocks[0] = &intrinsics[i];
    blocks[1] = &timing[i];
    blocks[2] = &ois[i];
    blocks[3] = &oisExt[i];
    blocks[4] = &gravity[i];
    blocks[5] = entries[i].tuning;
    // The byte sizes of the six block types, in the order of blocks[]; only those bytes are
    // compared.
    const size_t sizes[6] = {80, 24, 60, 104, 20, 40};
    for (int b = 0; b < 6; ++b) {
      // Entries whose tuning pointer is null must be reported as missing that block.
      ASSERT_EQ(seen->blockPresent[i][b], blocks[b] != nullptr) << "block " << b;
      if (blocks[b]) {
        EXPECT_EQ(std::memcmp(seen->blocks[i][b], blocks[b], sizes[b]), 0);
      }
    }
  }
  // Entry 1 carries the camera model's LUTs: 3 forward values and 1 backward value, as in the
  // JSON.
  EXPECT_EQ(seen->lutLength[1][0], 3u);
  EXPECT_EQ(seen->lutLength[1][1], 1u);
  EXPECT_FALSE(seen->lutPresent[2][0]);

  // The double keeps its own copy: the LUTs outlive the configuration's.
  JsonUtils::freeConfiguration(&cfg);
  const float* lut = eisdouble_config_lut(1, 0);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut[0], 1.5f);
  EXPECT_EQ(lut[2], 3.5f);
  EXPECT_EQ(eisdouble_config_lut(1, 1)[0], 4.5f);
  EXPECT_EQ(eisdouble_config_lut(2, 0), nullptr);

  // Release destroys the engine the double counted as live.
  EXPECT_EQ(eisdouble_live_engines(), 1);
  engine->Release();
  EXPECT_EQ(eisdouble_live_engines(), 0);

  // A failing create hands out no engine.
  eisdouble_set_create_result(7);
  EISEngine* none = nullptr;
  EXPECT_EQ(library.api()->Create(nullptr, &cfg, &none), 7);
  EXPECT_EQ(none, nullptr);
}

TEST_F(EngineRecords, FramesAreDecodedByOffsetAndAnsweredPredictably) {
  EISEngine* engine = create(nullptr);
  ASSERT_NE(engine, nullptr);

  // The scratch area is zero-filled so the double can report that it arrived all zero.
  std::vector<uint8_t> scratch(EIS_FRAME_SCRATCH_SIZE, 0);
  uint8_t planes[64];
  float zoomRatio = 2.5f;
  int32_t halEisProcess = 1;
  int64_t coverTimestamp = 123456789;
  // Only its address is used, as an opaque handle value.
  const int handleMarker = 0;

  EIS_IMAGE_DESC inDesc, outDesc;
  EIS_IMAGE_FRAME in, out;
  // Zeroing all four records makes their padding match the zero-filled expected images.
  std::memset(&inDesc, 0, sizeof(inDesc));
  std::memset(&outDesc, 0, sizeof(outDesc));
  std::memset(&in, 0, sizeof(in));
  std::memset(&out, 0, sizeof(out));
  inDesc.frameIdx = 77;
  inDesc.image.format = EIS_IMAGE_FORMAT;
  inDesc.image.width = 1920;
  inDesc.image.height = 1080;
  inDesc.image.rowStride = 2048;
  inDesc.image.plane0 = planes;
  inDesc.image.rowCount = 540;
  inDesc.image.plane1 = planes + 32;
  in.image = &inDesc.image;
  in.handle = &handleMarker;
  in.timestamp = 5000000123ull;
  in.exposureTime = 16666;
  in.readoutTime = 9000;
  in.zoomFactor = 1.0f;
  in.ispCrop = GT_RECT{10, 20, 3980, 2960};
  in.scratch = scratch.data();
  in.extNames[0] = EIS_EXT_APP_ZOOM_RATIO;
  in.extNames[1] = EIS_EXT_HAL_EIS_PROCESS;
  in.extNames[2] = EIS_EXT_BASE_FRAME_TIMESTAMP;
  in.extValues[0] = &zoomRatio;
  in.extValues[1] = &halEisProcess;
  in.extValues[2] = &coverTimestamp;
  in.extSizes[0] = 4;
  in.extSizes[1] = 4;
  in.extSizes[2] = 8;
  in.cropFactor[0] = 1.2f;
  in.cropFactor[1] = 1.25f;
  outDesc.frameIdx = 77;
  outDesc.image.format = EIS_IMAGE_FORMAT;
  outDesc.image.width = 1920;
  outDesc.image.height = 1080;
  outDesc.image.rowStride = 1920;
  outDesc.image.rowCount = 1080;

  // The same frame written from the documented offsets alone.
  namespace frame = eisframe::ImageFrame;
  namespace image = eisframe::Image;
  // The expected frame is built only from the documented offsets; its image slot holds &inDesc
  // plus the image offset within the descriptor, which is where in.image points.
  uint8_t expected[frame::kBytes] = {0};
  put<uint64_t>(expected, frame::image, address(&inDesc) + eisframe::ImageDesc::image);
  put<uint64_t>(expected, frame::handle, address(&handleMarker));
  put<uint64_t>(expected, frame::timestamp, 5000000123ull);
  put<uint32_t>(expected, frame::exposureTime, 16666);
  put<int32_t>(expected, frame::readoutTime, 9000);
  put<float>(expected, frame::zoomFactor, 1.0f);
  const int32_t crop[4] = {10, 20, 3980, 2960};
  for (int i = 0; i < 4; ++i) put<int32_t>(expected, frame::ispCrop + 4 * i, crop[i]);
  put<uint64_t>(expected, frame::scratch, address(scratch.data()));
  // The extension names are pointers, so the slots hold the addresses of the strings. Sizes 4, 4
  // and 8 match the float, the int32 and the int64 they point to.
  put<uint64_t>(expected, frame::extNames, address(in.extNames[0]));
  put<uint64_t>(expected, frame::extNames + 8, address(in.extNames[1]));
  put<uint64_t>(expected, frame::extNames + 16, address(in.extNames[2]));
  put<uint64_t>(expected, frame::extValues, address(&zoomRatio));
  put<uint64_t>(expected, frame::extValues + 8, address(&halEisProcess));
  put<uint64_t>(expected, frame::extValues + 16, address(&coverTimestamp));
  put<int32_t>(expected, frame::extSizes, 4);
  put<int32_t>(expected, frame::extSizes + 4, 4);
  put<int32_t>(expected, frame::extSizes + 8, 8);
  put<float>(expected, frame::cropFactor, 1.2f);
  put<float>(expected, frame::cropFactor + 4, 1.25f);
  uint8_t expectedImage[image::kBytes] = {0};
  // The literal, not EIS_IMAGE_FORMAT, is used here, so the memcmp also pins the macro's value.
  put<uint32_t>(expectedImage, image::format, 0x30100001u);
  put<int32_t>(expectedImage, image::width, 1920);
  put<int32_t>(expectedImage, image::height, 1080);
  put<uint32_t>(expectedImage, image::rowStride, 2048);
  put<uint64_t>(expectedImage, image::plane0, address(planes));
  put<uint32_t>(expectedImage, image::rowCount, 540);
  put<uint64_t>(expectedImage, image::plane1, address(planes + 32));

  // Each ProcessFrame call returns the next scripted result. The first two come back as 150 and
  // 151, the third as 7, and 0 once the script is used up.
  const int script[] = {EIS_RESULT_DEFERRED_NOT_READY, EIS_RESULT_DEFERRED_LAST_READY, 7};
  eisdouble_set_process_results(script, 3);
  // Pre-filled with -1 so that a write beyond the 7 requested pairs would show at grid[14].
  std::vector<float> grid(16, -1.0f);
  EXPECT_EQ(engine->ProcessFrame(&in, 7, grid.data(), &out), 150);

  const EisDoubleProcessCall* call = eisdouble_process_call(0);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(std::memcmp(call->in.raw, expected, sizeof(expected)), 0);
  EXPECT_EQ(std::memcmp(call->in.imageRaw, expectedImage, sizeof(expectedImage)), 0);
  EXPECT_EQ(call->in.format, EIS_IMAGE_FORMAT);
  EXPECT_EQ(call->in.rowCount, 540u);
  EXPECT_TRUE(call->in.scratchZero);
  EXPECT_STREQ(call->in.extName[2], "BaseFrameTimeStamp");
  EXPECT_EQ(rd<float>(call->in.extValue[0], 0), 2.5f);
  EXPECT_EQ(rd<int64_t>(call->in.extValue[2], 0), 123456789);
  // The output frame without a buffer: no image, no handle; its descriptor is not reachable.
  EXPECT_TRUE(call->out.present);
  EXPECT_FALSE(call->out.imagePresent);
  EXPECT_EQ(call->gridCount, 7u);

  // Exactly seven grid pairs, and the output timestamp at byte 24 of the output frame.
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(grid[2 * i], eisdouble_grid_x(0, i));
    EXPECT_EQ(grid[2 * i + 1], eisdouble_grid_y(0, i));
  }
  EXPECT_EQ(grid[14], -1.0f);
  // The output timestamp is the input timestamp plus the double's fixed delay.
  EXPECT_EQ(out.timestamp, 5000000123ull + EISDOUBLE_OUTPUT_DELAY);

  // The output descriptor as the engine would see it with a buffer: width and height in the
  // row stride and row count slots.
  out.image = &outDesc.image;
  EXPECT_EQ(engine->ProcessFrame(nullptr, 7, grid.data(), &out), 151);
  call = eisdouble_process_call(1);
  EXPECT_FALSE(call->in.present) << "a flush passes no input frame";
  EXPECT_EQ(call->out.rowStride, 1920u);
  EXPECT_EQ(call->out.rowCount, 1080u);
  // The grid written by the second call comes from that call's values, not the first call's.
  EXPECT_EQ(grid[1], eisdouble_grid_y(1, 0));
  EXPECT_EQ(engine->ProcessFrame(&in, 7, grid.data(), &out), 7);
  EXPECT_EQ(engine->ProcessFrame(&in, 7, grid.data(), &out), 0) << "after the script: 0";
  engine->Release();
}

TEST_F(EngineRecords, EngineCallsAreRecordedWithTheirArguments) {
  EISEngine* engine = create(nullptr);
  ASSERT_NE(engine, nullptr);
  float xyz[6] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  uint64_t ts[2] = {1000, 2000};
  float x[2] = {-1.0f, 0.0f};
  float y[2] = {32767.0f, 2.0f};
  // Arguments are mode, count, xyz triples, timestamps and exposure. The OIS call also passes x
  // and y arrays and a camera index as its last argument.
  EXPECT_EQ(engine->AddGyroSamples(1, 2, xyz, ts, 16666), 0);
  EXPECT_EQ(engine->AddOisSamples(0, 2, x, y, ts, 16666, 3), 0);
  eisdouble_set_source_camera_result(-5);
  EXPECT_EQ(engine->SetSourceCamera(8), -5);
  EXPECT_EQ(engine->Reset(), 0);
  // Changing the caller's array after the call must not change the recorded samples, which shows
  // the double copied them.
  xyz[0] = 99.0f;  // the double kept a copy

  const EisDoubleGyroCall* gyro = eisdouble_gyro_call(0);
  ASSERT_NE(gyro, nullptr);
  EXPECT_EQ(gyro->mode, 1);
  EXPECT_EQ(gyro->count, 2u);
  EXPECT_EQ(gyro->exposure, 16666u);
  EXPECT_EQ(gyro->xyz[0], 0.5f);
  EXPECT_EQ(gyro->xyz[5], 5.5f);
  EXPECT_EQ(gyro->timestamps[1], 2000u);
  const EisDoubleOisCall* o = eisdouble_ois_call(0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->mode, 0);
  EXPECT_EQ(o->camera, 3);
  EXPECT_EQ(o->x[0], -1.0f);
  EXPECT_EQ(o->y[0], 32767.0f);
  int32_t camera = 0;
  // Returns how many source-camera calls were recorded and copies up to the requested number.
  EXPECT_EQ(eisdouble_source_cameras(&camera, 1), 1u);
  EXPECT_EQ(camera, 8);

  // The thread id can come late; id and tag land at bytes 0 and 32.
  eisdouble_set_thread_info(31337, 12, 1);
  EISThreadInfo info;
  std::memset(&info, 0, sizeof(info));
  EXPECT_EQ(engine->GetThreadInfo(&info, 1), 0);
  EXPECT_EQ(info.threadId, 0u);
  EXPECT_EQ(engine->GetThreadInfo(&info, 1), 0);
  EXPECT_EQ(info.threadId, 31337u);
  EXPECT_EQ(info.threadTag, 12u);

  // The homography record holds only pointers: an index, 40 timestamps, 40 nine-float matrices and
  // 40 success flags, all filled in place. Slot 39 checks that the last entry is written.
  int32_t index = -1;
  int64_t stamps[40];
  float matrices[40][9];
  float* matrixPointers[40];
  for (int i = 0; i < 40; ++i) matrixPointers[i] = matrices[i];
  int32_t success[40];
  EISFrameHomography homography = {&index, stamps, matrixPointers, success};
  EXPECT_EQ(engine->GetFrameHomography(1234, &homography), 0);
  EXPECT_EQ(index, eisdouble_hom_index(1234));
  EXPECT_EQ(stamps[39], eisdouble_hom_timestamp(1234, 39));
  EXPECT_EQ(matrices[39][8], eisdouble_hom_value(39, 8));
  EXPECT_EQ(success[3], eisdouble_hom_success(3));
  // A failing call returns the scripted code and writes nothing.
  eisdouble_set_homography_result(-9);
  index = -1;
  EXPECT_EQ(engine->GetFrameHomography(1, &homography), -9);
  EXPECT_EQ(index, -1) << "nothing written on failure";

  engine->Release();
  // SetUp reset the double, so the sequence starts at this test's Create and lists every call up
  // to Release, repeated calls included.
  const int expectedOrder[] = {EISDOUBLE_CREATE,
                               EISDOUBLE_ADD_GYRO_SAMPLES,
                               EISDOUBLE_ADD_OIS_SAMPLES,
                               EISDOUBLE_SET_SOURCE_CAMERA,
                               EISDOUBLE_RESET,
                               EISDOUBLE_GET_THREAD_INFO,
                               EISDOUBLE_GET_THREAD_INFO,
                               EISDOUBLE_GET_FRAME_HOMOGRAPHY,
                               EISDOUBLE_GET_FRAME_HOMOGRAPHY,
                               EISDOUBLE_RELEASE};
  int order[16];
  // Room for 16 entries, but exactly 10 calls must have been recorded.
  ASSERT_EQ(eisdouble_call_sequence(order, 16), 10u);
  EXPECT_EQ(std::vector<int>(order, order + 10),
            std::vector<int>(expectedOrder, expectedOrder + 10));
}

}  // namespace
