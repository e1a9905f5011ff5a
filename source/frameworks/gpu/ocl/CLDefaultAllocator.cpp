/*
 * Implements the default allocator: CPU memory from the accounted native heap, graphic buffers
 * from HwImageBuffer::create with nearest filtering, and OpenCL buffers and images from
 * CLEngineMem without any graphic buffer to import.
 */
#include "frameworks/gpu/ocl/CLDefaultAllocator.h"

#include <GLES3/gl32.h>

#include "algocore/memory/ALGONativeGalloc.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"

namespace framework {
namespace ocl {

namespace {
// The empty import, no descriptor and no address: the same value CLBuffer's constructor starts
// from for non-shared memory.
const CLEngineMem::SharedPtr kDeviceMemory = {-1, nullptr};
}  // namespace

void* CLDefaultAllocator::mallocCpuMem(const size_t& bytes) {
  if (bytes == 0) return nullptr;
  return hr_ixen::Native::malloc(bytes, "CLDefaultAllocator", 38);
}

void CLDefaultAllocator::freeCpuMem(void* p) {
  // The trace hook is detached before the memory is freed.
  MemoryTraceHook_detachHeapBufferTrace(p);
  hr_ixen::Native::free(p, "CLDefaultAllocator", 43);
}

HwImageBuffer* CLDefaultAllocator::mallocHwMem(const unsigned& width, const unsigned& height,
                                               const unsigned& usage) {
  return HwImageBuffer::create(width, height, 56, usage, GL_NEAREST);
}

void CLDefaultAllocator::freeHwMem(void* p) {
  // A null pointer is accepted and ignored.
  if (p == nullptr) return;
  delete static_cast<HwImageBuffer*>(p);
}

cl_mem CLDefaultAllocator::mallocGpuBuf(const size_t& bytes) {
  return CLEngineMem::createBuffer(bytes, kDeviceMemory);
}

void CLDefaultAllocator::freeGpuBuf(cl_mem m) { CLEngineMem::releaseMemObject(m); }

cl_mem CLDefaultAllocator::mallocGpuImg(const size_t& width, const size_t& height,
                                        const int& channels, const CLMemDepth& depth,
                                        const bool& readOnly) {
  return CLEngineMem::createImage2D(width, height, channels, depth, readOnly, kDeviceMemory);
}

void CLDefaultAllocator::freeGpuImg(cl_mem m) { CLEngineMem::releaseMemObject(m); }

}  // namespace ocl
}  // namespace framework
