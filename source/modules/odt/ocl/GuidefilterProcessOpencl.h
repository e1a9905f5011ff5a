// Guided filters of the photo AITM path on OpenCL with CPU help: the kernels of the program
// "transform" run on shared float buffers whose CPU mapping the CPU stages read and write.
//
// Every function returns 0, the first non-zero launch code (the later steps are not run), or -1
// with nothing launched for sizes that are not positive or too large, or a buffer that lacks
// what a step needs (a cl_mem, a CPU mapping where the CPU reads or writes it, enough floats).
// Each step's elapsed time is logged at info priority under "zuveravoz".
#pragma once

#include "frameworks/gpu/ocl/CLBuffer.h"

// A shared (CPU-mapped) one-channel float GPU buffer of at least floats values. Graphic buffers
// take rows of at most 65,536 bytes, so a longer buffer is made of full rows of 16,384 floats: the
// same contiguous memory described as several rows (the last may hold a few floats more).
framework::ocl::CLBuffer sharedFloatRows(size_t floats);

// GPU box mean (kH x kW, both 3: the padding is one pixel) of the c3 float image src (h x w)
// into dst, with reflect-101 borders; padded holds at least (h + 2) x (w + 2) pixels of scratch.
int boxfilter_padding_reflect_101(framework::ocl::CLBuffer dst, framework::ocl::CLBuffer src,
                                  framework::ocl::CLBuffer padded, int h, int w, int kH, int kW);

// Self-guided filter of the c1 plane guide (width x height) into dst, window k | 1:
// dst = a guide + b with a = var / (var + eps) and b = meanI - a meanI (a and b are not
// box-averaged). guide and dst must have CPU mappings; src is not used; channels only sizes the
// work buffers.
int GuidefilterProcessOpenclStep1(framework::ocl::CLBuffer guide, framework::ocl::CLBuffer src,
                                  framework::ocl::CLBuffer dst, int k, float eps, int width,
                                  int height, int channels);

// Coefficients of the guided filter of the c3 plane src by the c3 plane guide (width x height,
// channels 3, window k | 1, reflect-101 borders): a = cov / (varI + eps) is written into guide
// and b = meanP - a meanI into src; dst is not used. guide and src must have CPU mappings.
// One kernel sums each window's statistics from the differences to its centre sample, so a
// flat window has exactly zero variance and covariance (mean(I^2) - mean(I)^2 would leave
// float rounding there above a tiny eps such as 1e-8); its cost grows with k^2.
int GuidefilterProcessOpenclStep2(framework::ocl::CLBuffer guide, framework::ocl::CLBuffer src,
                                  framework::ocl::CLBuffer dst, int k, float eps, int width,
                                  int height, int channels);
