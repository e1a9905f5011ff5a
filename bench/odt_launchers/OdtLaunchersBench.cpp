// The 12 MP (4000 x 3000) photo launchers through DownTransform on this machine's OpenCL device
// (the driver stand-in over the host device), in megapixels per second ("MP/s"): HLG P010 to SDR
// NV21 without and with the RGB 888 gain mask, each beside the plain CPU formula of the kernel
// reference on one thread ("ref:cpu"). Every launch blocks, as the photo path runs it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchSummary.h"
#include "OdtPhotoBench.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/ocl/DownTransform.h"

using framework::ocl::CLBuffer;
using namespace odtbench;

namespace {

using qvbench::gpuBuffer;

struct DeviceInputs {
  CLBuffer src = gpuBuffer(CLBuffer::CLMEM_GPU_IMG, kW, kH * 3 / 2, framework::ocl::CLMEM_U16C1,
                           inputs().p010.data.data());
  CLBuffer dst =
      gpuBuffer(CLBuffer::CLMEM_GPU_IMG, kW, kH * 3 / 2, framework::ocl::CLMEM_U8C1, nullptr);
  CLBuffer gain =
      gpuBuffer(CLBuffer::CLMEM_GPU_BUF, kW / 2, kH / 2, framework::ocl::CLMEM_U8C3, nullptr);
  CLBuffer curve = gpuBuffer(CLBuffer::CLMEM_GPU_BUF, 1024, 1, framework::ocl::CLMEM_F32C1,
                             inputs().curve.data());
  CLBuffer ccm =
      gpuBuffer(CLBuffer::CLMEM_GPU_BUF, 9, 1, framework::ocl::CLMEM_F32C1, inputs().ccm.data());
};

void BM_Launcher(benchmark::State& state, bool withMask) {
  DeviceInputs d;
  auto launch = [&] {
    return withMask ? DownTransform::hdr2SdrCalcGainMaskPhoto(d.gain, d.dst, d.src, d.curve, d.ccm,
                                                              kW, kH, 1.6094379f, 4.9261084f, true)
                    : DownTransform::hdr2SdrPhoto(d.dst, d.src, d.curve, kW, kH, 1.6094379f,
                                                  4.9261084f, true);
  };
  if (launch() != 0) {
    state.SkipWithError("launch failed");
    return;
  }
  for (auto _ : state) launch();
  setRate(state);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  if (!qvbench::startTransformEngine("/tmp/odt_launchers_bench.", &root)) {
    std::fprintf(stderr, "odt_launchers_bench: no OpenCL engine with the program \"transform\"\n");
    qvbench::stopTransformEngine(root);
    return 1;
  }
  const char* plain = "P010 HLG to SDR NV21 4000x3000";
  const char* masked = "P010 HLG to SDR NV21 + gain mask 4000x3000";
  benchmark::RegisterBenchmark((std::string(plain) + "/launcher:hdr2SdrPhoto").c_str(), BM_Launcher,
                               false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((std::string(plain) + "/ref:cpu").c_str(), BM_Cpu_P010HlgToSdrNv21,
                               false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string(masked) + "/launcher:hdr2SdrCalcGainMaskPhoto").c_str(),
                               BM_Launcher, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((std::string(masked) + "/ref:cpu").c_str(), BM_Cpu_P010HlgToSdrNv21,
                               true)
      ->Unit(benchmark::kMillisecond);
  int ret = qvbench::runWithSummary(argc, argv, "Down-transform photo launchers (OpenCL)");
  qvbench::stopTransformEngine(root);
  return ret;
}
