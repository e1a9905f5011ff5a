/*
 * Sets up one shared OpenCL environment for the kernel tests and the helpers around it. Env is
 * built on first use: it takes the first platform and its first device, then creates a context and
 * a command queue. The transform program and the probe program are compiled only when first asked
 * for, and kernels are cached by name. Buffers and images are created in the shared context and
 * wrapped in Mem, which releases its handle on destruction or move assignment. run sets kernel
 * arguments through the setArg overloads, and enqueue waits with clFinish, so results can be read
 * back at once. Failing setup calls throw std::runtime_error through check.
 */
#include "OdtClFixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "modules/odt/ocl/TransformKernelSources.h"

namespace odtcl {

namespace {

// The message carries the call's name and its numeric result, so an error of -5 reads "<what>
// failed: -5".
void check(cl_int err, const char* what) {
  if (err != CL_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(err));
  }
}

std::string readText(const char* path) {
  // The file is read in binary mode and copied whole through rdbuf, so the source text reaches the
  // compiler byte for byte.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The four sources with the lengths handed to the compiler (no terminating NUL).
void transformSources(std::vector<const char*>& src, std::vector<size_t>& len) {
  // Both vectors are appended to rather than replaced, so a caller can add more sources after the
  // four.
  for (unsigned i = 0; i < kTransformKernelSourceCount; ++i) {
    src.push_back(RESOURCE_KERNEL_SOURCE_CONTENTS[i]);
    len.push_back(transformKernelSourceCompileLength(i));
  }
}

}  // namespace

// A 32x32 group is 1024 work items, and the device must accept that group size.
const size_t kLocal32[2] = {32, 32};

Mem::~Mem() {
  if (mMem) {
    clReleaseMemObject(mMem);
  }
}

// Without the self-assignment guard, the handle would be released and then kept, leaving it
// dangling.
Mem& Mem::operator=(Mem&& o) noexcept {
  if (this != &o) {
    if (mMem) {
      clReleaseMemObject(mMem);
    }
    mMem = o.mMem;
    o.mMem = nullptr;
  }
  return *this;
}

// A function-local static is created on the first call and destroyed at exit; if the constructor
// throws, the next call tries again.
Env& Env::get() {
  static Env env;
  return env;
}

Env::Env() {
  cl_platform_id platform = nullptr;
  // Only one platform and one device of any type are asked for, so extra devices are ignored.
  check(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs");
  check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &mDevice, nullptr), "clGetDeviceIDs");
  cl_int err = CL_SUCCESS;
  mContext = clCreateContext(nullptr, 1, &mDevice, nullptr, nullptr, &err);
  check(err, "clCreateContext");
  // Properties 0 give an in-order queue, so kernels and reads run in the order they are enqueued.
  mQueue = clCreateCommandQueue(mContext, mDevice, 0, &err);
  check(err, "clCreateCommandQueue");
}

// Handles are released in reverse order of creation: kernels, then programs, queue and context.
Env::~Env() {
  for (auto& k : mKernels) {
    clReleaseKernel(k.second);
  }
  for (auto& k : mProbeKernels) {
    clReleaseKernel(k.second);
  }
  if (mProgram) {
    clReleaseProgram(mProgram);
  }
  if (mProbeProgram) {
    clReleaseProgram(mProbeProgram);
  }
  if (mQueue) {
    clReleaseCommandQueue(mQueue);
  }
  if (mContext) {
    clReleaseContext(mContext);
  }
}

BuiltProgram Env::build(const std::vector<const char*>& sources, const std::vector<size_t>& lengths,
                        const char* options) {
  BuiltProgram out;
  cl_int err = CL_SUCCESS;
  // The copy turns the const vector's elements into the const char** that
  // clCreateProgramWithSource takes.
  std::vector<const char*> src = sources;
  out.program = clCreateProgramWithSource(mContext, static_cast<cl_uint>(src.size()), src.data(),
                                          lengths.data(), &err);
  check(err, "clCreateProgramWithSource");
  // A failed build does not throw here; the result and log are returned, and the caller still owns
  // and must release the program.
  out.buildResult = clBuildProgram(out.program, 1, &mDevice, options, nullptr, nullptr);
  size_t n = 0;
  // The size query counts the terminating NUL, so n <= 1 means an empty log; when text is copied,
  // that NUL stays at the end of the string.
  clGetProgramBuildInfo(out.program, mDevice, CL_PROGRAM_BUILD_LOG, 0, nullptr, &n);
  if (n > 1) {
    out.log.resize(n);
    clGetProgramBuildInfo(out.program, mDevice, CL_PROGRAM_BUILD_LOG, n, &out.log[0], nullptr);
  }
  return out;
}

