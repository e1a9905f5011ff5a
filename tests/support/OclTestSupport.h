// Helpers shared by the suites that run OpenCL on the driver stand-in.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace ocltest {

// The engine's program cache file (a device path), and the folders it needs under a device-path
// root.
constexpr const char* kCachePath = "/data/data/com.tavon.camera/odt_kernel.cache";
inline void makeCacheFolder(const std::string& root) {
  for (const char* d : {"/data", "/data/data", "/data/data/com.tavon.camera"})
    ASSERT_EQ(0, mkdir((root + d).c_str(), 0755));
}

// A memfd-backed block mapped into the test, as a graphic buffer would be: a real file
// descriptor (at least 1) and a shared mapping.
struct SharedBlock {
  explicit SharedBlock(size_t bytes) : size(bytes) {
    fd = memfd_create("ocl_test_block", MFD_CLOEXEC);
    EXPECT_GE(fd, 1);
    EXPECT_EQ(0, ftruncate(fd, static_cast<off_t>(bytes)));
    addr = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    EXPECT_NE(MAP_FAILED, addr);
    memset(addr, 0, bytes);
  }
  ~SharedBlock() {
    munmap(addr, size);
    close(fd);
  }
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  float* floats() const { return static_cast<float*>(addr); }

  int fd = -1;
  void* addr = nullptr;
  size_t size;
};

// Texts of the lines logged under the OpenCL framework's tag that contain text.
inline std::vector<std::string> linesWith(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines("zuveravoz"))
    if (e.text.find(text) != std::string::npos) out.push_back(e.text);
  return out;
}

inline size_t countLines(const std::string& text) { return linesWith(text).size(); }

}  // namespace ocltest
