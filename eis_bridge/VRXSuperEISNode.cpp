// The stabilisation node: set-up, answers to Java, reset and tear-down.
#include "VRXSuperEISNode.h"

#include <dlfcn.h>
#include <sys/system_properties.h>
#include <unistd.h>
#include <vndksupport/linker.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CameraLog.h"
#include "VRXSuperEISDump.h"

namespace android {

// Shared by every node in the process: preCreate writes it and cfgInitialize copies it into each
// new configuration, so a node takes the value set before its own doInit runs.
int32_t VRXSuperEISNode::mProjectionType = 0;

namespace {

// Bytes of the camera-entry array. cfgInitialize allocates each entry's sub-blocks separately, and
// doUninit frees them entry by entry before freeing this array.
constexpr size_t kCameraEntriesSize = EIS_MAX_CAMERA_ENTRIES * sizeof(EIS_CAM_GENERAL_CFG);
// Room for EIS_MAX_GRID_NODES (x, y) float pairs. cfgInitialize caps mGridNodeCount at that count,
// so doGetGridNodes never reads past this block.
constexpr size_t kGridBufferSize = EIS_MAX_GRID_NODES * 2 * sizeof(float);
// One 3x3 float matrix. doGetEISFrameHom copies this many bytes per homography, so the caller's
// array needs 9 * EIS_HOMOGRAPHY_COUNT floats.
constexpr size_t kMatrixSize = 9 * sizeof(float);
// cfgInitialize assigns kFlagsBase before the configuration is loaded, and every later step only
// ORs bits in, so any bits the loader leaves in flags are kept.
constexpr uint32_t kFlagsBase = 0x500040;
constexpr uint32_t kFlagsLoaded = 0x40012;
// kFlagEngineDump is set only when vendor.camera.eis.dump.enable is non-zero. kFlagPrintFrameId is
// tested only inside that branch, so it never appears without it.
constexpr uint32_t kFlagEngineDump = 0x2000;
constexpr uint32_t kFlagPrintFrameId = 0x4000;
// doGetEISFrameHom refuses engines reporting a lower version. mEISVersion stays 0 when the library
// offers no GetLibInfo, so such engines are refused too.
constexpr uint32_t kHomographyVersion = 201;
// Returned for caller errors (bad size, empty tags, repeated doInit, old engine, null outputs),
// kept apart from -1, which means the library or engine cannot be used.
constexpr int kStatusBadArgument = -1024;

// Indexed by camera index in convertToEISCalibModel. Any index outside 0..9 falls back to
// "LIVEPHOTO", which is also entry 7.
const char* const kCalibModels[] = {
    "LIVE_EIS_main",      "LIVE_EIS_front",     "LIVE_EIS_wide",       "LIVE_EIS_tele",
    "LIVE_EIS_utele",     "LIVE_EIS_teleizoom", "LIVE_EIS_uteleizoom", "LIVEPHOTO",
    "LIVE_EIS_mainizoom", "LIVE_EIS_tele_2",
};

// The buffer starts zeroed, so an unset property reads as an empty string and atoi gives 0. Every
// caller treats 0 as off.
int propertyInt(const char* name) {
  char value[256] = {0};
  __system_property_get(name, value);
  return atoi(value);
}

// A vendor tag id: decimal digits only, within 32 bits.
bool parseTagId(const std::string& text, uint32_t* id) {
  // Ten digits are the most 32 bits can hold, and the cap also keeps v from overflowing. For
  // example, "4294967295" passes, while "4294967296" fails at the range check below. An empty
  // string, a sign or any other non-digit is rejected.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

// A float in fixed notation with six decimals, whatever the process locale.
std::string fixed6(float v) {
  char text[64];
  // to_chars ignores the locale, so a comma-decimal locale cannot break the "h,v" pair
  // doGetReplyData builds. For example, 1.25f becomes "1.250000". On any error the zero text is
  // returned.
  auto r = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.000000");
}

// calloc, so every block starts zeroed. A failure is only logged and yields null, which
// cameraEntry, doGetGridNodes and doGetEISFrameHom test before use.
void* zeroedBlock(size_t size) {
  void* p = calloc(1, size);
  if (p == nullptr) EISLOGE(gNodeLogLevel, "malloc failed, size: %zu", size);
  return p;
}

}  // namespace

VRXSuperEISNode::VRXSuperEISNode() {
  std::memset(&mEISConfig, 0, sizeof(mEISConfig));
  std::memset(mGyroSamples, 0, sizeof(mGyroSamples));
  std::memset(mGyroTimestamps, 0, sizeof(mGyroTimestamps));
  std::memset(mOisXShift, 0, sizeof(mOisXShift));
  std::memset(mOisYShift, 0, sizeof(mOisYShift));
  std::memset(mOisTimestamps, 0, sizeof(mOisTimestamps));
  std::memset(&mThreadInfo, 0, sizeof(mThreadInfo));
  // A new node can only raise the shared log level, never lower it.
  const int level = InitItfLogInfoFunc();
  if (level > gNodeLogLevel) gNodeLogLevel = level;
}

VRXSuperEISNode::~VRXSuperEISNode() {
  // The Java layer always tears down first; a node deleted without it gives back what it holds.
  if (mLibHandle || mEISEngine || mEISConfig.camGeneralCfg || gridNodeList || mDump ||
      mHomography.currentIndex || mHomography.timestamps || mHomography.matrices ||
      mHomography.success) {
    doUninit();
  }
}

int VRXSuperEISNode::preCreate(PreCreateParam& param) {
  mProjectionType = param.projectionType;
  EISLOGI(gNodeLogLevel, "set projectionType: %d", mProjectionType);
  return 0;
}

// Uses steady_clock, so changes to the wall clock cannot distort the runtime log lines.
unsigned long long VRXSuperEISNode::elapsedUs(std::chrono::steady_clock::time_point start) {
  return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
}

const char* VRXSuperEISNode::convertToEISCalibModel(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof(kCalibModels) / sizeof(kCalibModels[0]))) {
    return "LIVEPHOTO";
  }
  return kCalibModels[index];
}

