// The stabilisation node's set-up, answers, reset and tear-down, observed through the engine
// double's raw copies of what it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "EisNodeFixture.h"
#include "VRXSuperEISDump.h"

namespace eistest {
namespace {

using android::params_key_value_t;
using android::REPLY_INFO_INIT;
using android::REPLY_INFO_PROCESS;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps key/value order so whole replies can be compared with one EXPECT_EQ.
Pairs asPairs(const std::vector<params_key_value_t>& reply) {
  Pairs out;
  for (const auto& kv : reply) out.emplace_back(kv.key, kv.value);
  return out;
}

// The double is asked twice: once with no buffer to learn the count, then to fill a vector of that
// size.
std::vector<int> callSequence() {
  std::vector<int> calls(eisdouble_call_sequence(nullptr, 0));
  eisdouble_call_sequence(calls.data(), calls.size());
  return calls;
}

// Runs one frame whose gyro list carries listTimestamp.
int runFrame(VRXSuperEISNode& node, int64_t frameIdx, uint64_t listTimestamp = 5000000,
             bool finish = false) {
  // Four gyro samples; the list timestamp becomes the frame timestamp the engine sees.
  FrameMeta meta;
  meta.bytes("com.tavon.camera.gyro.value.gyrotoeis", gyroBlob(4, listTimestamp, 4));
  // No image buffer; finish is passed through, and a finishing frame hands the engine no input
  // frame.
  android::ImageInfo info = frameInfo(meta.buffer(), frameIdx, nullptr, finish);
  return node.doProcess(info);
}

// One row of the set-up table: input and configured frame sizes, two property values, and the
// flags and vertical crop factor the engine must receive.
struct SetUpCase {
  const char* name;
  int inputW, inputH;
  int frameW, frameH;
  const char* dumpEnable;
  const char* printFrameId;
  uint32_t flags;
  float cropV;
};

class NodeSetUp : public NodeTest, public ::testing::WithParamInterface<SetUpCase> {};

// Builds the node for each case and reads back, by byte offset, the configuration the engine
// double copied at create time.
TEST_P(NodeSetUp, BuildsTheConfigurationTheEngineIsCreatedWith) {
  const SetUpCase& c = GetParam();
  CameraJson cam;
  cam.frameW = c.frameW;
  cam.frameH = c.frameH;
  // Horizontal 1.2 and vertical 1.1; when the input is wider than the configured frame (1920x1080
  // against 1440x1080) the vertical factor takes the horizontal 1.2, otherwise it stays 1.1.
  cam.cropH = 1.2;
  cam.cropV = 1.1;
  cam.frameDelay = 2;
  cam.oisEnabled = 1;
  writeConfig({cam});
  // The dump property alone changes the flags; the frame-id property changes them only together
  // with it (0x540052, 0x542052, 0x546052 in the table).
  qvtest::ScopedProperty dump("vendor.camera.eis.dump.enable", c.dumpEnable);
  qvtest::ScopedProperty print("vendor.camera.eis.print.frame.id.enable", c.printFrameId);
  android::PreCreateParam pre{3};
  // preCreate runs before the node is made; its parameter 3 reappears at byte 84 of the
  // configuration.
  ASSERT_EQ(VRXSuperEISNode::preCreate(pre), 0);

  int rc = -99;
  auto node = makeNode(c.inputW, c.inputH, &rc);
  ASSERT_EQ(rc, 0);
  const EisDoubleConfig* cfg = eisdouble_config();
  ASSERT_NE(cfg, nullptr);
  // The engine's create call received a null for its reserved argument.
  EXPECT_TRUE(cfg->reservedArgNull);
  // Byte 76 holds the frame delay 2 set above, bytes 32 to 44 the input size twice, and 64 and 68
  // the crop factors.
  EXPECT_EQ(rd<uint32_t>(cfg->top, 0), c.flags);
  EXPECT_EQ(rd<int32_t>(cfg->top, 84), 3);
  EXPECT_EQ(rd<int32_t>(cfg->top, 80), 0);
  EXPECT_EQ(rd<int32_t>(cfg->top, 76), 2);
  EXPECT_EQ(rd<int32_t>(cfg->top, 32), c.inputW);
  EXPECT_EQ(rd<int32_t>(cfg->top, 36), c.inputH);
  EXPECT_EQ(rd<int32_t>(cfg->top, 40), c.inputW);
  EXPECT_EQ(rd<int32_t>(cfg->top, 44), c.inputH);
  EXPECT_EQ(rd<float>(cfg->top, 64), 1.2f);
  EXPECT_EQ(rd<float>(cfg->top, 68), c.cropV);
  // Ten entries with all six blocks; entry 0 loaded from the file.
  ASSERT_TRUE(cfg->entriesPresent);
  for (int e = 0; e < EISDOUBLE_ENTRIES; ++e) {
    for (int b = 0; b < EISDOUBLE_BLOCKS; ++b) EXPECT_TRUE(cfg->blockPresent[e][b]);
  }
  // Entry 0 holds the camera file's values: 12000 in its timing block and the oisEnabled of 1 in
  // its second OIS block.
  EXPECT_EQ(rd<int32_t>(cfg->blocks[0][EISDOUBLE_BLOCK_TIMING], 4), 12000);
  EXPECT_EQ(rd<uint32_t>(cfg->blocks[0][EISDOUBLE_BLOCK_OIS2], 0), 1u);
  EXPECT_TRUE(Peer::useOis(*node));
  // The first init reply is the crop factor pair, each with six decimals.
  EXPECT_EQ(node->doGetReplyData(REPLY_INFO_INIT)[0].value,
            c.cropV == 1.2f ? "1.200000,1.200000" : "1.200000,1.100000");
  node->doUninit();
}

INSTANTIATE_TEST_SUITE_P(
    Table, NodeSetUp,
    ::testing::Values(
        SetUpCase{"wide_input_4x3_frame", 1920, 1080, 1440, 1080, "", "", 0x540052, 1.2f},
        SetUpCase{"4x3_input_wide_frame", 1440, 1080, 1920, 1080, "", "", 0x540052, 1.1f},
        SetUpCase{"same_ratio", 1920, 1080, 3840, 2160, "", "", 0x540052, 1.1f},
        SetUpCase{"engine_dump", 1920, 1080, 1920, 1080, "1", "", 0x542052, 1.1f},
        SetUpCase{"frame_ids_need_dump", 1920, 1080, 1920, 1080, "", "1", 0x540052, 1.1f},
        SetUpCase{"dump_and_frame_ids", 1920, 1080, 1920, 1080, "1", "1", 0x546052, 1.1f}),
    [](const ::testing::TestParamInfo<SetUpCase>& i) { return std::string(i.param.name); });

// A zero width, a negative height or an empty tag list is refused with -1024 before any engine
// exists; a second set-up after a good one is refused too and creates no second engine.
TEST_F(NodeTest, RefusesBadArgumentsAndASecondSetUp) {
  writeConfig({CameraJson{}});
  VRXSuperEISNode node;
  EXPECT_EQ(node.doInit(0, 1080, tagPairs()), -1024);
  EXPECT_EQ(node.doInit(1920, -1, tagPairs()), -1024);
  EXPECT_EQ(node.doInit(1920, 1080, {}), -1024);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: input param is NULL"));
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_CREATE), 0u);
  ASSERT_EQ(node.doInit(1920, 1080, tagPairs()), 0);
  EXPECT_EQ(node.doInit(1920, 1080, tagPairs()), -1024);
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_CREATE), 1u);
  node.doUninit();
  // Tear-down releases the one engine.
  EXPECT_EQ(eisdouble_live_engines(), 0);
}

