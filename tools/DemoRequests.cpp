/*
 * Sends each demo request to the host library's processImage and gets the output back as RGB
 * pictures. It builds the flat records (image, input parameters, output parameters) over graphic
 * buffers, GL textures or host memory, sends them through an Engine that owns one algo handle, and
 * times the repeated calls. runRequest picks the engine setup from the request kind, creates an
 * EGL context first when the render mode needs one, then hands off through sendRequest to the
 * helper for that kind. Records store raw addresses of arrays and of other records, so every
 * record a call reads must stay alive and unmoved until the call returns. writeAitmCurveFiles
 * separately writes the two tone-curve files under the device root.
 */
#include "DemoRequests.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <sharebuffer/ShareBuffer.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system/graphics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "RecordOffsets.h"

namespace qvdemo {

using qvhost::HostLibrary;
using qvhost::Record;

namespace {

// The vendor 10-bit YUV format of every P010 graphic buffer and the default format of P010 image
// records.
constexpr int32_t kP010Format = HAL_PIXEL_FORMAT_VENDOR_10BIT_YUV_B;  // 0x7FA30C0A
// The same usage bits are passed both when a buffer is created and each time it is locked.
constexpr uint32_t kUsage = 0x33;                                     // CPU read and write often

// Request kinds of the init, un-init and input records.
enum ApiType : uint32_t { kPhoto = 0, kPreview = 1, kGallery = 2, kAlgo = 3, kConvert = 4 };

// One graphic buffer of the platform's graphic-buffer library.
class GraphicBuffer {
 public:
  // Creation can fail and leave mBuffer null; callers check ok() before the other members, which
  // pass mBuffer straight to the library.
  GraphicBuffer(uint32_t w, uint32_t h, int32_t format)
      : mBuffer(ShareBuffer_Create(w, h, format, kUsage)) {}
  ~GraphicBuffer() {
    if (mBuffer) ShareBuffer_Destroy(mBuffer);
  }
  // Copying is deleted because two owners would destroy the same buffer twice.
  GraphicBuffer(const GraphicBuffer&) = delete;
  GraphicBuffer& operator=(const GraphicBuffer&) = delete;

  bool ok() const { return mBuffer != nullptr; }
  ShareBuffer* get() const { return mBuffer; }
  void* nativeHandle() const {
    return const_cast<native_handle_t*>(ShareBuffer_GetNativeHandle(mBuffer));
  }
  // The stride is in pixels; callers multiply by bytes per pixel: 2 for P010 and RAW16, 3 for RGB
  // 888, 4 for RGBA 8888, 8 for RGBA half float.
  uint32_t stridePixels() const { return ShareBuffer_GetStride(mBuffer); }
  // The CPU address of the memory (the mapping outlives the lock).
  uint8_t* address() {
    void* a = nullptr;
    // A failed lock gives nullptr, which then lands in the planes field of the image record.
    if (ShareBuffer_Lock(mBuffer, kUsage, &a) != 0) return nullptr;
    // The lock is dropped at once, but the address stays in use by the records built from it.
    ShareBuffer_Unlock(mBuffer);
    return static_cast<uint8_t*>(a);
  }
  // Runs f(address) under a CPU lock (which also brings back what a GL pass rendered).
  template <typename F>
  bool withLock(F f) {
    void* a = nullptr;
    // On lock failure f is never called; callers here ignore the result, so an output picture can
    // stay default-constructed.
    if (ShareBuffer_Lock(mBuffer, kUsage, &a) != 0) return false;
    f(static_cast<uint8_t*>(a));
    ShareBuffer_Unlock(mBuffer);
    return true;
  }

