// The process-wide OpenCL engine: one library table, platform, GPU device, context, in-order
// command queue, programs registered by tag and their kernels found by name.
//
// Threading: createInstance, getInstanceSync and releaseInstance are serialised; init and deInit
// serialise on the program maps. runKernel, flush, finish and the memory operations of
// CLEngineMem read the queue, context and maps without a lock: no init of a new tag, deInit or
// final releaseInstance may overlap a launch. Kernels are shared by every caller: runKernel
// sets a kernel's arguments and enqueues it under one lock, so engines on different threads
// may launch the same kernel at once (OpenCL takes the arguments at the enqueue).
#pragma once

#include "frameworks/gpu/ocl/CLApiWrap.h"

#include <stddef.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace framework {

// Guards a one-time set-up: the done flag and the mutex the set-up runs under.
struct once_flag {
  std::atomic<bool> done{false};
  std::mutex mutex;
};

// Runs its function at scope exit unless dismissed.
class Scavenger {
 public:
  explicit Scavenger(std::function<void()> fn) : m_Fn(std::move(fn)) {}
  ~Scavenger() {
    if (m_Fn) m_Fn();
  }
  Scavenger(const Scavenger&) = delete;
  Scavenger& operator=(const Scavenger&) = delete;
  void dismiss() { m_Fn = nullptr; }

 private:
  std::function<void()> m_Fn;
};

namespace ocl {

// One OpenCL query: the parameter's name, the result size in bytes and where the result goes.
struct CLInfoType {
  const char* name;
  size_t size;
  void* value;
};

// What the program-creation callbacks receive as their context.
struct CLBuildContext {
  CLApi* api;
  cl_context context;
  cl_device_id device;
  const char* options;
  bool buildLog;
};

// The ordered arguments of one launch. Each argument points at the caller's variable, which is
// read only when runKernel sets the arguments: it must live, holding the value to pass, until
// runKernel returns.
class CLKernelArgsBuilder {
 public:
  struct Arg {
    size_t size;
    const void* value;
  };

  // Only the specialisations below exist: _cl_mem*, int, float and unsigned int.
  template <typename T>
  CLKernelArgsBuilder& appendArg(T& value) = delete;

  // A local-memory argument of that many bytes.
  CLKernelArgsBuilder& appendLocalmemArg(size_t& bytes) {
    m_Args.push_back({bytes, nullptr});
    return *this;
  }

  const std::vector<Arg>& args() const { return m_Args; }

 private:
  CLKernelArgsBuilder& append(size_t size, const void* value) {
    m_Args.push_back({size, value});
    return *this;
  }

  std::vector<Arg> m_Args;
};

// A null buffer is passed as a null value, which OpenCL takes as a null buffer argument.
template <>
inline CLKernelArgsBuilder& CLKernelArgsBuilder::appendArg<_cl_mem*>(_cl_mem*& mem) {
  return append(sizeof(cl_mem), mem != nullptr ? &mem : nullptr);
}
template <>
inline CLKernelArgsBuilder& CLKernelArgsBuilder::appendArg<int>(int& value) {
  return append(sizeof(int), &value);
}
template <>
inline CLKernelArgsBuilder& CLKernelArgsBuilder::appendArg<float>(float& value) {
  return append(sizeof(float), &value);
}
template <>
inline CLKernelArgsBuilder& CLKernelArgsBuilder::appendArg<unsigned int>(unsigned int& value) {
  return append(sizeof(unsigned int), &value);
}

class CLEngine {
 public:
  enum DeviceType { DEVICE_UNKNOWN = 0, DEVICE_ADRENO = 1, DEVICE_MALI = 2 };
  // Binary first: the program cache file's binary (else the built-in one), falling back to the
  // sources. Any other value: the sources only.
  enum KernelComMode { KERNEL_COM_BINARY_FIRST = 0, KERNEL_COM_SOURCE_ONLY = 1 };

