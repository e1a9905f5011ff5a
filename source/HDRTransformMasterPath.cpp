// The GL photo path of master engines: an HLG P010 photo in a hardware buffer goes through GL
// passes only (YUV to RGB, the 3D LUT look, sharpening, RGB to YUV into the output buffer and
// an optional gain mask), all sampling and rendering the host's buffers through EGL images in
// the engine's own context. The CPU only moves P010 samples between the low and the high bits
// of their 16-bit words, with four tasks on the engine's worker pool.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>
#include <assert.h>
#include <stdint.h>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "P010ConvertTasks.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Utils.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture2DOES.h"
#include "utils/DumpUtils.h"

using namespace hdrpath;

namespace {

// Image format of a P010 whose 10-bit samples sit in the low bits of their words.
constexpr uint32_t kLsbP010 = 9;

// Gain-map constants: N = 1 / 0.203 and gainFactor = ln 5.
constexpr float kGainMapN = 4.9261084f;
constexpr float kGainMapFactor = 1.6094379f;

// Samples of a P010 frame of stride bytes per row and scanline luma rows as the shift tasks
// cover it: (stride / 2) samples a row, the luma rows and the chroma rows (half as many), that
// is 3 x (stride / 2) x scanline / 2. -1 for a negative stride or scanline.
int64_t p010Samples(const Image* image) {
  if (image->stride < 0 || image->scanline < 0) return -1;
  return 3 * static_cast<int64_t>(image->stride / 2) * image->scanline / 2;
}

// Whether the frame of an image can be shifted: its sample count is known and each of the four
// tasks' counts fits an int.
bool shiftable(const Image* image) {
  const int64_t samples = p010Samples(image);
  P010SampleRange ranges[kP010TaskCount];
  return samples >= 0 && splitP010Samples(static_cast<size_t>(samples), ranges);
}

// Shifts every sample of the frame at data with four Task tasks over contiguous ranges: on the
// pool when it runs, else one after another on the calling thread.
template <typename Task>
void shiftFrame(ThreadPool& pool, bool poolStarted, void* data, size_t samples) {
  P010SampleRange ranges[kP010TaskCount];
  if (!splitP010Samples(samples, ranges)) return;
  if (poolStarted) pool.reset();
  for (const P010SampleRange& range : ranges) {
    smart_pointer<Task> task = new Task();
    task->data = static_cast<uint16_t*>(data) + range.offset;
    task->count = range.count;
    if (poolStarted) {
      pool.sumbit(task.get());  // the pool keeps its own reference
    } else {
      task->run();
    }
  }
  if (poolStarted) pool.waitForAllTasks();
}

// The host's input while it is most-significant-bit aligned for the GL passes: shifted back to
// the low bits when this goes, so that the host gets its buffer back as it gave it on every
// return, successful or not.
class MsbAlignedInput {
 public:
  MsbAlignedInput(ThreadPool& pool, bool poolStarted) : mPool(pool), mPoolStarted(poolStarted) {}
  ~MsbAlignedInput() {
    if (mData != nullptr) {
      shiftFrame<P010ConvertMSBToLSBTask>(mPool, mPoolStarted, mData, mSamples);
    }
  }
  MsbAlignedInput(const MsbAlignedInput&) = delete;
  MsbAlignedInput& operator=(const MsbAlignedInput&) = delete;

  void align(void* data, size_t samples) {
    shiftFrame<P010ConvertLSBToMSBTask>(mPool, mPoolStarted, data, samples);
    mData = data;
    mSamples = samples;
  }

