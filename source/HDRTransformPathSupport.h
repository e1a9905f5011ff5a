// What the engine's request paths share: the opening and closing steps of every path (one table
// and the PathRun that carries them out), typed views of the host records, the handle checks,
// the log tags and the host buffer formats.
#pragma once

#include <assert.h>
#include <stdint.h>

#include "HDRTransformImpl.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"
#include "algocore/utils/Visibility.h"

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

// What a path reports back in the host's output record when it ends well.
enum class Report {
  kNothing,
  kTables,                  // the input gamma tables copied back
  kModeAndTables,           // tmcModeFlag, then the tables
  kModeAndCrosswiseTables,  // tmcModeFlag, then the tables swapped
};

// The opening and closing steps of one request path. Opening: the clock is read, the trace span
// opened, the begin line logged and the engine's mutex taken, each where the path has one, and
// the engine's scratch zeroed where it says so. Closing, where the path ends well: its report,
// then its elapsed line ("%s elapsed time: %.3f ms\n" under the label, from the opening). A path
// that ends early closes only the span and the mutex.
struct PathSteps {
  const char* trace;    // name of the trace span, or null
  const char* begin;    // line logged as the path opens, or null
  const char* elapsed;  // label of the closing elapsed line, or null
  bool locked;          // the whole run holds the engine's mutex
  bool clearsScratch;   // the run starts by zeroing m_Scratch
  Report report;
};

// Every path's steps, in one table.
// clang-format off
//                                       trace                  begin line                                                elapsed label                                  lock   scratch report
constexpr PathSteps kPreviewSteps      = {"processPreView",      nullptr,                                                 nullptr,                                       false, false, Report::kNothing};
constexpr PathSteps kGallerySteps      = {nullptr,               "HDRTransformImpl processGallery begin\n",               "HDRTransformImpl_processGallery_ALL",         false, false, Report::kNothing};
constexpr PathSteps kGalleryAitmSteps  = {nullptr,               "HDRTransformImpl processGalleryAITM begin\n",           "HDRTransformImpl_processGalleryAITM_ALL",     true,  true,  Report::kNothing};
constexpr PathSteps kCvtmHdr2SdrSteps  = {"processCVTM_hdr2sdr", nullptr,                                                 "HDRTransformImpl_processCVTM_hdr2sdr_ALL",    true,  false, Report::kTables};
constexpr PathSteps kCvtmSdr2HdrSteps  = {"processCVTM_sdr2hdr", nullptr,                                                 "HDRTransformImpl_processCVTM_sdr2hdr",        true,  false, Report::kNothing};
constexpr PathSteps kAitmHdr2SdrSteps  = {nullptr,               "HDRTransformImpl AITM_HDR2SDR algo processImage begin", "HDRTransformImpl_aitmhdr2sdr_ALL",            true,  false, Report::kNothing};
constexpr PathSteps kAitmSdr2HdrSteps  = {nullptr,               "HDRTransformImpl AITM_SDR2HDR algo processImage begin", "HDRTransformImpl_aitmsdr2hdr_ALL",            true,  false, Report::kNothing};
constexpr PathSteps kYuv2RgbSteps      = {"process_yuv2rgb",     nullptr,                                                 "HDRTransformImpl_process_yuv2rgb",            true,  false, Report::kNothing};
constexpr PathSteps kRgb2YuvSteps      = {"process_rgb2yuv",     nullptr,                                                 "HDRTransformImpl_process_rgb2yuv",            true,  false, Report::kNothing};
constexpr PathSteps kMasterSteps       = {"processCVTM_master",  "HDRTransformImpl CVTM algo processImage begin\n",       "HDRTransformImpl_processCVTM_master_ALL",     false, false, Report::kModeAndTables};
constexpr PathSteps kAitmSteps         = {nullptr,               "HDRTransformImpl AITM algo processImage begin",         "AITM_SUM_TIME",                               true,  true,  Report::kNothing};
constexpr PathSteps kCvtmSteps         = {"processCVTM",         "HDRTransformImpl processCVTM begin\n",                  "HDRTransformImpl_processCVTM_ALL",            false, false, Report::kModeAndTables};
constexpr PathSteps kLightUpSteps      = {"processCVTM_lightUp", "HDRTransformImpl processLightUp begin\n",               "HDRTransformImpl_processCVTM_lightUp_ALL",    false, false, Report::kModeAndTables};
constexpr PathSteps kUpTransformSteps  = {"processUpTransform",  "HDRTransformImpl processUpTransform begin!\n",          "HDRTransformImpl_processUpTransform_ALL",     false, false, Report::kModeAndTables};
constexpr PathSteps kSrcFinalSteps     = {"processSrcFinal",     "HDRTransformImpl processSrcFinal begin!\n",             "HDRTransformImpl_processSrcFinal_ALL",        false, false, Report::kModeAndCrosswiseTables};
// clang-format on

}  // namespace hdrpath

