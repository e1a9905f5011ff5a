// Allocation tracer: lists, totals and peak, call stacks, dumps into the system trace, hooks.
#include <android/log.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/utils/ptr_helper.h"
#include "platform/trace_capture.h"
#include "support/TestSupport.h"

using hr_ixen::Native;

// Exported (the executable keeps its symbols visible) so that the stack walk can name them.
__attribute__((noinline)) void runtimeTracerCaptureHere(Backtrace* out) {
  // The stack is taken inside this function, so its own frame is among the captured frames, and
  // the test below looks for its demangled name there.
  BacktraceHelper::capture(*out);
  // The empty volatile asm after the call keeps the capture out of tail position, so this
  // function's frame is still on the stack while the capture runs.
  asm volatile("" ::: "memory");
}

// Instantiated with LongType, the demangled name grows far beyond 127 characters, which is how the
// truncation of frame symbols is checked.
template <typename T>
__attribute__((noinline)) void runtimeTracerVeryLongNamedFunction(Backtrace* out) {
  BacktraceHelper::capture(*out);
  asm volatile("" ::: "memory");
}

namespace {

using LongType = std::map<std::string, std::vector<std::pair<std::wstring, std::string>>>;

// Each test starts and ends with the shared tracer reset by init(0, 0), which empties its lists
// and totals, and with the trace capture cleared, so no test sees another test's elements or
// slices.
class TracerTest : public runtimetest::AccountingFixture {
 protected:
  void SetUp() override {
    AccountingFixture::SetUp();
    tracer = MemoryTraceHelper::createMemoryTraceHelper();
    tracer->init(0, 0);
    platform::traceClear();
  }
  void TearDown() override {
    tracer->init(0, 0);
    AccountingFixture::TearDown();
  }
  MemoryTraceHelper* tracer = nullptr;
};

// Builds a stack of frames that carry only the given symbols, so frame selection and printing can
// be checked without a real stack walk.
Backtrace stackOf(std::initializer_list<const char*> symbols) {
  Backtrace b;
  for (const char* s : symbols) {
    BacktraceStack frame;
    snprintf(frame.symbol, sizeof(frame.symbol), "%s", s);
    b.mStacks.push_back(frame);
  }
  return b;
}

TEST_F(TracerTest, SizesTotalsAndPeakFollowAttachAndDetach) {
  int tex = 0, unknownTex = 0, nv21 = 0, p010 = 0, model = 0, hw = 0, ocl = 0, ext = 0;
  struct Row {
    const char* name;
    std::function<void()> attach;
    MemoryTraceType type;
    int elementSize;
    int64_t kindTotal;
  };
  const Row rows[] = {
      {"GL texture 2048x1024 RGBA16F",
       [&] { tracer->attachOGLTextureTrace(&tex, 7, 2048, 1024, 0x881A, 0x140B); },
       MEMORY_TRACE_OGL_TEXTURE, 16777216, 16777216},
      {"GL texture of an unknown format",
       [&] { tracer->attachOGLTextureTrace(&unknownTex, 8, 64, 64, 0x1234, 0); },
       MEMORY_TRACE_OGL_TEXTURE, 0, 16777216},
      {"HwImageBuffer 4000x3000 NV21",
       [&] { tracer->attachHwImageBufferTrace(&nv21, 4000, 3000, 17); },
       MEMORY_TRACE_HWIMAGE_BUFFER, 18000000, 18000000},
      {"HwImageBuffer 4000x3000 vendor 10-bit",
       [&] { tracer->attachHwImageBufferTrace(&p010, 4000, 3000, 0x7FA30C09); },
       MEMORY_TRACE_HWIMAGE_BUFFER, 36000000, 54000000},
      {"model", [&] { tracer->attachModelTrace(const_cast<char*>("net"), &model, 100, 200, 0); },
       MEMORY_TRACE_MODEL, 307200, 46284800},
      {"hardware buffer counts nothing",
       [&] { tracer->attachHardwareBufferTrace(&hw, 100, 100, 1); }, MEMORY_TRACE_HARDWARE_BUFFER,
       0, 0},
      {"OpenCL memory", [&] { tracer->attachOCLImageTrace(&ocl, 3000); }, MEMORY_TRACE_OCL_IMAGE,
       3000, 3000},
      {"external buffer", [&] { tracer->attachExternBufferTrace(&ext, 500); },
       MEMORY_TRACE_EXTERN_BUFFER, 500, 500},
  };
  // Running overall total, built from each kind's change. Only attaches happen in the loop, so the
  // peak must equal it after every row.
  int64_t expectedTotal = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int64_t before = tracer->getTotalSize(row.type);
    row.attach();
    const auto items = tracer->getTraces(row.type);
    ASSERT_FALSE(items.empty());
    // The newest element is the last one in the list.
    EXPECT_EQ(items.back().size, row.elementSize);
    EXPECT_EQ(items.back().type, row.type);
    EXPECT_EQ(tracer->getTotalSize(row.type), row.kindTotal);
    expectedTotal += row.kindTotal - before;
    EXPECT_EQ(tracer->getTotalSize(), expectedTotal);
    EXPECT_EQ(tracer->getPeakSize(), expectedTotal);
  }
  // The unknown format 0x1234 is logged in decimal, as 4660.
  EXPECT_TRUE(qvtest::logContains("ttt", "default format: 4660"));
  // Texture attaches record a call stack. Heap attaches do not (see the allocator test).
  EXPECT_FALSE(tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE)[0].stack.mStacks.empty());

  const int64_t peak = tracer->getPeakSize();
  tracer->detachHwImageBufferTrace(&nv21);
  // Detaching an object that is no longer listed changes nothing. The HwImageBuffer total keeps
  // only the 36000000 of the 10-bit buffer.
  tracer->detachHwImageBufferTrace(&nv21);  // the second time: nothing
  EXPECT_EQ(tracer->getTotalSize(MEMORY_TRACE_HWIMAGE_BUFFER), 36000000);
  EXPECT_EQ(tracer->getTotalSize(), peak - 18000000);
  EXPECT_EQ(tracer->getPeakSize(), peak) << "detach does not lower the peak";
  // A model detach takes one fixed slot off: the model total falls back to its floor.
  tracer->detachModelTrace(&model);
  // 32768×1024 + 12525568 = 46080000, which is below the 46284800 reached after the model attach.
  EXPECT_EQ(tracer->getTotalSize(MEMORY_TRACE_MODEL), 32768 * 1024 + 12525568);

  // A null object is not listed under any kind.
  tracer->attachHeapBufferTrace(nullptr, 5, nullptr, 0);
  tracer->attachOGLTextureTrace(nullptr, 1, 1, 1, 0x1234, 0);
  EXPECT_TRUE(tracer->getTraces(MEMORY_TRACE_HEAP_BUFFER).empty()) << "null objects are ignored";

  tracer->setDumpEnable(true);
  EXPECT_TRUE(tracer->getDumpEnable());
  tracer->setDumpEnable(false);
  // The peak goes back to 0 even though elements are still attached.
  EXPECT_EQ(tracer->getPeakSize(), 0) << "switching dumps off resets the peak";
  // Re-initialising drops every element and total, whatever the arguments.
  tracer->init(1, 2);
  EXPECT_EQ(tracer->getTotalSize(), 0);
  EXPECT_TRUE(tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE).empty());
}

