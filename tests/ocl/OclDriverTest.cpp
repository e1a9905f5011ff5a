// The OpenCL driver stand-in on its own: device identity per personality, the two vendor
// zero-copy imports and non-uniform work-group launches. The test links the stand-in directly,
// so every OpenCL call below goes through it.
#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/OclTestSupport.h"

using ocltest::SharedBlock;

namespace {

const char* kKernels = R"CLC(
__kernel void fill_index(__global float* out) {
    int i = get_global_id(0);
    out[i] = 2.0f * i;
}
__kernel void fill_image(__write_only image2d_t img) {
    int x = get_global_id(0), y = get_global_id(1);
    write_imagef(img, (int2)(x, y), (float4)(x + 10.0f * y, 0.0f, 0.0f, 1.0f));
}
__kernel void mark(__global int* count, int width) {
    int x = get_global_id(0), y = get_global_id(1);
    atomic_inc(&count[y * width + x]);
}
)CLC";

// Platform, device, context, queue and the test program through the stand-in.
struct Runtime {
  // The setup runs in a fixed order: platform, then one GPU device, then a context and a queue on
  // that device, then the program built from kKernels for that device with no build options.
  Runtime() {
    EXPECT_EQ(CL_SUCCESS, clGetPlatformIDs(1, &platform, nullptr));
    EXPECT_EQ(CL_SUCCESS, clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr));
    cl_int err = CL_SUCCESS;
    context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    queue = clCreateCommandQueueWithProperties(context, device, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    program = clCreateProgramWithSource(context, 1, &kKernels, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, clBuildProgram(program, 1, &device, "", nullptr, nullptr));
  }
  // Kernels are not released here, so each caller of kernel() must release the kernel it gets; the
  // program goes before the context that owns it.
  ~Runtime() {
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
  }
  // The caller owns the returned kernel. On failure, the kernel name is added to the failure
  // message.
  cl_kernel kernel(const char* name) {
    cl_int err = CL_SUCCESS;
    cl_kernel k = clCreateKernel(program, name, &err);
    EXPECT_EQ(CL_SUCCESS, err) << name;
    return k;
  }
  // Runs fill_index over n floats of buf and waits.
  void fillIndex(cl_mem buf, size_t n) {
    // A fresh kernel is made on each call and released at the end, so the helper leaves no
    // argument state behind.
    cl_kernel k = kernel("fill_index");
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(k, 0, sizeof buf, &buf));
    // There is one dimension of n items, and a null local size leaves the group size to the
    // driver; 1024 bytes of buffer gives n = 256.
    ASSERT_EQ(CL_SUCCESS,
              clEnqueueNDRangeKernel(queue, k, 1, nullptr, &n, nullptr, 0, nullptr, nullptr));
    // clFinish makes the writes land before the caller reads the backing memory straight from the
    // host.
    ASSERT_EQ(CL_SUCCESS, clFinish(queue));
    clReleaseKernel(k);
  }
  void fillImage(cl_mem img, size_t w, size_t h) {
    cl_kernel k = kernel("fill_image");
    // There is one work item per pixel, so 8 x 4 gives 32 items.
    size_t global[2] = {w, h};
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(k, 0, sizeof img, &img));
    ASSERT_EQ(CL_SUCCESS,
              clEnqueueNDRangeKernel(queue, k, 2, nullptr, global, nullptr, 0, nullptr, nullptr));
    ASSERT_EQ(CL_SUCCESS, clFinish(queue));
    clReleaseKernel(k);
  }
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
};

// The host device's own name, asked of the system loader without the stand-in.
std::string hostDeviceName() {
  void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(nullptr, lib);
  // Each entry point is looked up by name and cast to the type of the declared OpenCL function.
  auto getPlatforms = reinterpret_cast<decltype(&clGetPlatformIDs)>(dlsym(lib, "clGetPlatformIDs"));
  auto getDevices = reinterpret_cast<decltype(&clGetDeviceIDs)>(dlsym(lib, "clGetDeviceIDs"));
  auto getInfo = reinterpret_cast<decltype(&clGetDeviceInfo)>(dlsym(lib, "clGetDeviceInfo"));
  cl_platform_id p = nullptr;
  cl_device_id d = nullptr;
  // The name buffer starts zeroed, so it still reads as a C string if the query writes nothing.
  char name[256] = {};
  getPlatforms(1, &p, nullptr);
  getDevices(p, CL_DEVICE_TYPE_ALL, 1, &d, nullptr);
  getInfo(d, CL_DEVICE_NAME, sizeof name, name, nullptr);
  dlclose(lib);
  // The string is built from the local array up to its first NUL, so closing the library before
  // this line is harmless.
  return name;
}

