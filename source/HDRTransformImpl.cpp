/*
 * Sets up, routes and tears down the HDR transform engine. init stores the init record's flags,
 * then loads GL stages and, for the photo, algo and format-convert kinds, the OpenCL transform
 * program. Each stage's result goes into the m_LoadedStages bitmask through noteStage. process
 * picks an entry point from the request's APIType. Each entry point checks its pointers and flags,
 * and requireStages refuses the request when a stage it needs never loaded. destroy and the
 * destructor both end in teardown, which undoes whatever init chose for the API type it recorded.
 * The rest of the file holds shared helpers: gamma and CCM checks, curve tables, float uploads,
 * host-buffer import into OpenCL, and dumps.
 */
#include "HDRTransformImpl.h"

#include "HDRTransformPathSupport.h"

#include <android/log.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Utils.h"
#include "frameworks/gpu/gl/GLStateScopes.h"
#include "frameworks/gpu/ocl/CLEngine.h"
#include "modules/odt/cpu/CurveProcess.h"
#include "modules/odt/ocl/TransformLaunch.h"
#include "utils/DumpSwitches.h"
#include "utils/DumpUtils.h"

using framework::ocl::CLBuffer;
using framework::ocl::CLEngine;
using framework::ocl::CLExternalBufferInfo;

using namespace hdrpath;

// The LUT tone stage reads these fields of the engine's records at offsets of its own.
static_assert(offsetof(HDRTransformInitParams, odtOnly) == offsetof(BasicToneInitFields, odtOnly),
              "tone stage init fields");
// The tone stage reads an engine record through its own narrower struct. So the listed fields must
// sit at the same offsets, and that struct must fit inside the engine's record. A layout change on
// either side stops the build here rather than misreading memory at run time.
static_assert(offsetof(HDRTransformInputParams, width) == offsetof(BasicToneInputFields, width) &&
                  offsetof(HDRTransformInputParams, height) ==
                      offsetof(BasicToneInputFields, height) &&
                  sizeof(BasicToneInputFields) <= sizeof(HDRTransformInputParams),
              "tone stage input fields");
static_assert(offsetof(Image, format) == offsetof(BasicToneImageFields, format) &&
                  offsetof(Image, stride) == offsetof(BasicToneImageFields, stride) &&
                  offsetof(Image, scanline) == offsetof(BasicToneImageFields, scanline) &&
                  offsetof(Image, planes) == offsetof(BasicToneImageFields, plane0) &&
                  sizeof(BasicToneImageFields) <= sizeof(Image),
              "tone stage image fields");

namespace {

// Cache file passed to the OpenCL engine's init together with KERNEL_COM_BINARY_FIRST when the
// transform program is loaded.
const char kProgramCache[] = "/data/data/com.tavon.camera/odt_kernel.cache";
// dumpSwitch turns dumping on only when this property reads exactly 1.
const char kDumpProperty[] = "persist.camera.odt.dump";
// enforceLightUpByLux does nothing unless this property is set; the next property supplies its lux
// threshold.
const char kCloseLightUp[] = "persist.camera.zuveravoz.closeLightUp";
const char kLightUpLuxThr[] = "persist.camera.zuveravoz.EnforceLightUpLuxThr";
const char kDumpRoot[] = "/sdcard/Android/data/com.tavon.camera/files/spdebug/odtdump";
// inputGammaCheck logs entry 256 of each table, so shorter tables are refused before that read.
constexpr int kMinGammaLen = 257;

// Both steps of a stage load run; the first failure is the load's result.
int firstFailure(int initResult, int loadResult) {
  // Both calls have already run by the time this is evaluated, because the load call is an
  // argument. For example, init -2 and load -3 give -2, while init 0 and load -3 give -3.
  return initResult != 0 ? initResult : loadResult;
}

// Writes the host memory of buffer by its element depth; a buffer without host memory writes
// nothing.
void writeDump(char* name, const CLBuffer& buffer) {
  void* host = buffer.hostPtr();
  // The element count is handed to dumpFile as an int, so a buffer larger than INT_MAX is skipped
  // along with one that has no host memory.
  if (host == nullptr || buffer.size() > static_cast<size_t>(INT_MAX)) {
    ZV_LOGI("NULL Pointer in dumpFile!\n");
    return;
  }
  const int count = static_cast<int>(buffer.size());
  DumpUtils* dump = DumpUtils::getInstance();
  // A depth outside these four cases writes nothing.
  switch (buffer.depth()) {
    case framework::ocl::CLMEM_DEPTH_U8:
      dump->dumpFile(name, static_cast<unsigned char*>(host), count);
      break;
    case framework::ocl::CLMEM_DEPTH_U16:
      dump->dumpFile(name, static_cast<unsigned short*>(host), count);
      break;
    case framework::ocl::CLMEM_DEPTH_F16:
      dump->dumpFile(name, static_cast<half*>(host), count);
      break;
    case framework::ocl::CLMEM_DEPTH_F32:
      dump->dumpFile(name, static_cast<float*>(host), count);
      break;
    default:
      break;
  }
}

}  // namespace

