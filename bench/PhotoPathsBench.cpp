// The photo paths at 12 MP (4000 x 3000) through the entry table of the camera deliverable, in
// megapixels per second ("MP/s"), each beside the kernel-only figure of the same work: the same
// launchers on device buffers of this program's own OpenCL engine, without host records, imports,
// curve builds or uploads ("ref:kernel-only"). The requests use host graphic buffers of the
// platform stand-in; every launch blocks, as the paths run them.
#include <benchmark/benchmark.h>
#include <sharebuffer/ShareBuffer.h>
#include <system/graphics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RecordOffsets.h"
#include "BenchEngine.h"
#include "BenchSummary.h"
#include "HostLibrary.h"
#include "OdtPhotoBench.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/cpu/CurveProcess.h"
#include "modules/odt/ocl/DownTransform.h"
#include "platform/log_capture.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using qvhost::HostLibrary;
using qvhost::Record;
using namespace odtbench;

namespace {

// The same two scalars the CPU reference in OdtPhotoBench.h passes to gainMask, so the kernel-only
// launches and the "ref:cpu" formulas use the same constants.
constexpr float kLn5 = 1.6094379f;
constexpr float kInvN = 4.9261084f;
// The linear picture of the light-up path is half of each side, 2000 x 1500, and resizeBilinearU16
// scales it back up to 4000 x 3000.
constexpr int kLinW = kW / 2, kLinH = kH / 2;

// ---------------------------------------------------------------------------------------------
// The paths through the entry table.

// A host graphic buffer and its image record (stride in bytes, scanline = height).
class HostBuffer {
 public:
  // ShareBuffer_GetStride counts pixels, so multiplying by bytesPerPixel gives the record's byte
  // stride. For example, a stride of 4000 on the 10-bit input at 2 bytes gives 8000. rows can
  // exceed h: the 4:2:0 buffers hold luma plus interleaved chroma, so kH * 3 / 2 = 4500 rows
  // against a scanline of 3000.
  HostBuffer(int w, int h, int32_t format, int bytesPerPixel, int rows)
      : mBuffer(ShareBuffer_Create(w, h, format, 0x33)) {
    const int stride = static_cast<int>(ShareBuffer_GetStride(mBuffer)) * bytesPerPixel;
    mRowBytes = stride;
    mRows = rows;
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride, stride);
    record.put<int32_t>(rec::Image::scanline, h);
  }
  ~HostBuffer() { ShareBuffer_Destroy(mBuffer); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  // This checks only that the graphic buffer was created. A failed lock in write16 goes
  // unreported.
  bool ok() const { return mBuffer != nullptr; }
  const void* handle() const { return ShareBuffer_GetNativeHandle(mBuffer); }
  // Rows of w 16-bit samples into the buffer's rows.
  void write16(const uint16_t* samples, int w) {
    void* p = nullptr;
    // When the lock fails the buffer is left as it was and nothing is written.
    if (ShareBuffer_Lock(mBuffer, 0x33, &p) != 0) return;
    // The source is packed at w samples a row, while the destination advances by the padded byte
    // stride, so any padding at a row's end is left untouched.
    for (int r = 0; r < mRows; ++r)
      memcpy(static_cast<uint8_t*>(p) + static_cast<size_t>(r) * mRowBytes,
             samples + static_cast<size_t>(r) * w, 2 * static_cast<size_t>(w));
    ShareBuffer_Unlock(mBuffer);
  }
  Record record{rec::Image::kBytes};

 private:
  ShareBuffer* mBuffer;
  int mRowBytes = 0;
  int mRows = 0;
};

// This is the process-wide state that startHost fills and stopHost empties. Request reads its
// buffers, curves and records, and Device reads its curves, colour matrix and linear samples, so
// startHost must succeed before either is built.
struct Host {
  std::unique_ptr<HostLibrary> lib;
  void* engine = nullptr;
  std::unique_ptr<HostBuffer> in, nv21, mask, p010Out, linear;
  std::vector<int32_t> hlg, srgb, outHlg, outSrgb;
  std::vector<uint16_t> linearSamples;
  float coeff[5] = {0.5f, 0.7f, 0.0f, 1.5f, 0.2f};
  float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Record capture{rec::CaptureInfo::kBytes};
};

// Built on first use and lives until exit; the heavy members are released explicitly by stopHost.
Host& host() {
  static Host h;
  return h;
}

// This loads the deliverable, makes one engine, creates five graphic buffers and fills the curves.
// It returns false at the first failure and leaves whatever was made for stopHost to release.
bool startHost(const char* path) {
  Host& h = host();
  h.lib.reset(new HostLibrary(path));
  if (!h.lib->loaded()) return false;
  Record init(rec::InitParams::kBytes);
  init.put<uint32_t>(rec::InitParams::APIType, 0);
  init.put<uint8_t>(rec::InitParams::gpuPhotoDisable, 1);
  if (h.lib->algoInitHandle(&h.engine, init.data()) != 0 || h.engine == nullptr) return false;
  // The input is the 4000 x 3000 P010 picture, 4500 rows of 16-bit samples.
  h.in.reset(new HostBuffer(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, 2, kH * 3 / 2));
  h.nv21.reset(new HostBuffer(kW, kH, HAL_PIXEL_FORMAT_YCRCB_420_SP, 1, kH * 3 / 2));
  // The gain mask is 2000 x 1500 at 3 bytes a pixel, a quarter of the picture's area.
  h.mask.reset(new HostBuffer(kW / 2, kH / 2, HAL_PIXEL_FORMAT_RGB_888, 3, kH / 2));
  h.p010Out.reset(new HostBuffer(kW, kH, HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B, 2, kH * 3 / 2));
  h.linear.reset(new HostBuffer(kLinW, kLinH, HAL_PIXEL_FORMAT_RAW16, 2, kLinH));
  for (HostBuffer* b : {h.in.get(), h.nv21.get(), h.mask.get(), h.p010Out.get(), h.linear.get()})
    if (!b->ok()) return false;
  // These are the same P010 samples the kernel-only Device uploads, so both rows of a work see one
  // picture.
  h.in->write16(inputs().p010.data.data(), kW);
  odtref::Rng rng(3);
  h.linearSamples.resize(static_cast<size_t>(kLinW) * kLinH);
  // Seed 3 makes the linear picture the same on every run.
  for (auto& v : h.linearSamples) v = static_cast<uint16_t>(rng.range(0, 60000));
  h.linear->write16(h.linearSamples.data(), kLinW);
  h.hlg.resize(1024);
  h.srgb.resize(1024);
  h.outHlg.resize(1024);
  h.outSrgb.resize(1024);
  // The hlg table is the identity clipped at 900, for example 950 maps to 900. The srgb table is a
  // 1/2.2 power curve on 0..1023: i = 512 gives 1023 * 0.7297, about 746.5, rounded to 747.
  for (int i = 0; i < 1024; ++i) {
    h.hlg[i] = std::min(i, 900);
    h.srgb[i] = i == 0 ? 0 : static_cast<int>(std::lround(1023.0 * std::pow(i / 1023.0, 1 / 2.2)));
  }
  h.capture.put<int32_t>(rec::CaptureInfo::lux, 200);
  return true;
}

// Buffers go first, then the engine through the library, and the library is unloaded last, since
// releaseHandle calls into it. Each step is skipped when startHost never got that far.
void stopHost() {
  Host& h = host();
  h.in.reset();
  h.nv21.reset();
  h.mask.reset();
  h.p010Out.reset();
  h.linear.reset();
  if (h.engine != nullptr) {
    Record uninit(rec::UninitParams::kBytes);
    h.lib->releaseHandle(h.engine, uninit.data());
    h.engine = nullptr;
  }
  h.lib.reset();
}

// Each path is measured twice: once through the entry table and once as its kernels alone.
enum class PhotoPath { kCvtm, kCvtmMask, kRefine, kLightUp, kUpTransform, kSrcFinal };

// One photo request of the path with the records written as bytes.
struct Request {
  Record input{rec::InputImage::kBytes}, params{rec::InputParams::kBytes},
      oParams{rec::OutputParams::kBytes};