EIS_CAM_GENERAL_CFG* VRXSuperEISNode::cameraEntry(unsigned index) const {
  // Null before cfgInitialize, after doUninit, or when the entry array could not be allocated.
  if (mEISConfig.camGeneralCfg == nullptr || index >= EIS_MAX_CAMERA_ENTRIES) return nullptr;
  return &mEISConfig.camGeneralCfg[index];
}

int VRXSuperEISNode::doInit(int width, int height, std::vector<params_key_value_t> tags) {
  if (width <= 0 || height <= 0 || tags.empty()) {
    EISLOGE(gNodeLogLevel, "input param is NULL");
    return kStatusBadArgument;
  }
  // mInitialised is set below before the engine is created, so after one doInit this node refuses
  // another, even if the engine failed.
  if (mInitialised) {
    EISLOGE(gNodeLogLevel, "node is already initialised");
    return kStatusBadArgument;
  }
  mInputWidth = static_cast<uint32_t>(width);
  mInputHeight = static_cast<uint32_t>(height);
  EISLOGD(gNodeLogLevel, "App Pass input w:%d, h:%d", width, height);

  // The map is filled only while empty. An entry whose value is not a valid id is logged and
  // skipped, and the remaining tags are still read.
  if (mVendorTagMap.empty()) {
    const int total = static_cast<int>(tags.size());
    for (int i = 0; i < total; ++i) {
      const params_key_value_t& tag = tags[static_cast<size_t>(i)];
      uint32_t id = 0;
      if (!parseTagId(tag.value, &id)) {
        EISLOGE(gNodeLogLevel, "vendor tag %s has no valid id: %s", tag.key.c_str(),
                tag.value.c_str());
        continue;
      }
      mVendorTagMap.emplace(tag.key, id);  // a name seen before keeps its first id
      EISLOGV(gNodeLogLevel, "debug vendorTagMap[%d/%d]: %s, tagId: 0x%x %s", i, total,
              tag.key.c_str(), id, tag.value.c_str());
    }
  }

  std::memset(mOisXShift, 0, sizeof(mOisXShift));
  std::memset(mOisYShift, 0, sizeof(mOisYShift));
  std::memset(mOisTimestamps, 0, sizeof(mOisTimestamps));
  std::memset(mGyroSamples, 0, sizeof(mGyroSamples));
  std::memset(mGyroTimestamps, 0, sizeof(mGyroTimestamps));
  std::memset(&mThreadInfo, 0, sizeof(mThreadInfo));
  // The configuration holds no allocations at this point, because a second doInit never gets past
  // the check above. cfgInitialize therefore starts from all-zero fields.
  std::memset(&mEISConfig, 0, sizeof(mEISConfig));
  mInitialised = true;

  const int ret = initEISEngine();
  if (ret != 0) EISLOGE(gNodeLogLevel, "initEISEngine failed! ret: %d", ret);
  return ret;
}

