// The process-wide OpenCL engine (see CLEngine.h).
#include "frameworks/gpu/ocl/CLEngine.h"

#include <string.h>

#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Log.h"
#include "frameworks/gpu/ocl/CLBinaryMgr.h"

namespace framework {
namespace ocl {

// The one engine. getInstance reads it without the lock; it is written only under _s_mutex.
std::atomic<CLEngine*> CLEngine::_s_instance{nullptr};
std::mutex CLEngine::_s_mutex;
// The number of createInstance calls not yet matched by releaseInstance.
std::atomic<int> CLEngine::_s_ref_count{0};

namespace {

// Gives the log a printable text for a null pointer.
const char* orNull(const char* s) { return s != nullptr ? s : "null"; }

// Build options for every program build, chosen from the device type that initRuntime found. All
// three define CL_KHR_FP16_ENABLE, and each of the two known device types adds one platform macro.
const char* buildOptions(CLEngine::DeviceType type) {
  switch (type) {
    case CLEngine::DEVICE_ADRENO:
      return "-DCL_KHR_FP16_ENABLE=1 -DCL_PLATFORM_QCOM";
    case CLEngine::DEVICE_MALI:
      return "-DCL_KHR_FP16_ENABLE=1 -DCL_PLATFORM_MTK";
    default:
      return "-DCL_KHR_FP16_ENABLE=1";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Instance.

int CLEngine::createInstance(const bool& profiling) {
  ZV_LOGI("======>>>CLEngine::createInstance()->Info: push, ptr=%p, ref count=%d.",
          static_cast<void*>(_s_instance.load()), _s_ref_count.load());
  // The lock makes the check and the creation one step, so two threads starting together make one
  // engine; once it exists, the profiling flag of later calls is not used.
  std::lock_guard<std::mutex> lock(_s_mutex);
  if (_s_instance.load() == nullptr) {
    _s_instance.store(new CLEngine(profiling));
    ZV_LOGI("======>>>CLEngine::createInstance()->Info: finished, ptr=%p.",
            static_cast<void*>(_s_instance.load()));
  }
  // Every call counts, including the one that created the engine: three calls need three
  // releaseInstance calls.
  _s_ref_count.fetch_add(1);
  ZV_LOGI("======>>>CLEngine::createInstance()->Info: pop, ptr=%p, ref count=%d.",
          static_cast<void*>(_s_instance.load()), _s_ref_count.load());
  return 0;
}

CLEngine* CLEngine::getInstanceSync() {
  std::lock_guard<std::mutex> lock(_s_mutex);
  // Read under the lock, so it cannot fall between the delete and the store of null in
  // releaseInstance.
  return _s_instance.load();
}

CLEngine* CLEngine::getInstance() {
  // Reads without the lock; the pointer stays valid only while some createInstance is not yet
  // released. With no engine it throws a const char*, not a std::exception.
  CLEngine* engine = _s_instance.load();
  if (engine == nullptr) {
    ZV_LOGI(
        "======>>>CLEngine::getInstance()->Error: Invalid CLEngine instance, Call createInstance() "
        "before.");
    throw "Invalid CLEngine instance";
  }
  return engine;
}

void CLEngine::releaseInstance() {
  ZV_LOGI("======>>>CLEngine::releaseInstance(%p)->Info: push, ref count=%d.",
          static_cast<void*>(_s_instance.load()), _s_ref_count.load());
  std::lock_guard<std::mutex> lock(_s_mutex);
  // The count never goes below 0: an unbalanced release must not make a later engine's last
  // holder appear released early.
  int before = _s_ref_count.load();
  if (before > 0) {
    before = _s_ref_count.fetch_sub(1);
  } else {
    ZV_LOGI("======>>>CLEngine::releaseInstance(%p)->Error: unbalanced release, ref count=%d.",
            static_cast<void*>(_s_instance.load()), before);
  }
  CLEngine* engine = _s_instance.load();
  // Example: after two createInstance calls the count is 2; the first release sees before = 2 and
  // keeps the engine, and the second sees 1 and deletes it. An unbalanced call with the count
  // already at 0 also deletes an existing engine.
  if (before <= 1 && engine != nullptr) {
    delete engine;
    // Cleared under the same lock as the delete, so the next createInstance builds a fresh engine.
    _s_instance.store(nullptr);
    ZV_LOGI("======>>>CLEngine::releaseInstance(%p)->Info: release finished.",
            static_cast<void*>(_s_instance.load()));
  }
  ZV_LOGI("======>>>CLEngine::releaseInstance(%p)->Info: pop, ref count=%d.",
          static_cast<void*>(_s_instance.load()), _s_ref_count.load());
}

// m_Api is the object through which every OpenCL call here is made; the runtime itself is set up
// later, by the first init.
CLEngine::CLEngine(const bool& profiling) : m_Profiling(profiling) { m_Api = new CLApi(); }

CLEngine::~CLEngine() {
  // Programs and kernels go before the queue, context and device, and all of them before m_Api,
  // which the releases still call.
  releaseRuntime();
  delete m_Api;
}

// ---------------------------------------------------------------------------------------------
// Set-up and programs.

int CLEngine::init(const char* tag, const char* cacheFilePath, const KernelComMode& mode) {
  // Both texts must be non-empty: the tag keys the program maps, and the path names the cache
  // file.
  if (tag == nullptr || *tag == '\0' || cacheFilePath == nullptr || *cacheFilePath == '\0') {
    ZV_LOGI("CLEngine::init()->Error: invalid tag[%s] or cache file path[%s]", orNull(tag),
            orNull(cacheFilePath));
    return -1;
  }
  // Double-checked once: the flag read without the lock skips the mutex after the first call, and
  // the second read under the lock keeps two first callers from both setting up the runtime.
  if (!m_RuntimeOnce.done.load()) {
    std::lock_guard<std::mutex> lock(m_RuntimeOnce.mutex);
    if (!m_RuntimeOnce.done.load()) {
      hr_ixen::ElapsedTime time;
      int err = initRuntime(m_Profiling, &m_Device, &m_Context, &m_Queue, &m_DeviceType);
      time.log("ocl_engine_init");
      // A failed set-up is not retried: later calls go on without a context.
      m_RuntimeOnce.done.store(true);
      if (err != CL_SUCCESS) {
        // Drops whatever initRuntime created before its failing step, such as a context whose
        // queue could not be made.
        releaseRuntime();
        ZV_LOGI("CLEngine::init()->Error: init ocl runtime failed, err=%d", err);
        return err;
      }
    }
  }

  std::lock_guard<std::mutex> lock(m_ProgramMutex);
  auto it = m_Programs.find(tag);
  // A tag that is already built only gains a user; its cacheFilePath and mode are not used again,
  // and each successful init needs its own deInit.
  if (it != m_Programs.end()) {
    it->second.users += 1;
    return 0;
  }
  cl_program program = nullptr;
  KernelMap kernels;
  // Built while m_ProgramMutex is held, so a tag is never built twice at once and other inits wait
  // for the build.
  int err =
      buildProgram(cacheFilePath, mode, m_Context, m_Device, m_DeviceType, &program, &kernels);
  if (err != 0) {
    ZV_LOGI("CLEngine::init()->Error: build ocl program failed, err=%d", err);
    return err;
  }
  // Stored only on success, with one user; a failed build leaves no entry, so the next init with
  // that tag tries again.
  m_Programs[tag] = Program{program, 1};
  m_Kernels[tag] = std::move(kernels);
  return 0;
}

void CLEngine::deInit(const char* tag) {
  std::lock_guard<std::mutex> lock(m_ProgramMutex);
  // A null or empty tag is treated like an unknown one and only logged.
  auto it = tag != nullptr && *tag != '\0' ? m_Programs.find(tag) : m_Programs.end();
  if (it == m_Programs.end()) {
    ZV_LOGI("CLEngine::deInit()->Warning: Invalid tag[%s].", orNull(tag));
    return;
  }
  // Only the last user frees anything: the tag's kernels first, then the program they came from.
  if (it->second.users > 1) {
    it->second.users -= 1;
    return;
  }
  auto kernels = m_Kernels.find(tag);
  if (kernels != m_Kernels.end()) {
    releaseKernels(kernels->second);
    m_Kernels.erase(kernels);
  }
  releaseProgram(it->second.program);
  m_Programs.erase(it);
}

int CLEngine::initRuntime(bool profiling, cl_device_id* device, cl_context* context,
                          cl_command_queue* queue, DeviceType* deviceType) {
  cl_platform_id platform = nullptr;
  cl_uint count = 0;
  // Takes only the first platform and, below, its first GPU device.
  cl_int err = m_Api->getPlatformIDs(1, &platform, &count);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::initRuntime()->Error: [%d] with clGetPlatformIDs.", err);
    return err;
  }
  err = m_Api->getDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, device, &count);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::initRuntime()->Error: [%d] with clGetDeviceIDs for GPU.", err);
    return err;
  }
  // A zero-terminated property list naming the platform the context is made on.
  cl_context_properties contextProps[] = {CL_CONTEXT_PLATFORM,
                                          reinterpret_cast<cl_context_properties>(platform), 0};
  *context = m_Api->createContext(contextProps, 1, device, nullptr, nullptr, &err);
  if (*context == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::initRuntime()->Error: [%d] with clCreateContext.", err);
    // A null context with CL_SUCCESS still fails, as CL_INVALID_CONTEXT, so the caller never sees
    // 0 here.
    return err != CL_SUCCESS ? err : CL_INVALID_CONTEXT;
  }
  // With profiling, the queue records command times, which logProfilingTimes reads from each
  // launch's event.
  cl_queue_properties queueProps[] = {
      CL_QUEUE_PROPERTIES, cl_queue_properties(profiling ? CL_QUEUE_PROFILING_ENABLE : 0), 0};
  *queue = m_Api->createCommandQueueWithProperties(*context, *device, queueProps, &err);
  if (*queue == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::initRuntime()->Error: [%d] with clCreateCommandQueueWithProperties.", err);
    return err != CL_SUCCESS ? err : CL_INVALID_COMMAND_QUEUE;
  }
  if (profiling) {
    showDeviceSummaryInfos(*device);
    showImageSupportFormats(*context);
  }
  size_t nameSize = 0;
  err = m_Api->getDeviceInfo(*device, CL_DEVICE_NAME, 0, nullptr, &nameSize);
  // The first query gave the name's size; the buffer is one byte larger, so the text stays
  // NUL-terminated even when the runtime does not end it.
  std::vector<char> name(nameSize + 1, '\0');
  if (err == CL_SUCCESS)
    err = m_Api->getDeviceInfo(*device, CL_DEVICE_NAME, nameSize, name.data(), nullptr);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::initRuntime()->Error: [%d] with clGetDeviceInfo(CL_DEVICE_NAME) for GPU.",
            err);
    return err;
  }
  ZV_LOGI("CLEngine::initRuntime()->Info: deviceName={%s}.", name.data());
  // The device type only picks the build options; a name holding neither text gives
  // DEVICE_UNKNOWN, and the set-up still succeeds.
  if (strstr(name.data(), "Adreno") != nullptr) {
    *deviceType = DEVICE_ADRENO;
  } else if (strstr(name.data(), "Mali") != nullptr) {
    *deviceType = DEVICE_MALI;
  } else {
    *deviceType = DEVICE_UNKNOWN;
    ZV_LOGI("CLEngine::initRuntime()->Warning: getDeviceType()=UNKOWN.");
  }
  return CL_SUCCESS;
}

