// Gain-mask pass: from an SDR texture and the HLG HDR texture it was made from, the per-channel
// gain log(hdrLinear / (sdrLinear + 1e-6) * N) / gainFactor, clamped to [0, 1], with the
// transfer functions evaluated in the shader.
#pragma once

#include "frameworks/gpu/gl/GLStage.h"

class GPUCalGainMapRender : public GLStageRender {
 public:
  GPUCalGainMapRender();
  ~GPUCalGainMapRender() override;

  // Compiles the program; 0, or -1 when it failed to compile or link.
  int init();
  // Note the order: gainFactor first.
  int setParams(float gainFactor, float N);
  // -1 without a linked program (nothing drawn), else 0.
  int process(int x, int y, unsigned sdrTextureId, unsigned hdrTextureId, int width, int height);

 private:
  float m_GainFactor;
  float m_N;
};

class GPUCalGainMap : public Object {
 public:
  GPUCalGainMap();
  ~GPUCalGainMap() override;

  virtual int init();
  virtual int loadContext();
  // Draws the gain of (sdr, hdr) into gainMaskTextureId, then glFinish (also without a render).
  // -1 when the loaded program failed to compile or link, else 0.
  virtual int process(unsigned sdrTextureId, unsigned hdrTextureId, unsigned gainMaskTextureId,
                      int width, int height, float N, float gainFactor);
  virtual void unloadContext();
  virtual int destroy();

 private:
  smart_pointer<GPUCalGainMapRender> m_Render;
};
