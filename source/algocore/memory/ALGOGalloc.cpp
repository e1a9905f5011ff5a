/*
 * Implements the debug accounting behind AlgorithmMemory, keeping every map, lock and counter in
 * one State that is built on first use and never torn down. Blocks enter the native map through
 * mapInsert or virtureMapInsert and leave it through mapDelete or virtureMapDelete. Their returned
 * lengths feed the counter calls, which keep native, external and virtual totals and a native
 * peak. The range checks read the native map under the map lock. memFinalCheck, run by the last
 * host counted in by memTraceInit, sums what is still live and prints it as a leak report.
 */
#include "algocore/memory/ALGOGalloc.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "algocore/memory/VRXAlgoMemTrace.h"
#include "algocore/utils/Properties.h"
#include "algocore/utils/SdkStatus.h"
#include "algocore/utils/Utils.h"

namespace hr_ixen {

// Zero at load, so every gated call returns at once until memTraceInit stores a non-zero mode or
// property value.
std::atomic<int64_t> AlgorithmMemory::sDebugEnable{0};
// Raised by memTraceInit and lowered by memFinalCheck; only the call that brings it to 0 runs the
// leak check.
std::atomic<int> AlgorithmMemory::sInitNumber{0};

namespace {

// Maps, locks and counters. Built on first use in static storage and never destroyed, so that
// blocks released during static destruction at exit still find them.
struct State {
  std::mutex memLock;  // the counters
  uint64_t nativeUsingSize = 0;
  uint64_t nativeUsingMaxSize = 0;
  uint64_t externalUsingSize = 0;
  uint64_t virtureUsingSize = 0;

  std::mutex mapLock;
  AlgoMemMap memMap;
  std::mutex hardBuffLock;
  // The hardware-buffer map, summed and printed as such by getTotalHardwareSize and mapPrint.
  AlgoMemMap refNum;
  std::mutex graphicBuffLock;
  // The graphic-buffer map, summed and printed by getTotalGraphicSize and mapPrint.
  AlgoMemMap gbMap;

  std::mutex glBufferMapLock, glVaoMapLock, glTextureMapLock, glFBMapLock, glShaderMapLock,
      glProgramMapLock, glSurfaceMapLock, glContextMapLock;
  AlgoGLMap glBufferMap, glVaoMap, glTextureMap, glFBMap, glShaderMap, glProgramMap;
  AlgoGLEnvMap glSurfaceMap, glContextMap;

