// framework::ocl::CLBuffer and its allocators: typed CPU buffers, GPU buffers and GPU images,
// shared graphic buffers imported through the OpenCL driver stand-in, and the shared
// reference-counted storage.
#include "frameworks/gpu/ocl/CLBuffer.h"

#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "algocore/memory/ALGOGalloc.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"
#include "frameworks/gpu/ocl/CLDefaultAllocator.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/graphic_buffer.h"
#include "support/OclTestSupport.h"
#include "support/TestSupport.h"

namespace {

using framework::ocl::CLAllocator;
using framework::ocl::CLBuffer;
using framework::ocl::CLDefaultAllocator;
using framework::ocl::CLEngine;
using framework::ocl::CLEngineMem;
using framework::ocl::CLExternalBufferInfo;
using framework::ocl::CLKernelArgsBuilder;
using framework::ocl::CLMemDataType;
using framework::ocl::CLMemDepth;
using ocltest::kCachePath;
using ocltest::linesWith;

constexpr CLBuffer::CLMemType kCpu = CLBuffer::CLMEM_CPU_MEM;
constexpr CLBuffer::CLMemType kBuf = CLBuffer::CLMEM_GPU_BUF;
constexpr CLBuffer::CLMemType kImg = CLBuffer::CLMEM_GPU_IMG;
constexpr unsigned kRW = 3;
constexpr unsigned kShared = 7;

// Counts the calls of the default allocator's operations; optionally fails CPU allocations or
// hands out GPU memory that is not zero.
class CountingAllocator : public CLAllocator {
 public:
  void* mallocCpuMem(const size_t& bytes) override {
    ++cpuAllocs;
    return failCpu ? nullptr : mDefault.mallocCpuMem(bytes);
  }
  void freeCpuMem(void* p) override {
    ++cpuFrees;
    mDefault.freeCpuMem(p);
  }
  HwImageBuffer* mallocHwMem(const unsigned& width, const unsigned& height,
                             const unsigned& usage) override {
    ++hwAllocs;
    hwWidth = width;
    hwHeight = height;
    hwUsage = usage;
    return mDefault.mallocHwMem(width, height, usage);
  }
  void freeHwMem(void* p) override {
    ++hwFrees;
    auto* hw = static_cast<HwImageBuffer*>(p);
    hwFormat = hw->getFormat();
    hwLocksAtFree = platform::graphicBufferLockCount(hw->getGraphicBuffer());
    mDefault.freeHwMem(p);
  }
  cl_mem mallocGpuBuf(const size_t& bytes) override {
    ++gpuAllocs;
    cl_mem m = mDefault.mallocGpuBuf(bytes);
    const unsigned char dirt = 0xAB;
    if (m != nullptr) CLEngineMem::fillBuffer(m, &dirt, 1, bytes);
    return m;
  }
  void freeGpuBuf(cl_mem m) override {
    ++gpuFrees;
    mDefault.freeGpuBuf(m);
  }
  cl_mem mallocGpuImg(const size_t& width, const size_t& height, const int& channels,
                      const CLMemDepth& depth, const bool& readOnly) override {
    ++gpuAllocs;
    return mDefault.mallocGpuImg(width, height, channels, depth, readOnly);
  }
  void freeGpuImg(cl_mem m) override {
    ++gpuFrees;
    mDefault.freeGpuImg(m);
  }

  int cpuAllocs = 0, cpuFrees = 0, hwAllocs = 0, hwFrees = 0, gpuAllocs = 0, gpuFrees = 0;
  unsigned hwWidth = 0, hwHeight = 0, hwUsage = 0;
  int hwFormat = 0;
  int hwLocksAtFree = -1;
  bool failCpu = false;

