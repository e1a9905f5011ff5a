// Shared pieces of the stabilisation node suites: the device's vendor tags, configuration
// files under a temporary device root, metadata and sample blobs laid out by byte offset,
// and test access to the node's state.
#pragma once

#include <android/hardware_buffer.h>
#include <camera/CameraMetadata.h>
#include <gtest/gtest.h>
#include <system/camera_metadata.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ByteRecords.h"
#include "EISLiveDouble.h"
#include "VRXSuperEISNode.h"
#include "platform/camera_metadata_control.h"
#include "platform/log_capture.h"
#include "platform/properties.h"
#include "platform/sphal_loader.h"
#include "support/TestSupport.h"

namespace android {
// Reads and writes of the node's state that the engine never sees.
struct VRXSuperEISNodePeer {
  static EIS_CFG& cfg(VRXSuperEISNode& n) { return n.mEISConfig; }
  static bool useOis(const VRXSuperEISNode& n) { return n.mUseOisSamples; }
  static bool multiExp(const VRXSuperEISNode& n) { return n.mVhdrMultiExp; }
  static int64_t exposure(const VRXSuperEISNode& n) { return n.mExposureTime; }
  static uint32_t rollingShutter(const VRXSuperEISNode& n) { return n.mRollingShutterTime; }
  static float zoom(const VRXSuperEISNode& n) { return n.mZoomRatio; }
  static int32_t halEis(const VRXSuperEISNode& n) { return n.mHalEisProcess; }
  static const int32_t* userCrop(const VRXSuperEISNode& n) { return n.mUserCrop; }
  static void setUserCrop(VRXSuperEISNode& n, int x, int y, int w, int h) {
    n.mUserCrop[0] = x;
    n.mUserCrop[1] = y;
    n.mUserCrop[2] = w;
    n.mUserCrop[3] = h;
  }
  static int32_t lastSource(const VRXSuperEISNode& n) { return n.mLastSrcCamID; }
  static uint32_t gridCount(const VRXSuperEISNode& n) { return n.mGridNodeCount; }
  static const TagMap& tagMap(const VRXSuperEISNode& n) { return n.mVendorTagMap; }
  static uint32_t version(const VRXSuperEISNode& n) { return n.mEISVersion; }
  static bool hasEngine(const VRXSuperEISNode& n) { return n.mEISEngine != nullptr; }
  static bool hasLibrary(const VRXSuperEISNode& n) { return n.mLibHandle != nullptr; }
};
}  // namespace android

namespace eistest {

using android::VRXSuperEISNode;
using Peer = android::VRXSuperEISNodePeer;

constexpr char kTag[] = "SUPER_EIS_JNI";

// The vendor tags the device reports, with ids of this test device.
inline const std::vector<std::string>& vendorTagNames() {
  static const std::vector<std::string> names = {
      "com.tavon.ispcrop.camera.id",
      "com.tavon.vrx.sat.snapshot.master.pipeline",
      "com.tavon.vrx.sat.preview.master.pipeline",
      "com.tavon.sensor.mode.list.result",
      "com.tavon.sensor.mode.list",
      "com.tavon.sensor.second.eisconfig.enablelist",
      "com.qti.cropregions.crop_regions",
      "com.tavon.sensor.exposuretime.se",
      "com.qti.stats_control.aec_frame_control",
      "com.tavon.camera.gyro.value.gyrotoeis",
      "com.tavon.camera.ois.value.oistoeis",
      "com.tavon.eis.workon",
  };
  return names;
}

inline uint32_t tagId(const std::string& name) {
  const auto& names = vendorTagNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return 0x80000100u + static_cast<uint32_t>(i);
  }
  ADD_FAILURE() << "not a test vendor tag: " << name;
  return 0;
}

inline std::vector<android::params_key_value_t> tagPairs() {
  std::vector<android::params_key_value_t> pairs;
  for (const auto& name : vendorTagNames()) pairs.push_back({name, std::to_string(tagId(name))});
  return pairs;
}