// One run of a request path, made first thing in the path: it carries out the path's opening
// steps as it is made and its closing steps in finish(); the span and the mutex go with it.
class QV_HIDDEN HDRTransformImpl::PathRun {
 public:
  PathRun(HDRTransformImpl& engine, const hdrpath::PathSteps& steps)
      : mSteps(steps), mTrace(steps.trace), mLocked(steps.locked ? &engine.m_Mutex : nullptr) {
    if (steps.begin != nullptr) ODT_LOGI("%s", steps.begin);
    if (mLocked != nullptr) mLocked->lock();
    if (steps.clearsScratch) {
      hr_ixen::Native::memset(engine.m_Scratch, 0, sizeof(engine.m_Scratch), HR_FILE_LINE);
    }
  }
  ~PathRun() {
    if (mLocked != nullptr) mLocked->unlock();
  }
  PathRun(const PathRun&) = delete;
  PathRun& operator=(const PathRun&) = delete;

  // The closing steps of a path without a report; status is passed on.
  int finish(int status = 0) {
    assert(mSteps.report == hdrpath::Report::kNothing && mSteps.elapsed != nullptr);
    mTime.log(mSteps.elapsed);
    return status;
  }
  // The closing steps of a path that reports back: the report into op, then the elapsed line.
  // 0.
  int finish(const HDRTransformInputParams* ip, HDRTransformOutputParams* op) {
    using hdrpath::Report;
    assert(mSteps.report != Report::kNothing && mSteps.elapsed != nullptr);
    if (mSteps.report != Report::kTables) op->tmcModeFlag = ip->tmcModeFlag;
    copyBackGammaTables(ip, op, mSteps.report == Report::kModeAndCrosswiseTables);
    mTime.log(mSteps.elapsed);
    return 0;
  }

  // An elapsed line under label for the time since the run opened.
  void logSinceOpening(const char* label) const { mTime.log(label); }

 private:
  const hdrpath::PathSteps& mSteps;
  hr_ixen::ElapsedTime mTime;  // from the opening
  TraceSpan mTrace;
  Mutex* mLocked;  // the engine's mutex while the run holds it
};

namespace hdrpath {

// The closeLightUp property's say over a light-up decision: without the property *lightUp stays
// as the caller set it; with it, a lux threshold below 1 turns light-up off, and otherwise
// light-up is on exactly when the capture's lux reaches the threshold (logged either way). 0, or
// 1025 (logged) when the threshold needs the lux of a request without capture info.
QV_HIDDEN int enforceLightUpByLux(const HDRTransformInputParams* ip, bool* lightUp);

// An empty buffer for an import to replace; it wraps one static byte and allocates nothing.
QV_HIDDEN inline framework::ocl::CLBuffer placeholder() {
  static unsigned char byte;
  return framework::ocl::CLBuffer(
      framework::ocl::CLBuffer::CLMEM_CPU_MEM, 1, 1, framework::ocl::CLMEM_U8C1,
      framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE, &byte);
}

// A host graphic buffer imported in the shape an image record describes
// (HDRTransformImpl::importHostBuffer, whose statuses these pass on): a P010 or NV21 frame, or
// an RGB 888 gain mask (always as a GPU buffer).
QV_HIDDEN inline int importP010(framework::ocl::CLBuffer* out, void* handle, const Image* image,
                                framework::ocl::CLBuffer::CLMemType memType) {
  return HDRTransformImpl::importHostBuffer(out, HDRTransformImpl::kP010, handle, image->width,
                                            image->height, image->stride, image->scanline, memType);
}
QV_HIDDEN inline int importNV21(framework::ocl::CLBuffer* out, void* handle, const Image* image,
                                framework::ocl::CLBuffer::CLMemType memType) {
  return HDRTransformImpl::importHostBuffer(out, HDRTransformImpl::kNV21, handle, image->width,
                                            image->height, image->stride, image->scanline, memType);
}
QV_HIDDEN inline int importGainMask(framework::ocl::CLBuffer* out, void* handle,
                                    const Image* mask) {
  return HDRTransformImpl::importHostBuffer(out, HDRTransformImpl::kRGB888, handle, mask->width,
                                            mask->height, mask->stride, mask->scanline,
                                            framework::ocl::CLBuffer::CLMEM_GPU_BUF);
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
