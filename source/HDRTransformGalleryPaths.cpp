// The preview and gallery paths: GL passes in the host's current context (or, for gallery
// requests of an engine initialised with render mode 0, in the engine's own), either on the
// host's texture ids or, in bitmap mode, on CPU images that the path uploads and reads back.
#include <GLES3/gl32.h>
#include <assert.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "HDRTransformImpl.h"
#include "HDRTransformPathSupport.h"
#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/ElapsedTime.h"
#include "algocore/utils/Utils.h"
#include "cpukernels/CpuNumeric.h"
#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLStage.h"
#include "frameworks/gpu/gl/GLStateScopes.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "frameworks/utils/ptr_helper.h"

using namespace hdrpath;

namespace {

// The accounted buffers of these paths are recorded under the engine's file name.
constexpr char kSource[] = "HDRTransformImpl";

// Tone passes of preview and gallery: gainFactor and n (1 / 0.203).
constexpr float kToneGainFactor = 1.5942385f;
constexpr float kToneN = 4.9261084f;
// Gain map of the gallery AITM path: N and gainFactor (ln 5).
constexpr float kGainMapN = 4.9261084f;
constexpr float kGainMapFactor = 1.6094379f;
// The 1024-entry curve goes up as a 32 x 32 texture.
constexpr int kCurveWidth = 32;
constexpr unsigned kNoId = glstage::kNoTextureId;

const float kIdentityCcm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

using Texture = smart_pointer<GLTexture2D>;

Texture newTexture(int width, int height, int internalFormat, unsigned format, unsigned type,
                   int filter, const void* data) {
  return Texture(new GLTexture2D(width, height, internalFormat, format, type, filter,
                                 const_cast<void*>(data)));
}

// A float texture of the current context holding `data` (GL_R32F, nearest).
Texture newFloatTexture(int width, int height, const float* data) {
  return newTexture(width, height, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST, data);
}

Texture newRgba8Texture(int width, int height) {
  return newTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, nullptr);
}

unsigned idOf(const Texture& t) { return t == nullptr ? 0 : t->getTextureId(); }

native_buffer_ptr<uint8_t> newBuffer(size_t bytes, int line) {
  return native_buffer_ptr<uint8_t>(hr_ixen::Native::malloc(bytes, kSource, line));
}

// width x height x bytesPerPixel, or 0 when it does not fit a size_t.
size_t imageBytes(int width, int height, size_t bytesPerPixel) {
  size_t n = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &n) ||
      __builtin_mul_overflow(n, bytesPerPixel, &n)) {
    return 0;
  }
  return n;
}

// Drops the errors already pending in the context (each was logged where it arose), so that
// the check after the next call sees that call's own.
void clearGLErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Reads the (0, 0, width, height) rectangle of a texture, attached to a framebuffer of its
// own, into out. 0, or the GL error the read met.
int readTexture(unsigned textureId, int width, int height, GLenum format, GLenum type, void* out) {
  smart_pointer<GLFramebuffer> framebuffer(new GLFramebuffer());
  framebuffer->bind(GL_FRAMEBUFFER);
  framebuffer->attachTexture(0, textureId, GL_TEXTURE_2D);
  framebuffer->setDrawBuffers(1);
  clearGLErrors();
  glReadPixels(0, 0, width, height, format, type, out);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    LOGI("glReadPixels of texture %u failed: 0x%x\n", textureId, static_cast<unsigned>(error));
  }
  return static_cast<int>(error);
}

// Copies rows of rowBytes from packed src into dst, whose rows are stride bytes apart.
void copyRowsOut(void* dst, int stride, const uint8_t* src, size_t rowBytes, int rows) {
  auto* d = static_cast<uint8_t*>(dst);
  for (int y = 0; y < rows; ++y) {
    memcpy(d + static_cast<size_t>(y) * static_cast<size_t>(stride), src + y * rowBytes, rowBytes);
  }
}

