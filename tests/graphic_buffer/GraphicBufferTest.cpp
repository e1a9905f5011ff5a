// The graphic-buffer stand-in: libsharebuffer and NDK hardware buffers over one memfd-backed
// implementation.
#include <android/hardware_buffer.h>
#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/graphic_buffer.h"

namespace {

using platform::GraphicBufferOp;

class GraphicBufferTest : public ::testing::Test {
 protected:
  // Failures are cleared before and after each test, so a failure armed with graphicBufferFailNext
  // but never consumed cannot leak into the next test. The live-buffer and memory counts are
  // captured here so TearDown can check that the test freed everything it made.
  void SetUp() override {
    platform::graphicBufferClearFailures();
    mBuffers = platform::graphicBufferLiveCount();
    mMemories = platform::graphicBufferMemoryCount();
  }
  void TearDown() override {
    platform::graphicBufferClearFailures();
    // Buffers and their backing memory are counted separately, because an imported view can keep
    // memory alive after the buffer that made it is gone.
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
    EXPECT_EQ(platform::graphicBufferMemoryCount(), mMemories);
  }

 private:
  int mBuffers = 0;
  int mMemories = 0;
};

struct Shape {
  int32_t format;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  uint64_t bytes;
};

// Strides are the width rounded up to 64 pixels; 4:2:0 chroma has (height + 1) / 2 rows.
const Shape kShapes[] = {
    {1, 100, 10, 128, 128 * 4 * 10},
    {3, 100, 10, 128, 128 * 3 * 10},
    {4, 64, 2, 64, 64 * 2 * 2},
    {22, 65, 3, 128, 128 * 8 * 3},
    {56, 1, 1, 64, 64},
    {37, 100, 4, 128, 160 * 4},
    {17, 100, 5, 128, 128 * 5 + 128 * 3},
    {35, 100, 4, 128, 128 * 4 + 128 * 2},
    {0x32315659, 100, 4, 128, 128 * 4 + 2 * 64 * 2},
    {54, 100, 4, 128, 256 * 4 + 256 * 2},
    {0x7FA30C0A, 100, 4, 128, 256 * 4 + 256 * 2},
};

TEST_F(GraphicBufferTest, AllocationHasPaddedStrideAndARealFileDescriptor) {
  // Each shape's stride is the width rounded up to 64 pixels, for example 100 to 128, 65 to 128
  // and 1 to 64. Bytes per row need not be the stride times a whole number of bytes: one row entry
  // is 160 bytes for a 128-pixel stride.
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.format);
    ShareBuffer* b = ShareBuffer_Create(s.width, s.height, s.format, 0x33);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ShareBuffer_GetWidth(b), s.width);
    EXPECT_EQ(ShareBuffer_GetHeight(b), s.height);
    EXPECT_EQ(ShareBuffer_GetStride(b), s.stride);
    EXPECT_EQ(ShareBuffer_GetFormat(b), s.format);
    EXPECT_EQ(ShareBuffer_GetUsage(b), 0x33u);
    EXPECT_EQ(ShareBuffer_GetSize(b), s.bytes);

    int fd = ShareBuffer_GetFd(b);
    // A descriptor of at least 1 rules out both the -1 that a null handle gives and 0.
    ASSERT_GE(fd, 1);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // The descriptor's file size must equal the computed byte count, so the memory is sized
    // exactly to the layout.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), s.bytes);

    // The CPU mapping and a second mapping of the descriptor are the same memory.
    void* address = nullptr;
    ASSERT_EQ(ShareBuffer_Lock(b, 0x30, &address), 0);
    // Writing the last byte checks that the lock's mapping covers the whole size. Reading it back
    // through an independent MAP_SHARED mapping shows that both mappings see the same pages.
    static_cast<uint8_t*>(address)[s.bytes - 1] = 0x5A;
    void* other = mmap(nullptr, s.bytes, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(other, MAP_FAILED);
    EXPECT_EQ(static_cast<uint8_t*>(other)[s.bytes - 1], 0x5A);
    munmap(other, s.bytes);
    EXPECT_EQ(ShareBuffer_Unlock(b), 0);
    ShareBuffer_Destroy(b);
  }
}

