// The AITM local tone operator on OpenCL: the engine's checks of the request's image and mode,
// then the down-transform module's OpenCL form (AITMToneMapOpencl.h).
#include <android/log.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/utils/Utils.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"
#include "modules/odt/ocl/AITMToneMapOpencl.h"

using framework::ocl::CLBuffer;

int HDRTransformImpl::HDR2SDRDownTransformCL(CLBuffer rgb, int AITMMode, int, int, int w, int h,
                                             int ch) {
  return HDR2SDRDownTransformCL(rgb, AITMMode, w, h, ch, w);
}

int HDRTransformImpl::HDR2SDRDownTransformCL(CLBuffer rgb, int AITMMode, int w, int h, int ch,
                                             int rowPixels) {
  LOGI("ENTER HDR2SDRDownTransformCL!");
  if (rgb.hostPtr() == nullptr) {
    HR_LOGE_SP("input pointer is NULL!!!");
    return kNullPointer;
  }
  const AITMModeParams* mode = aitmModeParams(AITMMode);
  if (mode == nullptr) {
    __android_log_print(ANDROID_LOG_INFO, hdrpath::kTimeTag, "cameraMode unknown !!!\n");
    return -1;
  }
  return aitmToneMapOpencl(rgb, *mode, w, h, ch, rowPixels);
}
