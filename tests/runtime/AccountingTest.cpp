// Memory accounting: switch, counters, maps, range and overlap checks, reports, leak check.
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "RuntimeTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "support/TestSupport.h"

using hr_ixen::AlgorithmMemory;
using hr_ixen::Native;
using runtimetest::coreLines;
using runtimetest::lineWith;
using runtimetest::release;

namespace {

// The tests expect the fixture to have already run one memTraceInit with the accounting on. This
// is why a single further init below gives sInitNumber 2.
class AccountingTest : public runtimetest::AccountingFixture {};

// Formats an address with %p so that expected text matches the addresses printed in the library's
// log lines.
std::string hexAddr(const void* p) {
  char text[32];
  snprintf(text, sizeof(text), "%p", p);
  return text;
}

TEST_F(AccountingTest, CountersFollowAllocationsAndPeakResetsOnInit) {
  void* a = Native::malloc(100, HR_FILE_LINE);
  void* b = Native::calloc(10, 4, HR_FILE_LINE);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // malloc(100) plus calloc(10, 4) = 40 bytes gives 140 bytes, both internal and total. Each block
  // is mapped under its own size.
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 140u);
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 140u);
  EXPECT_EQ(AlgorithmMemory::getInternalMemMaxSize(), 140u);
  EXPECT_EQ(AlgorithmMemory::mapFind(a), 100u);
  EXPECT_EQ(AlgorithmMemory::mapFind(b), 40u);

  release(a);
  release(b);
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 0u);
  EXPECT_EQ(AlgorithmMemory::getInternalMemMaxSize(), 140u) << "the peak stays";

  // A second memTraceInit raises the init count to 2 and clears the peak. The INFO line is matched
  // with the library's own spelling of "enbale".
  AlgorithmMemory::memTraceInit(256);
  EXPECT_EQ(AlgorithmMemory::getInternalMemMaxSize(), 0u) << "a new host resets the peak";
  EXPECT_EQ(AlgorithmMemory::sInitNumber.load(), 2);
  EXPECT_TRUE(
      lineWith({"[INFO] [hr_ixen] [ALGOGalloc] ", "memTraceInit() [memTraceInit] sInitNumber:2"}));
  EXPECT_TRUE(lineWith({"memTraceInit() debug enbale:0"}));
}

TEST_F(AccountingTest, OffWithoutModeOrPropertyAndOnByProperty) {
  {
    qvtest::ScopedProperty debug("vendor.camera.algo.3as.debug.enable", "");
    // The scoped property is read inside memTraceInit, so the init has to run before the scope
    // restores the property.
    AlgorithmMemory::memTraceInit(0);
  }
  int local[4];
  EXPECT_EQ(AlgorithmMemory::sDebugEnable.load(), 0);
  // While the accounting is off, insert, delete and find all return 0, and both checks return 1,
  // meaning pass.
  EXPECT_EQ(AlgorithmMemory::mapInsert(local, sizeof(local), 0, "f", 1), 0u);
  platform::logClear();
  EXPECT_EQ(AlgorithmMemory::mapDelete(local, "ptr_helper", 1), 0u);
  EXPECT_EQ(AlgorithmMemory::mapFind(local), 0u);
  EXPECT_EQ(AlgorithmMemory::mapCheck(nullptr, 0, 1, 1, "f", 1), 1) << "checks pass while off";
  EXPECT_EQ(AlgorithmMemory::checkMemcpyAddr(nullptr, 0, 1, 1, "f", 1), 1);
  EXPECT_TRUE(coreLines().empty()) << "nothing logs while off";

  // A block allocated and freed while off is neither counted nor reported.
  void* p = Native::malloc(16, HR_FILE_LINE);
  EXPECT_EQ(AlgorithmMemory::getTotalMemSize(), 0u);
  release(p);
  EXPECT_TRUE(coreLines().empty());

  // A property above 0 switches it on whatever the mode, and becomes the log mask unmasked.
  {
    qvtest::ScopedProperty debug("vendor.camera.algo.3as.debug.enable", "69");
    // Mode 0 together with property 69 still switches the accounting on.
    AlgorithmMemory::memTraceInit(0);
  }
  EXPECT_NE(AlgorithmMemory::sDebugEnable.load(), 0);
  EXPECT_EQ(hr_ixen::LogPrintf::mLogLevel.load(), 69);
}

