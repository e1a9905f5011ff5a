/*
 * Keeps one mutex-guarded list of MemoryTraceInfo per allocation kind, plus per-kind byte totals,
 * an overall total and a peak held in atomics. Each public attach fills an info record, usually
 * captures the call stack with the unwinder, and passes it to attach, which appends it under the
 * list lock and adjusts the totals. Each detach passes to detach, which undoes that adjustment for
 * the first matching element. Models are totalled by a separate formula over three running sums
 * rather than by their element sizes. The dumps walk one list under its lock and emit system-trace
 * slices and log lines through a per-kind formatter, and two extern "C" hooks reach the heap path
 * through the singleton.
 */
#include "frameworks/core/MemoryTraceHelper.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <trace/trace.h>
#include <unwind.h>

#include <algorithm>
#include <mutex>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "frameworks/core/Thread.h"

namespace {

// Category tag passed to every trace_begin and trace_end in dump.
const unsigned long kTraceTag = 1024;
// Added to the model slot sum once per attached model and taken off once per detached model.
const int kModelSlot = 9216;

// Clamps a 64-bit byte count into the int MemoryTraceInfo::size; for example a 40,000 x 20,000
// texture at 4 bytes per pixel (3,200,000,000 bytes) is recorded as 2,147,483,647.
int saturateInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Carries the output backtrace through the unwinder's void* callback argument.
struct CaptureState {
  Backtrace* backtrace;
};

// Called by _Unwind_Backtrace once per frame, innermost first; returning _URC_END_OF_STACK stops
// the walk and _URC_NO_REASON continues it.
_Unwind_Reason_Code captureFrame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<CaptureState*>(arg);
  const uintptr_t ip = _Unwind_GetIP(context);
  // A zero instruction pointer, or an address dladdr cannot place in a loaded module, ends the
  // capture, so frames beyond it are never recorded.
  if (ip == 0) return _URC_END_OF_STACK;
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(ip), &info) == 0) return _URC_END_OF_STACK;
  BacktraceStack frame;
  frame.pc = reinterpret_cast<void*>(ip);
  // Offset inside the module, less 4; e.g. ip 0x7f00001234 in a module loaded at 0x7f00000000
  // gives 0x1230.
  frame.relativePc = static_cast<uint64_t>(ip) -
                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info.dli_fbase)) - 4;
  // Without a module file name the symbol is "unknown"; otherwise the demangled name is preferred,
  // then the raw name, then "(null)", each cut by snprintf to 127 characters.
  if (info.dli_fname == nullptr) {
    snprintf(frame.symbol, sizeof(frame.symbol), "%s", "unknown");
  } else {
    int status = -1;
    // __cxa_demangle returns a malloc'd string, hence the free below; free of null does nothing
    // when demangling was skipped.
    char* demangled = info.dli_sname != nullptr
                          ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status)
                          : nullptr;
    if (demangled != nullptr && status == 0) {
      snprintf(frame.symbol, sizeof(frame.symbol), "%s", demangled);
    } else {
      snprintf(frame.symbol, sizeof(frame.symbol), "%s",
               info.dli_sname != nullptr ? info.dli_sname : "(null)");
    }
    ::free(demangled);
  }
  state->backtrace->mStacks.push_back(frame);
  return _URC_NO_REASON;
}

// Keeps the %s arguments of the dump texts printable when a label was never set.
const char* orNull(const char* s) { return s != nullptr ? s : "(null)"; }

// Size in MiB as the dumps print and filter it.
float mebibytes(int size) { return static_cast<float>(size) * (1.0f / 1048576.0f); }

}  // namespace

// Stored once by createMemoryTraceHelper and never reset here; the acquire loads pair with that
// release store, so a non-null value points to a fully constructed helper.
std::atomic<MemoryTraceHelper*> MemoryTraceHelper::m_Instance{nullptr};

