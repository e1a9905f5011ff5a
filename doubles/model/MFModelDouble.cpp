// The model runner double: the MFModel class of libQuorvelZuveraVoz with a channel-copying
// "network" (see MFModelDouble.h).
#include "MFModelDouble.h"

#include <string.h>

#include <mutex>

#include "modules/odt/cpu/MFModel.h"

namespace {

// One mutex guards the counters, the log and both failure switches; the constructor, destructor,
// every record call and each C entry point take it.
std::mutex gLock;
MFModelDoubleCounters gCounters;
// Stores only the first MFMODELDOUBLE_MAX_LOG calls; later calls still raise gCounters.calls.
MFModelDoubleLogEntry gLog[MFMODELDOUBLE_MAX_LOG];
int gFailInit = 0;
int gFailRun = 0;

// setInput, setOutput and run accept only kReady, and init refuses kReleased, so a released model
// can never become ready again.
enum State { kCreated = 0, kReady = 1, kReleased = 2 };

// Logs one call and returns its result unchanged, which lets each method end with return
// record(...). The entry goes at index calls only while calls is below 64, so the 65th call (calls
// 64) is counted but not stored.
int record(int call, const void* model, const void* data, size_t bytes, int a, int b, int c,
           int result) {
  std::lock_guard<std::mutex> guard(gLock);
  if (gCounters.calls < MFMODELDOUBLE_MAX_LOG)
    gLog[gCounters.calls] = MFModelDoubleLogEntry{call, model, data, bytes, a, b, c, result};
  ++gCounters.calls;
  if (call == MFMODELDOUBLE_RELEASE) ++gCounters.released;
  return result;
}

// Reads a failure switch under the same lock the fail setters write it with.
int failStatus(const int* which) {
  std::lock_guard<std::mutex> guard(gLock);
  return *which;
}

// Shape of one tensor: batch, height, width, channels; false when a dimension is below 1 or
// the byte size does not fit a size_t.
struct Shape {
  int32_t dims[4];
  size_t pixels() const {
    return static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]) *
           static_cast<size_t>(dims[2]);
  }
  size_t channels() const { return static_cast<size_t>(dims[3]); }
  // Bytes are 4 x d0 x d1 x d2 x d3, checked at each multiply; {1,2,3,4} gives 96. A dimension of
  // 0 or below, or a product past SIZE_MAX, returns false and leaves *bytes untouched.
  bool valid(size_t* bytes) const {
    size_t n = sizeof(float);
    for (int32_t d : dims) {
      if (d < 1 || __builtin_mul_overflow(n, static_cast<size_t>(d), &n)) return false;
    }
    *bytes = n;
    return true;
  }
};

// memcpy reads four int32 values at any alignment; the record must hold offset + 16 bytes.
Shape shapeAt(const void* record, size_t offset) {
  Shape s;
  memcpy(s.dims, static_cast<const uint8_t*>(record) + offset, sizeof(s.dims));
  return s;
}

}  // namespace

MFModel::MFModel() {
  std::lock_guard<std::mutex> guard(gLock);
  ++gCounters.constructed;
}

MFModel::~MFModel() {
  std::lock_guard<std::mutex> guard(gLock);
  ++gCounters.deleted;
}

// Clears params and both buffers and always returns 0; afterwards init, setInput, setOutput and
// run all fail with ERR_STATE.
int MFModel::release() {
  mParams = nullptr;
  mInput = mOutput = nullptr;
  mInputBytes = mOutputBytes = 0;
  mState = kReleased;
  return record(MFMODELDOUBLE_RELEASE, this, nullptr, 0, 0, 0, 0, 0);
}

// A set failure switch wins over every other check and leaves params and state as they were. init
// may be repeated on a ready model, replacing params.
int MFModel::init(void* params) {
  const int fail = failStatus(&gFailInit);
  if (fail != 0) return record(MFMODELDOUBLE_INIT, this, params, 0, 0, 0, 0, fail);
  if (params == nullptr || mState == kReleased)
    return record(MFMODELDOUBLE_INIT, this, params, 0, 0, 0, 0, MFMODELDOUBLE_ERR_STATE);
  mParams = params;
  mState = kReady;
  return record(MFMODELDOUBLE_INIT, this, params, 0, 0, 0, 0, 0);
}

