// Accounted allocator: allocation edges, bounded copies and fills, host mirror, concurrency.
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/memory/VRXAlgoMemTrace.h"
#include "frameworks/core/MemoryTraceHelper.h"

using hr_ixen::AlgorithmMemory;
using hr_ixen::Native;
using hr_ixen::VRXAlgoMemTrace;
using runtimetest::coreLines;
using runtimetest::lineWith;
using runtimetest::release;

namespace {

class NativeTest : public runtimetest::AccountingFixture {};

// A buffer with guard bytes on both sides, to see exactly what a copy wrote.
struct Guarded {
  // Guard runs of 0xEE lie on both sides of the data. data() points past the front run, and the
  // data itself starts filled with the given byte.
  static constexpr size_t kGuard = 32;
  Guarded(size_t n, uint8_t fill) : bytes(n + 2 * kGuard, 0xEE) { memset(data(), fill, n); }
  uint8_t* data() { return bytes.data() + kGuard; }
  // True only if all kGuard bytes before and after the n data bytes still hold 0xEE.
  bool guardsIntact(size_t n) const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != 0xEE || bytes[kGuard + n + i] != 0xEE) return false;
    }
    return true;
  }
  // Counts data bytes equal to value, to measure how many bytes a copy wrote.
  size_t countEqual(size_t n, uint8_t value) {
    size_t c = 0;
    for (size_t i = 0; i < n; ++i) c += data()[i] == value;
    return c;
  }
  std::vector<uint8_t> bytes;
};

TEST(TraceHooksBeforeTracer, DoNothing) {
  // This suite never creates the tracer.
  EXPECT_EQ(MemoryTraceHelper::getInstance(), nullptr);
  // The hooks must be no-ops with no tracer, and must not create one as a side effect.
  int x = 0;
  MemoryTraceHook_attachHeapBufferTrace(&x, 4, const_cast<char*>("f"), 1);
  MemoryTraceHook_detachHeapBufferTrace(&x);
  EXPECT_EQ(MemoryTraceHelper::getInstance(), nullptr);
}

TEST_F(NativeTest, AllocationEdges) {
  AlgorithmMemory::sDebugEnable = 0;
  // A zero-size malloc returns null and logs even with the accounting off.
  EXPECT_EQ(Native::malloc(0, HR_FILE_LINE), nullptr);
  EXPECT_TRUE(
      lineWith({"[ERROR] [hr_ixen] [ALGONativeGalloc] ", "malloc() malloc size:0 is error!"}))
      << "logged even with the accounting off";
  qvtest::startMemoryAccounting();

  // calloc with a zero count still returns a block but does not register it, so releasing that
  // block logs not-in-map.
  void* zeroCount = Native::calloc(0, 8, HR_FILE_LINE);
  EXPECT_NE(zeroCount, nullptr) << "a zero count is passed on";
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 0u) << "a zero-length block is not registered";
  platform::logClear();
  release(zeroCount);
  EXPECT_TRUE(lineWith({"not in map!"}));

  EXPECT_EQ(Native::calloc(8, 0, HR_FILE_LINE), nullptr);
  EXPECT_TRUE(lineWith({"calloc() calloc size:0 is error!"}));

  void* p = Native::malloc(32, HR_FILE_LINE);
  ASSERT_NE(p, nullptr);
  // realloc to size 0 returns null and leaves p allocated and mapped at 32 bytes.
  EXPECT_EQ(Native::realloc(p, 0, HR_FILE_LINE), nullptr);
  EXPECT_TRUE(lineWith({"realloc() realloc size:0 is error!"}));
  EXPECT_EQ(AlgorithmMemory::mapFind(p), 32u) << "p stays valid and registered";

  void* q = Native::realloc(p, 4096, HR_FILE_LINE);
  ASSERT_NE(q, nullptr);
  // If realloc moved the block, the old address leaves the map. The internal total counts only the
  // new 4096 bytes.
  if (q != p) {
    EXPECT_EQ(AlgorithmMemory::mapFind(p), 0u);
  }
  EXPECT_EQ(AlgorithmMemory::mapFind(q), 4096u);
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 4096u);
  release(q);

  // realloc of null allocates and registers, like malloc.
  void* fresh = Native::realloc(nullptr, 16, HR_FILE_LINE);
  EXPECT_EQ(AlgorithmMemory::mapFind(fresh), 16u);
  release(fresh);
}

