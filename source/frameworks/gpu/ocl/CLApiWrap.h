// Run-time loader of the system's OpenCL library. The library does not link against OpenCL:
// framework::ocl::CLApi opens "libOpenCL.so", looks up every entry point it may call into one
// table and makes every OpenCL call through a forwarder of that table.
#pragma once

// The table covers OpenCL 1.0 to 2.2, the deprecated 1.x calls included, so the declarations of
// every version are needed here.
#if defined(__OPENCL_CL_H)
#if !defined(CL_VERSION_2_2) || !defined(CL_USE_DEPRECATED_OPENCL_1_0_APIS)
#error \
    "CLApiWrap.h needs the OpenCL 2.2 declarations with the deprecated calls: include it before <CL/cl.h>"
#endif
#else
#undef CL_TARGET_OPENCL_VERSION
// Target version 300 makes the headers define CL_VERSION_2_2, the macro the check above looks for,
// and declare every entry point the table names. The #undef first drops any target set earlier in
// the build, so this value wins. The six deprecation macros keep 1.x and 2.x calls such as
// clCreateImage2D and clEnqueueMarker declared, because their slots take their types from those
// declarations.
#define CL_TARGET_OPENCL_VERSION 300
#define CL_USE_DEPRECATED_OPENCL_1_0_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_2_0_APIS
#define CL_USE_DEPRECATED_OPENCL_2_1_APIS
#define CL_USE_DEPRECATED_OPENCL_2_2_APIS
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <CL/cl_gl.h>

#include <string>

// The required entry points in lookup order, which is also the order of the table. The table
// ends with the one optional entry point, clImportMemoryARM.
#define QV_CL_REQUIRED_ENTRY_POINTS(X)        \
  X(clGetPlatformIDs)                         \
  X(clGetPlatformInfo)                        \
  X(clGetDeviceIDs)                           \
  X(clGetDeviceInfo)                          \
  X(clCreateContext)                          \
  X(clCreateContextFromType)                  \
  X(clRetainContext)                          \
  X(clReleaseContext)                         \
  X(clGetContextInfo)                         \
  X(clRetainCommandQueue)                     \
  X(clReleaseCommandQueue)                    \
  X(clGetCommandQueueInfo)                    \
  X(clCreateBuffer)                           \
  X(clRetainMemObject)                        \
  X(clReleaseMemObject)                       \
  X(clGetSupportedImageFormats)               \
  X(clGetMemObjectInfo)                       \
  X(clGetImageInfo)                           \
  X(clRetainSampler)                          \
  X(clReleaseSampler)                         \
  X(clGetSamplerInfo)                         \
  X(clCreateProgramWithSource)                \
  X(clCreateProgramWithBinary)                \
  X(clRetainProgram)                          \
  X(clReleaseProgram)                         \
  X(clBuildProgram)                           \
  X(clGetProgramInfo)                         \
  X(clGetProgramBuildInfo)                    \
  X(clCreateKernel)                           \
  X(clCreateKernelsInProgram)                 \
  X(clRetainKernel)                           \
  X(clReleaseKernel)                          \
  X(clSetKernelArg)                           \
  X(clGetKernelInfo)                          \
  X(clGetKernelWorkGroupInfo)                 \
  X(clWaitForEvents)                          \
  X(clGetEventInfo)                           \
  X(clRetainEvent)                            \
  X(clReleaseEvent)                           \
  X(clGetEventProfilingInfo)                  \
  X(clFlush)                                  \
  X(clFinish)                                 \
  X(clEnqueueReadBuffer)                      \
  X(clEnqueueWriteBuffer)                     \
  X(clEnqueueCopyBuffer)                      \
  X(clEnqueueReadImage)                       \
  X(clEnqueueWriteImage)                      \
  X(clEnqueueCopyImage)                       \
  X(clEnqueueCopyImageToBuffer)               \
  X(clEnqueueCopyBufferToImage)               \
  X(clEnqueueMapBuffer)                       \
  X(clEnqueueMapImage)                        \
  X(clEnqueueUnmapMemObject)                  \
  X(clEnqueueNDRangeKernel)                   \
  X(clEnqueueNativeKernel)                    \
  X(clCreateImage2D)                          \
  X(clCreateImage3D)                          \
  X(clEnqueueMarker)                          \
  X(clEnqueueWaitForEvents)                   \
  X(clEnqueueBarrier)                         \
  X(clUnloadCompiler)                         \
  X(clGetExtensionFunctionAddress)            \
  X(clCreateCommandQueue)                     \
  X(clCreateSampler)                          \
  X(clEnqueueTask)                            \
  X(clCreateSubBuffer)                        \
  X(clSetMemObjectDestructorCallback)         \
  X(clCreateUserEvent)                        \
  X(clSetUserEventStatus)                     \
  X(clSetEventCallback)                       \
  X(clEnqueueReadBufferRect)                  \
  X(clEnqueueWriteBufferRect)                 \
  X(clEnqueueCopyBufferRect)                  \
  X(clCreateSubDevices)                       \
  X(clRetainDevice)                           \
  X(clReleaseDevice)                          \
  X(clCreateImage)                            \
  X(clCreateFromGLTexture)                    \
  X(clCreateProgramWithBuiltInKernels)        \
  X(clCompileProgram)                         \
  X(clLinkProgram)                            \
  X(clUnloadPlatformCompiler)                 \
  X(clGetKernelArgInfo)                       \
  X(clEnqueueFillBuffer)                      \
  X(clEnqueueFillImage)                       \
  X(clEnqueueMigrateMemObjects)               \
  X(clEnqueueMarkerWithWaitList)              \
  X(clEnqueueBarrierWithWaitList)             \
  X(clGetExtensionFunctionAddressForPlatform) \
  X(clCreateCommandQueueWithProperties)       \
  X(clCreatePipe)                             \
  X(clGetPipeInfo)                            \
  X(clSVMAlloc)                               \
  X(clSVMFree)                                \
  X(clSetKernelArgSVMPointer)                 \
  X(clSetKernelExecInfo)                      \
  X(clEnqueueSVMFree)                         \
  X(clEnqueueSVMMemcpy)                       \
  X(clEnqueueSVMMemFill)                      \
  X(clEnqueueSVMMap)                          \
  X(clEnqueueSVMUnmap)                        \
  X(clSetDefaultDeviceCommandQueue)           \
  X(clGetDeviceAndHostTimer)                  \
  X(clGetHostTimer)                           \
  X(clCreateSamplerWithProperties)            \
  X(clCloneKernel)                            \
  X(clGetKernelSubGroupInfo)                  \
  X(clEnqueueSVMMigrateMem)                   \
  X(clCreateProgramWithIL)                    \
  X(clSetProgramReleaseCallback)              \
  X(clSetProgramSpecializationConstant)