TEST_F(TracerTest, SizesTooLargeForAnIntSaturate) {
  int huge = 0;
  // 16384×16384 pixels at 16 bytes each is 4294967296 bytes, which does not fit in the int size
  // field.
  tracer->attachOGLTextureTrace(&huge, 1, 16384, 16384, 0x8814, 0);  // 4 GiB
  EXPECT_EQ(tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE)[0].size, INT32_MAX);
  int model = 0;
  tracer->attachModelTrace(const_cast<char*>("big"), &model, INT32_MAX, INT32_MAX, 0);
  EXPECT_EQ(tracer->getTraces(MEMORY_TRACE_MODEL)[0].size, INT32_MAX);
  // The kind total is 64-bit, so it keeps more than INT32_MAX even though the element size
  // saturates.
  EXPECT_GT(tracer->getTotalSize(MEMORY_TRACE_MODEL), int64_t{INT32_MAX});
}

TEST_F(TracerTest, CapturedStacksNameTheirFunctions) {
  Backtrace stack;
  runtimeTracerCaptureHere(&stack);
  ASSERT_FALSE(stack.mStacks.empty());
  bool named = false;
  for (const auto& frame : stack.mStacks) {
    if (strstr(frame.symbol, "runtimeTracerCaptureHere(Backtrace*)") == nullptr) continue;
    named = true;
    Dl_info info;
    // The recorded relative pc is the absolute pc minus the module's load base, minus 4 more.
    ASSERT_NE(dladdr(frame.pc, &info), 0);
    EXPECT_EQ(frame.relativePc, reinterpret_cast<uintptr_t>(frame.pc) -
                                    reinterpret_cast<uintptr_t>(info.dli_fbase) - 4);
  }
  EXPECT_TRUE(named);

  Backtrace longStack;
  runtimeTracerVeryLongNamedFunction<LongType>(&longStack);
  bool cut = false;
  for (const auto& frame : longStack.mStacks) {
    EXPECT_LE(strlen(frame.symbol), 127u);
    // The prefix is exactly 40 characters. A symbol that starts with it and is 127 long is the
    // truncated long name.
    cut |= strncmp(frame.symbol, "void runtimeTracerVeryLongNamedFunction<", 40) == 0 &&
           strlen(frame.symbol) == 127;
  }
  EXPECT_TRUE(cut) << "a long demangled name is cut to 127 characters";

  platform::logClear();
  Backtrace two = stackOf({"first", "second"});
  two.mStacks[0].relativePc = 0x1234;
  two.mStacks[1].relativePc = 0xABCDEF0123;
  // Prints one error line per frame under "memory_tracker": a two-digit index, then the relative
  // pc as 16 lowercase hex digits with zero padding, then the symbol.
  two.print();
  const auto lines = platform::logTake();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "memory_tracker");
  EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].text, "     #00 pc 0000000000001234 first");
  EXPECT_EQ(lines[1].text, "     #01 pc 000000abcdef0123 second");
}