  // transTypeFlag is 1 for the up-transform, 4 for the source final path and 0 for the CVTM and
  // light-up paths.
  explicit Request(PhotoPath path) {
    Host& h = host();
    input.put<void*>(rec::InputImage::image, h.in->record.data());
    params.put<uint32_t>(rec::InputParams::transTypeFlag, path == PhotoPath::kUpTransform ? 1
                                                          : path == PhotoPath::kSrcFinal  ? 4
                                                                                          : 0);
    params.put<void*>(rec::InputParams::captureInfo, h.capture.data());
    params.put<uint8_t>(rec::InputParams::GammaEnable, 1);
    params.put<int32_t>(rec::InputParams::hlgGammaLen, 1024);
    params.put<int32_t>(rec::InputParams::srgbGammaLen, 1024);
    params.put<int32_t*>(rec::InputParams::hlgGammaTab, h.hlg.data());
    params.put<int32_t*>(rec::InputParams::srgbGammaTab, h.srgb.data());
    params.put<float*>(rec::InputParams::ImageCoeff, h.coeff);
    params.put<const void*>(rec::InputParams::inputNativeHandle, h.in->handle());
    params.put<float*>(rec::InputParams::ccmData, h.ccm);
    oParams.put<int32_t*>(rec::OutputParams::hlgGammaTab, h.outHlg.data());
    oParams.put<int32_t*>(rec::OutputParams::srgbGammaTab, h.outSrgb.data());
    // Light-up and up-transform write a P010 picture, and the others write NV21. oData is that
    // buffer's record, passed as processImage's output argument.
    const bool p010Out = path == PhotoPath::kLightUp || path == PhotoPath::kUpTransform;
    HostBuffer& o = p010Out ? *h.p010Out : *h.nv21;
    oData = o.record.data();
    oParams.put<const void*>(rec::OutputParams::outputNativeHandle, o.handle());
    // Only these three paths get the gain-mask record and handle; the others leave those offsets
    // zero.
    if (path == PhotoPath::kCvtmMask || path == PhotoPath::kRefine ||
        path == PhotoPath::kSrcFinal) {
      oParams.put<void*>(rec::OutputParams::gainMask, h.mask->record.data());
      oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle, h.mask->handle());
    }
    // lightUpEn is set on both the refinement and the light-up path.
    if (path == PhotoPath::kRefine || path == PhotoPath::kLightUp)
      params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
    if (path == PhotoPath::kLightUp) {
      params.put<void*>(rec::InputParams::linearImage, h.linear->record.data());
      params.put<const void*>(rec::InputParams::linearNativeHandle, h.linear->handle());
    }
  }
  // The records point into host()'s buffers and vectors, so a Request is usable only between
  // startHost and stopHost.
  int process() {
    return host().lib->processImage(host().engine, input.data(), oData, params.data(),
                                    oParams.data());
  }
  void* oData = nullptr;
};

