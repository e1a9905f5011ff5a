// Checks that the accounted allocator (hr_ixen::Native and the holders) reports nothing
// outstanding. Call startMemoryAccounting() before the code under test allocates, and
// EXPECT_NO_OUTSTANDING_MEMORY() once everything it made has been released.
//
// The forms with a library handle act on a deliverable opened with dlopen: each deliverable
// keeps its own accounting. They live in their own object, so a test that uses only them
// links none of the library's objects.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>

#include <string>

namespace qvtest {

// Switches the accounting on unless it is on already (it then stays on for the process).
void startMemoryAccounting();
void startMemoryAccounting(void* library);

// Passes when no accounted bytes are outstanding; the failure message lists the live blocks
// (source file, line, address and size of each).
::testing::AssertionResult noOutstandingMemory();
::testing::AssertionResult noOutstandingMemory(void* library);

namespace detail {

// The accounting entry points of one copy of the library.
struct Accounting {
  void* debugEnable = nullptr;  // std::atomic<int64_t>
  void* logMask = nullptr;      // std::atomic<int>
  void (*memTraceInit)(int) = nullptr;
  size_t (*getTotalMemSize)() = nullptr;
  void (*mapPrint)(int) = nullptr;
  std::string error;
};

void start(const Accounting& accounting);
::testing::AssertionResult check(const Accounting& accounting);

}  // namespace detail

}  // namespace qvtest

#define EXPECT_NO_OUTSTANDING_MEMORY() EXPECT_TRUE(::qvtest::noOutstandingMemory())
#define ASSERT_NO_OUTSTANDING_MEMORY() ASSERT_TRUE(::qvtest::noOutstandingMemory())