TEST_F(NodeTest, KeepsTheFirstIdOfANameAndOnlyDecimalIds) {
  writeConfig({CameraJson{}});
  VRXSuperEISNode node;
  // Only "a" (first value 12) and "e" survive: a duplicate name keeps its first id, and letters, a
  // sign, an empty string or a value above 4294967295 are dropped.
  std::vector<params_key_value_t> tags = {
      {"a", "12"},         {"a", "13"},         {"b", "abc"}, {"c", "-1"},
      {"d", "4294967296"}, {"e", "4294967295"}, {"f", "7x"},  {"g", ""}};
  ASSERT_EQ(node.doInit(1920, 1080, tags), 0);
  const android::TagMap& map = Peer::tagMap(node);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("a"), 12u);
  // 4294967295, the 32-bit maximum, is still accepted.
  EXPECT_EQ(map.at("e"), 0xFFFFFFFFu);
  node.doUninit();
}

TEST_F(NodeTest, VerboseLevelShowsTheTagMap) {
  writeConfig({CameraJson{}});
  qvtest::ScopedProperty verbose("persist.supereis.loglevel", "4");
  auto node = makeNode();
  // At level 4 each tag map entry is logged with index/total, name and its id in hex and decimal
  // (0x80000100 is 2147483904).
  EXPECT_TRUE(qvtest::logContains(
      kTag,
      "]: debug vendorTagMap[0/12]: com.tavon.ispcrop.camera.id, tagId: 0x80000100 "
      "2147483904"));
  node->doUninit();
}