// Every stage object is created here, whether or not init later loads it. m_renderMode stays -1
// and m_master stays 0 until init sets them.
HDRTransformImpl::HDRTransformImpl()
    : m_GPUYuvToRgb(new GPUYuvToRgb()),
      m_BasicTone_OGL(new BasicTone_OGL()),
      m_Sharpen_OGL(new Sharpen_OGL()),
      m_GPUCalGainMap(new GPUCalGainMap()),
      m_GPUPhotoRgbToYuv(new GPUPhotoRgbToYuv()),
      m_GPUPreviewGamma(new GPUPreviewGamma()),
      m_GPUPreviewLut(new GPUPreviewLut()),
      m_BilinearResizeRgbFP32(new BilinearResizeRgbFP32()),
      m_RgbBilinearResize(new RgbBilinearResize()),
      m_ThreadPool(4),
      m_GLEngine(nullptr, 1, 1),
      m_renderMode(-1),
      m_Unused0(-1),
      m_Unused1(-1),
      m_gpuPhotoDisable(0),
      m_odtOnly(0),
      m_sharpenEnable(0),
      m_master(0) {
  hr_ixen::Native::memset(m_Scratch, 0, sizeof(m_Scratch), HR_FILE_LINE);
}

HDRTransformImpl::~HDRTransformImpl() {
  // A handle released without a matching destroy still gives back its context, its OpenCL
  // reference and its workers.
  teardown();
}

// A failure clears the stage's bit, so a failed reload hides an earlier success. requireStages
// reads only this mask.
void HDRTransformImpl::noteStage(unsigned stage, const char* name, int ret) {
  if (ret == 0) {
    m_LoadedStages |= stage;
    return;
  }
  m_LoadedStages &= ~stage;
  LOGI("[HDRTransformImpl] %s failed to load: %d\n", name, ret);
}

// Walks the table in order and refuses at the first stage that is requested but not loaded. An
// empty mask returns 0. Bits without a table entry are never checked.
int HDRTransformImpl::requireStages(unsigned mask) const {
  static const struct {
    unsigned stage;
    const char* name;
  } kNames[] = {{kStageYuvToRgb, "GPUYuvToRgb"},
                {kStageBasicTone, "BasicTone_OGL"},
                {kStageSharpen, "Sharpen_OGL"},
                {kStageCalGainMap, "GPUCalGainMap"},
                {kStagePhotoRgbToYuv, "GPUPhotoRgbToYuv"},
                {kStagePreviewGamma, "GPUPreviewGamma"},
                {kStagePreviewLut, "GPUPreviewLut"},
                {kStageResizeFP32, "BilinearResizeRgbFP32"},
                {kStageRgbResize, "RgbBilinearResize"},
                {kStageTransformProgram, "transform program"}};
  for (const auto& s : kNames) {
    if ((mask & s.stage) != 0 && (m_LoadedStages & s.stage) == 0) {
      LOGI("[HDRTransformImpl] %s is not loaded, request refused\n", s.name);
      return kUnsupported;
    }
  }
  return 0;
}

