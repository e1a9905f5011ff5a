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

// Eight bytes, least significant first: 10 becomes 0x0a followed by seven zero bytes, the form of
// the header's length field.
std::string littleEndian(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

// Expected headers use the product's own identifier function, so they follow any change in how it
// is formed.
std::string identifier(const std::string& body) {
  return CLBinaryMgr::cacheIdentifier(body.data(), body.size());
}

// The header of a cache file holding body, with its length as given.
std::string header(const std::string& body, uint64_t length) {
  // A header is the 36-character identifier followed by the 8-byte length, 44 bytes in all, which
  // is the "preHead: 44" in the logged size errors.
  return identifier(body) + littleEndian(length);
}
std::string header(const std::string& body) { return header(body, body.size()); }

// The length is given explicitly, so NUL bytes inside the embedded binary are kept.
std::string builtInBinary() {
  return std::string(reinterpret_cast<const char*>(RESOURCE_KERNEL_BIN_CONTENTS),
                     RESOURCE_KERNEL_BIN_LENGTH);
}

// What the callbacks saw, and what they answer.
struct Recorder {
  // The first binary passed to each binary-callback call.
  std::vector<std::string> binaries;
  // The source texts of each source-callback call, in the order given.
  std::vector<std::vector<std::string>> sourceCalls;
  std::vector<std::vector<size_t>> sourceLengths;
  // Zero lets the matching callback succeed and hand out a program; any other value is returned as
  // the failure.
  int binaryResult = 0;
  int sourceResult = 0;
  // The bytes the source callback returns as the built program's binary, which the manager then
  // caches.
  std::string sourceBinary = "device binary";
  int program = 0;  // its address is the program handed out
};
// The callbacks are plain functions and reach the recorder through this pointer, which SetUp sets
// and TearDown clears; each callback also checks that the context it gets is this recorder.
Recorder* gRec = nullptr;

int recordBinary(void* ctx, const unsigned char** binaries, const size_t* lengths, void** program) {
  EXPECT_EQ(gRec, ctx);
  gRec->binaries.emplace_back(reinterpret_cast<const char*>(binaries[0]), lengths[0]);
  // A program is handed out only on success, so a refused binary leaves the caller's program
  // untouched.
  if (gRec->binaryResult == 0) *program = &gRec->program;
  return gRec->binaryResult;
}

int recordSources(void* ctx, unsigned count, const char** sources, const size_t* lengths,
                  void** program, std::vector<unsigned char>& binary) {
  EXPECT_EQ(gRec, ctx);
  // The manager must pass an empty vector for the built binary; on failure the callback returns
  // before filling it or the program.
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

// Each test gets a fresh temporary root exported as HOST_DEVICE_ROOT, so kCachePath resolves
// inside it and file names the real cache file there.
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
  // Returns 0 for a missing file; comparing inodes tells a file replaced by a new one from one
  // left in place.
  ino_t inode() {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  int create(bool binaryFirst, CLBinaryMgr::BinaryCallback bin = recordBinary,
             CLBinaryMgr::SourceCallback src = recordSources, const char* path = kCachePath) {
    // Cleared first, so a failed creation shows as null rather than as a previous test's program.
    program = nullptr;
    return CLBinaryMgr().wrapCreateClProgram(path, &rec, bin, src, &program, binaryFirst);
  }

  qvtest::TempDir root;
  // Initialised from root, so root must stay declared before env.
  qvtest::ScopedEnv env{"HOST_DEVICE_ROOT", root.path()};
  std::string file;
  Recorder rec;
  void* program = nullptr;
};

}  // namespace

// Thirty-six characters: a part fixed by the build, and a part that follows the body.
TEST_F(CacheTest, IdentifierCarriesTheBuildAndTheBody) {
  const std::string body = "program body";
  const std::string id = identifier(body);
  ASSERT_EQ(36u, id.size());
  // Hex digits and dashes only.
  for (char c : id) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c)) || c == '-') << id;
  EXPECT_EQ(id, identifier(body));
  const size_t build = CLBinaryMgr::kBuildIdSize;
  // Flipping the lowest bit of any single body byte leaves the first kBuildIdSize characters alone
  // and changes the rest.
  for (size_t i = 0; i < body.size(); ++i) {
    std::string changed = body;
    changed[i] ^= 0x01;
    const std::string other = identifier(changed);
    EXPECT_EQ(id.substr(0, build), other.substr(0, build)) << i;
    EXPECT_NE(id.substr(build), other.substr(build)) << i;
  }
  // Appending one NUL changes the identifier, so the body's length is part of it.
  EXPECT_NE(id, identifier(body + '\0')) << "a longer body";
}

