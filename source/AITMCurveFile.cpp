/*
 * Reads at most one curve's bytes from the device path into the caller's table and reports whether
 * the file was missing, short or complete.
 */
#include "AITMCurveFile.h"

#include <stdio.h>

#include "platform/device_path.h"

namespace aitmcurve {

ReadStatus readCurveFile(const char* path, float* table, size_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  FILE* file = fopen(platform::devicePath(path).c_str(), "rb");
  if (file == nullptr) return kMissing;
  const size_t got = fread(table, 1, kBytes, file);
  fclose(file);
  if (bytesRead != nullptr) *bytesRead = got;
  return got == kBytes ? kRead : kShort;
}

}  // namespace aitmcurve