cl_program Env::program() {
  // On a build failure the program is released and mProgram stays null, so a later call rebuilds.
  if (!mProgram) {
    std::vector<const char*> src;
    std::vector<size_t> len;
    transformSources(src, len);
    BuiltProgram b = build(src, len, kBuildOptions);
    if (b.buildResult != CL_SUCCESS) {
      clReleaseProgram(b.program);
      throw std::runtime_error("program transform: build failed " + std::to_string(b.buildResult) +
                               "\n" + b.log);
    }
    mProgram = b.program;
  }
  return mProgram;
}

cl_program Env::probeProgram() {
  if (!mProbeProgram) {
    // The probe file is read once per process, even when the build fails and is retried.
    static const std::string probe = readText(ODT_PROBE_CL_PATH);
    std::vector<const char*> src;
    std::vector<size_t> len;
    transformSources(src, len);
    src.push_back(probe.c_str());
    len.push_back(probe.size());
    BuiltProgram b = build(src, len, kBuildOptions);
    if (b.buildResult != CL_SUCCESS) {
      clReleaseProgram(b.program);
      throw std::runtime_error("probe program: build failed " + std::to_string(b.buildResult) +
                               "\n" + b.log);
    }
    mProbeProgram = b.program;
  }
  return mProbeProgram;
}

cl_kernel Env::kernel(const std::string& name, bool probe) {
  // Each program keeps its own cache, because one name gives a different cl_kernel in each
  // program.
  auto& cache = probe ? mProbeKernels : mKernels;
  auto it = cache.find(name);
  if (it != cache.end()) {
    return it->second;
  }
  cl_int err = CL_SUCCESS;
  // The kernel is cached only after creation succeeds, and later callers share it, along with any
  // arguments set earlier.
  cl_kernel k = clCreateKernel(probe ? probeProgram() : program(), name.c_str(), &err);
  check(err, ("clCreateKernel(" + name + ")").c_str());
  cache[name] = k;
  return k;
}

Mem Env::buffer(size_t bytes, const void* data) {
  cl_int err = CL_SUCCESS;
  // Without data, no host pointer flag is set and the buffer starts with undefined contents.
  cl_mem m = clCreateBuffer(mContext, CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0), bytes,
                            const_cast<void*>(data), &err);
  check(err, "clCreateBuffer");
  return Mem(m);
}

Mem Env::image(size_t w, size_t h, cl_channel_order order, cl_channel_type type, size_t texelBytes,
               const void* data) {
  cl_image_format fmt{order, type};
  cl_image_desc desc{};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = w;
  desc.image_height = h;
  // The row pitch must be 0 when there is no host data; with data, rows are tightly packed, so a
  // 64-wide RGBA half image has a pitch of 64 * 8 = 512 bytes.
  desc.image_row_pitch = data ? w * texelBytes : 0;
  cl_int err = CL_SUCCESS;
  cl_mem m = clCreateImage(mContext, CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0), &fmt,
                           &desc, const_cast<void*>(data), &err);
  check(err, "clCreateImage");
  return Mem(m);
}

Mem Env::imageU16(size_t w, size_t h, const uint16_t* data) {
  return image(w, h, CL_R, CL_UNSIGNED_INT16, 2, data);
}
Mem Env::imageU8(size_t w, size_t h, const uint8_t* data) {
  return image(w, h, CL_R, CL_UNSIGNED_INT8, 1, data);
}
Mem Env::imageRgbaHalf(size_t w, size_t h, const uint16_t* data) {
  // Eight bytes per texel: four channels of 2-byte half words.
  return image(w, h, CL_RGBA, CL_HALF_FLOAT, 8, data);
}
Mem Env::imageRgbaFloat(size_t w, size_t h, const float* data) {
  return image(w, h, CL_RGBA, CL_FLOAT, 16, data);
}
Mem Env::imageRgbaU16(size_t w, size_t h, const uint16_t* data) {
  return image(w, h, CL_RGBA, CL_UNSIGNED_INT16, 8, data);
}

