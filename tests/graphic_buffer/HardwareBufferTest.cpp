// HardwareBuffer, HwImageBuffer and BufferPlanes over the graphic-buffer stand-in.
#include "frameworks/core/HardwareBuffer.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>
#include <sharebuffer/ShareBuffer.h>

#include <cstring>
#include <string>

#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/gl/GLEngine.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"
#include "platform/egl_stand_in.h"
#include "platform/graphic_buffer.h"
#include "support/TestSupport.h"

namespace {

using platform::GraphicBufferOp;

// The record is compared byte by byte, padding included, against a record zeroed with memset, so
// every byte must have been cleared.
bool allZero(const BufferPlanes& p) {
  BufferPlanes zero;
  std::memset(&zero, 0, sizeof(zero));
  return std::memcmp(&p, &zero, sizeof(p)) == 0;
}

// A planes record full of garbage, to see that a lock clears it.
BufferPlanes dirtyPlanes() {
  BufferPlanes p;
  std::memset(&p, 0xA5, sizeof(p));
  return p;
}

class HardwareBufferTest : public ::testing::Test {
 protected:
  // The log is cleared so that qvtest::logLines sees only the lines this test produced. Only live
  // buffers are counted here, not memory.
  void SetUp() override {
    platform::graphicBufferClearFailures();
    platform::logClear();
    mBuffers = platform::graphicBufferLiveCount();
  }
  void TearDown() override {
    platform::graphicBufferClearFailures();
    EXPECT_EQ(platform::graphicBufferLiveCount(), mBuffers);
  }

 private:
  int mBuffers = 0;
};

TEST_F(HardwareBufferTest, LockTableOverTheFormats) {
  // Every format listed here locks as a single plane. Its stride[0] is the library's pixel stride,
  // 128 for width 100, whatever the bytes per pixel. The unused entries 1 to 3 are zeroed.
  const int onePlane[] = {1, 2, 3, 4, 5, 22, 32, 56, 58, 0x7FA30C09, 0x7FA30C0A};
  for (int format : onePlane) {
    SCOPED_TRACE(format);
    HardwareBuffer* b = HardwareBuffer::create(100, 6, format, 0x33);
    ASSERT_NE(b, nullptr);
    BufferPlanes p = dirtyPlanes();
    // The unsigned long usage selects the planes overload, and the plain int usage on the next
    // lock selects the address overload. Each takes its own library lock, hence the two unlocks.
    ASSERT_EQ(b->lock(0x33ul, &p), 0);
    void* base = nullptr;
    ASSERT_EQ(b->lock(0x33, &base), 0);
    EXPECT_EQ(p.planeCount, 1);
    EXPECT_EQ(p.stride[0], 128);  // the library's stride, wider than the width
    EXPECT_EQ(p.stride[0], b->getStride());
    EXPECT_EQ(p.address[0], base);
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(p.stride[i], 0);
      EXPECT_EQ(p.address[i], nullptr);
    }
    EXPECT_EQ(b->unlock(), 0);
    EXPECT_EQ(b->unlock(), 0);
    delete b;
  }

  struct ThreePlanes {
    int format;
    int chromaStride;
    ptrdiff_t cb;
    ptrdiff_t cr;
  };
  // 100 x 6: luma stride 128, 6 luma rows.
  const ThreePlanes threePlanes[] = {
      {17, 128, 128 * 6 + 1, 128 * 6},  // NV21: Cr first in memory, Cb = Cr + 1
      {35, 128, 128 * 6, 128 * 6 + 1},
      {0x32315659, 64, 128 * 6 + 64 * 3, 128 * 6},
  };
  // With 100 x 6, chroma starts after 6 luma rows of 128, at 768. For 0x32315659, the planes are
  // separate with chroma stride 64, so the plane 1 pointer sits 3 rows of 64 past 768, at 960.
  for (const ThreePlanes& c : threePlanes) {
    SCOPED_TRACE(c.format);
    HardwareBuffer* b = HardwareBuffer::create(100, 6, c.format, 0x33);
    ASSERT_NE(b, nullptr);
    BufferPlanes p = dirtyPlanes();
    ASSERT_EQ(b->lock(3ul, &p), 0);
    auto* y = static_cast<uint8_t*>(p.address[0]);
    EXPECT_EQ(p.planeCount, 3);
    EXPECT_EQ(p.stride[0], 128);
    EXPECT_EQ(p.stride[1], c.chromaStride);
    EXPECT_EQ(p.stride[2], c.chromaStride);
    EXPECT_EQ(p.stride[3], 0);
    EXPECT_EQ(static_cast<uint8_t*>(p.address[1]) - y, c.cb);
    EXPECT_EQ(static_cast<uint8_t*>(p.address[2]) - y, c.cr);
    EXPECT_EQ(p.address[3], nullptr);
    b->unlock();
    delete b;
  }