// The first request runs untimed; it is the only one whose return code is checked, and a failure
// skips the benchmark with that code. Codes inside the timed loop are ignored.
void BM_Path(benchmark::State& state, PhotoPath path) {
  Request r(path);
  platform::logClear();
  const int first = r.process();
  if (first != 0) {
    state.SkipWithError(("request failed: " + std::to_string(first)).c_str());
    return;
  }
  for (auto _ : state) {
    r.process();
    platform::logClear();  // the log stand-in keeps every line
  }
  setRate(state);
}

// ---------------------------------------------------------------------------------------------
// The same work as kernels only: device buffers of this program's engine, filled once.

using qvbench::gpuBuffer;

// Members initialise in declaration order. The uploads read inputs() and host(), so Device must be
// made after both startHost and startTransformEngine.
struct Device {
  using T = framework::ocl::CLMemDataType;
  static constexpr auto kImg = CLBuffer::CLMEM_GPU_IMG;
  static constexpr auto kBuf = CLBuffer::CLMEM_GPU_BUF;
  const void* p010 = inputs().p010.data.data();
  CLBuffer srcImg = gpuBuffer(kImg, kW, kH * 3 / 2, framework::ocl::CLMEM_U16C1, p010);
  CLBuffer srcBuf = gpuBuffer(kBuf, kW, kH * 3 / 2, framework::ocl::CLMEM_U16C1, p010);
  CLBuffer nv21Img = gpuBuffer(kImg, kW, kH * 3 / 2, framework::ocl::CLMEM_U8C1, nullptr);
  CLBuffer nv21Buf = gpuBuffer(kBuf, kW, kH * 3 / 2, framework::ocl::CLMEM_U8C1, nullptr);
  CLBuffer p010Img = gpuBuffer(kImg, kW, kH * 3 / 2, framework::ocl::CLMEM_U16C1, nullptr);
  CLBuffer p010Buf = gpuBuffer(kBuf, kW, kH * 3 / 2, framework::ocl::CLMEM_U16C1, nullptr);
  CLBuffer gain = gpuBuffer(kBuf, kW / 2, kH / 2, framework::ocl::CLMEM_U8C3, nullptr);
  // The curves and the colour matrix the requests use.
  std::vector<float> h2sCurve = curveOf(host().hlg, host().srgb);
  // curve and s2h both come from the (hlg, srgb) pair, while h2s swaps the pair's order.
  std::vector<float> s2hCurve = curveOf(host().hlg, host().srgb);
  std::vector<float> srcFinalH2s = curveOf(host().srgb, host().hlg);
  CLBuffer curve = gpuBuffer(kBuf, 1024, 1, framework::ocl::CLMEM_F32C1, h2sCurve.data());
  CLBuffer s2h = gpuBuffer(kBuf, 1024, 1, framework::ocl::CLMEM_F32C1, s2hCurve.data());
  CLBuffer h2s = gpuBuffer(kBuf, 1024, 1, framework::ocl::CLMEM_F32C1, srcFinalH2s.data());
  CLBuffer ccm = gpuBuffer(kBuf, 9, 1, framework::ocl::CLMEM_F32C1, host().ccm);