TEST_F(GraphicBufferTest, CreationRefusesBadDescriptions) {
  // Zero width, zero height, an unknown format and an over-wide side are each refused with a null
  // buffer, not an error code.
  EXPECT_EQ(ShareBuffer_Create(0, 4, 1, 0), nullptr);
  EXPECT_EQ(ShareBuffer_Create(4, 0, 1, 0), nullptr);
  EXPECT_EQ(ShareBuffer_Create(4, 4, 12345, 0), nullptr);
  EXPECT_EQ(ShareBuffer_Create(70000, 4, 1, 0), nullptr);
  // 65,536 pixels is the largest side, in either direction.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{65536, 1}, {1, 65536}}) {
    ShareBuffer* largest = ShareBuffer_Create(w, h, 1, 0);
    EXPECT_NE(largest, nullptr) << w << "x" << h;
    // Destroy copes with null, as NullHandleGettersGiveZero shows, so the loop stays clean even if
    // the expectation failed.
    ShareBuffer_Destroy(largest);
  }
  EXPECT_EQ(ShareBuffer_Create(65537, 1, 1, 0), nullptr);
  EXPECT_EQ(ShareBuffer_Create(1, 65537, 1, 0), nullptr);
  // The injected failure is one-shot: only the very next allocation fails, and the identical
  // create right after it succeeds.
  platform::graphicBufferFailNext(GraphicBufferOp::Allocate);
  EXPECT_EQ(ShareBuffer_Create(4, 4, 1, 0), nullptr);
  ShareBuffer* b = ShareBuffer_Create(4, 4, 1, 0);
  EXPECT_NE(b, nullptr);
  ShareBuffer_Destroy(b);
}

struct YuvCase {
  int32_t format;
  ptrdiff_t cb;  // offsets from the Y plane
  ptrdiff_t cr;
  size_t ystride;
  size_t cstride;
  size_t step;
};

TEST_F(GraphicBufferTest, YCbCrLockDescribesThePlanes) {
  // 100 x 6: stride 128, 6 luma rows, 3 chroma rows.
  const YuvCase cases[] = {
      {17, 128 * 6 + 1, 128 * 6, 128, 128, 2},
      {35, 128 * 6, 128 * 6 + 1, 128, 128, 2},
      {0x32315659, 128 * 6 + 64 * 3, 128 * 6, 128, 64, 1},
      {54, 256 * 6, 256 * 6 + 2, 256, 256, 4},
  };
  // With 100 x 6 at stride 128, luma takes 6 rows of 128, so chroma begins at 768. For format 17,
  // cr sits at 768 and cb at 769, with a step of 2. For 0x32315659, the planes are separate at
  // half stride 64: cr at 768 and cb at 768 + 64 * 3 = 960. For format 54, the rows are 256 bytes,
  // so chroma starts at 1536, with cr two bytes after cb.
  for (const YuvCase& c : cases) {
    SCOPED_TRACE(c.format);
    ShareBuffer* b = ShareBuffer_Create(100, 6, c.format, 3);
    ASSERT_NE(b, nullptr);
    android_ycbcr y{};
    ASSERT_EQ(ShareBuffer_LockYCbCr(b, 3, &y), 0);
    void* base = nullptr;
    ASSERT_EQ(ShareBuffer_Lock(b, 3, &base), 0);
    EXPECT_EQ(y.y, base);
    EXPECT_EQ(static_cast<uint8_t*>(y.cb) - static_cast<uint8_t*>(base), c.cb);
    EXPECT_EQ(static_cast<uint8_t*>(y.cr) - static_cast<uint8_t*>(base), c.cr);
    EXPECT_EQ(y.ystride, c.ystride);
    EXPECT_EQ(y.cstride, c.cstride);
    EXPECT_EQ(y.chroma_step, c.step);
    // LockYCbCr and Lock each add one lock, so the count is 2. Two unlocks bring it back to zero,
    // and a third unlock is refused with -EINVAL.
    EXPECT_EQ(platform::graphicBufferLockCount(b), 2);
    EXPECT_EQ(ShareBuffer_Unlock(b), 0);
    EXPECT_EQ(ShareBuffer_Unlock(b), 0);
    EXPECT_EQ(ShareBuffer_Unlock(b), -EINVAL);
    ShareBuffer_Destroy(b);
  }
}

