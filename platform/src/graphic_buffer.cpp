// Graphic-buffer stand-in: libsharebuffer (ShareBuffer_*) and the NDK hardware buffer
// (AHardwareBuffer_*) over one implementation. Memory is a memfd with a shared mapping, so
// every buffer has a real file descriptor (used to import it into OpenCL) and a CPU address.
// A handle made from another buffer's native handle shares that buffer's memory and describes
// it with its own width, height, stride and format.
#include <android/hardware_buffer.h>
#include <sharebuffer/ShareBuffer.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "graphic_buffer_internal.h"
#include "platform/graphic_buffer.h"

namespace platform {
namespace gb {
namespace {

// Also written into slot 1 of every native handle's data; release zeroes the buffer's copy just
// before deleting it.
constexpr uint32_t kMagic = 0x47427566;  // "GBuf"
// Upper bound on width, height and stride in validShape. allocate tests width against it before
// alignUp, because v + a - 1 would wrap in 32 bits for widths near 2^32.
constexpr uint32_t kMaxDimension = 65536;
// Every allocated row is padded to this many pixels. For example, width 100 gives stride 128.
constexpr uint32_t kStrideAlignment = 64;
// Any usage bit inside this mask makes a lock count as a write lock. That lock then raises the
// memory's generation once when taken and once when released.
constexpr uint64_t kCpuWriteMask = 0xF0;
// lockPlanes rejects a usage of zero and any usage with a bit outside this mask.
constexpr uint64_t kCpuMask = 0xFF;

// formatInfo scans this table and returns the first match. The shown code reads bits only for
// OnePlane layouts, as bits per pixel, when sizing rows and plane strides.
const FormatInfo kFormats[] = {
    {HAL_PIXEL_FORMAT_RGBA_8888, Layout::OnePlane, 32},
    {HAL_PIXEL_FORMAT_RGBX_8888, Layout::OnePlane, 32},
    {HAL_PIXEL_FORMAT_RGB_888, Layout::OnePlane, 24},
    {HAL_PIXEL_FORMAT_RGB_565, Layout::OnePlane, 16},
    {HAL_PIXEL_FORMAT_BGRA_8888, Layout::OnePlane, 32},
    {HAL_PIXEL_FORMAT_YCRCB_420_SP, Layout::YCrCbSemiPlanar, 8},
    {HAL_PIXEL_FORMAT_RGBA_FP16, Layout::OnePlane, 64},
    {HAL_PIXEL_FORMAT_RAW16, Layout::OnePlane, 16},
    {HAL_PIXEL_FORMAT_YCBCR_420_888, Layout::YCbCrSemiPlanar, 8},
    {HAL_PIXEL_FORMAT_RAW10, Layout::OnePlane, 10},
    {HAL_PIXEL_FORMAT_RGBA_1010102, Layout::OnePlane, 32},
    {HAL_PIXEL_FORMAT_YCBCR_P010, Layout::P010, 16},
    {HAL_PIXEL_FORMAT_R_8, Layout::OnePlane, 8},
    {HAL_PIXEL_FORMAT_RG_1616, Layout::OnePlane, 32},
    {HAL_PIXEL_FORMAT_Y16, Layout::OnePlane, 16},
    {HAL_PIXEL_FORMAT_YV12, Layout::YV12, 8},
    {HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_A, Layout::P010, 16},
    {HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, Layout::P010, 16},
};

// buffers holds every live buffer pointer for isLive. handles maps a buffer's native handle header
// to its buffer for imports. memories counts Memory objects not yet freed. failures holds the
// pending injected failures, indexed by GraphicBufferOp.
struct Registry {
  std::unordered_set<const void*> buffers;
  std::unordered_map<const native_handle_t*, AHardwareBuffer*> handles;
  int memories = 0;
  int failures[3] = {0, 0, 0};
};

// Leaked so that buffers released during static destruction still find it.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// Uses up one injected failure for op. With a count of 2, the next two calls of that op fail and
// the third proceeds. Callers hold mutex().
bool takeFailure(GraphicBufferOp op) {
  int& n = registry().failures[static_cast<int>(op)];
  if (n <= 0) return false;
  --n;
  return true;
}

// Rounds v up to a multiple of a: alignUp(100, 64) = 163 / 64 * 64 = 128.
uint32_t alignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Chroma is subsampled by two vertically and odd heights round up, so height 5 gives 3 chroma
// rows.
uint64_t chromaRows(uint64_t height) { return (height + 1) / 2; }

// Half the luma stride rounded up to a multiple of 16. Stride 128 gives 64, and stride 40 gives
// (20 + 15) / 16 * 16 = 32.
uint64_t yv12ChromaStride(uint64_t stride) { return (stride / 2 + 15) / 16 * 16; }

// Creates the memfd, sizes it and maps it shared. Each failure path closes the fd, so only a fully
// set-up Memory escapes. Its single reference belongs to the first buffer built on it.
Memory* newMemory(size_t size) {
  int fd = memfd_create("graphic-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Memory* m = new Memory();
  m->fd = fd;
  m->base = static_cast<uint8_t*>(base);
  m->size = size;
  m->refs = 1;
  ++registry().memories;
  return m;
}

// Only the last reference unmaps, closes the fd and lowers the live-memory count. Imported buffers
// keep the memory alive after the allocating buffer is gone.
void unrefMemory(Memory* m) {
  if (--m->refs > 0) return;
  munmap(m->base, m->size);
  close(m->fd);
  --registry().memories;
  delete m;
}

bool validShape(uint32_t width, uint32_t height, uint32_t stride) {
  return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
         stride >= width && stride <= kMaxDimension;
}

// Callers hold mutex(), which also guards nextId. The handle carries one fd and kHandleInts ints:
// fd, magic, id, width, height, stride, format, then usage split into low and high 32-bit halves.
// Both the buffer and its handle header are registered so that isLive and imports find them.
AHardwareBuffer* newBuffer(Memory* memory, uint32_t width, uint32_t height, uint32_t stride,
                           int32_t format, uint64_t usage) {
  static int nextId = 1;
  auto* b = new AHardwareBuffer();
  b->magic = kMagic;
  b->memory = memory;
  b->width = width;
  b->height = height;
  b->stride = stride;
  b->format = format;
  b->usage = usage;
  b->refs = 1;
  b->handle.header.version = sizeof(native_handle_t);
  b->handle.header.numFds = 1;
  b->handle.header.numInts = kHandleInts;
  int* d = b->handle.data;
  d[0] = memory->fd;
  d[1] = static_cast<int>(kMagic);
  d[2] = nextId++;
  d[3] = static_cast<int>(width);
  d[4] = static_cast<int>(height);
  d[5] = static_cast<int>(stride);
  d[6] = format;
  d[7] = static_cast<int>(usage & 0xFFFFFFFFu);
  d[8] = static_cast<int>(usage >> 32);
  Registry& r = registry();
  r.buffers.insert(b);
  r.handles[&b->handle.header] = b;
  return b;
}

// A new buffer with memory of its own; null on a bad description or allocation failure.
AHardwareBuffer* allocate(uint32_t width, uint32_t height, int32_t format, uint64_t usage,
                          int* error) {
  const FormatInfo* info = formatInfo(format);
  // An out-of-range width gets stride 0, which validShape rejects, so an overflowing alignUp is
  // never computed.
  uint32_t stride = width <= kMaxDimension ? alignUp(width, kStrideAlignment) : 0;
  if (info == nullptr || !validShape(width, height, stride)) {
    *error = -EINVAL;
    return nullptr;
  }
  // Checked after validation, so a bad description still reports -EINVAL while an injected failure
  // is pending.
  if (takeFailure(GraphicBufferOp::Allocate)) {
    *error = -ENOMEM;
    return nullptr;
  }
  // For RGBA_8888 at 100x10: stride 128, so (128 * 32 + 7) / 8 = 512 bytes per row, times 10 rows
  // = 5120 bytes.
  Memory* m = newMemory(layoutBytes(*info, height, stride));
  if (m == nullptr) {
    *error = -ENOMEM;
    return nullptr;
  }
  *error = 0;
  return newBuffer(m, width, height, stride, format, usage);
}

AHardwareBuffer* live(const void* p) {
  return isLive(p) ? static_cast<AHardwareBuffer*>(const_cast<void*>(p)) : nullptr;
}

// Counts one CPU lock after the caller's checks passed; copies newer GL content back first.
int lockCommon(AHardwareBuffer* b, uint64_t usage) {
  // The injected failure comes before syncing and counting, so a failed lock leaves every counter
  // unchanged.
  if (takeFailure(GraphicBufferOp::Lock)) return -EIO;
  syncImagesForCpu(b->memory);
  ++b->locks;
  if (usage & kCpuWriteMask) {
    ++b->writeLocks;
    ++b->memory->writeLocks;
    ++b->memory->generation;
  }
  return 0;
}

int unlockCommon(AHardwareBuffer* b) {
  if (b->locks <= 0) return -EINVAL;
  --b->locks;
  // Unlock does not know which lock it pairs with, so write locks are treated as released last.
  // With one read lock and one write lock (locks 2, writeLocks 1), the first unlock leaves
  // writeLocks at 1 and the second drops it to 0.
  if (b->locks < b->writeLocks) {
    --b->writeLocks;
    --b->memory->writeLocks;
    ++b->memory->generation;
  }
  return 0;
}

}  // namespace

// Fills the three planes of a YUV buffer; -EINVAL for other layouts or planes that do not fit.
int ycbcrOf(const AHardwareBuffer* b, android_ycbcr* out) {
  const FormatInfo* info = formatInfo(b->format);
  if (info == nullptr || info->layout == Layout::OnePlane) return -EINVAL;
  // This matters for imported buffers, whose own width, height and format may describe more bytes
  // than the shared memory holds.
  if (layoutBytes(*info, b->height, b->stride) > b->memory->size) return -EINVAL;
  uint8_t* base = b->memory->base;
  uint64_t stride = b->stride;
  uint64_t h = b->height;
  android_ycbcr y{};
  y.y = base;
  // YV12 places the Cr plane right after luma, then Cb. For stride 128 and height 10, Cr starts at
  // 1280 with cstride 64, and Cb starts at 1280 + 64 * 5 = 1600.
  if (info->layout == Layout::YV12) {
    y.cr = base + stride * h;
    y.cb = static_cast<uint8_t*>(y.cr) + yv12ChromaStride(stride) * chromaRows(h);
    y.ystride = stride;
    y.cstride = yv12ChromaStride(stride);
    y.chroma_step = 1;
  } else {
    // Semi-planar: one interleaved chroma plane after the luma plane.
    uint64_t sample = info->layout == Layout::P010 ? 2 : 1;
    uint8_t* chroma = base + sample * stride * h;
    bool crFirst = info->layout == Layout::YCrCbSemiPlanar;
    y.cb = crFirst ? chroma + sample : chroma;
    y.cr = crFirst ? chroma : chroma + sample;
    y.ystride = y.cstride = sample * stride;
    y.chroma_step = 2 * sample;
  }
  *out = y;
  return 0;
}

const FormatInfo* formatInfo(int32_t format) {
  for (const FormatInfo& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

// Sizes all planes for a given stride. For YCbCr semi-planar at stride 128 and height 5: 640 luma
// bytes + 128 * 3 chroma bytes = 1024. P010 doubles both terms.
uint64_t layoutBytes(const FormatInfo& info, uint64_t height, uint64_t stride) {
  switch (info.layout) {
    case Layout::OnePlane:
      return (stride * info.bits + 7) / 8 * height;
    case Layout::YCrCbSemiPlanar:
    case Layout::YCbCrSemiPlanar:
      return stride * height + stride * chromaRows(height);
    case Layout::YV12:
      return stride * height + 2 * yv12ChromaStride(stride) * chromaRows(height);
    case Layout::P010:
      return 2 * stride * height + 2 * stride * chromaRows(height);
  }
  return 0;
}

// Recursive and leaked, matching registry(), so release during static destruction can still lock
// it.
std::recursive_mutex& mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex();
  return *m;
}

bool isLive(const void* p) { return p != nullptr && registry().buffers.count(p) != 0; }

void acquire(AHardwareBuffer* b) { ++b->refs; }

// On the last reference, the buffer leaves both registry maps and returns its outstanding write
// locks to the shared memory count before dropping its memory reference. Other buffers on the same
// memory are unaffected.
void release(AHardwareBuffer* b) {
  if (--b->refs > 0) return;
  Registry& r = registry();
  r.buffers.erase(b);
  r.handles.erase(&b->handle.header);
  b->memory->writeLocks -= b->writeLocks;
  unrefMemory(b->memory);
  b->magic = 0;
  delete b;
}

}  // namespace gb

// Replaces the pending count for op instead of adding to it, and a count of 0 cancels it.
void graphicBufferFailNext(GraphicBufferOp op, int count) {
  std::lock_guard<std::recursive_mutex> g(gb::mutex());
  gb::registry().failures[static_cast<int>(op)] = count;
}

void graphicBufferClearFailures() {
  std::lock_guard<std::recursive_mutex> g(gb::mutex());
  for (int& n : gb::registry().failures) n = 0;
}

int graphicBufferLiveCount() {
  std::lock_guard<std::recursive_mutex> g(gb::mutex());
  return static_cast<int>(gb::registry().buffers.size());
}

int graphicBufferMemoryCount() {
  std::lock_guard<std::recursive_mutex> g(gb::mutex());
  return gb::registry().memories;
}

// Returns -1 for a pointer that is not a registered buffer, and 0 or more otherwise.
int graphicBufferLockCount(const void* buffer) {
  std::lock_guard<std::recursive_mutex> g(gb::mutex());
  const AHardwareBuffer* b = gb::live(buffer);
  return b ? b->locks : -1;
}

}  // namespace platform

using platform::gb::mutex;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// A ShareBuffer handle is the AHardwareBuffer pointer itself, so both APIs act on the same
// objects.
AHardwareBuffer* asBuffer(ShareBuffer* h) { return reinterpret_cast<AHardwareBuffer*>(h); }
const AHardwareBuffer* asBuffer(const ShareBuffer* h) {
  return reinterpret_cast<const AHardwareBuffer*>(h);
}
ShareBuffer* asHandle(AHardwareBuffer* b) { return reinterpret_cast<ShareBuffer*>(b); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// libsharebuffer

extern "C" ShareBuffer* ShareBuffer_Create(uint32_t width, uint32_t height, int32_t format,
                                           uint32_t usage) {
  Guard g(mutex());
  int error = 0;
  return asHandle(platform::gb::allocate(width, height, format, usage, &error));
}

extern "C" ShareBuffer* ShareBuffer_CreateFromNativeHandle(const native_handle_t* handle,
                                                           uint32_t width, uint32_t height,
                                                           int32_t stride, int32_t format,
                                                           uint32_t usage) {
  Guard g(mutex());
  auto& handles = platform::gb::registry().handles;
  // Only handles made by newBuffer here are accepted. Stride is tested for a positive value before
  // the cast to unsigned.
  auto it = handles.find(handle);
  if (it == handles.end() || stride <= 0 || platform::gb::formatInfo(format) == nullptr ||
      !platform::gb::validShape(width, height, static_cast<uint32_t>(stride))) {
    return nullptr;
  }
  // The injected failure is taken before the memory reference is added, so there is nothing to
  // undo.
  if (platform::gb::takeFailure(platform::GraphicBufferOp::Import)) return nullptr;
  platform::gb::Memory* m = it->second->memory;
  // The new buffer shares the memory but gets its own handle, id and reference count.
  ++m->refs;
  return asHandle(
      platform::gb::newBuffer(m, width, height, static_cast<uint32_t>(stride), format, usage));
}

extern "C" int ShareBuffer_Lock(ShareBuffer* buffer, uint32_t usage, void** address) {
  Guard g(mutex());
  AHardwareBuffer* b = asBuffer(buffer);
  if (b == nullptr || address == nullptr) return -EINVAL;
  int rc = platform::gb::lockCommon(b, usage);
  if (rc == 0) *address = b->memory->base;
  return rc;
}

extern "C" int ShareBuffer_LockYCbCr(ShareBuffer* buffer, uint32_t usage, android_ycbcr* ycbcr) {
  Guard g(mutex());
  AHardwareBuffer* b = asBuffer(buffer);
  if (b == nullptr || ycbcr == nullptr) return -EINVAL;
  android_ycbcr planes{};
  int rc = platform::gb::ycbcrOf(b, &planes);
  // ycbcrOf runs first, so a one-plane buffer fails with -EINVAL before any lock is counted.
  if (rc == 0) rc = platform::gb::lockCommon(b, usage);
  if (rc == 0) *ycbcr = planes;
  return rc;
}

extern "C" int ShareBuffer_Unlock(ShareBuffer* buffer) {
  Guard g(mutex());
  AHardwareBuffer* b = asBuffer(buffer);
  return b == nullptr ? -EINVAL : platform::gb::unlockCommon(b);
}

extern "C" void ShareBuffer_Destroy(ShareBuffer* buffer) {
  Guard g(mutex());
  if (buffer != nullptr) platform::gb::release(asBuffer(buffer));
}

extern "C" uint32_t ShareBuffer_GetWidth(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->width : 0;
}

extern "C" uint32_t ShareBuffer_GetHeight(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->height : 0;
}

extern "C" uint32_t ShareBuffer_GetStride(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->stride : 0;
}

extern "C" int32_t ShareBuffer_GetFormat(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->format : 0;
}

extern "C" uint32_t ShareBuffer_GetUsage(const ShareBuffer* buffer) {
  // Only the low 32 bits of the 64-bit usage are returned.
  return buffer ? static_cast<uint32_t>(asBuffer(buffer)->usage) : 0;
}

extern "C" int ShareBuffer_GetFd(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->memory->fd : -1;
}

extern "C" uint64_t ShareBuffer_GetSize(const ShareBuffer* buffer) {
  return buffer ? asBuffer(buffer)->memory->size : 0;
}

// Returns the same pointer it was given, as does ShareBuffer_GetGraphicBuffer.
extern "C" void* ShareBuffer_GetNativeBuffer(const ShareBuffer* buffer) {
  return const_cast<ShareBuffer*>(buffer);
}

extern "C" const native_handle_t* ShareBuffer_GetNativeHandle(const ShareBuffer* buffer) {
  return buffer ? &asBuffer(buffer)->handle.header : nullptr;
}

extern "C" void* ShareBuffer_GetGraphicBuffer(const ShareBuffer* buffer) {
  return const_cast<ShareBuffer*>(buffer);
}

// ---------------------------------------------------------------------------------------------
// NDK hardware buffers

extern "C" int AHardwareBuffer_allocate(const AHardwareBuffer_Desc* desc,
                                        AHardwareBuffer** outBuffer) {
  // Only single-layer descriptions are accepted. On any failure *outBuffer is left untouched and
  // the error code from allocate is returned.
  if (desc == nullptr || outBuffer == nullptr || desc->layers != 1) return -EINVAL;
  Guard g(mutex());
  int error = 0;
  AHardwareBuffer* b = platform::gb::allocate(
      desc->width, desc->height, static_cast<int32_t>(desc->format), desc->usage, &error);
  if (b != nullptr) *outBuffer = b;
  return error;
}

extern "C" void AHardwareBuffer_acquire(AHardwareBuffer* buffer) {
  Guard g(mutex());
  if (buffer != nullptr) platform::gb::acquire(buffer);
}

extern "C" void AHardwareBuffer_release(AHardwareBuffer* buffer) {
  Guard g(mutex());
  if (buffer != nullptr) platform::gb::release(buffer);
}

extern "C" void AHardwareBuffer_describe(const AHardwareBuffer* buffer,
                                         AHardwareBuffer_Desc* outDesc) {
  if (buffer == nullptr || outDesc == nullptr) return;
  AHardwareBuffer_Desc d{};
  d.width = buffer->width;
  d.height = buffer->height;
  d.layers = 1;
  d.format = static_cast<uint32_t>(buffer->format);
  d.usage = buffer->usage;
  d.stride = buffer->stride;
  *outDesc = d;
}

// The fence and rectangle parameters are unnamed and unused, so the planes always cover the whole
// buffer.
extern "C" int AHardwareBuffer_lockPlanes(AHardwareBuffer* buffer, uint64_t usage, int32_t,
                                          const ARect*, AHardwareBuffer_Planes* outPlanes) {
  if (buffer == nullptr || outPlanes == nullptr || usage == 0 ||
      (usage & ~platform::gb::kCpuMask) != 0) {
    return -EINVAL;
  }
  Guard g(mutex());
  const platform::gb::FormatInfo* info = platform::gb::formatInfo(buffer->format);
  AHardwareBuffer_Planes p{};
  if (info->layout == platform::gb::Layout::OnePlane) {
    p.planeCount = 1;
    p.planes[0].data = buffer->memory->base;
    // Byte steps are derived from bits per pixel, so an RGBA_FP16 row at stride 128 is (128 * 64 +
    // 7) / 8 = 1024 bytes.
    p.planes[0].pixelStride = static_cast<uint32_t>(info->bits / 8);
    p.planes[0].rowStride = static_cast<uint32_t>((uint64_t{buffer->stride} * info->bits + 7) / 8);
  } else {
    android_ycbcr y{};
    int rc = platform::gb::ycbcrOf(buffer, &y);
    if (rc != 0) return rc;
    uint32_t sample = info->layout == platform::gb::Layout::P010 ? 2 : 1;
    p.planeCount = 3;
    p.planes[0] = {y.y, sample, static_cast<uint32_t>(y.ystride)};
    p.planes[1] = {y.cb, static_cast<uint32_t>(y.chroma_step), static_cast<uint32_t>(y.cstride)};
    p.planes[2] = {y.cr, static_cast<uint32_t>(y.chroma_step), static_cast<uint32_t>(y.cstride)};
  }
  // Planes are computed before locking, so a plane error leaves the lock counts unchanged.
  int rc = platform::gb::lockCommon(buffer, usage);
  if (rc == 0) *outPlanes = p;
  return rc;
}

extern "C" int AHardwareBuffer_unlock(AHardwareBuffer* buffer, int32_t* fence) {
  if (buffer == nullptr) return -EINVAL;
  Guard g(mutex());
  int rc = platform::gb::unlockCommon(buffer);
  // No fence is produced; -1 is reported to the caller.
  if (rc == 0 && fence != nullptr) *fence = -1;
  return rc;
}

extern "C" const native_handle_t* AHardwareBuffer_getNativeHandle(const AHardwareBuffer* buffer) {
  return buffer ? &buffer->handle.header : nullptr;
}
