// The library's typed image buffer: width x height elements of one data type, held as CPU
// memory, an OpenCL buffer or an OpenCL 2-D image. A GPU buffer or image can be "shared": its
// memory is a graphic buffer (one the host passed in, or one the buffer allocates itself),
// mapped for the CPU and imported into OpenCL without copying. Copies of a CLBuffer share one
// storage record with its own count; the last holder's release frees the memory.
//
// Only the storage count is atomic: copies may be destroyed on different threads, all other use
// of one buffer belongs to one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "frameworks/gpu/ocl/CLEngineMem.h"

class HwImageBuffer;

namespace framework {
namespace ocl {

// (depth code << 2) | (channels - 1): bits 0-1 channels - 1, bits 2-7 the CLMemDepth code,
// bits 4-7 the bytes per element.
enum CLMemDataType : int32_t {
  CLMEM_U8C1 = 16,
  CLMEM_U8C2,
  CLMEM_U8C3,
  CLMEM_U8C4,
  CLMEM_S8C1 = 20,
  CLMEM_S8C2,
  CLMEM_S8C3,
  CLMEM_S8C4,
  CLMEM_U16C1 = 32,
  CLMEM_U16C2,
  CLMEM_U16C3,
  CLMEM_U16C4,
  CLMEM_S16C1 = 36,
  CLMEM_S16C2,
  CLMEM_S16C3,
  CLMEM_S16C4,
  CLMEM_F16C1 = 40,
  CLMEM_F16C2,
  CLMEM_F16C3,
  CLMEM_F16C4,
  CLMEM_U32C1 = 64,
  CLMEM_U32C2,
  CLMEM_U32C3,
  CLMEM_U32C4,
  CLMEM_S32C1 = 68,
  CLMEM_S32C2,
  CLMEM_S32C3,
  CLMEM_S32C4,
  CLMEM_F32C1 = 72,
  CLMEM_F32C2,
  CLMEM_F32C3,
  CLMEM_F32C4,
};

constexpr CLMemDataType makeDataType(CLMemDepth depth, int channels) {
  return static_cast<CLMemDataType>(static_cast<int32_t>(depth) << 2 | (channels - 1));
}

// Usage bits.
enum : unsigned {
  CLMEM_USAGE_READ = 1,
  CLMEM_USAGE_WRITE = 2,
  CLMEM_USAGE_SHARED = 4,
};

// A host graphic buffer to wrap: the constructor's external argument for shared buffers.
struct CLExternalBufferInfo {
  void* handle;  // native buffer handle
  uint32_t width;
  uint32_t height;
  int32_t stride;  // pixels
  int32_t format;  // Android HAL pixel format
};

// Where a CLBuffer's memory comes from. The buffer that was given an allocator owns it.
class CLAllocator {
 public:
  virtual ~CLAllocator() = default;
  virtual void* mallocCpuMem(const size_t& bytes) = 0;
  virtual void freeCpuMem(void* p) = 0;
  // A one-byte-per-pixel graphic buffer (an HwImageBuffer*), or null.
  virtual HwImageBuffer* mallocHwMem(const unsigned& width, const unsigned& height,
                                     const unsigned& usage) = 0;
  virtual void freeHwMem(void* p) = 0;
  virtual cl_mem mallocGpuBuf(const size_t& bytes) = 0;
  virtual void freeGpuBuf(cl_mem m) = 0;
  virtual cl_mem mallocGpuImg(const size_t& width, const size_t& height, const int& channels,
                              const CLMemDepth& depth, const bool& readOnly) = 0;
  virtual void freeGpuImg(cl_mem m) = 0;
};

// The storage record shared by the copies of one buffer.
struct CLBufferStorage {
  HwImageBuffer* hwBuffer;  // the graphic buffer of a shared buffer
  cl_mem mem;               // GPU buffer or image
  void* host;               // CPU memory, or the CPU mapping of the graphic buffer
  std::atomic<int> refCount;
  bool owner;  // the memory (or the graphic-buffer wrapper) was made here
};

class CLBuffer {
 public:
  enum CLMemType : int32_t {
    CLMEM_CPU_MEM = 0,
    CLMEM_GPU_BUF = 1,
    CLMEM_GPU_IMG = 2,
  };

