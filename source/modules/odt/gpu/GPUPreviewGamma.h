// The preview and gallery pass of a non-master engine: a 3 x 3 colour matrix and a 1024-entry
// tone curve, both handed in as textures, applied to an HLG HDR texture; writes the SDR result
// and the same gain mask as the LUT pass (GPUPreviewLut). Follows the GL stage shape
// (GLStage.h).
#pragma once

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLStage.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "modules/odt/gpu/PreviewCurves.h"

class GPUPreviewGammaRender : public GLStageRender {
 public:
  GPUPreviewGammaRender();
  ~GPUPreviewGammaRender() override;

  // Compiles the shared vertex shader and the gamma fragment shader; 0, or -1 when the program
  // failed.
  int init();
  int setsrgbToLinearCurve(GLTexture2D* texture);
  int setoetfHlgInvCurve(GLTexture2D* texture);
  int setootfHlgCurve(GLTexture2D* texture);
  int setParams(int curveWidth, float gainFactor, float n);
  // Draws with the caller's source, curve and matrix textures (GL_TEXTURE_2D) at units 0, 1
  // and 5; -1 without a linked program.
  int process(int x, int y, unsigned srcTextureId, unsigned curveTextureId, unsigned ccmTextureId,
              int width, int height);

 private:
  smart_pointer<GLTexture2D> m_SrgbToLinearCurve;
  smart_pointer<GLTexture2D> m_OetfHlgInvCurve;
  smart_pointer<GLTexture2D> m_OotfHlgCurve;
  int m_CurveWidth;
  float m_GainFactor;
  float m_N;
};

class GPUPreviewGamma : public Object {
 public:
  GPUPreviewGamma();
  ~GPUPreviewGamma() override;

  // The three curve tables and textures; needs a current context. 0.
  virtual int init();
  // Creates the render in the current context; 0, or -1 when its program failed.
  virtual int loadContext();
  virtual int setsrgbToLinearCurve();
  virtual int setoetfHlgInvCurve();
  virtual int setootfHlgCurve();
  // One pass: SDR colour to dstTextureId (attachment 0), gain mask to gainMaskTextureId
  // (attachment 1). curveTextureId is a curveWidth x (1024 / curveWidth) GL_R32F texture of the
  // tone curve, row by row; ccmTextureId a 9 x 1 GL_R32F texture of the matrix, row by row.
  // -1 for a curveWidth below 1 (nothing drawn or cleared); without a render both outputs are
  // only cleared (0); -1 when the render's program failed or init made no curve textures.
  virtual int process(unsigned srcTextureId, unsigned curveTextureId, unsigned dstTextureId,
                      unsigned gainMaskTextureId, unsigned ccmTextureId, int width, int height,
                      int curveWidth, float gainFactor, float n);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<GPUPreviewGammaRender> m_Render;
  smart_pointer<GLTexture2D> m_SrgbToLinearCurveTexture;
  smart_pointer<GLTexture2D> m_OetfHlgInvCurveTexture;
  smart_pointer<GLTexture2D> m_OotfHlgCurveTexture;
  float m_SrgbToLinearCurve[previewcurve::kSize];
  float m_OetfHlgInvCurve[previewcurve::kSize];
  float m_OotfHlgCurve[previewcurve::kSize];
};