// init always returns 0 once the APIType is known. A stage that failed to load is only logged and
// recorded, and shows up later as kUnsupported from requireStages.
int HDRTransformImpl::init(void* pInitParam) {
  Mutex::AutoLock lock(m_Mutex);
  const auto* params = static_cast<const HDRTransformInitParams*>(pInitParam);
  LOGI("[HDRTransformImpl] init renderMode: %d, apiType: %d  ..............  this: %p",
       static_cast<int>(params->renderMode), static_cast<int>(params->APIType),
       static_cast<void*>(this));

  m_renderMode = static_cast<int>(params->renderMode);
  m_gpuPhotoDisable = params->gpuPhotoDisable;
  m_odtOnly = params->odtOnly;
  m_sharpenEnable = params->sharpenEnable;
  // For example, gpuPhotoDisable 0 with odtOnly 1 gives 1. gpuPhotoDisable 1 with odtOnly 1 gives
  // 0, and so does 0 with 0.
  m_master = (m_gpuPhotoDisable == 0 && m_odtOnly != 0) ? 1 : 0;

  const uint32_t apiType = params->APIType;
  // The flags above are already stored at this point. An unknown type still leaves m_InitAPIType
  // unset, so teardown later does nothing for it.
  if (apiType > HDR_API_FORMAT_CONVERT) {
    LOGI("Unknown APIType %d", static_cast<int>(apiType));
    return kUnsupported;
  }
  m_InitAPIType = static_cast<int>(apiType);
  EglCurrentScope host;

  // These three kinds get GL stages only on a master engine, always in its own context, while all
  // three kinds take a reference to the OpenCL engine.
  if (apiType == HDR_API_PHOTO || apiType == HDR_API_ALGO || apiType == HDR_API_FORMAT_CONVERT) {
    if (m_master) {
      // A failed GLEngine init is only logged. m_OwnContext is set anyway, the loads below still
      // run, and their results are what later requests are judged by.
      if (m_GLEngine.init() != 0) LOGI("[HDRTransformImpl] GLEngine init failed\n");
      m_OwnContext = true;
      {
        GLEngineScope own(m_GLEngine);
        int ret = m_GPUYuvToRgb->init();
        ret = firstFailure(ret, m_GPUYuvToRgb->loadContext());
        noteStage(kStageYuvToRgb, "GPUYuvToRgb", ret);
        ret = m_BasicTone_OGL->init(pInitParam);
        ret = firstFailure(ret, m_BasicTone_OGL->loadContext(8, 8, pInitParam));
        noteStage(kStageBasicTone, "BasicTone_OGL", ret);
        // teardown unloads Sharpen under the same flag, which is set only here in init.
        if (m_sharpenEnable) {
          ret = m_Sharpen_OGL->init();
          ret = firstFailure(ret, m_Sharpen_OGL->loadContext());
          noteStage(kStageSharpen, "Sharpen_OGL", ret);
        }
        ret = m_RgbBilinearResize->init();
        ret = firstFailure(ret, m_RgbBilinearResize->loadContext());
        noteStage(kStageRgbResize, "RgbBilinearResize", ret);
        ret = m_GPUCalGainMap->init();
        ret = firstFailure(ret, m_GPUCalGainMap->loadContext());
        noteStage(kStageCalGainMap, "GPUCalGainMap", ret);
        ret = m_GPUPhotoRgbToYuv->init();
        ret = firstFailure(ret, m_GPUPhotoRgbToYuv->loadContext());
        noteStage(kStagePhotoRgbToYuv, "GPUPhotoRgbToYuv", ret);
      }
      // m_PoolStarted lets teardown shut the pool down exactly once.
      m_ThreadPool.startup(-19);
      m_PoolStarted = true;
    }
    CLEngine::createInstance(false);
    // Recorded so that teardown releases only a reference this engine actually took.
    m_HoldsCLEngine = true;
    CLEngine* engine = CLEngine::getInstanceSync();
    // With no engine instance, the program stage is marked failed with -1, so every OpenCL path is
    // refused.
    if (engine != nullptr) {
      noteStage(
          kStageTransformProgram, "transform program",
          engine->init(odtcl::kTransformProgram, kProgramCache, CLEngine::KERNEL_COM_BINARY_FIRST));
    } else {
      noteStage(kStageTransformProgram, "transform program", -1);
    }
  } else {
    // The preview and gallery kinds create an own context only for renderMode 0. Otherwise the
    // stages load into whatever context is current at init, and requests must later draw there.
    if (m_renderMode == 0) {
      if (m_GLEngine.init() != 0) LOGI("[HDRTransformImpl] GLEngine init failed\n");
      m_OwnContext = true;
    }
    // The second argument limits the context switch to engines that have their own context.
    GLEngineScope own(m_GLEngine, m_renderMode == 0);
    int ret = m_GPUPreviewLut->init();
    ret = firstFailure(ret, m_GPUPreviewLut->loadContext());
    noteStage(kStagePreviewLut, "GPUPreviewLut", ret);
    ret = m_GPUPreviewGamma->init();
    ret = firstFailure(ret, m_GPUPreviewGamma->loadContext());
    noteStage(kStagePreviewGamma, "GPUPreviewGamma", ret);
    ret = m_GPUCalGainMap->init();
    ret = firstFailure(ret, m_GPUCalGainMap->loadContext());
    noteStage(kStageCalGainMap, "GPUCalGainMap", ret);
    ret = m_RgbBilinearResize->init();
    ret = firstFailure(ret, m_RgbBilinearResize->loadContext());
    noteStage(kStageRgbResize, "RgbBilinearResize", ret);
    // This stage has an init step only, with no context load to pair with it.
    noteStage(kStageResizeFP32, "BilinearResizeRgbFP32", m_BilinearResizeRgbFP32->init());
  }
  return 0;
}

int HDRTransformImpl::destroy(void* uninitParam) {
  Mutex::AutoLock lock(m_Mutex);
  LOGI("[HDRTransformImpl] destroy begin\n");
  const uint32_t apiType = static_cast<const HDRTransformUninitParams*>(uninitParam)->APIType;
  // A mismatch is only logged. teardown goes by the type recorded at init, not by this record.
  if (m_InitAPIType >= 0 && apiType != static_cast<uint32_t>(m_InitAPIType)) {
    LOGI("[HDRTransformImpl] destroy APIType %d differs from init APIType %d\n",
         static_cast<int>(apiType), m_InitAPIType);
  }
  // What init set up goes whatever the record says: another kind's teardown would drop a
  // reference this engine does not hold.
  teardown();
  // An unknown type is reported only after teardown has already released everything.
  if (apiType > HDR_API_FORMAT_CONVERT) {
    LOGI("Unknown APIType %d", static_cast<int>(apiType));
    return kUnsupported;
  }
  return 0;
}

