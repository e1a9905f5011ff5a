// A fixture for the suites that share one OpenCL engine with the program "transform" on the
// driver stand-in: building the program is the slow part. The suite runs under a device-path
// root of its own as device "adreno", with the allocator accounted; the engine's release at the
// end of the suite leaves nothing outstanding, and each test leaves the accounted memory as it
// found it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/log_capture.h"
#include "support/MemoryCheck.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"

namespace ocltest {

class TransformEngineSuite : public ::testing::Test {
 protected:
  // leakMessage: what a test that leaves accounted memory behind is told.
  explicit TransformEngineSuite(const char* leakMessage) : mLeakMessage(leakMessage) {}

  static void SetUpTestSuite() {
    using framework::ocl::CLEngine;
    sRoot = std::make_unique<qvtest::TempDir>();
    sRootEnv = std::make_unique<qvtest::ScopedEnv>("HOST_DEVICE_ROOT", sRoot->path());
    sDevice = std::make_unique<qvtest::ScopedEnv>("QV_OCL_DEVICE", "adreno");
    makeCacheFolder(sRoot->path());
    qvtest::startMemoryAccounting();
    ASSERT_EQ(0, CLEngine::createInstance(false));
    ASSERT_EQ(0, CLEngine::getInstance()->init("transform", kCachePath,
                                               CLEngine::KERNEL_COM_BINARY_FIRST));
  }
  static void TearDownTestSuite() {
    using framework::ocl::CLEngine;
    while (CLEngine::getInstanceSync() != nullptr) CLEngine::releaseInstance();
    EXPECT_NO_OUTSTANDING_MEMORY();
    sDevice.reset();
    sRootEnv.reset();
    sRoot.reset();
  }
  void SetUp() override {
    ASSERT_NE(nullptr, framework::ocl::CLEngine::getInstanceSync());
    mMemoryBefore = hr_ixen::AlgorithmMemory::getTotalMemSize();
    platform::logClear();
  }
  void TearDown() override {
    EXPECT_EQ(mMemoryBefore, hr_ixen::AlgorithmMemory::getTotalMemSize()) << mLeakMessage;
  }

 private:
  const char* mLeakMessage;
  size_t mMemoryBefore = 0;
  inline static std::unique_ptr<qvtest::TempDir> sRoot;
  inline static std::unique_ptr<qvtest::ScopedEnv> sRootEnv;
  inline static std::unique_ptr<qvtest::ScopedEnv> sDevice;
};

}  // namespace ocltest
