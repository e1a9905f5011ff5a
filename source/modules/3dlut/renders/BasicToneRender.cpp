/*
 * Builds and drives the fragment shader of the 3D LUT tone pass. init stores the formats, flags
 * and switches, lets selectLut pick at most one LUT piece, decides the vignette piece and gives
 * the text from assemble to initProgram. A refused switch set stops there with -1 and an empty
 * source. setLutTexture and setParams only store pointers and values, which process reads on every
 * draw. process checks that the chosen pieces have their textures, binds them with the source,
 * sets the uniforms and ends the pass.
 */
#include "modules/3dlut/renders/BasicToneRender.h"

#include "algocore/utils/Log.h"
#include "algocore/utils/Utils.h"

namespace {

constexpr char kPrefix[] = "BasicToneRender::";

// #extension lines must come before any declaration, so the preview's YUV-target extension is
// appended between this text and kHeaderBody, never after it.
const char kHeader[] = R"(#version 320 es
#extension GL_OES_EGL_image_external_essl3 : require
)";
const char kYuvTargetExtension[] = "#extension GL_EXT_YUV_target : require\n";
// Every piece below reads these names. process sets maxValueIn and maxValueOut to 255 for formats
// 5 and 6 and to 1023 for any other format.
const char kHeaderBody[] = R"(precision highp float;
precision highp sampler2D;
precision highp sampler3D;
precision highp int;
uniform sampler2D yuvTexture;
uniform float fScale;
uniform float fValScale;
uniform float imergeLutLevel;
uniform float iodtLutLevel;
uniform float maxValueIn;
uniform float maxValueOut;
in vec2 v_texCoord;
out vec4 outColor;
)";

const char kOdtSampler[] = "uniform sampler3D odtLutTexture;\n";
const char kMergeSampler[] = "uniform highp sampler3D mergeLutTexture;\n";

// Only the first channel changes: y = 1 - (1 - Y)^(gain^fStr), then dvig * d / maxValueIn is added
// and the sum is clamped to 0..1. With fStr = 0 the exponent is 1, so Y only gets the dither. With
// Y = 0.5 and gain^fStr = 2, y = 1 - 0.25 = 0.75.
const char kVignette[] = R"(uniform sampler2D vigTableTexture;
uniform sampler2D ditherTableTexture;
uniform float fStr;
uniform float dvig;
vec4 ditherTable(vec3 yuv, vec2 coord) {
  float gain = texture(vigTableTexture, coord).r;
  float d = texture(ditherTableTexture, coord).r;
  float y = 1.0 - pow(1.0 - yuv.r, pow(gain, fStr));
  y = clamp(y + dvig * d / maxValueIn, 0.0, 1.0);
  return vec4(y, yuv.g, yuv.b, 1.0);
}
)";

// 10-bit RGB input: the clamped colour addresses the texel centres of a (size + 1)^3 cube.
const char kLookup10Bit[] = R"(vec4 lookup3dLut(vec3 c, highp sampler3D lut, float size) {
  vec3 coord = (clamp(c, 0.0, 1.0) * size + 0.5) / (size + 1.0);
  vec3 s = texture(lut, coord).rgb;
  return vec4(clamp(s.r, 0.0, 1.0), clamp(s.g, 0.0, 1.0), clamp(s.b, 0.0, 1.0), 1.0);
}
)";