TEST_F(NodeTest, RepliesWithCropFactorsGridSizeAndFrameResults) {
  CameraJson cam;
  cam.cropH = 1.25;
  cam.cropV = 1.5;
  cam.gridW = 5;
  cam.gridH = 4;
  writeConfig({cam});
  // A thread id above INT32_MAX, so the reply shows it printed unsigned.
  eisdouble_set_thread_info(4000000000u, 7, 0);
  auto node = makeNode();
  EXPECT_EQ(
      asPairs(node->doGetReplyData(REPLY_INFO_INIT)),
      (Pairs{{"super_eis_crop_factor", "1.250000,1.500000"}, {"super_eis_grid_size", "5,4"}}));
  // An unknown reply type gives an empty list.
  EXPECT_TRUE(node->doGetReplyData(static_cast<android::ReplyInfoType>(2)).empty());

  // The double answers the last input timestamp + 1000: beyond 2^63 it reads as negative.
  EXPECT_EQ(runFrame(*node, 1, 0xFFFFFFFFFFFFF000ull), 0);
  EXPECT_EQ(asPairs(node->doGetReplyData(REPLY_INFO_PROCESS)),
            (Pairs{{"super_eis_crop_factor", "1.250000,1.500000"},
                   {"super_eis_out_frame_timestamp", "-3096"},
                   {"super_eis_threadId", "4000000000"},
                   {"super_eis_threadTag", "7"}}));
  node->doUninit();
}

TEST_F(NodeTest, CopiesAsManyGridPairsAsTheBufferHolds) {
  writeConfig({CameraJson{}});  // 5 x 5 grid
  auto node = makeNode();
  ASSERT_EQ(runFrame(*node, 1), 0);
  // Default 5 x 5 grid: 25 node pairs.
  ASSERT_EQ(eisdouble_process_call(0)->gridCount, 25u);

  std::vector<float> out(64, -7.0f);
  // Capacity counts floats; zero writes nothing.
  node->doGetGridNodes(0, out.data());
  EXPECT_EQ(out[0], -7.0f);
  // Seven floats hold three whole pairs; the seventh float is left as it was.
  node->doGetGridNodes(7, out.data());
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[2 * i], eisdouble_grid_x(0, i));
    EXPECT_EQ(out[2 * i + 1], eisdouble_grid_y(0, i));
  }
  EXPECT_EQ(out[6], -7.0f);
  // A buffer of exactly 50 floats takes all 25 pairs; a larger one no more.
  for (uint32_t capacity : {50u, 64u}) {
    std::fill(out.begin(), out.end(), -7.0f);
    node->doGetGridNodes(capacity, out.data());
    EXPECT_EQ(out[48], eisdouble_grid_x(0, 24)) << capacity;
    EXPECT_EQ(out[49], eisdouble_grid_y(0, 24)) << capacity;
    // Nothing is written past the 25th pair even when the buffer has room.
    EXPECT_EQ(out[50], -7.0f) << capacity;
  }
  node->doUninit();
}

