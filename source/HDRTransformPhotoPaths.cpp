// The photo paths on OpenCL: CVTM with its AI light-up refinement, light-up, up-transform and
// source final.
#include <assert.h>
#include <math.h>
#include <string.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "PhotoLightUpParams.h"
#include "QuorvelHDRTransform.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Utils.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/cpu/AIHdrRecoveryModel.h"
#include "modules/odt/cpu/CurveProcess.h"
#include "modules/odt/ocl/DownTransform.h"
#include "utils/DumpSwitches.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using framework::ocl::CLExternalBufferInfo;

using namespace hdrpath;

namespace {

// ln 5 and 1 / 0.203: the gain factor and the reference ratio of the gain masks.
constexpr float kGainFactorLn5 = 1.6094379f;
constexpr float kInvN = 4.9261084f;
// Light-up: the linear level of full light, log2 5 and the reference ratio.
constexpr float kLightUpBaseFactor = 8192.0f;
constexpr float kLightUpGainFactor = 2.321928f;
constexpr float kLightUpN = 0.203f;
// The RAW16 format of the light-up linear buffer.
constexpr int kRaw16Format = 32;
// The AI recovery network works on a 256 x 256 picture padded by 8 on each side.
constexpr int kNetPadding = 8;
constexpr int kNetSize = 256;

constexpr unsigned kRW = framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// An accounted heap block of count elements, released with its holder.
template <typename T>
native_buffer_ptr<T> newBlock(size_t count, int line) {
  return native_buffer_ptr<T>(
      hr_ixen::Native::malloc(count * sizeof(T), HR_SOURCE_BASE_NAME, line));
}

// The first input image; null (logged like the other null pointers) when the set has none.
Image* firstInput(InputImage* inputImage) {
  Image* img = inputImage->image[0];
  if (img == nullptr) LOGI("input pointer is NULL!!!");
  return img;
}

int gammaCheck(const HDRTransformInputParams* ip) {
  const int ret = HDRTransformImpl::inputGammaCheck(ip);
  if (ret != 0) LOGI("inputGammaCheck return error, please check it!\n");
  return ret;
}

// The request's colour matrix when it passes its check, else the identity.
void colourMatrix(const HDRTransformInputParams* ip, float ccm[9]) {
  if (HDRTransformImpl::inputCCMCheck(ip) != 0) {
    LOGI("inputCCMCheck invalid, use default identity ccm matrix\n");
    memcpy(ccm, kIdentity, sizeof(kIdentity));
  } else {
    memcpy(ccm, ip->ccmData, sizeof(kIdentity));
  }
}

// The output holds the picture the path writes.
bool outputFits(const Image* in, const Image* out) {
  if (out->width >= in->width && out->height >= in->height) return true;
  LOGI("output size (w=%d, h=%d) does not hold the input picture (w=%d, h=%d)\n", out->width,
       out->height, in->width, in->height);
  return false;
}

// The gain mask holds a value per 2x2 block of the picture; the refinement sizes its work by the
// mask, which must then be exactly that.
bool maskFits(const Image* in, const Image* mask, bool exact) {
  const int w = in->width / 2, h = in->height / 2;
  const bool fits =
      exact ? mask->width == w && mask->height == h : mask->width >= w && mask->height >= h;
  if (fits) return true;
  LOGI("gain mask size (w=%d, h=%d) does not fit the input picture (w=%d, h=%d)\n", mask->width,
       mask->height, in->width, in->height);
  return false;
}

// The light-up linear image: a RAW16 graphic buffer of (stride / 2) x scanline samples. Its
// width and height were checked positive with the light-up sizes; its rows are checked here.
int importLinear(CLBuffer* out, void* handle, const Image* img) {
  assert(img->width > 0 && img->height > 0);
  const int strideInPixels = img->stride / 2;
  if (img->scanline < img->height || strideInPixels < img->width) {
    LOGI("invalid image size (w=%d, h=%d, s=%d, sl=%d)\n", img->width, img->height, img->stride,
         img->scanline);
    return HDRTransformImpl::kUnsupported;
  }
  CLExternalBufferInfo info = {handle, static_cast<uint32_t>(img->width),
                               static_cast<uint32_t>(img->height), strideInPixels, kRaw16Format};
  *out = CLBuffer(CLBuffer::CLMEM_GPU_BUF, static_cast<size_t>(strideInPixels),
                  static_cast<size_t>(img->scanline), framework::ocl::CLMEM_U16C1,
                  kRW | framework::ocl::CLMEM_USAGE_SHARED, &info);
  return 0;
}

// The host's buffers of a CVTM request as the path imported them: the P010 input, the NV21
// output and the gain mask (a placeholder until imported). The dumps read them from here.
struct HostBuffers {
  CLBuffer src = placeholder(), dst = placeholder(), gain = placeholder();
};

// The CVTM result without the gain mask: P010 and NV21 images.
int cvtmPlain(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
              const Image* in, const Image* outImage, float* curve, HostBuffers& host) {
  int ret = importP010(&host.src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) {
    ret = importNV21(&host.dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
  }
  if (ret != 0) return ret;
  CLBuffer curveBuf = HDRTransformImpl::uploadFloats(curve, HDRTransformImpl::kCurveEntries);
  ret = DownTransform::hdr2SdrPhoto(host.dst, host.src, curveBuf, in->width, in->height,
                                    kGainFactorLn5, kInvN, true);
  if (ret != 0) LOGI("DownTransform::hdr2SdrPhoto return error!\n");
  return ret;
}

// The light-up path's HLG table: the host's raised by the light coefficient towards 1023 when
// the request lights up, else a copy of it, into *table; *gainScale is the gain it was raised by
// (1023 / last entry without light-up). 0, or 1039 (logged) when the copy cannot be allocated.
int lightUpHdr2SdrTable(const HDRTransformInputParams* ip, bool lightUp,
                        native_buffer_ptr<int>* table, float* gainScale) {
  const int len = ip->hlgGammaLen;
  *table = newBlock<int>(static_cast<size_t>(len), 2500);
  if (table->get() == nullptr) {
    LOGI("NULL == hlgGammaTableNew\n");
    return HDRTransformImpl::kAllocFailed;
  }
  *gainScale = 1023.0f / static_cast<float>(ip->hlgGammaTab[len - 1]);
  if (!lightUp) {
    memcpy(table->get(), ip->hlgGammaTab, static_cast<size_t>(len) * sizeof(int));
    return 0;
  }
  LOGI("[light_up step_1 hdr2sdr] midadj gamma generate\n");
  const float coeff0 = ip->ImageCoeff[0];
  const int lux = ip->captureInfo->lux;
  const float lightCoef = photolightup::lightCoef(coeff0, lux);
  if (fabsf(coeff0 - 1.0f) < 1e-5f) {
    LOGI(
        "[light_up step_1 hdr2sdr] portrait_capture_mode adjust, lux=%d, tar_low=%f, "
        "lightCoef=%f\n",
        lux, 0.2, static_cast<double>(lightCoef));
  }
  *gainScale = (*gainScale - 1.0f) * lightCoef + 1.0f;
  CurveProcess::GenerateHdrTableV2(ip->hlgGammaTab, table->get(), len, *gainScale);
  return 0;
}

// The light-up path's parameter lines.
void logLightUpParams(float gain, const photolightup::Key& key, const float* coeff) {
  LOGI(
      "[light_up step_1 hdr2sdr] param_check: gainScale=%f, hdrGamMax=%f, key_gam=%f, "
      "key_theore_max=%f, factor_max_gain=%f",
      static_cast<double>(gain), static_cast<double>(key.hdrGamMax),
      static_cast<double>(key.linMax), static_cast<double>(key.linKey),
      static_cast<double>(key.ratio));
  LOGI("[light_up step_1 hdr2sdr] param_check: coeff_0=%f, coeff_1=%f, coeff_2=%f, coeff_3=%f",
       static_cast<double>(coeff[0]), static_cast<double>(coeff[1]), static_cast<double>(coeff[2]),
       static_cast<double>(coeff[3]));
}

// The light-up linear image resized into `resized`, the photo's size (in's width x height). A
// resize the launcher refuses turns light-up off (*lightUp, logged) and is no failure. 0, or the
// linear image's import status.
int resizeLinear(const HDRTransformInputParams* ip, const Image* in, bool dumping,
                 CLBuffer& resized, bool* lightUp) {
  const Image* linearImage = ip->linearImage;
  CLBuffer linear = placeholder();
  int ret = importLinear(&linear, ip->linearNativeHandle, linearImage);
  if (ret != 0) return ret;
  ret = DownTransform::resizeBilinearU16(
      resized, linear, linearImage->width, linearImage->height, in->width, in->height,
      static_cast<float>(linearImage->width) / static_cast<float>(in->width),
      static_cast<float>(linearImage->height) / static_cast<float>(in->height), false);
  if (ret != 0) {
    LOGI("DownTransform::resizeBilinearU16 return error, please check it\n");
    LOGI("But this function can still work by setting lightUpEn = 0\n");
    *lightUp = false;
  }
  if (dumping) {
    HDRTransformImpl::dumpFile(linear, "rawDump_%dx%d_linear_input_u16", linearImage->stride / 2,
                               linearImage->scanline);
    HDRTransformImpl::dumpFile(resized, "rawDump_%dx%d_linear_output_u16", in->width, in->height);
  }
  // The resize ran without blocking: the linear import goes once the queue is done with it.
  CLEngine::getInstance()->finish();
  return 0;
}

// The CVTM result with the gain mask, without the network: P010 and NV21 images, the mask a
// buffer.
int cvtmWithGainMask(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
                     const Image* in, const Image* outImage, float* curve, float* ccm,
                     HostBuffers& host) {
  const hr_ixen::ElapsedTime start;
  CLBuffer &src = host.src, &dst = host.dst, &gain = host.gain;
  int ret = importP010(&src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) ret = importNV21(&dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) ret = importGainMask(&gain, op->gainMaskNativeHandle, op->gainMask);
  if (ret != 0) return ret;
  CLBuffer curveBuf = HDRTransformImpl::uploadFloats(curve, HDRTransformImpl::kCurveEntries);
  CLBuffer ccmBuf = HDRTransformImpl::uploadFloats(ccm, 9);
  ret = DownTransform::hdr2SdrCalcGainMaskPhoto(gain, dst, src, curveBuf, ccmBuf, in->width,
                                                in->height, kGainFactorLn5, kInvN, true);
  if (ret != 0) {
    LOGI("DownTransform::hdr2SdrCalcGainMaskPhoto return error!\n");
    return ret;
  }
  start.log("HDRTransformImpl_hdr2SdrCalcGainMaskPhoto");
  return 0;
}

// Destroys the model's runner when the refinement ends, whichever way it ends.
class ModelSession {
 public:
  ModelSession() : mModel(new AIHdrRecoveryModel()) {}
  ~ModelSession() { mModel->destroy(); }
  ModelSession(const ModelSession&) = delete;
  ModelSession& operator=(const ModelSession&) = delete;
  AIHdrRecoveryModel* operator->() const { return mModel.get(); }

 private:
  smart_pointer<AIHdrRecoveryModel> mModel;
};

// Waits for the OpenCL queue when it goes out of scope: declared after the buffers and tables a
// non-blocking launch or upload uses, it keeps them alive until the queue is done with them on
// every return.
class FinishQueue {
 public:
  FinishQueue() = default;
  ~FinishQueue() { CLEngine::getInstance()->finish(); }
  FinishQueue(const FinishQueue&) = delete;
  FinishQueue& operator=(const FinishQueue&) = delete;
};

// Every buffer of the refinement besides the host's: they outlive its non-blocking launches.
struct RefineBuffers {
  CLBuffer small = placeholder(), sdrSmall = placeholder(), sdrPlusSmall = placeholder(),
           gainMaskSmall = placeholder(), curveBuf = placeholder(), ccmBuf = placeholder(),
           netIn = placeholder(), netOut = placeholder(), netInCpu = placeholder(),
           netOutCpu = placeholder();
};

// The AI light-up refinement of the CVTM path: a 256 x 256 SDR, SDR-plus and mask, the network
// on them, and the full-size NV21 result and mask refined by its output. *modelFailed is set
// when the runner reported an error; the caller then makes the plain result.
int refineSteps(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
                const Image* in, const Image* outImage, float* curve, float* ccm,
                const photolightup::RefineParams& lp, bool dumping, bool* modelFailed,
                RefineBuffers& b, HostBuffers& host) {
  *modelFailed = false;
  const hr_ixen::ElapsedTime t1;
  AIHdrRecoveryModelParams* p = GetAIHdrRecoveryParams();
  ModelSession model;

  CLBuffer& src = host.src;
  int ret = importP010(&src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_IMG);
  if (ret != 0) return ret;
  CLBuffer& small = b.small;
  small = CLBuffer(CLBuffer::CLMEM_GPU_BUF, static_cast<size_t>(p->inShape[2] - 2 * kNetPadding),
                   static_cast<size_t>(p->inShape[1] - 2 * kNetPadding) * 3 / 2,
                   framework::ocl::CLMEM_U16C1, kRW);
  ret = DownTransform::resizeBilinearP010(small, src, in->width, in->height,
                                          static_cast<float>(in->width) / kNetSize,
                                          static_cast<float>(in->height) / kNetSize, false);
  if (ret != 0) {
    LOGI("DownTransform::resizeBilinearP010 return error!\n");
    return ret;
  }

  auto rgbSmall = [] {
    return CLBuffer(CLBuffer::CLMEM_GPU_BUF, kNetSize, kNetSize, framework::ocl::CLMEM_F32C3, kRW);
  };
  CLBuffer &sdrSmall = b.sdrSmall, &sdrPlusSmall = b.sdrPlusSmall, &gainMaskSmall = b.gainMaskSmall;
  sdrSmall = rgbSmall();
  sdrPlusSmall = rgbSmall();
  gainMaskSmall = rgbSmall();
  CLBuffer& curveBuf = b.curveBuf;
  CLBuffer& ccmBuf = b.ccmBuf;
  curveBuf = HDRTransformImpl::uploadFloats(curve, HDRTransformImpl::kCurveEntries);
  ccmBuf = HDRTransformImpl::uploadFloats(ccm, 9);
  ret = DownTransform::hdr2SdrSdrPlusAndCalcMask(sdrSmall, sdrPlusSmall, gainMaskSmall, small,
                                                 curveBuf, ccmBuf, lp.scale, lp.low, lp.high,
                                                 lp.inv, kGainFactorLn5, kInvN, false);
  if (ret != 0) {
    LOGI("DownTransform::hdr2SdrSdrPlusAndCalcMask return error!\n");
    return ret;
  }
  if (dumping) {
    HDRTransformImpl::dumpFile(sdrSmall, "rawDump_%dx%d_odt_sdrSmall_rgbf32", kNetSize, kNetSize);
    HDRTransformImpl::dumpFile(sdrPlusSmall, "rawDump_%dx%d_odt_sdrPlusSmall_rgbf32", kNetSize,
                               kNetSize);
    HDRTransformImpl::dumpFile(gainMaskSmall, "rawDump_%dx%d_odt_gainMaskSmall_rgbf32", kNetSize,
                               kNetSize);
  }

  const size_t inW = static_cast<size_t>(p->inShape[3]) * p->inShape[2];
  const size_t outW = static_cast<size_t>(p->outShape[3]) * p->inShape[2];
  const size_t netH = static_cast<size_t>(p->inShape[1]);
  CLBuffer &netIn = b.netIn, &netOut = b.netOut, &netInCpu = b.netInCpu, &netOutCpu = b.netOutCpu;
  netIn = CLBuffer(CLBuffer::CLMEM_GPU_BUF, inW, netH, framework::ocl::CLMEM_F32C1, kRW);
  netOut = CLBuffer(CLBuffer::CLMEM_GPU_BUF, outW, netH, framework::ocl::CLMEM_F32C1, kRW);
  netInCpu = CLBuffer(CLBuffer::CLMEM_CPU_MEM, inW, netH, framework::ocl::CLMEM_F32C1, kRW);
  netOutCpu = CLBuffer(CLBuffer::CLMEM_CPU_MEM, outW, netH, framework::ocl::CLMEM_F32C1, kRW);
  ret = DownTransform::catSdrSdrPlusMaskToTensor(netIn, sdrSmall, sdrPlusSmall, gainMaskSmall,
                                                 kNetPadding, p->inShape[3], false);
  if (ret != 0) {
    LOGI("DownTransform::hdr2SdrSdrPlusAndCalMask return error!\n");
    return ret;
  }

  ret = model->init(p);
  t1.log("HDRTransformImpl_modelPreProcess");
  if (ret != 0) {
    LOGI("AIHdrRecoveryModel init return error %d, the result is made without the network\n", ret);
    *modelFailed = true;
    return ret;
  }
  if (netInCpu.hostPtr() == nullptr || netOutCpu.hostPtr() == nullptr ||
      !netIn.copyTo(netInCpu, true)) {
    LOGI("AIHdrRecoveryModel tensors are not available\n");
    return HDRTransformImpl::kAllocFailed;
  }
  // Nothing stale reaches the refinement when the runner writes no output.
  memset(netOutCpu.hostPtr(), 0, netOutCpu.total());
  ret = model->process(static_cast<float*>(netInCpu.hostPtr()),
                       static_cast<float*>(netOutCpu.hostPtr()), p);
  if (ret != 0) {
    LOGI("AIHdrRecoveryModel process return error %d, the result is made without the network\n",
         ret);
    *modelFailed = true;
    return ret;
  }
  if (!netOutCpu.copyTo(netOut, false)) {
    LOGI("AIHdrRecoveryModel tensors are not available\n");
    return HDRTransformImpl::kAllocFailed;
  }
  if (dumping) {
    HDRTransformImpl::dumpFile(netIn, "netInCBuf_%dx%dx1_fp32", static_cast<int>(inW),
                               static_cast<int>(netH));
    HDRTransformImpl::dumpFile(netOut, "netOutCBuf_%dx%dx1_fp32", static_cast<int>(outW),
                               static_cast<int>(netH));
  }
  t1.log("HDRTransformImpl_modelProcess");

  CLBuffer &dst = host.dst, &gain = host.gain;
  ret = importNV21(&dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret == 0) ret = importGainMask(&gain, op->gainMaskNativeHandle, op->gainMask);
  if (ret != 0) return ret;
  ret = DownTransform::refineSdrAndCalcMask(
      dst, gain, src, curveBuf, ccmBuf, lp.scale, lp.low, lp.high, lp.inv, kGainFactorLn5, kInvN,
      netOut, netIn, p->outShape[3], p->inShape[3], kNetPadding, kNetSize, kNetSize,
      op->gainMask->width, op->gainMask->height, lp.aiGain, dumping, false);
  if (ret != 0) {
    LOGI("DownTransform::hdr2SdrNewAndCalMask return error!\n");
    return ret;
  }
  t1.log("HDRTransformImpl_modelPostProcess");
  return 0;
}

// The refinement with its buffers kept until the queue is done with them.
int refineWithModel(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
                    const Image* in, const Image* outImage, float* curve, float* ccm,
                    const photolightup::RefineParams& lp, bool dumping, bool* modelFailed,
                    HostBuffers& host) {
  RefineBuffers buffers;
  FinishQueue done;
  return refineSteps(ip, op, in, outImage, curve, ccm, lp, dumping, modelFailed, buffers, host);
}

// The light-up branch of the CVTM path with the gain mask: the refinement by the network, or
// the plain result with the mask when the network's runner fails.
int lightUpRefinement(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
                      const Image* in, const Image* outImage, float* curve, float* ccm,
                      bool dumping, HostBuffers& host) {
  LOGI("[light_up step_3 hdr2sdr] final odt process, sdr+ over_exposure protect\n");
  const hr_ixen::ElapsedTime t0;
  if (ip->ImageCoeff == nullptr) {
    LOGI("inputParams->ImageCoeff == NULL\n");
    return HDRTransformImpl::kUnsupported;
  }
  const int lux = ip->captureInfo->lux;
  const photolightup::RefineParams lp =
      photolightup::refineParams(ip->ImageCoeff, lux, ip->hlgGammaTab[ip->hlgGammaLen - 1]);
  if (fabsf(ip->ImageCoeff[0] - 1.0f) < 1e-5f) {
    LOGI(
        "[light_up step_3 hdr2sdr] portrait_capture_mode adjust, lux=%d, tar_low=%f, "
        "lightCoef=%f\n",
        lux, 0.2, static_cast<double>(lp.lightCoef));
  }
  if (!(lp.high > lp.low)) {
    LOGI("light-up blend range is empty: low=%f, high=%f\n", static_cast<double>(lp.low),
         static_cast<double>(lp.high));
    return HDRTransformImpl::kUnsupported;
  }
  bool modelFailed = false;
  int ret = refineWithModel(ip, op, in, outImage, curve, ccm, lp, dumping, &modelFailed, host);
  if (modelFailed) ret = cvtmWithGainMask(ip, op, in, outImage, curve, ccm, host);
  CLEngine::getInstance()->finish();
  if (ret != 0) return ret;
  t0.log("HDRTransformImpl_lightup_sdr_protect");
  return 0;
}

// The CVTM result with the gain mask, refined by the network when the request lights up.
int cvtmMasked(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
               const Image* in, const Image* outImage, float* curve, float* ccm, bool dumping,
               HostBuffers& host) {
  const Image* mask = op->gainMask;
  LOGI("processCVTM gainMask size info (w=%d, h=%d, s=%d, sl=%d)\n", mask->width, mask->height,
       mask->stride / 3, mask->scanline);
  if (op->gainMaskNativeHandle == nullptr) {
    LOGI("NULL == gainMaskNativeHandle\n");
    return HDRTransformImpl::kNullPointer;
  }
  if (!maskFits(in, mask, ip->lightUpEn != 0)) return HDRTransformImpl::kUnsupported;
  if (ip->lightUpEn == 0) return cvtmWithGainMask(ip, op, in, outImage, curve, ccm, host);
  return lightUpRefinement(ip, op, in, outImage, curve, ccm, dumping, host);
}

// The dumps of a CVTM request, from the buffers the path imported: input, output and, with a
// mask, the mask.
void dumpCvtm(HostBuffers& host, const Image* in, const Image* outImage, const Image* mask) {
  HDRTransformImpl::dumpFile(host.src, "rawDump_%dx%d_odt_input_p010", in->stride / 2,
                             in->scanline);
  HDRTransformImpl::dumpFile(host.dst, "rawDump_%dx%d_odt_output_nv21", outImage->stride,
                             outImage->scanline);
  if (mask != nullptr) {
    HDRTransformImpl::dumpFile(host.gain, "rawDump_%dx%d_odt_gainMask_rgb888", mask->width,
                               mask->scanline);
  }
}

}  // namespace

int HDRTransformImpl::processCVTM(InputImage* inputImage, Image* outImage, void* inputParams,
                                  void* oParams) {
  PathRun run(*this, kCvtmSteps);
  // process_photo checked the four pointers and routes only HLG-to-sRGB requests here.
  assert(!anyNull(inputImage, outImage, inputParams, oParams));
  const HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  assert(ip->transTypeFlag == HLG_TO_SRGB);
  Image* const mask = op->gainMask;
  if (mask != nullptr) {
    LOGI("gainMask is %p, calGainMask = true\n", static_cast<void*>(mask));
  } else {
    LOGI("NULL == gainMask, calGainMask = false\n");
  }
  const bool dumping = dumpSwitch(ip);
  if (ip->GammaEnable != 1) {
    LOGI("processCVTM_photo must set GammaEnable true\n");
    return kUnsupported;
  }
  int ret = gammaCheck(ip);
  if (ret != 0) return ret;
  float ccm[9];
  CurveTable curve(newCurveTable(ip->hlgGammaTab, ip->srgbGammaTab, ip->hlgGammaLen, 2062));
  if (curve.get() == nullptr) return kAllocFailed;
  HostBuffers host;
  FinishQueue uploadsDone;

  if (ip->captureInfo == nullptr) {
    LOGI("NULL == captureInfo\n");
    return kNullPointer;
  }
  LOGI("isHdrCCMEn=%d, cameraMode=%d", 1, ip->captureInfo->cameraMode);
  colourMatrix(ip, ccm);

  Image* const in = firstInput(inputImage);
  if (in == nullptr) return kNullPointer;
  LOGI("processCVTM: input P010 size (w=%d, h=%d, s=%d, sl=%d)\n", in->width, in->height,
       in->stride / 2, in->scanline);
  LOGI("processCVTM: output NV21 size (w=%d, h=%d, s=%d, sl=%d)\n", outImage->width,
       outImage->height, outImage->stride, outImage->scanline);
  ret = checkHandles(ip->inputNativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;
  if (!outputFits(in, outImage)) return kUnsupported;

  ret = mask == nullptr ? cvtmPlain(ip, op, in, outImage, curve.get(), host)
                        : cvtmMasked(ip, op, in, outImage, curve.get(), ccm, dumping, host);
  if (ret != 0) return ret;
  if (dumping) dumpCvtm(host, in, outImage, mask);
  return run.finish(ip, op);
}

int HDRTransformImpl::processLightUp(InputImage* inputImage, Image* outImage, void* inputParams,
                                     void* oParams) {
  PathRun run(*this, kLightUpSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_photo checked them
  const HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  const bool dumping = dumpSwitch(ip);
  if (ip->GammaEnable != 1) {
    LOGI("processCVTM_lightUp must set GammaEnable true\n");
    return kUnsupported;
  }
  int ret = gammaCheck(ip);
  if (ret != 0) return ret;
  const float* coeff = ip->ImageCoeff;
  if (coeff == nullptr) {
    LOGI("inputParams->ImageCoeff == NULL\n");
    return kUnsupported;
  }
  if (ip->captureInfo == nullptr) {
    LOGI("NULL == captureInfo\n");
    return kNullPointer;
  }
  const Image* linearImage = ip->linearImage;
  if (linearImage == nullptr) {
    LOGI("NULL == linearImage\n");
    return kNullPointer;
  }
  const Image* in = firstInput(inputImage);
  if (in == nullptr) return kNullPointer;

  bool lightUp = true;
  ret = enforceLightUpByLux(ip, &lightUp);
  assert(ret == 0);  // the capture info was checked above

  native_buffer_ptr<int> hlgGammaTableNew;
  float gainScale = 0.0f;
  ret = lightUpHdr2SdrTable(ip, lightUp, &hlgGammaTableNew, &gainScale);
  if (ret != 0) return ret;
  CurveTable curve(newCurveTable(hlgGammaTableNew.get(), ip->srgbGammaTab, ip->hlgGammaLen, 2543));
  if (curve.get() == nullptr) return -1;
  FinishQueue uploadsDone;

  const photolightup::Key key =
      photolightup::keyOf(gainScale, ip->hlgGammaTab[ip->hlgGammaLen - 1]);
  float gain = photolightup::lightUpGain(coeff[3], key.ratio);
  logLightUpParams(gain, key, coeff);

  // The linear image is scaled to the photo's size; the scales divide by the host's sizes, and
  // the resized plane is allocated at the photo's size, which must fit the input's own rows.
  if (in->width <= 0 || in->height <= 0 || linearImage->width <= 0 || linearImage->height <= 0 ||
      in->width > in->stride / 2 || in->height > in->scanline) {
    LOGI("invalid light-up image size (w=%d, h=%d, linear w=%d, h=%d)\n", in->width, in->height,
         linearImage->width, linearImage->height);
    return kUnsupported;
  }
  CLBuffer resized(CLBuffer::CLMEM_GPU_BUF, static_cast<size_t>(in->width),
                   static_cast<size_t>(in->height), framework::ocl::CLMEM_U16C1, kRW);
  ret = resizeLinear(ip, in, dumping, resized, &lightUp);
  if (ret != 0) return ret;

  ret = checkHandles(ip->inputNativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;
  if (!outputFits(in, outImage)) return kUnsupported;

  // The parameter lines again, with the gain as the kernel gets it (capped or not).
  gain = photolightup::capLightUpGain(coeff[3], gain);
  logLightUpParams(gain, key, coeff);

  CLBuffer src = placeholder(), dst = placeholder();
  ret = importP010(&src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_BUF);
  if (ret == 0) ret = importP010(&dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret != 0) return ret;
  CLBuffer curveBuf = uploadFloats(curve.get(), kCurveEntries);
  ret = DownTransform::calcSdrPlus(dst, src, resized, curveBuf, in->width, in->height,
                                   kLightUpBaseFactor, kLightUpGainFactor, kLightUpN,
                                   lightUp ? 1 : 0, gain, key.ratio, true);
  if (ret != 0) {
    LOGI("DownTransform::calcSdrPlus return error\n");
    return 2;
  }
  if (dumping) {
    dumpFile(src, "rawDump_%dx%d_lightup_input_p010", in->stride / 2, in->height);
    dumpFile(dst, "rawDump_%dx%d_lightup_output_p010", outImage->stride / 2, outImage->height);
  }

  return run.finish(ip, op);
}

int HDRTransformImpl::processUpTransform(InputImage* inputImage, Image* outImage, void* inputParams,
                                         void* oParams) {
  PathRun run(*this, kUpTransformSteps);
  // process_photo checked the four pointers and routes only SDR-to-HDR requests here.
  assert(!anyNull(inputImage, outImage, inputParams, oParams));
  const HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  assert(ip->transTypeFlag == SDR_TO_HDR);
  if (ip->GammaEnable != 1) {
    LOGI("processUpTransform must set GammaEnable true\n");
    return kUnsupported;
  }
  int ret = gammaCheck(ip);
  if (ret != 0) return ret;
  // Built hlg to sRGB, as the HDR-to-SDR paths build theirs.
  CurveTable curve(newCurveTable(ip->hlgGammaTab, ip->srgbGammaTab, ip->hlgGammaLen, 1641));
  if (curve.get() == nullptr) return kAllocFailed;
  FinishQueue uploadsDone;

  const Image* in = firstInput(inputImage);
  if (in == nullptr) return kNullPointer;
  LOGI("processUpTransform: input P010 size (w=%d, h=%d, s=%d, sl=%d)\n", in->width, in->height,
       in->stride / 2, in->scanline);
  LOGI("processUpTransform: output P010 size (w=%d, h=%d, s=%d, sl=%d)\n", outImage->width,
       outImage->height, outImage->stride / 2, outImage->scanline);
  ret = checkHandles(ip->inputNativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;
  if (!outputFits(in, outImage)) return kUnsupported;

  CLBuffer src = placeholder(), dst = placeholder();
  ret = importP010(&src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) ret = importP010(&dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
  if (ret != 0) return ret;
  CLBuffer curveBuf = uploadFloats(curve.get(), kCurveEntries);
  ret = DownTransform::cvtmSdr2HdrP010(dst, src, curveBuf, in->width, in->height, true);
  if (ret != 0) {
    LOGI("DownTransform::cvtmSdr2HdrP010 return error\n");
    return ret;
  }

  return run.finish(ip, op);
}

int HDRTransformImpl::processSrcFinal(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void* oParams) {
  PathRun run(*this, kSrcFinalSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_photo checked them
  const HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  if (ip->GammaEnable != 1) {
    LOGI("processSrcFinal must set GammaEnable true\n");
    return kUnsupported;
  }
  if (ip->tmcModeFlag != TMC_CVTM) {
    LOGI("AITM tmcMode is unsupport\n");
    return kUnsupported;
  }
  int ret = gammaCheck(ip);
  if (ret != 0) return ret;
  float ccm[9];
  colourMatrix(ip, ccm);

  const int len = ip->hlgGammaLen;
  native_buffer_ptr<int> hlgGammaTabNew = newBlock<int>(static_cast<size_t>(len), 2726);
  if (hlgGammaTabNew.get() == nullptr) {
    LOGI("NULL == hlgGammaTabNew\n");
    return kAllocFailed;
  }
  if (ip->lightUpEn != 0) {
    CurveProcess::GenerateHdrTableV2(ip->srgbGammaTab, hlgGammaTabNew.get(), len,
                                     1023.0f / static_cast<float>(ip->hlgGammaTab[len - 1]));
  } else {
    memcpy(hlgGammaTabNew.get(), ip->srgbGammaTab, static_cast<size_t>(len) * sizeof(int));
  }
  native_buffer_ptr<float> s2hGammaTable = newBlock<float>(kCurveEntries, 2748);
  if (s2hGammaTable.get() == nullptr) {
    LOGI("NULL == s2hGammaTable\n");
    return kAllocFailed;
  }
  memset(s2hGammaTable.get(), 0, kCurveEntries * sizeof(float));
  CurveProcess::GenGammaTabFp32(s2hGammaTable.get(), ip->hlgGammaTab, hlgGammaTabNew.get(),
                                kCurveEntries, len);
  native_buffer_ptr<float> h2sGammaTable = newBlock<float>(kCurveEntries, 2757);
  if (h2sGammaTable.get() == nullptr) {
    LOGI("NULL == h2sGammaTable\n");
    return kAllocFailed;
  }
  memset(h2sGammaTable.get(), 0, kCurveEntries * sizeof(float));
  CurveProcess::GenGammaTabFp32(h2sGammaTable.get(), ip->srgbGammaTab, ip->hlgGammaTab,
                                kCurveEntries, len);
  FinishQueue uploadsDone;

  const Image* in = firstInput(inputImage);
  if (in == nullptr) return kNullPointer;
  const Image* mask = op->gainMask;
  if (mask == nullptr) {
    LOGI("NULL == gainMask\n");
    return kNullPointer;
  }
  LOGI("processSrcFinal: input P010 size (w=%d, h=%d, s=%d, sl=%d)\n", in->width, in->height,
       in->stride / 2, in->scanline);
  LOGI("processSrcFinal: output NV21 size (w=%d, h=%d, s=%d, sl=%d)\n", outImage->width,
       outImage->height, outImage->stride, outImage->scanline);
  LOGI("processSrcFinal: gainMask size info (w=%d, h=%d, s=%d, sl=%d)\n", mask->width, mask->height,
       mask->stride / 3, mask->scanline);
  ret = checkHandles(ip->inputNativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;
  if (op->gainMaskNativeHandle == nullptr) {
    LOGI("NULL == gainMaskNativeHandle\n");
    return kNullPointer;
  }
  if (!outputFits(in, outImage) || !maskFits(in, mask, false)) return kUnsupported;

  CLBuffer src = placeholder(), dst = placeholder(), gain = placeholder();
  ret = importP010(&src, ip->inputNativeHandle, in, CLBuffer::CLMEM_GPU_BUF);
  if (ret == 0) ret = importNV21(&dst, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret == 0) ret = importGainMask(&gain, op->gainMaskNativeHandle, mask);
  if (ret != 0) return ret;
  CLBuffer s2hBuf = uploadFloats(s2hGammaTable.get(), kCurveEntries);
  CLBuffer h2sBuf = uploadFloats(h2sGammaTable.get(), kCurveEntries);
  CLBuffer ccmBuf = uploadFloats(ccm, 9);
  ret = DownTransform::sdrP010ToNV21CalcGainMask(dst, gain, src, s2hBuf, h2sBuf, ccmBuf, in->width,
                                                 in->height, kGainFactorLn5, kInvN, true);
  if (ret != 0) {
    LOGI("DownTransform::sdrP010ToNV21CalcGainMask return error\n");
    return 2;
  }

  return run.finish(ip, op);
}
