// Fixture of the launcher suites: one OpenCL engine for the process with the program
// "transform" registered (device-path root in a temporary folder), buffers filled from and read
// back to host vectors, and the captured log lines of one call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frameworks/gpu/ocl/CLBuffer.h"
#include "modules/odt/ocl/DownTransform.h"

namespace launchtest {

using framework::ocl::CLBuffer;
using framework::ocl::CLMemDataType;

constexpr CLBuffer::CLMemType kCpu = CLBuffer::CLMEM_CPU_MEM;
constexpr CLBuffer::CLMemType kBuf = CLBuffer::CLMEM_GPU_BUF;
constexpr CLBuffer::CLMemType kImg = CLBuffer::CLMEM_GPU_IMG;

constexpr CLMemDataType U8C1 = framework::ocl::CLMEM_U8C1;
constexpr CLMemDataType U8C3 = framework::ocl::CLMEM_U8C3;
constexpr CLMemDataType U16C1 = framework::ocl::CLMEM_U16C1;
constexpr CLMemDataType F16C4 = framework::ocl::CLMEM_F16C4;
constexpr CLMemDataType F32C1 = framework::ocl::CLMEM_F32C1;
constexpr CLMemDataType F32C3 = framework::ocl::CLMEM_F32C3;

// The device-path root of the process (the engine's cache file and the dumps live under it).
const std::string& deviceRoot();

// Each test starts with an empty log and must give back every accounted byte it took.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  size_t mBaseline = 0;
};

// A read-write GPU buffer or image; when data is given (width x height x channels elements of
// the buffer's element size) it is copied in.
CLBuffer makeBuffer(CLBuffer::CLMemType type, size_t w, size_t h, CLMemDataType dt,
                    const void* data = nullptr);
template <typename T>
CLBuffer upload(CLBuffer::CLMemType type, size_t w, size_t h, CLMemDataType dt,
                const std::vector<T>& data) {
  EXPECT_EQ(data.size() * sizeof(T), w * h * ((dt & 3) + 1) * ((dt >> 4) & 0xF));
  return makeBuffer(type, w, h, dt, data.data());
}

// Every element, read back with a blocking copy.
std::vector<uint8_t> readBytes(CLBuffer& b);
template <typename T>
std::vector<T> readBack(CLBuffer& b) {
  std::vector<uint8_t> bytes = readBytes(b);
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}
// Fills every byte with value (the fill is queued; a later read or launch sees it).
void fillBytes(CLBuffer& b, uint8_t value);
// Fills every byte with 0xA5.
void fillSentinel(CLBuffer& b);

// Texts of the lines captured under tag.
std::vector<std::string> lines(const std::string& tag);
// Lines under tag containing text.
std::vector<std::string> linesWith(const std::string& tag, const std::string& text);

}  // namespace launchtest
