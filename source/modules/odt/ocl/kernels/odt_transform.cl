/*
 * Program "transform", source 2: colour and transfer functions, the down-transform
 * format, tone-curve and gain-mask kernels, the light-up and AI recovery kernels and the
 * local guided filter.
 *
 * Layouts: P010 images hold luma (x, y) at texel (x, y) and the chroma of 2x2 block
 * (i, j) in row lumaHeight + j, U at column 2i and V at 2i + 1, as 10-bit values in the
 * low bits. P010 buffers have the same plane order with rows of stride bytes. NV21 puts
 * V before U. Strides are in bytes.
 */

/* ------------------------------------------------------------------------------------- */
/* Colour functions                                                                        */
/* ------------------------------------------------------------------------------------- */

#define HLG_A 0.17883277f
#define HLG_B 0.28466892f
#define HLG_C 0.55991073f
#define GAIN_EPS 0.000001f

/* Y, U, V in 0..1 (10-bit codes / 1023). */
float4 yuv2Rgba(float y, float u, float v)
{
    float4 c;
    c.x = y + 1.370705f * (v - 0.5f);
    c.y = y - 0.698001f * (v - 0.5f) - 0.337633f * (u - 0.5f);
    c.z = y + 1.732446f * (u - 0.5f);
    c.w = 1.0f;
    return clamp(c, 0.0f, 1.0f);
}

/* 10-bit RGB to YUV, unscaled (0..1 for in-range colours). */
float lumaY10(float3 c) { return 0.298822f * c.x + 0.586815f * c.y + 0.114363f * c.z; }
float chromaU10(float3 c) { return -0.172486f * c.x - 0.338720f * c.y + 0.511206f * c.z + 0.5f; }
float chromaV10(float3 c) { return 0.511545f * c.x - 0.428112f * c.y - 0.083434f * c.z + 0.5f; }

/* 8-bit RGB to NV21, in code values. */
float lumaY8(float3 c) { return (0.29928f * c.x + 0.586914f * c.y + 0.114258f * c.z) * 255.0f; }
float chromaU8(float3 c)
{
    return (-0.168736f * c.x - 0.331264f * c.y + 0.5f * c.z) * 255.0f + 128.0f;
}
float chromaV8(float3 c)
{
    return (0.5f * c.x - 0.418688f * c.y - 0.081312f * c.z) * 255.0f + 128.0f;
}

/* round() for a value in 0..2^23 (every caller clamps first): the fraction v - trunc(v) is
 * exact there, so this is round-half-away-from-zero without the general function's range
 * and sign handling, and it vectorises. */
float roundPos(float v)
{
    float t = convert_float(convert_int(v));
    return t + (v - t >= 0.5f ? 1.0f : 0.0f);
}
float4 roundPos4(float4 v)
{
    float4 t = convert_float4(convert_int4(v));
    return t + (v - t >= 0.5f ? (float4)1.0f : (float4)0.0f);
}

/* Code conversions: truncating and rounding forms of the 10-bit scale, rounded 8-bit.
 * Clamping before rounding gives the same code as rounding first (the bounds are whole
 * numbers) and sends a non-number to 0 as before. */
uint code10Trunc(float v) { return (uint)clamp(v * 1023.0f, 0.0f, 1023.0f); }
uint code10Round(float v) { return (uint)roundPos(clamp(v * 1023.0f, 0.0f, 1023.0f)); }
uint code8Round(float v) { return (uint)roundPos(clamp(v, 0.0f, 255.0f)); }

float3 mean4(float3 a, float3 b, float3 c, float3 d) { return (a + b + c + d) * 0.25f; }

/* Index of v in a 1024-entry curve: round(1023 v). v is clamped to 0..1 first, so that an
 * out-of-range input (an unclamped half pixel, a non-number) never reads outside the
 * curve; values inside 0..1 are unaffected. */
ushort lutIndex1023(float v) { return (ushort)roundPos(1023.0f * clamp(v, 0.0f, 1.0f)); }
/* The same for a 65,536-entry curve. */
ushort lutIndex65535(float v) { return (ushort)roundPos(65535.0f * clamp(v, 0.0f, 1.0f)); }

float4 gammaLutF32(float4 rgba, __constant float* lut)
{
    return (float4)(lut[lutIndex1023(rgba.x)], lut[lutIndex1023(rgba.y)],
                    lut[lutIndex1023(rgba.z)], 1.0f);
}

float4 rgbaF32Lut10Bit(float4 rgba, __constant ushort* lut)
{
    return (float4)(convert_float(lut[lutIndex1023(rgba.x)]) / 1023.0f,
                    convert_float(lut[lutIndex1023(rgba.y)]) / 1023.0f,
                    convert_float(lut[lutIndex1023(rgba.z)]) / 1023.0f, 1.0f);
}

float4 ccmApply(float4 rgba, __constant float* ccm)
{
    float4 o;
    o.x = ccm[0] * rgba.x + ccm[1] * rgba.y + ccm[2] * rgba.z;
    o.y = ccm[3] * rgba.x + ccm[4] * rgba.y + ccm[5] * rgba.z;
    o.z = ccm[6] * rgba.x + ccm[7] * rgba.y + ccm[8] * rgba.z;
    o.w = 1.0f;
    return clamp(o, 0.0f, 1.0f);
}

/* ------------------------------------------------------------------------------------- */
/* Transfer functions                                                                      */
/* ------------------------------------------------------------------------------------- */

/* x^y for x >= 0 as exp2(y log2(x)): the same values as pow() (0 for x = 0 and y > 0, an
 * infinity for y < 0), within a few units in the last place, and much cheaper than pow() on
 * devices whose pow() works in extended precision. */
float powPos(float x, float y) { return exp2(y * log2(x)); }
float3 powPos3(float3 x, float3 y) { return exp2(y * log2(x)); }

/* The per-channel transfer functions work on the three channels at once: both sides of
 * each threshold are computed and the lane takes its own. */
float3 oetfHlgInv(float3 c)
{
    float3 high = (exp((c - HLG_C) / HLG_A) + HLG_B) / 12.0f;
    float3 v = c <= 0.5f ? c * c / 3.0f : high;
    return c <= 0.0f ? (float3)0.0f : v;
}

float oetfHlgInv1(float x) { return oetfHlgInv((float3)x).x; }

float3 ootfHlg(float3 c)
{
    float gray = 0.2627f * c.x + 0.678f * c.y + 0.0593f * c.z;
    return c * powPos(gray, 0.2f);
}

float3 hlgToLinear(float3 c) { return ootfHlg(oetfHlgInv(c)); }

/* A pixel of zero luminance is scaled by an infinite factor; the clamp that follows every
 * caller turns the resulting non-number into 0. */
float3 ootfHlgInv(float3 c)
{
    float gray = max(0.0f, 0.2627f * c.x + 0.678f * c.y + 0.0593f * c.z);
    return c * powPos(gray, -1.0f / 6.0f);
}

float3 oetfHlg(float3 c)
{
    float3 high = HLG_A * log(12.0f * c - HLG_B) + HLG_C;
    float3 v = c <= 1.0f / 12.0f ? sqrt(3.0f * c) : high;
    return c <= 0.0f ? (float3)0.0f : v;
}

float oetfHlg1(float x) { return oetfHlg((float3)x).x; }

float3 linearTohlg(float3 c) { return oetfHlg(ootfHlgInv(c)); }

float3 srgbToLinear(float3 c)
{
    float3 high = powPos3((c + 0.0550107f) / 1.0550107f, (float3)2.4f);
    return c < 0.0392934f ? c / 12.92f : high;
}

