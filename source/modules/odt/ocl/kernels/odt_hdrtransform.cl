/*
 * Program "transform", source 3: the HDR transform kernels of the AITM tone mapping
 * (packed float buffers, no images) and the kernels of the patch-wise AITM network
 * pipeline.
 *
 * Packed P010 and NV21: luma at y x width + x, the chroma plane right after width x
 * height samples, the pair of block (x / 2, y / 2) at width x height + (y / 2) x width +
 * (x / 2) x 2. Float RGB: three floats a pixel.
 */

/* ------------------------------------------------------------------------------------- */
/* Conversions                                                                             */
/* ------------------------------------------------------------------------------------- */

/* Pixel (x, y) of a packed P010 picture of width x height samples as float RGB clamped to
 * 0..1. The conversion kernel and the gain mask that reads the picture itself both convert
 * through this one function, so they see the same floats. */
float3 p010BufPixelToRgb(__global const ushort* src, int width, int height, int x, int y)
{
    int pix = mad24(y, width, x);
    int c = mul24(width, height) + mul24(y >> 1, width) + ((x >> 1) << 1);
    float Y = convert_float(src[pix]) / 1023.0f;
    float U = convert_float(src[c]) / 1023.0f - 0.5f;
    float V = convert_float(src[c + 1]) / 1023.0f - 0.5f;
    float B = Y + 1.772f * U;
    float R = Y + 1.402f * V;
    float G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
    return clamp((float3)(R, G, B), 0.0f, 1.0f);
}

/* The mean of the 2 x 2 block of a packed P010 picture whose top-left pixel (x, y) has even
 * coordinates: each pixel converted as p010BufPixelToRgb converts it and the four averaged
 * as mean4 averages them, the pixels held as the lanes of one float4 per channel ((x, y),
 * (x + 1, y), (x, y + 1), (x + 1, y + 1)) and the block's one chroma pair read once. */
float3 p010BufBlockMeanRgb(__global const ushort* src, int width, int height, int x, int y)
{
    int pix = mad24(y, width, x);
    int c = mul24(width, height) + mul24(y >> 1, width) + x;
    float4 Y = convert_float4((ushort4)(vload2(0, src + pix), vload2(0, src + pix + width))) /
               1023.0f;
    float U = convert_float(src[c]) / 1023.0f - 0.5f;
    float V = convert_float(src[c + 1]) / 1023.0f - 0.5f;
    float4 B = Y + 1.772f * U;
    float4 R = Y + 1.402f * V;
    float4 G = (Y - 0.299f * R - 0.114f * B) / 0.587f;
    R = clamp(R, 0.0f, 1.0f);
    G = clamp(G, 0.0f, 1.0f);
    B = clamp(B, 0.0f, 1.0f);
    return (float3)(R.x + R.y + R.z + R.w, G.x + G.y + G.z + G.w, B.x + B.y + B.z + B.w) *
           0.25f;
}

__kernel void HDRtransform_P0102RGB_fp32_buf(__global const ushort* src, __global float* dst,
                                             int width, int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    vstore3(p010BufPixelToRgb(src, width, height, x, y), mad24(y, width, x), dst);
}

/* Writes NV21: at even (x, y) the pixel alone gives the block's V, then U. */
__kernel void HDRtransform_rgb2Nv12_float_buf(__global const float* src, __global uchar* dst,
                                              int width, int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int pix = mad24(y, width, x);
    float3 c = vload3(pix, src);
    float l = (0.29928f * c.x + 0.586914f * c.y + 0.114258f * c.z) * 255.0f + 0.5f;
    dst[pix] = (uchar)clamp(l, 0.0f, 255.0f);
    if (((x | y) & 1) == 0) {
        int ci = mul24(width, height) + mul24(y >> 1, width) + x;
        float v = (0.5f * c.x - 0.418688f * c.y - 0.081312f * c.z) * 255.0f + 128.5f;
        float u = (-0.168736f * c.x - 0.331264f * c.y + 0.5f * c.z) * 255.0f + 128.5f;
        dst[ci] = (uchar)clamp(v, 0.0f, 255.0f);
        dst[ci + 1] = (uchar)clamp(u, 0.0f, 255.0f);
    }
}

/* The gain mask of odt_calc_gainmask with the HDR picture read from the packed P010
 * picture (width x height samples) instead of a float RGB copy of it: each 2 x 2 block is
 * converted as HDRtransform_P0102RGB_fp32_buf converts it and averaged in the same order,
 * so the mask bytes are those of the conversion followed by odt_calc_gainmask. The mask
 * must be at most half the picture in each direction (the caller checks it); sdrStride is
 * in bytes. */