// Limited-range YUV in and out (camera mode 5), with the luma and chroma offsets given.
std::string lookupDolby(const char* lumaOffset, const char* chromaCentre) {
  // The luma offset and chroma centre are pasted into the shader as text, so they must be valid
  // GLSL float literals. The colour goes to RGB for the cube and back to YUV with the 0.299 /
  // 0.587 / 0.114 weights. The chroma is re-centred and each channel clamped to 0..1, and the cube
  // coordinate uses the same texel-centre formula as kLookup10Bit.
  return std::string(R"(vec4 lookup3dLut(vec3 c, highp sampler3D lut, float size) {
  float x = c.r - )") +
         lumaOffset + R"(;
  float u = c.g - )" +
         chromaCentre + R"(;
  float v = c.b - )" +
         chromaCentre + R"(;
  vec3 rgb = vec3(1.167570 * x + 0.000067 * u + 1.683747 * v,
                  1.167570 * x - 0.187850 * u - 0.6522 * v,
                  1.167570 * x + 2.148097 * u + 0.000154 * v);
  vec3 coord = (clamp(rgb, 0.0, 1.0) * size + 0.5) / (size + 1.0);
  vec3 s = texture(lut, coord).rgb;
  float y = clamp(0.299 * s.r + 0.587 * s.g + 0.114 * s.b, 0.0, 1.0);
  float cb = clamp(-0.169 * s.r - 0.331 * s.g + 0.5 * s.b + )" +
         chromaCentre + R"(, 0.0, 1.0);
  float cr = clamp(0.5 * s.r - 0.419 * s.g - 0.081 * s.b + )" +
         chromaCentre + R"(, 0.0, 1.0);
  return vec4(y, cb, cr, 1.0);
}
)";
}

// Full-range YUV in and out, with the chroma centre given.
std::string lookupFullRange(const char* chromaCentre) {
  // Same shape as lookupDolby, without a luma offset or the 1.16757 gain. For c = (Y, centre,
  // centre), u and v are 0 and rgb = (Y, Y, Y), so a grey input addresses the cube's grey
  // diagonal.
  return std::string(R"(vec4 lookup3dLut(vec3 c, highp sampler3D lut, float size) {
  float u = c.g - )") +
         chromaCentre + R"(;
  float v = c.b - )" +
         chromaCentre + R"(;
  vec3 rgb = vec3(c.r + 1.40144 * v, c.r - 0.34486 * u - 0.71462 * v, c.r + 1.771484 * u);
  vec3 coord = (clamp(rgb, 0.0, 1.0) * size + 0.5) / (size + 1.0);
  vec3 s = texture(lut, coord).rgb;
  float y = clamp(0.29928 * s.r + 0.586914 * s.g + 0.114258 * s.b, 0.0, 1.0);
  float cb = clamp(-0.168736 * s.r - 0.331264 * s.g + 0.5 * s.b + )" +
         chromaCentre + R"(, 0.0, 1.0);
  float cr = clamp(0.5 * s.r - 0.418688 * s.g - 0.081312 * s.b + )" +
         chromaCentre + R"(, 0.0, 1.0);
  return vec4(y, cb, cr, 1.0);
}
)";
}

// Each later line overwrites dstYuv in turn, so the order swap, LUT, dither, end is also the order
// of the operations.
const char kMainStart[] = R"(void main() {
  vec4 dstYuv = texture(yuvTexture, v_texCoord);
)";
// Exchanges the second and third channels, so NV12 input reaches the lookup in the channel order
// that the NV21 body uses without any line.
const char kNv12Swap[] = "  dstYuv = vec4(dstYuv.r, dstYuv.b, dstYuv.g, 1.0);\n";
const char kOdtLine[] = "  dstYuv = lookup3dLut(dstYuv.rgb, odtLutTexture, iodtLutLevel);\n";
const char kMergeLine[] = "  dstYuv = lookup3dLut(dstYuv.rgb, mergeLutTexture, imergeLutLevel);\n";
const char kDitherLine[] = "  dstYuv = ditherTable(dstYuv.rgb, v_texCoord);\n";
// Adds half an 8-bit step to each channel before the write, 0.5 / 255 ≈ 0.00196, alpha included.
const char kEnd10To8Bit[] = "  outColor = dstYuv + 0.5 / maxValueOut;\n}\n";
const char kCommonEnd[] = "  outColor = dstYuv;\n}\n";

// Only formats 5 and 6 count as 8-bit; every other format, 9 included, takes the 10-bit lookups
// and the 1023 scale.
bool isEightBit(ImageFormatType format) { return format == 5 || format == 6; }

}  // namespace

const char BasicToneRender::kVertexShader[] = R"(#version 320 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texCoord;
void main() {
  gl_Position = a_position;
  v_texCoord = a_texcoord;
}
)";

// The plain render: its own prefix and file name, and none of the preview changes.
BasicToneRender::BasicToneRender()
    : BasicToneRender(Variant{kPrefix, HR_SOURCE_BASE_NAME, false}) {}