  void* inputHandle = nullptr;
};

State& state() {
  alignas(State) static unsigned char storage[sizeof(State)];
  // Constructed once, under the thread-safe initialization of function-local statics. The byte
  // array has no destructor to run, so the State outlives every static that may still release
  // blocks at exit.
  static State* s = new (storage) State();
  return *s;
}

// Evaluated at load so that the state exists before any thread can race to create it.
[[maybe_unused]] State& sStateAtLoad = state();

unsigned long long addr(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// a x b, false when it does not fit.
bool checkedMul(size_t a, size_t b, size_t* out) { return !__builtin_mul_overflow(a, b, out); }

// Saturates at SIZE_MAX instead of wrapping, so an oversized range stays oversized in the
// comparisons of checkMemcpyAddr.
size_t saturatingAdd(size_t a, size_t b) {
  size_t r;
  return __builtin_add_overflow(a, b, &r) ? SIZE_MAX : r;
}

// Adds n to or takes n from one counter under the counter lock; nothing while off.
void adjust(uint64_t State::*counter, size_t n, bool add) {
  // The counter is named by a pointer to member, so one body serves the external, virtual and
  // native-decrement calls; the native peak is not touched here.
  if (AlgorithmMemory::sDebugEnable.load(std::memory_order_relaxed) == 0) return;
  State& s = state();
  std::lock_guard<std::mutex> g(s.memLock);
  if (add) {
    s.*counter += n;
  } else {
    s.*counter -= n;
  }
}

// Only entries with at least one holder count; an entry whose holders reached 0 but which is still
// in the map adds nothing.
size_t sumHeld(std::mutex& lock, const AlgoMemMap& map) {
  std::lock_guard<std::mutex> g(lock);
  size_t sum = 0;
  for (const auto& e : map) {
    if (e.second.refs > 0) sum += e.second.length;
  }
  return sum;
}

// The caller must hold the map lock. A duplicate address leaves the existing entry untouched and
// returns 0, so the caller adds nothing to its counter. For example, p with length 64 yields an
// entry covering p to p + 64 with one holder.
size_t insertLocked(uint64_t key, void* p, size_t length, int kind, const char* file, int line) {
  AlgoMemMap& map = state().memMap;
  if (map.count(p) != 0) return 0;
  AlgoMemInfo info;
  info.addr = p;
  info.key = key;
  info.start = p;
  info.end = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + length);
  info.file = file != nullptr ? file : "";
  info.line = line;
  info.length = length;
  info.refs = 1;
  info.kind = kind;
  map.emplace(p, std::move(info));
  return length;
}

}  // namespace

// Handed to the friend VRXAlgoMemTrace so that its pointers are guarded by the same lock as the
// native map.
std::mutex& AlgorithmMemory::mapLock() { return state().mapLock; }

void AlgorithmMemory::memTraceInit(int mode) {
  // fetch_add returns the old count, so the first host logs 1.
  const int users = sInitNumber.fetch_add(1) + 1;
  HR_LOGI("[memTraceInit] sInitNumber:%d", users);
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get("vendor.camera.algo.3as.debug.enable", value, "0");
  const int debug = atoi(value);
  HR_LOGI("debug enbale:%d", debug);
  // Examples: mode 256 with the property at 0 stores 256. The property at 3 stores 3 and sets the
  // log mask to 3, whatever the mode. Mode 0 with the property at 0 switches the accounting off.
  if (mode == 256 || debug > 0) {
    sDebugEnable.store(debug > 0 ? debug : mode, std::memory_order_relaxed);
    if (debug > 0) LogPrintf::setLogStatus(debug);
  } else {
    sDebugEnable.store(0, std::memory_order_relaxed);
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.memLock);
  // Only the peak is reset; the running counters keep what earlier hosts left.
  s.nativeUsingMaxSize = 0;
}

void AlgorithmMemory::setInputHandle(void* handle) {
  if (!enabled() || handle == nullptr) return;
  std::lock_guard<std::mutex> g(state().mapLock);
  state().inputHandle = handle;
}

void AlgorithmMemory::nativeMemAdd(size_t n) {
  if (!enabled()) return;
  State& s = state();
  std::lock_guard<std::mutex> g(s.memLock);
  s.nativeUsingSize += n;
  // Peak example: adding 100 then 50, removing 120 and adding 30 leaves usage 60 and a peak of
  // 150, since nativeMemDec never lowers the peak.
  if (s.nativeUsingSize > s.nativeUsingMaxSize) s.nativeUsingMaxSize = s.nativeUsingSize;
}

void AlgorithmMemory::nativeMemDec(size_t n) { adjust(&State::nativeUsingSize, n, false); }

void AlgorithmMemory::externalMemAdd(size_t n) { adjust(&State::externalUsingSize, n, true); }

void AlgorithmMemory::externalMemDec(size_t n) { adjust(&State::externalUsingSize, n, false); }

void AlgorithmMemory::virtureMemAdd(size_t n) { adjust(&State::virtureUsingSize, n, true); }

void AlgorithmMemory::virtureMemDec(size_t n) { adjust(&State::virtureUsingSize, n, false); }

size_t AlgorithmMemory::getTotalMemSize() {
  if (!enabled()) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.memLock);
  return s.nativeUsingSize + s.externalUsingSize + s.virtureUsingSize;
}

size_t AlgorithmMemory::getInternalMemSize() {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(state().memLock);
  return state().nativeUsingSize;
}

size_t AlgorithmMemory::getInternalMemMaxSize() {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(state().memLock);
  return state().nativeUsingMaxSize;
}

size_t AlgorithmMemory::getTotalHardwareSize() {
  return sumHeld(state().hardBuffLock, state().refNum);
}

size_t AlgorithmMemory::getTotalGraphicSize() {
  return sumHeld(state().graphicBuffLock, state().gbMap);
}

size_t AlgorithmMemory::mapInsert(void* p, size_t length, int kind, const char* file, int line) {
  if (!enabled() || p == nullptr || length == 0) return 0;
  std::lock_guard<std::mutex> g(state().mapLock);
  const size_t n = insertLocked(reinterpret_cast<uintptr_t>(p), p, length, kind, file, line);
  if (n != 0) {
    // The host mirror is updated while the map lock is still held, which is the nesting order the
    // class keeps; nothing is mirrored for a rejected duplicate.
    VRXAlgoMemTrace::mapVRXNativeMemAdd(VRXAlgoMemTrace::mapVRXNativeMapInsert(p, n, file, line));
  }
  return n;
}