__kernel void HDRtransform_calc_gainmask_p010_buf(__global uchar* gainMask, int gainMaskWidth,
                                                  int gainMaskHeight, int gainMaskStride,
                                                  __global const ushort* hdr, int width,
                                                  int height, __global const float* sdr,
                                                  int sdrStride, float gainFactor, float n)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= gainMaskWidth || j >= gainMaskHeight) {
        return;
    }
    float3 hdrAvg = p010BufBlockMeanRgb(hdr, width, height, i << 1, j << 1);
    storeGainMaskPixel(gainMask, i, j, gainMaskStride, hdrAvg, sdr, sdrStride, gainFactor, n);
}

/* ------------------------------------------------------------------------------------- */
/* Geometry                                                                                */
/* ------------------------------------------------------------------------------------- */

/* Mean of the source pixels (w1, h1) .. (w1 + 1, h1 + 1), written to dst and dst2. The
 * indices are not clamped: the destination must be at most floor(source / r) in each
 * direction (the tone mapping passes r = 4 and a quarter-size destination). Strides are
 * in floats. */
__kernel void HDRtransform_resize_4kto1k_c3_fp32_buf(__global const float* src,
                                                     __global float* dst, __global float* dst2,
                                                     int srcWidth, int srcHeight, int dstWidth,
                                                     int dstHeight, int srcStride, int dstStride,
                                                     float rWidth, float rHeight)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    int h1 = (int)(rHeight * ((float)y + 0.5f) - 0.5f);
    int w1 = (int)(rWidth * ((float)x + 0.5f) - 0.5f);
    __global const float* r0 = src + h1 * srcStride + 3 * w1;
    __global const float* r1 = r0 + srcStride;
    float3 m = 0.25f * (vload3(0, r0) + vload3(1, r0) + vload3(0, r1) + vload3(1, r1));
    int d = y * dstStride + 3 * x;
    vstore3(m, 0, dst + d);
    vstore3(m, 0, dst2 + d);
}

/* 4x enlargement of a (src) and b (src2), then res = clamp(a x res + b, 0, 1) in place.
 * The sample row and column are kept inside the source, so a destination size that is
 * not a multiple of 4 never reads past the small planes. res holds dstWidth x dstHeight
 * pixels in rows resStride floats apart; what lies past dstWidth in a row is neither read
 * nor written. The enlarged a and b are never stored: each pixel samples the small planes. */
__kernel void HDRtransform_resize_fused_mul_float_c3_buffer(
    __global const float* src, __global const float* src2, __global float* res, int srcWidth,
    int srcHeight, int dstWidth, int dstHeight, int resStride)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    float h = max(0.25f * ((float)y + 0.5f) - 0.5f, 0.0f);
    float w = max(0.25f * ((float)x + 0.5f) - 0.5f, 0.0f);
    int h1 = min((int)h, srcHeight - 1);
    int w1 = min((int)w, srcWidth - 1);
    int dh = min(1, srcHeight - 1 - h1);
    int dw = min(1, srcWidth - 1 - w1);
    float fh = h - (float)h1;
    float fw = w - (float)w1;
    int pitch = srcWidth * 3;
    int i00 = h1 * pitch + 3 * w1;
    int i01 = i00 + 3 * dw;
    int i10 = i00 + dh * pitch;
    int i11 = i10 + 3 * dw;
    float3 a = (1.0f - fh) * ((1.0f - fw) * vload3(0, src + i00) + fw * vload3(0, src + i01)) +
               fh * ((1.0f - fw) * vload3(0, src + i10) + fw * vload3(0, src + i11));
    float3 b = (1.0f - fh) * ((1.0f - fw) * vload3(0, src2 + i00) + fw * vload3(0, src2 + i01)) +
               fh * ((1.0f - fw) * vload3(0, src2 + i10) + fw * vload3(0, src2 + i11));
    __global float* o = res + y * resStride + 3 * x;
    vstore3(clamp(a * vload3(0, o) + b, 0.0f, 1.0f), 0, o);
}

/* Reflect-101 padding: destination (x, y) copies source (|x - pad_len|, |y - pad_len|),
 * reflected back from the far edge. A padding wider than the picture stays on its edge. */
__kernel void HDRtransform_reflect_101_padding_rgb_float_buffer(__global const float* src,
                                                                __global float* dst, int src_h,
                                                                int src_w, int dst_h, int dst_w,
                                                                int pad_len)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dst_w || y >= dst_h) {
        return;
    }
    int ox = abs(x - pad_len);
    int oy = abs(y - pad_len);
    if (ox > src_w - 1) {
        ox = 2 * (src_w - 1) - ox;
    }
    if (oy > src_h - 1) {
        oy = 2 * (src_h - 1) - oy;
    }
    ox = clamp(ox, 0, src_w - 1);
    oy = clamp(oy, 0, src_h - 1);
    vstore3(vload3(mad24(oy, src_w, ox), src), mad24(y, dst_w, x), dst);
}

/* Box mean of a padded image (row pitch img_w + ker_w - 1 pixels); the first global index
 * is the row. ratio is not used: the weight is 1 / (ker_w x ker_h). */
