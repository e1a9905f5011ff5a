/*
 * Program "transform", source 0: definitions shared by the other three sources.
 * Half-float set-up, samplers, scalar loads and stores, resize scale and mirror-index
 * functions and the bilinear sampling families. This source defines no kernel.
 *
 * All arithmetic of the program is done in float; half is a storage format only:
 * __global half* buffers go through vload_half / vstore_half (core OpenCL), half images
 * through read_imageh / write_imageh, which fall back to their float forms below when
 * the compiler has no cl_khr_fp16. Contraction into fused multiply-adds is switched off
 * so that every device rounds the same way.
 */
#pragma OPENCL FP_CONTRACT OFF

#if defined(CL_KHR_FP16_ENABLE) && defined(cl_khr_fp16)
#pragma OPENCL EXTENSION cl_khr_fp16 : enable
#else
/* No half arithmetic here: half vectors and half image access use their float forms. */
#define half2 float2
#define half3 float3
#define half4 float4
#define half8 float8
#define half16 float16
#define convert_half2 convert_float2
#define convert_half3 convert_float3
#define convert_half4 convert_float4
#define read_imageh read_imagef
#define write_imageh write_imagef
#endif

/* ------------------------------------------------------------------------------------- */
/* Samplers                                                                                */
/* ------------------------------------------------------------------------------------- */

__constant sampler_t sampler_linear_unnorm =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
__constant sampler_t sampler_linear_norm =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
__constant sampler_t sampler_linear_mirror_norm =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_LINEAR;
__constant sampler_t sampler_nearest_unnorm =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t sampler_nearest_norm =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t sampler_nearest_mirror_norm =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_NEAREST;

/* ------------------------------------------------------------------------------------- */
/* Scalar loads and stores (element idx of a global or local array)                       */
/* ------------------------------------------------------------------------------------- */

float load1(__global const float* p, int idx) { return p[idx]; }
float load1U8(__global const uchar* p, int idx) { return convert_float(p[idx]); }
float load1F16(__global const half* p, int idx) { return vload_half(idx, p); }
float load1U16(__global const ushort* p, int idx) { return convert_float(p[idx]); }
void store1(__global float* p, int idx, float v) { p[idx] = v; }
void store1U8(__global uchar* p, int idx, float v) { p[idx] = convert_uchar_sat_rte(v); }
void store1F16(__global half* p, int idx, float v) { vstore_half_rte(v, idx, p); }
void store1U16(__global ushort* p, int idx, float v) { p[idx] = convert_ushort_sat_rte(v); }
float loadLoc1(__local const float* p, int idx) { return p[idx]; }
void storeLoc1(__local float* p, int idx, float v) { p[idx] = v; }

/* ------------------------------------------------------------------------------------- */
/* Resize scale and index                                                                  */
/* ------------------------------------------------------------------------------------- */

float computeScale(int in, int out, int alignCorners)
{
    if (alignCorners) {
        return out > 1 ? (float)(in - 1) / (float)(out - 1) : 0.0f;
    }
    return (float)in / (float)out;
}

float computeScaleIndex(float scale, int dst, int alignCorners, int cubic)
{
    if (alignCorners) {
        return scale * (float)dst;
    }
    float idx = scale * ((float)dst + 0.5f) - 0.5f;
    return (!cubic && idx < 0.0f) ? 0.0f : idx;
}

/* ------------------------------------------------------------------------------------- */
/* Mirror indices over [minV, maxV)                                                        */
/* ------------------------------------------------------------------------------------- */

/* Mirror that repeats the edge sample: -1 -> 0, max -> max - 1. */
int clampIndex(int idx, int minV, int maxV)
{
    if (idx < minV) {
        return -idx - 1;
    }
    if (idx >= maxV) {
        return 2 * maxV - 1 - idx;
    }
    return idx;
}

float clampIndexF(float idx, float minV, float maxV)
{
    if (idx < minV) {
        return max(-idx - 1.0f, minV);
    }
    if (idx >= maxV) {
        return min(2.0f * maxV - 1.0f - idx, maxV - 1.0f);
    }
    return idx;
}