 private:
  ThreadPool& mPool;
  bool mPoolStarted;
  void* mData = nullptr;
  size_t mSamples = 0;
};

// A texture over a host hardware buffer through an EGL image; null without a buffer or when no
// image of it could be made (a pass over it would sample or render nothing).
smart_pointer<GLTexture2D> bufferTexture(AHardwareBuffer* buffer, unsigned target, int width,
                                         int height) {
  if (buffer == nullptr) return nullptr;
  EGLClientBuffer client = eglGetNativeClientBufferANDROID(buffer);
  if (client == nullptr) return nullptr;
  smart_pointer<GLTexture2DOES> texture =
      new GLTexture2DOES(client, target, width, height, GL_LINEAR);
  if (!texture->hasImage()) return nullptr;
  return texture.get();
}

// An RGB10_A2 texture of the GL passes, without content.
smart_pointer<GLTexture2D> rgbTexture(int width, int height) {
  return new GLTexture2D(width, height, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV,
                         GL_LINEAR, nullptr);
}

bool made(const smart_pointer<GLTexture2D>& texture) {
  return texture != nullptr && texture->getTextureId() != 0;
}

// Deletes the texture and empties its holder.
void drop(smart_pointer<GLTexture2D>& texture) {
  if (texture != nullptr) texture->recycle();
  texture = nullptr;
}

// The textures of one request. The colour-conversion renders keep a reference to the last
// texture they sampled, so dropping a holder alone would leave that texture and its EGL image
// alive after the request: every texture is recycled when this goes, on every return.
struct RequestTextures {
  RequestTextures() = default;
  ~RequestTextures() { recycle(); }
  // Recycles the textures that exist and empties their holders.
  void recycle() {
    for (smart_pointer<GLTexture2D>* t :
         {&sharp, &lut, &hdr, &hdrSmall, &sdrSmall, &gainMask, &output, &input}) {
      drop(*t);
    }
  }
  RequestTextures(const RequestTextures&) = delete;
  RequestTextures& operator=(const RequestTextures&) = delete;