TEST_F(AccountingTest, MapInsertDeleteAndVirtualEntries) {
  char block[64];
  char other[32];
  EXPECT_EQ(AlgorithmMemory::mapInsert(block, 64, 0, "first", 1), 64u);
  // A second insert at a mapped address returns 0 and leaves the first size, 64. Null addresses
  // and zero sizes are also refused with 0.
  EXPECT_EQ(AlgorithmMemory::mapInsert(block, 10, 0, "second", 2), 0u) << "duplicate refused";
  EXPECT_EQ(AlgorithmMemory::mapFind(block), 64u) << "the first entry is kept";
  EXPECT_EQ(AlgorithmMemory::mapInsert(nullptr, 8, 0, "f", 1), 0u);
  EXPECT_EQ(AlgorithmMemory::mapInsert(other, 0, 0, "f", 1), 0u);
  EXPECT_TRUE(coreLines().empty()) << "refusals do not log";
  // delete returns the size it removed, which lets callers pass it straight to the counters.
  EXPECT_EQ(AlgorithmMemory::mapDelete(block, "f", 1), 64u);

  // A virtual entry is found by its key address, not by its block.
  const uint64_t key = 0xABCD0000u;
  // Deleting by the block's own address finds nothing (0). Deleting by the key returns 32, and a
  // second delete by the key returns 0.
  EXPECT_EQ(AlgorithmMemory::virtureMapInsert(key, other, 32, 2, "v", 3), 32u);
  EXPECT_EQ(AlgorithmMemory::virtureMapDelete(reinterpret_cast<uintptr_t>(other)), 0u);
  EXPECT_EQ(AlgorithmMemory::virtureMapDelete(key), 32u);
  EXPECT_EQ(AlgorithmMemory::virtureMapDelete(key), 0u);
}

TEST_F(AccountingTest, MissingBlockLogsUnlessTheCallerIsTheSmartPointer) {
  int unknown = 0;
  // The caller name "SmartPointer" silences the not-in-map error. Any other caller gets one ERROR
  // line naming the address, file and line.
  EXPECT_EQ(AlgorithmMemory::mapDelete(&unknown, "SmartPointer", 80), 0u);
  EXPECT_TRUE(coreLines().empty());
  EXPECT_EQ(AlgorithmMemory::mapDelete(&unknown, "ptr_helper", 25), 0u);
  const auto lines = coreLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[ERROR] [hr_ixen] [ALGOGalloc] ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("mapDelete() addr: [" + hexAddr(&unknown) +
                          "] not in map!, Source File: ptr_helper, Line Num:25"),
            std::string::npos)
      << lines[0];
  platform::logClear();
  // find on an unmapped address logs too, but its line has no file or line fields.
  EXPECT_EQ(AlgorithmMemory::mapFind(&unknown), 0u);
  EXPECT_TRUE(lineWith({"mapFind() addr: [" + hexAddr(&unknown) + "] not in map!"}));
}

// One range check: a named call on a 100-byte accounted block, the result expected (1 pass, 0
// refused) and the error fragment it must log.
struct RangeCase {
  const char* name;
  std::function<int(char* block)> check;
  int expected;
  const char* logged;  // a fragment of the error line, or "" for no line
};