TEST_F(NativeTest, CreateAttachMmapRegisterTheirBlocks) {
  auto* object = new std::string("x");
  Native::create(object, sizeof(*object), HR_FILE_LINE);
  EXPECT_EQ(AlgorithmMemory::mapFind(object), sizeof(std::string));
  // The object is taken out of the accounting by hand before the plain delete, pairing mapDelete's
  // returned size with nativeMemDec.
  AlgorithmMemory::nativeMemDec(AlgorithmMemory::mapDelete(object, "t", 1));
  delete object;
  Native::create(nullptr, 8, "Maker", 9);
  EXPECT_TRUE(lineWith({"create() Native new error! Source File: Maker, Line Num: 9"}));

  char foreign[64];
  // Attached memory counts towards the total but not the internal size, and detach removes it
  // again.
  EXPECT_EQ(Native::attach(foreign, sizeof(foreign), HR_FILE_LINE), foreign);
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 64u);
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 0u) << "attached memory is external";
  Native::detach(foreign, HR_FILE_LINE);
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 0u);
  EXPECT_EQ(Native::attach(nullptr, 8, "Host", 3), nullptr);
  EXPECT_TRUE(lineWith({"attach() Native malloc error! Source File: Host, Line Num: 3"}));

  void* mapped = Native::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0, HR_FILE_LINE);
  ASSERT_NE(mapped, MAP_FAILED);
  // An 8192-byte anonymous mapping counts as internal memory, and munmap returns 0 and removes it.
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 8192u);
  EXPECT_EQ(Native::munmap(mapped, 8192, HR_FILE_LINE), 0);
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 0u);
}

TEST_F(NativeTest, GetAndMemsetRespectTheBlock) {
  uint8_t* block = static_cast<uint8_t*>(Native::malloc(32, HR_FILE_LINE));
  ASSERT_NE(block, nullptr);
  memset(block, 0x11, 32);
  // get(block, 4, 4, 16) returns block + 4 × 4. 16 + 16 = 32 fits the 32-byte block, but 17
  // elements would end at 33 and return null.
  EXPECT_EQ(Native::get(block, 4, 4, 16, HR_FILE_LINE), block + 16);
  EXPECT_EQ(Native::get(block, 4, 4, 17, HR_FILE_LINE), nullptr);

  // An overrunning fill writes nothing at all.
  EXPECT_EQ(Native::memset(block + 16, 0xAB, 32, HR_FILE_LINE), nullptr);
  EXPECT_TRUE(lineWith({"memset() Native out of memory!"}));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(block[i], 0x11) << i;
  // Sixteen bytes from block + 16 fill exactly to the end, and block[15] just before the range is
  // untouched.
  EXPECT_EQ(Native::memset(block + 16, 0xAB, 16, HR_FILE_LINE), block + 16);
  EXPECT_EQ(block[15], 0x11);
  EXPECT_EQ(block[31], 0xAB);
  EXPECT_EQ(Native::defectMemset(block, 0x22, 8, HR_FILE_LINE), block);
  EXPECT_EQ(block[7], 0x22);

  platform::logClear();
  // A null address or a zero size is refused with null and logged with the caller's file and line.
  EXPECT_EQ(Native::memset(nullptr, 0, 4, "Caller", 5), nullptr);
  EXPECT_EQ(Native::defectMemset(block, 0, 0, "Caller", 6), nullptr);
  EXPECT_TRUE(lineWith(
      {"memset() Native memset error! Source File: Caller, Line Num: 5 addr (nil) size 4"}));
  EXPECT_TRUE(lineWith({"defectMemset() Native memset error! Source File: Caller, Line Num: 6"}));

  // With the accounting off, get does no checking.
  AlgorithmMemory::sDebugEnable = 0;
  // The unchecked result is block + 100 × 4, well past the 32-byte block.
  EXPECT_EQ(Native::get(block, 100, 4, 1, HR_FILE_LINE), block + 400);
  qvtest::startMemoryAccounting();
  release(block);
}

