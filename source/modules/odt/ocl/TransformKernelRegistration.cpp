// Hands the sources of the program "transform" to the OpenCL engine as the library loads, before
// any entry point can build the program. Kept apart from the embedded sources, which the kernel
// tests and benchmarks link on their own, without the engine.
#include "frameworks/gpu/ocl/CLBinaryMgr.h"
#include "modules/odt/ocl/TransformKernelSources.h"

namespace {

const bool kSourcesRegistered = (framework::ocl::setProgramSources(RESOURCE_KERNEL_SOURCE_CONTENTS,
                                                                   kTransformKernelSourceCount),
                                 true);

}  // namespace
