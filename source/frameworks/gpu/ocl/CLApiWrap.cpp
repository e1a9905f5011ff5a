// Run-time loader of the system's OpenCL library (see CLApiWrap.h).
#include "frameworks/gpu/ocl/CLApiWrap.h"

#include <dlfcn.h>
#include <string.h>

#include <new>
#include <stdexcept>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"

namespace framework {
namespace ocl {

namespace {

// The library is opened by bare file name, so the dynamic linker's search path decides which file
// is loaded. loadLibraryFromPath is the variant that takes an explicit path.
constexpr const char* kLibraryName = "libOpenCL.so";

// A zero-filled table, registered with the memory accounting.
CLApiWrapper_t* newTable() {
  // Plain new throws std::bad_alloc on failure rather than returning null.
  auto* table = new CLApiWrapper_t;
  // Zeroing leaves every slot null, so any lookup that fails or is skipped keeps a null pointer.
  // importMemoryARM relies on this when it tests its optional slot.
  memset(static_cast<void*>(table), 0, sizeof(CLApiWrapper_t));
  // This registration must be matched by the release in deleteTable, so tables made here must be
  // freed only through deleteTable.
  hr_ixen::Native::create(table, sizeof(CLApiWrapper_t), "CLApiWrap", 35);
  return table;
}

void deleteTable(CLApiWrapper_t* table) {
  // The accounting entry is released while the table still exists, and only then is the memory
  // freed.
  hr_ixen::Native::release(table, "CLApiWrap", 71);
  delete table;
}

// Looks one entry point up; a slot is written only when its lookup succeeds.
template <typename F>
bool lookUp(void* library, const char* name, F& slot, bool required) {
  // dlsym returns null for a missing symbol. dlerror then describes the failure and clears the
  // error state, so the message read afterwards belongs to this lookup.
  void* p = dlsym(library, name);
  if (p == nullptr) {
    const char* why = dlerror();
    // Both required and optional misses are logged at info priority. Only the word "error" or
    // "warning" in the message tells them apart.
    ZV_LOGI("CLApi::initApis()->dlsym symbol <%s>, %s: %s", name, required ? "error" : "warning",
            why != nullptr ? why : "");
    return false;
  }
  // The untyped address is cast to the slot's function-pointer type. This relies on the slot being
  // declared with the signature the library exports.
  slot = reinterpret_cast<F>(p);
  return true;
}

}  // namespace

// Stops at the first required symbol that is missing and returns false. Slots for the names after
// it stay null from the zero fill.
bool CLApiWrapper_t::loadSymbols(void* library) {
// #name stringizes the member name, so each member must be spelled exactly like the symbol the
// library exports.
#define QV_CL_LOOKUP(name) \
  if (!lookUp(library, #name, this->name, true)) return false;
  // The X-macro list expands QV_CL_LOOKUP once for each required entry point, in list order.
  QV_CL_REQUIRED_ENTRY_POINTS(QV_CL_LOOKUP)
#undef QV_CL_LOOKUP
  lookUp(library, "clImportMemoryARM", clImportMemoryARM, false);
  // Returns true even when clImportMemoryARM was not found, because that entry point is optional.
  return true;
}

// The constructor either finishes with a loaded library and a filled table, or it throws.
CLApi::CLApi() {
  // Clears any stale dlerror state, so the message read after a failed dlopen describes this call.
  dlerror();
  // RTLD_NOW resolves all of the library's undefined symbols at load time. An unresolved
  // dependency therefore fails here instead of at the first call through a slot.
  m_LibHandle = dlopen(kLibraryName, RTLD_NOW);
  if (m_LibHandle == nullptr) {
    const char* why = dlerror();
    ZV_LOGI("CLApi::loadLibraryFromPath()->Error: load lib {%s} failed [%s].", kLibraryName,
            why != nullptr ? why : "");
    // The throw happens before m_Wrapper is assigned, and no table has been allocated at this
    // point.
    throw std::runtime_error("load <libOpenCL.so> failed");
  }
  m_Wrapper = newTable();
  // A destructor does not run for a constructor that throws, so releaseResources must free the
  // table and close the library here before the throw.
  if (!m_Wrapper->loadSymbols(m_LibHandle)) {
    releaseResources();
    throw std::runtime_error("load openCL api failed");
  }
}

CLApi::~CLApi() { releaseResources(); }

// The table is freed before the library is closed. Returns the dlclose result, which is 0 on
// success, or 0 when no library was held. Nulling both members makes a repeated call, such as an
// explicit one followed by the destructor, do nothing.
int CLApi::releaseResources() {
  if (m_Wrapper != nullptr) {
    deleteTable(m_Wrapper);
    m_Wrapper = nullptr;
  }
  int result = 0;
  if (m_LibHandle != nullptr) {
    result = dlclose(m_LibHandle);
    m_LibHandle = nullptr;
  }
  return result;
}

bool CLApi::loadLibraryFromPath(const std::string& path, void** handle) {
  // An empty path is rejected before dlopen is called, and the log then shows empty braces.
  if (path.empty()) {
    ZV_LOGI("CLApi::loadLibraryFromPath()->Error: {%s} invalid.", path.c_str());
    return false;
  }
  // Clears any stale dlerror state so the message read after a failed dlopen belongs to it.
  dlerror();
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr) {
    const char* why = dlerror();
    ZV_LOGI("CLApi::loadLibraryFromPath()->Error: load lib {%s} failed [%s].", path.c_str(),
            why != nullptr ? why : "");
    return false;
  }
  *handle = library;
  // *handle is written only on success and is left untouched on failure.
  return true;
}

bool CLApi::initApis(void* library, void** table) {
  // Uses no members of this object: each call allocates a separate table for the given library.
  CLApiWrapper_t* wrapper = newTable();
  *table = wrapper;
  // *table is written before the lookups run, so the caller owns the table even when this returns
  // false. It must be passed to releaseApis in either case.
  return wrapper->loadSymbols(library);
}

void CLApi::releaseApis(void* table) {
  // A null table is ignored. The table must come from initApis, because deleteTable releases the
  // accounting entry that newTable registered.
  if (table != nullptr) deleteTable(static_cast<CLApiWrapper_t*>(table));
}

void CLApi::releaseLibHandle(void* library) {
  // A null handle is ignored and the dlclose result is discarded. A table filled from this library
  // must not be used after the library is closed.
  if (library != nullptr) dlclose(library);
}

// ---------------------------------------------------------------------------------------------
// Forwarders.

cl_int CLApi::getPlatformIDs(cl_uint num_entries, cl_platform_id* platforms,
                             cl_uint* num_platforms) {
  // Every forwarder from here on except importMemoryARM calls its slot without a check. m_Wrapper
  // must still be set, so not after releaseResources, and the entry point must have been resolved.
  // To count platforms first, pass num_entries 0 and a null platforms array, then read
  // num_platforms.
  return m_Wrapper->clGetPlatformIDs(num_entries, platforms, num_platforms);
}

cl_int CLApi::getPlatformInfo(cl_platform_id platform, cl_platform_info param_name,
                              size_t param_value_size, void* param_value,
                              size_t* param_value_size_ret) {
  // Size query: pass a null param_value and size 0, and param_value_size_ret receives the needed
  // byte count. For a string that count includes the terminating nul.
  return m_Wrapper->clGetPlatformInfo(platform, param_name, param_value_size, param_value,
                                      param_value_size_ret);
}

cl_int CLApi::getDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries,
                           cl_device_id* devices, cl_uint* num_devices) {
  // device_type is a bit field. When no device matches, OpenCL returns CL_DEVICE_NOT_FOUND rather
  // than success with a count of 0.
  return m_Wrapper->clGetDeviceIDs(platform, device_type, num_entries, devices, num_devices);
}

cl_int CLApi::getDeviceInfo(cl_device_id device, cl_device_info param_name, size_t param_value_size,
                            void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetDeviceInfo(device, param_name, param_value_size, param_value,
                                    param_value_size_ret);
}

cl_context CLApi::createContext(const cl_context_properties* properties, cl_uint num_devices,
                                const cl_device_id* devices,
                                void(CL_CALLBACK* pfn_notify)(const char* errinfo,
                                                              const void* private_info, size_t cb,
                                                              void* user_data),
                                void* user_data, cl_int* errcode_ret) {
  // The implementation may call pfn_notify asynchronously, possibly from another thread, passing
  // user_data through unchanged. On failure the result is null, and the error code is stored if
  // errcode_ret is non-null.
  return m_Wrapper->clCreateContext(properties, num_devices, devices, pfn_notify, user_data,
                                    errcode_ret);
}

cl_context CLApi::createContextFromType(const cl_context_properties* properties,
                                        cl_device_type device_type,
                                        void(CL_CALLBACK* pfn_notify)(const char* errinfo,
                                                                      const void* private_info,
                                                                      size_t cb, void* user_data),
                                        void* user_data, cl_int* errcode_ret) {
  // Chooses devices by type instead of taking an explicit list. A failure is reported through
  // errcode_ret in the same way as createContext.
  return m_Wrapper->clCreateContextFromType(properties, device_type, pfn_notify, user_data,
                                            errcode_ret);
}

// Each retain must be matched by one release. The context is freed only when its count reaches
// zero.
cl_int CLApi::retainContext(cl_context context) { return m_Wrapper->clRetainContext(context); }

cl_int CLApi::releaseContext(cl_context context) { return m_Wrapper->clReleaseContext(context); }

cl_int CLApi::getContextInfo(cl_context context, cl_context_info param_name,
                             size_t param_value_size, void* param_value,
                             size_t* param_value_size_ret) {
  return m_Wrapper->clGetContextInfo(context, param_name, param_value_size, param_value,
                                     param_value_size_ret);
}

cl_int CLApi::retainCommandQueue(cl_command_queue command_queue) {
  return m_Wrapper->clRetainCommandQueue(command_queue);
}

cl_int CLApi::releaseCommandQueue(cl_command_queue command_queue) {
  return m_Wrapper->clReleaseCommandQueue(command_queue);
}

cl_int CLApi::getCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info param_name,
                                  size_t param_value_size, void* param_value,
                                  size_t* param_value_size_ret) {
  return m_Wrapper->clGetCommandQueueInfo(command_queue, param_name, param_value_size, param_value,
                                          param_value_size_ret);
}

cl_mem CLApi::createBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr,
                           cl_int* errcode_ret) {
  // host_ptr must be null unless the flags include CL_MEM_USE_HOST_PTR or CL_MEM_COPY_HOST_PTR.
  return m_Wrapper->clCreateBuffer(context, flags, size, host_ptr, errcode_ret);
}

