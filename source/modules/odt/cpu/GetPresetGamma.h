// Preset gamma selection: picks the 257-entry 10-bit gamma table of a photo from the scene's lux
// level, whether a face is present and the face light ratio, either from the built-in presets
// (HDR and SDR sets per camera type, PresetGammaTables.h) or from the gamma tuning file
// (GammaConfigParams.h). Tables blend linearly in transition zones so the curve changes
// smoothly with the scene; every blend rounds to nearest with halves away from zero.
//
// Messages go to the Android log at priority 4 under the tag "odt".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "modules/odt/cpu/GammaConfigParams.h"

// The `io` argument: three caller-owned tables of 257 int32.
struct PresetGammaIO {
  int32_t* hdrTable;     // processHDR's result
  int32_t* sdrTable;     // processSDR's result
  int32_t* tuningTable;  // process's result (from the tuning file)
};
static_assert(offsetof(PresetGammaIO, tuningTable) == 2 * sizeof(void*), "PresetGammaIO layout");

// The `params` argument.
struct PresetGammaParams {
  int32_t faceFlag;  // 0: no face
  int32_t lux;
  float ratio;         // face light ratio
  int32_t cameraType;  // 1 main, 2 ultra-wide, 4 tele, 8 ultra-tele, 16 front
  int32_t extra;       // handed to GammaConfigParams::parse, which ignores it
};
static_assert(sizeof(PresetGammaParams) == 20, "PresetGammaParams layout");
static_assert(offsetof(PresetGammaParams, ratio) == 8, "PresetGammaParams layout");
static_assert(offsetof(PresetGammaParams, extra) == 16, "PresetGammaParams layout");

class GetPresetGammaFP32 {
 public:
  static constexpr int kTableSize = 257;

  GetPresetGammaFP32() = default;
  virtual ~GetPresetGammaFP32() = default;

  virtual int init() { return 0; }
  // The selection from the tuning file into io->tuningTable (below). 0, or -1 with the table
  // untouched.
  virtual int process(void* io, void* params);
  // getSensorGam over the built-in set of the camera type into io->hdrTable (io->sdrTable).
  // 0, or -1 with the table untouched when a scratch table cannot be allocated.
  virtual int processHDR(void* io, void* params);
  virtual int processSDR(void* io, void* params);
  virtual int destroy() { return 0; }

  // Lux bands: 0 below t[0], 1 from t[1] to below t[2], 2 from t[3] to below t[4], 3 from
  // t[5]; the zones t[0]..t[1], t[2]..t[3] and t[4]..t[5] blend band k with band k + 1 by
  // w = 1 - (lux - lo) / (hi - lo) on band k. Without a face band k's table is A[k]; with one it
  // is interGam_L1(B[2k], B[2k + 1], ratio, p[2k], p[2k + 1]). 0, or -1 with out untouched
  // when a scratch table cannot be allocated.
  int getSensorGam(int A[][kTableSize], int B[][kTableSize], int* out, int* luxThresholds,
                   float* ratioThresholds, void* params);

  // x below lo copies g1, x at or above hi copies g2, otherwise out[i] = round(w g1[i] +
  // (1 - w) g2[i]) with w = 1 - (x - lo) / (hi - lo).
  void interGam_L1(int* g1, int* g2, int* out, int n, float x, float lo, float hi);
  // out[i] = round(x p[i] + (1 - x) q[i]).
  void calWeightedGam(int* p, int* q, int* out, int n, float x);
  // The table of face records start .. end - 1 (count of them) for a face light ratio: one
  // record copies its table; otherwise, over consecutive records i and i + 1, a ratio in
  // [low(i), high(i)) copies table i, one in [high(i), low(i + 1)) blends tables i and i + 1
  // with w = 1 - (ratio - high(i)) / (low(i + 1) - high(i)) on table i, and one in
  // [low(i + 1), high(i + 1)) copies table i + 1. Copies move `bytes` bytes, at most n entries.
  // 0, or -1 with out untouched when no record matches.
  int getInterGamL1(std::vector<FaceGammaParams>& face, int* out, int start, int end, int count,
                    int n, int bytes, float ratio);
};
