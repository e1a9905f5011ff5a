/*
 * The OpenGL side of the tone stage. init reads the fixed base LUT and reserves the half-float ODT
 * staging buffer. loadContext then loads the mode-0 LUT set through loadLut, builds the ODT
 * texture when the record's ODT-only byte is set, and hands switches, parameters and textures to
 * the render. process draws one pass into the destination texture, and saveOutImg rewrites a
 * finished YUV image in place. unloadContext recycles the textures and the render, while destroy
 * releases the CPU buffers.
 */
#include "modules/3dlut/BasicTone_OGL.h"

#include <cstdio>
#include <cstring>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"
#include "frameworks/core/Stopwatch.h"
#include "frameworks/gpu/gl/GLStage.h"
#include "platform/device_path.h"

namespace {

template <typename T>
void freeBuffer(T*& p) {
  // The pointer is nulled after freeing, so a second call, as from destroy and then the
  // destructor, does nothing.
  if (p == nullptr) return;
  MemoryTraceHook_detachHeapBufferTrace(p);
  hr_ixen::Native::free(p, HR_FILE_LINE);
  p = nullptr;
}

}  // namespace

BasicTone_OGL::BasicTone_OGL() : m_OdtDstLut(nullptr), m_BaseLut(nullptr) {}

BasicTone_OGL::~BasicTone_OGL() { freeGLBuffers(); }

void BasicTone_OGL::freeGLBuffers() {
  freeBuffer(m_OdtDstLut);
  freeBuffer(m_BaseLut);
}

int BasicTone_OGL::init(void*) {
  HR_LOGI_SP("BasicTone VERSION(QCOM): %s", "2025_04_11_19_00_MP");
  m_Render = new BasicToneRender();
  HR_LOGI_SP("BasicTone_OGL::BasicToneMalloc");
  std::snprintf(m_LMTPath, sizeof(m_LMTPath), "%s", "/odm/etc/camera/basictone/lmt");
  std::snprintf(m_ODTPath, sizeof(m_ODTPath), "%s", "/odm/etc/camera/basictone/odt");
  std::snprintf(m_VigPath, sizeof(m_VigPath), "%s", "/odm/etc/camera/basictone/vig");
  std::snprintf(m_SetPath, sizeof(m_SetPath), "%s", "/odm/etc/camera/basictone/setting");
  HR_LOGI_SP("Using_LMTPath: %s\n", m_LMTPath);
  HR_LOGI_SP("Using_ODTPath: %s\n", m_ODTPath);
  HR_LOGI_SP("Using_VigPath: %s\n", m_VigPath);
  HR_LOGI_SP("Using_SetPath: %s\n", m_SetPath);

  // The buffer is allocated once; a repeated init reuses it and reads the file again.
  if (m_BaseLut == nullptr) {
    m_BaseLut =
        static_cast<float*>(hr_ixen::Native::malloc(kBaseLutFloats * sizeof(float), HR_FILE_LINE));
  }
  if (m_BaseLut == nullptr) {
    ODT_LOGI("null pointer error");
    return -1;
  }
  char path[kPathSize + 8];
  std::snprintf(path, sizeof(path), "%s/%s", m_LMTPath, "BaseLut");
  FILE* file = std::fopen(platform::devicePath(path).c_str(), "rb");
  if (file == nullptr) {
    ODT_LOGI("can't open baseLut file!\n");
    return -1;
  }
  const size_t read = std::fread(m_BaseLut, sizeof(float), kBaseLutFloats, file);
  std::fclose(file);
  // A short file is refused, but the buffer stays allocated for the next attempt.
  if (read != kBaseLutFloats) {
    ODT_LOGI("BaseLut holds %zu of %zu floats!\n", read, kBaseLutFloats);
    return -1;
  }
  if (m_OdtDstLut == nullptr) {
    m_OdtDstLut = static_cast<uint16_t*>(
        hr_ixen::Native::malloc(kBaseLutFloats * sizeof(uint16_t), HR_FILE_LINE));
  }
  if (m_OdtDstLut == nullptr) {
    ODT_LOGI("[BasicTone_OGL]::null pointer error");
    return -1;
  }
  return 0;
}

