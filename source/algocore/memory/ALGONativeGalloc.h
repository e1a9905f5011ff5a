// The accounted allocator of the algorithm core. Every heap buffer of the library is taken and
// given back through hr_ixen::Native with the caller's source file base name and line: each
// block is attached to the allocation tracer and registered with the accounting (ALGOGalloc.h)
// while that is on; copies and fills check their ranges against the accounting.
//
// Releasing an accounted block is always the pair MemoryTraceHook_detachHeapBufferTrace(p),
// then Native::free(p, file, line): free itself does not detach the trace.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "algocore/utils/Utils.h"

// The caller's source file base name and line, as the last two arguments of every Native call.
#define HR_FILE_LINE HR_SOURCE_BASE_NAME, __LINE__

#ifdef __cplusplus
extern "C" {
#endif

// Heap-buffer hooks of the allocation tracer: they do nothing until a host has created the
// tracer (MemoryTraceHelper::createMemoryTraceHelper). file is stored unowned: pass strings
// that live as long as the process.
void MemoryTraceHook_attachHeapBufferTrace(void* p, int size, char* file, int line);
void MemoryTraceHook_detachHeapBufferTrace(void* p);

#ifdef __cplusplus
}
#endif

namespace hr_ixen {

class Native {
 public:
  // Registers an object made by new (accounting and tracer).
  static void create(void* p, size_t size, const char* file, int line);
  // Takes an object registered by create out of the accounting and the tracer, before its
  // owner deletes it; p is the address it was registered under.
  static void release(void* p, const char* file, int line);

  // null for size 0 or a failed allocation (logged).
  static void* malloc(size_t size, const char* file, int line);
  // null for an element size of 0 (a count of 0 is passed on) or a failed allocation.
  static void* calloc(size_t count, size_t size, const char* file, int line);
  // null for size 0 (p untouched) or a failure (p stays valid, traced and registered).
  static void* realloc(void* p, size_t size, const char* file, int line);
  // null does nothing. Detach the trace first (see above).
  static void free(void* p, const char* file, int line);

  static void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset,
                    const char* file, int line);
  static int munmap(void* p, size_t length, const char* file, int line);

  // Registers memory the library did not allocate as external usage; returns p.
  static void* attach(void* p, size_t size, const char* file, int line);
  static void detach(void* p, const char* file, int line);

  // p + offset x elementSize, or null when the accounting is on and the range check fails.
  static void* get(void* p, size_t offset, size_t elementSize, size_t size, const char* file,
                   int line);

  // Fills size bytes; null (nothing written) for a null p, size 0, or a range the accounting
  // finds outside its block.
  static void* memset(void* p, int value, size_t size, const char* file, int line);
  // Fills without a range check.
  static void* defectMemset(void* p, int value, size_t size, const char* file, int line);
  // Copies size bytes; range failures are only logged.
  static void* defectMemcpy(void* dst, void* src, size_t size, const char* file, int line);
  static void* defectMemcpy(void* dst, const void* src, size_t size, const char* file, int line);

  // Bounded copy: copies no more than both sizes allow (a shortened copy still returns dst,
  // with an error line); null for a null pointer, size 0, overlapping ranges, or when both
  // sizes are smaller than size. The first form also checks the source range against the
  // accounting.
  static void* memcpy(void* dst, void* src, size_t dstSize, size_t srcSize, size_t size,
                      const char* file, int line);
  static void* memcpy(void* dst, const void* src, size_t dstSize, size_t srcSize, size_t size,
                      const char* file, int line);

  // Bounded copy of count bytes from src + srcOffset x srcElementSize to
  // dst + dstOffset x dstElementSize, shortened to what both buffers hold past their offsets;
  // returns the moved destination pointer. null for a null pointer, count 0, or an offset at or
  // beyond its buffer's size (nothing is copied). Overlapping ranges are moved correctly.
  static void* memncpy(void* dst, const void* src, size_t dstOffset, size_t dstElementSize,
                       size_t dstSize, size_t srcOffset, size_t srcElementSize, size_t srcSize,
                       size_t count, const char* file, int line);
};

}  // namespace hr_ixen