__kernel void HDRtransform_boxfilter_common_c3_float_buffer(__global float* dst,
                                                            __global const float* src,
                                                            int img_h, int img_w, int ker_h,
                                                            int ker_w, float ratio)
{
    int y = get_global_id(0);
    int x = get_global_id(1);
    if (y >= img_h || x >= img_w) {
        return;
    }
    int pitch = img_w + ker_w - 1;
    float3 sum = (float3)(0.0f);
    for (int kh = 0; kh < ker_h; ++kh) {
        for (int kw = 0; kw < ker_w; ++kw) {
            sum += vload3(mad24(y + kh, pitch, x + kw), src);
        }
    }
    vstore3(sum * (1.0f / (float)(ker_w * ker_h)), mad24(y, img_w, x), dst);
}

/* 3x3 box over a padded image (pitch img_w + 2): item (y, x) writes output rows 8y ..
 * 8y + 7 of column x from ten padded rows. img_h must be a multiple of 8. */
__kernel void HDRtransform_boxfilter_3x3_c3_float_buffer(__global float* dst,
                                                         __global const float* src, int img_h,
                                                         int img_w, int ker_h, int ker_w,
                                                         float ratio)
{
    int y = get_global_id(0);
    int x = get_global_id(1);
    if (x >= img_w || 8 * y >= img_h) {
        return;
    }
    int pitch = img_w + 2;
    int row0 = 8 * y;
    float3 rs[10];
    for (int r = 0; r < 10; ++r) {
        int i = mad24(row0 + r, pitch, x);
        rs[r] = vload3(i, src) + vload3(i + 1, src) + vload3(i + 2, src);
    }
    for (int k = 0; k < 8; ++k) {
        vstore3((rs[k] + rs[k + 1] + rs[k + 2]) * ratio, mad24(row0 + k, img_w, x), dst);
    }
}

/* ------------------------------------------------------------------------------------- */
/* Tone steps                                                                              */
/* ------------------------------------------------------------------------------------- */

/* The curve indices truncate and are not clamped: the inputs lie in 0..1. */
__kernel void HDRtransform_trans_mul_step1_float_buf(__global float* hdr1k,
                                                     __global const float* hlgEotf,
                                                     __global float* hdrLum,
                                                     __global const float* tmcGtm,
                                                     __global const float* srgbOetf,
                                                     int hdrSize, float meanScale_val0,
                                                     float meanScale_val1,
                                                     float meanScale_val2, float eps,
                                                     float satReduce)
{
    int i = get_global_id(0);
    if (i >= hdrSize / 3) {
        return;
    }
    float3 c = vload3(i, hdr1k);
    c = (float3)(hlgEotf[(ushort)(c.x * 65535.0f)], hlgEotf[(ushort)(c.y * 65535.0f)],
                 hlgEotf[(ushort)(c.z * 65535.0f)]);
    float lum = c.x * meanScale_val0 + c.y * meanScale_val1 + c.z * meanScale_val2;
    c = c / (lum + eps);
    c = c * satReduce + 1.0f - satReduce;
    vstore3(c, i, hdr1k);
    hdrLum[i] = srgbOetf[(ushort)(tmcGtm[(ushort)(lum * 65535.0f)] * 65535.0f)];
}

__kernel void HDRtransform_trans_mul_step2_float_buf(__global const float* hdrLumBase0,
                                                     __global float* hdrLum,
                                                     __global float* hdr1k, float p1, float p2,
                                                     float contrastBoostDrk,
                                                     float contrastBoostBri, float eps,
                                                     __global const float* srgbOetf,
                                                     __global const float* hlgEotf, int width,
                                                     int height)
{
    int idx = get_global_id(0);
    if (idx >= width * height) {
        return;
    }
    float base = hdrLumBase0[idx];
    float detail = hdrLum[idx] - base;
    float w1 = clamp(base / p1, 0.0f, 1.0f) * 0.8f + 0.2f;
    float w2 = clamp((1.0f - base) / (1.0f - p2), 0.0f, 1.0f) * 0.8f + 0.2f;
    if (base > p2) {
        w1 = w2;
    }
    if (detail < 0.0f) {
        detail *= (contrastBoostDrk - 1.0f) * w1 + 1.0f;
    } else {
        detail *= (contrastBoostBri - 1.0f) * w1 + 1.0f;
    }
    float lum = clamp(detail + base, 0.0f, 1.0f);
    lum = srgbOetf[(int)(lum * 65535.0f)];
    hdrLum[idx] = lum;
    float3 c = clamp(vload3(idx, hdr1k) * (lum + eps), 0.0f, 1.0f);
    c = (float3)(hlgEotf[(int)(c.x * 65535.0f)], hlgEotf[(int)(c.y * 65535.0f)],
                 hlgEotf[(int)(c.z * 65535.0f)]);
    vstore3(c, idx, hdr1k);
}

/* ------------------------------------------------------------------------------------- */
/* Guided-filter element kernels                                                           */
/* ------------------------------------------------------------------------------------- */

