// Draws an RGB texture into a destination of another size: each output pixel samples the source
// at its normalised coordinate, so the source texture's own filter decides (linear filtering
// gives a bilinear resize).
#pragma once

#include "frameworks/gpu/gl/GLFramebuffer.h"
#include "frameworks/gpu/gl/GLStage.h"

class RgbBilinearResizeRender : public GLStageRender {
 public:
  RgbBilinearResizeRender();
  ~RgbBilinearResizeRender() override;

  // Compiles the program; 0, or -1 when it failed to compile or link.
  int init();
  int setAlignCorners(bool alignCorners);
  // Viewport of the destination size. -1 without a linked program (nothing drawn), else 0.
  int process(unsigned srcTextureId, int x, int y, int srcWidth, int srcHeight, int dstWidth,
              int dstHeight);

 private:
  bool m_AlignCorners;
};

class RgbBilinearResize : public Object {
 public:
  RgbBilinearResize();
  ~RgbBilinearResize() override;

  virtual int init();
  virtual int loadContext();
  // Stored and handed to the render; the pass does not use it.
  virtual int setAlignCorners(bool alignCorners);
  // -1 for an id of -1, or when the loaded program failed to compile or link; else 0.
  virtual int process(unsigned srcTextureId, unsigned dstTextureId, int srcWidth, int srcHeight,
                      int dstWidth, int dstHeight);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<RgbBilinearResizeRender> m_Render;
  smart_pointer<GLFramebuffer> m_Framebuffer;
  bool m_AlignCorners;
};
