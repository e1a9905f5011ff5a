// The tuning INI reader over small INI texts written to a temporary folder: matching rules,
// log texts and the bounds on lines, values and lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "algocore/utils/IniReader.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> odtLines() { return qvtest::logTexts("odt", 4); }

class IniReaderTest : public ::testing::Test {
 protected:
  // Clears captured log lines so that lines logged before this test cannot show up in its checks.
  void SetUp() override { platform::logClear(); }

  // Writes text as the INI file and returns its path.
  std::string write(const std::string& text) {
    // Every write uses the same file name, so each write replaces the earlier text. This lets
    // later steps keep reading through a path returned by an earlier write.
    const std::string path = mDir.file("VedArir_Master.ini");
    // Binary mode keeps "\r\n" byte for byte for the carriage-return case. The temporary stream is
    // flushed and closed at the end of this statement, before the reader opens the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  qvtest::TempDir mDir;
};

// The cast only fits the reader's char* parameters. Temporaries such as c(std::string("k")) stay
// alive until the end of the full expression that holds the call.
char* c(const std::string& s) { return const_cast<char*>(s.c_str()); }

// One table row: the INI text, the lookup, the expected return, the value (checked only when the
// result is 0) and the exact log lines expected.
struct StrCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  int result;
  std::string value;
  std::vector<std::string> log;
};

TEST_F(IniReaderTest, ReadIniKeyStrMatchingRules) {
  // A line without '=' inside the section ends the search with this log line, while reaching the
  // end of the file returns -1 silently. In the later-section case, "[ODTLut]" has no '=' and so
  // stops the search. "[B]=" has one, so it is passed over.
  const std::string kNotFound = "ini file not find key word!";
  const std::vector<StrCase> cases = {
      {"key two lines after the header",
       "[ODTLut]\nODTLutNum=1\nlut_size=33\n",
       "ODTLut",
       "lut_size",
       0,
       "33",
       {}},
      {"empty line ends the search",
       "[ODTLut]\n\nlut_size=33\n",
       "ODTLut",
       "lut_size",
       -1,
       "",
       {kNotFound}},
      {"carriage return stays in the value",
       "[ODTLut]\r\nlut_size=33\r\n",
       "ODTLut",
       "lut_size",
       0,
       "33\r",
       {}},
      {"key only in a later section",
       "[A]\nx=1\n[ODTLut]\nlut_size=5\n",
       "A",
       "lut_size",
       -1,
       "",
       {kNotFound}},
      {"section runs to the end of the file",
       "[A]\nx=1\n[B]=\nlut_size=5\n",
       "A",
       "lut_size",
       0,
       "5",
       {}},
      {"key that is part of a longer key: first line wins",
       "[S]\nlut_size_max=9\nlut_size=4\n",
       "S",
       "lut_size",
       0,
       "9",
       {}},
      {"key inside a value matches",
       "[S]\nname=lut_size\nlut_size=4\n",
       "S",
       "lut_size",
       0,
       "lut_size",
       {}},
      {"commented key line is skipped",
       "[S]\n#lut_size=1\nlut_size=2\n",
       "S",
       "lut_size",
       0,
       "2",
       {}},
      {"comment without = ends the search",
       "[S]\n# sizes\nlut_size=2\n",
       "S",
       "lut_size",
       -1,
       "",
       {kNotFound}},
      {"value after the first = untrimmed", "[S]\nk= a=b \n", "S", "k", 0, " a=b ", {}},
      {"header line may carry more text", "[S] ; tone\nk=1\n", "S", "k", 0, "1", {}},
      {"key before the section is not read", "k=1\n[S]\nk=2\n", "S", "k", 0, "2", {}},
      {"longer section name does not match",
       "[ODTLutX]\nlut_size=7\n",
       "ODTLut",
       "lut_size",
       -1,
       "",
       {}},
      {"key missing at the end of the file", "[S]\na=1\n", "S", "k", -1, "", {}},
      {"section missing", "[T]\nk=1\n", "S", "k", -1, "", {}},
      {"last line without a line feed", "[S]\nk=5", "S", "k", 0, "5", {}},
      {"empty file", "", "S", "k", -1, "", {}},
  };
  for (const StrCase& t : cases) {
    SCOPED_TRACE(t.name);
    // Log lines pile up across rows, so each row starts from an empty log.
    platform::logClear();
    const std::string path = write(t.text);
    char value[kIniLineSize];
    // The 'x' filler, terminated at the last byte, keeps a value from the previous row from
    // passing as this row's result.
    std::memset(value, 'x', sizeof(value));
    value[sizeof(value) - 1] = '\0';
    EXPECT_EQ(readIniKeyStr(c(t.section), c(t.key), c(path), value), t.result);
    if (t.result == 0) {
      EXPECT_EQ(std::string(value), t.value);
    }
    // An empty expected list means that row must log nothing under "odt".
    EXPECT_EQ(odtLines(), t.log);
  }
}

