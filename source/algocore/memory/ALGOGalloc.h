// Process-wide debug accounting of the algorithm core: a map of every live accounted block,
// usage counters with a peak, range and overlap checks for the copies and fills of
// hr_ixen::Native, a printed report and a final leak check. Off at load; a host switches it
// on with memTraceInit and asks for the leak check with memFinalCheck.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace hr_ixen {

// Which accounting map a report covers.
enum AlgoMemFlag : int {
  ALGO_MEM_NATIVE = 0,
  ALGO_MEM_HARDWARE_BUFFER = 1,
  ALGO_MEM_GRAPHIC_BUFFER = 2,
};

// Kind of origin of an accounted block.
enum : int {
  ALGO_MEM_KIND_NATIVE = 0,    // allocated by Native
  ALGO_MEM_KIND_ATTACHED = 1,  // foreign memory registered by Native::attach
  // any other value: virtual memory
};

// One accounted block.
struct AlgoMemInfo {
  void* addr = nullptr;   // block address
  uint64_t key = 0;       // the block address, or the virtual address of virtureMapInsert
  void* start = nullptr;  // range start (the block address)
  void* end = nullptr;    // range end (block address + length)
  std::string file;       // source file name, copied at insertion
  int line = 0;
  uint64_t length = 0;  // bytes
  int refs = 0;         // holder count, 1 at insertion
  int kind = 0;         // ALGO_MEM_KIND_*
};

struct AlgoGLInfo {
  int id = 0;
  std::string file;
  int line = 0;
};

struct AlgoGLEnvInfo {
  uint64_t handle = 0;
  std::string file;
  int line = 0;
};

using AlgoMemMap = std::map<void*, AlgoMemInfo>;
using AlgoGLMap = std::map<uint32_t, AlgoGLInfo>;
using AlgoGLEnvMap = std::map<uint64_t, AlgoGLEnvInfo>;

class VRXAlgoMemTrace;

// Every operation is static and may be called from any thread. While the accounting is off
// each operation returns after one flag test (the overlap check and the buffer-size sums
// excepted). Lock nesting: the map lock, inside it the host mirror's locks (VRXAlgoMemTrace);
// the counter lock is always taken alone.
class AlgorithmMemory {
 public:
  // Counts a host in; switches the accounting on when mode is 256 or the property
  // "vendor.camera.algo.3as.debug.enable" reads above 0 (that value then also becomes the log
  // mask), off otherwise. Resets the peak either way. A second host's call can switch the
  // accounting off for the whole process.
  static void memTraceInit(int mode);
  // Counts a host out; the last one checks for leaks: 0, or 1041 (SDK_OUT_OF_MEMORY_ERR) after
  // printing what is still live.
  static int memFinalCheck();
  static void setInputHandle(void* handle);

  static void nativeMemAdd(size_t n);
  static void nativeMemDec(size_t n);
  static void externalMemAdd(size_t n);
  static void externalMemDec(size_t n);
  static void virtureMemAdd(size_t n);
  static void virtureMemDec(size_t n);

  // Native + external + virtual usage; 0 while off.
  static size_t getTotalMemSize();
  static size_t getInternalMemSize();
  static size_t getInternalMemMaxSize();
  // Sums of the hardware- and graphic-buffer maps (holders above 0), whatever the switch.
  static size_t getTotalHardwareSize();
  static size_t getTotalGraphicSize();

  // Registers a block; returns its length (the caller adds it to its counter), 0 for null,
  // length 0, an address already present, or while off.
  static size_t mapInsert(void* p, size_t length, int kind, const char* file, int line);
  static size_t virtureMapInsert(uint64_t virtualAddress, void* p, size_t length, int kind,
                                 const char* file, int line);
  // Unregisters a block; returns its length. A missing block logs an error unless file begins
  // with "SmartPoint".
  static size_t mapDelete(void* p, const char* file, int line);
  static size_t virtureMapDelete(uint64_t virtualAddress);
  // The length of the block starting at p, 0 (with a log line) when there is none.
  static size_t mapFind(void* p);

  // Range checks: 1 pass, 0 fail (logged); 1 while the accounting is off.
  // p must start a block; p + offset x elementSize and size more bytes must lie inside it.
  static int mapCheck(void* p, size_t offset, size_t elementSize, size_t size, const char* file,
                      int line);
  // p may start a block or lie inside one; memory that no block holds passes.
  static int checkMemcpyAddr(void* p, size_t offset, size_t elementSize, size_t n, const char* file,
                             int line);
  // Overlap check of two count-byte ranges, whatever the switch: 0 when they overlap.
  static int checkOverrideMemcpyAddr(void* dst, const void* src, size_t dstOffset,
                                     size_t dstElementSize, size_t dstSize, size_t srcOffset,
                                     size_t srcElementSize, size_t srcSize, size_t count,
                                     const char* file, int line);
  static void checkAddr(void* p, void* q, AlgoMemFlag flag, std::string file, int line);
  static void checkAddr(void* p, void* q, int flag, std::string file, int line);

  // Reports (info lines).
  static void memLogPrint(void* p, size_t length, AlgoMemFlag type, int isFree, std::string file,
                          int line, int holders, int kind);
  static void mapPrint(AlgoMemFlag which);
  static int glFinalCheck();
  static int glCheckMem(std::mutex& lock, AlgoGLMap& map);
  static int glCheckEnvMem(std::mutex& lock, AlgoGLEnvMap& map);

  // The switch: the accounting is on while it is non-zero.
  static std::atomic<int64_t> sDebugEnable;
  // Hosts that called memTraceInit minus those that called memFinalCheck (never below 0).
  static std::atomic<int> sInitNumber;

 private:
  friend class VRXAlgoMemTrace;
  static bool enabled() { return sDebugEnable.load(std::memory_order_relaxed) != 0; }
  // The lock of the native map; the host mirror's pointers are also read and written under it.
  static std::mutex& mapLock();
};

}  // namespace hr_ixen