TEST(CalibModel, NamesTheTenCameraIndicesAndFallsBackOutsideThem) {
  // Indices 0 to 9 have names; 7 and anything outside 0 to 9, including both int extremes, give
  // LIVEPHOTO.
  const std::pair<int, const char*> cases[] = {
      {0, "LIVE_EIS_main"}, {7, "LIVEPHOTO"},  {8, "LIVE_EIS_mainizoom"}, {9, "LIVE_EIS_tele_2"},
      {10, "LIVEPHOTO"},    {-1, "LIVEPHOTO"}, {INT32_MAX, "LIVEPHOTO"},  {INT32_MIN, "LIVEPHOTO"}};
  for (const auto& [index, name] : cases) {
    EXPECT_STREQ(VRXSuperEISNode::convertToEISCalibModel(index), name) << index;
  }
}

// A 30 x 30 grid (900 nodes) is not configured: the count stays 0, the reply reads "0,0" and the
// engine gets no grid.
TEST_F(NodeTest, AGridLargerThanTheBufferIsNotConfigured) {
  CameraJson cam;
  cam.gridW = 30;
  cam.gridH = 30;
  writeConfig({cam});
  auto node = makeNode();
  EXPECT_EQ(Peer::gridCount(*node), 0u);
  EXPECT_EQ(node->doGetReplyData(REPLY_INFO_INIT)[1].value, "0,0");
  ASSERT_EQ(runFrame(*node, 1), 0);
  EXPECT_EQ(eisdouble_process_call(0)->gridCount, 0u);
  node->doUninit();
}

// No camera file is written, yet the engine is still created with the default flags and the input
// width; the crop factors are zero.
TEST_F(NodeTest, AMissingConfigurationStillCreatesTheEngine) {
  auto node = makeNode();
  const EisDoubleConfig* cfg = eisdouble_config();
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(rd<uint32_t>(cfg->top, 0), 0x540052u);
  EXPECT_EQ(rd<int32_t>(cfg->top, 32), 1920);
  EXPECT_EQ(node->doGetReplyData(REPLY_INFO_INIT)[0].value, "0.000000,0.000000");
  EXPECT_TRUE(qvtest::logContains(kTag, "can not open the file"));
  node->doUninit();
}

struct FailureCase {
  const char* name;
  int setUp;  // 0 library missing, 1 no entry symbol, 2 create fails, 3 no library info,
              // 4 no build date
  int result;
  // Whether an engine is left after set-up; result is what doInit returns.
  bool engine;
  // The library version the node records from the library info.
  uint32_t version;
  const char* log;
};