int VRXSuperEISNode::initEISEngine() {
  const auto start = std::chrono::steady_clock::now();
  int ret = 0;
  const int loaded = doLoadlib();
  // When the library fails, no configuration or homography buffers are built. When only Create
  // fails, they stay allocated until doUninit frees them.
  if (loaded != 0) {
    EISLOGE(gNodeLogLevel, "doLoadlib failed, ret: %d", loaded);
    ret = -1;
  } else {
    cfgInitialize();
    allocHomography();
    // On failure the handle is forced to null, so doProcess and doGetEISFrameHom answer -1 from
    // then on.
    ret = mLibApi->Create(nullptr, &mEISConfig, &mEISEngine);
    if (ret != 0) {
      EISLOGE(gNodeLogLevel, "eiseis Failed to create lib: %d", ret);
      mEISEngine = nullptr;
    }
    EISLOGD(gNodeLogLevel, "mEISEngine: %p", static_cast<void*>(mEISEngine));
    // GetLibInfo is optional. Without it, or when it returns null, every logged field and
    // mEISVersion are 0.
    const EISLibInfo* info = mLibApi->GetLibInfo ? mLibApi->GetLibInfo() : nullptr;
    mEISVersion = info ? info->version : 0;
    EISLOGI(gNodeLogLevel, "mEISlib libInfo: version %d-%d-%d-%d, build date: %s, mEISVersion: %u",
            info ? static_cast<int>(info->versionMajor) : 0,
            info ? static_cast<int>(info->versionMinor) : 0,
            info ? static_cast<int>(info->versionPatch) : 0,
            info ? static_cast<int>(info->version) : 0,
            info && info->buildDate ? info->buildDate : "(null)", mEISVersion);
  }
  EISLOGD(gNodeLogLevel, "initEISEngine runtime: %llu", elapsedUs(start));
  return ret;
}

int VRXSuperEISNode::doLoadlib() {
  const auto start = std::chrono::steady_clock::now();
  int ret = 0;
  mLibHandle = android_load_sphal_library(EIS_LIB_NAME, RTLD_NOW);
  if (mLibHandle == nullptr) {
    const char* why = dlerror();
    EISLOGE(gNodeLogLevel, "eis dlopen libEISLive.so failed %s", why ? why : "");
    ret = -1;
  } else {
    // Clears any pending error, so a null dlsym result is reported with its own message.
    dlerror();
    mEntry = reinterpret_cast<EISLibGetFunc>(dlsym(mLibHandle, EIS_LIB_ENTRY));
    const char* why = mEntry ? nullptr : dlerror();
    mLibApi = mEntry ? mEntry() : nullptr;
    // A library without the entry symbol, an engine table or Create is closed, and all three
    // pointers are reset. doUninit and later calls then see no library.
    if (mLibApi == nullptr || mLibApi->Create == nullptr) {
      EISLOGE(gNodeLogLevel, "eiseis EISLibGet failed: %s", why ? why : "no engine table");
      dlclose(mLibHandle);
      mLibHandle = nullptr;
      mEntry = nullptr;
      mLibApi = nullptr;
      ret = -1;
    }
  }
  EISLOGD(gNodeLogLevel, "doLoadlib runtime: %llu", elapsedUs(start));
  return ret;
}

// Runs before cfgInitialize overwrites frameSize, so it compares the input with the configured
// size. For example, a 1920x1080 input gives 1.77778, within 0.001 of 1.7777; a configured
// 4000x3000 gives 1.3333, so cropFactor[1] takes cropFactor[0]. A zero configured height gives
// ratio 0, which never matches.
void VRXSuperEISNode::applyInputRatio() {
  const float inputRatio = static_cast<float>(mInputWidth) / static_cast<float>(mInputHeight);
  const int32_t* frame = mEISConfig.frameSize;
  const float inFrameRatio =
      frame[1] != 0 ? static_cast<float>(frame[0]) / static_cast<float>(frame[1]) : 0.0f;
  if (std::fabs(inputRatio - inFrameRatio) > 0.001f) {
    EISLOGD(gNodeLogLevel, "inputRatio is:%f, inFrameRatio is:%f", inputRatio, inFrameRatio);
    if (std::fabs(inputRatio - 1.7777f) < 0.001f) {
      EISLOGD(gNodeLogLevel, "cropFactorH is:%f, cropFactorV is:%f", mEISConfig.cropFactor[0],
              mEISConfig.cropFactor[1]);
      mEISConfig.cropFactor[1] = mEISConfig.cropFactor[0];
    }
  }
}

