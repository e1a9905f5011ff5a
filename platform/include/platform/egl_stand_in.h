// Test access to the phone's EGL additions of the host platform (wired in at link time with
// GNU ld --wrap; see cmake/components/gl.cmake): failure injection, captured attribute lists, the
// initialise count of a display, and the native-buffer images made and destroyed.
//
// YUV graphic buffers (NV21 17, YCbCr 4:2:0 8-bit 35, YV12, P010 54 and the two vendor 10-bit
// formats laid out as P010) give native-buffer images as the phone's driver does, with these
// choices where the phone's behaviour is the driver's own:
// - Samples are normalised codes: an 8-bit sample c reads as c / 255; a 16-bit P010 word holds a
//   10-bit code c in its high 10 bits and reads as c / 1023 (its low 6 bits are ignored).
// - A pixel's chroma is the sample of its 2x2 block (block (x / 2, y / 2)); there is no
//   interpolation between blocks. Filtering between pixels follows the texture's filter over
//   the full-resolution grid of (Y, Cb, Cr).
// - GL_EXT_YUV_target (the shader extension is rewritten to plain GLSL ES 3.20 when a shader's
//   source is set): `__samplerExternal2DY2YEXT` samples the raw (Y, Cb, Cr, 1.0) of the pixel;
//   `layout(yuv) out` writes (Y, Cb, Cr); `rgb_2_yuv` and `yuv_2_rgb` convert with `itu_601`
//   (BT.601, Y 16..235 and chroma 16..240 in 8-bit terms), `itu_601_full_range` (BT.601 full
//   range, chroma centred at 128/255) or `itu_709` (BT.709, as itu_601's ranges), each the exact
//   inverse of the other.
// - Rendering into a YUV image attached through its external target writes Y per pixel and, per
//   2x2 block, the mean of the block's Cb and of its Cr (over the block's pixels inside the
//   image, whether or not the draw covered them). Values are truncated to codes,
//   floor(clamp(v, 0, 1) x 255) or x 1023 for P010 (written to the high 10 bits, low bits 0),
//   with a tolerance of 1/1024 code so that a sample written back unchanged keeps its code. The
//   planes are written at the points named in egl_android.cpp and before the next draw; from
//   then on the image reads as the planes hold it.
// - An ordinary external sampler (`samplerExternalOES`) over a YUV image returns RGB by BT.601
//   video range at the buffer's bit depth (Y 16..235, chroma 16..240 around 128; times 4 for
//   10-bit codes), clamped to [0, 1], alpha 1.0.
// - Not modelled: the draw-time errors of the extension (a Y2Y sampler over an RGB image, a
//   YUV target without a yuv output, blending or colour masks on a YUV target), the
//   GL_SAMPLER_EXTERNAL_2D_Y2Y_EXT uniform type, the GL_EXT_YUV_target preprocessor macro, and
//   glReadPixels of a YUV target as RGBA (it reads the float texels: read the planes instead).
// - Cost: a YUV image holds 16 bytes of texels per pixel on the GPU side.
#pragma once

#include <EGL/egl.h>

#include <vector>

namespace platform {

enum class EglCall {
  GetDisplay,            // eglGetDisplay gives EGL_NO_DISPLAY
  Initialize,            // eglInitialize gives EGL_FALSE
  ChooseConfig,          // eglChooseConfig gives EGL_FALSE
  ChooseConfigNoMatch,   // eglChooseConfig succeeds with no config
  CreatePbufferSurface,  // gives EGL_NO_SURFACE
  CreateContext,         // gives EGL_NO_CONTEXT
  MakeCurrent,           // gives EGL_FALSE
};

// The next count calls fail as listed above.
void eglFailNext(EglCall call, int count = 1);
void eglClearFailures();

// The attribute list of the last eglChooseConfig, eglCreatePbufferSurface or eglCreateContext
// call, without its EGL_NONE.
std::vector<EGLint> eglLastAttribs(EglCall call);

// How many eglInitialize calls on the display are not yet matched by eglTerminate.
int eglInitializeCount(EGLDisplay display);

// Native-buffer EGL images, in the order they were created and destroyed.
struct NativeImageEvent {
  bool created;
  const void* clientBuffer;
};
std::vector<NativeImageEvent> nativeImageEvents();
void nativeImageEventsClear();
int nativeImageCount();

}  // namespace platform
