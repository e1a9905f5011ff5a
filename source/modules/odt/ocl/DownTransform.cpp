/*
 * Validates and launches the OpenCL kernels of the down-transform stages: P010, NV21 and RGBA
 * half-float conversions, the CVTM and AITM curves, bilinear resizes, gain-mask and light-up
 * kernels, the AI recovery refinement and a two-pass local guided filter. Most launchers keep one
 * order. kindsValid first checks each buffer's depth, memory type and channels. A SizeCheck chain
 * then checks sizes against the picture and the tables. Only after that are the cl_mem handles and
 * int sizes appended in the kernel's argument order and the kernel launched. A failed check logs
 * once and returns -1 before any launch. A failed launch is logged with its code and that code is
 * returned.
 */
#include "modules/odt/ocl/DownTransform.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Log.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/ocl/TransformLaunch.h"
#include "utils/DumpUtils.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using framework::ocl::CLKernelArgsBuilder;
using framework::ocl::CLMemDepth;
using hr_ixen::ElapsedTime;
using odtcl::kAnyChannels;
using odtcl::kLocal32x32;
using odtcl::kRuntimeLocal;
using odtcl::launch;

namespace {

// Entries the kernels index in their tables.
constexpr size_t kCvtmCurve = 1024;
// Every AITM launcher refuses a table shorter than this.
constexpr size_t kAitmCurve = 65536;
// Smallest entry count accepted for each ccm table the launchers check.
constexpr size_t kCcm = 9;

// Columns of the offset planes of the AI recovery refinement (the row pitch the kernels use).
constexpr int kOffsetPlaneWidth = 320;

// Short aliases of the framework's depth and memory-type codes. They are compared with
// CLBuffer::depth() and memType() and used in the BufferNeed initializers of the lists below.
constexpr int kU8 = framework::ocl::CLMEM_DEPTH_U8;
constexpr int kU16 = framework::ocl::CLMEM_DEPTH_U16;
constexpr int kF16 = framework::ocl::CLMEM_DEPTH_F16;
constexpr int kF32 = framework::ocl::CLMEM_DEPTH_F32;
constexpr int kBuf = CLBuffer::CLMEM_GPU_BUF;
constexpr int kImg = CLBuffer::CLMEM_GPU_IMG;

// One buffer a launcher hands to its kernel and the kind (depth, memory type, channels) the
// kernel needs.
struct BufferKind {
  // Held by reference. A BufferKind lives only inside the initializer list of one kindsValid call,
  // while the launcher's buffer outlives that call.
  const CLBuffer& buffer;
  const char* prefix;  // the message up to the buffer's name
  const char* name;
  // Aggregate-initialized in each list as depth, memory type, channel count; kAnyChannels accepts
  // any count.
  odtcl::BufferNeed need;
};

// Checks in parameter order; the first buffer that does not meet its need is logged as
// prefix + name.
bool kindsValid(std::initializer_list<BufferKind> kinds) {
  // List order decides which buffer is named when several fail, because the scan stops at the
  // first.
  for (const BufferKind& k : kinds) {
    if (!odtcl::meets(k.buffer, k.need)) {
      ODT_LOGI("%s%s", k.prefix, k.name);
      return false;
    }
  }
  return true;
}

// Size checks of one call: the first failure logs "<label>->Invalid input buffer size <name>"
// (or the picture-size line) and every later check fails without a line.
class SizeCheck {
 public:
  // The label is kept as a pointer, not copied. Every caller passes a string literal, so it
  // outlives the check.
  explicit SizeCheck(const char* label) : mLabel(label) {}

  // The buffer's width, height and row pitch are passed to the kernel as ints.
  SizeCheck& intSized(const CLBuffer& b, const char* name) {
    // Passing this is what lets a launcher later convert these three values with asInt without
    // losing bits.
    return require(b.height() <= INT_MAX && b.stride() <= INT_MAX && b.width() <= INT_MAX, name);
  }
  SizeCheck& require(bool cond, const char* name) {
    // Each link's argument is evaluated before the call, so every condition in a chain is still
    // computed after an earlier failure, including the mulSize products in refineSdrAndCalcMask;
    // only the logging and the verdict stop.
    if (mOk && !cond) {
      ODT_LOGI("%s->Invalid input buffer size %s", mLabel, name);
      mOk = false;
    }
    return *this;
  }
  // A picture size given by the caller: both non-negative.
  SizeCheck& picture(int w, int h) {
    // Zero passes; only a negative width or height fails.
    if (mOk && (w < 0 || h < 0)) {
      ODT_LOGI("%s->Invalid input size w = %d, h = %d", mLabel, w, h);
      mOk = false;
    }
    return *this;
  }
  // For parameters that are not buffer sizes, such as channel counts and paddings. The line
  // carries the offending value.
  SizeCheck& value(bool cond, const char* what, int v) {
    if (mOk && !cond) {
      ODT_LOGI("%s->Invalid input %s %d", mLabel, what, v);
      mOk = false;
    }
    return *this;
  }
  bool ok() const { return mOk; }

