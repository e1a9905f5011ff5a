// The OpenCL engine of the benchmark programs: the program "transform", its cache file under a
// fresh temporary device-path root.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"

namespace qvbench {

constexpr const char* kEngineCachePath = "/data/data/com.tavon.camera/odt_kernel.cache";

// Makes a temporary folder named prefix + six random characters, names it in HOST_DEVICE_ROOT
// for the rest of the process with the cache file's folders under it, and starts the engine.
// *root receives the folder (left as it was when none can be made). False when any step fails.
inline bool startTransformEngine(const std::string& prefix, std::string* root) {
  std::string tmpl = prefix + "XXXXXX";
  if (mkdtemp(&tmpl[0]) == nullptr) return false;
  *root = tmpl;
  setenv("HOST_DEVICE_ROOT", root->c_str(), 1);
  for (const char* d : {"/data", "/data/data", "/data/data/com.tavon.camera"})
    mkdir((*root + d).c_str(), 0755);
  using framework::ocl::CLEngine;
  if (CLEngine::createInstance(false) != 0) return false;
  return CLEngine::getInstance()->init("transform", kEngineCachePath,
                                       CLEngine::KERNEL_COM_BINARY_FIRST) == 0;
}

// Stops the engine if it runs and removes the cache file and the folders startTransformEngine
// made under root.
inline void stopTransformEngine(const std::string& root) {
  using framework::ocl::CLEngine;
  if (CLEngine::getInstanceSync() != nullptr) {
    CLEngine::getInstance()->deInit("transform");
    CLEngine::releaseInstance();
  }
  unlink((root + kEngineCachePath).c_str());
  for (const char* d : {"/data/data/com.tavon.camera", "/data/data", "/data", ""})
    rmdir((root + d).c_str());
}

// A read-write GPU buffer or image of the engine, holding a copy of data unless it is null.
inline framework::ocl::CLBuffer gpuBuffer(framework::ocl::CLBuffer::CLMemType type, size_t w,
                                          size_t h, framework::ocl::CLMemDataType dt,
                                          const void* data) {
  using framework::ocl::CLBuffer;
  CLBuffer b(type, w, h, dt, 3);
  if (data != nullptr) {
    CLBuffer host(CLBuffer::CLMEM_CPU_MEM, w, h, dt, 3, data);
    host.copyTo(b, true);
  }
  return b;
}

}  // namespace qvbench
