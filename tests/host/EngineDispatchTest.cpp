// The dispatch of every request kind through processImage: one row per request shape, its
// status, the lines up to the path's first line, and nothing the host owns written.
#include <stdio.h>

#include <sharebuffer/ShareBuffer.h>

#include <map>

#include "EngineHostSupport.h"
#include "RequestRecords.h"

using namespace enginetest;

namespace {

enum EngineKind { kPhoto, kMaster, kPreview, kGallery, kAlgo, kConvert };

struct Row {
  const char* what;
  EngineKind engine;
  uint32_t apiType;
  uint32_t transType;
  uint32_t tmcMode;
  int status;
  // The engine's lines from the first one (after "check inputParams->APIType" where logged).
  std::vector<std::string> first;
  uint8_t lightUpEn = 0;
  bool linearHandle = false;
  uint32_t renderMode = 0;
  bool nullOParams = false;
  uint8_t lutEnable = 0;
};

class EngineDispatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Deliverable::get().lib().loaded());
    Deliverable::get().lib().setLogLevel(0);
    sHost = new HostContext();
    sEngines = new std::map<EngineKind, Engine*>{
        {kPhoto, new Engine(initRecord(0))},
        {kMaster, new Engine(initRecord(0, 0, /*gpuPhotoDisable=*/0, /*odtOnly=*/1))},
        {kPreview, new Engine(initRecord(1, /*renderMode=*/1))},
        {kGallery, new Engine(initRecord(2, /*renderMode=*/2))},
        {kAlgo, new Engine(initRecord(3))},
        {kConvert, new Engine(initRecord(4))},
    };
  }
  static void TearDownTestSuite() {
    for (auto& e : *sEngines) delete e.second;
    delete sEngines;
    delete sHost;
    EXPECT_EQ(Deliverable::get().clInstance(), nullptr);
    EXPECT_TRUE(qvtest::noOutstandingMemory(Deliverable::get().handle()));
  }

  static HostContext* sHost;
  static std::map<EngineKind, Engine*>* sEngines;
};

HostContext* EngineDispatch::sHost = nullptr;
std::map<EngineKind, Engine*>* EngineDispatch::sEngines = nullptr;

const std::string kAitmPhoto[] = {
    "process AITM photo\n",
    "HDRTransformImpl AITM algo processImage begin",
    "\n============== HDRTransformImpl::processAITM version : 2025_03_21 ============",
    " stride:0, scanLine: 0, width 0, height : 0\n",
    "\n============== HDRTransformImpl::processAITM CL ============",
    "processAITM: input P010 size (w=0, h=0, s=0, sl=0)\n",
    "processAITM: output NV21 size (w=4, h=4, s=32, sl=4)\n",
    "NULL == inputNativeHandle\n"};

}  // namespace

