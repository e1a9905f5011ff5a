/*
 * Program "transform", source 1: channel reduction and patch merge kernels.
 *
 * Half-float data is only copied here, so the fp16 kernels move it as 16-bit words
 * (ushort), except where an image texel is converted into half storage.
 */

/* ------------------------------------------------------------------------------------- */
/* utils_ch_reduction_<t>_buf: element (x, y) keeps its first min(srcCh, dstCh) channels.  */
/* Strides are in elements (pixels).                                                       */
/* ------------------------------------------------------------------------------------- */

#define DEFINE_CH_REDUCTION(NAME, T)                                                    \
    __kernel void utils_ch_reduction_##NAME##_buf(__global const T* src, __global T* dst, \
                                                  int srcStride, int dstStride,         \
                                                  int srcCh, int dstCh)                 \
    {                                                                                   \
        int x = get_global_id(0);                                                       \
        int y = get_global_id(1);                                                       \
        int n = min(srcCh, dstCh);                                                      \
        int s = mad24(y, srcStride, x) * srcCh;                                         \
        int d = mad24(y, dstStride, x) * dstCh;                                         \
        for (int c = 0; c < n; ++c) {                                                   \
            dst[d + c] = src[s + c];                                                    \
        }                                                                               \
    }

DEFINE_CH_REDUCTION(u8, uchar)
DEFINE_CH_REDUCTION(u16, ushort)
DEFINE_CH_REDUCTION(fp16, ushort)
DEFINE_CH_REDUCTION(fp32, float)

/* ------------------------------------------------------------------------------------- */
/* common_func_patch_merge_<t>_c<n>_buf: patch element (x + paddingSize,                   */
/* y + paddingSize) goes to (x + patchX, y + patchY) of the merge image when that lies     */
/* inside imageWidth x imageHeight. Strides are in pixels of n channels.                   */
/* ------------------------------------------------------------------------------------- */

#define PATCH_MERGE_POSITION                                                            \
    int x = get_global_id(0);                                                           \
    int y = get_global_id(1);                                                           \
    int ox = x + patchX;                                                                \
    int oy = y + patchY;                                                                \
    if (ox < 0 || oy < 0 || ox >= imageWidth || oy >= imageHeight) {                    \
        return;                                                                         \
    }

#define DEFINE_PATCH_MERGE_BUF(NAME, T, N)                                              \
    __kernel void common_func_patch_merge_##NAME##_c##N##_buf(                          \
        __global const T* patch, __global T* merge, int patchX, int patchY,             \
        int imageWidth, int imageHeight, int paddingSize, int patchStride,              \
        int mergeStride)                                                                \
    {                                                                                   \
        PATCH_MERGE_POSITION                                                            \
        int s = mad24(y + paddingSize, patchStride, x + paddingSize) * N;               \
        int d = mad24(oy, mergeStride, ox) * N;                                         \
        for (int c = 0; c < N; ++c) {                                                   \
            merge[d + c] = patch[s + c];                                                \
        }                                                                               \
    }

#define DEFINE_PATCH_MERGE_BUF_ALL(NAME, T)                                             \
    DEFINE_PATCH_MERGE_BUF(NAME, T, 1)                                                  \
    DEFINE_PATCH_MERGE_BUF(NAME, T, 2)                                                  \
    DEFINE_PATCH_MERGE_BUF(NAME, T, 3)                                                  \
    DEFINE_PATCH_MERGE_BUF(NAME, T, 4)

DEFINE_PATCH_MERGE_BUF_ALL(fp16, ushort)
DEFINE_PATCH_MERGE_BUF_ALL(u8, uchar)
DEFINE_PATCH_MERGE_BUF_ALL(fp32, float)
DEFINE_PATCH_MERGE_BUF_ALL(u16, ushort)

/* ------------------------------------------------------------------------------------- */
/* common_func_patch_merge_<t>_c<n>_img: the same with the patch read from an image at     */
/* (x + paddingSize, y + paddingSize), converted to the element type.                      */
/* ------------------------------------------------------------------------------------- */

#define READ_TEXEL_F(img, pos) read_imagef(img, sampler_nearest_unnorm, pos)
#define READ_TEXEL_U(img, pos) convert_float4(read_imageui(img, sampler_nearest_unnorm, pos))
#define STORE_FP16(p, i, v) vstore_half_rte((v), (i), (p))
#define STORE_U8(p, i, v) ((p)[i] = convert_uchar_sat_rte(v))
#define STORE_FP32(p, i, v) ((p)[i] = (v))
#define STORE_U16(p, i, v) ((p)[i] = convert_ushort_sat_rte(v))

#define DEFINE_PATCH_MERGE_IMG(NAME, T, N, READ, STORE)                                 \
    __kernel void common_func_patch_merge_##NAME##_c##N##_img(                          \
        __read_only image2d_t patch, __global T* merge, int patchX, int patchY,         \
        int imageWidth, int imageHeight, int paddingSize, int patchStride,              \
        int mergeStride)                                                                \
    {                                                                                   \
        PATCH_MERGE_POSITION                                                            \
        float4 t = READ(patch, (int2)(x + paddingSize, y + paddingSize));               \
        float v[4] = {t.x, t.y, t.z, t.w};                                              \
        int d = mad24(oy, mergeStride, ox) * N;                                         \
        for (int c = 0; c < N; ++c) {                                                   \
            STORE(merge, d + c, v[c]);                                                  \
        }                                                                               \
    }

#define DEFINE_PATCH_MERGE_IMG_ALL(NAME, T, READ, STORE)                                \
    DEFINE_PATCH_MERGE_IMG(NAME, T, 1, READ, STORE)                                     \
    DEFINE_PATCH_MERGE_IMG(NAME, T, 2, READ, STORE)                                     \
    DEFINE_PATCH_MERGE_IMG(NAME, T, 3, READ, STORE)                                     \
    DEFINE_PATCH_MERGE_IMG(NAME, T, 4, READ, STORE)

DEFINE_PATCH_MERGE_IMG_ALL(fp16, half, READ_TEXEL_F, STORE_FP16)
DEFINE_PATCH_MERGE_IMG_ALL(u8, uchar, READ_TEXEL_U, STORE_U8)
DEFINE_PATCH_MERGE_IMG_ALL(fp32, float, READ_TEXEL_F, STORE_FP32)
DEFINE_PATCH_MERGE_IMG_ALL(u16, ushort, READ_TEXEL_U, STORE_U16)
