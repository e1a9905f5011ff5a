// One graphic buffer of the graphic-buffer library (libsharebuffer), mapped for the CPU as one
// plane or as three YUV planes. libsharebuffer is called only from here.
#pragma once

#include <stdint.h>

#include "frameworks/core/SmartPointer.h"

struct ShareBuffer;

// The CPU mapping of a locked buffer. One plane: stride 0 is the row stride in pixels, address 0
// the mapping. Three planes: strides luma, chroma, chroma and addresses Y, Cb, Cr (the chroma
// step is not kept). Unused entries are zero.
struct BufferPlanes {
  int planeCount;
  int stride[4];
  void* address[4];
};

class HardwareBuffer : public Object {
 public:
  // A new buffer, or null when the library refuses it.
  static HardwareBuffer* create(unsigned width, unsigned height, int format, unsigned usage);
  // Wraps a buffer the host owns, described by the arguments (stride in pixels); null on failure.
  static HardwareBuffer* create(void* nativeHandle, unsigned width, unsigned height, int stride,
                                int format, unsigned usage);

  // Takes ownership of a library handle.
  explicit HardwareBuffer(void* handle);
  ~HardwareBuffer() override;

  // Destroys the handle; afterwards the locks report -1 and the getters 0 or null.
  void destroy();

  // Zeroes planes, then maps the buffer as its planes: 0, or -1 for a null planes record, no
  // handle, an unsupported format (logged) or a lock the library refuses.
  int lock(unsigned long usage, BufferPlanes* planes);
  // Maps the whole buffer: 0, or -1 for a null address, no handle or a refused lock.
  int lock(int usage, void** address);
  // The library's result; -1 without a handle.
  int unlock();

  unsigned getWidth() const;
  unsigned getHeight() const;
  int getStride() const;  // pixels
  int getFormat() const;
  unsigned getUsage() const;
  int getFd() const;
  uint64_t getSize() const;  // bytes of the memory behind the buffer
  void* getNativeBuffer() const;
  void* getNativeHandle() const;
  void* getGraphicBuffer() const;

 private:
  ShareBuffer* m_Handle;
};