void VRXSuperEISNode::cfgInitialize() {
  auto* entries = static_cast<EIS_CAM_GENERAL_CFG*>(calloc(1, kCameraEntriesSize));
  // On failure nothing is loaded: flags stay 0, no grid buffer exists and the count stays 0, yet
  // initEISEngine still calls Create with this configuration.
  if (entries == nullptr) {
    EISLOGE(gNodeLogLevel, "malloc failed, size: %zu", kCameraEntriesSize);
    EISLOGE(gNodeLogLevel, "malloc camGeneralCfg error");
    return;
  }
  mEISConfig.camGeneralCfg = entries;
  for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
    EIS_CAM_GENERAL_CFG& e = entries[i];
    // Each sub-block may be null on its own. Readers test the pointer, as the oisExt check below
    // does.
    e.intrinsics = static_cast<EIS_CAM_INTRINSICS*>(zeroedBlock(sizeof(EIS_CAM_INTRINSICS)));
    e.timing = static_cast<EIS_CAM_TIMING*>(zeroedBlock(sizeof(EIS_CAM_TIMING)));
    e.oisExt = static_cast<EIS_OIS_CFG_EXT*>(zeroedBlock(sizeof(EIS_OIS_CFG_EXT)));
    e.ois = static_cast<EIS_OIS_CFG*>(zeroedBlock(sizeof(EIS_OIS_CFG)));
    e.gravity = static_cast<EIS_GRAVITY_CFG*>(zeroedBlock(sizeof(EIS_GRAVITY_CFG)));
    e.tuning = static_cast<EIS_TUNING_CFG*>(zeroedBlock(sizeof(EIS_TUNING_CFG)));
  }
  mEISConfig.flags = kFlagsBase;
  mEISConfig.reserved1 = 0;
  mEISConfig.projectionType = mProjectionType;

  // The first load always uses the live-photo section and the "LIVEPHOTO" model.
  // switchSourceCamera reloads it when the frame metadata names another source camera.
  JsonUtils::loadConfiguration(mConfigPath, EIS_SECTION_LIVE_PHOTO, mConfigSelector, 0, "LIVEPHOTO",
                               &mEISConfig, 1);

  mFrameDelay = mEISConfig.deferredFrameCount;
  mEISConfig.flags |= kFlagsLoaded;
  EISLOGD(gNodeLogLevel, "mEISConfig.flags 0x%x", mEISConfig.flags);
  mEISConfig.cameraIndex = 0;
  mLastSrcCamID = 0;

  const EIS_CAM_GENERAL_CFG* first = cameraEntry(0);
  // OIS samples are used only when entry 0 exists, has an oisExt block and enables it.
  mUseOisSamples = first && first->oisExt && first->oisExt->oisEnabled != 0;

  mOutputWidth = mInputWidth;
  mOutputHeight = mInputHeight;
  applyInputRatio();
  // Written after applyInputRatio so that the ratio rule sees the configured size. From here on,
  // both sizes equal the input.
  mEISConfig.frameSize[0] = mEISConfig.frameOutSize[0] = static_cast<int32_t>(mInputWidth);
  mEISConfig.frameSize[1] = mEISConfig.frameOutSize[1] = static_cast<int32_t>(mInputHeight);

  // The engine writes gridSize width x height pairs; the buffer holds EIS_MAX_GRID_NODES and
  // the reader refuses larger grids, so a count that does not fit means no grid.
  gridNodeList = static_cast<float*>(zeroedBlock(kGridBufferSize));
  const int64_t gridW = mEISConfig.gridSize[0];
  const int64_t gridH = mEISConfig.gridSize[1];
  // The product is taken in 64 bits, so two large int32 sizes cannot wrap into a small count. A
  // zero dimension gives 0 nodes, which passes and leaves nothing to copy.
  const int64_t nodes = gridW * gridH;
  if (gridNodeList == nullptr || gridW < 0 || gridH < 0 || nodes > EIS_MAX_GRID_NODES) {
    if (gridNodeList != nullptr) {
      EISLOGE(gNodeLogLevel, "gridSize %dx%d does not fit the grid buffer", mEISConfig.gridSize[0],
              mEISConfig.gridSize[1]);
    }
    mGridNodeCount = 0;
  } else {
    mGridNodeCount = static_cast<uint32_t>(nodes);
  }
  EISLOGD(gNodeLogLevel,
          "cameraId:%d, inputW:%d, inputH:%d, outputW:%d, outputH:%d, cropFactorH:%f, "
          "cropFactorV:%f, gridNode:%dx%d",
          static_cast<int>(mEISConfig.cameraIndex), static_cast<int>(mInputWidth),
          static_cast<int>(mInputHeight), static_cast<int>(mOutputWidth),
          static_cast<int>(mOutputHeight), mEISConfig.cropFactor[0], mEISConfig.cropFactor[1],
          mEISConfig.gridSize[0], mEISConfig.gridSize[1]);

  mEISDebug = propertyInt("duzoreridu.eisDump");
  EISLOGD(gNodeLogLevel, "mEISDebug:%d", mEISDebug);
  if (mEISDebug != 0) {
    // The result of initDumpFiles is not checked. On -1 the writer stays inactive, and doUninit
    // still deletes it.
    mDump = new VRXSuperEISDump();
    mDump->initDumpFiles(&mEISConfig);
  }
  if (propertyInt("vendor.camera.eis.dump.enable") != 0) {
    mEISConfig.flags |= kFlagEngineDump;
    EISLOGD(gNodeLogLevel, "EIS dump is enabled");
    if (propertyInt("vendor.camera.eis.print.frame.id.enable") != 0) {
      mEISConfig.flags |= kFlagPrintFrameId;
      EISLOGD(gNodeLogLevel, "EIS printing frame id is enabled");
    }
  }
}