 private:
  const char* mLabel;
  bool mOk = true;
};

// Height of the luma plane of a P010 or NV21 buffer.
size_t lumaHeight(const CLBuffer& b) { return b.height() * 2 / 3; }

// Each launcher here converts only values already bounded by intSized or an equivalent check, so
// the cast keeps the value.
int asInt(size_t v) { return static_cast<int>(v); }

// v within 0..limit.
bool within(int64_t v, size_t limit) { return v >= 0 && static_cast<uint64_t>(v) <= limit; }

// n rounded up to even: a per-pixel P010 kernel writes the chroma pair of an even column.
int64_t evenUp(int64_t n) { return n + (n & 1); }

// True when a * b fits in size_t, with the product in *out. On overflow the result is false and
// *out is not to be used.
bool mulSize(size_t a, size_t b, size_t* out) { return !__builtin_mul_overflow(a, b, out); }

// Writes the buffer's elements through the dump facility as "<root>/<id>_<name>.raw". A GPU
// buffer is waited for first; without a CPU address its contents are copied into a temporary
// CPU buffer.
void dumpFile(CLBuffer& buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The name is formatted into 256 bytes; vsnprintf cuts a longer one.
void dumpFile(CLBuffer& buffer, const char* format, ...) {
  char name[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(name, sizeof name, format, ap);
  va_end(ap);
  // Waits for queued GPU work, so the contents read below are the finished ones.
  if (buffer.isGpuBuf()) CLEngine::getInstance()->finish();
  // Declared at function scope so a copy stays alive, and data stays valid, until the dump has
  // run.
  std::optional<CLBuffer> copy;
  void* data = buffer.hostPtr();
  if (data == nullptr) {
    // A CPU buffer of the source's width, height and type.
    copy.emplace(CLBuffer::CLMEM_CPU_MEM, buffer.width(), buffer.height(), buffer.type(), 3u);
    // If the copy fails, data stays null. An 8-bit buffer is then skipped without a line, and the
    // wider depths log the null pointer.
    if (buffer.copyTo(*copy, true)) data = copy->hostPtr();
  }
  // size() is the element count handed to the dump. The dump calls take an int, so a buffer of
  // more than INT_MAX elements is not written at all.
  const size_t count = buffer.size();
  if (count > INT_MAX) return;
  DumpUtils* dumps = DumpUtils::getInstance();
  const int n = static_cast<int>(count);
  // A depth not listed writes nothing.
  switch (buffer.depth()) {
    case kU8:
      if (data != nullptr) dumps->dumpFile(name, static_cast<unsigned char*>(data), n);
      break;
    case kU16:
    case kF16:
    case kF32:
      if (data == nullptr) {
        ZV_LOGI("NULL Pointer in dumpFile!\n");
      } else if (buffer.depth() == kU16) {
        dumps->dumpFile(name, static_cast<unsigned short*>(data), n);
      } else if (buffer.depth() == kF16) {
        dumps->dumpFile(name, static_cast<half*>(data), n);
      } else {
        dumps->dumpFile(name, static_cast<float*>(data), n);
      }
      break;
    default:
      break;
  }
}

// The three launchers of the 1024-entry curve on P010 images with kernel arguments
// (dst, dst luma height, src, src luma height, table, w, h).
int curveOnP010Images(const char* kernel, const char* label, const char* tableName,
                      const char* failure, const char* timeLabel, CLBuffer& dst, int dstDepth,
                      CLBuffer& src, CLBuffer& table, int w, int h, bool blocking) {
  // Started before the checks, so the logged time covers validation as well as the launch.
  ElapsedTime time;
  char prefix[128];
  // Each invalid-kind line of this launcher reads "<label>->Invalid input buffers <name>".
  snprintf(prefix, sizeof prefix, "%s->Invalid input buffers ", label);
  // Only the destination depth differs between the three callers: 16-bit for a P010 result, 8-bit
  // for NV21.
  if (!kindsValid({{dst, prefix, "dstBuf", dstDepth, kImg, 1},
                   {src, prefix, "srcBuf", kU16, kImg, 1},
                   {table, prefix, tableName, kF32, kBuf, 1}}))
    return -1;
  SizeCheck sizes(label);
  // w and h are luma sizes, and each image keeps its chroma below the luma rows, so heights are
  // compared through lumaHeight. Example: an image 1620 rows high has a luma height of 1620 * 2 /
  // 3 = 1080, enough for h = 1080.
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .picture(w, h)
      .require(within(w, dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(w, src.width()) && within(h, lumaHeight(src)), "srcBuf")
      .require(table.size() >= kCvtmCurve, tableName);
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), tableMem = table.ptr();
  // Each luma height goes to the kernel with its image, marking the row where that image's chroma
  // plane begins.
  int dstH = asInt(lumaHeight(dst)), srcH = asInt(lumaHeight(src));
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstH).appendArg(srcMem).appendArg(srcH).appendArg(tableMem);
  args.appendArg(w).appendArg(h);
  // One work item per 2 x 2 block, the pixels that share one chroma pair. A 1920 x 1080 picture
  // launches 960 x 540 items with the kLocal32x32 local size.
  int ret = launch(kernel, args, w / 2, h / 2, kLocal32x32, blocking);
  // failure is a printf format with exactly one %d, which takes the launch code.
  if (ret != 0) ODT_LOGI(failure, ret);
  // Logged after a failed launch as well as a successful one.
  time.log(timeLabel);
  return ret;
}

// Failure lines ending with a newline and without one.
#define FAILED_NL(kernel) kernel " failed: error code is %d\n"
#define FAILED(kernel) kernel " failed: error code is %d"

}  // namespace

// ---------------------------------------------------------------------------------------------
// CVTM curves and format conversions on images.

int DownTransform::cvtmHdr2SdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& h2sGammaTable, int w,
                                   int h, bool blocking) {
  // Same kernel and argument list as cvtmSdr2HdrP010; only the table and the log and timing labels
  // differ.
  return curveOnP010Images("odt_cvtm_gamma_p010", "DownTransform::cvtmHdr2SdrP010()",
                           "h2sGammaTableBuf", FAILED_NL("odt_cvtm_gamma_p010"),
                           "DownTransform_cvtmHdr2SdrP010_kernel", dst, kU16, src, h2sGammaTable, w,
                           h, blocking);
}

int DownTransform::cvtmSdr2HdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& s2hGammaTable, int w,
                                   int h, bool blocking) {
  return curveOnP010Images("odt_cvtm_gamma_p010", "DownTransform::cvtmSdr2HdrP010()",
                           "s2hGammaTableBuf", FAILED_NL("odt_cvtm_gamma_p010"),
                           "DownTransform_cvtmSdr2HdrP010_kernel", dst, kU16, src, s2hGammaTable, w,
                           h, blocking);
}

// Reads a P010 image and writes an 8-bit NV21 image through the 1024-entry table, which is why
// dstDepth here is kU8.
int DownTransform::hdr2SdrPhoto(CLBuffer& dst, CLBuffer& src, CLBuffer& h2sGammaTable, int w, int h,
                                float, float, bool blocking) {
  return curveOnP010Images("odt_hdr_p010_to_sdr_nv21", "DownTransform::hdr2SdrPhoto()",
                           "h2sGammaTableBuf", FAILED_NL("odt_hdr_p010_to_sdr_nv21"),
                           "DownTransform_hdr2SdrPhoto_kernel", dst, kU8, src, h2sGammaTable, w, h,
                           blocking);
}

// RGBA half-float image in, P010 image out. The four-channel source has no chroma plane, so it is
// checked against its full height and dst against its luma height.
int DownTransform::cvtmSdr2HdrRgbaF16(CLBuffer& dst, CLBuffer& src, CLBuffer& s2hGammaTable, int w,
                                      int h, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::cvtmSdr2HdrRgbaF16()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kImg, 1},
                   {src, p, "srcBuf", kF16, kImg, 4},
                   {s2hGammaTable, p, "s2hGammaTableBuf", kF32, kBuf, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::cvtmSdr2HdrRgbaF16()");
  sizes.intSized(dst, "dstBuf")
      .picture(w, h)
      .require(within(w, dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(w, src.width()) && within(h, src.height()), "srcBuf")
      .require(s2hGammaTable.size() >= kCvtmCurve, "s2hGammaTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), tableMem = s2hGammaTable.ptr();
  // Only the destination has a chroma plane, so only its luma height is passed.
  int dstH = asInt(lumaHeight(dst));
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstH).appendArg(srcMem).appendArg(tableMem);
  args.appendArg(w).appendArg(h);
  // Same 2 x 2 block grid as the P010 curve launchers: the kernel writes one chroma pair for each
  // block.
  int ret = launch("odt_cvtm_sdr_rgbaf16_to_hdr_p010", args, w / 2, h / 2, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_cvtm_sdr_rgbaf16_to_hdr_p010"), ret);
  time.log("DownTransform_cvtmSdr2HdrRgbaF16_kernel");
  return ret;
}

// The inverse direction, P010 image to RGBA half-float image, with the roles of the two size
// checks swapped.
int DownTransform::p010ToRgbaF16(CLBuffer& dst, CLBuffer& src, int w, int h, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::p010ToRgba16()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kF16, kImg, 4}, {src, p, "srcBuf", kU16, kImg, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::p010ToRgba16()");
  // Only src goes through intSized, because only its luma height is converted to int below.
  sizes.intSized(src, "srcBuf")
      .picture(w, h)
      .require(within(w, dst.width()) && within(h, dst.height()), "dstBuf")
      .require(within(w, src.width()) && within(h, lumaHeight(src)), "srcBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr();
  int srcH = asInt(lumaHeight(src));
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(srcMem).appendArg(srcH).appendArg(w).appendArg(h);
  int ret = launch("odt_p010_to_rgbaf16", args, w / 2, h / 2, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_p010_to_rgbaf16"), ret);
  time.log("DownTransform_p010ToRgbaF16_kernel");
  return ret;
}

int DownTransform::rgbaF16ToP010(CLBuffer& dst, CLBuffer& src, int w, int h, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransfrom::rgbaF16ToP010()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kImg, 1}, {src, p, "srcBuf", kF16, kImg, 4}}))
    return -1;
  SizeCheck sizes("DownTransfrom::rgbaF16ToP010()");
  // Here only dst's luma height becomes an int, so only dst is int-checked.
  sizes.intSized(dst, "dstBuf")
      .picture(w, h)
      .require(within(w, dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(w, src.width()) && within(h, src.height()), "srcBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr();
  int dstH = asInt(lumaHeight(dst));
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstH).appendArg(srcMem).appendArg(w).appendArg(h);
  int ret = launch("odt_rgbaf16_to_p010", args, w / 2, h / 2, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_rgbaf16_to_p010"), ret);
  time.log("DownTransform_rgbaF16ToP010_kernel");
  return ret;
}

// ---------------------------------------------------------------------------------------------
// AITM curves on GPU buffers.

int DownTransform::aitmHdr2SdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& hlg2SrgbGammaTable,
                                   int w, int h, bool blocking) {
  // These launchers work on GPU buffers, not images, so row strides rather than plane heights
  // reach the kernel.
  const char* p = "DownTransform::hdr2sdrP010()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1},
                   {src, p, "srcBuf", kU16, kBuf, 1},
                   {hlg2SrgbGammaTable, p, "hlg2SrgbGammaTableBuf", kF32, kBuf, 1}}))
    return -1;
  // h is the luma height of both buffers: the destination chroma rows start at h too.
  SizeCheck sizes("DownTransform::hdr2sdrP010()");
  // Example with evenUp: w = 1919 needs both buffers 1920 wide, because the pixel at column 1918
  // writes the chroma pair at columns 1918 and 1919.
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .picture(w, h)
      .require(within(evenUp(w), dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(evenUp(w), src.width()) && within(h, lumaHeight(src)), "srcBuf")
      .require(hlg2SrgbGammaTable.size() >= kAitmCurve, "hlg2SrgbGammaTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), tableMem = hlg2SrgbGammaTable.ptr();
  int dstStride = asInt(dst.stride()), srcStride = asInt(src.stride());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstStride).appendArg(srcMem).appendArg(w).appendArg(h);
  args.appendArg(srcStride).appendArg(tableMem);
  // One work item per pixel, unlike the image launchers' 2 x 2 blocks. This launcher logs no time.
  int ret = launch("odt_aitm_hdr_to_sdr_p010", args, w, h, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED_NL("odt_aitm_hdr_to_sdr_p010"), ret);
  return ret;
}

