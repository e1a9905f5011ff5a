// The OpenCL entry-point loader against the system loader and two fake libraries, and the
// engine's failure path on a runtime without a GPU device. Each group runs as its own process
// with its own library path (see CMakeLists.txt): RealLibrary and PlainDevice with the system
// loader first, MissingEntryPoint with a fake lacking one entry point loaded by absolute path,
// UnloadableLibrary with a "libOpenCL.so" that cannot load first on the path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/OclTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"
#include "frameworks/gpu/ocl/CLApiWrap.h"
#include "frameworks/gpu/ocl/CLEngine.h"

using framework::ocl::CLApi;
using framework::ocl::CLEngine;
using ocltest::countLines;
using ocltest::linesWith;

namespace {

// The system loader never frees a few blocks it allocates; an extra reference keeps it mapped
// after the product closes it, so the leak checker can tell whose blocks they are.
void* const gKeepSystemLoader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);

// Accounting switched on for a scope, so that the table's registration shows in the usage.
struct AccountingOn {
  AccountingOn() { hr_ixen::AlgorithmMemory::memTraceInit(256); }
  ~AccountingOn() { hr_ixen::AlgorithmMemory::memTraceInit(0); }
};

}  // namespace

TEST(RealLibrary, LoadsEveryRequiredEntryPointAndWarnsOfTheArmImport) {
  platform::logClear();
  AccountingOn accounting;
  const size_t before = hr_ixen::AlgorithmMemory::getInternalMemSize();
  {
    CLApi api;
    ASSERT_NE(nullptr, api.m_LibHandle);
    ASSERT_NE(nullptr, api.m_Wrapper);
    EXPECT_EQ(before + sizeof(framework::ocl::CLApiWrapper_t),
              hr_ixen::AlgorithmMemory::getInternalMemSize());

    // Every slot holds exactly its own entry point.
    const struct {
      const char* name;
      void* slot;
    } slots[] = {
#define QV_SLOT(name) {#name, reinterpret_cast<void*>(api.m_Wrapper->name)},
        QV_CL_REQUIRED_ENTRY_POINTS(QV_SLOT)
#undef QV_SLOT
    };
    EXPECT_EQ(111u, sizeof slots / sizeof slots[0]);
    for (const auto& s : slots) EXPECT_EQ(dlsym(api.m_LibHandle, s.name), s.slot) << s.name;

    // The optional Arm import is absent here: one warning line, a null slot, and a
    // forwarder that returns null and leaves the error code alone.
    EXPECT_EQ(nullptr, api.m_Wrapper->clImportMemoryARM);
    auto warnings = linesWith("CLApi::initApis()->dlsym symbol <");
    ASSERT_EQ(1u, warnings.size());
    const std::string prefix = "CLApi::initApis()->dlsym symbol <clImportMemoryARM>, warning: ";
    EXPECT_EQ(0u, warnings[0].find(prefix)) << warnings[0];
    EXPECT_NE(std::string::npos, warnings[0].find("clImportMemoryARM", prefix.size()))
        << warnings[0];
    cl_int sentinel = 12345;
    int fd = 3;
    EXPECT_EQ(nullptr, api.importMemoryARM(nullptr, 0, nullptr, &fd, 16, &sentinel));
    EXPECT_EQ(12345, sentinel);

    // A forwarder reaches the runtime.
    cl_uint platforms = 0;
    EXPECT_EQ(CL_SUCCESS, api.getPlatformIDs(0, nullptr, &platforms));
    EXPECT_GE(platforms, 1u);

    // The exported helpers.
    void* handle = nullptr;
    EXPECT_FALSE(api.loadLibraryFromPath("", &handle));
    EXPECT_EQ(1u, countLines("CLApi::loadLibraryFromPath()->Error: {} invalid."));
    EXPECT_FALSE(api.loadLibraryFromPath("libqv_no_such_library.so", &handle));
    EXPECT_EQ(
        1u,
        countLines(
            "CLApi::loadLibraryFromPath()->Error: load lib {libqv_no_such_library.so} failed ["));
    EXPECT_EQ(nullptr, handle);
    ASSERT_TRUE(api.loadLibraryFromPath("libOpenCL.so", &handle));
    void* table = nullptr;
    EXPECT_TRUE(api.initApis(handle, &table));
    EXPECT_EQ(
        dlsym(handle, "clFinish"),
        reinterpret_cast<void*>(static_cast<framework::ocl::CLApiWrapper_t*>(table)->clFinish));
    api.releaseApis(table);
    api.releaseLibHandle(handle);

    // A released table leaves only the library to close.
    api.releaseApis(api.m_Wrapper);
    api.m_Wrapper = nullptr;
    EXPECT_EQ(before, hr_ixen::AlgorithmMemory::getInternalMemSize());
  }
  EXPECT_EQ(before, hr_ixen::AlgorithmMemory::getInternalMemSize());
  CLApi again;
  EXPECT_EQ(0, again.releaseResources());
  EXPECT_EQ(nullptr, again.m_LibHandle);
  EXPECT_EQ(nullptr, again.m_Wrapper);
  EXPECT_EQ(0, again.releaseResources());
}

