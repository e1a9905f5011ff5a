// Wall-clock stopwatch with an average over runs, and a one-call file writer.
#pragma once

#include "frameworks/core/SmartPointer.h"

// Wall-clock milliseconds (seconds x 1000 + microseconds / 1000).
double NowTime();

class Stopwatch : public Object {
 public:
  Stopwatch() = default;
  ~Stopwatch() override = default;

  void start();
  void stop();
  // Milliseconds of the last run (end - start).
  double getTimes() const;
  // Average milliseconds over all runs, or -1 before the first stop.
  double getAvgTimes() const;

 private:
  double mStart = 0;
  double mEnd = 0;
  double mTotal = 0;
  int mRuns = 0;
  bool mStopped = false;
};

// Writes length bytes to path (mode "wb"). Returns the close result (0 on success), or -1
// when the file cannot be opened, the length is negative or the write comes up short.
int WriteFile(const char* path, void* data, int length);
