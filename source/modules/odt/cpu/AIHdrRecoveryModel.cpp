#include "modules/odt/cpu/AIHdrRecoveryModel.h"

#include <stddef.h>
#include <stdint.h>

#include "algocore/utils/Log.h"
#include "algocore/utils/SdkStatus.h"

namespace {

// Bytes of a float tensor with the four dimensions; false when a dimension is below 1 or the
// size does not fit a size_t.
bool tensorBytes(const int32_t (&dims)[4], size_t* bytes) {
  size_t n = sizeof(float);
  for (int32_t d : dims) {
    if (d < 1 || __builtin_mul_overflow(n, static_cast<size_t>(d), &n)) return false;
  }
  *bytes = n;
  return true;
}

}  // namespace

AIHdrRecoveryModel::~AIHdrRecoveryModel() { mModel.clear(); }

int AIHdrRecoveryModel::init(void* params) {
  // A runner from an earlier init is released before it is replaced.
  destroy();
  mModel = new MFModel();
  return mModel->init(params);
}

int AIHdrRecoveryModel::process(float* input, float* output, AIHdrRecoveryModelParams* params) {
  ZV_LOGI("AIHdrRecoveryModel_USEFP16");
  if (params == nullptr || output == nullptr || input == nullptr || mModel.get() == nullptr)
    return SDK_SUCCESS;
  size_t inBytes = 0;
  size_t outBytes = 0;
  if (!tensorBytes(params->inShape, &inBytes) || !tensorBytes(params->outShape, &outBytes))
    return SDK_INPUT_ARGUMENT_ERR;
  int status = mModel->setInput(input, inBytes, 2, 0, -1);
  if (status != 0) return status;
  status = mModel->setOutput(output, outBytes, 2, 0, -1);
  if (status != 0) return status;
  return mModel->run();
}

int AIHdrRecoveryModel::destroy() {
  if (mModel.get() != nullptr) {
    mModel->release();
    mModel.clear();
  }
  return SDK_SUCCESS;
}