// Reloads only on the first load or on a mode change. For example, with mode 0 loaded, loadLut(0)
// returns 0 at once, while loadLut(5) frees everything and reads the Dolby INI.
int BasicTone_OGL::loadLut(CamMode mode) {
  HR_LOGI_SP("!!currCameMode = %d", mode);
  HR_LOGI_SP("!!m_preCameMode = %d", m_preCameMode);
  // Every non-zero mode takes the Dolby INI.
  const char* ini = mode == 0 ? "VedArir_Master.ini" : "VedArir_Dolby.ini";
  bool load = true;
  if (m_iMalloced == 0) {
    HR_LOGI_SP("m_iMalloced = %d, First init Lut!!!!!", m_iMalloced);
  } else {
    HR_LOGI_SP("m_iMalloced = %d, Not first init Lut!!!!!", m_iMalloced);
    if (mode == m_preCameMode) {
      HR_LOGI_SP("No need init Lut again!!!!!");
      load = false;
    } else {
      HR_LOGI_SP("Need init Lut again!!!!!");
      freeLutCPU();
    }
  }
  // The mode is recorded even when the load below fails; m_iMalloced then stays 0, so the next
  // call loads whatever the mode.
  m_preCameMode = mode;
  if (!load) return 0;
  const int setResult = read3DlutSet(ini);
  const int loadResult = setResult == 0 ? mallocLutCPU(mode) : -1;
  if (loadResult != 0) {
    // Nothing half-loaded is kept as the look: the next call loads again.
    freeLutCPU();
    m_iMalloced = 0;
    return -1;
  }
  m_iMalloced = 1;
  return 0;
}