 private:
  CLDefaultAllocator mDefault;
};

// Accounting on; each test must give back every accounted byte and graphic buffer it took.
class TypedBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hr_ixen::AlgorithmMemory::memTraceInit(256);
    mAccounted = hr_ixen::AlgorithmMemory::getInternalMemSize();
    mGraphicBuffers = platform::graphicBufferLiveCount();
    platform::graphicBufferClearFailures();
    platform::logClear();
  }
  void TearDown() override {
    EXPECT_EQ(hr_ixen::AlgorithmMemory::getInternalMemSize(), mAccounted);
    EXPECT_EQ(platform::graphicBufferLiveCount(), mGraphicBuffers);
  }

 private:
  size_t mAccounted = 0;
  int mGraphicBuffers = 0;
};

std::vector<float> ramp(size_t n, float base = 0.f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = base + 0.5f * static_cast<float>(i);
  return v;
}

// ---------------------------------------------------------------------------------------------
// CPU memory: no OpenCL engine involved

TEST_F(TypedBufferTest, AccessorsFollowThePackedType) {
  struct Case {
    CLMemDataType type;
    int channel;
    int depth;
    int eleSize;
  };
  const Case cases[] = {{CLMemDataType(75), 4, 18, 4},
                        {CLMemDataType(73), 2, 18, 4},
                        {CLMemDataType(17), 2, 4, 1},
                        {CLMemDataType(41), 2, 10, 2},
                        {CLMemDataType(33), 2, 8, 2}};
  for (const Case& c : cases) {
    CLBuffer b(kCpu, 3, 2, c.type, kRW);
    EXPECT_EQ(b.channel(), c.channel) << c.type;
    EXPECT_EQ(b.depth(), c.depth) << c.type;
    EXPECT_EQ(b.eleSize(), c.eleSize) << c.type;
  }
  EXPECT_EQ(framework::ocl::makeDataType(framework::ocl::CLMEM_DEPTH_F32, 4), 75);
  CLBuffer b(kCpu, 100, 10, framework::ocl::CLMEM_F32C4, kRW);
  EXPECT_EQ(b.memType(), kCpu);
  EXPECT_EQ(b.type(), 75);
  EXPECT_EQ(b.pixel(), 1000u);
  EXPECT_EQ(b.stride(), 1600u);
  EXPECT_EQ(b.size(), 4000u);
  EXPECT_EQ(b.total(), 16000u);
  EXPECT_TRUE(b.readable());
  EXPECT_TRUE(b.writeable());
  EXPECT_FALSE(b.shared());
  EXPECT_FALSE(b.isGpuBuf());
  EXPECT_EQ(b.ptr(), nullptr);
  EXPECT_EQ(b(), nullptr);
  EXPECT_NE(b.hostPtr(), nullptr);
}

TEST_F(TypedBufferTest, SharedCpuMemoryIsRefused) {
  CountingAllocator counting;
  try {
    CLBuffer b(kCpu, 4, 4, framework::ocl::CLMEM_U8C1, kShared, nullptr, &counting);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Usage shared only support gpu buffer type.");
  }
  EXPECT_EQ(counting.cpuAllocs, 0);
}