__kernel void HDRtransform_gdf_mul1_c3_float_buf(__global const float* ori_g_img,
                                                 __global const float* ori_o_img,
                                                 __global float* o_img, int elementsize)
{
    int i = get_global_id(0);
    if (i >= elementsize) {
        return;
    }
    vstore3(vload3(i, ori_g_img) * vload3(i, ori_o_img), i, o_img);
}

__kernel void HDRtransform_gdf_mul2_c3_float_buf(__global const float* mean_go,
                                                 __global const float* mean_g,
                                                 __global const float* mean_o,
                                                 __global const float* g_img,
                                                 __global float* cov_go, __global float* o_img,
                                                 int elementsize)
{
    int i = get_global_id(0);
    if (i >= elementsize) {
        return;
    }
    vstore3(vload3(i, mean_go) - vload3(i, mean_g) * vload3(i, mean_o), i, cov_go);
    float3 g = vload3(i, g_img);
    vstore3(g * g, i, o_img);
}

__kernel void HDRtransform_gdf_mul4_float_c1_buf(__global float* g_img, int imgSize)
{
    int i = get_global_id(0);
    if (i >= imgSize) {
        return;
    }
    float g = g_img[i];
    g_img[i] = g * g;
}

/* g_img receives a = var / (var + eps), mean_go receives b = mean_g - a x mean_g; cov_go
 * is not written. */
__kernel void HDRtransform_gdf_mul5_float_c1_buf(__global float* cov_go, __global float* mean_go,
                                                 __global const float* mean_g,
                                                 __global float* g_img, float eps, int imgSize)
{
    int i = get_global_id(0);
    if (i >= imgSize) {
        return;
    }
    float m = mean_g[i];
    float var = mean_go[i] - m * m;
    float a = var / (var + eps);
    g_img[i] = a;
    mean_go[i] = m - a * m;
}

/* Index i reflected into 0 .. n - 1 without repeating the edge, then held at the edge for
 * windows wider than the plane. */
inline int gdf_reflect101(int i, int n)
{
    i = abs(i);
    if (i > n - 1) {
        i = 2 * (n - 1) - i;
    }
    return clamp(i, 0, n - 1);
}

/* Guided-filter coefficients of the c3 plane src by the c3 plane guide over the
 * (2 radius + 1)^2 window, reflect-101 borders: a = cov / (var + eps), b = meanP - a meanI.
 * The window's statistics come from the differences to its centre sample, dI = I - Ic and
 * dp = p - pc: meanI = Ic + mean(dI), var = mean(dI^2) - mean(dI)^2, cov = mean(dI dp) -
 * mean(dI) mean(dp). A flat window thus gives exactly 0 for var and cov, where the form
 * mean(I^2) - mean(I)^2 leaves float rounding of I^2 larger than a small eps. inv is
 * 1 / (2 radius + 1)^2. a_img and b_img must not be guide or src. */
__kernel void HDRtransform_gdf_coef_c3_float_buf(__global const float* guide,
                                                 __global const float* src,
                                                 __global float* a_img, __global float* b_img,
                                                 int width, int height, int radius, float inv,
                                                 float eps)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int o = y * width + x;
    float3 ic = vload3(o, guide);
    float3 pc = vload3(o, src);
    float3 sI = (float3)(0.0f);
    float3 sP = (float3)(0.0f);
    float3 sII = (float3)(0.0f);
    float3 sIP = (float3)(0.0f);
    for (int j = -radius; j <= radius; ++j) {
        int row = gdf_reflect101(y + j, height) * width;
        for (int i = -radius; i <= radius; ++i) {
            int q = row + gdf_reflect101(x + i, width);
            float3 dI = vload3(q, guide) - ic;
            float3 dP = vload3(q, src) - pc;
            sI += dI;
            sP += dP;
            sII += dI * dI;
            sIP += dI * dP;
        }
    }
    float3 mI = sI * inv;
    float3 mP = sP * inv;
    float3 var = sII * inv - mI * mI;
    float3 cov = sIP * inv - mI * mP;
    float3 a = cov / (var + eps);
    vstore3(a, o, a_img);
    vstore3((pc + mP) - a * (ic + mI), o, b_img);
}

/* dst = bilinear(src1) x ori_g_img + bilinear(src2), half-pixel centres. */
__kernel void HDRtransform_bilinear3input_float_c1_buf(__global const float* src1,
                                                       __global const float* src2,
                                                       __global float* dst,
                                                       __global const float* ori_g_img,
                                                       int srcWidth, int srcHeight, int dstWidth,
                                                       int dstHeight, float rWidth, float rHeight)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    float h = max(rHeight * ((float)y + 0.5f) - 0.5f, 0.0f);
    float w = max(rWidth * ((float)x + 0.5f) - 0.5f, 0.0f);
    int h1 = (int)h;
    int w1 = (int)w;
    int dh = h1 < srcHeight - 1 ? 1 : 0;
    int dw = w1 < srcWidth - 1 ? 1 : 0;
    float fh = h - (float)h1;
    float fw = w - (float)w1;
    int i00 = mad24(h1, srcWidth, w1);
    int i01 = i00 + dw;
    int i10 = i00 + dh * srcWidth;
    int i11 = i10 + dw;
    float a = (1.0f - fh) * ((1.0f - fw) * src1[i00] + fw * src1[i01]) +
              fh * ((1.0f - fw) * src1[i10] + fw * src1[i11]);
    float b = (1.0f - fh) * ((1.0f - fw) * src2[i00] + fw * src2[i01]) +
              fh * ((1.0f - fw) * src2[i10] + fw * src2[i11]);
    int o = mad24(y, dstWidth, x);
    dst[o] = a * ori_g_img[o] + b;
}

