// The GL photo path of master engines.
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"

using namespace hdrpath;

int HDRTransformImpl::processMaster(InputImage* inputImage, Image* outImage, void* inputParams,
                                    void* oParams) {
  TraceUtils::beginTrace("processCVTM_master");
  LOGI("HDRTransformImpl CVTM algo processImage begin\n");
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  if (inputImage->image[0] == nullptr || inputImage->image[0]->planes[0].data == nullptr) {
    LOGI("NULL == inputImage->image[0].planes[0].data\n");
    return kNullPointer;
  }
  if (outImage->planes[0].data == nullptr) {
    LOGI("NULL == outImage->planes[0].data\n");
    return kNullPointer;
  }
  return kUnsupported;
}
