/*
 * Measures steady-clock time since the scope's start or its last lap and writes it in
 * milliseconds.
 */
#include "algocore/utils/ElapsedTime.h"

#include <stdint.h>

#include "algocore/utils/Log.h"

namespace hr_ixen {
namespace {

void logSince(const char* label, std::chrono::steady_clock::time_point start,
              std::chrono::steady_clock::time_point now) {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
  // Example: 1500000 ns / 1e9 * 1000 is written as 1.500 ms.
  ZV_LOGI("%s elapsed time: %.3f ms\n", label, static_cast<double>(ns) / 1e9 * 1000.0);
}

}  // namespace

void ElapsedTime::log(const char* label) const {
  logSince(label, mStart, std::chrono::steady_clock::now());
}

void ElapsedTime::lap(const char* label) {
  const auto now = std::chrono::steady_clock::now();
  logSince(label, mStart, now);
  // The same now is logged and becomes the new start, so consecutive laps leave no gap.
  mStart = now;
}

}  // namespace hr_ixen
