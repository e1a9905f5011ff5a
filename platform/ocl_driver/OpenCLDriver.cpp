// Stand-in of the phone's OpenCL driver.
//
// Built as "libOpenCL.so" and found first through LD_LIBRARY_PATH, it depends on the system
// ICD loader ("libOpenCL.so.1"), so every entry point it does not define here resolves to the
// real loader. The few it defines present the host's OpenCL device the way the phone's GPU
// driver would:
//   - the device is of type GPU (the host device's own type is never reported);
//   - its name follows QV_OCL_DEVICE: "adreno" (default), "mali", or "pocl" for the host
//     device's own name;
//   - the two vendor zero-copy imports, the ion host-pointer extension (buffers and images,
//     Adreno personality) and clImportMemoryARM with dma-buf file descriptors (Mali
//     personality), carried out with CL_MEM_USE_HOST_PTR over the caller's mapping;
//   - 2-D images made over a host-pointer buffer (the Mali image import path);
//   - OpenCL 2.0 non-uniform work-groups: a launch whose global size is not a multiple of its
//     local size runs as up to 2^dims uniform launches with global offsets. Kernels see the
//     right global ids and local sizes; get_global_size, get_num_groups and get_group_id are
//     those of the sub-launch.
#define CL_TARGET_OPENCL_VERSION 300
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kAdrenoName = "Adreno(TM) 740";
constexpr const char* kMaliName = "Mali-G710";

enum class Personality { Adreno, Mali, Plain };

// Read on every call so that one process can switch personalities between engine lifetimes.
Personality personality() {
  const char* v = getenv("QV_OCL_DEVICE");
  if (v == nullptr || *v == '\0' || strcmp(v, "adreno") == 0) return Personality::Adreno;
  if (strcmp(v, "mali") == 0) return Personality::Mali;
  if (strcmp(v, "pocl") == 0) return Personality::Plain;
  static std::once_flag warned;
  std::call_once(warned, [v] {
    fprintf(stderr, "ocl_driver: unknown QV_OCL_DEVICE \"%s\", using adreno\n", v);
  });
  return Personality::Adreno;
}

// ---------------------------------------------------------------------------------------------
// The real entry points of the system loader.
struct RealApi {
  decltype(&::clGetDeviceIDs) getDeviceIDs;
  decltype(&::clGetDeviceInfo) getDeviceInfo;
  decltype(&::clCreateContextFromType) createContextFromType;
  decltype(&::clCreateBuffer) createBuffer;
  decltype(&::clCreateImage) createImage;
  decltype(&::clGetImageInfo) getImageInfo;
  decltype(&::clGetMemObjectInfo) getMemObjectInfo;
  decltype(&::clRetainMemObject) retainMemObject;
  decltype(&::clReleaseMemObject) releaseMemObject;
  decltype(&::clSetMemObjectDestructorCallback) setMemObjectDestructorCallback;
  decltype(&::clEnqueueNDRangeKernel) enqueueNDRangeKernel;
  decltype(&::clEnqueueMarkerWithWaitList) enqueueMarkerWithWaitList;
  decltype(&::clReleaseEvent) releaseEvent;
};

template <typename F>
void bind(void* lib, F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  if (slot == nullptr) {
    fprintf(stderr, "ocl_driver: system loader lacks %s\n", name);
    abort();
  }
}

