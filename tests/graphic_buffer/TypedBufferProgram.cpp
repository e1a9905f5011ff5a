// A small program linked in place of the library's kernel resources for the typed-buffer
// tests: a kernel writing a buffer and one writing an image.
#include <cstdint>

#include "frameworks/gpu/ocl/CLBinaryMgr.h"
#include "modules/odt/ocl/TransformKernelSources.h"

namespace {

const char kSource0[] = R"CLC(
__kernel void fill_float(__global float* out, float scale) {
    int i = get_global_id(0);
    out[i] = scale * (float)i;
}
)CLC";

const char kSource1[] = R"CLC(
__kernel void fill_image(__write_only image2d_t img) {
    int x = get_global_id(0), y = get_global_id(1);
    write_imagef(img, (int2)(x, y), (float4)(x + 10.0f * y, 1.0f, 2.0f, 3.0f));
}
)CLC";

const char kEmpty[] = "\n";

// No runtime accepts this as a program binary: the program is built from the sources.
const unsigned char kBlob[] = "typed-buffer test blob";

}  // namespace

const char* RESOURCE_KERNEL_SOURCE_CONTENTS[kTransformKernelSourceCount] = {kSource0, kSource1,
                                                                           kEmpty, kEmpty};
extern const unsigned char* const RESOURCE_KERNEL_BIN_CONTENTS = kBlob;
extern const uint64_t RESOURCE_KERNEL_BIN_LENGTH = sizeof(kBlob) - 1;
