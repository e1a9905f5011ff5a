// Host stand-in for the platform's native handle: a small record of file descriptors followed
// by integers. Graphic buffers of the stand-in hand one out per buffer (see
// <android/hardware_buffer.h> and <sharebuffer/ShareBuffer.h>).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct native_handle {
  int version;  // sizeof(native_handle_t)
  int numFds;   // file descriptors first in data
  int numInts;  // then this many integers
  int data[0];
} native_handle_t;

#ifdef __cplusplus
}
#endif
