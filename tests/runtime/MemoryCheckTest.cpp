// The outstanding-memory check that later suites call, on linked objects and on a deliverable.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "algocore/memory/ALGONativeGalloc.h"
#include "support/MemoryCheck.h"

namespace {

using MallocFn = void* (*)(size_t, const char*, int);
using FreeFn = void (*)(void*, const char*, int);

// Copies the failure text so it can be searched more than once.
std::string messageOf(const ::testing::AssertionResult& r) { return r.message(); }

TEST(MemoryCheck, ListsWhatTheLinkedObjectsStillHold) {
  // Starting the accounting first means the check sees only blocks from this test.
  qvtest::startMemoryAccounting();
  EXPECT_NO_OUTSTANDING_MEMORY();
  void* p = hr_ixen::Native::malloc(77, "Leaker", 5);
  const auto result = qvtest::noOutstandingMemory();
  // One 77-byte block makes the check fail. The message states the outstanding bytes and the
  // report line for the allocation site.
  EXPECT_FALSE(result);
  EXPECT_NE(messageOf(result).find("77 accounted bytes outstanding"), std::string::npos);
  EXPECT_NE(messageOf(result).find("File: Leaker Line :00005 allocate Native Memory"),
            std::string::npos)
      << messageOf(result);
  MemoryTraceHook_detachHeapBufferTrace(p);
  // Once the trace record is detached and the block freed, the check passes again.
  hr_ixen::Native::free(p, HR_FILE_LINE);
  EXPECT_NO_OUTSTANDING_MEMORY();
}

TEST(MemoryCheck, ChecksADeliverableOpenedWithDlopen) {
  const std::string path =
      std::string(getenv("QV_BUILD_DIR")) + "/lib/libQuorvelHDRTransformCamera.so";
  // The library is loaded with RTLD_LOCAL, and its malloc and free are looked up by symbol name.
  // Calls through these pointers reach the library's own accounting, not this binary's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto mallocFn = reinterpret_cast<MallocFn>(dlsym(library, "_ZN7hr_ixen6Native6mallocEmPKci"));
  auto freeFn = reinterpret_cast<FreeFn>(dlsym(library, "_ZN7hr_ixen6Native4freeEPvPKci"));
  ASSERT_NE(mallocFn, nullptr);
  ASSERT_NE(freeFn, nullptr);

  // Before its accounting is started, the check against the library fails.
  EXPECT_FALSE(qvtest::noOutstandingMemory(library)) << "off until started";
  qvtest::startMemoryAccounting(library);
  EXPECT_TRUE(qvtest::noOutstandingMemory(library));
  void* p = mallocFn(33, "InLibrary", 9);
  const auto result = qvtest::noOutstandingMemory(library);
  EXPECT_FALSE(result);
  EXPECT_NE(messageOf(result).find("33 accounted bytes outstanding"), std::string::npos);
  EXPECT_NE(messageOf(result).find("File: InLibrary Line :00009"), std::string::npos)
      << messageOf(result);
  qvtest::startMemoryAccounting();
  // The library's block is still outstanding, yet this binary's own check passes, because the two
  // accountings are separate.
  EXPECT_NO_OUTSTANDING_MEMORY() << "the deliverable keeps its own accounting";
  freeFn(p, "t", 1);
  EXPECT_TRUE(qvtest::noOutstandingMemory(library));

  // A null library handle makes the check fail.
  EXPECT_FALSE(qvtest::noOutstandingMemory(nullptr));
  dlclose(library);
}

}  // namespace