void CLEngine::releaseKernels(KernelMap& kernels) {
  for (auto& entry : kernels) {
    // Errors are logged and the loop goes on, so one failing release does not keep the other
    // kernels.
    cl_int err = m_Api->releaseKernel(entry.second);
    if (err != CL_SUCCESS)
      ZV_LOGI("CLEngine::releaseProgram()->Error: [%d] with clReleaseKernel(%p).", err,
              static_cast<void*>(entry.second));
  }
  // The map is emptied so it holds no released handles.
  kernels.clear();
}

void CLEngine::releaseProgram(cl_program program) {
  cl_int err = m_Api->releaseProgram(program);
  if (err != CL_SUCCESS)
    ZV_LOGI("CLEngine::releaseProgram()->Error: [%d] with clReleaseProgram(%p).", err,
            static_cast<void*>(program));
}

void CLEngine::releaseRuntime() {
  {
    // Holding m_ProgramMutex keeps init and deInit from changing the maps while they are emptied;
    // each tag's kernels are released before its program, whatever its user count.
    std::lock_guard<std::mutex> lock(m_ProgramMutex);
    for (auto& entry : m_Programs) {
      auto kernels = m_Kernels.find(entry.first);
      if (kernels != m_Kernels.end()) releaseKernels(kernels->second);
      releaseProgram(entry.second.program);
    }
    m_Programs.clear();
    m_Kernels.clear();
  }
  // Each handle is set to null after its release, so a second call, such as init's failure path
  // followed by the destructor, releases nothing twice.
  if (m_Queue != nullptr) {
    cl_int err = m_Api->releaseCommandQueue(m_Queue);
    if (err != CL_SUCCESS)
      ZV_LOGI("CLEngine::releaseRuntime()->Error: [%d] with clReleaseCommandQueue.", err);
    m_Queue = nullptr;
  }
  if (m_Context != nullptr) {
    cl_int err = m_Api->releaseContext(m_Context);
    if (err != CL_SUCCESS)
      ZV_LOGI("CLEngine::releaseRuntime()->Error: [%d] with clReleaseContext.", err);
    m_Context = nullptr;
  }
  if (m_Device != nullptr) {
    cl_int err = m_Api->releaseDevice(m_Device);
    if (err != CL_SUCCESS)
      ZV_LOGI("CLEngine::releaseRuntime()->Error: [%d] with clReleaseDevice.", err);
    m_Device = nullptr;
  }
}