  smart_pointer<GLTexture2D> input;
  smart_pointer<GLTexture2D> output;
  smart_pointer<GLTexture2D> gainMask;
  smart_pointer<GLTexture2D> hdr;
  smart_pointer<GLTexture2D> lut;
  smart_pointer<GLTexture2D> sharp;
  smart_pointer<GLTexture2D> hdrSmall;
  smart_pointer<GLTexture2D> sdrSmall;
};

// A stage's result: 0 goes on; anything else is logged and ends the request with that code.
int stageResult(const char* stage, int ret) {
  if (ret != 0) LOGI("processMaster: %s failed: %d\n", stage, ret);
  return ret;
}

// Puts a new texture into its holder: 0, or 1039 ("malloc <name> failed") when it was not made.
int hold(smart_pointer<GLTexture2D>& holder, smart_pointer<GLTexture2D> texture, const char* name) {
  holder = texture;
  if (made(holder)) return 0;
  LOGI("malloc %s failed\n", name);
  return HDRTransformImpl::kAllocFailed;
}

// What one master request works on: the request record, the host's images and the sizes of the
// picture and of the gain mask (0 x 0 without one).
struct MasterRequest {
  HDRTransformInputParams* ip;
  Image* in;
  Image* out;
  Image* gainMask;
  int width;
  int height;
  int gmW;
  int gmH;
};

// The GL stages of the master path, as the engine loaded them.
struct MasterStages {
  GPUYuvToRgb* yuvToRgb;
  BasicTone_OGL* tone;
  Sharpen_OGL* sharpen;
  RgbBilinearResize* resize;
  GPUCalGainMap* gainMap;
};

// Refused before anything of the host's is touched: a gain mask needs a scale to divide the
// output size by, and a P010 frame to realign needs a geometry the four tasks can cover. A
// scale above the output's width or height would leave a mask of no pixels: the host's mask
// would stay unwritten. 0, or 770 (logged).
int checkGeometry(const HDRTransformInputParams* ip, const HDRTransformOutputParams* op,
                  const Image* in, const Image* out) {
  if (op->gainMask != nullptr &&
      (ip->scale < 1 || out->width / ip->scale < 1 || out->height / ip->scale < 1)) {
    LOGI("invalid scale %d for processMaster, please check it!\n", ip->scale);
    return HDRTransformImpl::kUnsupported;
  }
  for (const Image* image : {in, out}) {
    if (image->format == kLsbP010 && !shiftable(image)) {
      LOGI("invalid P010 geometry: stride %d, scanline %d for processMaster\n", image->stride,
           image->scanline);
      return HDRTransformImpl::kUnsupported;
    }
  }
  return 0;
}

// Writes bytes of an image's CPU memory under a formatted dump name; nothing for a count that
// is not positive or does not fit an int.
template <typename T>
void dumpPlane(const void* data, int64_t count, const char* format, int w, int h) {
  if (count <= 0 || count > INT32_MAX) return;
  char name[HDRTransformImpl::kDumpNameSize];
  HDRTransformImpl::formatDumpName(name, format, w, h);
  DumpUtils::getInstance()->dumpFile(name, static_cast<T*>(const_cast<void*>(data)),
                                     static_cast<int>(count));
}

// The input frame as the host gave it: stride x scanline x 3 / 4 16-bit samples.
void dumpInput(const MasterRequest& r) {
  dumpPlane<unsigned short>(r.in->planes[0].data,
                            static_cast<int64_t>(r.in->stride) * r.in->scanline * 3 / 4,
                            "rawDump_%dx%d_odt_input_p010", r.width, r.height);
}

// The output frame (stride x scanline x 3 / 2 bytes) and the gain mask (stride x scanline bytes).
void dumpOutputs(const MasterRequest& r) {
  dumpPlane<unsigned char>(r.out->planes[0].data,
                           static_cast<int64_t>(r.out->stride) * r.out->scanline * 3 / 2,
                           "rawDump_%dx%d_odt_output_nv21", r.out->width, r.out->height);
  if (r.gainMask != nullptr && r.gainMask->planes[0].data != nullptr) {
    dumpPlane<unsigned char>(r.gainMask->planes[0].data,
                             static_cast<int64_t>(r.gainMask->stride) * r.gainMask->scanline,
                             "rawDump_%dx%d_odt_gainMask_rgb888", r.gmW, r.gmH);
  }
}

// The textures over the host's buffers and the HDR RGB texture. 0, or 1039 (logged).
int hostTextures(const MasterRequest& r, RequestTextures& tex) {
  int ret = hold(tex.input,
                 bufferTexture(r.in->hardwareBuffer, GL_TEXTURE_EXTERNAL_OES, r.width, r.height),
                 "inputTexture");
  if (ret == 0) {
    ret = hold(tex.output,
               bufferTexture(r.out->hardwareBuffer, GL_TEXTURE_EXTERNAL_OES, r.width, r.height),
               "outputTexture");
  }
  if (ret == 0 && r.gainMask != nullptr) {
    ret = hold(tex.gainMask, bufferTexture(r.gainMask->hardwareBuffer, GL_TEXTURE_2D, r.gmW, r.gmH),
               "gainMaskTexture");
  }
  if (ret == 0) ret = hold(tex.hdr, rgbTexture(r.width, r.height), "hdrTexture");
  return ret;
}

// The look: YUV to HDR RGB, then the 3D LUT and sharpening where the request asks for them,
// each with its elapsed line (from *t, which starts the next lap). *current is the last result. 0,
// or the status of the step that failed.
int runLook(const MasterStages& s, const MasterRequest& r, RequestTextures& tex,
            hr_ixen::ElapsedTime* t, GLTexture2D** current) {
  HDRTransformInputParams* ip = r.ip;
  LOGI("processCVTM_yuv2Rgb begin\n");
  int ret = stageResult("GPUYuvToRgb", s.yuvToRgb->process(tex.input.get(), tex.hdr.get()));
  if (ret != 0) return ret;
  LOGI("processCVTM_yuv2Rgb finised\n");
  t->lap("processCVTM_yuv2Rgb");
  *current = tex.hdr.get();

  if (ip->lutEnable) {
    LOGI("processCVTM_yuv2Rgb_3dlut begin\n");
    ret = hold(tex.lut, rgbTexture(r.width, r.height), "lutTexture");
    if (ret != 0) return ret;
    ret = stageResult("BasicTone_OGL",
                      s.tone->process(tex.hdr->getTextureId(), tex.lut->getTextureId(), ip));
    if (ret != 0) return ret;
    *current = tex.lut.get();
    LOGI("processCVTM_yuv2Rgb_3dlut finised\n");
  }
  t->lap("apply_3dlut");

  if (ip->sharpenOn) {
    LOGI("processCVTM_sharpen begin\n");
    ret = hold(tex.sharp, rgbTexture(r.width, r.height), "sharpTexture");
    if (ret != 0) return ret;
    ret =
        stageResult("Sharpen_OGL",
                    s.sharpen->process((*current)->getTextureId(), tex.sharp->getTextureId(),
                                       r.width, r.height, ip->sharpenKernelSize, ip->sharpenSigma));
    if (ret != 0) return ret;
    drop(tex.lut);
    *current = tex.sharp.get();
    LOGI("processCVTM_sharpen finised\n");
  }
  t->lap("sharpen");
  return 0;
}

// The gain mask into the host's mask texture: the HDR RGB and the look's result reduced to the
// mask's size, and the mask between them. Elapsed "cal_gainmask" from *t, which starts the next
// lap. 0, or the status of the step that failed.
int runGainMask(const MasterStages& s, const MasterRequest& r, RequestTextures& tex,
                GLTexture2D* current, hr_ixen::ElapsedTime* t) {
  int ret = hold(tex.hdrSmall, rgbTexture(r.gmW, r.gmH), "hdrSmallTexture");
  if (ret == 0) ret = hold(tex.sdrSmall, rgbTexture(r.gmW, r.gmH), "sdrSmallTexture");
  if (ret != 0) return ret;
  ret = stageResult("RgbBilinearResize",
                    s.resize->process(tex.hdr->getTextureId(), tex.hdrSmall->getTextureId(),
                                      r.width, r.height, r.gmW, r.gmH));
  if (ret != 0) return ret;
  ret = stageResult("RgbBilinearResize",
                    s.resize->process(current->getTextureId(), tex.sdrSmall->getTextureId(),
                                      r.width, r.height, r.gmW, r.gmH));
  if (ret != 0) return ret;
  ret = stageResult(
      "GPUCalGainMap",
      s.gainMap->process(tex.sdrSmall->getTextureId(), tex.hdrSmall->getTextureId(),
                         tex.gainMask->getTextureId(), r.gmW, r.gmH, kGainMapN, kGainMapFactor));
  if (ret != 0) return ret;
  drop(tex.hdrSmall);
  drop(tex.sdrSmall);
  t->lap("cal_gainmask");
  return 0;
}

}  // namespace

