#include "support/MemoryCheck.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "algocore/memory/ALGOGalloc.h"
#include "algocore/utils/Utils.h"
#include "platform/log_capture.h"

namespace qvtest {

namespace {

// The accounting entry points of one copy of the library.
struct Accounting {
  std::atomic<int64_t>* debugEnable = nullptr;
  std::atomic<int>* logMask = nullptr;
  void (*memTraceInit)(int) = nullptr;
  size_t (*getTotalMemSize)() = nullptr;
  void (*mapPrint)(hr_ixen::AlgoMemFlag) = nullptr;
  std::string error;
};

Accounting linkedIn() {
  Accounting a;
  a.debugEnable = &hr_ixen::AlgorithmMemory::sDebugEnable;
  a.logMask = &hr_ixen::LogPrintf::mLogLevel;
  a.memTraceInit = &hr_ixen::AlgorithmMemory::memTraceInit;
  a.getTotalMemSize = &hr_ixen::AlgorithmMemory::getTotalMemSize;
  a.mapPrint = &hr_ixen::AlgorithmMemory::mapPrint;
  return a;
}

template <typename T>
void lookUp(void* library, const char* symbol, T* out, std::string* error) {
  *out = reinterpret_cast<T>(dlsym(library, symbol));
  if (*out == nullptr) *error += std::string(" missing ") + symbol;
}

Accounting loaded(void* library) {
  Accounting a;
  if (library == nullptr) {
    a.error = " no library handle";
    return a;
  }
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory12sDebugEnableE", &a.debugEnable, &a.error);
  lookUp(library, "_ZN7hr_ixen9LogPrintf9mLogLevelE", &a.logMask, &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory12memTraceInitEi", &a.memTraceInit, &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory15getTotalMemSizeEv", &a.getTotalMemSize,
         &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory8mapPrintENS_11AlgoMemFlagE", &a.mapPrint,
         &a.error);
  return a;
}

void start(const Accounting& a) {
  if (!a.error.empty()) {
    ADD_FAILURE() << "memory accounting:" << a.error;
    return;
  }
  if (a.debugEnable->load() == 0) a.memTraceInit(256);
}

::testing::AssertionResult check(const Accounting& a) {
  if (!a.error.empty()) return ::testing::AssertionFailure() << "memory accounting:" << a.error;
  if (a.debugEnable->load() == 0) {
    return ::testing::AssertionFailure()
           << "the memory accounting is off: call qvtest::startMemoryAccounting() first";
  }
  const size_t outstanding = a.getTotalMemSize();
  if (outstanding == 0) return ::testing::AssertionSuccess();

  // List the live blocks through the library's own report, with info lines let through.
  const size_t before = platform::logSnapshot().size();
  const int mask = a.logMask->load();
  a.logMask->store(mask | 4);
  a.mapPrint(hr_ixen::ALGO_MEM_NATIVE);
  a.logMask->store(mask);
  const auto lines = platform::logSnapshot();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << outstanding << " accounted bytes outstanding";
  for (size_t i = before; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    const size_t at = text.find("File: ");
    if (at != std::string::npos && text.find(" size: ") != std::string::npos) {
      failure << "\n  " << text.substr(at);
    }
  }
  return failure;
}

}  // namespace

void startMemoryAccounting() { start(linkedIn()); }

void startMemoryAccounting(void* library) { start(loaded(library)); }

::testing::AssertionResult noOutstandingMemory() { return check(linkedIn()); }

::testing::AssertionResult noOutstandingMemory(void* library) { return check(loaded(library)); }

}  // namespace qvtest