  // A format the wrapper does not map.
  HardwareBuffer* p010 = HardwareBuffer::create(16, 4, 54, 0x33);
  ASSERT_NE(p010, nullptr);
  BufferPlanes p = dirtyPlanes();
  // Format 54 is refused before any library lock is held: the call returns -1, zeroes the record,
  // logs one line at priority 6 naming the format, and leaves the lock count at 0.
  EXPECT_EQ(p010->lock(3ul, &p), -1);
  EXPECT_TRUE(allZero(p));
  auto lines = qvtest::logLines("zuveravoz");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, 6);
  EXPECT_EQ(lines[0].text, "not support format 54");
  EXPECT_EQ(p010->lock(3ul, nullptr), -1);
  EXPECT_EQ(platform::graphicBufferLockCount(p010->getGraphicBuffer()), 0);
  delete p010;
}

TEST_F(HardwareBufferTest, ALockTheLibraryRefusesIsAFailure) {
  HardwareBuffer* rgba = HardwareBuffer::create(8, 8, 1, 0x33);
  HardwareBuffer* nv21 = HardwareBuffer::create(8, 8, 17, 0x33);
  for (HardwareBuffer* b : {rgba, nv21}) {
    // An injected library failure yields -1 and a zeroed record on both the one-plane and the
    // three-plane paths.
    platform::graphicBufferFailNext(GraphicBufferOp::Lock);
    BufferPlanes p = dirtyPlanes();
    EXPECT_EQ(b->lock(3ul, &p), -1);
    EXPECT_TRUE(allZero(p));
  }
  platform::graphicBufferFailNext(GraphicBufferOp::Lock);
  // The address starts non-null, pointing at itself, so a lock that leaves it alone is not
  // mistaken for one that cleared it.
  void* address = &address;
  EXPECT_EQ(rgba->lock(3, &address), -1);
  // The cast picks the address overload, since a bare nullptr would also fit the planes pointer.
  EXPECT_EQ(rgba->lock(3, static_cast<void**>(nullptr)), -1);
  delete rgba;
  delete nv21;
}

TEST_F(HardwareBufferTest, AfterDestroyLocksFailAndGettersAreEmpty) {
  HardwareBuffer* b = HardwareBuffer::create(8, 8, 1, 0x33);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(b->getFd(), 1);
  // Calling destroy a second time is tolerated.
  b->destroy();
  b->destroy();
  BufferPlanes p = dirtyPlanes();
  EXPECT_EQ(b->lock(3ul, &p), -1);
  void* address = nullptr;
  EXPECT_EQ(b->lock(3, &address), -1);
  EXPECT_EQ(b->unlock(), -1);
  EXPECT_EQ(b->getWidth(), 0u);
  EXPECT_EQ(b->getHeight(), 0u);
  EXPECT_EQ(b->getStride(), 0);
  EXPECT_EQ(b->getFormat(), 0);
  EXPECT_EQ(b->getUsage(), 0u);
  // After destroy the descriptor reads 0, unlike ShareBuffer_GetFd on a null handle, which gives
  // -1.
  EXPECT_EQ(b->getFd(), 0);
  EXPECT_EQ(b->getSize(), 0u);
  EXPECT_EQ(b->getNativeBuffer(), nullptr);
  EXPECT_EQ(b->getNativeHandle(), nullptr);
  EXPECT_EQ(b->getGraphicBuffer(), nullptr);
  delete b;
}

TEST_F(HardwareBufferTest, CreateFromANativeHandlePassesTheDescriptionOn) {
  ShareBuffer* host = ShareBuffer_Create(100, 8, 22, 0x33);
  void* handle = const_cast<native_handle_t*>(ShareBuffer_GetNativeHandle(host));
  // Width, height, stride, format and usage come from the arguments, not from the host's 100 x 8
  // layout in format 22. The descriptor and the size come from the shared memory.
  HardwareBuffer* b = HardwareBuffer::create(handle, 90, 7, 128, 1, 0x3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getWidth(), 90u);
  EXPECT_EQ(b->getHeight(), 7u);
  EXPECT_EQ(b->getStride(), 128);
  EXPECT_EQ(b->getFormat(), 1);
  EXPECT_EQ(b->getUsage(), 3u);
  EXPECT_EQ(b->getFd(), ShareBuffer_GetFd(host));
  EXPECT_EQ(b->getSize(), ShareBuffer_GetSize(host));
  EXPECT_NE(b->getNativeHandle(), handle);
  delete b;
  EXPECT_EQ(HardwareBuffer::create(nullptr, 90, 7, 128, 1, 0x3), nullptr);
  ShareBuffer_Destroy(host);
}