float srgbToLinear1(float x) { return srgbToLinear((float3)x).x; }

float3 linearToSrgb(float3 c)
{
    float3 high = 1.0550107189475866f * powPos3(c, (float3)0.4166666666666667f) -
                  0.0550107189475866f;
    float3 v = c < 0.0030412825601275209f ? 12.92f * c : high;
    return c < 0.0f ? (float3)0.0f : v;
}

float linearToSrgb1(float x) { return linearToSrgb((float3)x).x; }

/* hlgToLinear(hlg) and srgbToLinear(srgb) together, as the gain-mask kernels need them: the
 * sRGB power of the three channels and the HLG system gamma of the scene luminance share one
 * four-lane exp2(y log2(x)). */
void hlgSrgbToLinear(float3 hlg, float3 srgb, float3* hdrLinear, float3* sdrLinear)
{
    float3 scene = oetfHlgInv(hlg);
    float gray = 0.2627f * scene.x + 0.678f * scene.y + 0.0593f * scene.z;
    float4 base = (float4)((srgb + 0.0550107f) / 1.0550107f, gray);
    float4 p = exp2((float4)(2.4f, 2.4f, 2.4f, 0.2f) * log2(base));
    *hdrLinear = scene * p.w;
    *sdrLinear = srgb < 0.0392934f ? srgb / 12.92f : p.xyz;
}

/* The gain-mask formula, unclamped. */
float3 gainMask3(float3 hdrLinear, float3 sdrLinear, float gainFactor, float n)
{
    float3 g = log(hdrLinear / (sdrLinear + GAIN_EPS) * n) / gainFactor;
    return hdrLinear > GAIN_EPS ? g : (float3)0.0f;
}

float gainMask1(float hdrLinear, float sdrLinear, float gainFactor, float n)
{
    return gainMask3((float3)hdrLinear, (float3)sdrLinear, gainFactor, n).x;
}

/* Light-up tone step: above luminance 0.15 the linear colour is rescaled so that 1.0
 * maps to 0.15 + scale. */
float3 toneHdrF32(float Y, float3 hdrLinear, float scale)
{
    if (Y >= 0.15f) {
        float t = (max(Y, 0.15f) - 0.15f) * (scale / 0.85f) + 0.15f;
        return clamp(linearTohlg(hdrLinear * t / (Y + GAIN_EPS)), 0.0f, 1.0f);
    }
    return clamp(linearTohlg(hdrLinear), 0.0f, 1.0f);
}

float blendWeight(float3 hdrScale, float blendTh1, float blendTh2, float factor)
{
    float w = clamp(max(max(hdrScale.x, hdrScale.y), hdrScale.z), blendTh1, blendTh2);
    return clamp((w - blendTh1) * factor, 0.0f, 1.0f);
}

/* The steps the AI recovery kernels share for one HLG pixel: its linear colour, the tone
 * step and blend weight, then the SDR of the blended pixel and of the untoned pixel
 * (SDR-plus), both through the HLG-to-SDR curve. */
void toneBlendSdr(float3 hdrRgb, float scale, float blendTh1, float blendTh2, float factor,
                  __constant float* h2sGammaTable, float3* hdrLinear, float3* sdrBlend,
                  float3* sdrPlus)
{
    float3 lin = hlgToLinear(hdrRgb);
    float Y = 0.2627f * lin.x + 0.6780f * lin.y + 0.0593f * lin.z;
    float3 hdrScale = toneHdrF32(Y, lin, scale);
    float w = blendWeight(hdrScale, blendTh1, blendTh2, factor);
    float3 blended = hdrRgb + (hdrScale - hdrRgb) * w;
    *hdrLinear = lin;
    *sdrBlend = gammaLutF32((float4)(blended, 1.0f), h2sGammaTable).xyz;
    *sdrPlus = gammaLutF32((float4)(hdrRgb, 1.0f), h2sGammaTable).xyz;
}

/* ------------------------------------------------------------------------------------- */
/* Block access                                                                            */
/* ------------------------------------------------------------------------------------- */

/* Row `row` of a plane whose rows are strideBytes apart. */
__global const ushort* rowU16(__global const ushort* base, int row, int strideBytes)
{
    return (__global const ushort*)((__global const uchar*)base + row * strideBytes);
}
__global ushort* rowU16W(__global ushort* base, int row, int strideBytes)
{
    return (__global ushort*)((__global uchar*)base + row * strideBytes);
}
__global uchar* rowU8W(__global uchar* base, int row, int strideBytes)
{
    return base + row * strideBytes;
}
__global const float* rowF32(__global const float* base, int row, int strideBytes)
{
    return (__global const float*)((__global const uchar*)base + row * strideBytes);
}
__global float* rowF32W(__global float* base, int row, int strideBytes)
{
    return (__global float*)((__global uchar*)base + row * strideBytes);
}

/* Texel access. The image built-ins are inlined into these helpers (flatten): on a CPU
 * device they are library functions just above the compiler's inlining threshold, and a
 * call, with the registers it spills, costs about as much as the texel itself. A compiler
 * that inlines them anyway is unaffected. */
__attribute__((flatten)) uint readU16Texel(__read_only image2d_t img, int x, int y)
{
    return read_imageui(img, sampler_nearest_unnorm, (int2)(x, y)).x;
}

/* The four pixels of the block at (x, y) (x, y even) of a P010 image, in the order
 * (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), converted with yuv2Rgba. */
void p010ImgBlockToRgba(__read_only image2d_t src, int x, int y, int chromaRow, float4* rgba)
{
    float u = convert_float(readU16Texel(src, x, chromaRow)) / 1023.0f;
    float v = convert_float(readU16Texel(src, x + 1, chromaRow)) / 1023.0f;
    rgba[0] = yuv2Rgba(convert_float(readU16Texel(src, x, y)) / 1023.0f, u, v);
    rgba[1] = yuv2Rgba(convert_float(readU16Texel(src, x + 1, y)) / 1023.0f, u, v);
    rgba[2] = yuv2Rgba(convert_float(readU16Texel(src, x, y + 1)) / 1023.0f, u, v);
    rgba[3] = yuv2Rgba(convert_float(readU16Texel(src, x + 1, y + 1)) / 1023.0f, u, v);
}

/* The same from a P010 buffer. */
void p010BufBlockToRgba(__global const ushort* src, int stride, int lumaHeight, int x, int y,
                        float4* rgba)
{
    __global const ushort* r0 = rowU16(src, y, stride);
    __global const ushort* r1 = rowU16(src, y + 1, stride);
    __global const ushort* rc = rowU16(src, lumaHeight + (y >> 1), stride);
    float u = convert_float(rc[x]) / 1023.0f;
    float v = convert_float(rc[x + 1]) / 1023.0f;
    rgba[0] = yuv2Rgba(convert_float(r0[x]) / 1023.0f, u, v);
    rgba[1] = yuv2Rgba(convert_float(r0[x + 1]) / 1023.0f, u, v);
    rgba[2] = yuv2Rgba(convert_float(r1[x]) / 1023.0f, u, v);
    rgba[3] = yuv2Rgba(convert_float(r1[x + 1]) / 1023.0f, u, v);
}

__attribute__((flatten)) void writeU16Texel(__write_only image2d_t img, int x, int y, uint v)
{
    write_imageui(img, (int2)(x, y), (uint4)(v, 0u, 0u, 0u));
}