// Prints the module-relative pc rather than the absolute one, with the frame index padded to two
// digits.
void Backtrace::print() const {
  for (size_t i = 0; i < mStacks.size(); ++i) {
    __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kMemoryTrackerLogTag, "     #%02d pc %016lx %s",
                        static_cast<int>(i), static_cast<unsigned long>(mStacks[i].relativePc),
                        mStacks[i].symbol);
  }
}

// Appends to the vector without clearing it, so a reused Backtrace keeps its older frames.
void BacktraceHelper::capture(Backtrace& backtrace) {
  CaptureState state{&backtrace};
  _Unwind_Backtrace(captureFrame, &state);
}

// std::call_once makes concurrent first callers wait until one of them has stored the instance;
// later calls only load it.
MemoryTraceHelper* MemoryTraceHelper::createMemoryTraceHelper() {
  static std::once_flag once;
  std::call_once(once,
                 [] { m_Instance.store(new MemoryTraceHelper(), std::memory_order_release); });
  return m_Instance.load(std::memory_order_acquire);
}

// Callers must pass a kind from 1 to 7; e.g. MEMORY_TRACE_MODEL (6) selects m_Lists[5].
MemoryTraceHelper::TraceList& MemoryTraceHelper::list(MemoryTraceType type) {
  return m_Lists[type - 1];
}

void MemoryTraceHelper::resetModelSums() {
  m_ModelLengthSum.store(0);
  m_ModelASum.store(0);
  m_ModelSlotSum.store(0);
}

// Each kind is cleared under its own lock, one kind at a time; the model sums, the overall total
// and the peak are reset after the loop.
void MemoryTraceHelper::clearAll() {
  for (int kind = MEMORY_TRACE_HEAP_BUFFER; kind <= MEMORY_TRACE_EXTERN_BUFFER; ++kind) {
    TraceList& l = list(static_cast<MemoryTraceType>(kind));
    Mutex::AutoLock lock(l.lock);
    l.items.clear();
    m_KindTotals[kind - 1].store(0);
  }
  resetModelSums();
  m_TotalSize.store(0);
  m_PeakSize.store(0);
}

void MemoryTraceHelper::init(int a, int b) {
  clearAll();
  m_InitA = a;
  m_InitB = b;
}

void MemoryTraceHelper::destroy() { clearAll(); }

void MemoryTraceHelper::setDumpEnable(bool enable) {
  Mutex::AutoLock lock(m_DumpLock);
  m_DumpEnable = enable;
  if (!enable) m_PeakSize.store(0);
}

bool MemoryTraceHelper::getDumpEnable() {
  Mutex::AutoLock lock(m_DumpLock);
  return m_DumpEnable;
}

// (A + T x 32,768) x 1,024 + 0xBF2000, with T = truncate((L + S) / 32,768 + 1) in float.
void MemoryTraceHelper::updateModelTotal() {
  // E.g. one model with length 1000 and A 10: (1000 + 9216) / 32768 + 1 truncates to 1, giving (10
  // + 32768) x 1024 + 12525568 = 46,090,240. With all sums at 0, T is still 1, so the model total
  // is 46,080,000 once a model has come and gone, until clearAll.
  const float t =
      static_cast<float>(m_ModelLengthSum.load() + m_ModelSlotSum.load()) / 32768.0f + 1.0f;
  m_KindTotals[MEMORY_TRACE_MODEL - 1].store(
      (m_ModelASum.load() + static_cast<int64_t>(t) * 32768) * 1024 + 12525568);
}

// The sum of the seven totals (hardware buffers count 0), and the peak raised to it.
void MemoryTraceHelper::updateTotal() {
  int64_t total = 0;
  for (const auto& t : m_KindTotals) total += t.load();
  m_TotalSize.store(total);
  int64_t peak = m_PeakSize.load();
  // The loop only ever raises the peak: a failed exchange reloads peak, and the loop stops once
  // another thread has stored a value at or above total.
  while (total > peak && !m_PeakSize.compare_exchange_weak(peak, total)) {
  }
}