TEST_F(TypedBufferTest, CopiesShareOneStorageAndTheLastOneFreesIt) {
  CountingAllocator counting;
  {
    CLBuffer a(kCpu, 8, 2, framework::ocl::CLMEM_S32C1, kRW, nullptr, &counting);
    ASSERT_EQ(a.setTo<int>(-7), 0);
    {
      CLBuffer copy(a);
      EXPECT_EQ(copy.hostPtr(), a.hostPtr());
    }
    EXPECT_EQ(counting.cpuFrees, 0);

    // Copy-assign between two storages frees the target's old memory only.
    CLBuffer b(kCpu, 4, 1, framework::ocl::CLMEM_S32C1, kRW, nullptr, &counting);
    b = a;
    EXPECT_EQ(counting.cpuFrees, 1);
    EXPECT_EQ(b.hostPtr(), a.hostPtr());
    EXPECT_EQ(b.width(), 8u);
    const CLBuffer& self = b;
    b = self;
    EXPECT_EQ(b.hostPtr(), a.hostPtr());

    // An explicit release lets go once; the destructor does not count it again.
    b.release();
    EXPECT_EQ(b.hostPtr(), nullptr);
    b.release();
    EXPECT_EQ(counting.cpuFrees, 1);
    EXPECT_EQ(static_cast<int*>(a.hostPtr())[15], -7);

    // A moved-from buffer holds nothing.
    CLBuffer moved(std::move(a));
    EXPECT_EQ(a.hostPtr(), nullptr);
    EXPECT_EQ(a.width(), 0u);
    EXPECT_EQ(a.height(), 0u);
    EXPECT_FALSE(a.readable());
    EXPECT_EQ(static_cast<int*>(moved.hostPtr())[0], -7);
    CLBuffer target(kCpu, 2, 2, framework::ocl::CLMEM_S32C1, kRW, nullptr, &counting);
    target = std::move(moved);
    EXPECT_EQ(moved.hostPtr(), nullptr);
    EXPECT_EQ(target.width(), 8u);
    EXPECT_EQ(counting.cpuFrees, 2);
  }
  EXPECT_EQ(counting.cpuAllocs, 3);
  EXPECT_EQ(counting.cpuFrees, 3);
}

TEST_F(TypedBufferTest, CpuFillsAndCopies) {
  CLBuffer f(kCpu, 5, 3, framework::ocl::CLMEM_F32C2, kRW);
  EXPECT_EQ(f.setTo<unsigned short>(1), -1);  // element size mismatch
  ASSERT_EQ(f.setTo<float>(2.5f), 0);
  const auto* values = static_cast<const float*>(f.hostPtr());
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(values[i], 2.5f) << i;
  EXPECT_EQ(f.setGpuMemTo(values), -2);

  // Wrapping host memory: the buffer writes into it and never frees it.
  std::vector<float> host = ramp(30);
  {
    CLBuffer wrapped(kCpu, 5, 3, framework::ocl::CLMEM_F32C2, kRW, host.data());
    EXPECT_EQ(wrapped.hostPtr(), host.data());
    ASSERT_TRUE(f.copyTo(wrapped, true));
  }
  EXPECT_EQ(host, std::vector<float>(30, 2.5f));

  // Mismatches and missing storage.
  CLBuffer other(kCpu, 5, 4, framework::ocl::CLMEM_F32C2, kRW);
  EXPECT_FALSE(f.copyTo(other, true));
  CLBuffer otherType(kCpu, 5, 3, framework::ocl::CLMEM_F32C1, kRW);
  EXPECT_FALSE(f.copyTo(otherType, true));
  EXPECT_EQ(linesWith("CLBuffer::copyTo()->Error [buffers size or data type not match].").size(),
            2u);
  CLBuffer gone(kCpu, 5, 3, framework::ocl::CLMEM_F32C2, kRW);
  gone.release();  // keeps its shape, holds no storage
  EXPECT_FALSE(f.copyTo(gone, true));
  EXPECT_EQ(linesWith("CLBuffer::copyTo()->Error [invilad data cache for gpu buffers].").size(),
            1u);
  EXPECT_TRUE(f.copyTo(f, true));

  // CPU memory that could not be allocated: nothing is written and the copy fails.
  CountingAllocator failing;
  failing.failCpu = true;
  CLBuffer none(kCpu, 5, 3, framework::ocl::CLMEM_F32C2, kRW, nullptr, &failing);
  EXPECT_EQ(none.hostPtr(), nullptr);
  EXPECT_EQ(none.setTo<float>(1.f), -2);
  EXPECT_FALSE(f.copyTo(none, true));
  EXPECT_FALSE(none.copyTo(f, true));
}

// ---------------------------------------------------------------------------------------------
// GPU memory on the OpenCL driver stand-in

