// The AI HDR recovery network of the light-up branch, run by the outside model runner.
#pragma once

#include "modules/odt/cpu/AIHdrRecoveryModelParams.h"
#include "frameworks/core/SmartPointer.h"
#include "modules/odt/cpu/MFModel.h"

class AIHdrRecoveryModel : public Object {
 public:
  AIHdrRecoveryModel() = default;
  ~AIHdrRecoveryModel() override;

  // Creates the runner and initialises it with the whole parameter record
  // (AIHdrRecoveryModelParams). Returns the runner's status (0 on success).
  virtual int init(void* params);
  // Runs the network once: input holds the input tensor and output receives the output tensor,
  // both float blocks sized from the record's shapes. Null arguments, or no runner (before init
  // or after destroy), do nothing and return 0. Otherwise returns 0, the first non-zero status of
  // the runner's set input, set output and run (the output is then not to be trusted), or 770
  // for shapes without a usable byte size.
  virtual int process(float* input, float* output, AIHdrRecoveryModelParams* params);
  // Releases and drops the runner; harmless without one. Returns 0.
  virtual int destroy();

 private:
  smart_pointer<MFModel> mModel;
};
