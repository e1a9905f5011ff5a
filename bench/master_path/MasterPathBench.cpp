// The GL photo path of a master engine at 4000 x 3000 (12 MP) through the entry table of the
// camera deliverable on Mesa's GLES (llvmpipe) over the EGL stand-in's YUV images, in megapixels
// per second ("MP/s"): HLG P010 with its samples in the low bits in, NV21 or P010 out, plain and
// with the 3D LUT, sharpening and a half-size gain mask. Each request is the whole path as the
// host calls it: the sample realignment on the pool, the GL passes and the final GL finish.
#include <benchmark/benchmark.h>
#include <sharebuffer/ShareBuffer.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordOffsets.h"
#include "BenchSummary.h"
#include "HostLibrary.h"

using qvhost::HostLibrary;
using qvhost::Record;

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr int kLutSize = 33;
constexpr uint32_t kLsbP010 = 9;

// The ODT-only tuning set of the 3D LUT stage under root: a smooth look on a 33^3 cube.
bool writeTuningFiles(const std::string& root) {
  const std::string base = root + "/odm/etc/camera/basictone";
  if (std::system(
          ("mkdir -p " + base + "/lmt " + base + "/odt " + base + "/vig " + base + "/setting")
              .c_str()) != 0) {
    return false;
  }
  std::ofstream(base + "/setting/VedArir_Master.ini")
      << "[ODTLut]\nlut_size=" << kLutSize << "\nODTLutNum=1\n";
  const size_t nodes = size_t{kLutSize} * kLutSize * kLutSize;
  std::vector<float> cube(3 * nodes);
  for (size_t i = 0; i < nodes; ++i) {
    const float r = (i % kLutSize) / float(kLutSize - 1);
    const float g = (i / kLutSize % kLutSize) / float(kLutSize - 1);
    const float b = (i / kLutSize / kLutSize) / float(kLutSize - 1);
    cube[i] = 0.05f + 0.9f * r * (1.1f - 0.1f * g);
    cube[nodes + i] = 0.05f + 0.9f * g;
    cube[2 * nodes + i] = 0.05f + 0.9f * b * (1.05f - 0.05f * r);
  }
  std::ofstream(base + "/odt/ODT_Photo", std::ios::binary)
      .write(reinterpret_cast<const char*>(cube.data()),
             static_cast<std::streamsize>(cube.size() * sizeof(float)));
  const std::vector<float> baseLut(3u * 64 * 64 * 64, 0.0f);
  std::ofstream(base + "/lmt/BaseLut", std::ios::binary)
      .write(reinterpret_cast<const char*>(baseLut.data()),
             static_cast<std::streamsize>(baseLut.size() * sizeof(float)));
  return true;
}

// The deliverable under a temporary device root with the tuning files, and one master engine
// with the sharpening stage, made once for the program.
struct Setup {
  Setup() {
    std::string tmpl = "/tmp/master_path_bench_XXXXXX";
    if (mkdtemp(&tmpl[0]) == nullptr) return;
    root = tmpl;
    setenv("HOST_DEVICE_ROOT", root.c_str(), 1);
    if (!writeTuningFiles(root)) return;
    lib.reset(new HostLibrary(QV_CAMERA_LIBRARY));
    if (!lib->loaded()) return;
    lib->setLogLevel(0);
    Record init(rec::InitParams::kBytes);
    init.put<uint32_t>(rec::InitParams::APIType, 0);         // photo
    init.put<uint8_t>(rec::InitParams::gpuPhotoDisable, 0);  // GPU photo path on
    init.put<uint8_t>(rec::InitParams::odtOnly, 1);          // the master path
    init.put<uint8_t>(rec::InitParams::sharpenEnable, 1);
    if (lib->algoInitHandle(&handle, init.data()) != 0) handle = nullptr;
  }
  ~Setup() {
    if (handle != nullptr) {
      Record uninit(rec::UninitParams::kBytes);
      lib->releaseHandle(handle, uninit.data());
    }
    if (!root.empty()) std::system(("rm -rf " + root).c_str());
  }
  std::string root;
  std::unique_ptr<HostLibrary> lib;
  void* handle = nullptr;
};

Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

