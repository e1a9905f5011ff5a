// The AITM local tone operator on OpenCL (see AITMToneMapOpencl.h).
#include "modules/odt/ocl/AITMToneMapOpencl.h"

#include <stddef.h>

#include "algocore/utils/Log.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/ocl/GuidefilterProcessOpencl.h"
#include "modules/odt/ocl/TransformLaunch.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using framework::ocl::CLKernelArgsBuilder;

namespace {

float* hostFloats(const CLBuffer& b) { return static_cast<float*>(b.hostPtr()); }

int failed(const char* step, int ret) {
  if (ret != 0) ODT_LOGI("HDR2SDRDownTransformCL: %s failed, ret=%d", step, ret);
  return ret;
}

// A blocking launch of global size {x, y}; a failure is logged with the step's name.
int run2d(const char* name, CLKernelArgsBuilder& args, size_t x, size_t y) {
  return failed(name, odtcl::launch(name, args, x, y));
}

}  // namespace

int aitmToneMapOpencl(CLBuffer& rgb, const AITMModeParams& mode, int w, int h, int ch,
                      int rowPixels) {
  // The kernels address h rows of w pixels, rowPixels apart, of three floats each in rgb, and
  // at least one small pixel.
  const bool shaped = w >= kAITMReduction && h >= kAITMReduction && rowPixels >= w;
  const size_t reach = shaped ? (static_cast<size_t>(rowPixels) * (h - 1) + w) * 3 : 0;
  const odtcl::BufferNeed floats = {framework::ocl::CLMEM_DEPTH_F32, CLBuffer::CLMEM_GPU_BUF,
                                    odtcl::kAnyChannels, reach};
  if (!shaped || ch != 3 || !odtcl::meets(rgb, floats) || CLEngine::getInstanceSync() == nullptr) {
    ODT_LOGI("HDR2SDRDownTransformCL: unsupported size %dx%d with %d channels\n", w, h, ch);
    return -1;
  }
  const int ws = w / kAITMReduction;
  const int hs = h / kAITMReduction;
  const size_t smallPixels = static_cast<size_t>(ws) * hs;
  const size_t smallValues = smallPixels * ch;

  CLBuffer hlgEotf = sharedFloatRows(kAITMLutSize);
  CLBuffer tmcGtm = sharedFloatRows(kAITMLutSize);
  CLBuffer srgbOetf = sharedFloatRows(kAITMLutSize);
  CLBuffer hdrLum = sharedFloatRows(smallPixels);
  CLBuffer hdrLumBase = sharedFloatRows(smallPixels);
  CLBuffer hdr1k = sharedFloatRows(smallValues);
  CLBuffer hdr1kDown = sharedFloatRows(smallValues);
  // Each is made as a float GPU buffer; one without a memory object or a CPU mapping failed.
  const odtcl::BufferNeed made = {framework::ocl::CLMEM_DEPTH_F32, CLBuffer::CLMEM_GPU_BUF,
                                  odtcl::kAnyChannels, 0, true};
  const char* unmade = odtcl::firstUnmet({{hlgEotf, "hlgEotf", made},
                                          {tmcGtm, "tmcGtm", made},
                                          {srgbOetf, "srgbOetf", made},
                                          {hdrLum, "hdrLum", made},
                                          {hdrLumBase, "hdrLumBase", made},
                                          {hdr1k, "hdr1k", made},
                                          {hdr1kDown, "hdr1k_down", made}});
  if (unmade != nullptr) {
    ODT_LOGI("HDR2SDRDownTransformCL: %s MEM MALLOC FAILED!", unmade);
    return -1;
  }

  expandHalfCurveLut(aitmCurve(kAITMHlgEotf), hostFloats(hlgEotf));
  expandHalfCurveLut(aitmCurve(kAITMTmcGtm), hostFloats(tmcGtm));
  expandHalfCurveLut(aitmCurve(kAITMSrgbOetf), hostFloats(srgbOetf));

  cl_mem rgbMem = rgb.ptr();
  cl_mem hlgMem = hlgEotf.ptr();
  cl_mem tmcMem = tmcGtm.ptr();
  cl_mem srgbMem = srgbOetf.ptr();
  cl_mem lumMem = hdrLum.ptr();
  cl_mem baseMem = hdrLumBase.ptr();
  cl_mem smallMem = hdr1k.ptr();
  cl_mem downMem = hdr1kDown.ptr();
  int width = w, height = h, smallWidth = ws, smallHeight = hs;

  // The 4x reduction into both small buffers. It reads the centre 2 x 2 of each whole 4 x 4
  // block, so the picture's last w % 4 columns and h % 4 rows feed no small pixel.
  int srcStride = 3 * rowPixels, dstStride = 3 * ws;
  float ratio = static_cast<float>(kAITMReduction);
  CLKernelArgsBuilder reduceArgs;
  reduceArgs.appendArg(rgbMem).appendArg(smallMem).appendArg(downMem).appendArg(width);
  reduceArgs.appendArg(height).appendArg(smallWidth).appendArg(smallHeight).appendArg(srcStride);
  reduceArgs.appendArg(dstStride).appendArg(ratio).appendArg(ratio);
  int ret = run2d("HDRtransform_resize_4kto1k_c3_fp32_buf", reduceArgs, ws, hs);
  if (ret != 0) return ret;

  // Stage 1: linear light, luminance, desaturated colour ratios, global curve and sRGB.
  int hdrSize = static_cast<int>(smallValues);
  float wR = mode.meanScale[0], wG = mode.meanScale[1], wB = mode.meanScale[2];
  float eps = kAITMEps, satReduce = kAITMSatReduce;
  CLKernelArgsBuilder step1Args;
  step1Args.appendArg(smallMem).appendArg(hlgMem).appendArg(lumMem).appendArg(tmcMem);
  step1Args.appendArg(srgbMem).appendArg(hdrSize).appendArg(wR).appendArg(wG).appendArg(wB);
  step1Args.appendArg(eps).appendArg(satReduce);
  ret = run2d("HDRtransform_trans_mul_step1_float_buf", step1Args, smallValues / 3, 1);
  if (ret != 0) return ret;

  // Base layer: self-guided filter of the luminance into hdrLumBase.
  ret = failed("GuidefilterProcessOpenclStep1",
               GuidefilterProcessOpenclStep1(hdrLum, hdrLum, hdrLumBase, kAITMBaseRadius,
                                             kAITMBaseEps, ws, hs, 1));
  if (ret != 0) return ret;

  // The luminance curve after the boost and the per-channel output curve.
  expandHalfCurveLut(aitmCurve(kAITMLumTone), hostFloats(srgbOetf));
  expandHalfCurveLut(aitmCurve(kAITMChannelTone), hostFloats(hlgEotf));

  // Stage 2: detail boost, luminance curve, colour ratios applied back, output curve.
  float p1 = kAITMP1, p2 = kAITMP2, drk = mode.contrastBoostDrk, bri = kAITMContrastBoostBri;
  CLKernelArgsBuilder step2Args;
  step2Args.appendArg(baseMem).appendArg(lumMem).appendArg(smallMem).appendArg(p1).appendArg(p2);
  step2Args.appendArg(drk).appendArg(bri).appendArg(eps).appendArg(srgbMem).appendArg(hlgMem);
  step2Args.appendArg(smallWidth).appendArg(smallHeight);
  ret = run2d("HDRtransform_trans_mul_step2_float_buf", step2Args, smallPixels, 1);
  if (ret != 0) return ret;

  // Coefficients of the small result against the small input: a into hdr1k_down, b into hdr1k.
  ret = failed("GuidefilterProcessOpenclStep2",
               GuidefilterProcessOpenclStep2(hdr1kDown, hdr1k, hdr1k, kAITMCoefRadius, kAITMCoefEps,
                                             ws, hs, 3));
  if (ret != 0) return ret;

  // a and b sampled at full size and applied to the picture's pixels of rgb in place.
  CLKernelArgsBuilder fusedArgs;
  fusedArgs.appendArg(downMem).appendArg(smallMem).appendArg(rgbMem).appendArg(smallWidth);
  fusedArgs.appendArg(smallHeight).appendArg(width).appendArg(height).appendArg(srcStride);
  return run2d("HDRtransform_resize_fused_mul_float_c3_buffer", fusedArgs, w, h);
}
