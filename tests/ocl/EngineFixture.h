// Fixture of the suites that run the OpenCL engine on the driver stand-in with the float-only
// test program (support/FloatProgram.cpp).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OclTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "frameworks/gpu/ocl/CLEngineMem.h"

namespace ocltest {

using framework::ocl::CLEngine;
using framework::ocl::CLEngineMem;
using framework::ocl::CLKernelArgsBuilder;

constexpr const char* kTag = "transform";

// Each test starts with no engine, the memory accounting on, the device-path root in a fresh
// folder holding the cache file's folder, the Adreno personality and an empty log; it must
// release every engine it takes, and leave no accounted memory behind.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(nullptr, CLEngine::getInstanceSync()) << "an earlier test left an engine";
    hr_ixen::AlgorithmMemory::memTraceInit(256);
    ASSERT_EQ(0u, hr_ixen::AlgorithmMemory::getTotalMemSize());
    ASSERT_NO_FATAL_FAILURE(makeCacheFolder(root.path()));
    platform::logClear();
  }
  void TearDown() override {
    const bool left = CLEngine::getInstanceSync() != nullptr;
    while (CLEngine::getInstanceSync() != nullptr) CLEngine::releaseInstance();
    EXPECT_FALSE(left) << "the test left an engine";
    EXPECT_EQ(0u, hr_ixen::AlgorithmMemory::getTotalMemSize());
    hr_ixen::AlgorithmMemory::memTraceInit(0);
  }

  // Takes an engine reference and registers the test program under kTag.
  CLEngine* startEngine(bool profiling = false,
                        CLEngine::KernelComMode mode = CLEngine::KERNEL_COM_BINARY_FIRST) {
    EXPECT_EQ(0, CLEngine::createInstance(profiling));
    CLEngine* engine = CLEngine::getInstance();
    EXPECT_EQ(0, engine->init(kTag, kCachePath, mode));
    return engine;
  }

  std::string cacheFile() const { return root.path() + kCachePath; }

  qvtest::TempDir root;
  qvtest::ScopedEnv rootEnv{"HOST_DEVICE_ROOT", root.path()};
  qvtest::ScopedEnv device{"QV_OCL_DEVICE", "adreno"};
};

// Buffer contents read back with a blocking copy.
template <typename T>
std::vector<T> readBack(cl_mem mem, size_t count) {
  std::vector<T> out(count);
  EXPECT_EQ(0, CLEngineMem::copyBufferToCpu(mem, count * sizeof(T), out.data(), 1));
  return out;
}

// Runs fill_float (out[i] = scale * i) over n floats, blocking.
inline int fillFloats(CLEngine* engine, cl_mem out, size_t n, float scale = 2.0f) {
  CLKernelArgsBuilder args;
  args.appendArg(out).appendArg(scale);
  const size_t global[1] = {n};
  return engine->runKernel(kTag, "fill_float", args, 1, nullptr, global, nullptr, true);
}

}  // namespace ocltest