// The four arrays are allocated separately. The matrices are filled in only when the pointer array
// exists. doGetEISFrameHom checks every pointer before calling the engine.
void VRXSuperEISNode::allocHomography() {
  mHomography.currentIndex = static_cast<int32_t*>(zeroedBlock(sizeof(int32_t)));
  mHomography.timestamps =
      static_cast<int64_t*>(zeroedBlock(EIS_HOMOGRAPHY_COUNT * sizeof(int64_t)));
  mHomography.matrices = static_cast<float**>(zeroedBlock(EIS_HOMOGRAPHY_COUNT * sizeof(float*)));
  mHomography.success = static_cast<int32_t*>(zeroedBlock(EIS_HOMOGRAPHY_COUNT * sizeof(int32_t)));
  if (mHomography.matrices == nullptr) return;
  for (int i = 0; i < EIS_HOMOGRAPHY_COUNT; ++i) {
    mHomography.matrices[i] = static_cast<float*>(zeroedBlock(kMatrixSize));
  }
}

// free ignores null, so partly allocated sets are released. Nulling afterwards makes the
// destructor's check see nothing left.
void VRXSuperEISNode::freeHomography() {
  if (mHomography.matrices != nullptr) {
    for (int i = 0; i < EIS_HOMOGRAPHY_COUNT; ++i) free(mHomography.matrices[i]);
  }
  free(mHomography.currentIndex);
  free(mHomography.timestamps);
  free(mHomography.matrices);
  free(mHomography.success);
  mHomography = EISFrameHomography{nullptr, nullptr, nullptr, nullptr};
}

std::vector<params_key_value_t> VRXSuperEISNode::doGetReplyData(ReplyInfoType type) {
  // Built once for both reply types in fixed six-decimal text. For example, factors 1.2 and 1.2
  // give "1.200000,1.200000".
  const std::string crop =
      fixed6(mEISConfig.cropFactor[0]) + "," + fixed6(mEISConfig.cropFactor[1]);
  switch (type) {
    case REPLY_INFO_INIT:
      return {{"super_eis_crop_factor", crop},
              {"super_eis_grid_size",
               std::to_string(static_cast<uint32_t>(mEISConfig.gridSize[0])) + "," +
                   std::to_string(static_cast<uint32_t>(mEISConfig.gridSize[1]))}};
    case REPLY_INFO_PROCESS:
      // The timestamp and thread fields hold what the last processed frame left, 0 until a frame
      // sets them. doReset does not clear them.
      return {{"super_eis_crop_factor", crop},
              {"super_eis_out_frame_timestamp",
               std::to_string(static_cast<long long>(mOutputTimestamp))},
              {"super_eis_threadId", std::to_string(mThreadInfo.threadId)},
              {"super_eis_threadTag", std::to_string(mThreadInfo.threadTag)}};
  }
  return {};
}