class GpuBufferTest : public TypedBufferTest {
 protected:
  void SetUp() override {
    TypedBufferTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ocltest::makeCacheFolder(mRoot.path()));
    ASSERT_NO_FATAL_FAILURE(startEngine());
    platform::logClear();
  }
  void TearDown() override {
    CLEngine::releaseInstance();
    EXPECT_EQ(CLEngine::getInstanceSync(), nullptr);
    TypedBufferTest::TearDown();
  }

  // Takes the engine (under the device personality now set) with the test program.
  void startEngine() {
    ASSERT_EQ(CLEngine::createInstance(false), 0);
    ASSERT_EQ(
        CLEngine::getInstance()->init("transform", kCachePath, CLEngine::KERNEL_COM_BINARY_FIRST),
        0);
  }

  // Runs fill_float: out[i] = scale * i over n floats, blocking.
  int fillFloats(cl_mem out, size_t n, float scale) {
    CLKernelArgsBuilder args;
    args.appendArg(out).appendArg(scale);
    const size_t global[1] = {n};
    return CLEngine::getInstance()->runKernel("transform", "fill_float", args, 1, nullptr, global,
                                              nullptr, true);
  }

  qvtest::TempDir mRoot;
  qvtest::ScopedEnv mRootEnv{"HOST_DEVICE_ROOT", mRoot.path()};
  qvtest::ScopedEnv mDevice{"QV_OCL_DEVICE", "adreno"};
};

// The four kinds of buffer a copy goes between.
enum class Kind { Cpu, Buffer, Image, Shared };

CLBuffer make(Kind kind, size_t w, size_t h, unsigned usage = kRW) {
  switch (kind) {
    case Kind::Cpu:
      return CLBuffer(kCpu, w, h, framework::ocl::CLMEM_F32C4, usage);
    case Kind::Buffer:
      return CLBuffer(kBuf, w, h, framework::ocl::CLMEM_F32C4, usage);
    case Kind::Image:
      return CLBuffer(kImg, w, h, framework::ocl::CLMEM_F32C4, usage);
    case Kind::Shared:
      break;
  }
  return CLBuffer(kBuf, w, h, framework::ocl::CLMEM_F32C4, usage | 4u);
}

TEST_F(GpuBufferTest, CopyToMovesContentBetweenEveryKind) {
  const size_t w = 64;  // a shared buffer's width is a multiple of 64
  const size_t h = 3;
  const std::vector<float> content = ramp(w * h * 4, 1.f);
  const Kind kinds[] = {Kind::Cpu, Kind::Buffer, Kind::Image, Kind::Shared};
  for (Kind from : kinds) {
    for (Kind to : kinds) {
      SCOPED_TRACE(std::to_string(static_cast<int>(from)) + " -> " +
                   std::to_string(static_cast<int>(to)));
      std::vector<float> input = content;
      CLBuffer cpuIn(kCpu, w, h, framework::ocl::CLMEM_F32C4, kRW, input.data());
      CLBuffer src = make(from, w, h);
      CLBuffer dst = make(to, w, h);
      ASSERT_EQ(src.width(), w);
      ASSERT_TRUE(cpuIn.copyTo(src, true));
      ASSERT_TRUE(src.copyTo(dst, true));
      std::vector<float> output(content.size(), -1.f);
      CLBuffer cpuOut(kCpu, w, h, framework::ocl::CLMEM_F32C4, kRW, output.data());
      ASSERT_TRUE(dst.copyTo(cpuOut, true));
      EXPECT_EQ(output, content);
    }
  }
  EXPECT_TRUE(linesWith("CLBuffer::copyTo()->Error").empty());

  CLBuffer writeOnly = make(Kind::Buffer, w, h, 2);
  CLBuffer readOnly = make(Kind::Image, w, h, 1);
  CLBuffer cpu = make(Kind::Cpu, w, h);
  EXPECT_FALSE(writeOnly.copyTo(cpu, true));
  EXPECT_FALSE(cpu.copyTo(readOnly, true));
  EXPECT_EQ(linesWith("CLBuffer::copyTo()->Error [invilad usage for gpu buffers].").size(), 2u);

  CLBuffer copy = make(Kind::Buffer, w, h).clone();
  EXPECT_NE(copy.ptr(), nullptr);
}

