// Throughput of the preview and gallery paths at 4000 x 3000 through the entry table of the
// camera deliverable, on this machine's GLES (Mesa), in megapixels of the image per second
// ("MP/s"). The deliverable is loaded with dlopen as the camera's host loads it; records are
// bytes at their documented offsets. Preview and texture-mode gallery draw into textures of a
// context of the benchmark's own (each iteration ends with a finish, since the preview returns
// without one); bitmap-mode gallery runs in the engine's own context on CPU images. The library's
// memory accounting is on: each row also gives "peak MiB", the highest accounted total (in 2^20
// bytes) over its requests, which includes what the engine holds while idle. QV_GALLERY_LIBRARY
// names another build of the deliverable to measure (a build of an earlier commit, for figures
// taken in the same run).
#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordOffsets.h"
#include "BenchSummary.h"
#include "HostLibrary.h"

namespace {

using qvhost::HostLibrary;
using qvhost::Record;

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr int kGammaLen = 257;

// The accounting's switch (256: on, peak reset) and its peak of accounted bytes.
using MemTraceInitFn = void (*)(int);
using MemPeakFn = size_t (*)();
MemTraceInitFn gMemTraceInit = nullptr;
MemPeakFn gMemPeak = nullptr;

HostLibrary& library() {
  static HostLibrary* lib = [] {
    // Device paths (the tuning folder the LUT stage looks in) go under a fresh folder.
    char root[] = "/tmp/gallery_bench_XXXXXX";
    if (mkdtemp(root) != nullptr) setenv("HOST_DEVICE_ROOT", root, 1);
    const char* other = getenv("QV_GALLERY_LIBRARY");
    auto* l = new HostLibrary(other != nullptr
                                  ? std::string(other)
                                  : std::string(QV_LIB_DIR) + "/libQuorvelHDRTransformCamera.so");
    gMemTraceInit =
        reinterpret_cast<MemTraceInitFn>(l->symbol("_ZN7hr_ixen15AlgorithmMemory12memTraceInitEi"));
    gMemPeak = reinterpret_cast<MemPeakFn>(
        l->symbol("_ZN7hr_ixen15AlgorithmMemory21getInternalMemMaxSizeEv"));
    // On before the first engine, so that every block it frees was counted when it came.
    if (gMemTraceInit != nullptr) gMemTraceInit(256);
    l->setLogLevel(0);
    return l;
  }();
  return *lib;
}

// Restarts the peak of the accounting from what is held now.
void resetPeak() {
  if (gMemTraceInit != nullptr) gMemTraceInit(256);
}

// An off-screen ES 3 context of the benchmark's own, current while it lives.
class Context {
 public:
  Context() {
    mDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    eglInitialize(mDisplay, nullptr, nullptr);
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(mDisplay, configAttribs, &config, 1, &count);
    const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    mSurface = eglCreatePbufferSurface(mDisplay, config, surfaceAttribs);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttribs);
    mOk = mSurface != EGL_NO_SURFACE && mContext != EGL_NO_CONTEXT &&
          eglMakeCurrent(mDisplay, mSurface, mSurface, mContext);
  }
  ~Context() {
    eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mDisplay, mContext);
    eglDestroySurface(mDisplay, mSurface);
    eglTerminate(mDisplay);
  }
  bool ok() const { return mOk; }

 private:
  EGLDisplay mDisplay = EGL_NO_DISPLAY;
  EGLSurface mSurface = EGL_NO_SURFACE;
  EGLContext mContext = EGL_NO_CONTEXT;
  bool mOk = false;
};

GLuint texture(GLenum internalFormat, int w, int h, const void* data, GLenum format, GLenum type) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, type, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// One engine made and released through the entry table.
class Engine {
 public:
  Engine(uint32_t kind, uint32_t renderMode) : mKind(kind) {
    Record init(rec::InitParams::kBytes);
    init.put<uint32_t>(rec::InitParams::renderMode, renderMode);
    init.put<uint32_t>(rec::InitParams::APIType, kind);
    init.put<uint8_t>(rec::InitParams::gpuPhotoDisable, 1);  // not a master engine
    library().algoInitHandle(&mHandle, init.data());
  }
  ~Engine() {
    Record uninit(rec::UninitParams::kBytes);
    uninit.put<uint32_t>(rec::UninitParams::APIType, mKind);
    library().releaseHandle(mHandle, uninit.data());
  }
  int process(Record& input, void* output, Record& params, Record& oParams) {
    return library().processImage(mHandle, input.data(), output, params.data(), oParams.data());
  }

 private:
  uint32_t mKind;
  void* mHandle = nullptr;
};