int CLEngine::buildProgram(const char* path, const KernelComMode& mode, cl_context context,
                           cl_device_id device, DeviceType deviceType, cl_program* program,
                           KernelMap* kernels) {
  // CLBuildContext carries what binFn and srcFn need through CLBinaryMgr's untyped context
  // pointer: the call object, context, device, options, and whether to log build failures, which
  // follows the profiling flag.
  CLBuildContext ctx{m_Api, context, device, buildOptions(deviceType), m_Profiling};
  CLBinaryMgr binaryMgr;
  void* created = nullptr;
  // binFn builds from a binary and srcFn from the sources; KERNEL_COM_BINARY_FIRST asks
  // CLBinaryMgr to try the binary first.
  int ret = binaryMgr.wrapCreateClProgram(path, &ctx, binFn, srcFn, &created,
                                          mode == KERNEL_COM_BINARY_FIRST);
  if (ret != 0 || created == nullptr) {
    ZV_LOGI("CLEngine::buildPrograms()->Error: [%d] with wrapCreateClProgram().", ret);
    // A null program returned with 0 is reported as CL_INVALID_PROGRAM.
    return ret != 0 ? ret : CL_INVALID_PROGRAM;
  }
  cl_program built = static_cast<cl_program>(created);
  // Releases the program on every early return below; it is dismissed only once the kernels are
  // stored and the program is handed out.
  Scavenger guard([this, built] { releaseProgram(built); });

  cl_uint count = 0;
  // The first call only counts the kernels; the second creates them all at once.
  cl_int err = m_Api->createKernelsInProgram(built, 0, nullptr, &count);
  if (err != CL_SUCCESS) {
    ZV_LOGI(
        "CLEngine::createKernels()->Error: [%d] with clCreateKernelsInProgram() for get "
        "CL_PROGRAM_NUM_KERNELS.",
        err);
    return err;
  }
  std::vector<cl_kernel> all(count);
  if (count > 0) {
    err = m_Api->createKernelsInProgram(built, count, all.data(), nullptr);
    if (err != CL_SUCCESS) {
      ZV_LOGI(
          "CLEngine::createKernels()->Error: [%d] with clCreateKernelsInProgram() for create all "
          "kernels.",
          err);
      return err;
    }
  }
  // A kernel whose name cannot be read is released and skipped, so the map holds only kernels
  // reachable by name.
  for (cl_kernel kernel : all) {
    size_t length = 0;
    err = m_Api->getKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, 0, nullptr, &length);
    if (err != CL_SUCCESS) {
      ZV_LOGI("CLEngine::createKernels()->Error: [%d] for clGetKernelNameLen(%p).", err,
              static_cast<void*>(kernel));
      m_Api->releaseKernel(kernel);
      continue;
    }
    // One byte more than the reported length keeps the text terminated.
    std::vector<char> text(length + 1, '\0');
    err = length > 0
              ? m_Api->getKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, length, text.data(), nullptr)
              : CL_SUCCESS;
    if (err != CL_SUCCESS || text[0] == '\0') {
      ZV_LOGI("CLEngine::createKernels()->Error: [%d] for clGetKernelName(%p).", err,
              static_cast<void*>(kernel));
      m_Api->releaseKernel(kernel);
      continue;
    }
    // The runtime may count the terminating NUL in the name's length.
    std::string name(text.data(), length);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    auto existing = kernels->find(name);
    // When two kernels share one name, the later one is kept and the earlier one is released.
    if (existing != kernels->end()) {
      ZV_LOGI("CLEngine::createKernels()->Warning: Replace exists kernel {%s}.", name.c_str());
      m_Api->releaseKernel(existing->second);
      existing->second = kernel;
    } else {
      (*kernels)[name] = kernel;
    }
  }
  *program = built;
  guard.dismiss();
  return 0;
}