const RealApi& real() {
  static const RealApi api = [] {
    void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      fprintf(stderr, "ocl_driver: cannot open libOpenCL.so.1: %s\n", dlerror());
      abort();
    }
    RealApi a{};
    bind(lib, a.getDeviceIDs, "clGetDeviceIDs");
    bind(lib, a.getDeviceInfo, "clGetDeviceInfo");
    bind(lib, a.createContextFromType, "clCreateContextFromType");
    bind(lib, a.createBuffer, "clCreateBuffer");
    bind(lib, a.createImage, "clCreateImage");
    bind(lib, a.getImageInfo, "clGetImageInfo");
    bind(lib, a.getMemObjectInfo, "clGetMemObjectInfo");
    bind(lib, a.retainMemObject, "clRetainMemObject");
    bind(lib, a.releaseMemObject, "clReleaseMemObject");
    bind(lib, a.setMemObjectDestructorCallback, "clSetMemObjectDestructorCallback");
    bind(lib, a.enqueueNDRangeKernel, "clEnqueueNDRangeKernel");
    bind(lib, a.enqueueMarkerWithWaitList, "clEnqueueMarkerWithWaitList");
    bind(lib, a.releaseEvent, "clReleaseEvent");
    return a;  // the loader stays open for the life of the process
  }();
  return api;
}

void setError(cl_int* errcode, cl_int value) {
  if (errcode != nullptr) *errcode = value;
}

// Writes a query result the way OpenCL does: size first, then the value when asked for.
cl_int answer(const void* value, size_t size, size_t paramSize, void* param, size_t* sizeRet) {
  if (param != nullptr) {
    if (paramSize < size) return CL_INVALID_VALUE;
    memcpy(param, value, size);
  }
  if (sizeRet != nullptr) *sizeRet = size;
  return CL_SUCCESS;
}

// The phone has no CPU OpenCL device: only requests that can mean the GPU find the device.
bool meansGpu(cl_device_type type) {
  return type == CL_DEVICE_TYPE_ALL || (type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Imports.

// The size of the file behind a descriptor, or -1 when it cannot be told.
long long descriptorSize(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFD) == -1) return -1;
  off_t end = lseek(fd, 0, SEEK_END);
  return end < 0 ? -1 : static_cast<long long>(end);
}

// Checks an ion record and gives the host pointer it describes.
cl_int ionHostPointer(const void* hostPtr, cl_mem_flags flags, size_t bytes, void** out) {
  if (personality() != Personality::Adreno) return CL_INVALID_VALUE;
  if (hostPtr == nullptr || (flags & CL_MEM_USE_HOST_PTR) == 0) return CL_INVALID_HOST_PTR;
  const auto* ion = static_cast<const cl_mem_ion_host_ptr*>(hostPtr);
  if (ion->ext_host_ptr.allocation_type != CL_MEM_ION_HOST_PTR_QCOM || ion->ion_hostptr == nullptr)
    return CL_INVALID_HOST_PTR;
  long long size = descriptorSize(ion->ion_filedesc);
  if (size < 0) return CL_INVALID_HOST_PTR;
  if (bytes > static_cast<unsigned long long>(size)) return CL_INVALID_BUFFER_SIZE;
  *out = ion->ion_hostptr;
  return CL_SUCCESS;
}

struct Mapping {
  void* addr;
  size_t bytes;
};

void CL_CALLBACK unmapOnDestroy(cl_mem, void* user) {
  auto* m = static_cast<Mapping*>(user);
  munmap(m->addr, m->bytes);
  delete m;
}

// Images made over a host-pointer buffer, with the buffer they hold a reference on.
std::mutex gImageMutex;
std::map<cl_mem, cl_mem> gImageBuffers;

void CL_CALLBACK releaseBackingBuffer(cl_mem image, void*) {
  cl_mem buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(gImageMutex);
    auto it = gImageBuffers.find(image);
    if (it == gImageBuffers.end()) return;
    buffer = it->second;
    gImageBuffers.erase(it);
  }
  real().releaseMemObject(buffer);
}

size_t channelCount(cl_channel_order order) {
  switch (order) {
    case CL_R:
    case CL_A:
    case CL_INTENSITY:
    case CL_LUMINANCE:
    case CL_DEPTH:
      return 1;
    case CL_RG:
    case CL_RA:
    case CL_Rx:
      return 2;
    case CL_RGB:
    case CL_RGx:
      return 3;
    default:
      return 4;
  }
}

