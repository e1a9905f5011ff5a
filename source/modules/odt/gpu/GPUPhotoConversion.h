// What the two colour-conversion stages of the GL photo path share: a render that draws its
// source texture (kept with a reference) into a viewport of the destination's size, and the
// pass itself (destination attached with its own target, no clear, a GL finish at the end).
#pragma once

#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLStage.h"

class GPUPhotoConversionRender : public GLStageRender {
 public:
  ~GPUPhotoConversionRender() override;

  // Compiles the program; 0, or -1 when it failed to compile or link.
  int init();
  // Holds the source (one more reference) for the next pass; 0.
  int setSrcTexture(GLTexture2D* src);
  // Viewport (x, y, dstWidth, dstHeight); the source at unit 0 with its own id and target.
  // -1 without a linked program (nothing drawn), else 0.
  int process(int x, int y, int srcWidth, int srcHeight, int dstWidth, int dstHeight);

 protected:
  explicit GPUPhotoConversionRender(const char* fragmentSource);

 private:
  const char* m_FragmentSource;
  smart_pointer<GLTexture2D> m_SrcTexture;
};

namespace glstage {

// One conversion pass of src into dst through render (may be null: nothing is drawn). -1 for a
// null texture (no GL call) or a program that was not built, else 0.
int runPhotoConversion(GPUPhotoConversionRender* render, GLTexture2D* src, GLTexture2D* dst);

}  // namespace glstage