 private:
  ShareBuffer* mBuffer;
};

// An image record (168 bytes) over graphic-buffer memory or host memory.
Record imageRecord(uint32_t format, int width, int height, int strideBytes, int scanline,
                   void* data, void* hardwareBuffer = nullptr) {
  Record r(rec::Image::kBytes);
  r.put<uint32_t>(rec::Image::format, format);
  r.put<int32_t>(rec::Image::width, width);
  r.put<int32_t>(rec::Image::height, height);
  // strideBytes is bytes per row; every caller passes the height as the scanline.
  r.put<int32_t>(rec::Image::stride, strideBytes);
  r.put<int32_t>(rec::Image::scanline, scanline);
  // planes holds one address, the start of the memory; the chroma rows follow at the stride the
  // engine is given.
  r.put<void*>(rec::Image::planes, data);
  r.put<void*>(rec::Image::hardwareBuffer, hardwareBuffer);
  return r;
}

// A P010 graphic buffer holding the picture (codes in the low bits).
std::unique_ptr<GraphicBuffer> p010Buffer(const P010Image& p) {
  auto b = std::make_unique<GraphicBuffer>(p.width, p.height, kP010Format);
  // A failed buffer is still returned so the caller's ok() check can report it.
  if (!b->ok()) return b;
  const size_t rowBytes = size_t(p.width) * 2;
  const size_t stride = size_t(b->stridePixels()) * 2;
  b->withLock([&](uint8_t* a) {
    // P010 has height luma rows then height/2 interleaved chroma rows, e.g. 480 rows give 720, 481
    // give 721. Each row copies width x 2 bytes from a source row of p.stride samples into a
    // buffer row of stridePixels x 2 bytes, so the padding of buffer rows is never written.
    for (int r = 0; r < p.height + p.height / 2; ++r)
      memcpy(a + r * stride, &p.data[size_t(r) * p.stride], rowBytes);
  });
  return b;
}

P010Image p010Of(GraphicBuffer& b, int width, int height) {
  P010Image p(width, height);
  const size_t stride = size_t(b.stridePixels()) * 2;
  b.withLock([&](uint8_t* a) {
    for (int r = 0; r < height + height / 2; ++r)
      memcpy(&p.data[size_t(r) * p.stride], a + r * stride, size_t(width) * 2);
  });
  // Bits above the tenth are dropped, so every code read back lies in 0..1023.
  for (uint16_t& w : p.data) w &= 1023;
  return p;
}

// The records of one request: input parameters with the host's gamma tables, an identity
// colour matrix and light coefficients, and the output parameters.
struct Records {
  // transType and tmcMode come from sendRequest: tmcMode 1 marks the AITM kinds, transType 1 the
  // SDR-to-HDR kinds, 4 source final, and 2 and 3 the two conversions.
  explicit Records(uint32_t apiType, uint32_t transType = 0, uint32_t tmcMode = 0) {
    gammaTables(hlg, srgb);
    params.put<uint32_t>(rec::InputParams::APIType, apiType);
    params.put<uint32_t>(rec::InputParams::transTypeFlag, transType);
    params.put<uint32_t>(rec::InputParams::tmcModeFlag, tmcMode);
    capture.put<int32_t>(rec::CaptureInfo::lux, 400);
    // Only the address of the capture record is stored; it lives as long as params because both
    // are members.
    params.put<void*>(rec::InputParams::captureInfo, capture.data());
    params.put<uint8_t>(rec::InputParams::GammaEnable, 1);
    // Both lengths match the 257-entry tables filled above.
    params.put<int32_t>(rec::InputParams::hlgGammaLen, 257);
    params.put<int32_t>(rec::InputParams::srgbGammaLen, 257);
    params.put<int32_t*>(rec::InputParams::hlgGammaTab, hlg);
    params.put<int32_t*>(rec::InputParams::srgbGammaTab, srgb);
    params.put<int32_t>(rec::InputParams::scale, 1);
    params.put<float*>(rec::InputParams::ImageCoeff, coeff);
    params.put<float*>(rec::InputParams::ccmData, ccm);
    oParams.put<int32_t*>(rec::OutputParams::hlgGammaTab, outHlg);
    oParams.put<int32_t*>(rec::OutputParams::srgbGammaTab, outSrgb);
    // The input image stays null until setInput, as for preview, which passes its images as
    // textures.
    input.put<void*>(rec::InputImage::image, nullptr);
  }
  // Only the address of the image record is stored, so that record must outlive every process
  // call; glPhoto rewrites its record in place between runs.
  void setInput(Record& image) { input.put<void*>(rec::InputImage::image, image.data()); }