void HDRTransformImpl::teardown() {
  // m_InitAPIType is cleared before any work. A second call, such as destroy followed by the
  // destructor, therefore returns here at once.
  if (m_InitAPIType < 0) return;
  const int apiType = m_InitAPIType;
  m_InitAPIType = -1;
  EglCurrentScope host;
  if (apiType == HDR_API_PHOTO || apiType == HDR_API_ALGO || apiType == HDR_API_FORMAT_CONVERT) {
    // The getInstance call comes before the release, and m_HoldsCLEngine makes this run at most
    // once per init.
    if (m_HoldsCLEngine) {
      LOGI("[HDRTransformImpl] release CLEngine\n");
      CLEngine::getInstance();
      CLEngine::releaseInstance();
      m_HoldsCLEngine = false;
    }
    // The master's stages are unloaded inside its own context, in the reverse of their load order,
    // before that context is destroyed below.
    if (m_master) {
      if (m_PoolStarted) {
        m_ThreadPool.shutdown();
        m_PoolStarted = false;
      }
      {
        GLEngineScope own(m_GLEngine);
        m_GPUPhotoRgbToYuv->unloadContext();
        m_GPUPhotoRgbToYuv->destroy();
        m_GPUCalGainMap->unloadContext();
        m_GPUCalGainMap->destroy();
        m_RgbBilinearResize->unloadContext();
        m_RgbBilinearResize->destroy();
        if (m_sharpenEnable) {
          m_Sharpen_OGL->unloadContext();
          m_Sharpen_OGL->destroy();
        }
        m_BasicTone_OGL->unloadContext();
        m_BasicTone_OGL->destroy();
        m_GPUYuvToRgb->unloadContext();
        m_GPUYuvToRgb->destroy();
      }
      m_GLEngine.destroy();
      m_OwnContext = false;
    }
  } else {
    {
      // The scope switches only when the engine owns a context. Otherwise these unloads run in
      // whatever context is current at teardown.
      GLEngineScope own(m_GLEngine, m_OwnContext);
      m_BilinearResizeRgbFP32->destroy();
      m_RgbBilinearResize->unloadContext();
      m_RgbBilinearResize->destroy();
      m_GPUCalGainMap->unloadContext();
      m_GPUCalGainMap->destroy();
      m_GPUPreviewLut->unloadContext();
      m_GPUPreviewLut->destroy();
      m_GPUPreviewGamma->unloadContext();
      m_GPUPreviewGamma->destroy();
    }
    if (m_OwnContext) {
      m_GLEngine.destroy();
      m_OwnContext = false;
    }
  }
  // With the mask cleared, every request is refused until init runs again.
  m_LoadedStages = 0;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

int HDRTransformImpl::process(InputImage* inputImage, Image* outImage, void* inputParams,
                              void* oParams) {
  // The APIType of the input record alone chooses the entry point.
  const uint32_t apiType = inputOf(inputParams)->APIType;
  if (apiType != HDR_API_PREVIEW)
    LOGI("check inputParams->APIType: %d\n", static_cast<int>(apiType));

  // Any kind may come to any engine: kinds 0, 3 and 4 share one set-up and kinds 1 and 2 another,
  // and each path refuses (770) when a stage it needs was not set up by this engine's init
  // (requireStages). The GL stages live where init loaded them: the engine's own context when
  // it has one, else the context current at init; photo and gallery requests draw in the own
  // context whenever there is one, the preview always in the caller's.
  int ret;
  if (apiType > HDR_API_FORMAT_CONVERT) {
    LOGI("Unsupport API type");
    ret = kUnsupported;
  } else {
    switch (apiType) {
      // Photo requests always enter the engine's own-context scope.
      case HDR_API_PHOTO: {
        EglCurrentScope host;
        GLEngineScope own(m_GLEngine);
        ret = process_photo(inputImage, outImage, inputParams, oParams);
        break;
      }
      // Preview runs in the caller's context with no scope, and returns before the shared log
      // below.
      case HDR_API_PREVIEW:
        ret = process_preview(inputImage, outImage, inputParams, oParams);
        if (ret != 0) LOGI("HDRTransformImpl::process_preview return error[%d]\n", ret);
        return ret;
      // Gallery switches context only when init created one, which happens for renderMode 0 and on
      // master engines of the photo kinds.
      case HDR_API_GALLERY: {
        EglCurrentScope host;
        GLEngineScope own(m_GLEngine, m_OwnContext);
        LOGI("gallery process mode this: %p", static_cast<void*>(this));
        ret = process_gallery(inputImage, outImage, inputParams, oParams);
        break;
      }
      // Algo and format-convert requests run with no GL context scope at all.
      case HDR_API_ALGO:
        ret = process_algo(inputImage, outImage, inputParams, oParams);
        break;
      default:
        ret = process_format_convert(inputImage, outImage, inputParams, oParams);
        break;
    }
  }
  LOGI("HDRTransformImpl::process return %d\n", ret);
  return ret;
}

int HDRTransformImpl::process_photo(InputImage* inputImage, Image* outImage, void* inputParams,
                                    void* oParams) {
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  int ret;
  // SOURCE_FINAL and SDR_TO_HDR need only the OpenCL program. HLG_TO_SRGB goes on to choose by
  // tmcModeFlag.
  switch (ip->transTypeFlag) {
    case SOURCE_FINAL:
      ret = requireStages(kStageTransformProgram);
      return ret != 0 ? ret : processSrcFinal(inputImage, outImage, inputParams, oParams);
    case SDR_TO_HDR:
      ret = requireStages(kStageTransformProgram);
      return ret != 0 ? ret : processUpTransform(inputImage, outImage, inputParams, oParams);
    case HLG_TO_SRGB:
      break;
    default:
      LOGI("unsupported transTypeFlag %d for process_photo\n", static_cast<int>(ip->transTypeFlag));
      return kUnsupported;
  }
  if (ip->tmcModeFlag == TMC_CVTM) {
    if (m_master) {
      // Example: lutEnable 1, sharpenOn 0 and no gain mask require YuvToRgb, PhotoRgbToYuv and
      // BasicTone. Asking for a gain mask adds CalGainMap and RgbResize.
      unsigned stages = kStageYuvToRgb | kStagePhotoRgbToYuv;
      if (ip->lutEnable) stages |= kStageBasicTone;
      if (ip->sharpenOn) stages |= kStageSharpen;
      if (outputOf(oParams)->gainMask != nullptr) stages |= kStageCalGainMap | kStageRgbResize;
      ret = requireStages(stages);
      return ret != 0 ? ret : processMaster(inputImage, outImage, inputParams, oParams);
    }
    ret = requireStages(kStageTransformProgram);
    if (ret != 0) return ret;
    // The light-up path needs both the flag and a linear handle; without either, plain CVTM runs.
    if (ip->lightUpEn != 0 && ip->linearNativeHandle != nullptr) {
      return processLightUp(inputImage, outImage, inputParams, oParams);
    }
    return processCVTM(inputImage, outImage, inputParams, oParams);
  }
  // AITM modes 1 to 3 inclusive take the OpenCL AITM path; any other tmcModeFlag is refused.
  if (ip->tmcModeFlag >= AITM_MODE_1 && ip->tmcModeFlag <= AITM_MODE_3) {
    LOGI("process AITM photo\n");
    ret = requireStages(kStageTransformProgram);
    return ret != 0 ? ret : processAITM(inputImage, outImage, inputParams, oParams);
  }
  LOGI("Error: unsupported tmcModeFlag");
  return kUnsupported;
}

int HDRTransformImpl::process_preview(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void* oParams) {
  if (inputParams == nullptr || oParams == nullptr) {
    LOGI("input pointer is NULL!!!\n");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  // This is the request's renderMode. processPreView separately refuses engines whose init
  // renderMode was 0.
  if (ip->renderMode != 1) {
    LOGI("Error: preview Mode must use GPU!\n");
    return kUnsupported;
  }
  if (ip->transTypeFlag != HLG_TO_SRGB) {
    LOGI("Error: preview Mode only support HLG_TO_SRGB\n");
    return kUnsupported;
  }
  // A master engine previews through the LUT stage, any other engine through the gamma stage.
  const int ret = requireStages(m_master ? kStagePreviewLut : kStagePreviewGamma);
  return ret != 0 ? ret : processPreView(inputImage, outImage, inputParams, oParams);
}

int HDRTransformImpl::process_gallery(InputImage* inputImage, Image* outImage, void* inputParams,
                                      void* oParams) {
  // The asserts in processGallery and processGalleryAITM rely on this null check.
  if (inputParams == nullptr || oParams == nullptr) {
    LOGI("input pointer is NULL!!!\n");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  LOGI("tmcModeFlag = %d\n", static_cast<int>(ip->tmcModeFlag));
  int ret;
  // CVTM needs the LUT or gamma stage plus the resize, while AITM needs the gain-map and resize
  // stages.
  if (ip->tmcModeFlag == TMC_CVTM) {
    LOGI("process CVTM gallery\n");
    ret = requireStages((m_master ? kStagePreviewLut : kStagePreviewGamma) | kStageRgbResize);
    return ret != 0 ? ret : processGallery(inputImage, outImage, inputParams, oParams);
  }
  if (ip->tmcModeFlag >= AITM_MODE_1 && ip->tmcModeFlag <= AITM_MODE_3) {
    LOGI("process AITM gallery\n");
    ret = requireStages(kStageCalGainMap | kStageRgbResize);
    return ret != 0 ? ret : processGalleryAITM(inputImage, outImage, inputParams, oParams);
  }
  LOGI("Error: process_gallery unsupported tmcModeFlag");
  return kUnsupported;
}

int HDRTransformImpl::process_algo(InputImage* inputImage, Image* outImage, void* inputParams,
                                   void* oParams) {
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  const bool cvtm = ip->tmcModeFlag == TMC_CVTM;
  // Only CVTM and AITM modes 1 to 3 pass this check.
  if (!cvtm && (ip->tmcModeFlag < AITM_MODE_1 || ip->tmcModeFlag > AITM_MODE_3)) {
    LOGI("Error: unsupported tmcModeFlag");
    return kUnsupported;
  }
  if (ip->transTypeFlag != SDR_TO_HDR && ip->transTypeFlag != HLG_TO_SRGB) {
    LOGI("Unsupported transformType!");
    return kUnsupported;
  }
  const bool up = ip->transTypeFlag == SDR_TO_HDR;
  LOGI("%s",
       cvtm ? (up ? "CVTM SDR2HDR" : "CVTM HDR2SDR") : (up ? "AITM SDR2HDR" : "AITM HDR2SDR"));
  const int ret = requireStages(kStageTransformProgram);
  if (ret != 0) return ret;
  // Example: CVTM with SDR_TO_HDR goes to processCVTM_sdr2hdr, and AITM with HLG_TO_SRGB goes to
  // processAITM_hdr2sdr.
  if (cvtm) {
    return up ? processCVTM_sdr2hdr(inputImage, outImage, inputParams, oParams)
              : processCVTM_hdr2sdr(inputImage, outImage, inputParams, oParams);
  }
  return up ? processAITM_sdr2hdr(inputImage, outImage, inputParams, oParams)
            : processAITM_hdr2sdr(inputImage, outImage, inputParams, oParams);
}

int HDRTransformImpl::process_format_convert(InputImage* inputImage, Image* outImage,
                                             void* inputParams, void* oParams) {
  if (anyNull(inputImage, outImage, inputParams, oParams)) {
    LOGI("input pointer is NULL!!!");
    return kNullPointer;
  }
  const HDRTransformInputParams* ip = inputOf(inputParams);
  // Only the two conversion directions pass, and both need the OpenCL program.
  if (ip->transTypeFlag != RGB_TO_YUV && ip->transTypeFlag != YUV_TO_RGB) {
    LOGI("Unsupported transTypeFlag!");
    return kUnsupported;
  }
  const bool toYuv = ip->transTypeFlag == RGB_TO_YUV;
  LOGI("%s", toYuv ? "RGB2YUV" : "YUV2RGB");
  const int ret = requireStages(kStageTransformProgram);
  if (ret != 0) return ret;
  return toYuv ? process_rgb2yuv(inputImage, outImage, inputParams, oParams)
               : process_yuv2rgb(inputImage, outImage, inputParams, oParams);
}

// ---------------------------------------------------------------------------------------------
// Shared steps

bool HDRTransformImpl::dumpSwitch(const HDRTransformInputParams* inputParams) {
  // Any value other than 1 returns false and leaves the existing DumpUtils settings as they were.
  if (DumpSwitches::getInstance()->getPropInt(kDumpProperty) != 1) return false;
  DumpUtils* dump = DumpUtils::getInstance();
  dump->enableDump();
  dump->setDumpDataId(inputParams->dumpDataId);
  dump->setDumpRootPath(kDumpRoot);
  return true;
}

int HDRTransformImpl::inputGammaCheck(const HDRTransformInputParams* inputParams) {
  if (inputParams == nullptr) {
    LOGI("NULL == inputParams\n");
    return kNullPointer;
  }
  const int len = inputParams->hlgGammaLen;
  // Lengths are compared before the null check, so a null table with unequal lengths returns
  // kGammaCheckError, not kNullPointer.
  if (len != inputParams->srgbGammaLen) {
    LOGI("inputGammaCheck: hlgGammaLen != srgbGammaLen\n");
    return kGammaCheckError;
  }
  const int* hlg = inputParams->hlgGammaTab;
  const int* srgb = inputParams->srgbGammaTab;
  if (hlg == nullptr || srgb == nullptr) {
    LOGI("NULL == hlgGammaTab || NULL == srgbGammaTab\n");
    return kNullPointer;
  }
  // The sample lines below read entry 256, and the curve generator needs a table that starts at
  // 0 and never falls back.
  if (len < kMinGammaLen) {
    LOGI("inputGammaCheck: gamma table length %d is below %d\n", len, kMinGammaLen);
    return kGammaCheckError;
  }
  // Entry 0 of both tables must be exactly 0.
  if (hlg[0] != 0 || srgb[0] != 0) {
    LOGI("inputGammaCheck return error, hlgGammaTab[%d] = %d, srgbGammaTab[%d] = %d\n", 0, hlg[0],
         0, srgb[0]);
    return kGammaCheckError;
  }
  // Every later entry must lie in 1..1023 and must not fall below the one before it. For example,
  // {0, 0, ...} fails at index 1.
  for (int i = 1; i < len; ++i) {
    const bool inRange = hlg[i] >= 1 && hlg[i] <= 1023 && srgb[i] >= 1 && srgb[i] <= 1023;
    if (!inRange || hlg[i] < hlg[i - 1] || srgb[i] < srgb[i - 1]) {
      LOGI("inputGammaCheck return error, hlgGammaTab[%d] = %d, srgbGammaTab[%d] = %d\n", i, hlg[i],
           i, srgb[i]);
      return kGammaCheckError;
    }
  }
  LOGI("GammaCheck_hlg: hlg[1]=%d, hlg[50]=%d, hlg[100]=%d, hlg[255]=%d, hlg[256]=%d", hlg[1],
       hlg[50], hlg[100], hlg[255], hlg[256]);
  LOGI("GammaCheck_srgb: srgb[1]=%d, srgb[50]=%d, srgb[100]=%d, srgb[255]=%d, srgb[256]=%d",
       srgb[1], srgb[50], srgb[100], srgb[255], srgb[256]);
  return 0;
}

int HDRTransformImpl::inputCCMCheck(const HDRTransformInputParams* inputParams) {
  if (inputParams == nullptr) {
    LOGI("NULL == inputParams\n");
    return kNullPointer;
  }
  const float* m = inputParams->ccmData;
  if (m == nullptr) {
    LOGI("NULL == ccmData\n");
    return kNullPointer;
  }
  // Each row of the 3x3 matrix must sum to within 0.001 of 1. {0.5, 0.4, 0.1} passes, while {0.5,
  // 0.5, 0.1}, which sums to 1.1, returns kGammaCheckError. processGallery replaces any failed
  // matrix with the identity.
  for (int row = 0; row < 3; ++row) {
    const int i = row * 3;
    const float sum = m[i] + m[i + 1] + m[i + 2];
    if (fabsf(sum - 1.0f) <= 0.001f) {
      LOGI("inputCCMCheck: ccmData[%d] = %f, ccmData[%d] = %f, ccmData[%d] = %f", i, m[i], i + 1,
           m[i + 1], i + 2, m[i + 2]);
    } else {
      LOGI(
          "inputCCMCheck return error, ccmData invalid! ccmData[%d] = %f, ccmData[%d] = %f, "
          "ccmData[%d] = %f",
          i, m[i], i + 1, m[i + 1], i + 2, m[i + 2]);
      return kGammaCheckError;
    }
  }
  return 0;
}

float* HDRTransformImpl::newCurveTable(int* fromTab, int* toTab, int len, int line) {
  // The caller owns the table of kCurveEntries floats and must release it with freeCurveTable. The
  // line argument only labels the allocation's accounting.
  const size_t bytes = kCurveEntries * sizeof(float);
  auto* table = static_cast<float*>(hr_ixen::Native::malloc(bytes, HR_SOURCE_BASE_NAME, line));
  if (table == nullptr) {
    LOGI("NULL == curveTableF32\n");
    return nullptr;
  }
  // The table is zeroed first, so entries the generator leaves untouched read as 0.
  memset(table, 0, bytes);
  CurveProcess::GenGammaTabFp32(table, fromTab, toTab, kCurveEntries, len);
  return table;
}

void HDRTransformImpl::freeCurveTable(float* table) {
  if (table == nullptr) return;
  // Null is ignored. The trace is detached before the accounted free.
  MemoryTraceHook_detachHeapBufferTrace(table);
  hr_ixen::Native::free(table, HR_FILE_LINE);
}

CLBuffer HDRTransformImpl::uploadFloats(float* data, size_t count) {
  // The returned GPU buffer holds count single-channel floats.
  const unsigned rw = framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE;
  CLBuffer gpu(CLBuffer::CLMEM_GPU_BUF, count, 1, framework::ocl::CLMEM_F32C1, rw);
  CLBuffer cpu(CLBuffer::CLMEM_CPU_MEM, count, 1, framework::ocl::CLMEM_F32C1, rw, data);
  // The copy waits: a path may free data on any return after this (a launcher's refusal
  // included), and a queued copy would then read freed memory.
  cpu.copyTo(gpu, true);
  return gpu;
}

int HDRTransformImpl::importHostBuffer(CLBuffer* out, HostBufferKind kind, void* handle, int width,
                                       int height, int stride, int scanline,
                                       CLBuffer::CLMemType memType) {
  // stride is in bytes and is divided down to pixels with truncation. For example, RGB888 with
  // stride 5761 gives 1920.
  int strideInPixels = 0;
  int bytesPerPixel = 1;
  size_t rows = 0;
  CLExternalBufferInfo info = {handle, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                               0, 0};
  framework::ocl::CLMemDataType type = framework::ocl::CLMEM_U8C1;
  // height must not exceed scanline, since rows are sized from scanline for the YUV and RGB888
  // kinds.
  bool ok = width > 0 && height > 0 && stride > 0 && scanline > 0 && height <= scanline;
  switch (kind) {
    case kP010:
      bytesPerPixel = 2;
      strideInPixels = stride / 2;
      // P010 example: width 1920, stride 3840, scanline 1088 gives 1920 pixels per row and 1632
      // rows, one luma plane plus a half-height chroma plane, for 1920 x 1632 x 2 = 6266880 bytes.
      rows = static_cast<size_t>(scanline) * 3 / 2;
      type = framework::ocl::CLMEM_U16C1;
      info.format = kP010Format;
      break;
    case kNV21:
      strideInPixels = stride;
      rows = static_cast<size_t>(scanline) * 3 / 2;
      info.format = kNV21Format;
      break;
    case kRGB888:
      bytesPerPixel = 3;
      strideInPixels = stride / 3;
      rows = static_cast<size_t>(scanline);
      type = framework::ocl::CLMEM_U8C3;
      // RGB888 reports scanline rather than height as the shared buffer's height.
      info.height = static_cast<uint32_t>(scanline);
      info.format = kRGB888Format;
      break;
    case kRgbaF16:
      bytesPerPixel = 8;
      strideInPixels = stride / 8;
      rows = static_cast<size_t>(height);
      type = framework::ocl::CLMEM_F16C4;
      info.format = kRgbaF16Format;
      break;
  }
  // Rows must hold width pixels. RGB888 with width 100 and stride 299 gives 99 pixels and is
  // refused.
  ok = ok && strideInPixels >= width;
  size_t bytes = 0;
  // RgbaF16 is sized by width and height, while the other kinds are sized by the full stride and
  // their rows.
  const size_t columns = kind == kRgbaF16 ? static_cast<size_t>(width) : strideInPixels;
  ok = ok && !__builtin_mul_overflow(columns, rows, &bytes) &&
       !__builtin_mul_overflow(bytes, static_cast<size_t>(bytesPerPixel), &bytes);
  // A refusal leaves *out untouched. The byte count only serves the overflow check.
  if (!ok) {
    LOGI("invalid image size (w=%d, h=%d, s=%d, sl=%d)\n", width, height, stride, scanline);
    return kUnsupported;
  }
  info.stride = strideInPixels;
  const unsigned usage = framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE |
                         framework::ocl::CLMEM_USAGE_SHARED;
  *out = CLBuffer(memType, columns, rows, type, usage, &info);
  return 0;
}

void HDRTransformImpl::copyBackGammaTables(const HDRTransformInputParams* inputParams,
                                           HDRTransformOutputParams* oParams, bool crosswise) {
  // Nothing is copied when either output table is missing.
  if (oParams->hlgGammaTab == nullptr || oParams->srgbGammaTab == nullptr) return;
  // The GL photo path copies back without having checked the input tables: a missing one
  // leaves the output tables as they were.
  if (inputParams->hlgGammaTab == nullptr || inputParams->srgbGammaTab == nullptr) return;
  const int len = inputParams->hlgGammaLen;
  // Both outputs receive hlgGammaLen entries, so each output table must hold at least that many.
  // With crosswise set, the output hlg table gets the input sRGB table and the other way round.
  if (len < 1) return;
  const size_t bytes = static_cast<size_t>(len) * sizeof(int32_t);
  memcpy(oParams->hlgGammaTab, crosswise ? inputParams->srgbGammaTab : inputParams->hlgGammaTab,
         bytes);
  memcpy(oParams->srgbGammaTab, crosswise ? inputParams->hlgGammaTab : inputParams->srgbGammaTab,
         bytes);
}

void HDRTransformImpl::dumpFile(CLBuffer& buffer, const char* format, ...) {
  char name[DumpUtils::kNameSize];
  va_list args;
  va_start(args, format);
  vsnprintf(name, sizeof(name), format, args);
  va_end(args);

  // A GPU buffer's queue is finished first, so the dump sees completed results.
  if (buffer.isGpuBuf()) CLEngine::getInstance()->finish();
  // Buffers with host memory, and empty ones, are written directly.
  if (buffer.hostPtr() != nullptr || buffer.size() == 0) {
    writeDump(name, buffer);
    return;
  }
  // Otherwise the data goes into a CPU buffer of the same shape. If that copy fails, the original
  // buffer is passed on, and writeDump then skips it because it has no host memory.
  CLBuffer copy(CLBuffer::CLMEM_CPU_MEM, buffer.width(), buffer.height(), buffer.type(),
                framework::ocl::CLMEM_USAGE_READ | framework::ocl::CLMEM_USAGE_WRITE);
  writeDump(name, buffer.copyTo(copy, true) ? copy : buffer);
}

void HDRTransformImpl::formatDumpName(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // buffer must hold kDumpNameSize bytes, and longer names are truncated.
  vsnprintf(buffer, kDumpNameSize, format, args);
  va_end(args);
}

int hdrpath::enforceLightUpByLux(const HDRTransformInputParams* ip, bool* lightUp) {
  // While the property is unset, this returns 0 and leaves *lightUp as it was.
  if (!DumpSwitches::dumpGetProp(kCloseLightUp)) return 0;
  const int thr = DumpSwitches::dumpGetProperty(kLightUpLuxThr);
  // A threshold below 1 forces light-up off without reading captureInfo. With threshold 50, lux 30
  // gives false and lux 50 gives true. A null captureInfo returns kNullPointer and leaves *lightUp
  // unchanged.
  if (thr < 1) {
    *lightUp = false;
  } else if (ip->captureInfo == nullptr) {
    LOGI("NULL == captureInfo\n");
    return HDRTransformImpl::kNullPointer;
  } else if (ip->captureInfo->lux < thr) {
    LOGI("Enforce case lux < %d case not light_up\n", thr);
    *lightUp = false;
  } else {
    LOGI("Enforce case lux >= %d light_up\n", thr);
    *lightUp = true;
  }
  return 0;
}
