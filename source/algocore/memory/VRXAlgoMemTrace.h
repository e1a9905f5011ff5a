// Host mirror of the accounting: a host that keeps its own memory accounting hands in its maps,
// locks and counter, and every block this library registers or unregisters is mirrored there.
//
// The library writes into the host's std::map objects through raw pointers: host and library
// must be built against the same C++ standard library and these exact entry types, or the
// host's memory is corrupted. The host's maps, locks and counter must outlive every accounted
// allocation and free of this library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace hr_ixen {

// One entry of a host map.
struct VRXAlgoMemInfo {
  uint64_t hash = 0;  // getHashCode of the block address (also the map key)
  std::string file;
  int line = 0;
  uint64_t size = 0;
  int refs = 0;    // holder count, 1 when inserted
  unsigned a = 0;  // hardware buffers: the three values the caller passes; 0 for native blocks
  unsigned b = 0;
  unsigned c = 0;
};

using VRXMemMap = std::map<uint64_t, VRXAlgoMemInfo>;

// What a host passes: six pointers, all required.
struct VRXMemMapInfo {
  std::mutex* sVRXNativeMemLock = nullptr;  // guards the usage counter
  uint64_t* sVRXNativeUsingSize = nullptr;  // host native-usage counter
  std::mutex* sVRXMapLock = nullptr;        // guards the native map
  std::mutex* sVRXHardBuffLock = nullptr;   // guards the hardware-buffer map
  VRXMemMap* sVRXMemMap = nullptr;          // host native map
  VRXMemMap* sVRXRefNum = nullptr;          // host hardware-buffer map
};

class VRXAlgoMemTrace {
 public:
  // Switches the mirror off, then, for a complete record, copies it and switches it on: 0; a
  // null record or any null pointer: 1027 (SDK_INPUT_BUFFER_NULL_ERR) with the mirror off.
  static int setVRXMemInfo(VRXMemMapInfo* info);
  // The bitwise complement of the address.
  static uint64_t getHashCode(void* p);

  // Called by AlgorithmMemory::mapInsert / mapDelete with the library's map lock held.
  // Return the size the host map took in or gave up (0 when nothing changed).
  static size_t mapVRXNativeMapInsert(void* p, size_t size, const char* file, int line);
  static size_t mapVRXNativeMapDelete(void* p, const char* file, int line);
  static void mapVRXNativeMemAdd(size_t n);
  static void mapVRXNativeMemDec(size_t n);

  // Hardware-buffer entries with holder counts; no caller inside the library.
  static void mapVRXHardwareBuffInsert(void* p, size_t size, const char* file, int line, unsigned a,
                                       unsigned b, unsigned c);
  static void mapVRXHardwareBuffDelete(void* p, const char* file, int line);

  static std::atomic<int> sVRXMemEnable;
  // The host's pointers; written and read under the library's map lock.
  static VRXMemMapInfo sVRXMemInfo;
};

}  // namespace hr_ixen