cl_int CLApi::retainMemObject(cl_mem memobj) { return m_Wrapper->clRetainMemObject(memobj); }

cl_int CLApi::releaseMemObject(cl_mem memobj) { return m_Wrapper->clReleaseMemObject(memobj); }

cl_int CLApi::getSupportedImageFormats(cl_context context, cl_mem_flags flags,
                                       cl_mem_object_type image_type, cl_uint num_entries,
                                       cl_image_format* image_formats, cl_uint* num_image_formats) {
  return m_Wrapper->clGetSupportedImageFormats(context, flags, image_type, num_entries,
                                               image_formats, num_image_formats);
}

cl_int CLApi::getMemObjectInfo(cl_mem memobj, cl_mem_info param_name, size_t param_value_size,
                               void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetMemObjectInfo(memobj, param_name, param_value_size, param_value,
                                       param_value_size_ret);
}

cl_int CLApi::getImageInfo(cl_mem image, cl_image_info param_name, size_t param_value_size,
                           void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetImageInfo(image, param_name, param_value_size, param_value,
                                   param_value_size_ret);
}

cl_int CLApi::retainSampler(cl_sampler sampler) { return m_Wrapper->clRetainSampler(sampler); }

cl_int CLApi::releaseSampler(cl_sampler sampler) { return m_Wrapper->clReleaseSampler(sampler); }

