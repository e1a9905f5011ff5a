// Test access to the system-trace stand-in: every trace_begin and trace_end is recorded.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace platform {

struct TraceEvent {
  bool begin;  // true for trace_begin, false for trace_end
  unsigned long tag;
  std::string name;  // empty for trace_end
  long threadId;     // the calling thread's kernel id
  int64_t timeUs;    // monotonic microseconds
};

// Every event recorded since the last clear, oldest first.
std::vector<TraceEvent> traceSnapshot();
// Returns the recorded events and empties the record.
std::vector<TraceEvent> traceTake();
void traceClear();

}  // namespace platform