size_t AlgorithmMemory::virtureMapInsert(uint64_t virtualAddress, void* p, size_t length, int kind,
                                         const char* file, int line) {
  if (!enabled() || p == nullptr || length == 0) return 0;
  std::lock_guard<std::mutex> g(state().mapLock);
  // The entry is keyed in the map by the real address p, with the virtual address kept only in its
  // key field, and it is not mirrored to the host trace.
  return insertLocked(virtualAddress, p, length, kind, file, line);
}

size_t AlgorithmMemory::mapDelete(void* p, const char* file, int line) {
  if (!enabled() || p == nullptr) return 0;
  std::lock_guard<std::mutex> g(state().mapLock);
  AlgoMemMap& map = state().memMap;
  auto it = map.find(p);
  if (it == map.end()) {
    // Only the first 10 characters are compared, so any file name beginning with SmartPoint stays
    // silent about a miss; a null file stays silent too.
    if (file != nullptr && strncmp(file, "SmartPoint", 10) != 0) {
      HR_LOGE("addr: [%p] not in map!, Source File: %s, Line Num:%d", p, file, line);
    }
    return 0;
  }
  const size_t n = it->second.length;
  map.erase(it);
  // Only a found block is removed from the host mirror; the counters are left for the caller to
  // lower with the returned length.
  VRXAlgoMemTrace::mapVRXNativeMemDec(VRXAlgoMemTrace::mapVRXNativeMapDelete(p, file, line));
  return n;
}

size_t AlgorithmMemory::virtureMapDelete(uint64_t virtualAddress) {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(state().mapLock);
  AlgoMemMap& map = state().memMap;
  // The map is ordered by real address, so a virtual address needs a linear scan; only the first
  // entry with that key is removed.
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second.key == virtualAddress) {
      const size_t n = it->second.length;
      map.erase(it);
      return n;
    }
  }
  return 0;
}

size_t AlgorithmMemory::mapFind(void* p) {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(state().mapLock);
  const AlgoMemMap& map = state().memMap;
  auto it = map.find(p);
  if (it == map.end()) {
    HR_LOGE("addr: [%p] not in map!", p);
    return 0;
  }
  return it->second.length;
}

int AlgorithmMemory::mapCheck(void* p, size_t offset, size_t elementSize, size_t size,
                              const char* file, int line) {
  // While off, every check passes, so callers can gate their copies on this result without knowing
  // the switch.
  if (!enabled()) return 1;
  std::lock_guard<std::mutex> g(state().mapLock);
  if (p == nullptr) {
    HR_LOGE("SDK_NULL_POINTER_ERR! addr is NULL");
    return 0;
  }
  const AlgoMemMap& map = state().memMap;
  auto it = map.find(p);
  // Unlike checkMemcpyAddr, an address that does not start a block fails.
  if (it == map.end()) return 0;
  const AlgoMemInfo& e = it->second;
  // Offsets are compared against the block's length, so that no sum can wrap around.
  size_t byteOffset = 0;
  const bool fits = checkedMul(offset, elementSize, &byteOffset);
  const unsigned long long point = addr(p) + byteOffset;
  // Example: in a 100-byte block, offset 10 with elementSize 8 gives byteOffset 80; size 20 then
  // passes and size 21 fails at the next test.
  if (!fits || byteOffset >= e.length) {
    HR_LOGE(
        "SDK_OUT_OF_MEMORY_ERR! begin 0x%llx, end 0x%llx, point 0x%llx, offset %lu, elementSize "
        "%ld, File: %s, Line Num:%d",
        addr(e.start), addr(e.end), point, static_cast<unsigned long>(offset),
        static_cast<long>(elementSize), file, line);
    return 0;
  }
  // Written as a subtraction from the length, which byteOffset is known to be below, so the sum
  // size + byteOffset is never formed.
  if (size > e.length - byteOffset) {
    HR_LOGE(
        "SDK_OUT_OF_MEMORY_ERR! begin 0x%llx, end 0x%llx, point 0x%llx, offset %lu, elementSize "
        "%ld,size %lu, File: %s, Line Num:%d",
        addr(e.start), addr(e.end), point, static_cast<unsigned long>(offset),
        static_cast<long>(elementSize), static_cast<unsigned long>(size), file, line);
    return 0;
  }
  return 1;
}

