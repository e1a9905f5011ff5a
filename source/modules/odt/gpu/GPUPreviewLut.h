// The preview and gallery pass of a master engine: tone-maps an HLG HDR texture to SDR through
// the ODT 3D LUT of the tuning folder and writes, in the same pass, the gain mask relating the
// HDR input to the SDR result. Follows the GL stage shape (GLStage.h).
#pragma once

#include <stdint.h>

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLStage.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture3D.h"
#include "modules/odt/gpu/PreviewCurves.h"

class GPUPreviewLutRender : public GLStageRender {
 public:
  GPUPreviewLutRender();
  ~GPUPreviewLutRender() override;

  // Compiles the shared vertex shader and the LUT fragment shader; 0, or -1 when the program
  // failed.
  int init();
  int setLutTexture(GLTexture3D* texture);
  int setsrgbToLinearCurve(GLTexture2D* texture);
  int setoetfHlgInvCurve(GLTexture2D* texture);
  int setootfHlgCurve(GLTexture2D* texture);
  // lutSize is the cube edge minus 1.
  int setParams(int lutSize, float gainFactor, float n);
  // Draws with the source at unit 0; -1 without a linked program.
  int process(int x, int y, unsigned srcTextureId, int width, int height);

 private:
  smart_pointer<GLTexture3D> m_LutTexture;
  smart_pointer<GLTexture2D> m_SrgbToLinearCurve;
  smart_pointer<GLTexture2D> m_OetfHlgInvCurve;
  smart_pointer<GLTexture2D> m_OotfHlgCurve;
  int m_LutSize;
  float m_GainFactor;
  float m_N;
};

class GPUPreviewLut : public Object {
 public:
  // The largest cube the LUT buffers hold.
  static constexpr int kMaxLutSize = 64;
  static constexpr int kMinLutSize = 2;

  GPUPreviewLut();
  ~GPUPreviewLut() override;

  // Curve tables and textures, tuning paths, LUT buffers and the LUT texture; needs a current
  // context. 0, or -1 after a logged failure (what was made stays until destroy).
  virtual int init();
  // Creates the render in the current context; 0, or -1 when its program failed.
  virtual int loadContext();
  virtual int setsrgbToLinearCurve();
  virtual int setoetfHlgInvCurve();
  virtual int setootfHlgCurve();
  virtual int setParams(float gainFactor, float n);
  // One pass: SDR colour to dstTextureId (attachment 0), gain mask to gainMaskTextureId
  // (attachment 1). Without a render both are only cleared (0); -1 when the render's program
  // failed or init left no LUT or curve texture.
  virtual int process(unsigned srcTextureId, unsigned dstTextureId, unsigned gainMaskTextureId,
                      int width, int height);
  virtual void unloadContext();
  virtual int destroy();

  // Reads "[ODTLut] lut_size" of the tuning INI and the planar "ODT_Photo" cube, and uploads it
  // as an N x N x N GL_RGB16F texture. 0, or -1 (logged) for a missing file, a size outside
  // kMinLutSize..kMaxLutSize, a short file or a failed texture.
  int loadLut();

 private:
  void freeBuffers();

  smart_pointer<GPUPreviewLutRender> m_Render;
  smart_pointer<GLTexture3D> m_LutTexture;
  smart_pointer<GLTexture2D> m_SrgbToLinearCurveTexture;
  smart_pointer<GLTexture2D> m_OetfHlgInvCurveTexture;
  smart_pointer<GLTexture2D> m_OotfHlgCurveTexture;
  float* m_OdtLut;
  uint16_t* m_OdtDstLut;
  int m_LutSize;
  int m_LutSizeAll;
  float m_SrgbToLinearCurve[previewcurve::kSize];
  float m_OetfHlgInvCurve[previewcurve::kSize];
  float m_OotfHlgCurve[previewcurve::kSize];
  char m_SetPath[512];
  char m_OdtPath[512];
  float gainFactor;
  float n;
};
