// The elapsed-time scope of a step: time on the monotonic clock from construction (or from the
// last lap), written as the library's elapsed line "<label> elapsed time: <ms> ms\n" (three
// decimals) at info priority under kLogTag. A line is written only when asked for, so a step
// that fails part-way leaves none for what it did not finish.
#pragma once

#include <chrono>

namespace hr_ixen {

class __attribute__((visibility("hidden"))) ElapsedTime {
 public:
  ElapsedTime() : mStart(std::chrono::steady_clock::now()) {}

  // Writes the time since the start (or the last lap) under label.
  void log(const char* label) const;
  // Writes it and starts the next lap.
  void lap(const char* label);

 private:
  std::chrono::steady_clock::time_point mStart;
};

}  // namespace hr_ixen