int AlgorithmMemory::checkMemcpyAddr(void* p, size_t offset, size_t elementSize, size_t n,
                                     const char* file, int line) {
  if (!enabled()) return 1;
  std::lock_guard<std::mutex> g(state().mapLock);
  if (p == nullptr) {
    HR_LOGE("SDK_NULL_POINTER_ERR! addr is NULL");
    return 0;
  }
  const AlgoMemMap& map = state().memMap;
  // The block starting at p, or else the block holding p strictly inside (blocks never
  // overlap, so the last block starting below p is the only candidate).
  auto it = map.find(p);
  // No block starts at p, so look for one that contains it.
  if (it == map.end()) {
    it = map.upper_bound(p);
    // No block starts at or below p, so p is untracked memory and passes.
    if (it == map.begin()) return 1;
    --it;
    // A p at or past the end of that block lies outside all blocks and passes too.
    if (!(addr(it->second.start) < addr(p) && addr(p) < addr(it->second.end))) return 1;
  }
  const AlgoMemInfo& e = it->second;
  // This is the distance of p into its block, which is below the block's length here.
  const size_t base = static_cast<size_t>(addr(p) - addr(e.start));
  // Start of the range relative to the block; a multiplication or sum that does not fit is a
  // range past the block's end, never a wrapped one that would pass.
  size_t byteOffset = 0;
  size_t rel = SIZE_MAX;
  if (checkedMul(offset, elementSize, &byteOffset)) rel = saturatingAdd(base, byteOffset);
  const unsigned long long point = addr(p) + byteOffset;
  // Example: with p 40 bytes into a 100-byte block, offset 5 and elementSize 4, rel = 60; n 40
  // passes and n 41 fails.
  if (rel > e.length || n > e.length - rel) {
    // For that failing n of 41, saturatingAdd(60, 41) - 100 logs 1 byte past the end; a saturated
    // rel logs a huge amount rather than a wrapped one.
    const unsigned long long amount = saturatingAdd(rel, n) - static_cast<size_t>(e.length);
    HR_LOGE(
        "SDK_OUT_OF_MEMORY_ERR! Source File: %s, Line Num: %d begin 0x%llx, end 0x%llx, point "
        "0x%llx,offset %lu, elementSize %ld, size %lu, out of right memory size %llu",
        file, line, addr(e.start), addr(e.end), point, static_cast<unsigned long>(offset),
        static_cast<long>(elementSize), static_cast<unsigned long>(n), amount);
    return 0;
  }
  return 1;
}

int AlgorithmMemory::checkOverrideMemcpyAddr(void* dst, const void* src, size_t dstOffset,
                                             size_t dstElementSize, size_t /*dstSize*/,
                                             size_t srcOffset, size_t srcElementSize,
                                             size_t /*srcSize*/, size_t count, const char* file,
                                             int line) {
  // Runs whatever the switch; the two size arguments are not consulted, so only count bounds the
  // overlap.
  if (dst == nullptr || src == nullptr) {
    HR_LOGE("SDK_NULL_POINTER_ERR! src:%p dst:%p  is NULL", src, dst);
    return 0;
  }
  const unsigned long long d = addr(dst) + dstOffset * dstElementSize;
  const unsigned long long s = addr(src) + srcOffset * srcElementSize;
  // The source starting inside the destination range overrides it on the right; the
  // destination starting inside the source range, on the left.
  const bool right = s >= d && s - d < count;
  const bool left = d >= s && d - s < count;
  if (right || left) {
    HR_LOGE(
        "SDK_OUT_OF_MEMORY_ERR! Source File: %s, Line Num: %d  dstPoint: %llx srcPoint: %llx "
        "srcOffset;%llxsrcElementSize %llx dstOffset:%llx dstElementSize %llx override %s "
        "memory :%llu",
        file, line, d, s, static_cast<unsigned long long>(srcOffset),
        static_cast<unsigned long long>(srcElementSize), static_cast<unsigned long long>(dstOffset),
        static_cast<unsigned long long>(dstElementSize), right ? "right" : "left",
        right ? count - (s - d) : count - (d - s));
    return 0;
  }
  return 1;
}

// Both overloads ignore their arguments and do nothing, whatever the switch.
void AlgorithmMemory::checkAddr(void*, void*, AlgoMemFlag, std::string, int) {}

void AlgorithmMemory::checkAddr(void*, void*, int, std::string, int) {}