  int32_t hlg[257];
  int32_t srgb[257];
  // The output tables start zeroed for the engine to fill.
  int32_t outHlg[257] = {};
  int32_t outSrgb[257] = {};
  // Not a portrait capture; AI gain 0.5; maximum light-up gain 1; low blend threshold 0.2.
  float coeff[5] = {0.5f, 0.5f, 0.0f, 1.0f, 0.2f};
  float ccm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Record capture{rec::CaptureInfo::kBytes};
  Record input{rec::InputImage::kBytes};
  Record params{rec::InputParams::kBytes};
  Record oParams{rec::OutputParams::kBytes};
};

// Sends the request (`run`, a processImage call, each time after an untimed `prepare`)
// `repeat` times and times each call: the first one alone, the best of the others as the steady
// time. Stops at a call that fails; the status is that of the last call.
template <typename P, typename F>
void measure(Result& res, int repeat, P prepare, F run) {
  // At least one call is made even when repeat is zero or negative. For repeat 3 with calls of 12,
  // 5 and 4 ms, the first time is 12 and the steady time 4.
  for (int i = 0; i < std::max(repeat, 1); ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    res.status = run();
    const std::chrono::duration<double, std::milli> dt = std::chrono::steady_clock::now() - t0;
    if (i == 0)
      res.firstMilliseconds = dt.count();
    else if (i == 1 || dt.count() < res.steadyMilliseconds)
      res.steadyMilliseconds = dt.count();
    // The failing call is timed before the loop stops.
    if (res.status != 0) break;
  }
}

template <typename F>
void measure(Result& res, int repeat, F run) {
  // Without a prepare step the same records are sent on every repeat.
  measure(
      res, repeat, [] {}, run);
}

// Only the error text is set; no process call was made.
Result failure(const std::string& why) {
  Result r;
  r.error = why;
  return r;
}

struct Nv21Output {
  // NV21 luma is one byte per pixel, so the stride in pixels is also the stride in bytes. The
  // address is taken once, here.
  explicit Nv21Output(int w, int h) : buffer(w, h, HAL_PIXEL_FORMAT_YCRCB_420_SP), w(w), h(h) {
    image = imageRecord(HAL_PIXEL_FORMAT_YCRCB_420_SP, w, h, buffer.stridePixels(), h,
                        buffer.address(), buffer.get());
  }
  RgbImage rgb() {
    RgbImage img;
    // The lock makes what the engine rendered visible to the CPU before conversion.
    buffer.withLock([&](uint8_t* a) { img = rgbOfNv21(a, w, h, buffer.stridePixels()); });
    return img;
  }
  GraphicBuffer buffer;
  int w, h;
  Record image{rec::Image::kBytes};
};

// An RGB 888 gain mask at half size (one value per 2x2 block of the picture).
struct GainMask {
  // photoToNv21 sizes it at half the picture, rounding down: 640 x 481 gives 320 x 240.
  GainMask(int w, int h) : buffer(w, h, HAL_PIXEL_FORMAT_RGB_888), w(w), h(h) {
    image = imageRecord(HAL_PIXEL_FORMAT_RGB_888, w, h, buffer.stridePixels() * 3, h,
                        buffer.address(), buffer.get());
  }
  void attach(Records& r) {
    // The engine gets both the image record and the buffer's native handle.
    r.oParams.put<void*>(rec::OutputParams::gainMask, image.data());
    r.oParams.put<void*>(rec::OutputParams::gainMaskNativeHandle, buffer.nativeHandle());
  }
  RgbImage rgb() {
    RgbImage img;
    buffer.withLock(
        [&](uint8_t* a) { img = rgbOfBytes(a, w, h, int(buffer.stridePixels()) * 3, 3); });
    return img;
  }
  GraphicBuffer buffer;
  int w, h;
  Record image{rec::Image::kBytes};
};

Record p010Record(GraphicBuffer& b, int w, int h, uint32_t format = kP010Format) {
  // glPhoto passes format 9 instead of the default; the stride is pixels x 2 bytes.
  return imageRecord(format, w, h, int(b.stridePixels()) * 2, h, b.address(), b.get());
}

// Photo requests on OpenCL: CVTM, AITM, source final with NV21 and gain mask outputs.
Result photoToNv21(Engine& engine, const P010Image& src, uint32_t transType, uint32_t tmcMode,
                   int repeat) {
  const int w = src.width, h = src.height;
  auto in = p010Buffer(src);
  Nv21Output out(w, h);
  GainMask gain(w / 2, h / 2);
  // All buffers are created before the check, so any creation failure returns before a process
  // call and they are freed on return.
  if (!in->ok() || !out.buffer.ok() || !gain.buffer.ok()) return failure("no graphic buffer");
  Record inImage = p010Record(*in, w, h);
  Records r(kPhoto, transType, tmcMode);
  r.setInput(inImage);
  // Besides the image records, the native handles of input and output go in the parameter records.
  r.params.put<void*>(rec::InputParams::inputNativeHandle, in->nativeHandle());
  r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, out.buffer.nativeHandle());
  gain.attach(r);
  Result res;
  measure(res, repeat, [&] {
    return engine.process(r.input.data(), out.image.data(), r.params.data(), r.oParams.data());
  });
  if (res.status == 0) {
    // Outputs are read only after a successful last call.
    res.outputs.push_back({"sdr", out.rgb(), false});
    res.outputs.push_back({"gainmask", gain.rgb(), true});
  }
  return res;
}

// P010 to P010 requests on OpenCL (photo light-up and up-transform, algo paths).
Result p010ToP010(Engine& engine, uint32_t apiType, const P010Image& src, uint32_t transType,
                  uint32_t tmcMode, bool lightUp, bool hdrOut, int repeat) {
  const int w = src.width, h = src.height;
  auto in = p010Buffer(src);
  GraphicBuffer out(w, h, kP010Format);
  // The linear buffer is created even when no light-up is asked for, so its creation failure also
  // fails the other P010 requests.
  GraphicBuffer linear(w, h, HAL_PIXEL_FORMAT_RAW16);
  if (!in->ok() || !out.ok() || !linear.ok()) return failure("no graphic buffer");
  Record inImage = p010Record(*in, w, h);
  Record outImage = p010Record(out, w, h);
  Records r(apiType, transType, tmcMode);
  r.setInput(inImage);
  r.params.put<void*>(rec::InputParams::inputNativeHandle, in->nativeHandle());
  r.oParams.put<void*>(rec::OutputParams::outputNativeHandle, out.nativeHandle());
  Record linearImage = imageRecord(HAL_PIXEL_FORMAT_RAW16, w, h, int(linear.stridePixels()) * 2, h,
                                   linear.address(), linear.get());
  if (lightUp) {
    // The scene's linear light as 16-bit samples, as a sensor's linear frame would give it.
    linear.withLock([&](uint8_t* a) {
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(a + size_t(y) * linear.stridePixels() * 2);
        for (int x = 0; x < w; ++x) {
          const double s = src.y(x, y) / 1023.0;
          // This is the HLG inverse OETF of BT.2100: s = 0.5 gives 0.25 / 3 = 0.0833, stored as
          // 5461, and s = 1 gives (e^2.461 + 0.285) / 12 = 1.0, stored as 65535.
          const double l =
              s <= 0.5 ? s * s / 3 : (std::exp((s - 0.55991073) / 0.17883277) + 0.28466892) / 12;
          row[x] = static_cast<uint16_t>(std::min(65535.0, l * 65535.0));
        }
      }
    });
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, 1);
    r.params.put<void*>(rec::InputParams::linearImage, linearImage.data());
    r.params.put<void*>(rec::InputParams::linearNativeHandle, linear.nativeHandle());
  }
  Result res;
  measure(res, repeat, [&] {
    return engine.process(r.input.data(), outImage.data(), r.params.data(), r.oParams.data());
  });
  if (res.status == 0)
    res.outputs.push_back({hdrOut ? "hdr" : "sdr", rgbOfP010(p010Of(out, w, h))});
  return res;
}

