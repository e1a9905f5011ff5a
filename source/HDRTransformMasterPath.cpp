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
  // Refused before anything of the host's is touched: a gain mask needs a scale to divide the
  // output size by, and a P010 frame to realign needs a geometry the four tasks can cover.
  // A scale above the output's width or height would leave a mask of no pixels: the host's
  // mask would stay unwritten.
  const bool wantGainMask = op->gainMask != nullptr;
  if (wantGainMask &&
      (ip->scale < 1 || outImage->width / ip->scale < 1 || outImage->height / ip->scale < 1)) {
    LOGI("invalid scale %d for processMaster, please check it!\n", ip->scale);
    return kUnsupported;
  }
  for (const Image* image : {static_cast<const Image*>(in), static_cast<const Image*>(outImage)}) {
    if (image->format == kLsbP010 && !shiftable(image)) {
      LOGI("invalid P010 geometry: stride %d, scanline %d for processMaster\n", image->stride,
           image->scanline);
      return kUnsupported;
    }
  }

  const int width = in->width;
  const int height = in->height;
  const bool dumping = dumpSwitch(ip);
  if (dumping) {
    char name[kDumpNameSize];
    formatDumpName(name, "rawDump_%dx%d_odt_input_p010", width, height);
    const int64_t samples = static_cast<int64_t>(in->stride) * in->scanline * 3 / 4;
    if (samples > 0 && samples <= INT32_MAX) {
      DumpUtils::getInstance()->dumpFile(name, static_cast<unsigned short*>(in->planes[0].data),
                                         static_cast<int>(samples));
    }
  }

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

  Image* gainMask = op->gainMask;
  if (!wantGainMask) LOGI("NULL == gainMask\n");
  const int gmW = wantGainMask ? outImage->width / ip->scale : 0;
  const int gmH = wantGainMask ? outImage->height / ip->scale : 0;
  int64_t t = nowNs();

  RequestTextures tex;
  tex.input = bufferTexture(in->hardwareBuffer, GL_TEXTURE_EXTERNAL_OES, width, height);
  if (!made(tex.input)) {
    LOGI("malloc inputTexture failed\n");
    return kAllocFailed;
  }
  tex.output = bufferTexture(outImage->hardwareBuffer, GL_TEXTURE_EXTERNAL_OES, width, height);
  if (!made(tex.output)) {
    LOGI("malloc outputTexture failed\n");
    return kAllocFailed;
  }
  if (wantGainMask) {
    tex.gainMask = bufferTexture(gainMask->hardwareBuffer, GL_TEXTURE_2D, gmW, gmH);
    if (!made(tex.gainMask)) {
      LOGI("malloc gainMaskTexture failed\n");
      return kAllocFailed;
    }
  }
  tex.hdr = rgbTexture(width, height);
  if (!made(tex.hdr)) {
    LOGI("malloc hdrTexture failed\n");
    return kAllocFailed;
  }

  LOGI("processCVTM_yuv2Rgb begin\n");
  int ret = stageResult("GPUYuvToRgb", m_GPUYuvToRgb->process(tex.input.get(), tex.hdr.get()));
  if (ret != 0) return ret;
  LOGI("processCVTM_yuv2Rgb finised\n");
  logElapsed("processCVTM_yuv2Rgb", t);
  t = nowNs();
  GLTexture2D* current = tex.hdr.get();

  if (ip->lutEnable) {
    LOGI("processCVTM_yuv2Rgb_3dlut begin\n");
    tex.lut = rgbTexture(width, height);
    if (!made(tex.lut)) {
      LOGI("malloc lutTexture failed\n");
      return kAllocFailed;
    }
    ret = stageResult("BasicTone_OGL", m_BasicTone_OGL->process(tex.hdr->getTextureId(),
                                                                tex.lut->getTextureId(), ip));
    if (ret != 0) return ret;
    current = tex.lut.get();
    LOGI("processCVTM_yuv2Rgb_3dlut finised\n");
  }
  logElapsed("apply_3dlut", t);
  t = nowNs();

  if (ip->sharpenOn) {
    LOGI("processCVTM_sharpen begin\n");
    tex.sharp = rgbTexture(width, height);
    if (!made(tex.sharp)) {
      LOGI("malloc sharpTexture failed\n");
      return kAllocFailed;
    }
    ret = stageResult("Sharpen_OGL", m_Sharpen_OGL->process(
                                         current->getTextureId(), tex.sharp->getTextureId(), width,
                                         height, ip->sharpenKernelSize, ip->sharpenSigma));
    if (ret != 0) return ret;
    drop(tex.lut);
    current = tex.sharp.get();
    LOGI("processCVTM_sharpen finised\n");
  }
  logElapsed("sharpen", t);
  t = nowNs();

  if (wantGainMask) {
    tex.hdrSmall = rgbTexture(gmW, gmH);
    if (!made(tex.hdrSmall)) {
      LOGI("malloc hdrSmallTexture failed\n");
      return kAllocFailed;
    }
    tex.sdrSmall = rgbTexture(gmW, gmH);
    if (!made(tex.sdrSmall)) {
      LOGI("malloc sdrSmallTexture failed\n");
      return kAllocFailed;
    }
    ret =
        stageResult("RgbBilinearResize", m_RgbBilinearResize->process(tex.hdr->getTextureId(),
                                                                      tex.hdrSmall->getTextureId(),
                                                                      width, height, gmW, gmH));
    if (ret != 0) return ret;
    ret =
        stageResult("RgbBilinearResize", m_RgbBilinearResize->process(current->getTextureId(),
                                                                      tex.sdrSmall->getTextureId(),
                                                                      width, height, gmW, gmH));
    if (ret != 0) return ret;
    ret = stageResult("GPUCalGainMap", m_GPUCalGainMap->process(tex.sdrSmall->getTextureId(),
                                                                tex.hdrSmall->getTextureId(),
                                                                tex.gainMask->getTextureId(), gmW,
                                                                gmH, kGainMapN, kGainMapFactor));
    if (ret != 0) return ret;
    drop(tex.hdrSmall);
    drop(tex.sdrSmall);
    logElapsed("cal_gainmask", t);
    t = nowNs();
  }

  // The pass ends with a GL finish: the output buffer is complete when it returns.
  ret = stageResult("GPUPhotoRgbToYuv", m_GPUPhotoRgbToYuv->process(current, tex.output.get()));
  if (ret != 0) return ret;
  if (outImage->format == kLsbP010) {
    LOGI(" P010ConvertMSBToLSBTask start ...............");
    shiftFrame<P010ConvertMSBToLSBTask>(m_ThreadPool, poolRuns, outImage->planes[0].data,
                                        static_cast<size_t>(p010Samples(outImage)));
    LOGI(" P010ConvertMSBToLSBTask end ...............");
  }
  logElapsed("convert_output_format", t);

  if (dumping) {
    char name[kDumpNameSize];
    formatDumpName(name, "rawDump_%dx%d_odt_output_nv21", outImage->width, outImage->height);
    const int64_t bytes = static_cast<int64_t>(outImage->stride) * outImage->scanline * 3 / 2;
    if (bytes > 0 && bytes <= INT32_MAX) {
      DumpUtils::getInstance()->dumpFile(
          name, static_cast<unsigned char*>(outImage->planes[0].data), static_cast<int>(bytes));
    }
    if (wantGainMask && gainMask->planes[0].data != nullptr) {
      formatDumpName(name, "rawDump_%dx%d_odt_gainMask_rgb888", gmW, gmH);
      const int64_t maskBytes = static_cast<int64_t>(gainMask->stride) * gainMask->scanline;
      if (maskBytes > 0 && maskBytes <= INT32_MAX) {
        DumpUtils::getInstance()->dumpFile(name,
                                           static_cast<unsigned char*>(gainMask->planes[0].data),
                                           static_cast<int>(maskBytes));
      }
    }
  }

  tex.recycle();
  return run.finish(ip, op);
}
