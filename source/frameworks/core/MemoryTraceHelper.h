// Optional process-wide record of live allocations of seven kinds with running byte totals, a
// peak, call stacks captured at attach time, and dumps into the system trace and the log.
// It exists only after a host calls MemoryTraceHelper::createMemoryTraceHelper(); every attach
// and detach site asks getInstance() first and does nothing while it is null.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "frameworks/core/Mutex.h"
#include "frameworks/core/SmartPointer.h"

// One stack frame.
class BacktraceStack : public Object {
 public:
  void* pc = nullptr;
  uint64_t relativePc = 0;  // pc - module base - 4
  char symbol[128] = {};    // demangled name, raw name, "(null)" or "unknown"
};

// A call stack, innermost frame first.
class Backtrace : public Object {
 public:
  // One line per frame at error priority under "memory_tracker".
  void print() const;
  std::vector<BacktraceStack> mStacks;
};

class BacktraceHelper : public Object {
 public:
  // Walks the calling thread's stack; a frame whose module cannot be found ends the walk.
  static void capture(Backtrace& backtrace);
};

enum MemoryTraceType : int {
  MEMORY_TRACE_HEAP_BUFFER = 1,
  MEMORY_TRACE_OGL_TEXTURE = 2,
  MEMORY_TRACE_OCL_IMAGE = 3,
  MEMORY_TRACE_HARDWARE_BUFFER = 4,
  MEMORY_TRACE_HWIMAGE_BUFFER = 5,
  MEMORY_TRACE_MODEL = 6,
  MEMORY_TRACE_EXTERN_BUFFER = 7,
};

// One traced allocation.
class MemoryTraceInfo : public Object {
 public:
  int type = 0;                 // MemoryTraceType
  void* object = nullptr;       // the traced address
  const char* label = nullptr;  // heap: source file; model: name (not copied)
  int line = 0;                 // heap buffers
  int size = 0;                 // bytes (saturated at INT_MAX)
  int modelLength = 0;
  int modelA = 0;
  int modelB = 0;
  int glId = -1;
  int width = 0;
  int height = 0;
  int format = 0;
  int dataType = 0;
  Backtrace stack;  // empty for heap buffers
};

class MemoryTraceHelper : public Object {
 public:
  // Returns the instance, creating it on the first call (once, also under concurrent calls).
  static MemoryTraceHelper* createMemoryTraceHelper();
  // The instance, or null before createMemoryTraceHelper.
  static MemoryTraceHelper* getInstance() { return m_Instance.load(std::memory_order_acquire); }

  // Clears the lists, the totals and the peak, and stores the two values.
  void init(int a, int b);
  // Clears the lists, the totals and the peak.
  void destroy();
  // false also resets the peak. The dumps do not consult the flag.
  void setDumpEnable(bool enable);
  bool getDumpEnable();

  // Attaches append one element (a null object does nothing); all but the heap attach capture
  // the call stack. Labels are stored unowned: pass strings that live as long as the process.
  void attachHeapBufferTrace(void* p, int size, char* file, int line);
  void attachOGLTextureTrace(void* texture, int id, int width, int height, int internalFormat,
                             int type);
  void attachOCLImageTrace(void* mem, int size);
  void attachHardwareBufferTrace(void* p, int width, int height, int format);
  void attachHwImageBufferTrace(void* p, int width, int height, int format);
  void attachModelTrace(char* name, void* model, int length, int a, int b);
  void attachExternBufferTrace(void* p, int size);

  // Detaches remove the oldest element of that object; an unknown object changes nothing.
  void detachHeapBufferTrace(void* p);
  void detachOGLTextureTrace(void* texture);
  void detachOCLImageTrace(void* mem);
  void detachHardwareBufferTrace(void* p);
  void detachHwImageBufferTrace(void* p);
  void detachModelTrace(void* model);
  void detachExternBufferTrace(void* p);

  // Open one system-trace slice (tag 1024) per element above 1 MiB, wait 2 ms and close them.
  void dumpHeapBufferTraces(bool withStacks);
  void dumpOGLTextureTraces(bool withStacks);
  void dumpOCLImageTraces(bool withStacks);
  void dumpHardwareBufferTraces(bool withStacks);
  void dumpHwImageBufferTraces(bool withStacks);
  void dumpModelTraces(bool withStacks);
  void dumpExternBufferTraces(bool withStacks);

  // Snapshots for hosts and tools.
  std::vector<MemoryTraceInfo> getTraces(MemoryTraceType type);
  // The running total of one kind (models: the model total; hardware buffers count 0).
  int64_t getTotalSize(MemoryTraceType type) const;
  int64_t getTotalSize() const { return m_TotalSize.load(std::memory_order_relaxed); }
  int64_t getPeakSize() const { return m_PeakSize.load(std::memory_order_relaxed); }

  // The stack frame a dump names an element by: frame 2 for GL textures; frame 3, or 4 when
  // frame 3 has no symbol, for OpenCL memory (limited to the last frame); for HwImageBuffers
  // the first frame outside the tracer, the buffer and the OpenCL framework (else the last).
  // "unknown" when the stack has no such frame; null for the other kinds.
  static const char* dumpFrameSymbol(MemoryTraceType type, const Backtrace& stack);

  // Bytes per pixel of a GL internal format (0 when unknown); bytes of a graphic buffer.
  static int glBytesPerPixel(int internalFormat);
  static int64_t hwImageBufferBytes(int width, int height, int format);

 private:
  MemoryTraceHelper() = default;
  ~MemoryTraceHelper() override = default;

  struct TraceList {
    std::vector<MemoryTraceInfo> items;
    Mutex lock;
  };

  using DumpFormat = void (*)(const MemoryTraceInfo& info, float mib, bool withStacks, char* text,
                              size_t size);

  TraceList& list(MemoryTraceType type);
  void dump(MemoryTraceType type, bool alwaysWait, bool withStacks, DumpFormat format);
  void updateModelTotal();
  void attach(MemoryTraceType type, MemoryTraceInfo& info, int64_t size);
  // Hardware buffers and HwImageBuffers: object, width, height, format and a call stack.
  void attachImage(MemoryTraceType type, void* p, int width, int height, int format, int64_t size);
  bool detach(MemoryTraceType type, void* object);
  void clearAll();
  void updateTotal();
  void resetModelSums();

  // Lists in kind order: heap, GL texture, OpenCL, hardware buffer, HwImageBuffer, model,
  // external buffer.
  TraceList m_Lists[7];
  // Totals: per kind, then the model sums, the overall total and the peak. Updated under the
  // list lock of the kind that changes; atomics because two kinds may update at once.
  std::atomic<int64_t> m_KindTotals[7] = {};
  std::atomic<int64_t> m_ModelLengthSum{0};
  std::atomic<int64_t> m_ModelASum{0};
  std::atomic<int64_t> m_ModelSlotSum{0};
  std::atomic<int64_t> m_TotalSize{0};
  std::atomic<int64_t> m_PeakSize{0};
  int m_InitA = 0;
  int m_InitB = 0;
  bool m_DumpEnable = false;
  Mutex m_DumpLock;

  static std::atomic<MemoryTraceHelper*> m_Instance;
};