  // external: for shared GPU memory a CLExternalBufferInfo of the host graphic buffer to wrap,
  // for CPU memory the host memory to wrap; null to allocate. allocator: null for the default
  // one. Throws std::runtime_error for shared CPU memory. A failed allocation or import leaves
  // ptr() null (and no host memory) rather than failing.
  CLBuffer(const CLMemType& type, const size_t& width, const size_t& height,
           const CLMemDataType& dataType, const unsigned& usage, const void* external = nullptr,
           const CLAllocator* allocator = nullptr);
  CLBuffer(const CLBuffer& other);
  CLBuffer& operator=(const CLBuffer& other);
  CLBuffer(CLBuffer&& other) noexcept;
  CLBuffer& operator=(CLBuffer&& other) noexcept;
  ~CLBuffer();

  // Lets go of the storage; the last holder frees the memory, the storage and an owned
  // allocator. This buffer then holds nothing.
  void release();

  CLMemType memType() const { return m_Type; }
  CLMemDataType type() const { return m_DataType; }
  int channel() const { return (m_DataType & 3) + 1; }
  int depth() const { return (m_DataType >> 2) & 0x3F; }
  int eleSize() const { return (m_DataType >> 4) & 0xF; }
  size_t width() const { return m_Width; }
  size_t height() const { return m_Height; }
  size_t pixel() const { return m_Width * m_Height; }
  size_t size() const { return pixel() * channel(); }
  size_t stride() const { return m_Width * eleSize() * channel(); }
  size_t total() const { return size() * eleSize(); }
  bool shared() const { return (m_Usage & CLMEM_USAGE_SHARED) != 0; }
  bool readable() const { return (m_Usage & CLMEM_USAGE_READ) != 0; }
  bool writeable() const { return (m_Usage & CLMEM_USAGE_WRITE) != 0; }
  bool isGpuBuf() const { return m_Type == CLMEM_GPU_BUF || m_Type == CLMEM_GPU_IMG; }
  cl_mem ptr() const { return m_Storage ? m_Storage->mem : nullptr; }
  cl_mem operator()() const { return ptr(); }
  // The CPU memory, or the CPU mapping of a shared buffer; null when there is none.
  void* hostPtr() const { return m_Storage ? m_Storage->host : nullptr; }

  // Maps a shared buffer's graphic buffer for the CPU when it is not mapped.
  void lockCpuPtr();
  // Ends the CPU mapping of a shared buffer.
  void unlockCpuPtr();

  // Fills every element with one element pattern (eleSize bytes). 0 or the fill's OpenCL
  // result; -2 for CPU memory.
  int setGpuMemTo(const void* pattern);
  // Sets every element to value: -1 when T's size is not the element size, -2 when there is no
  // memory to write; else 0 or the fill's OpenCL result. For signed char, unsigned char, short,
  // unsigned short, int, unsigned int, half and float.
  template <typename T>
  int setTo(const T& value);

  // Copies the contents into dst (same data type, width and height). false on a mismatch, an
  // unusable buffer or a failed transfer.
  bool copyTo(CLBuffer& dst, const bool& blocking);
  // A new buffer of the same shape with a blocking copy of the contents.
  CLBuffer clone();

 private:
  bool copyToCpu(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking);
  bool copyToGpuBuf(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking);
  bool copyToGpuImg(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking);
  void allocateShared(const void* external, size_t width, CLEngineMem::SharedPtr* import);
  unsigned cpuUsage() const;
  // total() computed without wrap-around; false when it does not fit.
  bool totalBytes(size_t* bytes) const;
  // The 16-byte fill colour of an image: one element (eleSize bytes) in .x, zeros elsewhere.
  void imageColour(const void* element, unsigned char colour[16]) const;
  void copyMembers(const CLBuffer& other);
  // What a moved-from buffer holds: usage 0, no size, no storage, no allocator.
  void empty();

  CLMemType m_Type;
  CLMemDataType m_DataType;
  unsigned m_Usage;
  size_t m_Width;
  size_t m_Height;
  CLBufferStorage* m_Storage;
  CLAllocator* m_Allocator;
  bool m_OwnAllocator;
};

}  // namespace ocl
}  // namespace framework
