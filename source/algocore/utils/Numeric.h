// Numeric building blocks shared by every CPU path that stores half-precision values or turns
// floats into integers (the CPU pixel kernels, the OpenCL buffers, the diagnostics):
//  - `half`: an IEEE half-precision value kept as its 16-bit pattern. It is a type of its
//    own (not an alias of uint16_t) so that functions overloaded for 16-bit integer buffers
//    and for half buffers stay distinct.
//  - float <-> half conversions with the rounding of the hardware converters (nearest, ties
//    to even; values from 65520 up become infinity; NaNs stay quiet NaNs with their top
//    payload bits), so scalar code gives the same bits as the NEON conversions.
//  - saturating float -> int conversions with the AArch64 rules (NaN gives 0, out-of-range
//    values give INT32_MIN or INT32_MAX), so x86 and the phone agree and no conversion is
//    undefined behaviour.
#pragma once

#include <stdint.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace numeric {

inline uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

inline float bitsToFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof(f));
  return f;
}

// Nearest half-precision pattern, ties to even.
inline uint16_t floatToHalfBits(float value) {
  uint32_t x = floatBits(value);
  const uint32_t sign = (x >> 16) & 0x8000u;
  x &= 0x7fffffffu;
  if (x > 0x7f800000u) {
    // NaN: quiet it and keep the top ten payload bits.
    return static_cast<uint16_t>(sign | 0x7e00u | ((x >> 13) & 0x3ffu));
  }
  if (x >= 0x477ff000u) {
    // 65520 and above (and infinity) round to infinity.
    return static_cast<uint16_t>(sign | 0x7c00u);
  }
  if (x < 0x38800000u) {
    // Below the smallest normal half (2^-14): a subnormal result in units of 2^-24.
    if (x < 0x33000000u) return static_cast<uint16_t>(sign);  // at most half of 2^-24
    const uint32_t exponent = x >> 23;
    const uint32_t mantissa = (x & 0x7fffffu) | 0x800000u;
    const uint32_t shift = 126u - exponent;  // 14 .. 24
    uint32_t q = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1u);
    if (rest > halfway || (rest == halfway && (q & 1u))) ++q;
    return static_cast<uint16_t>(sign | q);
  }
  // Normal: rebias the exponent and round the 13 dropped bits to nearest even.
  const uint32_t rounded = x - 0x38000000u + 0xfffu + ((x >> 13) & 1u);
  return static_cast<uint16_t>(sign | (rounded >> 13));
}

// Exact widening of a half-precision pattern; signalling NaNs come back quiet.
inline float halfBitsToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1fu;
  const uint32_t mantissa = h & 0x3ffu;
  if (exponent == 0x1fu) {
    return bitsToFloat(sign | 0x7f800000u | (mantissa ? (0x400000u | (mantissa << 13)) : 0u));
  }
  if (exponent != 0) return bitsToFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
  const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;  // exact
  return sign ? -magnitude : magnitude;
}

// Float to int, truncating toward zero; NaN gives 0 and out-of-range values saturate.
inline int32_t saturateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Float to int, rounding to nearest with halves away from zero; saturating as above.
inline int32_t saturateRoundToInt(float value) { return saturateToInt(std::round(value)); }

}  // namespace numeric

// One IEEE half-precision value, stored as its bit pattern. Trivial, so arrays of it can live
// in raw buffers; converts to and from float only explicitly.
struct half {
  uint16_t bits;

  half() = default;
  explicit half(float value) : bits(numeric::floatToHalfBits(value)) {}
  explicit operator float() const { return numeric::halfBitsToFloat(bits); }

  static constexpr half fromBits(uint16_t pattern) {
    half h{};
    h.bits = pattern;
    return h;
  }
};

static_assert(sizeof(half) == 2, "half is one 16-bit word");
static_assert(std::is_trivially_copyable<half>::value && std::is_standard_layout<half>::value,
              "half buffers are raw memory");
static_assert(!std::is_same<half, uint16_t>::value, "half is a type of its own");