// Format conversions on one engine: P010 to RGBA half float, and (when back is set) the
// RGBA picture back to P010; the last request of the two is the measured one.
Result convert(Engine& engine, const P010Image& src, bool back, int repeat) {
  const int w = src.width, h = src.height;
  auto in = p010Buffer(src);
  GraphicBuffer rgba(w, h, HAL_PIXEL_FORMAT_RGBA_FP16);
  GraphicBuffer out(w, h, kP010Format);
  if (!in->ok() || !rgba.ok() || !out.ok()) return failure("no graphic buffer");
  Record inImage = p010Record(*in, w, h);
  Record rgbaImage = imageRecord(HAL_PIXEL_FORMAT_RGBA_FP16, w, h, int(rgba.stridePixels()) * 8, h,
                                 rgba.address(), rgba.get());
  Records toRgb(kConvert, 2);
  toRgb.setInput(inImage);
  toRgb.params.put<void*>(rec::InputParams::inputNativeHandle, in->nativeHandle());
  toRgb.params.put<void*>(rec::InputParams::rgbaF16NativeHandle, rgba.nativeHandle());
  Result res;
  auto runToRgb = [&] {
    return engine.process(toRgb.input.data(), rgbaImage.data(), toRgb.params.data(),
                          toRgb.oParams.data());
  };
  // Without back, the measured request is the P010-to-RGBA one.
  if (!back) {
    measure(res, repeat, runToRgb);
    if (res.status == 0)
      rgba.withLock([&](uint8_t* a) {
        res.outputs.push_back({"hdr", rgbOfHalf4(a, w, h, int(rgba.stridePixels()) * 8)});
      });
    return res;
  }
  // With back, one untimed forward call fills the RGBA picture; its failure returns that status
  // with no times.
  const int first = runToRgb();
  if (first != 0) {
    res.status = first;  // the RGBA picture it would convert back was refused
    return res;
  }
  Record outImage = p010Record(out, w, h);
  Records toYuv(kConvert, 3);
  toYuv.setInput(rgbaImage);  // not read: the engine takes the RGBA size it remembered
  toYuv.params.put<void*>(rec::InputParams::rgbaF16NativeHandle, rgba.nativeHandle());
  toYuv.oParams.put<void*>(rec::OutputParams::outputNativeHandle, out.nativeHandle());
  // The back conversion is repeated over the same RGBA picture.
  measure(res, repeat, [&] {
    return engine.process(toYuv.input.data(), outImage.data(), toYuv.params.data(),
                          toYuv.oParams.data());
  });
  if (res.status == 0) res.outputs.push_back({"hdr", rgbOfP010(p010Of(out, w, h))});
  return res;
}

