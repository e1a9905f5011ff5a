// The host boundary of the HDR transform library: the engine interface and the records the
// camera algorithm host passes. Every record is laid out as the host writes it: byte offsets
// from its start, little-endian, 64-bit pointers. Fields the library never reads are kept as
// reserved bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The AI HDR recovery network's parameter record, which the host reaches through the entry
// table, is the model's own.
#include "modules/odt/cpu/AIHdrRecoveryModelParams.h"

struct AHardwareBuffer;

// Request kinds (APIType).
enum HDRTransformAPIType : uint32_t {
  HDR_API_PHOTO = 0,
  HDR_API_PREVIEW = 1,
  HDR_API_GALLERY = 2,
  HDR_API_ALGO = 3,
  HDR_API_FORMAT_CONVERT = 4,
};

// Transform types (transTypeFlag).
enum HDRTransformType : uint32_t {
  HLG_TO_SRGB = 0,
  SDR_TO_HDR = 1,
  YUV_TO_RGB = 2,
  RGB_TO_YUV = 3,
  SOURCE_FINAL = 4,
};

// Tone-mapping modes (tmcModeFlag): 0 curve tone mapping, 1-3 AITM variants.
enum AITMMode : uint32_t {
  TMC_CVTM = 0,
  AITM_MODE_1 = 1,
  AITM_MODE_2 = 2,
  AITM_MODE_3 = 3,
};

struct ImagePlane {
  void* data;
};

struct Image {
  uint8_t reserved0[28];
  uint32_t format;  // 9: P010 whose samples sit in the low 10 bits
  int32_t width;
  int32_t height;
  int32_t stride;    // bytes per row of the first plane
  int32_t scanline;  // rows of the first plane (luma rows for YUV)
  uint8_t reserved1[8];
  ImagePlane planes[1];
  uint8_t reserved2[96];
  AHardwareBuffer* hardwareBuffer;
};
static_assert(offsetof(Image, format) == 28, "Image layout");
static_assert(offsetof(Image, width) == 32, "Image layout");
static_assert(offsetof(Image, height) == 36, "Image layout");
static_assert(offsetof(Image, stride) == 40, "Image layout");
static_assert(offsetof(Image, scanline) == 44, "Image layout");
static_assert(offsetof(Image, planes) == 56, "Image layout");
static_assert(offsetof(Image, hardwareBuffer) == 160, "Image layout");
static_assert(sizeof(Image) == 168, "Image layout");

struct InputImage {
  Image* image[1];
};
static_assert(offsetof(InputImage, image) == 0, "InputImage layout");

struct HDRTransformInitParams {
  uint32_t renderMode;  // preview/gallery: 0 = own off-screen context, else the host's
  uint32_t APIType;
  uint8_t gpuPhotoDisable;
  uint8_t odtOnly;
  uint8_t sharpenEnable;
};
static_assert(offsetof(HDRTransformInitParams, renderMode) == 0, "init layout");
static_assert(offsetof(HDRTransformInitParams, APIType) == 4, "init layout");
static_assert(offsetof(HDRTransformInitParams, gpuPhotoDisable) == 8, "init layout");
static_assert(offsetof(HDRTransformInitParams, odtOnly) == 9, "init layout");
static_assert(offsetof(HDRTransformInitParams, sharpenEnable) == 10, "init layout");

struct HDRTransformUninitParams {
  uint32_t APIType;
};
static_assert(offsetof(HDRTransformUninitParams, APIType) == 0, "uninit layout");

// The capture record behind HDRTransformInputParams::captureInfo.
struct HDRCaptureInfo {
  uint8_t reserved0[8];
  int32_t lux;
  uint8_t reserved1[4];
  int32_t cameraMode;
};
static_assert(offsetof(HDRCaptureInfo, lux) == 8, "capture layout");
static_assert(offsetof(HDRCaptureInfo, cameraMode) == 16, "capture layout");