int CLEngine::buildPrograms(cl_program program, const CLBuildContext* ctx) {
  // Built for the one device only, with the engine's build options.
  cl_int err = ctx->api->buildProgram(program, 1, &ctx->device, ctx->options, nullptr, nullptr);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::buildPrograms()->Error: [%d] with compile kernel().", err);
    // The build log is fetched only when buildLog is set, in two steps: first its length, then the
    // text into a buffer one byte larger.
    if (ctx->buildLog) {
      size_t length = 0;
      cl_int logErr = ctx->api->getProgramBuildInfo(program, ctx->device, CL_PROGRAM_BUILD_LOG, 0,
                                                    nullptr, &length);
      if (logErr != CL_SUCCESS) {
        ZV_LOGI(
            "CLEngine::buildPrograms()->Error: [%d] with clGetProgramBuildInfo() for get length.",
            logErr);
      } else {
        std::vector<char> log(length + 1, '\0');
        logErr = ctx->api->getProgramBuildInfo(program, ctx->device, CL_PROGRAM_BUILD_LOG, length,
                                               log.data(), nullptr);
        if (logErr != CL_SUCCESS)
          ZV_LOGI(
              "CLEngine::buildPrograms()->Error: [%d] with clGetProgramBuildInfo() for get log.",
              logErr);
        else
          ZV_LOGI("CLEngine::buildPrograms()->clGetProgramBuildInfo(): [%s].", log.data());
      }
    }
  }
  // The build's own result, whether or not the log could be read.
  return err;
}

int CLEngine::buildCreatedProgram(const CLBuildContext* ctx, cl_program created, cl_int err,
                                  const char* caller, const char* kind) {
  // Any creation failure is reported as CL_INVALID_PROGRAM, whatever err was; a program that was
  // made anyway is released so it does not leak.
  if (created == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::%s()->Error: [%d] %s with clCreateProgram().", caller, err, kind);
    if (created != nullptr) ctx->api->releaseProgram(created);
    return CL_INVALID_PROGRAM;
  }
  // On a failed build the program is released here, so binFn and srcFn hand a program out only
  // when they return 0.
  err = buildPrograms(created, ctx);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::%s()->Error: [%d] bin with buildProgram(%p).", caller, err,
            static_cast<void*>(created));
    ctx->api->releaseProgram(created);
  }
  return err;
}

int CLEngine::binFn(void* context, const unsigned char** binaries, const size_t* lengths,
                    void** program) {
  auto* ctx = static_cast<CLBuildContext*>(context);
  cl_int err = CL_SUCCESS;
  // One device and one binary; the status of each binary is not asked for.
  cl_program created = ctx->api->createProgramWithBinary(ctx->context, 1, &ctx->device, lengths,
                                                         binaries, nullptr, &err);
  int ret = buildCreatedProgram(ctx, created, err, "binFn", "bin");
  if (ret != 0) return ret;
  *program = created;
  return 0;
}

