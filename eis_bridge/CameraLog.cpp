/*
 * Formats bridge log messages into a fixed 1,024-byte buffer and hands them to the Android log at
 * the priority matching their level. It also reads the "persist.supereis.loglevel" property, which
 * CameraLog::initLogInfo and InitItfLogInfoFunc both return unchanged.
 */
#include "CameraLog.h"

#include <android/log.h>
#include <sys/system_properties.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int gLogLevel = LOG_LEVEL_INFO;
int gNodeLogLevel = LOG_LEVEL_INFO;
int gDumpLogLevel = LOG_LEVEL_INFO;

namespace {

constexpr size_t kMessageSize = 1024;

int readLogLevelProperty() {
  // Zero-filled so the buffer is terminated even when the property is unset; atoi then gives 0, as
  // it also does for non-numeric text.
  char value[PROP_VALUE_MAX] = {0};
  __system_property_get("persist.supereis.loglevel", value);
  return atoi(value);
}

int priorityOf(LogLevel level) {
  switch (level) {
    case LOG_LEVEL_ERROR:
      return ANDROID_LOG_ERROR;
    case LOG_LEVEL_INFO:
      return ANDROID_LOG_INFO;
    case LOG_LEVEL_DEBUG:
      return ANDROID_LOG_DEBUG;
    case LOG_LEVEL_VERBOSE:
      return ANDROID_LOG_VERBOSE;
    default:
      return ANDROID_LOG_UNKNOWN;
  }
}

}  // namespace

void CameraLog::logPrint(const char* tag, LogLevel level, const char* format, ...) {
  if (static_cast<int>(level) <= LOG_LEVEL_NONE || format == nullptr) return;
  char buffer[kMessageSize];
  va_list ap;
  va_start(ap, format);
  // Output longer than 1,023 characters is cut, and the buffer always ends with a terminator.
  vsnprintf(buffer, sizeof(buffer), format, ap);
  va_end(ap);
  // Passing the finished text through "%s" stops any '%' it contains from being read as a format a
  // second time.
  __android_log_print(priorityOf(level), tag, "%s", buffer);
}

int CameraLog::initLogInfo() { return readLogLevelProperty(); }

extern "C" int InitItfLogInfoFunc(void) { return readLogLevelProperty(); }
