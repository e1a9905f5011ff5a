#include "P010ConvertTasks.h"

#include <limits.h>

#include "cpukernels/NeonCompat.h"

// Eight samples per vector step while at least eight remain, then the rest one by one. A null
// block or a count below one does nothing.
void P010ConvertLSBToMSBTask::run() {
  uint16_t* p = data;
  if (p == nullptr || count <= 0) return;
  int left = count;
  for (; left >= 8; left -= 8, p += 8) vst1q_u16(p, vshlq_n_u16(vld1q_u16(p), 6));
  for (; left > 0; --left, ++p) *p = static_cast<uint16_t>(*p << 6);
}

void P010ConvertMSBToLSBTask::run() {
  uint16_t* p = data;
  if (p == nullptr || count <= 0) return;
  int left = count;
  for (; left >= 8; left -= 8, p += 8) vst1q_u16(p, vshrq_n_u16(vld1q_u16(p), 6));
  for (; left > 0; --left, ++p) *p = static_cast<uint16_t>(*p >> 6);
}

bool splitP010Samples(size_t samples, P010SampleRange ranges[kP010TaskCount]) {
  const size_t part = samples / kP010TaskCount;
  const size_t last = samples - part * (kP010TaskCount - 1);
  if (last > static_cast<size_t>(INT_MAX)) return false;
  for (int i = 0; i < kP010TaskCount; ++i) {
    ranges[i].offset = part * static_cast<size_t>(i);
    ranges[i].count = static_cast<int>(i == kP010TaskCount - 1 ? last : part);
  }
  return true;
}
