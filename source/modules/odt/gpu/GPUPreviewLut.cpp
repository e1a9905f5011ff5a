/*
 * Maps an HLG HDR texture to SDR through a 3D LUT read from device files, and in the same draw
 * writes the gain mask using previewcurve's shared GLSL. init builds the three curve textures,
 * allocates two LUT buffers sized for the largest cube, and calls loadLut. loadLut reads the cube
 * size from an ini file and the float cube from a binary file, then uploads it as a half-float 3D
 * texture. loadContext builds the render, and process passes the LUT, the curves and the setParams
 * values to it before drawing to two attachments.
 */
#include "modules/odt/gpu/GPUPreviewLut.h"

#include <cstdio>
#include <string>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/IniReader.h"
#include "algocore/utils/Log.h"
#include "platform/device_path.h"

namespace {

// The buffers are sized for a kMaxLutSize cube, so any size that passes loadLut's range check
// fits; a 64-node cube is 786,432 values.
constexpr size_t kMaxLutNodes = static_cast<size_t>(GPUPreviewLut::kMaxLutSize) *
                                GPUPreviewLut::kMaxLutSize * GPUPreviewLut::kMaxLutSize;
constexpr size_t kOdtLutBytes = 3 * kMaxLutNodes * sizeof(float);        // 3,145,728
constexpr size_t kOdtDstLutBytes = 3 * kMaxLutNodes * sizeof(uint16_t);  // 1,572,864

// With lutSize set to nodes - 1 = 32 for a 33-node cube, coord maps hdr 0 to 0.5 / 33 and hdr 1 to
// 32.5 / 33, the centres of the first and last texels.
const std::string kFragmentShader = std::string(R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler3D;
in vec2 v_texcoord;
uniform sampler2D srcTexture;
uniform sampler3D lutTexture;
uniform int lutSize;
layout(location = 0) out vec4 outSdrColor;
layout(location = 1) out vec4 outGainMapColor;
)") + previewcurve::kGainGlsl + R"(
void main() {
  vec4 hdr = clamp(texture(srcTexture, v_texcoord), 0.0, 1.0);
  float size = float(lutSize);
  vec3 coord = (hdr.rgb * size + 0.5) / (size + 1.0);
  vec3 sdr = texture(lutTexture, coord).rgb;
  outSdrColor = vec4(clamp(sdr, 0.0, 1.0), 1.0);
  outGainMapColor = previewGain(sdr, hdr.rgb);
}
)";

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPUPreviewLutRender

GPUPreviewLutRender::GPUPreviewLutRender() : m_LutSize(0), m_GainFactor(0.f), m_N(0.f) {}

GPUPreviewLutRender::~GPUPreviewLutRender() = default;

int GPUPreviewLutRender::init() {
  // process binds these samplers at the literal locations 0 to 4, matching the order of this list.
  return initProgram(kFragmentShader.c_str(), {"srcTexture", "lutTexture", "srgbToLinearCurve",
                                               "oetfHlgInvCurve", "ootfHlgCurve"});
}

// Holds one more reference on the LUT texture until the next call replaces it.
int GPUPreviewLutRender::setLutTexture(GLTexture3D* texture) {
  m_LutTexture = texture;
  return 0;
}

int GPUPreviewLutRender::setsrgbToLinearCurve(GLTexture2D* texture) {
  m_SrgbToLinearCurve = texture;
  return 0;
}

int GPUPreviewLutRender::setoetfHlgInvCurve(GLTexture2D* texture) {
  m_OetfHlgInvCurve = texture;
  return 0;
}

int GPUPreviewLutRender::setootfHlgCurve(GLTexture2D* texture) {
  m_OotfHlgCurve = texture;
  return 0;
}

// lutSize is stored as given; GPUPreviewLut passes the node count minus one, which the shader's
// coordinate formula expects.
int GPUPreviewLutRender::setParams(int lutSize, float gainFactor, float n) {
  m_LutSize = lutSize;
  m_GainFactor = gainFactor;
  m_N = n;
  return 0;
}

int GPUPreviewLutRender::process(int x, int y, unsigned srcTextureId, int width, int height) {
  if (beginPass(x, y, width, height) != 0) return -1;
  bindSampler(0, 0, srcTextureId, GL_TEXTURE_2D);
  // The LUT and curve members must be set here; GPUPreviewLut::process checks them for null and
  // sets them right before this call.
  bindSampler(1, 1, m_LutTexture->getTextureId(), m_LutTexture->getTextureTarget());
  bindSampler(2, 2, m_SrgbToLinearCurve->getTextureId(), m_SrgbToLinearCurve->getTextureTarget());
  bindSampler(3, 3, m_OetfHlgInvCurve->getTextureId(), m_OetfHlgInvCurve->getTextureTarget());
  bindSampler(4, 4, m_OotfHlgCurve->getTextureId(), m_OotfHlgCurve->getTextureTarget());
  m_Program->set("lutSize", m_LutSize);
  m_Program->set("gainFactor", m_GainFactor);
  m_Program->set("n", m_N);
  return endPass();
}

// ---------------------------------------------------------------------------------------------
// GPUPreviewLut

GPUPreviewLut::GPUPreviewLut()
    : m_OdtLut(nullptr),
      m_OdtDstLut(nullptr),
      m_LutSize(-1),
      m_LutSizeAll(-1),
      m_SrgbToLinearCurve{},
      m_OetfHlgInvCurve{},
      m_OotfHlgCurve{},
      m_SetPath{},
      m_OdtPath{},
      gainFactor(0.f),
      n(0.f) {}

// freeBuffers nulls each pointer it frees, so running it after an earlier destroy frees nothing
// twice.
GPUPreviewLut::~GPUPreviewLut() { freeBuffers(); }

// The curve textures are built before the buffers, so a later -1 still leaves them for destroy to
// recycle.
int GPUPreviewLut::init() {
  setsrgbToLinearCurve();
  setoetfHlgInvCurve();
  setootfHlgCurve();
  std::snprintf(m_SetPath, sizeof(m_SetPath), "%s", "/odm/etc/camera/basictone/setting");
  std::snprintf(m_OdtPath, sizeof(m_OdtPath), "%s", "/odm/etc/camera/basictone/odt");
  ODT_LOGI("Using_SetPath: %s\n", m_SetPath);
  ODT_LOGI("Using ODTPath: %s\n", m_OdtPath);
  // The buffers are allocated only when missing, so a repeated init reuses them and only reloads
  // the LUT.
  if (m_OdtLut == nullptr) {
    m_OdtLut = static_cast<float*>(hr_ixen::Native::malloc(kOdtLutBytes, HR_FILE_LINE));
  }
  if (m_OdtLut == nullptr) {
    ODT_LOGI("[GPUPreviewLut] NULL == m_OdtLut\n");
    return -1;
  }
  if (m_OdtDstLut == nullptr) {
    m_OdtDstLut = static_cast<uint16_t*>(hr_ixen::Native::malloc(kOdtDstLutBytes, HR_FILE_LINE));
  }
  if (m_OdtDstLut == nullptr) {
    ODT_LOGI("[GPUPreviewLut] NULL == m_OdtDstLut\n");
    return -1;
  }
  // A failed load keeps both buffers; destroy or the destructor frees them.
  if (loadLut() != 0) {
    ODT_LOGI("[GPUPreviewLut] loadLut return error\n");
    return -1;
  }
  return 0;
}

int GPUPreviewLut::loadContext() {
  m_Render = new GPUPreviewLutRender();
  return m_Render->init();
}

int GPUPreviewLut::setsrgbToLinearCurve() {
  previewcurve::fillSrgbToLinear(m_SrgbToLinearCurve);
  m_SrgbToLinearCurveTexture = previewcurve::makeTexture(m_SrgbToLinearCurve);
  return 0;
}

int GPUPreviewLut::setoetfHlgInvCurve() {
  previewcurve::fillHlgInverseOetf(m_OetfHlgInvCurve);
  m_OetfHlgInvCurveTexture = previewcurve::makeTexture(m_OetfHlgInvCurve);
  return 0;
}

int GPUPreviewLut::setootfHlgCurve() {
  previewcurve::fillHlgOotf(m_OotfHlgCurve);
  m_OotfHlgCurveTexture = previewcurve::makeTexture(m_OotfHlgCurve);
  return 0;
}

int GPUPreviewLut::setParams(float gainFactor, float n) {
  this->gainFactor = gainFactor;
  this->n = n;
  return 0;
}

int GPUPreviewLut::process(unsigned srcTextureId, unsigned dstTextureId, unsigned gainMaskTextureId,
                           int width, int height) {
  GLStagePass pass({dstTextureId, gainMaskTextureId});
  // The pass has already cleared both outputs here; without a render that is all process does.
  if (m_Render == nullptr) return 0;
  // A failed or missing init leaves nothing to sample.
  if (m_LutTexture == nullptr || m_SrgbToLinearCurveTexture == nullptr ||
      m_OetfHlgInvCurveTexture == nullptr || m_OotfHlgCurveTexture == nullptr) {
    return -1;
  }
  m_Render->setPosVertices(glstage::kQuadPositions);
  m_Render->setTexVertices(glstage::kQuadTexCoords);
  m_Render->setLutTexture(m_LutTexture);
  m_Render->setsrgbToLinearCurve(m_SrgbToLinearCurveTexture);
  m_Render->setoetfHlgInvCurve(m_OetfHlgInvCurveTexture);
  m_Render->setootfHlgCurve(m_OotfHlgCurveTexture);
  // The shader's size + 1 must equal the node count, so lutSize is passed as m_LutSize - 1: 33
  // nodes give 32.
  m_Render->setParams(m_LutSize - 1, gainFactor, n);
  return m_Render->process(0, 0, srcTextureId, width, height);
}

void GPUPreviewLut::unloadContext() { glstage::releaseRender(m_Render); }

// The buffers are freed first. The LUT texture is the one made by loadLut, and the curve textures
// are those made by init.
int GPUPreviewLut::destroy() {
  freeBuffers();
  glstage::recycleTexture(m_LutTexture);
  glstage::recycleTexture(m_OotfHlgCurveTexture);
  glstage::recycleTexture(m_OetfHlgInvCurveTexture);
  glstage::recycleTexture(m_SrgbToLinearCurveTexture);
  return 0;
}

// Each buffer is detached from memory tracing before it is freed, and its pointer is then nulled.
void GPUPreviewLut::freeBuffers() {
  if (m_OdtDstLut != nullptr) {
    MemoryTraceHook_detachHeapBufferTrace(m_OdtDstLut);
    hr_ixen::Native::free(m_OdtDstLut, HR_FILE_LINE);
    m_OdtDstLut = nullptr;
  }
  if (m_OdtLut != nullptr) {
    MemoryTraceHook_detachHeapBufferTrace(m_OdtLut);
    hr_ixen::Native::free(m_OdtLut, HR_FILE_LINE);
    m_OdtLut = nullptr;
  }
}

// Needs the folders and buffers set up by init. A path truncated by snprintf returns -1 rather
// than opening a wrong file.
int GPUPreviewLut::loadLut() {
  if (m_OdtLut == nullptr || m_OdtDstLut == nullptr) return -1;
  char path[512];
  if (std::snprintf(path, sizeof(path), "%s/VedArir_Master.ini", m_SetPath) >=
      static_cast<int>(sizeof(path))) {
    return -1;  // the folders set by init always fit
  }
  ODT_LOGI("VedArir_Setting: %s\n", path);
  char section[] = "ODTLut";
  char key[] = "lut_size";
  // The range check below runs on whatever value m_LutSize holds after this call, so the
  // constructor's -1 would also be rejected.
  readIniKeyInt(section, key, path, &m_LutSize);
  ODT_LOGI("ODTLutSize: %d\n", m_LutSize);
  // The buffers hold a cube of at most 64 nodes a side; fewer than 2 is no cube at all.
  if (m_LutSize < kMinLutSize || m_LutSize > kMaxLutSize) {
    ODT_LOGI("ODTLutSize %d is out of range [%d, %d]!\n", m_LutSize, kMinLutSize, kMaxLutSize);
    return -1;
  }
  // A 33-node cube gives 35,937 nodes, so 107,811 floats are read below; the range check keeps
  // this within kMaxLutNodes.
  m_LutSizeAll = m_LutSize * m_LutSize * m_LutSize;
  ODT_LOGI("m_LutSizeAll: %d\n", m_LutSizeAll);

  if (std::snprintf(path, sizeof(path), "%s/%s", m_OdtPath, "ODT_Photo") >=
      static_cast<int>(sizeof(path))) {
    return -1;
  }
  // The file is read as raw native floats, three per node, straight into m_OdtLut.
  FILE* file = std::fopen(platform::devicePath(path).c_str(), "rb");
  if (file == nullptr) {
    ODT_LOGI("can't open ODTLut file!\n");
    return -1;
  }
  const size_t nodes = static_cast<size_t>(m_LutSizeAll);
  const size_t read = std::fread(m_OdtLut, sizeof(float), 3 * nodes, file);
  std::fclose(file);
  // A short file fails here before any texture is made from the partly filled buffer.
  if (read != 3 * nodes) {
    ODT_LOGI("ODTLut file holds %zu of %zu floats!\n", read, 3 * nodes);
    return -1;
  }

  // Planes red, green, blue (red fastest within a plane) to interleaved half-float RGB texels.
  m_LutTexture = glstage::halfCubeTexture(m_OdtLut, m_LutSize, m_OdtDstLut);
  // Id 0 is not a GL texture name, so it marks a failed upload.
  if (m_LutTexture->getTextureId() == 0) {
    ODT_LOGI("0 == m_LutTexture->getTextureId()\n");
    return -1;
  }
  return 0;
}