void Env::read(const Mem& buf, void* dst, size_t bytes) {
  // CL_TRUE makes the read blocking, so dst is filled when this returns.
  check(clEnqueueReadBuffer(mQueue, buf.get(), CL_TRUE, 0, bytes, dst, 0, nullptr, nullptr),
        "clEnqueueReadBuffer");
}

void Env::readImage(const Mem& img, size_t w, size_t h, void* dst) {
  size_t origin[3] = {0, 0, 0};
  size_t region[3] = {w, h, 1};
  // Row and slice pitch 0 mean dst is tightly packed: w * h texels.
  check(clEnqueueReadImage(mQueue, img.get(), CL_TRUE, origin, region, 0, 0, dst, 0, nullptr,
                           nullptr),
        "clEnqueueReadImage");
}

cl_int Env::setArg(cl_kernel k, cl_uint i, const Mem& m) {
  cl_mem v = m.get();
  // clSetKernelArg takes the address of the handle, so the handle goes through a local copy.
  return clSetKernelArg(k, i, sizeof(cl_mem), &v);
}
cl_int Env::setArg(cl_kernel k, cl_uint i, const int& v) {
  return clSetKernelArg(k, i, sizeof(int), &v);
}
cl_int Env::setArg(cl_kernel k, cl_uint i, const float& v) {
  return clSetKernelArg(k, i, sizeof(float), &v);
}
cl_int Env::setArg(cl_kernel k, cl_uint i, const Local& l) {
  // A null value with a size reserves that many bytes of local memory for the argument.
  return clSetKernelArg(k, i, l.bytes, nullptr);
}

cl_int Env::enqueue(cl_kernel k, std::array<size_t, 2> global, const size_t* local) {
  // global {1024, 0} gives a 1-D launch where only global[0] and local[0] are read, so kLocal32
  // also fits 1-D kernels.
  cl_uint dims = global[1] == 0 ? 1 : 2;
  cl_int err =
      clEnqueueNDRangeKernel(mQueue, k, dims, nullptr, global.data(), local, 0, nullptr, nullptr);
  if (err != CL_SUCCESS) {
    return err;
  }
  // Waiting here makes run return only after the kernel ends, so execution errors show up in its
  // result.
  return clFinish(mQueue);
}

std::vector<std::string> kernelNames(cl_program program) {
  size_t n = 0;
  check(clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &n),
        "clGetProgramInfo(CL_PROGRAM_KERNEL_NAMES)");
  // The reported size includes the NUL; names are separated by ';', and empty segments are
  // skipped, so "a;b\0" gives {"a", "b"}.
  std::string all(n, '\0');
  check(clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, n, &all[0], nullptr),
        "clGetProgramInfo(CL_PROGRAM_KERNEL_NAMES)");
  std::vector<std::string> names;
  std::string cur;
  for (char c : all) {
    if (c == ';' || c == '\0') {
      if (!cur.empty()) {
        names.push_back(cur);
      }
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) {
    names.push_back(cur);
  }
  return names;
}

uint16_t toHalf(float f) {
  // The compiler's float-to-_Float16 conversion does the rounding; memcpy takes the bit pattern
  // without breaking aliasing rules.
  _Float16 h = static_cast<_Float16>(f);
  uint16_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  return bits;
}

int halfOrder(uint16_t bits) {
  // Turns sign-magnitude into a signed int: 0x3C00 (1.0) gives 15360, 0xBC00 gives -15360, and
  // 0x8000 gives 0.
  const int magnitude = bits & 0x7FFF;
  return (bits & 0x8000) != 0 ? -magnitude : magnitude;
}

float fromHalf(uint16_t bits) {
  _Float16 h;
  // The conversion is exact, because every half value can be represented as a float.
  std::memcpy(&h, &bits, sizeof h);
  return static_cast<float>(h);
}

}  // namespace odtcl
