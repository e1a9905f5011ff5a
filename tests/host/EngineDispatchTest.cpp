// The dispatch of every request kind through processImage: one row per request shape, its
// status, the lines up to the path's first line, and nothing the host owns written.
#include <stdio.h>

#include <sharebuffer/ShareBuffer.h>

#include <map>

#include "EngineHostSupport.h"
#include "RequestRecords.h"

using namespace enginetest;

namespace {

enum EngineKind { kPhoto, kMaster, kPreview, kGallery, kAlgo, kConvert, kUnknown };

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
        // init refused the kind: nothing is set up.
        {kUnknown, new Engine(initRecord(5))},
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
      // An unknown kind.
      {"kind 5", kPhoto, 5, 0, 0, 770, {"Unsupport API type"}},
  };
  // The light-up linear image: a RAW16 graphic buffer of the photo's size.
  ShareBuffer* linear = ShareBuffer_Create(64, 64, 32, 0x33);
  ASSERT_NE(linear, nullptr);
  Record linearImage(rec::Image::kBytes);
  linearImage.put<int32_t>(rec::Image::width, 64);
  linearImage.put<int32_t>(rec::Image::height, 64);
  linearImage.put<int32_t>(rec::Image::stride,
                           static_cast<int32_t>(ShareBuffer_GetStride(linear)) * 2);
  linearImage.put<int32_t>(rec::Image::scanline, 64);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Engine& engine = *(*sEngines)[row.engine];
    Request r;
    r.params.put<uint32_t>(rec::InputParams::renderMode, row.renderMode);
    r.params.put<uint32_t>(rec::InputParams::APIType, row.apiType);
    r.params.put<uint32_t>(rec::InputParams::transTypeFlag, row.transType);
    r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, row.tmcMode);
    r.params.put<uint8_t>(rec::InputParams::lutEnable, row.lutEnable);
    r.params.put<uint8_t>(rec::InputParams::lightUpEn, row.lightUpEn);
    r.params.put<void*>(rec::InputParams::linearImage, linearImage.data());
    r.params.put<const void*>(rec::InputParams::linearNativeHandle,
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

// Any kind may come to any engine. Kinds 0, 3 and 4 share one set-up (the OpenCL program, and
// on a master engine the GL photo stages with its own context), kinds 1 and 2 another (the
// preview and gallery stages): a request is served when its path finds what it needs set up,
// and refused with 770 and the missing stage's line otherwise, without touching anything
// missing. Each request is shaped so that its path, once reached, stops at a refusal of its
// own, logged by a line no set-up refusal writes.
TEST_F(EngineDispatch, AKindIsServedWhereverItsSetUpIsPresent) {
  struct KindRequest {
    const char* what;
    uint32_t apiType, transType, tmcMode, renderMode;
    int servedStatus;
    const char* servedLine;  // written only inside the path
  };
  const KindRequest kinds[] = {
      {"photo AITM", 0, 0, 1, 0, 1025, "NULL == inputNativeHandle\n"},
      {"preview", 1, 0, 0, 1, 770, "Preview Mode needs scale equal to 1!\n"},
      {"gallery AITM", 2, 2, 2, 0, 770, "Unsupported transformType!\n"},
      {"algo CVTM", 3, 0, 0, 0, 1025, "NULL == inputNativeHandle\n"},
      {"RGB to YUV", 4, 3, 0, 0, 1025, "NULL == inputNativeHandle\n"},
  };
  // served[k]: the request of kinds[k] reaches its path on the engine.
  const struct {
    EngineKind engine;
    bool served[5];
  } rows[] = {
      //            photo  preview gallery algo  convert
      {kPhoto, {true, false, false, true, true}},
      // The GL photo stages include the gain mask and resize the gallery's AITM path draws
      // with, in the engine's own context where gallery requests then run.
      {kMaster, {true, false, true, true, true}},
      {kPreview, {false, true, true, false, false}},
      {kGallery, {false, true, true, false, false}},
      {kAlgo, {true, false, false, true, true}},
      {kConvert, {true, false, false, true, true}},
      {kUnknown, {false, false, false, false, false}},
  };
  const char* kEngineNames[] = {"photo", "master",  "preview", "gallery",
                                "algo",  "convert", "kind 5"};
  for (const auto& row : rows) {
    Engine& engine = *(*sEngines)[row.engine];
    for (size_t k = 0; k < std::size(kinds); ++k) {
      const KindRequest& q = kinds[k];
      SCOPED_TRACE(std::string(q.what) + " on the " + kEngineNames[row.engine] + " engine");
      Request r;
      r.params.put<uint32_t>(rec::InputParams::renderMode, q.renderMode);
      r.params.put<uint32_t>(rec::InputParams::APIType, q.apiType);
      r.params.put<uint32_t>(rec::InputParams::transTypeFlag, q.transType);
      r.params.put<uint32_t>(rec::InputParams::tmcModeFlag, q.tmcMode);
      const auto paramsBefore = bytesOf(r.params.data(), 344);
      const auto imagesBefore = bytesOf(r.image.data(), 168);
      platform::logClear();
      const int status =
          engine.process(r.input.data(), r.output.data(), r.params.data(), r.oParams.data());
      const auto odt = texts(platform::logTake(), "odt");
      size_t setUpRefusals = 0;
      for (const std::string& l : odt) {
        const std::string tail = " is not loaded, request refused\n";
        if (l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
          ++setUpRefusals;
      }
      std::string lines;
      for (const std::string& l : odt)
        lines += "  " + l + (!l.empty() && l.back() == '\n' ? "" : "\n");
      SCOPED_TRACE("lines:\n" + lines);
      if (row.served[k]) {
        EXPECT_EQ(status, q.servedStatus);
        EXPECT_EQ(countOf(odt, q.servedLine), 1u);
        EXPECT_EQ(setUpRefusals, 0u);
      } else {
        EXPECT_EQ(status, 770);
        EXPECT_EQ(countOf(odt, q.servedLine), 0u);
        EXPECT_EQ(setUpRefusals, 1u);
      }
      EXPECT_EQ(bytesOf(r.params.data(), 344), paramsBefore);
      EXPECT_EQ(bytesOf(r.image.data(), 168), imagesBefore);
      EXPECT_TRUE(sHost->current()) << "the host's context is current again";
    }
  }
}