TEST_F(GraphicBufferTest, LockRefusals) {
  ShareBuffer* rgba = ShareBuffer_Create(8, 8, 1, 3);
  android_ycbcr y{};
  y.ystride = 77;
  EXPECT_EQ(ShareBuffer_LockYCbCr(rgba, 3, &y), -EINVAL);  // not YUV
  // A refused plane lock leaves the caller's record untouched, so the preset 77 survives.
  EXPECT_EQ(y.ystride, 77u);
  void* address = nullptr;
  EXPECT_EQ(ShareBuffer_Lock(nullptr, 3, &address), -EINVAL);
  EXPECT_EQ(ShareBuffer_Lock(rgba, 3, nullptr), -EINVAL);
  platform::graphicBufferFailNext(GraphicBufferOp::Lock);
  // An injected library failure gives -EIO, leaves the address null and takes no lock, so the
  // following unlock has nothing to release.
  EXPECT_EQ(ShareBuffer_Lock(rgba, 3, &address), -EIO);
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(platform::graphicBufferLockCount(rgba), 0);
  EXPECT_EQ(ShareBuffer_Unlock(rgba), -EINVAL);
  ShareBuffer_Destroy(rgba);
  // Once a buffer is destroyed, its lock count reads -1, which tells a dead buffer apart from an
  // unlocked live one.
  EXPECT_EQ(platform::graphicBufferLockCount(rgba), -1);
}

TEST_F(GraphicBufferTest, NullHandleGettersGiveZero) {
  EXPECT_EQ(ShareBuffer_GetWidth(nullptr), 0u);
  EXPECT_EQ(ShareBuffer_GetStride(nullptr), 0u);
  EXPECT_EQ(ShareBuffer_GetFormat(nullptr), 0);
  // A null handle gives -1 for the descriptor, not 0, unlike the other getters.
  EXPECT_EQ(ShareBuffer_GetFd(nullptr), -1);
  EXPECT_EQ(ShareBuffer_GetSize(nullptr), 0u);
  EXPECT_EQ(ShareBuffer_GetNativeBuffer(nullptr), nullptr);
  EXPECT_EQ(ShareBuffer_GetNativeHandle(nullptr), nullptr);
  ShareBuffer_Destroy(nullptr);
}

TEST_F(GraphicBufferTest, ImportSharesMemoryAndDescribesItsOwnLayout) {
  ShareBuffer* host = ShareBuffer_Create(100, 8, 1, 0x33);
  const native_handle_t* handle = ShareBuffer_GetNativeHandle(host);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->numFds, 1);
  // The handle carries exactly one descriptor, and it is the host's own fd.
  EXPECT_EQ(handle->data[0], ShareBuffer_GetFd(host));

  // Described as a one-byte format four times as wide, as the OpenCL import does.
  ShareBuffer* view = ShareBuffer_CreateFromNativeHandle(handle, 400, 8, 512, 56, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(ShareBuffer_GetWidth(view), 400u);
  EXPECT_EQ(ShareBuffer_GetStride(view), 512u);
  EXPECT_EQ(ShareBuffer_GetFormat(view), 56);
  EXPECT_EQ(ShareBuffer_GetUsage(view), 3u);
  EXPECT_EQ(ShareBuffer_GetSize(view), ShareBuffer_GetSize(host));
  // The view gets its own handle rather than reusing the host's.
  EXPECT_NE(ShareBuffer_GetNativeHandle(view), handle);

  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(ShareBuffer_Lock(host, 0x30, &a), 0);
  ASSERT_EQ(ShareBuffer_Lock(view, 3, &b), 0);
  EXPECT_EQ(a, b);
  ShareBuffer_Unlock(host);
  ShareBuffer_Unlock(view);

  // The memory outlives the buffer it came from while the view uses it.
  static_cast<uint8_t*>(a)[7] = 42;
  // Destroying the host drops only the buffer. The memory stays until the view is destroyed, which
  // TearDown's memory count confirms.
  ShareBuffer_Destroy(host);
  ASSERT_EQ(ShareBuffer_Lock(view, 3, &b), 0);
  EXPECT_EQ(static_cast<uint8_t*>(b)[7], 42);
  ShareBuffer_Unlock(view);
  ShareBuffer_Destroy(view);
}