  // This is a static member, so the curve members above can call it in their initialisers even
  // though it is declared after them.
  static std::vector<float> curveOf(std::vector<int32_t>& from, std::vector<int32_t>& to) {
    std::vector<float> c(1024);
    CurveProcess::GenGammaTabFp32(c.data(), from.data(), to.data(), 1024, 1024);
    return c;
  }
  CLBuffer linear =
      gpuBuffer(kBuf, kLinW, kLinH, framework::ocl::CLMEM_U16C1, host().linearSamples.data());
  // This holds the linear picture after scaling to full size, consumed by calcSdrPlus.
  CLBuffer resized = gpuBuffer(kBuf, kW, kH, framework::ocl::CLMEM_U16C1, nullptr);
  // The refinement's small pictures and network tensors (272 x 272, 9 and 6 floats a pixel).
  CLBuffer small = gpuBuffer(kBuf, 256, 384, framework::ocl::CLMEM_U16C1, nullptr);
  // The three 256 x 256 pictures are what the mask step derives from the downscaled source,
  // concatenated into netIn.
  CLBuffer sdr = gpuBuffer(kBuf, 256, 256, framework::ocl::CLMEM_F32C3, nullptr);
  CLBuffer sdrPlus = gpuBuffer(kBuf, 256, 256, framework::ocl::CLMEM_F32C3, nullptr);
  CLBuffer maskSmall = gpuBuffer(kBuf, 256, 256, framework::ocl::CLMEM_F32C3, nullptr);
  CLBuffer netIn = gpuBuffer(kBuf, 9 * 272, 272, framework::ocl::CLMEM_F32C1, nullptr);
  CLBuffer netOut = gpuBuffer(kBuf, 6 * 272, 272, framework::ocl::CLMEM_F32C1, nullptr);
};

