// Reference-counted objects and owned buffers.
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RuntimeTestSupport.h"
#include "algocore/memory/ALGOGalloc.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/core/SmartPointer.h"
#include "frameworks/utils/ptr_helper.h"

using hr_ixen::AlgorithmMemory;
using hr_ixen::Native;
using runtimetest::coreLines;
using runtimetest::lineWith;

namespace {

// Counts Probe destructions. It is atomic because the threaded test may run the last release on
// any thread.
std::atomic<int> gDeleted{0};

class Probe : public Object {
 public:
  explicit Probe(int v = 0) : value(v) {}
  ~Probe() override { gDeleted++; }
  int value;
};

// Reads the intrusive count with an atomic load, matching the concurrent updates in the threaded
// test.
int refs(const Object* o) { return __atomic_load_n(&o->mCount, __ATOMIC_SEQ_CST); }

// Scans the tracer's heap-buffer records for p. It needs the tracer that SetUp creates.
bool traced(void* p) {
  for (const auto& info : MemoryTraceHelper::getInstance()->getTraces(MEMORY_TRACE_HEAP_BUFFER)) {
    if (info.object == p) return true;
  }
  return false;
}

class HolderTest : public runtimetest::AccountingFixture {
 protected:
  void SetUp() override {
    AccountingFixture::SetUp();
    // Creates and initialises the tracer that traced() reads, and resets the deletion count so
    // each test counts from zero.
    MemoryTraceHelper::createMemoryTraceHelper()->init(0, 0);
    gDeleted = 0;
  }
};

TEST_F(HolderTest, CountsThroughCopiesAssignmentsAndClears) {
  {
    SCOPED_TRACE("two holders, clear the first");
    auto* o = new Probe();
    smart_pointer<Probe> a(o);
    {
      // Copying a holder raises the count to 2. Clearing the first holder lowers it to 1 but keeps
      // the object alive until the copy leaves scope.
      smart_pointer<Probe> b(a);
      EXPECT_EQ(refs(o), 2);
      a.clear();
      EXPECT_EQ(a.get(), nullptr);
      EXPECT_EQ(refs(o), 1);
      EXPECT_EQ(gDeleted, 0);
    }
    EXPECT_EQ(gDeleted, 1);
  }
  gDeleted = 0;
  {
    SCOPED_TRACE("assigning the held object, raw and as a holder");
    smart_pointer<Probe> a(new Probe());
    Probe* o = a.get();
    // Assigning the object a holder already has, as a raw pointer or as the holder itself, must
    // not release it first. The count stays 1 and nothing is deleted.
    a = o;
    smart_pointer<Probe>& same = a;
    a = same;
    EXPECT_EQ(refs(o), 1);
    EXPECT_EQ(gDeleted, 0);
    a = nullptr;
    EXPECT_EQ(gDeleted, 1) << "the last holder set to null deletes";
    EXPECT_EQ(a.get(), nullptr);
  }
  gDeleted = 0;
  {
    SCOPED_TRACE("copy and move assignment between holders");
    smart_pointer<Probe> x(new Probe(1));
    smart_pointer<Probe> y(new Probe(2));
    // Copy assignment releases Probe(1) and shares Probe(2). Moves that follow transfer a hold
    // without changing the count, and leave the source null.
    x = y;
    EXPECT_EQ(gDeleted, 1) << "the object x held";
    EXPECT_EQ(x->value, 2);
    EXPECT_EQ(refs(y.get()), 2);
    smart_pointer<Probe> z(std::move(x));
    EXPECT_EQ(x.get(), nullptr);
    EXPECT_EQ(refs(z.get()), 2);
    smart_pointer<Probe> w(new Probe(3));
    // Move-assigning into w releases Probe(3), so two objects are deleted so far.
    w = std::move(z);
    EXPECT_EQ(gDeleted, 2);
    EXPECT_EQ(z.get(), nullptr);
    EXPECT_EQ(refs(w.get()), 2);
    smart_pointer<Object> base(w);  // a holder of a base class counts the same object
    EXPECT_EQ(refs(w.get()), 3);
  }
  // Probe(2), still held by y, w and base, is deleted when they leave scope, making three.
  EXPECT_EQ(gDeleted, 3);
}

TEST_F(HolderTest, VectorsOfHoldersCountEveryElement) {
  auto* o = new Probe();
  {
    std::vector<smart_pointer<Probe>> v;
    // Fifty pushes force reallocations. The count must survive element moves, ending at exactly
    // one per element.
    for (int i = 0; i < 50; ++i) v.push_back(smart_pointer<Probe>(o));  // reallocates
    EXPECT_EQ(refs(o), 50);
    v.erase(v.begin(), v.begin() + 20);  // moves the rest up by assignment
    EXPECT_EQ(refs(o), 30);
    // The new Probe's only holder is erased, so it is deleted at once. o is deleted only when the
    // last vector element goes.
    v.insert(v.begin(), smart_pointer<Probe>(new Probe()));
    v.erase(v.begin());
    EXPECT_EQ(gDeleted, 1);
    // Copying the vector adds a hold per element, taking 30 to 60. Clearing the original returns
    // it to 30.
    std::vector<smart_pointer<Probe>> copy = v;
    EXPECT_EQ(refs(o), 60);
    v.clear();
    EXPECT_EQ(refs(o), 30);
  }
  EXPECT_EQ(gDeleted, 2);
}

TEST_F(HolderTest, CopiedObjectsStartWithoutHolders) {
  smart_pointer<Probe> a(new Probe(5));
  // Copying or assigning an object never copies its holder count, so the copy starts at 0 and the
  // target keeps its own 1.
  Probe copy(*a);
  EXPECT_EQ(copy.mCount, 0);
  smart_pointer<Probe> b(new Probe(6));
  *b = *a;
  EXPECT_EQ(refs(b.get()), 1) << "assignment keeps the target's own count";
}

TEST_F(HolderTest, LastHolderTakesTheObjectOutOfAccountingAndTrace) {
  auto* o = new Probe();
  // create registers the object both in the accounting map and in the heap-buffer trace.
  Native::create(o, sizeof(Probe), HR_FILE_LINE);
  EXPECT_EQ(AlgorithmMemory::mapFind(o), sizeof(Probe));
  EXPECT_TRUE(traced(o));
  platform::logClear();
  {
    smart_pointer<Object> holder(o);  // released through a base-class pointer
  }
  EXPECT_EQ(gDeleted, 1);
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 0u);
  EXPECT_FALSE(traced(o));
  EXPECT_TRUE(coreLines().empty());

