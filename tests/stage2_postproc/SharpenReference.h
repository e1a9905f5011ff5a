// The CPU reference of the sharpening kernel, shared by the RGB and YUV sharpening suites.
#pragma once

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

}  // namespace sharpentest