cl_int CLApi::getSamplerInfo(cl_sampler sampler, cl_sampler_info param_name,
                             size_t param_value_size, void* param_value,
                             size_t* param_value_size_ret) {
  return m_Wrapper->clGetSamplerInfo(sampler, param_name, param_value_size, param_value,
                                     param_value_size_ret);
}

cl_program CLApi::createProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                          const size_t* lengths, cl_int* errcode_ret) {
  // A null lengths array, or an entry of 0, means the matching string is nul-terminated.
  return m_Wrapper->clCreateProgramWithSource(context, count, strings, lengths, errcode_ret);
}

cl_program CLApi::createProgramWithBinary(cl_context context, cl_uint num_devices,
                                          const cl_device_id* device_list, const size_t* lengths,
                                          const unsigned char** binaries, cl_int* binary_status,
                                          cl_int* errcode_ret) {
  // binary_status, if non-null, receives one status per device in device_list, so a load failure
  // can be traced to a single device.
  return m_Wrapper->clCreateProgramWithBinary(context, num_devices, device_list, lengths, binaries,
                                              binary_status, errcode_ret);
}

cl_int CLApi::retainProgram(cl_program program) { return m_Wrapper->clRetainProgram(program); }

cl_int CLApi::releaseProgram(cl_program program) { return m_Wrapper->clReleaseProgram(program); }

cl_int CLApi::buildProgram(cl_program program, cl_uint num_devices, const cl_device_id* device_list,
                           const char* options,
                           void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                           void* user_data) {
  // With a null pfn_notify the build blocks until it finishes. With a callback it may return
  // before the build is done. The build log can be read through getProgramBuildInfo.
  return m_Wrapper->clBuildProgram(program, num_devices, device_list, options, pfn_notify,
                                   user_data);
}

cl_int CLApi::getProgramInfo(cl_program program, cl_program_info param_name,
                             size_t param_value_size, void* param_value,
                             size_t* param_value_size_ret) {
  return m_Wrapper->clGetProgramInfo(program, param_name, param_value_size, param_value,
                                     param_value_size_ret);
}

cl_int CLApi::getProgramBuildInfo(cl_program program, cl_device_id device,
                                  cl_program_build_info param_name, size_t param_value_size,
                                  void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetProgramBuildInfo(program, device, param_name, param_value_size,
                                          param_value, param_value_size_ret);
}

cl_kernel CLApi::createKernel(cl_program program, const char* kernel_name, cl_int* errcode_ret) {
  // kernel_name must match a __kernel function in a program that has been built successfully for
  // the context's devices.
  return m_Wrapper->clCreateKernel(program, kernel_name, errcode_ret);
}

cl_int CLApi::createKernelsInProgram(cl_program program, cl_uint num_kernels, cl_kernel* kernels,
                                     cl_uint* num_kernels_ret) {
  return m_Wrapper->clCreateKernelsInProgram(program, num_kernels, kernels, num_kernels_ret);
}

cl_int CLApi::retainKernel(cl_kernel kernel) { return m_Wrapper->clRetainKernel(kernel); }

cl_int CLApi::releaseKernel(cl_kernel kernel) { return m_Wrapper->clReleaseKernel(kernel); }

cl_int CLApi::setKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size,
                           const void* arg_value) {
  // The argument bytes are copied during this call, so pointing at a local variable is fine. For a
  // memory object, pass the address of the cl_mem handle and sizeof(cl_mem).
  return m_Wrapper->clSetKernelArg(kernel, arg_index, arg_size, arg_value);
}

