// The interface every CPU pixel kernel implements, and the records its `process` receives.
#pragma once

#include <stddef.h>

#include "frameworks/core/SmartPointer.h"

// First argument of every kernel's `process`: the caller's source and destination images.
// The kernels only read through `src` and never allocate, free or keep either buffer.
struct FeatureIO {
  void* src;
  void* dst;
};

// Second argument of every bilinear resize kernel's `process`. Strides count elements (not
// bytes, not pixels).
struct BilinearResizeParams {
  int srcWidth;
  int srcHeight;
  int srcStride;
  int dstWidth;
  int dstHeight;
  int dstStride;
  int reserved0;               // read by no kernel
  int reserved1;               // read by no kernel
  unsigned char alignCorners;  // 0 or 1: selects the coordinate mapping
  int channels;                // elements per pixel; read only by BilinearResizeFP16
  int marginTop;               // the four margins are read only by BilinearResizePatchGrayFP32
  int marginBottom;
  int marginLeft;
  int marginRight;
};

static_assert(offsetof(BilinearResizeParams, alignCorners) == 32, "record layout");
static_assert(offsetof(BilinearResizeParams, channels) == 36, "record layout");
static_assert(sizeof(BilinearResizeParams) == 56, "record layout");

// A stateless kernel: constructed, prepared with init(), run any number of times with
// process() on caller-owned buffers, finished with destroy(). One object serves images of
// any size, from any number of threads at once.
class Feature : public Object {
 public:
  Feature() = default;
  ~Feature() override = default;

  // Nothing to prepare or release: both return 0.
  virtual int init() { return 0; }
  // 0 on success (or when there is nothing to do), -1 for missing or unusable arguments.
  virtual int process(void* io, void* params) = 0;
  virtual int destroy() { return 0; }
};
