/*
 * Creates one OpenCL engine for the whole test run, inside a temporary device root and with memory
 * accounting started first. It releases the engine at the end and checks that no accounted memory
 * remains. Each LaunchTest requires the engine and compares accounted memory with the baseline it
 * recorded. The helpers make, fill and read back CLBuffers through blocking host copies, and
 * collect captured log lines by tag.
 */
#include "LaunchFixture.h"

#include <stdlib.h>

#include <memory>

#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/log_capture.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"

namespace launchtest {

using framework::ocl::CLEngine;

namespace {

// Lives from environment SetUp to TearDown; deviceRoot dereferences it, so it is valid only in
// between.
std::unique_ptr<qvtest::TempDir> gRoot;

// The engine for the whole run; its release at the end leaves nothing accounted.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qvtest::startMemoryAccounting();
    gRoot = std::make_unique<qvtest::TempDir>();
    // Set before the engine is created, overwriting any earlier value.
    setenv("HOST_DEVICE_ROOT", gRoot->path().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(gRoot->path()));
    ASSERT_EQ(0, CLEngine::createInstance(false));
    ASSERT_EQ(0, CLEngine::getInstance()->init("transform", ocltest::kCachePath,
                                               CLEngine::KERNEL_COM_BINARY_FIRST));
  }
  void TearDown() override {
    // The check avoids deInit when SetUp stopped before creating the engine.
    if (CLEngine::getInstanceSync() != nullptr) {
      CLEngine::getInstance()->deInit("transform");
      CLEngine::releaseInstance();
    }
    EXPECT_NO_OUTSTANDING_MEMORY();
    // The temporary root is removed only after the engine is released.
    gRoot.reset();
  }
};

const ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

const std::string& deviceRoot() { return gRoot->path(); }

void LaunchTest::SetUp() {
  ASSERT_NE(nullptr, CLEngine::getInstanceSync()) << "no OpenCL engine";
  platform::logClear();
  // The per-test baseline that TearDown compares against.
  mBaseline = hr_ixen::AlgorithmMemory::getTotalMemSize();
}

void LaunchTest::TearDown() {
  EXPECT_EQ(mBaseline, hr_ixen::AlgorithmMemory::getTotalMemSize())
      << "accounted memory left behind";
}

CLBuffer makeBuffer(CLBuffer::CLMemType type, size_t w, size_t h, CLMemDataType dt,
                    const void* data) {
  CLBuffer b(type, w, h, dt, 3);
  if (data != nullptr) {
    // Blocking copy from a host buffer wrapped around data.
    CLBuffer host(kCpu, w, h, dt, 3, data);
    EXPECT_TRUE(host.copyTo(b, true));
  }
  return b;
}

std::vector<uint8_t> readBytes(CLBuffer& b) {
  CLBuffer host(kCpu, b.width(), b.height(), b.type(), 3);
  EXPECT_TRUE(b.copyTo(host, true));
  const uint8_t* p = static_cast<const uint8_t*>(host.hostPtr());
  // Returns b.total() bytes, or none when the host buffer has no pointer.
  return p != nullptr ? std::vector<uint8_t>(p, p + b.total()) : std::vector<uint8_t>();
}

void fillBytes(CLBuffer& b, uint8_t value) {
  uint8_t pattern[8];
  std::memset(pattern, value, sizeof pattern);
  ASSERT_EQ(0, b.setGpuMemTo(pattern));
}

// Uses the byte 0xA5; callers compare read-back bytes rather than this value.
void fillSentinel(CLBuffer& b) { fillBytes(b, 0xA5); }

std::vector<std::string> lines(const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines(tag)) out.push_back(e.text);
  return out;
}

std::vector<std::string> linesWith(const std::string& tag, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& e : qvtest::logLines(tag))
    if (e.text.find(text) != std::string::npos) out.push_back(e.text);
  return out;
}

}  // namespace launchtest
