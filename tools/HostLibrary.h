// An HDR transform deliverable loaded as the camera's algorithm host loads it (dlopen, then the
// entry table from getAlgoAPI), and zeroed byte records for its calls. Nothing here includes
// the library's headers: records are written as bytes at their documented offsets.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace qvhost {

// A zeroed (or filled), 8-aligned byte record.
class Record {
 public:
  explicit Record(size_t bytes, uint8_t fill = 0) : mBytes(bytes), mWords((bytes + 7) / 8) {
    memset(mWords.data(), fill, mWords.size() * 8);
  }
  void* data() { return mWords.data(); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(mWords.data()); }
  size_t size() const { return mBytes; }
  template <typename T>
  void put(size_t offset, T value) {
    memcpy(bytes() + offset, &value, sizeof(T));
  }
  template <typename T>
  T get(size_t offset) {
    T v;
    memcpy(&v, bytes() + offset, sizeof(T));
    return v;
  }

 private:
  size_t mBytes;
  std::vector<uint64_t> mWords;
};

using GetVersionFn = const char* (*)();
using SetLogLevelFn = void (*)(int);
using AlgoInitHandleFn = int (*)(void**, void*);
using ProcessImageFn = int (*)(void*, void*, void*, void*, void*);
using ReleaseHandleFn = int (*)(void*, void*);

class HostLibrary {
 public:
  // Loads the library at path and fetches its entry table.
  explicit HostLibrary(const std::string& path);
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  void* symbol(const char* name) const;
  // Loaded and its entry table fetched.
  bool loaded() const { return mHandle != nullptr && mError.empty(); }
  const std::string& error() const { return mError; }

  // Entries from the table that getAlgoAPI fills.
  GetVersionFn getVersion = nullptr;
  SetLogLevelFn setLogLevel = nullptr;
  AlgoInitHandleFn algoInitHandle = nullptr;
  ProcessImageFn processImage = nullptr;
  ReleaseHandleFn releaseHandle = nullptr;

  // The library's log level mask (for checks of the mask writers).
  int logMask() const;

 private:
  void* mHandle = nullptr;
  std::string mError;
};

}  // namespace qvhost