// checkMemcpyAddr takes (addr, offset, elementSize, size) and accepts pointers inside a block. For
// example b + 10 with 90 bytes ends exactly at 100 and passes, while 91 overruns by 1. Memory that
// is not in the map passes unchecked.
TEST_F(AccountingTest, RangeChecksRefuseOverrunsWithoutWrapAround) {
  char* block = static_cast<char*>(Native::malloc(100, HR_FILE_LINE));
  ASSERT_NE(block, nullptr);
  int outside = 0;
  const size_t kMax = SIZE_MAX;
  using A = AlgorithmMemory;
  // offset × elementSize + size must stay within the block, and offsets or counts near SIZE_MAX
  // are refused instead of wrapping. (kMax / 4 + 1) × 4 wraps to 0 yet is refused. mapCheck only
  // accepts a block's start: offset 10 × 4 + 60 = 100 passes and 61 fails. A point at offset 25 ×
  // 4 = 100 counts as outside. An inner pointer fails with no line.
  const RangeCase cases[] = {
      {"inner pointer, exact end",
       [](char* b) { return A::checkMemcpyAddr(b + 10, 0, 1, 90, "t", 1); }, 1, ""},
      {"inner pointer, one past",
       [](char* b) { return A::checkMemcpyAddr(b + 10, 0, 1, 91, "t", 1); }, 0,
       "out of right memory size 1"},
      {"block start, one past", [](char* b) { return A::checkMemcpyAddr(b, 0, 1, 101, "t", 1); }, 0,
       "elementSize 1, size 101, out of right memory size 1"},
      {"element offset inside", [](char* b) { return A::checkMemcpyAddr(b, 5, 4, 80, "t", 1); }, 1,
       ""},
      {"unknown memory passes",
       [&](char*) { return A::checkMemcpyAddr(&outside, 0, 1, 1000, "t", 1); }, 1, ""},
      {"null", [](char*) { return A::checkMemcpyAddr(nullptr, 0, 1, 1, "t", 1); }, 0,
       "checkMemcpyAddr() SDK_NULL_POINTER_ERR! addr is NULL"},
      {"count near SIZE_MAX",
       [=](char* b) { return A::checkMemcpyAddr(b + 10, 0, 1, kMax - 5, "t", 1); }, 0,
       "out of right memory"},
      {"offset product wraps to 0",
       [=](char* b) { return A::checkMemcpyAddr(b, kMax / 4 + 1, 4, 10, "t", 1); }, 0,
       "out of right memory"},
      {"offset sum wraps",
       [=](char* b) { return A::checkMemcpyAddr(b + 10, kMax - 5, 1, 1, "t", 1); }, 0,
       "out of right memory"},
      {"mapCheck inside", [](char* b) { return A::mapCheck(b, 10, 4, 60, "t", 1); }, 1, ""},
      {"mapCheck size past end", [](char* b) { return A::mapCheck(b, 10, 4, 61, "t", 1); }, 0,
       "offset 10, elementSize 4,size 61, File: t, Line Num:1"},
      {"mapCheck point at end", [](char* b) { return A::mapCheck(b, 25, 4, 0, "t", 1); }, 0,
       "offset 25, elementSize 4, File: t, Line Num:1"},
      {"mapCheck inner pointer fails silently",
       [](char* b) { return A::mapCheck(b + 1, 0, 1, 1, "t", 1); }, 0, ""},
      {"mapCheck null", [](char*) { return A::mapCheck(nullptr, 0, 1, 1, "t", 1); }, 0,
       "mapCheck() SDK_NULL_POINTER_ERR! addr is NULL"},
      {"mapCheck product wraps to 0",
       [=](char* b) { return A::mapCheck(b, kMax / 4 + 1, 4, 10, "t", 1); }, 0,
       "SDK_OUT_OF_MEMORY_ERR!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::logClear();
    EXPECT_EQ(c.check(block), c.expected);
    const auto lines = coreLines();
    // An empty fragment means the call must log nothing. Otherwise it must log exactly one line,
    // at ERROR level, containing the fragment.
    if (c.logged[0] == '\0') {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
      EXPECT_EQ(lines[0].rfind("[ERROR] [hr_ixen] [ALGOGalloc] ", 0), 0u) << lines[0];
    }
  }
  release(block);
}

TEST_F(AccountingTest, OverlapCheckWorksWithTheAccountingOff) {
  // Turning the accounting off shows that the overlap check does not depend on it.
  AlgorithmMemory::sDebugEnable = 0;
  char buf[64];
  struct {
    const char* name;
    char* dst;
    const char* src;
    int expected;
    const char* logged;
  } const cases[] = {
      {"source inside destination", buf, buf + 4, 0, "override right memory :4"},
      {"destination inside source", buf + 4, buf, 0, "override left memory :4"},
      {"adjacent", buf, buf + 8, 1, ""},
      {"null", nullptr, buf, 0, "SDK_NULL_POINTER_ERR! src:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::logClear();
    // Both ranges are 64 bytes, offset 0 with element size 1, copying 8 bytes. A source at buf + 4
    // lies within the destination's first 8 bytes, an overlap of 4. A source at buf + 8 only
    // touches the destination and passes.
    EXPECT_EQ(AlgorithmMemory::checkOverrideMemcpyAddr(c.dst, c.src, 0, 1, 64, 0, 1, 64, 8, "t", 7),
              c.expected);
    const auto lines = coreLines();
    if (c.logged[0] == '\0') {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
  }
  platform::logClear();
  // Offsets are applied first: the destination is buf + 8 + 1 × 4 = buf + 12 and the source is buf
  // + 12 + 2 × 2 = buf + 16. The 8-byte copy then overlaps by 4, and the line prints both computed
  // points.
  AlgorithmMemory::checkOverrideMemcpyAddr(buf + 8, buf + 12, 1, 4, 64, 2, 2, 64, 8, "t", 7);
  char expected[256];
  snprintf(expected, sizeof(expected),
           "SDK_OUT_OF_MEMORY_ERR! Source File: t, Line Num: 7  dstPoint: %llx srcPoint: %llx "
           "srcOffset;2srcElementSize 2 dstOffset:1 dstElementSize 4 override right memory :4",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buf + 12)),
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buf + 16)));
  EXPECT_TRUE(lineWith({expected}));
  // Switches the accounting back on after this test turned it off.
  qvtest::startMemoryAccounting();
}

