// Shared helpers of the CPU kernel tests: the compiler's own half conversion (an independent
// check of the kernels' software conversion), deterministic random images and
// sentinel-filled buffers.
#pragma once

#include <stdint.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpukernels/CpuNumeric.h"
#include "cpukernels/Feature.h"

namespace kt {

// Half conversions done by the compiler (nearest, ties to even).
#if defined(__aarch64__)
using NativeHalf = __fp16;
#else
using NativeHalf = _Float16;
#endif

inline uint16_t nativeFloatToHalf(float f) {
  const NativeHalf h = static_cast<NativeHalf>(f);
  uint16_t bits;
  std::memcpy(&bits, &h, sizeof(bits));
  return bits;
}

inline float nativeHalfToFloat(uint16_t bits) {
  NativeHalf h;
  std::memcpy(&h, &bits, sizeof(bits));
  return static_cast<float>(h);
}

inline half makeHalf(float f) { return half::fromBits(nativeFloatToHalf(f)); }

// The bit pattern of a float, read here rather than through the kernels' own helper, so
// comparisons of bit patterns do not depend on the code under test.
inline uint32_t bitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// Source and destination sizes of one resize case.
struct ResizeSizes {
  int sw, sh, dw, dh;
};

inline BilinearResizeParams resizeParams(const ResizeSizes& s, int sstride, int dstride, bool align,
                                         int channels) {
  BilinearResizeParams p{};
  p.srcWidth = s.sw;
  p.srcHeight = s.sh;
  p.srcStride = sstride;
  p.dstWidth = s.dw;
  p.dstHeight = s.dh;
  p.dstStride = dstride;
  p.alignCorners = align ? 1 : 0;
  p.channels = channels;
  return p;
}

// Random element values of each type: floats and halves in [-2, 3), integers over their
// whole range.
class Random {
 public:
  explicit Random(uint32_t seed) : mGen(seed) {}
  void fill(std::vector<float>& v) {
    std::uniform_real_distribution<float> d(-2.0f, 3.0f);
    for (auto& x : v) x = d(mGen);
  }
  void fill(std::vector<half>& v) {
    std::uniform_real_distribution<float> d(-2.0f, 3.0f);
    for (auto& x : v) x = makeHalf(d(mGen));
  }
  void fill(std::vector<uint8_t>& v) {
    std::uniform_int_distribution<int> d(0, 255);
    for (auto& x : v) x = static_cast<uint8_t>(d(mGen));
  }
  void fill(std::vector<uint16_t>& v) {
    std::uniform_int_distribution<int> d(0, 65535);
    for (auto& x : v) x = static_cast<uint16_t>(d(mGen));
  }
  uint32_t next() { return mGen(); }

 private:
  std::mt19937 mGen;
};

// A buffer of n elements whose bytes are all 0xA5, so untouched elements can be recognised.
template <class T>
std::vector<T> sentinelBuffer(size_t n) {
  std::vector<T> v(n);
  std::memset(static_cast<void*>(v.data()), 0xA5, n * sizeof(T));
  return v;
}

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <class T>
bool untouched(const std::vector<T>& v) {
  return sameBytes(v, sentinelBuffer<T>(v.size()));
}

}  // namespace kt
