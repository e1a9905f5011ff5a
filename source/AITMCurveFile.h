// The AITM curve files: 65,536 little-endian floats (262,144 bytes) that map a 16-bit code of
// one colour channel to its tone-mapped value. The algo AITM paths read one on every request.
#pragma once

#include <stddef.h>

namespace aitmcurve {

// Entries of a curve file and its size in bytes.
constexpr size_t kEntries = 65536;
constexpr size_t kBytes = kEntries * sizeof(float);

enum ReadStatus {
  kRead = 0,     // the whole curve was read
  kMissing = 1,  // the file could not be opened
  kShort = 2,    // the file ends before its last entry; *bytesRead tells where
};

// Reads the curve at the device path into table (kEntries floats, zeroed by the caller).
// Bytes past the curve are not read. bytesRead (may be null) receives the bytes read.
ReadStatus readCurveFile(const char* path, float* table, size_t* bytesRead);

}  // namespace aitmcurve