// Needs a current GL context. Null data allocates storage without filling it. The unbind at the
// end leaves later bindings unaffected.
GLuint makeTexture(GLenum internal, GLenum format, GLenum type, int w, int h, const void* data) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

RgbImage readTexture(GLuint id, int w, int h) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
  std::vector<uint8_t> px(size_t(w) * h * 4);
  // Pack alignment 1 makes each read row exactly w x 4 bytes; it stays set afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL returns the rows starting at the lowest row of the texture, and they are passed on in that
  // order.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return rgbOfBytes(px.data(), w, h, w * 4, 4);
}

// Preview: the engine draws into textures of the host's context (render mode 1), which is
// current on the calling thread.
Result preview(Engine& engine, const P010Image& src, int repeat) {
  const int w = src.width, h = src.height;
  // Packs each pixel into one 32-bit word in the layout GL_UNSIGNED_INT_2_10_10_10_REV uploads.
  const std::vector<uint32_t> pixels = rgb10a2OfP010(src);
  Result res;
  {
    const GLuint srcTex =
        makeTexture(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, w, h, pixels.data());
    const GLuint dstTex = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, nullptr);
    // Here the gain texture is full size, unlike the half-size masks of the other paths.
    const GLuint gainTex = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, nullptr);
    Records r(kPreview);
    r.params.put<uint32_t>(rec::InputParams::renderMode, 1);  // the images are the host's textures
    r.params.put<uint32_t>(rec::InputParams::srcTextureId, srcTex);
    r.params.put<uint32_t>(rec::InputParams::dstTextureId, dstTex);
    r.params.put<int32_t>(rec::InputParams::width, w);
    r.params.put<int32_t>(rec::InputParams::height, h);
    r.oParams.put<uint32_t>(rec::OutputParams::gainMaskTextureId, gainTex);
    // The preview returns without waiting for its pass: the host's finish is part of the time.
    measure(res, repeat, [&] {
      // Input and output are null because every image travels as a texture id in the parameters.
      const int s = engine.process(nullptr, nullptr, r.params.data(), r.oParams.data());
      glFinish();
      return s;
    });
    if (res.status == 0) {
      res.outputs.push_back({"sdr", readTexture(dstTex, w, h)});
      res.outputs.push_back({"gainmask", readTexture(gainTex, w, h), true});
    }
    const GLuint textures[] = {srcTex, dstTex, gainTex};
    // The textures are deleted only after both reads.
    glDeleteTextures(3, textures);
  }
  return res;
}

