// Shared between the graphic-buffer stand-in and the EGL additions that make native-buffer
// images of its buffers. Everything here is used under gb::mutex().
#pragma once

#include <android/hardware_buffer.h>
#include <cutils/native_handle.h>
#include <system/graphics.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {
namespace gb {

enum class Layout {
  OnePlane,
  YCrCbSemiPlanar,  // 8-bit Y plane, then interleaved Cr/Cb rows (NV21)
  YCbCrSemiPlanar,  // 8-bit Y plane, then interleaved Cb/Cr rows
  YV12,             // 8-bit Y plane, then a Cr plane and a Cb plane of half stride
  P010,             // 16-bit Y plane, then interleaved 16-bit Cb/Cr rows
};

struct FormatInfo {
  int32_t format;
  Layout layout;
  int bits;  // bits per pixel of the first plane
};

// The format's layout, or null for a format the stand-in does not know.
const FormatInfo* formatInfo(int32_t format);
// Bytes of a buffer of this layout (rows of `stride` pixels).
uint64_t layoutBytes(const FormatInfo& info, uint64_t height, uint64_t stride);
// The three planes of a YUV buffer as a CPU lock describes them; -EINVAL for a one-plane format
// or planes that do not fit the buffer's memory.
int ycbcrOf(const AHardwareBuffer* buffer, android_ycbcr* out);

// One memory allocation: a memfd and its shared mapping.
struct Memory {
  int fd = -1;
  uint8_t* base = nullptr;
  size_t size = 0;
  int refs = 0;
  // Changes whenever the CPU may have written the memory: at every write lock and unlock and
  // when GL content is copied back into it. EGL images compare it with what they hold.
  uint64_t generation = 1;
  int writeLocks = 0;  // outstanding CPU write locks over all buffers of this memory
};

constexpr int kHandleInts = 8;
struct Handle {
  native_handle_t header;
  int data[1 + kHandleInts];
};

std::recursive_mutex& mutex();
// Whether p is a live buffer object (safe for any pointer value).
bool isLive(const void* p);
void acquire(AHardwareBuffer* buffer);
void release(AHardwareBuffer* buffer);

// Provided by the EGL additions: before a CPU lock, copies GL content that is newer than the
// memory back into it (when a GL context is current on the calling thread).
void syncImagesForCpu(Memory* memory);

}  // namespace gb
}  // namespace platform

// The buffer object behind a ShareBuffer handle, an AHardwareBuffer and the EGL client buffer.
struct AHardwareBuffer {
  uint32_t magic;
  platform::gb::Memory* memory;
  uint32_t width;
  uint32_t height;
  uint32_t stride;  // pixels
  int32_t format;
  uint64_t usage;
  int refs;
  int locks;
  int writeLocks;
  platform::gb::Handle handle;
};