TEST_F(IniReaderTest, SectionNameLengthLimit) {
  // 126 characters still build a title and match their own header only.
  const std::string name126(126, 'n');
  // "[other]" comes first with k=1. Reading 2 shows that only the 126-character header matched.
  std::string path = write("[other]\nk=1\n[" + name126 + "]\nk=2\n");
  char value[kIniLineSize];
  EXPECT_EQ(readIniKeyStr(c(name126), c(std::string("k")), c(path), value), 0);
  EXPECT_STREQ(value, "2");
  EXPECT_TRUE(odtLines().empty());
  // 127 characters log and leave the title "[": the first header of the file matches.
  const std::string name127(127, 'n');
  // The title left as "[" matches the first line starting with '['. So "k=0", which comes before
  // any header, is skipped and k=1 under "[other]" is read.
  path = write("k=0\n[other]\nk=1\n[" + name127 + "]\nk=2\n");
  EXPECT_EQ(readIniKeyStr(c(name127), c(std::string("k")), c(path), value), 0);
  EXPECT_STREQ(value, "1");
  const std::vector<std::string> lines = odtLines();
  ASSERT_FALSE(lines.empty());
  // The message may appear more than once, but every captured line must be it.
  for (const std::string& l : lines) EXPECT_EQ(l, "strlen(pcTitle) >= 127!");
}

TEST_F(IniReaderTest, FailuresAndLineBound) {
  const std::string s = "S", k = "k";
  char value[kIniLineSize];
  // This file is never written, so opening it fails.
  const std::string missing = mDir.file("none.ini");
  EXPECT_EQ(readIniKeyStr(c(s), c(k), c(missing), value), -1);
  EXPECT_EQ(odtLines(), std::vector<std::string>{"can't open ini file!"});

  const std::string path = write("[S]\nk=1\n");
  // Each row nulls exactly one of the four pointers, and each must give -1 with the same message.
  const char* const nulls[4][4] = {{nullptr, "k", path.c_str(), value},
                                   {"S", nullptr, path.c_str(), value},
                                   {"S", "k", nullptr, value},
                                   {"S", "k", path.c_str(), nullptr}};
  for (const auto& n : nulls) {
    platform::logClear();
    EXPECT_EQ(readIniKeyStr(const_cast<char*>(n[0]), const_cast<char*>(n[1]),
                            const_cast<char*>(n[2]), const_cast<char*>(n[3])),
              -1);
    EXPECT_EQ(odtLines(), std::vector<std::string>{"readIniKeyStr input params can not be NULL!"});
  }

  // A line of 1023 characters is read whole; one character more is refused, not cut.
  const std::string longest = "k=" + std::string(1021, 'v');
  // The same path as before is rewritten, so the returned path is not needed.
  write("[S]\n" + longest + "\n");
  platform::logClear();
  ASSERT_EQ(readIniKeyStr(c(s), c(k), c(path), value), 0);
  EXPECT_EQ(std::string(value), std::string(1021, 'v'));
  // The extra 'w' makes a 1024-character line. The reader returns -1 instead of going on to the
  // later "k=2", so one refused line ends the whole lookup.
  write("[S]\n" + longest + "w\nk=2\n");
  EXPECT_EQ(readIniKeyStr(c(s), c(k), c(path), value), -1);
  EXPECT_EQ(odtLines(), std::vector<std::string>{"ini file line too long!"});
  // Also before the section: the line buffer is bounded everywhere.
  write(std::string(5000, '#') + "\n[S]\nk=2\n");
  EXPECT_EQ(readIniKeyStr(c(s), c(k), c(path), value), -1);
}