BasicToneRender::BasicToneRender(const Variant& variant)
    : m_Variant(variant),
      m_InFormat(0),
      m_OutFormat(0),
      m_Merge(false),
      m_Odt(false),
      m_Vig(false),
      m_CamMode(0),
      m_Reserved(0),
      m_LMTSwitch(0),
      m_SCSwitch(0),
      m_CWCMSwitch(0),
      m_ODTSwitch(0),
      m_VigSwitch(0),
      m_fStr(0.0f),
      m_dvig(0),
      m_ImageWidth(0),
      m_ImageHeight(0),
      m_Lut3D{},
      m_VigTable(nullptr),
      m_DitherTable(nullptr),
      m_fScale(0.0f),
      m_fValScale(0.0f),
      m_MergeLutLevel(0),
      m_OdtLutLevel(0),
      m_Piece(LutPiece::kNone),
      m_VigPiece(false) {}

BasicToneRender::~BasicToneRender() = default;

// The M1 O0 row tests the switches for exactly 1 but the M1 O1 row tests for non-zero, so a switch
// of 2 passes only the latter. Example, M1 O1 with LMT = SC = CWCM = 1 and ODT = 0: neither merge
// line matches, so the set is kRefused.
BasicToneRender::LutPiece BasicToneRender::selectLut() const {
  if (!m_Merge && m_Odt) return m_ODTSwitch == 1 ? LutPiece::kOdt : LutPiece::kNone;
  if (m_Merge && !m_Odt) {
    const bool sc = m_SCSwitch == 1 && m_CWCMSwitch == 1;
    // The first two terms together mean SC = CWCM = 1 with LMT 0 or 1. LMT = 2 with those switches
    // gives none.
    if ((m_LMTSwitch == 1 && sc) || (m_LMTSwitch == 0 && sc) ||
        (m_LMTSwitch == 1 && m_SCSwitch == 0 && m_CWCMSwitch == 0)) {
      return LutPiece::kMerge;
    }
    return LutPiece::kNone;
  }
  if (!m_Merge && !m_Odt) return LutPiece::kNone;
  const bool scCwcm = m_SCSwitch != 0 && m_CWCMSwitch != 0;
  if (scCwcm && m_LMTSwitch != 0 && m_ODTSwitch != 0) return LutPiece::kMerge;
  if (scCwcm && m_LMTSwitch == 0 && m_ODTSwitch == 0) return LutPiece::kMerge;
  return LutPiece::kRefused;
}

// Only names the log line. Under M1 O0 merge, LMT = 1 with SC = 1 gives lmtSCCWCM, LMT = 0 gives
// SCCWCM, and LMT = 1 with SC = 0 gives LMT.
const char* BasicToneRender::bindLabel() const {
  if (m_Piece == LutPiece::kOdt) return "only odt";
  if (m_Merge && m_Odt) return m_LMTSwitch != 0 ? "merge" : "merge sc cwcm";
  if (m_LMTSwitch == 1 && m_SCSwitch == 1) return "lmtSCCWCM";
  if (m_LMTSwitch == 0) return "SCCWCM";
  return "LMT";
}

