// Fuzz target for the OpenCL program cache file: loadCache of CLBinaryMgr on the input as it
// stands (mostly a foreign identifier), on a cache file the manager wrote itself with the input
// as its body, and on that file damaged as the input's first bytes say (cut short, extended,
// another length field, one byte changed). A file accepted as valid must be exactly the header
// and the body it hands back, so that nothing malformed goes on to program creation. No OpenCL
// device is needed: nothing here creates a program.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "frameworks/gpu/ocl/CLBinaryMgr.h"
#include "platform/log_capture.h"

namespace {

constexpr char kCachePath[] = "/data/data/com.tavon.camera/cache/qv_program.bin";
constexpr size_t kHeadSize = 44;

std::vector<char> fileBytes() {
  std::vector<char> bytes;
  FILE* f = fopen((qvfuzz::deviceRoot() + kCachePath).c_str(), "rb");
  if (f == nullptr) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

uint64_t lengthField(const std::vector<char>& file) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) {
    v |= static_cast<uint64_t>(static_cast<unsigned char>(file[36 + i])) << (8 * i);
  }
  return v;
}

// loadCache on the file as it now stands. A result of 3 must describe the file exactly: its
// size is the header plus the length field, and the body is the rest of the file.
int loadAndCheck() {
  framework::ocl::CLBinaryMgr mgr;
  std::vector<char> body;
  const int result = mgr.loadCache(kCachePath, body);
  if (result < 0 || result > 3) abort();
  if (result == 3) {
    const std::vector<char> file = fileBytes();
    if (file.size() <= kHeadSize || file.size() != kHeadSize + body.size()) abort();
    if (lengthField(file) != body.size()) abort();
    if (memcmp(file.data() + kHeadSize, body.data(), body.size()) != 0) abort();
  }
  return result;
}

void writeFile(const std::vector<char>& bytes) {
  qvfuzz::replaceDeviceFile(kCachePath, reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::logClear();
  // The input as the whole file.
  if (!qvfuzz::replaceDeviceFile(kCachePath, data, size)) return 0;
  loadAndCheck();

  // A file the manager wrote, with the input as the body: read back whole, unless it is empty.
  framework::ocl::CLBinaryMgr mgr;
  const long length = static_cast<long>(size);
  qvfuzz::removeDeviceFile(kCachePath);  // renaming over a file can flush it, as truncating does
  if (!mgr.storeCache(true, kCachePath, data, length)) abort();
  const int stored = loadAndCheck();
  if (stored != (size == 0 ? 2 : 3)) abort();
  if (size == 0) return 0;

  // The same file damaged as the input's first bytes say.
  std::vector<char> file = fileBytes();
  const uint8_t op = data[0] % 4;
  uint64_t arg = 0;
  for (size_t i = 1; i < 9 && i < size; ++i) arg |= static_cast<uint64_t>(data[i]) << (8 * (i - 1));
  switch (op) {
    case 0:  // cut short
      file.resize(static_cast<size_t>(arg % file.size()));
      break;
    case 1:  // extended
      file.insert(file.end(), static_cast<size_t>(arg % 64) + 1, static_cast<char>(arg >> 8));
      break;
    case 2:  // another length field
      for (size_t i = 0; i < 8; ++i) file[36 + i] = static_cast<char>(arg >> (8 * i));
      break;
    default:  // one byte changed
      file[static_cast<size_t>(arg % file.size())] ^= static_cast<char>((arg >> 32) | 1);
      break;
  }
  writeFile(file);
  loadAndCheck();
  return 0;
}
