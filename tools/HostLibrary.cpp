/*
 * Loads an HDR transform library with dlopen and asks its getAlgoAPI entry to fill a byte table,
 * then copies five function pointers out of that table at the offsets in RecordOffsets.h. Each
 * failing step records a message and stops, so loaded() is false. The handle is closed on
 * destruction.
 */
#include "HostLibrary.h"

#include <dlfcn.h>

#include <atomic>

#include "RecordOffsets.h"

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
  namespace slot = rec::AlgoAPITable;
  // Zeroed and 8-aligned, so a slot the library leaves unset copies out as null.
  alignas(8) unsigned char table[slot::kBytes] = {};
  if (getAlgoAPI(table) != 0) {
    mError = "getAlgoAPI failed";
    return;
  }
  memcpy(&getVersion, table + slot::getVersion, sizeof getVersion);
  memcpy(&setLogLevel, table + slot::setLogLevel, sizeof setLogLevel);
  memcpy(&algoInitHandle, table + slot::algoInitHandle, sizeof algoInitHandle);
  memcpy(&processImage, table + slot::processImage, sizeof processImage);
  memcpy(&releaseHandle, table + slot::releaseHandle, sizeof releaseHandle);
}

HostLibrary::~HostLibrary() {
  if (mHandle) dlclose(mHandle);
}

void* HostLibrary::symbol(const char* name) const {
  return mHandle ? dlsym(mHandle, name) : nullptr;
}

int HostLibrary::logMask() const {
  // Reads the library's exported atomic log mask by its mangled name; -1 when that symbol is
  // absent or nothing loaded.
  auto* mask = static_cast<std::atomic<int>*>(symbol("_ZN7hr_ixen9LogPrintf9mLogLevelE"));
  return mask ? mask->load() : -1;
}

}  // namespace qvhost