int CLEngine::srcFn(void* context, unsigned count, const char** sources, const size_t* lengths,
                    void** program, std::vector<unsigned char>& binary) {
  auto* ctx = static_cast<CLBuildContext*>(context);
  cl_int err = CL_SUCCESS;
  cl_program created =
      ctx->api->createProgramWithSource(ctx->context, count, sources, lengths, &err);
  int ret = buildCreatedProgram(ctx, created, err, "srcFn", "src");
  if (ret != 0) return ret;
  size_t size = 0;
  // With one device the size list has a single entry, so one size_t is asked for; a size of 0
  // leaves no binary to store and counts as failure.
  err = ctx->api->getProgramInfo(created, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr);
  if (err != CL_SUCCESS || size == 0) {
    ZV_LOGI("CLEngine::dumpBinarys(%p)->Error: [%d] for clGetProgramInfo(0x%X).",
            static_cast<void*>(created), err, CL_PROGRAM_BINARY_SIZES);
    ctx->api->releaseProgram(created);
    return CL_INVALID_PROGRAM_EXECUTABLE;
  }
  binary.resize(size);
  unsigned char* out = binary.data();
  // CL_PROGRAM_BINARIES takes an array of destination pointers, one per device: here a single
  // pointer to binary's data, which resize has made large enough.
  err = ctx->api->getProgramInfo(created, CL_PROGRAM_BINARIES, sizeof out, &out, nullptr);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::dumpBinarys(%p)->Error: [%d] for clGetProgramInfo(0x%X).",
            static_cast<void*>(created), err, CL_PROGRAM_BINARIES);
    ctx->api->releaseProgram(created);
    return err;
  }
  *program = created;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Launches.

int CLEngine::runKernel(const char* tag, const std::string& kernelName, CLKernelArgsBuilder& args,
                        unsigned dims, const size_t* offset, const size_t* global,
                        const size_t* local, bool blocking) {
  // A null queue means init never set up the runtime, or the set-up failed.
  if (m_Queue == nullptr) {
    ZV_LOGI("CLEngine::runKernel()->Error: [%d], Should call CLEngine::init() first.",
            CL_INVALID_PROGRAM);
    return CL_INVALID_PROGRAM;
  }
  // Kernels are found by tag first, then by exact name; a tag with no kernels counts as missing.
  auto tagKernels = tag != nullptr ? m_Kernels.find(tag) : m_Kernels.end();
  if (tagKernels == m_Kernels.end() || tagKernels->second.empty()) {
    ZV_LOGI(
        "CLEngine::runKernel()->Error: Could not found kernels for tag[%s], Should call "
        "CLEngine::init() first.",
        orNull(tag));
    return CL_INVALID_KERNEL;
  }
  auto found = tagKernels->second.find(kernelName);
  if (found == tagKernels->second.end() || found->second == nullptr) {
    ZV_LOGI("CLEngine::runKernel()->Error: [%d], Could not found kernel name=<%s>, keyLen=%zu.",
            CL_INVALID_KERNEL_NAME, kernelName.c_str(), kernelName.size());
    return CL_INVALID_KERNEL_NAME;
  }
  cl_kernel kernel = found->second;

  const auto& list = args.args();
  // An empty argument list fails as CL_INVALID_KERNEL_ARGS without touching the kernel.
  cl_int err = list.empty() ? CL_INVALID_KERNEL_ARGS : CL_SUCCESS;
  cl_event event = nullptr;
  {
    // Another thread's launch of the same kernel must not set its arguments in between.
    std::lock_guard<std::mutex> lock(m_LaunchMutex);
    // Argument i goes to kernel argument index i, in the builder's order; the first failure stops
    // the loop.
    for (size_t i = 0; i < list.size() && err == CL_SUCCESS; ++i)
      err = m_Api->setKernelArg(kernel, static_cast<cl_uint>(i), list[i].size, list[i].value);
    if (err != CL_SUCCESS) {
      ZV_LOGI("CLEngine::runKernel()->Error: [%d], Set kernel<%s> args failed.", err,
              kernelName.c_str());
      return err;
    }
    // Enqueued under the same lock as the arguments, because OpenCL takes a kernel's argument
    // values as they stand when the kernel is enqueued.
    err = m_Api->enqueueNDRangeKernel(m_Queue, kernel, dims, offset, global, local, 0, nullptr,
                                      &event);
  }
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::runKernel()->Error: [%d], Run kernel<%s> failed.", err, kernelName.c_str());
    return err;
  }
  // Profiling waits for the event, so with profiling on, every launch has finished before
  // runKernel returns.
  if (m_Profiling) logProfilingTimes(event, kernelName);
  // The event is requested only for profiling, and it is released after use in any case.
  if (event != nullptr) m_Api->releaseEvent(event);
  // Blocking waits for the whole queue, not only this kernel, and its result is not returned.
  if (blocking) finish();
  return 0;
}

int CLEngine::runKernel(const char* tag, const std::string& kernelName, CLKernelArgsBuilder& args,
                        size_t width, size_t height, bool blocking) {
  // Two dimensions from origin 0; a null local size leaves the work-group size to the runtime.
  const size_t offset[2] = {0, 0};
  const size_t global[2] = {width, height};
  return runKernel(tag, kernelName, args, 2, offset, global, nullptr, blocking);
}