// Destination, source and requested sizes, bytes expected to be copied, whether dst is returned,
// and whether the error line with the three sizes is logged.
struct CopyCase {
  size_t dstSize, srcSize, size;
  size_t copied;
  bool returnsDst;
  bool logsSizes;
};

TEST_F(NativeTest, BoundedMemcpyCopiesNoMoreThanBothSizes) {
  AlgorithmMemory::sDebugEnable = 0;  // the guarded buffers are not accounted blocks
  // Requesting 80 bytes copies 50 from a 50-byte source and 40 into a 40-byte destination, logging
  // in both cases. A 40-byte destination with a 50-byte source copies nothing and returns null.
  // Only when both sizes cover the request are all 80 copied without a line.
  const CopyCase cases[] = {
      {100, 50, 80, 50, true, true},
      {40, 100, 80, 40, true, true},
      {40, 50, 80, 0, false, true},
      {100, 100, 80, 80, true, false},
  };
  // The void* and const void* source forms must behave the same for every case.
  for (bool readOnlySource : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "dstSize " << c.dstSize << " srcSize " << c.srcSize
                                      << " read-only source " << readOnlySource);
      Guarded dst(c.dstSize, 0);
      Guarded src(c.srcSize, 0x5A);
      platform::logClear();
      void* r = readOnlySource ? Native::memcpy(dst.data(), static_cast<const void*>(src.data()),
                                                c.dstSize, c.srcSize, c.size, HR_FILE_LINE)
                               : Native::memcpy(dst.data(), static_cast<void*>(src.data()),
                                                c.dstSize, c.srcSize, c.size, HR_FILE_LINE);
      EXPECT_EQ(r, c.returnsDst ? dst.data() : nullptr);
      EXPECT_EQ(dst.countEqual(c.dstSize, 0x5A), c.copied);
      EXPECT_TRUE(dst.guardsIntact(c.dstSize));
      char text[96];
      snprintf(text, sizeof(text), "dstSize: %zu srcSize: %zu size:%zu", c.dstSize, c.srcSize,
               c.size);
      EXPECT_EQ(lineWith({"memcpy() Native memcpy error!", text}), c.logsSizes);
    }
  }

  // Overlapping ranges are refused whatever the switch.
  uint8_t buf[32];
  for (int i = 0; i < 32; ++i) buf[i] = static_cast<uint8_t>(i);
  platform::logClear();
  // The overlapping copy is refused with null and buf[0] keeps 0. Both the overlap line and the
  // memcpy error line are logged.
  EXPECT_EQ(Native::memcpy(buf, static_cast<void*>(buf + 4), 16, 16, 8, HR_FILE_LINE), nullptr);
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(lineWith({"override right memory :4"}));
  EXPECT_TRUE(lineWith({"memcpy() Native memcpy error!", "size:8"}));

  platform::logClear();
  EXPECT_EQ(Native::memcpy(buf, static_cast<const void*>(nullptr), 8, 8, 8, "Caller", 4), nullptr);
  // A null source and a zero size are each refused with null and logged.
  EXPECT_EQ(Native::memcpy(buf, static_cast<void*>(buf + 16), 8, 8, 0, "Caller", 4), nullptr);
  EXPECT_TRUE(lineWith({"memcpy() Native memcpy error! Source File: Caller, Line Num: 4 dst: ",
                        "src:(nil) size:8"}));
  EXPECT_TRUE(lineWith({"memcpy() Native memcpy error!", "size:0"}));
  qvtest::startMemoryAccounting();
}

