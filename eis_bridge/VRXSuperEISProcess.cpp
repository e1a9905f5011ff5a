// Per-frame stabilisation: the frame's camera metadata (camera and sensor mode, user crop,
// exposure, gyro and OIS samples) goes to the engine, then the frame records, the engine's
// warp grid and the deferred-output states.
#include <android/hardware_buffer.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "CameraLog.h"
#include "VRXSuperEISDump.h"
#include "VRXSuperEISNode.h"

namespace android {

namespace {

// Deferred-output states reported to Java.
constexpr int kResultDeferredContinue = 101;
// Returned by frameResult when the engine reports its last deferred output as ready, while 101
// marks a frame the engine accepted that is still inside the frame delay.
constexpr int kResultDeferredLastReady = 102;

// readMasterPipeline tries these in this order, and the first tag present with at least four bytes
// supplies the value. The camera-id tag therefore outranks both master-pipeline tags.
constexpr const char* kPipelineTags[] = {
    "com.tavon.ispcrop.camera.id",
    "com.tavon.vrx.sat.snapshot.master.pipeline",
    "com.tavon.vrx.sat.preview.master.pipeline",
};
// readSensorMode tries these in order. A list counts only when it holds an int32 entry at the
// camera's index; otherwise the next tag is tried.
constexpr const char* kSensorModeTags[] = {
    "com.tavon.sensor.mode.list.result",
    "com.tavon.sensor.mode.list",
};
// A byte list indexed by camera. selectSourceCamera acts only on camera 3's byte.
constexpr const char kEnableListTag[] = "com.tavon.sensor.second.eisconfig.enablelist";
// The user crop is copied out of this blob starting at frameblob::kCropRegionOffset, and only when
// the blob reaches frameblob::kCropRegionEnd.
constexpr const char kCropRegionsTag[] = "com.qti.cropregions.crop_regions";
// Short exposure in ns. It replaces the sensor exposure only in multi-exposure sensor modes.
constexpr const char kExposureSeTag[] = "com.tavon.sensor.exposuretime.se";
// A zero float in this blob cancels the gyro and OIS timestamp offset; see sampleTimestampOffset.
constexpr const char kAecFrameControlTag[] = "com.qti.stats_control.aec_frame_control";
// Gyro blob copied into an NCSDataGyroList and decoded by fillGyroData through the frameblob
// offsets.
constexpr const char kGyroTag[] = "com.tavon.camera.gyro.value.gyrotoeis";
// OIS hall blob, read only when the loaded camera entry has OIS enabled.
constexpr const char kOisTag[] = "com.tavon.camera.ois.value.oistoeis";
// Its first byte becomes mHalEisProcess, which is handed to the engine as an extension value.
constexpr const char kEisWorkOnTag[] = "com.tavon.eis.workon";

// Platform tags.
constexpr int kTagSensorExposureTime = 0xE0000;  // i64 ns
// Used as the frame's readout time (converted to µs) in single-exposure modes.
constexpr int kTagRollingShutterSkew = 0xE001A;  // i64 ns
constexpr int kTagZoomRatio = 0x1002F;           // float

// Usage passed to AHardwareBuffer_lockPlanes for both the input and the output buffer.
constexpr unsigned kLockUsage = AHARDWAREBUFFER_USAGE_CPU_READ_RARELY;

// Reads a T at a byte offset with memcpy, so unaligned blob data and strict aliasing are no
// concern. It checks no bounds, so the caller must keep offset + sizeof(T) inside the blob.
template <typename T>
T rd(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return v;
}

// The first element of a platform tag when it holds at least one element of `size` bytes.
bool readPlatformFirst(camera_metadata* meta, int tag, void* out, size_t size) {
  void* data = nullptr;
  size_t count = 0;
  size_t elementSize = 0;
  // Requiring an exact element size means a tag of another width fails rather than being copied at
  // the wrong width.
  if (VRXMetadata::getMetadata(meta, tag, &data, &count, &elementSize) != 0 || data == nullptr ||
      count < 1 || elementSize != size) {
    return false;
  }
  std::memcpy(out, data, size);
  return true;
}

// A 16-bit two's-complement hall reading held in an int, as a float.
float hallValue(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  int32_t result;
  // Examples: v = 0x7FFF gives 32767, v = 0xFFFF gives -(0x0001 & 0x7FFF) = -1, and v = -5
  // (0xFFFFFFFB) gives -(5 & 0x7FFF) = -5.
  if (u < 0x8000u) {
    result = v;
  } else {
    // -((-v) AND 0x7FFF), negated in unsigned arithmetic so that every v is defined.
    result = -static_cast<int32_t>((0u - u) & 0x7FFFu);
  }
  return static_cast<float>(static_cast<int16_t>(result));
}

// x clamped to [lo, hi] (NaN gives lo), then truncated toward zero.
int32_t clampToInt(double x, double lo, double hi) {
  // The negated test sends NaN to lo, because every comparison with NaN is false. Examples with lo
  // 0 and hi INT_MAX: 12.7 gives 12, -3 gives 0, and 3e10 gives INT_MAX.
  if (!(x >= lo)) return static_cast<int32_t>(lo);
  if (x > hi) return static_cast<int32_t>(hi);
  return static_cast<int32_t>(x);
}

// bufferDesc computes stride and size in 64 bits; this caps them before they are stored in 32-bit
// fields.
uint32_t saturateU32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// Rows between two plane addresses; fallback for a zero stride or addresses out of order.
uint32_t rowsBetween(uint64_t from, uint64_t to, uint32_t rowStride, uint32_t fallback) {
  // Example: with from = 1000, to = 1000 + 1920 * 1088 and stride 1920, the result is 1088 rows. A
  // partial row is dropped by the integer division.
  if (rowStride == 0 || to <= from) return fallback;
  const uint64_t rows = (to - from) / rowStride;
  return rows > UINT32_MAX ? fallback : static_cast<uint32_t>(rows);
}

// Plane pointers are carried as 64-bit integers inside VrxBufferPlanes.
uint64_t addressOf(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Locks a buffer the engine reads or writes, when there is one; a failure is logged.
void lockForEngine(PlanesLock& lock, AHardwareBuffer* buffer, VrxBufferPlanes& planes,
                   const KeyValueList& list) {
  // A null buffer is skipped without a log and leaves planes as the caller built them. A failed
  // lock leaves the PlanesLock empty, so its later unlock does nothing.
  if (buffer != nullptr && !lock.lock(buffer, planes, kLockUsage, list)) {
    EISLOGE(gNodeLogLevel, "bufferLockPlanes failed: %d", -1);
  }
}

// The camera a master pipeline runs on; without a pipeline, the logical camera (3 stands for 5).
int32_t cameraOfPipeline(int32_t pipeline, int32_t logicCameraId) {
  // Examples: pipeline 1 gives camera 0, pipeline 0 gives camera 2, pipeline 7 gives the logical
  // camera, and a missing pipeline (-1) with logical camera 3 gives 5.
  static const int32_t kPipelineCameras[] = {2, 0, 3, 4};
  if (pipeline >= 0 && pipeline <= 3) return kPipelineCameras[pipeline];
  if (pipeline >= 4) return logicCameraId;
  return logicCameraId == 3 ? 5 : logicCameraId;
}

// The source camera index of a camera's calibration model: cameras 0, 3 and 4 have their own
// in-sensor-zoom models (8, 5 and 6); camera 5 uses 1's, unknown cameras 0's.
int32_t sourceOfCamera(int32_t camera, bool inSensorZoom) {
  switch (camera) {
    case 0:
      return inSensorZoom ? 8 : 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return inSensorZoom ? 5 : 3;
    case 4:
      return inSensorZoom ? 6 : 4;
    default:
      // This also covers negative cameras, which come from a negative logical camera id; they get
      // source 0.
      return camera == 5 ? 1 : 0;
  }
}

}  // namespace

// Succeeds only on a zero status with a non-null pointer. bytes is whatever the lookup reported,
// and each caller checks it against the width it reads.
bool VRXSuperEISNode::readBytes(camera_metadata* meta, const char* name, void** data,
                                size_t* bytes) {
  return VRXMetadata::getMetadataBytes(meta, mVendorTagMap, name, data, bytes) == 0 &&
         *data != nullptr;
}

// On a missing tag or a blob shorter than four bytes, out is left unchanged.
bool VRXSuperEISNode::readFirstI32(camera_metadata* meta, const char* name, int32_t* out) {
  void* data = nullptr;
  size_t bytes = 0;
  if (!readBytes(meta, name, &data, &bytes) || bytes < sizeof(int32_t)) return false;
  *out = rd<int32_t>(data, 0);
  return true;
}

// The metadata has to be read first, because eisEngineProcess builds the input frame from members
// that getEISAlgoMetaData fills: the gyro timestamp, the exposure, the user crop, the zoom and the
// HAL switch.
int VRXSuperEISNode::doProcess(ImageInfo& info) {
  if (mEISEngine == nullptr) {
    EISLOGE(gNodeLogLevel, "EIS Engine is nullptr");
    return -1;
  }
  getEISAlgoMetaData(info);
  return eisEngineProcess(info);
}

// The offset added to each gyro and OIS sample timestamp. It is the current camera entry's first
// gravity lag coefficient, truncated, and it applies only in multi-exposure modes. Truncated
// values of -1, 0 and 1 mean no offset, so 0.9 gives 0, 1.7 gives 0 and 2500.6 gives 2500. An AEC
// control that is present and exactly 0 also cancels it.
int64_t VRXSuperEISNode::sampleTimestampOffset() const {
  if (!mVhdrMultiExp) return 0;
  const EIS_CAM_GENERAL_CFG* entry = cameraEntry(mEISConfig.cameraIndex);
  if (entry == nullptr || entry->gravity == nullptr) return 0;
  const double lag = entry->gravity->gravityLagCoeffs[0];
  // Truncation to i64; a value no i64 holds counts as no offset.
  if (!std::isfinite(lag) || std::fabs(lag) >= 9.2e18) return 0;
  const int64_t offset = static_cast<int64_t>(lag);
  if (offset <= 1 && offset >= -1) return 0;
  if (mHasAecFrameControl && mAecFrameControlValue == 0.0f) return 0;
  return offset;
}

// The order of steps matters here. The pipeline picks the camera, the camera indexes the
// sensor-mode list, and the mode sets in-sensor zoom and multi-exposure, which choose the
// calibration source. The source switch sets mUseOisSamples before the OIS read, and the exposure
// comes before the samples because both sample paths pass mExposureTime to the engine.
void VRXSuperEISNode::getEISAlgoMetaData(ImageInfo& info) {
  camera_metadata* meta = info.logicalMeta;

  const char* pipelineFrom = "";
  const int32_t pipeline = readMasterPipeline(meta, &pipelineFrom);
  const int32_t camera = cameraOfPipeline(pipeline, info.logicCameraId);
  const char* modeFrom = "";
  const int32_t sensorMode = readSensorMode(meta, camera, &modeFrom);
  // Modes 4 and 7 are both in-sensor zoom and multi-exposure. A missing mode (-1) is neither.
  const bool inSensorZoom =
      sensorMode == 1 || sensorMode == 4 || sensorMode == 5 || sensorMode == 7;
  mVhdrMultiExp = sensorMode == 3 || sensorMode == 4 || sensorMode == 7;
  const int32_t source = selectSourceCamera(meta, camera, inSensorZoom);
  // Set on every frame, so later cameraEntry lookups follow the selected source even when no
  // switch happens.
  mEISConfig.cameraIndex = static_cast<uint32_t>(source);

  EISLOGI(gNodeLogLevel,
          "get master pipeline: %d from %s, srcCamID: %d, mLastSrcCamID: %d, curSensorMode: %d "
          "from %s, cameraId: %d, inSensorZoomEnable: %d, mVhdrMultiExp: %d, calibModel:%s",
          pipeline, pipelineFrom, source, mLastSrcCamID, sensorMode, modeFrom, camera,
          inSensorZoom ? 1 : 0, mVhdrMultiExp ? 1 : 0, convertToEISCalibModel(source));

  // The configuration is reloaded and the engine told only when the source differs from the one
  // last applied.
  if (source != mLastSrcCamID) switchSourceCamera(source);
  readUserCrop(meta);
  readExposure(meta);
  // The AEC frame control can cancel the samples' timestamp offset, so it is read before the
  // gyro and OIS samples.
  readAecFrameControl(meta);
  readGyroSamples(meta);
  readOisSamples(meta);
  readHalEisSwitch(meta);
  readZoomRatio(meta);
}

// On failure the result is -1 and *from is left as the caller set it; cameraOfPipeline then falls
// back to the logical camera.
int32_t VRXSuperEISNode::readMasterPipeline(camera_metadata* meta, const char** from) {
  int32_t pipeline = -1;
  for (const char* tag : kPipelineTags) {
    if (readFirstI32(meta, tag, &pipeline)) {
      *from = tag;
      return pipeline;
    }
  }
  EISLOGE(gNodeLogLevel, "get master pipeline null");
  return -1;
}

// Example: a 24-byte list holds six entries, so camera 5 reads bytes 20 to 23. A negative camera
// casts to a huge unsigned value and fails the bound check.
int32_t VRXSuperEISNode::readSensorMode(camera_metadata* meta, int32_t camera, const char** from) {
  for (const char* tag : kSensorModeTags) {
    void* data = nullptr;
    size_t bytes = 0;
    if (!readBytes(meta, tag, &data, &bytes)) continue;
    const size_t count = bytes / sizeof(int32_t);
    if (static_cast<uint32_t>(camera) < count) {
      *from = tag;
      return rd<int32_t>(data, sizeof(int32_t) * static_cast<uint32_t>(camera));
    }
  }
  EISLOGE(gNodeLogLevel, "com.tavon.sensor.mode.list is null or cameraId is %d", camera);
  return -1;
}

// Without the enable list the mapped source stands. With the list, only camera 3's byte can change
// it.
int32_t VRXSuperEISNode::selectSourceCamera(camera_metadata* meta, int32_t camera,
                                            bool inSensorZoom) {
  int32_t source = sourceOfCamera(camera, inSensorZoom);
  void* data = nullptr;
  size_t bytes = 0;
  if (!readBytes(meta, kEnableListTag, &data, &bytes)) {
    EISLOGD(gNodeLogLevel, "get com.tavon.sensor.second.eisconfig.enablelist null");
    return source;
  }
  // An entry of 1 for camera 3 selects its second configuration (source 9).
  if (static_cast<uint32_t>(camera) < bytes) {
    const uint8_t* list = static_cast<const uint8_t*>(data);
    uint8_t firstFour[4] = {0, 0, 0, 0};
    // At most four bytes are copied, and only for the log. A shorter list leaves the rest of the
    // log values zero.
    std::memcpy(firstFour, list, std::min<size_t>(bytes, 4));
    EISLOGD(gNodeLogLevel, "get second.eisconfig.enablelist: [%d, %d, %d, %d]", firstFour[0],
            firstFour[1], firstFour[2], firstFour[3]);
    // This overrides both of camera 3's mapped sources, 3 and the in-sensor-zoom 5.
    if (list[camera] == 1 && camera == 3) source = 9;
  }
  return source;
}

// Frees the previous configuration and then loads the one for the new source into mEISConfig; the
// OIS flag and the frame sizes are taken from that fresh load.
void VRXSuperEISNode::switchSourceCamera(int32_t source) {
  JsonUtils::freeConfiguration(&mEISConfig);
  JsonUtils::loadConfiguration(mConfigPath, EIS_SECTION_LIVE_PHOTO, mConfigSelector,
                               static_cast<unsigned>(source), convertToEISCalibModel(source),
                               &mEISConfig, 1);
  const EIS_CAM_GENERAL_CFG* entry = cameraEntry(static_cast<unsigned>(source));
  // readOisSamples returns early unless the loaded entry has an OIS extension with OIS enabled.
  mUseOisSamples = entry && entry->oisExt && entry->oisExt->oisEnabled != 0;
  // When the loaded frame size differs from the node's input size, applyInputRatio runs while the
  // loaded sizes are still in place. Frame and output sizes are then both overwritten with the
  // input size.
  if (mEISConfig.frameSize[0] != static_cast<int32_t>(mInputWidth) ||
      mEISConfig.frameSize[1] != static_cast<int32_t>(mInputHeight)) {
    applyInputRatio();
    mEISConfig.frameSize[0] = mEISConfig.frameOutSize[0] = static_cast<int32_t>(mInputWidth);
    mEISConfig.frameSize[1] = mEISConfig.frameOutSize[1] = static_cast<int32_t>(mInputHeight);
  }
  // A failure is only logged. mLastSrcCamID still advances, so the switch is not attempted again
  // on the next frame.
  const int rc = mEISEngine->SetSourceCamera(source);
  if (rc != 0) EISLOGE(gNodeLogLevel, "SetSourceCamera failed: %d", rc);
  mLastSrcCamID = source;
  EISLOGD(gNodeLogLevel, "set source camera: %d, cropFactorH is:%f, cropFactorV is:%f", source,
          mEISConfig.cropFactor[0], mEISConfig.cropFactor[1]);
}

// Zeroed first, so a missing or short blob yields an all-zero crop. calcISPCrop then has a zero
// denominator and keeps the full frame.
void VRXSuperEISNode::readUserCrop(camera_metadata* meta) {
  std::memset(mUserCrop, 0, sizeof(mUserCrop));
  void* data = nullptr;
  size_t bytes = 0;
  if (readBytes(meta, kCropRegionsTag, &data, &bytes) && bytes >= frameblob::kCropRegionEnd) {
    std::memcpy(mUserCrop, static_cast<const uint8_t*>(data) + frameblob::kCropRegionOffset,
                sizeof(mUserCrop));
    EISLOGD(gNodeLogLevel, "get mUserCrop success");
  } else {
    EISLOGE(gNodeLogLevel, "mUserCrop fail");
  }
}

void VRXSuperEISNode::readExposure(camera_metadata* meta) {
  // The short exposure of a multi-exposure frame replaces the sensor exposure time.
  int64_t expTimeSE = 0;
  {
    void* data = nullptr;
    size_t bytes = 0;
    if (readBytes(meta, kExposureSeTag, &data, &bytes) && bytes >= sizeof(int64_t)) {
      expTimeSE = rd<int64_t>(data, 0);
    }
    // Logged in µs (ns / 1000). It stays 0 when the tag is missing or shorter than eight bytes.
    EISLOGD(gNodeLogLevel, "get expTimeSE is:%lld", static_cast<long long>(expTimeSE / 1000));
  }
  int64_t exposureNs = 0;
  // Converted from ns to µs, e.g. 33,333,333 ns becomes 33,333 µs. When the tag is missing,
  // mExposureTime keeps the previous frame's value.
  if (readPlatformFirst(meta, kTagSensorExposureTime, &exposureNs, sizeof(exposureNs))) {
    mExposureTime = exposureNs / 1000;
    EISLOGD(gNodeLogLevel, "getEISAlgoMetaData mExposureTime is:%lld",
            static_cast<long long>(mExposureTime));
    // The short exposure applies only in multi-exposure mode, and only when the platform exposure
    // tag was present as well.
    if (mVhdrMultiExp && expTimeSE != 0) mExposureTime = expTimeSE / 1000;
  }
  int64_t skewNs = 0;
  // Also converted from ns to µs, and also kept from the previous frame when the tag is missing.
  if (readPlatformFirst(meta, kTagRollingShutterSkew, &skewNs, sizeof(skewNs))) {
    mRollingShutterTime = static_cast<uint32_t>(skewNs / 1000);
    EISLOGD(gNodeLogLevel, "get mRollingShutterTime is:%lld",
            static_cast<long long>(mRollingShutterTime));
  }
}

void VRXSuperEISNode::readAecFrameControl(camera_metadata* meta) {
  // Only its float at byte 76 is kept, as a copy.
  mHasAecFrameControl = false;
  mAecFrameControlValue = 0.0f;
  void* data = nullptr;
  size_t bytes = 0;
  // Both fields are reset on every frame, so a stale value from an earlier frame cannot cancel the
  // timestamp offset.
  if (readBytes(meta, kAecFrameControlTag, &data, &bytes) &&
      bytes >= frameblob::kAecValueOffset + sizeof(float)) {
    mHasAecFrameControl = true;
    mAecFrameControlValue = rd<float>(data, frameblob::kAecValueOffset);
    EISLOGD(gNodeLogLevel, "get AECTavonFrameControl sucess");
  }
}

void VRXSuperEISNode::readGyroSamples(camera_metadata* meta) {
  void* data = nullptr;
  size_t count = 0;
  size_t elementSize = 0;
  if (VRXMetadata::getMetadataSized(meta, mVendorTagMap, kGyroTag, &data, &count, &elementSize) ==
          0 &&
      data != nullptr) {
    NCSDataGyroList list;
    std::memset(&list, 0, sizeof(list));
    // The copy is limited by both the reported size and the list's byte array. Any field past the
    // end of a short blob reads as zero.
    std::memcpy(list.bytes, data, std::min(count * elementSize, sizeof(list.bytes)));
    fillGyroData(list);
  } else {
    EISLOGE(gNodeLogLevel, "get gyro failed");
  }
}

void VRXSuperEISNode::readOisSamples(camera_metadata* meta) {
  // The flag comes from the last source switch.
  if (!mUseOisSamples) {
    EISLOGI(gNodeLogLevel, "mUseOisSamples is %d", 0);
    return;
  }
  void* data = nullptr;
  size_t bytes = 0;
  if (readBytes(meta, kOisTag, &data, &bytes)) {
    OisHall2VrxEis record;
    std::memset(&record, 0, sizeof(record));
    // The copy is bounded like the gyro copy. Any field past a short blob stays zero, so a count
    // that is missing reads as 0 and no samples are added.
    std::memcpy(record.bytes, data, std::min(bytes, sizeof(record.bytes)));
    fillOisData(record);
  } else {
    EISLOGE(gNodeLogLevel, "get com.tavon.camera.ois.value.oistoeis failed");
  }
}

void VRXSuperEISNode::readHalEisSwitch(camera_metadata* meta) {
  // -1 marks a missing tag; otherwise the value is the first byte, 0 to 255. The engine receives
  // it through a pointer to this member.
  mHalEisProcess = -1;
  void* data = nullptr;
  size_t bytes = 0;
  if (readBytes(meta, kEisWorkOnTag, &data, &bytes) && bytes >= 1) {
    mHalEisProcess = *static_cast<const uint8_t*>(data);
  }
}

void VRXSuperEISNode::readZoomRatio(camera_metadata* meta) {
  float zoom = 0.0f;
  if (readPlatformFirst(meta, kTagZoomRatio, &zoom, sizeof(zoom))) {
    // A zero or negative ratio is ignored, so mZoomRatio keeps its last positive value.
    if (zoom > 0.0f) mZoomRatio = zoom;
    EISLOGD(gNodeLogLevel, "get meta zoomRatio is:%f, mZoomRatio:%f", zoom, mZoomRatio);
  }
}

void VRXSuperEISNode::fillGyroData(NCSDataGyroList& list) {
  using namespace frameblob;
  // Read before the count check, so the frame timestamp updates even when the blob holds no
  // samples. It later becomes the input frame's timestamp.
  mGyroTimestamp = rd<uint64_t>(list.bytes, kGyroTimestamp);
  const int32_t count = rd<int32_t>(list.bytes, kGyroCount);
  if (count < 1) return;
  // count is positive here, so the unsigned cast is exact, and the cap bounds writes into the
  // sample arrays.
  const unsigned n = std::min(static_cast<unsigned>(count), kGyroMaxSamples);
  const int64_t offset = sampleTimestampOffset();
  for (unsigned i = 0; i < n; ++i) {
    // Each sample starts with three floats for x, y and z at bytes 0, 4 and 8. They are stored
    // interleaved as xyzxyz.
    const uint8_t* sample = list.bytes + kGyroSamples + kGyroSampleSize * i;
    mGyroSamples[3 * i] = rd<float>(sample, 0);
    mGyroSamples[3 * i + 1] = rd<float>(sample, 4);
    mGyroSamples[3 * i + 2] = rd<float>(sample, 8);
    // Adding the offset in unsigned arithmetic still subtracts a negative offset. For example,
    // 1,000,000 with an offset of -2500 gives 997,500.
    mGyroTimestamps[i] = rd<uint64_t>(sample, kGyroSampleTimestamp) + static_cast<uint64_t>(offset);
    EISLOGV(gNodeLogLevel, "GYRO gyroSample idx:%d x:%f y:%f z:%f, %llu", static_cast<int>(i),
            mGyroSamples[3 * i], mGyroSamples[3 * i + 1], mGyroSamples[3 * i + 2],
            mGyroTimestamps[i]);
  }
  // The samples live in members and are passed by pointer, together with the exposure in µs.
  const int ret =
      addIMUSamples(n, mGyroSamples, mGyroTimestamps, static_cast<unsigned>(mExposureTime));
  EISLOGD(gNodeLogLevel, "addIMUSamples activeNum is %d, ret:%d", static_cast<int>(n), ret);
}

void VRXSuperEISNode::fillOisData(OisHall2VrxEis& record) {
  using namespace frameblob;
  const int32_t count = rd<int32_t>(record.bytes, kOisCount);
  if (count < 1) return;
  // Capped at kOisMaxSamples so that the x, y and timestamp arrays are not overrun.
  const unsigned n = std::min(static_cast<unsigned>(count), kOisMaxSamples);
  const int64_t offset = sampleTimestampOffset();
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t* sample = record.bytes + kOisSamples + kOisSampleSize * i;
    // The x and y hall readings are int32 fields at bytes 0 and 4, each turned into a signed
    // 16-bit float.
    mOisXShift[i] = hallValue(rd<int32_t>(sample, 0));
    mOisYShift[i] = hallValue(rd<int32_t>(sample, 4));
    // The same timestamp offset as the gyro samples, so both sample streams stay on one time base.
    mOisTimestamps[i] = rd<uint64_t>(sample, kOisSampleTimestamp) + static_cast<uint64_t>(offset);
    EISLOGV(gNodeLogLevel,
            "OIS oisXShift[%d]: mOisXShift = %f mOisYShift = %f mOisTimestamp = %llu",
            static_cast<int>(i), mOisXShift[i], mOisYShift[i], mOisTimestamps[i]);
  }
  const int ret = addOISSamples(n, mOisXShift, mOisYShift, mOisTimestamps,
                                static_cast<unsigned>(mExposureTime));
  EISLOGD(gNodeLogLevel, "addOisSamples activeNum is %d, ret:%d", static_cast<int>(n), ret);
}

int VRXSuperEISNode::addIMUSamples(unsigned count, float* xyz, unsigned long long* ts,
                                   unsigned exposureUs) {
  // The dump runs before the engine sees the samples, and only when debugging is on and a dump
  // object exists.
  if (mEISDebug != 0 && mDump != nullptr) mDump->dumpIMUSamples(count, xyz, ts);
  return mEISEngine->AddGyroSamples(1, count, xyz, reinterpret_cast<uint64_t*>(ts), exposureUs);
}

int VRXSuperEISNode::addOISSamples(unsigned count, float* x, float* y, unsigned long long* ts,
                                   unsigned exposureUs) {
  if (mEISDebug != 0 && mDump != nullptr) mDump->dumpOISSamples(count, x, y, ts);
  // The current source camera index goes with the OIS samples.
  return mEISEngine->AddOisSamples(0, count, x, y, reinterpret_cast<uint64_t*>(ts), exposureUs,
                                   static_cast<int32_t>(mEISConfig.cameraIndex));
}

// The first argument is ignored. Example: W 4000, H 3000, frame 1920x1080 and a crop with [0] =
// 200, [2] = 3600 give s = 3600 / 4000 = 0.9 and m = max(0.48, 0.36) = 0.48. Then x = (4000 -
// 3600) * 0.5 + 0.5 = 200 and y = (3000 - 2025) * 0.5 + 0.5 = 488, so the result is 3600 x 2024.
int VRXSuperEISNode::calcISPCrop(unsigned, int width, int height, GT_RECT* out) {
  if (out == nullptr) return 0;
  const double W = width;
  const double H = height;
  const double fw = mEISConfig.frameSize[0];
  const double fh = mEISConfig.frameSize[1];
  const double cropDenominator = static_cast<double>(mUserCrop[2]) + 2.0 * mUserCrop[0];
  // s is the share of the sensor width the user crop keeps; m the larger frame-to-sensor
  // ratio. Without a usable s or m the crop is the full W x H.
  double s = std::nan("");
  double m = std::nan("");
  if (cropDenominator != 0.0) s = mUserCrop[2] / cropDenominator;
  if (width != 0 && height != 0) m = std::max(fw / W, fh / H);
  int32_t x = 0;
  int32_t y = 0;
  if (std::isfinite(s) && std::isfinite(m) && m != 0.0) {
    // A crop wider than W gives a negative value, which clamps to 0.
    x = clampToInt((W - fw * s / m) * 0.5 + 0.5, 0.0, INT_MAX);
    y = clampToInt((H - fh * s / m) * 0.5 + 0.5, 0.0, INT_MAX);
  }
  out->x = x;
  out->y = y;
  // The crop is centred: whatever x and y remove on one side, they remove on the other. A width or
  // height that would go negative clamps to 0.
  out->width = clampToInt(W - 2.0 * x, 0.0, INT_MAX);
  out->height = clampToInt(H - 2.0 * y, 0.0, INT_MAX);
  EISLOGI(gNodeLogLevel,
          "mUserCrop: [%d, %d, %d, %d], scale: %f, updated cropRegion: [%d, %d, %d, %d], "
          "inputw: %d, inputh: %d",
          mUserCrop[0], mUserCrop[1], mUserCrop[2], mUserCrop[3], s, out->x, out->y, out->width,
          out->height, mEISConfig.frameSize[0], mEISConfig.frameSize[1]);
  return 0;
}

int VRXSuperEISNode::getStabilizationGrid(EIS_IMAGE_FRAME* in, EIS_IMAGE_FRAME* out) {
  EISLOGD(gNodeLogLevel, "%s E", __func__);
  const auto start = std::chrono::steady_clock::now();
  // The grid node count is passed only when a grid list exists; otherwise the count is 0.
  const int rc = mEISEngine->ProcessFrame(in, gridNodeList ? mGridNodeCount : 0, gridNodeList, out);
  EISLOGD(gNodeLogLevel, "getStabilizationGrid runtime: %llu", elapsedUs(start));
  return rc;
}

int VRXSuperEISNode::eisEngineProcess(ImageInfo& info) {
  const auto start = std::chrono::steady_clock::now();
  EIS_IMAGE_FRAME in;
  EIS_IMAGE_FRAME out;
  EIS_IMAGE_DESC inDesc;
  EIS_IMAGE_DESC outDesc;
  std::memset(&in, 0, sizeof(in));
  std::memset(&out, 0, sizeof(out));
  std::memset(&inDesc, 0, sizeof(inDesc));
  std::memset(&outDesc, 0, sizeof(outDesc));
  const KeyValueList list(1);

  // The input buffer stays locked until the engine is done with the frame, so the plane
  // addresses it is given remain readable. A flush call without a buffer counts no input.
  VrxBufferPlanes inPlanes;
  PlanesLock inLock;
  // mInputCnt and mFrameIndex both feed frameResult's deferred check.
  if (info.inputBuffer != nullptr || !info.finish) mInputCnt++;
  lockForEngine(inLock, info.inputBuffer, inPlanes, list);

  // in.scratch points at this stack buffer, so it is valid only until this call returns.
  uint8_t scratch[EIS_FRAME_SCRATCH_SIZE];
  std::memset(scratch, 0, sizeof(scratch));
  describeInputFrame(info, inPlanes, scratch, inDesc, in);
  if (mEISDebug != 0 && mDump != nullptr) {
    mDump->dumpFrameSample(&in, static_cast<unsigned>(info.frameIdx));
    mDump->dumpExtSample(&in);
  }

  VrxBufferPlanes outPlanes;
  PlanesLock outLock;
  lockForEngine(outLock, info.outputBuffer, outPlanes, list);
  describeOutputFrame(info, outPlanes, outDesc, out);

  mFrameIndex++;
  // A finishing call passes no input frame, while the output frame is still described. Both
  // buffers stay locked until ProcessFrame returns, because the frames hold their plane addresses.
  int rc = getStabilizationGrid(info.finish ? nullptr : &in, &out);
  inLock.unlock();
  outLock.unlock();
  // out.timestamp is the value the engine wrote into the output frame; with no output buffer it
  // still starts from the memset zero.
  mOutputTimestamp = static_cast<int64_t>(out.timestamp);

  // Thread info is fetched once, while the stored thread id is still 0, and only for engine
  // version 197 or later.
  if (mEISVersion >= 197 && mThreadInfo.threadId == 0) {
    mEISEngine->GetThreadInfo(&mThreadInfo, 1);
    EISLOGD(gNodeLogLevel, "get eis thread tid: %d", static_cast<int>(mThreadInfo.threadId));
  }

  // The engine status is mapped to the deferred-output codes, or passed through unchanged.
  rc = frameResult(rc);
  EISLOGI(gNodeLogLevel, "previewEIS end: %d, frameId: %lld, output timestamp: %lld ***********",
          rc, static_cast<long long>(info.frameIdx), static_cast<long long>(mOutputTimestamp));
  EISLOGI(gNodeLogLevel, "eisEngineProcess runtime: %llu", elapsedUs(start));
  return rc;
}

void VRXSuperEISNode::describeInputFrame(ImageInfo& info, const VrxBufferPlanes& planes,
                                         uint8_t* scratch, EIS_IMAGE_DESC& desc,
                                         EIS_IMAGE_FRAME& in) {
  desc.frameIdx = static_cast<uint64_t>(info.frameIdx);
  desc.image.format = EIS_IMAGE_FORMAT;
  desc.image.width = mEISConfig.frameSize[0];
  desc.image.height = mEISConfig.frameSize[1];
  // The plane data comes from the lock. Without an input buffer the planes stay as
  // eisEngineProcess declared them.
  desc.image.rowStride = planes.planes[0].rowStride;
  desc.image.plane0 = reinterpret_cast<void*>(static_cast<uintptr_t>(planes.planes[0].address));
  // For the 4:2:0 formats, bufferLockPlanes sets plane record 1's row count to height / 2.
  desc.image.rowCount = planes.planes[1].rowCount;
  desc.image.plane1 = reinterpret_cast<void*>(static_cast<uintptr_t>(planes.planes[1].address));

  in.reserved0 = 0;
  in.image = &desc.image;
  in.handle = info.inputBuffer ? AHardwareBuffer_getNativeHandle(info.inputBuffer) : nullptr;
  // The frame is stamped with the gyro blob's timestamp rather than the image timestamp.
  in.timestamp = mGyroTimestamp;
  in.exposureTime = static_cast<uint32_t>(mExposureTime);
  in.zoomFactor = 1.0f;
  // Without a camera entry, ispCrop and the readout time stay zero.
  const EIS_CAM_GENERAL_CFG* entry = cameraEntry(mEISConfig.cameraIndex);
  if (entry != nullptr) {
    calcISPCrop(0, entry->fullFrameSize[0], entry->fullFrameSize[1], &in.ispCrop);
  }

  EISLOGI(gNodeLogLevel,
          "inFrame[gyroTimeStamp:%lld, timesStamp: %lld, exposureTime:%d, frameId:%lld, "
          "mZoomRatio: %f, mHalEisProcess: %d coverFrameGryoTimeStamp: %lld",
          static_cast<long long>(in.timestamp), static_cast<long long>(info.timestamp),
          static_cast<int>(in.exposureTime), static_cast<long long>(info.frameIdx), mZoomRatio,
          mHalEisProcess, static_cast<long long>(info.coverFrameGyroTimeStamp));

  // The camera's configured readout time, unless the sensor reported its rolling-shutter skew
  // for a single-exposure frame.
  in.readoutTime = entry && entry->timing ? entry->timing->readout : 0;
  if (!mVhdrMultiExp && mRollingShutterTime != 0) {
    in.readoutTime = static_cast<int32_t>(mRollingShutterTime);
  }

  // The extension values point at members and at info. They are only valid while ProcessFrame runs
  // inside eisEngineProcess.
  in.scratch = scratch;
  in.extNames[0] = EIS_EXT_APP_ZOOM_RATIO;
  in.extValues[0] = &mZoomRatio;
  in.extSizes[0] = sizeof(float);
  in.extNames[1] = EIS_EXT_HAL_EIS_PROCESS;
  in.extValues[1] = &mHalEisProcess;
  in.extSizes[1] = sizeof(int32_t);
  // The third extension slot is filled only for a nonzero timestamp; otherwise it stays empty from
  // the memset.
  if (info.coverFrameGyroTimeStamp != 0) {
    in.extNames[2] = EIS_EXT_BASE_FRAME_TIMESTAMP;
    in.extValues[2] = &info.coverFrameGyroTimeStamp;
    in.extSizes[2] = sizeof(int64_t);
  }
  in.cropFactor[0] = mEISConfig.cropFactor[0];
  in.cropFactor[1] = mEISConfig.cropFactor[1];
}

void VRXSuperEISNode::describeOutputFrame(ImageInfo& info, const VrxBufferPlanes& planes,
                                          EIS_IMAGE_DESC& desc, EIS_IMAGE_FRAME& out) {
  desc.frameIdx = static_cast<uint64_t>(info.frameIdx);
  desc.image.format = EIS_IMAGE_FORMAT;
  desc.image.width = static_cast<int32_t>(mOutputWidth);
  desc.image.height = static_cast<int32_t>(mOutputHeight);
  // The row stride and row count are set from the configured output size, not from the locked
  // planes.
  desc.image.rowStride = mOutputWidth;
  desc.image.plane0 = reinterpret_cast<void*>(static_cast<uintptr_t>(planes.planes[0].address));
  desc.image.rowCount = mOutputHeight;
  desc.image.plane1 = reinterpret_cast<void*>(static_cast<uintptr_t>(planes.planes[1].address));
  // The descriptor is always filled, but it is attached only when there is an output buffer.
  // Otherwise out.image and out.handle stay null from the memset.
  if (info.outputBuffer != nullptr) {
    out.image = &desc.image;
    out.handle = AHardwareBuffer_getNativeHandle(info.outputBuffer);
    EISLOGD(gNodeLogLevel, "outFrame.image.handle: %p", out.handle);
  }
}

// Example: with mFrameDelay 3 and mInputCnt 5, expected is 8. An rc of 0 at mFrameIndex 6 returns
// 101, while an rc of 0 at index 8 returns 0.
int VRXSuperEISNode::frameResult(int rc) const {
  // Until the engine's frame delay has passed, a frame it accepted has no output yet.
  const int64_t expected = static_cast<int64_t>(mFrameDelay) + mInputCnt;
  if (rc == 0) {
    if (mFrameIndex < expected) {
      EISLOGI(gNodeLogLevel, "deferred mode, processFrame continue, index: %d mInputCnt: %d",
              mFrameIndex, mInputCnt);
      return kResultDeferredContinue;
    }
  } else if (rc == EIS_RESULT_DEFERRED_NOT_READY) {
    EISLOGI(gNodeLogLevel, "deferred mode, before frame count %d output are not ready, index: %d",
            mFrameDelay, mFrameIndex);
  } else if (rc == EIS_RESULT_DEFERRED_LAST_READY) {
    EISLOGI(gNodeLogLevel,
            "deferred mode, last output frame %d is ready, total deferred frame count: %d",
            mFrameIndex, static_cast<int>(expected));
    return kResultDeferredLastReady;
  } else {
    EISLOGE(gNodeLogLevel, "EIS process failed, result %d", rc);
  }
  return rc;
}

void VRXSuperEISNode::bufferDesc(void* buffer, VrxBufferDesc& desc) {
  // For a null buffer, desc is left untouched.
  if (buffer == nullptr) {
    EISLOGE(gNodeLogLevel, "imageBuffer is NULL");
    return;
  }
  AHardwareBuffer_Desc d{};
  AHardwareBuffer_describe(static_cast<AHardwareBuffer*>(buffer), &d);
  const uint64_t bufferStride = d.stride;
  uint64_t stride;
  // Format 32 derives its stride from the width at two bytes per pixel. Formats 54 and the two
  // vendor formats double the buffer stride; all other formats keep it.
  switch (d.format) {
    case 32:
      stride = uint64_t{d.width} * 2;
      break;
    case 54:
    case VRX_FORMAT_VENDOR_P010:
    case VRX_FORMAT_VENDOR_Y16:
      stride = bufferStride * 2;
      break;
    default:
      stride = bufferStride;
      break;
  }
  uint64_t size;
  switch (d.format) {
    case 32:
      size = stride * d.height;
      break;
    case 17:
    case 35:
      // Examples: format 35 with a stride of 1920 and height 1080 gives 3,110,400 bytes. Format 54
      // with the same values gives 6,220,800 bytes and a stride of 3840.
      size = bufferStride * d.height * 3 / 2;
      break;
    case 54:
    case VRX_FORMAT_VENDOR_P010:
      size = bufferStride * d.height * 3;
      break;
    case VRX_FORMAT_VENDOR_Y16:
      size = bufferStride * d.height * 2;
      break;
    default:
      size = bufferStride * d.height;
      break;
  }
  desc.usage = d.usage;
  desc.format = d.format;
  desc.width = d.width;
  desc.height = d.height;
  desc.stride = saturateU32(stride);
  desc.size = saturateU32(size);
  // size2 repeats size and layers is fixed at 1; neither is taken from the buffer.
  desc.size2 = desc.size;
  desc.layers = 1;
}

// A static helper. PlanesLock calls it with fence -1, and the key-value list is not used.
int VRXSuperEISNode::bufferLockPlanes(void* buffer, VrxBufferPlanes& planes, unsigned usage,
                                      int fence, const KeyValueList&) {
  VrxBufferDesc desc;
  bufferDesc(buffer, desc);
  planes.format = static_cast<int32_t>(desc.format);
  planes.width = static_cast<int32_t>(desc.width);
  planes.height = static_cast<int32_t>(desc.height);
  planes.layerCount = desc.layers;
  AHardwareBuffer_Planes p{};
  if (buffer == nullptr || AHardwareBuffer_lockPlanes(static_cast<AHardwareBuffer*>(buffer), usage,
                                                      fence, nullptr, &p) != 0) {
    EISLOGE(gNodeLogLevel, "failed to lock buffer: %p", buffer);
    return -1;
  }
  const uint32_t height = desc.height;
  // At most four of the platform's planes are read.
  const uint32_t planeCount = std::min<uint32_t>(p.planeCount, 4);
  const uint64_t p0 = planeCount > 0 ? addressOf(p.planes[0].data) : 0;
  const uint32_t p0Stride = planeCount > 0 ? p.planes[0].rowStride : 0;
  uint64_t size = 0;
  switch (desc.format) {
    case 17:
    case 35:
    case 54:
    case VRX_FORMAT_VENDOR_P010: {
      const bool tenBit = desc.format == 54 || desc.format == VRX_FORMAT_VENDOR_P010;
      const uint32_t sample = tenBit ? 2 : 1;
      const uint64_t p1 = planeCount > 1 ? addressOf(p.planes[1].data) : 0;
      const uint32_t p1Stride = planeCount > 1 ? p.planes[1].rowStride : p0Stride;
      const uint32_t p2Stride = planeCount > 2 ? p.planes[2].rowStride : p1Stride;
      // The luma row count is the distance between the first two planes divided by the stride, so
      // padding rows count too. Example: a plane gap of 1920 * 1088 with stride 1920 gives 1088
      // rows for a height of 1080. Without a second plane, height is used.
      const uint32_t rows = rowsBetween(p0, p1, p0Stride, height);
      // Reported as two planes; the chroma samples are described by two plane records.
      planes.planeCount = 2;
      planes.planes[0].address = p0;
      planes.planes[0].pixelStride = sample;
      planes.planes[0].rowStride = p0Stride;
      planes.planes[0].rowCount = rows;
      // The chroma address is derived from the luma plane rather than taken from the platform's
      // plane 1.
      planes.planes[1].address = p0 + uint64_t{p0Stride} * rows;
      planes.planes[1].pixelStride = 2 * sample;
      planes.planes[1].rowStride = p1Stride;
      planes.planes[1].rowCount = height / 2;
      // The second chroma record starts one sample after the first, with a pixel stride of two
      // samples, as for interleaved chroma.
      planes.planes[2].address = planes.planes[1].address + sample;
      planes.planes[2].pixelStride = 2 * sample;
      planes.planes[2].rowStride = p2Stride;
      planes.planes[2].rowCount = height / 2;
      // For the 10-bit formats this row-based size does not scale by the sample width, which stays
      // in pixelStride.
      size = uint64_t{p0Stride} * rows * 3 / 2;
      break;
    }
    case 37:
      planes.planeCount = 1;
      planes.planes[0].address = p0;
      planes.planes[0].pixelStride = 1;
      // desc.stride for this format is the buffer stride, since bufferDesc doubles it only for
      // formats 32, 54 and the two vendor formats.
      planes.planes[0].rowStride = desc.stride;
      planes.planes[0].rowCount = height;
      size = uint64_t{height} * desc.stride;
      break;
    case 32:
      planes.planeCount = 1;
      planes.planes[0].address = p0;
      planes.planes[0].pixelStride = 2;
      planes.planes[0].rowStride = desc.width * 2;
      planes.planes[0].rowCount = height;
      size = uint64_t{height} * desc.width * 2;
      break;
    default:
      planes.planeCount = static_cast<int32_t>(planeCount);
      for (uint32_t i = 0; i < planeCount; ++i) {
        VrxPlane& plane = planes.planes[i];
        plane.address = addressOf(p.planes[i].data);
        plane.pixelStride = p.planes[i].pixelStride;
        plane.rowStride = p.planes[i].rowStride;
        // Each plane runs up to the start of the next one; the last plane gets the full height.
        plane.rowCount = i + 1 < planeCount
                             ? rowsBetween(plane.address, addressOf(p.planes[i + 1].data),
                                           plane.rowStride, height)
                             : height;
        size += uint64_t{plane.rowStride} * plane.rowCount;
      }
      break;
  }
  // totalSize is capped at INT32_MAX. allocationSize is the larger of the described size and the
  // computed one.
  planes.totalSize = static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
  planes.allocationSize = std::max(desc.size, saturateU32(size));
  return 0;
}

bool PlanesLock::lock(void* buffer, VrxBufferPlanes& planes, unsigned usage,
                      const KeyValueList& list) {
  // Relocking releases any buffer still held, so one PlanesLock never holds two locks.
  unlock();
  if (VRXSuperEISNode::bufferLockPlanes(buffer, planes, usage, -1, list) != 0) return false;
  mBuffer = buffer;
  // Only the list's address is kept, so the list has to outlive the lock; in eisEngineProcess it
  // is declared before both locks.
  mList = &list;
  return true;
}

void PlanesLock::unlock() {
  // A second unlock, or one after a failed lock, does nothing.
  if (mBuffer == nullptr) return;
  // A null fence is passed, so no release fence is handed back to the caller.
  VRXSuperEISNode::bufferUnlockPlanes(mBuffer, nullptr, *mList);
  mBuffer = nullptr;
  mList = nullptr;
}

int VRXSuperEISNode::bufferUnlockPlanes(void* buffer, int* fence, const KeyValueList&) {
  // A null buffer returns -1 without calling into the platform.
  if (buffer == nullptr) {
    EISLOGE(gNodeLogLevel, "invalid buffer: %p", buffer);
    return -1;
  }
  return AHardwareBuffer_unlock(static_cast<AHardwareBuffer*>(buffer), fence);
}

}  // namespace android