// The images of one gallery request: texture mode works on the host's ids, bitmap mode on the
// path's own textures made from and read back into the host's CPU images.
struct GalleryImages {
  bool bitmap = false;
  int width = 0;
  int height = 0;
  int gmW = 0;
  int gmH = 0;
  Image* input = nullptr;
  Image* output = nullptr;
  Image* gainMask = nullptr;
  Texture src;
  Texture dst;
  Texture gain;
  unsigned srcId = 0;
  unsigned dstId = 0;
  unsigned gainId = 0;

  void recycle() {
    glstage::recycleTexture(src);
    glstage::recycleTexture(dst);
    glstage::recycleTexture(gain);
  }
};

bool isBitmapRequest(InputImage* inputImage, Image* outImage,
                     const HDRTransformInputParams* inputParams,
                     const HDRTransformOutputParams* oParams) {
  return inputImage != nullptr && outImage != nullptr && inputParams->renderMode == 0 &&
         inputImage->image[0] != nullptr && inputImage->image[0]->planes[0].data != nullptr &&
         outImage->planes[0].data != nullptr && oParams->gainMask != nullptr &&
         oParams->gainMask->planes[0].data != nullptr;
}

// A bitmap image whose rows hold at least width 32-bit pixels.
bool strideHolds(const Image* image, int width, const char* name) {
  if (static_cast<int64_t>(image->stride) >= static_cast<int64_t>(width) * 4) return true;
  LOGI("%s stride %d is below width %d x 4\n", name, image->stride, width);
  return false;
}

// The source texture of bitmap mode: RGB10_A2 pixels of the input image, row by row with its
// stride. Null when the rows could not be packed.
Texture uploadSource(const Image* input, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const auto* rows = static_cast<const uint8_t*>(input->planes[0].data);
  native_buffer_ptr<uint8_t> packed;
  if (static_cast<size_t>(input->stride) != rowBytes) {
    packed = newBuffer(imageBytes(width, height, 4), __LINE__);
    if (!packed) {
      LOGI("NULL == inputRows\n");
      return Texture();
    }
    for (int y = 0; y < height; ++y) {
      memcpy(packed.get() + y * rowBytes, rows + static_cast<size_t>(y) * input->stride, rowBytes);
    }
    rows = packed.get();
  }
  return newTexture(width, height, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GL_LINEAR,
                    rows);
}

