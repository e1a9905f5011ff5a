// Per-frame processing: camera selection, samples, exposure and crop, the frame records as
// the engine double decodes them by byte offset, and the deferred-output states.
#include <android/hardware_buffer.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "EisNodeFixture.h"
#include "platform/graphic_buffer.h"
#include "platform/hardware_buffer_control.h"

namespace eistest {
namespace {

// Vendor tags looked up by name in the frame metadata.
constexpr char kGyroTag[] = "com.tavon.camera.gyro.value.gyrotoeis";
constexpr char kOisTag[] = "com.tavon.camera.ois.value.oistoeis";
constexpr char kModeResult[] = "com.tavon.sensor.mode.list.result";
constexpr char kModeList[] = "com.tavon.sensor.mode.list";
constexpr char kEnableList[] = "com.tavon.sensor.second.eisconfig.enablelist";
constexpr char kCropTag[] = "com.qti.cropregions.crop_regions";
constexpr char kAecTag[] = "com.qti.stats_control.aec_frame_control";
constexpr char kSeTag[] = "com.tavon.sensor.exposuretime.se";
constexpr char kWorkOn[] = "com.tavon.eis.workon";
// Platform tags given by numeric id, set through the platform* helpers instead of by name.
constexpr uint32_t kExposureTag = 0xE0000;
constexpr uint32_t kRollingShutterTag = 0xE001A;
constexpr uint32_t kZoomTag = 0x1002F;
// Tags that name the master pipeline; camera cases pick one by index, or none.
const char* const kPipelineTags[] = {"com.tavon.ispcrop.camera.id",
                                     "com.tavon.vrx.sat.snapshot.master.pipeline",
                                     "com.tavon.vrx.sat.preview.master.pipeline"};

// An AEC frame-control entry of 80 bytes with `value` at byte 76.
std::vector<uint8_t> aecBlob(float value, size_t size = 80) {
  std::vector<uint8_t> b(size, 0);
  if (size >= 80) put<float>(b.data(), 76, value);
  return b;
}

// Every camera the engine was told to switch to, in order, fetched with the same count-then-fill
// pattern.
std::vector<int32_t> sourceCameras() {
  std::vector<int32_t> cams(eisdouble_source_cameras(nullptr, 0));
  eisdouble_source_cameras(cams.data(), cams.size());
  return cams;
}

// Each test writes a camera file, makes a node through start() and inspects the engine double's
// record of the calls.
class FrameTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // Clears failures queued by an earlier test, so buffer locks succeed unless this test queues
    // one.
    platform::graphicBufferClearFailures();
  }
  void start(const std::vector<CameraJson>& cams, int width = 1920, int height = 1080) {
    // The camera file is written before the node is made, since set-up reads it.
    writeConfig(cams);
    int rc = -99;
    node = makeNode(width, height, &rc);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override {
    // Tears down only a node that was made, before the base fixture's own TearDown.
    if (node) node->doUninit();
    NodeTest::TearDown();
  }
  int process(FrameMeta& meta, int64_t frameIdx = 1, int logicCameraId = 0,
              AHardwareBuffer* buffer = nullptr, bool finish = false, int64_t cover = 0) {
    // A non-zero cover timestamp becomes the third extension value.
    android::ImageInfo info = frameInfo(meta.buffer(), frameIdx, buffer, finish);
    info.logicCameraId = logicCameraId;
    info.coverFrameGyroTimeStamp = cover;
    return node->doProcess(info);
  }
  // Record of the most recent engine process call.
  const EisDoubleProcessCall& lastCall() {
    const size_t n = eisdouble_process_calls();
    EXPECT_GT(n, 0u);
    return *eisdouble_process_call(n - 1);
  }

  std::unique_ptr<VRXSuperEISNode> node;
};

// One camera-selection case: the metadata to send and what the node must pick.
struct CameraCase {
  const char* name;
  int pipelineTag;  // index into kPipelineTags, -1 none
  int32_t pipeline;
  int logicCameraId;
  std::vector<int32_t> modeResult;  // empty: absent
  std::vector<int32_t> modeList;
  std::vector<uint8_t> enableList;
  // Camera id expected in the log.
  int camera;
  // Expected source camera, also stored as the configuration's camera index.
  int source;
  // Expected sensor mode, -1 when no list gives one.
  int mode;
  bool zoom;
  bool multiExp;
  const char* model;
};

class CameraSelection : public FrameTest, public ::testing::WithParamInterface<CameraCase> {};

// Each case sends its tags, processes one frame and checks the configuration, log lines and
// source-camera switches.
TEST_P(CameraSelection, PicksCameraSensorModeAndSourceCamera) {
  const CameraCase& c = GetParam();
  start({CameraJson{}});
  FrameMeta meta;
  if (c.pipelineTag >= 0) meta.i32(kPipelineTags[c.pipelineTag], {c.pipeline});
  if (!c.modeResult.empty()) meta.i32(kModeResult, c.modeResult);
  if (!c.modeList.empty()) meta.i32(kModeList, c.modeList);
  if (!c.enableList.empty()) meta.bytes(kEnableList, c.enableList);
  process(meta, 1, c.logicCameraId);

  EXPECT_EQ(Peer::cfg(*node).cameraIndex, static_cast<uint32_t>(c.source));
  EXPECT_EQ(Peer::multiExp(*node), c.multiExp);
  // The previous source camera is 0 because the node was just set up.
  const std::string line = "srcCamID: " + std::to_string(c.source) +
                           ", mLastSrcCamID: 0, curSensorMode: " + std::to_string(c.mode) +
                           " from ";
  EXPECT_TRUE(qvtest::logContains(kTag, line)) << line;
  const std::string tail = "cameraId: " + std::to_string(c.camera) +
                           ", inSensorZoomEnable: " + std::to_string(c.zoom ? 1 : 0) +
                           ", mVhdrMultiExp: " + std::to_string(c.multiExp ? 1 : 0) +
                           ", calibModel:" + c.model;
  EXPECT_TRUE(qvtest::logContains(kTag, tail)) << tail;
  if (c.pipelineTag < 0) {
    EXPECT_TRUE(qvtest::logContains(kTag, "]: get master pipeline null"));
  }
  if (c.mode == -1) {
    EXPECT_TRUE(qvtest::logContains(
        kTag, "com.tavon.sensor.mode.list is null or cameraId is " + std::to_string(c.camera)));
  }
  // A source camera other than the one set up switches the engine's camera once.
  const std::vector<int32_t> switched = sourceCameras();
  if (c.source == 0) {
    EXPECT_TRUE(switched.empty());
  } else {
    EXPECT_EQ(switched, std::vector<int32_t>{c.source});
    EXPECT_EQ(Peer::lastSource(*node), c.source);
  }
}

// A pipeline value picks the camera (0 gives 2, 1 gives 0, 2 gives 3, 3 gives 4); with no pipeline
// tag or a value above 3 the logical camera id decides. The mode is the result list's entry for
// that camera, or the mode list's when the result list is too short: pipeline 3 with result {0, 0}
// and mode list {0, 0, 0, 0, 3} gives camera 4, mode 3, multi-exposure.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraSelection,
    ::testing::Values(
        CameraCase{"mode4_main_is_mainizoom",
                   0,
                   1,
                   7,
                   {4},
                   {},
                   {},
                   0,
                   8,
                   4,
                   true,
                   true,
                   "LIVE_EIS_mainizoom"},
        CameraCase{"no_pipeline_logical3_is_front",
                   -1,
                   0,
                   3,
                   {},
                   {},
                   {},
                   5,
                   1,
                   -1,
                   false,
                   false,
                   "LIVE_EIS_front"},
        CameraCase{"snapshot_pipeline_tele_zoom",
                   1,
                   2,
                   0,
                   {},
                   {0, 0, 0, 1},
                   {},
                   3,
                   5,
                   1,
                   true,
                   false,
                   "LIVE_EIS_teleizoom"},
        CameraCase{"preview_pipeline_utele_mode7",
                   2,
                   3,
                   0,
                   {0, 0, 0, 0, 7},
                   {},
                   {},
                   4,
                   6,
                   7,
                   true,
                   true,
                   "LIVE_EIS_uteleizoom"},
        CameraCase{"enable_list_tele_2",
                   0,
                   2,
                   0,
                   {0, 0, 0, 0},
                   {},
                   {0, 0, 0, 1},
                   3,
                   9,
                   0,
                   false,
                   false,
                   "LIVE_EIS_tele_2"},
        CameraCase{"pipeline0_wide", 0, 0, 0, {}, {}, {}, 2, 2, -1, false, false, "LIVE_EIS_wide"},
        CameraCase{"pipeline_above_3_uses_logical",
                   0,
                   9,
                   1,
                   {},
                   {},
                   {},
                   1,
                   1,
                   -1,
                   false,
                   false,
                   "LIVE_EIS_front"},
        CameraCase{"negative_camera_fails_mode_lookup",
                   -1,
                   0,
                   -2,
                   {5, 5},
                   {5, 5},
                   {1},
                   -2,
                   0,
                   -1,
                   false,
                   false,
                   "LIVE_EIS_main"},
        CameraCase{"short_result_list_falls_back",
                   0,
                   3,
                   0,
                   {0, 0},
                   {0, 0, 0, 0, 3},
                   {},
                   4,
                   4,
                   3,
                   false,
                   true,
                   "LIVE_EIS_utele"},
        // Lists exactly as long as the camera index hold no entry for it: the result list
        // falls back to the mode list, and an enable list of three entries cannot enable
        // camera 3.
        CameraCase{"result_list_as_long_as_index_falls_back",
                   0,
                   3,
                   0,
                   {0, 0, 0, 0},
                   {0, 0, 0, 0, 3},
                   {},
                   4,
                   4,
                   3,
                   false,
                   true,
                   "LIVE_EIS_utele"},
        CameraCase{"lists_as_long_as_index_give_no_mode",
                   1,
                   2,
                   0,
                   {1, 1, 1},
                   {1, 1, 1},
                   {1, 1, 1},
                   3,
                   3,
                   -1,
                   false,
                   false,
                   "LIVE_EIS_tele"},
        CameraCase{"mode5_main_zoom_not_multi",
                   0,
                   1,
                   0,
                   {5},
                   {},
                   {},
                   0,
                   8,
                   5,
                   true,
                   false,
                   "LIVE_EIS_mainizoom"}),
    [](const ::testing::TestParamInfo<CameraCase>& i) { return std::string(i.param.name); });

