// System-trace stand-in: records slices for tests instead of writing to a kernel trace buffer.
// The record lives in a leaked heap object so that tracing stays safe at process exit.
#include <trace/trace.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "platform/trace_capture.h"

namespace {

struct Record {
  std::mutex lock;
  std::vector<platform::TraceEvent> events;
};

Record& record() {
  static Record* r = new Record();
  return *r;
}

void add(bool begin, unsigned long tag, const char* name) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  platform::TraceEvent e{begin, tag, name ? name : "", static_cast<long>(syscall(SYS_gettid)),
                         static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000};
  Record& r = record();
  std::lock_guard<std::mutex> g(r.lock);
  r.events.push_back(std::move(e));
}

}  // namespace

extern "C" void trace_begin(unsigned long tag, const char* name) { add(true, tag, name); }

extern "C" void trace_end(unsigned long tag) { add(false, tag, nullptr); }

namespace platform {

std::vector<TraceEvent> traceSnapshot() {
  Record& r = record();
  std::lock_guard<std::mutex> g(r.lock);
  return r.events;
}

std::vector<TraceEvent> traceTake() {
  Record& r = record();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<TraceEvent> out;
  out.swap(r.events);
  return out;
}

void traceClear() {
  Record& r = record();
  std::lock_guard<std::mutex> g(r.lock);
  r.events.clear();
}

}  // namespace platform
