// The photo AITM path on OpenCL: HLG P010 to float RGB, the AITM tone operator, float RGB to
// NV21, and an optional gain mask between the HDR and the tone-mapped RGB.
#include <GLES3/gl32.h>
#include <assert.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLStateScopes.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/ocl/TransformLaunch.h"

using namespace hdrpath;
using framework::ocl::CLBuffer;
using framework::ocl::CLKernelArgsBuilder;

namespace {

constexpr uint32_t kNoTexture = 0xFFFFFFFFu;  // a texture id of -1
constexpr float kGainFactor = 1.6094379f;     // ln 5
constexpr float kGainN = 4.9261084f;

#define TLOGI(...) __android_log_print(ANDROID_LOG_INFO, hdrpath::kTimeTag, __VA_ARGS__)

// Reads the host's source texture back through a framebuffer of the current context into a
// private buffer sized from the texture (the conversion reads the input through its native
// handle, so the host's planes are never written). The host's texture binding, framebuffer
// bindings and pixel store come back afterwards. 0, or 770 when the texture has no size.
int readBackSourceTexture(GLuint texture) {
  // Binding a name that is no texture would make it one in the host's context.
  if (!glIsTexture(texture)) {
    LOGI("processAITM: source texture %u has no size\n", texture);
    return HDRTransformImpl::kUnsupported;
  }
  GLint width = 0;
  GLint height = 0;
  {
    GLTextureBindingScope source(texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  if (width <= 0 || height <= 0) {
    LOGI("processAITM: source texture %u has no size\n", texture);
    return HDRTransformImpl::kUnsupported;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  native_buffer_ptr<uint8_t> pixels(hr_ixen::Native::malloc(bytes, HR_FILE_LINE));
  if (!pixels) return HDRTransformImpl::kAllocFailed;
  GLFramebufferScope hostFramebuffers;
  GLPixelStoreScope packed;
  smart_pointer<GLFramebuffer> framebuffer = new GLFramebuffer();
  framebuffer->bind(GL_FRAMEBUFFER);
  framebuffer->attachTexture(0, texture, GL_TEXTURE_2D);
  framebuffer->setDrawBuffers(1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
  framebuffer->unBind();
  return 0;
}

}  // namespace

namespace {

// The checks of a photo AITM request after its opening lines: the render mode (in render mode
// 1 the host's source texture is read back), the native handles, the output's geometry and the
// gain mask's handle. 0, or the status of a logged refusal.
int checkAitmRequest(const HDRTransformInputParams* params, const HDRTransformOutputParams* out,
                     const Image* input, const Image* outImage, bool master) {
  const int w = input->stride / 2;
  const int scanline = input->scanline;
  if (params->renderMode == 1) {
    if (params->srcTextureId == kNoTexture || params->dstTextureId == kNoTexture) {
      LOGI("-1 == srcTextureId || -1 == dstTextureId\n");
      return HDRTransformImpl::kUnsupported;
    }
    if (params->srcTextureId == 0) {
      LOGI("processAITM: srcTextureId 0 is not a texture\n");
      return HDRTransformImpl::kUnsupported;
    }
    if (master) {
      LOGI("processAITM: renderMode 1 is unsupported on a master engine\n");
      return HDRTransformImpl::kUnsupported;
    }
    const int ret = readBackSourceTexture(params->srcTextureId);
    if (ret != 0) return ret;
  } else if (params->renderMode != 0) {
    LOGI("Unsupported renderMode\n");
    return HDRTransformImpl::kUnsupported;
  }

  LOGI("\n============== HDRTransformImpl::processAITM CL ============");
  LOGI("processAITM: input P010 size (w=%d, h=%d, s=%d, sl=%d)\n", input->width, input->height, w,
       scanline);
  LOGI("processAITM: output NV21 size (w=%d, h=%d, s=%d, sl=%d)\n", outImage->width,
       outImage->height, outImage->stride, outImage->scanline);
  const int ret = checkHandles(params->inputNativeHandle, out->outputNativeHandle);
  if (ret != 0) return ret;
  // The NV21 conversion writes the output in the input's geometry.
  if (outImage->stride != w || outImage->scanline != scanline) {
    LOGI("processAITM: output NV21 geometry (s=%d, sl=%d) differs from the input (s=%d, sl=%d)\n",
         outImage->stride, outImage->scanline, w, scanline);
    return HDRTransformImpl::kUnsupported;
  }
  if (out->gainMask != nullptr && out->gainMaskNativeHandle == nullptr) {
    LOGI("NULL == gainMaskNativeHandle\n");
    return HDRTransformImpl::kNullPointer;
  }
  return 0;
}

// The buffers of a photo AITM request: the host's P010 input, NV21 output and (with a mask) RGB
// 888 gain mask, and the float RGB working image of (stride / 2) x scanline pixels, rgbA, which
// takes the picture the operator tone-maps in place (the gain mask reads the HDR picture from
// the input itself). Only kernels touch rgbA, so it is device memory without a CPU mapping: a
// shared buffer would add a mapping nothing reads and, on this driver, a shared-memory file
// whose pages the first kernel faults in far more slowly than device memory's.
struct AitmBuffers {
  CLBuffer in = placeholder(), nv21 = placeholder(), gain = placeholder(), rgbA = placeholder();
};

// Imports the host's buffers and allocates the working image. The conversion writes every pixel
// of the w x scanline picture, so rgbA needs no clearing first. 0, or the status of a logged
// refusal or failure.
int aitmBuffers(const HDRTransformInputParams* params, const HDRTransformOutputParams* out,
                const Image* input, const Image* outImage, AitmBuffers& b) {
  const int width = input->width, height = input->height;
  const int w = input->stride / 2, scanline = input->scanline;
  int ret = importP010(&b.in, params->inputNativeHandle, input, CLBuffer::CLMEM_GPU_BUF);
  if (ret != 0) return ret;
  ret = importNV21(&b.nv21, out->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret != 0) return ret;
  if (b.in.ptr() == nullptr || b.nv21.ptr() == nullptr) {
    LOGI("processAITM: import of the %s buffer failed\n",
         b.in.ptr() == nullptr ? "input" : "output");
    return -1;
  }
  // The gain mask averages 2 x 2 pixels of the picture (checked by the input's import) for each
  // of its pixels: a larger mask would read the buffers' padding. The mask is imported with the
  // other host buffers, so a mask record the import refuses stops the request before the output
  // is written.
  const Image* gainMask = out->gainMask;
  if (gainMask != nullptr && (gainMask->width > width / 2 || gainMask->height > height / 2)) {
    LOGI("processAITM: gain mask %dx%d does not fit the picture %dx%d\n", gainMask->width,
         gainMask->height, width, height);
    return HDRTransformImpl::kUnsupported;
  }
  if (gainMask != nullptr) {
    ret = importGainMask(&b.gain, out->gainMaskNativeHandle, gainMask);
    if (ret != 0) return ret;
    if (b.gain.ptr() == nullptr) {
      LOGI("processAITM: import of the gain mask buffer failed\n");
      return -1;
    }
  }
  b.rgbA = CLBuffer(CLBuffer::CLMEM_GPU_BUF, w, scanline, framework::ocl::CLMEM_F32C3,
                    framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE);
  if (b.rgbA.ptr() == nullptr) {
    LOGI("processAITM: RGB buffers of %dx%d could not be allocated\n", w, scanline);
    return -1;
  }
  return 0;
}

}  // namespace

int HDRTransformImpl::processAITM(InputImage* inputImage, Image* outImage, void* inputParams,
                                  void* oParams) {
  PathRun run(*this, kAitmSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_photo checked them
  if (inputImage->image[0] == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  HDRTransformInputParams* params = inputOf(inputParams);
  HDRTransformOutputParams* out = outputOf(oParams);
  const Image* input = inputImage->image[0];

  const int mode = static_cast<int>(params->tmcModeFlag);
  assert(mode >= AITM_MODE_1 && mode <= AITM_MODE_3);  // process_photo routes only these here
  const int width = input->width;
  const int height = input->height;
  const int scanline = input->scanline;
  const int w = input->stride / 2;  // the working image: one float RGB pixel per P010 sample
  LOGI("\n============== HDRTransformImpl::processAITM version : 2025_03_21 ============");
  LOGI(" stride:%d, scanLine: %d, width %d, height : %d\n", w, scanline, width, height);
  const bool dump = dumpSwitch(params);
  int ret = checkAitmRequest(params, out, input, outImage, m_master != 0);
  if (ret != 0) return ret;
  const Image* gainMask = out->gainMask;

  hr_ixen::ElapsedTime step;
  AitmBuffers buffers;
  ret = aitmBuffers(params, out, input, outImage, buffers);
  if (ret != 0) return ret;
  CLBuffer &in = buffers.in, &nv21 = buffers.nv21, &gain = buffers.gain, &rgbA = buffers.rgbA;
  step.log("HDR2SDRDownCPU2GPU");

  step = hr_ixen::ElapsedTime();
  cl_mem inMem = in.ptr();
  cl_mem rgbAMem = rgbA.ptr();
  int rgbWidth = w, rgbHeight = scanline;
  CLKernelArgsBuilder toRgbArgs;
  toRgbArgs.appendArg(inMem).appendArg(rgbAMem).appendArg(rgbWidth).appendArg(rgbHeight);
  ret = odtcl::launch("HDRtransform_P0102RGB_fp32_buf", toRgbArgs, w, scanline);
  if (ret != 0) {
    TLOGI("HDRtransform_P0102RGB_fp32_buf CL failed, ret=%d", ret);
    return ret;
  }
  step.log("HDR2SDRDownP0102RGB");

  // The operator works on the picture alone, at the buffers' pitch: padding columns and rows
  // would otherwise enter its reduction and guided filters and show near the picture's edges.
  step = hr_ixen::ElapsedTime();
  ret = HDR2SDRDownTransformCL(rgbA, mode, width, height, 3, w);
  if (ret != 0) {
    LOGI("processAITM: HDR2SDRDownTransformCL failed, ret=%d\n", ret);
    return ret;
  }
  step.log("HDR2SDRDownTransform");

  step = hr_ixen::ElapsedTime();
  cl_mem nv21Mem = nv21.ptr();
  CLKernelArgsBuilder toNv21Args;
  toNv21Args.appendArg(rgbAMem).appendArg(nv21Mem).appendArg(rgbWidth).appendArg(rgbHeight);
  ret = odtcl::launch("HDRtransform_rgb2Nv12_float_buf", toNv21Args, w, scanline);
  if (ret != 0) {
    TLOGI("HDRtransform_rgb2Nv12_float_buf CL failed, ret=%d", ret);
    return ret;
  }
  if (dump) {
    dumpFile(in, "rawDump_%dx%d_odt_input_p010", w, scanline);
    dumpFile(nv21, "rawDump_%dx%d_odt_output_nv21", w, scanline);
  }
  step.log("HDR2SDRDownRGB2NV12");

  step = hr_ixen::ElapsedTime();
  if (gainMask != nullptr) {
    cl_mem gainMem = gain.ptr();
    int maskWidth = gainMask->width, maskHeight = gainMask->height;
    int maskStride = static_cast<int>(gain.stride());
    // The conversion wrote rgbA's rows packed, w pixels apart: the mask reads them with the
    // pitch they were written with, not the buffer's own. The HDR side is converted
    // again from the input, 2 x 2 pixels at a time, by the conversion's own float operations,
    // so the mask is that of odt_calc_gainmask over a converted copy of the picture.
    int sdrStride = w * 3 * static_cast<int>(sizeof(float));
    float gainFactor = kGainFactor, n = kGainN;
    CLKernelArgsBuilder maskArgs;
    maskArgs.appendArg(gainMem).appendArg(maskWidth).appendArg(maskHeight).appendArg(maskStride);
    maskArgs.appendArg(inMem).appendArg(rgbWidth).appendArg(rgbHeight);
    maskArgs.appendArg(rgbAMem).appendArg(sdrStride).appendArg(gainFactor).appendArg(n);
    ret = odtcl::launch("HDRtransform_calc_gainmask_p010_buf", maskArgs, maskWidth, maskHeight,
                        odtcl::kLocal32x32);
    if (ret != 0) {
      LOGI("odt_calc_gainmask failed: error code is %d", ret);
      return ret;
    }
    if (dump) dumpFile(gain, "rawDump_%dx%d_odt_gainMask_rgb888", maskWidth, gainMask->scanline);
  }
  step.log("AITM_CALMASK");
  return run.finish();
}