__attribute__((flatten)) float4 readRgbaHalfTexel(__read_only image2d_t img, int x, int y)
{
    return convert_float4(read_imageh(img, sampler_nearest_unnorm, (int2)(x, y)));
}

__attribute__((flatten)) void writeRgbaHalfTexel(__write_only image2d_t img, int x, int y,
                                                 float4 v)
{
    write_imageh(img, (int2)(x, y), convert_half4(v));
}

/* Four luma samples (block order as above) and a chroma pair into an image of one
 * 16-bit or 8-bit channel: pair.x at column x, pair.y at x + 1 of chromaRow. */
__attribute__((always_inline)) void writeYuvImgBlock(__write_only image2d_t dst, int x, int y,
                                                     int chromaRow, uint4 luma, uint2 pair)
{
    writeU16Texel(dst, x, y, luma.x);
    writeU16Texel(dst, x + 1, y, luma.y);
    writeU16Texel(dst, x, y + 1, luma.z);
    writeU16Texel(dst, x + 1, y + 1, luma.w);
    writeU16Texel(dst, x, chromaRow, pair.x);
    writeU16Texel(dst, x + 1, chromaRow, pair.y);
}

void writeP010BufBlock(__global ushort* dst, int stride, int lumaHeight, int x, int y,
                       uint4 luma, uint2 uv)
{
    __global ushort* r0 = rowU16W(dst, y, stride);
    __global ushort* r1 = rowU16W(dst, y + 1, stride);
    __global ushort* rc = rowU16W(dst, lumaHeight + (y >> 1), stride);
    r0[x] = (ushort)luma.x;
    r0[x + 1] = (ushort)luma.y;
    r1[x] = (ushort)luma.z;
    r1[x + 1] = (ushort)luma.w;
    rc[x] = (ushort)uv.x;
    rc[x + 1] = (ushort)uv.y;
}

void writeNv21BufBlock(__global uchar* dst, int stride, int lumaHeight, int x, int y,
                       uint4 luma, uint2 vu)
{
    __global uchar* r0 = rowU8W(dst, y, stride);
    __global uchar* r1 = rowU8W(dst, y + 1, stride);
    __global uchar* rc = rowU8W(dst, lumaHeight + (y >> 1), stride);
    r0[x] = (uchar)luma.x;
    r0[x + 1] = (uchar)luma.y;
    r1[x] = (uchar)luma.z;
    r1[x + 1] = (uchar)luma.w;
    rc[x] = (uchar)vu.x;
    rc[x + 1] = (uchar)vu.y;
}

/* 10-bit block codes, luma per pixel and chroma from the block mean, rounded. */
void rgbBlockToP010Round(const float4* rgb, uint4* luma, uint2* uv)
{
    *luma = (uint4)(code10Round(lumaY10(rgb[0].xyz)), code10Round(lumaY10(rgb[1].xyz)),
                    code10Round(lumaY10(rgb[2].xyz)), code10Round(lumaY10(rgb[3].xyz)));
    float3 m = mean4(rgb[0].xyz, rgb[1].xyz, rgb[2].xyz, rgb[3].xyz);
    *uv = (uint2)(code10Round(chromaU10(m)), code10Round(chromaV10(m)));
}

/* 8-bit NV21 block codes, rounded: luma per pixel, (V, U) from the block mean. */
void rgbBlockToNv21(const float4* rgb, uint4* luma, uint2* vu)
{
    *luma = (uint4)(code8Round(lumaY8(rgb[0].xyz)), code8Round(lumaY8(rgb[1].xyz)),
                    code8Round(lumaY8(rgb[2].xyz)), code8Round(lumaY8(rgb[3].xyz)));
    float3 m = mean4(rgb[0].xyz, rgb[1].xyz, rgb[2].xyz, rgb[3].xyz);
    *vu = (uint2)(code8Round(chromaV8(m)), code8Round(chromaU8(m)));
}

/* ------------------------------------------------------------------------------------- */
/* 2x2 blocks as lanes                                                                     */
/* ------------------------------------------------------------------------------------- */

/* The image block kernels hold the four pixels of a block as the lanes of one float4 per
 * channel: lane x is pixel (x, y), y is (x + 1, y), z is (x, y + 1) and w is (x + 1,
 * y + 1). Each lane computes exactly what the per-pixel functions above compute, but four
 * pixels go through every instruction, which is what a device without a work-item
 * vectoriser (or one that cannot vectorise around image calls) needs. */
typedef struct {
    float4 r;
    float4 g;
    float4 b;
} BlockRgb;

/* yuv2Rgba of four luma samples with the block's chroma. */
BlockRgb yuv2RgbLanes(float4 y, float u, float v)
{
    BlockRgb c;
    c.r = clamp(y + 1.370705f * (v - 0.5f), 0.0f, 1.0f);
    c.g = clamp(y - 0.698001f * (v - 0.5f) - 0.337633f * (u - 0.5f), 0.0f, 1.0f);
    c.b = clamp(y + 1.732446f * (u - 0.5f), 0.0f, 1.0f);
    return c;
}

/* The block at (x, y) (x, y even) of a P010 image through yuv2Rgba. */
__attribute__((always_inline)) BlockRgb p010ImgBlockLanes(__read_only image2d_t src, int x,
                                                          int y, int chromaRow)
{
    float u = convert_float(readU16Texel(src, x, chromaRow)) / 1023.0f;
    float v = convert_float(readU16Texel(src, x + 1, chromaRow)) / 1023.0f;
    uint4 luma = (uint4)(readU16Texel(src, x, y), readU16Texel(src, x + 1, y),
                         readU16Texel(src, x, y + 1), readU16Texel(src, x + 1, y + 1));
    return yuv2RgbLanes(convert_float4(luma) / 1023.0f, u, v);
}

/* The block at (x, y) of an RGBA half image (alpha is not kept). */
__attribute__((always_inline)) BlockRgb rgbaHalfImgBlockLanes(__read_only image2d_t src, int x,
                                                              int y)
{
    float4 p0 = readRgbaHalfTexel(src, x, y);
    float4 p1 = readRgbaHalfTexel(src, x + 1, y);
    float4 p2 = readRgbaHalfTexel(src, x, y + 1);
    float4 p3 = readRgbaHalfTexel(src, x + 1, y + 1);
    BlockRgb c;
    c.r = (float4)(p0.x, p1.x, p2.x, p3.x);
    c.g = (float4)(p0.y, p1.y, p2.y, p3.y);
    c.b = (float4)(p0.z, p1.z, p2.z, p3.z);
    return c;
}

/* gammaLutF32 of each lane. */
float4 lutLanes1023(float4 v, __constant float* lut)
{
    int4 k = convert_int4(roundPos4(1023.0f * clamp(v, 0.0f, 1.0f)));
    return (float4)(lut[k.x], lut[k.y], lut[k.z], lut[k.w]);
}

BlockRgb gammaLutLanes(BlockRgb c, __constant float* lut)
{
    BlockRgb o;
    o.r = lutLanes1023(c.r, lut);
    o.g = lutLanes1023(c.g, lut);
    o.b = lutLanes1023(c.b, lut);
    return o;
}

/* mean4 of the four pixels. */
float3 meanLanes(BlockRgb c)
{
    return (float3)(c.r.x + c.r.y + c.r.z + c.r.w, c.g.x + c.g.y + c.g.z + c.g.w,
                    c.b.x + c.b.y + c.b.z + c.b.w) *
           0.25f;
}

