// NEON intrinsics for the CPU kernels: the compiler's own on AArch64, SIMDe's portable
// implementation elsewhere (the host build). The few operations SIMDe lacks are supplied
// here with the AArch64 results, plus helpers for half-precision lanes.
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#if defined(__F16C__) || defined(__SSE__)
#include <immintrin.h>
#endif
#endif

#include <stdint.h>

#include "cpukernels/CpuNumeric.h"

namespace cpukernels {
namespace neon {

// Lane-wise IEEE division.
inline float32x4_t div(float32x4_t a, float32x4_t b) {
#if defined(__aarch64__)
  return vdivq_f32(a, b);
#elif defined(SIMDE_X86_SSE_NATIVE)
  return simde_float32x4_from_m128(
      _mm_div_ps(simde_float32x4_to_m128(a), simde_float32x4_to_m128(b)));
#else
  float x[4];
  float y[4];
  vst1q_f32(x, a);
  vst1q_f32(y, b);
  for (int i = 0; i < 4; ++i) x[i] /= y[i];
  return vld1q_f32(x);
#endif
}

// Lane-wise rounding to nearest int, halves away from zero, saturating (FCVTAS).
inline int32x4_t roundToInt(float32x4_t a) {
#if defined(__aarch64__)
  return vcvtaq_s32_f32(a);
#else
  float x[4];
  int32_t r[4];
  vst1q_f32(x, a);
  for (int i = 0; i < 4; ++i) r[i] = saturateRoundToInt(x[i]);
  return vld1q_s32(r);
#endif
}

// Lane-wise truncation toward zero for values known to be numbers inside the int range,
// where it agrees with vcvtq_s32_f32; on x86 it skips the NaN and saturation fix-ups SIMDe
// adds to reproduce the AArch64 rules for the other values.
inline int32x4_t truncToIntInRange(float32x4_t a) {
#if !defined(__aarch64__) && defined(SIMDE_X86_SSE2_NATIVE)
  return simde_int32x4_from_m128i(_mm_cvttps_epi32(simde_float32x4_to_m128(a)));
#else
  return vcvtq_s32_f32(a);
#endif
}

// The low 16 bits of eight ints known to lie in [0, 65535].
inline uint16x8_t narrowToU16InRange(int32x4_t lo, int32x4_t hi) {
#if !defined(__aarch64__) && defined(SIMDE_X86_SSE4_1_NATIVE)
  return simde_uint16x8_from_m128i(
      _mm_packus_epi32(simde_int32x4_to_m128i(lo), simde_int32x4_to_m128i(hi)));
#else
  return vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(lo)), vmovn_u32(vreinterpretq_u32_s32(hi)));
#endif
}

// Lane-wise clamps to [0, 1] with the results of two scalar forms, NaN and -0 included. On x86
// maxps and minps are exactly the scalar selections (a > b ? a : b, a < b ? a : b), one
// instruction each; SIMDe's bit-select form costs about twice the time of a whole row pass.
//   clampUnit:        v < 0 ? 0 : (v > 1 ? 1 : v)   (NaN and -0 pass unchanged)
//   clampUnitOrZero:  v > 0 ? (v < 1 ? v : 1) : 0   (NaN and -0 give +0)
inline float32x4_t clampUnit(float32x4_t v) {
#if !defined(__aarch64__) && defined(SIMDE_X86_SSE_NATIVE)
  const __m128 m = _mm_max_ps(_mm_setzero_ps(), simde_float32x4_to_m128(v));
  return simde_float32x4_from_m128(_mm_min_ps(_mm_set1_ps(1.0f), m));
#else
  const float32x4_t zero = vdupq_n_f32(0.0f);
  const float32x4_t one = vdupq_n_f32(1.0f);
  v = vbslq_f32(vcltq_f32(v, zero), zero, v);
  return vbslq_f32(vcgtq_f32(v, one), one, v);
#endif
}

inline float32x4_t clampUnitOrZero(float32x4_t v) {
#if !defined(__aarch64__) && defined(SIMDE_X86_SSE_NATIVE)
  const __m128 m = _mm_max_ps(simde_float32x4_to_m128(v), _mm_setzero_ps());
  return simde_float32x4_from_m128(_mm_min_ps(m, _mm_set1_ps(1.0f)));
#elif defined(__aarch64__)
  // FMAXNM gives the number for a NaN operand and takes +0 above -0.
  return vminq_f32(vmaxnmq_f32(v, vdupq_n_f32(0.0f)), vdupq_n_f32(1.0f));
#else
  const float32x4_t zero = vdupq_n_f32(0.0f);
  const float32x4_t one = vdupq_n_f32(1.0f);
  return vbslq_f32(vcgtq_f32(v, zero), vbslq_f32(vcltq_f32(v, one), v, one), zero);
#endif
}

// Four half values widened to floats, and four floats narrowed to halves (nearest, ties to
// even; NaNs quieted with their top payload bits, as the scalar helpers do). On x86 the F16C
// converters do this in one instruction each; SIMDe's own conversion is a scalar loop.
inline float32x4_t loadHalf4(const half* p) {
#if !defined(__aarch64__) && defined(__F16C__) && defined(SIMDE_X86_SSE_NATIVE)
  return simde_float32x4_from_m128(
      _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  return vcvt_f32_f16(vreinterpret_f16_u16(vld1_u16(reinterpret_cast<const uint16_t*>(p))));
#endif
}

inline void storeHalf4(half* p, float32x4_t v) {
#if !defined(__aarch64__) && defined(__F16C__) && defined(SIMDE_X86_SSE_NATIVE)
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                   _mm_cvtps_ph(simde_float32x4_to_m128(v), _MM_FROUND_TO_NEAREST_INT));
#else
  vst1_u16(reinterpret_cast<uint16_t*>(p), vreinterpret_u16_f16(vcvt_f16_f32(v)));
#endif
}

// Four 16-bit integers widened to floats (exact). The widened values fit a signed int, and
// the signed converter is one instruction on x86 where the unsigned one is not.
inline float32x4_t u16ToFloat4(uint16x4_t v) {
  return vcvtq_f32_s32(vreinterpretq_s32_u32(vmovl_u16(v)));
}

}  // namespace neon
}  // namespace cpukernels
