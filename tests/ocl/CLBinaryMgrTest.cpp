// Program creation and the program cache file, with recording callbacks in place of OpenCL.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/OclTestSupport.h"
#include "frameworks/gpu/ocl/CLBinaryMgr.h"
#include "modules/odt/ocl/TransformKernelSources.h"

using framework::ocl::CLBinaryMgr;
using ocltest::countLines;
using ocltest::kCachePath;

namespace {

std::string littleEndian(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

std::string header(uint64_t length) {
  return CLBinaryMgr::cacheIdentifier() + littleEndian(length);
}

std::string builtInBinary() {
  return std::string(reinterpret_cast<const char*>(RESOURCE_KERNEL_BIN_CONTENTS),
                     RESOURCE_KERNEL_BIN_LENGTH);
}

// What the callbacks saw, and what they answer.
struct Recorder {
  std::vector<std::string> binaries;
  std::vector<std::vector<std::string>> sourceCalls;
  std::vector<std::vector<size_t>> sourceLengths;
  int binaryResult = 0;
  int sourceResult = 0;
  std::string sourceBinary = "device binary";
  int program = 0;  // its address is the program handed out
};
Recorder* gRec = nullptr;

int recordBinary(void* ctx, const unsigned char** binaries, const size_t* lengths, void** program) {
  EXPECT_EQ(gRec, ctx);
  gRec->binaries.emplace_back(reinterpret_cast<const char*>(binaries[0]), lengths[0]);
  if (gRec->binaryResult == 0) *program = &gRec->program;
  return gRec->binaryResult;
}

int recordSources(void* ctx, unsigned count, const char** sources, const size_t* lengths,
                  void** program, std::vector<unsigned char>& binary) {
  EXPECT_EQ(gRec, ctx);
  EXPECT_TRUE(binary.empty());
  std::vector<std::string> texts;
  for (unsigned i = 0; i < count; ++i) texts.emplace_back(sources[i], lengths[i]);
  gRec->sourceCalls.push_back(texts);
  gRec->sourceLengths.emplace_back(lengths, lengths + count);
  if (gRec->sourceResult != 0) return gRec->sourceResult;
  binary.assign(gRec->sourceBinary.begin(), gRec->sourceBinary.end());
  *program = &gRec->program;
  return 0;
}

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(root.path()));
    file = root.path() + kCachePath;
    gRec = &rec;
    platform::logClear();
  }
  void TearDown() override { gRec = nullptr; }

  void write(const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  ino_t inode() {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  int create(bool binaryFirst, CLBinaryMgr::BinaryCallback bin = recordBinary,
             CLBinaryMgr::SourceCallback src = recordSources, const char* path = kCachePath) {
    program = nullptr;
    return CLBinaryMgr().wrapCreateClProgram(path, &rec, bin, src, &program, binaryFirst);
  }

  qvtest::TempDir root;
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", root.path()};
  std::string file;
  Recorder rec;
  void* program = nullptr;
};

}  // namespace

TEST_F(CacheTest, IdentifierIsThirtySixCharacters) {
  const std::string& id = CLBinaryMgr::cacheIdentifier();
  ASSERT_EQ(36u, id.size());
  for (char c : id) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c)) || c == '-') << id;
  EXPECT_EQ(&id, &CLBinaryMgr::cacheIdentifier());
}

TEST_F(CacheTest, LoadResults) {
  const std::string body = std::string("body\0bytes", 10);
  const std::string wrongId(36, 'x');
  struct Case {
    const char* what;
    bool present;
    std::string bytes;
    int result;
  } cases[] = {
      {"no file", false, "", 0},
      {"header only", true, header(0), 2},
      {"foreign identifier", true, wrongId + littleEndian(1) + "z", 1},
      {"one byte too long", true, header(body.size()) + body + "!", 2},
      {"one byte short", true, header(body.size()) + body.substr(1), 2},
      {"valid", true, header(body.size()) + body, 3},
      {"length that wraps", true, header(~uint64_t(0) - 20) + body, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(file.c_str());
    if (c.present) write(c.bytes);
    std::vector<char> out;
    EXPECT_EQ(c.result, CLBinaryMgr().loadCache(kCachePath, out));
    if (c.result == 3) {
      EXPECT_EQ(body, std::string(out.data(), out.size()));
    }
  }
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Failed, cache not found or unreadable"));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Invalid cache size: 44"));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Cache id mismatched:{o=" +
                           CLBinaryMgr::cacheIdentifier() + ", r=" + wrongId + "}."));
  EXPECT_EQ(
      1u,
      countLines("CLBinaryMgr::loadCache()->Invalid cache size: 55, preHead: 44, body size: 10"));
  EXPECT_EQ(
      1u,
      countLines("CLBinaryMgr::loadCache()->Invalid cache size: 53, preHead: 44, body size: 10"));
  // The identifier read back is logged as exactly its 36 characters.
  EXPECT_EQ(4u, countLines("CLBinaryMgr::loadCache()->cache tag:<" +
                           CLBinaryMgr::cacheIdentifier() + ">"));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->cache tag:<" + wrongId + ">"));
}

