// Test access to the log stand-in's capture.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct LogEntry {
  int priority;
  std::string tag;
  std::string text;
};

// Every line logged since the last clear, oldest first.
std::vector<LogEntry> logSnapshot();
// Returns the captured lines and empties the capture.
std::vector<LogEntry> logTake();
void logClear();
// Echo lines to standard error as they are logged (also switched on by HOST_LOG_ECHO=1).
void logSetEcho(bool on);
// Lines beyond this count are dropped from the capture (oldest kept); default 100000.
void logSetCapacity(size_t lines);

}  // namespace platform
