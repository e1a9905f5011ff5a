// The stabilisation node: the native object behind one Java handle. It loads the outside
// stabilisation engine library, builds the engine configuration from the configuration file
// and the frame size, creates one engine, keeps every buffer the engine reads or writes, and
// per frame extracts the camera metadata and drives the engine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "EISConfig.h"
#include "EISEngine.h"
#include "EISFrame.h"
#include "JsonUtils.h"
#include "VRXBuffer.h"
#include "VRXMetadata.h"
#include "VRXSuperEISTypes.h"

namespace android {

class VRXSuperEISDump;

// Metadata blobs the camera pipeline attaches to a frame, as byte records.
namespace frameblob {
// NCSDataGyroList: i32 count at 0, u64 timestamp at 8, from 16 samples of 24 bytes (float x,
// y, z at 0, 4, 8, u64 timestamp at 16).
constexpr size_t kGyroListSize = 2896;
constexpr size_t kGyroCount = 0;
constexpr size_t kGyroTimestamp = 8;
constexpr size_t kGyroSamples = 16;
constexpr size_t kGyroSampleSize = 24;
constexpr size_t kGyroSampleTimestamp = 16;
constexpr unsigned kGyroMaxSamples = 120;
// OisHall2VrxEis: i32 count at 0, from 8 samples of 16 bytes (i32 X and Y hall values at 0
// and 4, u64 timestamp at 8).
constexpr size_t kOisRecordSize = 1608;
constexpr size_t kOisCount = 0;
constexpr size_t kOisSamples = 8;
constexpr size_t kOisSampleSize = 16;
constexpr size_t kOisSampleTimestamp = 8;
constexpr unsigned kOisMaxSamples = 100;
// The user crop: four i32 (x, y, width, height) at bytes 16..31 of the crop-regions entry.
constexpr size_t kCropRegionOffset = 16;
constexpr size_t kCropRegionEnd = 32;
// The AEC frame control: the float at byte 76.
constexpr size_t kAecValueOffset = 76;
}  // namespace frameblob

struct NCSDataGyroList {
  uint8_t bytes[frameblob::kGyroListSize];
};

struct OisHall2VrxEis {
  uint8_t bytes[frameblob::kOisRecordSize];
};

class VRXSuperEISNode {
 public:
  VRXSuperEISNode();
  virtual ~VRXSuperEISNode();
  VRXSuperEISNode(const VRXSuperEISNode&) = delete;
  VRXSuperEISNode& operator=(const VRXSuperEISNode&) = delete;

  // Stores the projection type for every node created afterwards. 0.
  static int preCreate(PreCreateParam& param);

  // Loads the engine library, configures and creates the engine for frames of width x height.
  // tags are the device's vendor tag names with their ids in decimal. 0, -1024 for bad
  // arguments (or a node already set up), -1 when the library cannot be used, or the engine's
  // creation failure code.
  int doInit(int width, int height, std::vector<params_key_value_t> tags);
  // One frame: -1 without an engine; else the frame's result (0, 101, 102, 150, or the
  // engine's failure code).
  int doProcess(ImageInfo& info);
  // Restarts the frame counts and resets the engine; the engine, configuration, library, tag
  // map and current camera stay.
  void doReset();
  // Closes the dumps, releases the engine, waits 50 ms, closes the library and frees every
  // buffer. The node is deleted afterwards.
  void doUninit();

  // Reply pairs after create (type 0) or after a frame (type 1); other types: none.
  std::vector<params_key_value_t> doGetReplyData(ReplyInfoType type);
  // Copies min(grid node count, capacity / 2) (x, y) pairs of the last grid to out.
  void doGetGridNodes(unsigned capacityInFloats, float* out);
  // The engine's frame homographies around gyroTimestamp: the current sample index (1 int),
  // EIS_HOMOGRAPHY_COUNT timestamps, as many 3x3 row-major matrices and success flags.
  // -1024 for an engine older than version 201, -1 without an engine or homography buffers,
  // else the engine's result (nothing is copied unless it is 0).
  int doGetEISFrameHom(unsigned long long gyroTimestamp, int* currentIndex, long long* timestamps,
                       float* homographies, int* success);

  // Per-frame steps.
  void getEISAlgoMetaData(ImageInfo& info);
  void fillGyroData(NCSDataGyroList& list);
  void fillOisData(OisHall2VrxEis& record);
  int addIMUSamples(unsigned count, float* xyz, unsigned long long* ts, unsigned exposureUs);
  int addOISSamples(unsigned count, float* x, float* y, unsigned long long* ts,
                    unsigned exposureUs);
  int eisEngineProcess(ImageInfo& info);
  int getStabilizationGrid(EIS_IMAGE_FRAME* in, EIS_IMAGE_FRAME* out);
  // The ISP crop of a camera whose full frame is width x height, from the user crop and the
  // configured frame size. 0.
  int calcISPCrop(unsigned reserved, int width, int height, GT_RECT* out);

  // Buffer access shared with the dump writer.
  static void bufferDesc(void* buffer, VrxBufferDesc& desc);
  static int bufferLockPlanes(void* buffer, VrxBufferPlanes& planes, unsigned usage, int fence,
                              const KeyValueList& list);
  static int bufferUnlockPlanes(void* buffer, int* fence, const KeyValueList& list);

  // The calibration model name of a camera index ("LIVEPHOTO" outside 0..9).
  static const char* convertToEISCalibModel(int index);

  // Process-wide projection type, written by preCreate.
  static int32_t mProjectionType;

 private:
  friend struct VRXSuperEISNodePeer;  // test access

  // Microseconds since start, for the runtime log lines.
  static unsigned long long elapsedUs(std::chrono::steady_clock::time_point start);