TEST_F(NativeTest, MemcpyRangeChecksLogAgainstAccountedBlocks) {
  uint8_t* dst = static_cast<uint8_t*>(Native::malloc(100, HR_FILE_LINE));
  uint8_t* src = static_cast<uint8_t*>(Native::malloc(50, HR_FILE_LINE));
  memset(src, 7, 50);
  // Against accounted blocks, copying 80 bytes from a 50-byte source logs out of memory but still
  // copies and returns dst. dst[49] shows the source bytes arrived.
  EXPECT_EQ(Native::memcpy(dst, static_cast<void*>(src), 100, 50, 80, HR_FILE_LINE), dst);
  EXPECT_TRUE(lineWith({"memcpy() Native out of memory!", "size:80"})) << "source over size";
  EXPECT_EQ(dst[49], 7);
  platform::logClear();
  // The read-only-source form checks only the destination.
  EXPECT_EQ(Native::memcpy(dst, static_cast<const void*>(src), 100, 50, 80, HR_FILE_LINE), dst);
  EXPECT_FALSE(lineWith({"Native out of memory!"}));

  platform::logClear();
  // defectMemcpy copies without any range line. A zero size is refused and logged.
  EXPECT_EQ(Native::defectMemcpy(dst, static_cast<void*>(src), 40, HR_FILE_LINE), dst);
  EXPECT_TRUE(coreLines().empty());
  EXPECT_EQ(Native::defectMemcpy(dst, static_cast<const void*>(src), 0, "Caller", 8), nullptr);
  EXPECT_TRUE(lineWith({"defectMemcpy() Native memcpy error! Source File: Caller, Line Num: 8"}));
  release(dst);
  release(src);
}

TEST_F(NativeTest, MemncpyClampsToBothBuffersAndNeverWritesOutside) {
  AlgorithmMemory::sDebugEnable = 0;
  Guarded dst(100, 0);
  Guarded src(100, 0x5A);

  // 80 bytes to element 10 of 4 bytes in a 100-byte destination: 60 fit.
  uint8_t* r = static_cast<uint8_t*>(
      Native::memncpy(dst.data(), src.data(), 10, 4, 100, 0, 1, 100, 80, "Copier", 12));
  // The result points at the destination element: 10 × 4 = 40 bytes in. Bytes 40 to 99 are
  // written, byte 39 is not, and the clamp is logged with changeSize 60.
  EXPECT_EQ(r, dst.data() + 40);
  EXPECT_EQ(dst.countEqual(100, 0x5A), 60u);
  EXPECT_EQ(dst.data()[39], 0);
  EXPECT_TRUE(dst.guardsIntact(100));
  EXPECT_TRUE(
      lineWith({"memncpy() Native memcpy error add copy min size! Source File: Copier, "
                "Line Num: 12 dstSize: 100 srcSize: 100 size:80dstOffset: 10 "
                "dstElementSize: 4 srcOffset: 0 srcElementSize: 1 changeSize: 60"}));

  // Each refused case returns null and leaves the destination all zero with its guards intact,
  // including offsets whose product with the element size would overflow.
  struct {
    const char* name;
    size_t dstOffset, dstElementSize, srcOffset, srcElementSize;
  } const refused[] = {
      {"destination offset past its size", 101, 1, 0, 1},
      {"source offset past its size", 0, 1, 150, 1},
      {"offset of 2 GiB", 0x80000000u, 1, 0, 1},
      {"offset beyond 4 GiB", 0x100000000ull + 4, 1, 0, 1},
      {"offset product overflows", SIZE_MAX / 2, 4, 0, 1},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Guarded d(100, 0);
    EXPECT_EQ(Native::memncpy(d.data(), src.data(), c.dstOffset, c.dstElementSize, 100, c.srcOffset,
                              c.srcElementSize, 100, 10, HR_FILE_LINE),
              nullptr);
    EXPECT_EQ(d.countEqual(100, 0), 100u);
    EXPECT_TRUE(d.guardsIntact(100));
  }

  // Overlapping ranges move as if through a temporary.
  char text[] = "0123456789";
  // Six bytes are copied from offset 0 to offset 2 of the same string, so "012345" lands at
  // positions 2 to 7. The result is "0101234589", as if copied through a temporary.
  EXPECT_EQ(Native::memncpy(text, text, 2, 1, 10, 0, 1, 10, 6, HR_FILE_LINE), text + 2);
  EXPECT_STREQ(text, "0101234589");

  // A null destination is refused and its line shows dst as (nil).
  EXPECT_EQ(Native::memncpy(nullptr, src.data(), 0, 1, 1, 0, 1, 1, 1, HR_FILE_LINE), nullptr);
  EXPECT_TRUE(lineWith({"memncpy() Native memcpy error!", "dst: (nil)"}));
  qvtest::startMemoryAccounting();
}

