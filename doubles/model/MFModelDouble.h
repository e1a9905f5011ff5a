// Control and observation of the model runner double (libQuorvelZuveraVoz.so).
//
// The double builds the runner class MFModel (source/modules/odt/cpu/MFModel.h) with a small
// deterministic "network" and never opens a file:
//   - init reads the input and output shapes from the parameter record by byte offset (four
//     32-bit ints each, at MFMODELDOUBLE_IN_SHAPE_OFFSET and MFMODELDOUBLE_OUT_SHAPE_OFFSET);
//   - run copies, for each pixel, the first C_out channels of the input pixel (C_in channels)
//     into the output pixel: out[p * C_out + c] = in[p * C_in + c]. It needs init to have
//     succeeded, both blocks set with the byte sizes the shapes give, C_out <= C_in and equal
//     pixel counts; otherwise it returns MFMODELDOUBLE_ERR_STATE and writes nothing.
// A test can make init or run fail with a chosen status; a failing run leaves the output as it
// was. Every call is counted and logged.
//
// Tests link the double directly (it is the same library the deliverables load), so its state is
// the one the product's calls change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MFMODELDOUBLE_API __attribute__((visibility("default")))

#define MFMODELDOUBLE_IN_SHAPE_OFFSET 616
#define MFMODELDOUBLE_OUT_SHAPE_OFFSET 632
#define MFMODELDOUBLE_ERR_STATE (-2)
#define MFMODELDOUBLE_MAX_LOG 64

enum MFModelDoubleCall {
  MFMODELDOUBLE_RELEASE = 0,
  MFMODELDOUBLE_INIT,
  MFMODELDOUBLE_SET_INPUT,
  MFMODELDOUBLE_SET_OUTPUT,
  MFMODELDOUBLE_RUN,
};

// One logged call. For set input/output: data, bytes and the three trailing ints; for init: data
// is the record; the result is what the call returned.
typedef struct {
  int call;  // MFModelDoubleCall
  const void* model;
  const void* data;
  size_t bytes;
  int a, b, c;
  int result;
} MFModelDoubleLogEntry;

typedef struct {
  int constructed;  // constructor calls
  int released;     // release calls
  int deleted;      // destructor calls
  int calls;        // every logged call, also those past the log's capacity
} MFModelDoubleCounters;

// Clears the counters, the log and the failure switches.
MFMODELDOUBLE_API void mfmodeldouble_reset(void);
MFMODELDOUBLE_API MFModelDoubleCounters mfmodeldouble_counters(void);
// The i-th logged call (0 = first); 0 when there is no such entry.
MFMODELDOUBLE_API int mfmodeldouble_log_entry(int i, MFModelDoubleLogEntry* out);
// Non-zero: init (run) returns this status and does nothing else. 0 switches the failure off.
MFMODELDOUBLE_API void mfmodeldouble_fail_init(int status);
MFMODELDOUBLE_API void mfmodeldouble_fail_run(int status);

#ifdef __cplusplus
}
#endif