size_t channelBytes(cl_channel_type type) {
  switch (type) {
    case CL_SNORM_INT8:
    case CL_UNORM_INT8:
    case CL_SIGNED_INT8:
    case CL_UNSIGNED_INT8:
      return 1;
    case CL_SNORM_INT16:
    case CL_UNORM_INT16:
    case CL_SIGNED_INT16:
    case CL_UNSIGNED_INT16:
    case CL_HALF_FLOAT:
      return 2;
    default:
      return 4;
  }
}

// The row pitch an image creation describes: the caller's, else that of packed rows.
size_t rowPitch(const cl_image_format* format, const cl_image_desc* desc) {
  if (desc->image_row_pitch != 0) return desc->image_row_pitch;
  return desc->image_width * channelCount(format->image_channel_order) *
         channelBytes(format->image_channel_data_type);
}

// A 2-D image over a buffer that wraps host memory becomes an image over that memory.
cl_mem imageOverBuffer(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                       const cl_image_desc* desc, cl_int* errcode) {
  const RealApi& api = real();
  void* host = nullptr;
  size_t bufferBytes = 0;
  if (api.getMemObjectInfo(desc->buffer, CL_MEM_HOST_PTR, sizeof host, &host, nullptr) !=
          CL_SUCCESS ||
      host == nullptr ||
      api.getMemObjectInfo(desc->buffer, CL_MEM_SIZE, sizeof bufferBytes, &bufferBytes, nullptr) !=
          CL_SUCCESS) {
    return api.createImage(context, flags, format, desc, nullptr, errcode);
  }
  cl_image_desc own = *desc;
  own.buffer = nullptr;
  own.image_row_pitch = rowPitch(format, desc);
  if (own.image_row_pitch * own.image_height > bufferBytes) {
    setError(errcode, CL_INVALID_IMAGE_SIZE);
    return nullptr;
  }
  cl_mem image = api.createImage(context, flags | CL_MEM_USE_HOST_PTR, format, &own, host, errcode);
  if (image == nullptr) return nullptr;
  api.retainMemObject(desc->buffer);
  {
    std::lock_guard<std::mutex> lock(gImageMutex);
    gImageBuffers[image] = desc->buffer;
  }
  api.setMemObjectDestructorCallback(image, releaseBackingBuffer, nullptr);
  return image;
}

cl_mem importDmaBuf(cl_context context, cl_mem_flags flags, int fd, size_t bytes, cl_int* errcode) {
  long long size = descriptorSize(fd);
  if (size < 0) {
    setError(errcode, CL_INVALID_VALUE);
    return nullptr;
  }
  if (bytes > static_cast<unsigned long long>(size)) {
    setError(errcode, CL_INVALID_BUFFER_SIZE);
    return nullptr;
  }
  void* addr = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (addr == MAP_FAILED) {
    setError(errcode, CL_INVALID_VALUE);
    return nullptr;
  }
  cl_int err = CL_SUCCESS;
  cl_mem mem = real().createBuffer(context, flags | CL_MEM_USE_HOST_PTR, bytes, addr, &err);
  if (mem == nullptr) {
    munmap(addr, bytes);
    setError(errcode, err);
    return nullptr;
  }
  real().setMemObjectDestructorCallback(mem, unmapOnDestroy, new Mapping{addr, bytes});
  setError(errcode, CL_SUCCESS);
  return mem;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device identity.

QV_EXPORT cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type type,
                                            cl_uint numEntries, cl_device_id* devices,
                                            cl_uint* numDevices) {
  if (!meansGpu(type)) {
    if (numDevices != nullptr) *numDevices = 0;
    return CL_DEVICE_NOT_FOUND;
  }
  return real().getDeviceIDs(platform, CL_DEVICE_TYPE_ALL, numEntries, devices, numDevices);
}

