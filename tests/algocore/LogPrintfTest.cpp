/*
 * Checks how LogPrintf routes a formatted line by mask and level: to the platform log with a
 * priority, to standard output, or nowhere. It also covers how the mask is written by calls, by
 * properties and by a LogPrintf object's lifetime. Each test reads log entries through
 * platform::logClear and logTake. The mask is a shared static that later tests read, so most tests
 * set it back to 1 at the end. The call-site macros' line format, AutoTimeCalculater's
 * elapsed-time line and the Utils singleton's timing, FPS, clock and pid helpers are checked too.
 */
#include <gtest/gtest.h>
#include <sys/system_properties.h>
#include <time.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "algocore/utils/Utils.h"
#include "support/TestSupport.h"

using hr_ixen::LogPrintf;

namespace {

// Result of one routed call: what reached standard output and what reached the platform log.
struct Routed {
  std::string out;
  std::vector<platform::LogEntry> log;
};

// Sets the mask, empties the log and runs one logPrint under stdout capture, then restores mask 1
// so the next caller starts from the error-only mask; passing line through "%s" keeps any percent
// sign in it literal.
Routed route(int mask, unsigned level, const std::string& line) {
  LogPrintf::setLogStatus(mask);
  platform::logClear();
  Routed r;
  r.out = qvtest::captureStdout([&] { LogPrintf::logPrint(level, "%s", line.c_str()); });
  r.log = platform::logTake();
  LogPrintf::setLogStatus(1);
  return r;
}

}  // namespace

// Priorities follow the Android log levels: bit 1 gives 6 (error), 2 gives 5, 4 gives 4, 8 gives 3
// and 16 gives 2. Bit 32 alone prints "zuveravoz msg" to standard output, and mask 255 prints "msg
// " there with no log entry.
TEST(LogPrintf, RoutesByLowestSharedBit) {
  struct Case {
    int mask;
    unsigned level;
    int priority;         // 0: nothing to the log
    const char* stdout_;  // expected standard output
  } cases[] = {
      {1, 4, 0, ""},
      {1, 1, 6, ""},
      {3, 2, 5, ""},
      {6, 6, 5, ""},  // warning (2) and info (4) shared: the lowest bit wins
      {63, 16, 2, ""},
      {63, 8, 3, ""},
      {63, 4, 4, ""},
      {32, 4, 0, ""},
      {32, 32, 0, "zuveravoz msg\n"},
      {33, 33, 6, ""},  // a shared log bit takes precedence over standard output
      {255, 1, 0, "msg \n"},
      {255, 4, 0, "msg \n"},
      {0, 1, 0, ""},
      {0, 255, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask) + " level " + std::to_string(c.level));
    Routed r = route(c.mask, c.level, "msg");
    EXPECT_EQ(r.out, c.stdout_);
    if (c.priority == 0) {
      EXPECT_TRUE(r.log.empty());
    } else {
      ASSERT_EQ(r.log.size(), 1u);
      EXPECT_EQ(r.log[0].priority, c.priority);
      EXPECT_EQ(r.log[0].tag, "zuveravoz");
      EXPECT_EQ(r.log[0].text, "msg");
    }
  }
}

TEST(LogPrintf, LongLineIsCutTo1022Characters) {
  std::string longLine(2000, 'a');
  // Varying letters rather than one repeated character make a shifted or reordered copy differ
  // from the expected prefix.
  for (size_t i = 0; i < longLine.size(); ++i) longLine[i] = static_cast<char>('a' + i % 26);
  Routed r = route(1, 1, longLine);
  ASSERT_EQ(r.log.size(), 1u);
  // Of 2000 characters, 1022 survive; exactly one entry is asserted, so the rest is dropped rather
  // than split into a second entry.
  EXPECT_EQ(r.log[0].text, longLine.substr(0, 1022));
}

TEST(LogPrintf, MaskWriters) {
  {
    // Property 255 overrides the default "0", but the stored mask comes out as 63, so bits above
    // 32 are dropped.
    qvtest::ScopedProperty p("test.log.mask", "255");
    LogPrintf::setLogStatus(5);
    LogPrintf::setLogStatusByProp("test.log.mask", "0");
    EXPECT_EQ(LogPrintf::mLogLevel.load(), 63);
  }
  {
    qvtest::ScopedProperty p("test.log.mask", "0");
    LogPrintf::setLogStatus(5);
    LogPrintf::setLogStatusByProp("test.log.mask", "7");
    EXPECT_EQ(LogPrintf::mLogLevel.load(), 5) << "a zero value leaves the mask alone";
  }
  LogPrintf::setLogStatus(5);
  // A property that was never set falls back to the default string, which is parsed as the mask.
  LogPrintf::setLogStatusByProp("test.log.unset", "2");  // default used when unset
  EXPECT_EQ(LogPrintf::mLogLevel.load(), 2);

  LogPrintf::setLogStatus(40);
  {
    // Constructing a LogPrintf sets the mask to 1, and destroying one sets it to 1 again, even
    // after the 40 written inside the scope.
    LogPrintf object;
    EXPECT_EQ(LogPrintf::mLogLevel.load(), 1);
    LogPrintf::setLogStatus(40);
  }
  EXPECT_EQ(LogPrintf::mLogLevel.load(), 1) << "destroying a LogPrintf resets the mask";
}

