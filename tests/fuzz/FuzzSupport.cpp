/*
 * Keeps one temporary folder per process as the device root: deviceRoot creates it on first call,
 * publishes it in HOST_DEVICE_ROOT and registers its removal at exit, and writeDeviceFile places
 * files beneath it.
 */
#include "FuzzSupport.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace qvfuzz {

namespace {
std::string* gRoot = nullptr;

void removeRoot() {
  if (gRoot == nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(*gRoot, ec);
}
}  // namespace

const std::string& deviceRoot() {
  if (gRoot == nullptr) {
    char pattern[] = "/tmp/qv_fuzz_root_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      perror("mkdtemp");
      abort();
    }
    gRoot = new std::string(made);
    setenv("HOST_DEVICE_ROOT", gRoot->c_str(), 1);
    atexit(removeRoot);
  }
  return *gRoot;
}

bool writeDeviceFile(const std::string& devicePath, const uint8_t* data, size_t size) {
  const std::filesystem::path path = deviceRoot() + devicePath;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty input counts as written without calling fwrite, so data may then be null.
  const bool written = size == 0 || fwrite(data, 1, size, f) == size;
  // fclose flushes buffered bytes, so a failed close also reports failure.
  return fclose(f) == 0 && written;
}

}  // namespace qvfuzz
