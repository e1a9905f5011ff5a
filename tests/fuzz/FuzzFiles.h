// Replacing a device file between inputs. The old file is removed first and a new one created:
// truncating a file in place makes some file systems flush it on close (milliseconds per file
// on a busy disk), which would slow a target that writes many files per input.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "FuzzSupport.h"

namespace qvfuzz {

inline void removeDeviceFile(const std::string& devicePath) {
  remove((deviceRoot() + devicePath).c_str());
}

inline bool replaceDeviceFile(const std::string& devicePath, const uint8_t* data, size_t size) {
  removeDeviceFile(devicePath);
  return writeDeviceFile(devicePath, data, size);
}

}  // namespace qvfuzz