// The declarations (samplers, ditherTable, lookup3dLut) must all precede main, which calls them.
// Exactly one lookup3dLut is added for every combination, even when no LUT piece is chosen and
// main never calls it.
std::string BasicToneRender::assemble() {
  const char* p = m_Variant.prefix;
  std::string text = kHeader;
  if (m_Variant.preview) text += kYuvTargetExtension;
  text += kHeaderBody;
  HR_LOGI_SP_AS(m_Variant.file, "%sadd Header", p);

  if (m_Piece == LutPiece::kOdt) {
    text += kOdtSampler;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd odt function", p);
  } else if (m_Piece == LutPiece::kMerge) {
    text += kMergeSampler;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd merge function", p);
  }
  if (m_VigPiece) {
    text += kVignette;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd vig function", p);
  }

  const bool eightBit = isEightBit(m_InFormat);
  // Format 9 in camera mode 0 takes kLookup10Bit, or the full-range lookup with centre 0.500489
  // for the preview. Format 9 in mode 5 takes the 10-bit offsets, format 5 in mode 5 the 8-bit
  // offsets, and format 5 in any other mode the 8-bit full-range lookup.
  if (!eightBit && m_CamMode != 5) {
    if (m_Variant.preview) {
      text += lookupFullRange("0.500489");
    } else {
      text += kLookup10Bit;
    }
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Lookup3dLut10BitFunction", p);
  } else if (!eightBit) {
    text += lookupDolby("0.062561", "0.500489");
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Lookup3dLut10BitDolbyFunction", p);
  } else if (m_CamMode == 5) {
    text += lookupDolby("0.062745", "0.501961");
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Lookup3dLut8BitDolbyFunction", p);
  } else {
    text += lookupFullRange("0.501961");
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Lookup3dLut8BitFunction", p);
  }

  text += kMainStart;
  // Format 6 is the only format that gets a line. Formats 5 and 9, and every format for the
  // preview, leave the channels as read; the RGB case differs from NV21 only in its log line.
  if (m_InFormat == 6) {
    text += kNv12Swap;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Nv12 Body", p);
  } else if (m_InFormat == 5 || m_InFormat == 9 || m_Variant.preview) {
    // The preview render takes every other input as NV21-ordered YUV too.
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Nv21 Body", p);
  } else {
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Rgb Body", p);
  }

  // The level uniform is the lookup's size, so it must be one less than the bound cube's edge.
  // With level 32, (c * 32 + 0.5) / 33 hits the centres of texels 0 to 32 of a 33-texel edge.
  if (m_Piece == LutPiece::kOdt) {
    text += kOdtLine;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd only odt body", p);
  } else if (m_Piece == LutPiece::kMerge) {
    text += kMergeLine;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd merge body", p);
  }
  if (m_VigPiece) {
    text += kDitherLine;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd vig body", p);
  }

  // Only input 9 gets the half-step end; other 10-bit inputs going to an 8-bit output take the
  // common end.
  if (m_InFormat == 9 && isEightBit(m_OutFormat)) {
    text += kEnd10To8Bit;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd 10bit To 8bit End", p);
  } else {
    text += kCommonEnd;
    HR_LOGI_SP_AS(m_Variant.file, "%sadd Common End", p);
  }
  return text;
}

int BasicToneRender::init(ImageFormatType in, ImageFormatType out, bool merge, bool odt, bool vig,
                          CamMode camMode, int reserved, int lmt, int sc, int cwcm, int odtSwitch,
                          int vigSwitch) {
  // The old program is released first, so a re-init that is refused or fails to build leaves no
  // program from the previous settings.
  GLStageRender::destroy();
  m_Program.clear();
  m_InFormat = in;
  m_OutFormat = out;
  m_Merge = merge;
  m_Odt = odt;
  m_Vig = vig;
  m_CamMode = camMode;
  m_Reserved = reserved;
  m_LMTSwitch = lmt;
  m_SCSwitch = sc;
  m_CWCMSwitch = cwcm;
  m_ODTSwitch = odtSwitch;
  m_VigSwitch = vigSwitch;
  m_Piece = selectLut();
  // Only a vignette switch of exactly 1 adds the piece; the vignette flag alone does not.
  m_VigPiece = m_Vig && m_VigSwitch == 1;
  m_FragmentSource.clear();
  if (m_Piece == LutPiece::kRefused) {
    ODT_LOGI("Not support this SwitchSet!\n");
    return -1;
  }
  m_FragmentSource = assemble();
  // The order of the sampler names gives the indices 0 to 4 that process passes to bindSampler.
  return initProgram(
      m_FragmentSource.c_str(),
      {"yuvTexture", "odtLutTexture", "mergeLutTexture", "vigTableTexture", "ditherTableTexture"},
      kVertexShader);
}

// Only stored; process draws with the rectangle it is given.
int BasicToneRender::setImageSize(int width, int height) {
  m_ImageWidth = width;
  m_ImageHeight = height;
  return 0;
}

