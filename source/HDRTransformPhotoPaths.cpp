// The photo paths on OpenCL: CVTM with its AI light-up refinement, light-up, up-transform and
// source final.
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"

using namespace hdrpath;

int HDRTransformImpl::processCVTM(InputImage* inputImage, Image* outImage, void* inputParams,
                                  void* oParams) {
  TraceUtils::beginTrace("processCVTM");
  LOGI("HDRTransformImpl processCVTM begin\n");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::processLightUp(InputImage* inputImage, Image* outImage, void* inputParams,
                                     void* oParams) {
  TraceUtils::beginTrace("processCVTM_lightUp");
  LOGI("HDRTransformImpl processLightUp begin\n");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::processUpTransform(InputImage* inputImage, Image* outImage, void* inputParams,
                                         void* oParams) {
  TraceUtils::beginTrace("processUpTransform");
  LOGI("HDRTransformImpl processUpTransform begin!\n");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::processSrcFinal(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void* oParams) {
  TraceUtils::beginTrace("processSrcFinal");
  LOGI("HDRTransformImpl processSrcFinal begin!\n");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  if (ret != 0) return ret;
  if (outputOf(oParams)->gainMaskNativeHandle == nullptr) {
    LOGI("NULL == gainMaskNativeHandle\n");
    return kNullPointer;
  }
  return kUnsupported;
}
