// The photo AITM path at 12 MP (4000 x 3000) on this machine's OpenCL device (the driver stand-in
// over the host device), in megapixels per second ("MP/s"): the whole request through the entry
// table of the camera deliverable (graphic-buffer imports, buffers, P010 to RGB, the AITM tone
// operator, NV21 and the gain mask), beside the same kernels and operator run in this process on
// buffers made once ("ref:kernel-only"). Every launch blocks, as the path runs it. After its
// timed requests an entry-table row runs one more with the deliverable's allocation trace
// cleared, and gives the trace's peak over that request ("peak MiB": heap blocks, graphic and
// OpenCL buffers the request makes, beyond what the engine holds idle).
#include <benchmark/benchmark.h>
#include <sharebuffer/ShareBuffer.h>
#include <string.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RecordOffsets.h"
#include "BenchEngine.h"
#include "BenchSummary.h"
#include "HDRTransformImpl.h"
#include "HostLibrary.h"
#include "frameworks/core/MemoryTraceHelper.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "platform/log_capture.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using framework::ocl::CLKernelArgsBuilder;
using qvhost::Record;

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
// The same mode goes into the entry table's tmcModeFlag and into HDR2SDRDownTransformCL, so both
// rows run the tone operator in one mode; change it here, not at either call.
constexpr int kMode = 2;
constexpr unsigned kShared = 7;  // read, write, shared

// An iteration-invariant rate multiplies the 12 MP of one request by the iteration count and
// divides by the time, so 10 requests in 2 s report 60 MP/s.
void setRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kW) * kH / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Random 10-bit codes of a P010 picture with a row pitch of pitch samples.
std::vector<uint16_t> p010Codes(int pitch) {
  // The luma plane of pitch * kH codes is followed by half as many interleaved chroma codes; with
  // pitch 4032 that is 4032 * 3000 * 3 / 2 = 18,144,000 codes.
  std::vector<uint16_t> codes(static_cast<size_t>(pitch) * kH * 3 / 2);
  // A fixed seed gives both rows and every run the same picture, which the checksums below depend
  // on.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> luma(64, 940), chroma(400, 624);
  // The first pitch * kH entries are luma and take the luma range; the rest are chroma.
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<uint16_t>(i < static_cast<size_t>(pitch) * kH ? luma(rng) : chroma(rng));
  return codes;
}