/* rgbBlockToNv21 of a block. */
void nv21CodesLanes(BlockRgb c, uint4* luma, uint2* vu)
{
    float4 l = (0.29928f * c.r + 0.586914f * c.g + 0.114258f * c.b) * 255.0f;
    *luma = convert_uint4(roundPos4(clamp(l, 0.0f, 255.0f)));
    float3 m = meanLanes(c);
    *vu = (uint2)(code8Round(chromaV8(m)), code8Round(chromaU8(m)));
}

/* 10-bit block codes (rgbBlockToP010Round), and their truncating form. */
float4 lumaLanes10(BlockRgb c) { return (0.298822f * c.r + 0.586815f * c.g + 0.114363f * c.b) * 1023.0f; }

void p010CodesTruncLanes(BlockRgb c, uint4* luma, uint2* uv)
{
    *luma = convert_uint4(clamp(lumaLanes10(c), 0.0f, 1023.0f));
    float3 m = meanLanes(c);
    *uv = (uint2)(code10Trunc(chromaU10(m)), code10Trunc(chromaV10(m)));
}

void p010CodesRoundLanes(BlockRgb c, uint4* luma, uint2* uv)
{
    *luma = convert_uint4(roundPos4(clamp(lumaLanes10(c), 0.0f, 1023.0f)));
    float3 m = meanLanes(c);
    *uv = (uint2)(code10Round(chromaU10(m)), code10Round(chromaV10(m)));
}

/* ------------------------------------------------------------------------------------- */
/* Format conversions and CVTM tone curves (2x2 block kernels)                            */
/* ------------------------------------------------------------------------------------- */

__kernel void odt_p010_to_rgbaf16(__write_only image2d_t dst, __read_only image2d_t src,
                                  int srcHeight, int width, int height)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    BlockRgb c = p010ImgBlockLanes(src, x, y, srcHeight + j);
    writeRgbaHalfTexel(dst, x, y, (float4)(c.r.x, c.g.x, c.b.x, 1.0f));
    writeRgbaHalfTexel(dst, x + 1, y, (float4)(c.r.y, c.g.y, c.b.y, 1.0f));
    writeRgbaHalfTexel(dst, x, y + 1, (float4)(c.r.z, c.g.z, c.b.z, 1.0f));
    writeRgbaHalfTexel(dst, x + 1, y + 1, (float4)(c.r.w, c.g.w, c.b.w, 1.0f));
}

__kernel void odt_rgbaf16_to_p010(__write_only image2d_t dst, int dstHeight,
                                  __read_only image2d_t src, int width, int height)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= width / 2 || j >= height / 2) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    uint4 luma;
    uint2 uv;
    p010CodesTruncLanes(rgbaHalfImgBlockLanes(src, x, y), &luma, &uv);
    writeYuvImgBlock(dst, x, y, dstHeight + j, luma, uv);
}

__kernel void odt_cvtm_gamma_p010(__write_only image2d_t dst, int dstHeight,
                                  __read_only image2d_t src, int srcHeight,
                                  __constant float* gammaTable, int width, int height)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    BlockRgb c = gammaLutLanes(p010ImgBlockLanes(src, x, y, srcHeight + j), gammaTable);
    uint4 luma;
    uint2 uv;
    p010CodesRoundLanes(c, &luma, &uv);
    writeYuvImgBlock(dst, x, y, dstHeight + j, luma, uv);
}

__kernel void odt_cvtm_sdr_rgbaf16_to_hdr_p010(__write_only image2d_t dst, int dstHeight,
                                               __read_only image2d_t src,
                                               __constant float* gammaTable, int width,
                                               int height)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    BlockRgb c = gammaLutLanes(rgbaHalfImgBlockLanes(src, x, y), gammaTable);
    uint4 luma;
    uint2 uv;
    p010CodesTruncLanes(c, &luma, &uv);
    writeYuvImgBlock(dst, x, y, dstHeight + j, luma, uv);
}

/* ------------------------------------------------------------------------------------- */
/* AITM tone curves on P010 buffers (one work item per pixel)                              */
/* ------------------------------------------------------------------------------------- */

/* Steps shared by the AITM kernels: the luma of (x, y) and, at even (x, y), the chroma
 * pair of its block from this pixel alone, all truncated. */
void aitmWriteP010(__global ushort* dst, int dstStride, int chromaBase, int x, int y,
                   float3 rgb)
{
    rowU16W(dst, y, dstStride)[x] = (ushort)(1023.0f * clamp(lumaY10(rgb), 0.0f, 1.0f));
    if (((x | y) & 1) == 0) {
        __global ushort* rc = rowU16W(dst, chromaBase + (y >> 1), dstStride);
        rc[x] = (ushort)(1023.0f * clamp(chromaU10(rgb), 0.0f, 1.0f));
        rc[x + 1] = (ushort)(1023.0f * clamp(chromaV10(rgb), 0.0f, 1.0f));
    }
}

float3 aitmReadP010(__global const ushort* src, int srcStride, int srcHeight, int x, int y)
{
    __global const ushort* rc = rowU16(src, srcHeight + (y >> 1), srcStride);
    int cx = x & ~1;
    float yv = convert_float(rowU16(src, y, srcStride)[x]) / 1023.0f;
    float u = convert_float(rc[cx]) / 1023.0f;
    float v = convert_float(rc[cx + 1]) / 1023.0f;
    return yuv2Rgba(yv, u, v).xyz;
}

float3 lut65535(float3 c, __constant float* table)
{
    return (float3)(table[lutIndex65535(c.x)], table[lutIndex65535(c.y)],
                    table[lutIndex65535(c.z)]);
}

__kernel void odt_aitm_hdr_to_sdr_p010(__global ushort* dst, int dstStride,
                                       __global const ushort* src, int srcWidth,
                                       int srcHeight, int srcStride,
                                       __constant float* hlg2SrgbGammaTable)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= srcWidth || y >= srcHeight) {
        return;
    }
    float3 rgb = lut65535(aitmReadP010(src, srcStride, srcHeight, x, y), hlg2SrgbGammaTable);
    /* Destination and source share the luma height. */
    aitmWriteP010(dst, dstStride, srcHeight, x, y, rgb);
}

/* Bounded on the destination as well: a destination smaller than the source is never
 * written past its end. */
__kernel void odt_aitm_sdr_to_hdr_p010(__global ushort* dst, int dstWidth, int dstHeight,
                                       int dstStride, __global const ushort* src,
                                       int srcWidth, int srcHeight, int srcStride,
                                       __constant float* srgb2hlgGammaTable)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= srcWidth || y >= srcHeight || x >= dstWidth || y >= dstHeight) {
        return;
    }
    float3 rgb = lut65535(aitmReadP010(src, srcStride, srcHeight, x, y), srgb2hlgGammaTable);
    aitmWriteP010(dst, dstStride, dstHeight, x, y, rgb);
}

/* The half pixel indexes the curve without a prior clamp; lutIndex65535 saturates a
 * value outside 0..1 to the first or last entry. */
__kernel void odt_aitm_sdr_to_hdr_rgbaf16(__global ushort* dst, int dstWidth, int dstHeight,
                                          int dstStride, __global const half* src,
                                          int srcWidth, int srcHeight, int srcStride,
                                          __constant float* srgb2hlgGammaTable)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= srcWidth || y >= srcHeight || x >= dstWidth || y >= dstHeight) {
        return;
    }
    __global const half* row =
        (__global const half*)((__global const uchar*)src + y * srcStride);
    float4 rgba = vload_half4(x, row);
    float3 rgb = lut65535(rgba.xyz, srgb2hlgGammaTable);
    aitmWriteP010(dst, dstStride, dstHeight, x, y, rgb);
}

