// Shared set-up of the runtime suites: the accounting on with a known host count, info lines
// let through, and a clean log capture.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "algocore/memory/ALGOGalloc.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Utils.h"
#include "platform/log_capture.h"
#include "support/MemoryCheck.h"
#include "support/TestSupport.h"

namespace runtimetest {

class AccountingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // One host, the accounting on.
    hr_ixen::AlgorithmMemory::sInitNumber = 0;
    hr_ixen::AlgorithmMemory::memTraceInit(256);
    hr_ixen::LogPrintf::setLogStatus(1 | 4);
    platform::logClear();
  }
  void TearDown() override {
    EXPECT_NO_OUTSTANDING_MEMORY();
    hr_ixen::LogPrintf::setLogStatus(1);
    hr_ixen::AlgorithmMemory::sInitNumber = 0;
  }
};

// Releases an accounted block as the library does: trace detach, then the accounted free.
inline void release(void* p) {
  MemoryTraceHook_detachHeapBufferTrace(p);
  hr_ixen::Native::free(p, HR_FILE_LINE);
}

// Texts of the lines captured under "zuveravoz".
inline std::vector<std::string> coreLines() {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines("zuveravoz")) out.push_back(e.text);
  return out;
}

// Whether one captured line contains every given fragment.
inline bool lineWith(std::initializer_list<std::string> parts) {
  for (const auto& text : coreLines()) {
    bool all = true;
    for (const auto& p : parts) all = all && text.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

}  // namespace runtimetest