float clampEdgeF(float idx, float minV, float maxV)
{
    if (idx < minV) {
        return max(-idx, minV);
    }
    if (idx >= maxV) {
        return min(2.0f * maxV - idx, maxV - 1.0f);
    }
    return idx;
}

/* clampIndex on both axes; the element index of a plane of w columns. */
int boxfilterIdx(int2 pos, int w, int h)
{
    int x = clampIndex(pos.x, 0, w);
    int y = clampIndex(pos.y, 0, h);
    return mad24(y, w, x);
}

/* clampIndex, then kept inside [0, size): positions further out than one picture width
 * (work items beyond a small picture) stay on the picture's last sample. */
int mirrorIndexSafe(int idx, int size)
{
    return clamp(clampIndex(idx, 0, size), 0, size - 1);
}

/* Reflect-101 source index of position i of a picture of size samples padded by pad on
 * both sides: the edge sample is not repeated. Positions beyond one reflection stay on
 * the edge. */
int padReflect101Idx(int i, int pad, int size)
{
    int idx;
    if (i <= pad) {
        idx = pad - i;
    } else if (i > size + pad - 1) {
        idx = 2 * (size - 1) + pad - i;
    } else {
        idx = i - pad;
    }
    return clamp(idx, 0, size - 1);
}

/* Reflect-101 (x < 0 -> -x, x >= w -> 2w - 2 - x), then a nearest read. */
float4 read_pixel_edge_f32_img(__read_only image2d_t img, int2 pos, int w, int h)
{
    int x = pos.x < 0 ? -pos.x : (pos.x >= w ? 2 * w - 2 - pos.x : pos.x);
    int y = pos.y < 0 ? -pos.y : (pos.y >= h ? 2 * h - 2 - pos.y : pos.y);
    return read_imagef(img, sampler_nearest_unnorm, (int2)(x, y));
}

/* Reflect-101 of an integer position, then a linear read at that position times scale,
 * in normalised coordinates. */
float4 read_pixel_edge_f32_img_norm(__read_only image2d_t img, int2 pos, int w, int h,
                                    float2 scale)
{
    int x = pos.x < 0 ? -pos.x : (pos.x >= w ? 2 * w - 2 - pos.x : pos.x);
    int y = pos.y < 0 ? -pos.y : (pos.y >= h ? 2 * h - 2 - pos.y : pos.y);
    return read_imagef(img, sampler_linear_norm, (float2)((float)x, (float)y) * scale);
}

/* ------------------------------------------------------------------------------------- */
/* Bilinear sampling of interleaved buffers                                                */
/*                                                                                         */
/* (x, y) is a source position in samples; it is mirrored into [0, cols) x [0, rows) with  */
/* clampIndexF, x2 = min(x1 + 1, cols - 1) and y2 = min(y1 + 1, rows - 1). Pixel (c, r)    */
/* is element stride x r + c of n channels (stride in pixels).                             */
/* ------------------------------------------------------------------------------------- */

#define BILINEAR_PREAMBLE                                                   \
    x = clampIndexF(x, 0.0f, (float)cols);                                  \
    y = clampIndexF(y, 0.0f, (float)rows);                                  \
    int x1 = (int)x;                                                        \
    int y1 = (int)y;                                                        \
    int x2 = min(x1 + 1, cols - 1);                                         \
    int y2 = min(y1 + 1, rows - 1);                                         \
    float fx = x - (float)x1;                                               \
    float fy = y - (float)y1;                                               \
    int i00 = mad24(y1, stride, x1);                                        \
    int i01 = mad24(y1, stride, x2);                                        \
    int i10 = mad24(y2, stride, x1);                                        \
    int i11 = mad24(y2, stride, x2);

#define BILINEAR_BLEND(s00, s01, s10, s11)                                  \
    ((1.0f - fx) * (1.0f - fy) * (s00) + fx * (1.0f - fy) * (s01) +         \
     (1.0f - fx) * fy * (s10) + fx * fy * (s11))

