/*
 * Owns one ShareBuffer handle, made by either create overload or passed to the constructor, and
 * releases it through destroy, which the destructor also calls. The BufferPlanes form of lock
 * picks how to map the buffer from its format: single-plane formats go through ShareBuffer_Lock
 * with one stride, the listed YUV formats through ShareBuffer_LockYCbCr with three planes, and any
 * other format is logged and refused. A successful lock is expected to be paired with unlock.
 * After destroy every getter returns 0 or null, and lock and unlock return -1.
 */
#include "frameworks/core/HardwareBuffer.h"

#include <sharebuffer/ShareBuffer.h>

#include <cstring>

#include "algocore/utils/Log.h"

namespace {

// How many planes lock reports for a format; None means lock refuses it.
enum class Planes { None, One, Three };

// Format codes absent from the switch map to None, so a new format must be added here before lock
// accepts it.
Planes planesOf(int format) {
  switch (format) {
    case 1:   // RGBA_8888
    case 2:   // RGBX_8888
    case 3:   // RGB_888
    case 4:   // RGB_565
    case 5:   // BGRA_8888
    case 22:  // RGBA_FP16
    case 32:  // RAW16
    case 56:  // R_8
    case 58:
    case 0x7FA30C09:  // vendor 10-bit YUV
    case 0x7FA30C0A:  // vendor 10-bit YUV
      return Planes::One;
    case 17:          // YCrCb_420_SP (NV21)
    case 35:          // YCbCr_420_888
    case 0x32315659:  // YV12
      return Planes::Three;
    default:
      return Planes::None;
  }
}

}  // namespace

HardwareBuffer* HardwareBuffer::create(unsigned width, unsigned height, int format,
                                       unsigned usage) {
  ShareBuffer* handle = ShareBuffer_Create(width, height, format, usage);
  // A failed allocation yields null, so create never returns an object holding a null handle.
  return handle == nullptr ? nullptr : new HardwareBuffer(handle);
}

HardwareBuffer* HardwareBuffer::create(void* nativeHandle, unsigned width, unsigned height,
                                       int stride, int format, unsigned usage) {
  ShareBuffer* handle = ShareBuffer_CreateFromNativeHandle(
      static_cast<const native_handle_t*>(nativeHandle), width, height, stride, format, usage);
  // Same rule for an imported native handle: a failed import gives null.
  return handle == nullptr ? nullptr : new HardwareBuffer(handle);
}

HardwareBuffer::HardwareBuffer(void* handle) : m_Handle(static_cast<ShareBuffer*>(handle)) {}

HardwareBuffer::~HardwareBuffer() { destroy(); }

void HardwareBuffer::destroy() {
  // Clearing m_Handle afterwards makes a second destroy, or the destructor after an explicit
  // destroy, do nothing.
  if (m_Handle == nullptr) return;
  ShareBuffer_Destroy(m_Handle);
  m_Handle = nullptr;
}

int HardwareBuffer::lock(unsigned long usage, BufferPlanes* planes) {
  if (planes == nullptr || m_Handle == nullptr) return -1;
  // Zeroed before the format is read, so every failure past the null check leaves planes all zero.
  std::memset(planes, 0, sizeof(*planes));
  int format = ShareBuffer_GetFormat(m_Handle);
  switch (planesOf(format)) {
    case Planes::One: {
      void* address = nullptr;
      if (ShareBuffer_Lock(m_Handle, static_cast<uint32_t>(usage), &address) != 0) return -1;
      planes->planeCount = 1;
      planes->stride[0] = static_cast<int>(ShareBuffer_GetStride(m_Handle));
      planes->address[0] = address;
      return 0;
    }
    case Planes::Three: {
      android_ycbcr ycbcr{};
      if (ShareBuffer_LockYCbCr(m_Handle, static_cast<uint32_t>(usage), &ycbcr) != 0) return -1;
      planes->planeCount = 3;
      planes->address[0] = ycbcr.y;
      planes->address[1] = ycbcr.cb;
      planes->address[2] = ycbcr.cr;
      planes->stride[0] = static_cast<int>(ycbcr.ystride);
      // Cb and Cr both take cstride, the single chroma stride the YCbCr lock reports.
      planes->stride[1] = static_cast<int>(ycbcr.cstride);
      planes->stride[2] = static_cast<int>(ycbcr.cstride);
      return 0;
    }
    case Planes::None:
      break;
  }
  ZV_LOGE("not support format %d", format);
  return -1;
}

// Locks without checking the format; any nonzero result from ShareBuffer_Lock becomes -1.
int HardwareBuffer::lock(int usage, void** address) {
  if (address == nullptr || m_Handle == nullptr) return -1;
  return ShareBuffer_Lock(m_Handle, static_cast<uint32_t>(usage), address) == 0 ? 0 : -1;
}

// Passes ShareBuffer_Unlock's result through unchanged, unlike lock, which maps every failure to
// -1.
int HardwareBuffer::unlock() { return m_Handle == nullptr ? -1 : ShareBuffer_Unlock(m_Handle); }

unsigned HardwareBuffer::getWidth() const { return m_Handle ? ShareBuffer_GetWidth(m_Handle) : 0; }

unsigned HardwareBuffer::getHeight() const {
  return m_Handle ? ShareBuffer_GetHeight(m_Handle) : 0;
}

int HardwareBuffer::getStride() const {
  return m_Handle ? static_cast<int>(ShareBuffer_GetStride(m_Handle)) : 0;
}

int HardwareBuffer::getFormat() const { return m_Handle ? ShareBuffer_GetFormat(m_Handle) : 0; }

unsigned HardwareBuffer::getUsage() const { return m_Handle ? ShareBuffer_GetUsage(m_Handle) : 0; }

int HardwareBuffer::getFd() const { return m_Handle ? ShareBuffer_GetFd(m_Handle) : 0; }

uint64_t HardwareBuffer::getSize() const { return m_Handle ? ShareBuffer_GetSize(m_Handle) : 0; }

void* HardwareBuffer::getNativeBuffer() const {
  return m_Handle ? ShareBuffer_GetNativeBuffer(m_Handle) : nullptr;
}

void* HardwareBuffer::getNativeHandle() const {
  return m_Handle ? const_cast<native_handle_t*>(ShareBuffer_GetNativeHandle(m_Handle)) : nullptr;
}

void* HardwareBuffer::getGraphicBuffer() const {
  return m_Handle ? ShareBuffer_GetGraphicBuffer(m_Handle) : nullptr;
}
