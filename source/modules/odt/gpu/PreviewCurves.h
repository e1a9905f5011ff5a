// The three 1024-entry transfer curves the preview stages (the 3D LUT pass and the curve pass)
// sample by index, and the gain-mask step of their fragment shaders, which reads them.
#pragma once

#include "frameworks/core/SmartPointer.h"
#include "frameworks/gpu/gl/GLTexture2D.h"

namespace previewcurve {

constexpr int kSize = 1024;

// Entry i of each table is the curve at x = i / 1023, computed in double.
// sRGB to linear.
void fillSrgbToLinear(float* table);
// HLG inverse OETF, scaled to [0, 1] by 1/12.
void fillHlgInverseOetf(float* table);
// HLG OOTF factor x^0.2.
void fillHlgOotf(float* table);

// A 1024 x 1 GL_R32F texture of the table, GL_NEAREST.
GLTexture2D* makeTexture(float* table);

// GLSL of the gain mask shared by the preview fragment shaders. It declares the samplers
// srgbToLinearCurve, oetfHlgInvCurve and ootfHlgCurve and the uniforms gainFactor and n, and
// defines vec4 previewGain(vec3 sdr, vec3 hdr): per channel
// log(hdrLinear / (sdrLinear + 1e-6) * n) / gainFactor where hdrLinear > 1e-6, else 0, clamped
// to [0, 1], alpha 1. The curve index of a value is int(value * 1023) clamped to 0..1023.
extern const char kGainGlsl[];

}  // namespace previewcurve
