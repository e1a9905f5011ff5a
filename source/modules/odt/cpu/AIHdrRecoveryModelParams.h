// The parameter record of the AI HDR recovery network, handed whole to the outside model runner
// and laid out as the runner reads it: byte offsets from its start, little-endian, 64-bit
// pointers. Fields the library never reads are kept as reserved bytes. The host reaches the
// library's copy through the entry table (HDRTransform.h re-exports the record).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct AIHdrRecoveryModelParams {
  uint8_t reserved0[16];
  const char* modelPath;
  int32_t reserved1;
  int32_t runnerSetting0;  // 110
  int32_t runnerSetting1;  // 60
  int32_t runnerSetting2;  // 1
  const char* outputName;
  uint8_t reserved2[512];
  const char* runnerString;  // ""
  uint8_t reserved3[16];
  int32_t runnerSetting3;  // 13153
  int32_t runnerSetting4;  // 8192
  uint8_t reserved4[24];
  int32_t inShape[4];  // batch, height, width, channels
  int32_t outShape[4];
};
static_assert(offsetof(AIHdrRecoveryModelParams, modelPath) == 16, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, runnerSetting0) == 28, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, outputName) == 40, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, runnerString) == 560, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, runnerSetting3) == 584, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, inShape) == 616, "model params layout");
static_assert(offsetof(AIHdrRecoveryModelParams, outShape) == 632, "model params layout");
static_assert(sizeof(AIHdrRecoveryModelParams) == 648, "model params layout");
