// The OpenCL C sources of the program "transform", embedded into the library at build time.
#pragma once

#include <cstddef>
#include <cstdint>

// Number of sources; they are compiled together, in order, as one program.
constexpr unsigned kTransformKernelSourceCount = 4;

// The four NUL-terminated source texts, in program order.
extern const char* RESOURCE_KERNEL_SOURCE_CONTENTS[kTransformKernelSourceCount];

// Their lengths in bytes, each counting the terminating NUL.
extern const uint64_t RESOURCE_KERNEL_SOURCE_LENGTHS[kTransformKernelSourceCount];

// The length to hand to clCreateProgramWithSource for source i: without the terminating
// NUL. A length that counts it puts a NUL inside the program text, and a compiler that
// stops there builds only the first source while reporting success.
inline size_t transformKernelSourceCompileLength(unsigned i) {
  return static_cast<size_t>(RESOURCE_KERNEL_SOURCE_LENGTHS[i] - 1);
}
