#include <gtest/gtest.h>
#include <unistd.h>

#include "frameworks/core/Stopwatch.h"
#include "support/TestSupport.h"

TEST(Stopwatch, AverageOverRuns) {
  Stopwatch sw;
  EXPECT_EQ(sw.getAvgTimes(), -1.0);
  EXPECT_EQ(sw.mCount, 0);
  sw.start();
  usleep(10000);
  sw.stop();
  const double first = sw.getTimes();
  sw.start();
  usleep(30000);
  sw.stop();
  EXPECT_GE(first, 10.0);
  EXPECT_GE(sw.getTimes(), 30.0);
  EXPECT_LT(sw.getTimes(), 1000.0);  // a busy machine may oversleep, but not by a second
  // The total is the same two additions in the same order, halved: equal to the last bit.
  EXPECT_EQ(sw.getAvgTimes(), (first + sw.getTimes()) / 2);
}

TEST(NowTime, FollowsWallClockInMilliseconds) {
  const double a = NowTime();
  usleep(5000);
  const double b = NowTime();
  EXPECT_GE(b - a, 5.0);
  EXPECT_GT(a, 1.6e12);  // after 2020, in milliseconds
}

TEST(WriteFile, RoundTripAndFailures) {
  qvtest::TempDir dir;
  const unsigned char bytes[] = {0, 1, 2, 255, 10, 13};
  EXPECT_EQ(WriteFile(dir.file("out.bin").c_str(), (void*)bytes, sizeof(bytes)), 0);
  EXPECT_EQ(qvtest::readFile(dir.file("out.bin")), std::string((const char*)bytes, sizeof(bytes)));

  EXPECT_EQ(WriteFile(dir.file("empty.bin").c_str(), nullptr, 0), 0);
  EXPECT_EQ(qvtest::readFile(dir.file("empty.bin")), "");

  const std::string missing = dir.file("no/such/folder/x.bin");
  EXPECT_EQ(WriteFile(missing.c_str(), (void*)bytes, sizeof(bytes)), -1);
  EXPECT_FALSE(qvtest::fileExists(missing));

  EXPECT_EQ(WriteFile(dir.file("neg.bin").c_str(), (void*)bytes, -1), -1);
  EXPECT_FALSE(qvtest::fileExists(dir.file("neg.bin")));

  // A full device makes the write come up short.
  if (qvtest::fileExists("/dev/full")) {
    std::vector<char> big(1 << 16, 'x');
    EXPECT_EQ(WriteFile("/dev/full", big.data(), static_cast<int>(big.size())), -1);
  }
}