cl_int CLApi::getKernelInfo(cl_kernel kernel, cl_kernel_info param_name, size_t param_value_size,
                            void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetKernelInfo(kernel, param_name, param_value_size, param_value,
                                    param_value_size_ret);
}

cl_int CLApi::getKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                     cl_kernel_work_group_info param_name, size_t param_value_size,
                                     void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetKernelWorkGroupInfo(kernel, device, param_name, param_value_size,
                                             param_value, param_value_size_ret);
}

cl_int CLApi::waitForEvents(cl_uint num_events, const cl_event* event_list) {
  // Blocks the calling thread until every listed event has completed.
  return m_Wrapper->clWaitForEvents(num_events, event_list);
}

cl_int CLApi::getEventInfo(cl_event event, cl_event_info param_name, size_t param_value_size,
                           void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetEventInfo(event, param_name, param_value_size, param_value,
                                   param_value_size_ret);
}

cl_int CLApi::retainEvent(cl_event event) { return m_Wrapper->clRetainEvent(event); }

cl_int CLApi::releaseEvent(cl_event event) { return m_Wrapper->clReleaseEvent(event); }

cl_int CLApi::getEventProfilingInfo(cl_event event, cl_profiling_info param_name,
                                    size_t param_value_size, void* param_value,
                                    size_t* param_value_size_ret) {
  return m_Wrapper->clGetEventProfilingInfo(event, param_name, param_value_size, param_value,
                                            param_value_size_ret);
}

// flush only submits the queued commands. finish, below, blocks until they have all completed.
cl_int CLApi::flush(cl_command_queue command_queue) { return m_Wrapper->clFlush(command_queue); }

cl_int CLApi::finish(cl_command_queue command_queue) { return m_Wrapper->clFinish(command_queue); }

cl_int CLApi::enqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer,
                                cl_bool blocking_read, size_t offset, size_t size, void* ptr,
                                cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                cl_event* event) {
  // With blocking_read set to CL_FALSE the call returns at once. ptr must stay valid and must not
  // be read until the returned event completes.
  return m_Wrapper->clEnqueueReadBuffer(command_queue, buffer, blocking_read, offset, size, ptr,
                                        num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer,
                                 cl_bool blocking_write, size_t offset, size_t size,
                                 const void* ptr, cl_uint num_events_in_wait_list,
                                 const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueWriteBuffer(command_queue, buffer, blocking_write, offset, size, ptr,
                                         num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer,
                                cl_mem dst_buffer, size_t src_offset, size_t dst_offset,
                                size_t size, cl_uint num_events_in_wait_list,
                                const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueCopyBuffer(command_queue, src_buffer, dst_buffer, src_offset,
                                        dst_offset, size, num_events_in_wait_list, event_wait_list,
                                        event);
}

cl_int CLApi::enqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read,
                               const size_t* origin, const size_t* region, size_t row_pitch,
                               size_t slice_pitch, void* ptr, cl_uint num_events_in_wait_list,
                               const cl_event* event_wait_list, cl_event* event) {
  // origin and region each hold three values. For a 2-D image, origin[2] is 0 and region[2] is 1.
  return m_Wrapper->clEnqueueReadImage(command_queue, image, blocking_read, origin, region,
                                       row_pitch, slice_pitch, ptr, num_events_in_wait_list,
                                       event_wait_list, event);
}

cl_int CLApi::enqueueWriteImage(cl_command_queue command_queue, cl_mem image,
                                cl_bool blocking_write, const size_t* origin, const size_t* region,
                                size_t input_row_pitch, size_t input_slice_pitch, const void* ptr,
                                cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                cl_event* event) {
  return m_Wrapper->clEnqueueWriteImage(command_queue, image, blocking_write, origin, region,
                                        input_row_pitch, input_slice_pitch, ptr,
                                        num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image,
                               const size_t* src_origin, const size_t* dst_origin,
                               const size_t* region, cl_uint num_events_in_wait_list,
                               const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueCopyImage(command_queue, src_image, dst_image, src_origin, dst_origin,
                                       region, num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image,
                                       cl_mem dst_buffer, const size_t* src_origin,
                                       const size_t* region, size_t dst_offset,
                                       cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueCopyImageToBuffer(command_queue, src_image, dst_buffer, src_origin,
                                               region, dst_offset, num_events_in_wait_list,
                                               event_wait_list, event);
}

cl_int CLApi::enqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer,
                                       cl_mem dst_image, size_t src_offset,
                                       const size_t* dst_origin, const size_t* region,
                                       cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueCopyBufferToImage(command_queue, src_buffer, dst_image, src_offset,
                                               dst_origin, region, num_events_in_wait_list,
                                               event_wait_list, event);
}

void* CLApi::enqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map,
                              cl_map_flags map_flags, size_t offset, size_t size,
                              cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                              cl_event* event, cl_int* errcode_ret) {
  // The returned pointer stays valid until enqueueUnmapMemObject is called with that same pointer.
  // Kernels must not use the buffer while it is mapped for writing.
  return m_Wrapper->clEnqueueMapBuffer(command_queue, buffer, blocking_map, map_flags, offset, size,
                                       num_events_in_wait_list, event_wait_list, event,
                                       errcode_ret);
}

void* CLApi::enqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map,
                             cl_map_flags map_flags, const size_t* origin, const size_t* region,
                             size_t* image_row_pitch, size_t* image_slice_pitch,
                             cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                             cl_event* event, cl_int* errcode_ret) {
  return m_Wrapper->clEnqueueMapImage(command_queue, image, blocking_map, map_flags, origin, region,
                                      image_row_pitch, image_slice_pitch, num_events_in_wait_list,
                                      event_wait_list, event, errcode_ret);
}