// The record is zeroed first so that fields not set here are zero. It carries the shared block's
// descriptor and host address, with the uncached host policy.
cl_mem_ion_host_ptr ionRecord(const SharedBlock& block) {
  cl_mem_ion_host_ptr ion;
  memset(&ion, 0, sizeof ion);
  ion.ext_host_ptr.allocation_type = CL_MEM_ION_HOST_PTR_QCOM;
  ion.ext_host_ptr.host_cache_policy = CL_MEM_HOST_UNCACHED_QCOM;
  ion.ion_filedesc = block.fd;
  ion.ion_hostptr = block.addr;
  return ion;
}

// An 8 x 4 image of one float channel with rows of 8 floats, over buffer when given.
const cl_image_format kFloatR = {CL_R, CL_FLOAT};
// Zeroing leaves depth, slice pitch, mip levels and samples at zero. The row pitch of 32 bytes
// equals the width times 4, so the rows are contiguous and pixel (x, y) is float y * 8 + x.
cl_image_desc eightByFour(cl_mem buffer = nullptr) {
  cl_image_desc desc;
  memset(&desc, 0, sizeof desc);
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = 8;
  desc.image_height = 4;
  desc.image_array_size = 1;
  desc.image_row_pitch = 8 * sizeof(float);
  desc.buffer = buffer;
  return desc;
}

// What fill_image left in the memory of an 8 x 4 image.
void expectFilledImage(const SharedBlock& block) {
  // For example, pixel (3, 2) holds 3 + 20 = 23 at float index 19; the whole image covers the
  // first 32 floats.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(x + 10.0f * y, block.floats()[y * 8 + x]) << x << "," << y;
}

// This is a zero-terminated key/value list: the import type is dma-buf, and host data consistency
// is set to 1.
const cl_import_properties_arm kDmaBufProps[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
                                                 CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM,
                                                 1, 0};

}  // namespace

// The empty setting and the explicit first setting are expected to give the same device, and the
// last personality must report the real host device name.
TEST(OclDriver, DeviceIdentityFollowsPersonality) {
  const std::string hostName = hostDeviceName();
  ASSERT_FALSE(hostName.empty());
  struct Case {
    const char* setting;
    std::string name;
  } cases[] = {
      {"", "Adreno(TM) 740"},
      {"adreno", "Adreno(TM) 740"},
      {"mali", "Mali-G710"},
      {"pocl", hostName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    qvtest::ScopedEnv env("QV_OCL_DEVICE", c.setting);
    cl_platform_id platform = nullptr;
    ASSERT_EQ(CL_SUCCESS, clGetPlatformIDs(1, &platform, nullptr));
    cl_device_id device = nullptr;
    cl_uint n = 0;
    // Exactly one GPU device exists, so n comes back as 1.
    EXPECT_EQ(CL_SUCCESS, clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, &n));
    EXPECT_EQ(1u, n);
    // With zero entries and no array, only the count is queried, and the DEFAULT type is accepted.
    EXPECT_EQ(CL_SUCCESS, clGetDeviceIDs(platform, CL_DEVICE_TYPE_DEFAULT, 0, nullptr, &n));
    // Asking for a CPU device fails and also sets the count to 0.
    EXPECT_EQ(CL_DEVICE_NOT_FOUND, clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, &n));
    EXPECT_EQ(0u, n);

    cl_device_type type = 0;
    EXPECT_EQ(CL_SUCCESS, clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr));
    EXPECT_EQ(cl_device_type(CL_DEVICE_TYPE_GPU), type);

    size_t size = 0;
    ASSERT_EQ(CL_SUCCESS, clGetDeviceInfo(device, CL_DEVICE_NAME, 0, nullptr, &size));
    // The reported size counts the terminating NUL, so a name of 15 characters reports 16.
    EXPECT_EQ(c.name.size() + 1, size);
    std::vector<char> name(size);
    ASSERT_EQ(CL_SUCCESS, clGetDeviceInfo(device, CL_DEVICE_NAME, size, name.data(), nullptr));
    EXPECT_EQ(c.name, std::string(name.data()));
    if (c.name != hostName) {
      EXPECT_EQ(CL_INVALID_VALUE, clGetDeviceInfo(device, CL_DEVICE_NAME, 4, name.data(), nullptr));
    }

    cl_int err = CL_SUCCESS;
    // A zero-terminated property list that names the platform.
    cl_context_properties props[] = {CL_CONTEXT_PLATFORM, (cl_context_properties)platform, 0};
    cl_context ctx = clCreateContextFromType(props, CL_DEVICE_TYPE_GPU, nullptr, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    // The context is released only if one was made.
    if (ctx != nullptr) clReleaseContext(ctx);
  }
}