// Gallery in bitmap mode: host memory in and out; the engine's own context.
Result gallery(Engine& engine, const P010Image& src, int repeat) {
  // Both gain dimensions are halved and rounded down.
  const int w = src.width, h = src.height, gw = w / 2, gh = h / 2;
  std::vector<uint32_t> pixels = rgb10a2OfP010(src);
  std::vector<uint8_t> outPixels(size_t(w) * h * 4), gainPixels(size_t(gw) * gh * 4);
  // Format 0 marks host memory; w x 4 bytes per row, one 32-bit word per pixel.
  Record inImage = imageRecord(0, w, h, w * 4, h, pixels.data());
  Record outImage = imageRecord(0, w, h, w * 4, h, outPixels.data());
  Record gainImage = imageRecord(0, gw, gh, gw * 4, gh, gainPixels.data());
  Records r(kGallery);
  r.setInput(inImage);
  r.oParams.put<void*>(rec::OutputParams::gainMask, gainImage.data());
  Result res;
  measure(res, repeat, [&] {
    return engine.process(r.input.data(), outImage.data(), r.params.data(), r.oParams.data());
  });
  if (res.status == 0) {
    res.outputs.push_back({"sdr", rgbOfBytes(outPixels.data(), w, h, w * 4, 4)});
    res.outputs.push_back({"gainmask", rgbOfBytes(gainPixels.data(), gw, gh, gw * 4, 4), true});
  }
  return res;
}

// The GL photo path of a master engine: hardware buffers sampled and rendered through EGL
// images; a P010 input marked as format 9 (codes in the low bits).
Result glPhoto(Engine& engine, const P010Image& src, int repeat) {
  const int w = src.width, h = src.height, gw = w / 2, gh = h / 2;
  Nv21Output out(w, h);
  GraphicBuffer gain(gw, gh, HAL_PIXEL_FORMAT_RGBA_8888);
  if (!out.buffer.ok() || !gain.ok()) return failure("no graphic buffer");
  Record gainImage = imageRecord(HAL_PIXEL_FORMAT_RGBA_8888, gw, gh, int(gain.stridePixels()) * 4,
                                 gh, gain.address(), gain.get());
  Records r(kPhoto);
  r.params.put<int32_t>(rec::InputParams::scale, 2);  // the gain mask is half the picture's size
  r.oParams.put<void*>(rec::OutputParams::gainMask, gainImage.data());
  Result res;
  // The path leaves its input most-significant-bit aligned: every run gets a fresh one.
  std::unique_ptr<GraphicBuffer> in;
  Record inImage(rec::Image::kBytes);
  measure(
      res, repeat,
      [&] {
        in = p010Buffer(src);
        // Each prepare replaces the input buffer, destroying the previous one, and rewrites the
        // same record so its address stays valid; none of this is timed.
        inImage = p010Record(*in, w, h, 9);
        r.setInput(inImage);
      },
      [&] {
        return engine.process(r.input.data(), out.image.data(), r.params.data(), r.oParams.data());
      });
  if (res.status == 0) {
    res.outputs.push_back({"sdr", out.rgb()});
    gain.withLock([&](uint8_t* a) {
      res.outputs.push_back(
          {"gainmask", rgbOfBytes(a, gw, gh, int(gain.stridePixels()) * 4, 4), true});
    });
  }
  return res;
}

}  // namespace

// A master engine clears gpuPhotoDisable and sets odtOnly; any other sets them the other way
// round. The init status is kept in mStatus.
Engine::Engine(HostLibrary& lib, const EngineSetup& setup) : mLib(lib), mApiType(setup.apiType) {
  Record init(rec::InitParams::kBytes);
  init.put<uint32_t>(rec::InitParams::renderMode, setup.renderMode);
  init.put<uint32_t>(rec::InitParams::APIType, setup.apiType);
  init.put<uint8_t>(rec::InitParams::gpuPhotoDisable, setup.master ? 0 : 1);
  init.put<uint8_t>(rec::InitParams::odtOnly, setup.master ? 1 : 0);
  mStatus = lib.algoInitHandle(&mHandle, init.data());
}

Engine::~Engine() {
  // Release happens only when init set a handle, with the same API type as init.
  if (!mHandle) return;
  Record uninit(rec::UninitParams::kBytes);
  uninit.put<uint32_t>(rec::UninitParams::APIType, mApiType);
  mLib.releaseHandle(mHandle, uninit.data());
}

int Engine::process(void* in, void* out, void* params, void* oParams) {
  // Returns the library's status, where 0 is success as measure and the request helpers read it.
  return mLib.processImage(mHandle, in, out, params, oParams);
}