// One camera element of the "LIVE_PHOTO" section.
struct CameraJson {
  int cameraID = -1;  // -1: no "cameraID"
  std::string calibModle;
  int frameW = 1920;
  int frameH = 1080;
  int gridW = 5;
  int gridH = 5;
  double cropH = 1.2;
  double cropV = 1.2;
  int frameDelay = 0;
  int oisEnabled = 0;
  int readout = 12000;
  int fullW = 4000;
  int fullH = 3000;
  double gravityLag0 = 0.0;
  int lutLength = 0;  // a forward LUT of this many values
};

inline std::string toJson(const CameraJson& c) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "{";
  if (c.cameraID >= 0) s << "\"cameraID\": " << c.cameraID << ", ";
  if (!c.calibModle.empty()) s << "\"calibModle\": \"" << c.calibModle << "\", ";
  s << "\"frameSize\": [" << c.frameW << ", " << c.frameH << "], "
    << "\"frameOutSize\": [" << c.frameW << ", " << c.frameH << "], "
    << "\"gridSize\": [" << c.gridW << ", " << c.gridH << "], "
    << "\"gridSizePreToCur\": [" << c.gridW << ", " << c.gridH << "], "
    << "\"cropFactor\": [" << c.cropH << ", " << c.cropV << "], "
    << "\"strength\": 0.5, \"FrameDelay\": " << c.frameDelay << ", "
    << "\"frameInterval\": 33333, \"Readout\": " << c.readout << ", "
    << "\"fullFrameSize\": [" << c.fullW << ", " << c.fullH << "], "
    << "\"oisEnabled\": " << c.oisEnabled << ", "
    << "\"gravityLagCoeffs\": [" << c.gravityLag0 << ", 0.0, 0.0, 0.0]";
  if (c.lutLength > 0) {
    s << ", \"cameraModel\": {\"forwardProjLength\": " << c.lutLength << ", \"forwardProjLUT\": [";
    for (int i = 0; i < c.lutLength; ++i) s << (i ? ", " : "") << (i + 0.5);
    s << "], \"backwardProjLength\": 0}";
  }
  s << "}";
  return s.str();
}

inline std::string liveConfig(const std::vector<CameraJson>& cams) {
  std::string json = "{\n  // stabilisation test configuration\n  \"LIVE_PHOTO\": [";
  for (size_t i = 0; i < cams.size(); ++i) json += (i ? ",\n    " : "\n    ") + toJson(cams[i]);
  return json + "\n  ]\n}\n";
}

// A temporary device root with the engine double found under its library name, the
// configuration file written there and the node's properties cleared.
class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eisdouble_reset();
    platform_sphal_redirect_clear();
    platform::logClear();
    for (const char* p : {"duzoreridu.eisDump", "vendor.camera.eis.dump.enable",
                          "vendor.camera.eis.print.frame.id.enable"}) {
      platform::propertyErase(p);
    }
    android::VRXSuperEISNode::mProjectionType = 0;
  }
  void TearDown() override {
    platform_sphal_redirect_clear();
    platform_camera_metadata_clear_tag_types();
  }

  void writeConfig(const std::string& json) {
    const std::string dir = root.path() + "/odm/etc/camera";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/eis_camera.vcfg") << json;
  }
  void writeConfig(const std::vector<CameraJson>& cams) { writeConfig(liveConfig(cams)); }

  // A node set up for width x height with the test device's tags.
  std::unique_ptr<VRXSuperEISNode> makeNode(int width = 1920, int height = 1080,
                                            int* result = nullptr) {
    auto node = std::make_unique<VRXSuperEISNode>();
    const int rc = node->doInit(width, height, tagPairs());
    if (result) *result = rc;
    return node;
  }

  qvtest::TempDir root;
  qvtest::ScopedEnv deviceRoot{"HOST_DEVICE_ROOT", root.path()};
  // Nodes log their debug lines (a node raises the process-wide node level, never lowers it).
  qvtest::ScopedProperty logLevel{"persist.supereis.loglevel", "3"};
};

