// Scratch allocation failures of the preset gamma selector. This program links with
// --wrap=calloc: a scratch table is one calloc of 257 ints, and only calls of that shape fail,
// so the JSON reader's own allocations go through.
#include <gtest/gtest.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "GammaJsonFixture.h"
#include "modules/odt/cpu/GetPresetGamma.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

extern "C" void* __real_calloc(size_t count, size_t size);

namespace {

// Scratch-table callocs still to let through before one fails; negative: none fails.
int gPassBeforeFailure = -1;

}  // namespace

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  if (count == 257 && size == sizeof(int) && gPassBeforeFailure >= 0) {
    if (gPassBeforeFailure-- == 0) return nullptr;
  }
  return __real_calloc(count, size);
}

namespace {

constexpr int kSentinel = -12345;

TEST(GammaAllocFailTest, AFailedScratchTableGivesMinusOneAndLeavesTheTable) {
  qvtest::startMemoryAccounting();
  qvtest::TempDir root;
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", root.path()};
  gammatest::writeDeviceFile(
      root.path(), gammatest::kTuningPath,
      gammatest::cameraFile("MainGammaSet", {},
                            {gammatest::faceRecord(0, 100, 0.0, 1.0, 0),
                             gammatest::faceRecord(200, 300, 0.0, 1.0, 100)}));
  GetPresetGammaFP32 preset;
  // Face requests inside a lux zone (presets) or a lux gap (tuning file) need two scratch tables.
  PresetGammaParams params{1, 190, 0.25f, 1, 0};
  for (int pass : {0, 1}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE("pass " + std::to_string(pass) + ", run " + std::to_string(run));
      std::vector<int> hdr(257, kSentinel), sdr(257, kSentinel), tuning(257, kSentinel);
      PresetGammaIO io{hdr.data(), sdr.data(), tuning.data()};
      params.lux = run == 2 ? 150 : 190;
      gPassBeforeFailure = pass;
      const int result = run == 0   ? preset.processHDR(&io, &params)
                         : run == 1 ? preset.processSDR(&io, &params)
                                    : preset.process(&io, &params);
      gPassBeforeFailure = -1;
      EXPECT_EQ(result, -1);
      EXPECT_EQ(hdr, std::vector<int>(257, kSentinel));
      EXPECT_EQ(sdr, std::vector<int>(257, kSentinel));
      EXPECT_EQ(tuning, std::vector<int>(257, kSentinel));
      EXPECT_NO_OUTSTANDING_MEMORY();
    }
  }
  // With the allocations going through, the same requests succeed.
  std::vector<int> hdr(257, kSentinel), sdr(257, kSentinel), tuning(257, kSentinel);
  PresetGammaIO io{hdr.data(), sdr.data(), tuning.data()};
  params.lux = 190;
  EXPECT_EQ(preset.processHDR(&io, &params), 0);
  params.lux = 150;
  EXPECT_EQ(preset.process(&io, &params), 0);
  EXPECT_EQ(tuning[10], 60);  // 0.5 (0 + 10) + 0.5 (100 + 10)
  EXPECT_NO_OUTSTANDING_MEMORY();
}

}  // namespace
