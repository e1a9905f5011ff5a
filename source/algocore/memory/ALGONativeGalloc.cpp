/*
 * Wraps the C allocation, mapping, fill and copy calls so that blocks can be registered with the
 * accounting and the allocation tracer. The allocation paths attach a tracer entry first. Then,
 * while the debug flag is on, they insert the block into the accounting map and add the size that
 * mapInsert returns to a usage counter. The release paths delete the block from the map and
 * subtract the size that mapDelete returns. Copies and fills check their ranges through
 * checkMemcpyAddr and checkOverrideMemcpyAddr, and the bounded copies shorten a copy instead of
 * running past a buffer. The flag is read again on every call.
 */
#include "algocore/memory/ALGONativeGalloc.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>

#include "algocore/memory/ALGOGalloc.h"

namespace hr_ixen {

namespace {

// A nonzero sDebugEnable turns on map registration, the usage counters and the range checks in
// this file.
bool accounting() { return AlgorithmMemory::sDebugEnable.load(std::memory_order_relaxed) != 0; }

// The tracer keeps int sizes: larger blocks are recorded as INT_MAX.
int traceSize(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// The tracer hook takes a non-const char*, so file is cast. The size is clamped by traceSize: for
// example, a 3 GiB block (3221225472 bytes) is recorded as 2147483647.
void attachTrace(void* p, size_t size, const char* file, int line) {
  MemoryTraceHook_attachHeapBufferTrace(p, traceSize(size), const_cast<char*>(file), line);
}

// A range check failed in a copy (the caller's function name goes into the line).
#define LOG_COPY_OUT_OF_MEMORY(dst, src, size, file, line)                                     \
  HR_LOGE("Native out of memory! Source File: %s, Line Num: %d dst: %p src:%p size:%lu", file, \
          line, dst, src, static_cast<unsigned long>(size))

// A copy refused (null pointer, size 0, overlapping ranges); the caller's function name goes
// into the line.
#define LOG_COPY_ERROR(dst, src, size, file, line)                                            \
  HR_LOGE("Native memcpy error! Source File: %s, Line Num: %d dst: %p src:%p size:%lu", file, \
          line, dst, src, static_cast<unsigned long>(size))

// The bounded copy behind both forms of Native::memcpy (named so for its log lines).
void* memcpy(void* dst, const void* src, size_t dstSize, size_t srcSize, size_t size,
             bool checkSource, const char* file, int line) {
  // Null pointers and a zero size are refused before any check, so no check below ever sees them.
  if (dst == nullptr || src == nullptr || size == 0) {
    LOG_COPY_ERROR(dst, src, size, file, line);
    return nullptr;
  }
  if (accounting()) {
    void* s = const_cast<void*>(src);
    // Four range checks run: dst and src over the requested size, then each over its declared
    // buffer size. Source entries are skipped when checkSource is false (the const-source
    // overload). A failed check only logs, and the copy goes on.
    struct {
      void* p;
      size_t n;
      bool source;
    } const checks[] = {
        {dst, size, false}, {s, size, true}, {dst, dstSize, false}, {s, srcSize, true}};
    for (const auto& c : checks) {
      if (c.source && !checkSource) continue;
      if (!AlgorithmMemory::checkMemcpyAddr(c.p, 0, 1, c.n, file, line)) {
        LOG_COPY_OUT_OF_MEMORY(dst, src, size, file, line);
      }
    }
  }
  // This overlap check runs whether the accounting is on or off. It is the one check here that
  // stops the copy with null.
  if (!AlgorithmMemory::checkOverrideMemcpyAddr(dst, src, 0, 1, dstSize, 0, 1, srcSize, size, file,
                                                line)) {
    LOG_COPY_ERROR(dst, src, size, file, line);
    return nullptr;
  }
  // One buffer too small: copy what it holds. Both too small: copy nothing.
  const size_t n = std::min({size, dstSize, srcSize});
  // Example: size 100, dstSize 64 and srcSize 200 give n = 64, an error line, a 64-byte copy and a
  // return of dst. With dstSize 64 and srcSize 32, both sizes are below 100, so null is returned
  // and nothing is copied.
  if (n != size) {
    HR_LOGE("Native memcpy error! Source File: %s, Line Num: %d dstSize: %lu srcSize: %lu size:%lu",
            file, line, static_cast<unsigned long>(dstSize), static_cast<unsigned long>(srcSize),
            static_cast<unsigned long>(size));
    if (dstSize < size && srcSize < size) return nullptr;
  }
  ::memcpy(dst, src, n);
  return dst;
}

// The unchecked copy behind both forms of Native::defectMemcpy.
void* defectMemcpy(void* dst, const void* src, size_t size, bool checkSource, const char* file,
                   int line) {
  if (dst == nullptr || src == nullptr || size == 0) {
    LOG_COPY_ERROR(dst, src, size, file, line);
    return nullptr;
  }
  // No buffer sizes are known here, so the accounting checks can only log, and the full size is
  // always copied.
  if (accounting()) {
    if (!AlgorithmMemory::checkMemcpyAddr(dst, 0, 1, size, file, line)) {
      LOG_COPY_OUT_OF_MEMORY(dst, src, size, file, line);
    }
    if (checkSource &&
        !AlgorithmMemory::checkMemcpyAddr(const_cast<void*>(src), 0, 1, size, file, line)) {
      LOG_COPY_OUT_OF_MEMORY(dst, src, size, file, line);
    }
  }
  ::memcpy(dst, src, size);
  return dst;
}

}  // namespace

// Unlike malloc, the map insertion and the counter update happen whether the debug flag is on or
// off. A null p is logged but still registered and traced.
void Native::create(void* p, size_t size, const char* file, int line) {
  if (p == nullptr) {
    HR_LOGE("Native new error! Source File: %s, Line Num: %d", file, line);
  }
  AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(p, size, 0, file, line));
  attachTrace(p, size, file, line);
}

// Removes p from the map whatever the flag says and subtracts the size that mapDelete reports,
// then detaches the tracer entry. The memory itself is not released here.
void Native::release(void* p, const char* file, int line) {
  AlgorithmMemory::nativeMemDec(AlgorithmMemory::mapDelete(p, file, line));
  MemoryTraceHook_detachHeapBufferTrace(p);
}

void* Native::malloc(size_t size, const char* file, int line) {
  // A zero size is refused rather than passed to ::malloc, which may return either null or a
  // unique pointer for 0.
  if (size == 0) {
    HR_LOGE("malloc size:%lu is error!", static_cast<unsigned long>(size));
    return nullptr;
  }
  void* p = ::malloc(size);
  if (p == nullptr) {
    if (accounting()) HR_LOGE("Native malloc error! Source File: %s, Line Num: %d", file, line);
    return nullptr;
  }
  // The block is traced even when the accounting is off; the map and the counter change only while
  // it is on.
  attachTrace(p, size, file, line);
  if (accounting())
    AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(p, size, 0, file, line));
  return p;
}

