// Host stand-in for the platform's graphics definitions used with graphic buffers: the pixel
// format numbers and the YCbCr plane description a CPU lock of a YUV buffer fills.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  HAL_PIXEL_FORMAT_RGBA_8888 = 1,
  HAL_PIXEL_FORMAT_RGBX_8888 = 2,
  HAL_PIXEL_FORMAT_RGB_888 = 3,
  HAL_PIXEL_FORMAT_RGB_565 = 4,
  HAL_PIXEL_FORMAT_BGRA_8888 = 5,
  HAL_PIXEL_FORMAT_YCRCB_420_SP = 17,  // NV21: Y plane, then interleaved Cr/Cb
  HAL_PIXEL_FORMAT_RGBA_FP16 = 22,
  HAL_PIXEL_FORMAT_RAW16 = 32,
  HAL_PIXEL_FORMAT_YCBCR_420_888 = 35,  // here: Y plane, then interleaved Cb/Cr
  HAL_PIXEL_FORMAT_RAW10 = 37,
  HAL_PIXEL_FORMAT_RGBA_1010102 = 43,
  HAL_PIXEL_FORMAT_YCBCR_P010 = 54,  // 16-bit samples: Y plane, then interleaved Cb/Cr
  HAL_PIXEL_FORMAT_R_8 = 56,
  HAL_PIXEL_FORMAT_RG_1616 = 58,
  HAL_PIXEL_FORMAT_Y16 = 0x20363159,
  HAL_PIXEL_FORMAT_YV12 = 0x32315659,                // Y plane, then Cr plane, then Cb plane
  HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_A = 0x7FA30C09,  // laid out as P010
  HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B = 0x7FA30C0A,  // laid out as P010
};

// CPU mapping of a YUV buffer: plane addresses, row strides in bytes and the distance in bytes
// between two chroma samples of one plane (1 planar, 2 or 4 interleaved).
struct android_ycbcr {
  void* y;
  void* cb;
  void* cr;
  size_t ystride;
  size_t cstride;
  size_t chroma_step;
  uint32_t reserved[8];
};

#ifdef __cplusplus
}
#endif