// The request through the entry table of the deliverable, with its records as bytes.
void BM_EntryTable(benchmark::State& state, bool withMask) {
  // Each run of this benchmark loads the deliverable, makes its own handle and buffers, and
  // releases them at the end.
  qvhost::HostLibrary lib(QV_BENCH_LIB_DIR "/libQuorvelHDRTransformCamera.so");
  if (!lib.loaded()) {
    state.SkipWithError("the deliverable did not load");
    return;
  }
  lib.setLogLevel(0);
  Record init(rec::InitParams::kBytes);
  init.put<uint32_t>(rec::InitParams::APIType, 0);
  init.put<uint8_t>(rec::InitParams::gpuPhotoDisable, 1);  // the OpenCL photo engine
  void* handle = nullptr;
  // Failing here returns before any graphic buffer exists, so nothing needs destroying.
  if (lib.algoInitHandle(&handle, init.data()) != 0) {
    state.SkipWithError("algoInitHandle failed");
    return;
  }
  ShareBuffer* p010 = ShareBuffer_Create(kW, kH, 0x7FA30C0A, 0x33);
  ShareBuffer* nv21 = ShareBuffer_Create(kW, kH, 17, 0x33);
  ShareBuffer* mask = ShareBuffer_Create(kW / 2, kH / 2, 3, 0x33);
  // The stride is used in samples: codes are copied two bytes each, and the image record gets 2 *
  // pitch bytes.
  const int pitch = static_cast<int>(ShareBuffer_GetStride(p010));
  void* addr = nullptr;
  ShareBuffer_Lock(p010, 0x33, &addr);
  const std::vector<uint16_t> codes = p010Codes(pitch);
  memcpy(addr, codes.data(), codes.size() * 2);
  ShareBuffer_Unlock(p010);

  int32_t hlg[257], srgb[257];
  // The tables rise linearly from 0 to 1023; entry 128 is 128 * 1023 / 256 = 511.
  for (int i = 0; i < 257; ++i) hlg[i] = srgb[i] = i * 1023 / 256;
  Record image(rec::Image::kBytes), output(rec::Image::kBytes), gainMask(rec::Image::kBytes),
      input(rec::InputImage::kBytes), params(rec::InputParams::kBytes),
      oParams(rec::OutputParams::kBytes);
  image.put<uint32_t>(rec::Image::format, 9);
  image.put<int32_t>(rec::Image::width, kW);
  image.put<int32_t>(rec::Image::height, kH);
  image.put<int32_t>(rec::Image::stride, 2 * pitch);
  image.put<int32_t>(rec::Image::scanline, kH);
  output.put<int32_t>(rec::Image::width, kW);
  output.put<int32_t>(rec::Image::height, kH);
  output.put<int32_t>(rec::Image::stride, static_cast<int32_t>(ShareBuffer_GetStride(nv21)));
  output.put<int32_t>(rec::Image::scanline, kH);
  gainMask.put<int32_t>(rec::Image::width, kW / 2);
  gainMask.put<int32_t>(rec::Image::height, kH / 2);
  // The mask's record stride is its buffer stride times three bytes a pixel, the same figure the
  // checksum uses.
  gainMask.put<int32_t>(rec::Image::stride, static_cast<int32_t>(ShareBuffer_GetStride(mask)) * 3);
  gainMask.put<int32_t>(rec::Image::scanline, kH / 2);
  // The records hold raw pointers to one another and to the local tables, so all of them must
  // outlive every call of run.
  input.put<void*>(rec::InputImage::image, image.data());
  params.put<uint32_t>(rec::InputParams::tmcModeFlag, kMode);
  params.put<uint8_t>(rec::InputParams::GammaEnable, 1);
  params.put<int32_t>(rec::InputParams::hlgGammaLen, 257);
  params.put<int32_t>(rec::InputParams::srgbGammaLen, 257);
  params.put<int32_t*>(rec::InputParams::hlgGammaTab, hlg);
  params.put<int32_t*>(rec::InputParams::srgbGammaTab, srgb);
  params.put<const void*>(rec::InputParams::inputNativeHandle, ShareBuffer_GetNativeHandle(p010));
  oParams.put<const void*>(rec::OutputParams::outputNativeHandle,
                           ShareBuffer_GetNativeHandle(nv21));
  // Without the mask only the record pointer is null; the mask's native handle is passed either
  // way.
  oParams.put<void*>(rec::OutputParams::gainMask, withMask ? gainMask.data() : nullptr);
  oParams.put<const void*>(rec::OutputParams::gainMaskNativeHandle,
                           ShareBuffer_GetNativeHandle(mask));

  // Clearing the captured log after each request keeps it from growing over the timed iterations.
  auto run = [&] {
    const int ret =
        lib.processImage(handle, input.data(), output.data(), params.data(), oParams.data());
    platform::logClear();
    return ret;
  };
  // One untimed request checks that the path works; the timed loop then ignores return values.
  if (run() != 0) {
    state.SkipWithError("the request failed");
  } else {
    for (auto _ : state) run();
    setRate(state);
    // The trace is made only now: while it exists every graphic buffer captures a call stack.
    using CreateFn = MemoryTraceHelper* (*)();
    using InitFn = void (*)(MemoryTraceHelper*, int, int);
    auto create =
        reinterpret_cast<CreateFn>(lib.symbol("_ZN17MemoryTraceHelper23createMemoryTraceHelperEv"));
    auto clear = reinterpret_cast<InitFn>(lib.symbol("_ZN17MemoryTraceHelper4initEii"));
    MemoryTraceHelper* trace = create != nullptr ? create() : nullptr;
    // init(0, 0) clears the trace so its peak covers only the next request; if either symbol is
    // missing or that request fails, no "peak MiB" counter is set.
    if (trace != nullptr && clear != nullptr) {
      clear(trace, 0, 0);
      if (run() == 0)
        state.counters["peak MiB"] = static_cast<double>(trace->getPeakSize()) / (1024.0 * 1024.0);
    }
  }
  // This runs even when the row was skipped, hashing whatever the output buffers hold.
  if (getenv("QV_AITM_CHECKSUMS") != nullptr) {  // the outputs' bytes, to compare builds
    auto fnv = [](ShareBuffer* b, size_t bytes) {
      void* p = nullptr;
      ShareBuffer_Lock(b, 0x33, &p);
      // A 64-bit FNV-1a hash over the locked bytes.
      uint64_t h = 1469598103934665603ull;
      for (size_t i = 0; i < bytes; ++i)
        h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
      ShareBuffer_Unlock(b);
      return static_cast<unsigned long long>(h);
    };
    std::fprintf(stderr, "checksums mask=%d nv21=%016llx gainmask=%016llx\n", withMask,
                 fnv(nv21, ShareBuffer_GetStride(nv21) * kH * 3 / 2),
                 fnv(mask, ShareBuffer_GetStride(mask) * 3 * (kH / 2)));
  }
  Record uninit(rec::UninitParams::kBytes);
  // The handle is released before the graphic buffers it imported are destroyed.
  lib.releaseHandle(handle, uninit.data());
  ShareBuffer_Destroy(p010);
  ShareBuffer_Destroy(nv21);
  ShareBuffer_Destroy(mask);
}

// A two-dimensional launch of a kernel from the "transform" program with no global offset; the
// final true makes it block, and a null local lets the runtime choose the group size.
int launch(const char* name, CLKernelArgsBuilder& args, size_t x, size_t y, const size_t* local) {
  const size_t global[2] = {x, y};
  return CLEngine::getInstance()->runKernel("transform", name, args, 2, nullptr, global, local,
                                            true);
}

