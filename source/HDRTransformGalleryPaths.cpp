// The preview and gallery paths in the host's GL context.
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"

using namespace hdrpath;

int HDRTransformImpl::processPreView(InputImage*, Image*, void*, void*) {
  TraceUtils::beginTrace("processPreView");
  return kUnsupported;
}

int HDRTransformImpl::processGallery(InputImage*, Image*, void* inputParams, void* oParams) {
  LOGI("HDRTransformImpl processGallery begin\n");
  if (inputParams == nullptr || oParams == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  return kUnsupported;
}

int HDRTransformImpl::processGalleryAITM(InputImage*, Image*, void* inputParams, void* oParams) {
  Mutex::AutoLock lock(m_Mutex);
  LOGI("HDRTransformImpl processGalleryAITM begin\n");
  if (inputParams == nullptr || oParams == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  return kUnsupported;
}
