// The check for the library's objects linked into the test itself.
#include "algocore/memory/ALGOGalloc.h"
#include "algocore/utils/Utils.h"
#include "support/MemoryCheck.h"

namespace qvtest {

namespace {

// Builds the accounting table from the copy of the allocator linked into the test binary, so
// detail::start and detail::check read the same counters that the code under test updates.
detail::Accounting linkedIn() {
  detail::Accounting a;
  a.debugEnable = &hr_ixen::AlgorithmMemory::sDebugEnable;
  a.logMask = &hr_ixen::LogPrintf::mLogLevel;
  a.memTraceInit = &hr_ixen::AlgorithmMemory::memTraceInit;
  a.getTotalMemSize = &hr_ixen::AlgorithmMemory::getTotalMemSize;
  // A lambda without captures converts to the plain function pointer that the field holds. It
  // casts the int back to the flag enum that mapPrint takes.
  a.mapPrint = [](int which) {
    hr_ixen::AlgorithmMemory::mapPrint(static_cast<hr_ixen::AlgoMemFlag>(which));
  };
  return a;
}

}  // namespace

void startMemoryAccounting() { detail::start(linkedIn()); }

::testing::AssertionResult noOutstandingMemory() { return detail::check(linkedIn()); }

}  // namespace qvtest
