// Test access to the hardware buffers of the graphic-buffer stand-in: reference counts.
#pragma once

#include <android/hardware_buffer.h>

#ifdef __cplusplus
extern "C" {
#endif

// References held on a live buffer, or -1 when buffer is not a live buffer.
int platform_hardware_buffer_ref_count(const AHardwareBuffer* buffer);

#ifdef __cplusplus
}
#endif