HostGlContext::HostGlContext() {
  mDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  // mInitialized is set once eglInitialize succeeds, so the destructor terminates the display even
  // if a later step fails.
  if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr)) return;
  mInitialized = true;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(mDisplay, configAttribs, &config, 1, &count) || count < 1) return;
  const EGLint surfaceAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  mSurface = eglCreatePbufferSurface(mDisplay, config, surfaceAttribs);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttribs);
  // The result is kept in mCurrent; a failed config, surface or context leaves it false.
  makeCurrent();
}

HostGlContext::~HostGlContext() {
  if (!mInitialized) return;
  // The context is released from the thread before it and the surface are destroyed.
  eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
  if (mSurface != EGL_NO_SURFACE) eglDestroySurface(mDisplay, mSurface);
  eglTerminate(mDisplay);
}

bool HostGlContext::makeCurrent() {
  mCurrent = mSurface != EGL_NO_SURFACE && mContext != EGL_NO_CONTEXT &&
             eglMakeCurrent(mDisplay, mSurface, mSurface, mContext);
  return mCurrent;
}

const std::vector<RequestInfo>& allRequests() {
  // Built once; findRequest matches the second field.
  static const std::vector<RequestInfo> list = {
      {RequestKind::PhotoCvtm, "photo_cvtm", "photo CVTM + gain mask"},
      {RequestKind::PhotoAitm, "photo_aitm", "photo AITM + gain mask"},
      {RequestKind::PhotoLightUp, "photo_lightup", "photo light-up"},
      {RequestKind::PhotoSourceFinal, "photo_srcfinal", "photo source final"},
      {RequestKind::PhotoUpTransform, "photo_uptransform", "photo up-transform"},
      {RequestKind::Gallery, "gallery", "gallery (bitmap mode)"},
      {RequestKind::Preview, "preview", "preview (host context)"},
      {RequestKind::AlgoCvtmHdr2Sdr, "algo_cvtm_hdr2sdr", "algo CVTM HDR to SDR"},
      {RequestKind::AlgoCvtmSdr2Hdr, "algo_cvtm_sdr2hdr", "algo CVTM SDR to HDR"},
      {RequestKind::AlgoAitmHdr2Sdr, "algo_aitm_hdr2sdr", "algo AITM HDR to SDR"},
      {RequestKind::AlgoAitmSdr2Hdr, "algo_aitm_sdr2hdr", "algo AITM SDR to HDR"},
      {RequestKind::Yuv2Rgb, "yuv2rgb", "convert P010 to RGBA half"},
      {RequestKind::Rgb2Yuv, "rgb2yuv", "convert RGBA half to P010"},
      {RequestKind::GlPhoto, "gl_photo", "GL photo path (master)"},
  };
  return list;
}

const RequestInfo* findRequest(const std::string& name) {
  // Exact, case-sensitive match; the pointer into the static list stays valid for the whole
  // program, and nullptr means no match.
  for (const RequestInfo& r : allRequests())
    if (name == r.name) return &r;
  return nullptr;
}

Inputs inputsOf(P010Image hdr) {
  Inputs in;
  // The SDR picture is derived before hdr is moved from.
  in.sdr = sdrOfHlgP010(hdr);
  in.hdr = std::move(hdr);
  return in;
}

EngineSetup setupOf(RequestKind kind) {
  // Only Preview asks for render mode 1 and only GlPhoto for a master engine; photo kinds not
  // listed fall to the default.
  switch (kind) {
    case RequestKind::Gallery:
      return {kGallery, 0, false};
    case RequestKind::Preview:
      return {kPreview, 1, false};
    case RequestKind::AlgoCvtmHdr2Sdr:
    case RequestKind::AlgoCvtmSdr2Hdr:
    case RequestKind::AlgoAitmHdr2Sdr:
    case RequestKind::AlgoAitmSdr2Hdr:
      return {kAlgo, 0, false};
    case RequestKind::Yuv2Rgb:
    case RequestKind::Rgb2Yuv:
      return {kConvert, 0, false};
    case RequestKind::GlPhoto:
      return {kPhoto, 0, true};
    default:
      return {kPhoto, 0, false};
  }
}

