// The check itself, and its form for a deliverable opened with dlopen.
#include "support/MemoryCheck.h"

#include <dlfcn.h>
#include <stdint.h>

#include <atomic>
#include <string>

#include "platform/log_capture.h"

namespace qvtest {

namespace detail {

namespace {

// The resolved switch address is read as a 64-bit atomic, and check reports a value of 0 as
// accounting being off.
std::atomic<int64_t>& switchOf(const Accounting& a) {
  return *static_cast<std::atomic<int64_t>*>(a.debugEnable);
}

std::atomic<int>& maskOf(const Accounting& a) { return *static_cast<std::atomic<int>*>(a.logMask); }

}  // namespace

void start(const Accounting& a) {
  // Any symbol that failed to resolve ends here as a test failure, before switchOf reads through a
  // null address.
  if (!a.error.empty()) {
    ADD_FAILURE() << "memory accounting:" << a.error;
    return;
  }
  // The trace is set up only while the switch is 0, so a second start leaves an existing trace as
  // it is.
  if (switchOf(a).load() == 0) a.memTraceInit(256);
}

::testing::AssertionResult check(const Accounting& a) {
  if (!a.error.empty()) return ::testing::AssertionFailure() << "memory accounting:" << a.error;
  if (switchOf(a).load() == 0) {
    return ::testing::AssertionFailure()
           << "the memory accounting is off: call qvtest::startMemoryAccounting() first";
  }
  const size_t outstanding = a.getTotalMemSize();
  if (outstanding == 0) return ::testing::AssertionSuccess();

  // List the live blocks through the library's own report, with info lines let through.
  const size_t before = platform::logSnapshot().size();
  const int mask = maskOf(a).load();
  // Bit 4 is added only around mapPrint and the old mask put back after it, so later logging keeps
  // the caller's mask.
  maskOf(a).store(mask | 4);
  a.mapPrint(0);  // the native map
  maskOf(a).store(mask);
  const auto lines = platform::logSnapshot();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << outstanding << " accounted bytes outstanding";
  for (size_t i = before; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    // Only report lines with both markers are kept, cut from "File: " on: "x File: a.cpp size: 16"
    // adds "File: a.cpp size: 16".
    const size_t at = text.find("File: ");
    if (at != std::string::npos && text.find(" size: ") != std::string::npos) {
      failure << "\n  " << text.substr(at);
    }
  }
  return failure;
}

}  // namespace detail

namespace {

// A miss appends to error instead of stopping, so one message names every missing symbol.
template <typename T>
void lookUp(void* library, const char* symbol, T* out, std::string* error) {
  *out = reinterpret_cast<T>(dlsym(library, symbol));
  if (*out == nullptr) *error += std::string(" missing ") + symbol;
}

detail::Accounting loaded(void* library) {
  detail::Accounting a;
  // A null handle gives only an error, which start and check turn into a failure.
  if (library == nullptr) {
    a.error = " no library handle";
    return a;
  }
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory12sDebugEnableE", &a.debugEnable, &a.error);
  lookUp(library, "_ZN7hr_ixen9LogPrintf9mLogLevelE", &a.logMask, &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory12memTraceInitEi", &a.memTraceInit, &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory15getTotalMemSizeEv", &a.getTotalMemSize, &a.error);
  lookUp(library, "_ZN7hr_ixen15AlgorithmMemory8mapPrintENS_11AlgoMemFlagE", &a.mapPrint, &a.error);
  return a;
}

}  // namespace

// Symbols are resolved again on each call, so the library handle must stay open from start to
// check.
void startMemoryAccounting(void* library) { detail::start(loaded(library)); }

::testing::AssertionResult noOutstandingMemory(void* library) {
  return detail::check(loaded(library));
}

}  // namespace qvtest
