// The AITM local tone operator on OpenCL: the engine's checks of the request's image and mode,
// then the down-transform module's OpenCL form (AITMToneMapOpencl.h).
#include <android/log.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/utils/Utils.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"
#include "modules/odt/ocl/AITMToneMapOpencl.h"

using framework::ocl::CLBuffer;

namespace {

// The operator on an image its caller has checked: -1 for a mode outside 1..3.
int toneMapCL(CLBuffer& rgb, int AITMMode, int w, int h, int ch, int rowPixels) {
  const AITMModeParams* mode = aitmModeParams(AITMMode);
  if (mode == nullptr) {
    __android_log_print(ANDROID_LOG_INFO, hdrpath::kTimeTag, "cameraMode unknown !!!\n");
    return -1;
  }
  return aitmToneMapOpencl(rgb, *mode, w, h, ch, rowPixels);
}

}  // namespace

// A caller of the exported form hands over a shared buffer, whose CPU mapping it requires.
int HDRTransformImpl::HDR2SDRDownTransformCL(CLBuffer rgb, int AITMMode, int, int, int w, int h,
                                             int ch) {
  LOGI("ENTER HDR2SDRDownTransformCL!");
  if (rgb.hostPtr() == nullptr) {
    HR_LOGE_SP("input pointer is NULL!!!");
    return kNullPointer;
  }
  return toneMapCL(rgb, AITMMode, w, h, ch, w);
}

// The photo path's working image is device memory that no host code reads: it needs only its
// memory object.
int HDRTransformImpl::HDR2SDRDownTransformCL(CLBuffer rgb, int AITMMode, int w, int h, int ch,
                                             int rowPixels) {
  LOGI("ENTER HDR2SDRDownTransformCL!");
  if (rgb.ptr() == nullptr) {
    HR_LOGE_SP("input pointer is NULL!!!");
    return kNullPointer;
  }
  return toneMapCL(rgb, AITMMode, w, h, ch, rowPixels);
}
