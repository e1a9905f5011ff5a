// A tiny float-only program registered with the OpenCL engine, and a built-in binary linked in
// place of the library's (the suites link the HDR objects from a static archive, which then leaves
// out the library's own kernel sources). Four sources compiled as one program: the later ones
// call a helper of the first, so a program built from the first source alone shows as missing
// kernels.
#include <cstdint>

#include "frameworks/gpu/ocl/CLBinaryMgr.h"
#include "modules/odt/ocl/TransformKernelSources.h"

namespace {

const char kSource0[] = R"CLC(
float qv_affine(int a, float b, uint c, int x, int y) {
    return (float)(a * x) + b * (float)y + (float)c;
}
)CLC";

const char kSource1[] = R"CLC(
__kernel void fill_float(__global float* out, float scale) {
    int i = get_global_id(0);
    out[i] = qv_affine(0, 0.0f, 0u, 0, 0) + scale * (float)i;
}
__kernel void fill_image(__write_only image2d_t img) {
    int x = get_global_id(0), y = get_global_id(1);
    write_imagef(img, (int2)(x, y), (float4)(x + 10.0f * y, 1.0f, 2.0f, 3.0f));
}
)CLC";

const char kSource2[] = R"CLC(
__kernel void args_order(__global float* out, int a, float b, uint c, __local float* scratch,
                         __global float* maybeNull) {
    int x = get_global_id(0), y = get_global_id(1);
    int w = get_global_size(0), h = get_global_size(1);
    int lid = get_local_id(1) * get_local_size(0) + get_local_id(0);
    scratch[lid] = qv_affine(a, b, c, x, y);
    barrier(CLK_LOCAL_MEM_FENCE);
    out[y * w + x] = scratch[lid];
    if (x == 0 && y == 0) out[w * h] = maybeNull == 0 ? 1.0f : -1.0f;
}
)CLC";

const char kSource3[] = R"CLC(
__kernel void build_marker(__global int* out) {
    int m = 0;
#ifdef CL_PLATFORM_QCOM
    m |= 1;
#endif
#ifdef CL_PLATFORM_MTK
    m |= 2;
#endif
#ifdef CL_KHR_FP16_ENABLE
    m |= 4;
#endif
    out[0] = m;
}
)CLC";

// No runtime accepts this as a program binary.
const unsigned char kBlob[] = "float-program test blob";

}  // namespace

const char* RESOURCE_KERNEL_SOURCE_CONTENTS[kTransformKernelSourceCount] = {kSource0, kSource1,
                                                                            kSource2, kSource3};
extern const unsigned char* const RESOURCE_KERNEL_BIN_CONTENTS = kBlob;
extern const uint64_t RESOURCE_KERNEL_BIN_LENGTH = sizeof(kBlob) - 1;

namespace {

const bool kSourcesRegistered = (framework::ocl::setProgramSources(RESOURCE_KERNEL_SOURCE_CONTENTS,
                                                                   kTransformKernelSourceCount),
                                 true);

}  // namespace