#define DEFINE_BILINEAR(NAME, PTR, RET, LOAD)                                           \
    RET common_func_resize_bilinear_##NAME##_buf(__global const PTR* src, float x,      \
                                                 float y, int cols, int rows,           \
                                                 int stride)                            \
    {                                                                                   \
        BILINEAR_PREAMBLE                                                               \
        return BILINEAR_BLEND(LOAD(i00), LOAD(i01), LOAD(i10), LOAD(i11));              \
    }

#define LOAD_F32_C1(i) src[i]
#define LOAD_F32_C2(i) vload2((i), src)
#define LOAD_F32_C3(i) vload3((i), src)
#define LOAD_F32_C4(i) vload4((i), src)
#define LOAD_U8_C1(i) (convert_float(src[i]) * (1.0f / 255.0f))
#define LOAD_U8_C2(i) (convert_float2(vload2((i), src)) * (1.0f / 255.0f))
#define LOAD_U8_C3(i) (convert_float3(vload3((i), src)) * (1.0f / 255.0f))
#define LOAD_U8_C4(i) (convert_float4(vload4((i), src)) * (1.0f / 255.0f))
#define LOAD_U16_C3(i) convert_float3(vload3((i), src))

DEFINE_BILINEAR(f32_c1, float, float, LOAD_F32_C1)
DEFINE_BILINEAR(f32_c2, float, float2, LOAD_F32_C2)
DEFINE_BILINEAR(f32_c3, float, float3, LOAD_F32_C3)
DEFINE_BILINEAR(f32_c4, float, float4, LOAD_F32_C4)
DEFINE_BILINEAR(u8_c1, uchar, float, LOAD_U8_C1)
DEFINE_BILINEAR(u8_c2, uchar, float2, LOAD_U8_C2)
DEFINE_BILINEAR(u8_c3, uchar, float3, LOAD_U8_C3)
DEFINE_BILINEAR(u8_c4, uchar, float4, LOAD_U8_C4)
DEFINE_BILINEAR(u16_c3, ushort, float3, LOAD_U16_C3)

#ifdef CL_KHR_FP16_ENABLE
#define LOAD_F16_C1(i) vload_half((i), src)
#define LOAD_F16_C2(i) vload_half2((i), src)
#define LOAD_F16_C3(i) vload_half3((i), src)
#define LOAD_F16_C4(i) vload_half4((i), src)
DEFINE_BILINEAR(f16_c1, half, float, LOAD_F16_C1)
DEFINE_BILINEAR(f16_c2, half, float2, LOAD_F16_C2)
DEFINE_BILINEAR(f16_c3, half, float3, LOAD_F16_C3)
DEFINE_BILINEAR(f16_c4, half, float4, LOAD_F16_C4)
#endif

/* The dilated form samples every dilate-th pixel from pixel index onwards: pixel (c, r) is
 * element stride x r + c x dilate + index. */
float3 common_func_resize_bilinear_dilate_f32_c3_buf(__global const float* src, float x,
                                                     float y, int cols, int rows,
                                                     int stride, int dilate, int index)
{
    x = clampIndexF(x, 0.0f, (float)cols);
    y = clampIndexF(y, 0.0f, (float)rows);
    int x1 = (int)x;
    int y1 = (int)y;
    int x2 = min(x1 + 1, cols - 1);
    int y2 = min(y1 + 1, rows - 1);
    float fx = x - (float)x1;
    float fy = y - (float)y1;
    float3 s00 = vload3(mul24(y1, stride) + x1 * dilate + index, src);
    float3 s01 = vload3(mul24(y1, stride) + x2 * dilate + index, src);
    float3 s10 = vload3(mul24(y2, stride) + x1 * dilate + index, src);
    float3 s11 = vload3(mul24(y2, stride) + x2 * dilate + index, src);
    return BILINEAR_BLEND(s00, s01, s10, s11);
}
