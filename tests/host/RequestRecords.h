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
    params.put<uint8_t>(rec::InputParams::GammaEnable, 1);
    params.put<int32_t>(rec::InputParams::hlgGammaLen, kGammaLen);
    params.put<int32_t>(rec::InputParams::srgbGammaLen, kGammaLen);
    params.put<int32_t*>(rec::InputParams::hlgGammaTab, hlg);
    params.put<int32_t*>(rec::InputParams::srgbGammaTab, srgb);
    params.put<void*>(rec::InputParams::captureInfo, capture.data());
    params.put<float*>(rec::InputParams::ImageCoeff, coeff);
    params.put<float*>(rec::InputParams::ccmData, ccm);
    output.put<int32_t>(rec::Image::width, 4);  // a valid output shape for the conversions
    output.put<int32_t>(rec::Image::height, 4);
    output.put<int32_t>(rec::Image::stride, 32);
    output.put<int32_t>(rec::Image::scanline, 4);
    input.put<void*>(rec::InputImage::image, image.data());
    oParams.put<uint32_t>(rec::OutputParams::tmcModeFlag, 0xDEADBEEF);
    memset(oParams.bytes() + rec::OutputParams::reserved0, kSentinel,
           rec::OutputParams::reserved0Bytes);
    memset(oParams.bytes() + rec::OutputParams::reserved1, kSentinel,
           rec::OutputParams::reserved1Bytes);
    oParams.put<int32_t*>(rec::OutputParams::hlgGammaTab, outHlg);
    oParams.put<int32_t*>(rec::OutputParams::srgbGammaTab, outSrgb);
    oParams.put<void*>(rec::OutputParams::gainMask, gainMask.data());
  }

  int32_t hlg[kGammaLen];
  int32_t srgb[kGammaLen];
  int32_t outHlg[kGammaLen];
  int32_t outSrgb[kGammaLen];
  float coeff[5] = {1, 0.5f, 0, 1, 0};
  float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Record capture{rec::CaptureInfo::kBytes};
  Record image{rec::Image::kBytes};
  Record output{rec::Image::kBytes};
  Record gainMask{rec::Image::kBytes};
  Record input{rec::InputImage::kBytes};
  Record params{rec::InputParams::kBytes};
  Record oParams{rec::OutputParams::kBytes};
};

inline std::vector<uint8_t> bytesOf(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

}  // namespace enginetest
