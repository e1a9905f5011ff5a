// Copies a texture into another (of another format), with alpha forced to 1.
#pragma once

#include "frameworks/gpu/gl/GLStage.h"

class GPUCvtFormatRender : public GLStageRender {
 public:
  GPUCvtFormatRender();
  ~GPUCvtFormatRender() override;

  // Compiles the program; 0, or -1 when it failed to compile or link.
  int init();
  // -1 without a linked program (nothing drawn), else 0.
  int process(int x, int y, unsigned srcTextureId, int width, int height);
};

class GPUCvtFormat : public Object {
 public:
  GPUCvtFormat();
  ~GPUCvtFormat() override;

  virtual int init();
  virtual int loadContext();
  // Copies srcTextureId into dstTextureId (no clear), then glFinish (also without a render).
  // -1 when the loaded program failed to compile or link, else 0.
  virtual int process(unsigned srcTextureId, unsigned dstTextureId, int width, int height);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<GPUCvtFormatRender> m_Render;
};
