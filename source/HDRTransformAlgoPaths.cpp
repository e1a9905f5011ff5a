// The algo and format-conversion paths on OpenCL: CVTM and AITM tone mapping of P010 (or RGBA
// half-float) graphic buffers both ways, and the P010 <-> RGBA half-float conversions.
#include <assert.h>
#include <math.h>
#include <stdint.h>

#include "AITMCurveFile.h"
#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "PhotoLightUpParams.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Utils.h"
#include "frameworks/utils/ptr_helper.h"
#include "modules/odt/cpu/CurveProcess.h"
#include "modules/odt/ocl/DownTransform.h"
#include "utils/DumpSwitches.h"

using framework::ocl::CLBuffer;

using namespace hdrpath;

namespace {

const char kAitmHdr2SdrFile[] = "/odm/etc/camera/fb_model/AITM_hdr2sdr_65536_fp32.bin";
const char kAitmSdr2HdrFile[] = "/odm/etc/camera/fb_model/AITM_sdr2hdr_65536_fp32.bin";

// The zeroed 65,536-entry AITM curve, allocated at the caller's line.
float* newAitmTable(int line) {
  // The allocation is recorded against the line the caller passes in, not this one, so each AITM
  // path shows up as its own allocation site.
  void* table = hr_ixen::Native::malloc(aitmcurve::kBytes, HR_SOURCE_BASE_NAME, line);
  // When the allocation fails, the null is returned as it is, and both callers turn it into
  // kAllocFailed.
  if (table != nullptr) hr_ixen::Native::memset(table, 0, aitmcurve::kBytes, HR_FILE_LINE);
  return static_cast<float*>(table);
}

// Reads an AITM curve file into table. 0 when the whole curve was read; otherwise the reason is
// logged (a missing file, or one that ends early) and non-zero returned.
int loadAitmCurve(const char* path, float* table) {
  size_t got = 0;
  // got receives the number of bytes actually read; it is only logged, and only for a short read.
  switch (aitmcurve::readCurveFile(path, table, &got)) {
    case aitmcurve::kRead:
      return 0;
    case aitmcurve::kMissing:
      LOGI("read file %s failed\n", path);
      return 1;
    case aitmcurve::kShort:
      LOGI("read file %s failed: short read of %zu of %zu bytes\n", path, got, aitmcurve::kBytes);
      return 1;
  }
  // Any status outside the three handled cases also counts as a failure.
  return 1;
}

// The AITM curve on the GPU: a CPU buffer over the table copied (blocking) into a GPU buffer.
// ptr() of the result is null when the copy failed.
CLBuffer uploadAitmCurve(float* table) {
  const unsigned rw = framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE;
  // This is the buffer the kernels read: kEntries single floats in one row.
  CLBuffer gpu(CLBuffer::CLMEM_GPU_BUF, aitmcurve::kEntries, 1, framework::ocl::CLMEM_F32C1, rw);
  // The CPU side wraps the caller's table rather than allocating its own storage, and it is only
  // read from.
  CLBuffer cpu(CLBuffer::CLMEM_CPU_MEM, aitmcurve::kEntries, 1, framework::ocl::CLMEM_F32C1,
               framework::ocl::CLMEM_USAGE_READ, table);
  // Either failure releases the GPU buffer, so the caller sees a null ptr() instead of a
  // half-filled curve.
  if (gpu.ptr() == nullptr || !cpu.copyTo(gpu, true)) {
    LOGI("upload of the AITM curve failed\n");
    gpu.release();
  }
  return gpu;
}

// The fallback of the AITM paths when their curve cannot be read: the input frame copied into
// the output, 3 x scanline / 2 rows of the stride rounded down to even bytes. The two images
// have been checked to share their geometry (their strides may still differ by one odd byte, so
// each row is addressed with its own image's stride).
int copyInputToOutput(const Image* in, Image* out) {
  // Only plane 0 is addressed: the row count below runs past the luma rows into the chroma rows,
  // so they must follow in the same allocation.
  auto* src = static_cast<const uint8_t*>(in->planes[0].data);
  auto* dst = static_cast<uint8_t*>(out->planes[0].data);
  if (src == nullptr || dst == nullptr) {
    LOGI("NULL == planes[0].data, cannot copy Input buffer to Output\n");
    return HDRTransformImpl::kNullPointer;
  }
  // The interleaved chroma plane of a 4:2:0 frame has half as many rows as luma. For example, a
  // scanline of 1088 gives 1088 + 544 = 1632 rows. The product is taken in 64 bits.
  const int64_t rows = 3 * static_cast<int64_t>(in->scanline) / 2;
  // A stride of 7681 copies 7680 bytes per row. A zero or negative stride gives 0 bytes, so
  // nothing is copied, yet 0 is still returned.
  const size_t rowBytes = static_cast<size_t>(in->stride > 0 ? in->stride : 0) & ~size_t{1};
  if (rowBytes > 0) {
    for (int64_t r = 0; r < rows; ++r) {
      // Offsets are computed in size_t so that row times stride cannot overflow int on large
      // frames.
      const size_t from = static_cast<size_t>(r) * static_cast<size_t>(in->stride);
      const size_t to = static_cast<size_t>(r) * static_cast<size_t>(out->stride);
      hr_ixen::Native::memcpy(dst + to, src + from, rowBytes, rowBytes, rowBytes, HR_FILE_LINE);
    }
  }
  // The fallback reports 0, so the host sees success with an unprocessed copy of the input.
  LOGI("copy Input buffer to Output finished!\n");
  return 0;
}

// The HLG table of an SDR-to-HDR request that lights up: a copy of the host's scaled towards
// 1023 (the host's table is never written) into *scaled. 0, or the status of a logged refusal.
int lightUpSdr2HdrTable(const HDRTransformInputParams* ip, native_buffer_ptr<int>* scaled) {
  LOGI("[light_up step_2 cvtm_sdr2hdr] midadj light_up gamma generate\n");
  if (ip->ImageCoeff == nullptr) {
    LOGI("NULL == ImageCoeff\n");
    return HDRTransformImpl::kNullPointer;
  }
  float lightCoef = 1.0f;
  // Only when the first image coefficient equals 1 within 1e-5 is the light coefficient derived
  // from the lux. Otherwise it stays 1, and the gain brings the table's end fully to 1023.
  if (fabsf(ip->ImageCoeff[0] - 1.0f) < 1e-5f) {
    if (ip->captureInfo == nullptr) {
      LOGI("NULL == captureInfo\n");
      return HDRTransformImpl::kNullPointer;
    }
    const int lux = ip->captureInfo->lux;
    lightCoef = photolightup::lightCoef(ip->ImageCoeff[0], lux);
    LOGI(
        "[light_up step_2 cvtm_sdr2hdr] portrait_capture_mode adjust, lux=%d, tar_low=%f, "
        "lightCoef=%f\n",
        lux, 0.2, static_cast<double>(lightCoef));
  }
  const int len = ip->hlgGammaLen;
  // The last entry is both the divisor below and an index of len - 1, so a table shorter than 2 or
  // ending in 0 is refused before either is used.
  if (len < 2 || ip->hlgGammaTab[len - 1] == 0) {
    LOGI("light_up needs an HLG table of at least 2 entries ending above 0\n");
    return HDRTransformImpl::kUnsupported;
  }
  // With a last entry of 930, lightCoef 1 gives 1023 / 930 = 1.1, so the gain is 1.1. lightCoef
  // 0.5 gives 1.05, and lightCoef 0 gives 1, leaving the table unscaled.
  const float gain =
      (1023.0f / static_cast<float>(ip->hlgGammaTab[len - 1]) - 1.0f) * lightCoef + 1.0f;
  *scaled = native_buffer_ptr<int>(
      hr_ixen::Native::malloc(static_cast<size_t>(len) * sizeof(int), HR_FILE_LINE));
  if (!*scaled) {
    LOGI("NULL == hlgGammaTableNew\n");
    return HDRTransformImpl::kAllocFailed;
  }
  int* table = scaled->get();
  // The scaled values go into the fresh buffer, leaving ip->hlgGammaTab as the host passed it.
  CurveProcess::GenerateHdrTableV2(ip->hlgGammaTab, table, len, gain);
  LOGI(
      "[light_up step_2 cvtm_sdr2hdr] hlgGam[1]=%d, hlgGam[50]=%d, hlgGam[100]=%d, "
      "hlgGam[255]=%d, hlgGam[256]=%d\n",
      table[1], table[50], table[100], table[255], table[256]);
  return 0;
}

// Input and output agree in width, height, stride / 2 and scanline.
bool sameGeometry(const Image* a, const Image* b) {
  // Halving the strides lets byte strides such as 7680 and 7681 count as equal, which is why
  // copyInputToOutput addresses each image by its own stride.
  return a->width == b->width && a->height == b->height && a->stride / 2 == b->stride / 2 &&
         a->scanline == b->scanline;
}

}  // namespace