// Mode and sizes of a gallery request and, in bitmap mode, the path's three textures. aitm
// selects the AITM path's lines, its gain-mask size and its -1 id checks. ownContext: the
// request runs in the engine's own context, where the host's texture ids name nothing of the
// host's (at best the engine's own textures), so texture mode is refused there. 0, or the
// status of a logged refusal.
int prepareImages(InputImage* inputImage, Image* outImage,
                  const HDRTransformInputParams* inputParams,
                  const HDRTransformOutputParams* oParams, bool aitm, bool ownContext,
                  GalleryImages* g) {
  g->bitmap = isBitmapRequest(inputImage, outImage, inputParams, oParams);
  if (g->bitmap) {
    LOGI("bitmapInput mode!\n");
    if (aitm) LOGI("isBitmapInput\n");
    g->input = inputImage->image[0];
    g->output = outImage;
    g->gainMask = oParams->gainMask;
    g->width = g->input->width;
    g->height = g->input->height;
    g->gmW = g->gainMask->width;
    g->gmH = g->gainMask->height;
  } else {
    if (aitm) LOGI("isTextureInput\n");
    if (ownContext) {
      LOGI("texture mode needs an engine that uses the host's context (init renderMode 0)\n");
      return HDRTransformImpl::kUnsupported;
    }
    g->width = inputParams->width;
    g->height = inputParams->height;
    if (inputParams->scale < 1) {
      LOGI("invalid scale %d, it must be at least 1\n", inputParams->scale);
      return HDRTransformImpl::kUnsupported;
    }
    g->gmW = g->width / inputParams->scale;
    g->gmH = g->height / inputParams->scale;
  }
  if (g->width < 1 || g->height < 1 || g->gmW < 1 || g->gmH < 1 ||
      imageBytes(g->width, g->height, 12) == 0) {
    LOGI("invalid gallery size (w=%d, h=%d, gmW=%d, gmH=%d)\n", g->width, g->height, g->gmW,
         g->gmH);
    return HDRTransformImpl::kUnsupported;
  }

  if (g->bitmap) {
    if (!strideHolds(g->input, g->width, "input") || !strideHolds(g->output, g->width, "output") ||
        !strideHolds(g->gainMask, g->gmW, "gainMask")) {
      return HDRTransformImpl::kUnsupported;
    }
    // The read-back writes the input's width x height into the output image: a smaller one
    // would be written past its rows.
    if (g->output->width < g->width || g->output->height < g->height) {
      LOGI("output size (w=%d, h=%d) is below the input size (w=%d, h=%d)\n", g->output->width,
           g->output->height, g->width, g->height);
      return HDRTransformImpl::kUnsupported;
    }
    g->src = uploadSource(g->input, g->width, g->height);
    g->dst = newRgba8Texture(g->width, g->height);
    // The CVTM path's mask texture is full size, and large enough for the gmW x gmH that is
    // read back from it when the host's mask is the larger (the read would otherwise leave the
    // rows past the texture unwritten in the read-back buffer).
    g->gain = aitm ? newRgba8Texture(g->gmW, g->gmH)
                   : newRgba8Texture(std::max(g->width, g->gmW), std::max(g->height, g->gmH));
    g->srcId = idOf(g->src);
    g->dstId = idOf(g->dst);
    g->gainId = idOf(g->gain);
  } else {
    g->srcId = inputParams->srcTextureId;
    g->dstId = inputParams->dstTextureId;
    g->gainId = oParams->gainMaskTextureId;
    if (aitm) {
      if (g->srcId == kNoId) {
        LOGI("-1 == srcTextureId\n");
        return HDRTransformImpl::kUnsupported;
      }
      if (g->dstId == kNoId) {
        LOGI("-1 == dstTextureId\n");
        return HDRTransformImpl::kUnsupported;
      }
      if (g->gainId == kNoId) {
        LOGI("-1 == gainMaskTextureId\n");
        return HDRTransformImpl::kUnsupported;
      }
    }
  }
  if (g->srcId == 0) {
    LOGI("0 == srcTextureId\n");
    return HDRTransformImpl::kUnsupported;
  }
  if (g->dstId == 0) {
    LOGI("0 == dstTextureId\n");
    return HDRTransformImpl::kUnsupported;
  }
  if (g->gainId == 0) {
    LOGI("0 == gainMaskTextureId\n");
    return HDRTransformImpl::kUnsupported;
  }
  return 0;
}

void logIds(const GalleryImages& g) {
  LOGI("srcTextureId = %d\n", static_cast<int>(g.srcId));
  LOGI("dstTextureId = %d\n", static_cast<int>(g.dstId));
  LOGI("gainMaskTextureId = %d\n", static_cast<int>(g.gainId));
}

// Bitmap mode: the destination (width x height) and the gain mask (gmW x gmH) read back as
// RGBA8 and copied into the output and gain-mask images row by row with each image's stride.
// Nothing is copied from a read that failed. 0, -1 for a failed buffer, or the GL error.
int readBackImages(const GalleryImages& g, int rgbaLine, int gainLine) {
  native_buffer_ptr<uint8_t> rgbaBuf = newBuffer(imageBytes(g.width, g.height, 4), rgbaLine);
  if (!rgbaBuf) {
    LOGI("NULL == rgbaBuf\n");
    return -1;
  }
  int ret = readTexture(g.dstId, g.width, g.height, GL_RGBA, GL_UNSIGNED_BYTE, rgbaBuf.get());
  if (ret != 0) return ret;
  copyRowsOut(g.output->planes[0].data, g.output->stride, rgbaBuf.get(),
              static_cast<size_t>(g.width) * 4, g.height);
  rgbaBuf.reset();

  native_buffer_ptr<uint8_t> gainBuf = newBuffer(imageBytes(g.gmW, g.gmH, 4), gainLine);
  if (!gainBuf) {
    LOGI("NULL == gainBuf\n");
    return -1;
  }
  ret = readTexture(g.gainId, g.gmW, g.gmH, GL_RGBA, GL_UNSIGNED_BYTE, gainBuf.get());
  if (ret != 0) return ret;
  copyRowsOut(g.gainMask->planes[0].data, g.gainMask->stride, gainBuf.get(),
              static_cast<size_t>(g.gmW) * 4, g.gmH);
  return 0;
}

}  // namespace

