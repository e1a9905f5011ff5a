// The CPU formulas of the GL photo path's colour-conversion passes, shared by their suite and the
// GL photo path's.
#pragma once

#include <array>

namespace photoref {

using Rgb = std::array<double, 3>;

// YUV to RGB of normalised raw samples, unclamped.
inline Rgb yuvToRgb(double y, double cb, double cr) {
  return {y + 1.370705 * (cr - 0.5), y - 0.698001 * (cr - 0.5) - 0.337633 * (cb - 0.5),
          y + 1.732446 * (cb - 0.5)};
}

// (Y, Cb, Cr) as the RGB-to-YUV pass writes them, before the target's rounding.
inline Rgb rgbToYuvOutput(const Rgb& c) {
  const double r = c[0], g = c[1], b = c[2];
  return {0.29928 * r + 0.586914 * g + 0.114258 * b + 0.5 / 255,
          -0.168736 * r - 0.331264 * g + 0.5 * b + 128.0 / 255 + 0.5 / 255,
          0.5 * r - 0.418688 * g - 0.081312 * b + 128.0 / 255 + 0.5 / 255};
}

}  // namespace photoref
