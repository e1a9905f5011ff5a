// The records of one request as the host lays them out: input parameters with valid gamma
// tables, an identity colour matrix and light coefficients, the input and output image records,
// the gain-mask record and the output parameters with sentinels in every byte the engine may
// write. Offsets are the documented ones; the library's headers are not used.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "EngineHostSupport.h"

namespace enginetest {

constexpr int kGammaLen = 257;
constexpr uint8_t kSentinel = 0xA5;

// A request's records, filled with valid gamma tables, an identity colour matrix and zeroed
// images; the output tables and the unused output bytes hold sentinels.
struct Request {
  Request() {
    for (int i = 0; i < kGammaLen; ++i) {
      hlg[i] = i * 1023 / (kGammaLen - 1);
      srgb[i] = i * 1023 / (kGammaLen - 1);
    }
    for (int i = 0; i < kGammaLen; ++i) outHlg[i] = outSrgb[i] = 0x5A5A5A5A;
    params.put<uint8_t>(184, 1);  // GammaEnable
    params.put<int32_t>(188, kGammaLen);
    params.put<int32_t>(192, kGammaLen);
    params.put<int32_t*>(200, hlg);
    params.put<int32_t*>(208, srgb);
    params.put<void*>(24, capture.data());
    params.put<float*>(288, coeff);
    params.put<float*>(336, ccm);
    output.put<int32_t>(32, 4);  // a valid output shape for the conversions
    output.put<int32_t>(36, 4);
    output.put<int32_t>(40, 32);
    output.put<int32_t>(44, 4);
    input.put<void*>(0, image.data());
    oParams.put<uint32_t>(0, 0xDEADBEEF);
    memset(oParams.bytes() + 4, kSentinel, 4);
    memset(oParams.bytes() + 24, kSentinel, 16);
    oParams.put<int32_t*>(8, outHlg);
    oParams.put<int32_t*>(16, outSrgb);
    oParams.put<void*>(56, gainMask.data());
  }

  int32_t hlg[kGammaLen];
  int32_t srgb[kGammaLen];
  int32_t outHlg[kGammaLen];
  int32_t outSrgb[kGammaLen];
  float coeff[5] = {1, 0.5f, 0, 1, 0};
  float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Record capture{24};
  Record image{168};
  Record output{168};
  Record gainMask{168};
  Record input{8};
  Record params{344};
  Record oParams{72};
};

inline std::vector<uint8_t> bytesOf(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

}  // namespace enginetest
