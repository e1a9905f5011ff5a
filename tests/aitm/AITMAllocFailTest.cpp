// Work-buffer allocation failures of the CPU AITM operator. This program links with
// --wrap=calloc, so a test can make the accounted allocator's calloc fail.
#include <gtest/gtest.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "HDRTransformImpl.h"
#include "support/CallocFailure.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

TEST(AITMAllocFail, EachWorkBufferFailureIsLoggedAndReleasesTheOthers) {
  qvtest::startMemoryAccounting();
  HDRTransformImpl engine;
  const char* names[] = {"hlgEotf",    "tmcGtm", "srgbOetf",  "hdrLum",
                         "hdrLumBase", "hdr1k",  "hdr1k_down"};
  const std::vector<float> input(36 * 28 * 3, 0.25f);
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(names[k]);
    platform::logClear();
    std::vector<float> rgb = input;
    qvtest::gPassBeforeFailure = k;
    EXPECT_EQ(-1, engine.HDR2SDRDownTransform(rgb.data(), 1, 0, 0, 36, 28, 3));
    qvtest::gPassBeforeFailure = -1;
    bool found = false;
    const std::string line =
        std::string("HDR2SDRDownTransform: ") + names[k] + " MEM MALLOC FAILED!";
    for (const auto& e : qvtest::logLines("odt")) found = found || e.text == line;
    EXPECT_TRUE(found) << line;
    EXPECT_EQ(input, rgb);
    EXPECT_NO_OUTSTANDING_MEMORY();
  }
  // With every allocation granted the same call succeeds.
  std::vector<float> rgb = input;
  EXPECT_EQ(0, engine.HDR2SDRDownTransform(rgb.data(), 1, 0, 0, 36, 28, 3));
  EXPECT_NO_OUTSTANDING_MEMORY();
}
