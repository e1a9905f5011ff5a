/*
 * Test-only fifth source, compiled after the four sources of the program "transform": each
 * kernel evaluates shared functions of the program for a table of inputs.
 */

/* out[i] = clampIndex(idx[i], minV, maxV) */
__kernel void probe_clampIndex(__global const int* idx, int minV, int maxV, __global int* out)
{
    int i = get_global_id(0);
    out[i] = clampIndex(idx[i], minV, maxV);
}

/* out[2i] = clampIndexF, out[2i + 1] = clampEdgeF of idx[i] */
__kernel void probe_clampIndexF(__global const float* idx, float minV, float maxV,
                                __global float* out)
{
    int i = get_global_id(0);
    out[2 * i] = clampIndexF(idx[i], minV, maxV);
    out[2 * i + 1] = clampEdgeF(idx[i], minV, maxV);
}

__kernel void probe_boxfilterIdx(__global const int* pos, int w, int h, __global int* out)
{
    int i = get_global_id(0);
    out[i] = boxfilterIdx((int2)(pos[2 * i], pos[2 * i + 1]), w, h);
}

/* args: (in, out, alignCorners, dst, cubic) per row; out[2i] = computeScale,
 * out[2i + 1] = computeScaleIndex of that scale. */
__kernel void probe_scale(__global const int* args, __global float* out)
{
    int i = get_global_id(0);
    __global const int* a = args + 5 * i;
    float s = computeScale(a[0], a[1], a[2]);
    out[2 * i] = s;
    out[2 * i + 1] = computeScaleIndex(s, a[3], a[2], a[4]);
}

/* Scalar transfer functions of x[i]: oetfHlgInv, oetfHlg, srgbToLinear, linearToSrgb. */
__kernel void probe_transfer1(__global const float* x, __global float* out)
{
    int i = get_global_id(0);
    float v = x[i];
    out[4 * i] = oetfHlgInv1(v);
    out[4 * i + 1] = oetfHlg1(v);
    out[4 * i + 2] = srgbToLinear1(v);
    out[4 * i + 3] = linearToSrgb1(v);
}

/* Rounded codes of x[i]: code8Round, code10Round, lutIndex1023, lutIndex65535, and the
 * four-lane rounding of the block kernels in its 8-bit luma form. */
__kernel void probe_codes(__global const float* x, __global uint* out)
{
    int i = get_global_id(0);
    float v = x[i];
    out[5 * i] = code8Round(v);
    out[5 * i + 1] = code10Round(v);
    out[5 * i + 2] = lutIndex1023(v);
    out[5 * i + 3] = lutIndex65535(v);
    out[5 * i + 4] = convert_uint4(roundPos4(clamp((float4)v, 0.0f, 255.0f))).w;
}

/* Colour transfer functions of rgb[i]: ootfHlg, hlgToLinear, ootfHlgInv, linearTohlg,
 * clamp(linearTohlg, 0, 1); three floats each. */
__kernel void probe_transfer3(__global const float* rgb, __global float* out)
{
    int i = get_global_id(0);
    float3 c = vload3(i, rgb);
    vstore3(ootfHlg(c), 5 * i, out);
    vstore3(hlgToLinear(c), 5 * i + 1, out);
    vstore3(ootfHlgInv(c), 5 * i + 2, out);
    vstore3(linearTohlg(c), 5 * i + 3, out);
    vstore3(clamp(linearTohlg(c), 0.0f, 1.0f), 5 * i + 4, out);
}

/* For (Y, U, V) of item i: yuv2Rgba, gammaLutF32 of it and ccmApply of it (RGBA each). */
__kernel void probe_colour(__global const float* yuv, __constant float* lut,
                           __constant float* ccm, __global float* out)
{
    int i = get_global_id(0);
    float3 p = vload3(i, yuv);
    float4 rgba = yuv2Rgba(p.x, p.y, p.z);
    vstore4(rgba, 3 * i, out);
    vstore4(gammaLutF32(rgba, lut), 3 * i + 1, out);
    vstore4(ccmApply(rgba, ccm), 3 * i + 2, out);
}

/* Bilinear sampling at pos[i] of planes of cols x rows pixels (row pitch stride pixels):
 * f32 c3, u8 c3, u16 c3, f16 c3, f32 c1, and the dilated f32 c3 form (dilate 2, index 1,
 * cols / 2 columns) at half the x position. */
__kernel void probe_bilinear(__global const float* f32c3, __global const uchar* u8c3,
                             __global const ushort* u16c3, __global const half* f16c3,
                             __global const float* f32c1, int cols, int rows, int stride,
                             __global const float* pos, __global float* out)
{
    int i = get_global_id(0);
    float x = pos[2 * i];
    float y = pos[2 * i + 1];
    __global float* o = out + 16 * i;
    vstore3(common_func_resize_bilinear_f32_c3_buf(f32c3, x, y, cols, rows, stride), 0, o);
    vstore3(common_func_resize_bilinear_u8_c3_buf(u8c3, x, y, cols, rows, stride), 0, o + 3);
    vstore3(common_func_resize_bilinear_u16_c3_buf(u16c3, x, y, cols, rows, stride), 0, o + 6);
    vstore3(common_func_resize_bilinear_f16_c3_buf(f16c3, x, y, cols, rows, stride), 0, o + 9);
    o[12] = common_func_resize_bilinear_f32_c1_buf(f32c1, x, y, cols, rows, stride);
    vstore3(common_func_resize_bilinear_dilate_f32_c3_buf(f32c3, 0.5f * x, y, cols / 2, rows, stride,
                                                          2, 1),
            0, o + 13);
}

/* Reflect-101 nearest read of an RGBA float image at pos[i]. */
__kernel void probe_read_edge(__read_only image2d_t img, int w, int h, __global const int* pos,
                              __global float* out)
{
    int i = get_global_id(0);
    vstore4(read_pixel_edge_f32_img(img, (int2)(pos[2 * i], pos[2 * i + 1]), w, h), i, out);
}