void* Native::calloc(size_t count, size_t size, const char* file, int line) {
  // Only the element size is checked. A count of 0 reaches ::calloc, which returns null (passed on
  // as null) or a block recorded with a total of 0.
  if (size == 0) {
    HR_LOGE("calloc size:%lu is error!", static_cast<unsigned long>(size));
    return nullptr;
  }
  void* p = ::calloc(count, size);
  if (p == nullptr) {
    if (accounting()) HR_LOGE("Native calloc error!, Source File: %s, Line Num: %d", file, line);
    return nullptr;
  }
  const size_t bytes = count * size;  // calloc has refused a product that does not fit
  // Example: count 4 and size 16 trace and register 64 bytes.
  attachTrace(p, bytes, file, line);
  if (accounting()) {
    AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(p, bytes, 0, file, line));
  }
  return p;
}

void* Native::realloc(void* p, size_t size, const char* file, int line) {
  if (size == 0) {
    HR_LOGE("realloc size:%lu is error!", static_cast<unsigned long>(size));
    return nullptr;
  }
  // The old block leaves the map before realloc can free it: otherwise another thread could
  // be handed the same address and find it still registered. A failure registers it again.
  const bool counted = accounting() && p != nullptr;
  // oldLength stays 0 when p was not counted or mapDelete did not find it; a failure then
  // re-registers nothing.
  size_t oldLength = 0;
  if (counted) {
    oldLength = AlgorithmMemory::mapDelete(p, file, line);
    AlgorithmMemory::nativeMemDec(oldLength);
  }
  void* q = ::realloc(p, size);
  if (q == nullptr) {
    if (counted && oldLength != 0) {
      AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(p, oldLength, 0, file, line));
    }
    if (accounting()) HR_LOGE("Native calloc error!, Source File: %s, Line Num: %d", file, line);
    return nullptr;
  }
  // The old tracer entry is dropped only after a success, so p keeps its trace on failure. A null
  // p makes this a plain allocation.
  if (p != nullptr) MemoryTraceHook_detachHeapBufferTrace(p);
  attachTrace(q, size, file, line);
  // The result is registered under its new address, even when ::realloc returned the same pointer.
  if (accounting())
    AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(q, size, 0, file, line));
  return q;
}