TEST_F(IniReaderTest, TypedReadersReadZeroWhenNotFound) {
  const std::string s = "ODTLut", k = "lut_size";
  // The values carry a trailing '\r', and the typed readers still parse 33 and 1.5 from "33\r" and
  // "1.5\r".
  std::string path = write("[ODTLut]\r\nlut_size=33\r\ngain=1.5\r\n");
  int n = -7;
  float f = -7.f;
  EXPECT_EQ(readIniKeyInt(c(s), c(k), c(path), &n), 0);
  EXPECT_EQ(n, 33);
  EXPECT_EQ(readIniKeyFloat(c(s), c(std::string("gain")), c(path), &f), 0);
  EXPECT_FLOAT_EQ(f, 1.5f);

  // Not found, missing file, null section: 0 read, 0 returned.
  path = write("[ODTLut]\n\nlut_size=33\n");
  n = -7;
  f = -7.f;
  // The empty line ends the search. The typed reader still returns 0, and the -7 start value shows
  // that it writes 0 into the result.
  EXPECT_EQ(readIniKeyInt(c(s), c(k), c(path), &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(readIniKeyFloat(c(s), c(k), c(mDir.file("none")), &f), 0);
  EXPECT_EQ(f, 0.f);
  n = -7;
  EXPECT_EQ(readIniKeyInt(nullptr, c(k), c(path), &n), 0);
  EXPECT_EQ(n, 0);

  // A value longer than the 135 characters the typed readers hold is refused and reads 0.
  path =
      write("[ODTLut]\nfits=7" + std::string(134, ' ') + "\nlong=7" + std::string(135, ' ') + "\n");
  platform::logClear();
  EXPECT_EQ(readIniKeyInt(c(s), c(std::string("fits")), c(path), &n), 0);
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(odtLines().empty());
  EXPECT_EQ(readIniKeyInt(c(s), c(std::string("long")), c(path), &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(odtLines(), std::vector<std::string>{"ini value too long!"});
  char value[kIniLineSize];
  // The string reader has no 135-character limit and returns all 136 characters.
  EXPECT_EQ(readIniKeyStr(c(s), c(std::string("long")), c(path), value), 0);
  EXPECT_EQ(std::strlen(value), 136u);

  // A null result pointer is refused instead of written through.
  EXPECT_EQ(readIniKeyInt(c(s), c(k), c(path), nullptr), -1);
  EXPECT_EQ(readIniKeyFloat(c(s), c(k), c(path), nullptr), -1);
}

TEST_F(IniReaderTest, Lists) {
  const std::string s = "SCLut";
  const std::string path = write(
      "[SCLut]\n"
      "Sat=-100/0/100/\n"
      "Cont=-100/0/100\n"
      "CoWa=1/2/3/4/\n"
      "CyMa=/7//\n"
      "Gain=0.5/-2.25/\n"
      "Long=" +
      std::string(127, '1') + "/\n" + "Longer=" + std::string(128, '1') + "/\n");
  // The 9s mark elements that a read leaves alone. The fourth stays 9 after the three-token read.
  int values[4] = {9, 9, 9, 9};
  int count = -1;
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("Sat")), c(path), values, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{-100, 0, 100, 9}));

  // Characters after the last "/" are ignored.
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("Cont")), c(path), values, &count), 0);
  // "-100/0/100" has no trailing "/", so 100 is dropped and the count is 2.
  EXPECT_EQ(count, 2);
  // Empty tokens count, as 0.
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("CyMa")), c(path), values, &count), 0);
  // "/7//" splits into "", "7" and "", giving three values.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{0, 7, 0}));

  float fv[2] = {};
  EXPECT_EQ(readIniKeyFloatArr(c(s), c(std::string("Gain")), c(path), fv, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_FLOAT_EQ(fv[0], 0.5f);
  EXPECT_FLOAT_EQ(fv[1], -2.25f);

  // A key not found: count 0, values untouched.
  int untouched[3] = {5, 6, 7};
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("None")), c(path), untouched, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::vector<int>(untouched, untouched + 3), (std::vector<int>{5, 6, 7}));

  // Four tokens into a three-element array, or a token over 127 characters: refused whole.
  platform::logClear();
  count = -1;
  // The bounded reader checks the token count against the capacity of 3 before writing. Four
  // tokens leave the array unchanged, with count 0 and -1 returned.
  EXPECT_EQ(readIniKeyIntArrBounded("SCLut", "CoWa", path.c_str(), untouched, 3, &count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::vector<int>(untouched, untouched + 3), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(odtLines(), std::vector<std::string>{"ini list has more values than its array!"});
  // With capacity 4 the same list fits and is read whole.
  EXPECT_EQ(readIniKeyIntArrBounded("SCLut", "CoWa", path.c_str(), values, 4, &count), 0);
  EXPECT_EQ(count, 4);

  platform::logClear();
  // The 128-character token in "Longer" is refused. The call still returns 0, with count 0 and the
  // array unchanged.
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("Longer")), c(path), untouched, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::vector<int>(untouched, untouched + 3), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(odtLines(), std::vector<std::string>{"ini list value too long!"});
  // The 127-character token is at the limit and is read as one float.
  EXPECT_EQ(readIniKeyFloatArr(c(s), c(std::string("Long")), c(path), fv, &count), 0);
  EXPECT_EQ(count, 1);

  // A null array or a null count pointer gives -1.
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("Sat")), c(path), nullptr, &count), -1);
  EXPECT_EQ(readIniKeyIntArr(c(s), c(std::string("Sat")), c(path), values, nullptr), -1);
}

TEST_F(IniReaderTest, DevicePathsGoThroughTheRoot) {
  const std::string folder = mDir.path() + "/odm/etc/camera/basictone/setting";
  // Builds the device folder layout inside the temporary directory.
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  std::ofstream(folder + "/VedArir_Master.ini") << "[ODTLut]\nlut_size=4\nODTLutNum=1\n";
  // HOST_DEVICE_ROOT points at the temporary directory. The absolute device path below is then
  // read from under it, which is what n == 4 confirms.
  qvtest::ScopedEnv root("HOST_DEVICE_ROOT", mDir.path());
  int n = 0;
  EXPECT_EQ(
      readIniKeyInt(c(std::string("ODTLut")), c(std::string("lut_size")),
                    c(std::string("/odm/etc/camera/basictone/setting/VedArir_Master.ini")), &n),
      0);
  EXPECT_EQ(n, 4);
}

}  // namespace
