#include "HDRTransformImpl.h"

#include <android/log.h>

#include "algocore/utils/SdkStatus.h"

namespace {
const char kTag[] = "odt";
}  // namespace

HDRTransformImpl::HDRTransformImpl() = default;

HDRTransformImpl::~HDRTransformImpl() = default;

int HDRTransformImpl::init(void* pInitParam) {
  if (pInitParam == nullptr) return SDK_NULL_POINTER_ERR;
  const auto* params = static_cast<const HDRTransformInitParams*>(pInitParam);
  switch (params->APIType) {
    case HDR_API_PHOTO:
    case HDR_API_PREVIEW:
    case HDR_API_GALLERY:
    case HDR_API_ALGO:
    case HDR_API_FORMAT_CONVERT:
      m_APIType = params->APIType;
      m_RenderMode = params->renderMode;
      m_Initialized = true;
      return SDK_SUCCESS;
    default:
      __android_log_print(ANDROID_LOG_INFO, kTag, "unsupported APIType %u", params->APIType);
      return SDK_INPUT_ARGUMENT_ERR;
  }
}

int HDRTransformImpl::process(InputImage* /*inputImage*/, Image* /*outImage*/, void* inputParams,
                              void* /*oParams*/) {
  if (inputParams == nullptr) return SDK_NULL_POINTER_ERR;
  // Request paths are not built yet: every request is refused as unsupported.
  return SDK_INPUT_ARGUMENT_ERR;
}

int HDRTransformImpl::destroy(void* uninitParam) {
  if (uninitParam == nullptr) return SDK_NULL_POINTER_ERR;
  const auto* params = static_cast<const HDRTransformUninitParams*>(uninitParam);
  if (params->APIType > HDR_API_FORMAT_CONVERT) {
    __android_log_print(ANDROID_LOG_INFO, kTag, "unsupported APIType %u", params->APIType);
    return SDK_INPUT_ARGUMENT_ERR;
  }
  m_Initialized = false;
  return SDK_SUCCESS;
}