TEST_F(FrameTest, HandsAtMost120GyroSamplesToTheEngine) {
  start({CameraJson{}});
  {
    FrameMeta meta;
    meta.platformI64(kExposureTag, 30000000);
    // 200 samples are recorded but only the first 120 are handed over.
    meta.bytes(kGyroTag, gyroBlob(200, 777, 200));  // 4,816 bytes: only 2,896 are read
    process(meta);
  }
  ASSERT_EQ(eisdouble_gyro_calls(), 1u);
  const EisDoubleGyroCall* g = eisdouble_gyro_call(0);
  EXPECT_EQ(g->mode, 1);
  EXPECT_EQ(g->count, 120u);
  // The exposure tag value 30000000 reaches the engine divided by 1000.
  EXPECT_EQ(g->exposure, 30000u);
  for (unsigned i = 0; i < 120; ++i) {
    // gyroBlob fills sample i with 0.25i, -0.5i and 1 + i and stamps it 1,000,000 + 1000i.
    EXPECT_EQ(g->xyz[3 * i], 0.25f * i);
    EXPECT_EQ(g->xyz[3 * i + 1], -0.5f * i);
    EXPECT_EQ(g->xyz[3 * i + 2], 1.0f + i);
    EXPECT_EQ(g->timestamps[i], 1000000u + 1000u * i);
  }
  // The list timestamp 777, not a sample timestamp, becomes the frame timestamp.
  EXPECT_EQ(lastCall().in.timestamp, 777u);
  // Counts below 1 give no engine call; the list timestamp still becomes the frame's.
  for (int32_t count : {0, -1}) {
    FrameMeta meta;
    meta.bytes(kGyroTag, gyroBlob(count, 888, 2));
    process(meta, 2);
    EXPECT_EQ(eisdouble_gyro_calls(), 1u) << count;
    EXPECT_EQ(lastCall().in.timestamp, 888u);
  }
  // Without a gyro entry the failure is logged and the frame still runs.
  FrameMeta none;
  process(none, 3);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: get gyro failed"));
}

