// Comparison and layout helpers shared by the kernel suites.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OdtClFixture.h"
#include "OdtReference.h"

namespace odttest {

// Marks samples a kernel must leave alone.
constexpr uint16_t kSentinel16 = 0xABCD;
constexpr uint8_t kSentinel8 = 0xA5;

// Every sample of got within tol of want; the failure names the first differing sample
// (x, y) of rows rowLen samples long and how many differ.
template <typename T>
testing::AssertionResult sameSamples(const std::vector<T>& got, const std::vector<T>& want,
                                     size_t rowLen, double tol = 0.0) {
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  }
  size_t bad = 0;
  size_t first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    double d = std::fabs(static_cast<double>(got[i]) - static_cast<double>(want[i]));
    if (!(d <= tol)) {
      if (bad++ == 0) {
        first = i;
      }
    }
  }
  if (bad == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << bad << " of " << want.size() << " samples differ (tolerance " << tol
         << "); first at (" << first % rowLen << ", " << first / rowLen << "): got "
         << +got[first] << ", want " << +want[first];
}

// Writes the four luma samples of block (i, j) (order (x, y), (x + 1, y), (x, y + 1),
// (x + 1, y + 1)) and the pair (c0, c1) at columns 2i, 2i + 1 of row lumaHeight + j of a
// plane of rows `pitch` samples long.
template <typename T>
void putBlock(std::vector<T>& plane, int pitch, int lumaHeight, int i, int j, const T luma[4],
              T c0, T c1) {
  int x = 2 * i;
  int y = 2 * j;
  plane[y * pitch + x] = luma[0];
  plane[y * pitch + x + 1] = luma[1];
  plane[(y + 1) * pitch + x] = luma[2];
  plane[(y + 1) * pitch + x + 1] = luma[3];
  plane[(lumaHeight + j) * pitch + x] = c0;
  plane[(lumaHeight + j) * pitch + x + 1] = c1;
}

// The four pixels of block (i, j) of a P010 picture through yuv2Rgba.
inline void blockRgb(const odtref::P010& p, int i, int j, odtref::Rgb out[4]) {
  out[0] = p.rgb(2 * i, 2 * j);
  out[1] = p.rgb(2 * i + 1, 2 * j);
  out[2] = p.rgb(2 * i, 2 * j + 1);
  out[3] = p.rgb(2 * i + 1, 2 * j + 1);
}

inline odtref::Rgb blockMean(const odtref::Rgb c[4]) {
  return odtref::mean4(c[0], c[1], c[2], c[3]);
}

// Rows of a P010 or NV21 plane of luma height h.
inline int yuvRows(int h) { return h + h / 2; }

}  // namespace odttest