TEST(OclDriver, IonHostPointerImportsAreZeroCopy) {
  qvtest::ScopedEnv env("QV_OCL_DEVICE", "adreno");
  Runtime rt;
  SharedBlock block(4096);
  cl_mem_ion_host_ptr ion = ionRecord(block);
  cl_int err = CL_SUCCESS;

  // The ION record is passed as host_ptr together with the extension flag and USE_HOST_PTR. 1024
  // bytes is 256 floats out of the 4096-byte block.
  cl_mem buf =
      clCreateBuffer(rt.context, CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE,
                     1024, &ion, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  rt.fillIndex(buf, 256);
  // The block's memory is read directly with no copy back, so the values only match if the buffer
  // really is the block.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(2.0f * i, block.floats()[i]) << i;
  clReleaseMemObject(buf);

  // An image over the same memory, rows of 8 floats.
  memset(block.addr, 0, block.size);
  cl_image_desc desc = eightByFour();
  cl_mem img =
      clCreateImage(rt.context, CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE,
                    &kFloatR, &desc, &ion, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  rt.fillImage(img, 8, 4);
  expectFilledImage(block);
  clReleaseMemObject(img);

  // More than the buffer holds, a record without USE_HOST_PTR, or another personality: refused.
  EXPECT_EQ(
      nullptr,
      clCreateBuffer(rt.context, CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE,
                     8192, &ion, &err));
  EXPECT_EQ(CL_INVALID_BUFFER_SIZE, err);
  EXPECT_EQ(nullptr, clCreateBuffer(rt.context, CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_READ_WRITE, 1024,
                                    &ion, &err));
  EXPECT_EQ(CL_INVALID_HOST_PTR, err);
  // The context was made under the other personality, yet the same call is refused once the
  // setting changes.
  qvtest::ScopedEnv mali("QV_OCL_DEVICE", "mali");
  EXPECT_EQ(
      nullptr,
      clCreateBuffer(rt.context, CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE,
                     1024, &ion, &err));
  EXPECT_EQ(CL_INVALID_VALUE, err);
}

namespace {
// Destructor callback that counts destructions in the int passed as user data.
void CL_CALLBACK countDestroyed(cl_mem, void* user) { ++*static_cast<int*>(user); }
}  // namespace

TEST(OclDriver, ArmImportOfDmaBufIsZeroCopy) {
  qvtest::ScopedEnv env("QV_OCL_DEVICE", "mali");
  Runtime rt;
  SharedBlock block(4096);
  cl_int err = CL_SUCCESS;
  // For a dma-buf import, the memory argument points at the descriptor, so the descriptor is
  // copied into an int whose address can be passed.
  int fd = block.fd;

  cl_mem buf = clImportMemoryARM(rt.context, CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE, kDmaBufProps,
                                 &fd, 1024, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  rt.fillIndex(buf, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(2.0f * i, block.floats()[i]) << i;
  clReleaseMemObject(buf);

  // A 2-D image made over an imported buffer writes into the same memory; the image reports
  // the buffer, holds it until the image is gone, and the buffer goes with its last release.
  memset(block.addr, 0, block.size);
  // 8 * 4 * 4 = 128 bytes, which is exactly the image size.
  buf = clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, kDmaBufProps, &fd, 8 * 4 * sizeof(float),
                          &err);
  ASSERT_EQ(CL_SUCCESS, err);
  int bufferGone = 0;
  // The callback is registered before any release, so the count records when the buffer really
  // goes.
  clSetMemObjectDestructorCallback(buf, countDestroyed, &bufferGone);
  cl_image_desc desc = eightByFour(buf);
  // host_ptr is null because the image's storage comes from desc.buffer.
  cl_mem img = clCreateImage(rt.context, CL_MEM_READ_WRITE, &kFloatR, &desc, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  cl_mem reported = nullptr;
  EXPECT_EQ(CL_SUCCESS, clGetImageInfo(img, CL_IMAGE_BUFFER, sizeof reported, &reported, nullptr));
  EXPECT_EQ(buf, reported);
  rt.fillImage(img, 8, 4);
  expectFilledImage(block);
  // At this point the image still holds a reference, so releasing the buffer must not destroy it.
  EXPECT_EQ(CL_SUCCESS, clReleaseMemObject(buf));
  EXPECT_EQ(0, bufferGone);
  // The image's release drops the last reference to the buffer, so the count reaches 1.
  EXPECT_EQ(CL_SUCCESS, clReleaseMemObject(img));
  EXPECT_EQ(1, bufferGone);

  // An image larger than its buffer is refused.
  buf = clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, kDmaBufProps, &fd, 64, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  // The descriptor is reused from the earlier image, with only its buffer swapped.
  desc.buffer = buf;
  EXPECT_EQ(nullptr, clCreateImage(rt.context, CL_MEM_READ_WRITE, &kFloatR, &desc, nullptr, &err));
  EXPECT_EQ(CL_INVALID_IMAGE_SIZE, err);
  clReleaseMemObject(buf);

  // Refusals: more than the descriptor holds, a closed descriptor, an unknown property, and
  // the call under another personality.
  EXPECT_EQ(nullptr,
            clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, kDmaBufProps, &fd, 8192, &err));
  EXPECT_EQ(CL_INVALID_BUFFER_SIZE, err);
  int closed = 987654;
  EXPECT_EQ(nullptr,
            clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, kDmaBufProps, &closed, 64, &err));
  EXPECT_EQ(CL_INVALID_VALUE, err);
  // A property key that the import does not know, followed by its value and the terminator.
  const cl_import_properties_arm unknown[] = {0x1234, 1, 0};
  EXPECT_EQ(nullptr, clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, unknown, &fd, 64, &err));
  EXPECT_EQ(CL_INVALID_PROPERTY, err);
  // The dma-buf import is accepted only under the personality the test started with.
  qvtest::ScopedEnv adreno("QV_OCL_DEVICE", "adreno");
  EXPECT_EQ(nullptr, clImportMemoryARM(rt.context, CL_MEM_READ_WRITE, kDmaBufProps, &fd, 64, &err));
  EXPECT_EQ(CL_INVALID_OPERATION, err);
}

TEST(OclDriver, NonUniformWorkGroupsCoverEveryItemOnce) {
  Runtime rt;
  struct Case {
    cl_uint dims;
    // Every case runs in the same 20 x 12 counter grid.
    size_t global[2], local[2], offset[2];
  } cases[] = {
      {1, {10, 1}, {4, 1}, {0, 0}},  // remainder in one dimension
      {2, {13, 7}, {4, 4}, {2, 1}},  // remainders in both, with an offset
      {2, {3, 5}, {4, 2}, {0, 0}},   // global below local
      {2, {8, 8}, {4, 4}, {0, 0}},   // uniform: passed through
  };
  // The grid is larger than any case reaches: the widest case covers x 2 to 14 and y 1 to 7.
  const int width = 20, height = 12;
  cl_kernel k = rt.kernel("mark");
  cl_int err = CL_SUCCESS;
  cl_mem counts =
      clCreateBuffer(rt.context, CL_MEM_READ_WRITE, width * height * sizeof(int), nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dims << "D " << c.global[0] << "x" << c.global[1]
                                    << " local " << c.local[0] << "x" << c.local[1]);
    // The counters are zeroed with a blocking write before each case, so counts do not carry over
    // from one case to the next.
    std::vector<int> host(width * height, 0);
    ASSERT_EQ(CL_SUCCESS,
              clEnqueueWriteBuffer(rt.queue, counts, CL_TRUE, 0, host.size() * sizeof(int),
                                   host.data(), 0, nullptr, nullptr));
    // Both arguments are set again in every case on the one reused kernel.
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(k, 0, sizeof counts, &counts));
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(k, 1, sizeof width, &width));
    cl_event done = nullptr;
    // The local sizes do not divide the global sizes. For example, 13 with a group of 4 gives
    // three full groups and a last group of 1, and 3 with a group of 4 gives a single group of 3.
    ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(rt.queue, k, c.dims, c.offset, c.global, c.local,
                                                 0, nullptr, &done));
    ASSERT_NE(nullptr, done);
    // The test waits on the returned event instead of calling clFinish, so the event itself must
    // reach CL_COMPLETE.
    EXPECT_EQ(CL_SUCCESS, clWaitForEvents(1, &done));
    cl_int status = -1;
    EXPECT_EQ(CL_SUCCESS, clGetEventInfo(done, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status,
                                         &status, nullptr));
    EXPECT_EQ(CL_COMPLETE, status);
    clReleaseEvent(done);
    ASSERT_EQ(CL_SUCCESS,
              clEnqueueReadBuffer(rt.queue, counts, CL_TRUE, 0, host.size() * sizeof(int),
                                  host.data(), 0, nullptr, nullptr));
    // A one-dimensional launch covers only row offset[1], which is row 0 here.
    size_t gy = c.dims == 2 ? c.global[1] : 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // For the second case, the cells inside are x in [2, 15) and y in [1, 8).
        bool inside = x >= int(c.offset[0]) && x < int(c.offset[0] + c.global[0]) &&
                      y >= int(c.offset[1]) && y < int(c.offset[1] + gy);
        // mark counts with atomic_inc, so a work item run twice shows as 2 and a skipped one shows
        // as 0.
        ASSERT_EQ(inside ? 1 : 0, host[y * width + x]) << x << "," << y;
      }
  }
  clReleaseMemObject(counts);
  clReleaseKernel(k);
}