  int doLoadlib();
  void cfgInitialize();
  int initEISEngine();
  void allocHomography();
  void freeHomography();
  // The camera entry at index, or null when the configuration has none there.
  EIS_CAM_GENERAL_CFG* cameraEntry(unsigned index) const;
  // The 16:9 rule: a 16:9 input whose configured frame size has another ratio takes the
  // horizontal crop factor for both.
  void applyInputRatio();
  // The timestamp offset of the current frame's samples (0 when the rule does not apply).
  int64_t sampleTimestampOffset() const;
  // Vendor tag reads, bounded by the answer's size.
  bool readFirstI32(camera_metadata* meta, const char* name, int32_t* out);
  bool readBytes(camera_metadata* meta, const char* name, void** data, size_t* bytes);

  // The frame's metadata, read by getEISAlgoMetaData in this order.
  // The master pipeline, or -1 (logged) when no pipeline tag has one; *from names its tag.
  int32_t readMasterPipeline(camera_metadata* meta, const char** from);
  // The camera's entry of the first sensor mode list that covers it, or -1 (logged); *from
  // names its tag.
  int32_t readSensorMode(camera_metadata* meta, int32_t camera, const char** from);
  // The source camera index of the camera's calibration model.
  int32_t selectSourceCamera(camera_metadata* meta, int32_t camera, bool inSensorZoom);
  // A new source camera: reloads the configuration for its calibration model, fits it to the
  // input size and tells the engine.
  void switchSourceCamera(int32_t source);
  void readUserCrop(camera_metadata* meta);
  // Exposure time (the short exposure for a multi-exposure frame) and rolling-shutter skew.
  void readExposure(camera_metadata* meta);
  void readAecFrameControl(camera_metadata* meta);
  // Gyro and OIS samples, handed to the engine.
  void readGyroSamples(camera_metadata* meta);
  void readOisSamples(camera_metadata* meta);
  void readHalEisSwitch(camera_metadata* meta);
  void readZoomRatio(camera_metadata* meta);

  // The engine's frames, built by eisEngineProcess. The input frame: the locked input planes,
  // gyro timestamp, exposure, ISP crop, readout time and the extension values.
  void describeInputFrame(ImageInfo& info, const VrxBufferPlanes& planes, uint8_t* scratch,
                          EIS_IMAGE_DESC& desc, EIS_IMAGE_FRAME& in);
  // The output frame over the locked output planes (no image without an output buffer).
  void describeOutputFrame(ImageInfo& info, const VrxBufferPlanes& planes, EIS_IMAGE_DESC& desc,
                           EIS_IMAGE_FRAME& out);
  // The frame's result from the engine's: the deferred-output states, logged.
  int frameResult(int rc) const;

  // Engine library.
  EISLibGetFunc mEntry = nullptr;
  void* mLibHandle = nullptr;
  EISLibApi* mLibApi = nullptr;
  EISEngine* mEISEngine = nullptr;
  EIS_CFG mEISConfig;
  std::string mConfigPath = EIS_CONFIG_FILE_PATH;
  EISOutput mConfigSelector = 1;
  bool mUseOisSamples = false;
  bool mInitialised = false;

  // Samples handed to the engine.
  float mGyroSamples[150 * 3];
  unsigned long long mGyroTimestamps[150];
  float mOisXShift[100];
  float mOisYShift[100];
  unsigned long long mOisTimestamps[100];

  // Warp grid.
  uint32_t mGridNodeCount = 0;
  float* gridNodeList = nullptr;

  VRXSuperEISDump* mDump = nullptr;
  int32_t mEISDebug = 0;

  // Per-frame metadata.
  int32_t mHalEisProcess = -1;
  int32_t mUserCrop[4] = {0, 0, 0, 0};
  int64_t mExposureTime = 0;         // microseconds
  uint32_t mRollingShutterTime = 0;  // microseconds
  unsigned long long mGyroTimestamp = 0;
  float mZoomRatio = 0.0f;
  int32_t mLastSrcCamID = 0;
  bool mVhdrMultiExp = false;
  // The AEC frame control of the current frame: its float at byte 76, copied (the metadata
  // buffer is Java's and is unlocked after the call).
  bool mHasAecFrameControl = false;
  float mAecFrameControlValue = 0.0f;

  // Frame accounting.
  int32_t mFrameDelay = 0;
  int32_t mFrameIndex = 0;
  int32_t mInputCnt = 0;
  int64_t mOutputTimestamp = 0;

  EISThreadInfo mThreadInfo;
  uint32_t mEISVersion = 0;

  // Frame homographies: the engine writes through these.
  EISFrameHomography mHomography = {nullptr, nullptr, nullptr, nullptr};

  uint32_t mInputWidth = 0;
  uint32_t mInputHeight = 0;
  uint32_t mOutputWidth = 1920;
  uint32_t mOutputHeight = 1080;

  TagMap mVendorTagMap;
};

// A buffer's planes locked for the CPU while this lives: lock() takes the lock through
// VRXSuperEISNode::bufferLockPlanes, and unlock() or the end of the scope gives it back through
// bufferUnlockPlanes, on every return. The list must outlive the lock.
class PlanesLock {
 public:
  PlanesLock() = default;
  ~PlanesLock() { unlock(); }
  PlanesLock(const PlanesLock&) = delete;
  PlanesLock& operator=(const PlanesLock&) = delete;

  // Locks buffer into planes; false (nothing held, logged by bufferLockPlanes) when the buffer
  // is null or refuses the lock.
  bool lock(void* buffer, VrxBufferPlanes& planes, unsigned usage, const KeyValueList& list);
  // Gives the lock back; nothing when none is held.
  void unlock();

 private:
  void* mBuffer = nullptr;
  const KeyValueList* mList = nullptr;
};

}  // namespace android