// The frame chosen for a dump depends on the kind. GL takes frame 2, or "unknown" if the stack has
// fewer than three frames. OpenCL takes frame 4 but falls back to the last frame of a shorter
// stack. HwImageBuffer takes the first frame not in the buffer, OpenCL, tracer or "(null)" frames,
// else the last frame. Any kind gives "unknown" on an empty stack.
TEST_F(TracerTest, DumpFramesAreBoundsChecked) {
  const Backtrace empty;
  const Backtrace two = stackOf({"a", "b"});
  const Backtrace five = stackOf({"f0", "f1", "f2", "(null)", "f4"});
  const Backtrace four = stackOf({"f0", "f1", "f2", "(null)"});
  const Backtrace hw = stackOf({"MemoryTraceHelper::attach", "HwImageBuffer::HwImageBuffer",
                                "(null)", "framework::ocl::CLBuffer::x", "Engine::run", "main"});
  const Backtrace hwAllInside = stackOf({"HwImageBuffer::a", "framework::ocl::b"});
  struct {
    const char* name;
    MemoryTraceType type;
    const Backtrace* stack;
    const char* expected;
  } const cases[] = {
      {"GL frame 2", MEMORY_TRACE_OGL_TEXTURE, &five, "f2"},
      {"GL short stack", MEMORY_TRACE_OGL_TEXTURE, &two, "unknown"},
      {"GL empty stack", MEMORY_TRACE_OGL_TEXTURE, &empty, "unknown"},
      {"OpenCL frame 4 after a (null) frame 3", MEMORY_TRACE_OCL_IMAGE, &five, "f4"},
      {"OpenCL indices stop at the last frame", MEMORY_TRACE_OCL_IMAGE, &four, "(null)"},
      {"OpenCL short stack", MEMORY_TRACE_OCL_IMAGE, &two, "b"},
      {"OpenCL empty stack", MEMORY_TRACE_OCL_IMAGE, &empty, "unknown"},
      {"HwImageBuffer first outside frame", MEMORY_TRACE_HWIMAGE_BUFFER, &hw, "Engine::run"},
      {"HwImageBuffer all inside", MEMORY_TRACE_HWIMAGE_BUFFER, &hwAllInside, "framework::ocl::b"},
      {"HwImageBuffer empty stack", MEMORY_TRACE_HWIMAGE_BUFFER, &empty, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(MemoryTraceHelper::dumpFrameSymbol(c.type, *c.stack), c.expected);
  }
}

TEST_F(TracerTest, DumpsOpenOneSlicePerElementAboveOneMebibyte) {
  static char label[] = "Engine";
  int small = 0, exact = 0, big = 0, bigger = 0;
  // 1000 bytes and exactly 1 MiB both stay under the slice threshold.
  tracer->attachHeapBufferTrace(&small, 1000, label, 1);
  tracer->attachHeapBufferTrace(&exact, 1 << 20, label, 2);  // exactly 1 MiB: excluded

  auto start = std::chrono::steady_clock::now();
  tracer->dumpHeapBufferTraces(false);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2))
      << "the heap dump waits even without slices";
  EXPECT_TRUE(platform::traceTake().empty());

  tracer->attachHeapBufferTrace(&big, 3 << 20, label, 3);
  // 5<<19 is 2621440 bytes, which is 2.5 MiB.
  tracer->attachHeapBufferTrace(&bigger, 5 << 19, label, 4);
  platform::logClear();
  tracer->dumpHeapBufferTraces(true);
  const auto events = platform::traceTake();
  // Both begins come before both ends, so the two slices overlap and share the 2 ms wait. Each
  // slice name reads label, line, pointer, then size in MiB.
  ASSERT_EQ(events.size(), 4u);
  char text[128];
  snprintf(text, sizeof(text), "Engine 3 %p 3.000000", static_cast<void*>(&big));
  EXPECT_TRUE(events[0].begin);
  EXPECT_EQ(events[0].tag, 1024u);
  EXPECT_EQ(events[0].name, text);
  snprintf(text, sizeof(text), "Engine 4 %p 2.500000", static_cast<void*>(&bigger));
  EXPECT_EQ(events[1].name, text);
  EXPECT_FALSE(events[2].begin);
  EXPECT_FALSE(events[3].begin);
  EXPECT_EQ(events[3].tag, 1024u);
  EXPECT_GE(events[2].timeUs - events[1].timeUs, 2000) << "slices span the 2 ms wait";
  // The text of the last slice is also logged under "memory_tracker".
  EXPECT_TRUE(qvtest::logContains("memory_tracker", text));

  // The other kinds: exact texts, the "kkk" lines, and no wait without a slice.
  int tex = 0, mem = 0, img = 0, net = 0, ext = 0;
  // 1024×1024 at 4 bytes per pixel is 4 MiB. The dump shows the format 0x1908 in decimal, as 6408.
  tracer->attachOGLTextureTrace(&tex, 9, 1024, 1024, 0x1908, 0x1401);  // 4 MiB
  tracer->attachOCLImageTrace(&mem, 2 << 20);
  tracer->attachHwImageBufferTrace(&img, 1024, 1024, 1);
  // A model slice is named by the label it was attached with, and the size is given in MiB.
  tracer->attachModelTrace(label, &net, 2048, 0, 0);
  // An external buffer has no label, so its name starts with "(null)".
  tracer->attachExternBufferTrace(&ext, 3 << 20);
  platform::logClear();
  tracer->dumpOGLTextureTraces(false);
  tracer->dumpOCLImageTraces(false);
  tracer->dumpHwImageBufferTraces(false);
  tracer->dumpModelTraces(false);
  tracer->dumpExternBufferTraces(false);
  tracer->dumpHardwareBufferTraces(false);
  std::vector<std::string> names;
  size_t ends = 0;
  for (const auto& e : platform::traceTake()) {
    if (e.begin) {
      names.push_back(e.name);
    } else {
      ends++;
    }
  }
  // Only five slices open, because the hardware buffer dump has nothing counted to show.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(ends, 5u);
  const Backtrace texStack = tracer->getTraces(MEMORY_TRACE_OGL_TEXTURE)[0].stack;
  snprintf(text, sizeof(text), "OGL %s %p 9 4.000000 w: 1024, h: 1024, f: 6408",
           MemoryTraceHelper::dumpFrameSymbol(MEMORY_TRACE_OGL_TEXTURE, texStack),
           static_cast<void*>(&tex));
  EXPECT_EQ(names[0], text);
  snprintf(text, sizeof(text), "OCL %s %p 2.000000",
           MemoryTraceHelper::dumpFrameSymbol(MEMORY_TRACE_OCL_IMAGE,
                                              tracer->getTraces(MEMORY_TRACE_OCL_IMAGE)[0].stack),
           static_cast<void*>(&mem));
  EXPECT_EQ(names[1], text);
  snprintf(
      text, sizeof(text), "HWImage %s %p 4.000000",
      MemoryTraceHelper::dumpFrameSymbol(MEMORY_TRACE_HWIMAGE_BUFFER,
                                         tracer->getTraces(MEMORY_TRACE_HWIMAGE_BUFFER)[0].stack),
      static_cast<void*>(&img));
  EXPECT_EQ(names[2], text);
  snprintf(text, sizeof(text), "Engine %p 2.000000", static_cast<void*>(&net));
  EXPECT_EQ(names[3], text);
  snprintf(text, sizeof(text), "(null) %p 3.000000", static_cast<void*>(&ext));
  EXPECT_EQ(names[4], text);
  int kkk = 0;
  for (const auto& line : platform::logSnapshot()) kkk += line.tag == "kkk";
  EXPECT_EQ(kkk, 2) << "OpenCL and HwImageBuffer dumps always log";

  // With no hardware buffer slice to open, the dump returns without the 2 ms wait.
  start = std::chrono::steady_clock::now();
  tracer->dumpHardwareBufferTraces(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2))
      << "no slice, no wait";
}

