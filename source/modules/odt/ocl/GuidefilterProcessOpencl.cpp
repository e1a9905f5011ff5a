// Guided filters on OpenCL with CPU help (see GuidefilterProcessOpencl.h).
#include "modules/odt/ocl/GuidefilterProcessOpencl.h"

#include <string.h>

#include <climits>
#include <vector>

#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Log.h"
#include "modules/odt/cpu/FastGuidedFilterNeon.h"
#include "modules/odt/ocl/TransformLaunch.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLKernelArgsBuilder;
using hr_ixen::ElapsedTime;

namespace {

// Read and write, shared (so each has a CPU mapping).
constexpr unsigned kSharedUsage = framework::ocl::CLMEM_USAGE_READ |
                                  framework::ocl::CLMEM_USAGE_WRITE |
                                  framework::ocl::CLMEM_USAGE_SHARED;

// A float GPU buffer (not an image) of at least n values; with mapped also a CPU mapping.
odtcl::BufferNeed floatBuffer(size_t n, bool mapped) {
  return {framework::ocl::CLMEM_DEPTH_F32, CLBuffer::CLMEM_GPU_BUF, odtcl::kAnyChannels, n, mapped};
}

// width x height x channels as an int; false when a size is not positive or the product does not
// fit.
bool planeSize(long long width, long long height, long long channels, int* out) {
  if (width <= 0 || height <= 0 || channels <= 0) return false;
  if (width > INT_MAX || height > INT_MAX || channels > INT_MAX) return false;
  const long long n = width * height;
  if (n > INT_MAX / 4 || n * channels > INT_MAX / 4) return false;
  *out = static_cast<int>(n * channels);
  return true;
}

// The nine shared work buffers of a step: seven planes of n floats, the row sums of one padded
// row and the padded plane.
struct WorkBuffers {
  std::vector<CLBuffer> planes;
  std::vector<CLBuffer> scratch;  // row sums, padded plane

  bool create(size_t n, size_t rowSums, size_t padded) {
    planes.reserve(7);
    for (int i = 0; i < 7; ++i) planes.emplace_back(make(n));
    scratch.emplace_back(make(rowSums));
    scratch.emplace_back(make(padded));
    for (const CLBuffer& b : planes)
      if (!odtcl::meets(b, floatBuffer(0, true))) return false;
    for (const CLBuffer& b : scratch)
      if (!odtcl::meets(b, floatBuffer(0, true))) return false;
    return true;
  }
  float* host(int i) const { return static_cast<float*>(planes[i].hostPtr()); }
  float* rowSums() const { return static_cast<float*>(scratch[0].hostPtr()); }
  float* padded() const { return static_cast<float*>(scratch[1].hostPtr()); }

  static CLBuffer make(size_t floats) { return sharedFloatRows(floats); }
};

float* hostFloats(const CLBuffer& b) { return static_cast<float*>(b.hostPtr()); }

// CPU box mean (k x k) of a c1 plane through the work buffers' padded plane and row sums.
int cpuBoxMean(float* dst, const float* src, int width, int height, int k, const WorkBuffers& w) {
  int r = imgproc::reflect_101_padding_full<float, 1>(w.padded(), src, height, width, k, k);
  if (r == 0)
    r = imgproc::boxfilter_sep2d_fp32_neon_moveadd<float, 1>(dst, w.padded(), w.rowSums(), height,
                                                             width, k, k);
  return r;
}

}  // namespace

CLBuffer sharedFloatRows(size_t floats) {
  constexpr size_t kRowFloats = 65536 / sizeof(float);
  const size_t width = floats <= kRowFloats ? floats : kRowFloats;
  const size_t rows = (floats + width - 1) / width;
  return CLBuffer(CLBuffer::CLMEM_GPU_BUF, width, rows, framework::ocl::CLMEM_F32C1, kSharedUsage);
}