void CLEngine::logProfilingTimes(cl_event event, const std::string& kernelName) {
  const char* name = kernelName.c_str();
  // The times exist only once the command is complete, so the wait comes first; a failed wait or
  // an incomplete status skips the log.
  cl_int err = m_Api->waitForEvents(1, &event);
  if (err != CL_SUCCESS) {
    ZV_LOGI("CLEngine::runKernel()->Warning: [%d] Run kernel<%s> waitEvent failed.", err, name);
    return;
  }
  cl_int status = -1;
  err = m_Api->getEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status,
                            nullptr);
  if (err != CL_SUCCESS || status != CL_COMPLETE) {
    ZV_LOGI("CLEngine::runKernel()->Warning: [%d] Run kernel<%s> getEventStatus()=%d failed.", err,
            name, status);
    return;
  }
  // A counter whose query fails stays 0 and is still used in the differences below.
  cl_ulong queued = 0, submit = 0, start = 0, end = 0, complete = 0;
  const struct {
    cl_profiling_info id;
    CLInfoType info;
  } times[] = {
      {CL_PROFILING_COMMAND_QUEUED, {"CL_PROFILING_COMMAND_QUEUED", sizeof queued, &queued}},
      {CL_PROFILING_COMMAND_SUBMIT, {"CL_PROFILING_COMMAND_SUBMIT", sizeof submit, &submit}},
      {CL_PROFILING_COMMAND_START, {"CL_PROFILING_COMMAND_START", sizeof start, &start}},
      {CL_PROFILING_COMMAND_END, {"CL_PROFILING_COMMAND_END", sizeof end, &end}},
      {CL_PROFILING_COMMAND_COMPLETE,
       {"CL_PROFILING_COMMAND_COMPLETE", sizeof complete, &complete}},
  };
  for (const auto& t : times) {
    err = m_Api->getEventProfilingInfo(event, t.id, t.info.size, t.info.value, nullptr);
    if (err != CL_SUCCESS)
      ZV_LOGI("CLEngine::runKernel()->Warning: [%d] Run kernel<%s> getEventProfiling(%s) failed.",
              err, name, t.info.name);
  }
  // Differences of the 64-bit nanosecond counters first, then milliseconds in single precision.
  auto ms = [](cl_ulong later, cl_ulong earlier) {
    // Example: end - start = 2,500,000 ns gives 2.5 ms.
    return static_cast<double>(static_cast<float>(static_cast<int64_t>(later - earlier)) * 1e-6f);
  };
  ZV_LOGI(
      "CLEngine::runKernel()->Info: Run kernel<%s> time, submit={%fms}, wait={%fms}, exec={%fms}, "
      "complete={%fms}, total={%fms}.",
      name, ms(submit, queued), ms(start, submit), ms(end, start), ms(complete, end),
      ms(complete, queued));
}

// flush submits the queued commands without waiting for them; finish below waits until all of them
// are done.
int CLEngine::flush() {
  if (m_Queue == nullptr) {
    ZV_LOGI("CLEngine::flush()->Error: [%d], Should call CLEngine::init() first.",
            CL_INVALID_PROGRAM);
    return CL_INVALID_PROGRAM;
  }
  return m_Api->flush(m_Queue);
}

int CLEngine::finish() {
  if (m_Queue == nullptr) {
    ZV_LOGI("CLEngine::finish()->Error: [%d], Should call CLEngine::init() first.",
            CL_INVALID_PROGRAM);
    return CL_INVALID_PROGRAM;
  }
  return m_Api->finish(m_Queue);
}

// ---------------------------------------------------------------------------------------------
// Profiling summaries.

