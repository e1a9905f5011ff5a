// Scratch allocation failures of the curve functions. This program links with
// --wrap=calloc, so a test can make the accounted allocator's calloc fail.
#include <gtest/gtest.h>
#include <stddef.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modules/odt/cpu/CurveProcess.h"
#include "platform/log_capture.h"
#include "support/CallocFailure.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

namespace {

// 257 ascending entries 0, 4, 8 and so on; 4·256 = 1024 is clipped, so the last entry is 1023.
std::vector<int> table257() {
  std::vector<int> t(257);
  for (int i = 0; i < 257; ++i) t[i] = std::min(4 * i, 1023);
  return t;
}

TEST(CurveAllocFailTest, AFailedScratchIsLoggedAndLeavesTheOutputUntouched) {
  // Accounting starts before any allocation, so the check at the end of each case sees everything
  // the calls allocated.
  qvtest::startMemoryAccounting();
  std::vector<int> x = table257();
  std::vector<int> y = table257();
  // 65536 floats gives the functions ample room, and every element is checked against the
  // sentinel.
  std::vector<float> outF(65536);
  std::vector<unsigned short> out16(1024);
  std::vector<int> outI(1024);
  struct Case {
    const char* name;
    int pass;  // successful scratch allocations before the failing one
    const char* line;
    std::function<int()> run;  // the result, or 0 for functions without one
  };
  // The same function appears twice with different pass values, so the first and the second
  // scratch allocation each get a case that fails it.
  const std::vector<Case> cases = {
      {"GenGammaTabFp32", 0, "NULL == invGammaExp\n",
       [&] { return CurveProcess::GenGammaTabFp32(outF.data(), x.data(), y.data(), 1024, 257); }},
      {"GenGammaTabU16 inverse", 0, "NULL == invGammaExp\n",
       [&] { return CurveProcess::GenGammaTabU16(out16.data(), x.data(), y.data(), 1024, 257); }},
      {"GenGammaTabU16 resampled y", 1, "NULL == gammaExp\n",
       [&] { return CurveProcess::GenGammaTabU16(out16.data(), x.data(), y.data(), 1024, 257); }},
      {"GenerateCurveInter", 0, "gammaTableX is NULL",
       [&] { return CurveProcess::GenerateCurveInter(y.data(), outF.data(), 257), 0; }},
      {"GenerateCurveU16", 0, "gammaTableX is NULL",
       [&] { return CurveProcess::GenerateCurveU16(y.data(), out16.data(), 257), 0; }},
      {"GenerateDeCurveInter", 0, "gammaTableY is NULL",
       [&] { return CurveProcess::GenerateDeCurveInter(y.data(), outF.data(), 257), 0; }},
      {"GenerateDeCurveU16", 0, "gammaTableY is NULL",
       [&] { return CurveProcess::GenerateDeCurveU16(y.data(), out16.data(), 257), 0; }},
      {"GenerateHdrNewTable first curve", 0, "hdrCurveNew is NULL",
       [&] {
         // The comma operator discards the function's result and makes the lambda return 0.
         return CurveProcess::GenerateHdrNewTable(y.data(), outI.data(), 257, 1, 0.5f, 0.8f, 1.0f),
                0;
       }},
      {"GenerateHdrNewTable second curve", 1, "hdrCurveNew is NULL",
       [&] {
         return CurveProcess::GenerateHdrNewTable(y.data(), outI.data(), 257, 1, 0.5f, 0.8f, 1.0f),
                0;
       }},
      {"GenerateTransLUT positions", 0, "X is NULL!",
       [&] {
         return CurveProcess::GenerateTransLUT(x.data(), y.data(), outI.data(), 257, 1024), 0;
       }},
      {"GenerateTransLUT inverse", 1, "deHDRLut is NULL!",
       [&] {
         return CurveProcess::GenerateTransLUT(x.data(), y.data(), outI.data(), 257, 1024), 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinels are refilled each round, so any write by the failing call shows up.
    std::fill(outF.begin(), outF.end(), -1.0f);
    std::fill(out16.begin(), out16.end(), 7777);
    std::fill(outI.begin(), outI.end(), -1);
    platform::logClear();
    // The count is set just before the call and reset to -1 right after it, so the checks that
    // follow are not affected.
    qvtest::gPassBeforeFailure = c.pass;
    const int result = c.run();
    qvtest::gPassBeforeFailure = -1;
    // Only the GenGammaTab functions return a status, and rfind at position 0 is a prefix test on
    // the case name.
    if (std::string(c.name).rfind("GenGammaTab", 0) == 0) {
      EXPECT_EQ(result, -1);
    }
    // The failure must be logged exactly once under the tag, at priority 4.
    int matching = 0;
    for (const auto& e : qvtest::logLines("odt")) {
      if (e.text == c.line) {
        ++matching;
        EXPECT_EQ(e.priority, 4);  // info
      }
    }
    EXPECT_EQ(matching, 1);
    EXPECT_TRUE(std::all_of(outF.begin(), outF.end(), [](float v) { return v == -1.0f; }));
    EXPECT_TRUE(std::all_of(out16.begin(), out16.end(), [](int v) { return v == 7777; }));
    EXPECT_TRUE(std::all_of(outI.begin(), outI.end(), [](int v) { return v == -1; }));
    // Any scratch already allocated before the failure must have been freed as well.
    EXPECT_NO_OUTSTANDING_MEMORY();
  }
}

}  // namespace
