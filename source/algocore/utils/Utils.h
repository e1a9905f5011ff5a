// Logging, timing and trace markers of the algorithm core.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>

#include "algocore/utils/SdkStatus.h"
#include "algocore/utils/Visibility.h"

namespace hr_ixen {

// The base name of a source file without folder and extension, computed at compile time.
template <size_t N>
struct SourceBaseName {
  char text[N] = {};
  constexpr explicit SourceBaseName(const char (&path)[N]) {
    size_t begin = 0;
    size_t end = N - 1;
    for (size_t i = 0; i + 1 < N; ++i) {
      if (path[i] == '/') begin = i + 1;
    }
    for (size_t i = N - 1; i > begin; --i) {
      if (path[i - 1] == '.') {
        end = i - 1;
        break;
      }
    }
    for (size_t i = begin; i < end; ++i) text[i - begin] = path[i];
  }
};

class LogPrintf {
 public:
  enum : unsigned { kError = 1, kWarning = 2, kInfo = 4, kDebug = 8, kVerbose = 16, kStdout = 32 };

  // Constructing or destroying an object resets the mask to 1 (errors only).
  LogPrintf();
  virtual ~LogPrintf();

  // Formats one line (cut to 1,022 characters) and routes it by the mask.
  static void logPrint(unsigned level, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static void setLogStatus(int mask);
  // Reads the property (default when unset); a non-zero value sets the mask to value & 63.
  static void setLogStatusByProp(const char* key, const char* defaultValue);

  // The process-wide level mask: 1 at load. Relaxed atomic: the mask is advisory and may be
  // changed by any thread.
  static std::atomic<int> mLogLevel;
};

class Utils {
 public:
  Utils() = default;
  virtual ~Utils() = default;

  static Utils* getInstance();

  // Monotonic microseconds.
  int64_t getNowTime();
  // Writes "YYYYMMDDhhmmss" with a bound of 128 bytes: callers pass at least 128 bytes.
  // Returns the formatting result, or -1 when nothing was written.
  int getNowFormatTime(char* buffer);
  void startProcessTime();
  void endProcessTime(const char* name);
  float getProcessTime();
  void reset();
  void printfFPS(const char* name);
  pid_t getCurrentProcessPid();
  pthread_t getCurrentProcessTid();

 private:
  int64_t mProcessStartTime = 0;
  int64_t mProcessEndTime = 0;
  int mFrameCount = 0;
  int64_t mFrameWindowStart = 0;
};

// Scoped timer: logs the span's elapsed microseconds as an error line when the property
// "vendor.camera.algo.3as.debug.enable" reads 1 or more at construction. The name is not
// copied and must outlive the timer.
class AutoTimeCalculater {
 public:
  AutoTimeCalculater(const char* name, int type);
  virtual ~AutoTimeCalculater();

  AutoTimeCalculater(const AutoTimeCalculater&) = delete;
  AutoTimeCalculater& operator=(const AutoTimeCalculater&) = delete;

 private:
  int64_t mStartTime = 0;
  int64_t mEndTime = 0;
  int mType = 0;
  int mActive = 0;
  const char* mName = nullptr;
};

}  // namespace hr_ixen

// Trace markers of the engine's phases; they do nothing on this build.
class TraceUtils {
 public:
  static void beginTrace(const char* name);
  static void endTrace();
};

// A trace span: beginTrace(name) when made, endTrace() when it goes, on every return. A span
// made without a name (null) opens nothing.
class QV_HIDDEN TraceSpan {
 public:
  explicit TraceSpan(const char* name) : mOpen(name != nullptr) {
    if (mOpen) TraceUtils::beginTrace(name);
  }
  ~TraceSpan() {
    if (mOpen) TraceUtils::endTrace();
  }
  TraceSpan(const TraceSpan&) = delete;
  TraceSpan& operator=(const TraceSpan&) = delete;

 private:
  bool mOpen;
};

#define HR_SOURCE_BASE_NAME                                                       \
  ([]() -> const char* {                                                          \
    static constexpr ::hr_ixen::SourceBaseName<sizeof(__FILE__)> kBase(__FILE__); \
    return kBase.text;                                                            \
  }())

// Log lines of the algorithm core: the mask bit is tested before anything is built. The _AS
// form names another file than the one it is written in.
#define HR_LOG_LINE_AS(file, bit, prefix, fmt, ...)                                            \
  do {                                                                                         \
    if (::hr_ixen::LogPrintf::mLogLevel.load(std::memory_order_relaxed) & (bit)) {             \
      ::hr_ixen::LogPrintf::logPrint((bit), prefix fmt, "hr_ixen", (file), __LINE__, __func__, \
                                     ##__VA_ARGS__);                                           \
    }                                                                                          \
  } while (0)
#define HR_LOG_LINE(bit, prefix, fmt, ...) \
  HR_LOG_LINE_AS(HR_SOURCE_BASE_NAME, bit, prefix, fmt, ##__VA_ARGS__)

#define HR_LOGE(fmt, ...) HR_LOG_LINE(1u, "[ERROR] [%s] [%s] %d  %s() ", fmt, ##__VA_ARGS__)
#define HR_LOGI(fmt, ...) HR_LOG_LINE(4u, "[INFO] [%s] [%s] %d  %s() ", fmt, ##__VA_ARGS__)
// The variant with a blank inside the file bracket, used by the entry points and some modules.
#define HR_LOGE_SP(fmt, ...) HR_LOG_LINE(1u, "[ERROR] [%s] [ %s] %d  %s() ", fmt, ##__VA_ARGS__)
#define HR_LOGI_SP(fmt, ...) HR_LOG_LINE(4u, "[INFO] [%s] [ %s] %d  %s() ", fmt, ##__VA_ARGS__)
#define HR_LOGI_SP_AS(file, fmt, ...) \
  HR_LOG_LINE_AS(file, 4u, "[INFO] [%s] [ %s] %d  %s() ", fmt, ##__VA_ARGS__)