int boxfilter_padding_reflect_101(CLBuffer dst, CLBuffer src, CLBuffer padded, int h, int w, int kH,
                                  int kW) {
  ElapsedTime total;
  int n = 0;
  int paddedN = 0;
  if (!planeSize(w, h, 3, &n) || !planeSize(w + 2LL, h + 2LL, 3, &paddedN) || kH != 3 || kW != 3) {
    ZV_LOGI("boxfilter_padding_reflect_101()->Invalid size %dx%d, kernel %dx%d", w, h, kW, kH);
    return -1;
  }
  const char* refused = odtcl::firstUnmet({{dst, "dst", floatBuffer(n, false)},
                                           {src, "src", floatBuffer(n, false)},
                                           {padded, "padded", floatBuffer(paddedN, false)}});
  if (refused != nullptr) {
    ZV_LOGI("boxfilter_padding_reflect_101()->Invalid input buffers %s", refused);
    return -1;
  }
  ElapsedTime timer;
  cl_mem srcMem = src.ptr();
  cl_mem paddedMem = padded.ptr();
  cl_mem dstMem = dst.ptr();
  int srcH = h, srcW = w, dstH = h + 2, dstW = w + 2, pad = 1;
  CLKernelArgsBuilder padArgs;
  padArgs.appendArg(srcMem).appendArg(paddedMem).appendArg(srcH).appendArg(srcW);
  padArgs.appendArg(dstH).appendArg(dstW).appendArg(pad);
  int r = odtcl::launch("HDRtransform_reflect_101_padding_rgb_float_buffer", padArgs, dstW, dstH);
  if (r != 0) return r;
  timer.lap("reflect_101_padding_rgb");

  // The 3x3 kernel writes eight rows per work item, so it takes heights that are a multiple of 8.
  const bool eightRows = h % 8 == 0;
  int imgH = h, imgW = w, kerH = kH, kerW = kW;
  float ratio = 1.0f / 9.0f;
  CLKernelArgsBuilder boxArgs;
  boxArgs.appendArg(dstMem).appendArg(paddedMem).appendArg(imgH).appendArg(imgW);
  boxArgs.appendArg(kerH).appendArg(kerW).appendArg(ratio);
  r = odtcl::launch(eightRows ? "HDRtransform_boxfilter_3x3_c3_float_buffer"
                              : "HDRtransform_boxfilter_common_c3_float_buffer",
                    boxArgs, eightRows ? h / 8 : h, w);
  if (r != 0) return r;
  timer.lap("HDRtransform_boxfilter_3x3_c3_float_buffer");
  total.log("boxfilter_padding_reflect_101");
  return 0;
}

int GuidefilterProcessOpenclStep1(CLBuffer guide, CLBuffer src, CLBuffer dst, int k, float eps,
                                  int width, int height, int channels) {
  (void)src;
  k |= 1;
  int n = 0;
  int plane = 0;
  int padded = 0;
  if (!planeSize(width, height, 1, &n) || !planeSize(width, height, channels, &plane) || k < 1 ||
      !planeSize(width + (k - 1LL), height + (k - 1LL), channels, &padded)) {
    ZV_LOGI("GuidefilterProcessOpenclStep1()->Invalid size %dx%d, k %d, channels %d", width, height,
            k, channels);
    return -1;
  }
  const char* refused = odtcl::firstUnmet(
      {{guide, "guide", floatBuffer(n, true)}, {dst, "dst", floatBuffer(n, true)}});
  if (refused != nullptr) {
    ZV_LOGI("GuidefilterProcessOpenclStep1()->Invalid input buffers %s", refused);
    return -1;
  }
  WorkBuffers work;
  if (!work.create(static_cast<size_t>(plane), static_cast<size_t>(width) + k - 1,
                   static_cast<size_t>(padded))) {
    ZV_LOGI("GuidefilterProcessOpenclStep1()->Failed to create work buffers");
    return -1;
  }
  // Each stage's time is logged under its label, GD1_STEP1 to GD1_STEP6.
  ElapsedTime timer;
  float* G = work.host(0);
  float* meanI = work.host(1);
  float* meanII = work.host(2);
  // dst and G start as the guide.
  const float* guideHost = hostFloats(guide);
  float* dstHost = hostFloats(dst);
  if (dstHost != guideHost) memcpy(dstHost, guideHost, static_cast<size_t>(n) * sizeof(float));
  memcpy(G, guideHost, static_cast<size_t>(n) * sizeof(float));
  timer.lap("GD1_STEP1");
  // meanI.
  if (cpuBoxMean(meanI, G, width, height, k, work) != 0) return -1;
  timer.lap("GD1_STEP2");
  // G = G^2.
  cl_mem gMem = work.planes[0].ptr();
  int size = n;
  CLKernelArgsBuilder sqArgs;
  sqArgs.appendArg(gMem).appendArg(size);
  int r = odtcl::launch("HDRtransform_gdf_mul4_float_c1_buf", sqArgs, n, 1);
  if (r != 0) return r;
  timer.lap("GD1_STEP3");
  // meanII.
  if (cpuBoxMean(meanII, G, width, height, k, work) != 0) return -1;
  timer.lap("GD1_STEP4");
  // G = a, meanII = b (the first plane argument is not written).
  cl_mem unused = work.planes[3].ptr();
  cl_mem meanIIMem = work.planes[2].ptr();
  cl_mem meanIMem = work.planes[1].ptr();
  float e = eps;
  CLKernelArgsBuilder abArgs;
  abArgs.appendArg(unused).appendArg(meanIIMem).appendArg(meanIMem).appendArg(gMem);
  abArgs.appendArg(e).appendArg(size);
  r = odtcl::launch("HDRtransform_gdf_mul5_float_c1_buf", abArgs, n, 1);
  if (r != 0) return r;
  timer.lap("GD1_STEP5");
  // dst = a dst + b in place.
  cl_mem dstMem = dst.ptr();
  int w = width, h = height;
  float one = 1.0f;
  CLKernelArgsBuilder outArgs;
  outArgs.appendArg(gMem).appendArg(meanIIMem).appendArg(dstMem).appendArg(dstMem);
  outArgs.appendArg(w).appendArg(h).appendArg(w).appendArg(h).appendArg(one).appendArg(one);
  r = odtcl::launch("HDRtransform_bilinear3input_float_c1_buf", outArgs, width, height);
  if (r != 0) return r;
  timer.lap("GD1_STEP6");
  return 0;
}