namespace framework {
namespace ocl {

// The entry-point table: one pointer per entry point, in lookup order.
struct CLApiWrapper_t {
// Each slot's type comes from the header's own declaration of the function, so argument types and
// calling convention follow the OpenCL headers; the clFlush slot, for example, points to a
// function taking cl_command_queue and returning cl_int. The :: qualifier keeps the lookup on the
// global function even though the struct declares a member of the same name.
#define QV_CL_SLOT(name) decltype(&::name) name;
  // Expands to 111 pointer members in list order. Because lookup stops at the first missing
  // required entry point, the order decides which slots are filled after a partial failure: if
  // clCreatePipe, entry 91, were missing, entries 1 to 90 would be set and 91 to 111 would stay
  // null.
  QV_CL_REQUIRED_ENTRY_POINTS(QV_CL_SLOT)
#undef QV_CL_SLOT
  decltype(&::clImportMemoryARM) clImportMemoryARM;

  // Looks every entry point up in library, in order. A missing required one is logged with
  // "error" and ends the lookup with false (the slots from it on stay null); a missing
  // clImportMemoryARM is logged with "warning" and leaves its slot null.
  bool loadSymbols(void* library);
};

// 111 required slots plus clImportMemoryARM make 112. The assertion fails the build when a list
// entry is added or dropped without updating the number, or when a member that is not
// pointer-sized is added. It also depends on function pointers having the size of void* and on
// there being no padding between slots.
static_assert(sizeof(CLApiWrapper_t) == 112 * sizeof(void*), "one pointer per entry point");

// Pairs the opened library handle with the table looked up from it. Each forwarder reads its entry
// from m_Wrapper, so the forwarders only make sense between a successful construction and
// releaseResources.
class CLApi {
 public:
  // Opens "libOpenCL.so" and loads the table. Throws std::runtime_error when the library
  // cannot be opened or a required entry point is missing; nothing stays open then.
  CLApi();
  ~CLApi();
  // Copying is deleted because a copy would hold the same m_LibHandle and m_Wrapper, and releasing
  // through one object would leave the other calling into a closed library. With these declared,
  // no move operations are generated either, so a CLApi stays at the address where it was built.
  CLApi(const CLApi&) = delete;
  CLApi& operator=(const CLApi&) = delete;

