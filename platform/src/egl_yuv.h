// The YUV side of the EGL additions (see platform/egl_stand_in.h for what it gives): the
// GL_EXT_YUV_target shader rewrite, and the conversions between a YUV graphic buffer's planes
// and the full-resolution (Y, Cb, Cr, 1) float texels that stand in for it on the GPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphic_buffer_internal.h"

namespace platform {
namespace yuv {

// Whether the buffer format is one of the YUV layouts (the image is then a YUV image).
bool isYuvFormat(int32_t format);

// A shader source that enables GL_EXT_YUV_target, rewritten to plain GLSL ES; any other source
// is returned unchanged. `y2ySamplers` receives the names declared with the Y2Y sampler type.
std::string rewriteShader(const std::string& source, std::vector<std::string>* y2ySamplers);

// The buffer's planes as width x height RGBA float texels, memory row y as texture row y:
// raw (Y, Cb, Cr, 1.0), each chroma sample repeated over the pixels of its 2x2 block.
// False when the planes do not fit the buffer's memory.
bool unpack(const AHardwareBuffer& buffer, std::vector<float>* texels);

// Writes the texels' (Y, Cb, Cr) back into the planes: Y per pixel, chroma per 2x2 block as the
// mean of the block's pixels, each rounded as egl_stand_in.h states.
void pack(const std::vector<float>& texels, AHardwareBuffer& buffer);

// The RGB an ordinary external sampler returns: (R, G, B, 1.0) per pixel, as unpack lays out.
bool toRgb(const AHardwareBuffer& buffer, std::vector<float>* texels);

}  // namespace yuv
}  // namespace platform
