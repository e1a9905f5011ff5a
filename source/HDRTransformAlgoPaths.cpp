// The algo and format-conversion paths on OpenCL.
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"

using namespace hdrpath;

int HDRTransformImpl::processCVTM_hdr2sdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  TraceUtils::beginTrace("processCVTM_hdr2sdr");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::processCVTM_sdr2hdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  TraceUtils::beginTrace("processCVTM_sdr2hdr");
  Mutex::AutoLock lock(m_Mutex);
  if (outImage == nullptr || inputParams == nullptr || oParams == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  if (outputOf(oParams)->outputNativeHandle == nullptr) {
    LOGI("NULL == outNativeHandle\n");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  if (ip->rgbaF16NativeHandle == nullptr) {
    if (inputImage == nullptr) {
      LOGI("NULL == inputImage\n");
      return kNullPointer;
    }
    if (ip->inputNativeHandle == nullptr) {
      LOGI("NULL == inputNativeHandle\n");
      return kNullPointer;
    }
  }
  return kUnsupported;
}

int HDRTransformImpl::processAITM_hdr2sdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  LOGI("HDRTransformImpl AITM_HDR2SDR algo processImage begin");
  Mutex::AutoLock lock(m_Mutex);
  if (inputImage == nullptr || outImage == nullptr || inputParams == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::processAITM_sdr2hdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  LOGI("HDRTransformImpl AITM_SDR2HDR algo processImage begin");
  Mutex::AutoLock lock(m_Mutex);
  if (inputImage == nullptr || outImage == nullptr || inputParams == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  if (outputOf(oParams)->outputNativeHandle == nullptr) {
    LOGI("NULL == outputNativeHandle\n");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  if (ip->rgbaF16NativeHandle == nullptr && ip->inputNativeHandle == nullptr) {
    LOGI("NULL == inputNativeHandle\n");
    return kNullPointer;
  }
  return kUnsupported;
}

int HDRTransformImpl::process_rgb2yuv(InputImage*, Image*, void* inputParams, void* oParams) {
  TraceUtils::beginTrace("process_rgb2yuv");
  Mutex::AutoLock lock(m_Mutex);
  if (inputParams == nullptr || oParams == nullptr) {
    LOGI("oParams pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret = checkHandles(inputOf(inputParams)->rgbaF16NativeHandle,
                               outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}

int HDRTransformImpl::process_yuv2rgb(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void*) {
  TraceUtils::beginTrace("process_yuv2rgb");
  if (inputImage == nullptr || outImage == nullptr || inputParams == nullptr) {
    LOGI("input pointer is NULL!");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  if (ip->inputNativeHandle == nullptr) {
    LOGI("NULL == inputNativeHandle\n");
    return kNullPointer;
  }
  if (ip->rgbaF16NativeHandle == nullptr) {
    LOGI("NULL == outputNativeHandle\n");
    return kNullPointer;
  }
  return kUnsupported;
}