TEST_F(CacheTest, LoadResults) {
  // Ten bytes with an embedded NUL, so nothing may treat the body as a C string.
  const std::string body = std::string("body\0bytes", 10);
  std::string flipped = body;
  flipped[5] ^= 0x40;
  // Thirty-six x's, which no identifier made of hex digits and dashes can equal.
  const std::string wrongId(36, 'x');
  struct Case {
    const char* what;
    bool present;
    std::string bytes;
    int result;
  } cases[] = {
      {"no file", false, "", 0},
      {"header only", true, header(""), 2},
      {"foreign identifier", true, wrongId + littleEndian(1) + "z", 1},
      {"one byte too long", true, header(body) + body + "!", 2},
      {"one byte short", true, header(body) + body.substr(1), 2},
      {"valid", true, header(body) + body, 3},
      {"length that wraps", true, header(body, ~uint64_t(0) - 20) + body, 2},
      {"body changed in place", true, header(body) + flipped, 1},
  };
  // Result codes as the cases use them: 0 no file, 1 identifier mismatch, 2 bad size, 3 valid body
  // handed out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(file.c_str());
    if (c.present) write(c.bytes);
    std::vector<char> out;
    EXPECT_EQ(c.result, CLBinaryMgr().loadCache(kCachePath, out));
    if (c.result == 3) {
      EXPECT_EQ(body, std::string(out.data(), out.size()));
    } else {
      EXPECT_TRUE(out.empty()) << "no body handed out";
    }
  }
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Failed, cache not found or unreadable"));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Invalid cache size: 44"));
  // Another build: this build's part beside the body part read. A changed body: the identifier
  // of the body read.
  const std::string buildPart = identifier("").substr(0, CLBinaryMgr::kBuildIdSize);
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Cache id mismatched:{o=" + buildPart +
                           wrongId.substr(CLBinaryMgr::kBuildIdSize) + ", r=" + wrongId + "}."));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Cache id mismatched:{o=" +
                           identifier(flipped) + ", r=" + identifier(body) + "}."));
  // 55 is the 44-byte header plus the 10-byte body plus one extra byte; 53 below is 44 plus a body
  // one byte short.
  EXPECT_EQ(
      1u,
      countLines("CLBinaryMgr::loadCache()->Invalid cache size: 55, preHead: 44, body size: 10"));
  EXPECT_EQ(
      1u,
      countLines("CLBinaryMgr::loadCache()->Invalid cache size: 53, preHead: 44, body size: 10"));
  // The identifier read back is logged as exactly its 36 characters.
  EXPECT_EQ(5u, countLines("CLBinaryMgr::loadCache()->cache tag:<" + identifier(body) + ">"));
  // The five lines above come from the five cases whose header was built from body (too long,
  // short, valid, wrapping length, changed in place); the foreign case logs its x's once.
  EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->cache tag:<" + wrongId + ">"));
}

TEST_F(CacheTest, FirstRunStoresTheBuiltInBinaryAndUsesIt) {
  EXPECT_EQ(0, create(true));
  EXPECT_EQ(&rec.program, program);
  ASSERT_EQ(1u, rec.binaries.size());
  EXPECT_EQ(builtInBinary(), rec.binaries[0]);
  EXPECT_TRUE(rec.sourceCalls.empty());
  EXPECT_EQ(header(builtInBinary()) + builtInBinary(), qvtest::readFile(file));
  // The stored file is the 44-byte header plus the whole built-in binary.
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
  // Four kernel sources reach the source callback in a single call.
  for (int i = 0; i < 4; ++i) {
    // In order, with lengths that leave out the terminating NUL.
    EXPECT_EQ(std::string(RESOURCE_KERNEL_SOURCE_CONTENTS[i]), rec.sourceCalls[0][i]) << i;
    EXPECT_EQ(strlen(RESOURCE_KERNEL_SOURCE_CONTENTS[i]), rec.sourceLengths[0][i]) << i;
  }
  EXPECT_EQ(header(rec.sourceBinary) + rec.sourceBinary, qvtest::readFile(file));

  // The next creation takes the cached binary and leaves the file alone.
  const ino_t before = inode();
  // Resetting sets binaryResult back to 0, so the device now accepts the cached binary.
  rec = Recorder();
  EXPECT_EQ(0, create(true));
  ASSERT_EQ(1u, rec.binaries.size());
  EXPECT_EQ("device binary", rec.binaries[0]);
  EXPECT_TRUE(rec.sourceCalls.empty());
  // An unchanged inode shows the file was neither rewritten nor replaced.
  EXPECT_EQ(before, inode());
  EXPECT_EQ(header(rec.sourceBinary) + rec.sourceBinary, qvtest::readFile(file));
}

TEST_F(CacheTest, SourcesOnlyNeverReadsTheFileAndLeavesTheBareBinary) {
  write(header("junk") + "junk");
  EXPECT_EQ(0, create(false));
  EXPECT_TRUE(rec.binaries.empty());
  EXPECT_EQ(1u, rec.sourceCalls.size());
  EXPECT_EQ(0u, countLines("CLBinaryMgr::loadCache()"));
  // Without binary-first the built binary is written bare, with no header, so the earlier "junk"
  // cache is never read.
  EXPECT_EQ(rec.sourceBinary, qvtest::readFile(file));
  // A bare binary never passes as a cache file.
  std::vector<char> out;
  EXPECT_NE(3, CLBinaryMgr().loadCache(kCachePath, out));
}

