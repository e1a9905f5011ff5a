/*
 * Implements the launch layer. launch and launchFromOrigin pass a kernel name and its argument
 * list to the process-wide engine under the program tag. meets and firstUnmet compare a buffer
 * with a BufferNeed, so a caller can refuse the buffer before handing it to a kernel.
 */
#include "modules/odt/ocl/TransformLaunch.h"

namespace odtcl {

using framework::ocl::CLEngine;

int launch(const char* kernel, CLKernelArgsBuilder& args, size_t globalX, size_t globalY,
           LocalSize local, bool blocking) {
  const size_t global[2] = {globalX, globalY};
  const size_t localSizes[2] = {local.x, local.y};
  // A zero in either dimension sends a null local size, so the runtime chooses it; kLocal32x32
  // sends both sizes.
  const bool runtimeLocal = local.x == 0 || local.y == 0;
  return CLEngine::getInstance()->runKernel(kTransformProgram, kernel, args, 2, nullptr, global,
                                            runtimeLocal ? nullptr : localSizes, blocking);
}

int launchFromOrigin(const char* kernel, CLKernelArgsBuilder& args, size_t globalX, size_t globalY,
                     bool blocking) {
  return CLEngine::getInstance()->runKernel(kTransformProgram, kernel, args, globalX, globalY,
                                            blocking);
}

bool meets(const CLBuffer& buffer, const BufferNeed& need) {
  // Channels are compared only when the need names a count, and the CPU mapping is checked only
  // when hostMapped is set.
  return buffer.depth() == need.depth && buffer.memType() == need.memType &&
         (need.channels == kAnyChannels || buffer.channel() == need.channels) &&
         buffer.ptr() != nullptr && buffer.size() >= need.elements &&
         (!need.hostMapped || buffer.hostPtr() != nullptr);
}

const char* firstUnmet(std::initializer_list<HandedBuffer> buffers) {
  for (const HandedBuffer& b : buffers)
    if (!meets(b.buffer, b.need)) return b.name;
  return nullptr;
}

}  // namespace odtcl
