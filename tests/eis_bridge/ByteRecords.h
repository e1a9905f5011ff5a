// Values read and written at byte offsets, so the suites check records by their documented
// layout rather than through the bridge's record types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace eistest {

template <typename T>
T rd(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof(T));
  return v;
}

template <typename T>
void put(void* base, size_t offset, T v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof(T));
}

}  // namespace eistest