/* ------------------------------------------------------------------------------------- */
/* Bilinear resizes (half-pixel centres)                                                   */
/* ------------------------------------------------------------------------------------- */

/* Source samples p0, p1 and weight w of destination position i: x = (i + 0.5) scale -
 * 0.5, p0 = clamp(floor(x), 0, size - 1), p1 = min(p0 + 1, size - 1), w = x - p0. Near
 * the left or top edge of an enlargement w is negative and the result extrapolates. */
void bnCoord(int i, float scale, int size, int* p0, int* p1, float* w)
{
    float x = ((float)i + 0.5f) * scale - 0.5f;
    int x0 = clamp((int)floor(x), 0, size - 1);
    *p0 = x0;
    *p1 = min(x0 + 1, size - 1);
    *w = x - (float)x0;
}

#define BN_BLEND(s00, s01, s10, s11, wx, wy)                                            \
    ((s00) * (1.0f - (wx)) * (1.0f - (wy)) + (s01) * (wx) * (1.0f - (wy)) +             \
     (s10) * (1.0f - (wx)) * (wy) + (s11) * (wx) * (wy))

/* The result is truncated to 16 bits with saturation: an extrapolation below 0 stores 0. */
__kernel void odt_resize_bn_u16(__global ushort* dst, int dstWidth, int dstHeight,
                                int dstStride, __global const ushort* src, int srcWidth,
                                int srcHeight, int srcStride, float scaleX, float scaleY)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= dstWidth || j >= dstHeight) {
        return;
    }
    int x0, x1, y0, y1;
    float wx, wy;
    bnCoord(i, scaleX, srcWidth, &x0, &x1, &wx);
    bnCoord(j, scaleY, srcHeight, &y0, &y1, &wy);
    __global const ushort* r0 = rowU16(src, y0, srcStride);
    __global const ushort* r1 = rowU16(src, y1, srcStride);
    float v = BN_BLEND(convert_float(r0[x0]), convert_float(r0[x1]), convert_float(r1[x0]),
                       convert_float(r1[x1]), wx, wy);
    rowU16W(dst, j, dstStride)[i] = convert_ushort_sat(v);
}

__kernel void odt_resize_bn_rgbaf16_to_rgbu8(__global uchar* dst, int dstWidth, int dstHeight,
                                             int dstStride, __read_only image2d_t src,
                                             int srcWidth, int srcHeight, float scaleX,
                                             float scaleY)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= dstWidth || j >= dstHeight) {
        return;
    }
    int x0, x1, y0, y1;
    float wx, wy;
    bnCoord(i, scaleX, srcWidth, &x0, &x1, &wx);
    bnCoord(j, scaleY, srcHeight, &y0, &y1, &wy);
    float4 s00 = convert_float4(read_imageh(src, sampler_nearest_unnorm, (int2)(x0, y0)));
    float4 s01 = convert_float4(read_imageh(src, sampler_nearest_unnorm, (int2)(x1, y0)));
    float4 s10 = convert_float4(read_imageh(src, sampler_nearest_unnorm, (int2)(x0, y1)));
    float4 s11 = convert_float4(read_imageh(src, sampler_nearest_unnorm, (int2)(x1, y1)));
    float3 c = BN_BLEND(s00.xyz, s01.xyz, s10.xyz, s11.xyz, wx, wy);
    vstore3(convert_uchar3(255.0f * clamp(c, 0.0f, 1.0f)), i, rowU8W(dst, j, dstStride));
}

__kernel void odt_resize_bn_p010_y_plane(__global ushort* dst, int dstWidth, int dstHeight,
                                         int dstStride, __read_only image2d_t src,
                                         int srcWidth, int srcHeight, float scaleX,
                                         float scaleY)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= dstWidth || j >= dstHeight) {
        return;
    }
    int x0, x1, y0, y1;
    float wx, wy;
    bnCoord(i, scaleX, srcWidth, &x0, &x1, &wx);
    bnCoord(j, scaleY, srcHeight, &y0, &y1, &wy);
    float v = BN_BLEND(convert_float(readU16Texel(src, x0, y0)),
                       convert_float(readU16Texel(src, x1, y0)),
                       convert_float(readU16Texel(src, x0, y1)),
                       convert_float(readU16Texel(src, x1, y1)), wx, wy);
    rowU16W(dst, j, dstStride)[i] = (ushort)clamp(v, 0.0f, 1023.0f);
}

__kernel void odt_resize_bn_p010_uv_plane(__global ushort* dst, int uvWidth, int uvHeight,
                                          int dstHeight, int dstStride,
                                          __read_only image2d_t src, int srcWidth,
                                          int srcHeight, int srcScanLine, float scaleX,
                                          float scaleY)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= uvWidth || j >= uvHeight) {
        return;
    }
    int x0, x1, y0, y1;
    float wx, wy;
    bnCoord(i, scaleX, srcWidth / 2, &x0, &x1, &wx);
    bnCoord(j, scaleY, srcHeight / 2, &y0, &y1, &wy);
    int r0 = y0 + srcScanLine;
    int r1 = y1 + srcScanLine;
    float u = BN_BLEND(convert_float(readU16Texel(src, 2 * x0, r0)),
                       convert_float(readU16Texel(src, 2 * x1, r0)),
                       convert_float(readU16Texel(src, 2 * x0, r1)),
                       convert_float(readU16Texel(src, 2 * x1, r1)), wx, wy);
    float v = BN_BLEND(convert_float(readU16Texel(src, 2 * x0 + 1, r0)),
                       convert_float(readU16Texel(src, 2 * x1 + 1, r0)),
                       convert_float(readU16Texel(src, 2 * x0 + 1, r1)),
                       convert_float(readU16Texel(src, 2 * x1 + 1, r1)), wx, wy);
    __global ushort* rc = rowU16W(dst, dstHeight + j, dstStride);
    rc[2 * i] = (ushort)clamp(u, 0.0f, 1023.0f);
    rc[2 * i + 1] = (ushort)clamp(v, 0.0f, 1023.0f);
}

/* ------------------------------------------------------------------------------------- */
/* HDR to SDR NV21 and gain masks                                                          */
/* ------------------------------------------------------------------------------------- */

__kernel void odt_hdr_p010_to_sdr_nv21(__write_only image2d_t dst, int dstHeight,
                                       __read_only image2d_t src, int srcHeight,
                                       __constant float* gammaTable, int width, int height)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    BlockRgb c = gammaLutLanes(p010ImgBlockLanes(src, x, y, srcHeight + j), gammaTable);
    uint4 luma;
    uint2 vu;
    nv21CodesLanes(c, &luma, &vu);
    writeYuvImgBlock(dst, x, y, dstHeight + j, luma, vu);
}

__kernel void odt_hdr_p010_to_sdr_nv21_cal_gainmap(__global uchar* dstGain, int gainStride,
                                                   __write_only image2d_t dst, int dstHeight,
                                                   __read_only image2d_t src, int srcHeight,
                                                   __constant float* gammaTable,
                                                   __constant float* ccmTable, int width,
                                                   int height, float gainFactor, float n)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    BlockRgb hdr = p010ImgBlockLanes(src, x, y, srcHeight + j);
    BlockRgb sdr = gammaLutLanes(hdr, gammaTable);
    uint4 luma;
    uint2 vu;
    nv21CodesLanes(sdr, &luma, &vu);
    writeYuvImgBlock(dst, x, y, dstHeight + j, luma, vu);

    float3 srcAvg = meanLanes(hdr);
    float3 dstAvg = meanLanes(sdr);
    float3 hdrLinear, sdrLinear;
    hlgSrgbToLinear(srcAvg, dstAvg, &hdrLinear, &sdrLinear);
    hdrLinear = ccmApply((float4)(hdrLinear, 1.0f), ccmTable).xyz;
    float3 g = gainMask3(hdrLinear, sdrLinear, gainFactor, n);
    vstore3(convert_uchar3(255.0f * clamp(g, 0.0f, 1.0f)), i, rowU8W(dstGain, j, gainStride));
}