// A logical metadata buffer of one frame, vendor tags addressed by name.
class FrameMeta {
 public:
  FrameMeta() : mMeta(4, 256) {}
  template <typename T>
  void set(const std::string& name, int type, const std::vector<T>& values) {
    ASSERT_EQ(mMeta.updateTyped(tagId(name), type, values.data(), values.size()), 0);
  }
  void i32(const std::string& name, std::vector<int32_t> v) { set(name, TYPE_INT32, v); }
  void i64(const std::string& name, std::vector<int64_t> v) { set(name, TYPE_INT64, v); }
  void bytes(const std::string& name, std::vector<uint8_t> v) { set(name, TYPE_BYTE, v); }
  void platformI64(uint32_t tag, int64_t v) {
    ASSERT_EQ(mMeta.updateTyped(tag, TYPE_INT64, &v, 1), 0);
  }
  void platformF(uint32_t tag, float v) { ASSERT_EQ(mMeta.updateTyped(tag, TYPE_FLOAT, &v, 1), 0); }
  // Any tag with any type byte (also one outside the six element types).
  void raw(uint32_t tag, int type, const void* data, size_t count) {
    ASSERT_EQ(mMeta.updateTyped(tag, type, data, count), 0);
  }
  camera_metadata_t* buffer() { return const_cast<camera_metadata_t*>(mMeta.peek()); }

 private:
  android::CameraMetadata mMeta;
};

// The gyro list blob: count, list timestamp, samples (x, y, z, timestamp).
inline std::vector<uint8_t> gyroBlob(int32_t count, uint64_t listTimestamp, unsigned samples,
                                     uint64_t firstTs = 1000000) {
  std::vector<uint8_t> b(16 + 24 * samples, 0);
  put<int32_t>(b.data(), 0, count);
  put<uint64_t>(b.data(), 8, listTimestamp);
  for (unsigned i = 0; i < samples; ++i) {
    uint8_t* s = b.data() + 16 + 24 * i;
    put<float>(s, 0, 0.25f * i);
    put<float>(s, 4, -0.5f * i);
    put<float>(s, 8, 1.0f + i);
    put<uint64_t>(s, 16, firstTs + 1000ull * i);
  }
  return b;
}

// The OIS blob: count, then (X, Y hall values, timestamp) samples.
inline std::vector<uint8_t> oisBlob(const std::vector<std::pair<int32_t, int32_t>>& halls,
                                    uint64_t firstTs = 2000000) {
  std::vector<uint8_t> b(8 + 16 * halls.size(), 0);
  put<int32_t>(b.data(), 0, static_cast<int32_t>(halls.size()));
  for (size_t i = 0; i < halls.size(); ++i) {
    uint8_t* s = b.data() + 8 + 16 * i;
    put<int32_t>(s, 0, halls[i].first);
    put<int32_t>(s, 4, halls[i].second);
    put<uint64_t>(s, 8, firstTs + 500ull * i);
  }
  return b;
}

// A hardware buffer of the stand-in (one reference, owned by the caller).
inline AHardwareBuffer* allocateBuffer(uint32_t width, uint32_t height, uint32_t format) {
  AHardwareBuffer_Desc desc{};
  desc.width = width;
  desc.height = height;
  desc.layers = 1;
  desc.format = format;
  desc.usage = AHARDWAREBUFFER_USAGE_CPU_READ_RARELY;
  AHardwareBuffer* buffer = nullptr;
  EXPECT_EQ(AHardwareBuffer_allocate(&desc, &buffer), 0);
  return buffer;
}

inline android::ImageInfo frameInfo(camera_metadata_t* logical, int64_t frameIdx = 1,
                                    AHardwareBuffer* buffer = nullptr, bool finish = false) {
  android::ImageInfo info{};
  info.frameIdx = frameIdx;
  info.timestamp = 1000 * frameIdx;
  info.logicCameraId = 0;
  info.inputBuffer = buffer;
  info.logicalMeta = logical;
  info.finish = finish;
  return info;
}

}  // namespace eistest
