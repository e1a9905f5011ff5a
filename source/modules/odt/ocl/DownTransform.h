// Launchers of the down-transform kernels of the OpenCL program "transform": one static
// function per operation. Each checks the kind (depth, memory type, channels) of every buffer it
// hands to the kernel, that the buffer has an OpenCL memory object and that the sizes of the
// buffers and of the picture agree; a refused call logs one line under "odt" and returns -1
// without launching. Otherwise the launcher builds the argument list, runs the kernel on the
// process-wide OpenCL engine and returns the launch's OpenCL code (0 on success).
//
// Integer parameters w and h are the picture width and height in pixels; a P010 or NV21 buffer
// is 3/2 of its luma height tall. The last parameter is the blocking flag: when set, the launch
// waits for the kernel before the launcher returns. A non-blocking launch leaves its buffers in
// use by the queue until a later blocking launch or CLEngine::finish.
#pragma once

#include "frameworks/gpu/ocl/CLBuffer.h"

class DownTransform {
 public:
  using CLBuffer = framework::ocl::CLBuffer;

  // CVTM tone curve (1024 entries) on P010 images, HDR to SDR and SDR to HDR.
  static int cvtmHdr2SdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& h2sGammaTable, int w, int h,
                             bool blocking);
  static int cvtmSdr2HdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& s2hGammaTable, int w, int h,
                             bool blocking);
  // RGBA half-float image to a P010 image through the curve.
  static int cvtmSdr2HdrRgbaF16(CLBuffer& dst, CLBuffer& src, CLBuffer& s2hGammaTable, int w, int h,
                                bool blocking);

  // AITM tone curves (65,536 entries) on P010 and RGBA half-float GPU buffers. h of
  // aitmHdr2SdrP010 is the luma height of both source and destination; the SDR-to-HDR forms
  // take their sizes from the buffers and ignore the two ints.
  static int aitmHdr2SdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& hlg2SrgbGammaTable, int w,
                             int h, bool blocking);
  static int aitmSdr2HdrP010(CLBuffer& dst, CLBuffer& src, CLBuffer& srgb2hlgGammaTable, int, int,
                             bool blocking);
  static int aitmSdr2HdrRgbaF16(CLBuffer& dst, CLBuffer& src, CLBuffer& srgb2hlgGammaTable, int,
                                int, bool blocking);

  // P010 image <-> RGBA half-float image.
  static int p010ToRgbaF16(CLBuffer& dst, CLBuffer& src, int w, int h, bool blocking);
  static int rgbaF16ToP010(CLBuffer& dst, CLBuffer& src, int w, int h, bool blocking);

  // Bilinear resizes; srcW x srcH is the source picture, whose rows lie at the source buffer's
  // pitch. resizeBilinearU16: gw x gh work items over a 16-bit plane.
  // resizeBilinearP010: luma pass, then chroma pass.
  static int resizeBilinearU16(CLBuffer& dst, CLBuffer& src, int srcW, int srcH, int gw, int gh,
                               float scaleX, float scaleY, bool blocking);
  static int resizeBilinearRgbaF16ToRgb888(CLBuffer& dst, CLBuffer& src, float scaleX, float scaleY,
                                           bool blocking);
  static int resizeBilinearP010(CLBuffer& dst, CLBuffer& src, int srcW, int srcH, float scaleX,
                                float scaleY, bool blocking);

  // Light-up: HLG P010 to SDR P010 brightened by the linear 16-bit plane.
  static int calcSdrPlus(CLBuffer& dst, CLBuffer& src, CLBuffer& linear, CLBuffer& h2sGammaTable,
                         int w, int h, float baseFactor, float gainFactor, float n, int lightUpEn,
                         float gainScale, float factorMaxGain, bool blocking);

  // HLG P010 image to SDR NV21 image, with and without the RGB 888 gain mask.
  static int hdr2SdrCalcGainMaskPhoto(CLBuffer& gainMask, CLBuffer& dst, CLBuffer& src,
                                      CLBuffer& h2sGammaTable, CLBuffer& ccm, int w, int h,
                                      float gainFactor, float n, bool blocking);
  static int hdr2SdrPhoto(CLBuffer& dst, CLBuffer& src, CLBuffer& h2sGammaTable, int w, int h,
                          float, float, bool blocking);

  // SDR-plus and mask from half-float RGBA buffers (four halves a pixel).
  static int calSdrPlusNewAndMask(CLBuffer& hdrRgb, CLBuffer& hdrLinear, CLBuffer& sdrRgb,
                                  CLBuffer& gainMask, CLBuffer& hlg2SrgbGammaTable, float scale,
                                  float blendTh1, float blendTh2, float factor, float gainFactor,
                                  float n, bool blocking);

  // AI HDR recovery: the full-size SDR NV21 result and gain mask from the network output.
  // width and height count 2x2 blocks of the picture; the network output is netOutCh floats a
  // pixel over (2 paddingSize + netDstWidth) x (2 paddingSize + netDstHeight) pixels, the
  // network input netInCh floats a pixel over the same grid. The padded width may not exceed
  // the 320 columns of the offset planes. dump writes the network output before and after its
  // offsets are smoothed.
  static int refineSdrAndCalcMask(CLBuffer& sdr, CLBuffer& gainMask, CLBuffer& hdr,
                                  CLBuffer& h2sGammaTable, CLBuffer& ccmTable, float scale,
                                  float blendTh1, float blendTh2, float factor, float gainFactor,
                                  float n, CLBuffer& netOut, CLBuffer& netIn, int netOutCh,
                                  int netInCh, int paddingSize, int netDstWidth, int netDstHeight,
                                  int width, int height, float aiRecoveryGain, bool dump,
                                  bool sync);

  // AI HDR recovery inputs: SDR, SDR-plus and mask (float RGB) from the small P010 buffer.
  static int hdr2SdrSdrPlusAndCalcMask(CLBuffer& sdr, CLBuffer& sdrPlus, CLBuffer& gainMask,
                                       CLBuffer& hdr, CLBuffer& h2sGamma, CLBuffer& ccmTable,
                                       float scale, float blendTh1, float blendTh2, float factor,
                                       float gainFactor, float n, bool blocking);
  // The network input tensor: nine floats a pixel, padded by reflection; the tensor's width
  // counts tensorChannels floats a pixel.
  static int catSdrSdrPlusMaskToTensor(CLBuffer& tensor, CLBuffer& sdr, CLBuffer& sdrPlus,
                                       CLBuffer& gainMask, int padSize, int tensorChannels,
                                       bool blocking);

  // SDR P010 to SDR NV21 with the RGB 888 gain mask.
  static int sdrP010ToNV21CalcGainMask(CLBuffer& sdrNV21, CLBuffer& gainMask, CLBuffer& sdrP010,
                                       CLBuffer& s2hGamma, CLBuffer& h2sGamma, CLBuffer& ccmMatrix,
                                       int w, int h, float gainFactor, float n, bool blocking);
};

// The local guided filter of the network offsets (3x3 window, eps 0.081), self-contained in the
// launchers' source file; declared here so that it can be driven on its own.
class GuideFilter {
 public:
  using CLBuffer = framework::ocl::CLBuffer;

  // dst = the guided filter of src with guide; all three one-channel float GPU buffers of one
  // size (dst may be src). wait must be true. -1 for a refused call or a failed first pass,
  // else the code of the second pass.
  static int guideLocal(CLBuffer& src, CLBuffer& guide, CLBuffer& dst, const bool& wait);
};
