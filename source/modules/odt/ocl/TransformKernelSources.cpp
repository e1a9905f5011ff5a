// Embeds the four OpenCL C sources of the program "transform". The included files are
// generated at build time from kernels/*.cl (cmake/components/odt_kernels.cmake).
#include "modules/odt/ocl/TransformKernelSources.h"

namespace {

const char kCommonSource[] =
#include "odt_common.cl.inc"
    ;

const char kPatchSource[] =
#include "odt_patch.cl.inc"
    ;

const char kTransformSource[] =
#include "odt_transform.cl.inc"
    ;

const char kHdrTransformSource[] =
#include "odt_hdrtransform.cl.inc"
    ;

}  // namespace

const char* RESOURCE_KERNEL_SOURCE_CONTENTS[kTransformKernelSourceCount] = {
    kCommonSource, kPatchSource, kTransformSource, kHdrTransformSource};

const uint64_t RESOURCE_KERNEL_SOURCE_LENGTHS[kTransformKernelSourceCount] = {
    sizeof(kCommonSource), sizeof(kPatchSource), sizeof(kTransformSource),
    sizeof(kHdrTransformSource)};