// The RGBA half-float size remembered from the last successful YUV-to-RGB conversion must be
// set, and the P010 output the RGBA image is written to must have that width and height.
int HDRTransformImpl::checkRgbaF16Size(const Image* out) const {
  // A non-positive size means no process_yuv2rgb has succeeded on this engine, because only that
  // path sets these members.
  if (m_RgbaF16Width <= 0 || m_RgbaF16Height <= 0) {
    LOGI("no RGBA16F size remembered, run process_yuv2rgb first\n");
    return kUnsupported;
  }
  // The RGBA image has no Image record of its own on these paths, so its remembered size is
  // compared with the P010 output's instead.
  if (out->width != m_RgbaF16Width || out->height != m_RgbaF16Height) {
    LOGI("output size %dx%d differs from the RGBA16F size %dx%d\n", out->width, out->height,
         m_RgbaF16Width, m_RgbaF16Height);
    return kUnsupported;
  }
  return 0;
}

// Imports the RGBA half-float buffer in the remembered size.
int HDRTransformImpl::importRgbaF16(CLBuffer* out, void* handle,
                                    CLBuffer::CLMemType memType) const {
  // The stride is remembered in pixels (eight bytes per four-channel half-float pixel) and turned
  // back into bytes here. A byte stride of 7684 is stored as 960 and comes back as 7680.
  return importHostBuffer(out, kRgbaF16, handle, m_RgbaF16Width, m_RgbaF16Height,
                          m_RgbaF16Stride * 8, m_RgbaF16Scanline, memType);
}