TEST_F(GraphicBufferTest, ImportRefusals) {
  ShareBuffer* host = ShareBuffer_Create(16, 16, 1, 0);
  const native_handle_t* handle = ShareBuffer_GetNativeHandle(host);
  // The copy holds the same fd but is not a handle a live buffer handed out, so import refuses it.
  // Import recognises handles by identity, not by contents.
  native_handle_t copy = *handle;  // same contents, not a live buffer's handle
  EXPECT_EQ(ShareBuffer_CreateFromNativeHandle(&copy, 16, 16, 64, 1, 0), nullptr);
  EXPECT_EQ(ShareBuffer_CreateFromNativeHandle(nullptr, 16, 16, 64, 1, 0), nullptr);
  // A stride of 8 is narrower than the 16-pixel width.
  EXPECT_EQ(ShareBuffer_CreateFromNativeHandle(handle, 16, 16, 8, 1, 0), nullptr);  // stride
  EXPECT_EQ(ShareBuffer_CreateFromNativeHandle(handle, 16, 16, 64, 999, 0), nullptr);
  platform::graphicBufferFailNext(GraphicBufferOp::Import);
  EXPECT_EQ(ShareBuffer_CreateFromNativeHandle(handle, 16, 16, 64, 1, 0), nullptr);

  // A view whose YUV planes would run past the memory cannot be locked as planes.
  ShareBuffer* view = ShareBuffer_CreateFromNativeHandle(handle, 16, 64, 64, 17, 0);
  ASSERT_NE(view, nullptr);
  android_ycbcr y{};
  EXPECT_EQ(ShareBuffer_LockYCbCr(view, 3, &y), -EINVAL);
  ShareBuffer_Destroy(view);
  ShareBuffer_Destroy(host);
}

TEST_F(GraphicBufferTest, HardwareBufferAllocateDescribeAndCount) {
  AHardwareBuffer_Desc desc{};
  desc.width = 100;
  desc.height = 4;
  desc.layers = 1;
  desc.format = AHARDWAREBUFFER_FORMAT_R8G8B8A8_UNORM;
  desc.usage = AHARDWAREBUFFER_USAGE_CPU_READ_OFTEN | AHARDWAREBUFFER_USAGE_GPU_SAMPLED_IMAGE;
  AHardwareBuffer* b = nullptr;
  ASSERT_EQ(AHardwareBuffer_allocate(&desc, &b), 0);
  AHardwareBuffer_Desc out{};
  AHardwareBuffer_describe(b, &out);
  EXPECT_EQ(out.width, 100u);
  EXPECT_EQ(out.height, 4u);
  EXPECT_EQ(out.layers, 1u);
  EXPECT_EQ(out.format, 1u);
  EXPECT_EQ(out.usage, desc.usage);
  // Stride here is in pixels: width 100 is padded to 128.
  EXPECT_EQ(out.stride, 128u);

  AHardwareBuffer_acquire(b);
  AHardwareBuffer_release(b);
  // Acquire and release are reference counted. After one acquire and one release the buffer is
  // still alive, and the final release frees it, so its count becomes -1.
  EXPECT_EQ(platform::graphicBufferLockCount(b), 0);  // still alive
  AHardwareBuffer_release(b);
  EXPECT_EQ(platform::graphicBufferLockCount(b), -1);

  AHardwareBuffer_Desc bad = desc;
  bad.layers = 2;
  // Only single-layer descriptions are accepted.
  EXPECT_EQ(AHardwareBuffer_allocate(&bad, &b), -EINVAL);
  bad = desc;
  bad.format = 0x7777;
  EXPECT_EQ(AHardwareBuffer_allocate(&bad, &b), -EINVAL);
  EXPECT_EQ(AHardwareBuffer_allocate(nullptr, &b), -EINVAL);
  platform::graphicBufferFailNext(GraphicBufferOp::Allocate);
  // A failed allocation is reported as -ENOMEM here, while ShareBuffer_Create reports the same
  // failure as a null buffer.
  EXPECT_EQ(AHardwareBuffer_allocate(&desc, &b), -ENOMEM);
}

