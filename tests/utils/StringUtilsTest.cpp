/*
 * Tests three helpers with tables of cases: split, which breaks text on any character of a
 * delimiter set; splitRegex, which matches a whole text against a pattern; and
 * Directory::getFiles, which lists the names under a device path that carry a given suffix. The
 * device path is resolved under the HOST_DEVICE_ROOT variable, which the last test points at a
 * temporary folder.
 */
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Pieces = std::vector<std::string>;

// Empty pieces are dropped, so leading, trailing or repeated delimiters leave nothing behind, and
// empty text gives no pieces at all. An empty delimiter set keeps the whole text as one piece, and
// characters outside the set, such as spaces or "\r", stay inside the pieces.
TEST(StringUtilsSplit, Table) {
  struct Case {
    std::string text;
    std::string delimiters;
    Pieces expected;
  } cases[] = {
      {"a::b", ":", {"a", "b"}},
      {":a:", ":", {"a"}},
      {"", ":", {}},
      {":::", ":", {}},
      {"key=val;x y", ";= ", {"key", "val", "x", "y"}},
      {"abc", "", {"abc"}},
      {"dump_PickFrame::5", ":", {"dump_PickFrame", "5"}},
      {"dump_PickFrame: 1\r", ":", {"dump_PickFrame", " 1\r"}},
      {"no delimiter", ":", {"no delimiter"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "' on '" + c.delimiters + "'");
    EXPECT_EQ(StringUtils::split(c.text, c.delimiters), c.expected);
  }
}

// The result is the whole text followed by one entry per group, or nothing when the pattern does
// not cover the entire text.
TEST(StringUtilsSplitRegex, FullMatchGivesWholeTextThenGroups) {
  const std::string pattern = "(.*)_(.*)_(.*)x(.*).txt";
  struct Case {
    std::string text;
    std::string pattern;
    Pieces expected;
  } cases[] = {
      {"a_b_640x480.txt", pattern, {"a_b_640x480.txt", "a", "b", "640", "480"}},
      // Greedy groups: the first group takes all it can.
      {"p_q_r_4x3.txt", pattern, {"p_q_r_4x3.txt", "p_q", "r", "4", "3"}},
      // A match of part of the text is no match.
      {"a_b_640x480.txt.bak", pattern, {}},
      {"xx a_b_640x480.txt", "a_(.*)", {}},
      // A group that takes no part gives "".
      {"ac", "a(b)?(c)", {"ac", "", "c"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringUtils::splitRegex(c.text, c.pattern), c.expected);
  }
  std::string text = "abc";
  // A pattern that cannot compile throws std::regex_error rather than returning an empty list.
  EXPECT_THROW(StringUtils::splitRegex(text, "(unclosed"), std::regex_error);
}

TEST(DirectoryGetFiles, ListsExactFourCharacterSuffixUnderTheDeviceRoot) {
  qvtest::TempDir dir;
  qvtest::ScopedEnv env("HOST_DEVICE_ROOT", dir.path());
  const std::string folder = dir.path() + "/data/local/list";
  std::filesystem::create_directories(folder + "/sub.raw");
  for (const char* name : {"x.raw", "y.raw", "x.RAW", "raw", "x.raw.bak", "ab", ".raw"}) {
    std::ofstream(folder + "/" + name) << "1";
  }

  // Only the exact, case-sensitive four-character suffix ".raw" matches, so "x.RAW", "raw" and
  // "x.raw.bak" are left out.
  Pieces listed = Directory::getFiles("/data/local/list", ".raw");
  std::sort(listed.begin(), listed.end());
  // Entries of every kind count, folders and hidden names included.
  EXPECT_EQ(listed, (Pieces{".raw", "sub.raw", "x.raw", "y.raw"}));

  // A suffix other than four characters lists nothing, as do a missing folder and a null folder or
  // suffix.
  EXPECT_TRUE(Directory::getFiles("/data/local/list", "raw").empty());
  EXPECT_TRUE(Directory::getFiles("/data/local/list", ".raw.").empty());
  EXPECT_TRUE(Directory::getFiles("/data/local/missing", ".raw").empty());
  EXPECT_TRUE(Directory::getFiles(nullptr, ".raw").empty());
  EXPECT_TRUE(Directory::getFiles("/data/local/list", nullptr).empty());
}

}  // namespace
