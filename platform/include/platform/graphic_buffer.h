// Test access to the graphic-buffer stand-in (<sharebuffer/ShareBuffer.h> and
// <android/hardware_buffer.h>): failure injection and live counts.
#pragma once

namespace platform {

enum class GraphicBufferOp {
  Allocate,  // ShareBuffer_Create, AHardwareBuffer_allocate
  Import,    // ShareBuffer_CreateFromNativeHandle
  Lock,      // ShareBuffer_Lock, ShareBuffer_LockYCbCr, AHardwareBuffer_lockPlanes
};

// The next count calls of op fail (creation: null / -ENOMEM; lock: -EIO).
void graphicBufferFailNext(GraphicBufferOp op, int count = 1);
void graphicBufferClearFailures();

// Buffer objects alive (handles, hardware buffers, and buffers kept by EGL images).
int graphicBufferLiveCount();
// Memory allocations alive (several handles can share one).
int graphicBufferMemoryCount();
// Outstanding CPU locks of a buffer (a ShareBuffer* or AHardwareBuffer*); -1 when it is not a
// live buffer.
int graphicBufferLockCount(const void* buffer);

}  // namespace platform
