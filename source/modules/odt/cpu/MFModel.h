// The neural-network runner of the outside library libQuorvelZuveraVoz, as this library sees it.
//
// Only the constructor is linked by name; every other operation is reached through the virtual
// table, whose order this declaration fixes: the two destructors, then release,
// init, setInput, setOutput and run. The runner is reference counted like an Object, so a
// smart_pointer<MFModel> can hold it and deletes it through its virtual destructor.
#pragma once

#include <stddef.h>

#include "frameworks/core/SmartPointer.h"

class __attribute__((visibility("default"))) MFModel : public Object {
 public:
  MFModel();
  ~MFModel() override;
  MFModel(const MFModel&) = delete;
  MFModel& operator=(const MFModel&) = delete;

  // Frees the network's resources; the object may be deleted afterwards. 0 on success.
  virtual int release();
  // Takes the whole parameter record (AIHdrRecoveryModelParams) and loads the network it names.
  virtual int init(void* params);
  // Caller-owned float blocks, used in place until release; bytes is the block's size.
  virtual int setInput(float* data, size_t bytes, int precision, int layout, int index);
  virtual int setOutput(float* data, size_t bytes, int precision, int layout, int index);
  // Runs the network synchronously; the output block holds the result on return. 0 on success.
  virtual int run();

 private:
  // The runner's own state; its meaning belongs to the runner.
  void* mParams = nullptr;
  float* mInput = nullptr;
  size_t mInputBytes = 0;
  float* mOutput = nullptr;
  size_t mOutputBytes = 0;
  int mState = 0;
};