struct HDRTransformInputParams {
  uint32_t renderMode;  // 1: the images are host GL textures
  uint32_t APIType;
  uint32_t transTypeFlag;
  uint8_t reserved0[4];
  uint32_t tmcModeFlag;
  uint8_t reserved1[4];
  HDRCaptureInfo* captureInfo;
  uint8_t reserved2[152];
  uint8_t GammaEnable;
  uint8_t reserved3[3];
  int32_t hlgGammaLen;
  int32_t srgbGammaLen;
  uint8_t reserved4[4];
  int32_t* hlgGammaTab;
  int32_t* srgbGammaTab;
  uint8_t lutEnable;
  uint8_t reserved5[15];
  uint8_t sharpenOn;
  uint8_t reserved6[3];
  int32_t sharpenKernelSize;
  float sharpenSigma;
  uint32_t srcTextureId;
  uint32_t dstTextureId;
  int32_t width;
  int32_t height;
  int32_t scale;
  uint8_t lightUpEn;
  uint8_t reserved7[7];
  Image* linearImage;
  void* linearNativeHandle;
  float* ImageCoeff;
  uint8_t reserved8[8];
  void* inputNativeHandle;
  uint8_t reserved9[8];
  void* rgbaF16NativeHandle;
  char* dumpDataId;
  float* ccmData;
};
static_assert(offsetof(HDRTransformInputParams, renderMode) == 0, "input layout");
static_assert(offsetof(HDRTransformInputParams, APIType) == 4, "input layout");
static_assert(offsetof(HDRTransformInputParams, transTypeFlag) == 8, "input layout");
static_assert(offsetof(HDRTransformInputParams, tmcModeFlag) == 16, "input layout");
static_assert(offsetof(HDRTransformInputParams, captureInfo) == 24, "input layout");
static_assert(offsetof(HDRTransformInputParams, GammaEnable) == 184, "input layout");
static_assert(offsetof(HDRTransformInputParams, hlgGammaLen) == 188, "input layout");
static_assert(offsetof(HDRTransformInputParams, srgbGammaLen) == 192, "input layout");
static_assert(offsetof(HDRTransformInputParams, hlgGammaTab) == 200, "input layout");
static_assert(offsetof(HDRTransformInputParams, srgbGammaTab) == 208, "input layout");
static_assert(offsetof(HDRTransformInputParams, lutEnable) == 216, "input layout");
static_assert(offsetof(HDRTransformInputParams, sharpenOn) == 232, "input layout");
static_assert(offsetof(HDRTransformInputParams, sharpenKernelSize) == 236, "input layout");
static_assert(offsetof(HDRTransformInputParams, sharpenSigma) == 240, "input layout");
static_assert(offsetof(HDRTransformInputParams, srcTextureId) == 244, "input layout");
static_assert(offsetof(HDRTransformInputParams, dstTextureId) == 248, "input layout");
static_assert(offsetof(HDRTransformInputParams, width) == 252, "input layout");
static_assert(offsetof(HDRTransformInputParams, height) == 256, "input layout");
static_assert(offsetof(HDRTransformInputParams, scale) == 260, "input layout");
static_assert(offsetof(HDRTransformInputParams, lightUpEn) == 264, "input layout");
static_assert(offsetof(HDRTransformInputParams, linearImage) == 272, "input layout");
static_assert(offsetof(HDRTransformInputParams, linearNativeHandle) == 280, "input layout");
static_assert(offsetof(HDRTransformInputParams, ImageCoeff) == 288, "input layout");
static_assert(offsetof(HDRTransformInputParams, inputNativeHandle) == 304, "input layout");
static_assert(offsetof(HDRTransformInputParams, rgbaF16NativeHandle) == 320, "input layout");
static_assert(offsetof(HDRTransformInputParams, dumpDataId) == 328, "input layout");
static_assert(offsetof(HDRTransformInputParams, ccmData) == 336, "input layout");
static_assert(sizeof(HDRTransformInputParams) == 344, "input layout");

struct HDRTransformOutputParams {
  uint32_t tmcModeFlag;  // written by the photo curve paths
  uint8_t reserved0[4];
  int32_t* hlgGammaTab;   // written through
  int32_t* srgbGammaTab;  // written through
  uint8_t reserved1[16];
  void* outputNativeHandle;
  uint32_t gainMaskTextureId;
  uint8_t reserved2[4];
  Image* gainMask;  // null: no gain mask wanted
  void* gainMaskNativeHandle;
};
static_assert(offsetof(HDRTransformOutputParams, tmcModeFlag) == 0, "output layout");
static_assert(offsetof(HDRTransformOutputParams, hlgGammaTab) == 8, "output layout");
static_assert(offsetof(HDRTransformOutputParams, srgbGammaTab) == 16, "output layout");
static_assert(offsetof(HDRTransformOutputParams, outputNativeHandle) == 40, "output layout");
static_assert(offsetof(HDRTransformOutputParams, gainMaskTextureId) == 48, "output layout");
static_assert(offsetof(HDRTransformOutputParams, gainMask) == 56, "output layout");
static_assert(offsetof(HDRTransformOutputParams, gainMaskNativeHandle) == 64, "output layout");
static_assert(sizeof(HDRTransformOutputParams) == 72, "output layout");

// The engine interface. The virtual destructor comes first so that it takes slots 0 and 1.
class HDRTransform {
 public:
  virtual ~HDRTransform() = default;
  virtual int init(void* pInitParam) = 0;
  virtual int process(InputImage* inputImage, Image* outImage, void* inputParams,
                      void* oParams) = 0;
  virtual int callbackVRX(int) { return 0; }
  virtual int destroy(void* uninitParam) = 0;
};
