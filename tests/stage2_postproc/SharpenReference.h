// The CPU reference of the sharpening kernel, shared by the RGB and YUV sharpening suites, and
// of the RGB pass over an image read with mirrored-repeat wrapping.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace sharpentest {

// The normalised Gaussian exp(-(i^2 + j^2) / 2 sigma^2) of size x size, row by row.
inline std::vector<double> referenceKernel(int size, double sigma) {
  const int r = size / 2;
  std::vector<double> k;
  double sum = 0;
  for (int i = -r; i <= r; ++i) {
    for (int j = -r; j <= r; ++j) {
      k.push_back(std::exp(-(i * i + j * j) / (2 * sigma * sigma)));
      sum += k.back();
    }
  }
  for (double& v : k) v /= sum;
  return k;
}

// A w x h RGBA image, rows from the bottom.
struct Image {
  int w, h;
  std::vector<float> px;
  float at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * 4 + c]; }
};

// Texel index of tap m under GL_MIRRORED_REPEAT (for taps less than one size outside).
inline int mirror(int m, int n) { return m < 0 ? -m - 1 : (m >= n ? 2 * n - 1 - m : m); }

// 2 x src - blur in R, G and B, the source alpha, all clamped to [0, 1].
inline std::vector<float> referenceSharpen(const Image& src, int size, double sigma) {
  const std::vector<double> k = referenceKernel(size, sigma);
  const int r = size / 2;
  std::vector<float> out(src.px.size());
  for (int y = 0; y < src.h; ++y) {
    for (int x = 0; x < src.w; ++x) {
      for (int c = 0; c < 4; ++c) {
        double v = src.at(x, y, c);
        if (c < 3) {
          double blur = 0;
          for (int i = -r; i <= r; ++i) {
            for (int j = -r; j <= r; ++j) {
              blur += k[(i + r) * size + (j + r)] *
                      src.at(mirror(x + j, src.w), mirror(y + i, src.h), c);
            }
          }
          v = 2 * v - blur;
        }
        out[(static_cast<size_t>(y) * src.w + x) * 4 + c] =
            static_cast<float>(std::min(1.0, std::max(0.0, v)));
      }
    }
  }
  return out;
}

}  // namespace sharpentest
