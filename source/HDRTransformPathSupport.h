// Small helpers the engine's request paths share: typed views of the host records, the null
// checks most paths start with, the log tags and the host buffer formats.
#pragma once

#include "HDRTransformImpl.h"
#include "algocore/utils/Log.h"

namespace hdrpath {

// The tag of the AITM operator's timing lines: the library's tag (algocore/utils/Log.h).
constexpr const char* kTimeTag = hr_ixen::kLogTag;

constexpr int kP010Format = 0x7FA30C0A;
constexpr int kNV21Format = 17;
constexpr int kRGB888Format = 3;
constexpr int kRgbaF16Format = 22;

// The paths' short name for ODT_LOGI.
#define LOGI(...) ODT_LOGI(__VA_ARGS__)

inline HDRTransformInputParams* inputOf(void* p) {
  return static_cast<HDRTransformInputParams*>(p);
}
inline HDRTransformOutputParams* outputOf(void* p) {
  return static_cast<HDRTransformOutputParams*>(p);
}

inline bool anyNull(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams) {
  return inputImage == nullptr || outImage == nullptr || inputParams == nullptr ||
         oParams == nullptr;
}

// The handle checks most paths end their checks with.
inline int checkHandles(void* inputHandle, void* outputHandle) {
  if (inputHandle == nullptr) {
    LOGI("NULL == inputNativeHandle\n");
    return HDRTransformImpl::kNullPointer;
  }
  if (outputHandle == nullptr) {
    LOGI("NULL == outputNativeHandle\n");
    return HDRTransformImpl::kNullPointer;
  }
  return 0;
}

// The 1024-entry curve of a request from HDRTransformImpl::newCurveTable, freed on every return.
class CurveTable {
 public:
  explicit CurveTable(float* table) : mTable(table) {}
  ~CurveTable() { HDRTransformImpl::freeCurveTable(mTable); }
  CurveTable(const CurveTable&) = delete;
  CurveTable& operator=(const CurveTable&) = delete;
  float* get() const { return mTable; }

 private:
  float* mTable;
};

}  // namespace hdrpath