TEST_F(GraphicBufferTest, HardwareBufferLockPlanes) {
  struct Case {
    uint32_t format;
    uint32_t planeCount;
    uint32_t pixelStrides[3];
    uint32_t rowStrides[3];
    ptrdiff_t offsets[3];
  };
  // 100 x 4, stride 128.
  const Case cases[] = {
      {1, 1, {4}, {512}, {0}},
      {22, 1, {8}, {1024}, {0}},
      {35, 3, {1, 2, 2}, {128, 128, 128}, {0, 512, 513}},
      {17, 3, {1, 2, 2}, {128, 128, 128}, {0, 513, 512}},
      {54, 3, {2, 4, 4}, {256, 256, 256}, {0, 1024, 1026}},
  };
  // Pixel and row strides are in bytes: format 1 is 4 x 128 = 512. For the 4:2:0 formats, chroma
  // starts after 4 luma rows, at 128 * 4 = 512. Format 54 uses 2-byte samples, so its chroma
  // starts at 256 * 4 = 1024, with the second chroma pointer 2 bytes on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    AHardwareBuffer_Desc desc{100, 4, 1, c.format, AHARDWAREBUFFER_USAGE_CPU_READ_OFTEN, 0, 0, 0};
    AHardwareBuffer* b = nullptr;
    ASSERT_EQ(AHardwareBuffer_allocate(&desc, &b), 0);
    AHardwareBuffer_Planes p{};
    ASSERT_EQ(AHardwareBuffer_lockPlanes(b, AHARDWAREBUFFER_USAGE_CPU_READ_RARELY, -1, nullptr, &p),
              0);
    ASSERT_EQ(p.planeCount, c.planeCount);
    auto* base = static_cast<uint8_t*>(p.planes[0].data);
    for (uint32_t i = 0; i < c.planeCount; ++i) {
      EXPECT_EQ(p.planes[i].pixelStride, c.pixelStrides[i]) << i;
      EXPECT_EQ(p.planes[i].rowStride, c.rowStrides[i]) << i;
      EXPECT_EQ(static_cast<uint8_t*>(p.planes[i].data) - base, c.offsets[i]) << i;
    }
    // The fence is preset to 5 so the test can see unlock overwrite it with -1.
    int32_t fence = 5;
    EXPECT_EQ(AHardwareBuffer_unlock(b, &fence), 0);
    EXPECT_EQ(fence, -1);
    EXPECT_EQ(AHardwareBuffer_unlock(b, nullptr), -EINVAL);
    AHardwareBuffer_release(b);
  }
}

TEST_F(GraphicBufferTest, HardwareBufferRefusalsAndNativeHandle) {
  AHardwareBuffer_Desc desc{16, 16, 1, 1, AHARDWAREBUFFER_USAGE_CPU_WRITE_OFTEN, 0, 0, 0};
  AHardwareBuffer* b = nullptr;
  ASSERT_EQ(AHardwareBuffer_allocate(&desc, &b), 0);
  AHardwareBuffer_Planes p{};
  // A GPU-only usage or a usage of zero is refused for a CPU plane lock.
  EXPECT_EQ(AHardwareBuffer_lockPlanes(b, AHARDWAREBUFFER_USAGE_GPU_SAMPLED_IMAGE, -1, nullptr, &p),
            -EINVAL);
  EXPECT_EQ(AHardwareBuffer_lockPlanes(b, 0, -1, nullptr, &p), -EINVAL);
  EXPECT_EQ(AHardwareBuffer_lockPlanes(nullptr, 3, -1, nullptr, &p), -EINVAL);
  platform::graphicBufferFailNext(GraphicBufferOp::Lock);
  EXPECT_EQ(AHardwareBuffer_lockPlanes(b, 3, -1, nullptr, &p), -EIO);
  // The injected failure returns -EIO and reports no planes.
  EXPECT_EQ(p.planeCount, 0u);

  // The native handle of a hardware buffer imports like a ShareBuffer's.
  const native_handle_t* handle = AHardwareBuffer_getNativeHandle(b);
  ASSERT_NE(handle, nullptr);
  ShareBuffer* view = ShareBuffer_CreateFromNativeHandle(handle, 16, 16, 64, 1, 3);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(AHardwareBuffer_lockPlanes(b, 0x30, -1, nullptr, &p), 0);
  // Bytes written through the hardware buffer's plane are read back through the imported view, so
  // both share one memory.
  static_cast<uint8_t*>(p.planes[0].data)[3] = 9;
  AHardwareBuffer_unlock(b, nullptr);
  void* address = nullptr;
  ASSERT_EQ(ShareBuffer_Lock(view, 3, &address), 0);
  EXPECT_EQ(static_cast<uint8_t*>(address)[3], 9);
  ShareBuffer_Unlock(view);
  ShareBuffer_Destroy(view);
  AHardwareBuffer_release(b);
  EXPECT_EQ(AHardwareBuffer_getNativeHandle(nullptr), nullptr);
}

}  // namespace