int HDRTransformImpl::processPreView(InputImage*, Image*, void* inputParams, void* oParams) {
  PathRun run(*this, kPreviewSteps);
  const HDRTransformInputParams* ip = inputOf(inputParams);
  const HDRTransformOutputParams* op = outputOf(oParams);
  if (ip->scale != 1) {
    LOGI("Preview Mode needs scale equal to 1!\n");
    return kUnsupported;
  }
  if (ip->srcTextureId == 0) {
    LOGI("0 == srcTextureId\n");
    return kUnsupported;
  }
  if (ip->dstTextureId == 0) {
    LOGI("0 == dstTextureId\n");
    return kUnsupported;
  }
  if (op->gainMaskTextureId == 0) {
    LOGI("0 == gainMaskTextureId\n");
    return kUnsupported;
  }
  // The pass draws in the caller's context; an engine with a context of its own loaded its
  // programs and curve textures there, where the host's ids do not exist.
  if (m_renderMode == 0) {
    LOGI("preview needs an engine that uses the host's context (init renderMode %d)\n",
         m_renderMode);
    return kUnsupported;
  }

  GLDrawStateScope drawState;
  if (m_master) {
    const int ret = m_GPUPreviewLut->setParams(kToneGainFactor, kToneN) |
                    m_GPUPreviewLut->process(ip->srcTextureId, ip->dstTextureId,
                                             op->gainMaskTextureId, ip->width, ip->height);
    if (ret != 0) LOGI("m_GPUPreviewLut process return %d\n", ret);
    return ret;
  }

  // The curve is interpolated between table entries: a single entry leaves it all 0.
  if (ip->hlgGammaLen < 2 || ip->hlgGammaLen != ip->srgbGammaLen) {
    LOGI("invalid gammaTable length\n");
    return kUnsupported;
  }
  if (ip->hlgGammaTab == nullptr || ip->srgbGammaTab == nullptr) {
    LOGI("NULL == hlgGammaTab || NULL == srgbGammaTab\n");
    return kNullPointer;
  }
  GLPixelStoreScope pixelStore;
  CurveTable curve(newCurveTable(ip->hlgGammaTab, ip->srgbGammaTab, ip->hlgGammaLen, 3554));
  if (curve.get() == nullptr) return -1;
  Texture curveTexture = newFloatTexture(kCurveWidth, kCurveEntries / kCurveWidth, curve.get());
  if (idOf(curveTexture) == 0) {
    LOGI("malloc curveTexture failed\n");
    return kAllocFailed;
  }
  // The preview always uses the identity matrix, whatever the request's ccmData holds.
  Texture ccmTexture = newFloatTexture(9, 1, kIdentityCcm);
  if (idOf(ccmTexture) == 0) {
    LOGI("malloc ccmTexture failed\n");
    return kAllocFailed;
  }
  const int ret = m_GPUPreviewGamma->process(ip->srcTextureId, idOf(curveTexture), ip->dstTextureId,
                                             op->gainMaskTextureId, idOf(ccmTexture), ip->width,
                                             ip->height, kCurveWidth, kToneGainFactor, kToneN);
  glstage::recycleTexture(curveTexture);
  glstage::recycleTexture(ccmTexture);
  return ret;
}

