// The CPU reference of GL's sampling of an RGBA float image at the centres of a target's pixels,
// shared by the resize stage's suite and the GL photo path's.
#pragma once

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace resizetest {

inline float texel(const std::vector<float>& src, int w, int h, int x, int y, int c) {
  x = std::min(std::max(x, 0), w - 1);
  y = std::min(std::max(y, 0), h - 1);
  return src[(y * w + x) * 4 + c];
}

// GL's sampling of a w x h texture at the centre of output pixel (ox, oy) of a dw x dh target:
// nearest picks the texel under the point; linear weighs the four texels around it (edges
// clamped).
inline double sampleAt(const std::vector<float>& src, int w, int h, int dw, int dh, int ox, int oy,
                       int c, GLenum filter) {
  const double u = (ox + 0.5) / dw * w;
  const double v = (oy + 0.5) / dh * h;
  if (filter == GL_NEAREST) {
    return texel(src, w, h, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)), c);
  }
  const double x = u - 0.5, y = v - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double top = texel(src, w, h, x0, y0, c) * (1 - fx) + texel(src, w, h, x0 + 1, y0, c) * fx;
  const double bottom =
      texel(src, w, h, x0, y0 + 1, c) * (1 - fx) + texel(src, w, h, x0 + 1, y0 + 1, c) * fx;
  return top * (1 - fy) + bottom * fy;
}

}  // namespace resizetest