// The records of one request: a bending gamma curve, the identity matrix, and the sizes.
struct Request {
  Request(uint32_t kind, uint32_t tmcMode, uint32_t renderMode) {
    for (int i = 0; i < kGammaLen; ++i) {
      hlg[i] = i * 1023 / (kGammaLen - 1);
      srgb[i] = i == 0 ? 0 : 1 + (hlg[i] * 3 + 1023) / 4 * 1022 / 1023;
    }
    params.put<uint32_t>(rec::InputParams::renderMode, renderMode);
    params.put<uint32_t>(rec::InputParams::APIType, kind);
    params.put<uint32_t>(rec::InputParams::tmcModeFlag, tmcMode);
    params.put<uint8_t>(rec::InputParams::GammaEnable, 1);
    params.put<int32_t>(rec::InputParams::hlgGammaLen, kGammaLen);
    params.put<int32_t>(rec::InputParams::srgbGammaLen, kGammaLen);
    params.put<int32_t*>(rec::InputParams::hlgGammaTab, hlg);
    params.put<int32_t*>(rec::InputParams::srgbGammaTab, srgb);
    params.put<int32_t>(rec::InputParams::width, kW);
    params.put<int32_t>(rec::InputParams::height, kH);
    params.put<int32_t>(rec::InputParams::scale, kind == 1 ? 1 : 4);
    params.put<float*>(rec::InputParams::ccmData, ccm);
  }
  int32_t hlg[kGammaLen];
  int32_t srgb[kGammaLen];
  float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Record params{rec::InputParams::kBytes};
  Record oParams{rec::OutputParams::kBytes};
  Record input{rec::InputImage::kBytes};
};

std::vector<float> hdrPixels() {
  std::vector<float> v(static_cast<size_t>(kW) * kH * 4);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 2654435761u) % 1024) / 1023;
  return v;
}

void reportRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kW) * kH / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  if (gMemPeak != nullptr)
    state.counters["peak MiB"] = static_cast<double>(gMemPeak()) / (1024.0 * 1024.0);
}

// Preview and texture-mode gallery on the benchmark's own textures: an RGBA16F source, RGBA8
// destination and gain mask.
void textureBench(benchmark::State& state, uint32_t kind, uint32_t tmcMode) {
  Context context;
  if (!context.ok()) {
    state.SkipWithError("no EGL context");
    return;
  }
  const std::vector<float> pixels = hdrPixels();
  const int scale = kind == 1 ? 1 : 4;
  const GLuint src = texture(GL_RGBA16F, kW, kH, pixels.data(), GL_RGBA, GL_FLOAT);
  const GLuint dst = texture(GL_RGBA8, kW, kH, nullptr, GL_RGBA, GL_UNSIGNED_BYTE);
  const GLuint gain = texture(GL_RGBA8, kW / scale, kH / scale, nullptr, GL_RGBA, GL_UNSIGNED_BYTE);
  {
    Engine engine(kind, /*renderMode=*/1);
    Request r(kind, tmcMode, /*renderMode=*/1);
    r.params.put<uint32_t>(rec::InputParams::srcTextureId, src);
    r.params.put<uint32_t>(rec::InputParams::dstTextureId, dst);
    r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, gain);
    resetPeak();
    for (auto _ : state) {
      if (engine.process(r.input, nullptr, r.params, r.oParams) != 0) {
        state.SkipWithError("the request failed");
        break;
      }
      glFinish();
    }
  }
  const GLuint ids[3] = {src, dst, gain};
  glDeleteTextures(3, ids);
  reportRate(state);
}

// Bitmap-mode gallery in the engine's own context: packed RGB10_A2 in, RGBA8 out, a gain mask
// of a quarter of each side.
void bitmapBench(benchmark::State& state, uint32_t tmcMode) {
  std::vector<uint32_t> input(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < input.size(); ++i) {
    const uint32_t v = static_cast<uint32_t>((i * 2654435761u) >> 2);
    input[i] = (v & 0x3FFFFFFFu) | 3u << 30;
  }
  std::vector<uint8_t> output(static_cast<size_t>(kW) * kH * 4);
  std::vector<uint8_t> mask(static_cast<size_t>(kW / 4) * (kH / 4) * 4);
  auto image = [](int w, int h, void* data) {
    Record r(rec::Image::kBytes);
    r.put<int32_t>(rec::Image::width, w);
    r.put<int32_t>(rec::Image::height, h);
    r.put<int32_t>(rec::Image::stride, w * 4);
    r.put<int32_t>(rec::Image::scanline, h);
    r.put<void*>(rec::Image::planes, data);
    return r;
  };
  Record in = image(kW, kH, input.data());
  Record out = image(kW, kH, output.data());
  Record gainMask = image(kW / 4, kH / 4, mask.data());
  Engine engine(2, /*renderMode=*/0);
  Request r(2, tmcMode, /*renderMode=*/0);
  r.input.put<void*>(rec::InputImage::image, in.data());
  r.oParams.put<void*>(rec::OutputParams::gainMask, gainMask.data());
  resetPeak();
  for (auto _ : state) {
    if (engine.process(r.input, out.data(), r.params, r.oParams) != 0) {
      state.SkipWithError("the request failed");
      break;
    }
  }
  reportRate(state);
}

void registerAll() {
  auto add = [](const char* name, auto fn) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("Preview 4000x3000/entry table",
      [](benchmark::State& s) { textureBench(s, /*kind=*/1, /*tmcMode=*/0); });
  add("Gallery CVTM textures 4000x3000/entry table",
      [](benchmark::State& s) { textureBench(s, /*kind=*/2, /*tmcMode=*/0); });
  add("Gallery CVTM bitmaps 4000x3000/entry table",
      [](benchmark::State& s) { bitmapBench(s, /*tmcMode=*/0); });
  add("Gallery AITM textures 4000x3000/entry table",
      [](benchmark::State& s) { textureBench(s, /*kind=*/2, /*tmcMode=*/1); });
  add("Gallery AITM bitmaps 4000x3000/entry table",
      [](benchmark::State& s) { bitmapBench(s, /*tmcMode=*/1); });
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return qvbench::runWithSummary(argc, argv, "Preview and gallery paths, 4000x3000");
}