void CLEngine::showDeviceSummaryInfos(cl_device_id device) {
  // Destinations of the queries; their values are not logged.
  cl_device_type type = 0;
  // Sized to exactly the number of U, Z, L and T entries in the table below (47, 13, 8 and 6).
  // Each maker hands out the next free slot of its array, so no maker runs past its end.
  cl_uint u[47] = {};
  size_t z[13] = {};
  cl_ulong l[8] = {};
  char text[6][256] = {};
  size_t extensionsSize = 0, builtInSize = 0;
  int ui = 0, zi = 0, li = 0, ti = 0;
  auto U = [&](const char* n) { return CLInfoType{n, sizeof(cl_uint), &u[ui++]}; };
  auto Z = [&](const char* n) { return CLInfoType{n, sizeof(size_t), &z[zi++]}; };
  auto L = [&](const char* n) { return CLInfoType{n, sizeof(cl_ulong), &l[li++]}; };
  auto T = [&](const char* n) { return CLInfoType{n, sizeof text[0], text[ti++]}; };
// Turns a constant into its table entry, with its own name as the text and the maker for its
// result type.
#define QV_INFO(id, maker) \
  { id, maker(#id) }
  const struct {
    cl_device_info id;
    CLInfoType info;
  } queries[] = {
      {CL_DEVICE_TYPE, {"CL_DEVICE_TYPE", sizeof type, &type}},
      QV_INFO(CL_DEVICE_VENDOR_ID, U),
      QV_INFO(CL_DEVICE_MAX_COMPUTE_UNITS, U),
      QV_INFO(CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, U),
      QV_INFO(CL_DEVICE_MAX_WORK_GROUP_SIZE, Z),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, U),
      QV_INFO(CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_CHAR, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_SHORT, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_INT, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_LONG, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE, U),
      QV_INFO(CL_DEVICE_NATIVE_VECTOR_WIDTH_HALF, U),
      QV_INFO(CL_DEVICE_MAX_CLOCK_FREQUENCY, U),
      QV_INFO(CL_DEVICE_ADDRESS_BITS, U),
      QV_INFO(CL_DEVICE_MAX_MEM_ALLOC_SIZE, L),
      QV_INFO(CL_DEVICE_IMAGE_SUPPORT, U),
      QV_INFO(CL_DEVICE_MAX_READ_IMAGE_ARGS, U),
      QV_INFO(CL_DEVICE_MAX_WRITE_IMAGE_ARGS, U),
      QV_INFO(CL_DEVICE_MAX_READ_WRITE_IMAGE_ARGS, U),
      QV_INFO(CL_DEVICE_IMAGE2D_MAX_WIDTH, Z),
      QV_INFO(CL_DEVICE_IMAGE2D_MAX_HEIGHT, Z),
      QV_INFO(CL_DEVICE_IMAGE3D_MAX_WIDTH, Z),
      QV_INFO(CL_DEVICE_IMAGE3D_MAX_HEIGHT, Z),
      QV_INFO(CL_DEVICE_IMAGE3D_MAX_DEPTH, Z),
      QV_INFO(CL_DEVICE_IMAGE_MAX_BUFFER_SIZE, Z),
      QV_INFO(CL_DEVICE_IMAGE_MAX_ARRAY_SIZE, Z),
      QV_INFO(CL_DEVICE_MAX_SAMPLERS, U),
      QV_INFO(CL_DEVICE_IMAGE_PITCH_ALIGNMENT, U),
      QV_INFO(CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT, U),
      QV_INFO(CL_DEVICE_MAX_PIPE_ARGS, U),
      QV_INFO(CL_DEVICE_PIPE_MAX_ACTIVE_RESERVATIONS, U),
      QV_INFO(CL_DEVICE_PIPE_MAX_PACKET_SIZE, U),
      QV_INFO(CL_DEVICE_MAX_PARAMETER_SIZE, Z),
      QV_INFO(CL_DEVICE_MEM_BASE_ADDR_ALIGN, U),
      QV_INFO(CL_DEVICE_SINGLE_FP_CONFIG, L),
      QV_INFO(CL_DEVICE_GLOBAL_MEM_CACHE_TYPE, U),
      QV_INFO(CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, U),
      QV_INFO(CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, L),
      QV_INFO(CL_DEVICE_GLOBAL_MEM_SIZE, L),
      QV_INFO(CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, L),
      QV_INFO(CL_DEVICE_MAX_CONSTANT_ARGS, U),
      QV_INFO(CL_DEVICE_MAX_GLOBAL_VARIABLE_SIZE, Z),
      QV_INFO(CL_DEVICE_GLOBAL_VARIABLE_PREFERRED_TOTAL_SIZE, Z),
      QV_INFO(CL_DEVICE_LOCAL_MEM_TYPE, U),
      QV_INFO(CL_DEVICE_LOCAL_MEM_SIZE, L),
      QV_INFO(CL_DEVICE_ERROR_CORRECTION_SUPPORT, U),
      QV_INFO(CL_DEVICE_PROFILING_TIMER_RESOLUTION, Z),
      QV_INFO(CL_DEVICE_ENDIAN_LITTLE, U),
      QV_INFO(CL_DEVICE_AVAILABLE, U),
      QV_INFO(CL_DEVICE_COMPILER_AVAILABLE, U),
      QV_INFO(CL_DEVICE_LINKER_AVAILABLE, U),
      QV_INFO(CL_DEVICE_EXECUTION_CAPABILITIES, L),
      QV_INFO(CL_DEVICE_QUEUE_ON_DEVICE_PROPERTIES, L),
      QV_INFO(CL_DEVICE_QUEUE_ON_DEVICE_PREFERRED_SIZE, U),
      QV_INFO(CL_DEVICE_QUEUE_ON_DEVICE_MAX_SIZE, U),
      QV_INFO(CL_DEVICE_MAX_ON_DEVICE_QUEUES, U),
      QV_INFO(CL_DEVICE_MAX_ON_DEVICE_EVENTS, U),
      {CL_DEVICE_BUILT_IN_KERNELS, {"CL_DEVICE_BUILT_IN_KERNELS", 0, &builtInSize}},
      QV_INFO(CL_DEVICE_NAME, T),
      QV_INFO(CL_DEVICE_VENDOR, T),
      QV_INFO(CL_DRIVER_VERSION, T),
      QV_INFO(CL_DEVICE_PROFILE, T),
      QV_INFO(CL_DEVICE_VERSION, T),
      QV_INFO(CL_DEVICE_OPENCL_C_VERSION, T),
      {CL_DEVICE_EXTENSIONS, {"CL_DEVICE_EXTENSIONS", 0, &extensionsSize}},
      QV_INFO(CL_DEVICE_PRINTF_BUFFER_SIZE, Z),
      QV_INFO(CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, U),
      QV_INFO(CL_DEVICE_PREFERRED_PLATFORM_ATOMIC_ALIGNMENT, U),
      QV_INFO(CL_DEVICE_PREFERRED_GLOBAL_ATOMIC_ALIGNMENT, U),
      QV_INFO(CL_DEVICE_PREFERRED_LOCAL_ATOMIC_ALIGNMENT, U),
  };
#undef QV_INFO
  // Guards the count: adding or dropping a parameter also means adjusting the slot arrays.
  static_assert(sizeof queries / sizeof queries[0] == 77, "77 device parameters");

  for (const auto& q : queries) {
    size_t resultSize = 0;
    cl_int err = CL_SUCCESS;
    // Size 0 marks the two entries whose texts can be of any length; only their sizes are stored,
    // for the reads after the loop.
    if (q.info.size == 0) {
      // Only the size of the result: the text is read below.
      err = m_Api->getDeviceInfo(device, q.id, 0, nullptr, &resultSize);
      if (err == CL_SUCCESS) *static_cast<size_t*>(q.info.value) = resultSize;
    } else if (q.info.size == sizeof text[0]) {
      // Texts are cut at 255 characters.
      err = m_Api->getDeviceInfo(device, q.id, 0, nullptr, &resultSize);
      if (err == CL_SUCCESS) {
        std::vector<char> whole(resultSize + 1, '\0');
        err = m_Api->getDeviceInfo(device, q.id, resultSize, whole.data(), nullptr);
        if (err == CL_SUCCESS)
          snprintf(static_cast<char*>(q.info.value), q.info.size, "%s", whole.data());
      }
    } else {
      // Results of fixed size are read straight into their slot.
      err = m_Api->getDeviceInfo(device, q.id, q.info.size, q.info.value, &resultSize);
    }
    if (err != CL_SUCCESS) {
      ZV_LOGI("CLEngine::showDeviceSummaryInfos()->Error: [%d] for clGetDeviceInfo(%s).", err,
              q.info.name);
      continue;
    }
    // Results of 1 to 3 or 5 to 7 bytes match neither slot size, 4 or 8, and are flagged; 0 and
    // sizes of 8 or more pass. For the texts, resultSize is the text's length.
    if ((resultSize >= 1 && resultSize <= 3) || (resultSize >= 5 && resultSize <= 7))
      ZV_LOGI(
          "CLEngine::showDeviceSummaryInfos()->Warning: invalid result size for "
          "clGetDeviceInfo(%s).",
          q.info.name);
  }

  // Read with the size found in the loop, into a buffer one byte larger so the text stays
  // terminated; if that query failed, the size is 0.
  std::vector<char> extensions(extensionsSize + 1, '\0');
  cl_int err = m_Api->getDeviceInfo(device, CL_DEVICE_EXTENSIONS, extensionsSize, extensions.data(),
                                    nullptr);
  if (err != CL_SUCCESS)
    ZV_LOGI("CLEngine::showDeviceSummaryInfos()->Error: [%d] for clGetDeviceInfo(%s).", err,
            "CL_DEVICE_EXTENSIONS");
  std::vector<char> builtIn(builtInSize + 1, '\0');
  err = m_Api->getDeviceInfo(device, CL_DEVICE_BUILT_IN_KERNELS, builtInSize, builtIn.data(),
                             nullptr);
  if (err != CL_SUCCESS)
    ZV_LOGI("CLEngine::showDeviceSummaryInfos()->Error: [%d] for clGetDeviceInfo(%s).", err,
            "CL_DEVICE_BUILT_IN_KERNELS");
  // u[2] is CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS.
  std::vector<size_t> itemSizes(u[2] > 0 ? u[2] : 1);
  // One size_t per work-item dimension.
  err = m_Api->getDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(size_t) * u[2],
                             itemSizes.data(), nullptr);
  if (err != CL_SUCCESS)
    ZV_LOGI("CLEngine::showDeviceSummaryInfos()->Error: [%d] for clGetDeviceInfo(%s).", err,
            "CL_DEVICE_MAX_WORK_ITEM_SIZES");
}

