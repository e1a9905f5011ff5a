// A fixture for tests of code that allocates through the accounted allocator: each test starts
// with the accounting on and the captured log empty, and ends with nothing outstanding.
#pragma once

#include <gtest/gtest.h>

#include "platform/log_capture.h"
#include "support/MemoryCheck.h"

namespace qvtest {

class AccountedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startMemoryAccounting();
    platform::logClear();
  }
  void TearDown() override { EXPECT_NO_OUTSTANDING_MEMORY(); }
};

}  // namespace qvtest
