/*
 * Wraps a HardwareBuffer. The constructor registers the buffer with the memory tracer. The lock
 * and getter calls forward to the buffer and return -1, 0 or null once it is gone. bind creates a
 * GLTexture2DOES over the buffer's native buffer, with a texture target chosen from the format.
 * destroy, which the destructor also runs, drops the texture first, then destroys the buffer, then
 * detaches the trace.
 */
#include "frameworks/gpu/gl/HwImageBuffer.h"

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"

namespace {

// The texture target a format binds to; 0 for a format that cannot be bound.
GLenum targetOf(int format) {
  // Only the listed format values map to a target. Any other value returns 0, and bind turns that
  // into -1 without touching the texture currently held.
  switch (format) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 22:
    case 32:
    case 56:
    case 58:
      return GL_TEXTURE_2D;
    case 17:
    case 35:
    case 0x32315659:
    case 0x7FA30C09:
    case 0x7FA30C0A:
      return GL_TEXTURE_EXTERNAL_OES;
    default:
      return 0;
  }
}

}  // namespace

// The trace is attached only when the buffer is non-null, but destroy calls detach without that
// condition.
HwImageBuffer::HwImageBuffer(HardwareBuffer* buffer, int filter)
    : m_Buffer(buffer), m_Filter(filter) {
  MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance();
  if (tracer != nullptr && buffer != nullptr) {
    tracer->attachHwImageBufferTrace(this, static_cast<int>(buffer->getWidth()),
                                     static_cast<int>(buffer->getHeight()), buffer->getFormat());
  }
}

HwImageBuffer::~HwImageBuffer() { destroy(); }

HwImageBuffer* HwImageBuffer::create(unsigned width, unsigned height, int format, unsigned usage,
                                     int filter) {
  HardwareBuffer* buffer = HardwareBuffer::create(width, height, format, usage);
  // If HardwareBuffer::create fails, this returns null without allocating a wrapper. The filter is
  // only stored here and is used later by bind.
  return buffer == nullptr ? nullptr : new HwImageBuffer(buffer, filter);
}

HwImageBuffer* HwImageBuffer::create(void* nativeHandle, unsigned width, unsigned height,
                                     int stride, int format, unsigned usage, int filter) {
  HardwareBuffer* buffer =
      HardwareBuffer::create(nativeHandle, width, height, stride, format, usage);
  return buffer == nullptr ? nullptr : new HwImageBuffer(buffer, filter);
}

int HwImageBuffer::lock(unsigned long usage, BufferPlanes* planes) {
  // Returns -1 when there is no buffer, either after destroy or when the wrapper was built with a
  // null buffer.
  return m_Buffer ? m_Buffer->lock(usage, planes) : -1;
}

int HwImageBuffer::lock(int usage, void** address) {
  return m_Buffer ? m_Buffer->lock(usage, address) : -1;
}

int HwImageBuffer::unlock() { return m_Buffer ? m_Buffer->unlock() : -1; }

// Each getter falls back to 0 or null once m_Buffer is cleared, so a destroyed wrapper reports
// width 0, height 0 and format 0.
unsigned HwImageBuffer::getWidth() const { return m_Buffer ? m_Buffer->getWidth() : 0; }

unsigned HwImageBuffer::getHeight() const { return m_Buffer ? m_Buffer->getHeight() : 0; }

int HwImageBuffer::getFormat() const { return m_Buffer ? m_Buffer->getFormat() : 0; }

int HwImageBuffer::getStride() const { return m_Buffer ? m_Buffer->getStride() : 0; }

unsigned HwImageBuffer::getUsage() const { return m_Buffer ? m_Buffer->getUsage() : 0; }

int HwImageBuffer::getFd() const { return m_Buffer ? m_Buffer->getFd() : 0; }

uint64_t HwImageBuffer::getSize() const { return m_Buffer ? m_Buffer->getSize() : 0; }

void* HwImageBuffer::getNativeBuffer() const {
  return m_Buffer ? m_Buffer->getNativeBuffer() : nullptr;
}

void* HwImageBuffer::getNativeHandle() const {
  return m_Buffer ? m_Buffer->getNativeHandle() : nullptr;
}

void* HwImageBuffer::getGraphicBuffer() const {
  return m_Buffer ? m_Buffer->getGraphicBuffer() : nullptr;
}

// Returns 0 when no texture is bound, or after unbindTexture or destroy.
unsigned HwImageBuffer::getTextureId() const { return m_Texture ? m_Texture->getTextureId() : 0; }

unsigned HwImageBuffer::getTextureTarget() const {
  return m_Texture ? m_Texture->getTextureTarget() : 0;
}

int HwImageBuffer::bindTexture() { return bind(nullptr, true); }

int HwImageBuffer::bindTexture(void* eglDisplay) { return bind(eglDisplay, false); }

int HwImageBuffer::bind(void* eglDisplay, bool defaultDisplay) {
  // The format is read on every call. After destroy it reads 0, which is not in the table, so
  // targetOf gives 0 and bind returns -1.
  GLenum target = targetOf(getFormat());
  if (target == 0) return -1;
  // The unsigned buffer sizes are cast to int because the texture constructor takes int width and
  // height.
  int width = static_cast<int>(getWidth());
  int height = static_cast<int>(getHeight());
  // Assigning replaces any texture held before. defaultDisplay picks the constructor that uses the
  // default EGL display instead of the eglDisplay argument.
  m_Texture =
      defaultDisplay
          ? new GLTexture2DOES(getNativeBuffer(), target, width, height, m_Filter)
          : new GLTexture2DOES(eglDisplay, getNativeBuffer(), target, width, height, m_Filter);
  // Returns 0 as soon as the texture object exists, even if its EGL image could not be made. The
  // GLTexture2DOES hasImage method reports whether the image was made.
  return 0;
}

int HwImageBuffer::unbindTexture() {
  if (m_Texture) {
    // recycle deletes the GL texture and the EGL image now, even if another holder keeps the
    // GLTexture2D object alive. clear then drops only this object's hold.
    m_Texture->recycle();
    m_Texture.clear();
  }
  return 0;
}

void HwImageBuffer::destroy() {
  // The texture is dropped first because its EGL image was made from this buffer's native buffer.
  // Destroying the buffer first would leave the image referring to a destroyed buffer.
  unbindTexture();
  if (m_Buffer) {
    // Calling destroy on the HardwareBuffer ends its handle for every holder. clearing m_Buffer
    // afterwards makes this wrapper's getters return 0 or null.
    m_Buffer->destroy();
    m_Buffer.clear();
  }
  // Detach runs on every call, including the second call from the destructor after an explicit
  // destroy.
  if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance()) {
    tracer->detachHwImageBufferTrace(this);
  }
}