TEST_F(AccountingTest, FinalCheckRunsForTheLastHostAndReportsLeaks) {
  // With a second host registered, the first final check only lowers the init count and returns 0,
  // without printing the report.
  AlgorithmMemory::memTraceInit(256);  // a second host
  EXPECT_EQ(AlgorithmMemory::memFinalCheck(), 0);
  EXPECT_FALSE(lineWith({"release memory is OK!"})) << "other hosts remain: no check";

  void* leak = Native::malloc(100, "LeakFile", 42);
  platform::logClear();
  // With the last host gone and 100 bytes outstanding, the check prints the map framed by its E
  // and X lines, reports the leak, and returns a nonzero code.
  EXPECT_EQ(AlgorithmMemory::memFinalCheck(), 1041);
  EXPECT_TRUE(lineWith({"mapPrint() ALGOGalloc map print E"}));
  EXPECT_TRUE(lineWith({"mapPrint() ########## Max Native mem use is 100 B##########"}));
  EXPECT_TRUE(lineWith({"memLogPrint() File: LeakFile Line :00042 allocate Native Memory " +
                        hexAddr(leak) + " size: 100 B"}));
  EXPECT_TRUE(lineWith({"mapPrint() ALGOGalloc map print  X"}));
  EXPECT_TRUE(
      lineWith({"[ERROR] [hr_ixen] [ALGOGalloc] ", "memFinalCheck() There is memory leak!"}));
  EXPECT_TRUE(lineWith({"memFinalCheck() Memory leak! Please check memory!"}));
  EXPECT_TRUE(lineWith({"[memFinalCheck] sInitNumber:0"}));

  release(leak);
  platform::logClear();
  // Called once more than memTraceInit: the count stays at 0 and the check runs again.
  EXPECT_EQ(AlgorithmMemory::memFinalCheck(), 0);
  EXPECT_EQ(AlgorithmMemory::sInitNumber.load(), 0);
  bool okAtErrorLevel = false;
  // lineWith only matches text, so the snapshot is scanned directly to confirm that the success
  // message is logged at priority 6, ANDROID_LOG_ERROR.
  for (const auto& e : platform::logSnapshot()) {
    okAtErrorLevel |= e.priority == 6 && e.text.find("release memory is OK!") != std::string::npos;
  }
  EXPECT_TRUE(okAtErrorLevel);
  EXPECT_FALSE(lineWith({"Memory leak!"}));
}

