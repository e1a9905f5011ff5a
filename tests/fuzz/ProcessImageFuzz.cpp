// Fuzz target for the engine's requests: processImage of every request kind through the entry
// table that getAlgoAPI fills, with fuzzed input and output records (kinds, flags, gamma tables
// and their lengths, light coefficients, colour matrix, sizes, strides, texture ids) and
// graphic buffers of fuzzed formats and sizes from the platform's graphic-buffer library.
// Raw plane pointers and tables always point at host memory as large as their record
// describes (the library cannot check those), between poisoned margins; everything else is
// free. One engine per request kind lives for the whole run, as in a camera host.
// QV_FUZZ_LIBRARY names a built deliverable to load with dlopen and drive instead of the
// linked-in objects (its code then gives the fuzzer no coverage, but its sanitizers report).
//
// Input layout (little-endian, read in order; missing bytes read as 0):
//   u8 engine (0 photo, 1 photo on the GL path, 2 preview in the host's context, 3 gallery with
//   its own context, 4 gallery in the host's context, 5 algo, 6 format convert; modulo 7)
//   u8 APIType (modulo 6), u8 renderMode (modulo 3), u8 transTypeFlag (modulo 6),
//   u8 tmcModeFlag (modulo 5)
//   u8 flags: 1 GammaEnable, 2 lightUpEn, 4 lutEnable, 8 sharpenOn, 16 no HLG table,
//     32 no sRGB table, 64 no coefficients, 128 no colour matrix
//   u8 flags: 1 no capture record, 2 no input image set, 4 no output image, 8 no output record,
//     16 no output tables
//   i16 hlgGammaLen, i16 srgbGammaLen; u8 table edits n, then n x (u16 index, i16 value),
//     even indices edit the HLG table, odd ones the sRGB table
//   f32 x 5 coefficients, f32 x 9 colour matrix, i32 lux, i32 sharpenKernelSize,
//   f32 sharpenSigma, i16 width, i16 height, i8 scale
//   u8 x 3 texture choices (source, destination, gain mask): 0 none, 1 an HDR RGB10_A2
//     texture, 2 and 3 RGBA8 textures, all of width x height; others that value as an id
//   4 images (input, output, gain mask, linear), each: u8 flags (1 record, 2 plane memory,
//     bits 2-4: graphic buffer 1-5 as its hardware buffer), u32 format, u16 width,
//     u16 height, u16 stride in bytes, u16 scanline
//   5 graphic buffers, each: u8 present, u32 format, u16 width, u16 height
//   5 native handle choices (input, output, gain mask, linear, RGBA half float):
//     u8, 1-5 the graphic buffer of that number, others none
// The rest of the input fills the pixel memory.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <GLES3/gl32.h>
#include <sanitizer/asan_interface.h>
#include <sharebuffer/ShareBuffer.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tools/RecordOffsets.h"
#include "FuzzSupport.h"
#include "QuorvelHDRTransform.h"
#include "platform/log_capture.h"

