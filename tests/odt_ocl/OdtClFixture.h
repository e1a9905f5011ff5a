// A small raw-OpenCL harness for the kernels of the program "transform": one device,
// context and queue per test process, the program built once from the embedded sources,
// memory objects that release themselves and a launch helper that takes the kernel
// arguments in order.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace odtcl {

// The build options the engine passes on a device of unknown vendor.
constexpr const char* kBuildOptions = "-DCL_KHR_FP16_ENABLE=1";

// An owned cl_mem.
class Mem {
 public:
  Mem() = default;
  explicit Mem(cl_mem m) : mMem(m) {}
  ~Mem();
  Mem(Mem&& o) noexcept : mMem(o.mMem) { o.mMem = nullptr; }
  Mem& operator=(Mem&& o) noexcept;
  Mem(const Mem&) = delete;
  Mem& operator=(const Mem&) = delete;
  cl_mem get() const { return mMem; }

 private:
  cl_mem mMem = nullptr;
};

// A local-memory kernel argument of the given size.
struct Local {
  size_t bytes;
};

// A program built from source texts.
struct BuiltProgram {
  cl_program program = nullptr;
  cl_int buildResult = CL_SUCCESS;
  std::string log;
};

class Env {
 public:
  // The process-wide environment; the first call sets up the device.
  static Env& get();

  cl_context context() const { return mContext; }
  cl_command_queue queue() const { return mQueue; }
  cl_device_id device() const { return mDevice; }

  // The program "transform" built from the four embedded sources, once per process.
  cl_program program();
  // The same four sources followed by the test-only probe source, once per process.
  cl_program probeProgram();

  // Builds the given texts as one program (the caller releases the program).
  BuiltProgram build(const std::vector<const char*>& sources, const std::vector<size_t>& lengths,
                     const char* options);

  // A kernel of program() (or probeProgram() when probe is set), created once.
  cl_kernel kernel(const std::string& name, bool probe = false);

  // Buffers and images; the data, when given, is copied in.
  Mem buffer(size_t bytes, const void* data = nullptr);
  template <typename T>
  Mem buffer(const std::vector<T>& data) {
    return buffer(data.size() * sizeof(T), data.data());
  }
  // 2-D images: CL_R unsigned 16 / unsigned 8, CL_RGBA half (16-bit words) / float /
  // unsigned 16.
  Mem imageU16(size_t w, size_t h, const uint16_t* data = nullptr);
  Mem imageU8(size_t w, size_t h, const uint8_t* data = nullptr);
  Mem imageRgbaHalf(size_t w, size_t h, const uint16_t* data = nullptr);
  Mem imageRgbaFloat(size_t w, size_t h, const float* data = nullptr);
  Mem imageRgbaU16(size_t w, size_t h, const uint16_t* data = nullptr);

  void read(const Mem& buf, void* dst, size_t bytes);
  template <typename T>
  std::vector<T> read(const Mem& buf, size_t count) {
    std::vector<T> out(count);
    read(buf, out.data(), count * sizeof(T));
    return out;
  }
  // Reads a whole w x h image.
  void readImage(const Mem& img, size_t w, size_t h, void* dst);
  template <typename T>
  std::vector<T> readImage(const Mem& img, size_t w, size_t h, size_t channels) {
    std::vector<T> out(w * h * channels);
    readImage(img, w, h, out.data());
    return out;
  }

  // Sets the arguments in order and runs the kernel over a 1-D (global[1] == 0) or 2-D
  // range; local may be null. Waits for the kernel. Returns the OpenCL result.
  template <typename... Args>
  cl_int run(cl_kernel k, std::array<size_t, 2> global, const size_t* local, const Args&... args) {
    cl_uint i = 0;
    cl_int err = CL_SUCCESS;
    (void)std::initializer_list<int>{(err = err != CL_SUCCESS ? err : setArg(k, i++, args), 0)...};
    if (err != CL_SUCCESS) {
      return err;
    }
    return enqueue(k, global, local);
  }

 private:
  Env();
  ~Env();
  static cl_int setArg(cl_kernel k, cl_uint i, const Mem& m);
  static cl_int setArg(cl_kernel k, cl_uint i, const int& v);
  static cl_int setArg(cl_kernel k, cl_uint i, const float& v);
  static cl_int setArg(cl_kernel k, cl_uint i, const Local& l);
  cl_int enqueue(cl_kernel k, std::array<size_t, 2> global, const size_t* local);
  Mem image(size_t w, size_t h, cl_channel_order order, cl_channel_type type, size_t texelBytes,
            const void* data);

  cl_device_id mDevice = nullptr;
  cl_context mContext = nullptr;
  cl_command_queue mQueue = nullptr;
  cl_program mProgram = nullptr;
  cl_program mProbeProgram = nullptr;
  std::map<std::string, cl_kernel> mKernels;
  std::map<std::string, cl_kernel> mProbeKernels;
};

// The kernel names of a program (CL_PROGRAM_KERNEL_NAMES).
std::vector<std::string> kernelNames(cl_program program);

// The 32x32 local size of the block launchers.
extern const size_t kLocal32[2];

// Half-float storage.
uint16_t toHalf(float f);
float fromHalf(uint16_t h);
// A half's position on the number line in steps: neighbouring halves differ by 1 (+0 and -0
// share 0), so the difference of two positions counts the half steps between the values.
int halfOrder(uint16_t h);

}  // namespace odtcl