cl_int CLApi::enqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void* mapped_ptr,
                                    cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueUnmapMemObject(command_queue, memobj, mapped_ptr,
                                            num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel,
                                   cl_uint work_dim, const size_t* global_work_offset,
                                   const size_t* global_work_size, const size_t* local_work_size,
                                   cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                   cl_event* event) {
  // work_dim is from 1 to 3, and the size arrays need that many entries. A null local_work_size
  // lets the implementation choose the work-group size.
  return m_Wrapper->clEnqueueNDRangeKernel(command_queue, kernel, work_dim, global_work_offset,
                                           global_work_size, local_work_size,
                                           num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueNativeKernel(cl_command_queue command_queue,
                                  void(CL_CALLBACK* user_func)(void*), void* args, size_t cb_args,
                                  cl_uint num_mem_objects, const cl_mem* mem_list,
                                  const void** args_mem_loc, cl_uint num_events_in_wait_list,
                                  const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueNativeKernel(command_queue, user_func, args, cb_args, num_mem_objects,
                                          mem_list, args_mem_loc, num_events_in_wait_list,
                                          event_wait_list, event);
}

cl_mem CLApi::createImage2D(cl_context context, cl_mem_flags flags,
                            const cl_image_format* image_format, size_t image_width,
                            size_t image_height, size_t image_row_pitch, void* host_ptr,
                            cl_int* errcode_ret) {
  // Creates a 2-D image from explicit sizes. createImage is the form that takes the image
  // descriptor.
  return m_Wrapper->clCreateImage2D(context, flags, image_format, image_width, image_height,
                                    image_row_pitch, host_ptr, errcode_ret);
}

cl_mem CLApi::createImage3D(cl_context context, cl_mem_flags flags,
                            const cl_image_format* image_format, size_t image_width,
                            size_t image_height, size_t image_depth, size_t image_row_pitch,
                            size_t image_slice_pitch, void* host_ptr, cl_int* errcode_ret) {
  // Same pattern as createImage2D, with a depth and a slice pitch added for 3-D images.
  return m_Wrapper->clCreateImage3D(context, flags, image_format, image_width, image_height,
                                    image_depth, image_row_pitch, image_slice_pitch, host_ptr,
                                    errcode_ret);
}

cl_int CLApi::enqueueMarker(cl_command_queue command_queue, cl_event* event) {
  // The marker's event completes once all earlier commands in the queue have completed.
  return m_Wrapper->clEnqueueMarker(command_queue, event);
}

cl_int CLApi::enqueueWaitForEvents(cl_command_queue command_queue, cl_uint num_events,
                                   const cl_event* event_list) {
  return m_Wrapper->clEnqueueWaitForEvents(command_queue, num_events, event_list);
}

cl_int CLApi::enqueueBarrier(cl_command_queue command_queue) {
  return m_Wrapper->clEnqueueBarrier(command_queue);
}

cl_int CLApi::unloadCompiler(void) { return m_Wrapper->clUnloadCompiler(); }

void* CLApi::getExtensionFunctionAddress(const char* func_name) {
  // Returns null for a function name the library does not know.
  return m_Wrapper->clGetExtensionFunctionAddress(func_name);
}

cl_command_queue CLApi::createCommandQueue(cl_context context, cl_device_id device,
                                           cl_command_queue_properties properties,
                                           cl_int* errcode_ret) {
  // Takes a properties bit field. createCommandQueueWithProperties is the form that takes a
  // property list.
  return m_Wrapper->clCreateCommandQueue(context, device, properties, errcode_ret);
}

cl_sampler CLApi::createSampler(cl_context context, cl_bool normalized_coords,
                                cl_addressing_mode addressing_mode, cl_filter_mode filter_mode,
                                cl_int* errcode_ret) {
  return m_Wrapper->clCreateSampler(context, normalized_coords, addressing_mode, filter_mode,
                                    errcode_ret);
}

cl_int CLApi::enqueueTask(cl_command_queue command_queue, cl_kernel kernel,
                          cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                          cl_event* event) {
  // Runs the kernel as a single work-item, the same as enqueueNDRangeKernel with one work-item.
  return m_Wrapper->clEnqueueTask(command_queue, kernel, num_events_in_wait_list, event_wait_list,
                                  event);
}

cl_mem CLApi::createSubBuffer(cl_mem buffer, cl_mem_flags flags,
                              cl_buffer_create_type buffer_create_type,
                              const void* buffer_create_info, cl_int* errcode_ret) {
  // The sub-buffer's origin must meet the device's alignment rule, or
  // CL_MISALIGNED_SUB_BUFFER_OFFSET is reported.
  return m_Wrapper->clCreateSubBuffer(buffer, flags, buffer_create_type, buffer_create_info,
                                      errcode_ret);
}

cl_int CLApi::setMemObjectDestructorCallback(
    cl_mem memobj, void(CL_CALLBACK* pfn_notify)(cl_mem memobj, void* user_data), void* user_data) {
  // The callbacks registered here run when the memory object is freed, in reverse order of
  // registration.
  return m_Wrapper->clSetMemObjectDestructorCallback(memobj, pfn_notify, user_data);
}

cl_event CLApi::createUserEvent(cl_context context, cl_int* errcode_ret) {
  // The event stays incomplete, and commands that wait on it stay queued, until setUserEventStatus
  // sets CL_COMPLETE or a negative error code.
  return m_Wrapper->clCreateUserEvent(context, errcode_ret);
}

cl_int CLApi::setUserEventStatus(cl_event event, cl_int execution_status) {
  return m_Wrapper->clSetUserEventStatus(event, execution_status);
}

cl_int CLApi::setEventCallback(cl_event event, cl_int command_exec_callback_type,
                               void(CL_CALLBACK* pfn_notify)(cl_event event,
                                                             cl_int event_command_status,
                                                             void* user_data),
                               void* user_data) {
  return m_Wrapper->clSetEventCallback(event, command_exec_callback_type, pfn_notify, user_data);
}

cl_int CLApi::enqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer,
                                    cl_bool blocking_read, const size_t* buffer_origin,
                                    const size_t* host_origin, const size_t* region,
                                    size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                    size_t host_row_pitch, size_t host_slice_pitch, void* ptr,
                                    cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event* event) {
  // For the rect variants, region[0] is counted in bytes, while region[1] and region[2] are
  // counted in rows and slices.
  return m_Wrapper->clEnqueueReadBufferRect(command_queue, buffer, blocking_read, buffer_origin,
                                            host_origin, region, buffer_row_pitch,
                                            buffer_slice_pitch, host_row_pitch, host_slice_pitch,
                                            ptr, num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer,
                                     cl_bool blocking_write, const size_t* buffer_origin,
                                     const size_t* host_origin, const size_t* region,
                                     size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                     size_t host_row_pitch, size_t host_slice_pitch,
                                     const void* ptr, cl_uint num_events_in_wait_list,
                                     const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueWriteBufferRect(command_queue, buffer, blocking_write, buffer_origin,
                                             host_origin, region, buffer_row_pitch,
                                             buffer_slice_pitch, host_row_pitch, host_slice_pitch,
                                             ptr, num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer,
                                    cl_mem dst_buffer, const size_t* src_origin,
                                    const size_t* dst_origin, const size_t* region,
                                    size_t src_row_pitch, size_t src_slice_pitch,
                                    size_t dst_row_pitch, size_t dst_slice_pitch,
                                    cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueCopyBufferRect(command_queue, src_buffer, dst_buffer, src_origin,
                                            dst_origin, region, src_row_pitch, src_slice_pitch,
                                            dst_row_pitch, dst_slice_pitch, num_events_in_wait_list,
                                            event_wait_list, event);
}

cl_int CLApi::createSubDevices(cl_device_id in_device,
                               const cl_device_partition_property* properties, cl_uint num_devices,
                               cl_device_id* out_devices, cl_uint* num_devices_ret) {
  return m_Wrapper->clCreateSubDevices(in_device, properties, num_devices, out_devices,
                                       num_devices_ret);
}

cl_int CLApi::retainDevice(cl_device_id device) { return m_Wrapper->clRetainDevice(device); }

cl_int CLApi::releaseDevice(cl_device_id device) { return m_Wrapper->clReleaseDevice(device); }

cl_mem CLApi::createImage(cl_context context, cl_mem_flags flags,
                          const cl_image_format* image_format, const cl_image_desc* image_desc,
                          void* host_ptr, cl_int* errcode_ret) {
  // image_desc carries the image type and sizes that createImage2D and createImage3D take as
  // separate arguments.
  return m_Wrapper->clCreateImage(context, flags, image_format, image_desc, host_ptr, errcode_ret);
}

cl_mem CLApi::createFromGLTexture(cl_context context, cl_mem_flags flags, cl_GLenum target,
                                  cl_GLint miplevel, cl_GLuint texture, cl_int* errcode_ret) {
  // The texture must belong to a GL context that the CL context was created to share with.
  return m_Wrapper->clCreateFromGLTexture(context, flags, target, miplevel, texture, errcode_ret);
}

cl_program CLApi::createProgramWithBuiltInKernels(cl_context context, cl_uint num_devices,
                                                  const cl_device_id* device_list,
                                                  const char* kernel_names, cl_int* errcode_ret) {
  return m_Wrapper->clCreateProgramWithBuiltInKernels(context, num_devices, device_list,
                                                      kernel_names, errcode_ret);
}

cl_int CLApi::compileProgram(cl_program program, cl_uint num_devices,
                             const cl_device_id* device_list, const char* options,
                             cl_uint num_input_headers, const cl_program* input_headers,
                             const char** header_include_names,
                             void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                             void* user_data) {
  // Compiling and then linking is a two-step alternative to buildProgram. The headers are matched
  // to #include names through header_include_names.
  return m_Wrapper->clCompileProgram(program, num_devices, device_list, options, num_input_headers,
                                     input_headers, header_include_names, pfn_notify, user_data);
}

cl_program CLApi::linkProgram(cl_context context, cl_uint num_devices,
                              const cl_device_id* device_list, const char* options,
                              cl_uint num_input_programs, const cl_program* input_programs,
                              void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                              void* user_data, cl_int* errcode_ret) {
  // Returns the new linked program, or null with errcode_ret set. pfn_notify has the same blocking
  // rule as in buildProgram.
  return m_Wrapper->clLinkProgram(context, num_devices, device_list, options, num_input_programs,
                                  input_programs, pfn_notify, user_data, errcode_ret);
}

cl_int CLApi::unloadPlatformCompiler(cl_platform_id platform) {
  return m_Wrapper->clUnloadPlatformCompiler(platform);
}

cl_int CLApi::getKernelArgInfo(cl_kernel kernel, cl_uint arg_indx, cl_kernel_arg_info param_name,
                               size_t param_value_size, void* param_value,
                               size_t* param_value_size_ret) {
  return m_Wrapper->clGetKernelArgInfo(kernel, arg_indx, param_name, param_value_size, param_value,
                                       param_value_size_ret);
}

cl_int CLApi::enqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void* pattern,
                                size_t pattern_size, size_t offset, size_t size,
                                cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                cl_event* event) {
  // offset and size must be multiples of pattern_size. For example, a 4-byte pattern can fill 64
  // bytes at offset 8.
  return m_Wrapper->clEnqueueFillBuffer(command_queue, buffer, pattern, pattern_size, offset, size,
                                        num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueFillImage(cl_command_queue command_queue, cl_mem image, const void* fill_color,
                               const size_t* origin, const size_t* region,
                               cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                               cl_event* event) {
  return m_Wrapper->clEnqueueFillImage(command_queue, image, fill_color, origin, region,
                                       num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint num_mem_objects,
                                       const cl_mem* mem_objects, cl_mem_migration_flags flags,
                                       cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueMigrateMemObjects(command_queue, num_mem_objects, mem_objects, flags,
                                               num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueMarkerWithWaitList(cl_command_queue command_queue,
                                        cl_uint num_events_in_wait_list,
                                        const cl_event* event_wait_list, cl_event* event) {
  // With an empty wait list, the marker waits for all earlier commands in the queue.
  return m_Wrapper->clEnqueueMarkerWithWaitList(command_queue, num_events_in_wait_list,
                                                event_wait_list, event);
}

cl_int CLApi::enqueueBarrierWithWaitList(cl_command_queue command_queue,
                                         cl_uint num_events_in_wait_list,
                                         const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueBarrierWithWaitList(command_queue, num_events_in_wait_list,
                                                 event_wait_list, event);
}

void* CLApi::getExtensionFunctionAddressForPlatform(cl_platform_id platform,
                                                    const char* func_name) {
  return m_Wrapper->clGetExtensionFunctionAddressForPlatform(platform, func_name);
}

cl_command_queue CLApi::createCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                         const cl_queue_properties* properties,
                                                         cl_int* errcode_ret) {
  // properties is a zero-terminated list of key and value pairs.
  return m_Wrapper->clCreateCommandQueueWithProperties(context, device, properties, errcode_ret);
}

cl_mem CLApi::createPipe(cl_context context, cl_mem_flags flags, cl_uint pipe_packet_size,
                         cl_uint pipe_max_packets, const cl_pipe_properties* properties,
                         cl_int* errcode_ret) {
  return m_Wrapper->clCreatePipe(context, flags, pipe_packet_size, pipe_max_packets, properties,
                                 errcode_ret);
}

cl_int CLApi::getPipeInfo(cl_mem pipe, cl_pipe_info param_name, size_t param_value_size,
                          void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetPipeInfo(pipe, param_name, param_value_size, param_value,
                                  param_value_size_ret);
}

void* CLApi::SVMAlloc(cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment) {
  // Returns null on failure, and no error code is available. An alignment of 0 selects the default
  // alignment.
  return m_Wrapper->clSVMAlloc(context, flags, size, alignment);
}

void CLApi::SVMFree(cl_context context, void* svm_pointer) {
  // clSVMFree returns void, and returning a void call from a void function is valid C++.
  return m_Wrapper->clSVMFree(context, svm_pointer);
}

cl_int CLApi::setKernelArgSVMPointer(cl_kernel kernel, cl_uint arg_index, const void* arg_value) {
  // arg_value is the SVM pointer itself, not its address as in setKernelArg.
  return m_Wrapper->clSetKernelArgSVMPointer(kernel, arg_index, arg_value);
}

cl_int CLApi::setKernelExecInfo(cl_kernel kernel, cl_kernel_exec_info param_name,
                                size_t param_value_size, const void* param_value) {
  return m_Wrapper->clSetKernelExecInfo(kernel, param_name, param_value_size, param_value);
}

cl_int CLApi::enqueueSVMFree(
    cl_command_queue command_queue, cl_uint num_svm_pointers, void* svm_pointers[],
    void(CL_CALLBACK* pfn_free_func)(cl_command_queue queue, cl_uint num_svm_pointers,
                                     void* svm_pointers[], void* user_data),
    void* user_data, cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
    cl_event* event) {
  return m_Wrapper->clEnqueueSVMFree(command_queue, num_svm_pointers, svm_pointers, pfn_free_func,
                                     user_data, num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueSVMMemcpy(cl_command_queue command_queue, cl_bool blocking_copy, void* dst_ptr,
                               const void* src_ptr, size_t size, cl_uint num_events_in_wait_list,
                               const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueSVMMemcpy(command_queue, blocking_copy, dst_ptr, src_ptr, size,
                                       num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueSVMMemFill(cl_command_queue command_queue, void* svm_ptr, const void* pattern,
                                size_t pattern_size, size_t size, cl_uint num_events_in_wait_list,
                                const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueSVMMemFill(command_queue, svm_ptr, pattern, pattern_size, size,
                                        num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueSVMMap(cl_command_queue command_queue, cl_bool blocking_map,
                            cl_map_flags flags, void* svm_ptr, size_t size,
                            cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                            cl_event* event) {
  return m_Wrapper->clEnqueueSVMMap(command_queue, blocking_map, flags, svm_ptr, size,
                                    num_events_in_wait_list, event_wait_list, event);
}

cl_int CLApi::enqueueSVMUnmap(cl_command_queue command_queue, void* svm_ptr,
                              cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                              cl_event* event) {
  return m_Wrapper->clEnqueueSVMUnmap(command_queue, svm_ptr, num_events_in_wait_list,
                                      event_wait_list, event);
}

cl_int CLApi::setDefaultDeviceCommandQueue(cl_context context, cl_device_id device,
                                           cl_command_queue command_queue) {
  return m_Wrapper->clSetDefaultDeviceCommandQueue(context, device, command_queue);
}

cl_int CLApi::getDeviceAndHostTimer(cl_device_id device, cl_ulong* device_timestamp,
                                    cl_ulong* host_timestamp) {
  // The device and host timestamps are sampled together, so the two clocks can be matched.
  return m_Wrapper->clGetDeviceAndHostTimer(device, device_timestamp, host_timestamp);
}

cl_int CLApi::getHostTimer(cl_device_id device, cl_ulong* host_timestamp) {
  return m_Wrapper->clGetHostTimer(device, host_timestamp);
}

cl_sampler CLApi::createSamplerWithProperties(cl_context context,
                                              const cl_sampler_properties* sampler_properties,
                                              cl_int* errcode_ret) {
  return m_Wrapper->clCreateSamplerWithProperties(context, sampler_properties, errcode_ret);
}

cl_kernel CLApi::cloneKernel(cl_kernel source_kernel, cl_int* errcode_ret) {
  // The clone starts with the argument values already set on the source kernel.
  return m_Wrapper->clCloneKernel(source_kernel, errcode_ret);
}

cl_int CLApi::getKernelSubGroupInfo(cl_kernel kernel, cl_device_id device,
                                    cl_kernel_sub_group_info param_name, size_t input_value_size,
                                    const void* input_value, size_t param_value_size,
                                    void* param_value, size_t* param_value_size_ret) {
  return m_Wrapper->clGetKernelSubGroupInfo(kernel, device, param_name, input_value_size,
                                            input_value, param_value_size, param_value,
                                            param_value_size_ret);
}

cl_int CLApi::enqueueSVMMigrateMem(cl_command_queue command_queue, cl_uint num_svm_pointers,
                                   const void** svm_pointers, const size_t* sizes,
                                   cl_mem_migration_flags flags, cl_uint num_events_in_wait_list,
                                   const cl_event* event_wait_list, cl_event* event) {
  return m_Wrapper->clEnqueueSVMMigrateMem(command_queue, num_svm_pointers, svm_pointers, sizes,
                                           flags, num_events_in_wait_list, event_wait_list, event);
}

cl_program CLApi::createProgramWithIL(cl_context context, const void* il, size_t length,
                                      cl_int* errcode_ret) {
  // il holds length bytes of intermediate-language binary. A null result means errcode_ret holds
  // the reason.
  return m_Wrapper->clCreateProgramWithIL(context, il, length, errcode_ret);
}

cl_int CLApi::setProgramReleaseCallback(cl_program program,
                                        void(CL_CALLBACK* pfn_notify)(cl_program program,
                                                                      void* user_data),
                                        void* user_data) {
  return m_Wrapper->clSetProgramReleaseCallback(program, pfn_notify, user_data);
}

cl_int CLApi::setProgramSpecializationConstant(cl_program program, cl_uint spec_id,
                                               size_t spec_size, const void* spec_value) {
  return m_Wrapper->clSetProgramSpecializationConstant(program, spec_id, spec_size, spec_value);
}

cl_mem CLApi::importMemoryARM(cl_context context, cl_mem_flags flags,
                              const cl_import_properties_arm* properties, void* memory, size_t size,
                              cl_int* errcode_ret) {
  // This slot is optional and stays null when the library lacks the symbol. In that case the call
  // returns null without writing errcode_ret, so callers must test the result rather than the
  // error code.
  if (m_Wrapper->clImportMemoryARM == nullptr) return nullptr;
  return m_Wrapper->clImportMemoryARM(context, flags, properties, memory, size, errcode_ret);
}

}  // namespace ocl
}  // namespace framework
