// HLG, sRGB and linear-light conversions of single colour values. The transfer curves are
// evaluated in double precision and the luminance powers of the OOTF in single precision; the
// results are stored as float. Non-linear code values lie in 0..1.
#pragma once

class HDRTransFun {
 public:
  // sRGB code value to linear light; negative values give 0.
  static float SrgbTolinear(float x);
  // HLG code value to scene light (inverse OETF); negative values give 0.
  static float OetfHlgInv(float x);
  // Scene light to HLG code value; negative values give 0.
  static float OetfHlg(float x);

  // Each channel times Y^0.2, Y the BT.2020 luminance; Y = 0 gives (0, 0, 0). Returns 0.
  static int OotfHlg(float r, float g, float b, float* R, float* G, float* B);
  // Each channel times Y^(-1/6); Y = 0 gives (0, 0, 0). Returns 0.
  static int OotfHlgInv(float r, float g, float b, float* R, float* G, float* B);
  // HLG code values to linear light: OetfHlgInv of each channel, then OotfHlg. Returns 0.
  static int HlgTolinear(float r, float g, float b, float* R, float* G, float* B);
  // Linear light to HLG code values: OotfHlgInv, then OetfHlg of each channel. Returns 0.
  static int LinearTohlg(float r, float g, float b, float* R, float* G, float* B);
};