// The pointers are stored as given, nulls included; process checks the ones that the chosen pieces
// need.
int BasicToneRender::setLutTexture(GLTexture3D* lut0, GLTexture3D* lut1, GLTexture3D* odtLut,
                                   GLTexture3D* mergeLut, GLTexture2D* vigTable,
                                   GLTexture2D* ditherTable) {
  m_Lut3D[0] = lut0;
  m_Lut3D[1] = lut1;
  m_Lut3D[2] = odtLut;
  m_Lut3D[3] = mergeLut;
  m_VigTable = vigTable;
  m_DitherTable = ditherTable;
  return 0;
}

// The integer levels and dvig are stored as given and become floats only when process sets the
// uniforms.
int BasicToneRender::setParams(float fScale, float fValScale, int mergeLutLevel, int odtLutLevel,
                               float fStr, int dvig) {
  m_fScale = fScale;
  m_fValScale = fValScale;
  m_MergeLutLevel = mergeLutLevel;
  m_OdtLutLevel = odtLutLevel;
  m_fStr = fStr;
  m_dvig = dvig;
  return 0;
}

int BasicToneRender::process(unsigned srcTextureId, int x, int y, int width, int height) {
  const char* p = m_Variant.prefix;
  HR_LOGI_SP_AS(m_Variant.file, "%sprocess", p);
  if (m_Piece == LutPiece::kRefused) {
    ODT_LOGI("Not support this SwitchSet!\n");
    return -1;
  }
  // Textures the chosen pieces sample must be there.
  GLTexture3D* lut = m_Piece == LutPiece::kOdt     ? m_Lut3D[2]
                     : m_Piece == LutPiece::kMerge ? m_Lut3D[3]
                                                   : nullptr;
  if (m_Piece != LutPiece::kNone && lut == nullptr) {
    ODT_LOGI("%s LUT texture is missing!\n", p);
    return -1;
  }
  if (m_VigPiece && (m_VigTable == nullptr || m_DitherTable == nullptr)) {
    ODT_LOGI("%s vignette or dither texture is missing!\n", p);
    return -1;
  }
  if (beginPass(x, y, width, height) != 0) return -1;
  bindSampler(0, 0, srcTextureId, GL_TEXTURE_2D);
  HR_LOGI_SP_AS(m_Variant.file, "m_YUVTextureHandle(%d)", m_SamplerLocations[0]);

  // Units follow the bound pieces: with a LUT the vignette and dither tables take units 2 and 3,
  // without one they take units 1 and 2.
  int unit = 1;
  if (lut != nullptr) {
    HR_LOGI_SP_AS(m_Variant.file, "%s%s", p, bindLabel());
    bindSampler(m_Piece == LutPiece::kOdt ? 1 : 2, unit, lut->getTextureId(),
                lut->getTextureTarget());
    unit = 2;
  }
  if (m_VigPiece) {
    HR_LOGI_SP_AS(m_Variant.file, "%svigTable", p);
    bindSampler(3, unit, m_VigTable->getTextureId(), m_VigTable->getTextureTarget());
    bindSampler(4, unit + 1, m_DitherTable->getTextureId(), m_DitherTable->getTextureTarget());
    m_Program->set("fStr", m_fStr);
    m_Program->set("dvig", static_cast<float>(m_dvig));
  }
  m_Program->set("fScale", m_fScale);
  m_Program->set("fValScale", m_fValScale);
  // The levels are float uniforms: set as int they would stay 0 and every look-up would read
  // the cube's centre.
  m_Program->set("imergeLutLevel", static_cast<float>(m_MergeLutLevel));
  m_Program->set("iodtLutLevel", static_cast<float>(m_OdtLutLevel));
  HR_LOGI_SP_AS(m_Variant.file, "Render set fScale(%f), fValScale(%f), iLutLevel(%d)", m_fScale,
                m_fValScale, m_OdtLutLevel);
  // For example, input 9 to output 5 sets maxValueIn to 1023 and maxValueOut to 255.
  m_Program->set("maxValueOut", isEightBit(m_OutFormat) ? 255.0f : 1023.0f);
  m_Program->set("maxValueIn", isEightBit(m_InFormat) ? 255.0f : 1023.0f);
  return endPass();
}

// Releases the stage only; the switches and fragmentSource() stay as the last init left them.
int BasicToneRender::destroy() {
  GLStageRender::destroy();
  return 0;
}