TEST(MissingEntryPoint, FailsAtTheMissingNameAndLeavesNothingOpen) {
  const char* fake = QV_FAKE_MISSING_ENTRY;
  // Loaded by absolute path first: its soname makes it the library "libOpenCL.so".
  void* own = dlopen(fake, RTLD_NOW);
  ASSERT_NE(nullptr, own) << dlerror();
  platform::logClear();
  AccountingOn accounting;
  const size_t before = hr_ixen::AlgorithmMemory::getInternalMemSize();
  try {
    CLApi api;
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("load openCL api failed", e.what());
  }
  EXPECT_EQ(before, hr_ixen::AlgorithmMemory::getInternalMemSize());
  auto lines = linesWith("CLApi::initApis()->dlsym symbol <");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u,
            lines[0].find(
                "CLApi::initApis()->dlsym symbol <clSetProgramSpecializationConstant>, error: "))
      << lines[0];
  EXPECT_EQ(0u, countLines("clImportMemoryARM"));

  // The loader closed its handle: once ours goes, the fake is gone.
  EXPECT_EQ(0, dlclose(own));
  EXPECT_EQ(nullptr, dlopen(fake, RTLD_NOW | RTLD_NOLOAD));
}

TEST(UnloadableLibrary, ThrowsAndLogsTheLoaderError) {
  platform::logClear();
  try {
    CLApi api;
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("load <libOpenCL.so> failed", e.what());
  }
  auto lines = linesWith("CLApi::loadLibraryFromPath()->Error: load lib {libOpenCL.so} failed [");
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("libqv_ocl_absent_dep.so")) << lines[0];
  EXPECT_EQ(lines[0].size() - 2, lines[0].rfind("]."));

  // The engine's creation passes the exception on, stores nothing and tries again next time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(CLEngine::createInstance(false), std::runtime_error);
    EXPECT_EQ(nullptr, CLEngine::getInstanceSync());
  }
  EXPECT_EQ(3u,
            countLines("CLApi::loadLibraryFromPath()->Error: load lib {libOpenCL.so} failed ["));
  EXPECT_EQ(0u, countLines("createInstance()->Info: finished"));
  auto pushes = linesWith("======>>>CLEngine::createInstance()->Info: push, ptr=");
  ASSERT_EQ(2u, pushes.size());
  for (const std::string& line : pushes)
    EXPECT_NE(std::string::npos, line.find(", ref count=0.")) << line;
}

TEST(PlainDevice, WithoutAGpuTheRuntimeFailsOnceAndEverythingReportsNoQueue) {
  qvtest::TempDir root;
  qvtest::ScopedEnv env("HOST_DEVICE_ROOT", root.path());
  platform::logClear();
  ASSERT_EQ(0, CLEngine::createInstance(false));
  CLEngine* engine = CLEngine::getInstance();
  const std::string path = ocltest::kCachePath;

  EXPECT_EQ(-1, engine->init("transform", path.c_str(), CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(1u, countLines("CLEngine::initRuntime()->Error: [-1] with clGetDeviceIDs for GPU."));
  EXPECT_EQ(1u, countLines("CLEngine::init()->Error: init ocl runtime failed, err=-1"));

  // The set-up is not retried: program creation finds no context.
  EXPECT_EQ(-44, engine->init("other", path.c_str(), CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(1u, countLines("with clGetDeviceIDs for GPU."));
  EXPECT_EQ(1u, countLines("CLEngine::init()->Error: build ocl program failed, err=-44"));

  framework::ocl::CLKernelArgsBuilder args;
  int value = 1;
  args.appendArg(value);
  EXPECT_EQ(-44, engine->runKernel("transform", "any", args, 4, 4, true));
  EXPECT_EQ(1u,
            countLines("CLEngine::runKernel()->Error: [-44], Should call CLEngine::init() first."));
  EXPECT_EQ(-44, engine->flush());
  EXPECT_EQ(1u, countLines("CLEngine::flush()->Error: [-44], Should call CLEngine::init() first."));
  EXPECT_EQ(-44, engine->finish());
  EXPECT_EQ(1u,
            countLines("CLEngine::finish()->Error: [-44], Should call CLEngine::init() first."));

  EXPECT_EQ(-1, engine->init("", nullptr, CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(1u, countLines("CLEngine::init()->Error: invalid tag[] or cache file path[null]"));
  CLEngine::releaseInstance();
  EXPECT_EQ(nullptr, CLEngine::getInstanceSync());
}
