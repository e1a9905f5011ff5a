// Byte offsets of the fields of the records the camera host exchanges with the HDR transform
// library: little-endian, 64-bit pointers, offsets from the start of each record. The numbers are
// written out from the host's documented layout on purpose and never taken from the library's
// headers: the host side here (the entry table's reader, the sample host's requests), the tests
// and the benchmarks build records as bytes at these offsets, so a field the library's own
// structures place elsewhere shows as a failing test instead of moving along with them.
// kBytes is the size a test gives a record: the end of its last field, rounded up to whole
// 8-byte words.
#pragma once

#include <stddef.h>

namespace rec {

// The entry table getAlgoAPI fills: one function pointer a slot.
namespace AlgoAPITable {
constexpr size_t getVersion = 0;
constexpr size_t setLogLevel = 8;
constexpr size_t algoInitHandle = 24;
constexpr size_t processImage = 48;
constexpr size_t releaseHandle = 56;
constexpr size_t kBytes = 64;
}  // namespace AlgoAPITable

// HDRTransformInitParams, read once by algoInitHandle.
namespace InitParams {
constexpr size_t renderMode = 0;       // u32
constexpr size_t APIType = 4;          // u32
constexpr size_t gpuPhotoDisable = 8;  // u8
constexpr size_t odtOnly = 9;          // u8
constexpr size_t sharpenEnable = 10;   // u8
constexpr size_t kBytes = 16;
}  // namespace InitParams

// HDRTransformUninitParams, read by releaseHandle.
namespace UninitParams {
constexpr size_t APIType = 0;  // u32
constexpr size_t kBytes = 8;
}  // namespace UninitParams

// InputImage, the input image set: only image[0] is read.
namespace InputImage {
constexpr size_t image = 0;  // Image*
constexpr size_t kBytes = 8;
}  // namespace InputImage

// Image, one image descriptor.
namespace Image {
constexpr size_t format = 28;           // u32
constexpr size_t width = 32;            // int
constexpr size_t height = 36;           // int
constexpr size_t stride = 40;           // int, bytes per row of the first plane
constexpr size_t scanline = 44;         // int, rows of the first plane
constexpr size_t planes = 56;           // planes[0].data: void*, CPU address of the pixels
constexpr size_t hardwareBuffer = 160;  // AHardwareBuffer*
constexpr size_t kBytes = 168;
}  // namespace Image

// The capture record behind HDRTransformInputParams::captureInfo.
namespace CaptureInfo {
constexpr size_t lux = 8;          // int
constexpr size_t cameraMode = 16;  // int
constexpr size_t kBytes = 24;
}  // namespace CaptureInfo

// HDRTransformInputParams, one a request.
namespace InputParams {
constexpr size_t renderMode = 0;             // u32
constexpr size_t APIType = 4;                // u32
constexpr size_t transTypeFlag = 8;          // u32
constexpr size_t tmcModeFlag = 16;           // u32
constexpr size_t captureInfo = 24;           // CaptureInfo*
constexpr size_t GammaEnable = 184;          // u8
constexpr size_t hlgGammaLen = 188;          // int
constexpr size_t srgbGammaLen = 192;         // int
constexpr size_t hlgGammaTab = 200;          // int*
constexpr size_t srgbGammaTab = 208;         // int*
constexpr size_t lutEnable = 216;            // u8
constexpr size_t sharpenOn = 232;            // u8
constexpr size_t sharpenKernelSize = 236;    // int
constexpr size_t sharpenSigma = 240;         // float
constexpr size_t srcTextureId = 244;         // u32
constexpr size_t dstTextureId = 248;         // u32
constexpr size_t width = 252;                // int
constexpr size_t height = 256;               // int
constexpr size_t scale = 260;                // int
constexpr size_t lightUpEn = 264;            // u8
constexpr size_t linearImage = 272;          // Image*
constexpr size_t linearNativeHandle = 280;   // void*
constexpr size_t ImageCoeff = 288;           // float*
constexpr size_t inputNativeHandle = 304;    // void*
constexpr size_t rgbaF16NativeHandle = 320;  // void*
constexpr size_t dumpDataId = 328;           // char*
constexpr size_t ccmData = 336;              // float*
constexpr size_t kBytes = 344;
}  // namespace InputParams

// HDRTransformOutputParams, one a request. The two reserved spans are never read or written.
namespace OutputParams {
constexpr size_t tmcModeFlag = 0;  // u32
constexpr size_t reserved0 = 4;
constexpr size_t reserved0Bytes = 4;
constexpr size_t hlgGammaTab = 8;    // int*
constexpr size_t srgbGammaTab = 16;  // int*
constexpr size_t reserved1 = 24;
constexpr size_t reserved1Bytes = 16;
constexpr size_t outputNativeHandle = 40;    // void*
constexpr size_t gainMaskTextureId = 48;     // u32
constexpr size_t gainMask = 56;              // Image*
constexpr size_t gainMaskNativeHandle = 64;  // void*
constexpr size_t kBytes = 72;
}  // namespace OutputParams

// AIHdrRecoveryModelParams, the network's static record handed to the model runner.
namespace AIHdrRecoveryModelParams {
constexpr size_t modelPath = 16;        // const char*
constexpr size_t runnerSetting0 = 28;   // int
constexpr size_t runnerSetting1 = 32;   // int
constexpr size_t runnerSetting2 = 36;   // int
constexpr size_t outputName = 40;       // const char*
constexpr size_t runnerString = 560;    // const char*
constexpr size_t runnerSetting3 = 584;  // int
constexpr size_t runnerSetting4 = 588;  // int
constexpr size_t inShape = 616;         // int[4]: batch, height, width, channels
constexpr size_t outShape = 632;        // int[4]
constexpr size_t kBytes = 648;
}  // namespace AIHdrRecoveryModelParams

}  // namespace rec