TEST_F(HardwareBufferTest, HwImageBufferIsTracedWhileItLives) {
  MemoryTraceHelper* tracer = MemoryTraceHelper::createMemoryTraceHelper();
  auto count = [&] { return tracer->getTraces(MEMORY_TRACE_HWIMAGE_BUFFER).size(); };
  size_t before = count();

  HwImageBuffer* image = HwImageBuffer::create(4000, 3000, 17, 0x33, GL_NEAREST);
  ASSERT_NE(image, nullptr);
  // Creating the wrapper adds exactly one trace entry.
  ASSERT_EQ(count(), before + 1);
  MemoryTraceInfo info = tracer->getTraces(MEMORY_TRACE_HWIMAGE_BUFFER).back();
  EXPECT_EQ(info.object, image);
  // The traced size is width x height x 3 / 2 from the requested size, 4000 x 3000 x 1.5 =
  // 18000000, not from the padded stride of 4032, which is 4000 rounded up to 64.
  EXPECT_EQ(info.size, 18000000);
  EXPECT_EQ(info.width, 4000);
  EXPECT_EQ(info.height, 3000);
  EXPECT_EQ(info.format, 17);
  EXPECT_EQ(image->getHarewareBuffer()->getWidth(), 4000u);
  EXPECT_EQ(image->getStride(), 4032);

  // destroy ends the trace and the buffer's handle, even while another holder has the buffer.
  smart_pointer<HardwareBuffer> other(image->getHarewareBuffer());
  // Destroy removes the trace and destroys the shared buffer's handle even though another holder
  // still references it. That is why the other holder now reads format 0.
  image->destroy();
  EXPECT_EQ(count(), before);
  EXPECT_EQ(other->getFormat(), 0);
  EXPECT_EQ(image->getHarewareBuffer(), nullptr);
  EXPECT_EQ(image->getWidth(), 0u);
  BufferPlanes p = dirtyPlanes();
  EXPECT_EQ(image->lock(3ul, &p), -1);
  // The other reference is dropped before the wrapper is deleted.
  other.clear();
  delete image;

  // A buffer that cannot be made gives no wrapper and no trace.
  platform::graphicBufferFailNext(GraphicBufferOp::Allocate);
  EXPECT_EQ(HwImageBuffer::create(64, 64, 1, 0x33, GL_NEAREST), nullptr);
  EXPECT_EQ(count(), before);
  {
    // A wrapper built around no buffer adds no trace and refuses to bind.
    HwImageBuffer empty(nullptr, GL_NEAREST);
    EXPECT_EQ(count(), before);
    EXPECT_EQ(empty.getFormat(), 0);
    EXPECT_EQ(empty.bindTexture(), -1);
  }
}

TEST_F(HardwareBufferTest, BindTextureChoosesTheTargetByFormat) {
  GLEngine engine(nullptr, 1, 1);
  // init and startup must both succeed before binding, since binding needs the engine's GL state.
  ASSERT_EQ(engine.init(), 0);
  ASSERT_EQ(engine.startup(), 0);
  {
    HwImageBuffer* rgba = HwImageBuffer::create(8, 4, 1, 0x33, GL_LINEAR);
    // No texture exists until the first bind.
    EXPECT_EQ(rgba->getTextureId(), 0u);
    EXPECT_EQ(rgba->getImageTexture(), nullptr);
    ASSERT_EQ(rgba->bindTexture(), 0);
    GLuint first = rgba->getTextureId();
    EXPECT_NE(first, 0u);
    // Format 1 binds to one target and 0x32315659 to another.
    EXPECT_EQ(rgba->getTextureTarget(), 0x0DE1u);
    EXPECT_EQ(rgba->getImageTexture()->getWidth(), 8);
    EXPECT_EQ(platform::nativeImageCount(), 1);
    // Binding again replaces the texture.
    ASSERT_EQ(rgba->bindTexture(engine.getDisplay()), 0);
    // A rebind deletes the first texture and replaces its native image, so the image count stays
    // at 1.
    EXPECT_EQ(platform::nativeImageCount(), 1);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(rgba->unbindTexture(), 0);
    EXPECT_EQ(rgba->getTextureId(), 0u);
    EXPECT_EQ(platform::nativeImageCount(), 0);
    // Unbinding when nothing is bound still returns 0.
    EXPECT_EQ(rgba->unbindTexture(), 0);
    delete rgba;

    HwImageBuffer* yv12 = HwImageBuffer::create(8, 4, 0x32315659, 0x33, GL_LINEAR);
    ASSERT_EQ(yv12->bindTexture(), 0);
    EXPECT_EQ(yv12->getTextureTarget(), 0x8D65u);
    delete yv12;  // recycles the texture

    HwImageBuffer* p010 = HwImageBuffer::create(8, 4, 54, 0x33, GL_LINEAR);
    // A format the wrapper cannot map fails to bind and leaves no texture or image texture behind.
    EXPECT_EQ(p010->bindTexture(), -1);
    EXPECT_EQ(p010->getTextureId(), 0u);
    EXPECT_EQ(p010->getImageTexture(), nullptr);
    delete p010;
  }
  // Drains every pending GL error before the engine stops, so none is left queued for later code.
  while (glGetError() != GL_NO_ERROR) {
  }
  engine.stop();
  engine.destroy();
}

}  // namespace