namespace {

// The entry points' own types (the table holds them as plain addresses); the records stay
// bytes at their documented offsets.
using InitFn = decltype(&algoInitHandle);
using ProcessFn = decltype(&processImage);

ProcessFn gProcess = nullptr;
constexpr int kEngines = 7;
void* gEngines[kEngines] = {};
EGLDisplay gDisplay = EGL_NO_DISPLAY;
EGLSurface gSurface = EGL_NO_SURFACE;
EGLContext gContext = EGL_NO_CONTEXT;

// Reads the input in order; bytes past its end read as 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  template <typename T>
  T get() {
    T v{};
    uint8_t b[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = mPos < mSize ? mData[mPos++] : 0;
    memcpy(&v, b, sizeof(T));
    return v;
  }
  uint8_t u8() { return get<uint8_t>(); }
  // The bytes not read yet (none: a single zero byte).
  std::vector<uint8_t> rest() const {
    if (mPos >= mSize) return {0};
    return std::vector<uint8_t>(mData + mPos, mData + mSize);
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// Host memory of exactly `bytes`, between poisoned margins, released at scope exit.
class Guarded {
 public:
  static constexpr size_t kMargin = 64;
  explicit Guarded(size_t bytes) : mBytes(bytes) {
    mBlock = static_cast<uint8_t*>(malloc(bytes + 2 * kMargin));
    memset(mBlock, 0, bytes + 2 * kMargin);
    ASAN_POISON_MEMORY_REGION(mBlock, kMargin);
    ASAN_POISON_MEMORY_REGION(mBlock + kMargin + bytes, kMargin);
  }
  ~Guarded() {
    ASAN_UNPOISON_MEMORY_REGION(mBlock, mBytes + 2 * kMargin);
    free(mBlock);
  }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  uint8_t* data() { return mBlock + kMargin; }
  size_t size() const { return mBytes; }
  void fill(const std::vector<uint8_t>& pattern) {
    for (size_t i = 0; i < mBytes; ++i) data()[i] = pattern[i % pattern.size()];
  }
  template <typename T>
  void put(size_t offset, T v) {
    memcpy(data() + offset, &v, sizeof v);
  }

 private:
  uint8_t* mBlock;
  size_t mBytes;
};

void makeHostContext() {
  gDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  eglInitialize(gDisplay, nullptr, nullptr);
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(gDisplay, configAttribs, &config, 1, &count);
  const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  gSurface = eglCreatePbufferSurface(gDisplay, config, surfaceAttribs);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  gContext = eglCreateContext(gDisplay, config, EGL_NO_CONTEXT, contextAttribs);
  eglMakeCurrent(gDisplay, gSurface, gSurface, gContext);
}

// Identity AITM curves, so the algo AITM requests run their kernels instead of copying.
void writeAitmCurves() {
  std::vector<float> curve(65536);
  for (int i = 0; i < 65536; ++i) curve[i] = i / 65535.0f;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(curve.data());
  for (const char* name : {"AITM_hdr2sdr_65536_fp32.bin", "AITM_sdr2hdr_65536_fp32.bin"})
    qvfuzz::writeDeviceFile(std::string("/odm/etc/camera/fb_model/") + name, bytes, 65536 * 4);
}

GLuint makeTexture(GLenum internal, GLenum format, GLenum type, int w, int h) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = qvfuzz::deviceRoot();
  for (const char* d : {"/data", "/data/data", "/data/data/com.tavon.camera"})
    mkdir((root + d).c_str(), 0755);
  writeAitmCurves();
  alignas(8) uint8_t table[rec::AlgoAPITable::kBytes] = {};
  auto fill = &getAlgoAPI;
  if (const char* path = getenv("QV_FUZZ_LIBRARY")) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) abort();
    fill = reinterpret_cast<decltype(fill)>(dlsym(lib, "getAlgoAPI"));
    if (fill == nullptr) abort();
  }
  if (fill(table) != 0) abort();
  InitFn init = nullptr;
  memcpy(&init, table + rec::AlgoAPITable::algoInitHandle, 8);
  memcpy(&gProcess, table + rec::AlgoAPITable::processImage, 8);
  makeHostContext();
  // {renderMode, APIType, gpuPhotoDisable, odtOnly, sharpenEnable} of each engine.
  const uint32_t setups[kEngines][5] = {{0, 0, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 1, 1, 0, 0},
                                        {0, 2, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 3, 1, 0, 0},
                                        {0, 4, 1, 0, 0}};
  for (int i = 0; i < kEngines; ++i) {
    alignas(8) uint8_t setup[rec::InitParams::kBytes] = {};
    memcpy(setup + rec::InitParams::renderMode, &setups[i][0], 4);
    memcpy(setup + rec::InitParams::APIType, &setups[i][1], 4);
    setup[rec::InitParams::gpuPhotoDisable] = static_cast<uint8_t>(setups[i][2]);
    setup[rec::InitParams::odtOnly] = static_cast<uint8_t>(setups[i][3]);
    setup[rec::InitParams::sharpenEnable] = static_cast<uint8_t>(setups[i][4]);
    // The host's context is current for the engines that load into it.
    eglMakeCurrent(gDisplay, gSurface, gSurface, gContext);
    if (init(&gEngines[i], setup) != 0 || gEngines[i] == nullptr) abort();
  }
  platform::logClear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::logClear();
  // The engines with their own context leave none current after a request: the host makes
  // its own current again, as a camera host would before drawing.
  eglMakeCurrent(gDisplay, gSurface, gSurface, gContext);
  Reader in(data, size);
  const int engine = in.u8() % kEngines;
  Guarded params(rec::InputParams::kBytes), oParams(rec::OutputParams::kBytes),
      capture(rec::CaptureInfo::kBytes), inputSet(rec::InputImage::kBytes);
  params.put<uint32_t>(rec::InputParams::APIType, in.u8() % 6);
  params.put<uint32_t>(rec::InputParams::renderMode, in.u8() % 3);
  params.put<uint32_t>(rec::InputParams::transTypeFlag, in.u8() % 6);
  params.put<uint32_t>(rec::InputParams::tmcModeFlag, in.u8() % 5);
  const uint8_t f1 = in.u8(), f2 = in.u8();
  params.put<uint8_t>(rec::InputParams::GammaEnable, f1 & 1);
  params.put<uint8_t>(rec::InputParams::lightUpEn, (f1 >> 1) & 1);
  params.put<uint8_t>(rec::InputParams::lutEnable, (f1 >> 2) & 1);
  params.put<uint8_t>(rec::InputParams::sharpenOn, (f1 >> 3) & 1);