/* ------------------------------------------------------------------------------------- */
/* Patch-wise AITM network pipeline                                                        */
/*                                                                                         */
/* Orientation 0, 90, 180 or any other value (270) puts item (x, y) of a w x h picture at  */
/* (x, y), (h - 1 - y, x), (w - 1 - x, h - 1 - y) or (y, w - 1 - x). Network values are    */
/* quantised as v / quantScale + zeroPoint into 0..65535.                                  */
/* ------------------------------------------------------------------------------------- */

int2 rotatePos(int x, int y, int w, int h, int orientation)
{
    if (orientation == 0) {
        return (int2)(x, y);
    }
    if (orientation == 90) {
        return (int2)(h - 1 - y, x);
    }
    if (orientation == 180) {
        return (int2)(w - 1 - x, h - 1 - y);
    }
    return (int2)(y, w - 1 - x);
}

/* Width of a w x h picture after rotation. */
int rotatedWidth(int w, int h, int orientation)
{
    return (orientation == 90 || (orientation != 0 && orientation != 180)) ? h : w;
}

ushort quantise(float v, float quantScale, float zeroPoint)
{
    return (ushort)clamp(round(v / quantScale + zeroPoint), 0.0f, 65535.0f);
}

float dequantise(ushort q, float quantScale, float zeroPoint)
{
    return ((float)q - zeroPoint) * quantScale;
}

/* The three de-quantised channels of patch pixel (x, y) (rows of patchWidth pixels), times
 * the blend weights of its column and row. */
float3 weightedPatch3(__global const ushort* netOut, int x, int y, int patchWidth,
                      __global const float* blendH, __global const float* blendV,
                      float quantScale, float zeroPoint)
{
    int q = mad24(y, patchWidth, x) * 3;
    float3 v = (float3)(dequantise(netOut[q], quantScale, zeroPoint),
                        dequantise(netOut[q + 1], quantScale, zeroPoint),
                        dequantise(netOut[q + 2], quantScale, zeroPoint));
    return v * (blendH[x] * blendV[y]);
}

/* Padded, normalised and rotated network input: item (x, y) of the padded picture
 * (srcWidth + 2 padSize) x (srcHeight + 2 padSize). */
__kernel void aitmc_normalize_rotate_pad_f32_img_buf(__read_only image2d_t src,
                                                     __global half* dst, int srcWidth,
                                                     int srcHeight, int padSize, float scale,
                                                     int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int pw = srcWidth + 2 * padSize;
    int ph = srcHeight + 2 * padSize;
    if (x >= pw || y >= ph) {
        return;
    }
    int sx = padReflect101Idx(x, padSize, srcWidth);
    int sy = padReflect101Idx(y, padSize, srcHeight);
    float3 v = read_imagef(src, sampler_nearest_unnorm, (int2)(sx, sy)).xyz;
    v = clamp(v * scale, 0.0f, 1.0f);
    int2 d = rotatePos(x, y, pw, ph, orientation);
    vstore_half3_rte(v, mad24(d.y, rotatedWidth(pw, ph, orientation), d.x), dst);
}

/* The same from a float RGB buffer resampled bilinearly to dstWidth x dstHeight first. */
__kernel void aitmc_normalize_rotate_bilinear_pad_f32_img_buf(
    __global const float* src, __global half* dst, int srcWidth, int srcHeight, int dstWidth,
    int dstHeight, int padSize, float scale, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int pw = dstWidth + 2 * padSize;
    int ph = dstHeight + 2 * padSize;
    if (x >= pw || y >= ph) {
        return;
    }
    int rx = padReflect101Idx(x, padSize, dstWidth);
    int ry = padReflect101Idx(y, padSize, dstHeight);
    float fx = computeScaleIndex(computeScale(srcWidth, dstWidth, 0), rx, 0, 0);
    float fy = computeScaleIndex(computeScale(srcHeight, dstHeight, 0), ry, 0, 0);
    float3 v = common_func_resize_bilinear_f32_c3_buf(src, fx, fy, srcWidth, srcHeight, srcWidth);
    v = clamp(v * scale, 0.0f, 1.0f);
    int2 d = rotatePos(x, y, pw, ph, orientation);
    vstore_half3_rte(v, mad24(d.y, rotatedWidth(pw, ph, orientation), d.x), dst);
}

