// Pool tasks that move 10-bit P010 samples between the low bits (LSB-aligned, as the GL stages
// read and write them) and the high bits of each 16-bit sample (MSB-aligned, as the buffers hold
// them). The submitter sets data and count, then runs the task on a worker.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frameworks/core/Thread.h"

// Shifts each of the count samples at data left by 6 bits, kept to 16 bits.
class P010ConvertLSBToMSBTask : public IRunnable {
 public:
  P010ConvertLSBToMSBTask() = default;
  ~P010ConvertLSBToMSBTask() override {}
  void run() override;

  uint16_t* data = nullptr;
  int count = 0;
};

// Shifts each of the count samples at data right by 6 bits (logical).
class P010ConvertMSBToLSBTask : public IRunnable {
 public:
  P010ConvertMSBToLSBTask() = default;
  ~P010ConvertMSBToLSBTask() override {}
  void run() override;

  uint16_t* data = nullptr;
  int count = 0;
};

// The shift of one frame runs as this many tasks over contiguous ranges of its samples.
constexpr int kP010TaskCount = 4;

struct P010SampleRange {
  size_t offset;  // in samples from the start of the frame
  int count;
};

// Splits samples into kP010TaskCount contiguous ranges: samples / 4 each, the last one also
// taking the remainder, so that every sample belongs to exactly one range. False (ranges
// untouched) when a range's count would not fit the tasks' int count.
bool splitP010Samples(size_t samples, P010SampleRange ranges[kP010TaskCount]);
