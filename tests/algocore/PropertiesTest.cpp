/*
 * Checks the property helpers against a test property store: integer parsing with its bounds and
 * logged failures, boolean spellings, string fetches with defaults and truncation, and listing
 * every property through a callback. Each case sets its value with a scoped property, and an empty
 * value behaves as unset.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "algocore/utils/Properties.h"
#include "algocore/utils/Utils.h"
#include "platform/properties.h"
#include "support/TestSupport.h"

using hr_ixen::LogPrintf;

namespace {
const char kKey[] = "test.prop.value";

}  // namespace

// Prefixes pick the base (0x hex, leading 0 octal), and text after the digits is ignored. A value
// outside int32 or beyond 64 bits returns the default 77 and logs a reason.
TEST(PropertyGetInt, ConversionTable) {
  struct Case {
    const char* value;  // nullptr: unset
    int32_t expected;
    const char* line;  // expected message tail, or nullptr for no line
  } cases[] = {
      {"0x10", 16, nullptr},
      {"010", 8, nullptr},
      {"-0x10", -16, nullptr},
      {"12abc", 12, nullptr},
      {"-2147483648", INT32_MIN, nullptr},
      {"2147483647", INT32_MAX, nullptr},
      {"3000000000", 77, "out of range"},
      {"abc", 77, "numeric conversion failed"},
      {"99999999999999999999", 77, "overflow"},
      {nullptr, 77, nullptr},
  };
  // The info bit, which 63 includes, must be set for the failure lines to appear.
  LogPrintf::setLogStatus(63);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    qvtest::ScopedProperty p(kKey, c.value ? c.value : "");
    platform::logClear();
    // errno is preset to a marker and must come back unchanged, so the parser's own errno use
    // never reaches callers.
    errno = 1234;
    EXPECT_EQ(property_get_int32(kKey, 77), c.expected);
    EXPECT_EQ(errno, 1234);
    auto lines = platform::logTake();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      const std::string& t = lines[0].text;
      EXPECT_EQ(lines[0].priority, 4);
      // rfind from position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(t.rfind("[INFO] [hr_ixen] [Properties] ", 0), 0u) << t;
      const std::string tail =
          "  property_get_imax() property_get_imax(test.prop.value,77) - " + std::string(c.line);
      ASSERT_GE(t.size(), tail.size());
      EXPECT_EQ(t.substr(t.size() - tail.size()), tail) << t;
    }
  }
  // Lines are not built when the info bit is clear.
  LogPrintf::setLogStatus(1);
  qvtest::ScopedProperty p(kKey, "abc");
  platform::logClear();
  EXPECT_EQ(property_get_int32(kKey, 5), 5);
  EXPECT_TRUE(platform::logTake().empty());
  // A null key returns the default.
  EXPECT_EQ(property_get_int32(nullptr, 9), 9);
}

// Both 64-bit extremes parse; one beyond either returns the default -5.
TEST(PropertyGetInt, Int64Bounds) {
  LogPrintf::setLogStatus(1);
  struct Case {
    const char* value;
    int64_t expected;
  } cases[] = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -5},        {"-9223372036854775809", -5},
      {"3000000000", 3000000000LL},
  };
  for (const auto& c : cases) {
    qvtest::ScopedProperty p(kKey, c.value);
    EXPECT_EQ(property_get_int64(kKey, -5), c.expected) << c.value;
  }
}

TEST(PropertyGetBool, Table) {
  // Only exact lowercase spellings and 0/1 count: "TRUE", "2", "yess" and the empty value return
  // the default -7.
  const std::map<std::string, int> cases = {
      {"true", 1}, {"TRUE", -7}, {"on", 1}, {"2", -7}, {"n", 0},     {"y", 1},     {"no", 0},
      {"off", 0},  {"yes", 1},   {"0", 0},  {"1", 1},  {"false", 0}, {"yess", -7}, {"", -7},
  };
  for (const auto& [value, expected] : cases) {
    qvtest::ScopedProperty p(kKey, value);
    EXPECT_EQ(property_get_bool(kKey, -7), expected) << "'" << value << "'";
  }
  EXPECT_EQ(property_get_bool(nullptr, 1), 1);
}

TEST(PropertyGet, DefaultsAndLengths) {
  char value[PROPERTY_VALUE_MAX];
  {
    qvtest::ScopedProperty p(kKey, "");
    std::string longDefault(200, 'd');
    // Filling with 'z' makes a missing terminator show as extra characters.
    memset(value, 'z', sizeof(value));
    // An unset key copies the 200-character default cut to 91 characters, one less than
    // PROPERTY_VALUE_MAX, and returns that length.
    EXPECT_EQ(property_get(kKey, value, longDefault.c_str()), 91);
    EXPECT_EQ(std::string(value), std::string(91, 'd'));
    // A null default yields an empty string and length 0.
    EXPECT_EQ(property_get(kKey, value, nullptr), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(property_get(kKey, value, "dflt"), 4);
    EXPECT_STREQ(value, "dflt");
  }
  qvtest::ScopedProperty p(kKey, "set-value");
  EXPECT_EQ(property_get(kKey, value, "dflt"), 9);
  EXPECT_STREQ(value, "set-value");
}

TEST(PropertySetAndList, VisitsEveryPropertyOnce) {
  // Emptying the store first makes the visit count exactly the two properties set here.
  platform::propertiesClear();
  EXPECT_EQ(property_set("a.one", "1"), 0);
  EXPECT_EQ(property_set("a.two", "two"), 0);
  std::map<std::string, std::string> seen;
  int visits = 0;
  // Ctx travels through the void* cookie because only a captureless lambda converts to the C
  // callback pointer.
  struct Ctx {
    std::map<std::string, std::string>* seen;
    int* visits;
  } ctx{&seen, &visits};
  EXPECT_EQ(property_list(
                [](const char* name, const char* value, void* cookie) {
                  auto* c = static_cast<Ctx*>(cookie);
                  (*c->seen)[name] = value;
                  (*c->visits)++;
                },
                &ctx),
            0);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(seen["a.one"], "1");
  EXPECT_EQ(seen["a.two"], "two");
  // A null callback returns -1.
  EXPECT_EQ(property_list(nullptr, nullptr), -1);
}