TEST_F(GpuBufferTest, FillsWriteTheValueIntoEveryElement) {
  // Buffers: one element pattern repeated.
  CLBuffer u16(kBuf, 7, 3, framework::ocl::CLMEM_U16C2, kRW);
  EXPECT_EQ(u16.setTo<float>(1.f), -1);
  ASSERT_EQ(u16.setTo<unsigned short>(513), 0);
  std::vector<uint16_t> back(7 * 3 * 2);
  CLBuffer backU16(kCpu, 7, 3, framework::ocl::CLMEM_U16C2, kRW, back.data());
  ASSERT_TRUE(u16.copyTo(backU16, true));
  EXPECT_EQ(back, std::vector<uint16_t>(back.size(), 513));

  // Images: the value in the first channel, zeros in the others, for every channel class. Signed
  // depths take negative values, so a fill that loses the sign (zero- instead of sign-extension
  // into the fill colour, or an unsigned channel class) shows in the two's-complement bits.
  auto pixelsOf = [](CLBuffer& image) {
    std::vector<uint8_t> bytes(image.total());
    CLBuffer cpu(kCpu, image.width(), image.height(), image.type(), kRW, bytes.data());
    EXPECT_TRUE(image.copyTo(cpu, true));
    return bytes;
  };
  // Six pixels of four elements each, the first element `first` and the others zero.
  auto pixels = [](const auto first) {
    using T = std::decay_t<decltype(first)>;
    const T pixel[4] = {first, T{}, T{}, T{}};
    std::vector<uint8_t> all;
    for (int i = 0; i < 6; ++i) {
      all.insert(all.end(), reinterpret_cast<const uint8_t*>(pixel),
                 reinterpret_cast<const uint8_t*>(pixel) + sizeof pixel);
    }
    return all;
  };
  CLBuffer u8(kImg, 3, 2, framework::ocl::CLMEM_U8C4, kRW);
  ASSERT_EQ(u8.setTo<unsigned char>(200), 0);
  EXPECT_EQ(pixelsOf(u8), pixels(uint8_t{200}));
  CLBuffer s8(kImg, 3, 2, framework::ocl::CLMEM_S8C4, kRW);
  ASSERT_EQ(s8.setTo<signed char>(-5), 0);
  EXPECT_EQ(pixelsOf(s8), pixels(uint8_t{0xFB}));  // -5
  CLBuffer s16(kImg, 3, 2, framework::ocl::CLMEM_S16C4, kRW);
  ASSERT_EQ(s16.setTo<short>(-300), 0);
  EXPECT_EQ(pixelsOf(s16), pixels(uint16_t{0xFED4}));  // -300
  CLBuffer s32(kImg, 3, 2, framework::ocl::CLMEM_S32C4, kRW);
  ASSERT_EQ(s32.setTo<int>(-70000), 0);
  EXPECT_EQ(pixelsOf(s32), pixels(uint32_t{0xFFFEEE90u}));  // -70000
  CLBuffer u32(kImg, 3, 2, framework::ocl::CLMEM_U32C4, kRW);
  ASSERT_EQ(u32.setTo<unsigned int>(0xFFFFFFF0u), 0);
  EXPECT_EQ(pixelsOf(u32), pixels(uint32_t{0xFFFFFFF0u}));
  CLBuffer f16(kImg, 3, 2, framework::ocl::CLMEM_F16C4, kRW);
  ASSERT_EQ(f16.setTo<half>(half(0.75f)), 0);
  EXPECT_EQ(pixelsOf(f16), pixels(uint16_t{0x3A00}));  // 0.75
  CLBuffer f32(kImg, 3, 2, framework::ocl::CLMEM_F32C4, kRW);
  ASSERT_EQ(f32.setTo<float>(-2.5f), 0);
  EXPECT_EQ(pixelsOf(f32), pixels(-2.5f));
}