  // An object nobody registered passes through without a line.
  { smart_pointer<Probe> holder(new Probe()); }
  EXPECT_EQ(gDeleted, 2);
  EXPECT_TRUE(coreLines().empty());
}

TEST_F(HolderTest, HoldersOfOneObjectOnEightThreadsDeleteItOnce) {
  // The creator's holder is heap-allocated so that it can be dropped while the threads run.
  auto* shared = new smart_pointer<Probe>(new Probe());
  std::atomic<bool> go{false};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread copies its holder before signalling ready, so the main thread's delete can never
    // take the count to zero. The go flag holds back the copy churn until after that delete.
    threads.emplace_back([&, t] {
      smart_pointer<Probe> mine(*shared);
      ready++;
      while (!go) std::this_thread::yield();
      std::vector<smart_pointer<Probe>> copies;
      for (int i = 0; i < 2000; ++i) {
        copies.push_back(mine);
        if (copies.size() > 16) copies.erase(copies.begin());
        // Clearing on (i + t) % 7 makes the count fall and rise repeatedly at different times on
        // each thread.
        if ((i + t) % 7 == 0) copies.clear();
      }
    });
  }
  while (ready < 8) std::this_thread::yield();
  delete shared;  // drops the creator's hold while the threads still hold theirs
  go = true;
  for (auto& t : threads) t.join();
  // Despite the races, the object is destroyed exactly once, after the last thread lets go.
  EXPECT_EQ(gDeleted, 1);
}

TEST_F(HolderTest, NativeBufferPtrDetachesAndFrees) {
  void* raw;
  {
    // A holder built from an accounted malloc of 64 floats shows 256 bytes, both in the trace and
    // internally.
    native_buffer_ptr<float> buffer(Native::malloc(64 * sizeof(float), HR_FILE_LINE));
    raw = buffer.get();
    buffer[63] = 1.0f;
    EXPECT_TRUE(traced(raw));
    EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 256u);
    native_buffer_ptr<float> moved(std::move(buffer));
    // The moved-from holder is null. Only the holder it moved to frees the block and removes its
    // trace when leaving scope.
    EXPECT_EQ(buffer.get(), nullptr);
  }
  EXPECT_FALSE(traced(raw));
  EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), 0u);

  platform::logClear();
  native_buffer_ptr<int> empty(nullptr);
  // Resetting an empty holder logs nothing.
  empty.reset();
  EXPECT_TRUE(coreLines().empty());
}

class Tracked : public Object {
 public:
  Tracked(native_object_ptr<Tracked>* owner, std::vector<Tracked*>* seen)
      : mOwner(owner), mSeen(seen) {}
  // Records what the owner holds at the moment of destruction, which shows the order in which
  // reset stores and releases.
  ~Tracked() override { mSeen->push_back(mOwner->get()); }  // what the owner holds meanwhile
  native_object_ptr<Tracked>* mOwner;
  std::vector<Tracked*>* mSeen;
};

TEST_F(HolderTest, NativeObjectPtrReplacesAndReleases) {
  std::vector<Tracked*> seen;
  {
    native_object_ptr<Tracked> owner;
    auto* first = new Tracked(&owner, &seen);
    Native::create(first, sizeof(Tracked), HR_FILE_LINE);
    owner.reset(first);
    // Resetting to the pointer already held is a no-op, so the object is not destroyed.
    owner.reset(first);  // the object it holds: nothing happens
    EXPECT_TRUE(seen.empty());
    auto* second = new Tracked(&owner, &seen);
    Native::create(second, sizeof(Tracked), HR_FILE_LINE);
    owner.reset(second);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], second) << "the old object goes after the new one is stored";
    // Only the second object remains accounted, because replacing the first freed it and removed
    // it from the map.
    EXPECT_EQ(AlgorithmMemory::getInternalMemSize(), sizeof(Tracked));
  }
  EXPECT_EQ(seen.size(), 2u);

  // Its release is not silent about an object that was never registered.
  platform::logClear();
  { native_object_ptr<Probe> owner(new Probe()); }
  EXPECT_TRUE(lineWith({"not in map!, Source File: ptr_helper, Line Num:25"}));
}

}  // namespace