// A host image record over a graphic buffer of its own (samples of size bytes per pixel).
struct HostImage {
  HostImage(int w, int h, int32_t bufferFormat, uint32_t recordFormat, int sample) {
    buffer = ShareBuffer_Create(w, h, bufferFormat, 0x33);
    if (buffer == nullptr) return;
    ShareBuffer_Lock(buffer, 0x33, &data);
    ShareBuffer_Unlock(buffer);
    record.put<uint32_t>(rec::Image::format, recordFormat);
    record.put<int32_t>(rec::Image::width, w);
    record.put<int32_t>(rec::Image::height, h);
    record.put<int32_t>(rec::Image::stride,
                        static_cast<int32_t>(ShareBuffer_GetStride(buffer)) * sample);
    record.put<int32_t>(rec::Image::scanline, h);
    record.put<void*>(rec::Image::planes, data);
    record.put<void*>(rec::Image::hardwareBuffer, buffer);
  }
  ~HostImage() {
    if (buffer != nullptr) ShareBuffer_Destroy(buffer);
  }
  ShareBuffer* buffer = nullptr;
  void* data = nullptr;
  Record record{rec::Image::kBytes};
};

void BM_MasterPath(benchmark::State& state, bool p010Out, bool looks) {
  Setup& s = setup();
  if (s.handle == nullptr) {
    state.SkipWithError("no master engine (library, tuning files or GL context missing)");
    return;
  }
  HostImage in(kW, kH, HAL_PIXEL_FORMAT_YCBCR_P010, kLsbP010, 2);
  HostImage out(kW, kH, p010Out ? HAL_PIXEL_FORMAT_YCBCR_P010 : HAL_PIXEL_FORMAT_YCRCB_420_SP,
                p010Out ? kLsbP010 : uint32_t{HAL_PIXEL_FORMAT_YCRCB_420_SP}, p010Out ? 2 : 1);
  HostImage mask(kW / 2, kH / 2, 3, 3, 3);
  if (in.data == nullptr || out.data == nullptr || mask.data == nullptr) {
    state.SkipWithError("graphic buffers not allocated");
    return;
  }
  // A smooth HLG frame: a ramp in the luma plane, chroma near the centre.
  const int stride = in.record.get<int32_t>(rec::Image::stride) / 2;
  auto* samples = static_cast<uint16_t*>(in.data);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      samples[static_cast<size_t>(y) * stride + x] = (x / 4 + y / 3) % 1024;
  for (size_t i = 0; i < static_cast<size_t>(stride) * kH / 2; ++i)
    samples[static_cast<size_t>(stride) * kH + i] = 480 + i % 64;

  int32_t tables[2][257];
  int32_t outTables[2][257];
  for (int i = 0; i < 257; ++i) tables[0][i] = tables[1][i] = i * 1023 / 256;
  Record input(rec::InputImage::kBytes);
  input.put<void*>(rec::InputImage::image, in.record.data());
  Record params(rec::InputParams::kBytes);
  params.put<int32_t>(rec::InputParams::hlgGammaLen, 257);
  params.put<int32_t>(rec::InputParams::srgbGammaLen, 257);
  params.put<int32_t*>(rec::InputParams::hlgGammaTab, tables[0]);
  params.put<int32_t*>(rec::InputParams::srgbGammaTab, tables[1]);
  params.put<uint8_t>(rec::InputParams::lutEnable, looks ? 1 : 0);
  params.put<uint8_t>(rec::InputParams::sharpenOn, looks ? 1 : 0);
  params.put<int32_t>(rec::InputParams::sharpenKernelSize, 3);
  params.put<float>(rec::InputParams::sharpenSigma, 1.0f);
  params.put<int32_t>(rec::InputParams::width, kW);
  params.put<int32_t>(rec::InputParams::height, kH);
  params.put<int32_t>(rec::InputParams::scale, 2);
  Record oParams(rec::OutputParams::kBytes);
  oParams.put<int32_t*>(rec::OutputParams::hlgGammaTab, outTables[0]);
  oParams.put<int32_t*>(rec::OutputParams::srgbGammaTab, outTables[1]);
  oParams.put<void*>(rec::OutputParams::gainMask, looks ? mask.record.data() : nullptr);

  for (auto _ : state) {
    const int ret = s.lib->processImage(s.handle, input.data(), out.record.data(), params.data(),
                                        oParams.data());
    if (ret != 0) {
      state.SkipWithError(("processImage returned " + std::to_string(ret)).c_str());
      break;
    }
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_MasterPath, nv21, false, false)
    ->Name("GL photo 4000x3000 P010 to NV21/entry table")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MasterPath, p010, true, false)
    ->Name("GL photo 4000x3000 P010 to P010/entry table")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MasterPath, looks, false, true)
    ->Name("GL photo 4000x3000 P010 to NV21 with LUT, sharpening and gain mask/entry table")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  return qvbench::runWithSummary(argc, argv, "GL photo path of master engines (entry table)");
}