/* Padded half RGB network result (srcWidth x srcHeight inside padSize) resampled to an
 * unpadded float RGB picture, with the up-sampling rule of the recovery blend. */
__kernel void aitmc_resize_bilinear_false_depad_rgb_fp32_buf(__global const half* src,
                                                             __global float* dst, int srcWidth,
                                                             int srcHeight, int padSize,
                                                             int dstWidth, int dstHeight)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    float hScale = (float)srcHeight / (float)dstHeight;
    float wScale = (float)srcWidth / (float)dstWidth;
    float h = clamp(hScale * ((float)y + 0.5f) - 0.5f, 0.0f, (float)(srcHeight - 1)) +
              (float)padSize;
    float w = clamp(wScale * ((float)x + 0.5f) - 0.5f, 0.0f, (float)(srcWidth - 1)) +
              (float)padSize;
    int h1 = (int)h;
    int w1 = (int)w;
    int h2 = h1 < srcHeight - 1 ? h1 + 1 : h1;
    int w2 = w1 < srcWidth - 1 ? w1 + 1 : w1;
    float fh = h - (float)h1;
    float fw = w - (float)w1;
    int pitch = srcWidth + 2 * padSize;
    float3 top = vload_half3(mad24(h1, pitch, w1), src) * (1.0f - fw) +
                 vload_half3(mad24(h1, pitch, w2), src) * fw;
    float3 bottom = vload_half3(mad24(h2, pitch, w1), src) * (1.0f - fw) +
                    vload_half3(mad24(h2, pitch, w2), src) * fw;
    vstore3(top * (1.0f - fh) + bottom * fh, mad24(y, dstWidth, x), dst);
}

__kernel void aitmc_get_faceGuide_f16_c1_buf(__global const float* src, __global half* dst,
                                             __global const float* curve, int width, int height,
                                             float coeff)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int pix = mad24(y, width, x);
    float3 c = vload3(pix, src);
    float v = clamp((c.x + c.y + c.z) / 3.0f * coeff, 0.0f, 1.0f);
    vstore_half_rte(curve[lutIndex65535(v)], pix, dst);
}

float3 ccm3x3(__global const float* m, float3 c)
{
    return (float3)(m[0] * c.x + m[1] * c.y + m[2] * c.z, m[3] * c.x + m[4] * c.y + m[5] * c.z,
                    m[6] * c.x + m[7] * c.y + m[8] * c.z);
}

/* Two colour matrices blended by the face mask (0..255), in place. */
__kernel void aitm_ccm_faceccm_f32_buf(__global float* rgb, __global const float* ccm,
                                       __global const float* faceCcm,
                                       __global const uchar* faceMask, int width, int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int pix = mad24(y, width, x);
    float3 c = vload3(pix, rgb);
    float m = convert_float(faceMask[pix]) / 255.0f;
    vstore3(clamp(mix(ccm3x3(ccm, c), ccm3x3(faceCcm, c), m), 0.0f, 1.0f), pix, rgb);
}

__kernel void aitm_ccm_f32_buf(__global float* rgb, __global const float* ccm, int width,
                               int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int pix = mad24(y, width, x);
    vstore3(clamp(ccm3x3(ccm, vload3(pix, rgb)), 0.0f, 1.0f), pix, rgb);
}

/* RGB x coeff through a curve into channels fnum x 3 + offsetChannel .. + 2 of a network
 * input of netInCh half channels. */
__kernel void aitmc_multipleCal_f16_c1_buf(__global const float* src, __global half* netIn,
                                           __global const float* curve, int width, int height,
                                           float coeff, int fnum, int offsetChannel,
                                           int netInCh)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int pix = mad24(y, width, x);
    float3 c = clamp(vload3(pix, src) * coeff, 0.0f, 1.0f);
    int o = pix * netInCh + fnum * 3 + offsetChannel;
    vstore_half_rte(curve[lutIndex65535(c.x)], o, netIn);
    vstore_half_rte(curve[lutIndex65535(c.y)], o + 1, netIn);
    vstore_half_rte(curve[lutIndex65535(c.z)], o + 2, netIn);
}

float hlgLikeCurve(float v, float hlgGammaA, float hlgGammaB, float hlgThreshold, float hlgLogA,
                   float hlgLog, float hlgLogB, float hlgLogC)
{
    if (v <= hlgThreshold) {
        return pow(hlgGammaA * v, hlgGammaB);
    }
    return hlgLogA * log(hlgLog * v + hlgLogB) + hlgLogC;
}

/* Reflected crop of patch (patchX, patchY, patchWidth x patchHeight) padded by padSize,
 * through the HLG-like curve and quantised to 16 bits. */