void VRXSuperEISNode::doGetGridNodes(unsigned capacityInFloats, float* out) {
  if (out == nullptr || gridNodeList == nullptr) return;
  // The capacity is halved to whole pairs. For example, a capacity of 101 with 60 nodes copies 50
  // pairs (100 floats) and leaves out[100] untouched.
  const unsigned n = std::min(mGridNodeCount, capacityInFloats / 2);
  for (unsigned i = 0; i < n; ++i) {
    out[2 * i] = gridNodeList[2 * i];
    out[2 * i + 1] = gridNodeList[2 * i + 1];
    EISLOGV(gNodeLogLevel, "gridNodeList idx:%d x:%f y:%f", static_cast<int>(i),
            gridNodeList[2 * i], gridNodeList[2 * i + 1]);
  }
}

int VRXSuperEISNode::doGetEISFrameHom(unsigned long long gyroTimestamp, int* currentIndex,
                                      long long* timestamps, float* homographies, int* success) {
  int ret;
  const EISFrameHomography& h = mHomography;
  // The version and output checks come first, so an old engine gives -1024 even when the engine
  // and buffers are missing.
  if (mEISVersion < kHomographyVersion || currentIndex == nullptr || timestamps == nullptr ||
      homographies == nullptr || success == nullptr) {
    ret = kStatusBadArgument;
  } else if (mEISEngine == nullptr || h.currentIndex == nullptr || h.timestamps == nullptr ||
             h.matrices == nullptr || h.success == nullptr ||
             std::any_of(h.matrices, h.matrices + EIS_HOMOGRAPHY_COUNT,
                         [](const float* m) { return m == nullptr; })) {
    ret = -1;
  } else {
    // The engine writes through mHomography's pointers into the node's own blocks. They are copied
    // out only on 0, so on failure the caller's arrays keep their contents.
    ret = mEISEngine->GetFrameHomography(gyroTimestamp, &mHomography);
    if (ret == 0) {
      *currentIndex = *h.currentIndex;
      std::memcpy(timestamps, h.timestamps, EIS_HOMOGRAPHY_COUNT * sizeof(int64_t));
      for (int i = 0; i < EIS_HOMOGRAPHY_COUNT; ++i) {
        std::memcpy(homographies + 9 * i, h.matrices[i], kMatrixSize);
      }
      std::memcpy(success, h.success, EIS_HOMOGRAPHY_COUNT * sizeof(int32_t));
    }
  }
  EISLOGI(gNodeLogLevel, "gryoTimeStamp: %lld, ret: %d", static_cast<long long>(gyroTimestamp),
          ret);
  return ret;
}

void VRXSuperEISNode::doReset() {
  EISLOGI(gNodeLogLevel, "doReset E");
  mFrameIndex = 0;
  mInputCnt = 0;
  // Only the counters and the engine's state restart. The configuration, library, buffers and tag
  // map stay for the next frame.
  if (mEISEngine != nullptr) mEISEngine->Reset();
}

void VRXSuperEISNode::doUninit() {
  EISLOGI(gNodeLogLevel, "doUninit E");
  if (mDump != nullptr) {
    // mDump exists only when mEISDebug was non-zero, so its buffers are written before the writer
    // is deleted.
    if (mEISDebug != 0) mDump->closeDumpFiles();
    delete mDump;
    mDump = nullptr;
  }
  if (mEISEngine != nullptr) {
    // Released before dlclose, because the engine came from the library's Create.
    mEISEngine->Release();
    mEISEngine = nullptr;
  }
  usleep(50000);
  if (mLibHandle != nullptr) {
    dlclose(mLibHandle);
    mLibHandle = nullptr;
  }
  mEntry = nullptr;
  mLibApi = nullptr;
  // Runs while camGeneralCfg and its sub-blocks are still allocated. The node frees its own blocks
  // only after this.
  JsonUtils::freeConfiguration(&mEISConfig);
  if (mEISConfig.camGeneralCfg != nullptr) {
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_GENERAL_CFG& e = mEISConfig.camGeneralCfg[i];
      free(e.intrinsics);
      free(e.timing);
      free(e.oisExt);
      free(e.ois);
      free(e.gravity);
      free(e.tuning);
    }
    free(mEISConfig.camGeneralCfg);
    mEISConfig.camGeneralCfg = nullptr;
  }
  free(gridNodeList);
  gridNodeList = nullptr;
  mGridNodeCount = 0;
  freeHomography();
  // The tag map is rebuilt only by a doInit that finds it empty.
  mVendorTagMap.clear();
  EISLOGI(gNodeLogLevel, "doUninit X");
}

}  // namespace android
