// Each HDR deliverable needs the model runner library and imports from it only the runner's
// constructor: every other operation must go through the runner's virtual table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

class ModelRunnerImport : public ::testing::TestWithParam<const char*> {};

TEST_P(ModelRunnerImport, OnlyTheConstructor) {
  const char* dir = std::getenv("QV_BUILD_DIR");
  ASSERT_NE(dir, nullptr);
  const std::string lib = std::string(dir) + "/lib/lib" + GetParam() + ".so";

  const std::string dynamic = commandOutput("readelf -d '" + lib + "' 2>&1");
  EXPECT_NE(dynamic.find("[libQuorvelZuveraVoz.so]"), std::string::npos) << dynamic;

  // Undefined dynamic symbols that name the runner class (mangled "7MFModel").
  std::set<std::string> imported;
  const std::string undefined = commandOutput("nm -D --undefined-only '" + lib + "' 2>&1");
  size_t pos = 0;
  while ((pos = undefined.find("7MFModel", pos)) != std::string::npos) {
    const size_t begin = undefined.rfind(' ', pos) + 1;
    const size_t end = undefined.find_first_of(" \n@", pos);
    imported.insert(undefined.substr(begin, end - begin));
    pos = end;
  }
#ifdef QV_VPTR_CHECKS
  imported.erase("_ZTI7MFModel");
#endif
  ASSERT_EQ(imported.size(), 1u) << undefined;
  const std::string symbol = *imported.begin();
  EXPECT_TRUE(symbol == "_ZN7MFModelC1Ev" || symbol == "_ZN7MFModelC2Ev") << symbol;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ModelRunnerImport,
                         ::testing::Values("QuorvelHDRTransformCamera", "QuorvelHDRTransformQuick",
                                           "QuorvelPortraitHDRTransform"));

}  // namespace