__kernel void aitmc_downNet_split_u16_c3_buf(__global const float* src, __global ushort* dst,
                                             int srcWidth, int srcHeight, int patchX, int patchY,
                                             int patchWidth, int patchHeight, int padSize,
                                             float hlgGammaA, float hlgGammaB,
                                             float hlgThreshold, float hlgLogA, float hlgLog,
                                             float hlgLogB, float hlgLogC, float quantScale,
                                             float zeroPoint)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int pw = patchWidth + 2 * padSize;
    if (x >= pw || y >= patchHeight + 2 * padSize) {
        return;
    }
    int sx = padReflect101Idx(x + patchX, padSize, srcWidth);
    int sy = padReflect101Idx(y + patchY, padSize, srcHeight);
    float3 c = vload3(mad24(sy, srcWidth, sx), src);
    float v[3] = {c.x, c.y, c.z};
    int o = mad24(y, pw, x) * 3;
    for (int k = 0; k < 3; ++k) {
        float t = hlgLikeCurve(v[k], hlgGammaA, hlgGammaB, hlgThreshold, hlgLogA, hlgLog,
                               hlgLogB, hlgLogC);
        dst[o + k] = quantise(t, quantScale, zeroPoint);
    }
}

/* De-quantised network output, clamped to 0..1 and weighted by the blend tables, added
 * into the tone-map input at the patch position. */
__kernel void aitmc_downNet_merge_f32_c1_buf(__global const ushort* netOut,
                                             __global float* tmInput,
                                             __global const float* blendH,
                                             __global const float* blendV, int patchX,
                                             int patchY, int patchWidth, int patchHeight,
                                             int imageWidth, int imageHeight, float quantScale,
                                             float zeroPoint)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int ox = x + patchX;
    int oy = y + patchY;
    if (x >= patchWidth || y >= patchHeight || ox >= imageWidth || oy >= imageHeight) {
        return;
    }
    float v = clamp(dequantise(netOut[mad24(y, patchWidth, x)], quantScale, zeroPoint), 0.0f,
                    1.0f);
    tmInput[mad24(oy, imageWidth, ox)] += v * blendH[x] * blendV[y];
}

/* Reflect-101 padded patch of a one-channel network result, quantised to 16 bits. */
__kernel void aitmc_upNetSplit_u16_c1_buf(__global const float* src, __global ushort* dst,
                                          int srcWidth, int srcHeight, int patchX, int patchY,
                                          int patchWidth, int patchHeight, int padSize,
                                          float quantScale, float zeroPoint)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int pw = patchWidth + 2 * padSize;
    if (x >= pw || y >= patchHeight + 2 * padSize) {
        return;
    }
    int sx = padReflect101Idx(x + patchX, padSize, srcWidth);
    int sy = padReflect101Idx(y + patchY, padSize, srcHeight);
    dst[mad24(y, pw, x)] = quantise(src[mad24(sy, srcWidth, sx)], quantScale, zeroPoint);
}

/* De-quantised, weighted patch added into a half buffer. */
__kernel void aitmc_upNetmerge_f16_c1_buf(__global const ushort* netOut, __global half* dst,
                                          __global const float* blendH,
                                          __global const float* blendV, int patchX, int patchY,
                                          int patchWidth, int patchHeight, int imageWidth,
                                          int imageHeight, float quantScale, float zeroPoint)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int ox = x + patchX;
    int oy = y + patchY;
    if (x >= patchWidth || y >= patchHeight || ox >= imageWidth || oy >= imageHeight) {
        return;
    }
    int o = mad24(oy, imageWidth, ox);
    float v = dequantise(netOut[mad24(y, patchWidth, x)], quantScale, zeroPoint);
    vstore_half_rte(vload_half(o, dst) + v * blendH[x] * blendV[y], o, dst);
}

/* Half RGB picture rotated into an RGBA half image (alpha 1). */
__kernel void aitmc_post_rotate_f16_img_buf(__global const half* src, __write_only image2d_t dst,
                                            int width, int height, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    float3 c = vload_half3(mad24(y, width, x), src);
    write_imageh(dst, rotatePos(x, y, width, height, orientation), convert_half4((float4)(c, 1.0f)));
}

#ifdef CL_KHR_FP16_ENABLE
/* gain = bilinear(toned small) / (bilinear(small source) + 0.000001) at the full-size
 * position; the scaled full-size source times the gain goes to the rotated position. */
__kernel void aitmc_post_rotate_bilinear_gain_f16_img_buf(
    __global const half* smallSrc, __global const half* smallDst, __global const float* src,
    __write_only image2d_t dst, int smallWidth, int smallHeight, int width, int height,
    float scale, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    float fx = computeScaleIndex(computeScale(smallWidth, width, 0), x, 0, 0);
    float fy = computeScaleIndex(computeScale(smallHeight, height, 0), y, 0, 0);
    float3 toned =
        common_func_resize_bilinear_f16_c3_buf(smallDst, fx, fy, smallWidth, smallHeight, smallWidth);
    float3 orig =
        common_func_resize_bilinear_f16_c3_buf(smallSrc, fx, fy, smallWidth, smallHeight, smallWidth);
    float3 gain = toned / (orig + 0.000001f);
    float3 c = clamp(vload3(mad24(y, width, x), src) * scale * gain, 0.0f, 1.0f);
    write_imageh(dst, rotatePos(x, y, width, height, orientation), convert_half4((float4)(c, 1.0f)));
}
#endif

