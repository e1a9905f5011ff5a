/*
 * Prefixes device paths with the HOST_DEVICE_ROOT directory when that variable is set and
 * non-empty, and gives C callers the result in their own buffer.
 */
#include "platform/device_path.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

std::string devicePath(const char* path) {
  if (!path) return std::string();
  const char* root = std::getenv("HOST_DEVICE_ROOT");
  if (!root || !*root) return std::string(path);
  std::string r(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (path[0] != '/') r.push_back('/');
  return r + path;
}

}  // namespace platform

extern "C" int platform_device_path(const char* path, char* out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  out[0] = '\0';
  if (!path) return -1;
  std::string mapped = platform::devicePath(path);
  // The result needs one byte more for its terminator; when it does not fit, out stays the empty
  // string written above.
  if (mapped.size() + 1 > out_size) return -1;
  std::memcpy(out, mapped.c_str(), mapped.size() + 1);
  return static_cast<int>(mapped.size());
}
