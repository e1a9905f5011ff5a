// The engine object behind a host handle: the stages its request kind uses, its own EGL context
// and worker pool where the kind needs them, the dispatch of every request, and the steps the
// request paths share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "HDRTransform.h"
#include "cpukernels/BilinearResize.h"
#include "cpukernels/CoefficientRows.h"
#include "frameworks/core/Mutex.h"
#include "frameworks/core/SmartPointer.h"
#include "frameworks/core/ThreadPool.h"
#include "frameworks/gpu/gl/GLEngine.h"
#include "frameworks/gpu/ocl/CLBuffer.h"
#include "modules/3dlut/BasicTone_OGL.h"
#include "modules/odt/gpu/GPUCalGainMap.h"
#include "modules/odt/gpu/GPUPhotoRgbToYuv.h"
#include "modules/odt/gpu/GPUPreviewGamma.h"
#include "modules/odt/gpu/GPUPreviewLut.h"
#include "modules/odt/gpu/GPUYuvToRgb.h"
#include "modules/stage2_postproc/resize/renders/RgbBilinearResize.h"
#include "modules/stage2_postproc/sharpen/Sharpen_OGL.h"

class HDRTransformImpl : public HDRTransform {
 public:
  // Status codes of the engine.
  static constexpr int kGammaCheckError = 769;
  static constexpr int kUnsupported = 770;
  static constexpr int kNullPointer = 1025;
  static constexpr int kAllocFailed = 1039;

  // Entries of the curve the paths upload.
  static constexpr int kCurveEntries = 1024;
  // Bytes of a name formatted by formatDumpName.
  static constexpr int kDumpNameSize = 100;

  // Host graphic-buffer shapes the paths import.
  enum HostBufferKind { kP010, kNV21, kRGB888, kRgbaF16 };

  HDRTransformImpl();
  ~HDRTransformImpl() override;

  int init(void* pInitParam) override;
  int process(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams) override;
  int callbackVRX(int) override { return 0; }
  int destroy(void* uninitParam) override;