TEST_F(CacheTest, FirstRunStoresTheBuiltInBinaryAndUsesIt) {
  EXPECT_EQ(0, create(true));
  EXPECT_EQ(&rec.program, program);
  ASSERT_EQ(1u, rec.binaries.size());
  EXPECT_EQ(builtInBinary(), rec.binaries[0]);
  EXPECT_TRUE(rec.sourceCalls.empty());
  EXPECT_EQ(header(RESOURCE_KERNEL_BIN_LENGTH) + builtInBinary(), qvtest::readFile(file));
  EXPECT_EQ(44 + RESOURCE_KERNEL_BIN_LENGTH, qvtest::readFile(file).size());
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Info: store inner binary suc"));
}

TEST_F(CacheTest, RefusedBinaryFallsBackToTheSourcesAndCachesTheirBinary) {
  rec.binaryResult = -42;
  EXPECT_EQ(0, create(true));
  EXPECT_EQ(&rec.program, program);
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Info: create by cache failed"));
  ASSERT_EQ(1u, rec.sourceCalls.size());
  ASSERT_EQ(4u, rec.sourceCalls[0].size());
  for (int i = 0; i < 4; ++i) {
    // In order, with lengths that leave out the terminating NUL.
    EXPECT_EQ(std::string(RESOURCE_KERNEL_SOURCE_CONTENTS[i]), rec.sourceCalls[0][i]) << i;
    EXPECT_EQ(strlen(RESOURCE_KERNEL_SOURCE_CONTENTS[i]), rec.sourceLengths[0][i]) << i;
  }
  EXPECT_EQ(header(rec.sourceBinary.size()) + rec.sourceBinary, qvtest::readFile(file));

  // The next creation takes the cached binary and leaves the file alone.
  const ino_t before = inode();
  rec = Recorder();
  EXPECT_EQ(0, create(true));
  ASSERT_EQ(1u, rec.binaries.size());
  EXPECT_EQ("device binary", rec.binaries[0]);
  EXPECT_TRUE(rec.sourceCalls.empty());
  EXPECT_EQ(before, inode());
  EXPECT_EQ(header(rec.sourceBinary.size()) + rec.sourceBinary, qvtest::readFile(file));
}

TEST_F(CacheTest, SourcesOnlyNeverReadsTheFileAndLeavesTheBareBinary) {
  write(header(4) + "junk");
  EXPECT_EQ(0, create(false));
  EXPECT_TRUE(rec.binaries.empty());
  EXPECT_EQ(1u, rec.sourceCalls.size());
  EXPECT_EQ(0u, countLines("CLBinaryMgr::loadCache()"));
  EXPECT_EQ(rec.sourceBinary, qvtest::readFile(file));
  // A bare binary never passes as a cache file.
  std::vector<char> out;
  EXPECT_NE(3, CLBinaryMgr().loadCache(kCachePath, out));
}

TEST_F(CacheTest, MissingPathOrCallback) {
  EXPECT_EQ(-1001, create(true, recordBinary, recordSources, nullptr));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: invalid cache file path."));
  EXPECT_FALSE(qvtest::fileExists(file));

  EXPECT_EQ(-1001, create(true, nullptr, recordSources));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: invalid bin program callback."));
  EXPECT_TRUE(rec.sourceCalls.empty());

  EXPECT_EQ(-1001, create(false, recordBinary, nullptr));
  rec.binaryResult = -42;
  EXPECT_EQ(-1001, create(true, recordBinary, nullptr));
  EXPECT_EQ(2u,
            countLines("CLBinaryMgr::createClProgram()->Error: invalid source program callback."));
  EXPECT_EQ(nullptr, program);
  EXPECT_TRUE(rec.sourceCalls.empty());
}

TEST_F(CacheTest, SourceFailureIsReturnedAndStoreFailureIsOnlyLogged) {
  rec.sourceResult = -11;
  EXPECT_EQ(-11, create(false));
  EXPECT_EQ(nullptr, program);
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: build program failed, ret=-11"));
  EXPECT_FALSE(qvtest::fileExists(file));

  // No folder for the cache: the program still comes back.
  rec.sourceResult = 0;
  rec.binaryResult = -42;
  const char* elsewhere = "/data/data/com.tavon.missing/odt_kernel.cache";
  EXPECT_EQ(0, create(true, recordBinary, recordSources, elsewhere));
  EXPECT_EQ(&rec.program, program);
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: store inner binary failed"));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: store binary failed"));
  EXPECT_EQ(2u, countLines("CLBinaryMgr::storeCache()->Failed, cache not found or writeable"));
}

TEST_F(CacheTest, StoreReplacesTheFileWhole) {
  write(std::string(1000, 'o'));
  const ino_t before = inode();
  const unsigned char data[] = {1, 2, 3};
  EXPECT_TRUE(CLBinaryMgr().storeCache(true, kCachePath, data, 3));
  EXPECT_EQ(header(3) + std::string("\1\2\3"), qvtest::readFile(file));
  EXPECT_NE(before, inode());
  // Nothing but the cache file is left in its folder.
  std::vector<std::string> names;
  if (DIR* dir = opendir((root.path() + "/data/data/com.tavon.camera").c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  EXPECT_EQ(std::vector<std::string>{"odt_kernel.cache"}, names);
}