int HDRTransformImpl::processMaster(InputImage* inputImage, Image* outImage, void* inputParams,
                                    void* oParams) {
  PathRun run(*this, kMasterSteps);
  // process_photo checked the four pointers and routes only HLG-to-sRGB requests here.
  assert(!anyNull(inputImage, outImage, inputParams, oParams));
  HDRTransformInputParams* ip = inputOf(inputParams);
  HDRTransformOutputParams* op = outputOf(oParams);
  assert(ip->transTypeFlag == HLG_TO_SRGB);
  Image* in = inputImage->image[0];
  if (in == nullptr || in->planes[0].data == nullptr) {
    LOGI("NULL == inputImage->image[0].planes[0].data\n");
    return kNullPointer;
  }
  if (outImage->planes[0].data == nullptr) {
    LOGI("NULL == outImage->planes[0].data\n");
    return kNullPointer;
  }
  int ret = checkGeometry(ip, op, in, outImage);
  if (ret != 0) return ret;
  const bool wantGainMask = op->gainMask != nullptr;
  const MasterRequest r = {ip,
                           in,
                           outImage,
                           op->gainMask,
                           in->width,
                           in->height,
                           wantGainMask ? outImage->width / ip->scale : 0,
                           wantGainMask ? outImage->height / ip->scale : 0};
  const bool dumping = dumpSwitch(ip);
  if (dumping) dumpInput(r);

  // Without a running worker the shift tasks run on this thread: a wait on a pool none of whose
  // workers started would never end.
  const bool poolRuns = m_PoolStarted && m_ThreadPool.getStartedCount() > 0;
  // Declared before the textures, so that it restores the input after they are gone.
  MsbAlignedInput alignedInput(m_ThreadPool, poolRuns);
  if (in->format == kLsbP010) {
    LOGI("P010ConvertLSBToMSBTask start\n");
    alignedInput.align(in->planes[0].data, static_cast<size_t>(p010Samples(in)));
    LOGI("P010ConvertLSBToMSBTask end ...............");
  }
  if (!wantGainMask) LOGI("NULL == gainMask\n");

  hr_ixen::ElapsedTime t;
  RequestTextures tex;
  ret = hostTextures(r, tex);
  if (ret != 0) return ret;
  const MasterStages stages = {m_GPUYuvToRgb.get(), m_BasicTone_OGL.get(), m_Sharpen_OGL.get(),
                               m_RgbBilinearResize.get(), m_GPUCalGainMap.get()};
  GLTexture2D* current = nullptr;
  ret = runLook(stages, r, tex, &t, &current);
  if (ret == 0 && wantGainMask) ret = runGainMask(stages, r, tex, current, &t);
  if (ret != 0) return ret;

  // The pass ends with a GL finish: the output buffer is complete when it returns.
  ret = stageResult("GPUPhotoRgbToYuv", m_GPUPhotoRgbToYuv->process(current, tex.output.get()));
  if (ret != 0) return ret;
  if (outImage->format == kLsbP010) {
    LOGI(" P010ConvertMSBToLSBTask start ...............");
    shiftFrame<P010ConvertMSBToLSBTask>(m_ThreadPool, poolRuns, outImage->planes[0].data,
                                        static_cast<size_t>(p010Samples(outImage)));
    LOGI(" P010ConvertMSBToLSBTask end ...............");
  }
  t.log("convert_output_format");
  if (dumping) dumpOutputs(r);

  tex.recycle();
  return run.finish(ip, op);
}
