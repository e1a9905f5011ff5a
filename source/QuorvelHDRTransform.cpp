// Exported entry points of the HDR transform library.
#include "QuorvelHDRTransform.h"

#include <string.h>

#include <exception>
#include <new>

#include "HDRTransformImpl.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"

namespace {

const char kVersion[] = "2025_04_11_19_00_MP";
const char kTimerName[] = "ALGO_ZUVERAVOZ_HDR";

// Offsets of the entry points in the host's table.
constexpr size_t kSlotGetVersion = 0;
// These are byte offsets into the host's table; putEntry writes one pointer-sized value at each,
// and the bytes between them are not written.
constexpr size_t kSlotSetLogLevel = 8;
constexpr size_t kSlotAlgoInitHandle = 24;
constexpr size_t kSlotProcessImage = 48;
constexpr size_t kSlotReleaseHandle = 56;

// memcpy stores the pointer's bytes without requiring table + offset to be aligned for a pointer.
template <typename Fn>
void putEntry(void* table, size_t offset, Fn fn) {
  void* p = reinterpret_cast<void*>(fn);
  memcpy(static_cast<unsigned char*>(table) + offset, &p, sizeof(p));
}

}  // namespace

// There is one process-wide instance, handed out by address through GetAIHdrRecoveryParams, so
// every caller sees any change made through it.
AIHdrRecoveryModelParams gAIHdrRecoveryModelParams = {
    {},
    "/odm/etc/camera/zuveravoz_models/ai_hdr_recovery.bin",
    0,
    110,
    60,
    1,
    "output",
    {},
    "",
    {},
    13153,
    8192,
    {},
    {1, 272, 272, 9},
    {1, 272, 272, 6},
};

extern "C" int getAlgoAPI(void* table) {
  if (table == nullptr) return SDK_FAILURE;
  putEntry(table, kSlotGetVersion, &getVersion);
  putEntry(table, kSlotSetLogLevel, &setLogLevel);
  putEntry(table, kSlotAlgoInitHandle, &algoInitHandle);
  putEntry(table, kSlotProcessImage, &processImage);
  putEntry(table, kSlotReleaseHandle, &releaseHandle);
  return SDK_SUCCESS;
}

extern "C" HDRTransform* createHDRTransform() {
  try {
    // nothrow turns a failed allocation into null; an exception from the constructor is caught
    // below and also yields null.
    return new (std::nothrow) HDRTransformImpl();
  } catch (const std::exception& e) {
    HR_LOGE_SP("hdrTransform create failed: %s", e.what());
  } catch (...) {
    HR_LOGE_SP("hdrTransform create failed");
  }
  return nullptr;
}

const char* getVersion() {
  ODT_LOGI("HdrTransform version: %s", kVersion);
  return kVersion;
}

void setLogLevel(int /*level*/) { hr_ixen::LogPrintf::setLogStatus(63); }

int algoInitHandle(void** handle, void* pInitParam) {
  if (pInitParam == nullptr) {
    HR_LOGE_SP("init param is nullptr!!!");
    return SDK_INIT_ERROR;
  }
  if (handle == nullptr) {
    HR_LOGE_SP("handle is nullptr!!!");
    return SDK_INIT_ERROR;
  }
  hr_ixen::AutoTimeCalculater timer(kTimerName, 0);
  HDRTransform* engine = createHDRTransform();
  if (engine == nullptr) {
    HR_LOGE_SP("hdrTransform::algoInitHandle, out of memory");
    return SDK_NULL_POINTER_ERR;
  }
  *handle = engine;
  int ret = 0;
  // Stays true unless init returns; the value init returns, error or not, is only logged, and the
  // call still reports success with the handle kept.
  bool threw = true;
  try {
    ret = engine->init(pInitParam);
    threw = false;
  } catch (const std::exception& e) {
    HR_LOGE_SP("hdrTransform::algoInitHandle, exception: %s", e.what());
  } catch (...) {
    HR_LOGE_SP("hdrTransform::algoInitHandle, exception");
  }
  if (threw) {
    // The engine is half set up: release it and give the host no handle.
    *handle = nullptr;
    delete engine;
    return SDK_NULL_POINTER_ERR;
  }
  HR_LOGE_SP("hdrTransform::algoInitHandle, return:%d", ret);
  HR_LOGE_SP("hdrTransform algo init done");
  return SDK_SUCCESS;
}

int processImage(void* handle, InputImage* inputImage, Image* outImage, void* inputParams,
                 void* oParams) {
  if (handle == nullptr) {
    HR_LOGE_SP("process pHandle is nullptr!!!");
    return SDK_PROCESS_ERROR;
  }
  // inputImage and outImage are passed on to process without a check here.
  if (inputParams == nullptr) return SDK_PROCESS_ERROR;
  hr_ixen::AutoTimeCalculater timer(kTimerName, 2);
  try {
    return static_cast<HDRTransform*>(handle)->process(inputImage, outImage, inputParams, oParams);
  } catch (const std::exception& e) {
    HR_LOGE_SP("hdrTransform::processImage, exception: %s", e.what());
  } catch (...) {
    HR_LOGE_SP("hdrTransform::processImage, exception");
  }
  // Reached only after process threw.
  return -1;
}

int releaseHandle(void* handle, void* uninitParam) {
  if (handle == nullptr) {
    HR_LOGE_SP("release Handle is nullptr!!!");
    return SDK_UNINIT_ERROR;
  }
  if (uninitParam == nullptr) {
    HR_LOGE_SP("uninit param is nullptr!!!");
    return SDK_UNINIT_ERROR;
  }
  auto* engine = static_cast<HDRTransform*>(handle);
  int ret;
  try {
    ret = engine->destroy(uninitParam);
  } catch (const std::exception& e) {
    HR_LOGE_SP("hdrTransform::releaseHandle, exception: %s", e.what());
    ret = -1;
  } catch (...) {
    HR_LOGE_SP("hdrTransform::releaseHandle, exception");
    ret = -1;
  }
  HR_LOGE_SP("hdrTransform::releaseHandle, return:%d", ret);
  // The engine is deleted whether destroy returned, failed or threw, so the host's handle must not
  // be used after this call.
  delete engine;
  HR_LOGE_SP("hdrTransform algo releaseHandle done");
  return ret;
}

// Returns the address of the one global instance, never null.
AIHdrRecoveryModelParams* GetAIHdrRecoveryParams() { return &gAIHdrRecoveryModelParams; }
