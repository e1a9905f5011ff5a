#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/system_properties.h>

#include <map>
#include <string>
#include <thread>

#include "platform/device_path.h"
#include "platform/log_capture.h"
#include "platform/properties.h"
#include "support/TestSupport.h"

// print formats its arguments, while write passes its text through unchanged. A null tag and text
// still produce a line, with an empty tag. The expected priorities 4 and 6 are the numeric values
// of ANDROID_LOG_INFO and ANDROID_LOG_ERROR.
TEST(LogStandIn, RecordsPriorityTagAndFormattedText) {
  platform::logClear();
  __android_log_print(ANDROID_LOG_INFO, "odt", "value %d %s", 7, "x");
  __android_log_write(ANDROID_LOG_ERROR, "zuveravoz", "plain");
  __android_log_write(ANDROID_LOG_WARN, nullptr, nullptr);
  auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_EQ(lines[0].tag, "odt");
  EXPECT_EQ(lines[0].text, "value 7 x");
  EXPECT_EQ(lines[1].priority, 6);
  EXPECT_EQ(lines[1].text, "plain");
  EXPECT_EQ(lines[2].tag, "");
  EXPECT_TRUE(platform::logSnapshot().empty()) << "take empties the capture";
}

TEST(LogStandIn, CapacityKeepsNewestLines) {
  platform::logClear();
  // With room for two lines, the five writes "0" to "4" leave only "3" and "4", so the oldest
  // lines are dropped first.
  platform::logSetCapacity(2);
  for (int i = 0; i < 5; ++i) __android_log_print(ANDROID_LOG_INFO, "t", "%d", i);
  auto lines = platform::logTake();
  // The capacity is restored before any assertion, so a failing ASSERT cannot leave the two-line
  // limit in place for later tests.
  platform::logSetCapacity(100000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "3");
  EXPECT_EQ(lines[1].text, "4");
}

// Four threads of 500 writes each must give exactly 4 × 500 = 2000 lines, so no concurrent append
// may be lost.
TEST(LogStandIn, ConcurrentWritersLoseNothing) {
  platform::logClear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) __android_log_write(ANDROID_LOG_INFO, "mt", "line");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(platform::logTake().size(), 2000u);
}

TEST(PropertyStandIn, GetSetAndLimits) {
  platform::propertiesClear();
  char value[PROP_VALUE_MAX];
  // get on an absent key returns length 0 and still writes an empty string into the buffer. After
  // a set it returns the value's length, 5 for "hello".
  EXPECT_EQ(__system_property_get("a.b", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(__system_property_set("a.b", "hello"), 0);
  EXPECT_EQ(__system_property_get("a.b", value), 5);
  EXPECT_STREQ(value, "hello");
  // 91 characters fit, 92 do not.
  EXPECT_EQ(__system_property_set("long", std::string(91, 'x').c_str()), 0);
  EXPECT_EQ(__system_property_set("long", std::string(92, 'y').c_str()), -1);
  // The refused 92-character set leaves the earlier 91-character value in place, so a failing set
  // does not clear the key.
  EXPECT_EQ(__system_property_get("long", value), 91);
  // A null name is refused with -1, and find returns null for a key that was never set.
  EXPECT_EQ(__system_property_set(nullptr, "v"), -1);
  EXPECT_EQ(__system_property_find("missing"), nullptr);
}

TEST(PropertyStandIn, ForeachVisitsEachOnceWithReadCallback) {
  platform::propertiesClear();
  __system_property_set("p.one", "1");
  __system_property_set("p.two", "2");
  // Setting p.one a second time replaces its value instead of adding an entry, so the walk below
  // sees two properties and p.one reads "uno".
  __system_property_set("p.one", "uno");
  std::map<std::string, std::string> seen;
  int visits = 0;
  struct Ctx {
    std::map<std::string, std::string>* seen;
    int* visits;
  } ctx{&seen, &visits};
  // foreach hands each prop_info and the cookie to the outer callback. That callback passes the
  // same cookie, the Ctx, on to read_callback, which records the name and value.
  __system_property_foreach(
      [](const prop_info* pi, void* cookie) {
        __system_property_read_callback(
            pi,
            [](void* c, const char* name, const char* value, uint32_t) {
              auto* ctx = static_cast<Ctx*>(c);
              (*ctx->seen)[name] = value;
              (*ctx->visits)++;
            },
            cookie);
      },
      &ctx);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(seen["p.one"], "uno");
  EXPECT_EQ(seen["p.two"], "2");
}

TEST(PropertyStandIn, SeedsFromFile) {
  platform::propertiesClear();
  qvtest::TempDir dir;
  {
    FILE* f = fopen(dir.file("props").c_str(), "w");
    // Of the four lines, only the two containing '=' become properties; the comment line and the
    // line without '=' are skipped. The split is at the first '=', and spaces around the key are
    // dropped, giving "spaced.key" = "a=b". The load therefore returns 2.
    fputs("# comment\nx.y=3\n  spaced.key =a=b\nnoequals\n", f);
    fclose(f);
  }
  EXPECT_EQ(platform::propertiesLoadFile(dir.file("props")), 2);
  char value[PROP_VALUE_MAX];
  __system_property_get("x.y", value);
  EXPECT_STREQ(value, "3");
  __system_property_get("spaced.key", value);
  EXPECT_STREQ(value, "a=b");
  // A file that does not exist returns -1 rather than 0.
  EXPECT_EQ(platform::propertiesLoadFile(dir.file("absent")), -1);
}

TEST(DevicePath, MapsUnderRootFromEnvironment) {
  {
    qvtest::ScopedEnv env("HOST_DEVICE_ROOT", "");
    // An empty root leaves the path unchanged.
    EXPECT_EQ(platform::devicePath("/odm/etc/camera/x"), "/odm/etc/camera/x");
  }
  {
    qvtest::ScopedEnv env("HOST_DEVICE_ROOT", "/tmp/root/");
    // The root's trailing slash is not doubled, a relative path gets a separator inserted, and
    // null maps to an empty string.
    EXPECT_EQ(platform::devicePath("/odm/etc/camera/x"), "/tmp/root/odm/etc/camera/x");
    EXPECT_EQ(platform::devicePath("rel"), "/tmp/root/rel");
    EXPECT_EQ(platform::devicePath(nullptr), "");
    char out[64];
    // The C form returns the length written: "/tmp/root" (9) plus "/sdcard/a" (9) gives 18.
    EXPECT_EQ(platform_device_path("/sdcard/a", out, sizeof(out)), 18);
    EXPECT_STREQ(out, "/tmp/root/sdcard/a");
    char tiny[8];
    // An 8-byte buffer cannot hold the 18 characters, so the call returns -1 and leaves an empty
    // string rather than a truncated path.
    EXPECT_EQ(platform_device_path("/sdcard/a", tiny, sizeof(tiny)), -1);
    EXPECT_STREQ(tiny, "");
  }
}
