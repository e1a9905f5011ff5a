// The render of the 3D LUT tone pass. Its fragment shader is assembled at init from pieces chosen
// by the input and output formats, the camera mode, the merge / ODT / vignette flags and the LUT
// switches:
//   header, LUT sampler (odt or merge, by the selection table), vignette piece (vignette flag and
//   switch 1), one lookup3dLut function (by input format and camera mode), the body (RGB, NV21
//   or NV12 order), the LUT line, the dither line, and the end (+0.5 / maxValueOut for a 10-bit
//   input to an 8-bit output).
// Each piece added is logged as "<prefix>add ..." with the render's prefix.
//
// Selection table (M merge flag, O ODT flag; switches LMT, SC, CWCM, ODT):
//   M0 O1: ODT = 1 -> odt; otherwise none.
//   M1 O0: (1,1,1), (0,1,1) or (1,0,0) for (LMT, SC, CWCM) -> merge; otherwise none.
//   M0 O0: none (the pass copies).
//   M1 O1: all four non-zero, or LMT = ODT = 0 with SC and CWCM non-zero -> merge; otherwise
//          init and process fail with "Not support this SwitchSet!\n".
// process binds the chosen LUT texture at unit 1 (odt: the third 3D texture, merge: the fourth)
// and refuses (-1) a pass whose LUT, vignette or dither texture is missing.
//
// The LUT levels imergeLutLevel and iodtLutLevel are float uniforms of the shader and are set
// as floats, like dvig.
#pragma once

#include <string>

#include "frameworks/gpu/gl/GLStage.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture3D.h"
#include "modules/3dlut/BasicToneTypes.h"

class BasicToneRender : public GLStageRender {
 public:
  // The render's vertex shader: a_position passes through, a_texcoord goes on as v_texCoord.
  static const char kVertexShader[];

  BasicToneRender();
  ~BasicToneRender() override;

  // Assembles, compiles and links the shader. 0, or -1 for a refused switch set or a program
  // that failed to build.
  int init(ImageFormatType in, ImageFormatType out, bool merge, bool odt, bool vig, CamMode camMode,
           int reserved, int lmt, int sc, int cwcm, int odtSwitch, int vigSwitch);
  int setImageSize(int width, int height);
  // Plain pointers: the caller keeps the textures alive while the render may draw with them.
  int setLutTexture(GLTexture3D* lut0, GLTexture3D* lut1, GLTexture3D* odtLut,
                    GLTexture3D* mergeLut, GLTexture2D* vigTable, GLTexture2D* ditherTable);
  int setParams(float fScale, float fValScale, int mergeLutLevel, int odtLutLevel, float fStr,
                int dvig);
  // One draw with the source at unit 0; -1 without a program, for a refused switch set or a
  // missing texture.
  int process(unsigned srcTextureId, int x, int y, int width, int height);
  int destroy();

  // The fragment shader text of the last init ("" for a refused switch set).
  const std::string& fragmentSource() const { return m_FragmentSource; }

 protected:
  struct Variant {
    const char* prefix;  // of the progress lines: "BasicToneRender::"
    const char* file;    // source base name printed by the progress lines
    bool preview;        // YUV-target header, full-range YUV 10-bit lookup, NV21 default body
  };
  explicit BasicToneRender(const Variant& variant);

 private:
  enum class LutPiece { kNone, kOdt, kMerge, kRefused };

  LutPiece selectLut() const;
  // The label of the bind log line of the chosen LUT.
  const char* bindLabel() const;
  std::string assemble();

  Variant m_Variant;
  ImageFormatType m_InFormat;
  ImageFormatType m_OutFormat;
  bool m_Merge;
  bool m_Odt;
  bool m_Vig;
  CamMode m_CamMode;
  int m_Reserved;
  int m_LMTSwitch;
  int m_SCSwitch;
  int m_CWCMSwitch;
  int m_ODTSwitch;
  int m_VigSwitch;
  float m_fStr;
  int m_dvig;
  int m_ImageWidth;
  int m_ImageHeight;
  GLTexture3D* m_Lut3D[4];
  GLTexture2D* m_VigTable;
  GLTexture2D* m_DitherTable;
  float m_fScale;
  float m_fValScale;
  int m_MergeLutLevel;
  int m_OdtLutLevel;
  LutPiece m_Piece;
  bool m_VigPiece;
  std::string m_FragmentSource;
};