// Writes the kind and the clamped size into the caller's record before it is copied into the list.
// For models the element keeps its own size, but the kind total comes from updateModelTotal
// instead.
void MemoryTraceHelper::attach(MemoryTraceType type, MemoryTraceInfo& info, int64_t size) {
  info.type = type;
  info.size = saturateInt(size);
  TraceList& l = list(type);
  Mutex::AutoLock lock(l.lock);
  l.items.push_back(info);
  if (type == MEMORY_TRACE_MODEL) {
    m_ModelLengthSum += info.modelLength;
    m_ModelASum += info.modelA;
    m_ModelSlotSum += kModelSlot;
    updateModelTotal();
  } else {
    m_KindTotals[type - 1] += info.size;
  }
  updateTotal();
}

// Matches by address only and takes the first equal element in insertion order; subtracting the
// stored size or model terms reverses exactly what that element's attach added.
bool MemoryTraceHelper::detach(MemoryTraceType type, void* object) {
  TraceList& l = list(type);
  Mutex::AutoLock lock(l.lock);
  auto it = std::find_if(l.items.begin(), l.items.end(),
                         [object](const MemoryTraceInfo& i) { return i.object == object; });
  if (it == l.items.end()) return false;
  if (type == MEMORY_TRACE_MODEL) {
    m_ModelLengthSum -= it->modelLength;
    m_ModelASum -= it->modelA;
    m_ModelSlotSum -= kModelSlot;
    updateModelTotal();
  } else {
    m_KindTotals[type - 1] -= it->size;
  }
  l.items.erase(it);
  updateTotal();
  return true;
}

const char* MemoryTraceHelper::dumpFrameSymbol(MemoryTraceType type, const Backtrace& stack) {
  const std::vector<BacktraceStack>& frames = stack.mStacks;
  const size_t n = frames.size();
  switch (type) {
    case MEMORY_TRACE_OGL_TEXTURE:
      return n > 2 ? frames[2].symbol : "unknown";
    case MEMORY_TRACE_OCL_IMAGE: {
      if (n == 0) return "unknown";
      // For stacks shorter than five frames the index is clamped to the last frame; e.g. with 2
      // frames both picks read frame 1.
      const char* s = frames[std::min<size_t>(3, n - 1)].symbol;
      if (strcmp(s, "(null)") == 0) s = frames[std::min<size_t>(4, n - 1)].symbol;
      return s;
    }
    case MEMORY_TRACE_HWIMAGE_BUFFER:
      if (n == 0) return "unknown";
      for (const auto& frame : frames) {
        const char* s = frame.symbol;
        if (strstr(s, "MemoryTraceHelper::") == nullptr &&
            strstr(s, "HwImageBuffer::") == nullptr && strstr(s, "framework::ocl::") == nullptr &&
            strstr(s, "(null)") == nullptr) {
          return s;
        }
      }
      return frames[n - 1].symbol;
    default:
      return nullptr;
  }
}

// Sized and unsized forms of one layout give the same size; any other format gives 0, which makes
// the traced texture size 0.
int MemoryTraceHelper::glBytesPerPixel(int internalFormat) {
  switch (internalFormat) {
    case 0x1903:  // GL_RED
    case 0x8229:  // GL_R8
      return 1;
    case 0x8227:  // GL_RG
    case 0x822B:  // GL_RG8
    case 0x822D:  // GL_R16F
      return 2;
    case 0x1908:  // GL_RGBA
    case 0x8058:  // GL_RGBA8
    case 0x822E:  // GL_R32F
    case 0x822F:  // GL_RG16F
      return 4;
    case 0x8230:  // GL_RG32F
    case 0x881A:  // GL_RGBA16F
      return 8;
    case 0x8814:  // GL_RGBA32F
      return 16;
    default:
      return 0;
  }
}