  // Gamma tables: at least 257 entries (the check logs entries up to 256) and at least as
  // many as their lengths say.
  const int hlgLen = std::clamp<int>(in.get<int16_t>(), -4, 1024);
  const int srgbLen = std::clamp<int>(in.get<int16_t>(), -4, 1024);
  params.put<int32_t>(rec::InputParams::hlgGammaLen, hlgLen);
  params.put<int32_t>(rec::InputParams::srgbGammaLen, srgbLen);
  const size_t entries = std::max({257, hlgLen, srgbLen});
  Guarded hlg(entries * 4), srgb(entries * 4), outHlg(entries * 4), outSrgb(entries * 4);
  for (size_t i = 0; i < entries; ++i) {
    const int32_t x = static_cast<int32_t>(std::min<size_t>(i * 1023 / 256, 1023));
    hlg.put<int32_t>(i * 4, x);
    srgb.put<int32_t>(i * 4, std::min<int32_t>(1023, x + x / 8));
  }
  for (int n = in.u8(); n > 0; --n) {
    const uint16_t index = in.get<uint16_t>();
    const int32_t value = in.get<int16_t>();
    Guarded& t = index % 2 == 0 ? hlg : srgb;
    t.put<int32_t>((index / 2) % entries * 4, value);
  }
  params.put<void*>(rec::InputParams::hlgGammaTab, (f1 & 16) ? nullptr : hlg.data());
  params.put<void*>(rec::InputParams::srgbGammaTab, (f1 & 32) ? nullptr : srgb.data());
  Guarded coeff(5 * 4), ccm(9 * 4);
  for (int i = 0; i < 5; ++i) coeff.put<float>(i * 4, in.get<float>());
  for (int i = 0; i < 9; ++i) ccm.put<float>(i * 4, in.get<float>());
  params.put<void*>(rec::InputParams::ImageCoeff, (f1 & 64) ? nullptr : coeff.data());
  params.put<void*>(rec::InputParams::ccmData, (f1 & 128) ? nullptr : ccm.data());
  capture.put<int32_t>(rec::CaptureInfo::lux, in.get<int32_t>());
  params.put<void*>(rec::InputParams::captureInfo, (f2 & 1) ? nullptr : capture.data());
  params.put<int32_t>(rec::InputParams::sharpenKernelSize, in.get<int32_t>());
  params.put<float>(rec::InputParams::sharpenSigma, in.get<float>());
  const int texW = std::clamp<int>(in.get<int16_t>(), -2, 512);
  const int texH = std::clamp<int>(in.get<int16_t>(), -2, 512);
  params.put<int32_t>(rec::InputParams::width, texW);
  params.put<int32_t>(rec::InputParams::height, texH);
  params.put<int32_t>(rec::InputParams::scale, in.get<int8_t>());
  oParams.put<void*>(rec::OutputParams::hlgGammaTab, (f2 & 16) ? nullptr : outHlg.data());
  oParams.put<void*>(rec::OutputParams::srgbGammaTab, (f2 & 16) ? nullptr : outSrgb.data());