  int process_photo(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int process_preview(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int process_gallery(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int process_algo(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int process_format_convert(InputImage* inputImage, Image* outImage, void* inputParams,
                             void* oParams);

  // Shared steps of the request paths.

  // Reads the dump property; when it is 1 switches the dump facility on with the request's
  // data id and the dump root, and returns true (this request dumps).
  static bool dumpSwitch(const HDRTransformInputParams* inputParams);
  // The two gamma tables: equal lengths of at least 257 entries, entry 0 equal to 0, every other
  // entry in 1..1023, never decreasing. 0; 1025 for a null record or table; 769 otherwise.
  static int inputGammaCheck(const HDRTransformInputParams* inputParams);
  // Each row of the 3x3 colour matrix sums to 1 within 0.001. 0; 1025 for a null record or
  // matrix; 769 for the first failing row.
  static int inputCCMCheck(const HDRTransformInputParams* inputParams);
  // A zeroed 1024-entry float curve from the accounted allocator (line: the caller's source
  // line), filled by CurveProcess::GenGammaTabFp32(fromTab, toTab, 1024, len). Null (logged
  // "NULL == curveTableF32\n") when the allocation fails. Free with freeCurveTable.
  static float* newCurveTable(int* fromTab, int* toTab, int len, int line);
  static void freeCurveTable(float* table);
  // A GPU buffer of count x 1 floats holding data; the copy has finished when it returns.
  static framework::ocl::CLBuffer uploadFloats(float* data, size_t count);
  // A shared CLBuffer over a host graphic buffer in the shape of its kind, for an image of
  // width x height with stride bytes per row and scanline rows (kRgbaF16: width x height
  // pixels, stride bytes per row). 0; 770 (logged) for sizes that are not positive, do not fit
  // their stride and scanline, or overflow. A failed import leaves out->ptr() null.
  static int importHostBuffer(framework::ocl::CLBuffer* out, HostBufferKind kind, void* handle,
                              int width, int height, int stride, int scanline,
                              framework::ocl::CLBuffer::CLMemType memType);
  // On success of a path: copies hlgGammaLen entries of the input tables into the output
  // record's tables when all four are non-null and hlgGammaLen >= 1; crosswise swaps them.
  static void copyBackGammaTables(const HDRTransformInputParams* inputParams,
                                  HDRTransformOutputParams* oParams, bool crosswise);
  // Writes a buffer to the dump facility under a name formatted into 256 bytes.
  static void dumpFile(framework::ocl::CLBuffer& buffer, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  // Formats a dump name into kDumpNameSize bytes.
  static void formatDumpName(char* buffer, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

 private:
  // Stages a request may need; one bit each.
  enum Stage : unsigned {
    kStageYuvToRgb = 1u << 0,
    kStageBasicTone = 1u << 1,
    kStageSharpen = 1u << 2,
    kStageCalGainMap = 1u << 3,
    kStagePhotoRgbToYuv = 1u << 4,
    kStagePreviewGamma = 1u << 5,
    kStagePreviewLut = 1u << 6,
    kStageResizeFP32 = 1u << 7,
    kStageRgbResize = 1u << 8,
    kStageTransformProgram = 1u << 9,
  };

  // The opening and closing steps every request path shares (HDRTransformPathSupport.h).
  class PathRun;

  // Records a stage's load result; a failure is logged and the stage is not marked loaded.
  void noteStage(unsigned stage, const char* name, int ret);
  // 0 when every stage of mask loaded; else logs the first missing one and returns 770.
  int requireStages(unsigned mask) const;
  // Undoes what init set up (by the kind init used); safe to call twice.
  void teardown();

  // The request paths.
  int processPreView(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processGallery(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processGalleryAITM(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processCVTM_hdr2sdr(InputImage* inputImage, Image* outImage, void* inputParams,
                          void* oParams);
  int processCVTM_sdr2hdr(InputImage* inputImage, Image* outImage, void* inputParams,
                          void* oParams);
  int processAITM_hdr2sdr(InputImage* inputImage, Image* outImage, void* inputParams,
                          void* oParams);
  int processAITM_sdr2hdr(InputImage* inputImage, Image* outImage, void* inputParams,
                          void* oParams);
  int process_rgb2yuv(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int process_yuv2rgb(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  // Algo and conversion paths: the remembered RGBA half-float size checked against an output,
  // and the RGBA buffer imported in that size.
  int checkRgbaF16Size(const Image* out) const;
  int importRgbaF16(framework::ocl::CLBuffer* out, void* handle,
                    framework::ocl::CLBuffer::CLMemType memType) const;
  int processCVTM(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processLightUp(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processMaster(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processAITM(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);

 public:
  // The AITM local tone operator on w x h pixels of ch (3) interleaved floats in 0..1, tone-mapped
  // in place with the mode's weights and dark-detail boost (AITMMode 1..3); the two unnamed ints
  // are not read. The CPU form (HDRTransformAITM.cpp) serves the gallery path, the OpenCL form
  // (HDRTransformAITMCL.cpp) the photo path on a shared GPU buffer of w x h x ch floats.
  // 0; 1025 for a null image (a buffer without a CPU mapping); -1 for a mode outside 1..3, a size
  // below 4 x 4, ch other than 3, a buffer too small or a failed allocation; the OpenCL form
  // returns the code of the first launch that fails.
  int HDR2SDRDownTransform(float* rgb, int AITMMode, int, int, int w, int h, int ch);
  // The CPU form on a w x h picture read and written row by row (three channels), so that a
  // caller holding the pixels in another format needs no float copy of the picture. Same
  // statuses but 1025. Not exported: the gallery AITM path is its caller.
  __attribute__((visibility("hidden"))) int HDR2SDRDownTransform(cpukernels::RgbRows& picture,
                                                                 int AITMMode, int w, int h);
  int HDR2SDRDownTransformCL(framework::ocl::CLBuffer rgb, int AITMMode, int, int, int w, int h,
                             int ch);
  // The OpenCL form on a w x h picture whose rows lie rowPixels pixels apart in rgb (rowPixels
  // >= w; the form above is the case rowPixels = w): only the picture's pixels are read and
  // written, so what a buffer holds past the picture's width or height neither shows in the
  // result nor changes. rgb may be device memory without a CPU mapping (1025 only for a buffer
  // without a memory object). Same statuses otherwise; a buffer that ends before the picture's
  // last pixel is refused (-1). Not exported: the photo path is its caller.
  __attribute__((visibility("hidden"))) int HDR2SDRDownTransformCL(framework::ocl::CLBuffer rgb,
                                                                   int AITMMode, int w, int h,
                                                                   int ch, int rowPixels);

 private:
  int processUpTransform(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);
  int processSrcFinal(InputImage* inputImage, Image* outImage, void* inputParams, void* oParams);

  uint8_t m_Scratch[600] = {};
  smart_pointer<GPUYuvToRgb> m_GPUYuvToRgb;
  smart_pointer<BasicTone_OGL> m_BasicTone_OGL;
  smart_pointer<Sharpen_OGL> m_Sharpen_OGL;
  smart_pointer<GPUCalGainMap> m_GPUCalGainMap;
  smart_pointer<GPUPhotoRgbToYuv> m_GPUPhotoRgbToYuv;
  smart_pointer<GPUPreviewGamma> m_GPUPreviewGamma;
  smart_pointer<GPUPreviewLut> m_GPUPreviewLut;
  smart_pointer<BilinearResizeRgbFP32> m_BilinearResizeRgbFP32;
  smart_pointer<RgbBilinearResize> m_RgbBilinearResize;
  ThreadPool m_ThreadPool;
  GLEngine m_GLEngine;
  Mutex m_Mutex;

  int m_renderMode;
  int m_Unused0;
  int m_Unused1;
  uint8_t m_gpuPhotoDisable;
  uint8_t m_odtOnly;
  uint8_t m_sharpenEnable;
  uint8_t m_master;
  // Output size of the last YUV-to-RGB conversion; 0 until one ran.
  int m_RgbaF16Width = 0;
  int m_RgbaF16Height = 0;
  int m_RgbaF16Stride = 0;
  int m_RgbaF16Scanline = 0;

  // What init set up, so that destroy and the destructor undo exactly that.
  int m_InitAPIType = -1;
  bool m_HoldsCLEngine = false;
  bool m_OwnContext = false;
  bool m_PoolStarted = false;
  unsigned m_LoadedStages = 0;
};