void Native::free(void* p, const char* file, int line) {
  if (p == nullptr) return;
  // The block leaves the map before ::free, so the address is unregistered before the allocator
  // can hand it out again.
  if (accounting()) AlgorithmMemory::nativeMemDec(AlgorithmMemory::mapDelete(p, file, line));
  ::free(p);
}

void* Native::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset,
                   const char* file, int line) {
  // The result is returned as is, MAP_FAILED included. A success is registered by length while the
  // accounting is on. Mappings are never traced.
  void* p = ::mmap(addr, length, prot, flags, fd, offset);
  if (accounting()) {
    if (p == MAP_FAILED) {
      HR_LOGE("Native mmap error!, Source File: %s, Line Num:%d", file, line);
    } else {
      AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(p, length, 0, file, line));
    }
  }
  return p;
}

int Native::munmap(void* p, size_t length, const char* file, int line) {
  // The mapping is unregistered before ::munmap for the same reuse reason as free. The ::munmap
  // result is returned whether or not the map knew p.
  if (accounting()) AlgorithmMemory::nativeMemDec(AlgorithmMemory::mapDelete(p, file, line));
  return ::munmap(p, length);
}

void* Native::attach(void* p, size_t size, const char* file, int line) {
  if (p == nullptr) {
    HR_LOGE("Native malloc error! Source File: %s, Line Num: %d", file, line);
  }
  // A null p is logged but still passed to mapInsert. The size goes to the external counter, with
  // 1 as mapInsert's third argument where native blocks pass 0.
  if (accounting())
    AlgorithmMemory::externalMemAdd(AlgorithmMemory::mapInsert(p, size, 1, file, line));
  return p;
}

void Native::detach(void* p, const char* file, int line) {
  if (accounting()) AlgorithmMemory::externalMemDec(AlgorithmMemory::mapDelete(p, file, line));
}

void* Native::get(void* p, size_t offset, size_t elementSize, size_t size, const char* file,
                  int line) {
  // With the accounting off, no check is made. Example: p = 0x1000, offset 3 and elementSize 8
  // give 0x1018.
  if (accounting() && !AlgorithmMemory::mapCheck(p, offset, elementSize, size, file, line)) {
    return nullptr;
  }
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + offset * elementSize);
}

void* Native::memset(void* p, int value, size_t size, const char* file, int line) {
  if (p == nullptr || size == 0) {
    HR_LOGE("Native memset error! Source File: %s, Line Num: %d addr %p size %lu", file, line, p,
            static_cast<unsigned long>(size));
    return nullptr;
  }
  // A range the accounting finds too small for its block is not written at all.
  if (accounting() && !AlgorithmMemory::checkMemcpyAddr(p, 0, 1, size, file, line)) {
    HR_LOGE("Native out of memory! Source File: %s, Line Num: %d addr:%p size:%lu", file, line, p,
            static_cast<unsigned long>(size));
    return nullptr;
  }
  ::memset(p, value, size);
  return p;
}

void* Native::defectMemset(void* p, int value, size_t size, const char* file, int line) {
  // Refuses the same inputs as memset but never consults the accounting.
  if (p == nullptr || size == 0) {
    HR_LOGE("Native memset error! Source File: %s, Line Num: %d addr %p size %lu", file, line, p,
            static_cast<unsigned long>(size));
    return nullptr;
  }
  ::memset(p, value, size);
  return p;
}