int GuidefilterProcessOpenclStep2(CLBuffer guide, CLBuffer src, CLBuffer dst, int k, float eps,
                                  int width, int height, int channels) {
  (void)dst;
  k |= 1;
  int pixels = 0;
  int n = 0;
  int reach = 0;  // a plane with the window's border around it: keeps the indices in int range
  if (!planeSize(width, height, 1, &pixels) || channels != 3 || !planeSize(width, height, 3, &n) ||
      k < 1 || !planeSize(width + (k - 1LL), height + (k - 1LL), channels, &reach)) {
    ZV_LOGI("GuidefilterProcessOpenclStep2()->Invalid size %dx%d, k %d, channels %d", width, height,
            k, channels);
    return -1;
  }
  const char* refused = odtcl::firstUnmet(
      {{guide, "guide", floatBuffer(n, true)}, {src, "src", floatBuffer(n, true)}});
  if (refused != nullptr) {
    ZV_LOGI("GuidefilterProcessOpenclStep2()->Invalid input buffers %s", refused);
    return -1;
  }
  // a and b go to work planes first: every window reads its neighbours' inputs.
  const CLBuffer a = sharedFloatRows(static_cast<size_t>(n));
  const CLBuffer b = sharedFloatRows(static_cast<size_t>(n));
  if (!odtcl::meets(a, floatBuffer(n, true)) || !odtcl::meets(b, floatBuffer(n, true))) {
    ZV_LOGI("GuidefilterProcessOpenclStep2()->Failed to create work buffers");
    return -1;
  }
  ElapsedTime timer;
  // The coefficients of every window, its statistics taken from the differences to its
  // centre sample (exact zeros in flat windows, which a tiny eps cannot absorb otherwise).
  cl_mem guideMem = guide.ptr();
  cl_mem srcMem = src.ptr();
  cl_mem aMem = a.ptr();
  cl_mem bMem = b.ptr();
  int w = width, h = height, radius = k / 2;
  float inv = static_cast<float>(1.0 / (static_cast<double>(k) * k));
  float e = eps;
  CLKernelArgsBuilder coefArgs;
  coefArgs.appendArg(guideMem).appendArg(srcMem).appendArg(aMem).appendArg(bMem);
  coefArgs.appendArg(w).appendArg(h).appendArg(radius).appendArg(inv).appendArg(e);
  int r = odtcl::launch("HDRtransform_gdf_coef_c3_float_buf", coefArgs, width, height);
  if (r != 0) return r;
  timer.lap("GD2_STEP1");
  // a into the guide, b into src.
  memcpy(hostFloats(guide), hostFloats(a), static_cast<size_t>(n) * sizeof(float));
  memcpy(hostFloats(src), hostFloats(b), static_cast<size_t>(n) * sizeof(float));
  timer.lap("GD2_STEP2");
  return 0;
}
