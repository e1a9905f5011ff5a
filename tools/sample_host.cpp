// Sample camera algorithm host. It loads an HDR transform deliverable by path, as the
// camera's algorithm host does, fetches the entry table with getAlgoAPI and drives the
// library only through that table. The records are written as bytes at their documented
// offsets, never through the library's headers.
//
//   sample_host <path/to/libQuorvelHDRTransformCamera.so>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

using GetAlgoApiFn = int (*)(void*);
using GetVersionFn = const char* (*)();
using SetLogLevelFn = void (*)(int);
using AlgoInitHandleFn = int (*)(void**, void*);
using ProcessImageFn = int (*)(void*, void*, void*, void*, void*);
using ReleaseHandleFn = int (*)(void*, void*);

// A zeroed, 8-aligned byte record.
struct Record {
  explicit Record(size_t bytes) : words((bytes + 7) / 8, 0) {}
  void* data() { return words.data(); }
  template <typename T>
  void put(size_t offset, T value) {
    memcpy(reinterpret_cast<unsigned char*>(words.data()) + offset, &value, sizeof(T));
  }
  std::vector<uint64_t> words;
};

template <typename Fn>
Fn tableEntry(const unsigned char* table, size_t offset) {
  Fn fn;
  memcpy(&fn, table + offset, sizeof(fn));
  return fn;
}

const char* kindName(uint32_t kind) {
  static const char* names[] = {"photo", "preview", "gallery", "algo", "format convert"};
  return kind < 5 ? names[kind] : "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <HDR transform library>\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto getAlgoAPI = reinterpret_cast<GetAlgoApiFn>(dlsym(lib, "getAlgoAPI"));
  if (getAlgoAPI == nullptr) {
    fprintf(stderr, "getAlgoAPI not found\n");
    return 1;
  }
  alignas(8) unsigned char table[64];
  memset(table, 0, sizeof(table));
  int ret = getAlgoAPI(table);
  printf("getAlgoAPI: %d\n", ret);
  if (ret != 0) return 1;

  auto getVersion = tableEntry<GetVersionFn>(table, 0);
  auto setLogLevel = tableEntry<SetLogLevelFn>(table, 8);
  auto algoInitHandle = tableEntry<AlgoInitHandleFn>(table, 24);
  auto processImage = tableEntry<ProcessImageFn>(table, 48);
  auto releaseHandle = tableEntry<ReleaseHandleFn>(table, 56);
  printf("version: %s\n", getVersion());
  setLogLevel(4);

  int failures = 0;
  for (uint32_t kind = 0; kind < 5; ++kind) {
    Record init(16);
    init.put<uint32_t>(0, 0);     // renderMode: the engine's own context
    init.put<uint32_t>(4, kind);  // APIType
    init.put<uint8_t>(8, 1);      // gpuPhotoDisable: no GL photo path
    void* handle = nullptr;
    int initRet = algoInitHandle(&handle, init.data());

    // A request the engine must refuse: an unknown transform type.
    Record input(344);
    input.put<uint32_t>(4, kind);
    input.put<uint32_t>(8, 99);
    Record output(72);
    int procRet = handle ? processImage(handle, nullptr, nullptr, input.data(), output.data()) : -1;

    Record uninit(8);
    uninit.put<uint32_t>(0, kind);
    int relRet = handle ? releaseHandle(handle, uninit.data()) : -1;
    printf("%-15s algoInitHandle=%d handle=%s processImage(refused)=%d releaseHandle=%d\n",
           kindName(kind), initRet, handle ? "ok" : "null", procRet, relRet);
    if (initRet != 0 || handle == nullptr || procRet == 0 || relRet != 0) failures++;
  }
  dlclose(lib);
  printf("%s\n", failures ? "FAILED" : "OK");
  return failures ? 1 : 0;
}
