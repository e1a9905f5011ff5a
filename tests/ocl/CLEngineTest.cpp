// The OpenCL engine on the driver stand-in: program creation through the cache file, the
// shared reference-counted engine, kernel launches and their errors, device personalities and
// profiling.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "frameworks/gpu/ocl/CLBinaryMgr.h"

using namespace ocltest;

namespace {

// Counting stand-ins for two table slots; they forward to the runtime.
decltype(&::clCreateProgramWithSource) gRealCreateWithSource = nullptr;
// Runtime entries saved by countProgramCreation, so the counting hooks can forward.
decltype(&::clBuildProgram) gRealBuild = nullptr;
// Both counters are reset by countProgramCreation.
int gSourceCreations = 0;
int gBuilds = 0;

cl_program CL_API_CALL countCreateWithSource(cl_context c, cl_uint n, const char** s,
                                             const size_t* l, cl_int* e) {
  ++gSourceCreations;
  return gRealCreateWithSource(c, n, s, l, e);
}

cl_int CL_API_CALL countBuild(cl_program p, cl_uint n, const cl_device_id* d, const char* o,
                              void(CL_CALLBACK* f)(cl_program, void*), void* u) {
  ++gBuilds;
  return gRealBuild(p, n, d, o, f, u);
}

// Saves whatever the table currently holds before replacing the two slots. It must run before init
// for that init's program creation to be counted.
void countProgramCreation(CLEngine* engine) {
  auto* table = engine->api()->m_Wrapper;
  gRealCreateWithSource = table->clCreateProgramWithSource;
  gRealBuild = table->clBuildProgram;
  table->clCreateProgramWithSource = countCreateWithSource;
  table->clBuildProgram = countBuild;
  gSourceCreations = gBuilds = 0;
}

// Runs fill_float over a fresh 16-float buffer and checks the values.
void expectKernelsRun(CLEngine* engine) {
  // {-1, nullptr} asks for ordinary device memory.
  cl_mem out = CLEngineMem::createBuffer(16 * sizeof(float), {-1, nullptr});
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, fillFloats(engine, out, 16));
  auto values = readBack<float>(out, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(2.0f * i, values[i]) << i;
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
}

}  // namespace

