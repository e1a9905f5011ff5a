/*
 * Routes formatted log lines by a process-wide level mask and measures spans on the monotonic
 * clock. Utils is one shared instance holding a start and end time and a per-second frame counter.
 * AutoTimeCalculater times its own scope. The trace markers are empty.
 */
#include "algocore/utils/Utils.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "algocore/utils/Log.h"
#include "algocore/utils/Properties.h"

namespace hr_ixen {

std::atomic<int> LogPrintf::mLogLevel{1};

namespace {

int64_t monotonicMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

LogPrintf::LogPrintf() { mLogLevel.store(1, std::memory_order_relaxed); }

LogPrintf::~LogPrintf() { mLogLevel.store(1, std::memory_order_relaxed); }

void LogPrintf::logPrint(unsigned level, const char* format, ...) {
  // A mask of 0 skips even the formatting.
  if (mLogLevel.load(std::memory_order_relaxed) == 0) return;

  // Lines longer than 1022 characters are cut by vsnprintf.
  char line[1023];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof(line), format, ap);
  va_end(ap);

  // The mask is read again, so another thread's change can take effect between the two loads.
  const int mask = mLogLevel.load(std::memory_order_relaxed);
  // 255 sends every line to stdout whatever its level.
  if (mask == 255) {
    printf("%s \n", line);
    return;
  }
  // Only the lowest shared bit picks a priority, and the line is written once. For example, level
  // 5 with mask 5 shares 5 and goes out as an error line.
  const unsigned shared = level & static_cast<unsigned>(mask);
  static const struct {
    unsigned bit;
    int priority;
  } kRoutes[] = {{1, ANDROID_LOG_ERROR},
                 {2, ANDROID_LOG_WARN},
                 {4, ANDROID_LOG_INFO},
                 {8, ANDROID_LOG_DEBUG},
                 {16, ANDROID_LOG_VERBOSE}};
  for (const auto& route : kRoutes) {
    if (shared & route.bit) {
      __android_log_write(route.priority, kLogTag, line);
      return;
    }
  }
  // Reached only when no bit from 1 to 16 is shared.
  if (shared & 32) printf("%s %s\n", kLogTag, line);
}

void LogPrintf::setLogStatus(int mask) { mLogLevel.store(mask, std::memory_order_relaxed); }

void LogPrintf::setLogStatusByProp(const char* key, const char* defaultValue) {
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get(key, value, defaultValue);
  const int v = atoi(value);
  // Zero or non-numeric text leaves the mask as it is. The & 63 turns 255 into 63, so
  // stdout-for-all can only be set through setLogStatus.
  if (v != 0) mLogLevel.store(v & 63, std::memory_order_relaxed);
}

Utils* Utils::getInstance() {
  static Utils instance;
  return &instance;
}

int64_t Utils::getNowTime() { return monotonicMicros(); }

int Utils::getNowFormatTime(char* buffer) {
  if (buffer == nullptr) return -1;
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return -1;
  // Fourteen digits, so 14 is returned on success.
  int ret = snprintf(buffer, 128, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (ret < 0) HR_LOGI("error ret %d", ret);
  return ret;
}

void Utils::startProcessTime() { mProcessStartTime = monotonicMicros(); }

void Utils::endProcessTime(const char* name) {
  mProcessEndTime = monotonicMicros();
  // Without a prior startProcessTime the start is 0, and the span runs from the clock's origin.
  const int64_t elapsed = mProcessEndTime - mProcessStartTime;
  const float ms = static_cast<float>(elapsed) / 1000.0f;
  HR_LOGI("run %s time is %lld um %f ms", name, static_cast<long long>(elapsed),
          static_cast<double>(ms));
  mProcessStartTime = 0;
  mProcessEndTime = 0;
}

float Utils::getProcessTime() {
  mProcessEndTime = monotonicMicros();
  // The start is not reset, so repeated calls all measure from the same start.
  return static_cast<float>(mProcessEndTime - mProcessStartTime) / 1000.0f;
}

void Utils::reset() {
  mProcessStartTime = 0;
  mProcessEndTime = 0;
  mFrameCount = 0;
  mFrameWindowStart = monotonicMicros();
}

void Utils::printfFPS(const char* name) {
  const int64_t now = monotonicMicros();
  // Frames within one second of the window start are counted. The call that crosses the second
  // logs the count and opens a new window without counting itself.
  if (now - mFrameWindowStart <= 1000000) {
    mFrameCount++;
    return;
  }
  HR_LOGI("run %s fps is : %d ", name, mFrameCount);
  mFrameWindowStart = now;
  mFrameCount = 0;
}

pid_t Utils::getCurrentProcessPid() { return getpid(); }

pthread_t Utils::getCurrentProcessTid() { return pthread_self(); }

AutoTimeCalculater::AutoTimeCalculater(const char* name, int type) {
  mActive = 0;
  mName = nullptr;
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get("vendor.camera.algo.3as.debug.enable", value, "0");
  // Unset or below 1 leaves the timer inactive, and its destructor logs nothing.
  if (atoi(value) < 1) return;
  mName = name;
  mType = type;
  mActive = 1;
  Utils::getInstance();
  mStartTime = monotonicMicros();
}

AutoTimeCalculater::~AutoTimeCalculater() {
  if (!mActive || mName == nullptr) return;
  mEndTime = monotonicMicros();
  HR_LOGE("calculater %s type:%d sepnd:%ld us", mName, mType,
          static_cast<long>(mEndTime - mStartTime));
}

}  // namespace hr_ixen

// Both markers do nothing, so TraceSpan costs only its flag.
void TraceUtils::beginTrace(const char* /*name*/) {}

void TraceUtils::endTrace() {}