TEST_F(GpuBufferTest, CallerAllocatorsGetZeroedMemoryAndOneFreeEach) {
  CountingAllocator counting;
  {
    CLBuffer buf(kBuf, 16, 4, framework::ocl::CLMEM_U8C1, kRW, nullptr, &counting);
    CLBuffer img(kImg, 4, 4, framework::ocl::CLMEM_U8C4, kRW, nullptr, &counting);
    CLBuffer copy = buf;
    for (CLBuffer* b : {&buf, &img}) {
      std::vector<uint8_t> bytes(b->total(), 0x11);
      CLBuffer cpu(kCpu, b->width(), b->height(), b->type(), kRW, bytes.data());
      ASSERT_TRUE(b->copyTo(cpu, true));
      EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
    }
  }
  EXPECT_EQ(counting.gpuAllocs, 2);
  EXPECT_EQ(counting.gpuFrees, 2);
}

// ---------------------------------------------------------------------------------------------
// Shared buffers over graphic buffers

TEST_F(GpuBufferTest, SelfAllocatedSharedBufferOnTheOtherDevicePath) {
  qvtest::ScopedEnv plain("QV_OCL_DEVICE", "pocl");
  CLEngine::releaseInstance();
  ASSERT_NO_FATAL_FAILURE(startEngine());
  CountingAllocator counting;
  {
    CLBuffer b(kBuf, 100, 2, framework::ocl::CLMEM_F32C1, kShared, nullptr, &counting);
    EXPECT_EQ(b.width(), 128u);
    EXPECT_EQ(counting.hwWidth, 128u * 4);  // a byte width of a one-byte format
    EXPECT_EQ(counting.hwHeight, 2u);
    EXPECT_EQ(counting.hwUsage, 0x33u);
    ASSERT_NE(b.ptr(), nullptr);
    ASSERT_NE(b.hostPtr(), nullptr);

    // The kernel writes into the graphic buffer's own memory.
    ASSERT_EQ(fillFloats(b.ptr(), 256, 0.5f), 0);
    const auto* host = static_cast<const float*>(b.hostPtr());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(host[i], 0.5f * i) << i;

    // A shared image is refused on this device.
    CLBuffer image(kImg, 64, 2, framework::ocl::CLMEM_F32C4, kShared, nullptr, &counting);
    EXPECT_EQ(image.ptr(), nullptr);
  }
  // Destruction unlocked the graphic buffers and freed them through the allocator.
  EXPECT_EQ(counting.hwAllocs, 2);
  EXPECT_EQ(counting.hwFrees, 2);
  EXPECT_EQ(counting.hwFormat, 56);
  EXPECT_EQ(counting.hwLocksAtFree, 0);
}

