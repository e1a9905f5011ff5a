// The AITM local tone operator on OpenCL: the same arithmetic as the engine's CPU form, run by
// the HDRtransform_* kernels of the program "transform" and the OpenCL guided filters on shared
// float buffers, whose CPU mapping takes the curve tables (HDRTransformAITMCurves.h).
#pragma once

#include "frameworks/gpu/ocl/CLBuffer.h"
#include "modules/odt/cpu/HDRTransformAITMCurves.h"

// Tone-maps in place the w x h picture of ch (3) floats a pixel in 0..1 held by the float GPU
// buffer rgb, whose rows lie rowPixels pixels apart (rowPixels >= w), with the mode's luminance
// weights and dark-detail boost. Only the picture's pixels are read and written. Returns 0; -1
// for a picture below 4 x 4, ch other than 3, rowPixels below w, a buffer that is not a float GPU
// buffer reaching the picture's last pixel or no OpenCL engine ("HDR2SDRDownTransformCL:
// unsupported size ..." under "odt"), or a work buffer that could not be made; otherwise the
// code of the first launch or guided filter that fails (the later steps are not run).
__attribute__((visibility("hidden"))) int aitmToneMapOpencl(framework::ocl::CLBuffer& rgb,
                                                            const AITMModeParams& mode, int w,
                                                            int h, int ch, int rowPixels);
