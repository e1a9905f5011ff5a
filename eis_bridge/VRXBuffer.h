// The node's view of a graphic buffer: its description and its CPU plane layout.
#pragma once

#include <cstdint>

#include "VRXSuperEISTypes.h"

namespace android {

// Vendor formats with the 10-bit P010 layout and the 16-bit single-plane layout.
#define VRX_FORMAT_VENDOR_P010 0x7FA30C0Au
#define VRX_FORMAT_VENDOR_Y16 0x20363159u

struct VrxBufferDesc {
  uint64_t usage = 0;
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;  // bytes
  uint32_t size = 0;
  uint32_t size2 = 0;   // the size again
  uint32_t layers = 0;  // 1
};

struct VrxPlane {
  uint64_t address = 0;
  uint32_t pixelStride = 0;
  uint32_t rowStride = 0;
  uint32_t rowCount = 0;
  KeyValueList keyValues;
};

struct VrxBufferPlanes {
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t totalSize = 0;
  int32_t planeCount = 0;
  VrxPlane planes[4];
  uint32_t allocationSize = 0;
  uint32_t layerCount = 0;
  uint8_t reserved[128] = {};
  VrxPlane morePlanes[64];
  KeyValueList keyValues;
};

}  // namespace android