  // Releases the table and closes the library; the result of dlclose, or 0 without a library.
  int releaseResources();

  // These setup and teardown steps are public and take the library and table as plain arguments.
  // loadLibraryFromPath takes a path and a void** out-parameter, and initApis takes an opened
  // library with a void** for the table, which is untyped here even though the table is a
  // CLApiWrapper_t.
  bool loadLibraryFromPath(const std::string& path, void** handle);
  bool initApis(void* library, void** table);
  void releaseApis(void* table);
  void releaseLibHandle(void* library);

  // Forwarders: each calls its table entry with its arguments and returns its result.
  // importMemoryARM returns null and leaves errcode_ret untouched when the runtime has no
  // clImportMemoryARM.
  cl_int getPlatformIDs(cl_uint num_entries, cl_platform_id* platforms, cl_uint* num_platforms);
  // OpenCL info queries follow a two-call pattern: pass param_value_size 0 and a null param_value
  // to learn the size in param_value_size_ret, allocate, then call again. For string parameters
  // such as CL_PLATFORM_NAME the size includes the terminating null, so a 6-character name reports
  // 7.
  cl_int getPlatformInfo(cl_platform_id platform, cl_platform_info param_name,
                         size_t param_value_size, void* param_value, size_t* param_value_size_ret);
  // With num_entries 0 and a null devices pointer, only the count is written to num_devices. When
  // no device of device_type exists, the call fails with CL_DEVICE_NOT_FOUND instead of reporting
  // zero devices.
  cl_int getDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries,
                      cl_device_id* devices, cl_uint* num_devices);
  // param_value must fit the parameter's type. CL_DEVICE_MAX_WORK_ITEM_SIZES, for example, fills
  // one size_t per work-item dimension, so 3 dimensions on a 64-bit host need 24 bytes.
  cl_int getDeviceInfo(cl_device_id device, cl_device_info param_name, size_t param_value_size,
                       void* param_value, size_t* param_value_size_ret);
  // pfn_notify may be called by the runtime from other threads to report errors in the context, so
  // user_data must outlive the context. A null return comes with the reason in errcode_ret when
  // that pointer is not null.
  cl_context createContext(const cl_context_properties* properties, cl_uint num_devices,
                           const cl_device_id* devices,
                           void(CL_CALLBACK* pfn_notify)(const char* errinfo,
                                                         const void* private_info, size_t cb,
                                                         void* user_data),
                           void* user_data, cl_int* errcode_ret);
  // The runtime picks the devices itself by device_type, inside the platform named by
  // CL_CONTEXT_PLATFORM in properties, instead of taking an explicit device list.
  cl_context createContextFromType(const cl_context_properties* properties,
                                   cl_device_type device_type,
                                   void(CL_CALLBACK* pfn_notify)(const char* errinfo,
                                                                 const void* private_info,
                                                                 size_t cb, void* user_data),
                                   void* user_data, cl_int* errcode_ret);
  // Each create or retain must be matched by one release. The context is destroyed once its count
  // reaches zero and the objects attached to it have been released.
  cl_int retainContext(cl_context context);
  cl_int releaseContext(cl_context context);
  cl_int getContextInfo(cl_context context, cl_context_info param_name, size_t param_value_size,
                        void* param_value, size_t* param_value_size_ret);
  cl_int retainCommandQueue(cl_command_queue command_queue);
  cl_int releaseCommandQueue(cl_command_queue command_queue);
  cl_int getCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info param_name,
                             size_t param_value_size, void* param_value,
                             size_t* param_value_size_ret);
  // host_ptr must be null unless flags include CL_MEM_USE_HOST_PTR or CL_MEM_COPY_HOST_PTR, and
  // must be non-null when they do. A size of 0 fails with CL_INVALID_BUFFER_SIZE.
  cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr,
                      cl_int* errcode_ret);
  cl_int retainMemObject(cl_mem memobj);
  cl_int releaseMemObject(cl_mem memobj);
  // Uses the count-then-fill pattern: num_entries 0 with a null image_formats writes only the
  // number of formats for these flags and this image type to num_image_formats.
  cl_int getSupportedImageFormats(cl_context context, cl_mem_flags flags,
                                  cl_mem_object_type image_type, cl_uint num_entries,
                                  cl_image_format* image_formats, cl_uint* num_image_formats);
  cl_int getMemObjectInfo(cl_mem memobj, cl_mem_info param_name, size_t param_value_size,
                          void* param_value, size_t* param_value_size_ret);
  cl_int getImageInfo(cl_mem image, cl_image_info param_name, size_t param_value_size,
                      void* param_value, size_t* param_value_size_ret);
  cl_int retainSampler(cl_sampler sampler);
  cl_int releaseSampler(cl_sampler sampler);
  cl_int getSamplerInfo(cl_sampler sampler, cl_sampler_info param_name, size_t param_value_size,
                        void* param_value, size_t* param_value_size_ret);
  // lengths may be null, meaning every string is null-terminated; a 0 entry means the same for
  // that one string. So count 2 with lengths {0, 10} reads the first string up to its null and
  // takes exactly 10 characters of the second.
  cl_program createProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                     const size_t* lengths, cl_int* errcode_ret);
  // binary_status, when not null, receives one status per device, so it needs num_devices entries.
  // A program made from binaries still has to go through buildProgram before kernels can be
  // created from it.
  cl_program createProgramWithBinary(cl_context context, cl_uint num_devices,
                                     const cl_device_id* device_list, const size_t* lengths,
                                     const unsigned char** binaries, cl_int* binary_status,
                                     cl_int* errcode_ret);
  cl_int retainProgram(cl_program program);
  cl_int releaseProgram(cl_program program);
  // With pfn_notify null the call blocks until the build ends; with a callback it may return at
  // once and report completion through the callback. After CL_BUILD_PROGRAM_FAILURE, the compiler
  // messages come from getProgramBuildInfo with CL_PROGRAM_BUILD_LOG.
  cl_int buildProgram(cl_program program, cl_uint num_devices, const cl_device_id* device_list,
                      const char* options,
                      void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                      void* user_data);
  cl_int getProgramInfo(cl_program program, cl_program_info param_name, size_t param_value_size,
                        void* param_value, size_t* param_value_size_ret);
  // Results are per device, so device must be one the program was built for. The build log uses
  // the size-query pattern, and its size includes the terminating null.
  cl_int getProgramBuildInfo(cl_program program, cl_device_id device,
                             cl_program_build_info param_name, size_t param_value_size,
                             void* param_value, size_t* param_value_size_ret);
  // kernel_name must name a __kernel function of a program already built for the context's
  // devices. Otherwise the call returns null, with CL_INVALID_PROGRAM_EXECUTABLE or
  // CL_INVALID_KERNEL_NAME in errcode_ret.
  cl_kernel createKernel(cl_program program, const char* kernel_name, cl_int* errcode_ret);
  cl_int createKernelsInProgram(cl_program program, cl_uint num_kernels, cl_kernel* kernels,
                                cl_uint* num_kernels_ret);
  cl_int retainKernel(cl_kernel kernel);
  cl_int releaseKernel(cl_kernel kernel);
  // arg_size is the size of what arg_value points at: for a buffer, pass sizeof(cl_mem) and the
  // address of the cl_mem. For a __local argument, pass the byte count with a null arg_value, so
  // 256 floats give 1024. Values persist across enqueues until set again.
  cl_int setKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size, const void* arg_value);
  cl_int getKernelInfo(cl_kernel kernel, cl_kernel_info param_name, size_t param_value_size,
                       void* param_value, size_t* param_value_size_ret);
  // CL_KERNEL_WORK_GROUP_SIZE gives the largest work-group size for this kernel on this device. It
  // can be lower than the device's CL_DEVICE_MAX_WORK_GROUP_SIZE because of the kernel's resource
  // use.
  cl_int getKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                cl_kernel_work_group_info param_name, size_t param_value_size,
                                void* param_value, size_t* param_value_size_ret);
  // Blocks the host until every listed event has completed. num_events 0 or a null event_list
  // fails with CL_INVALID_VALUE.
  cl_int waitForEvents(cl_uint num_events, const cl_event* event_list);
  cl_int getEventInfo(cl_event event, cl_event_info param_name, size_t param_value_size,
                      void* param_value, size_t* param_value_size_ret);
  cl_int retainEvent(cl_event event);
  cl_int releaseEvent(cl_event event);
  // Returns CL_PROFILING_INFO_NOT_AVAILABLE unless the queue was created with
  // CL_QUEUE_PROFILING_ENABLE and the command has completed. Timestamps are in nanoseconds, so
  // START 1000 and END 4500 mean a 3.5 microsecond command.
  cl_int getEventProfilingInfo(cl_event event, cl_profiling_info param_name,
                               size_t param_value_size, void* param_value,
                               size_t* param_value_size_ret);
  // flush only submits the queued commands to the device; finish also blocks until all of them
  // have completed.
  cl_int flush(cl_command_queue command_queue);
  cl_int finish(cl_command_queue command_queue);
  // With blocking_read CL_FALSE, ptr must not be read or freed until event, or a later finish,
  // shows completion. offset plus size must stay inside the buffer: offset 96 with size 64 needs a
  // buffer of at least 160 bytes.
  cl_int enqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read,
                           size_t offset, size_t size, void* ptr, cl_uint num_events_in_wait_list,
                           const cl_event* event_wait_list, cl_event* event);
  // With blocking_write CL_FALSE the runtime may still read ptr after the call returns, so that
  // host memory must stay unchanged until the write completes.
  cl_int enqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write,
                            size_t offset, size_t size, const void* ptr,
                            cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                            cl_event* event);
  // Copying between overlapping regions of one buffer fails with CL_MEM_COPY_OVERLAP.
  cl_int enqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                           size_t src_offset, size_t dst_offset, size_t size,
                           cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                           cl_event* event);
  // origin and region hold three values each; for a 2D image, origin[2] must be 0 and region[2]
  // must be 1. row_pitch 0 means tightly packed rows, so a 640-pixel RGBA8 row is taken as 2560
  // bytes.
  cl_int enqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read,
                          const size_t* origin, const size_t* region, size_t row_pitch,
                          size_t slice_pitch, void* ptr, cl_uint num_events_in_wait_list,
                          const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueWriteImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_write,
                           const size_t* origin, const size_t* region, size_t input_row_pitch,
                           size_t input_slice_pitch, const void* ptr,
                           cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                           cl_event* event);
  // The source and destination images must have the same image format.
  cl_int enqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image,
                          const size_t* src_origin, const size_t* dst_origin, const size_t* region,
                          cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                          cl_event* event);
  cl_int enqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image,
                                  cl_mem dst_buffer, const size_t* src_origin, const size_t* region,
                                  size_t dst_offset, cl_uint num_events_in_wait_list,
                                  const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer,
                                  cl_mem dst_image, size_t src_offset, const size_t* dst_origin,
                                  const size_t* region, cl_uint num_events_in_wait_list,
                                  const cl_event* event_wait_list, cl_event* event);
  // The returned host pointer stays valid until enqueueUnmapMemObject is called with that same
  // pointer. With blocking_map CL_FALSE it must not be touched before event completes.
  void* enqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map,
                         cl_map_flags map_flags, size_t offset, size_t size,
                         cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                         cl_event* event, cl_int* errcode_ret);
  // image_row_pitch must be non-null. It receives the row stride of the mapped region, which can
  // exceed width times pixel size, so host code must step from row to row by it.
  void* enqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map,
                        cl_map_flags map_flags, const size_t* origin, const size_t* region,
                        size_t* image_row_pitch, size_t* image_slice_pitch,
                        cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                        cl_event* event, cl_int* errcode_ret);
  // mapped_ptr must come from a map of memobj, and each map needs its own unmap.
  cl_int enqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void* mapped_ptr,
                               cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                               cl_event* event);
  // work_dim is 1 to 3, and each global_work_size entry counts work-items; a null local_work_size
  // lets the runtime choose. With a local size given, OpenCL 1.x requires each global size to be
  // divisible by it: global 1000 with local 64 fails, while 1024 runs 16 groups.
  cl_int enqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
                              const size_t* global_work_offset, const size_t* global_work_size,
                              const size_t* local_work_size, cl_uint num_events_in_wait_list,
                              const cl_event* event_wait_list, cl_event* event);
  // args is copied before the call returns. mem_list and args_mem_loc name the cl_mem handles
  // inside that copy, which are replaced by pointers to the memory before user_func runs.
  cl_int enqueueNativeKernel(cl_command_queue command_queue, void(CL_CALLBACK* user_func)(void*),
                             void* args, size_t cb_args, cl_uint num_mem_objects,
                             const cl_mem* mem_list, const void** args_mem_loc,
                             cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                             cl_event* event);
  // Deprecated from 1.2 on in favour of createImage with a cl_image_desc. image_row_pitch 0 means
  // packed rows, and a non-zero pitch is allowed only together with host_ptr.
  cl_mem createImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                       size_t image_width, size_t image_height, size_t image_row_pitch,
                       void* host_ptr, cl_int* errcode_ret);
  cl_mem createImage3D(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                       size_t image_width, size_t image_height, size_t image_depth,
                       size_t image_row_pitch, size_t image_slice_pitch, void* host_ptr,
                       cl_int* errcode_ret);
  // These 1.1 forms of marker, wait and barrier are replaced from 1.2 on by
  // enqueueMarkerWithWaitList and enqueueBarrierWithWaitList.
  cl_int enqueueMarker(cl_command_queue command_queue, cl_event* event);
  cl_int enqueueWaitForEvents(cl_command_queue command_queue, cl_uint num_events,
                              const cl_event* event_list);
  cl_int enqueueBarrier(cl_command_queue command_queue);
  cl_int unloadCompiler(void);
  // Returns null for unknown names, and the result must be cast to the extension's function type
  // before it is called. From 1.2 on, the per-platform lookup further down replaces it.
  void* getExtensionFunctionAddress(const char* func_name);
  // Deprecated in 2.0. properties is a bit field; CL_QUEUE_PROFILING_ENABLE there is what
  // getEventProfilingInfo needs.
  cl_command_queue createCommandQueue(cl_context context, cl_device_id device,
                                      cl_command_queue_properties properties, cl_int* errcode_ret);
  cl_sampler createSampler(cl_context context, cl_bool normalized_coords,
                           cl_addressing_mode addressing_mode, cl_filter_mode filter_mode,
                           cl_int* errcode_ret);
  // Runs the kernel as a single work-item, the same as enqueueNDRangeKernel with work_dim 1 and
  // global and local sizes of 1.
  cl_int enqueueTask(cl_command_queue command_queue, cl_kernel kernel,
                     cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                     cl_event* event);
  // For CL_BUFFER_CREATE_TYPE_REGION, buffer_create_info points at a cl_buffer_region. Its origin
  // must be a multiple of CL_DEVICE_MEM_BASE_ADDR_ALIGN, which is given in bits, so 1024 bits
  // means origins in 128-byte steps.
  cl_mem createSubBuffer(cl_mem buffer, cl_mem_flags flags,
                         cl_buffer_create_type buffer_create_type, const void* buffer_create_info,
                         cl_int* errcode_ret);
  // Callbacks run when memobj is deleted, in the reverse of the order in which they were
  // registered.
  cl_int setMemObjectDestructorCallback(cl_mem memobj,
                                        void(CL_CALLBACK* pfn_notify)(cl_mem memobj,
                                                                      void* user_data),
                                        void* user_data);
  // The event starts as CL_SUBMITTED. Commands waiting on it stay blocked until setUserEventStatus
  // sets CL_COMPLETE or a negative error, and the status can be set only once.
  cl_event createUserEvent(cl_context context, cl_int* errcode_ret);
  cl_int setUserEventStatus(cl_event event, cl_int execution_status);
  // Callbacks may run on another thread and must not call blocking functions such as finish or
  // waitForEvents.
  cl_int setEventCallback(cl_event event, cl_int command_exec_callback_type,
                          void(CL_CALLBACK* pfn_notify)(cl_event event, cl_int event_command_status,
                                                        void* user_data),
                          void* user_data);
  // Pitches of 0 mean packed data: the row pitch becomes region[0] and the slice pitch region[1]
  // times the row pitch. region[0] is in bytes, so a 16 by 8 block of floats is region {64, 8, 1}
  // with a packed row pitch of 64.
  cl_int enqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read,
                               const size_t* buffer_origin, const size_t* host_origin,
                               const size_t* region, size_t buffer_row_pitch,
                               size_t buffer_slice_pitch, size_t host_row_pitch,
                               size_t host_slice_pitch, void* ptr, cl_uint num_events_in_wait_list,
                               const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer,
                                cl_bool blocking_write, const size_t* buffer_origin,
                                const size_t* host_origin, const size_t* region,
                                size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                size_t host_row_pitch, size_t host_slice_pitch, const void* ptr,
                                cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                cl_event* event);
  cl_int enqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                               const size_t* src_origin, const size_t* dst_origin,
                               const size_t* region, size_t src_row_pitch, size_t src_slice_pitch,
                               size_t dst_row_pitch, size_t dst_slice_pitch,
                               cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                               cl_event* event);
  // Uses the count-then-fill pattern of getDeviceIDs. retainDevice and releaseDevice change counts
  // only for sub-devices; on root devices they leave the count unchanged.
  cl_int createSubDevices(cl_device_id in_device, const cl_device_partition_property* properties,
                          cl_uint num_devices, cl_device_id* out_devices, cl_uint* num_devices_ret);
  cl_int retainDevice(cl_device_id device);
  cl_int releaseDevice(cl_device_id device);
  // image_desc's image_type selects 1D, 2D, 3D, array or buffer images, and its pitches must be 0
  // when host_ptr is null.
  cl_mem createImage(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                     const cl_image_desc* image_desc, void* host_ptr, cl_int* errcode_ret);
  // The context must have been created to share with an OpenGL context; texture and miplevel name
  // the GL image the cl_mem refers to.
  cl_mem createFromGLTexture(cl_context context, cl_mem_flags flags, cl_GLenum target,
                             cl_GLint miplevel, cl_GLuint texture, cl_int* errcode_ret);
  cl_program createProgramWithBuiltInKernels(cl_context context, cl_uint num_devices,
                                             const cl_device_id* device_list,
                                             const char* kernel_names, cl_int* errcode_ret);
  // compileProgram builds an object per device from source, with input_headers supplying the files
  // named by header_include_names. linkProgram then joins compiled programs into an executable,
  // the two-step form of buildProgram.
  cl_int compileProgram(cl_program program, cl_uint num_devices, const cl_device_id* device_list,
                        const char* options, cl_uint num_input_headers,
                        const cl_program* input_headers, const char** header_include_names,
                        void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                        void* user_data);
  cl_program linkProgram(cl_context context, cl_uint num_devices, const cl_device_id* device_list,
                         const char* options, cl_uint num_input_programs,
                         const cl_program* input_programs,
                         void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data),
                         void* user_data, cl_int* errcode_ret);
  cl_int unloadPlatformCompiler(cl_platform_id platform);
  // Argument info is available only for programs created from source and built with
  // -cl-kernel-arg-info; otherwise the call returns CL_KERNEL_ARG_INFO_NOT_AVAILABLE.
  cl_int getKernelArgInfo(cl_kernel kernel, cl_uint arg_indx, cl_kernel_arg_info param_name,
                          size_t param_value_size, void* param_value, size_t* param_value_size_ret);
  // pattern_size is a power of two from 1 to 128, and offset and size must be multiples of it. A
  // 4-byte pattern over size 64 is written 16 times.
  cl_int enqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void* pattern,
                           size_t pattern_size, size_t offset, size_t size,
                           cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                           cl_event* event);
  cl_int enqueueFillImage(cl_command_queue command_queue, cl_mem image, const void* fill_color,
                          const size_t* origin, const size_t* region,
                          cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                          cl_event* event);
  // flags 0 moves the objects to the queue's device, and CL_MIGRATE_MEM_OBJECT_HOST moves them to
  // the host.
  cl_int enqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint num_mem_objects,
                                  const cl_mem* mem_objects, cl_mem_migration_flags flags,
                                  cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                  cl_event* event);
  // An empty wait list makes the marker wait for every command enqueued before it; the barrier
  // form also holds back commands enqueued after it.
  cl_int enqueueMarkerWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list,
                                   const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueBarrierWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event* event);
  void* getExtensionFunctionAddressForPlatform(cl_platform_id platform, const char* func_name);
  // properties is a zero-terminated list of name and value pairs, such as {CL_QUEUE_PROPERTIES,
  // CL_QUEUE_PROFILING_ENABLE, 0}, or null for the defaults.
  cl_command_queue createCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                    const cl_queue_properties* properties,
                                                    cl_int* errcode_ret);
  // The pipe holds up to pipe_max_packets packets of pipe_packet_size bytes each, so 256 packets
  // of 16 bytes hold 4096 bytes. properties must be null in OpenCL 2.0.
  cl_mem createPipe(cl_context context, cl_mem_flags flags, cl_uint pipe_packet_size,
                    cl_uint pipe_max_packets, const cl_pipe_properties* properties,
                    cl_int* errcode_ret);
  cl_int getPipeInfo(cl_mem pipe, cl_pipe_info param_name, size_t param_value_size,
                     void* param_value, size_t* param_value_size_ret);
  // alignment 0 asks for the default alignment; any other value must be a power of two. No error
  // code is returned, so a null result is the only sign of failure, and SVMFree must get the
  // context that allocated.
  void* SVMAlloc(cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment);
  void SVMFree(cl_context context, void* svm_pointer);
  cl_int setKernelArgSVMPointer(cl_kernel kernel, cl_uint arg_index, const void* arg_value);
  cl_int setKernelExecInfo(cl_kernel kernel, cl_kernel_exec_info param_name,
                           size_t param_value_size, const void* param_value);
  // With pfn_free_func null the runtime frees the pointers itself; with a callback, the callback
  // must free them.
  cl_int enqueueSVMFree(cl_command_queue command_queue, cl_uint num_svm_pointers,
                        void* svm_pointers[],
                        void(CL_CALLBACK* pfn_free_func)(cl_command_queue queue,
                                                         cl_uint num_svm_pointers,
                                                         void* svm_pointers[], void* user_data),
                        void* user_data, cl_uint num_events_in_wait_list,
                        const cl_event* event_wait_list, cl_event* event);
  // Copying between overlapping regions fails with CL_MEM_COPY_OVERLAP. With blocking_copy
  // CL_FALSE, neither pointer's memory may be reused before event completes.
  cl_int enqueueSVMMemcpy(cl_command_queue command_queue, cl_bool blocking_copy, void* dst_ptr,
                          const void* src_ptr, size_t size, cl_uint num_events_in_wait_list,
                          const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueSVMMemFill(cl_command_queue command_queue, void* svm_ptr, const void* pattern,
                           size_t pattern_size, size_t size, cl_uint num_events_in_wait_list,
                           const cl_event* event_wait_list, cl_event* event);
  // For coarse-grained SVM, the host may touch svm_ptr only between a completed map and the
  // matching enqueueSVMUnmap.
  cl_int enqueueSVMMap(cl_command_queue command_queue, cl_bool blocking_map, cl_map_flags flags,
                       void* svm_ptr, size_t size, cl_uint num_events_in_wait_list,
                       const cl_event* event_wait_list, cl_event* event);
  cl_int enqueueSVMUnmap(cl_command_queue command_queue, void* svm_ptr,
                         cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                         cl_event* event);
  cl_int setDefaultDeviceCommandQueue(cl_context context, cl_device_id device,
                                      cl_command_queue command_queue);
  // Both timestamps are in nanoseconds and taken as close together as the runtime can, which
  // relates device profiling times to host time.
  cl_int getDeviceAndHostTimer(cl_device_id device, cl_ulong* device_timestamp,
                               cl_ulong* host_timestamp);
  cl_int getHostTimer(cl_device_id device, cl_ulong* host_timestamp);
  cl_sampler createSamplerWithProperties(cl_context context,
                                         const cl_sampler_properties* sampler_properties,
                                         cl_int* errcode_ret);
  // The clone starts with the source kernel's argument values, and setKernelArg on one afterwards
  // does not change the other.
  cl_kernel cloneKernel(cl_kernel source_kernel, cl_int* errcode_ret);
  cl_int getKernelSubGroupInfo(cl_kernel kernel, cl_device_id device,
                               cl_kernel_sub_group_info param_name, size_t input_value_size,
                               const void* input_value, size_t param_value_size, void* param_value,
                               size_t* param_value_size_ret);
  cl_int enqueueSVMMigrateMem(cl_command_queue command_queue, cl_uint num_svm_pointers,
                              const void** svm_pointers, const size_t* sizes,
                              cl_mem_migration_flags flags, cl_uint num_events_in_wait_list,
                              const cl_event* event_wait_list, cl_event* event);
  // il holds length bytes of an intermediate-language module, such as SPIR-V, in place of source
  // text.
  cl_program createProgramWithIL(cl_context context, const void* il, size_t length,
                                 cl_int* errcode_ret);
  cl_int setProgramReleaseCallback(cl_program program,
                                   void(CL_CALLBACK* pfn_notify)(cl_program program,
                                                                 void* user_data),
                                   void* user_data);
  // spec_size must equal the size of the constant's type, and the value takes effect only if set
  // before the program is built.
  cl_int setProgramSpecializationConstant(cl_program program, cl_uint spec_id, size_t spec_size,
                                          const void* spec_value);
  // When the runtime lacks the entry point, errcode_ret is left unchanged, so callers should set
  // it to an error value first; that way a null return is not read as success.
  cl_mem importMemoryARM(cl_context context, cl_mem_flags flags,
                         const cl_import_properties_arm* properties, void* memory, size_t size,
                         cl_int* errcode_ret);

  // Handle of the opened libOpenCL.so. Every table entry is an address inside that library, so it
  // must stay open while m_Wrapper is in use.
  void* m_LibHandle = nullptr;
  // Table whose entries the forwarders call. It is usable only while m_LibHandle stays open, and
  // clImportMemoryARM may be null in it.
  CLApiWrapper_t* m_Wrapper = nullptr;
};

}  // namespace ocl
}  // namespace framework
