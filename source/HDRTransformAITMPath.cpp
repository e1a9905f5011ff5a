// The photo AITM path on OpenCL.
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"

using namespace hdrpath;

int HDRTransformImpl::processAITM(InputImage* inputImage, Image* outImage, void* inputParams,
                                  void* oParams) {
  LOGI("HDRTransformImpl AITM algo processImage begin");
  Mutex::AutoLock lock(m_Mutex);
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const int ret =
      checkHandles(inputOf(inputParams)->inputNativeHandle, outputOf(oParams)->outputNativeHandle);
  return ret != 0 ? ret : kUnsupported;
}