/* Gain-mask pixel (i, j) from the mean of its 2 x 2 HDR block and the mean of the SDR block
 * (2i, 2j) .. (2i + 1, 2j + 1) of a float RGB picture whose rows lie sdrStride bytes apart. */
void storeGainMaskPixel(__global uchar* gainMask, int i, int j, int gainMaskStride, float3 hdrAvg,
                        __global const float* sdr, int sdrStride, float gainFactor, float n)
{
    int x = i << 1;
    __global const float* s0 = rowF32(sdr, j << 1, sdrStride);
    __global const float* s1 = rowF32(sdr, (j << 1) + 1, sdrStride);
    float3 sdrAvg = mean4(vload3(x, s0), vload3(x + 1, s0), vload3(x, s1), vload3(x + 1, s1));
    float3 hdrLinear, sdrLinear;
    hlgSrgbToLinear(hdrAvg, sdrAvg, &hdrLinear, &sdrLinear);
    float3 g = gainMask3(hdrLinear, sdrLinear, gainFactor, n);
    vstore3(convert_uchar3(255.0f * clamp(g, 0.0f, 1.0f)), i, rowU8W(gainMask, j, gainMaskStride));
}

/* The mask must be at most half the picture in each direction (the caller checks it). */
__kernel void odt_calc_gainmask(__global uchar* gainMask, int gainMaskWidth,
                                int gainMaskHeight, int gainMaskStride,
                                __global const float* hdr, int hdrStride,
                                __global const float* sdr, int sdrStride, float gainFactor,
                                float n)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= gainMaskWidth || j >= gainMaskHeight) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    __global const float* h0 = rowF32(hdr, y, hdrStride);
    __global const float* h1 = rowF32(hdr, y + 1, hdrStride);
    float3 hdrAvg = mean4(vload3(x, h0), vload3(x + 1, h0), vload3(x, h1), vload3(x + 1, h1));
    storeGainMaskPixel(gainMask, i, j, gainMaskStride, hdrAvg, sdr, sdrStride, gainFactor, n);
}

__kernel void odt_sdr_p010_to_nv21_calc_mask(__global uchar* sdrNV21, int sdrNV21Height,
                                             int sdrNV21Stride, __global uchar* gainMask,
                                             int gainMaskStride,
                                             __global const ushort* sdrP010,
                                             int sdrP010Height, int sdrP010Stride,
                                             __constant float* s2hGammaTable,
                                             __constant float* h2sGammaTable,
                                             __constant float* ccmMatrix, int width,
                                             int height, float gainFactor, float n)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    float4 pix[4];
    float4 hdr[4];
    float4 sdr[4];
    p010BufBlockToRgba(sdrP010, sdrP010Stride, sdrP010Height, x, y, pix);
    for (int k = 0; k < 4; ++k) {
        hdr[k] = gammaLutF32(pix[k], s2hGammaTable);
        sdr[k] = gammaLutF32(hdr[k], h2sGammaTable);
    }
    uint4 luma;
    uint2 vu;
    rgbBlockToNv21(sdr, &luma, &vu);
    writeNv21BufBlock(sdrNV21, sdrNV21Stride, sdrNV21Height, x, y, luma, vu);

    float3 sdrLinear = mean4(srgbToLinear(sdr[0].xyz), srgbToLinear(sdr[1].xyz),
                             srgbToLinear(sdr[2].xyz), srgbToLinear(sdr[3].xyz));
    float3 hdrMean = mean4(hlgToLinear(hdr[0].xyz), hlgToLinear(hdr[1].xyz),
                           hlgToLinear(hdr[2].xyz), hlgToLinear(hdr[3].xyz));
    float3 hdrLinear = ccmApply((float4)(hdrMean, 1.0f), ccmMatrix).xyz;
    float3 g = gainMask3(hdrLinear, sdrLinear, gainFactor, n);
    vstore3(convert_uchar3(clamp(255.0f * g, 0.0f, 255.0f)), i,
            rowU8W(gainMask, j, gainMaskStride));
}

/* ------------------------------------------------------------------------------------- */
/* Light-up                                                                                */
/* ------------------------------------------------------------------------------------- */

/* gainFactor and n are part of the argument list but take no part in the result. */
__kernel void odt_calc_sdr_plus(__global ushort* dst, int dstHeight, int dstStride,
                                __global const ushort* src, int srcHeight, int srcStride,
                                __global const ushort* linear, int linearStride, int width,
                                int height, __constant float* h2sGammaTable, float baseFactor,
                                float gainFactor, float n, int lightUpEn, float gainScale,
                                float factor_max_gain)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= (width >> 1) || j >= (height >> 1)) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    float4 rgba[4];
    p010BufBlockToRgba(src, srcStride, srcHeight, x, y, rgba);
    __global const ushort* l0 = rowU16(linear, y, linearStride);
    __global const ushort* l1 = rowU16(linear, y + 1, linearStride);
    float level[4] = {convert_float(l0[x]), convert_float(l0[x + 1]), convert_float(l1[x]),
                      convert_float(l1[x + 1])};
    for (int k = 0; k < 4; ++k) {
        float scale = 1.0f;
        if (lightUpEn) {
            scale = clamp(max(level[k] / baseFactor - 1.0f, 0.0f) * gainScale + 1.0f, 1.0f,
                          factor_max_gain);
        }
        float3 hdrPlus = clamp(linearTohlg(hlgToLinear(rgba[k].xyz) * scale), 0.0f, 1.0f);
        rgba[k] = gammaLutF32((float4)(hdrPlus, 1.0f), h2sGammaTable);
    }
    uint4 luma;
    uint2 uv;
    rgbBlockToP010Round(rgba, &luma, &uv);
    writeP010BufBlock(dst, dstStride, dstHeight, x, y, luma, uv);
}

/* ------------------------------------------------------------------------------------- */
/* AI HDR recovery: network inputs                                                         */
/* ------------------------------------------------------------------------------------- */

/* ccmTable is part of the argument list but takes no part in the result. */
__kernel void odt_hdr_to_sdr_sdrplus_calmask(__global float* sdr, __global float* sdrPlus,
                                             __global float* gainMask, int sdrWidth,
                                             int sdrHeight, int sdrStride,
                                             __global const ushort* hdr, int hdrWidth,
                                             int hdrHeight, int hdrStride,
                                             __constant float* h2sGammaTable,
                                             __constant float* ccmTable, float scale,
                                             float blendTh1, float blendTh2, float factor,
                                             float gainFactor, float n)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= sdrWidth / 2 || j >= sdrHeight / 2) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    float4 rgba[4];
    p010BufBlockToRgba(hdr, hdrStride, hdrHeight, x, y, rgba);
    for (int k = 0; k < 4; ++k) {
        int px = x + (k & 1);
        int py = y + (k >> 1);
        float3 hdrLinear, sdrV, sdrPlusV;
        toneBlendSdr(rgba[k].xyz, scale, blendTh1, blendTh2, factor, h2sGammaTable, &hdrLinear,
                     &sdrV, &sdrPlusV);
        float3 mask =
            clamp(gainMask3(hdrLinear, srgbToLinear(sdrV), gainFactor, n), 0.0f, 1.0f);
        vstore3(sdrV, px, rowF32W(sdr, py, sdrStride));
        vstore3(sdrPlusV, px, rowF32W(sdrPlus, py, sdrStride));
        vstore3(mask, px, rowF32W(gainMask, py, sdrStride));
    }
}

