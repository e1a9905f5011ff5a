// The 3D LUT tone render for YUV input: the render of BasicToneRender.h with these differences
// in its assembled shader:
//  - the header also requires GL_EXT_YUV_target (the source stays a sampler2D and the output a
//    plain vec4);
//  - the lookup for a 10-bit input outside camera mode 5 takes the input as full-range YUV with
//    the chroma centre 0.500489, converts it to RGB for the cube and the result back to YUV;
//  - an input format other than 5, 6 and 9 gets the NV21-ordered body as well.
// Its progress lines carry "BasicTonePreviewRender::".
#pragma once

#include "modules/3dlut/renders/BasicToneRender.h"

class BasicTonePreviewRender : public BasicToneRender {
 public:
  BasicTonePreviewRender();
  ~BasicTonePreviewRender() override;
};