// kind selects the wording for native blocks: 1 gives attach/detach, 5 gives virture memory, 0
// gives allocate/free. Buffer types add the REFS count, with two spaces before REFS on allocate
// lines and one on free lines.
TEST_F(AccountingTest, ReportTextsPerBlockKind) {
  char p[8];
  struct {
    hr_ixen::AlgoMemFlag type;
    int isFree;
    int kind;
    const char* text;
  } const cases[] = {
      {hr_ixen::ALGO_MEM_GRAPHIC_BUFFER, 0, 0, "allocate GraphicBuffer %p size: 8 B  REFS: 3"},
      {hr_ixen::ALGO_MEM_HARDWARE_BUFFER, 0, 0, "allocate HardwareBuffer %p size: 8 B  REFS: 3"},
      {hr_ixen::ALGO_MEM_NATIVE, 0, 1, "attach Native Memory %p size: 8 B"},
      {hr_ixen::ALGO_MEM_NATIVE, 0, 5, "virture Memory %p size: 8 B"},
      {hr_ixen::ALGO_MEM_NATIVE, 0, 0, "allocate Native Memory %p size: 8 B"},
      {hr_ixen::ALGO_MEM_GRAPHIC_BUFFER, 1, 0, "free GraphicBuffer %p size: 8 B REFS: 3"},
      {hr_ixen::ALGO_MEM_HARDWARE_BUFFER, 1, 0, "free HardwareBuffer %p size: 8 B REFS: 3"},
      {hr_ixen::ALGO_MEM_NATIVE, 1, 1, "detach Native Memory %p size: 8 B"},
      {hr_ixen::ALGO_MEM_NATIVE, 1, 5, "free virture Memory %p size: 8 B"},
      {hr_ixen::ALGO_MEM_NATIVE, 1, 0, "free Native Memory %p size: 8 B"},
  };
  for (const auto& c : cases) {
    platform::logClear();
    AlgorithmMemory::memLogPrint(p, 8, c.type, c.isFree, "Src", 7, 3, c.kind);
    char text[160];
    // The expected text is filled in with the same address, so the match uses the same %p
    // formatting as the library.
    snprintf(text, sizeof(text), c.text, static_cast<void*>(p));
    const auto lines = coreLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[INFO] [hr_ixen] [ALGOGalloc] ", 0), 0u);
    EXPECT_NE(lines[0].find(std::string("memLogPrint() File: Src Line :00007 ") + text),
              std::string::npos)
        << lines[0];
  }
  // Hardware- and graphic-buffer reports frame their (empty) maps.
  platform::logClear();
  // With nothing registered, both buffer reports still print their framing lines, with a total of
  // 0 B.
  AlgorithmMemory::mapPrint(hr_ixen::ALGO_MEM_HARDWARE_BUFFER);
  AlgorithmMemory::mapPrint(hr_ixen::ALGO_MEM_GRAPHIC_BUFFER);
  EXPECT_TRUE(lineWith({"HardwareBuffer MemTrace Refs Print E total hardware buffer use is 0 B"}));
  EXPECT_TRUE(lineWith({"GraphicBuffer MemTrace Refs Print X"}));
  EXPECT_EQ(AlgorithmMemory::getTotalHardwareSize(), 0u);
  EXPECT_EQ(AlgorithmMemory::glFinalCheck(), 0);
}

}  // namespace
