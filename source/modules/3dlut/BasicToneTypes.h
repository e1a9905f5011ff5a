// Small value types shared by the 3D LUT tone stage, its renders and its LUT set loader.
#pragma once

#include <stdint.h>

// Camera mode of a LUT set: 0 photo (the only mode the engine uses) to 5 (the mode-5 ODT LUT).
using CamMode = int;
// Vignette table set: 0 Main, 1 Wide, 2 Tele, 3 UTele.
using VigMode = int;
// Image format codes of the tone pass: 5 NV21, 6 NV12, 8 RGB, 9 P010.
using ImageFormatType = int;

// The fields the tone stage reads of the records the engine hands it, at the offsets those
// records hold them (the engine checks that they agree): the ODT-only byte of the init record
// given to BasicTone_OGL::loadContext, the pass size of the input record given to
// BasicTone_OGL::process, and the layout of the image given to BasicTone_OGL::saveOutImg. The
// stage copies these leading bytes out of the record it is given.
struct BasicToneInitFields {
  uint8_t reserved0[9];
  uint8_t odtOnly;
};

struct BasicToneInputFields {
  uint8_t reserved0[252];
  int32_t width;
  int32_t height;
};

struct BasicToneImageFields {
  uint8_t reserved0[28];
  uint32_t format;
  uint8_t reserved1[8];
  int32_t stride;  // bytes per row of the first plane
  int32_t scanline;
  uint8_t reserved2[8];
  void* plane0;
};