void AlgorithmMemory::memLogPrint(void* p, size_t length, AlgoMemFlag type, int isFree,
                                  std::string file, int line, int holders, int kind) {
  if (!enabled()) return;
  const char* f = file.c_str();
  const long len = static_cast<long>(length);
// Every message text must begin with a %p and a %ld, which take p and len after the file and line
// prefix; extra arguments such as holders follow them.
#define MEM_LOG(text, ...) HR_LOGI("File: %s Line :%05d " text, f, line, p, len, ##__VA_ARGS__)
  if (!isFree) {
    // The buffer type is tested before kind, so a graphic or hardware entry is logged as such
    // whatever its kind.
    if (type == ALGO_MEM_GRAPHIC_BUFFER) {
      MEM_LOG("allocate GraphicBuffer %p size: %ld B  REFS: %d", holders);
    } else if (type == ALGO_MEM_HARDWARE_BUFFER) {
      MEM_LOG("allocate HardwareBuffer %p size: %ld B  REFS: %d", holders);
    } else if (kind == ALGO_MEM_KIND_ATTACHED) {
      MEM_LOG("attach Native Memory %p size: %ld B");
    } else if (kind != ALGO_MEM_KIND_NATIVE) {
      MEM_LOG("virture Memory %p size: %ld B");
    } else {
      MEM_LOG("allocate Native Memory %p size: %ld B");
    }
  } else {
    if (type == ALGO_MEM_GRAPHIC_BUFFER) {
      MEM_LOG("free GraphicBuffer %p size: %ld B REFS: %d", holders);
    } else if (type == ALGO_MEM_HARDWARE_BUFFER) {
      MEM_LOG("free HardwareBuffer %p size: %ld B REFS: %d", holders);
    } else if (kind == ALGO_MEM_KIND_ATTACHED) {
      MEM_LOG("detach Native Memory %p size: %ld B");
    } else if (kind != ALGO_MEM_KIND_NATIVE) {
      MEM_LOG("free virture Memory %p size: %ld B");
    } else {
      MEM_LOG("free Native Memory %p size: %ld B");
    }
  }
#undef MEM_LOG
}

void AlgorithmMemory::mapPrint(AlgoMemFlag which) {
  // Logged before the switch test, so a report made while off still shows the switch value.
  HR_LOGI("sDebugEnable: %lld", static_cast<long long>(sDebugEnable.load()));
  if (!enabled()) return;
  HR_LOGI("ALGOGalloc map print E");
  HR_LOGI("Native MemTrace Log Print E Total mem use is %ld B",
          static_cast<long>(getTotalMemSize()));
  State& s = state();
  // Each map is walked under its own lock. The totals printed before each walk are read first,
  // because sumHeld takes the same non-recursive lock.
  auto printBuffers = [](std::mutex& lock, const AlgoMemMap& map, AlgoMemFlag type) {
    std::lock_guard<std::mutex> g(lock);
    for (const auto& e : map) {
      memLogPrint(e.second.addr, e.second.length, type, 0, e.second.file, e.second.line,
                  e.second.refs, e.second.kind);
    }
  };
  if (which == ALGO_MEM_GRAPHIC_BUFFER) {
    HR_LOGI("GraphicBuffer MemTrace Refs Print E total graphic buffer use is %ld B",
            static_cast<long>(getTotalGraphicSize()));
    printBuffers(s.graphicBuffLock, s.gbMap, ALGO_MEM_GRAPHIC_BUFFER);
    HR_LOGI("GraphicBuffer MemTrace Refs Print X");
  } else if (which == ALGO_MEM_HARDWARE_BUFFER) {
    HR_LOGI("HardwareBuffer MemTrace Refs Print E total hardware buffer use is %ld B",
            static_cast<long>(getTotalHardwareSize()));
    printBuffers(s.hardBuffLock, s.refNum, ALGO_MEM_HARDWARE_BUFFER);
    HR_LOGI("HardwareBuffer MemTrace Refs Print X");
  } else if (which == ALGO_MEM_NATIVE) {
    HR_LOGI("Native MemTrace Log Print E internal use is %ld B",
            static_cast<long>(getInternalMemSize()));
    HR_LOGI("########## Max Native mem use is %ld B##########",
            static_cast<long>(getInternalMemMaxSize()));
    printBuffers(s.mapLock, s.memMap, ALGO_MEM_NATIVE);
    HR_LOGI("Native MemTrace Log Print X");
  }
  HR_LOGI("ALGOGalloc map print  X");
}

