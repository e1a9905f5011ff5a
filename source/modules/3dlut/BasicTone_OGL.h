// The 3D LUT tone GL stage: loads the LUT set of the tuning folders (BasicTone), uploads the ODT
// cube as a half-float 3D texture and draws one full-screen pass with BasicToneRender. The
// engine uses it for RGB input and output (formats 8 and 8); other pairs are refused after the
// shader has been built.
//
// Failures of the LUT loaders are passed on: loadLut and loadContext give -1 and the stage
// uploads nothing when a LUT file is missing, short or of a refused size.
#pragma once

#include <stdint.h>

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLTexture2D.h"
#include "frameworks/gpu/gl/GLTexture3D.h"
#include "modules/3dlut/BasicTone.h"
#include "modules/3dlut/renders/BasicToneRender.h"

class BasicTone_OGL : public BasicTone {
 public:
  // Floats of "BaseLut": three 64^3 planes.
  static constexpr size_t kBaseLutFloats = 3u * 64 * 64 * 64;

  BasicTone_OGL();
  ~BasicTone_OGL() override;

  // Creates the render, sets the tuning folders, reads "BaseLut" and allocates the upload
  // buffer. 0, or -1 (logged).
  int init(void* initParam) override;
  using BasicTone::process;
  int destroy() override;

  // LUT set, ODT texture (when the init record's odtOnly byte is set) and shader. 0, or -1.
  int loadContext(ImageFormatType inFormat, ImageFormatType outFormat, void* pInitParam);
  // One pass of the input record's width x height from srcTextureId into dstTextureId.
  int process(unsigned srcTextureId, unsigned dstTextureId, void* inputParams);
  int unloadContext();
  // Loads the LUT set of the mode unless it is loaded already. 0, or -1 when a loader failed
  // (the set is then freed and the next call loads again).
  int loadLut(CamMode mode);
  // Reorders a CPU image written by the pass for its format: NV12 chroma pairs swapped, P010
  // samples shifted down by 6.
  int saveOutImg(Image* image);

 private:
  void freeGLBuffers();

  uint16_t* m_OdtDstLut;
  float* m_BaseLut;
  smart_pointer<GLTexture3D> m_Lut3D0;
  smart_pointer<GLTexture3D> m_Lut3D1;
  smart_pointer<GLTexture3D> m_OdtLutTexture;
  smart_pointer<GLTexture3D> m_MergeLutTexture;
  smart_pointer<GLTexture2D> m_VigTableTexture;
  smart_pointer<GLTexture2D> m_DitherTableTexture;
  smart_pointer<BasicToneRender> m_Render;
};