class NodeFailure : public NodeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NodeFailure, TearsDownWhatWasSetUp) {
  const FailureCase& c = GetParam();
  writeConfig({CameraJson{}});
  switch (c.setUp) {
    case 0:
      // Points the library load at a path that does not exist.
      platform_sphal_redirect(EIS_LIB_NAME, (root.path() + "/missing/libEISLive.so").c_str());
      break;
    case 1:
      platform_sphal_redirect(EIS_LIB_NAME, EIS_NO_ENTRY_DOUBLE);
      break;
    case 2:
      // Create fails with 7 after the library info was read, so its version 197 is still recorded.
      eisdouble_set_create_result(7);
      eisdouble_set_lib_info(4, 5, 6, 197, "today");
      break;
    case 3:
      // No library info: the version stays 0 and the build date logs as (null), yet the engine is
      // kept.
      eisdouble_set_lib_info_null(1);
      break;
    case 4:
      eisdouble_set_lib_info(1, 2, 3, 201, nullptr);
      break;
  }
  int rc = -99;
  auto node = makeNode(1920, 1080, &rc);
  EXPECT_EQ(rc, c.result);
  EXPECT_EQ(Peer::hasEngine(*node), c.engine);
  EXPECT_EQ(Peer::version(*node), c.version);
  EXPECT_TRUE(qvtest::logContains(kTag, c.log)) << c.log;
  // With no engine, processing is refused with -1 and homographies with a non-zero result.
  if (!c.engine) {
    FrameMeta meta;
    android::ImageInfo info = frameInfo(meta.buffer());
    EXPECT_EQ(node->doProcess(info), -1);
    EXPECT_TRUE(qvtest::logContains(kTag, "]: EIS Engine is nullptr"));
    unsigned long long ts = 0;
    int index = 0;
    // Room for 40 frames: 40 timestamps, 40 flags and 9 floats per homography, 360 in all.
    long long stamps[40];
    float homs[360];
    int ok[40];
    EXPECT_NE(node->doGetEISFrameHom(ts, &index, stamps, homs, ok), 0);
  }
  node->doUninit();
  // Whatever failed, nothing is left alive after tear-down.
  EXPECT_EQ(eisdouble_live_engines(), 0);
  if (c.engine) {
    const std::vector<int> calls = callSequence();
    ASSERT_FALSE(calls.empty());
    // A created engine receives release as its last call.
    EXPECT_EQ(calls.back(), EISDOUBLE_RELEASE);
  } else {
    // Without an engine, release is never called.
    EXPECT_EQ(eisdouble_call_count(EISDOUBLE_RELEASE), 0u);
  }
  if (c.setUp == 2) {
    // The failing create case still queried the library info once.
    EXPECT_EQ(eisdouble_call_count(EISDOUBLE_GET_LIB_INFO), 1u);
  }
  EXPECT_TRUE(qvtest::logContains(kTag, "]: doUninit X"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NodeFailure,
    ::testing::Values(
        FailureCase{"library_missing", 0, -1, false, 0, "]: eis dlopen libEISLive.so failed "},
        FailureCase{"no_entry_symbol", 1, -1, false, 0, "]: eiseis EISLibGet failed: "},
        FailureCase{"create_fails", 2, 7, false, 197, "]: eiseis Failed to create lib: 7"},
        FailureCase{"no_library_info", 3, 0, true, 0,
                    "version 0-0-0-0, build date: (null), mEISVersion: 0"},
        FailureCase{"no_build_date", 4, 0, true, 201,
                    "mEISlib libInfo: version 1-2-3-201, build date: (null), mEISVersion: 201"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST_F(NodeTest, ResetRestartsTheFrameCountsAndKeepsTheSetUp) {
  CameraJson main;
  main.frameDelay = 2;
  main.cameraID = 0;
  main.calibModle = "LIVE_EIS_main";
  writeConfig({main});
  auto node = makeNode();
  // Frame delay 2: the first frames are held back with 101.
  EXPECT_EQ(runFrame(*node, 1), 101);
  EXPECT_EQ(runFrame(*node, 2), 101);
  EXPECT_EQ(runFrame(*node, 3, 5000000, true), 101);
  EXPECT_EQ(runFrame(*node, 4, 5000000, true), 0);  // index 4 reached delay 2 + 2 inputs
  // Tag count before reset, to show that reset keeps the set-up.
  const size_t tags = Peer::tagMap(*node).size();
  node->doReset();
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_RESET), 1u);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: doReset E"));
  // Counting starts again: the same sequence comes back.
  EXPECT_EQ(runFrame(*node, 5), 101);
  EXPECT_EQ(runFrame(*node, 6), 101);
  EXPECT_EQ(runFrame(*node, 7, 5000000, true), 101);
  EXPECT_EQ(runFrame(*node, 8, 5000000, true), 0);
  EXPECT_EQ(Peer::tagMap(*node).size(), tags);
  // Reset neither creates a new engine nor switches the source camera.
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_CREATE), 1u);
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_SET_SOURCE_CAMERA), 0u);
  node->doUninit();
}