// The same kernels and operator in this process, on shared buffers made once.
void BM_KernelOnly(benchmark::State& state, bool withMask) {
  // The width is rounded up to a multiple of 64: (4000 + 63) / 64 * 64 = 4032.
  const int pitch = (kW + 63) / 64 * 64;
  CLBuffer in(CLBuffer::CLMEM_GPU_BUF, pitch, kH * 3 / 2, framework::ocl::CLMEM_U16C1, kShared);
  CLBuffer out(CLBuffer::CLMEM_GPU_BUF, pitch, kH * 3 / 2, framework::ocl::CLMEM_U8C1, kShared);
  CLBuffer gain(CLBuffer::CLMEM_GPU_BUF, kW / 2, kH / 2, framework::ocl::CLMEM_U8C3, kShared);
  CLBuffer rgbA(CLBuffer::CLMEM_GPU_BUF, pitch, kH, framework::ocl::CLMEM_F32C3, kShared);
  CLBuffer rgbB(CLBuffer::CLMEM_GPU_BUF, pitch, kH, framework::ocl::CLMEM_F32C3, kShared);
  // The input and both RGB buffers are used through host pointers, the output and mask only as
  // cl_mem, so those are the pointers checked.
  if (in.hostPtr() == nullptr || out.ptr() == nullptr || gain.ptr() == nullptr ||
      rgbA.hostPtr() == nullptr || rgbB.hostPtr() == nullptr) {
    state.SkipWithError("buffers could not be made");
    return;
  }
  const std::vector<uint16_t> codes = p010Codes(pitch);
  memcpy(in.hostPtr(), codes.data(), codes.size() * 2);
  // Three float channels of four bytes: 4032 * 3000 * 12 = 145,152,000 bytes copied on the host
  // each request.
  const size_t rgbBytes = static_cast<size_t>(pitch) * kH * 12;
  HDRTransformImpl engine;
  cl_mem inMem = in.ptr(), outMem = out.ptr(), gainMem = gain.ptr();
  cl_mem aMem = rgbA.ptr(), bMem = rgbB.ptr();
  // w is the padded pitch, not kW, so every kernel also covers the padding columns.
  int w = pitch, h = kH, mw = kW / 2, mh = kH / 2;
  int maskStride = static_cast<int>(gain.stride()), rgbStride = static_cast<int>(rgbA.stride());
  float gainFactor = 1.6094379f, n = 4.9261084f;
  const size_t local[2] = {32, 32};
  auto run = [&] {
    CLKernelArgsBuilder toRgb;
    toRgb.appendArg(inMem).appendArg(bMem).appendArg(w).appendArg(h);
    int ret = launch("HDRtransform_P0102RGB_fp32_buf", toRgb, w, h, nullptr);
    // The operator works on rgbA in place, so rgbB keeps the RGB from before the operator, which
    // the mask kernel reads beside rgbA.
    memcpy(rgbA.hostPtr(), rgbB.hostPtr(), rgbBytes);
    // OR-ing the statuses makes run nonzero when any step fails, without saying which.
    ret |= engine.HDR2SDRDownTransformCL(rgbA, kMode, 0, 0, w, h, 3);
    CLKernelArgsBuilder toNv21;
    toNv21.appendArg(aMem).appendArg(outMem).appendArg(w).appendArg(h);
    ret |= launch("HDRtransform_rgb2Nv12_float_buf", toNv21, w, h, nullptr);
    if (withMask) {
      CLKernelArgsBuilder m;
      m.appendArg(gainMem).appendArg(mw).appendArg(mh).appendArg(maskStride).appendArg(bMem);
      m.appendArg(rgbStride).appendArg(aMem).appendArg(rgbStride).appendArg(gainFactor);
      m.appendArg(n);
      // The mask kernel runs over the half-size grid with explicit 32 x 32 work groups.
      ret |= launch("odt_calc_gainmask", m, mw, mh, local);
    }
    platform::logClear();
    return ret;
  };
  if (run() != 0) {
    state.SkipWithError("a launch failed");
    return;
  }
  for (auto _ : state) run();
  setRate(state);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  // The engine is stopped even on failure so whatever it made under root is removed.
  if (!qvbench::startTransformEngine("/tmp/aitm_path_bench.", &root)) {
    std::fprintf(stderr, "aitm_path_bench: no OpenCL engine with the program \"transform\"\n");
    qvbench::stopTransformEngine(root);
    return 1;
  }
  platform::logSetCapacity(1000);
  // Each mask setting registers an entry-table row and its kernel-only reference under one work
  // name, so the summary shows them side by side.
  for (bool withMask : {false, true}) {
    const std::string work = withMask ? "Photo AITM P010 to NV21 + gain mask 4000x3000"
                                      : "Photo AITM P010 to NV21 4000x3000";
    benchmark::RegisterBenchmark((work + "/entry-table").c_str(), BM_EntryTable, withMask)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((work + "/ref:kernel-only").c_str(), BM_KernelOnly, withMask)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  int ret = qvbench::runWithSummary(argc, argv, "Photo AITM path (OpenCL)");
  // The engine is stopped only after every benchmark has run, since both rows share it.
  qvbench::stopTransformEngine(root);
  return ret;
}