/* A weighted network patch (three channels) added to the half picture and written to the
 * rotated position of an RGBA half image. */
__kernel void aitmc_upNetmerge_and_post_rotate_f16_img_buf(
    __global const ushort* netOut, __global const half* base, __write_only image2d_t dst,
    __global const float* blendH, __global const float* blendV, int patchX, int patchY,
    int patchWidth, int patchHeight, int imageWidth, int imageHeight, float quantScale,
    float zeroPoint, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int ox = x + patchX;
    int oy = y + patchY;
    if (x >= patchWidth || y >= patchHeight || ox >= imageWidth || oy >= imageHeight) {
        return;
    }
    float3 v = weightedPatch3(netOut, x, y, patchWidth, blendH, blendV, quantScale, zeroPoint);
    float3 c = clamp(vload_half3(mad24(oy, imageWidth, ox), base) + v, 0.0f, 1.0f);
    write_imageh(dst, rotatePos(ox, oy, imageWidth, imageHeight, orientation),
                 convert_half4((float4)(c, 1.0f)));
}

/* A weighted network patch used as a gain on the scaled source, written to the rotated
 * position of an RGBA half image. */
__kernel void aitmc_upNetmerge_and_post_rotate_bilinear_gain_f16_img_buf(
    __global const ushort* netOut, __global const float* src, __write_only image2d_t dst,
    __global const float* blendH, __global const float* blendV, int patchX, int patchY,
    int patchWidth, int patchHeight, int imageWidth, int imageHeight, float quantScale,
    float zeroPoint, float scale, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int ox = x + patchX;
    int oy = y + patchY;
    if (x >= patchWidth || y >= patchHeight || ox >= imageWidth || oy >= imageHeight) {
        return;
    }
    float3 gain = weightedPatch3(netOut, x, y, patchWidth, blendH, blendV, quantScale, zeroPoint);
    float3 c = clamp(vload3(mad24(oy, imageWidth, ox), src) * scale * gain, 0.0f, 1.0f);
    write_imageh(dst, rotatePos(ox, oy, imageWidth, imageHeight, orientation),
                 convert_half4((float4)(c, 1.0f)));
}

/* 8-bit mask times scale, rotated, as half. */
__kernel void aitm_read_mask_u8_f16_buf(__global const uchar* mask, __global half* dst, int width,
                                        int height, float scale, int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int2 d = rotatePos(x, y, width, height, orientation);
    float v = convert_float(mask[mad24(y, width, x)]) * scale;
    vstore_half_rte(v, mad24(d.y, rotatedWidth(width, height, orientation), d.x), dst);
}

/* Colour matrix, 65,536-entry curve and powr(v, brightGamma), rotated into an RGBA half
 * image. */
__kernel void sunset_ccm_bps_gamma_rotate_f32_Img_buf(__global const float* src,
                                                      __write_only image2d_t dst,
                                                      __global const float* ccm,
                                                      __global const float* curve, int width,
                                                      int height, float brightGamma,
                                                      int orientation)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    float3 c = clamp(ccm3x3(ccm, vload3(mad24(y, width, x), src)), 0.0f, 1.0f);
    c = (float3)(curve[lutIndex65535(c.x)], curve[lutIndex65535(c.y)], curve[lutIndex65535(c.z)]);
    c = powr(c, brightGamma);
    write_imageh(dst, rotatePos(x, y, width, height, orientation), convert_half4((float4)(c, 1.0f)));
}

/* Per destination pixel: the maximum over the block of blockSize x blockSize source
 * pixels and a bilinear sample of the source at the reduced size, optionally clipped to
 * maxClip. */
__kernel void aitmc_downsample_max_f32_img_buf(__read_only image2d_t src, __global float* dstMax,
                                               __global float* dstBilinear, int srcWidth,
                                               int srcHeight, int dstWidth, int dstHeight,
                                               int blockSize, float maxClip, int clipEnable)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    float3 m = (float3)(0.0f);
    for (int dy = 0; dy < blockSize; ++dy) {
        for (int dx = 0; dx < blockSize; ++dx) {
            int2 p = (int2)(min(x * blockSize + dx, srcWidth - 1), min(y * blockSize + dy, srcHeight - 1));
            m = fmax(m, read_imagef(src, sampler_nearest_unnorm, p).xyz);
        }
    }
    float2 toNorm = (float2)(1.0f / (float)dstWidth, 1.0f / (float)dstHeight);
    float3 b = read_pixel_edge_f32_img_norm(src, (int2)(x, y), dstWidth, dstHeight, toNorm).xyz;
    if (clipEnable) {
        m = fmin(m, maxClip);
        b = fmin(b, maxClip);
    }
    int o = mad24(y, dstWidth, x);
    vstore3(m, o, dstMax);
    vstore3(b, o, dstBilinear);
}
