// Helpers shared by the dump facility's sources: device-path opening, image sizes and accounted
// scratch buffers.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "algocore/memory/ALGONativeGalloc.h"
#include "platform/device_path.h"

namespace dumpio {

// Opens a product path through the device-path mapping.
inline FILE* openDevicePath(const char* path, const char* mode) {
  const std::string mapped = platform::devicePath(path);
  if (mapped.empty()) return nullptr;
  return fopen(mapped.c_str(), mode);
}

// width x height x channels x elementSize in bytes; false when a factor is negative or the
// product does not fit.
inline bool imageBytes(int width, int height, size_t channels, size_t elementSize, size_t* out) {
  if (width < 0 || height < 0) return false;
  size_t bytes = static_cast<size_t>(width);
  const size_t factors[] = {static_cast<size_t>(height), channels, elementSize};
  for (size_t f : factors) {
    if (f != 0 && bytes > SIZE_MAX / f) return false;
    bytes *= f;
  }
  *out = bytes;
  return true;
}

// Accounted scratch buffer of bytes bytes, accounted under the facility's file name; null for 0
// bytes or a failed allocation.
inline void* scratch(size_t bytes) {
  if (bytes == 0) return nullptr;
  return hr_ixen::Native::malloc(bytes, "DumpUtils", __LINE__);
}

// Releases a buffer from scratch; null does nothing.
inline void releaseScratch(void* p) {
  if (p == nullptr) return;
  MemoryTraceHook_detachHeapBufferTrace(p);
  hr_ixen::Native::free(p, "DumpUtils", __LINE__);
}

}  // namespace dumpio