int BasicTone_OGL::loadContext(ImageFormatType inFormat, ImageFormatType outFormat,
                               void* pInitParam) {
  HR_LOGI_SP("BasicTone_OGL::BasicToneLoadGLContext");
  if (pInitParam == nullptr) {
    ODT_LOGI("pInitParam null pointer error\n");
    return -1;
  }
  // The render keeps plain texture pointers: none may outlive the textures this call replaces,
  // whether or not it succeeds.
  if (m_Render != nullptr) {
    m_Render->setLutTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  smart_pointer<Stopwatch> watch = new Stopwatch();
  watch->start();
  // The context is always built from the mode-0 set.
  if (loadLut(0) != 0) {
    watch->stop();
    return -1;
  }
  bool failed = false;
  BasicToneInitFields init;
  // Only the leading bytes are copied, so the record's own alignment does not matter.
  std::memcpy(&init, pInitParam, sizeof init);
  const bool odtOnly = init.odtOnly != 0;
  if (odtOnly) {
    HR_LOGI_SP("[HDRTransform] odt only!!!!");
    if (m_ODTSwitch == 1) {
      HR_LOGI_SP("readODLut!\n");
      const int n = m_ODTLutSize;
      // The edge is bounded by kMaxLutSize, the edge of the buffer the ODT cube is staged through.
      if (m_ODTLut != nullptr && m_OdtDstLut != nullptr && n >= kMinLutSize && n <= kMaxLutSize) {
        // Planes red, green, blue to interleaved half-float RGB texels, rounded to nearest.
        m_OdtLutTexture = glstage::halfCubeTexture(m_ODTLut, n, m_OdtDstLut);
        // A texture id of 0 marks a failed upload.
        if (m_OdtLutTexture->getTextureId() == 0) failed = true;
      } else {
        ODT_LOGI("[BasicTone_OGL]::null pointer error\n");
        failed = true;
      }
    }
  }
  watch->stop();
  watch->start();
  const int renderResult =
      m_Render == nullptr
          ? -1
          : m_Render->init(inFormat, outFormat, false, odtOnly, false, 0, 0, m_LMTSwitch,
                           m_SCSwitch, m_CWCMSwitch, m_ODTSwitch, m_VigSwitch);
  // Either failure gives -1, even though the render may already be initialised.
  if (renderResult != 0 || failed) {
    ODT_LOGI("pInitPostParam null pointer error\n");
    watch->stop();
    return -1;
  }
  // Checked after the render init: only format 8 (RGB) in and out is accepted.
  if (inFormat != 8 || outFormat != 8) {
    ODT_LOGI("unsupported inFormat/outFormat\n");
    watch->stop();
    return -1;
  }
  // The first value is (m_LMTLutSize - 1) / 1023, so a 33-node LMT cube gives 32 / 1023 ≈ 0.0313;
  // the second equals 1 / 1023.
  m_Render->setParams(static_cast<float>(m_LMTLutSize - 1) / 1023.0f, 0.0009775171f, 63,
                      m_ODTLutSize - 1, m_Str10bit, m_Dvig10bit);
  // Textures not built in this call are passed as they stand.
  m_Render->setLutTexture(m_Lut3D0, m_Lut3D1, m_OdtLutTexture, m_MergeLutTexture, m_VigTableTexture,
                          m_DitherTableTexture);
  watch->stop();
  return 0;
}

int BasicTone_OGL::process(unsigned srcTextureId, unsigned dstTextureId, void* inputParams) {
  HR_LOGI_SP("BasicTone_OGL::process");
  // All three checks happen before anything is drawn; any failure gives -1.
  if (srcTextureId == glstage::kNoTextureId || dstTextureId == glstage::kNoTextureId ||
      inputParams == nullptr) {
    ODT_LOGI("-1 == srcTextureId || -1 == dstTextureId || NULL == pInitParam\n");
    return -1;
  }
  BasicToneInputFields params;
  // Width and height come from offsets 252 and 256 of the caller's record.
  std::memcpy(&params, inputParams, sizeof params);
  const int width = params.width;
  const int height = params.height;
  HR_LOGI_SP("BasicTone_OGL::BasicToneRender");
  // The pass on the destination texture lasts until return, spanning the draw.
  GLStagePass pass({dstTextureId});
  // A missing render counts as success and nothing is drawn.
  if (m_Render == nullptr) return 0;
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  return m_Render->process(srcTextureId, 0, 0, width, height);
}

int BasicTone_OGL::unloadContext() {
  // Textures are recycled before the render is torn down.
  glstage::recycleTexture(m_Lut3D0);
  glstage::recycleTexture(m_Lut3D1);
  glstage::recycleTexture(m_OdtLutTexture);
  glstage::recycleTexture(m_MergeLutTexture);
  glstage::recycleTexture(m_VigTableTexture);
  glstage::recycleTexture(m_DitherTableTexture);
  if (m_Render != nullptr) {
    // The render keeps plain texture pointers: none may outlive the holders.
    m_Render->setLutTexture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_Render->destroy();
    m_Render.clear();
  }
  return 0;
}

// GL textures and the render are left to unloadContext.
int BasicTone_OGL::destroy() {
  freeGLBuffers();
  freeLutCPU();
  m_iMalloced = 0;
  HR_LOGI_SP("BasicToneFree Success!!");
  return 0;
}

int BasicTone_OGL::saveOutImg(Image* record) {
  if (record == nullptr) {
    ODT_LOGI("[BasicTone_OGL]::Null pointer error");
    return -1;
  }
  BasicToneImageFields image;
  std::memcpy(&image, record, sizeof image);
  const uint32_t format = image.format;
  // Other formats are left untouched and still give 0.
  if (format != 5 && format != 6 && format != 9) {
    ODT_LOGI("[BasicTone_OGL] Invalid image type");
    return 0;
  }
  if (image.plane0 == nullptr) {
    ODT_LOGI("BasicTone_OGL:: null pointer error");
    return -1;
  }
  if (image.stride <= 0 || image.scanline <= 0) {
    ODT_LOGI("[BasicTone_OGL] invalid image size %d_%d", image.stride, image.scanline);
    return -1;
  }
  const size_t stride = static_cast<size_t>(image.stride);
  const size_t scanline = static_cast<size_t>(image.scanline);
  // NV21 needs no rewrite.
  if (format == 5) {
    HR_LOGI_SP("Save to NV21 Image");
  } else if (format == 6) {
    HR_LOGI_SP("Save to NV12 Image");
    // Interleaved chroma rows follow the luma plane: each (U, V) byte pair becomes (V, U).
    uint8_t* chroma = static_cast<uint8_t*>(image.plane0) + stride * scanline;
    // The chroma area is half the scanline count in height. For example, a stride of 4096 and a
    // scanline of 3072 give 4096 * 1536 bytes, swapped in pairs.
    const size_t bytes = stride * (scanline / 2);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      const uint8_t t = chroma[i];
      chroma[i] = chroma[i + 1];
      chroma[i + 1] = t;
    }
  } else {
    HR_LOGI_SP("Save to P010");
    uint16_t* samples = static_cast<uint16_t*>(image.plane0);
    // Covers luma plus the half-height chroma in 16-bit samples. For example, a stride of 2048
    // bytes and a scanline of 1080 give 1024 * 1620 samples. The shift moves each 10-bit value
    // from the top bits to the bottom, so 0xFFC0 becomes 0x3FF.
    const size_t count = (stride / 2) * (scanline * 3 / 2);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(samples[i] >> 6);
  }
  return 0;
}