void CLEngine::showImageSupportFormats(cl_context context) {
  // For 2-D and then 3-D images, counts the read-write formats and reads them. The vector has at
  // least one entry, so data() points somewhere even when the count is 0.
  for (cl_mem_object_type type :
       {cl_mem_object_type(CL_MEM_OBJECT_IMAGE2D), cl_mem_object_type(CL_MEM_OBJECT_IMAGE3D)}) {
    cl_uint count = 0;
    cl_int err =
        m_Api->getSupportedImageFormats(context, CL_MEM_READ_WRITE, type, 0, nullptr, &count);
    if (err != CL_SUCCESS) {
      ZV_LOGI(
          "CLEngine::showImageSupportFormats()->Error: [%d] for clGetSupportedImageFormats(0x%X) "
          "nums.",
          err, type);
      continue;
    }
    std::vector<cl_image_format> formats(count > 0 ? count : 1);
    err = m_Api->getSupportedImageFormats(context, CL_MEM_READ_WRITE, type, count, formats.data(),
                                          nullptr);
    if (err != CL_SUCCESS)
      ZV_LOGI(
          "CLEngine::showImageSupportFormats()->Error: [%d] for clGetSupportedImageFormats(0x%X).",
          err, type);
  }
}

}  // namespace ocl
}  // namespace framework