int AlgorithmMemory::memFinalCheck() {
  // Counted down, but never below 0: extra calls must not keep the check from ever running.
  int users = sInitNumber.load();
  // The compare-and-swap retries, reloading users on each failure, until it either lowers a
  // positive count by one or sees 0. Example: with two hosts counted in, the first call sees 1
  // left and returns 0 without checking, and the second sees 0 and runs the check.
  while (users > 0 && !sInitNumber.compare_exchange_weak(users, users - 1)) {
  }
  users = users > 0 ? users - 1 : 0;
  HR_LOGI("[memFinalCheck] sInitNumber:%d", users);
  // A switched-off accounting never reports leaks, even for the last host.
  if (!enabled() || users != 0) return 0;

  State& s = state();
  const size_t hardware = getTotalHardwareSize();
  const size_t graphic = getTotalGraphicSize();
  size_t native;
  {
    // Native usage is read alone under the counter lock, which the class never nests with another.
    std::lock_guard<std::mutex> g(s.memLock);
    native = s.nativeUsingSize;
  }
  // The GL check runs, and logs its leftovers, even when buffer or native memory is still live;
  // its result is returned only when nothing else is.
  const int gl = glFinalCheck();
  int result;
  if (hardware != 0 || graphic != 0 || native != 0) {
    // mapPrint takes the map locks itself, so none is held here.
    if (native != 0) mapPrint(ALGO_MEM_NATIVE);
    if (hardware != 0) mapPrint(ALGO_MEM_HARDWARE_BUFFER);
    if (graphic != 0) mapPrint(ALGO_MEM_GRAPHIC_BUFFER);
    HR_LOGE("There is memory leak!");
    result = SDK_OUT_OF_MEMORY_ERR;
  } else {
    result = gl;
    if (result == 0) {
      HR_LOGE("release memory is OK!");
      return 0;
    }
  }
  HR_LOGE("Memory leak! Please check memory!");
  return result;
}

int AlgorithmMemory::glFinalCheck() {
  if (!enabled()) return 0;
  State& s = state();
  // All six checks run before the results are combined, so every leaking map is logged in one
  // pass.
  const int texture = glCheckMem(s.glTextureMapLock, s.glTextureMap);
  const int fb = glCheckMem(s.glFBMapLock, s.glFBMap);
  const int shader = glCheckMem(s.glShaderMapLock, s.glShaderMap);
  const int program = glCheckMem(s.glProgramMapLock, s.glProgramMap);
  const int surface = glCheckEnvMem(s.glSurfaceMapLock, s.glSurfaceMap);
  const int context = glCheckEnvMem(s.glContextMapLock, s.glContextMap);
  if (texture == 0 && fb == 0 && shader == 0 && program == 0 && surface == 0 && context == 0) {
    return 0;
  }
  HR_LOGE(
      "gl check memory failed! check result texture:%s, fb:%s, shader:%s, retProgram:%s, "
      "retSurface:%s, retContext:%s",
      statusToString(texture), statusToString(fb), statusToString(shader), statusToString(program),
      statusToString(surface), statusToString(context));
  return SDK_OUT_OF_MEMORY_ERR;
}

int AlgorithmMemory::glCheckMem(std::mutex& lock, AlgoGLMap& map) {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(lock);
  // Any entry left in the map is logged as a leak and makes the result non-zero; only an empty map
  // passes.
  if (map.empty()) return 0;
  for (const auto& e : map) {
    HR_LOGE("File: %s Line :%05d gl id: %d is not deleted, memory leak!", e.second.file.c_str(),
            e.second.line, e.second.id);
  }
  return SDK_OUT_OF_MEMORY_ERR;
}

int AlgorithmMemory::glCheckEnvMem(std::mutex& lock, AlgoGLEnvMap& map) {
  if (!enabled()) return 0;
  std::lock_guard<std::mutex> g(lock);
  // Works like glCheckMem, but for the surface and context maps, whose entries carry 64-bit
  // handles instead of ids.
  if (map.empty()) return 0;
  for (const auto& e : map) {
    HR_LOGE("File: %s Line :%05d gl id: %lu is not deleted, memory leak!", e.second.file.c_str(),
            e.second.line, static_cast<unsigned long>(e.second.handle));
  }
  return SDK_OUT_OF_MEMORY_ERR;
}

}  // namespace hr_ixen
