// The per-frame records exchanged with the stabilisation engine: the frame record
// EIS_IMAGE_FRAME, the image descriptor it points to and GT_RECT. A wire format:
// little-endian, 64-bit pointers, every offset pinned below. Both frames and both
// descriptors are zero-filled before each frame, so reserved bytes and padding stay zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EISWireFormat.h"

// Image format code of every descriptor the node fills.
#define EIS_IMAGE_FORMAT 0x30100001u
// Bytes of the zeroed scratch area an input frame points to.
#define EIS_FRAME_SCRATCH_SIZE 128328
// Extension entries of an input frame: names, value pointers and value sizes.
#define EIS_FRAME_EXT_COUNT 3
#define EIS_EXT_APP_ZOOM_RATIO "appZoomRatio"
#define EIS_EXT_HAL_EIS_PROCESS "halEISProcess"
#define EIS_EXT_BASE_FRAME_TIMESTAMP "BaseFrameTimeStamp"

struct GT_RECT {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The part of an image descriptor the engine sees (a frame points at it).
struct EIS_IMAGE {
  uint32_t format;        // descriptor byte 8
  int32_t width;          // 12
  int32_t height;         // 16
  uint32_t reserved0;     // 20
  uint32_t rowStride;     // 24, row stride of plane 0 (output: the output width)
  uint32_t reserved1;     // 28
  void* plane0;           // 32
  uint32_t rowCount;      // 40, row count of plane 1 (output: the output height)
  uint32_t reserved2;     // 44
  void* plane1;           // 48
  uint8_t reserved3[48];  // 56
};

// Image descriptor (104 bytes): the frame number, then what the engine sees.
struct EIS_IMAGE_DESC {
  uint64_t frameIdx;  // 0, not visible to the engine
  EIS_IMAGE image;    // 8
};

// Frame record (528 bytes).
struct EIS_IMAGE_FRAME {
  uint32_t reserved0;                         // 0, always 0
  uint32_t reserved1;                         // 4
  EIS_IMAGE* image;                           // 8, &descriptor.image or null
  const void* handle;                         // 16, native handle of the buffer or null
  uint64_t timestamp;                         // 24, input: gyro timestamp; output: engine's
  uint32_t exposureTime;                      // 32, microseconds
  uint32_t reserved2;                         // 36
  int32_t readoutTime;                        // 40, microseconds
  float zoomFactor;                           // 44
  GT_RECT ispCrop;                            // 48
  uint8_t reserved3[48];                      // 64
  void* scratch;                              // 112, EIS_FRAME_SCRATCH_SIZE zeroed bytes
  uint8_t reserved4[88];                      // 120
  const char* extNames[EIS_FRAME_EXT_COUNT];  // 208
  uint8_t reserved5[136];                     // 232
  void* extValues[EIS_FRAME_EXT_COUNT];       // 368
  uint8_t reserved6[92];                      // 392
  int32_t extSizes[EIS_FRAME_EXT_COUNT];      // 484
  uint8_t reserved7[24];                      // 496
  float cropFactor[2];                        // 520, horizontal, vertical
};

static_assert(sizeof(GT_RECT) == 16, "GT_RECT is 16 bytes");
EIS_CHECK_FIELD(GT_RECT, x, 0);
EIS_CHECK_FIELD(GT_RECT, y, 4);
EIS_CHECK_FIELD(GT_RECT, width, 8);
EIS_CHECK_FIELD(GT_RECT, height, 12);

static_assert(sizeof(EIS_IMAGE_DESC) == 104, "image descriptor is 104 bytes");
EIS_CHECK_FIELD(EIS_IMAGE_DESC, frameIdx, 0);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image, 8);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.format, 8);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.width, 12);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.height, 16);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.rowStride, 24);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.plane0, 32);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.rowCount, 40);
EIS_CHECK_FIELD(EIS_IMAGE_DESC, image.plane1, 48);

static_assert(sizeof(EIS_IMAGE_FRAME) == 528, "EIS_IMAGE_FRAME is 528 bytes");
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, reserved0, 0);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, image, 8);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, handle, 16);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, timestamp, 24);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, exposureTime, 32);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, readoutTime, 40);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, zoomFactor, 44);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, ispCrop, 48);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, scratch, 112);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, extNames, 208);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, extValues, 368);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, extSizes, 484);
EIS_CHECK_FIELD(EIS_IMAGE_FRAME, cropFactor, 520);