int DownTransform::aitmSdr2HdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& srgb2hlgGammaTable, int,
                                   int, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::aitmSdr2HdrP010()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1},
                   {src, p, "srcBuf", kU16, kBuf, 1},
                   {srgb2hlgGammaTable, p, "srgb2hlgGammaTableBuf", kF32, kBuf, 1}}))
    return -1;
  // The kernel covers the smaller of the two pictures.
  const int64_t cols = evenUp(static_cast<int64_t>(std::min(dst.width(), src.width())));
  // Example: dst 1921 and src 1920 wide give cols 1920, which both widths hold, so the checks
  // pass.
  SizeCheck sizes("DownTransform::aitmSdr2HdrP010()");
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .require(within(cols, dst.width()), "dstBuf")
      .require(within(cols, src.width()), "srcBuf")
      .require(srgb2hlgGammaTable.size() >= kAitmCurve, "srgb2hlgGammaTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), tableMem = srgb2hlgGammaTable.ptr();
  int dstW = asInt(dst.width()), dstH = asInt(lumaHeight(dst)), dstStride = asInt(dst.stride());
  int srcW = asInt(src.width()), srcH = asInt(lumaHeight(src)), srcStride = asInt(src.stride());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstW).appendArg(dstH).appendArg(dstStride);
  args.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(srcStride);
  args.appendArg(tableMem);
  // The grid is the whole destination luma plane, one item per pixel.
  int ret =
      launch("odt_aitm_sdr_to_hdr_p010", args, dst.width(), lumaHeight(dst), kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED_NL("odt_aitm_sdr_to_hdr_p010"), ret);
  time.log("DownTransform_aitmSdr2HdrP010_kernel");
  return ret;
}

int DownTransform::aitmSdr2HdrRgbaF16(CLBuffer& dst, CLBuffer& src, CLBuffer& srgb2hlgGammaTable,
                                      int, int, bool blocking) {
  const char* p = "DownTransform::aitmSdr2HdrRgbaF16()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1},
                   {src, p, "srcBuf", kF16, kBuf, 4},
                   {srgb2hlgGammaTable, p, "srgb2hlgGammaTableBuf", kF32, kBuf, 1}}))
    return -1;
  // Same shape as aitmSdr2HdrP010 but with a four-channel half-float source, so only the
  // destination's width is checked against the shared column count.
  const int64_t cols = evenUp(static_cast<int64_t>(std::min(dst.width(), src.width())));
  SizeCheck sizes("DownTransform::aitmSdr2HdrRgbaF16()");
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .require(within(cols, dst.width()), "dstBuf")
      .require(srgb2hlgGammaTable.size() >= kAitmCurve, "srgb2hlgGammaTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), tableMem = srgb2hlgGammaTable.ptr();
  int dstW = asInt(dst.width()), dstH = asInt(lumaHeight(dst)), dstStride = asInt(dst.stride());
  // The RGBA source has no chroma plane, so its plain height is its picture height.
  int srcW = asInt(src.width()), srcH = asInt(src.height()), srcStride = asInt(src.stride());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstW).appendArg(dstH).appendArg(dstStride);
  args.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(srcStride);
  args.appendArg(tableMem);
  int ret =
      launch("odt_aitm_sdr_to_hdr_rgbaf16", args, src.width(), src.height(), kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_aitm_sdr_to_hdr_rgbaf16"), ret);
  return ret;
}

// ---------------------------------------------------------------------------------------------
// Bilinear resizes.

int DownTransform::resizeBilinearU16(CLBuffer& dst, CLBuffer& src, int srcW, int srcH, int gw,
                                     int gh, float scaleX, float scaleY, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::resizeBilinearU16()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1}, {src, p, "srcBuf", kU16, kBuf, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::resizeBilinearU16()");
  // Both the grid and the source size go through picture; the source must also be non-empty and
  // lie inside its buffer.
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .picture(gw, gh)
      .picture(srcW, srcH)
      .require(srcW > 0 && srcH > 0 && within(srcW, src.width()) && within(srcH, src.height()),
               "srcBuf");
  if (!sizes.ok()) return -1;

  // The source picture's own size bounds the samples: columns and rows of the buffer beyond it
  // (a graphic buffer's padding) never enter the result.
  cl_mem dstMem = dst.ptr(), srcMem = src.ptr();
  int dstW = asInt(dst.width()), dstH = asInt(dst.height()), dstStride = asInt(dst.stride());
  int srcStride = asInt(src.stride());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstW).appendArg(dstH).appendArg(dstStride);
  args.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(srcStride);
  args.appendArg(scaleX).appendArg(scaleY);
  // The grid gw x gh comes from the caller and is not tied to dst's size here; scaleX and scaleY
  // are passed as given.
  int ret = launch("odt_resize_bn_u16", args, gw, gh, kRuntimeLocal, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_resize_bn_u16"), ret);
  time.log("DownTransform_resizeBilinearU16_kernel");
  return ret;
}

