/*
 * Measures wall-clock milliseconds. start() stamps a beginning, and stop() stamps the end and adds
 * the span to a total and a run count, which feed the last-run and average readings. WriteFile
 * writes a byte buffer to a file in one call.
 */
#include "frameworks/core/Stopwatch.h"

#include <stdio.h>
#include <sys/time.h>

double NowTime() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Example: 2 s and 500,000 µs give 2000 + 500 = 2500 ms.
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

void Stopwatch::start() { mStart = NowTime(); }

void Stopwatch::stop() {
  mEnd = NowTime();
  mTotal += mEnd - mStart;
  mRuns += 1;
  mStopped = true;
}

double Stopwatch::getTimes() const { return mEnd - mStart; }

double Stopwatch::getAvgTimes() const { return mRuns <= 0 ? -1.0 : mTotal / mRuns; }

int WriteFile(const char* path, void* data, int length) {
  if (path == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return -1;
  const size_t want = static_cast<size_t>(length);
  const size_t written = want ? fwrite(data, 1, want, f) : 0;
  const int flushed = fflush(f);
  const int closed = fclose(f);
  if (written != want || flushed != 0) return -1;
  return closed;
}
