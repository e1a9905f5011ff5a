// Device paths. The product keeps its Android paths ("/odm/etc/camera/...",
// "/data/data/...", "/sdcard/..."); every file it opens on such a path goes through this
// mapping, which places the path under the folder named by HOST_DEVICE_ROOT (unset or empty:
// the path itself). Nothing is ever written under "/odm" of the build machine when the root
// is set.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the mapped path into out (out_size bytes, terminated). Returns the mapped length,
// or -1 when path is null or the result does not fit (out then holds an empty string).
int platform_device_path(const char* path, char* out, size_t out_size);

#ifdef __cplusplus
}

#include <string>

namespace platform {
// The mapped path as a string ("" for a null path).
std::string devicePath(const char* path);
}  // namespace platform
#endif