QV_EXPORT cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param,
                                             size_t paramSize, void* value, size_t* sizeRet) {
  if (param == CL_DEVICE_TYPE) {
    // Still let the runtime judge the device handle.
    cl_device_type own = 0;
    cl_int err = real().getDeviceInfo(device, CL_DEVICE_TYPE, sizeof own, &own, nullptr);
    if (err != CL_SUCCESS) return err;
    const cl_device_type gpu = CL_DEVICE_TYPE_GPU;
    return answer(&gpu, sizeof gpu, paramSize, value, sizeRet);
  }
  if (param == CL_DEVICE_NAME) {
    Personality p = personality();
    if (p != Personality::Plain) {
      size_t ownSize = 0;
      cl_int err = real().getDeviceInfo(device, CL_DEVICE_NAME, 0, nullptr, &ownSize);
      if (err != CL_SUCCESS) return err;
      const char* name = p == Personality::Adreno ? kAdrenoName : kMaliName;
      return answer(name, strlen(name) + 1, paramSize, value, sizeRet);
    }
  }
  return real().getDeviceInfo(device, param, paramSize, value, sizeRet);
}

QV_EXPORT cl_context CL_API_CALL
clCreateContextFromType(const cl_context_properties* properties, cl_device_type type,
                        void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*),
                        void* user, cl_int* errcode) {
  if (!meansGpu(type)) {
    setError(errcode, CL_DEVICE_NOT_FOUND);
    return nullptr;
  }
  return real().createContextFromType(properties, CL_DEVICE_TYPE_ALL, notify, user, errcode);
}

// ---------------------------------------------------------------------------------------------
// Memory objects.

QV_EXPORT cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size,
                                            void* hostPtr, cl_int* errcode) {
  if ((flags & CL_MEM_EXT_HOST_PTR_QCOM) != 0) {
    void* host = nullptr;
    cl_int err = ionHostPointer(hostPtr, flags, size, &host);
    if (err != CL_SUCCESS) {
      setError(errcode, err);
      return nullptr;
    }
    return real().createBuffer(context, flags & ~cl_mem_flags(CL_MEM_EXT_HOST_PTR_QCOM), size, host,
                               errcode);
  }
  return real().createBuffer(context, flags, size, hostPtr, errcode);
}

QV_EXPORT cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags flags,
                                           const cl_image_format* format, const cl_image_desc* desc,
                                           void* hostPtr, cl_int* errcode) {
  if ((flags & CL_MEM_EXT_HOST_PTR_QCOM) != 0) {
    if (format == nullptr || desc == nullptr) {
      setError(errcode, format == nullptr ? CL_INVALID_IMAGE_FORMAT_DESCRIPTOR
                                          : CL_INVALID_IMAGE_DESCRIPTOR);
      return nullptr;
    }
    void* host = nullptr;
    cl_int err = ionHostPointer(hostPtr, flags, rowPitch(format, desc) * desc->image_height, &host);
    if (err != CL_SUCCESS) {
      setError(errcode, err);
      return nullptr;
    }
    return real().createImage(context, flags & ~cl_mem_flags(CL_MEM_EXT_HOST_PTR_QCOM), format,
                              desc, host, errcode);
  }
  if (format != nullptr && desc != nullptr && desc->image_type == CL_MEM_OBJECT_IMAGE2D &&
      desc->buffer != nullptr && hostPtr == nullptr) {
    return imageOverBuffer(context, flags, format, desc, errcode);
  }
  return real().createImage(context, flags, format, desc, hostPtr, errcode);
}

QV_EXPORT cl_int CL_API_CALL clGetImageInfo(cl_mem image, cl_image_info param, size_t paramSize,
                                            void* value, size_t* sizeRet) {
  if (param == CL_IMAGE_BUFFER) {
    cl_mem buffer = nullptr;
    {
      std::lock_guard<std::mutex> lock(gImageMutex);
      auto it = gImageBuffers.find(image);
      if (it != gImageBuffers.end()) buffer = it->second;
    }
    if (buffer != nullptr) return answer(&buffer, sizeof buffer, paramSize, value, sizeRet);
  }
  return real().getImageInfo(image, param, paramSize, value, sizeRet);
}