/* Tensor pixel (i, j) holds SDR, SDR-plus and mask RGB of the reflect-101 source pixel:
 * the picture surrounded by padSize reflected pixels on every side. A padding wider than
 * the picture stays on its edge. */
__kernel void odt_cat_sdr_sdrplus_mask_and_pad(__global float* tensor, int tWidth, int tHeight,
                                               int tStride, __global const float* sdr,
                                               __global const float* sdrPlus,
                                               __global const float* gainMask, int sdrWidth,
                                               int sdrHeight, int sdrStride, int padSize)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= tWidth || j >= tHeight) {
        return;
    }
    int sx = padReflect101Idx(i, padSize, sdrWidth);
    int sy = padReflect101Idx(j, padSize, sdrHeight);
    __global float* t = rowF32W(tensor, j, tStride) + 9 * i;
    vstore3(vload3(sx, rowF32(sdr, sy, sdrStride)), 0, t);
    vstore3(vload3(sx, rowF32(sdrPlus, sy, sdrStride)), 1, t);
    vstore3(vload3(sx, rowF32(gainMask, sy, sdrStride)), 2, t);
}

/* Network output channels 3..5 to the offset planes and network input channels 0..2 (the
 * SDR) to the guide planes; the planes have widthMy columns, the network rows the global
 * size in x. */
__kernel void aihdrrecovery_get_offset_f32_buf(__global float* offsetA, __global float* offsetB,
                                               __global float* offsetC,
                                               __global float* sdrSmallA,
                                               __global float* sdrSmallB,
                                               __global float* sdrSmallC,
                                               __global const float* netOut,
                                               __global const float* netIn, int netOutCh,
                                               int netInCh, int widthMy, int width,
                                               int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int dstIdx = mad24(y, (int)get_global_size(0), x);
    int dstIdxMy = mad24(y, widthMy, x);
    int o = dstIdx * netOutCh;
    int s = dstIdx * netInCh;
    offsetA[dstIdxMy] = netOut[o + 3];
    offsetB[dstIdxMy] = netOut[o + 4];
    offsetC[dstIdxMy] = netOut[o + 5];
    sdrSmallA[dstIdxMy] = netIn[s];
    sdrSmallB[dstIdxMy] = netIn[s + 1];
    sdrSmallC[dstIdxMy] = netIn[s + 2];
}

__kernel void aihdrrecovery_set_offset_f32_buf(__global const float* offsetA,
                                               __global const float* offsetB,
                                               __global const float* offsetC,
                                               __global float* netOut, int netOutCh,
                                               int widthMy, int width, int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= width || y >= height) {
        return;
    }
    int dstIdx = mad24(y, (int)get_global_size(0), x);
    int dstIdxMy = mad24(y, widthMy, x);
    int o = dstIdx * netOutCh;
    netOut[o + 3] = offsetA[dstIdxMy];
    netOut[o + 4] = offsetB[dstIdxMy];
    netOut[o + 5] = offsetC[dstIdxMy];
}

/* ------------------------------------------------------------------------------------- */
/* Local guided filter                                                                     */
/*                                                                                         */
/* Work-groups of localSize items along x cover localSize - (kerSize - 1) output columns;  */
/* item column x = (localSize - (kerSize - 1)) x group + localId - radius. Each item       */
/* handles blockY (= 4) rows. Column sums over kerSize rows go to local memory; after the  */
/* barrier the inner items add kerSize neighbouring column sums, four rows at once. Every  */
/* item reaches the barrier; reads are mirrored (edge repeated) into the picture.          */
/* ------------------------------------------------------------------------------------- */