// Host graphic buffers wrapped and written by a kernel under each device personality.
TEST_F(GpuBufferTest, HostGraphicBuffersAreImportedUnderEachPersonality) {
  for (const char* device : {"adreno", "mali", "pocl"}) {
    SCOPED_TRACE(device);
    qvtest::ScopedEnv personality("QV_OCL_DEVICE", device);
    CLEngine::releaseInstance();
    ASSERT_NO_FATAL_FAILURE(startEngine());
    // A host RGBA half-float buffer 100 x 4 (stride 128) seen as 4 floats per pixel would not
    // fit; as 2 floats per pixel it fills it exactly.
    ShareBuffer* host = ShareBuffer_Create(100, 4, 22, 0x33);
    void* handle = const_cast<native_handle_t*>(ShareBuffer_GetNativeHandle(host));
    int liveBefore = platform::graphicBufferLiveCount();
    {
      CLExternalBufferInfo info{handle, 100, 4, 128, 22};
      CLBuffer b(kBuf, 100, 4, framework::ocl::CLMEM_F32C2, kShared, &info);
      EXPECT_EQ(b.width(), 128u);  // the graphic buffer's row stride
      EXPECT_EQ(platform::graphicBufferLiveCount(), liveBefore + 1);
      ASSERT_NE(b.ptr(), nullptr);
      ASSERT_EQ(fillFloats(b.ptr(), 128 * 4 * 2, 0.25f), 0);

      CLBuffer tooLarge(kBuf, 100, 4, framework::ocl::CLMEM_F32C4, kShared, &info);
      EXPECT_EQ(tooLarge.ptr(), nullptr);
      EXPECT_EQ(
          linesWith("CLBuffer::CLBuffer()->Error [shared buffer larger than its graphic buffer].")
              .size(),
          1u);
    }
    // Only the wrapper went; the host's buffer holds what the kernel wrote.
    EXPECT_EQ(platform::graphicBufferLiveCount(), liveBefore);
    void* address = nullptr;
    ASSERT_EQ(ShareBuffer_Lock(host, 3, &address), 0);
    const auto* values = static_cast<const float*>(address);
    for (int i = 0; i < 128 * 4 * 2; ++i) ASSERT_EQ(values[i], 0.25f * i) << i;
    ShareBuffer_Unlock(host);
    ShareBuffer_Destroy(host);
    platform::logClear();
  }
}

TEST_F(GpuBufferTest, SharedImageOnAdrenoIsTheGraphicBuffer) {
  CLBuffer image(kImg, 64, 3, framework::ocl::CLMEM_F32C4, kShared);
  ASSERT_NE(image.ptr(), nullptr);
  CLKernelArgsBuilder args;
  cl_mem mem = image.ptr();
  args.appendArg(mem);
  const size_t global[2] = {64, 3};
  ASSERT_EQ(CLEngine::getInstance()->runKernel("transform", "fill_image", args, 2, nullptr, global,
                                               nullptr, true),
            0);
  const auto* px = static_cast<const float*>(image.hostPtr());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float* p = px + (y * 64 + x) * 4;
      EXPECT_EQ(p[0], x + 10.f * y);
      EXPECT_EQ(p[3], 3.f);
    }
  }
}

TEST_F(GpuBufferTest, SharedBuffersWithoutUsableMemoryHoldNothing) {
  // No graphic buffer: a handle that is no live buffer's.
  native_handle_t stray{};
  CLExternalBufferInfo info{&stray, 16, 4, 64, 1};
  CLBuffer unknown(kBuf, 16, 4, framework::ocl::CLMEM_U8C4, kShared, &info);
  EXPECT_EQ(unknown.ptr(), nullptr);
  EXPECT_EQ(unknown.hostPtr(), nullptr);
  EXPECT_EQ(linesWith("[no graphic buffer for the shared buffer]").size(), 1u);

  // A graphic buffer the library will not lock: no private memory in its place.
  platform::graphicBufferFailNext(platform::GraphicBufferOp::Lock);
  CLBuffer unlocked(kBuf, 64, 4, framework::ocl::CLMEM_U8C4, kShared);
  EXPECT_EQ(unlocked.ptr(), nullptr);
  EXPECT_EQ(unlocked.hostPtr(), nullptr);
  EXPECT_EQ(linesWith("[no CPU address for the shared buffer]").size(), 1u);
  // Mapping later makes the address available; the buffer stays without GPU memory.
  unlocked.lockCpuPtr();
  EXPECT_NE(unlocked.hostPtr(), nullptr);
  unlocked.unlockCpuPtr();
  EXPECT_EQ(unlocked.hostPtr(), nullptr);
}

}  // namespace