QV_EXPORT cl_mem CL_API_CALL clImportMemoryARM(cl_context context, cl_mem_flags flags,
                                               const cl_import_properties_arm* properties,
                                               void* memory, size_t size, cl_int* errcode) {
  if (personality() != Personality::Mali) {
    setError(errcode, CL_INVALID_OPERATION);
    return nullptr;
  }
  cl_import_properties_arm type = CL_IMPORT_TYPE_HOST_ARM;
  for (const cl_import_properties_arm* p = properties; p != nullptr && p[0] != 0; p += 2) {
    if (p[0] == CL_IMPORT_TYPE_ARM) {
      type = p[1];
    } else if (p[0] != CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM) {
      setError(errcode, CL_INVALID_PROPERTY);
      return nullptr;
    }
  }
  if (memory == nullptr || size == 0) {
    setError(errcode, memory == nullptr ? CL_INVALID_VALUE : CL_INVALID_BUFFER_SIZE);
    return nullptr;
  }
  if (type == CL_IMPORT_TYPE_DMA_BUF_ARM)
    return importDmaBuf(context, flags, *static_cast<const int*>(memory), size, errcode);
  if (type == CL_IMPORT_TYPE_HOST_ARM)
    return real().createBuffer(context, flags | CL_MEM_USE_HOST_PTR, size, memory, errcode);
  setError(errcode, CL_INVALID_PROPERTY);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Launches.

QV_EXPORT cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel,
                                                    cl_uint dims, const size_t* offset,
                                                    const size_t* global, const size_t* local,
                                                    cl_uint numWait, const cl_event* waitList,
                                                    cl_event* event) {
  const RealApi& api = real();
  bool uniform = true;
  if (global != nullptr && local != nullptr && dims >= 1 && dims <= 3) {
    for (cl_uint d = 0; d < dims; ++d) {
      if (local[d] == 0)
        return api.enqueueNDRangeKernel(queue, kernel, dims, offset, global, local, numWait,
                                        waitList, event);
      if (global[d] % local[d] != 0) uniform = false;
    }
  }
  if (uniform)
    return api.enqueueNDRangeKernel(queue, kernel, dims, offset, global, local, numWait, waitList,
                                    event);

  // Per dimension: the uniform part and the remainder, each a range with its own local size.
  struct Piece {
    size_t start, size, local;
  };
  std::vector<Piece> pieces[3];
  for (cl_uint d = 0; d < dims; ++d) {
    size_t whole = global[d] - global[d] % local[d];
    if (whole > 0) pieces[d].push_back({0, whole, local[d]});
    if (whole < global[d]) pieces[d].push_back({whole, global[d] - whole, global[d] - whole});
  }
  std::vector<cl_event> events;
  size_t count = 1;
  for (cl_uint d = 0; d < dims; ++d) count *= pieces[d].size();
  cl_int err = CL_SUCCESS;
  for (size_t i = 0; i < count && err == CL_SUCCESS; ++i) {
    size_t o[3], g[3], l[3], rest = i;
    for (cl_uint d = 0; d < dims; ++d) {
      const Piece& p = pieces[d][rest % pieces[d].size()];
      rest /= pieces[d].size();
      o[d] = (offset != nullptr ? offset[d] : 0) + p.start;
      g[d] = p.size;
      l[d] = p.local;
    }
    cl_event ev = nullptr;
    err = api.enqueueNDRangeKernel(queue, kernel, dims, o, g, l, numWait, waitList,
                                   event != nullptr ? &ev : nullptr);
    if (ev != nullptr) events.push_back(ev);
  }
  if (err == CL_SUCCESS && event != nullptr)
    err = api.enqueueMarkerWithWaitList(queue, static_cast<cl_uint>(events.size()), events.data(),
                                        event);
  for (cl_event ev : events) api.releaseEvent(ev);
  return err;
}
