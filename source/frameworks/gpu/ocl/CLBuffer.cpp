/*
 * Implements CLBuffer. The constructor picks an allocator: a new CLDefaultAllocator that it owns
 * when none is given. It then creates a zeroed storage record with count 1 and fills it with CPU
 * memory, an OpenCL buffer or image, or, for a shared buffer, a graphic buffer that is mapped for
 * the CPU and imported into OpenCL through its descriptor and mapping. Copies and assignments only
 * pass the storage pointer and its count along; release frees the memory, the storage and an owned
 * allocator when the count drops from 1. copyTo picks a transfer by the kind of the destination
 * and of the source, a shared source counting as CPU memory through its mapping.
 */
#include "frameworks/gpu/ocl/CLBuffer.h"

#include <GLES3/gl32.h>

#include <cstring>
#include <stdexcept>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Numeric.h"
#include "frameworks/gpu/gl/HwImageBuffer.h"
#include "frameworks/gpu/ocl/CLDefaultAllocator.h"

namespace framework {
namespace ocl {

namespace {

// Errors go out at info level through the library log.
void logError(const char* what) { ZV_LOGI("%s", what); }

// Takes an accounted object out of the accounting and the trace, then deletes it.
template <typename T>
void releaseAccounted(T* p, int line) {
  // Paired with the Native::create call made when the object was allocated, so the accounting sees
  // each object once in and once out.
  hr_ixen::Native::release(p, "CLBuffer", line);
  delete p;
}

}  // namespace

CLBuffer::CLBuffer(const CLMemType& type, const size_t& width, const size_t& height,
                   const CLMemDataType& dataType, const unsigned& usage, const void* external,
                   const CLAllocator* allocator)
    : m_Type(type),
      m_DataType(dataType),
      m_Usage(usage),
      m_Width(width),
      m_Height(height),
      m_Storage(nullptr),
      m_Allocator(nullptr),
      m_OwnAllocator(false) {
  // Checked before anything is allocated, so the throw leaves nothing to free.
  if (shared() && type == CLMEM_CPU_MEM) {
    throw std::runtime_error("Usage shared only support gpu buffer type.");
  }
  if (allocator == nullptr) {
    // A buffer given no allocator makes one and owns it; the last holder of the storage deletes it
    // together with the storage.
    auto* own = new CLDefaultAllocator();
    hr_ixen::Native::create(own, sizeof(*own), "CLBuffer", 109);
    m_Allocator = own;
    m_OwnAllocator = true;
  } else {
    m_Allocator = const_cast<CLAllocator*>(allocator);
  }
  m_Storage = new CLBufferStorage();
  // Zeroed so that mem, host and hwBuffer start null, which release, ptr() and hostPtr() all test.
  std::memset(static_cast<void*>(m_Storage), 0, sizeof(*m_Storage));
  m_Storage->refCount.store(1);
  hr_ixen::Native::create(m_Storage, sizeof(*m_Storage), "CLBuffer", 118);
  // Wrapped CPU memory is not freed by this buffer; for shared buffers allocateShared sets owner
  // to true.
  m_Storage->owner = external == nullptr;

  // The empty import, no descriptor and no address; it stays so when allocateShared fails.
  CLEngineMem::SharedPtr import = {-1, nullptr};
  if (shared()) {
    allocateShared(external, width, &import);
    // Without the graphic buffer's mapping the GPU memory would not be the host's: none is made.
    if (import.addr == nullptr) return;
  }
  size_t bytes = 0;
  // Example: 640 x 480 CLMEM_F16C3 gives 640 * 480 * 3 * 2 = 1,843,200 bytes; a product past
  // size_t fails here and leaves the buffer without memory.
  if (!totalBytes(&bytes)) {
    logError("CLBuffer::CLBuffer()->Error [buffer size overflows].");
    return;
  }
  // A buffer without write usage gets a read-only image.
  const bool readOnly = !writeable();
  const CLMemDepth memDepth = static_cast<CLMemDepth>(depth());
  switch (m_Type) {
    case CLMEM_GPU_BUF:
      m_Storage->mem =
          shared() ? CLEngineMem::createBuffer(bytes, import) : m_Allocator->mallocGpuBuf(bytes);
      break;
    case CLMEM_GPU_IMG:
      m_Storage->mem =
          shared()
              ? CLEngineMem::createImage2D(m_Width, m_Height, channel(), memDepth, readOnly, import)
              : m_Allocator->mallocGpuImg(m_Width, m_Height, channel(), memDepth, readOnly);
      break;
    case CLMEM_CPU_MEM:
      // Wrapped CPU memory is taken as given; its size is not checked against bytes.
      m_Storage->host =
          external != nullptr ? const_cast<void*>(external) : m_Allocator->mallocCpuMem(bytes);
      break;
  }
  // Memory from a caller's allocator starts zeroed.
  if (allocator != nullptr && !shared() && m_Storage->mem != nullptr) {
    // Sixteen zero bytes cover any element pattern and a full image colour.
    const unsigned char zeros[16] = {};
    if (m_Type == CLMEM_GPU_BUF) {
      CLEngineMem::fillBuffer(m_Storage->mem, zeros, eleSize(), bytes);
    } else if (m_Type == CLMEM_GPU_IMG) {
      CLEngineMem::fillImage(m_Storage->mem, zeros, m_Width, m_Height);
    }
  }
}

// Sets up and maps the graphic buffer of a shared buffer. *import receives its descriptor and CPU
// address only when every step succeeds; otherwise it keeps the empty value and the constructor
// makes no GPU memory.
void CLBuffer::allocateShared(const void* external, size_t width, CLEngineMem::SharedPtr* import) {
  const unsigned usage = cpuUsage();
  HwImageBuffer* hw = nullptr;
  if (external != nullptr) {
    const auto* info = static_cast<const CLExternalBufferInfo*>(external);
    hw = HwImageBuffer::create(info->handle, info->width, info->height, info->stride, info->format,
                               usage, GL_LINEAR);
    // A wrapped buffer takes the host buffer's stride in pixels as its width, so its rows line up
    // with the graphic buffer's rows.
    if (hw != nullptr) m_Width = static_cast<size_t>(hw->getStride());
  } else {
    // Rows of a multiple of 64 elements, as bytes of a one-byte-per-pixel graphic buffer.
    size_t raised = 0;
    size_t rowBytes = 0;
    // Example: width 100 with CLMEM_U16C2 gives (100 + 63) / 64 * 64 = 128 elements and 128 * 2 *
    // 2 = 512 bytes per row, and the buffer's width becomes 128. A row or a height past 32 bits
    // makes no graphic buffer.
    if (!__builtin_add_overflow(width, size_t{63}, &raised) &&
        !__builtin_mul_overflow(raised / 64 * 64, static_cast<size_t>(eleSize() * channel()),
                                &rowBytes) &&
        rowBytes <= 0xFFFFFFFFu && m_Height <= 0xFFFFFFFFu) {
      m_Width = raised / 64 * 64;
      hw = m_Allocator->mallocHwMem(static_cast<unsigned>(rowBytes),
                                    static_cast<unsigned>(m_Height), usage);
    }
  }
  m_Storage->hwBuffer = hw;
  m_Storage->owner = true;  // it owns the wrapper object in either case
  if (hw == nullptr) {
    logError("CLBuffer::CLBuffer()->Error [no graphic buffer for the shared buffer].");
    return;
  }
  // The mapping is kept until unlockCpuPtr or release, and its address becomes the import address.
  lockCpuPtr();
  if (m_Storage->host == nullptr) {
    logError("CLBuffer::CLBuffer()->Error [no CPU address for the shared buffer].");
    return;
  }
  size_t bytes = 0;
  // The import must not reach past the graphic buffer: the buffer's total bytes, with its new
  // width, must fit in the graphic buffer's size.
  if (!totalBytes(&bytes) || bytes > hw->getSize()) {
    logError("CLBuffer::CLBuffer()->Error [shared buffer larger than its graphic buffer].");
    return;
  }
  *import = {hw->getFd(), m_Storage->host};
}

unsigned CLBuffer::cpuUsage() const {
  // One group of bits for read and one for write; the same value creates the graphic buffer and
  // locks it, so both agree.
  return (readable() ? 0x3u : 0u) | (writeable() ? 0x30u : 0u);
}

// The same product as total(), but checked for overflow at each step.
bool CLBuffer::totalBytes(size_t* bytes) const {
  size_t n = 0;
  return !__builtin_mul_overflow(m_Width, m_Height, &n) &&
         !__builtin_mul_overflow(n, static_cast<size_t>(channel() * eleSize()), bytes);
}

CLBuffer::CLBuffer(const CLBuffer& other) {
  copyMembers(other);
  // Shares the storage: one more holder, no memory copied.
  if (m_Storage != nullptr) m_Storage->refCount.fetch_add(1);
}

CLBuffer& CLBuffer::operator=(const CLBuffer& other) {
  if (this == &other) return *this;
  // The new storage is counted before the old one is let go, which keeps it alive throughout when
  // both buffers already share it.
  if (other.m_Storage != nullptr) other.m_Storage->refCount.fetch_add(1);
  release();
  copyMembers(other);
  return *this;
}

CLBuffer::CLBuffer(CLBuffer&& other) noexcept {
  copyMembers(other);
  // The moved-from buffer holds no storage, so its destructor and release do nothing.
  other.empty();
}

CLBuffer& CLBuffer::operator=(CLBuffer&& other) noexcept {
  if (this != &other) {
    release();
    copyMembers(other);
    other.empty();
  }
  return *this;
}

// Type, data type and usage travel with the storage, because release reads them to choose how to
// free it.
void CLBuffer::copyMembers(const CLBuffer& other) {
  m_Type = other.m_Type;
  m_DataType = other.m_DataType;
  m_Usage = other.m_Usage;
  m_Width = other.m_Width;
  m_Height = other.m_Height;
  m_Storage = other.m_Storage;
  m_Allocator = other.m_Allocator;
  m_OwnAllocator = other.m_OwnAllocator;
}

void CLBuffer::empty() {
  // Type and data type are kept; only usage, size, storage and allocator are cleared.
  m_Usage = 0;
  m_Width = 0;
  m_Height = 0;
  m_Storage = nullptr;
  m_Allocator = nullptr;
  m_OwnAllocator = false;
}

CLBuffer::~CLBuffer() { release(); }

void CLBuffer::release() {
  // Saved first because the fields are cleared before the count is dropped.
  CLBufferStorage* storage = m_Storage;
  CLAllocator* allocator = m_Allocator;
  const bool ownAllocator = m_OwnAllocator;
  if (storage == nullptr) return;
  // This holder lets go whatever the count: a later release or the destructor must not count
  // it again.
  m_Storage = nullptr;
  m_Allocator = nullptr;
  m_OwnAllocator = false;
  // fetch_sub returns the count before the drop, so only the holder that saw 1 frees anything.
  if (storage->refCount.fetch_sub(1) != 1) return;

  // CPU memory is freed only when it was allocated here; wrapped memory is just forgotten.
  if (m_Type == CLMEM_CPU_MEM) {
    if (storage->owner && storage->host != nullptr) allocator->freeCpuMem(storage->host);
    storage->host = nullptr;
  } else {
    if (storage->mem != nullptr) {
      // Shared memory objects are released through the engine, the others through the allocator
      // that made them.
      if (shared()) {
        CLEngineMem::releaseMemObject(storage->mem);
      } else {
        allocator->freeGpuBuf(storage->mem);
      }
      storage->mem = nullptr;
    }
    if (shared()) {
      // The CPU mapping is ended before the graphic buffer is freed.
      if (storage->host != nullptr) {
        storage->hwBuffer->unlock();
        storage->host = nullptr;
      }
      if (storage->owner) {
        allocator->freeHwMem(storage->hwBuffer);
        storage->hwBuffer = nullptr;
      }
    }
  }
  // The storage record goes last, then an owned allocator, which the frees above still used.
  releaseAccounted(storage, 491);
  if (ownAllocator) releaseAccounted(allocator, 495);
}

void CLBuffer::lockCpuPtr() {
  // Does nothing for non-shared buffers or when the buffer is already mapped, so locks never
  // stack.
  if (!shared() || m_Storage == nullptr || m_Storage->host != nullptr ||
      m_Storage->hwBuffer == nullptr) {
    return;
  }
  BufferPlanes planes;
  if (m_Storage->hwBuffer->lock(static_cast<unsigned long>(cpuUsage()), &planes) == 0) {
    // The first plane's address is the CPU view; a failed lock leaves host null.
    m_Storage->host = planes.address[0];
  }
}

void CLBuffer::unlockCpuPtr() {
  if (!shared() || m_Storage == nullptr || m_Storage->host == nullptr) return;
  m_Storage->hwBuffer->unlock();
  m_Storage->host = nullptr;
}

// Example: a CLMEM_S8C1 element of -3 becomes the int32 -3 in bytes 0 to 3, an F16 element is
// widened to a 32-bit float, unsigned ones are zero-extended, and an unknown depth gives all
// zeros.
void CLBuffer::imageColour(const void* element, unsigned char colour[16]) const {
  std::memset(colour, 0, 16);
  int32_t i = 0;
  uint32_t u = 0;
  float f = 0.f;
  const void* x = &u;
  switch (depth()) {
    case CLMEM_DEPTH_U8:
      u = *static_cast<const uint8_t*>(element);
      break;
    case CLMEM_DEPTH_U16:
      u = *static_cast<const uint16_t*>(element);
      break;
    case CLMEM_DEPTH_U32:
      std::memcpy(&u, element, 4);
      break;
    case CLMEM_DEPTH_S8:
      i = *static_cast<const int8_t*>(element);
      x = &i;
      break;
    case CLMEM_DEPTH_S16:
      i = *static_cast<const int16_t*>(element);
      x = &i;
      break;
    case CLMEM_DEPTH_S32:
      std::memcpy(&i, element, 4);
      x = &i;
      break;
    case CLMEM_DEPTH_F16:
      f = numeric::halfBitsToFloat(*static_cast<const uint16_t*>(element));
      x = &f;
      break;
    case CLMEM_DEPTH_F32:
      std::memcpy(&f, element, 4);
      x = &f;
      break;
    default:
      break;
  }
  std::memcpy(colour, x, 4);
}

// For GPU buffers the pattern of eleSize bytes is repeated over the whole size; for images it is
// first turned into one colour.
int CLBuffer::setGpuMemTo(const void* pattern) {
  if (m_Storage == nullptr) return -2;
  size_t bytes = 0;
  totalBytes(&bytes);
  if (m_Type == CLMEM_GPU_BUF) {
    return CLEngineMem::fillBuffer(m_Storage->mem, pattern, eleSize(), bytes);
  }
  if (m_Type == CLMEM_GPU_IMG) {
    unsigned char colour[16];
    imageColour(pattern, colour);
    return CLEngineMem::fillImage(m_Storage->mem, colour, m_Width, m_Height);
  }
  return -2;
}

template <typename T>
int CLBuffer::setTo(const T& value) {
  // Example: setTo(1.0f) on an F16 buffer compares 4 bytes with eleSize 2, so it returns -1 and
  // writes nothing.
  if (static_cast<size_t>(eleSize()) != sizeof(T)) return -1;
  if (m_Storage == nullptr) return -2;
  if (m_Type == CLMEM_CPU_MEM) {
    auto* host = static_cast<T*>(m_Storage->host);
    if (host == nullptr) return -2;
    // size() counts channels, so a 4 x 2 C3 buffer takes 24 writes.
    for (size_t i = 0, n = size(); i < n; ++i) host[i] = value;
    return 0;
  }
  return setGpuMemTo(&value);
}

// The template is defined in this file, so only these instantiated types link.
template int CLBuffer::setTo<signed char>(const signed char&);
template int CLBuffer::setTo<unsigned char>(const unsigned char&);
template int CLBuffer::setTo<short>(const short&);
template int CLBuffer::setTo<unsigned short>(const unsigned short&);
template int CLBuffer::setTo<int>(const int&);
template int CLBuffer::setTo<unsigned int>(const unsigned int&);
template int CLBuffer::setTo<half>(const half&);
template int CLBuffer::setTo<float>(const float&);

bool CLBuffer::copyTo(CLBuffer& dst, const bool& blocking) {
  // Copying a buffer onto itself succeeds without doing anything.
  if (&dst == this) return true;
  if (m_DataType != dst.m_DataType || m_Width != dst.m_Width || m_Height != dst.m_Height) {
    logError("CLBuffer::copyTo()->Error [buffers size or data type not match].");
    return false;
  }
  // Only GPU buffers check usage; CPU memory may be read and written whatever its bits.
  if ((isGpuBuf() && !readable()) || (dst.isGpuBuf() && !dst.writeable())) {
    logError("CLBuffer::copyTo()->Error [invilad usage for gpu buffers].");
    return false;
  }
  if (m_Storage == nullptr || dst.m_Storage == nullptr) {
    logError("CLBuffer::copyTo()->Error [invilad data cache for gpu buffers].");
    return false;
  }
  // A shared source is read through its CPU mapping.
  const CLMemType srcKind = shared() ? CLMEM_CPU_MEM : m_Type;
  // Shared and CPU destinations both fall through to copyToCpu and are written through their host
  // address.
  if (!dst.shared() && dst.m_Type == CLMEM_GPU_IMG) return copyToGpuImg(srcKind, dst, blocking);
  if (!dst.shared() && dst.m_Type == CLMEM_GPU_BUF) return copyToGpuBuf(srcKind, dst, blocking);
  return copyToCpu(srcKind, dst, blocking);
}

bool CLBuffer::copyToCpu(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking) {
  // The size comes from the source; after copyTo's checks it equals the destination's.
  size_t bytes = total();
  void* to = dst.m_Storage->host;
  switch (srcKind) {
    case CLMEM_GPU_IMG:
      return CLEngineMem::copyImageToCpu(m_Storage->mem, m_Width, m_Height, to, blocking) == 0;
    case CLMEM_GPU_BUF:
      return CLEngineMem::copyBufferToCpu(m_Storage->mem, bytes, to, blocking) == 0;
    case CLMEM_CPU_MEM:
      // The bounded copy gives null for a missing address.
      return hr_ixen::Native::memcpy(to, m_Storage->host, bytes, bytes, bytes, "CLBuffer", 406) !=
             nullptr;
  }
  return false;
}

bool CLBuffer::copyToGpuBuf(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking) {
  size_t bytes = total();
  cl_mem to = dst.m_Storage->mem;
  switch (srcKind) {
    case CLMEM_GPU_IMG:
      return CLEngineMem::copyImageToBuffer(m_Storage->mem, m_Width, m_Height, to) == 0;
    case CLMEM_GPU_BUF:
      return CLEngineMem::copyBuffer(m_Storage->mem, to, bytes) == 0;
    case CLMEM_CPU_MEM:
      return CLEngineMem::copyCpuToBuffer(m_Storage->host, bytes, to, blocking) == 0;
  }
  return false;
}

bool CLBuffer::copyToGpuImg(const CLMemType& srcKind, CLBuffer& dst, const bool& blocking) {
  cl_mem to = dst.m_Storage->mem;
  switch (srcKind) {
    case CLMEM_GPU_IMG:
      return CLEngineMem::copyImage(m_Storage->mem, m_Width, m_Height, to) == 0;
    case CLMEM_GPU_BUF:
      return CLEngineMem::copyBufferToImage(m_Storage->mem, m_Width, m_Height, to) == 0;
    case CLMEM_CPU_MEM:
      return CLEngineMem::copyCpuToImage(m_Storage->host, m_Width, m_Height, to, blocking) == 0;
  }
  return false;
}

// Made with the default allocator and no external memory, so a clone of a wrapped or shared buffer
// gets memory of its own. A shared source's width, already a multiple of 64, stays the same when
// it is rounded again.
CLBuffer CLBuffer::clone() {
  CLBuffer copy(m_Type, m_Width, m_Height, m_DataType, m_Usage, nullptr, nullptr);
  copyTo(copy, true);
  return copy;
}

}  // namespace ocl
}  // namespace framework