// A host's own accounting that the library mirrors into.
class MirrorTest : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    // Points the host record's three locks, usage counter and two maps at this fixture's members,
    // which live only as long as the test.
    info.sVRXNativeMemLock = &usageLock;
    info.sVRXNativeUsingSize = &usage;
    info.sVRXMapLock = &mapLock;
    info.sVRXHardBuffLock = &hardLock;
    info.sVRXMemMap = &nativeMap;
    info.sVRXRefNum = &hardMap;
  }
  void TearDown() override {
    VRXAlgoMemTrace::setVRXMemInfo(nullptr);  // the host maps go with the test
    NativeTest::TearDown();
  }
  std::mutex usageLock, mapLock, hardLock;
  uint64_t usage = 0;
  hr_ixen::VRXMemMap nativeMap, hardMap;
  hr_ixen::VRXMemMapInfo info;
};

TEST_F(MirrorTest, IncompleteRecordsAreRefusedAndSwitchTheMirrorOff) {
  // A complete record returns 0 and turns the mirror on. A null record returns a nonzero code and
  // logs an ERROR.
  EXPECT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&info), 0);
  EXPECT_EQ(VRXAlgoMemTrace::sVRXMemEnable.load(), 1);
  EXPECT_EQ(VRXAlgoMemTrace::setVRXMemInfo(nullptr), 1027);
  EXPECT_TRUE(
      lineWith({"[ERROR] [hr_ixen] [VRXAlgoMemTrace] ", "setVRXMemInfo() VRXMemInfo is nullptr"}));
  EXPECT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&info), 0);
  hr_ixen::VRXMemMapInfo partial = info;
  partial.sVRXRefNum = nullptr;
  // A record missing sVRXRefNum is refused and turns the mirror off, and the logged line names the
  // null field.
  EXPECT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&partial), 1027);
  EXPECT_EQ(VRXAlgoMemTrace::sVRXMemEnable.load(), 0) << "off even though it was on";
  EXPECT_TRUE(lineWith({"[ERROR]", "sVRXHardBuffLock:", "sVRXRefNum:(nil)"}));

  // With the mirror off, allocations leave the host map and usage untouched. getHashCode is the
  // bitwise NOT of the address.
  void* p = Native::malloc(64, HR_FILE_LINE);
  EXPECT_TRUE(nativeMap.empty());
  EXPECT_EQ(usage, 0u);
  EXPECT_EQ(VRXAlgoMemTrace::getHashCode(p),
            ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
  release(p);
}

TEST_F(MirrorTest, MirrorsNativeBlocks) {
  ASSERT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&info), 0);
  EXPECT_TRUE(lineWith(
      {"[INFO] [hr_ixen] [VRXAlgoMemTrace] ", "setVRXMemInfo() input sVRXNativeMemLock:"}));
  void* p = Native::malloc(64, "Owner", 77);
  // Mirror entries are keyed by getHashCode. They hold the caller's file and line, the size and 1
  // ref, and usage rises by the size. Release removes the entry and lowers usage to 0.
  const uint64_t key = VRXAlgoMemTrace::getHashCode(p);
  ASSERT_EQ(nativeMap.count(key), 1u);
  const hr_ixen::VRXAlgoMemInfo& e = nativeMap.at(key);
  EXPECT_EQ(e.hash, key);
  EXPECT_EQ(e.file, "Owner");
  EXPECT_EQ(e.line, 77);
  EXPECT_EQ(e.size, 64u);
  EXPECT_EQ(e.refs, 1);
  EXPECT_EQ(e.a + e.b + e.c, 0u);
  EXPECT_EQ(usage, 64u);
  release(p);
  EXPECT_TRUE(nativeMap.empty());
  EXPECT_EQ(usage, 0u);

  // A key the host already has is left alone.
  void* q = Native::malloc(32, HR_FILE_LINE);
  // q is taken out of the accounting by hand so that it can be inserted again after the host map
  // is seeded under its key.
  AlgorithmMemory::nativeMemDec(AlgorithmMemory::mapDelete(q, "t", 1));
  EXPECT_TRUE(nativeMap.empty());
  nativeMap[VRXAlgoMemTrace::getHashCode(q)].size = 5;
  platform::logClear();
  // Inserting under a key the host already has logs "ignore it" and changes neither usage nor the
  // seeded size of 5.
  AlgorithmMemory::nativeMemAdd(AlgorithmMemory::mapInsert(q, 32, 0, "Again", 2));
  EXPECT_TRUE(lineWith({"mapVRXNativeMapInsert() addr: [",
                        "] had insert into vrx map, ignore it!, Source File: Again, Line Num:2"}));
  EXPECT_EQ(usage, 0u);
  EXPECT_EQ(nativeMap.begin()->second.size, 5u);
  VRXAlgoMemTrace::setVRXMemInfo(nullptr);
  release(q);
}