  // Takes a reference, creating the engine (and loading the OpenCL library) for the first
  // one. Returns 0; throws std::runtime_error when the library or an entry point is missing
  // (no engine is stored and the count is unchanged). The profiling flag of later calls is
  // ignored.
  static int createInstance(const bool& profiling);
  // The engine read under the creation lock; null when there is none.
  static CLEngine* getInstanceSync();
  // The engine; throws the const char* "Invalid CLEngine instance" when there is none.
  static CLEngine* getInstance();
  // Drops a reference; the last one deletes the engine and closes the library.
  static void releaseInstance();

  // Sets the runtime up once per engine, then registers the program of tag (building it for
  // the first user). 0, -1 for a bad tag or path, or the OpenCL error of the failed step.
  int init(const char* tag, const char* cacheFilePath, const KernelComMode& mode);
  // Drops one user of the tag's program; the last one releases it and its kernels.
  void deInit(const char* tag);

  int runKernel(const char* tag, const std::string& kernelName, CLKernelArgsBuilder& args,
                unsigned dims, const size_t* offset, const size_t* global, const size_t* local,
                bool blocking);
  // Two dimensions of width x height from the origin; the runtime chooses the local size.
  int runKernel(const char* tag, const std::string& kernelName, CLKernelArgsBuilder& args,
                size_t width, size_t height, bool blocking);
  int flush();
  int finish();

  DeviceType getDeviceType() const { return m_DeviceType; }

  // Read by the memory operations of CLEngineMem.
  CLApi* api() const { return m_Api; }
  cl_device_id device() const { return m_Device; }
  cl_context context() const { return m_Context; }
  cl_command_queue queue() const { return m_Queue; }

 private:
  struct Program {
    cl_program program;
    int users;
  };
  using KernelMap = std::map<std::string, cl_kernel>;

  explicit CLEngine(const bool& profiling);
  ~CLEngine();
  CLEngine(const CLEngine&) = delete;
  CLEngine& operator=(const CLEngine&) = delete;

  int initRuntime(bool profiling, cl_device_id* device, cl_context* context,
                  cl_command_queue* queue, DeviceType* deviceType);
  void releaseRuntime();
  void releaseKernels(KernelMap& kernels);
  void releaseProgram(cl_program program);
  int buildProgram(const char* path, const KernelComMode& mode, cl_context context,
                   cl_device_id device, DeviceType deviceType, cl_program* program,
                   KernelMap* kernels);
  void showDeviceSummaryInfos(cl_device_id device);
  void showImageSupportFormats(cl_context context);
  void logProfilingTimes(cl_event event, const std::string& kernelName);

  static int binFn(void* ctx, const unsigned char** binaries, const size_t* lengths,
                   void** program);
  static int srcFn(void* ctx, unsigned count, const char** sources, const size_t* lengths,
                   void** program, std::vector<unsigned char>& binary);
  static int buildPrograms(cl_program program, const CLBuildContext* ctx);
  // Checks a program the callback of caller created and builds it; a failure is logged and
  // releases the program.
  static int buildCreatedProgram(const CLBuildContext* ctx, cl_program created, cl_int err,
                                 const char* caller, const char* kind);

  once_flag m_RuntimeOnce;
  const bool m_Profiling;
  DeviceType m_DeviceType = DEVICE_UNKNOWN;
  CLApi* m_Api = nullptr;
  cl_device_id m_Device = nullptr;
  cl_context m_Context = nullptr;
  cl_command_queue m_Queue = nullptr;
  std::map<std::string, Program> m_Programs;
  std::map<std::string, KernelMap> m_Kernels;
  std::mutex m_ProgramMutex;
  std::mutex m_LaunchMutex;  // a kernel's arguments and its enqueue, one launch at a time

  static std::atomic<CLEngine*> _s_instance;
  static std::mutex _s_mutex;
  static std::atomic<int> _s_ref_count;
};

}  // namespace ocl
}  // namespace framework
