// Android log stand-in: records (priority, tag, text) for tests, optionally echoes to stderr.
// The capture lives in a leaked heap object so that logging stays safe during static
// initialisation and after static destructors have run at exit.
#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/log_capture.h"

namespace {

// A bounded log: capacity is the most entries kept, with the oldest dropped first; echo mirrors
// each write to stderr.
struct Capture {
  std::mutex lock;
  std::deque<platform::LogEntry> lines;
  size_t capacity = 100000;
  bool echo = false;
};

// Built once on first use, which is thread-safe for a function-local static; only an HOST_LOG_ECHO
// value of exactly "1" turns echo on.
Capture& capture() {
  static Capture* c = [] {
    auto* p = new Capture();
    const char* e = std::getenv("HOST_LOG_ECHO");
    p->echo = e != nullptr && std::strcmp(e, "1") == 0;
    return p;
  }();
  return *c;
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  Capture& c = capture();
  const char* t = tag ? tag : "";
  const char* m = text ? text : "";
  std::lock_guard<std::mutex> g(c.lock);
  // Dropping one entry before the append keeps the size at or below capacity; logSetCapacity trims
  // any excess when the limit shrinks.
  if (c.lines.size() >= c.capacity) c.lines.pop_front();
  c.lines.push_back(platform::LogEntry{prio, t, m});
  if (c.echo) std::fprintf(stderr, "%d %s: %s\n", prio, t, m);
  return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char buf[4096];
  // Messages longer than 4095 characters are truncated by vsnprintf; a null format logs an empty
  // message.
  std::vsnprintf(buf, sizeof(buf), fmt ? fmt : "", ap);
  return __android_log_write(prio, tag, buf);
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return r;
}

namespace platform {

std::vector<LogEntry> logSnapshot() {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  return std::vector<LogEntry>(c.lines.begin(), c.lines.end());
}

// Copy and clear happen under one lock, so an entry written concurrently is either returned here
// or kept for the next call, never both.
std::vector<LogEntry> logTake() {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  std::vector<LogEntry> out(c.lines.begin(), c.lines.end());
  c.lines.clear();
  return out;
}

void logClear() {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  c.lines.clear();
}

void logSetEcho(bool on) {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  c.echo = on;
}

void logSetCapacity(size_t lines) {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  // Zero is raised to one, so the newest line is always kept.
  c.capacity = lines ? lines : 1;
  while (c.lines.size() > c.capacity) c.lines.pop_front();
}

}  // namespace platform