int kernels(Device& d, PhotoPath path) {
  switch (path) {
    case PhotoPath::kCvtm:
      return DownTransform::hdr2SdrPhoto(d.nv21Img, d.srcImg, d.curve, kW, kH, kLn5, kInvN, true);
    case PhotoPath::kCvtmMask:
      return DownTransform::hdr2SdrCalcGainMaskPhoto(d.gain, d.nv21Img, d.srcImg, d.curve, d.ccm,
                                                     kW, kH, kLn5, kInvN, true);
    case PhotoPath::kRefine: {
      // The factors 4000 / 256 = 15.625 and 3000 / 256 = 11.71875 shrink the picture to 256 x 256.
      // The 384 rows of small hold its luma plus chroma.
      int ret = DownTransform::resizeBilinearP010(d.small, d.srcImg, kW, kH, kW / 256.0f,
                                                  kH / 256.0f, false);
      // The step codes are OR-ed, so any nonzero code from one launch makes the whole case
      // nonzero.
      ret |= DownTransform::hdr2SdrSdrPlusAndCalcMask(d.sdr, d.sdrPlus, d.maskSmall, d.small,
                                                      d.curve, d.ccm, 0.5f, 0.2f, 0.9f, 1.4f, kLn5,
                                                      kInvN, false);
      ret |= DownTransform::catSdrSdrPlusMaskToTensor(d.netIn, d.sdr, d.sdrPlus, d.maskSmall, 8, 9,
                                                      false);
      ret |= DownTransform::refineSdrAndCalcMask(
          d.nv21Buf, d.gain, d.srcImg, d.curve, d.ccm, 0.5f, 0.2f, 0.9f, 1.4f, kLn5, kInvN,
          d.netOut, d.netIn, 6, 9, 8, 256, 256, kW / 2, kH / 2, 0.7f, false, false);
      // Every launch of this case passes false as its last argument, and this finish waits for
      // them inside the measured iteration.
      CLEngine::getInstance()->finish();
      return ret;
    }
    case PhotoPath::kLightUp: {
      int ret = DownTransform::resizeBilinearU16(d.resized, d.linear, kLinW, kLinH, kW, kH, 0.5f,
                                                 0.5f, false);
      return ret | DownTransform::calcSdrPlus(d.p010Buf, d.srcBuf, d.resized, d.curve, kW, kH,
                                              8192.0f, 2.321928f, 0.203f, 1, 0.5f, 2.0f, true);
    }
    case PhotoPath::kUpTransform:
      return DownTransform::cvtmSdr2HdrP010(d.p010Img, d.srcImg, d.curve, kW, kH, true);
    case PhotoPath::kSrcFinal:
      return DownTransform::sdrP010ToNV21CalcGainMask(d.nv21Buf, d.gain, d.srcBuf, d.s2h, d.h2s,
                                                      d.ccm, kW, kH, kLn5, kInvN, true);
  }
  // This is reached only for a value outside the six enumerators.
  return -1;
}

// One Device is made on the first call and shared by all six kernel-only benchmarks, so its buffer
// creation and uploads stay outside every timed loop.
void BM_Kernels(benchmark::State& state, PhotoPath path) {
  static Device* d = new Device();
  // The untimed first launch checks the path; the timed ones ignore their codes.
  if (kernels(*d, path) != 0) {
    state.SkipWithError("launch failed");
    return;
  }
  for (auto _ : state) kernels(*d, path);
  platform::logClear();
  setRate(state);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  // The engine starts first, since Device's buffers and launchers need it. When it fails, the
  // temporary folder it made is still removed.
  if (!qvbench::startTransformEngine("/tmp/photo_paths_bench.", &root)) {
    std::fprintf(stderr, "photo_paths_bench: no OpenCL engine with the program \"transform\"\n");
    qvbench::stopTransformEngine(root);
    return 1;
  }
  if (!startHost(QV_CAMERA_DELIVERABLE)) {
    std::fprintf(stderr, "photo_paths_bench: the camera deliverable did not start\n");
    stopHost();
    qvbench::stopTransformEngine(root);
    return 1;
  }
  const struct {
    const char* work;
    const char* path;
    PhotoPath kind;
  } paths[] = {
      {"CVTM P010 to NV21 4000x3000", "processCVTM", PhotoPath::kCvtm},
      {"CVTM P010 to NV21 + gain mask 4000x3000", "processCVTM", PhotoPath::kCvtmMask},
      {"CVTM AI refinement P010 to NV21 + gain mask 4000x3000", "processCVTM", PhotoPath::kRefine},
      {"Light-up P010 to P010 4000x3000", "processLightUp", PhotoPath::kLightUp},
      {"Up-transform P010 to P010 4000x3000", "processUpTransform", PhotoPath::kUpTransform},
      {"Source final P010 to NV21 + gain mask 4000x3000", "processSrcFinal", PhotoPath::kSrcFinal},
  };
  // Each work gets a "path:" row and a "ref:kernel-only" row. The summary treats the latter as the
  // reference, so the ratio is entry-table speed over kernel-only speed.
  for (const auto& p : paths) {
    benchmark::RegisterBenchmark((std::string(p.work) + "/path:" + p.path).c_str(), BM_Path, p.kind)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(p.work) + "/ref:kernel-only").c_str(), BM_Kernels,
                                 p.kind)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  int ret = qvbench::runWithSummary(argc, argv, "Photo paths through the entry table (OpenCL)");
  // Teardown runs in reverse order of start: the host and its engine first, then the OpenCL engine
  // and its folders.
  stopHost();
  qvbench::stopTransformEngine(root);
  return ret;
}