// Multiplies in 64 bits; e.g. 1920 x 1080 in format 35 gives 2,073,600 x 3 / 2 = 3,110,400 bytes.
// Formats outside the table give 0.
int64_t MemoryTraceHelper::hwImageBufferBytes(int width, int height, int format) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  switch (format) {
    case 1:  // RGBA_8888
    case 2:  // RGBX_8888
    case 5:  // BGRA_8888
    case 58:
      return pixels * 4;
    case 3:  // RGB_888
      return pixels * 3;
    case 4:   // RGB_565
    case 32:  // RAW16
      return pixels * 2;
    case 22:  // RGBA_FP16
      return pixels * 8;
    case 56:  // R_8
      return pixels;
    case 17:          // YCrCb_420_SP
    case 35:          // YCbCr_420_888
    case 0x32315659:  // YV12
      return pixels * 3 / 2;
    case 0x7FA30C09:
    case 0x7FA30C0A:
      // Twice the 3/2 size; e.g. 100 x 100 gives 15,000 x 2 = 30,000 bytes.
      return pixels * 3 / 2 * 2;
    default:
      return 0;
  }
}

// The file pointer becomes the label, printed by the heap dump together with line.
void MemoryTraceHelper::attachHeapBufferTrace(void* p, int size, char* file, int line) {
  if (p == nullptr) return;
  MemoryTraceInfo info;
  info.object = p;
  info.label = file;
  info.line = line;
  attach(MEMORY_TRACE_HEAP_BUFFER, info, size);
}

void MemoryTraceHelper::attachOGLTextureTrace(void* texture, int id, int width, int height,
                                              int internalFormat, int type) {
  if (texture == nullptr) return;
  // An unknown format is logged but still attached, with a size of 0.
  const int bpp = glBytesPerPixel(internalFormat);
  if (bpp == 0)
    __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kTraceFormatLogTag, "default format: %d",
                        internalFormat);
  MemoryTraceInfo info;
  info.object = texture;
  info.glId = id;
  info.width = width;
  info.height = height;
  info.format = internalFormat;
  info.dataType = type;
  BacktraceHelper::capture(info.stack);
  // E.g. a 1024 x 1024 GL_RGBA8 texture gives 4,194,304 bytes, 4 MiB, which is above the dump
  // threshold.
  attach(MEMORY_TRACE_OGL_TEXTURE, info, static_cast<int64_t>(width) * height * bpp);
}

void MemoryTraceHelper::attachOCLImageTrace(void* mem, int size) {
  if (mem == nullptr) return;
  MemoryTraceInfo info;
  info.object = mem;
  BacktraceHelper::capture(info.stack);
  attach(MEMORY_TRACE_OCL_IMAGE, info, size);
}

void MemoryTraceHelper::attachImage(MemoryTraceType type, void* p, int width, int height,
                                    int format, int64_t size) {
  if (p == nullptr) return;
  MemoryTraceInfo info;
  info.object = p;
  info.width = width;
  info.height = height;
  info.format = format;
  BacktraceHelper::capture(info.stack);
  attach(type, info, size);
}

// With size 0 these elements never pass the 1 MiB test, so dumpHardwareBufferTraces opens no slice
// and does not wait.
void MemoryTraceHelper::attachHardwareBufferTrace(void* p, int width, int height, int format) {
  attachImage(MEMORY_TRACE_HARDWARE_BUFFER, p, width, height, format, 0);
}

void MemoryTraceHelper::attachHwImageBufferTrace(void* p, int width, int height, int format) {
  attachImage(MEMORY_TRACE_HWIMAGE_BUFFER, p, width, height, format,
              hwImageBufferBytes(width, height, format));
}

// The element size is (length + a + b) x 1024, e.g. length 2048 with a and b 0 gives 2 MiB; b
// enters only this size, while length and a also feed the model sums.
void MemoryTraceHelper::attachModelTrace(char* name, void* model, int length, int a, int b) {
  if (model == nullptr) return;
  MemoryTraceInfo info;
  info.object = model;
  info.label = name;
  info.modelLength = length;
  info.modelA = a;
  info.modelB = b;
  BacktraceHelper::capture(info.stack);
  attach(MEMORY_TRACE_MODEL, info, (static_cast<int64_t>(length) + a + b) * 1024);
}