TEST_F(MirrorTest, HardwareBufferEntriesCountHolders) {
  ASSERT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&info), 0);
  int buffer = 0;
  VRXAlgoMemTrace::mapVRXHardwareBuffInsert(&buffer, 4096, "Hw", 1, 10, 20, 30);
  // A second insert of the same buffer raises refs to 2 instead of adding an entry.
  VRXAlgoMemTrace::mapVRXHardwareBuffInsert(&buffer, 4096, "Hw", 2, 10, 20, 30);
  const uint64_t key = VRXAlgoMemTrace::getHashCode(&buffer);
  ASSERT_EQ(hardMap.count(key), 1u);
  EXPECT_EQ(hardMap.at(key).refs, 2);
  EXPECT_EQ(hardMap.at(key).c, 30u);
  EXPECT_TRUE(lineWith({"had insert into vrx map,refs add 1"}));
  VRXAlgoMemTrace::mapVRXHardwareBuffDelete(&buffer, "Hw", 3);
  EXPECT_EQ(hardMap.at(key).refs, 1);
  // Each delete lowers refs, and the entry is removed at zero. A further delete logs an error with
  // the caller's file and line.
  VRXAlgoMemTrace::mapVRXHardwareBuffDelete(&buffer, "Hw", 4);
  EXPECT_TRUE(hardMap.empty());
  VRXAlgoMemTrace::mapVRXHardwareBuffDelete(&buffer, "Hw", 5);
  EXPECT_TRUE(lineWith({"Hardware buff release :", "error! Source File: Hw, Line Num: 5"}));
}

TEST_F(MirrorTest, ConcurrentAllocationsBalanceEveryCounter) {
  ASSERT_EQ(VRXAlgoMemTrace::setVRXMemInfo(&info), 0);
  hr_ixen::LogPrintf::setLogStatus(1);
  platform::logClear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each of eight threads makes 400 allocations of varying size, grows every third to 128 bytes,
    // and keeps at most eight live. Every path must leave the counters and host map balanced.
    threads.emplace_back([t] {
      std::vector<void*> live;
      for (int i = 0; i < 400; ++i) {
        live.push_back(Native::malloc(16 + (i + t) % 64, HR_FILE_LINE));
        if (i % 3 == 2) {
          void* grown = Native::realloc(live.back(), 128, HR_FILE_LINE);
          live.back() = grown;
        }
        if (live.size() > 8) {
          release(live.front());
          live.erase(live.begin());
        }
      }
      for (void* p : live) release(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 0u);
  // nativeMap was given to the library together with mapLock, so it is read while holding that
  // lock.
  std::lock_guard<std::mutex> g(mapLock);
  EXPECT_TRUE(nativeMap.empty());
  EXPECT_EQ(usage, 0u);
  // No core line may appear, so no refusal or error was logged during the churn.
  EXPECT_TRUE(coreLines().empty()) << coreLines().front();
}

}  // namespace