int DownTransform::resizeBilinearRgbaF16ToRgb888(CLBuffer& dst, CLBuffer& src, float scaleX,
                                                 float scaleY, bool blocking) {
  const char* p = "DownTransform::resizeBilinearRgbaF16ToRgb888()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU8, kBuf, 3}, {src, p, "srcBuf", kF16, kImg, 4}})) return -1;
  SizeCheck sizes("DownTransform::resizeBilinearRgbaF16ToRgb888()");
  // Without a picture size this launcher checks only that the sizes fit an int. The grid is the
  // destination buffer's full width and height, and the source is passed with its whole width and
  // height.
  sizes.intSized(dst, "dstBuf").intSized(src, "srcBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr();
  int dstW = asInt(dst.width()), dstH = asInt(dst.height()), dstStride = asInt(dst.stride());
  int srcW = asInt(src.width()), srcH = asInt(src.height());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstW).appendArg(dstH).appendArg(dstStride);
  args.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(scaleX).appendArg(scaleY);
  int ret = launch("odt_resize_bn_rgbaf16_to_rgbu8", args, dst.width(), dst.height(), kRuntimeLocal,
                   blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_resize_bn_rgbaf16_to_rgbu8"), ret);
  return ret;
}

int DownTransform::resizeBilinearP010(CLBuffer& dst, CLBuffer& src, int srcW, int srcH,
                                      float scaleX, float scaleY, bool blocking) {
  const char* p = "DownTransform::resizeBilinearP010()->Invalid input buffers ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1}, {src, p, "srcBuf", kU16, kImg, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::resizeBilinearP010()");
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .picture(srcW, srcH)
      .require(within(srcW, src.width()) && within(srcH, lumaHeight(src)), "srcBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr();
  // The destination's sizes are those of its luma plane; the chroma pass below derives its own
  // from them.
  int dstW = asInt(dst.width()), dstH = asInt(lumaHeight(dst)), dstStride = asInt(dst.stride());
  int srcScanLine = asInt(lumaHeight(src));
  CLKernelArgsBuilder luma;
  luma.appendArg(dstMem).appendArg(dstW).appendArg(dstH).appendArg(dstStride);
  luma.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(scaleX).appendArg(scaleY);
  // Launched without blocking. A failure is only logged, so the chroma pass still runs.
  int lumaRet = launch("odt_resize_bn_p010_y_plane", luma, dstW, dstH, kLocal32x32, false);
  if (lumaRet != 0) ODT_LOGI(FAILED("odt_resize_bn_p010_y_plane"), lumaRet);

  // A fresh argument list for the chroma pass.
  int uvW = dstW >> 1, uvH = dstH >> 1;
  CLKernelArgsBuilder chroma;
  chroma.appendArg(dstMem).appendArg(uvW).appendArg(uvH).appendArg(dstH).appendArg(dstStride);
  chroma.appendArg(srcMem).appendArg(srcW).appendArg(srcH).appendArg(srcScanLine);
  chroma.appendArg(scaleX).appendArg(scaleY);
  // Only this second pass uses the caller's blocking flag.
  int chromaRet = launch("odt_resize_bn_p010_uv_plane", chroma, uvW, uvH, kLocal32x32, blocking);
  if (chromaRet != 0) ODT_LOGI(FAILED("odt_resize_bn_p010_uv_plane"), chromaRet);
  // If both passes fail, the luma pass's code is the one returned.
  return lumaRet != 0 ? lumaRet : chromaRet;
}

// ---------------------------------------------------------------------------------------------
// Light-up and NV21 results.

int DownTransform::calcSdrPlus(CLBuffer& dst, CLBuffer& src, CLBuffer& linear,
                               CLBuffer& h2sGammaTable, int w, int h, float baseFactor,
                               float gainFactor, float n, int lightUpEn, float gainScale,
                               float factorMaxGain, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::calcSdrPlus()->Invalid input ";
  if (!kindsValid({{dst, p, "dstBuf", kU16, kBuf, 1},
                   {src, p, "srcBuf", kU16, kBuf, 1},
                   {linear, p, "linearBuf", kU16, kBuf, 1},
                   {h2sGammaTable, p, "h2sGammaTableBuf", kF32, kBuf, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::calcSdrPlus()");
  // linear is a single-plane buffer, so its full height must hold h rows. src and dst are P010
  // buffers, checked by luma height.
  sizes.intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .intSized(linear, "linearBuf")
      .picture(w, h)
      .require(within(w, dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(w, src.width()) && within(h, lumaHeight(src)), "srcBuf")
      .require(within(w, linear.width()) && within(h, linear.height()), "linearBuf")
      .require(h2sGammaTable.size() >= kCvtmCurve, "h2sGammaTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem dstMem = dst.ptr(), srcMem = src.ptr(), linearMem = linear.ptr();
  cl_mem tableMem = h2sGammaTable.ptr();
  int dstH = asInt(lumaHeight(dst)), dstStride = asInt(dst.stride());
  int srcH = asInt(lumaHeight(src)), srcStride = asInt(src.stride());
  int linearStride = asInt(linear.stride());
  CLKernelArgsBuilder args;
  args.appendArg(dstMem).appendArg(dstH).appendArg(dstStride);
  args.appendArg(srcMem).appendArg(srcH).appendArg(srcStride);
  args.appendArg(linearMem).appendArg(linearStride).appendArg(w).appendArg(h);
  args.appendArg(tableMem).appendArg(baseFactor).appendArg(gainFactor).appendArg(n);
  args.appendArg(lightUpEn).appendArg(gainScale).appendArg(factorMaxGain);
  // One item per 2 x 2 block. The seven scalar parameters follow the table in the kernel's order,
  // unchanged.
  int ret = launch("odt_calc_sdr_plus", args, w / 2, h / 2, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED_NL("odt_calc_sdr_plus"), ret);
  time.log("DownTransform_calcSdrPlus_kernel");
  return ret;
}

int DownTransform::hdr2SdrCalcGainMaskPhoto(CLBuffer& gainMask, CLBuffer& dst, CLBuffer& src,
                                            CLBuffer& h2sGammaTable, CLBuffer& ccm, int w, int h,
                                            float gainFactor, float n, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::hdr2SdrCalcGainMaskPhoto()->Invalid input buffers ";
  if (!kindsValid({{gainMask, p, "gainMaskBuf", kU8, kBuf, 3},
                   {dst, p, "dstBuf", kU8, kImg, 1},
                   {src, p, "srcBuf", kU16, kImg, 1},
                   {h2sGammaTable, p, "h2sGammaTableBuf", kF32, kBuf, 1},
                   {ccm, p, "ccmBuf", kF32, kBuf, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::hdr2SdrCalcGainMaskPhoto()");
  // gainMask holds one pixel per 2 x 2 block. A 4000 x 3000 picture needs a mask of at least 2000
  // x 1500 pixels of three 8-bit channels.
  sizes.intSized(gainMask, "gainMaskBuf")
      .intSized(dst, "dstBuf")
      .intSized(src, "srcBuf")
      .picture(w, h)
      .require(within(w / 2, gainMask.width()) && within(h / 2, gainMask.height()), "gainMaskBuf")
      .require(within(w, dst.width()) && within(h, lumaHeight(dst)), "dstBuf")
      .require(within(w, src.width()) && within(h, lumaHeight(src)), "srcBuf")
      .require(h2sGammaTable.size() >= kCvtmCurve, "h2sGammaTableBuf")
      .require(ccm.size() >= kCcm, "ccmBuf");
  if (!sizes.ok()) return -1;

  cl_mem gainMem = gainMask.ptr(), dstMem = dst.ptr(), srcMem = src.ptr();
  cl_mem tableMem = h2sGammaTable.ptr(), ccmMem = ccm.ptr();
  int gainStride = asInt(gainMask.stride());
  int dstH = asInt(lumaHeight(dst)), srcH = asInt(lumaHeight(src));
  CLKernelArgsBuilder args;
  args.appendArg(gainMem).appendArg(gainStride).appendArg(dstMem).appendArg(dstH);
  args.appendArg(srcMem).appendArg(srcH).appendArg(tableMem).appendArg(ccmMem);
  args.appendArg(w).appendArg(h).appendArg(gainFactor).appendArg(n);
  int ret =
      launch("odt_hdr_p010_to_sdr_nv21_cal_gainmap", args, w >> 1, h >> 1, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED_NL("odt_hdr_p010_to_sdr_nv21_cal_gainmap"), ret);
  time.log("DownTransform_hdr2SdrCalcGainMaskPhoto_kernel");
  return ret;
}

int DownTransform::calSdrPlusNewAndMask(CLBuffer& hdrRgb, CLBuffer& hdrLinear, CLBuffer& sdrRgb,
                                        CLBuffer& gainMask, CLBuffer& hlg2SrgbGammaTable,
                                        float scale, float blendTh1, float blendTh2, float factor,
                                        float gainFactor, float n, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::calSdrPlusNewAndMask()->Invalid input buffers ";
  if (!kindsValid({{hdrRgb, p, "hdrRgbBuf", kF16, kBuf, 4},
                   {hdrLinear, p, "hdrLinearBuf", kF16, kBuf, 4},
                   {sdrRgb, p, "sdrRgbBuf", kF16, kBuf, 4},
                   {gainMask, p, "gainMaskBuf", kF16, kBuf, 4},
                   {hlg2SrgbGammaTable, p, "hlg2SrgbGammaTableBuf", kU16, kBuf, 1}}))
    return -1;
  // One work item per pixel of hdrRgb, indexing every buffer without a bounds test.
  const size_t pixels = hdrRgb.pixel();
  SizeCheck sizes("DownTransform::calSdrPlusNewAndMask()");
  // Only pixel counts are compared, not widths, because the kernel runs one item per hdrRgb pixel.
  // The hlg2Srgb table here is 16-bit and needs 1024 entries.
  sizes.require(hdrLinear.pixel() >= pixels, "hdrLinearBuf")
      .require(sdrRgb.pixel() >= pixels, "sdrRgbBuf")
      .require(gainMask.pixel() >= pixels, "gainMaskBuf")
      .require(hlg2SrgbGammaTable.size() >= kCvtmCurve, "hlg2SrgbGammaTableBuf")
      .require(pixels <= INT_MAX, "hdrRgbBuf");
  if (!sizes.ok()) return -1;

  cl_mem hdrMem = hdrRgb.ptr(), linearMem = hdrLinear.ptr(), sdrMem = sdrRgb.ptr();
  cl_mem maskMem = gainMask.ptr(), tableMem = hlg2SrgbGammaTable.ptr();
  CLKernelArgsBuilder args;
  args.appendArg(hdrMem).appendArg(linearMem).appendArg(sdrMem).appendArg(maskMem);
  args.appendArg(tableMem).appendArg(scale).appendArg(blendTh1).appendArg(blendTh2);
  args.appendArg(factor).appendArg(gainFactor).appendArg(n);
  // launchFromOrigin over hdrRgb's width x height; no local size is named here.
  int ret = odtcl::launchFromOrigin("odt_cal_sdrplusnew_and_mask", args, hdrRgb.width(),
                                    hdrRgb.height(), blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_cal_sdrplusnew_and_mask"), ret);
  time.log("DownTransform_calSdrPlusNewAndMask_kernel");
  return ret;
}

int DownTransform::sdrP010ToNV21CalcGainMask(CLBuffer& sdrNV21, CLBuffer& gainMask,
                                             CLBuffer& sdrP010, CLBuffer& s2hGamma,
                                             CLBuffer& h2sGamma, CLBuffer& ccmMatrix, int w, int h,
                                             float gainFactor, float n, bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransform::sdrP010ToNV21CalcGainMask()->Invalid input buffers ";
  if (!kindsValid({{sdrNV21, p, "sdrNV21Buf", kU8, kBuf, 1},
                   {gainMask, p, "gainMaskBuf", kU8, kBuf, 3},
                   {sdrP010, p, "sdrP010Buf", kU16, kBuf, 1},
                   {s2hGamma, p, "s2hGammaBuf", kF32, kBuf, 1},
                   {h2sGamma, p, "h2sGammaBuf", kF32, kBuf, 1},
                   {ccmMatrix, p, "ccmMatrixBuf", kF32, kBuf, 1}}))
    return -1;
  SizeCheck sizes("DownTransform::sdrP010ToNV21CalcGainMask()");
  // The P010 input and the NV21 output share the picture size w x h, and the mask is half that
  // size in each direction, as in hdr2SdrCalcGainMaskPhoto.
  sizes.intSized(sdrNV21, "sdrNV21Buf")
      .intSized(gainMask, "gainMaskBuf")
      .intSized(sdrP010, "sdrP010Buf")
      .picture(w, h)
      .require(within(w, sdrNV21.width()) && within(h, lumaHeight(sdrNV21)), "sdrNV21Buf")
      .require(within(w / 2, gainMask.width()) && within(h / 2, gainMask.height()), "gainMaskBuf")
      .require(within(w, sdrP010.width()) && within(h, lumaHeight(sdrP010)), "sdrP010Buf")
      .require(s2hGamma.size() >= kCvtmCurve, "s2hGammaBuf")
      .require(h2sGamma.size() >= kCvtmCurve, "h2sGammaBuf")
      .require(ccmMatrix.size() >= kCcm, "ccmMatrixBuf");
  if (!sizes.ok()) return -1;

  cl_mem nv21Mem = sdrNV21.ptr(), maskMem = gainMask.ptr(), p010Mem = sdrP010.ptr();
  cl_mem s2hMem = s2hGamma.ptr(), h2sMem = h2sGamma.ptr(), ccmMem = ccmMatrix.ptr();
  int nv21H = asInt(lumaHeight(sdrNV21)), nv21Stride = asInt(sdrNV21.stride());
  int maskStride = asInt(gainMask.stride());
  int p010H = asInt(lumaHeight(sdrP010)), p010Stride = asInt(sdrP010.stride());
  CLKernelArgsBuilder args;
  args.appendArg(nv21Mem).appendArg(nv21H).appendArg(nv21Stride);
  args.appendArg(maskMem).appendArg(maskStride);
  args.appendArg(p010Mem).appendArg(p010H).appendArg(p010Stride);
  args.appendArg(s2hMem).appendArg(h2sMem).appendArg(ccmMem);
  args.appendArg(w).appendArg(h).appendArg(gainFactor).appendArg(n);
  // One item per 2 x 2 block, covering the half-size mask exactly.
  int ret = launch("odt_sdr_p010_to_nv21_calc_mask", args, w / 2, h / 2, kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED_NL("odt_sdr_p010_to_nv21_calc_mask"), ret);
  time.log("DownTransform_sdrP010ToNV21CalcGainMask_kernel");
  return ret;
}

// ---------------------------------------------------------------------------------------------
// AI HDR recovery.

int DownTransform::hdr2SdrSdrPlusAndCalcMask(CLBuffer& sdr, CLBuffer& sdrPlus, CLBuffer& gainMask,
                                             CLBuffer& hdr, CLBuffer& h2sGamma, CLBuffer& ccmTable,
                                             float scale, float blendTh1, float blendTh2,
                                             float factor, float gainFactor, float n,
                                             bool blocking) {
  ElapsedTime time;
  const char* p = "DownTransfrom::hdr2SdrSdrPlusAndCalcMask()->Invalid input buffers ";
  const char* pHdr = "DownTransform::hdr2SdrSdrPlusAndCalcMask()->Invalid input buffers ";
  if (!kindsValid({{sdr, p, "sdrBuf", kF32, kBuf, 3},
                   {sdrPlus, p, "sdrPlusBuf", kF32, kBuf, 3},
                   {gainMask, p, "gainMaskBuf", kF32, kBuf, 3},
                   {hdr, pHdr, "hdrP010Buf", kU16, kBuf, 1},
                   {h2sGamma, p, "h2sGammaBuf", kF32, kBuf, 1},
                   {ccmTable, p, "ccmTableBuf", kF32, kBuf, 1}}))
    return -1;
  // The three float images share the SDR image's row pitch.
  SizeCheck sizes("DownTransfrom::hdr2SdrSdrPlusAndCalcMask()");
  // The SDR image fixes the picture. sdrPlus and gainMask must match it exactly, and the P010
  // source must be at least as wide and have at least as many luma rows.
  sizes.intSized(sdr, "sdrBuf")
      .intSized(hdr, "hdrP010Buf")
      .require(sdrPlus.width() == sdr.width() && sdrPlus.height() == sdr.height(), "sdrPlusBuf")
      .require(gainMask.width() == sdr.width() && gainMask.height() == sdr.height(), "gainMaskBuf")
      .require(sdr.width() <= hdr.width() && sdr.height() <= lumaHeight(hdr), "hdrP010Buf")
      .require(h2sGamma.size() >= kCvtmCurve, "h2sGammaBuf")
      .require(ccmTable.size() >= kCcm, "ccmTableBuf");
  if (!sizes.ok()) return -1;

  cl_mem sdrMem = sdr.ptr(), plusMem = sdrPlus.ptr(), maskMem = gainMask.ptr();
  cl_mem hdrMem = hdr.ptr(), tableMem = h2sGamma.ptr(), ccmMem = ccmTable.ptr();
  int sdrW = asInt(sdr.width()), sdrH = asInt(sdr.height()), sdrStride = asInt(sdr.stride());
  int hdrW = asInt(hdr.width()), hdrH = asInt(lumaHeight(hdr)), hdrStride = asInt(hdr.stride());
  CLKernelArgsBuilder args;
  args.appendArg(sdrMem).appendArg(plusMem).appendArg(maskMem);
  args.appendArg(sdrW).appendArg(sdrH).appendArg(sdrStride);
  args.appendArg(hdrMem).appendArg(hdrW).appendArg(hdrH).appendArg(hdrStride);
  args.appendArg(tableMem).appendArg(ccmMem).appendArg(scale).appendArg(blendTh1);
  args.appendArg(blendTh2).appendArg(factor).appendArg(gainFactor).appendArg(n);
  // One item per 2 x 2 block of the SDR image: 1920 x 1080 gives 960 x 540.
  int ret = launch("odt_hdr_to_sdr_sdrplus_calmask", args, sdr.width() / 2, sdr.height() / 2,
                   kLocal32x32, blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_hdr_p010_to_sdrnew_calmask"), ret);
  time.log("DownTransform_hdr2SdrSdrPlusAndCalMask_kernel");
  return ret;
}

int DownTransform::catSdrSdrPlusMaskToTensor(CLBuffer& tensor, CLBuffer& sdr, CLBuffer& sdrPlus,
                                             CLBuffer& gainMask, int padSize, int tensorChannels,
                                             bool blocking) {
  ElapsedTime time;
  const char* pTensor = "DownTransform::calNewGainMask()->Invalid input buffers ";
  const char* p = "DownTransfrom::calNewGainMask()->Invalid input buffers ";
  if (!kindsValid({{tensor, pTensor, "tensorBuf", kF32, kBuf, kAnyChannels},
                   {sdr, p, "sdrBuf", kF32, kBuf, 3},
                   {sdrPlus, p, "sdrPlusBuf", kF32, kBuf, 3},
                   {gainMask, p, "gainMaskBuf", kF32, kBuf, 3}}))
    return -1;
  SizeCheck sizes("DownTransform::calNewGainMask()");
  // Checked on its own, before the division below, so a tensorChannels of 0 never reaches it.
  sizes.value(tensorChannels >= 1, "tensorChannels", tensorChannels);
  if (!sizes.ok()) return -1;
  // Each tensor pixel takes nine floats of a tensor row.
  const size_t tWidth = tensor.width() / static_cast<size_t>(tensorChannels);
  size_t rowFloats = 0;
  // Example: a tensor 2304 floats wide with tensorChannels 9 gives tWidth 256 and rowFloats 2304,
  // which must not exceed the width times the buffer's channel count.
  sizes.intSized(tensor, "tensorBuf")
      .intSized(sdr, "sdrBuf")
      .require(mulSize(tWidth, 9, &rowFloats) && rowFloats <= tensor.width() * tensor.channel(),
               "tensorBuf")
      .require(sdrPlus.width() == sdr.width() && sdrPlus.height() == sdr.height(), "sdrPlusBuf")
      .require(gainMask.width() == sdr.width() && gainMask.height() == sdr.height(), "gainMaskBuf");
  if (!sizes.ok()) return -1;

  cl_mem tensorMem = tensor.ptr(), sdrMem = sdr.ptr(), plusMem = sdrPlus.ptr();
  cl_mem maskMem = gainMask.ptr();
  int tW = asInt(tWidth), tH = asInt(tensor.height()), tStride = asInt(tensor.stride());
  int sdrW = asInt(sdr.width()), sdrH = asInt(sdr.height()), sdrStride = asInt(sdr.stride());
  CLKernelArgsBuilder args;
  args.appendArg(tensorMem).appendArg(tW).appendArg(tH).appendArg(tStride);
  args.appendArg(sdrMem).appendArg(plusMem).appendArg(maskMem);
  args.appendArg(sdrW).appendArg(sdrH).appendArg(sdrStride).appendArg(padSize);
  // One item per tensor pixel over tWidth x the tensor's height; padSize is passed as given.
  int ret = launch("odt_cat_sdr_sdrplus_mask_and_pad", args, tWidth, tensor.height(), kLocal32x32,
                   blocking);
  if (ret != 0) ODT_LOGI(FAILED("odt_cat_sdr_sdrplus_mask_and_pad"), ret);
  time.log("DownTransform_catSdrSdrPlusMaskToTensor_kernel");
  return ret;
}

int DownTransform::refineSdrAndCalcMask(CLBuffer& sdr, CLBuffer& gainMask, CLBuffer& hdr,
                                        CLBuffer& h2sGammaTable, CLBuffer& ccmTable, float scale,
                                        float blendTh1, float blendTh2, float factor,
                                        float gainFactor, float n, CLBuffer& netOut,
                                        CLBuffer& netIn, int netOutCh, int netInCh, int paddingSize,
                                        int netDstWidth, int netDstHeight, int width, int height,
                                        float aiRecoveryGain, bool dump, bool sync) {
  // The steps run in this order: check the buffers and sizes, make six zeroed 320-column planes,
  // split the network output into offset and guide planes, guided-filter each offset plane in
  // place, write the planes back into netOut, then run the final SDR and gain-mask kernel over the
  // picture. Any failure returns before the later steps.
  ElapsedTime time;
  const char* p = "DownTransfrom::refineSdrAndCalcMask()->Invalid input buffers ";
  const char* pHdr = "DownTransform::refineSdrAndCalcMask()->Invalid input buffers ";
  if (!kindsValid({{sdr, p, "sdrBuf", kU8, kBuf, 1},
                   {gainMask, p, "gainMaskBuf", kU8, kBuf, 3},
                   {hdr, pHdr, "hdrBuf", kU16, kImg, 1},
                   {h2sGammaTable, p, "h2sGammaTableBuf", kF32, kBuf, 1},
                   {ccmTable, p, "ccmTableBuf", kF32, kBuf, 1},
                   {netOut, p, "netOutGBuf", kF32, kBuf, kAnyChannels},
                   {netIn, p, "netInGBuf", kF32, kBuf, kAnyChannels}}))
    return -1;

  // The network sizes: channels 3..5 of the output are smoothed with channels 0..2 of the input
  // as guide, and the padded grid must fit the offset planes.
  SizeCheck sizes("DownTransfrom::refineSdrAndCalcMask()");
  // These scalar checks run first because the padded sizes and the grid products below are
  // computed from them.
  sizes.value(netOutCh >= 6, "netOutCh", netOutCh)
      .value(netInCh >= 3, "netInCh", netInCh)
      .value(paddingSize >= 0, "paddingSize", paddingSize)
      .value(netDstWidth >= 1, "netDstWidth", netDstWidth)
      .value(netDstHeight >= 1, "netDstHeight", netDstHeight)
      .value(width >= 1, "width", width)
      .value(height >= 1, "height", height);
  if (!sizes.ok()) return -1;
  // Computed in 64 bits so a large padding cannot overflow. Padding 16 and netDstWidth 288 give
  // 320, the widest grid the planes accept.
  const int64_t paddedW64 = 2 * static_cast<int64_t>(paddingSize) + netDstWidth;
  const int64_t paddedH64 = 2 * static_cast<int64_t>(paddingSize) + netDstHeight;
  sizes
      .value(paddedW64 <= kOffsetPlaneWidth, "padded width",
             static_cast<int>(std::min<int64_t>(paddedW64, INT_MAX)))
      .value(paddedH64 <= INT_MAX, "padded height", INT_MAX);
  if (!sizes.ok()) return -1;
  // The checks above bound both values, so the casts keep them.
  const int paddedW = static_cast<int>(paddedW64), paddedH = static_cast<int>(paddedH64);
  size_t gridPixels = 0, outFloats = 0, inFloats = 0;
  // If the grid product overflows, gridOk is false and both network buffer checks fail.
  const bool gridOk = mulSize(paddedW, paddedH, &gridPixels);
  sizes.intSized(sdr, "sdrBuf")
      .intSized(gainMask, "gainMaskBuf")
      .intSized(hdr, "hdrBuf")
      .require(within(2 * static_cast<int64_t>(width), sdr.width()) &&
                   within(2 * static_cast<int64_t>(height), lumaHeight(sdr)),
               "sdrBuf")
      .require(within(width, gainMask.width()) && within(height, gainMask.height()), "gainMaskBuf")
      .require(within(2 * static_cast<int64_t>(width), hdr.width()) &&
                   within(2 * static_cast<int64_t>(height), lumaHeight(hdr)),
               "hdrBuf")
      .require(h2sGammaTable.size() >= kCvtmCurve, "h2sGammaTableBuf")
      .require(ccmTable.size() >= kCcm, "ccmTableBuf")
      .require(gridOk && mulSize(gridPixels, netOutCh, &outFloats) && netOut.size() >= outFloats,
               "netOutGBuf")
      .require(gridOk && mulSize(gridPixels, netInCh, &inFloats) && netIn.size() >= inFloats,
               "netInGBuf");
  if (!sizes.ok()) return -1;

  // Float scales: the network grid against the picture (width counts 2x2 blocks).
  float wScale = static_cast<float>(netDstWidth) / static_cast<float>(2 * width);
  float hScale = static_cast<float>(netDstHeight) / static_cast<float>(2 * height);
  ZV_LOGI("aihdrrecovery_padding_size, width = %d, height = %d, padding = %d", paddedW, paddedH,
          paddingSize);
  // Dumped before any change, as rows of netOutCh * paddedW floats.
  if (dump) dumpFile(netOut, "netOutGBuf_org_%dx%dx1_fp32", netOutCh * paddedW, paddedH);

  // The offset planes (A, B, C) and the SDR guide planes, 320 columns each. Columns beyond the
  // padded width are zero, so the filter reads defined values at the right edge.
  auto plane = [paddedH]() {
    // One float per element, 320 x paddedH values a plane, whatever the padded width.
    return CLBuffer(CLBuffer::CLMEM_GPU_BUF, kOffsetPlaneWidth, paddedH,
                    framework::ocl::CLMEM_F32C1, 3);
  };
  CLBuffer offA = plane(), offB = plane(), offC = plane();
  CLBuffer sdrA = plane(), sdrB = plane(), sdrC = plane();
  // A plane with no memory object, or one that fails to zero, ends the call before any kernel
  // runs.
  for (CLBuffer* b : {&offA, &offB, &offC, &sdrA, &sdrB, &sdrC}) {
    if (b->ptr() == nullptr || b->setTo(0.0f) != 0) {
      ODT_LOGI("DownTransfrom::refineSdrAndCalcMask()->Failed to create the offset planes");
      return -1;
    }
  }

  cl_mem offAMem = offA.ptr(), offBMem = offB.ptr(), offCMem = offC.ptr();
  cl_mem sdrAMem = sdrA.ptr(), sdrBMem = sdrB.ptr(), sdrCMem = sdrC.ptr();
  cl_mem netOutMem = netOut.ptr(), netInMem = netIn.ptr();
  // The planes' row pitch, distinct from the padded width and height that bound the grid.
  int widthMy = kOffsetPlaneWidth;
  {
    CLKernelArgsBuilder args;
    args.appendArg(offAMem).appendArg(offBMem).appendArg(offCMem);
    args.appendArg(sdrAMem).appendArg(sdrBMem).appendArg(sdrCMem);
    args.appendArg(netOutMem).appendArg(netInMem).appendArg(netOutCh).appendArg(netInCh);
    int pw = paddedW, ph = paddedH;
    args.appendArg(widthMy).appendArg(pw).appendArg(ph);
    // Launched without blocking over the padded grid. It fills the six planes that the filters
    // below read.
    int ret =
        odtcl::launchFromOrigin("aihdrrecovery_get_offset_f32_buf", args, paddedW, paddedH, false);
    if (ret != 0) {
      ZV_LOGI("aihdrrecovery_get_offset_f32_buf failed, ret=%d", ret);
      return ret;
    }
    ZV_LOGI("aihdrrecovery_get_offset_f32_buf end");
  }

  // guideLocal refuses wait = false, so each filter call here waits for its result.
  const bool wait = true;
  const struct {
    CLBuffer& offset;
    CLBuffer& guide;
    const char* failure;
  } filters[] = {{offA, sdrA, "aihdrrecovery_gdf_A_f32_buf failed, ret=%d"},
                 {offB, sdrB, "aihdrrecovery_gdf_B_f32_buf failed, ret=%d"},
                 {offC, sdrC, "aihdrrecovery_gdf_C_f32_buf failed, ret=%d"}};
  for (const auto& f : filters) {
    // Source and destination are the same plane. This works in place because guideLocal's second
    // pass reads only the coefficients and the guide, not the source.
    int ret = GuideFilter::guideLocal(f.offset, f.guide, f.offset, wait);
    if (ret != 0) {
      ZV_LOGI(f.failure, ret);
      return ret;
    }
  }
  ZV_LOGI("aihdrrecovery_gdf_f32_buf end");

  {
    CLKernelArgsBuilder args;
    // Writes the filtered offset planes back into netOut, which the final kernel reads.
    args.appendArg(offAMem).appendArg(offBMem).appendArg(offCMem).appendArg(netOutMem);
    int pw = paddedW, ph = paddedH;
    args.appendArg(netOutCh).appendArg(widthMy).appendArg(pw).appendArg(ph);
    int ret =
        odtcl::launchFromOrigin("aihdrrecovery_set_offset_f32_buf", args, paddedW, paddedH, false);
    if (ret != 0) {
      ZV_LOGI("aihdrrecovery_set_offset_f32_buf failed, ret=%d", ret);
      return ret;
    }
    // The second dump, taken after filtering, has the same layout as the first.
    if (dump) dumpFile(netOut, "netOutGBuf_gdf_%dx%dx1_fp32", netOutCh * paddedW, paddedH);
    ZV_LOGI("aihdrrecovery_set_offset_f32_buf end");
  }

  cl_mem sdrMem = sdr.ptr(), maskMem = gainMask.ptr(), hdrMem = hdr.ptr();
  cl_mem tableMem = h2sGammaTable.ptr(), ccmMem = ccmTable.ptr();
  int sdrH = asInt(lumaHeight(sdr)), sdrStride = asInt(sdr.stride());
  int maskStride = asInt(gainMask.stride()), hdrH = asInt(lumaHeight(hdr));
  CLKernelArgsBuilder args;
  args.appendArg(sdrMem).appendArg(sdrH).appendArg(sdrStride);
  args.appendArg(maskMem).appendArg(maskStride);
  args.appendArg(hdrMem).appendArg(hdrH).appendArg(width).appendArg(height);
  args.appendArg(tableMem).appendArg(ccmMem).appendArg(scale).appendArg(blendTh1);
  args.appendArg(blendTh2).appendArg(factor).appendArg(gainFactor).appendArg(n);
  args.appendArg(netOutMem).appendArg(netOutCh).appendArg(paddingSize);
  args.appendArg(netDstWidth).appendArg(netDstHeight).appendArg(wScale).appendArg(hScale);
  args.appendArg(aiRecoveryGain);
  // One item per 2 x 2 block of the picture. This is the only launch that uses the caller's sync
  // flag.
  int ret = launch("odt_hdr_p010_to_sdr_new_calmask", args, width, height, kLocal32x32, sync);
  if (ret != 0) ODT_LOGI(FAILED("odt_hdr_p010_to_sdr_new_calmask"), ret);
  time.log("DownTransform_refineSdrAndCalcMask_kernel");
  return ret;
}

// ---------------------------------------------------------------------------------------------
// Local guided filter.

int GuideFilter::guideLocal(CLBuffer& src, CLBuffer& guide, CLBuffer& dst, const bool& wait) {
  // All three buffers must have the same width and height.
  if (src.width() != guide.width() || src.height() != guide.height() ||
      dst.width() != src.width() || dst.height() != src.height()) {
    ZV_LOGI("GuideFilter::guideLocal()->Invalid input buffer size");
    return -1;
  }
  if (guide.channel() != 1 || src.channel() != 1 || dst.channel() != src.channel()) {
    ZV_LOGI(
        "GuideFilter::guideLocal()->Support 1 channel for input image & 1 "
        "channel for guide image only");
    return -1;
  }
  // Both passes read and write 32-bit floats.
  if (src.depth() != kF32 || guide.depth() != src.depth() || dst.depth() != src.depth()) {
    ZV_LOGI("GuideFilter::guideLocal()->Support fp32 or fp16 only");
    return -1;
  }
  // The coefficient buffer made below is released before this call returns, so the second pass
  // must be waited for and a non-waiting call is refused.
  if (!wait) {
    ZV_LOGI("GuideFilter::guideLocal()->Required abImg for wait=false");
    return -1;
  }
  if (src.memType() != kBuf || guide.memType() != kBuf || dst.memType() != kBuf ||
      src.ptr() == nullptr || guide.ptr() == nullptr || dst.ptr() == nullptr) {
    ZV_LOGI("GuideFilter::guideLocal()->Support gpu buffer type only");
    return -1;
  }
  // Keeps the grid's round-ups below from wrapping and the int sizes in range.
  if (src.width() > INT_MAX - 127 || src.height() > INT_MAX - 3) {
    ZV_LOGI("GuideFilter::guideLocal()->Invalid input buffer size");
    return -1;
  }

  // 3 | 1 is 3; the | 1 keeps the kernel size odd.
  int kerSize = 3 | 1;
  // 3^4 * 0.001 = 0.081.
  float eps = static_cast<float>(kerSize * kerSize * kerSize * kerSize) * 0.001f;
  // Rows each work item handles. The grid height is the row count divided by 4, rounded up.
  int blockY = 4;
  int cols = asInt(src.width()), rows = asInt(src.height());
  // Work groups are one row of kerSize + 127 = 130 items, one group for each 128 columns of the
  // picture.
  const size_t localX = static_cast<size_t>(kerSize) + 127;
  const odtcl::LocalSize local = {localX, 1};
  // Example: a 320 x 200 plane gives (320 + 127) >> 7 = 3 groups, globalX 390, and globalY (200 +
  // 3) / 4 = 50.
  const size_t globalX = localX * ((src.width() + 127) >> 7), globalY = (src.height() + 3) / 4;

  // Two floats per pixel: the coefficients pass 1 writes and pass 2 reads.
  CLBuffer* coefficients = new CLBuffer(CLBuffer::CLMEM_GPU_BUF, src.width(), src.height(),
                                        framework::ocl::CLMEM_F32C2, 3);
  hr_ixen::Native::create(coefficients, sizeof(CLBuffer), "DownTransform", 83);
  // ab holds the buffer until the reset after pass 2.
  native_object_ptr<CLBuffer> ab(coefficients);
  if (ab->ptr() == nullptr) {
    ZV_LOGI("AIHdrRecovery::guideLocal()->process step1 failed: %d", -1);
    return -1;
  }

  cl_mem srcMem = src.ptr(), guideMem = guide.ptr(), abMem = ab->ptr(), dstMem = dst.ptr();
  CLKernelArgsBuilder pass1;
  // Pass 1 local memory is localX * 64 bytes, 8320 for kerSize 3.
  size_t scratch1 = localX * 64;
  pass1.appendArg(srcMem).appendArg(guideMem).appendArg(abMem).appendLocalmemArg(scratch1);
  pass1.appendArg(blockY).appendArg(cols).appendArg(rows).appendArg(kerSize).appendArg(eps);
  // Not waited for: pass 2 is launched right after it and consumes ab.
  int ret = launch("filter_guide_local_clacab_f32_c1_odt", pass1, globalX, globalY, local, false);
  if (ret != 0) {
    ZV_LOGI("AIHdrRecovery::guideLocal()->process step1 failed: %d", ret);
    return -1;
  }

  CLKernelArgsBuilder pass2;
  // Pass 2 local memory is localX * blockY * 8 bytes, 4160 here.
  size_t scratch2 = localX * static_cast<size_t>(blockY) * 8;
  pass2.appendArg(abMem).appendArg(guideMem).appendArg(dstMem).appendLocalmemArg(scratch2);
  pass2.appendArg(blockY).appendArg(cols).appendArg(rows).appendArg(kerSize);
  // Writes dst from ab and the guide, waiting for the result.
  ret = launch("filter_guide_local_guide_f32_c1_odt", pass2, globalX, globalY, local, wait);
  // Dropped only after the waited second pass has returned.
  ab.reset();
  return ret;
}
