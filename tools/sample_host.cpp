// Sample camera algorithm host. It loads an HDR transform deliverable by path, as the
// camera's algorithm host does, fetches the entry table with getAlgoAPI and drives the
// library only through that table. The records are written as bytes at their documented
// offsets, never through the library's headers.
//
//   sample_host <path/to/libQuorvelHDRTransformCamera.so>
#include <stdint.h>
#include <stdio.h>

#include "HostLibrary.h"

namespace {

using qvhost::HostLibrary;
using qvhost::Record;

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
  HostLibrary lib(argv[1]);
  if (!lib.loaded()) {
    fprintf(stderr, "cannot use %s: %s\n", argv[1], lib.error().c_str());
    return 1;
  }
  printf("getAlgoAPI: 0\n");
  printf("version: %s\n", lib.getVersion());
  lib.setLogLevel(4);

  int failures = 0;
  for (uint32_t kind = 0; kind < 5; ++kind) {
    Record init(16);
    init.put<uint32_t>(0, 0);     // renderMode: the engine's own context
    init.put<uint32_t>(4, kind);  // APIType
    init.put<uint8_t>(8, 1);      // gpuPhotoDisable: no GL photo path
    void* handle = nullptr;
    int initRet = lib.algoInitHandle(&handle, init.data());

    // A request the engine must refuse: an unknown transform type.
    Record input(344);
    input.put<uint32_t>(4, kind);
    input.put<uint32_t>(8, 99);
    Record output(72);
    int procRet =
        handle ? lib.processImage(handle, nullptr, nullptr, input.data(), output.data()) : -1;

    Record uninit(8);
    uninit.put<uint32_t>(0, kind);
    int relRet = handle ? lib.releaseHandle(handle, uninit.data()) : -1;
    printf("%-15s algoInitHandle=%d handle=%s processImage(refused)=%d releaseHandle=%d\n",
           kindName(kind), initRet, handle ? "ok" : "null", procRet, relRet);
    if (initRet != 0 || handle == nullptr || procRet == 0 || relRet != 0) failures++;
  }
  printf("%s\n", failures ? "FAILED" : "OK");
  return failures ? 1 : 0;
}