TEST_F(FrameTest, ConvertsOisHallValuesAsSixteenBitReadings) {
  CameraJson cam;
  cam.oisEnabled = 1;
  start({cam});
  ASSERT_TRUE(Peer::useOis(*node));
  {
    FrameMeta meta;
    meta.platformI64(kExposureTag, 10000000);
    meta.bytes(kOisTag, oisBlob({{0xFFFF, 0x8000}, {0x7FFF, 0x18000}, {INT_MIN, -5}, {3, 0}}));
    process(meta);
  }
  ASSERT_EQ(eisdouble_ois_calls(), 1u);
  const EisDoubleOisCall* o = eisdouble_ois_call(0);
  EXPECT_EQ(o->mode, 0);
  EXPECT_EQ(o->count, 4u);
  EXPECT_EQ(o->exposure, 10000u);
  // The OIS call carries camera 0, the camera chosen for this frame.
  EXPECT_EQ(o->camera, 0);
  // Only the low 16 bits count, read as signed: 0xFFFF gives -1 and 0x7FFF 32767, while 0x8000,
  // 0x18000 and INT_MIN all end up 0 and -5 stays -5.
  const float x[] = {-1.0f, 32767.0f, 0.0f, 3.0f};
  const float y[] = {0.0f, 0.0f, -5.0f, 0.0f};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(o->x[i], x[i]) << i;
    EXPECT_EQ(o->y[i], y[i]) << i;
    // Sample timestamps are 2,000,000 + 500i, as oisBlob stamps them.
    EXPECT_EQ(o->timestamps[i], 2000000u + 500u * i);
  }
  // At most 100 samples (1,608 bytes) of a larger record.
  std::vector<uint8_t> many = oisBlob(std::vector<std::pair<int32_t, int32_t>>(150, {1, 2}));
  FrameMeta big;
  big.bytes(kOisTag, many);
  process(big, 2);
  ASSERT_EQ(eisdouble_ois_calls(), 2u);
  // 150 samples are cut to 100.
  EXPECT_EQ(eisdouble_ois_call(1)->count, 100u);
}

TEST_F(FrameTest, OisSamplesAreUsedOnlyWhenConfigured) {
  start({CameraJson{}});
  FrameMeta meta;
  meta.bytes(kOisTag, oisBlob({{1, 2}}));
  process(meta);
  // The default camera has OIS off, so the samples are ignored and the reason logged.
  EXPECT_EQ(eisdouble_ois_calls(), 0u);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: mUseOisSamples is 0"));
}

struct OffsetCase {
  const char* name;
  int mode;          // sensor mode of camera 0 (3: multi-exposure, 0: not)
  double lag;        // first gravity lag coefficient
  int aec;           // -1 absent, else the float at byte 76
  int64_t expected;  // added to every sample timestamp
};

class TimestampOffset : public FrameTest, public ::testing::WithParamInterface<OffsetCase> {};

