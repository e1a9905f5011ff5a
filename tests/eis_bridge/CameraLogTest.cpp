/*
 * Checks the camera log helpers through captured log lines. A message prints only when the area
 * level is at least its level, and each level maps to an Android priority under one tag.
 * EIS_LOG_IF prefixes "[function][line]: ", while direct logPrint calls print the bare text, drop
 * level zero and negative levels, and cut long text. Each test clears the capture before logging
 * and takes the lines afterwards, so earlier output never counts.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include <string>

#include "CameraLog.h"
#include "platform/log_capture.h"
#include "support/TestSupport.h"

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TEST(CameraLog, AreaLevelGatesEachMessageLevelAndMapsPriorities) {
  // Index 0 is never read because message levels start at 1; levels 1 to 4 map to error, info,
  // debug and verbose.
  const int priorityOfLevel[5] = {-1, ANDROID_LOG_ERROR, ANDROID_LOG_INFO, ANDROID_LOG_DEBUG,
                                  ANDROID_LOG_VERBOSE};
  for (int area = 0; area <= 4; ++area) {
    for (int message = 1; message <= 4; ++message) {
      SCOPED_TRACE("area level " + std::to_string(area) + ", message level " +
                   std::to_string(message));
      platform::logClear();
      EIS_LOG_IF(area, static_cast<LogLevel>(message), "value %d", 42);
      auto lines = platform::logTake();
      // Area 2 with message 3 prints nothing; area 4 prints every message level.
      if (area < message) {
        EXPECT_TRUE(lines.empty());
        continue;
      }
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].priority, priorityOfLevel[message]);
      EXPECT_EQ(lines[0].tag, "SUPER_EIS_JNI");
      // "[function][line]: text" with the plain function name.
      EXPECT_TRUE(startsWith(lines[0].text, "[TestBody][")) << lines[0].text;
      EXPECT_TRUE(endsWith(lines[0].text, "]: value 42")) << lines[0].text;
    }
  }
}

TEST(CameraLog, LevelZeroPrintsNothingAndLevelsAboveFourAreUnknown) {
  platform::logClear();
  // Level zero and negative levels print nothing, but level 5 still prints, at the unknown
  // priority and without the function prefix.
  CameraLog::logPrint(SUPER_EIS_LOG_TAG, LOG_LEVEL_NONE, "none");
  CameraLog::logPrint(SUPER_EIS_LOG_TAG, static_cast<LogLevel>(-1), "negative");
  CameraLog::logPrint(SUPER_EIS_LOG_TAG, static_cast<LogLevel>(5), "five %s", "x");
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ANDROID_LOG_UNKNOWN);
  EXPECT_EQ(lines[0].text, "five x");
}

TEST(CameraLog, LongMessagesAreCutTo1023Characters) {
  platform::logClear();
  const std::string text(2000, 'x');
  CameraLog::logPrint(SUPER_EIS_LOG_TAG, LOG_LEVEL_ERROR, "%s", text.c_str());
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 1u);
  // A 2000-character argument comes back as exactly 1023 characters.
  EXPECT_EQ(lines[0].text, std::string(1023, 'x'));
}

TEST(CameraLog, LevelPropertyIsReadAsAnInteger) {
  // The three global levels start at info before the property is set here.
  EXPECT_EQ(gLogLevel, LOG_LEVEL_INFO);
  EXPECT_EQ(gNodeLogLevel, LOG_LEVEL_INFO);
  EXPECT_EQ(gDumpLogLevel, LOG_LEVEL_INFO);
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"", 0}, {"4", 4}, {"3x", 3}, {"abc", 0}, {"-2", -2}};
  for (const auto& c : cases) {
    qvtest::ScopedProperty level("persist.supereis.loglevel", c.value);
    EXPECT_EQ(InitItfLogInfoFunc(), c.expected) << "\"" << c.value << "\"";
    EXPECT_EQ(CameraLog::initLogInfo(), c.expected) << "\"" << c.value << "\"";
  }
}