__kernel void filter_guide_local_clacab_f32_c1_odt(__global const float* src,
                                                   __global const float* guide,
                                                   __global float* ab, __local float* scratch,
                                                   int blockY, int cols, int rows,
                                                   int kerSize, float eps)
{
    int radius = kerSize >> 1;
    int lid = get_local_id(0);
    int lsz = get_local_size(0);
    int x = mad24(lsz - (kerSize - 1), (int)get_group_id(0), lid) - radius;
    int xr = mirrorIndexSafe(x, cols);
    int y0 = (int)get_global_id(1) * blockY;
    int plane = lsz * blockY;
    __local float* sumS = scratch;
    __local float* sumG = scratch + plane;
    __local float* sumSG = scratch + 2 * plane;
    __local float* sumGG = scratch + 3 * plane;

    float s = 0.0f;
    float g = 0.0f;
    float sg = 0.0f;
    float gg = 0.0f;
    for (int k = -radius; k <= radius; ++k) {
        int idx = mad24(mirrorIndexSafe(y0 + k, rows), cols, xr);
        float vs = src[idx];
        float vg = guide[idx];
        s += vs;
        g += vg;
        sg += vs * vg;
        gg += vg * vg;
    }
    for (int b = 0; b < blockY; ++b) {
        int o = mad24(lid, blockY, b);
        sumS[o] = s;
        sumG[o] = g;
        sumSG[o] = sg;
        sumGG[o] = gg;
        int out = mad24(mirrorIndexSafe(y0 + b - radius, rows), cols, xr);
        int in = mad24(mirrorIndexSafe(y0 + b + radius + 1, rows), cols, xr);
        float so = src[out];
        float go = guide[out];
        float si = src[in];
        float gi = guide[in];
        s = s + si - so;
        g = g + gi - go;
        sg = sg + si * gi - so * go;
        gg = gg + gi * gi - go * go;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    if (lid < radius || lid >= lsz - radius || x < 0 || x >= cols) {
        return;
    }
    float4 S = (float4)(0.0f);
    float4 G = (float4)(0.0f);
    float4 SG = (float4)(0.0f);
    float4 GG = (float4)(0.0f);
    for (int d = -radius; d <= radius; ++d) {
        S += vload4(lid + d, sumS);
        G += vload4(lid + d, sumG);
        SG += vload4(lid + d, sumSG);
        GG += vload4(lid + d, sumGG);
    }
    float N = (float)(kerSize * kerSize);
    float4 varI = GG * N - G * G;
    float4 covIp = SG * N - S * G;
    float4 a = covIp / (varI + eps);
    float4 b = (S - a * G) / N;
    float av[4] = {a.x, a.y, a.z, a.w};
    float bv[4] = {b.x, b.y, b.z, b.w};
    for (int k = 0; k < blockY && y0 + k < rows; ++k) {
        vstore2((float2)(av[k], bv[k]), mad24(y0 + k, cols, x), ab);
    }
}

__kernel void filter_guide_local_guide_f32_c1_odt(__global const float* ab,
                                                  __global const float* guide,
                                                  __global float* dst, __local float* scratch,
                                                  int blockY, int cols, int rows, int kerSize)
{
    int radius = kerSize >> 1;
    int lid = get_local_id(0);
    int lsz = get_local_size(0);
    int x = mad24(lsz - (kerSize - 1), (int)get_group_id(0), lid) - radius;
    int xr = mirrorIndexSafe(x, cols);
    int y0 = (int)get_global_id(1) * blockY;
    __local float* sumA = scratch;
    __local float* sumB = scratch + lsz * blockY;

    float2 acc = (float2)(0.0f);
    for (int k = -radius; k <= radius; ++k) {
        acc += vload2(boxfilterIdx((int2)(xr, mirrorIndexSafe(y0 + k, rows)), cols, rows), ab);
    }
    for (int b = 0; b < blockY; ++b) {
        int o = mad24(lid, blockY, b);
        sumA[o] = acc.x;
        sumB[o] = acc.y;
        float2 out = vload2(
            boxfilterIdx((int2)(xr, mirrorIndexSafe(y0 + b - radius, rows)), cols, rows), ab);
        float2 in = vload2(
            boxfilterIdx((int2)(xr, mirrorIndexSafe(y0 + b + radius + 1, rows)), cols, rows),
            ab);
        acc = acc + in - out;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    if (lid < radius || lid >= lsz - radius || x < 0 || x >= cols) {
        return;
    }
    float4 A = (float4)(0.0f);
    float4 B = (float4)(0.0f);
    for (int d = -radius; d <= radius; ++d) {
        A += vload4(lid + d, sumA);
        B += vload4(lid + d, sumB);
    }
    float N = (float)(kerSize * kerSize);
    float av[4] = {A.x, A.y, A.z, A.w};
    float bv[4] = {B.x, B.y, B.z, B.w};
    for (int k = 0; k < blockY && y0 + k < rows; ++k) {
        int idx = mad24(y0 + k, cols, x);
        dst[idx] = (av[k] * guide[idx] + bv[k]) / N;
    }
}

/* ------------------------------------------------------------------------------------- */
/* AI HDR recovery: blend of the network result                                            */
/* ------------------------------------------------------------------------------------- */

/* Bilinear sample of the padded network output at full-resolution pixel (x, y); channels
 * 0..5 (missing channels of a smaller network read as 0). The next row (column) is used
 * only when h1 < netDstHeight - 1 (w1 < netDstWidth - 1), without the padding. */
void upsampleNetOut(__global const float* netOut, int netOutCh, int paddingSize,
                    int netDstWidth, int netDstHeight, float wScale, float hScale, int x,
                    int y, float* out)
{
    float h = clamp(hScale * ((float)y + 0.5f) - 0.5f, 0.0f, (float)(netDstHeight - 1)) +
              (float)paddingSize;
    float w = clamp(wScale * ((float)x + 0.5f) - 0.5f, 0.0f, (float)(netDstWidth - 1)) +
              (float)paddingSize;
    int h1 = (int)floor(h);
    int w1 = (int)floor(w);
    float dh = h - (float)h1;
    float dw = w - (float)w1;
    bool nextRow = h1 < netDstHeight - 1;
    bool nextCol = w1 < netDstWidth - 1;
    int pitch = netDstWidth + 2 * paddingSize;
    int n = min(netOutCh, 6);
    for (int c = 0; c < 6; ++c) {
        out[c] = 0.0f;
    }
    for (int c = 0; c < n; ++c) {
        int i00 = mad24(h1, pitch, w1) * netOutCh + c;
        float top = netOut[i00];
        float bottom = 0.0f;
        if (nextCol) {
            top = top * (1.0f - dw) + netOut[i00 + netOutCh] * dw;
        }
        if (nextRow) {
            int i10 = i00 + pitch * netOutCh;
            bottom = netOut[i10];
            if (nextCol) {
                bottom = bottom * (1.0f - dw) + netOut[i10 + netOutCh] * dw;
            }
            top = top * (1.0f - dh) + bottom * dh;
        }
        out[c] = top;
    }
}

__kernel void odt_hdr_p010_to_sdr_new_calmask(
    __global uchar* sdr, int sdrHeight, int sdrStride, __global uchar* gainMask,
    int gainMaskStride, __read_only image2d_t hdr, int hdrHeight, int width, int height,
    __constant float* h2sGammaTable, __constant float* ccmTable, float scale, float blendTh1,
    float blendTh2, float factor, float gainFactor, float n, __global const float* netOut,
    int netOutCh, int paddingSize, int netDstWidth, int netDstHeight, float wScale,
    float hScale, float aiRecoveryGain)
{
    int i = get_global_id(0);
    int j = get_global_id(1);
    if (i >= width || j >= height) {
        return;
    }
    int x = i << 1;
    int y = j << 1;
    float4 hdrRgba[4];
    float4 result[4];
    float3 sdrLinear[4];
    float3 hdrLin[4];
    p010ImgBlockToRgba(hdr, x, y, hdrHeight + j, hdrRgba);
    for (int k = 0; k < 4; ++k) {
        float o[6];
        upsampleNetOut(netOut, netOutCh, paddingSize, netDstWidth, netDstHeight, wScale,
                       hScale, x + (k & 1), y + (k >> 1), o);
        float3 offsetA = (float3)(o[0], o[1], o[2]);
        float3 offsetB = (float3)(o[3], o[4], o[5]);
        float3 sdrBlend, sdrPlus;
        toneBlendSdr(hdrRgba[k].xyz, scale, blendTh1, blendTh2, factor, h2sGammaTable,
                     &hdrLin[k], &sdrBlend, &sdrPlus);
        float3 res = clamp((clamp((sdrPlus - sdrBlend) * offsetA, 0.0f, 1.0f) + offsetB) *
                               aiRecoveryGain + sdrBlend,
                           0.0f, 1.0f);
        result[k] = (float4)(res, 1.0f);
        sdrLinear[k] = srgbToLinear(res);
    }
    float3 sdrMean = mean4(sdrLinear[0], sdrLinear[1], sdrLinear[2], sdrLinear[3]);
    float3 hdrMean = mean4(hdrLin[0], hdrLin[1], hdrLin[2], hdrLin[3]);
    float3 hdrLinear = ccmApply((float4)(hdrMean, 1.0f), ccmTable).xyz;
    float3 g = gainMask3(hdrLinear, sdrMean, gainFactor, n);
    vstore3(convert_uchar3(clamp(255.0f * g, 0.0f, 255.0f)), i,
            rowU8W(gainMask, j, gainMaskStride));

    uint4 luma;
    uint2 vu;
    rgbBlockToNv21(result, &luma, &vu);
    writeNv21BufBlock(sdr, sdrStride, sdrHeight, x, y, luma, vu);
}

/* SDR-plus and an unclamped mask from half buffers of four halves a pixel; one work item
 * per pixel at index (global size x) x y + x, no bounds test. */
__kernel void odt_cal_sdrplusnew_and_mask(__global const half* hdrRgb,
                                          __global const half* hdrLinear, __global half* sdrRgb,
                                          __global half* gainMask,
                                          __constant ushort* hlg2SrgbGammaTable, float scale,
                                          float blendTh1, float blendTh2, float factor,
                                          float gainFactor, float n)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    int idx = mad24(y, (int)get_global_size(0), x);
    float3 hdr = vload_half4(idx, hdrRgb).xyz;
    float3 lin = vload_half4(idx, hdrLinear).xyz;
    float3 hdrScale = clamp(linearTohlg(lin * scale), 0.0f, 1.0f);
    float w = blendWeight(hdr, blendTh1, blendTh2, factor);
    float3 blended = mix(hdr, hdrScale, w);
    float3 sdr = rgbaF32Lut10Bit((float4)(blended, 1.0f), hlg2SrgbGammaTable).xyz;
    vstore_half4_rte((float4)(sdr, 1.0f), idx, sdrRgb);
    float3 mask = gainMask3(lin, srgbToLinear(sdr), gainFactor, n);
    vstore_half4_rte((float4)(mask, 1.0f), idx, gainMask);
}
