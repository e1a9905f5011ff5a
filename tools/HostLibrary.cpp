#include "HostLibrary.h"

#include <dlfcn.h>

#include <atomic>

namespace qvhost {

HostLibrary::HostLibrary(const std::string& path) {
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    mError = dlerror();
    return;
  }
  auto getAlgoAPI = reinterpret_cast<int (*)(void*)>(dlsym(mHandle, "getAlgoAPI"));
  if (!getAlgoAPI) {
    mError = "getAlgoAPI missing";
    return;
  }
  alignas(8) unsigned char table[64] = {};
  if (getAlgoAPI(table) != 0) {
    mError = "getAlgoAPI failed";
    return;
  }
  memcpy(&getVersion, table + 0, 8);
  memcpy(&setLogLevel, table + 8, 8);
  memcpy(&algoInitHandle, table + 24, 8);
  memcpy(&processImage, table + 48, 8);
  memcpy(&releaseHandle, table + 56, 8);
}

HostLibrary::~HostLibrary() {
  if (mHandle) dlclose(mHandle);
}

void* HostLibrary::symbol(const char* name) const {
  return mHandle ? dlsym(mHandle, name) : nullptr;
}

int HostLibrary::logMask() const {
  auto* mask = static_cast<std::atomic<int>*>(symbol("_ZN7hr_ixen9LogPrintf9mLogLevelE"));
  return mask ? mask->load() : -1;
}

}  // namespace qvhost
