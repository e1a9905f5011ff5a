// Logging of the stabilisation bridge. Every message goes to the Android log under the tag
// "SUPER_EIS_JNI" as "[function][line]: text". Each source area has its own level variable
// (0 none, 1 error, 2 info, 3 debug, 4 verbose); a message of level L is formatted and
// emitted only when the area's variable is at least L. The configuration reader and the
// camera metadata functions log whatever the levels.
#pragma once

#define SUPER_EIS_LOG_TAG "SUPER_EIS_JNI"

#define EIS_EXPORT __attribute__((visibility("default")))

enum LogLevel {
  LOG_LEVEL_NONE = 0,
  LOG_LEVEL_ERROR = 1,
  LOG_LEVEL_INFO = 2,
  LOG_LEVEL_DEBUG = 3,
  LOG_LEVEL_VERBOSE = 4,
};

class CameraLog {
 public:
  // Formats into a 1,024-byte buffer (longer messages are cut) and writes it with the
  // Android priority of the level: 1 error, 2 info, 3 debug, 4 verbose, above 4 unknown.
  // Level 0 (or below) prints nothing.
  static void logPrint(const char* tag, LogLevel level, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // The value of "persist.supereis.loglevel" as an integer (0 when unset).
  static int initLogInfo();
};

extern "C" {
// Level of the JNI entry points. Initially 2; nothing in the library changes it.
EIS_EXPORT extern int gLogLevel;
// Reads "persist.supereis.loglevel" and returns it as an integer (0 when unset).
EIS_EXPORT int InitItfLogInfoFunc(void);
}

// Level of the stabilisation node and its per-frame processing (initially 2).
extern int gNodeLogLevel;
// Level of the debug dump writer (initially 2).
extern int gDumpLogLevel;

// Logs at level `lvl` when the level variable `var` is at least lvl.
#define EIS_LOG_IF(var, lvl, fmt, ...)                                                    \
  do {                                                                                    \
    if ((var) > (lvl)-1)                                                                  \
      CameraLog::logPrint(SUPER_EIS_LOG_TAG, (lvl), "[%s][%d]: " fmt, __func__, __LINE__, \
                          ##__VA_ARGS__);                                                 \
  } while (0)

// Logs at level `lvl` whatever the levels.
#define EIS_LOG_ALL(lvl, fmt, ...) \
  CameraLog::logPrint(SUPER_EIS_LOG_TAG, (lvl), "[%s][%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)

#define EISLOGE(var, fmt, ...) EIS_LOG_IF(var, LOG_LEVEL_ERROR, fmt, ##__VA_ARGS__)
#define EISLOGI(var, fmt, ...) EIS_LOG_IF(var, LOG_LEVEL_INFO, fmt, ##__VA_ARGS__)
#define EISLOGD(var, fmt, ...) EIS_LOG_IF(var, LOG_LEVEL_DEBUG, fmt, ##__VA_ARGS__)
#define EISLOGV(var, fmt, ...) EIS_LOG_IF(var, LOG_LEVEL_VERBOSE, fmt, ##__VA_ARGS__)

#define EISLOGE_ALL(fmt, ...) EIS_LOG_ALL(LOG_LEVEL_ERROR, fmt, ##__VA_ARGS__)
#define EISLOGI_ALL(fmt, ...) EIS_LOG_ALL(LOG_LEVEL_INFO, fmt, ##__VA_ARGS__)
#define EISLOGD_ALL(fmt, ...) EIS_LOG_ALL(LOG_LEVEL_DEBUG, fmt, ##__VA_ARGS__)
#define EISLOGV_ALL(fmt, ...) EIS_LOG_ALL(LOG_LEVEL_VERBOSE, fmt, ##__VA_ARGS__)