  // Textures of the host's context.
  std::vector<GLuint> textures;
  uint32_t ids[3];
  for (uint32_t& id : ids) {
    const uint8_t choice = in.u8();
    const int w = std::max(texW, 1), h = std::max(texH, 1);
    if (choice == 0) {
      id = 0;
    } else if (choice == 1) {
      id = makeTexture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, w, h);
      textures.push_back(id);
    } else if (choice <= 3) {
      id = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h);
      textures.push_back(id);
    } else {
      id = choice;
    }
  }
  params.put<uint32_t>(rec::InputParams::srcTextureId, ids[0]);
  params.put<uint32_t>(rec::InputParams::dstTextureId, ids[1]);
  oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, ids[2]);

  // Image records; their plane memory as large as any path may read or write from the
  // record: packed 4-byte pixels of width x height, or rows of stride bytes, as many as twice
  // the larger of height and scanline (a YUV frame is 3/2 scanline rows; the AITM read-back
  // writes twice stride x scanline; a bitmap's rows may be stride bytes apart).
  struct ImageSpec {
    uint8_t flags;
    uint32_t format;
    int w, h, stride, scanline;
  } specs[4];
  for (ImageSpec& s : specs) {
    s.flags = in.u8();
    s.format = in.get<uint32_t>();
    s.w = in.get<uint16_t>() % 513;
    s.h = in.get<uint16_t>() % 513;
    s.stride = in.get<uint16_t>() % 4097;
    s.scanline = in.get<uint16_t>() % 601;
  }
  struct BufferSpec {
    uint8_t present;
    int32_t format;
    uint32_t w, h;
  } bufferSpecs[5];
  for (BufferSpec& b : bufferSpecs) {
    b.present = in.u8() & 1;
    b.format = in.get<int32_t>();
    b.w = in.get<uint16_t>() % 321;
    b.h = in.get<uint16_t>() % 321;
  }
  uint8_t handleChoice[5];
  for (uint8_t& c : handleChoice) c = in.u8();
  const std::vector<uint8_t> pixels = in.rest();

  ShareBuffer* buffers[5] = {};
  for (int i = 0; i < 5; ++i) {
    if (!bufferSpecs[i].present) continue;
    buffers[i] =
        ShareBuffer_Create(bufferSpecs[i].w, bufferSpecs[i].h, bufferSpecs[i].format, 0x33);
    void* a = nullptr;
    if (buffers[i] && ShareBuffer_Lock(buffers[i], 0x33, &a) == 0) {
      const uint64_t n = ShareBuffer_GetSize(buffers[i]);
      for (uint64_t k = 0; k < n; ++k) static_cast<uint8_t*>(a)[k] = pixels[k % pixels.size()];
      ShareBuffer_Unlock(buffers[i]);
    }
  }
  auto bufferOf = [&](unsigned choice) -> ShareBuffer* {
    return choice >= 1 && choice <= 5 ? buffers[choice - 1] : nullptr;
  };
  auto handleOf = [&](unsigned choice) -> void* {
    ShareBuffer* b = bufferOf(choice);
    return b ? const_cast<native_handle_t*>(ShareBuffer_GetNativeHandle(b)) : nullptr;
  };
  params.put<void*>(rec::InputParams::inputNativeHandle, handleOf(handleChoice[0]));
  oParams.put<void*>(rec::OutputParams::outputNativeHandle, handleOf(handleChoice[1]));
  oParams.put<void*>(rec::OutputParams::gainMaskNativeHandle, handleOf(handleChoice[2]));
  params.put<void*>(rec::InputParams::linearNativeHandle, handleOf(handleChoice[3]));
  params.put<void*>(rec::InputParams::rgbaF16NativeHandle, handleOf(handleChoice[4]));

  std::vector<Guarded*> owned;
  void* records[4] = {};
  for (int i = 0; i < 4; ++i) {
    const ImageSpec& s = specs[i];
    if (!(s.flags & 1)) continue;
    Guarded* record = new Guarded(rec::Image::kBytes);
    owned.push_back(record);
    record->fill(pixels);
    record->put<uint32_t>(rec::Image::format, s.format);
    record->put<int32_t>(rec::Image::width, s.w);
    record->put<int32_t>(rec::Image::height, s.h);
    record->put<int32_t>(rec::Image::stride, s.stride);
    record->put<int32_t>(rec::Image::scanline, s.scanline);
    void* plane = nullptr;
    if (s.flags & 2) {
      const size_t rows = static_cast<size_t>(std::max(s.h, s.scanline)) * 2;
      const size_t bytes = std::max(size_t(s.w) * s.h * 4, size_t(s.stride) * rows) + 1;
      Guarded* mem = new Guarded(bytes);
      owned.push_back(mem);
      mem->fill(pixels);
      plane = mem->data();
    }
    record->put<void*>(rec::Image::planes, plane);
    record->put<void*>(rec::Image::hardwareBuffer, bufferOf((s.flags >> 2) & 7));
    records[i] = record->data();
  }
  inputSet.put<void*>(rec::InputImage::image, records[0]);
  params.put<void*>(rec::InputParams::linearImage, records[3]);
  oParams.put<void*>(rec::OutputParams::gainMask, records[2]);

  gProcess(gEngines[engine], (f2 & 2) ? nullptr : reinterpret_cast<InputImage*>(inputSet.data()),
           (f2 & 4) ? nullptr : static_cast<Image*>(records[1]), params.data(),
           (f2 & 8) ? nullptr : oParams.data());

  eglMakeCurrent(gDisplay, gSurface, gSurface, gContext);
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (Guarded* g : owned) delete g;
  for (ShareBuffer* b : buffers)
    if (b) ShareBuffer_Destroy(b);
  return 0;
}
