// Program creation for the engine's one OpenCL program, and the program cache file.
#include "frameworks/gpu/ocl/CLBinaryMgr.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "platform/device_path.h"

namespace framework {
namespace ocl {

namespace {

constexpr size_t kIdSize = 36;
constexpr size_t kHeadSize = kIdSize + sizeof(uint64_t);
constexpr int kInvalidArgument = -1001;

// 64-bit FNV-1a, continued from seed.
uint64_t fnv1a(uint64_t seed, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    seed ^= p[i];
    seed *= 0x100000001b3ULL;
  }
  return seed;
}

// The registered sources. Plain constant-initialised data, so a registration from another file's
// static initialiser is safe whichever file the loader initialises first.
struct ProgramSources {
  const char* const* texts;
  unsigned count;
};
ProgramSources gProgramSources = {nullptr, 0};

// The registered sources as handed to the compiler: lengths without the terminating NUL, so that
// no NUL ends up inside the program text.
struct SourceTable {
  SourceTable()
      : count(gProgramSources.count), sources(new const char*[count]), lengths(new size_t[count]) {
    for (unsigned i = 0; i < count; ++i) {
      sources[i] = gProgramSources.texts[i];
      lengths[i] = strlen(sources[i]);
    }
  }
  const unsigned count;
  const std::unique_ptr<const char*[]> sources;
  const std::unique_ptr<size_t[]> lengths;
};

void putLittleEndian(unsigned char* out, uint64_t v) {
  for (size_t i = 0; i < sizeof v; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t getLittleEndian(const unsigned char* in) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof v; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// 64-bit FNV-1a digest of the sources (with their lengths) and the built-in binary.
uint64_t buildDigest() {
  static const uint64_t digest = [] {
    const SourceTable table;
    uint64_t a = 0xcbf29ce484222325ULL;
    for (unsigned i = 0; i < table.count; ++i) {
      a = fnv1a(a, &table.lengths[i], sizeof table.lengths[i]);
      a = fnv1a(a, table.sources[i], table.lengths[i]);
    }
    a = fnv1a(a, &RESOURCE_KERNEL_BIN_LENGTH, sizeof RESOURCE_KERNEL_BIN_LENGTH);
    return fnv1a(a, RESOURCE_KERNEL_BIN_CONTENTS, RESOURCE_KERNEL_BIN_LENGTH);
  }();
  return digest;
}

}  // namespace

void setProgramSources(const char* const* sources, unsigned count) {
  gProgramSources = {sources, sources != nullptr ? count : 0};
}

// Every FNV-1a step is a bijection of the running value for a given byte, so bodies of one
// length that differ in a single byte always have different digests.
std::string CLBinaryMgr::cacheIdentifier(const void* body, size_t size) {
  const uint64_t a = buildDigest();
  const uint64_t b = fnv1a(a ^ 0x9e3779b97f4a7c15ULL, body, body != nullptr ? size : 0);
  char text[kIdSize + 1];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
           static_cast<unsigned>(a >> 16) & 0xffffu, static_cast<unsigned>(a) & 0xffffu,
           static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return std::string(text, kIdSize);
}

int CLBinaryMgr::wrapCreateClProgram(const char* cachePath, void* context,
                                     BinaryCallback binaryCallback, SourceCallback sourceCallback,
                                     void** program, bool binaryFirst) {
  if (cachePath == nullptr) {
    ZV_LOGI("CLBinaryMgr::createClProgram()->Error: invalid cache file path.");
    return kInvalidArgument;
  }
  if (binaryFirst) {
    std::vector<char> buffer;
    if (loadCache(cachePath, buffer) != 3) {
      const size_t length = static_cast<size_t>(RESOURCE_KERNEL_BIN_LENGTH);
      buffer.resize(length);
      hr_ixen::Native::memcpy(buffer.data(), RESOURCE_KERNEL_BIN_CONTENTS, length, length, length,
                              "CLBinaryMgr", 57);
      if (storeCache(true, cachePath, RESOURCE_KERNEL_BIN_CONTENTS, static_cast<long>(length))) {
        ZV_LOGI("CLBinaryMgr::createClProgram()->Info: store inner binary suc");
      } else {
        ZV_LOGI("CLBinaryMgr::createClProgram()->Error: store inner binary failed");
      }
    }
    if (binaryCallback == nullptr) {
      ZV_LOGI("CLBinaryMgr::createClProgram()->Error: invalid bin program callback.");
      return kInvalidArgument;
    }
    const unsigned char* binary = reinterpret_cast<const unsigned char*>(buffer.data());
    const size_t length = buffer.size();
    void* created = nullptr;
    if (binaryCallback(context, &binary, &length, &created) == 0 && created != nullptr) {
      *program = created;
      return 0;
    }
    ZV_LOGI("CLBinaryMgr::createClProgram()->Info: create by cache failed");
  }

  if (sourceCallback == nullptr) {
    ZV_LOGI("CLBinaryMgr::createClProgram()->Error: invalid source program callback.");
    return kInvalidArgument;
  }
  const SourceTable table;
  std::vector<unsigned char> binary;
  void* created = nullptr;
  int ret = sourceCallback(context, table.count, table.sources.get(), table.lengths.get(), &created,
                           binary);
  if (ret != 0 || created == nullptr) {
    ZV_LOGI("CLBinaryMgr::createClProgram()->Error: build program failed, ret=%d", ret);
    return ret;
  }
  if (!storeCache(binaryFirst, cachePath, binary.data(), static_cast<long>(binary.size())))
    ZV_LOGI("CLBinaryMgr::createClProgram()->Error: store binary failed");
  *program = created;
  return 0;
}

int CLBinaryMgr::loadCache(const char* path, std::vector<char>& body) {
  std::ifstream in(platform::devicePath(path), std::ios::binary | std::ios::ate);
  if (!in.is_open()) {
    ZV_LOGI("CLBinaryMgr::loadCache()->Failed, cache not found or unreadable");
    return 0;
  }
  const long long size = static_cast<long long>(in.tellg());
  if (size <= static_cast<long long>(kHeadSize)) {
    ZV_LOGI("CLBinaryMgr::loadCache()->Invalid cache size: %lld", size);
    return 2;
  }
  ZV_LOGI("CLBinaryMgr::loadCache()->cache size: %lld", size);
  if (!in.seekg(0, std::ios::beg)) {
    ZV_LOGI("CLBinaryMgr::loadCache()->Invalid cache file ptr");
    return 2;
  }
  char id[kIdSize + 1] = {};
  if (!in.read(id, kIdSize)) return 2;
  ZV_LOGI("CLBinaryMgr::loadCache()->cache tag:<%s>", id);
  // The build part is checked now; the body part once the body is read. The expected text of a
  // build mismatch shows this build's part followed by the file's body part.
  std::string expected = cacheIdentifier(nullptr, 0);
  if (expected.compare(0, kBuildIdSize, id, kBuildIdSize) != 0) {
    expected.replace(kBuildIdSize, std::string::npos, id + kBuildIdSize);
    ZV_LOGI("CLBinaryMgr::loadCache()->Cache id mismatched:{o=%s, r=%s}.", expected.c_str(), id);
    return 1;
  }
  unsigned char lengthBytes[sizeof(uint64_t)];
  if (!in.read(reinterpret_cast<char*>(lengthBytes), sizeof lengthBytes)) return 2;
  const uint64_t length = getLittleEndian(lengthBytes);
  // Compared against what the file holds past the header, so a huge length cannot wrap.
  if (length != static_cast<uint64_t>(size) - kHeadSize) {
    ZV_LOGI("CLBinaryMgr::loadCache()->Invalid cache size: %lld, preHead: %zu, body size: %ld",
            size, kHeadSize, static_cast<long>(length));
    return 2;
  }
  body.resize(static_cast<size_t>(length));
  if (!in.read(body.data(), static_cast<std::streamsize>(length))) {
    body.clear();
    return 2;
  }
  // A body changed after it was written is treated like a cache of another build.
  expected = cacheIdentifier(body.data(), body.size());
  if (expected.compare(0, kIdSize, id, kIdSize) != 0) {
    ZV_LOGI("CLBinaryMgr::loadCache()->Cache id mismatched:{o=%s, r=%s}.", expected.c_str(), id);
    body.clear();
    return 1;
  }
  return 3;
}

bool CLBinaryMgr::storeCache(const bool& withHeader, const char* path, const unsigned char* data,
                             const long& size) {
  // Written to a temporary file in the same folder and renamed over the old one, so that a
  // reader (another engine in this process, or another process) never sees a partial file.
  const std::string target = platform::devicePath(path);
  std::string temp = target + ".XXXXXX";
  int fd = target.empty() || size < 0 || (size > 0 && data == nullptr) ? -1 : mkstemp(&temp[0]);
  if (fd < 0) {
    ZV_LOGI("CLBinaryMgr::storeCache()->Failed, cache not found or writeable");
    return false;
  }
  bool ok = true;
  if (withHeader) {
    unsigned char head[kHeadSize];
    memcpy(head, cacheIdentifier(data, static_cast<size_t>(size)).data(), kIdSize);
    putLittleEndian(head + kIdSize, static_cast<uint64_t>(size));
    if (!writeAll(fd, head, sizeof head)) {
      ZV_LOGI("CLBinaryMgr::storeCache()->Failed, cache not writeable");
      ok = false;
    }
  }
  if (ok && size > 0) ok = writeAll(fd, data, static_cast<size_t>(size));
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace ocl
}  // namespace framework
