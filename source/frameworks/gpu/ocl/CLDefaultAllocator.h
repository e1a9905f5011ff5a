// The allocator every CLBuffer of the system uses: accounted CPU memory, one-byte-per-pixel
// graphic buffers, and OpenCL buffers and images of the one OpenCL engine.
#pragma once

#include "frameworks/gpu/ocl/CLBuffer.h"

namespace framework {
namespace ocl {

class CLDefaultAllocator : public CLAllocator {
 public:
  // null for 0 bytes.
  void* mallocCpuMem(const size_t& bytes) override;
  void freeCpuMem(void* p) override;
  // A format-56 graphic buffer.
  HwImageBuffer* mallocHwMem(const unsigned& width, const unsigned& height,
                             const unsigned& usage) override;
  void freeHwMem(void* p) override;
  cl_mem mallocGpuBuf(const size_t& bytes) override;
  void freeGpuBuf(cl_mem m) override;
  cl_mem mallocGpuImg(const size_t& width, const size_t& height, const int& channels,
                      const CLMemDepth& depth, const bool& readOnly) override;
  void freeGpuImg(cl_mem m) override;
};

}  // namespace ocl
}  // namespace framework