void MemoryTraceHelper::attachExternBufferTrace(void* p, int size) {
  if (p == nullptr) return;
  MemoryTraceInfo info;
  info.object = p;
  BacktraceHelper::capture(info.stack);
  attach(MEMORY_TRACE_EXTERN_BUFFER, info, size);
}

// Each detach ignores whether an element was found.
void MemoryTraceHelper::detachHeapBufferTrace(void* p) { detach(MEMORY_TRACE_HEAP_BUFFER, p); }
void MemoryTraceHelper::detachOGLTextureTrace(void* t) { detach(MEMORY_TRACE_OGL_TEXTURE, t); }
void MemoryTraceHelper::detachOCLImageTrace(void* m) { detach(MEMORY_TRACE_OCL_IMAGE, m); }
void MemoryTraceHelper::detachHardwareBufferTrace(void* p) {
  detach(MEMORY_TRACE_HARDWARE_BUFFER, p);
}
void MemoryTraceHelper::detachHwImageBufferTrace(void* p) {
  detach(MEMORY_TRACE_HWIMAGE_BUFFER, p);
}
void MemoryTraceHelper::detachModelTrace(void* model) { detach(MEMORY_TRACE_MODEL, model); }
void MemoryTraceHelper::detachExternBufferTrace(void* p) { detach(MEMORY_TRACE_EXTERN_BUFFER, p); }

// One slice per element above 1 MiB, named by the kind's text; then a 2 ms wait (always for
// heap buffers, else only when a slice was opened) and as many slice ends. The list stays
// locked throughout.
void MemoryTraceHelper::dump(MemoryTraceType type, bool alwaysWait, bool withStacks,
                             DumpFormat format) {
  // Sizes come from the saturated int, and the test skips an element of exactly 1,048,576 bytes
  // while 1,048,577 bytes opens a slice.
  TraceList& l = list(type);
  Mutex::AutoLock lock(l.lock);
  int opened = 0;
  char text[128];
  for (const MemoryTraceInfo& info : l.items) {
    const float mib = mebibytes(info.size);
    if (!(mib > 1.0f)) continue;
    // The formatter writes at most 128 bytes including the terminator, so longer texts are cut; it
    // may also log the text or the stack.
    format(info, mib, withStacks, text, sizeof(text));
    trace_begin(kTraceTag, text);
    opened++;
  }
  // Slices close only after the wait, so each one appears in the trace for at least that long.
  if (alwaysWait || opened > 0) Thread::sleep(2000);
  // trace_end takes no name; one call per opened slice closes them innermost first.
  for (int i = 0; i < opened; ++i) trace_end(kTraceTag);
}

void MemoryTraceHelper::dumpHeapBufferTraces(bool withStacks) {
  // Heap dumps always wait, even with nothing above 1 MiB, and with stacks requested they log the
  // slice text, since heap elements have no stack to print.
  dump(MEMORY_TRACE_HEAP_BUFFER, true, withStacks,
       [](const MemoryTraceInfo& info, float mib, bool stacks, char* text, size_t size) {
         snprintf(text, size, "%s %d %p %f", orNull(info.label), info.line, info.object, mib);
         if (stacks)
           __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kMemoryTrackerLogTag, "%s", text);
       });
}

void MemoryTraceHelper::dumpOGLTextureTraces(bool withStacks) {
  dump(MEMORY_TRACE_OGL_TEXTURE, false, withStacks,
       [](const MemoryTraceInfo& info, float mib, bool stacks, char* text, size_t size) {
         snprintf(text, size, "OGL %s %p %d %f w: %d, h: %d, f: %d",
                  dumpFrameSymbol(MEMORY_TRACE_OGL_TEXTURE, info.stack), info.object, info.glId,
                  mib, info.width, info.height, info.format);
         if (stacks) info.stack.print();
       });
}

