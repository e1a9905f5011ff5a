// OpenCL memory objects of the engine (see CLEngineMem.h).
#include "frameworks/gpu/ocl/CLEngineMem.h"

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "frameworks/core/MemoryTraceHelper.h"

namespace framework {
namespace ocl {

namespace {

// Arm import properties: dma-buf memory kept consistent with the host.
const cl_import_properties_arm kMaliImportProperties[] = {
    CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
    CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM, 1, 0};

bool isShared(const CLEngineMem::SharedPtr& shared) {
  return shared.fd >= 1 && shared.addr != nullptr;
}

void fillIonRecord(cl_mem_ion_host_ptr* record, const CLEngineMem::SharedPtr& shared, int line) {
  hr_ixen::Native::memset(record, 0, sizeof *record, "CLEngineMem", line);
  record->ext_host_ptr.allocation_type = CL_MEM_ION_HOST_PTR_QCOM;
  record->ext_host_ptr.host_cache_policy = CL_MEM_HOST_UNCACHED_QCOM;
  record->ion_filedesc = shared.fd;
  record->ion_hostptr = shared.addr;
}

// The Arm import of the graphic buffer; null (logged) when it fails or the runtime lacks it.
cl_mem importMaliBuffer(CLApi* api, cl_context context, cl_mem_flags flags,
                        const CLEngineMem::SharedPtr& shared, size_t bytes) {
  cl_int err = CL_SUCCESS;
  cl_mem mem = api->importMemoryARM(context, flags, kMaliImportProperties,
                                    const_cast<int*>(&shared.fd), bytes, &err);
  if (mem == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngineMem::importMemoryARM()->Error: [%d].", err);
    if (mem != nullptr) api->releaseMemObject(mem);
    return nullptr;
  }
  return mem;
}

cl_channel_order channelOrder(int channels) {
  switch (channels) {
    case 1:
      return CL_R;
    case 2:
      return CL_RG;
    case 3:
      return CL_RGB;
    default:
      return CL_RGBA;
  }
}

cl_channel_type channelType(CLMemDepth depth) {
  switch (depth) {
    case CLMEM_DEPTH_U8:
      return CL_UNSIGNED_INT8;
    case CLMEM_DEPTH_S8:
      return CL_SIGNED_INT8;
    case CLMEM_DEPTH_U16:
      return CL_UNSIGNED_INT16;
    case CLMEM_DEPTH_S16:
      return CL_SIGNED_INT16;
    case CLMEM_DEPTH_F16:
      return CL_HALF_FLOAT;
    case CLMEM_DEPTH_U32:
      return CL_UNSIGNED_INT32;
    case CLMEM_DEPTH_S32:
      return CL_SIGNED_INT32;
    case CLMEM_DEPTH_F32:
      return CL_FLOAT;
    default:
      return CL_SIGNED_INT8;
  }
}

void traceAttach(cl_mem mem, size_t bytes) {
  if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance())
    tracer->attachOCLImageTrace(mem, static_cast<int>(bytes));
}

// What an operation needs of the engine: its context (creation and release) or its queue
// (transfers).
enum class Need { Context, Queue };

// The engine, or null (logged with the code the operation then returns) when it lacks what
// the operation needs.
CLEngine* readyEngine(const char* label, Need need) {
  CLEngine* engine = CLEngine::getInstance();
  const bool ready =
      need == Need::Context ? engine->context() != nullptr : engine->queue() != nullptr;
  if (!ready) {
    ZV_LOGI("CLEngineMem::%s()->Error: [%d], Should call CLEngine::init() first.", label,
            need == Need::Context ? CL_INVALID_CONTEXT : CL_INVALID_PROGRAM);
    return nullptr;
  }
  return engine;
}

}  // namespace

// Picks the creation path by whether shared names a graphic buffer and by the device family. Any
// error code or null result is logged and becomes a null return.
cl_mem CLEngineMem::createBuffer(size_t bytes, const SharedPtr& shared) {
  CLEngine* engine = readyEngine("createBuffer", Need::Context);
  if (engine == nullptr) return nullptr;
  CLApi* api = engine->api();
  cl_int err = CL_SUCCESS;
  cl_mem mem = nullptr;
  const bool sharedMem = isShared(shared);
  if (!sharedMem) {
    mem = api->createBuffer(engine->context(), CL_MEM_READ_WRITE, bytes, nullptr, &err);
  } else if (engine->getDeviceType() == CLEngine::DEVICE_ADRENO) {
    cl_mem_ion_host_ptr ion;
    // The ION record stays in this frame and is read by the create call below.
    fillIonRecord(&ion, shared, 53);
    mem = api->createBuffer(engine->context(),
                            CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE,
                            bytes, &ion, &err);
  } else if (engine->getDeviceType() == CLEngine::DEVICE_MALI) {
    // On Mali the imported buffer is returned as it is, without tracing.
    return importMaliBuffer(api, engine->context(), CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE, shared,
                            bytes);
  } else {
    mem = api->createBuffer(engine->context(), CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE, bytes,
                            shared.addr, &err);
  }
  if (mem == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngineMem::createBuffer()->Error: [%d].", err);
    if (mem != nullptr) api->releaseMemObject(mem);
    return nullptr;
  }
  // Only device-allocated memory is traced, with its byte count. Imported memory belongs to the
  // graphic buffer.
  if (!sharedMem) traceAttach(mem, bytes);
  return mem;
}

cl_mem CLEngineMem::createImage2D(size_t width, size_t height, int channels,
                                  const CLMemDepth& depth, bool readOnly, const SharedPtr& shared) {
  CLEngine* engine = readyEngine("createImage2D", Need::Context);
  if (engine == nullptr) return nullptr;
  // The channel bounds also keep channelOrder inside the four cases it maps.
  if (width == 0 || height == 0 || channels < 1 || channels > 4) {
    ZV_LOGI("CLEngineMem::createImage2D()->Error: [%d], Invalid size or channel {%zu, %zu, %d}.",
            CL_INVALID_IMAGE_FORMAT_DESCRIPTOR, width, height, channels);
    return nullptr;
  }
  if (channels == 3 && !(depth == CLMEM_DEPTH_F32 && readOnly)) {
    ZV_LOGI(
        "CLEngineMem::createImage2D()->Error: [%d], Just float32 & readonly image be supported by "
        "3 channels.",
        CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
    return nullptr;
  }
  // A 3-channel image is always read-only; otherwise readOnly chooses the access.
  cl_mem_flags flags = (channels == 3 || readOnly) ? CL_MEM_READ_ONLY : CL_MEM_READ_WRITE;
  // Bytes per element come from the depth code: F32 is 18 >> 2 = 4, U16 is 8 >> 2 = 2, and U8 is 4
  // >> 2 = 1.
  const size_t bytes = static_cast<size_t>(depth) >> 2;
  cl_image_format format = {channelOrder(channels), channelType(depth)};
  cl_image_desc desc;
  hr_ixen::Native::memset(&desc, 0, sizeof desc, "CLEngineMem", 153);
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = width;
  desc.image_height = height;
  desc.image_depth = 0;
  desc.image_array_size = 1;

  CLApi* api = engine->api();
  const bool sharedMem = isShared(shared);
  void* hostPtr = nullptr;
  cl_mem_ion_host_ptr ion;
  cl_mem imported = nullptr;
  if (sharedMem) {
    // Tightly packed rows: width 640, 4 channels and F16 (2 bytes) give a pitch of 5120 bytes. The
    // Mali import asks for pitch x height.
    desc.image_row_pitch = width * static_cast<size_t>(channels) * bytes;
    if (engine->getDeviceType() == CLEngine::DEVICE_ADRENO) {
      fillIonRecord(&ion, shared, 188);
      flags |= CL_MEM_EXT_HOST_PTR_QCOM | CL_MEM_USE_HOST_PTR;
      hostPtr = &ion;
    } else if (engine->getDeviceType() == CLEngine::DEVICE_MALI) {
      // No image is made when the import fails: one of its own would not reach the
      // graphic buffer.
      imported =
          importMaliBuffer(api, engine->context(), flags, shared, desc.image_row_pitch * height);
      if (imported == nullptr) return nullptr;
      // The image is made over the imported buffer. releaseMemObject later finds that buffer
      // through CL_IMAGE_BUFFER and releases it too.
      desc.buffer = imported;
    } else {
      // Other devices have no import: the runtime refuses a host pointer without
      // USE_HOST_PTR, so the creation below fails.
      hostPtr = shared.addr;
    }
  }
  cl_int err = CL_SUCCESS;
  cl_mem image = api->createImage(engine->context(), flags, &format, &desc, hostPtr, &err);
  if (image == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngineMem::createImage2D()->Error: [%d].", err);
    if (image != nullptr) api->releaseMemObject(image);
    // The class's own release is used, so the imported buffer's trace is detached as well.
    if (imported != nullptr) releaseMemObject(imported);
    return nullptr;
  }
  // Traced bytes: width x height x channels x element bytes, for example 640 x 480 x 4 x 1 =
  // 1228800 for U8.
  if (!sharedMem) traceAttach(image, width * height * static_cast<size_t>(channels) * bytes);
  return image;
}

int CLEngineMem::releaseMemObject(cl_mem m) {
  // A null handle returns 0 before the engine is looked up.
  if (m == nullptr) return 0;
  CLEngine* engine = readyEngine("releaseMemObject", Need::Context);
  if (engine == nullptr) return CL_INVALID_CONTEXT;
  // The trace is detached before any release, while the handle is still valid.
  if (MemoryTraceHelper* tracer = MemoryTraceHelper::getInstance()) tracer->detachOCLImageTrace(m);
  CLApi* api = engine->api();
  cl_mem_object_type type = 0;
  cl_mem buffer = nullptr;
  // The buffer is looked up only for a 2-D image made over one. The image is released first, then
  // the buffer under it, so the last release decides the return code.
  if (api->getMemObjectInfo(m, CL_MEM_TYPE, sizeof type, &type, nullptr) == CL_SUCCESS &&
      type == CL_MEM_OBJECT_IMAGE2D &&
      api->getImageInfo(m, CL_IMAGE_BUFFER, sizeof buffer, &buffer, nullptr) == CL_SUCCESS &&
      buffer != nullptr) {
    api->releaseMemObject(m);
    m = buffer;
  }
  return api->releaseMemObject(m);
}

cl_mem CLEngineMem::createMemByTexture(unsigned texture, unsigned target) {
  CLEngine* engine = readyEngine("createMemByTexture", Need::Context);
  if (engine == nullptr) return nullptr;
  cl_int err = CL_SUCCESS;
  // Wraps mip level 0 of the GL texture. It is not traced here, and releaseMemObject's detach does
  // not depend on that.
  cl_mem mem = engine->api()->createFromGLTexture(engine->context(), CL_MEM_READ_WRITE, target, 0,
                                                  texture, &err);
  if (mem == nullptr || err != CL_SUCCESS) {
    ZV_LOGI("CLEngineMem::createMemByTexture()->Error: [%d].", err);
    return nullptr;
  }
  return mem;
}

int CLEngineMem::getMemBaseInfo(cl_mem m, cl_mem_info param, size_t size, void* value,
                                size_t* sizeRet) {
  // Goes straight to the runtime without the context check, so the return code is the runtime's.
  return CLEngine::getInstance()->api()->getMemObjectInfo(m, param, size, value, sizeRet);
}

int CLEngineMem::getImageInfo(cl_mem m, cl_image_info param, size_t size, void* value,
                              size_t* sizeRet) {
  return CLEngine::getInstance()->api()->getImageInfo(m, param, size, value, sizeRet);
}

// ---------------------------------------------------------------------------------------------
// Transfers and fills.

int CLEngineMem::copyBufferToCpu(cl_mem src, size_t bytes, void* dst, unsigned blocking) {
  CLEngine* e = readyEngine("copyBufferToCpu", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  // A nonzero blocking waits until dst is filled; with 0, dst must stay valid until the queue has
  // run the read.
  return e->api()->enqueueReadBuffer(e->queue(), src, blocking, 0, bytes, dst, 0, nullptr, nullptr);
}

int CLEngineMem::copyCpuToBuffer(const void* src, size_t bytes, cl_mem dst, unsigned blocking) {
  CLEngine* e = readyEngine("copyCpuToBuffer", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  return e->api()->enqueueWriteBuffer(e->queue(), dst, blocking, 0, bytes, src, 0, nullptr,
                                      nullptr);
}

int CLEngineMem::copyBuffer(cl_mem src, cl_mem dst, size_t bytes) {
  CLEngine* e = readyEngine("copyBuffer", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  // Not blocking: the copy is ordered only by the engine's queue.
  return e->api()->enqueueCopyBuffer(e->queue(), src, dst, 0, 0, bytes, 0, nullptr, nullptr);
}

int CLEngineMem::copyImageToCpu(cl_mem src, size_t width, size_t height, void* dst,
                                unsigned blocking) {
  CLEngine* e = readyEngine("copyImageToCpu", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  // Row and slice pitch 0 tell the runtime that host rows are packed at width x element size.
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  return e->api()->enqueueReadImage(e->queue(), src, blocking, origin, region, 0, 0, dst, 0,
                                    nullptr, nullptr);
}

int CLEngineMem::copyCpuToImage(const void* src, size_t width, size_t height, cl_mem dst,
                                unsigned blocking) {
  CLEngine* e = readyEngine("copyCpuToImage", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  return e->api()->enqueueWriteImage(e->queue(), dst, blocking, origin, region, 0, 0, src, 0,
                                     nullptr, nullptr);
}

int CLEngineMem::copyImage(cl_mem src, size_t width, size_t height, cl_mem dst) {
  CLEngine* e = readyEngine("copyImage", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  // The same origin serves as source and destination, so the copy covers the top-left width x
  // height of both images.
  return e->api()->enqueueCopyImage(e->queue(), src, dst, origin, origin, region, 0, nullptr,
                                    nullptr);
}

int CLEngineMem::copyImageToBuffer(cl_mem src, size_t width, size_t height, cl_mem dst) {
  CLEngine* e = readyEngine("copyImageToBuffer", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  // The image region is written packed into dst from byte offset 0.
  return e->api()->enqueueCopyImageToBuffer(e->queue(), src, dst, origin, region, 0, 0, nullptr,
                                            nullptr);
}

int CLEngineMem::copyBufferToImage(cl_mem src, size_t width, size_t height, cl_mem dst) {
  CLEngine* e = readyEngine("copyBufferToImage", Need::Queue);
  if (e == nullptr) return CL_INVALID_PROGRAM;
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  // The buffer is read from byte offset 0 as packed rows of the region.
  return e->api()->enqueueCopyBufferToImage(e->queue(), src, dst, 0, origin, region, 0, nullptr,
                                            nullptr);
}

int CLEngineMem::fillBuffer(cl_mem m, const void* pattern, size_t patternSize, size_t bytes) {
  CLEngine* e = CLEngine::getInstance();
  // OpenCL requires bytes to be a multiple of patternSize. The call uses the engine's queue
  // without the readiness check of the transfers.
  return e->api()->enqueueFillBuffer(e->queue(), m, pattern, patternSize, 0, bytes, 0, nullptr,
                                     nullptr);
}

int CLEngineMem::fillImage(cl_mem m, const void* colour, size_t width, size_t height) {
  CLEngine* e = CLEngine::getInstance();
  const size_t origin[3] = {0, 0, 0}, region[3] = {width, height, 1};
  // The region starts at the image origin, so it covers the whole image only when width and height
  // match it.
  return e->api()->enqueueFillImage(e->queue(), m, colour, origin, region, 0, nullptr, nullptr);
}

}  // namespace ocl
}  // namespace framework