int HDRTransformImpl::processGallery(InputImage* inputImage, Image* outImage, void* inputParams,
                                     void* oParams) {
  PathRun run(*this, kGallerySteps);
  assert(inputParams != nullptr && oParams != nullptr);  // process_gallery checked them
  const HDRTransformInputParams* ip = inputOf(inputParams);
  const HDRTransformOutputParams* op = outputOf(oParams);
  if (ip->transTypeFlag != HLG_TO_SRGB) {
    LOGI("processGallery supported transformType HLG_TO_SRGB!\n");
    return kUnsupported;
  }
  GLDrawStateScope drawState;
  GLPixelStoreScope pixelStore;
  GalleryImages g;
  int ret = prepareImages(inputImage, outImage, ip, op, false, m_OwnContext, &g);
  if (ret != 0) return ret;
  Texture fullMask = newRgba8Texture(g.width, g.height);
  if (idOf(fullMask) == 0) {
    LOGI("malloc gainMaskFSTexture failed\n");
    return kAllocFailed;
  }
  logIds(g);

  int passRet = 0;
  if (m_master) {
    passRet = m_GPUPreviewLut->setParams(kToneGainFactor, kToneN) |
              m_GPUPreviewLut->process(g.srcId, g.dstId, idOf(fullMask), g.width, g.height);
    LOGI("m_GPUPreviewLut process return %d\n", passRet);
  } else {
    ret = inputGammaCheck(ip);
    if (ret != 0) {
      LOGI("input gamma table is invalid, please check it!\n");
      return ret;
    }
    const float* ccm = ip->ccmData;
    if (inputCCMCheck(ip) != 0) {
      LOGI("inputCCMCheck invalid, use default identity ccm matrix\n");
      ccm = kIdentityCcm;
    }
    Texture ccmTexture = newFloatTexture(9, 1, ccm);
    if (idOf(ccmTexture) == 0) {
      LOGI("malloc ccmTexture failed\n");
      return kAllocFailed;
    }
    CurveTable curve(newCurveTable(ip->hlgGammaTab, ip->srgbGammaTab, ip->hlgGammaLen, 3732));
    if (curve.get() == nullptr) return -1;
    Texture curveTexture = newFloatTexture(kCurveWidth, kCurveEntries / kCurveWidth, curve.get());
    if (idOf(curveTexture) == 0) {
      LOGI("malloc curveTexture failed\n");
      return kAllocFailed;
    }
    passRet = m_GPUPreviewGamma->process(g.srcId, idOf(curveTexture), g.dstId, idOf(fullMask),
                                         idOf(ccmTexture), g.width, g.height, kCurveWidth,
                                         kToneGainFactor, kToneN);
    GLUtils::flush();
    LOGI("m_GPUPreviewGamma process return %d\n", passRet);
    glstage::recycleTexture(ccmTexture);
    glstage::recycleTexture(curveTexture);
  }

  ret = m_RgbBilinearResize->process(idOf(fullMask), g.gainId, g.width, g.height, g.gmW, g.gmH);
  LOGI("m_RgbBilinearResize process return %d\n", ret);
  // A failed pass is the request's result even when the resize went through.
  if (passRet != 0) ret = passRet;
  if (g.bitmap) {
    const int readRet = readBackImages(g, 3773, 3798);
    if (ret == 0) ret = readRet;
  }
  glstage::recycleTexture(fullMask);
  g.recycle();
  return run.finish(ret);
}

