// The built-in program binary handed to the binary callback before any cache file exists.
//
// No device binary is shipped with this build: the blob is a marker that no OpenCL runtime
// accepts, so the first run on a device compiles the embedded sources and the device's own
// binary then replaces the blob in the program cache file. Kept in a file of its own so that
// test programs can link their own blob in its place.
#include "frameworks/gpu/ocl/CLBinaryMgr.h"

namespace {

const unsigned char kBuiltInBinary[] =
    "QVKB-1\n"
    "transform: no prebuilt device binary; build from the embedded sources.\n";

}  // namespace

extern const unsigned char* const RESOURCE_KERNEL_BIN_CONTENTS = kBuiltInBinary;
extern const uint64_t RESOURCE_KERNEL_BIN_LENGTH = sizeof(kBuiltInBinary) - 1;
