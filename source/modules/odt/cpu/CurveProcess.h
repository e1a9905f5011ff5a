// Tone curves built on the CPU from the host's gamma tables.
//
// A gamma table is an array of ints: an x table holds sample positions in the 10-bit code
// domain (increasing, starting at 0), a y table the curve's 10-bit values (0..1023) at the same
// sample indices. The float curves the GPU stages look up are indexed by a 10-bit code and hold
// values in 0..1.
//
// Argument names do not keep one meaning across the functions: in GenGammaTabFp32 and
// GenGammaTabU16 `count` is the output length and `n` the table length; in the interp1d family
// `count` is the table length and positions 1 .. n - 1 are the output.
//
// Every float-to-int conversion saturates (NaN gives 0), so no table value, however large,
// makes a conversion undefined; rounding is to nearest with halves away from zero.
#pragma once

class CurveProcess {
 public:
  // out[k] (k < count) is the y curve, normalised by 1023 and clamped to 0..1, at the position
  // whose x code is k: the y table composed with the inverse of the x table. Codes from the
  // last x value up map to yTable[n - 1]. Segments whose x does not increase are skipped; x
  // values outside 0..count - 1 only limit the range they cover. Returns 0; -1 (nothing
  // written) for a null pointer, count < 2 or n < 2, or when the scratch allocation fails
  // (logged "NULL == invGammaExp\n").
  static int GenGammaTabFp32(float* out, int* xTable, int* yTable, int count, int n);

  // dst[i] = (int)(src[i] x gain) for i < n, truncating toward zero; n <= 0 does nothing.
  // src and dst may be the same table.
  static void GenerateHdrTableV2(int* src, int* dst, int n, float gain);

  // Piecewise-linear fill of out[1 .. n - 1] from the count-entry tables x and y: segment i
  // covers the next x[i + 1] - x[i] positions, and position j gets
  // round(y[i] + (y[i + 1] - y[i]) / (x[i + 1] - x[i]) x (j - x[i])). Then out[n - 1] =
  // y[count - 1], out[0] = 0, and out[1 .. n - 1] become clamp(value / 1023, 0, 1). The fill
  // stops at n - 1; positions no segment reaches keep their earlier contents before scaling.
  static void interp1d(int* x, int* y, float* out, int count, int n);
  // The same fill, rounded into 16 bits, then min(value, 1023).
  static void interp1d_u16(int* x, int* y, unsigned short* out, int count, int n);
  // The same fill, rounded, then clamped to 0..1023.
  static void interp1d_v2(int* x, int* y, int* out, int count, int n);
  // The same fill without rounding, clamped to 0..1023.
  static void interp1d_fp(int* x, int* y, float* out, int count, int n);
  // One value of the fill at position v: 0 at v = 0, y[count - 1] at v = n - 1, 0 for v >= n,
  // else the linear value of the last increasing segment with x[i] <= v <= x[i + 1] clamped to
  // 0..1023 (0 when no segment holds v).
  static float interp1d_fp_val(int* x, int* y, int count, int n, float v);

  // A 65,536-entry curve over the 16-bit domain: each table entry spans 65536 / (count - 1)
  // positions, filled linearly from the entries scaled by 64 and normalised by
  // round(table[count - 1] / 1023 x 65535); positions past the last span hold the last entry.
  // When the value at position 32768 is below 0.01 the curve is the ramp k / that maximum.
  // Nothing is written when count < 2 or the maximum rounds to 0.
  static void GenerateCurve(int* table, float* out, int count);
  // 65,536 entries: interp1d of the table over x positions 256 i (the last 65535).
  static void GenerateCurveInter(int* table, float* out, int count);
  // Inverse of a count-entry curve in 0..1 over the 16-bit domain: out is cleared, out[count -
  // 1] = (count - 1) / 65535, out[(int)(in[i] x 65535)] = i / 65535 where still 0 (the index
  // held to 0..count - 1), then a running maximum makes out non-decreasing.
  static void GenerateDeCurve(float* in, float* out, int count);
  // 1,024-entry inverse curve: interp1d with the table as the x positions and 4 i (the last
  // 1023) as the values.
  static void GenerateDeCurveInter(int* table, float* out, int count);
  // The same inverse in 16 bits, clamped to 1023 (interp1d_u16).
  static void GenerateDeCurveU16(int* table, unsigned short* out, int count);
  // 1,024-entry forward curve over x positions 4 i (the last 1023), rounded and clamped to
  // 1023 (interp1d_u16).
  static void GenerateCurveU16(int* table, unsigned short* out, int count);

  // r = 1023 / src[count - 1]; dst[i] = src[i] for i <= 199; above, with c = (i - 200) / 56:
  // dst[i] = round(src[i] (1 - c^2) + c^2 r src[i]). Returns r (0, nothing written, for a null
  // table or count < 1). Made for 257-entry tables.
  static float GenerateHdrTable(int* src, int* dst, int count);
  // The blended light-up table: a > 299 or b = 0 gives the GenerateHdrTable result; otherwise
  // the top of the table is raised to g = e (e / 1023) / (f d) (held to e .. 1023, e =
  // src[count - 1], f = the 16-bit curve of src at b), and the curve of the raised table is
  // blended in above the position where the original curve reaches c f.
  static void GenerateHdrNewTable(int* src, int* dst, int count, int a, float b, float c, float d);

  // out[j] for j < last: y composed with the inverse of x in 10-bit codes, both tables sampled
  // at positions 4 i (the last 1023).
  static void GenerateTransLUT(int* x, int* y, int* out, int count, int last);

  // The 16-bit form of GenGammaTabFp32: the y table resampled to count entries, sampled at
  // the inverse of the x table, rounded and clamped to 0..1023. Returns 0; -1 (nothing
  // written) for the refusals of GenGammaTabFp32 or a failed scratch allocation.
  static int GenGammaTabU16(unsigned short* out, int* xTable, int* yTable, int count, int n);
};