int HDRTransformImpl::processGalleryAITM(InputImage* inputImage, Image* outImage, void* inputParams,
                                         void* oParams) {
  PathRun run(*this, kGalleryAitmSteps);
  assert(inputParams != nullptr && oParams != nullptr);  // process_gallery checked them
  const HDRTransformInputParams* ip = inputOf(inputParams);
  const HDRTransformOutputParams* op = outputOf(oParams);
  if (ip->transTypeFlag >= 2) {
    LOGI("Unsupported transformType!\n");
    return kUnsupported;
  }
  const int mode = static_cast<int>(ip->tmcModeFlag);
  assert(mode >= AITM_MODE_1 && mode <= AITM_MODE_3);  // process_gallery routes only these here
  GLDrawStateScope drawState;
  GLPixelStoreScope pixelStore;
  GalleryImages g;
  int ret = prepareImages(inputImage, outImage, ip, op, true, m_OwnContext, &g);
  if (ret != 0) return ret;
  Texture fullMask = newRgba8Texture(g.width, g.height);
  if (idOf(fullMask) == kNoId) {
    LOGI("-1 == gainMaskFSTextureId\n");
    return kAllocFailed;
  }
  if (idOf(fullMask) == 0) {
    LOGI("malloc gainMaskFSTexture failed\n");
    return kAllocFailed;
  }
  logIds(g);

  // The picture read back, tone-mapped row by row into RGBA8 with no float copy of it: in place
  // in bitmap mode (a 32-bit pixel in, a 32-bit pixel out), into outputBuf in texture mode.
  const size_t pixels = imageBytes(g.width, g.height, 1);
  native_buffer_ptr<uint8_t> inputBuf =
      newBuffer(pixels * (g.bitmap ? 4 : 8), g.bitmap ? 1451 : 1468);
  if (!inputBuf) {
    LOGI("processGalleryAITM: inputBuf MEM MALLOC FAILED!");
    return -1;
  }
  native_buffer_ptr<uint8_t> outputBuf;
  uint8_t* out = inputBuf.get();
  if (!g.bitmap) {
    outputBuf = newBuffer(pixels * 4, 1502);
    if (!outputBuf) {
      LOGI("processGalleryAITM: outputBuf MEM MALLOC FAILED!");
      return -1;
    }
    out = outputBuf.get();
  }
  ret = readTexture(g.srcId, g.width, g.height, GL_RGBA,
                    g.bitmap ? GL_UNSIGNED_INT_2_10_10_10_REV : GL_HALF_FLOAT, inputBuf.get());
  if (ret != 0) return ret;
  const size_t inStride = static_cast<size_t>(g.width) * (g.bitmap ? 4 : 8);
  cpukernels::PackedRgbRows picture(
      g.bitmap ? cpukernels::PackedRgbRows::kRgb10A2 : cpukernels::PackedRgbRows::kRgbaHalf,
      inputBuf.get(), inStride, out, static_cast<size_t>(g.width) * 4, g.width);
  ret = HDR2SDRDownTransform(picture, mode, g.width, g.height);
  if (ret != 0) {
    LOGI("processGalleryAITM: HDR2SDRDownTransform return %d\n", ret);
    return ret;
  }
  // Into the destination's own storage: a host texture keeps its format and size (an immutable
  // one could not be redefined at all).
  GLenum uploadError = GL_NO_ERROR;
  {
    GLTextureBindingScope destination(g.dstId);
    clearGLErrors();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.width, g.height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    uploadError = glGetError();
  }
  outputBuf.reset();
  inputBuf.reset();
  if (uploadError != GL_NO_ERROR) {
    LOGI("glTexSubImage2D of dstTexture %u failed: 0x%x\n", g.dstId,
         static_cast<unsigned>(uploadError));
    return static_cast<int>(uploadError);
  }

  const hr_ixen::ElapsedTime gainTime;
  const int gainRet = m_GPUCalGainMap->process(g.dstId, g.srcId, idOf(fullMask), g.width, g.height,
                                               kGainMapN, kGainMapFactor);
  gainTime.log("cal_gainmask");
  LOGI("m_GPUCalGainMap process return %d\n", gainRet);
  ret = m_RgbBilinearResize->process(idOf(fullMask), g.gainId, g.width, g.height, g.gmW, g.gmH);
  LOGI("m_RgbBilinearResize process return %d\n", ret);
  if (gainRet != 0) ret = gainRet;
  if (g.bitmap) {
    const int readRet = readBackImages(g, 1534, 1559);
    if (ret == 0) ret = readRet;
  }
  glstage::recycleTexture(fullMask);
  g.recycle();
  return run.finish(ret);
}