void* Native::defectMemcpy(void* dst, void* src, size_t size, const char* file, int line) {
  // The non-const source overload also checks the source range against the accounting.
  return hr_ixen::defectMemcpy(dst, src, size, true, file, line);
}

void* Native::defectMemcpy(void* dst, const void* src, size_t size, const char* file, int line) {
  // The const source overload skips the source-range check.
  return hr_ixen::defectMemcpy(dst, src, size, false, file, line);
}

void* Native::memcpy(void* dst, void* src, size_t dstSize, size_t srcSize, size_t size,
                     const char* file, int line) {
  return hr_ixen::memcpy(dst, src, dstSize, srcSize, size, true, file, line);
}

void* Native::memcpy(void* dst, const void* src, size_t dstSize, size_t srcSize, size_t size,
                     const char* file, int line) {
  return hr_ixen::memcpy(dst, src, dstSize, srcSize, size, false, file, line);
}

void* Native::memncpy(void* dst, const void* src, size_t dstOffset, size_t dstElementSize,
                      size_t dstSize, size_t srcOffset, size_t srcElementSize, size_t srcSize,
                      size_t count, const char* file, int line) {
  if (dst == nullptr || src == nullptr || count == 0) {
    LOG_COPY_ERROR(dst, src, count, file, line);
    return nullptr;
  }
  // All three checks only log, and they run only while the accounting is on. Unlike memcpy, a
  // failed overlap check does not stop the copy.
  if (accounting()) {
    if (!AlgorithmMemory::checkMemcpyAddr(dst, dstOffset, dstElementSize, count, file, line)) {
      LOG_COPY_OUT_OF_MEMORY(dst, src, count, file, line);
    }
    if (!AlgorithmMemory::checkMemcpyAddr(const_cast<void*>(src), srcOffset, srcElementSize, count,
                                          file, line)) {
      LOG_COPY_OUT_OF_MEMORY(dst, src, count, file, line);
    }
    if (!AlgorithmMemory::checkOverrideMemcpyAddr(dst, src, dstOffset, dstElementSize, dstSize,
                                                  srcOffset, srcElementSize, srcSize, count, file,
                                                  line)) {
      LOG_COPY_OUT_OF_MEMORY(dst, src, count, file, line);
    }
  }
  // Byte offsets stay full-width; an offset that does not fit or lies at or past its buffer's
  // end copies nothing.
  size_t d = 0;
  size_t s = 0;
  // __builtin_mul_overflow returns true when a product wraps, which makes offsetsFit false.
  const bool offsetsFit = !__builtin_mul_overflow(dstOffset, dstElementSize, &d) &&
                          !__builtin_mul_overflow(srcOffset, srcElementSize, &s);
  size_t n = count;
  // Example: dstSize 100, dstOffset 10 and dstElementSize 4 give d = 40. With srcSize 50, s = 0
  // and count 80, the copy is cut to min(60, 80, 50) = 50.
  if (!offsetsFit || d >= dstSize || s >= srcSize) {
    n = 0;
  } else if (count > srcSize - s || count > dstSize - d) {
    n = std::min({dstSize - d, count, srcSize - s});
  }
  if (n != count) {
    HR_LOGE(
        "Native memcpy error add copy min size! Source File: %s, Line Num: %d dstSize: %lu "
        "srcSize: %lu size:%ludstOffset: %lu dstElementSize: %lu srcOffset: %lu srcElementSize: "
        "%lu changeSize: %lu",
        file, line, static_cast<unsigned long>(dstSize), static_cast<unsigned long>(srcSize),
        static_cast<unsigned long>(count), static_cast<unsigned long>(dstOffset),
        static_cast<unsigned long>(dstElementSize), static_cast<unsigned long>(srcOffset),
        static_cast<unsigned long>(srcElementSize), static_cast<unsigned long>(n));
    if (n == 0) return nullptr;
  }
  // memmove: the ranges may overlap.
  uint8_t* out = static_cast<uint8_t*>(dst) + d;
  ::memmove(out, static_cast<const uint8_t*>(src) + s, n);
  // The return value is the offset destination dst + d, not dst.
  return out;
}

}  // namespace hr_ixen
