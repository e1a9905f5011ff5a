// PNG files of the sample host's outputs, written with libpng: 8-bit RGB for SDR pictures and
// gain masks, 16-bit RGB for HDR and P010 outputs.
#pragma once

#include <string>

#include "DemoScene.h"

namespace qvdemo {

// Writes img (values 0..1) at its depth. Empty string on success, else a message.
std::string writePng(const std::string& path, const RgbImage& img);

}  // namespace qvdemo