// The offset is added only when camera 0's sensor mode is 3; it is the first gravity lag
// coefficient cut to an integer (250.7 gives 250, -300.9 gives -300), an AEC float of zero turns
// it off, and a lag of 1.9 gives none.
TEST_P(TimestampOffset, AppliesToMultiExposureFrames) {
  const OffsetCase& c = GetParam();
  CameraJson cam;
  cam.oisEnabled = 1;
  cam.gravityLag0 = c.lag;
  start({cam});
  FrameMeta meta;
  meta.i32(kModeResult, {c.mode});
  // Pipeline 1 selects camera 0, so entry 0 of the mode result, c.mode, is used.
  meta.i32(kPipelineTags[0], {1});
  if (c.aec >= 0) meta.bytes(kAecTag, aecBlob(static_cast<float>(c.aec)));
  meta.bytes(kGyroTag, gyroBlob(2, 1, 2, 5000000));
  meta.bytes(kOisTag, oisBlob({{1, 1}}, 6000000));
  process(meta);
  ASSERT_EQ(eisdouble_gyro_calls(), 1u);
  ASSERT_EQ(eisdouble_ois_calls(), 1u);
  // The second gyro sample sits at 5,000,000 + 1000 before the offset.
  EXPECT_EQ(static_cast<int64_t>(eisdouble_gyro_call(0)->timestamps[1]), 5001000 + c.expected);
  EXPECT_EQ(static_cast<int64_t>(eisdouble_ois_call(0)->timestamps[0]), 6000000 + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TimestampOffset,
                         ::testing::Values(OffsetCase{"multi_no_aec", 3, 250.7, -1, 250},
                                           OffsetCase{"multi_aec_zero", 3, 250.7, 0, 0},
                                           OffsetCase{"multi_aec_set", 3, -300.9, 1, -300},
                                           OffsetCase{"multi_small_offset", 3, 1.9, -1, 0},
                                           OffsetCase{"not_multi", 0, 250.7, -1, 0}),
                         [](const ::testing::TestParamInfo<OffsetCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(FrameTest, AecFrameControlDoesNotOutliveItsFrame) {
  CameraJson cam;
  cam.gravityLag0 = 400.0;
  start({cam});
  {
    FrameMeta first;
    first.i32(kModeResult, {3});
    first.i32(kPipelineTags[0], {1});
    first.bytes(kAecTag, aecBlob(0.0f));
    first.bytes(kGyroTag, gyroBlob(1, 1, 1, 9000));
    // The first frame's AEC value of zero suppresses the offset, so its sample keeps 9000.
    process(first, 1);
  }  // the first frame's metadata is gone
  FrameMeta second;
  second.i32(kModeResult, {3});
  second.i32(kPipelineTags[0], {1});
  second.bytes(kGyroTag, gyroBlob(1, 1, 1, 9000));
  process(second, 2);
  ASSERT_EQ(eisdouble_gyro_calls(), 2u);
  EXPECT_EQ(eisdouble_gyro_call(0)->timestamps[0], 9000u);
  // The second frame has no AEC entry, so the 400 offset applies (9000 + 400); the first frame's
  // value is not reused.
  EXPECT_EQ(eisdouble_gyro_call(1)->timestamps[0], 9400u);
}

TEST_F(FrameTest, ExposureRollingShutterZoomAndHalSwitch) {
  start({CameraJson{}});
  {
    FrameMeta meta;
    // 33333999 / 1000 = 33333; the rolling-shutter 8000999 gives 8000 the same way.
    meta.platformI64(kExposureTag, 33333999);
    meta.platformI64(kRollingShutterTag, 8000999);
    meta.i64(kSeTag, {20000000});
    meta.platformF(kZoomTag, 2.0f);
    // The first byte of the work-on entry, 0xC8 = 200, becomes the HAL EIS value.
    meta.bytes(kWorkOn, {0xC8});
    process(meta, 1);
  }
  EXPECT_EQ(Peer::exposure(*node), 33333);  // the short exposure counts only for multi-exposure
  EXPECT_EQ(Peer::rollingShutter(*node), 8000u);
  EXPECT_EQ(Peer::zoom(*node), 2.0f);
  EXPECT_EQ(Peer::halEis(*node), 200);
  EXPECT_EQ(lastCall().in.exposure, 33333u);
  // Readout comes from the rolling-shutter tag when present.
  EXPECT_EQ(lastCall().in.readout, 8000);
  {
    // Multi-exposure: the short exposure wins and the configured readout is kept.
    FrameMeta meta;
    meta.i32(kPipelineTags[0], {1});
    meta.i32(kModeResult, {3});
    // Ignored here: the short exposure 20000000 / 1000 = 20000 takes its place.
    meta.platformI64(kExposureTag, -1999);
    meta.i64(kSeTag, {20000000});
    // A zoom of 0 is not taken; the previous 2.0 stays.
    meta.platformF(kZoomTag, 0.0f);
    process(meta, 2);
  }
  EXPECT_EQ(Peer::exposure(*node), 20000);
  // No rolling-shutter tag: the configured 12000 is used.
  EXPECT_EQ(lastCall().in.readout, 12000);
  EXPECT_EQ(Peer::zoom(*node), 2.0f);
  // A frame with no work-on entry sets the HAL EIS value to -1.
  EXPECT_EQ(Peer::halEis(*node), -1);
  {
    FrameMeta meta;
    meta.platformI64(kExposureTag, -1999);
    // A negative zoom is rejected as well.
    meta.platformF(kZoomTag, -3.0f);
    process(meta, 3);
  }
  EXPECT_EQ(Peer::exposure(*node), -1);  // integer division toward zero
  EXPECT_EQ(Peer::zoom(*node), 2.0f);
  {
    FrameMeta meta;  // nothing: the exposure keeps its value
    process(meta, 4);
  }
  EXPECT_EQ(Peer::exposure(*node), -1);
}

TEST_F(FrameTest, FrameRecordsCarryTheDocumentedFields) {
  start({CameraJson{}});
  AHardwareBuffer* buffer = allocateBuffer(1920, 1080, AHARDWAREBUFFER_FORMAT_Y8Cb8Cr8_420);
  ASSERT_NE(buffer, nullptr);
  // Locked once just to learn the plane address and stride, then unlocked; the node locks and
  // unlocks the buffer itself.
  AHardwareBuffer_Planes planes{};
  ASSERT_EQ(AHardwareBuffer_lockPlanes(buffer, AHARDWAREBUFFER_USAGE_CPU_READ_RARELY, -1, nullptr,
                                       &planes),
            0);
  AHardwareBuffer_unlock(buffer, nullptr);
  const uint64_t base = reinterpret_cast<uintptr_t>(planes.planes[0].data);
  const uint32_t stride = planes.planes[0].rowStride;

  FrameMeta meta;
  meta.platformI64(kExposureTag, 15000000);
  meta.platformF(kZoomTag, 1.5f);
  meta.bytes(kWorkOn, {1});
  meta.bytes(kGyroTag, gyroBlob(3, 123456789, 3));
  // Only the last four integers are read as the user crop (x 0, y 0, 4000 x 3000).
  meta.i32(kCropTag, {9, 9, 9, 9, 0, 0, 4000, 3000});
  // A frame index beyond 32 bits and a cover timestamp of 99887766.
  EXPECT_EQ(process(meta, 0x100000005LL, 0, buffer, false, 99887766), 0);

  const EisDoubleProcessCall& call = lastCall();
  const EisDoubleFrame& in = call.in;
  ASSERT_TRUE(in.present);
  EXPECT_EQ(in.word0, 0u);
  ASSERT_TRUE(in.imagePresent);
  EXPECT_EQ(in.format, 0x30100001u);
  EXPECT_EQ(in.width, 1920);
  EXPECT_EQ(in.height, 1080);
  EXPECT_EQ(in.rowStride, stride);
  EXPECT_EQ(in.plane0, base);
  // Chroma has half the rows, 540 of 1080, and starts right after the luma plane at base + stride
  // x 1080.
  EXPECT_EQ(in.rowCount, 540u);
  EXPECT_EQ(in.plane1, base + uint64_t{stride} * 1080);
  EXPECT_EQ(in.handle, reinterpret_cast<uintptr_t>(AHardwareBuffer_getNativeHandle(buffer)));
  // The gyro list timestamp, not the frame index, is the frame timestamp.
  EXPECT_EQ(in.timestamp, 123456789u);
  EXPECT_EQ(in.exposure, 15000u);
  EXPECT_EQ(in.readout, 12000);
  // The record's zoom stays 1.0; the 1.5 from the zoom tag travels as the appZoomRatio extension
  // instead.
  EXPECT_EQ(in.zoom, 1.0f);
  // User crop (0, 0, 4000, 3000) of a 4000 x 3000 sensor for a 1920 x 1080 frame.
  EXPECT_EQ(in.crop[0], 0);
  // A 4000-wide crop at 16:9 needs 4000 x 1080 / 1920 = 2250 rows, leaving (3000 - 2250) / 2 = 375
  // above.
  EXPECT_EQ(in.crop[1], 375);
  EXPECT_EQ(in.crop[2], 4000);
  EXPECT_EQ(in.crop[3], 2250);
  EXPECT_TRUE(in.scratchPresent);
  EXPECT_TRUE(in.scratchZero);
  EXPECT_STREQ(in.extName[0], "appZoomRatio");
  EXPECT_STREQ(in.extName[1], "halEISProcess");
  EXPECT_STREQ(in.extName[2], "BaseFrameTimeStamp");
  // Sizes match the value types: float, int32 and int64.
  EXPECT_EQ(in.extSize[0], 4);
  EXPECT_EQ(in.extSize[1], 4);
  EXPECT_EQ(in.extSize[2], 8);
  EXPECT_EQ(rd<float>(in.extValue[0], 0), 1.5f);
  EXPECT_EQ(rd<int32_t>(in.extValue[1], 0), 1);
  EXPECT_EQ(rd<int64_t>(in.extValue[2], 0), 99887766);
  // Both factors are 1.2, as the default camera file and a 1920x1080 input give.
  EXPECT_EQ(in.cropFactor[0], 1.2f);
  EXPECT_EQ(in.cropFactor[1], 1.2f);
  // No output buffer: the output frame points at no image and has no handle.
  ASSERT_TRUE(call.out.present);
  EXPECT_FALSE(call.out.imagePresent);
  EXPECT_EQ(call.out.handle, 0u);
  EXPECT_EQ(call.gridCount, 25u);
  // The bridge gave the buffer back: no lock left and the caller's reference only.
  EXPECT_EQ(platform::graphicBufferLockCount(buffer), 0);
  EXPECT_EQ(platform_hardware_buffer_ref_count(buffer), 1);

  // Without a cover timestamp there is no third extension; a flush hands no input frame.
  FrameMeta flush;
  process(flush, 6, 0, nullptr, true, 0);
  EXPECT_FALSE(lastCall().in.present);
  FrameMeta plain;
  process(plain, 7);
  EXPECT_FALSE(lastCall().in.extNamePresent[2]);
  EXPECT_FALSE(lastCall().in.extValuePresent[2]);
  EXPECT_EQ(lastCall().in.extSize[2], 0);
  EXPECT_EQ(lastCall().in.rowStride, 0u);  // no buffer: a zero plane layout
  AHardwareBuffer_release(buffer);
}

TEST_F(FrameTest, TenBitBuffersAndLockFailures) {
  start({CameraJson{}});
  AHardwareBuffer* buffer = allocateBuffer(640, 480, AHARDWAREBUFFER_FORMAT_YCbCr_P010);
  ASSERT_NE(buffer, nullptr);

  android::VrxBufferPlanes planes;
  const android::KeyValueList list(1);
  ASSERT_EQ(VRXSuperEISNode::bufferLockPlanes(buffer, planes, 2, -1, list), 0);
  AHardwareBuffer_Desc d{};
  AHardwareBuffer_describe(buffer, &d);
  // 54 is the value of AHARDWAREBUFFER_FORMAT_YCbCr_P010.
  EXPECT_EQ(planes.format, 54);
  // Two bytes per luma sample and four per interleaved Cb/Cr pair.
  EXPECT_EQ(planes.planes[0].pixelStride, 2u);
  EXPECT_EQ(planes.planes[1].pixelStride, 4u);
  EXPECT_EQ(planes.planes[2].pixelStride, 4u);
  // Row stride in bytes is the pixel stride times two.
  EXPECT_EQ(planes.planes[0].rowStride, d.stride * 2);
  EXPECT_EQ(planes.planes[0].rowCount, 480u);
  // Chroma follows 480 luma rows of stride x 2 bytes, and Cr sits 2 bytes after Cb.
  EXPECT_EQ(planes.planes[1].address, planes.planes[0].address + uint64_t{d.stride} * 2 * 480);
  EXPECT_EQ(planes.planes[2].address, planes.planes[1].address + 2);
  EXPECT_EQ(planes.planes[1].rowCount, 240u);
  // Luma 2 x stride x 480 plus chroma 2 x stride x 240 makes 3 x stride x 480.
  EXPECT_EQ(planes.allocationSize, d.stride * 480u * 3u);
  EXPECT_EQ(VRXSuperEISNode::bufferUnlockPlanes(buffer, nullptr, list), 0);
  // Null buffers are refused for both unlock and lock.
  EXPECT_EQ(VRXSuperEISNode::bufferUnlockPlanes(nullptr, nullptr, list), -1);
  EXPECT_EQ(VRXSuperEISNode::bufferLockPlanes(nullptr, planes, 2, -1, list), -1);

  // A lock failure is logged and the frame still reaches the engine with no planes.
  platform::graphicBufferFailNext(platform::GraphicBufferOp::Lock);
  FrameMeta meta;
  EXPECT_EQ(process(meta, 1, 0, buffer), 0);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: bufferLockPlanes failed: -1"));
  EXPECT_EQ(lastCall().in.plane0, 0u);
  // The handle still reaches the engine even without planes.
  EXPECT_NE(lastCall().in.handle, 0u);
  // No lock is left behind after the failed attempt.
  EXPECT_EQ(platform::graphicBufferLockCount(buffer), 0);
  AHardwareBuffer_release(buffer);
}

struct DeferredCase {
  const char* name;
  int delay;
  // Result the engine double gives for the one process call.
  int engine;
  bool finish;
  int expected;
  const char* log;
};

class DeferredResults : public FrameTest, public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DeferredResults, MapTheEngineAnswer) {
  const DeferredCase& c = GetParam();
  CameraJson cam;
  cam.frameDelay = c.delay;
  start({cam});
  eisdouble_set_process_results(&c.engine, 1);
  FrameMeta meta;
  EXPECT_EQ(process(meta, 1, 0, nullptr, c.finish), c.expected);
  if (c.log[0] != '\0') {
    EXPECT_TRUE(qvtest::logContains(kTag, c.log)) << c.log;
  }
  // A finishing frame hands the engine no input frame.
  EXPECT_EQ(lastCall().in.present, !c.finish);
  // The end line reports the value doProcess returned.
  const std::string end = "]: previewEIS end: " + std::to_string(c.expected) + ", frameId: 1,";
  EXPECT_TRUE(qvtest::logContains(kTag, end));
}

// With delay 0 an engine result of 0 returns 0; with delay 2 the first frame returns 101 whether
// or not it finishes (input count 1 or 0). With delay 2, engine 150 comes back as 150, and 151 on
// a finishing frame becomes 102; a failure result 7 is passed through.
INSTANTIATE_TEST_SUITE_P(
    Table, DeferredResults,
    ::testing::Values(
        DeferredCase{"ready", 0, 0, false, 0, ""},
        DeferredCase{"held_back", 2, 0, false, 101,
                     "]: deferred mode, processFrame continue, index: 1 mInputCnt: 1"},
        DeferredCase{"flush_without_input", 0, 0, true, 0, ""},
        DeferredCase{"flush_held_back", 2, 0, true, 101,
                     "]: deferred mode, processFrame continue, index: 1 mInputCnt: 0"},
        DeferredCase{"not_ready", 2, 150, false, 150,
                     "]: deferred mode, before frame count 2 output are not ready, index: 1"},
        DeferredCase{
            "last_ready", 2, 151, true, 102,
            "]: deferred mode, last output frame 1 is ready, total deferred frame count: 2"},
        DeferredCase{"failure", 0, 7, false, 7, "]: EIS process failed, result 7"}),
    [](const ::testing::TestParamInfo<DeferredCase>& i) { return std::string(i.param.name); });

struct CropCase {
  const char* name;
  int user[4];  // x, y, width, height
  int frame[2];
  int sensor[2];
  int expected[4];
};

class IspCrop : public FrameTest, public ::testing::WithParamInterface<CropCase> {};

TEST_P(IspCrop, FollowsTheUserCropAndFrameSize) {
  const CropCase& c = GetParam();
  start({CameraJson{}});
  // The frame size is set directly, bypassing the camera file.
  Peer::cfg(*node).frameSize[0] = c.frame[0];
  Peer::cfg(*node).frameSize[1] = c.frame[1];
  Peer::setUserCrop(*node, c.user[0], c.user[1], c.user[2], c.user[3]);
  // Pre-filled with -1 so every field has to be written.
  GT_RECT out{-1, -1, -1, -1};
  EXPECT_EQ(node->calcISPCrop(0, c.sensor[0], c.sensor[1], &out), 0);
  EXPECT_EQ(out.x, c.expected[0]);
  EXPECT_EQ(out.y, c.expected[1]);
  EXPECT_EQ(out.width, c.expected[2]);
  EXPECT_EQ(out.height, c.expected[3]);
}

// Zoomed case traced: 3800 x 1080 / 1920 = 2137.5 rows, margin (3000 - 2137.5) / 2 = 431.25 giving
// 431, height 3000 - 2 x 431 = 2138. A zero user crop gives the full sensor, a zero frame size
// keeps the user crop, and a zero sensor side zeroes what depends on it.
INSTANTIATE_TEST_SUITE_P(
    Table, IspCrop,
    ::testing::Values(
        CropCase{
            "full_user_crop", {0, 0, 4000, 3000}, {1920, 1080}, {4000, 3000}, {0, 375, 4000, 2250}},
        CropCase{"zoomed_user_crop",
                 {100, 0, 3800, 3000},
                 {1920, 1080},
                 {4000, 3000},
                 {100, 431, 3800, 2138}},
        // Margins with fractions above one half round up (100.92 -> 101, 431.77 -> 432 and
        // 373.96 -> 374); the zoomed case above has fractions below one half.
        CropCase{"margins_above_half_round_up",
                 {101, 0, 3801, 3000},
                 {1920, 1080},
                 {4000, 3000},
                 {101, 432, 3798, 2136}},
        CropCase{"height_margin_above_half_rounds_up",
                 {0, 0, 4000, 3000},
                 {1920, 1081},
                 {4000, 3000},
                 {0, 374, 4000, 2252}},
        // A margin of exactly 374.5 ((2999 - 2250) / 2) goes up to 375: a half is added and the
        // sum truncated (ties to even would give 374).
        CropCase{"margin_of_exactly_one_half_rounds_up",
                 {0, 0, 4000, 3000},
                 {4000, 2250},
                 {4000, 2999},
                 {0, 375, 4000, 2249}},
        CropCase{"user_crop_zero_is_full_frame",
                 {0, 0, 0, 0},
                 {1920, 1080},
                 {4000, 3000},
                 {0, 0, 4000, 3000}},
        CropCase{"sensor_width_zero", {0, 0, 4000, 3000}, {1920, 1080}, {0, 3000}, {0, 0, 0, 3000}},
        CropCase{
            "sensor_height_zero", {0, 0, 4000, 3000}, {1920, 1080}, {4000, 0}, {0, 0, 4000, 0}},
        CropCase{"frame_size_zero", {0, 0, 4000, 3000}, {0, 0}, {4000, 3000}, {0, 0, 4000, 3000}},
        CropCase{"huge_user_crop",
                 {INT_MAX, 0, INT_MAX, 0},
                 {1920, 1080},
                 {4000, 3000},
                 {1333, 1125, 1334, 750}},
        CropCase{
            "negative_share", {-1000, 0, 1000, 0}, {1920, 1080}, {4000, 3000}, {4000, 2625, 0, 0}}),
    [](const ::testing::TestParamInfo<CropCase>& i) { return std::string(i.param.name); });

TEST_F(FrameTest, ShortOrMistypedEntriesAreNotRead) {
  start({CameraJson{}});
  FrameMeta meta;
  meta.i32(kCropTag, {0, 0, 0, 0, 10, 20, 30});  // 28 bytes: no user crop
  meta.bytes(kAecTag, aecBlob(1.0f, 76));        // no float at byte 76
  meta.bytes(kWorkOn, {});                       // no first byte
  meta.bytes(kEnableList, {7});                  // one byte for camera 0
  meta.bytes(kPipelineTags[0], {1, 0});          // two bytes: no i32
  meta.bytes(kGyroTag, {3, 0, 0, 0, 1, 2});      // a cut-off gyro list
  // An INT32 mode list with no values gives no sensor mode.
  meta.set<int32_t>("com.tavon.sensor.mode.list", TYPE_INT32, {});
  const int32_t narrowExposure = 5000;  // platform tag with the wrong type
  // Stored as 32-bit, the exposure tag is not read, so the exposure stays 0.
  meta.raw(kExposureTag, TYPE_INT32, &narrowExposure, 1);
  process(meta, 1, 0);
  const int32_t* crop = Peer::userCrop(*node);
  EXPECT_EQ(crop[0] | crop[1] | crop[2] | crop[3], 0);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: mUserCrop fail"));
  EXPECT_EQ(Peer::halEis(*node), -1);
  EXPECT_EQ(Peer::exposure(*node), 0);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: get master pipeline null"));
  // The one byte is camera 0's; the other three print as 0.
  EXPECT_TRUE(qvtest::logContains(kTag, "get second.eisconfig.enablelist: [7, 0, 0, 0]"));
  ASSERT_EQ(eisdouble_gyro_calls(), 1u);
  // The cut-off list still reports its count of 3 to the engine.
  EXPECT_EQ(eisdouble_gyro_call(0)->count, 3u);

  // An entry type outside the six element types is absent.
  FrameMeta odd;
  const int32_t bad = 1;
  odd.raw(tagId(kWorkOn), 9, &bad, 1);
  process(odd, 2);
  // The work-on entry with type 9 is not read, so the HAL EIS value stays -1.
  EXPECT_EQ(Peer::halEis(*node), -1);
}

TEST_F(FrameTest, CameraSwitchReloadsTheCalibrationOfTheNewCamera) {
  CameraJson main;
  main.cameraID = 0;
  main.calibModle = "LIVE_EIS_main";
  main.frameW = 1440;
  main.frameH = 1080;
  main.cropH = 1.3;
  main.cropV = 1.1;
  main.lutLength = 8;
  CameraJson zoom;
  zoom.cameraID = 8;
  zoom.calibModle = "LIVE_EIS_mainizoom";
  zoom.cropH = 1.5;
  zoom.cropV = 1.4;
  zoom.oisEnabled = 1;
  zoom.readout = 9000;
  zoom.lutLength = 4;
  start({main, zoom});
  // A 16:9 input against main's 4:3 1440x1080 frame: the vertical factor takes cropH 1.3.
  EXPECT_EQ(Peer::cfg(*node).cropFactor[1], 1.3f);  // 16:9 input, 4:3 configured frame

  auto frame = [&](int mode, int64_t idx) {
    FrameMeta meta;
    meta.i32(kPipelineTags[0], {1});
    meta.i32(kModeResult, {mode});
    return process(meta, idx);
  };
  platform::logClear();
  // Mode 4 on camera 0 picks source 8, which loads the zoom camera's entry.
  frame(4, 1);
  EXPECT_EQ(sourceCameras(), std::vector<int32_t>{8});
  EIS_CFG& cfg = Peer::cfg(*node);
  EXPECT_EQ(cfg.cameraIndex, 8u);
  EXPECT_EQ(cfg.cropFactor[0], 1.5f);
  EXPECT_EQ(cfg.cropFactor[1], 1.4f);  // same ratio as the input: no 16:9 rule
  // Only the new camera's entry is loaded.
  EXPECT_EQ(cfg.cameraCount, 1u);
  // The reload fills entry 0, while per-frame reads use entry [source camera] (zero here).
  EXPECT_EQ(cfg.camGeneralCfg[0].cameraId, 8);
  EXPECT_EQ(cfg.camGeneralCfg[0].oisExt->oisEnabled, 1u);
  EXPECT_FALSE(Peer::useOis(*node));
  EXPECT_EQ(lastCall().in.readout, 0);
  EXPECT_EQ(lastCall().in.crop[2], 0);
  EXPECT_TRUE(qvtest::logContains(kTag,
                                  "]: set source camera: 8, cropFactorH is:1.500000, "
                                  "cropFactorV is:1.400000"));
  EXPECT_EQ(Peer::lastSource(*node), 8);

  frame(4, 2);  // same camera: no reload
  // Still one switch in total.
  EXPECT_EQ(sourceCameras().size(), 1u);

  platform::logClear();
  // Mode 0 returns to source 0 and reloads main, with the 16:9 rule again giving 1.3 and 1.3.
  frame(0, 3);
  EXPECT_EQ(sourceCameras(), (std::vector<int32_t>{8, 0}));
  EXPECT_EQ(cfg.cropFactor[0], 1.3f);
  EXPECT_EQ(cfg.cropFactor[1], 1.3f);
  // The frame size follows the 1920x1080 input, not main's 1440.
  EXPECT_EQ(cfg.frameSize[0], 1920);
  EXPECT_EQ(cfg.frameOutSize[1], 1080);
  // 1920 / 1080 = 1.777778 against 1440 / 1080 = 1.333333.
  EXPECT_TRUE(qvtest::logContains(kTag, "]: inputRatio is:1.777778, inFrameRatio is:1.333333"));
  // Logged before the rule applies: the file's own 1.3 and 1.1.
  EXPECT_TRUE(qvtest::logContains(kTag, "]: cropFactorH is:1.300000, cropFactorV is:1.100000"));
  // Main's lutLength of 8.
  EXPECT_EQ(cfg.camGeneralCfg[0].intrinsics->forwardProjLength, 8u);
  // The readout is back to the configured 12000.
  EXPECT_EQ(lastCall().in.readout, 12000);

  eisdouble_set_source_camera_result(-3);
  frame(4, 4);
  // A failed SetSourceCamera is logged with its code.
  EXPECT_TRUE(qvtest::logContains(kTag, "]: SetSourceCamera failed: -3"));
}

}  // namespace
}  // namespace eistest