TEST_F(EngineTest, FirstRunBuildsFromSourcesAndTheNextEngineUsesTheCachedBinary) {
  CLEngine* engine = startEngine();
  // The test blob is refused, so the sources are compiled and the device binary is cached.
  EXPECT_EQ(1u, countLines("CLEngine::binFn()->Error: ["));
  EXPECT_EQ(1u, countLines("CLBinaryMgr::createClProgram()->Info: create by cache failed"));
  const std::string cache = qvtest::readFile(cacheFile());
  // The cache file is laid out as a 36-byte identifier, then an 8-byte length at offset 36, then
  // the device binary from offset 44.
  ASSERT_GT(cache.size(), 44u);
  EXPECT_EQ(framework::ocl::CLBinaryMgr::cacheIdentifier(cache.data() + 44, cache.size() - 44),
            cache.substr(0, 36));
  uint64_t length = 0;
  // Builds the length from byte 43 down to byte 36, which reads it little-endian; for example,
  // byte 36 = 0x10, byte 37 = 0x02 and the rest 0 give 0x0210 = 528.
  for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(cache[36 + i]);
  EXPECT_EQ(cache.size() - 44, length);
  expectKernelsRun(engine);
  CLEngine::releaseInstance();

  // A fresh engine creates the program from the cached binary without compiling sources.
  platform::logClear();
  ASSERT_EQ(0, CLEngine::createInstance(false));
  engine = CLEngine::getInstance();
  countProgramCreation(engine);
  // Init from the binary creates no program from source but still calls clBuildProgram once.
  EXPECT_EQ(0, engine->init(kTag, kCachePath, CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(0, gSourceCreations);
  EXPECT_EQ(1, gBuilds);
  EXPECT_EQ(0u, countLines("create by cache failed"));
  // Loading from the cache leaves the file byte-for-byte unchanged.
  EXPECT_EQ(cache, qvtest::readFile(cacheFile()));
  expectKernelsRun(engine);
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, OneEngineServesEveryHolderAndStartsAfreshAfterTheLast) {
  ASSERT_EQ(0, CLEngine::createInstance(false));
  CLEngine* engine = CLEngine::getInstance();
  // A second createInstance returns the same engine and takes another reference, and it logs no
  // second "finished" line.
  ASSERT_EQ(0, CLEngine::createInstance(false));
  EXPECT_EQ(engine, CLEngine::getInstance());
  EXPECT_EQ(1u, countLines("======>>>CLEngine::createInstance()->Info: finished"));
  countProgramCreation(engine);
  EXPECT_EQ(0, engine->init(kTag, kCachePath, CLEngine::KERNEL_COM_SOURCE_ONLY));
  // A second init with the same tag builds nothing new but counts one more user of the tag.
  EXPECT_EQ(0, engine->init(kTag, kCachePath, CLEngine::KERNEL_COM_SOURCE_ONLY));
  EXPECT_EQ(1, gBuilds);
  EXPECT_EQ(1u, countLines("ocl_engine_init elapsed time: "));

  // Two users of the tag: the first deInit keeps the kernels, the second drops them.
  engine->deInit(kTag);
  expectKernelsRun(engine);
  engine->deInit(kTag);
  cl_mem out = CLEngineMem::createBuffer(16 * sizeof(float), {-1, nullptr});
  // With the tag's kernels dropped, the launch fails with -48, which is CL_INVALID_KERNEL.
  EXPECT_EQ(-48, fillFloats(engine, out, 16));
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
  // A deInit past the last user, and one with a null tag, are both answered with warnings rather
  // than errors.
  engine->deInit(kTag);
  engine->deInit(nullptr);
  EXPECT_EQ(1u, countLines("CLEngine::deInit()->Warning: Invalid tag[transform]."));
  EXPECT_EQ(1u, countLines("CLEngine::deInit()->Warning: Invalid tag[null]."));

  CLEngine::releaseInstance();
  // Two createInstance calls need two releases; after the first, the engine is still there.
  EXPECT_EQ(engine, CLEngine::getInstanceSync());
  CLEngine::releaseInstance();
  // getInstanceSync answers null once the engine is gone, whereas getInstance throws and logs.
  EXPECT_EQ(nullptr, CLEngine::getInstanceSync());
  EXPECT_EQ(1u, countLines("->Info: release finished."));
  try {
    CLEngine::getInstance();
    FAIL() << "no exception";
  } catch (const char* what) {
    EXPECT_STREQ("Invalid CLEngine instance", what);
  }
  EXPECT_EQ(1u, countLines("======>>>CLEngine::getInstance()->Error: Invalid CLEngine instance, "
                           "Call createInstance() before."));

  // An unbalanced release is refused, so it cannot end a later engine early.
  CLEngine::releaseInstance();
  EXPECT_EQ(1u, countLines("->Error: unbalanced release, ref count=0."));
  engine = startEngine();
  ASSERT_EQ(0, CLEngine::createInstance(false));
  CLEngine::releaseInstance();
  ASSERT_EQ(engine, CLEngine::getInstanceSync());
  expectKernelsRun(engine);
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, RunKernelResults) {
  ASSERT_EQ(0, CLEngine::createInstance(false));
  CLEngine* engine = CLEngine::getInstance();
  float scale = 1.0f;
  cl_mem none = nullptr;
  CLKernelArgsBuilder args;
  args.appendArg(none).appendArg(scale);
  // Before init, runKernel, flush and finish each return -44 and log one line naming the call.
  EXPECT_EQ(-44, engine->runKernel(kTag, "fill_float", args, 4, 1, true));
  EXPECT_EQ(1u,
            countLines("CLEngine::runKernel()->Error: [-44], Should call CLEngine::init() first."));
  EXPECT_EQ(-44, engine->flush());
  EXPECT_EQ(1u, countLines("CLEngine::flush()->Error: [-44], Should call CLEngine::init() first."));
  EXPECT_EQ(-44, engine->finish());
  EXPECT_EQ(1u,
            countLines("CLEngine::finish()->Error: [-44], Should call CLEngine::init() first."));

  ASSERT_EQ(0, engine->init(kTag, kCachePath, CLEngine::KERNEL_COM_BINARY_FIRST));
  cl_mem out = CLEngineMem::createBuffer(16 * sizeof(float), {-1, nullptr});
  ASSERT_NE(nullptr, out);
  // empty has no arguments at all, and wrongSize passes an int where fill_float takes a memory
  // object.
  CLKernelArgsBuilder good, empty, wrongSize;
  good.appendArg(out).appendArg(scale);
  int notAPointer = 0;
  wrongSize.appendArg(notAPointer).appendArg(scale);
  struct Case {
    const char* tag;
    const char* kernel;
    CLKernelArgsBuilder* args;
    size_t width;
    int result;
    std::string line;
  } cases[] = {
      {"nope", "fill_float", &good, 16, -48,
       "CLEngine::runKernel()->Error: Could not found kernels for tag[nope], Should call "
       "CLEngine::init() first."},
      {nullptr, "fill_float", &good, 16, -48, "Could not found kernels for tag[null]"},
      {kTag, "missing_kernel", &good, 16, -46,
       "CLEngine::runKernel()->Error: [-46], Could not found kernel name=<missing_kernel>, "
       "keyLen=14."},
      {kTag, "fill_float", &empty, 16, -52,
       "CLEngine::runKernel()->Error: [-52], Set kernel<fill_float> args failed."},
      {kTag, "fill_float", &wrongSize, 16, CL_INVALID_ARG_SIZE,
       "CLEngine::runKernel()->Error: [-51], Set kernel<fill_float> args failed."},
      {kTag, "fill_float", &good, 16, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    platform::logClear();
    EXPECT_EQ(c.result, engine->runKernel(c.tag, c.kernel, *c.args, c.width, 1, true));
    if (!c.line.empty()) {
      EXPECT_EQ(1u, countLines(c.line));
    } else {
      EXPECT_TRUE(qvtest::logLines("zuveravoz").empty());
    }
  }
  // A launch the runtime refuses.
  const size_t global[1] = {16};
  // This overload takes the work dimension, offset, global and local sizes; a dimension of 0 is
  // rejected by the runtime with -53.
  EXPECT_EQ(CL_INVALID_WORK_DIMENSION,
            engine->runKernel(kTag, "fill_float", good, 0, nullptr, global, nullptr, true));
  EXPECT_EQ(1u, countLines("CLEngine::runKernel()->Error: [-53], Run kernel<fill_float> failed."));
  // The queue still flushes and finishes after the refused launch.
  EXPECT_EQ(0, engine->flush());
  EXPECT_EQ(0, engine->finish());
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, ArgumentsReachTheKernelInOrder) {
  CLEngine* engine = startEngine();
  const int w = 7, h = 5;
  // One extra float after the w x h grid receives the kernel's report on the last argument.
  cl_mem out = CLEngineMem::createBuffer((w * h + 1) * sizeof(float), {-1, nullptr});
  cl_mem other = CLEngineMem::createBuffer(sizeof(float), {-1, nullptr});
  ASSERT_NE(nullptr, out);
  int a = 3;
  float b = 0.5f;
  unsigned c = 7;
  size_t scratch = w * h * sizeof(float);
  for (cl_mem maybeNull : {cl_mem(nullptr), other}) {
    CLKernelArgsBuilder args;
    // Arguments are bound in append order: out, int, float, unsigned, a local-memory size, then a
    // memory object that may be null.
    args.appendArg(out).appendArg(a).appendArg(b).appendArg(c).appendLocalmemArg(scratch).appendArg(
        maybeNull);
    ASSERT_EQ(0, engine->runKernel(kTag, "args_order", args, w, h, true));
    auto values = readBack<float>(out, w * h + 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(a * x + b * y + float(c), values[y * w + x]) << x << "," << y;
    // A null memory argument reaches the kernel as null, so the kernel writes 1 there, and -1
    // otherwise.
    EXPECT_EQ(maybeNull == nullptr ? 1.0f : -1.0f, values[w * h]);
  }
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(other));
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, LaunchWithALocalSizeThatDoesNotDivideTheGlobalSize) {
  CLEngine* engine = startEngine();
  cl_mem out = CLEngineMem::createBuffer(12 * sizeof(float), {-1, nullptr});
  std::vector<float> minusOne(12, -1.0f);
  ASSERT_EQ(0, CLEngineMem::copyCpuToBuffer(minusOne.data(), 12 * sizeof(float), out, 1));
  float scale = 3.0f;
  CLKernelArgsBuilder args;
  args.appendArg(out).appendArg(scale);
  // A local size of 4 does not divide the global size of 10, yet the launch succeeds here.
  const size_t global[1] = {10}, local[1] = {4};
  ASSERT_EQ(0, engine->runKernel(kTag, "fill_float", args, 1, nullptr, global, local, true));
  auto values = readBack<float>(out, 12);
  // Only the 10 work items write; elements 10 and 11 keep their -1, and element 9 holds 3 x 9 =
  // 27.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(i < 10 ? 3.0f * i : -1.0f, values[i]) << i;
  EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, DeviceTypeAndBuildOptionsFollowTheDeviceName) {
  struct Case {
    const char* personality;
    const char* name;  // empty: the host device's own
    CLEngine::DeviceType type;
    int marker;  // 1 CL_PLATFORM_QCOM, 2 CL_PLATFORM_MTK, 4 CL_KHR_FP16_ENABLE
  } cases[] = {
      {"adreno", "Adreno(TM) 740", CLEngine::DEVICE_ADRENO, 1 | 4},
      {"mali", "Mali-G710", CLEngine::DEVICE_MALI, 2 | 4},
      {"pocl", "", CLEngine::DEVICE_UNKNOWN, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.personality);
    qvtest::ScopedEnv env("QV_OCL_DEVICE", c.personality);
    platform::logClear();
    // Sources only, so that every personality compiles with its own options.
    CLEngine* engine = startEngine(false, CLEngine::KERNEL_COM_SOURCE_ONLY);
    EXPECT_EQ(c.type, engine->getDeviceType());
    // The device-name line is checked only for personalities that give a name.
    if (*c.name != '\0') {
      EXPECT_EQ(1u, countLines(std::string("CLEngine::initRuntime()->Info: deviceName={") + c.name +
                               "}."));
    }
    // Only an unknown device type logs the warning, and then exactly once.
    EXPECT_EQ(c.type == CLEngine::DEVICE_UNKNOWN ? 1u : 0u,
              countLines("CLEngine::initRuntime()->Warning: getDeviceType()=UNKOWN."));
    cl_mem out = CLEngineMem::createBuffer(sizeof(int), {-1, nullptr});
    CLKernelArgsBuilder args;
    args.appendArg(out);
    ASSERT_EQ(0, engine->runKernel(kTag, "build_marker", args, 1, 1, true));
    // For example, the adreno personality compiles with both the vendor macro and fp16, giving 1 |
    // 4 = 5.
    EXPECT_EQ(c.marker, readBack<int>(out, 1)[0]);
    EXPECT_EQ(0, CLEngineMem::releaseMemObject(out));
    CLEngine::releaseInstance();
  }
}

TEST_F(EngineTest, ProfilingLogsEachLaunchsTimes) {
  CLEngine* engine = startEngine(true);
  // A later holder's flag is ignored.
  ASSERT_EQ(0, CLEngine::createInstance(false));
  EXPECT_EQ(0u, countLines("showDeviceSummaryInfos()"));
  EXPECT_EQ(0u, countLines("showImageSupportFormats()"));
  platform::logClear();
  expectKernelsRun(engine);
  // Exactly one timing line appears for the single launch inside expectKernelsRun.
  auto lines = linesWith("CLEngine::runKernel()->Info: Run kernel<fill_float> time, ");
  ASSERT_EQ(1u, lines.size());
  float t[5] = {-1, -1, -1, -1, -1};
  // The format must match the whole line through the fifth field for all five times to be parsed.
  ASSERT_EQ(
      5,
      sscanf(
          lines[0].c_str(),
          "CLEngine::runKernel()->Info: Run kernel<fill_float> time, submit={%fms}, wait={%fms}, "
          "exec={%fms}, complete={%fms}, total={%fms}.",
          &t[0], &t[1], &t[2], &t[3], &t[4]))
      << lines[0];
  for (float v : t) EXPECT_GE(v, 0.0f) << lines[0];
  // A profiled launch logs no warning lines.
  EXPECT_EQ(0u, countLines("Warning"));
  CLEngine::releaseInstance();
  // Two releases, one for each createInstance holder.
  CLEngine::releaseInstance();
}

TEST_F(EngineTest, InitRefusesAMissingTagOrPath) {
  ASSERT_EQ(0, CLEngine::createInstance(false));
  CLEngine* engine = CLEngine::getInstance();
  // An empty tag or path and a null tag or path are all refused with -1, and null is printed as
  // [null].
  EXPECT_EQ(-1, engine->init("", kCachePath, CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(-1, engine->init(nullptr, nullptr, CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(-1, engine->init(kTag, "", CLEngine::KERNEL_COM_BINARY_FIRST));
  EXPECT_EQ(1u,
            countLines(std::string("CLEngine::init()->Error: invalid tag[] or cache file path[") +
                       kCachePath + "]"));
  EXPECT_EQ(1u, countLines("CLEngine::init()->Error: invalid tag[null] or cache file path[null]"));
  EXPECT_EQ(1u, countLines("CLEngine::init()->Error: invalid tag[transform] or cache file path[]"));
  // No init got far enough to log its elapsed time.
  EXPECT_EQ(0u, countLines("ocl_engine_init"));
  // The runtime is still set up by the first valid call.
  EXPECT_EQ(0, engine->init(kTag, kCachePath, CLEngine::KERNEL_COM_BINARY_FIRST));
  CLEngine::releaseInstance();
}