TEST(LogPrintf, CallSiteFormatAndMaskTest) {
  // Mask 5 enables error (1) and info (4). The SP variant's tag has a leading space inside its
  // brackets, the number after the tag is matched as any digits, and TestBody() is the gtest
  // method the macros expand in.
  LogPrintf::setLogStatus(5);
  platform::logClear();
  HR_LOGE("value %d", 3);
  HR_LOGI_SP("info %s", "x");
  LogPrintf::setLogStatus(1);
  // With the mask back at 1 the info call produces no entry, so exactly two entries exist.
  HR_LOGI("not built");
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0].text,
      std::regex(R"(\[ERROR\] \[hr_ixen\] \[LogPrintfTest\] \d+  TestBody\(\) value 3)")))
      << lines[0].text;
  EXPECT_EQ(lines[0].priority, 6);
  EXPECT_TRUE(std::regex_match(
      lines[1].text,
      std::regex(R"(\[INFO\] \[hr_ixen\] \[ LogPrintfTest\] \d+  TestBody\(\) info x)")))
      << lines[1].text;
  EXPECT_EQ(lines[1].priority, 4);
}

TEST(AutoTimeCalculater, LogsElapsedOnlyWhenPropertySetAtConstruction) {
  LogPrintf::setLogStatus(1);
  const char kProp[] = "vendor.camera.algo.3as.debug.enable";
  platform::logClear();
  {
    qvtest::ScopedProperty off(kProp, "");
    hr_ixen::AutoTimeCalculater t("ALGO_ZUVERAVOZ_HDR", 2);
    // Setting the property after construction does not make the destructor log: the enable
    // decision is taken when the object is built.
    __system_property_set(kProp, "1");
  }
  // Zero, negative and non-numeric values all leave timing disabled.
  for (const char* inactive : {"0", "-3", "abc"}) {
    qvtest::ScopedProperty p(kProp, inactive);
    hr_ixen::AutoTimeCalculater t("ALGO_ZUVERAVOZ_HDR", 2);
  }
  EXPECT_TRUE(platform::logTake().empty());

  {
    qvtest::ScopedProperty on(kProp, "1");
    hr_ixen::AutoTimeCalculater t("ALGO_ZUVERAVOZ_HDR", 2);
    usleep(2000);
  }
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 6);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      lines[0].text, m,
      std::regex(R"(\[ERROR\] \[hr_ixen\] \[Utils\] \d+  ~AutoTimeCalculater\(\) calculater )"
                 R"(ALGO_ZUVERAVOZ_HDR type:2 sepnd:(\d+) us)")))
      << lines[0].text;
  // The reported microseconds cover at least the 2000 µs sleep.
  EXPECT_GE(std::stol(m[1]), 2000);
}

TEST(Utils, ProcessTimesAndFps) {
  hr_ixen::Utils* u = hr_ixen::Utils::getInstance();
  // getInstance returns the same pointer on every call.
  EXPECT_EQ(u, hr_ixen::Utils::getInstance());
  // Mask 4 lets only info lines through, the level endProcessTime logs at.
  LogPrintf::setLogStatus(4);
  platform::logClear();

  u->startProcessTime();
  usleep(3000);
  float ms = u->getProcessTime();
  EXPECT_GE(ms, 3.0f);
  EXPECT_GE(u->getProcessTime(), ms) << "getProcessTime keeps the start";
  u->endProcessTime("span");
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 1u);
  std::smatch span;
  ASSERT_TRUE(std::regex_match(
      lines[0].text, span,
      std::regex(R"(\[INFO\] \[hr_ixen\] \[Utils\] \d+  endProcessTime\(\) run span )"
                 R"(time is (\d+) um ([0-9.]+) ms)")))
      << lines[0].text;
  // Both figures describe one elapsed time: microseconds and the same value in milliseconds.
  // The milliseconds are a float quotient (within 2^-24 of the value relative) printed with six
  // decimals (half a millionth), so a figure from a second clock reading, microseconds later,
  // shows.
  const double us = std::stod(span[1]);
  EXPECT_GE(us, 3000.0);
  EXPECT_NEAR(std::stod(span[2]), us / 1000.0, 1e-6 + us / 1000.0 * 1.2e-7) << lines[0].text;

  // The first call after reset lies inside the window and is counted; no line.
  u->reset();
  u->printfFPS("cam");
  u->printfFPS("cam");
  EXPECT_TRUE(platform::logTake().empty());

  // The local time as YYYYMMDDhhmmss, formatted here with strftime; the call lies between the
  // two readings, so it matches one of them.
  auto localStamp = [] {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text);
  };
  char buf[128];
  const std::string before = localStamp();
  // Returns 14, the length of the stamp written to buf.
  EXPECT_EQ(u->getNowFormatTime(buf), 14);
  const std::string after = localStamp();
  EXPECT_TRUE(buf == before || buf == after) << buf << " vs " << before << " / " << after;
  // A null buffer gives -1.
  EXPECT_EQ(u->getNowFormatTime(nullptr), -1);
  EXPECT_EQ(u->getCurrentProcessPid(), getpid());
  // Restores the error-only mask for later tests.
  LogPrintf::setLogStatus(1);
}
