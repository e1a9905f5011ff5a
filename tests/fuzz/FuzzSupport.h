// Helpers shared by the fuzz targets: a private device-path root for the process and a way to
// place an input where a file reader of the product looks for it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qvfuzz {

// A fresh temporary folder, created on first use and named in HOST_DEVICE_ROOT for the rest of
// the process, so that every device path the product opens lands under it; removed at exit.
const std::string& deviceRoot();

// Writes data as the file at the device path (e.g. "/sdcard/meta/frames.txt") under
// deviceRoot(), creating its folders. Returns false when the file cannot be written.
bool writeDeviceFile(const std::string& devicePath, const uint8_t* data, size_t size);

}  // namespace qvfuzz