void MemoryTraceHelper::dumpOCLImageTraces(bool withStacks) {
  // The OpenCL and both graphic-buffer dumps log the text whatever withStacks says; withStacks
  // only adds the frames.
  dump(MEMORY_TRACE_OCL_IMAGE, false, withStacks,
       [](const MemoryTraceInfo& info, float mib, bool stacks, char* text, size_t size) {
         snprintf(text, size, "OCL %s %p %f", dumpFrameSymbol(MEMORY_TRACE_OCL_IMAGE, info.stack),
                  info.object, mib);
         __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kTraceListLogTag, "%s", text);
         if (stacks) info.stack.print();
       });
}

void MemoryTraceHelper::dumpHardwareBufferTraces(bool withStacks) {
  dump(MEMORY_TRACE_HARDWARE_BUFFER, false, withStacks,
       [](const MemoryTraceInfo& info, float mib, bool stacks, char* text, size_t size) {
         snprintf(text, size, "HW %s %p %f", orNull(info.label), info.object, mib);
         __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kTraceListLogTag, "%s", text);
         if (stacks) info.stack.print();
       });
}

void MemoryTraceHelper::dumpHwImageBufferTraces(bool withStacks) {
  dump(MEMORY_TRACE_HWIMAGE_BUFFER, false, withStacks,
       [](const MemoryTraceInfo& info, float mib, bool stacks, char* text, size_t size) {
         snprintf(text, size, "HWImage %s %p %f",
                  dumpFrameSymbol(MEMORY_TRACE_HWIMAGE_BUFFER, info.stack), info.object, mib);
         __android_log_print(ANDROID_LOG_ERROR, hr_ixen::kTraceListLogTag, "%s", text);
         if (stacks) info.stack.print();
       });
}

// Models and external buffers share one text.
static void formatLabelled(const MemoryTraceInfo& info, float mib, bool stacks, char* text,
                           size_t size) {
  snprintf(text, size, "%s %p %f", orNull(info.label), info.object, mib);
  if (stacks) info.stack.print();
}

void MemoryTraceHelper::dumpModelTraces(bool withStacks) {
  dump(MEMORY_TRACE_MODEL, false, withStacks, formatLabelled);
}

void MemoryTraceHelper::dumpExternBufferTraces(bool withStacks) {
  dump(MEMORY_TRACE_EXTERN_BUFFER, false, withStacks, formatLabelled);
}

// Returns a copy made under the list lock, so the caller can walk it while attaches continue; a
// kind outside 1 to 7 gives an empty vector.
std::vector<MemoryTraceInfo> MemoryTraceHelper::getTraces(MemoryTraceType type) {
  if (type < MEMORY_TRACE_HEAP_BUFFER || type > MEMORY_TRACE_EXTERN_BUFFER) return {};
  TraceList& l = list(type);
  Mutex::AutoLock lock(l.lock);
  return l.items;
}

// Reads without the list lock, and a kind outside 1 to 7 gives 0.
int64_t MemoryTraceHelper::getTotalSize(MemoryTraceType type) const {
  if (type < MEMORY_TRACE_HEAP_BUFFER || type > MEMORY_TRACE_EXTERN_BUFFER) return 0;
  return m_KindTotals[type - 1].load();
}

// C-linkage entry points for the allocation hooks; they do nothing while no helper exists.
extern "C" void MemoryTraceHook_attachHeapBufferTrace(void* p, int size, char* file, int line) {
  MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance();
  if (tracer != nullptr) tracer->attachHeapBufferTrace(p, size, file, line);
}

extern "C" void MemoryTraceHook_detachHeapBufferTrace(void* p) {
  MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance();
  if (tracer != nullptr) tracer->detachHeapBufferTrace(p);
}