TEST_F(TracerTest, AllocatorAttachesAndHoldersDetach) {
  // The accounted allocator attaches a heap entry with the given label and line.
  void* p = Native::malloc(48, "Allocator", 31);
  auto items = tracer->getTraces(MEMORY_TRACE_HEAP_BUFFER);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].object, p);
  EXPECT_STREQ(items[0].label, "Allocator");
  EXPECT_EQ(items[0].line, 31);
  EXPECT_EQ(items[0].size, 48);
  EXPECT_TRUE(items[0].stack.mStacks.empty()) << "heap attaches capture no stack";

  // A realloc leaves a single entry, now pointing at the new block with the new size.
  void* q = Native::realloc(p, 1 << 16, "Grower", 5);
  items = tracer->getTraces(MEMORY_TRACE_HEAP_BUFFER);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].object, q);
  EXPECT_EQ(items[0].size, 1 << 16);
  { native_buffer_ptr<char> owner(q); }
  EXPECT_TRUE(tracer->getTraces(MEMORY_TRACE_HEAP_BUFFER).empty());
  EXPECT_EQ(tracer->getTotalSize(MEMORY_TRACE_HEAP_BUFFER), 0);
}

// Even threads use the heap hook and odd threads use 4×4 RGBA textures of 64 bytes each. Each
// round attaches 64 objects, then detaches them, so every total must return to 0 after the joins.
TEST_F(TracerTest, ConcurrentAttachAndDetachKeepTotalsConsistent) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      // Every thread gets the same tracer instance that the fixture holds.
      EXPECT_EQ(MemoryTraceHelper::createMemoryTraceHelper(), tracer);
      std::vector<char> objects(64);
      for (int round = 0; round < 50; ++round) {
        for (auto& o : objects) {
          if (t % 2 == 0) {
            MemoryTraceHook_attachHeapBufferTrace(&o, 100, const_cast<char*>("t"), t);
          } else {
            tracer->attachOGLTextureTrace(&o, t, 4, 4, 0x1908, 0);
          }
        }
        for (auto& o : objects) {
          if (t % 2 == 0) {
            MemoryTraceHook_detachHeapBufferTrace(&o);
          } else {
            tracer->detachOGLTextureTrace(&o);
          }
        }
      }
      // Thread 0 dumps while other threads may still be attaching and detaching.
      if (t == 0) tracer->dumpHeapBufferTraces(false);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(tracer->getTotalSize(MEMORY_TRACE_HEAP_BUFFER), 0);
  EXPECT_EQ(tracer->getTotalSize(MEMORY_TRACE_OGL_TEXTURE), 0);
  EXPECT_EQ(tracer->getTotalSize(), 0);
  // A single even thread alone holds 64 heap entries of 100 bytes at once, so the peak reaches at
  // least 6400.
  EXPECT_GE(tracer->getPeakSize(), 64 * 100);
}

}  // namespace
