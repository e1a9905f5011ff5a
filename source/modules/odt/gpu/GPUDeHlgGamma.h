// HLG to sRGB through two row-major GL_R32F curve textures handed in by the caller: a 1024-entry
// de-HLG curve, then a 65536-entry sRGB curve. Alpha comes from the source.
#pragma once

#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLStage.h"

class GPUDeHlgGammaRender : public GLStageRender {
 public:
  GPUDeHlgGammaRender();
  ~GPUDeHlgGammaRender() override;

  // Compiles the program; 0, or -1 when it failed to compile or link.
  int init();
  // Takes a reference on each curve; 0.
  int setDehlgCurve(GLTexture2D* curve);
  int setSrgbCurve(GLTexture2D* curve);
  // Needs both curves set. -1 without a linked program (nothing drawn), else 0.
  int process(int x, int y, unsigned srcTextureId, int width, int height);

 private:
  smart_pointer<GLTexture2D> m_DehlgCurve;
  smart_pointer<GLTexture2D> m_SrgbCurve;
};

class GPUDeHlgGamma : public Object {
 public:
  GPUDeHlgGamma();
  ~GPUDeHlgGamma() override;

  virtual int init();
  virtual int loadContext();
  // Takes a reference on both curves, replacing earlier ones; 0.
  virtual int setCurve(GLTexture2D* dehlgCurve, GLTexture2D* srgbCurve);
  // -1 for an id of -1, for a missing curve, for a curve narrower than one texel, or when the
  // loaded program failed to compile or link; else 0. No clear, no flush.
  virtual int process(unsigned srcTextureId, unsigned dstTextureId, int width, int height);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<GPUDeHlgGammaRender> m_Render;
  smart_pointer<GLTexture2D> m_DehlgCurve;
  smart_pointer<GLTexture2D> m_SrgbCurve;
};