// The byte count is not checked here; run compares it with the shape. precision, layout and index
// are only logged.
int MFModel::setInput(float* data, size_t bytes, int precision, int layout, int index) {
  const int result = (data != nullptr && mState == kReady) ? 0 : MFMODELDOUBLE_ERR_STATE;
  if (result == 0) {
    mInput = data;
    mInputBytes = bytes;
  }
  return record(MFMODELDOUBLE_SET_INPUT, this, data, bytes, precision, layout, index, result);
}

int MFModel::setOutput(float* data, size_t bytes, int precision, int layout, int index) {
  const int result = (data != nullptr && mState == kReady) ? 0 : MFMODELDOUBLE_ERR_STATE;
  if (result == 0) {
    mOutput = data;
    mOutputBytes = bytes;
  }
  return record(MFMODELDOUBLE_SET_OUTPUT, this, data, bytes, precision, layout, index, result);
}

// Checks run in order: failure switch, then state and buffers, then shapes. The log's data is the
// output pointer; bytes is outBytes on success and 0 on every failure.
int MFModel::run() {
  const int fail = failStatus(&gFailRun);
  if (fail != 0) return record(MFMODELDOUBLE_RUN, this, mOutput, 0, 0, 0, 0, fail);
  if (mState != kReady || mInput == nullptr || mOutput == nullptr)
    return record(MFMODELDOUBLE_RUN, this, mOutput, 0, 0, 0, 0, MFMODELDOUBLE_ERR_STATE);
  // Shapes are read at run time, so changes to the parameter record after init are seen.
  const Shape in = shapeAt(mParams, MFMODELDOUBLE_IN_SHAPE_OFFSET);
  const Shape out = shapeAt(mParams, MFMODELDOUBLE_OUT_SHAPE_OFFSET);
  size_t inBytes = 0;
  size_t outBytes = 0;
  // Input {1,2,2,3} (48 bytes) and output {1,2,2,1} (16 bytes) pass: 4 pixels each, 1 output
  // channel of 3.
  if (!in.valid(&inBytes) || !out.valid(&outBytes) || inBytes != mInputBytes ||
      outBytes != mOutputBytes || in.pixels() != out.pixels() || out.channels() > in.channels())
    return record(MFMODELDOUBLE_RUN, this, mOutput, 0, 0, 0, 0, MFMODELDOUBLE_ERR_STATE);
  const size_t pixels = in.pixels();
  const size_t cin = in.channels();
  const size_t cout = out.channels();
  // With 3 input channels and 1 output channel, output float p is input float 3p; memcpy needs the
  // two buffers not to overlap.
  for (size_t p = 0; p < pixels; ++p)
    memcpy(mOutput + p * cout, mInput + p * cin, cout * sizeof(float));
  return record(MFMODELDOUBLE_RUN, this, mOutput, outBytes, 0, 0, 0, 0);
}

extern "C" {

void mfmodeldouble_reset(void) {
  std::lock_guard<std::mutex> guard(gLock);
  gCounters = MFModelDoubleCounters{};
  memset(gLog, 0, sizeof(gLog));
  gFailInit = 0;
  gFailRun = 0;
}

MFModelDoubleCounters mfmodeldouble_counters(void) {
  std::lock_guard<std::mutex> guard(gLock);
  return gCounters;
}

// 0 when i is at or past either calls or the log capacity, e.g. i = 64 after 70 calls.
int mfmodeldouble_log_entry(int i, MFModelDoubleLogEntry* out) {
  std::lock_guard<std::mutex> guard(gLock);
  if (out == nullptr || i < 0 || i >= gCounters.calls || i >= MFMODELDOUBLE_MAX_LOG) return 0;
  *out = gLog[i];
  return 1;
}

void mfmodeldouble_fail_init(int status) {
  std::lock_guard<std::mutex> guard(gLock);
  gFailInit = status;
}

void mfmodeldouble_fail_run(int status) {
  std::lock_guard<std::mutex> guard(gLock);
  gFailRun = status;
}

}  // extern "C"