TEST_F(NodeTest, FrameHomographiesNeedEngineVersion201) {
  writeConfig({CameraJson{}});
  int index = -5;
  std::vector<long long> stamps(40, -5);
  std::vector<float> homs(360, -5.0f);
  std::vector<int> ok(40, -5);

  // Version 200, below what homographies need.
  eisdouble_set_lib_info(1, 2, 3, 200, "old");
  auto old = makeNode();
  // Refused with -1024 before the engine is asked, leaving the outputs untouched.
  EXPECT_EQ(old->doGetEISFrameHom(77, &index, stamps.data(), homs.data(), ok.data()), -1024);
  EXPECT_EQ(eisdouble_call_count(EISDOUBLE_GET_FRAME_HOMOGRAPHY), 0u);
  EXPECT_EQ(index, -5);
  EXPECT_EQ(homs[0], -5.0f);
  EXPECT_TRUE(qvtest::logContains(kTag, "]: gryoTimeStamp: 77, ret: -1024"));
  old->doUninit();

  // Clears the double's state, including the library info set above.
  eisdouble_reset();
  auto node = makeNode();
  eisdouble_set_homography_result(9);
  // The engine's non-zero result is passed through and nothing is copied out.
  EXPECT_EQ(node->doGetEISFrameHom(123, &index, stamps.data(), homs.data(), ok.data()), 9);
  EXPECT_EQ(index, -5);
  EXPECT_EQ(stamps[0], -5);
  eisdouble_set_homography_result(0);
  // On success the index, 40 timestamps, 40 flags and 40 nine-float homographies are copied.
  ASSERT_EQ(node->doGetEISFrameHom(123, &index, stamps.data(), homs.data(), ok.data()), 0);
  EXPECT_EQ(index, eisdouble_hom_index(123));
  for (unsigned i = 0; i < 40; ++i) {
    EXPECT_EQ(stamps[i], eisdouble_hom_timestamp(123, i));
    EXPECT_EQ(ok[i], eisdouble_hom_success(i));
    for (unsigned k = 0; k < 9; ++k) EXPECT_EQ(homs[9 * i + k], eisdouble_hom_value(i, k));
  }
  uint64_t seen[4] = {};
  // Both calls of the new node reached the engine with 123; the refused call of the old node did
  // not.
  ASSERT_EQ(eisdouble_homography_timestamps(seen, 4), 2u);
  EXPECT_EQ(seen[1], 123u);
  node->doUninit();
}

TEST_F(NodeTest, DebugDumpsLandUnderTheDeviceRoot) {
  writeConfig({CameraJson{}});
  // Setting this property turns on the node's debug dump.
  qvtest::ScopedProperty dump("duzoreridu.eisDump", "1");
  auto node = makeNode();
  EXPECT_EQ(runFrame(*node, 1, 3000000), 0);
  EXPECT_EQ(runFrame(*node, 2, 4000000), 0);
  // Uninit closes the dump, which writes the four tables.
  node->doUninit();
  const std::string dir = root.path() + EIS_DUMP_DIRECTORY;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
  // One file per table.
  ASSERT_EQ(files.size(), 4u);
  for (const std::string& f : files) {
    const std::string text = qvtest::readFile(f);
    size_t rows = 0;
    for (char ch : text) rows += ch == '\n';
    if (f.find("_gyro.txt") != std::string::npos) {
      // Header plus four gyro rows from each of the two frames.
      EXPECT_EQ(rows, 1u + 8u) << f;
    }
    if (f.find("_frame.txt") != std::string::npos) {
      EXPECT_EQ(rows, 1u + 2u) << f;
      // The second frame's row starts with its id 2 and the list timestamp 4000000 as 4.000000.
      EXPECT_NE(text.find("\n2, 4.000000, "), std::string::npos) << text;
    }
    if (f.find("_ois.txt") != std::string::npos) {
      // The default camera does not use OIS, so only the header is written.
      EXPECT_EQ(rows, 1u) << f;
    }
    if (f.find("_ext.txt") != std::string::npos) {
      EXPECT_EQ(rows, 1u + 2u) << f;
    }
  }
}

}  // namespace
}  // namespace eistest
