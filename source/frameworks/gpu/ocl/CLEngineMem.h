// OpenCL memory objects in the context and queue of the one OpenCL engine: creation (with the
// zero-copy import of a graphic buffer the CPU has mapped, by the GPU family's own mechanism),
// transfers, fills and release.
//
// Every operation finds the engine with CLEngine::getInstance(), which throws when there is
// none. Creation and release need the engine's context (-34 or null without), transfers its
// queue (-44 without).
#pragma once

#include "frameworks/gpu/ocl/CLEngine.h"

#include <stddef.h>
#include <stdint.h>

namespace framework {
namespace ocl {

// Element depth code: (bytes per element << 2) | kind, kind 0 unsigned, 1 signed, 2 float.
enum CLMemDepth : int32_t {
  CLMEM_DEPTH_U8 = 4,
  CLMEM_DEPTH_S8 = 5,
  CLMEM_DEPTH_U16 = 8,
  CLMEM_DEPTH_S16 = 9,
  CLMEM_DEPTH_F16 = 10,
  CLMEM_DEPTH_U32 = 16,
  CLMEM_DEPTH_S32 = 17,
  CLMEM_DEPTH_F32 = 18,
};

class CLEngineMem {
 public:
  // A graphic buffer to import: its file descriptor and CPU mapping. It is shared when the
  // descriptor is at least 1 and the address is set; {-1, null} asks for device memory.
  struct SharedPtr {
    int fd;
    void* addr;
  };

  // A read-write buffer of bytes; shared: imported over the graphic buffer.
  static cl_mem createBuffer(size_t bytes, const SharedPtr& shared);
  // A 2-D image of 1 to 4 channels (3 only for read-only float); shared: imported over the
  // graphic buffer with rows of width x channels x bytes (refused on devices that are neither
  // Adreno nor Mali).
  static cl_mem createImage2D(size_t width, size_t height, int channels, const CLMemDepth& depth,
                              bool readOnly, const SharedPtr& shared);
  // Releases m, and the buffer behind a 2-D image made over one. 0 for null.
  static int releaseMemObject(cl_mem m);
  static cl_mem createMemByTexture(unsigned texture, unsigned target);
  static int getMemBaseInfo(cl_mem m, cl_mem_info param, size_t size, void* value, size_t* sizeRet);
  static int getImageInfo(cl_mem m, cl_image_info param, size_t size, void* value, size_t* sizeRet);

  // Transfers on the engine's queue: whole buffers from offset 0, whole images from the origin.
  static int copyBufferToCpu(cl_mem src, size_t bytes, void* dst, unsigned blocking);
  static int copyCpuToBuffer(const void* src, size_t bytes, cl_mem dst, unsigned blocking);
  static int copyBuffer(cl_mem src, cl_mem dst, size_t bytes);
  static int copyImageToCpu(cl_mem src, size_t width, size_t height, void* dst, unsigned blocking);
  static int copyCpuToImage(const void* src, size_t width, size_t height, cl_mem dst,
                            unsigned blocking);
  static int copyImage(cl_mem src, size_t width, size_t height, cl_mem dst);
  static int copyImageToBuffer(cl_mem src, size_t width, size_t height, cl_mem dst);
  static int copyBufferToImage(cl_mem src, size_t width, size_t height, cl_mem dst);
  // Repeats a pattern of patternSize bytes over bytes from offset 0.
  static int fillBuffer(cl_mem m, const void* pattern, size_t patternSize, size_t bytes);
  // Fills the whole image with one colour: 16 bytes (four floats, ints or unsigned ints by the
  // image's channel type), whatever the image's channel count.
  static int fillImage(cl_mem m, const void* colour, size_t width, size_t height);
};

}  // namespace ocl
}  // namespace framework