int HDRTransformImpl::processCVTM_hdr2sdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  // PathRun is created first, so its timing covers the whole request, including the refusals
  // below.
  PathRun run(*this, kCvtmHdr2SdrSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_algo checked them
  Image* inImage = inputImage->image[0];
  if (inImage == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  const bool dump = dumpSwitch(ip);
  // Only the exact value 1 passes; any other value, including other non-zero ones, is refused.
  if (ip->GammaEnable != 1) {
    LOGI("processCVTM_hdr2sdr must set GammaEnable true\n");
    return kUnsupported;
  }
  // The gamma tables are checked before newCurveTable reads them.
  int ret = inputGammaCheck(ip);
  if (ret != 0) {
    LOGI("inputGammaCheck return error, please check it!\n");
    return ret;
  }
  // The HLG table comes first and the sRGB table second; processCVTM_sdr2hdr passes them the other
  // way round for the opposite direction.
  CurveTable curve(newCurveTable(ip->hlgGammaTab, ip->srgbGammaTab, ip->hlgGammaLen, __LINE__));
  if (curve.get() == nullptr) return kAllocFailed;
  // The handles are checked only after the curve is built, so a missing handle still costs that
  // allocation.
  ret = checkHandles(ip->inputNativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;

  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  ret = importP010(&in, ip->inputNativeHandle, inImage, CLBuffer::CLMEM_GPU_IMG);
  // The output import runs only when the input import succeeded, and both are GPU images for this
  // kernel.
  if (ret == 0) ret = importP010(&out, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
  if (ret != 0) return ret;
  CLBuffer table = uploadFloats(curve.get(), kCurveEntries);
  // DownTransform takes the output before the input, and the true flag is passed the same way on
  // every path of this file.
  ret = DownTransform::cvtmHdr2SdrP010(out, in, table, inImage->width, inImage->height, true);
  if (ret != 0) return ret;
  if (dump) {
    dumpFile(in, "rawDump_%dx%d_hdr2sdr_input_p010", inImage->stride / 2, inImage->scanline);
    dumpFile(out, "rawDump_%dx%d_hdr2sdr_output_p010", outImage->stride / 2, outImage->scanline);
  }
  // Unlike the other paths, finish receives the request's parameters here.
  return run.finish(ip, op);
}

int HDRTransformImpl::processCVTM_sdr2hdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  PathRun run(*this, kCvtmSdr2HdrSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_algo checked them
  HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  const bool dump = dumpSwitch(ip);
  if (ip->GammaEnable != 1) return kUnsupported;
  int ret = inputGammaCheck(ip);
  if (ret != 0) {
    LOGI("inputGammaCheck return error, please check it!\n");
    return ret;
  }

  // Light-up: the request's flag, which the closeLightUp property may override by lux.
  bool lightUp = ip->lightUpEn != 0;
  // The lux check may change lightUp, and a non-zero status from it ends the request before any
  // table is built.
  ret = enforceLightUpByLux(ip, &lightUp);
  if (ret != 0) return ret;
  // The HLG table the curve is built from: the host's, or a light-up copy.
  native_buffer_ptr<int> scaled;
  if (lightUp) {
    ret = lightUpSdr2HdrTable(ip, &scaled);
    if (ret != 0) return ret;
  }
  // scaled lives until the function returns, so hlgTable stays valid while newCurveTable reads it.
  int* hlgTable = lightUp ? scaled.get() : ip->hlgGammaTab;

  CurveTable curve(newCurveTable(ip->srgbGammaTab, hlgTable, ip->hlgGammaLen, __LINE__));
  if (curve.get() == nullptr) return kAllocFailed;
  // Only the output handle is checked here; the input handle is checked on the branch that uses
  // it.
  if (op->outputNativeHandle == nullptr) {
    LOGI("NULL == outNativeHandle\n");
    return kNullPointer;
  }

  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  // A non-null RGBA handle selects the half-float input whatever inputImage holds, because
  // image[0] is read only on the P010 branch.
  if (ip->rgbaF16NativeHandle != nullptr) {
    LOGI("processCVTM_sdr2hdr: use <cvtmSdr2HdrRgbaF16> func, SDR format is Rgba16f\n");
    ret = checkRgbaF16Size(outImage);
    if (ret == 0) ret = importRgbaF16(&in, ip->rgbaF16NativeHandle, CLBuffer::CLMEM_GPU_IMG);
    if (ret == 0) ret = importP010(&out, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
    if (ret != 0) return ret;
    CLBuffer table = uploadFloats(curve.get(), kCurveEntries);
    // The remembered size is used, which checkRgbaF16Size has just matched against the P010
    // output.
    ret = DownTransform::cvtmSdr2HdrRgbaF16(out, in, table, m_RgbaF16Width, m_RgbaF16Height, true);
    if (ret != 0) return ret;
    if (dump) {
      dumpFile(in, "rawDump_%dx%d_sdr2hdr_input_rgbaf16", m_RgbaF16Width, m_RgbaF16Height);
      dumpFile(out, "rawDump_%dx%d_sdr2hdr_output_p010", outImage->stride / 2, outImage->height);
    }
  } else {
    LOGI("processCVTM_sdr2hdr: use <cvtmSdr2HdrP010> func, SDR format is P010\n");
    Image* inImage = inputImage->image[0];
    if (inImage == nullptr) {
      LOGI("NULL == inputImage\n");
      return kNullPointer;
    }
    if (ip->inputNativeHandle == nullptr) {
      LOGI("NULL == inputNativeHandle\n");
      return kNullPointer;
    }
    ret = importP010(&in, ip->inputNativeHandle, inImage, CLBuffer::CLMEM_GPU_IMG);
    if (ret == 0) ret = importP010(&out, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
    if (ret != 0) return ret;
    CLBuffer table = uploadFloats(curve.get(), kCurveEntries);
    ret = DownTransform::cvtmSdr2HdrP010(out, in, table, inImage->width, inImage->height, true);
    if (ret != 0) return ret;
    if (dump) {
      dumpFile(in, "rawDump_%dx%d_sdr2hdr_input_p010", inImage->stride / 2, inImage->height);
      dumpFile(out, "rawDump_%dx%d_sdr2hdr_output_p010", outImage->stride / 2, outImage->height);
    }
  }
  return run.finish();
}

int HDRTransformImpl::processAITM_hdr2sdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  PathRun run(*this, kAitmHdr2SdrSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_algo checked them
  Image* inImage = inputImage->image[0];
  if (inImage == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  // Geometry is checked before the table is allocated or the file read, so a mismatched request
  // touches no file.
  if (!sameGeometry(inImage, outImage)) {
    LOGI("inputSize != outputSize, please check it!\n");
    return kUnsupported;
  }
  native_buffer_ptr<float> table(newAitmTable(__LINE__));
  if (!table) {
    LOGI("NULL == hlg2SrgbGammaTable");
    return kAllocFailed;
  }
  // A curve that cannot be read whole does not fail the request: the input is copied to the
  // output, and the copy's status is returned.
  if (loadAitmCurve(kAitmHdr2SdrFile, table.get()) != 0) {
    LOGI("processAITM_hdr2sdr: readFileRet != 0, load DownTransform Curve failed!\n");
    return copyInputToOutput(inImage, outImage);
  }
  // This logs the time since PathRun started, that is, the cost of the checks and the curve read.
  run.logSinceOpening("HDRTransformImpl_aitmhdr2sdr_start");
  HDRTransformInputParams* ip = inputOf(inputParams);
  void* outHandle = outputOf(oParams)->outputNativeHandle;
  int ret = checkHandles(ip->inputNativeHandle, outHandle);
  if (ret != 0) return ret;

  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  ret = importP010(&in, ip->inputNativeHandle, inImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret == 0) ret = importP010(&out, outHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
  if (ret != 0) return ret;
  // The curve is uploaded only after both imports succeeded.
  CLBuffer curve = uploadAitmCurve(table.get());
  // The launcher's height is where both buffers' chroma planes start: their scanline (the rows
  // between the picture and the chroma plane go through the curve as well and stay padding).
  const hr_ixen::ElapsedTime kernel;
  ret = DownTransform::aitmHdr2SdrP010(out, in, curve, inImage->width, inImage->scanline, true);
  if (ret != 0) return ret;
  // This times only the kernel launch, apart from the step timings PathRun keeps.
  kernel.log("aitm_hdr2sdr");
  return run.finish();
}

int HDRTransformImpl::processAITM_sdr2hdr(InputImage* inputImage, Image* outImage,
                                          void* inputParams, void* oParams) {
  PathRun run(*this, kAitmSdr2HdrSteps);
  assert(!anyNull(inputImage, outImage, inputParams, oParams));  // process_algo checked them
  Image* inImage = inputImage->image[0];
  if (inImage == nullptr) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  LOGI("[AITM_sdr2hdr] inputSize: w=%d, h=%d, s=%d, sl=%d\n", inImage->width, inImage->height,
       inImage->stride / 2, inImage->scanline);
  if (!sameGeometry(inImage, outImage)) {
    LOGI("inputSize != outputSize, please check it!\n");
    return kUnsupported;
  }
  native_buffer_ptr<float> table(newAitmTable(__LINE__));
  if (!table) {
    LOGI("NULL == srgb2hlgGammaTable\n");
    return kAllocFailed;
  }
  if (loadAitmCurve(kAitmSdr2HdrFile, table.get()) != 0) {
    LOGI("processAITM_sdr2hdr: readFileRet != 0, load DownTransform Curve failed!\n");
    return copyInputToOutput(inImage, outImage);
  }
  // Here the curve is uploaded before the output handle is checked, so a missing handle is refused
  // after the upload.
  CLBuffer curve = uploadAitmCurve(table.get());
  HDRTransformInputParams* ip = inputOf(inputParams);
  void* outHandle = outputOf(oParams)->outputNativeHandle;
  if (outHandle == nullptr) {
    LOGI("NULL == outputNativeHandle\n");
    return kNullPointer;
  }

  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  int ret;
  if (ip->rgbaF16NativeHandle != nullptr) {
    LOGI("processAITM_sdr2hdr: use <aitmSdr2HdrRgbaF16> func, SDR format is Rgba16f\n");
    LOGI("[AITM_sdr2hdr] inputSize: w=%d, h=%d, s=%d\n", m_RgbaF16Width, m_RgbaF16Height,
         m_RgbaF16Stride);
    ret = checkRgbaF16Size(outImage);
    if (ret == 0) ret = importRgbaF16(&in, ip->rgbaF16NativeHandle, CLBuffer::CLMEM_GPU_BUF);
    if (ret == 0) ret = importP010(&out, outHandle, inImage, CLBuffer::CLMEM_GPU_BUF);
    if (ret != 0) return ret;
    // The remembered RGBA size sets the kernel's extent on this branch.
    ret = DownTransform::aitmSdr2HdrRgbaF16(out, in, curve, m_RgbaF16Width, m_RgbaF16Height, true);
  } else {
    if (ip->inputNativeHandle == nullptr) {
      LOGI("NULL == inputNativeHandle\n");
      return kNullPointer;
    }
    ret = importP010(&in, ip->inputNativeHandle, inImage, CLBuffer::CLMEM_GPU_BUF);
    if (ret == 0) ret = importP010(&out, outHandle, outImage, CLBuffer::CLMEM_GPU_BUF);
    if (ret != 0) return ret;
    // This direction passes the picture's height, whereas processAITM_hdr2sdr passes the scanline.
    ret = DownTransform::aitmSdr2HdrP010(out, in, curve, inImage->width, inImage->height, true);
  }
  // Both branches share this exit, so a failure from either kernel is returned unchanged.
  if (ret != 0) return ret;
  return run.finish();
}

int HDRTransformImpl::process_yuv2rgb(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void*) {
  PathRun run(*this, kYuv2RgbSteps);
  // process_format_convert checked the four pointers.
  assert(inputImage != nullptr && outImage != nullptr && inputParams != nullptr);
  Image* inImage = inputImage->image[0];
  if (inImage == nullptr) {
    LOGI("input pointer is NULL!");
    return kNullPointer;
  }
  HDRTransformInputParams* ip = inputOf(inputParams);
  const bool dump = dumpSwitch(ip);
  // The output's shape is checked before any import, since its stride and scanline size the RGBA
  // import below.
  if (outImage->width < 1 || outImage->height < 1 || static_cast<uint32_t>(outImage->stride) < 8 ||
      outImage->scanline < 1) {
    LOGI("outImage shape info is invalid, please check it!\n");
    return kUnsupported;
  }
  // Only width and height must match; the strides differ because the output holds eight-byte RGBA
  // pixels.
  if (inImage->width != outImage->width || inImage->height != outImage->height) {
    LOGI("width != outWidth || height != outHeight, please check it!\n");
    return kUnsupported;
  }
  if (ip->inputNativeHandle == nullptr) {
    LOGI("NULL == inputNativeHandle\n");
    return kNullPointer;
  }
  // On this path the RGBA handle is where the conversion writes.
  if (ip->rgbaF16NativeHandle == nullptr) {
    LOGI("NULL == outputNativeHandle\n");
    return kNullPointer;
  }

  const int width = inImage->width;
  const int height = inImage->height;
  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  int ret = importP010(&in, ip->inputNativeHandle, inImage, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) {
    // The RGBA buffer is imported with outImage's byte stride as given; later requests rebuild it
    // from stride / 8.
    ret = importHostBuffer(&out, kRgbaF16, ip->rgbaF16NativeHandle, width, height, outImage->stride,
                           outImage->scanline, CLBuffer::CLMEM_GPU_IMG);
  }
  if (ret != 0) return ret;
  // Any failure of the conversion becomes status 2, and the kernel's own code is not passed on.
  if (DownTransform::p010ToRgbaF16(out, in, width, height, true) != 0) {
    LOGI("DownTransform::p010ToRgbaF16 return error\n");
    return 2;
  }
  // Only a conversion that ran gives the RGBA size the later requests rely on.
  m_RgbaF16Width = outImage->width;
  // These members change only here, so a failed conversion leaves the previously remembered size
  // in place.
  m_RgbaF16Height = outImage->height;
  // Stored in pixels: a byte stride of 7680 becomes 960.
  m_RgbaF16Stride = outImage->stride / 8;
  m_RgbaF16Scanline = outImage->scanline;
  if (dump) {
    dumpFile(in, "rawDump_%dx%d_yuv2rgb_input_p010", inImage->stride / 2, inImage->scanline);
    dumpFile(out, "rawDump_%dx%d_yuv2rgb_output_rgbaf16", width, height);
  }
  return run.finish();
}

int HDRTransformImpl::process_rgb2yuv(InputImage*, Image* outImage, void* inputParams,
                                      void* oParams) {
  PathRun run(*this, kRgb2YuvSteps);
  // process_format_convert checked the four pointers.
  assert(outImage != nullptr && inputParams != nullptr && oParams != nullptr);
  HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  const bool dump = dumpSwitch(ip);
  // The RGBA buffer is this path's input, so inputImage is not read at all.
  int ret = checkHandles(ip->rgbaF16NativeHandle, op->outputNativeHandle);
  if (ret != 0) return ret;
  // The size is checked before importing, because importRgbaF16 relies on the remembered size.
  ret = checkRgbaF16Size(outImage);
  if (ret != 0) return ret;

  CLBuffer in = placeholder();
  CLBuffer out = placeholder();
  ret = importRgbaF16(&in, ip->rgbaF16NativeHandle, CLBuffer::CLMEM_GPU_IMG);
  if (ret == 0) ret = importP010(&out, op->outputNativeHandle, outImage, CLBuffer::CLMEM_GPU_IMG);
  if (ret != 0) return ret;
  // The kernel's extent is the remembered RGBA size, which the check above made equal to
  // outImage's width and height.
  if (DownTransform::rgbaF16ToP010(out, in, m_RgbaF16Width, m_RgbaF16Height, true) != 0) {
    LOGI("DownTransform::rgbaF16ToP010 return error\n");
    return 2;
  }
  if (dump) {
    dumpFile(in, "rawDump_%dx%d_rgb2yuv_input_rgbaf16", m_RgbaF16Width, m_RgbaF16Height);
    dumpFile(out, "rawDump_%dx%d_rgb2yuv_output_p010", outImage->width, outImage->scanline);
  }
  return run.finish();
}