Result sendRequest(Engine& engine, RequestKind kind, const Inputs& in, int repeat) {
  // An init failure is reported before any request record is built.
  if (!engine.ok()) return failure("algoInitHandle failed");
  switch (kind) {
    case RequestKind::PhotoCvtm:
      return photoToNv21(engine, in.hdr, 0, 0, repeat);
    case RequestKind::PhotoAitm:
      return photoToNv21(engine, in.hdr, 0, 1, repeat);
    case RequestKind::PhotoSourceFinal:
      // Source final and the SDR-to-HDR kinds take the SDR picture derived by inputsOf.
      return photoToNv21(engine, in.sdr, 4, 0, repeat);
    case RequestKind::PhotoLightUp:
      return p010ToP010(engine, kPhoto, in.hdr, 0, 0, true, false, repeat);
    case RequestKind::PhotoUpTransform:
      return p010ToP010(engine, kPhoto, in.sdr, 1, 0, false, true, repeat);
    case RequestKind::AlgoCvtmHdr2Sdr:
      return p010ToP010(engine, kAlgo, in.hdr, 0, 0, false, false, repeat);
    case RequestKind::AlgoCvtmSdr2Hdr:
      return p010ToP010(engine, kAlgo, in.sdr, 1, 0, false, true, repeat);
    case RequestKind::AlgoAitmHdr2Sdr:
      return p010ToP010(engine, kAlgo, in.hdr, 0, 1, false, false, repeat);
    case RequestKind::AlgoAitmSdr2Hdr:
      return p010ToP010(engine, kAlgo, in.sdr, 1, 1, false, true, repeat);
    case RequestKind::Yuv2Rgb:
      return convert(engine, in.hdr, false, repeat);
    case RequestKind::Rgb2Yuv:
      return convert(engine, in.hdr, true, repeat);
    case RequestKind::Gallery:
      return gallery(engine, in.hdr, repeat);
    case RequestKind::Preview:
      return preview(engine, in.hdr, repeat);
    case RequestKind::GlPhoto:
      return glPhoto(engine, in.hdr, repeat);
  }
  // Reached only for a kind outside the listed cases.
  return failure("unknown request kind");
}

Result runRequest(HostLibrary& lib, RequestKind kind, const Inputs& in, int repeat) {
  const EngineSetup setup = setupOf(kind);
  // A preview engine loads into the host's context, which must be current from its init on.
  std::unique_ptr<HostGlContext> context;
  // The context is created before the engine and, declared first, destroyed after it, so the
  // handle is released while the context still exists.
  if (setup.renderMode != 0) {
    context = std::make_unique<HostGlContext>();
    if (!context->ok()) return failure("no EGL context of the host");
  }
  Engine engine(lib, setup);
  return sendRequest(engine, kind, in, repeat);
}

bool writeAitmCurveFiles(std::string* message) {
  const char* root = getenv("HOST_DEVICE_ROOT");
  if (!root || !*root) {
    *message = "HOST_DEVICE_ROOT is not set";
    return false;
  }
  std::string dir = root;
  // Each level is created in turn; mkdir failures, such as a folder that exists already, are
  // ignored.
  for (const char* part : {"/odm", "/etc", "/camera", "/fb_model"}) {
    dir += part;
    mkdir(dir.c_str(), 0755);
  }
  // HDR to SDR: the host's tone curve sampled at 65,536 HLG values; SDR to HDR: its inverse.
  std::vector<float> down(65536), up(65536);
  for (int i = 0; i < 65536; ++i) down[i] = sdrOfHlg(i / 65535.0f);
  // Inverts the sampled curve by a search that only moves forward: up[i] is j / 65535 for the
  // first j whose down value reaches i / 65535, capped at 65535. This assumes down never
  // decreases.
  for (int i = 0, j = 0; i < 65536; ++i) {
    const float target = i / 65535.0f;
    while (j < 65535 && down[j] < target) ++j;
    up[i] = j / 65535.0f;
  }
  const std::pair<const char*, const std::vector<float>*> files[] = {
      {"/AITM_hdr2sdr_65536_fp32.bin", &down}, {"/AITM_sdr2hdr_65536_fp32.bin", &up}};
  for (const auto& f : files) {
    const std::string path = dir + f.first;
    struct stat st {};
    // A file that exists already is kept and not rewritten.
    if (stat(path.c_str(), &st) == 0) continue;
    FILE* out = fopen(path.c_str(), "wb");
    // Each file holds 65,536 four-byte floats, 262,144 bytes, in host byte order.
    if (!out || fwrite(f.second->data(), 4, 65536, out) != 65536) {
      if (out) fclose(out);
      *message = "cannot write " + path;
      return false;
    }
    fclose(out);
  }
  *message = dir;
  return true;
}

}  // namespace qvdemo
