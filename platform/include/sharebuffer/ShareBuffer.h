// Host stand-in for the graphic-buffer library libsharebuffer. A handle is one graphic buffer,
// the same kind of object as an NDK AHardwareBuffer of <android/hardware_buffer.h>: its memory
// is a memfd with a real file descriptor and a shared mapping; the row stride is the width
// rounded up to 64 pixels.
//
// Usage bits follow the platform's graphic-buffer usage: 0xF CPU read (3 read often),
// 0xF0 CPU write (0x30 write often).
#pragma once

#include <stdint.h>

#include <cutils/native_handle.h>
#include <system/graphics.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ShareBuffer ShareBuffer;

// A new buffer, or null for a zero size, an unknown format or an allocation failure.
ShareBuffer* ShareBuffer_Create(uint32_t width, uint32_t height, int32_t format, uint32_t usage);
// A new handle over the memory of the buffer whose native handle is given, described with the
// given width, height, row stride in pixels, format and usage (the memory stays alive as long as
// any handle uses it). Null for a handle that is not a live buffer's, a zero size, a stride
// below the width or an unknown format.
ShareBuffer* ShareBuffer_CreateFromNativeHandle(const native_handle_t* handle, uint32_t width,
                                                uint32_t height, int32_t stride, int32_t format,
                                                uint32_t usage);
// Maps the whole buffer for the CPU. 0, or a negative errno (the address is then untouched).
int ShareBuffer_Lock(ShareBuffer* buffer, uint32_t usage, void** address);
// Maps a YUV buffer as its three planes. 0, or a negative errno for a buffer that is not YUV or
// whose described planes do not fit its memory (the description is then untouched).
int ShareBuffer_LockYCbCr(ShareBuffer* buffer, uint32_t usage, struct android_ycbcr* ycbcr);
// Ends one CPU lock. 0, or a negative errno when the buffer is not locked.
int ShareBuffer_Unlock(ShareBuffer* buffer);
void ShareBuffer_Destroy(ShareBuffer* buffer);

// Getters; 0 or null for a null handle.
uint32_t ShareBuffer_GetWidth(const ShareBuffer* buffer);
uint32_t ShareBuffer_GetHeight(const ShareBuffer* buffer);
uint32_t ShareBuffer_GetStride(const ShareBuffer* buffer);  // pixels
int32_t ShareBuffer_GetFormat(const ShareBuffer* buffer);
uint32_t ShareBuffer_GetUsage(const ShareBuffer* buffer);
int ShareBuffer_GetFd(const ShareBuffer* buffer);              // -1 for a null handle
uint64_t ShareBuffer_GetSize(const ShareBuffer* buffer);       // bytes of the memory behind it
void* ShareBuffer_GetNativeBuffer(const ShareBuffer* buffer);  // the EGL client buffer
const native_handle_t* ShareBuffer_GetNativeHandle(const ShareBuffer* buffer);
void* ShareBuffer_GetGraphicBuffer(const ShareBuffer* buffer);

#ifdef __cplusplus
}
#endif
