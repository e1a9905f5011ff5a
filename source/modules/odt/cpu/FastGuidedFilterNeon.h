// Guided filters on the CPU (NEON; SIMDe on the host build) over packed float planes with
// reflect-101 borders (the sample left of column 0 is column 1, the edge is not repeated).
// Box means use running sums over rows and columns, so their cost per pixel does not depend on
// the window; four floats at a time with a scalar tail. The three-channel coefficient form sums
// each window directly instead (see guidedfilter_sep2d_fp32_neon_O1_reflect101_channel3).
//
// c1 planes hold one float a pixel, c3 planes three interleaved floats; rows have no padding.
// The functions return 0, or -1 with nothing written for a null pointer or a size that is not
// positive.
//
// Only the <float, 1> forms exist.
#pragma once

#include <stddef.h>

namespace imgproc {

// Reflect-101 padding of a c1 plane (rows x cols) into (rows + kH - 1) x (cols + kW - 1), with
// kH / 2 rows above and kW / 2 columns left. The reflection is taken once and then clamped to the
// edge, so a plane narrower than half the window repeats its edge sample rather than reading
// outside the source.
template <typename T, int N>
int reflect_101_padding_full(T* dst, const T* src, int rows, int cols, int kH, int kW);
// The same for a c3 plane.
template <typename T, int N>
int reflect_101_padding_full_channel3(T* dst, const T* src, int rows, int cols, int kH, int kW);

// Box mean (kH x kW) of a padded c1 plane, as reflect_101_padding_full leaves it, into dst
// (rows x cols). The padded plane is used as scratch and overwritten; rowSums holds
// (cols + kW - 1) floats of scratch.
template <typename T, int N>
int boxfilter_sep2d_fp32_neon_moveadd(T* dst, T* padded, T* rowSums, int rows, int cols, int kH,
                                      int kW);
// The same for a c3 plane; rowSums holds (cols + kW - 1) x 3 floats.
template <typename T, int N>
int boxfilter_sep2d_fp32_neon_channel3(T* dst, T* padded, T* rowSums, int rows, int cols, int kH,
                                       int kW);

// Block average of a c1 plane (width x height) into dst (dstWidth x dstHeight): pixel (x, y) is
// the mean of the s x s source block at (x s, y s), summed over s rows, then over s columns,
// divided by s^2. -1 when a block would lie outside the source.
template <typename T, int N>
int downsample_avg_sep2d_fp32_neon(T* dst, const T* src, int width, int height, int dstWidth,
                                   int dstHeight, int s);

// dst = up(a) x guide + up(b) over a width x height c1 plane, where up() samples the
// smallWidth x smallHeight planes a and b bilinearly at half-pixel centres (position raised to
// 0, the next row or column used only inside the plane). dst may be guide.
template <typename T, int N>
int bilinear3input(T* dst, const T* guide, const T* a, const T* b, int smallWidth, int smallHeight,
                   int width, int height);

// The scratch the filter forms below work in.
template <typename T>
struct GuidedFilterScratch {
  T* planes[7];  // each of at least width x height x channels values
  T* padded;     // (smallHeight + k - 1) x (smallWidth + k - 1) x channels values
  T* rowSums;    // (smallWidth + k - 1) x channels values
};

// Self-guided filter of the c1 plane dst in place (k odd): dst is block-averaged to
// smallWidth x smallHeight, meanI = box(I), meanII = box(I^2), a = var / (var + eps),
// b = meanI - a meanI, and dst = up(a) dst + up(b). a and b are not box-averaged.
template <typename T, int N>
int fast_guidedfilter_sep2d_fp32_neon_O1_oneInput_reflect101(T* dst, int width, int height,
                                                             int smallWidth, int smallHeight, int k,
                                                             float eps,
                                                             const GuidedFilterScratch<T>& s);
// Guided filter of the c1 plane src by guide into dst at a reduced size: a and b are
// box-averaged before dst = up(meanA) guide + up(meanB).
template <typename T, int N>
int fast_guidedfilter_sep2d_fp32_neon_O1_reflect101(const T* guide, const T* src, T* dst, int width,
                                                    int height, int smallWidth, int smallHeight,
                                                    int k, float eps,
                                                    const GuidedFilterScratch<T>& s);
// Coefficients of the guided filter of the c3 plane src by the c3 plane guide at full size:
// a = (meanIP - meanI meanP) / (meanII - meanI^2 + eps) is written into guide and
// b = meanP - a meanI into src. Unlike the box means above, each window's statistics are summed
// from the differences to its centre sample (k^2 samples a value), which keeps the variance and
// covariance exact to float rounding of the signal's own variation: a flat window gives exactly
// 0 for both, so a tiny eps (1e-8) does not turn rounding noise into a coefficient. Works in
// the first two planes of s.
template <typename T, int N>
int guidedfilter_sep2d_fp32_neon_O1_reflect101_channel3(T* guide, T* src, int width, int height,
                                                        int k, float eps,
                                                        const GuidedFilterScratch<T>& s);

// The filter object of one request: initBuffers, then filter (again after another initBuffers
// if needed), then destruction. Not copyable.
template <typename T, int A, int B, int C, int D>
class FastGuidedFilterNeonO1Reflect101 {
 public:
  FastGuidedFilterNeonO1Reflect101() = default;
  ~FastGuidedFilterNeonO1Reflect101();
  FastGuidedFilterNeonO1Reflect101(const FastGuidedFilterNeonO1Reflect101&) = delete;
  FastGuidedFilterNeonO1Reflect101& operator=(const FastGuidedFilterNeonO1Reflect101&) = delete;

  // Sizes the seven work planes (width x height x channels each) and the padded plane
  // ((smallHeight + k' - 1) x (smallWidth + k' - 1) x channels, k' = (k / 2) x 2 + 1), releasing
  // those of an earlier call; filter allocates the ones its form works in, uninitialised.
  // 0, or -1 (buffers left as they were) for a size that is not positive or too large.
  int initBuffers(int smallWidth, int smallHeight, int width, int height, int k, int channels);

  // Filters with the window k' = (k / 2) x 2 + 1. At scale 1 different guide and src buffers
  // take the c3 coefficient form (a into guide, b into src, dst not written) and one buffer as
  // guide and src the self-guided form on dst; at other scales the reduced size is
  // width / scale and height / scale, each truncated and rounded down to even. The bool and the
  // last three ints are not used. 0, or -1 with nothing written when the sizes do not fit the
  // buffers of initBuffers, a size is not positive, the scale is below 1 or a pointer is null.
  int filter(T* guide, T* src, T* dst, int k, float eps, float scale, int width, int height, bool,
             int, int, int);

 private:
  void releaseAll();
  // The first `planes` work planes, and the padded plane when `padded`, each allocated once.
  void allocate(int planes, bool padded);

  T* m_Planes[7] = {};
  T* m_Padded = nullptr;
  T* m_RowSums = nullptr;
  size_t m_PlaneSize = 0;   // values in each work plane
  size_t m_PaddedSize = 0;  // values in the padded plane
  int m_Channels = 0;
};

}  // namespace imgproc
