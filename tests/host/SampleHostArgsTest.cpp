// The built sample host's command line, run as a user runs it: its exit code, what it prints
// on standard output and error, and that each error is said once. The program and the camera
// deliverable come from the build (SAMPLE_HOST, CAMERA_LIBRARY).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct HostRun {
  int exitCode = -1;  // -1 when the program did not exit normally (a signal)
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the sample host with args ("@lib" stands for the camera deliverable, "@out" for an
// output folder that does not exist yet).
HostRun runHost(const std::vector<std::string>& args, const std::string& outDir) {
  std::vector<std::string> words = {SAMPLE_HOST};
  for (const std::string& a : args)
    words.push_back(a == "@lib" ? CAMERA_LIBRARY : a == "@out" ? outDir : a);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string outPath = outDir + ".stdout", errPath = outDir + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  HostRun r;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    r.err = "cannot start " + words[0];
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // An error: its text appears exactly once and is the only line on standard error.
  const char* error;
  // Texts that standard output holds in this order.
  std::vector<std::string> outputInOrder;
  bool pngNames;  // standard output names PNG files
};

const Case kCases[] = {
    {"Help", {"--help"}, 0, nullptr, {"usage:", "--scene WxH", "--no-png", "--help, -h"}, false},
    {"ShortHelpBeforeALibrary", {"-h", "@lib"}, 0, nullptr, {"usage:", "--repeat N"}, false},
    {"SideTooLargeForAnInt",
     {"--scene", "9999999998x2", "@lib"},
     2,
     "--scene: \"9999999998x2\" is not a size",
     {},
     false},
    {"SecondSideTooLarge", {"--scene", "64x4294967328", "@lib"}, 2, "is not a size", {}, false},
    {"NotASize", {"--scene", "64x32x", "@lib"}, 2, "is not a size", {}, false},
    {"MoreThanTheMachineHolds",
     {"--scene", "100000x100000", "@lib"},
     2,
     "--scene: 100000x100000 (10000 MP) needs about",
     {},
     false},
    {"FileTooLargeToHold",
     {"--p010", "picture.p010", "--size", "100000x100000", "@lib"},
     2,
     "--size: 100000x100000",
     {},
     false},
    {"SizeWithoutValue", {"--size"}, 2, "--size needs a size WxH", {}, false},
    {"RepeatWithoutValue", {"@lib", "--repeat"}, 2, "--repeat needs a count", {}, false},
    {"UnknownRequest",
     {"--requests", "gallery,nope", "@lib"},
     2,
     "unknown request kind \"nope\"",
     {},
     false},
    {"UnknownOption", {"--bogus", "@lib"}, 2, "unknown option --bogus", {}, false},
    {"RequestsInTheOrderGiven",
     {"--scene", "64x32", "--out", "@out", "--requests", "yuv2rgb,gallery", "@lib"},
     0,
     nullptr,
     {"convert P010 to RGBA half", "yuv2rgb_hdr.png", "gallery (bitmap mode)", "gallery_sdr.png",
      "OK"},
     true},
    {"NoPngNamesNoFiles",
     {"--scene", "64x32", "--no-png", "--out", "@out", "--requests", "gallery,yuv2rgb", "@lib"},
     0,
     nullptr,
     {"gallery (bitmap mode)", "convert P010 to RGBA half", "OK"},
     false},
};

class SampleHostArgs : public ::testing::TestWithParam<Case> {};

TEST_P(SampleHostArgs, ExitCodeAndMessages) {
  const Case& c = GetParam();
  const std::string outDir = std::string(OUT_ROOT) + "/" + c.name;
  const std::string fresh = "mkdir -p '" + std::string(OUT_ROOT) + "' && rm -rf '" + outDir + "'";
  ASSERT_EQ(system(fresh.c_str()), 0);
  const HostRun r = runHost(c.args, outDir);
  EXPECT_EQ(r.exitCode, c.exitCode) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  if (c.error) {
    EXPECT_EQ(count(r.err, c.error), 1u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << "one error, one line:\n" << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  size_t at = 0;
  for (const std::string& text : c.outputInOrder) {
    at = r.out.find(text, at);
    ASSERT_NE(at, std::string::npos) << "\"" << text << "\" missing or out of order:\n" << r.out;
  }
  EXPECT_EQ(count(r.out, ".png") > 0, c.pngNames) << r.out;
  struct stat st {};
  if (c.exitCode == 0 && !c.pngNames) {
    EXPECT_NE(stat(outDir.c_str(), &st), 0) << "a run that writes no PNG files made " << outDir;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleHostArgs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
