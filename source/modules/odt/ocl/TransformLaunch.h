// The launch layer of the down-transform module's OpenCL work: the launchers, the guided filters,
// the AITM tone operator and the engine's paths run the kernels of the program "transform"
// through launch, and check the buffers they hand to a kernel with meets and firstUnmet. Each
// caller logs its own refusals; these functions log nothing of their own (a failed launch is
// logged by the OpenCL engine).
#pragma once

#include <stddef.h>

#include <initializer_list>

#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"

namespace [[gnu::visibility("hidden")]] odtcl {

using framework::ocl::CLBuffer;
using framework::ocl::CLKernelArgsBuilder;

// The tag under which the OpenCL engine builds the program and finds its kernels.
constexpr char kTransformProgram[] = "transform";

// A local work size of two dimensions; a zero in either leaves the local size to the runtime.
struct LocalSize {
  size_t x;
  size_t y;
};
constexpr LocalSize kRuntimeLocal = {0, 0};
// The work-group of the block kernels.
constexpr LocalSize kLocal32x32 = {32, 32};

// Runs kernel of the program over globalX x globalY work items (two dimensions, no offset) on the
// process-wide OpenCL engine; a blocking launch (the default) waits for the kernel. Returns the
// engine's code: 0, or the OpenCL error of the launch. Throws as CLEngine::getInstance when there
// is no engine.
int launch(const char* kernel, CLKernelArgsBuilder& args, size_t globalX, size_t globalY,
           LocalSize local = kRuntimeLocal, bool blocking = true);
// The same through the engine's two-size form: the origin {0, 0} given explicitly and the local
// size left to the runtime.
int launchFromOrigin(const char* kernel, CLKernelArgsBuilder& args, size_t globalX, size_t globalY,
                     bool blocking);

// What a kernel needs of a buffer it is handed: the element depth (CLMemDepth) and memory type,
// the channel count (kAnyChannels: any), at least `elements` elements (CLBuffer::size) and, with
// hostMapped, a CPU mapping. Every buffer handed to a kernel needs an OpenCL memory object.
constexpr int kAnyChannels = 0;
struct BufferNeed {
  int depth;
  int memType;
  int channels = kAnyChannels;
  size_t elements = 0;
  bool hostMapped = false;
};

bool meets(const CLBuffer& buffer, const BufferNeed& need);

// A buffer handed to a kernel and the name its refusal is logged with.
struct HandedBuffer {
  const CLBuffer& buffer;
  const char* name;
  BufferNeed need;
};

// The name of the first buffer, in list order, that does not meet its need; null when all do.
const char* firstUnmet(std::initializer_list<HandedBuffer> buffers);

}  // namespace odtcl