TEST_F(CacheTest, MissingPathOrCallback) {
  // A null path fails before anything is written, so no cache file appears.
  EXPECT_EQ(-1001, create(true, recordBinary, recordSources, nullptr));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: invalid cache file path."));
  EXPECT_FALSE(qvtest::fileExists(file));

  // A null binary callback is rejected even though a source callback is present, and no sources
  // are built.
  EXPECT_EQ(-1001, create(true, nullptr, recordSources));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: invalid bin program callback."));
  EXPECT_TRUE(rec.sourceCalls.empty());

  EXPECT_EQ(-1001, create(false, recordBinary, nullptr));
  rec.binaryResult = -42;
  // The missing source callback is reported both without binary-first and after a refused binary,
  // hence the two log lines.
  EXPECT_EQ(-1001, create(true, recordBinary, nullptr));
  EXPECT_EQ(2u,
            countLines("CLBinaryMgr::createClProgram()->Error: invalid source program callback."));
  EXPECT_EQ(nullptr, program);
  EXPECT_TRUE(rec.sourceCalls.empty());
}

TEST_F(CacheTest, SourceFailureIsReturnedAndStoreFailureIsOnlyLogged) {
  rec.sourceResult = -11;
  // The source callback's failure code comes back unchanged and nothing is cached.
  EXPECT_EQ(-11, create(false));
  EXPECT_EQ(nullptr, program);
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Error: build program failed, ret=-11"));
  EXPECT_FALSE(qvtest::fileExists(file));

  // No folder for the cache: the program still comes back.
  rec.sourceResult = 0;
  rec.binaryResult = -42;
  const char* elsewhere = "/data/data/com.tavon.missing/odt_kernel.cache";
  // The folder does not exist, so the store of the built-in binary and the store of the source
  // binary both fail, yet creation still returns the program.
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
  // A 1000-byte file becomes exactly 44 header bytes plus 3 body bytes.
  EXPECT_TRUE(CLBinaryMgr().storeCache(true, kCachePath, data, 3));
  EXPECT_EQ(header("\1\2\3") + std::string("\1\2\3"), qvtest::readFile(file));
  // A different inode means a new file replaced the old one rather than being written over it.
  EXPECT_NE(before, inode());
  // Nothing but the cache file is left in its folder.
  std::vector<std::string> names;
  // Checks that no temporary file is left beside the cache after the replacement.
  if (DIR* dir = opendir((root.path() + "/data/data/com.tavon.camera").c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  EXPECT_EQ(std::vector<std::string>{"odt_kernel.cache"}, names);
}

// A cache whose body was damaged in place (same identifier, same length) never reaches the
// binary callback: the program comes from the built-in binary or the sources, and the file is
// rewritten.
TEST_F(CacheTest, BodyChangedInPlaceIsRebuiltAndRewritten) {
  rec.binaryResult = -42;  // the built-in binary is refused: the device binary gets cached
  ASSERT_EQ(0, create(true));
  const std::string valid = qvtest::readFile(file);
  ASSERT_EQ(header(rec.sourceBinary) + rec.sourceBinary, valid);

  // Damages the first body byte, just after the 44-byte header, and then the last byte; either way
  // the identifier computed from the body no longer matches, the cached binary is never offered,
  // and the rebuilt source binary brings back the same file.
  for (size_t at : {size_t{44}, valid.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = valid;
    damaged[at] ^= 0x10;
    write(damaged);
    rec = Recorder();
    rec.binaryResult = -42;
    platform::logClear();
    EXPECT_EQ(0, create(true));
    EXPECT_EQ(&rec.program, program);
    ASSERT_EQ(1u, rec.binaries.size());
    EXPECT_EQ(builtInBinary(), rec.binaries[0]) << "only the built-in binary is tried";
    EXPECT_EQ(1u, rec.sourceCalls.size());
    EXPECT_EQ(1u, countLines("CLBinaryMgr::loadCache()->Cache id mismatched:"));
    EXPECT_EQ(valid, qvtest::readFile(file));
  }

  // With a built-in binary the device takes, the damaged file is replaced by that binary.
  std::string damaged = valid;
  // Offset 50 lies inside the 13-byte "device binary" body (bytes 44 to 56), so the identifier
  // check fails again, but this time the built-in binary is accepted.
  damaged[50] ^= 0x01;
  write(damaged);
  rec = Recorder();
  EXPECT_EQ(0, create(true));
  ASSERT_EQ(1u, rec.binaries.size());
  EXPECT_EQ(builtInBinary(), rec.binaries[0]);
  EXPECT_TRUE(rec.sourceCalls.empty());
  EXPECT_EQ(header(builtInBinary()) + builtInBinary(), qvtest::readFile(file));
}