TEST_F(EngineDispatch, EveryRequestShapeReachesItsPathOrItsRefusal) {
  const std::vector<std::string> aitm(std::begin(kAitmPhoto), std::end(kAitmPhoto));
  std::vector<Row> rows = {
      // Photo: source final, up-transform, then CVTM / light-up / AITM by tone mode.
      {"source final", kPhoto, 0, 4, 0, 1025, {"HDRTransformImpl processSrcFinal begin!\n"}},
      {"source final, AITM mode",
       kPhoto,
       0,
       4,
       2,
       770,
       {"HDRTransformImpl processSrcFinal begin!\n"}},
      {"up-transform", kPhoto, 0, 1, 0, 1025, {"HDRTransformImpl processUpTransform begin!\n"}},
      {"CVTM", kPhoto, 0, 0, 0, 1025, {"HDRTransformImpl processCVTM begin\n"}},
      {"light-up without a linear handle",
       kPhoto,
       0,
       0,
       0,
       1025,
       {"HDRTransformImpl processCVTM begin\n"},
       1,
       false},
      {"linear handle without light-up",
       kPhoto,
       0,
       0,
       0,
       1025,
       {"HDRTransformImpl processCVTM begin\n"},
       0,
       true},
      // The request's images are empty: refused before the linear image is scaled to them.
      {"light-up", kPhoto, 0, 0, 0, 770, {"HDRTransformImpl processLightUp begin\n"}, 1, true},
      {"AITM 1", kPhoto, 0, 0, 1, 1025, aitm},
      {"AITM 3", kPhoto, 0, 0, 3, 1025, aitm},
      {"tone mode 4", kPhoto, 0, 0, 4, 770, {"Error: unsupported tmcModeFlag"}},
      {"photo YUV to RGB",
       kPhoto,
       0,
       2,
       0,
       770,
       {"unsupported transTypeFlag 2 for process_photo\n"}},
      {"photo RGB to YUV",
       kPhoto,
       0,
       3,
       0,
       770,
       {"unsupported transTypeFlag 3 for process_photo\n"}},
      {"photo type 5", kPhoto, 0, 5, 0, 770, {"unsupported transTypeFlag 5 for process_photo\n"}},
      // The GL photo engine takes its own path before light-up is looked at.
      {"master with light-up",
       kMaster,
       0,
       0,
       0,
       1025,
       {"HDRTransformImpl CVTM algo processImage begin\n"},
       1,
       true},
      {"master with the 3D LUT, which did not load",
       kMaster,
       0,
       0,
       0,
       770,
       {"[HDRTransformImpl] BasicTone_OGL is not loaded, request refused\n"},
       0,
       false,
       0,
       false,
       1},
      {"master AITM", kMaster, 0, 0, 1, 1025, aitm},
      {"master source final",
       kMaster,
       0,
       4,
       0,
       1025,
       {"HDRTransformImpl processSrcFinal begin!\n"}},
      // Preview: three refusals in this order, without the APIType line.
      {"preview without oParams",
       kPreview,
       1,
       1,
       0,
       1025,
       {"input pointer is NULL!!!\n", "HDRTransformImpl::process_preview return error[1025]\n"},
       0,
       false,
       0,
       true},
      {"preview in render mode 0",
       kPreview,
       1,
       1,
       0,
       770,
       {"Error: preview Mode must use GPU!\n",
        "HDRTransformImpl::process_preview return error[770]\n"}},
      {"preview SDR to HDR",
       kPreview,
       1,
       1,
       0,
       770,
       {"Error: preview Mode only support HLG_TO_SRGB\n",
        "HDRTransformImpl::process_preview return error[770]\n"},
       0,
       false,
       1},
      // Gallery (texture ids 0 and a transform type the AITM path refuses).
      {"gallery CVTM",
       kGallery,
       2,
       0,
       0,
       770,
       {"@gallery", "tmcModeFlag = 0\n", "process CVTM gallery\n",
        "HDRTransformImpl processGallery begin\n", "invalid scale 0, it must be at least 1\n"}},
      {"gallery AITM",
       kGallery,
       2,
       2,
       2,
       770,
       {"@gallery", "tmcModeFlag = 2\n", "process AITM gallery\n",
        "HDRTransformImpl processGalleryAITM begin\n", "Unsupported transformType!\n"}},
      {"gallery tone mode 4",
       kGallery,
       2,
       0,
       4,
       770,
       {"@gallery", "tmcModeFlag = 4\n", "Error: process_gallery unsupported tmcModeFlag"}},
      {"gallery without oParams",
       kGallery,
       2,
       0,
       0,
       1025,
       {"@gallery", "input pointer is NULL!!!\n"},
       0,
       false,
       0,
       true},
      // Algo and format conversion.
      {"algo CVTM SDR to HDR", kAlgo, 3, 1, 0, 1025, {"CVTM SDR2HDR"}},
      {"algo CVTM HDR to SDR", kAlgo, 3, 0, 0, 1025, {"CVTM HDR2SDR"}},
      // The input record is 0x0, the output 4x4.
      {"algo AITM SDR to HDR",
       kAlgo,
       3,
       1,
       2,
       770,
       {"AITM SDR2HDR", "HDRTransformImpl AITM_SDR2HDR algo processImage begin",
        "[AITM_sdr2hdr] inputSize: w=0, h=0, s=0, sl=0\n",
        "inputSize != outputSize, please check it!\n"}},
      {"algo AITM HDR to SDR",
       kAlgo,
       3,
       0,
       3,
       770,
       {"AITM HDR2SDR", "HDRTransformImpl AITM_HDR2SDR algo processImage begin",
        "inputSize != outputSize, please check it!\n"}},
      {"algo tone mode 4", kAlgo, 3, 0, 4, 770, {"Error: unsupported tmcModeFlag"}},
      {"algo type 2", kAlgo, 3, 2, 0, 770, {"Unsupported transformType!"}},
      {"RGB to YUV", kConvert, 4, 3, 0, 1025, {"RGB2YUV"}},
      {"YUV to RGB",
       kConvert,
       4,
       2,
       0,
       770,
       {"YUV2RGB", "width != outWidth || height != outHeight, please check it!\n"}},
      {"convert type 0", kConvert, 4, 0, 0, 770, {"Unsupported transTypeFlag!"}},
      // Kinds: unknown, and kinds the engine was not initialised for.
      {"kind 5", kPhoto, 5, 0, 0, 770, {"Unsupport API type"}},
      {"algo request on a photo engine",
       kPhoto,
       3,
       0,
       0,
       770,
       {"[HDRTransformImpl] request APIType 3 on an engine initialised for APIType 0\n"}},
      // Algo and format-convert engines are set up alike and take each other's requests.
      {"algo request on a format-convert engine", kConvert, 3, 0, 0, 1025, {"CVTM HDR2SDR"}},
      {"format-convert request on an algo engine", kAlgo, 4, 3, 0, 1025, {"RGB2YUV"}},
      {"photo request on an algo engine",
       kAlgo,
       0,
       0,
       0,
       770,
       {"[HDRTransformImpl] request APIType 0 on an engine initialised for APIType 3\n"}},
      {"preview request on a gallery engine",
       kGallery,
       1,
       0,
       0,
       770,
       {"[HDRTransformImpl] request APIType 1 on an engine initialised for APIType 2\n"},
       0,
       false,
       1},
  };
  // The light-up linear image: a RAW16 graphic buffer of the photo's size.
  ShareBuffer* linear = ShareBuffer_Create(64, 64, 32, 0x33);
  ASSERT_NE(linear, nullptr);
  Record linearImage(168);
  linearImage.put<int32_t>(32, 64);
  linearImage.put<int32_t>(36, 64);
  linearImage.put<int32_t>(40, static_cast<int32_t>(ShareBuffer_GetStride(linear)) * 2);
  linearImage.put<int32_t>(44, 64);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Engine& engine = *(*sEngines)[row.engine];
    Request r;
    r.params.put<uint32_t>(0, row.renderMode);
    r.params.put<uint32_t>(4, row.apiType);
    r.params.put<uint32_t>(8, row.transType);
    r.params.put<uint32_t>(16, row.tmcMode);
    r.params.put<uint8_t>(216, row.lutEnable);
    r.params.put<uint8_t>(264, row.lightUpEn);
    r.params.put<void*>(272, linearImage.data());
    r.params.put<const void*>(280,
                              row.linearHandle ? ShareBuffer_GetNativeHandle(linear) : nullptr);
    const auto paramsBefore = bytesOf(r.params.data(), 344);
    const auto oParamsBefore = bytesOf(r.oParams.data(), 72);
    const auto tablesBefore = bytesOf(r.hlg, sizeof(r.hlg) * 2);
    const auto outTablesBefore = bytesOf(r.outHlg, sizeof(r.outHlg) * 2);
    const auto imagesBefore = bytesOf(r.image.data(), 168);

    platform::logClear();
    const int status = engine.process(r.input.data(), r.output.data(), r.params.data(),
                                      row.nullOParams ? nullptr : r.oParams.data());
    EXPECT_EQ(status, row.status);
    auto odt = texts(platform::logTake(), "odt");

    std::vector<std::string> expected;
    if (row.apiType != 1) {
      expected.push_back("check inputParams->APIType: " + std::to_string(row.apiType) + "\n");
    }
    for (const std::string& l : row.first) {
      if (l == "@gallery") {
        char line[64];
        snprintf(line, sizeof(line), "gallery process mode this: %p", engine.handle());
        expected.push_back(line);
      } else {
        expected.push_back(l);
      }
    }
    ASSERT_GE(odt.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(odt[i], expected[i]) << "line " << i;
    if (row.engine != kPreview || row.apiType != 1) {
      EXPECT_EQ(odt.back(), "HDRTransformImpl::process return " + std::to_string(status) + "\n");
    }

    // Nothing the host owns was written.
    EXPECT_EQ(bytesOf(r.params.data(), 344), paramsBefore);
    EXPECT_EQ(bytesOf(r.oParams.data(), 72), oParamsBefore);
    EXPECT_EQ(bytesOf(r.hlg, sizeof(r.hlg) * 2), tablesBefore);
    EXPECT_EQ(bytesOf(r.outHlg, sizeof(r.outHlg) * 2), outTablesBefore);
    EXPECT_EQ(bytesOf(r.image.data(), 168), imagesBefore);
    EXPECT_TRUE(sHost->current()) << "the host's context is current again";
  }
  ShareBuffer_Destroy(linear);
}
