// Dump switches: system-property helpers with fixed parsing rules, and the dump switch file
// "/odm/etc/camera/config/debug.config" (read through the device-path mapping) that turns the
// per-stage dumps of the raw pipeline on and off and configures the dump facility (DumpUtils).
//
// The switch file holds lines "dump_<Stage>:<value>" starting in the first column; '#' in the
// first column starts a comment. A value that is not a number, out of int range or missing
// counts as 0 (with a log line).
#pragma once

#include <string>

#include "frameworks/core/SmartPointer.h"

// The stages of the switch file in file-key order: X(stage name, getter name). The key of a
// stage is "dump_" + stage name + ":".
#define DUMP_SWITCH_STAGES(X)                           \
  X(RawImageInput, dumpRawImageInput)                   \
  X(PickFrame, dumpPickFrame)                           \
  X(RawAlignEv0BaseGray, dumpRawAlignEv0BaseGray)       \
  X(RawAlignEv0BasePyramid, dumpRawAlignEv0BasePyramid) \
  X(RawAlignEv0RefGray, dumpRawAlignEv0RefGray)         \
  X(RawAlignEv0RefPyramid, dumpRawAlignEv0RefPyramid)   \
  X(RawAlignCvMotionMask, dumpRawAlignCvMotionMask)     \
  X(RawAlignEv12RefGray, dumpRawAlignEv12RefGray)       \
  X(RawAlignEv24RefGray, dumpRawAlignEv24RefGray)       \
  X(RawAlignEv12RefPyramid, dumpRawAlignEv12RefPyramid) \
  X(RawAlignEv24RefPyramid, dumpRawAlignEv24RefPyramid) \
  X(Ev0BaseRaw, dumpEv0BaseRaw)                         \
  X(EvSFImage2Raw1xN, dumpEvSFImage2Raw1xN)             \
  X(EvMFImages2Raw1xN, dumpEvMFImages2Raw1xN)           \
  X(RawImagesRemap, dumpRawImagesRemap)                 \
  X(Ev12SFRawRemap, dumpEv12SFRawRemap)                 \
  X(Ev24SFRawRemap, dumpEv24SFRawRemap)                 \
  X(Ev0ToEv12AIMotionMask, dumpEv0ToEv12AIMotionMask)   \
  X(Ev0ToEv24MotionMask, dumpEv0ToEv24MotionMask)       \
  X(Ev12ToEv24MotionMask, dumpEv12ToEv24MotionMask)     \
  X(MotionMaskWModel, dumpMotionMaskWModel)             \
  X(AIFlowModelInOutRaw, dumpAIFlowModelInOutRaw)       \
  X(AIFlowMask, dumpAIFlowMask)                         \
  X(Ev12SFModelOutWarpped, dumpEv12SFModelOutWarpped)   \
  X(Ev24SFModelOutWarpped, dumpEv24SFModelOutWarpped)   \
  X(HDRFusionOut, dumpHDRFusionOut)                     \
  X(HDRTMCOut, dumpHDRTMCOut)                           \
  X(Stage1PostProc, dumpStage1PostProc)                 \
  X(Stage1FaceMask, dumpStage1FaceMask)                 \
  X(Stage1SkyMask, dumpStage1SkyMask)                   \
  X(Stage1SkinMask, dumpStage1SkinMask)                 \
  X(Stage1HairMask, dumpStage1HairMask)                 \
  X(Stage1PetMask, dumpStage1PetMask)                   \
  X(Ev0MFModelOut, dumpEv0MFModelOut)                   \
  X(Ev12SFModelOut, dumpEv12SFModelOut)                 \
  X(Ev24SFModelOut, dumpEv24SFModelOut)                 \
  X(BaseTagMap, dumpBaseTagMap)                         \
  X(AiMotionMaskInput, dumpAiMotionMaskInput)           \
  X(FusionWeights, dumpFusionWeights)                   \
  X(AiFusionInput, dumpAiFusionInput)                   \
  X(ProModeV1ccm, dumpProModeV1ccm)                     \
  X(ProModeV1Gamma, dumpProModeV1Gamma)                 \
  X(ProModeYuvImg, dumpProModeYuvImg)                   \
  X(ProModeDstYUVBuffer, dumpProModeDstYUVBuffer)       \
  X(ProModeCropImage, dumpProModeCropImage)             \
  X(ProModeResize, dumpProModeResize)                   \
  X(ProModeRgbaCrop, dumpProModeRgbaCrop)               \
  X(ProModeGrayImage, dumpProModeGrayImage)             \
  X(Stage2EnhanceInput, dumpStageEnhanceInput)          \
  X(Stage2EnhanceOutput, dumpStageEnhanceOutput)        \
  X(RawAlignFlow, dumpRawAlignFlow)                     \
  X(PreFusion, dumpPreFusion)                           \
  X(Deflicker, dumpDeflicker)                           \
  X(HDRFusionIn, dumpHDRFusionIn)                       \
  X(AiMotionMaskInputRaw, dumpAiMotionMaskInputRaw)     \
  X(RawFusionInput, dumpRawFusionInput)                 \
  X(HDRTMCIn, dumpHDRTMCIn)                             \
  X(HDRTmcDumps, dumpHDRTMCDumps)                       \
  X(HDRAITMDumps, dumpHDRAITMDumps)

class DumpSwitches : public Object {
 public:
  // All flags false; logs "[DumpSwitches] Constructor...".
  DumpSwitches();
  // Logs "[DumpSwitches] Disconstructor...".
  ~DumpSwitches() override;

  // The one object, built when the library is loaded and kept to process exit.
  static DumpSwitches* getInstance();
  // Does nothing.
  void release();

  // Property helpers (they keep no state; callable through the class or the instance).
  // atoi of the value; 255 when unset or empty.
  static int getPropInt(const char* name);
  // True when the value begins with '1'.
  static bool dumpGetProp(const char* name);
  // dumpGetProp("persist.camera.zuveravoz.bypass").
  static bool dumpGetProp();
  // atoi of a value that begins with a digit; otherwise 0.
  static int dumpGetProperty(std::string name);
  // The same test on "persist.camera.zuveravoz.baseframeid"; -1 where dumpGetProperty gives 0.
  static int dumpGetBaseFrameId();
  // '1': true; '0' or unset: false; anything else: false with an error line.
  static bool dumpBooleanProp(std::string name);

  // Reads the switch file; 0 when it was read, -1 when it could not be opened (nothing
  // changes then).
  int parse();
  // The value of one switch line: true when its second ':'-separated field reads as a non-zero
  // int, which also sets any.
  bool dumpCheck(std::string line, bool& any);
  bool getDumpStat();
  bool dumpAllCase();

#define DUMP_SWITCH_DECLARE_GETTER(stage, getter) bool getter();
  DUMP_SWITCH_STAGES(DUMP_SWITCH_DECLARE_GETTER)
#undef DUMP_SWITCH_DECLARE_GETTER

 private:
  struct Key;
  static const Key kKeys[];

  bool mDumpStat = false;
  bool mAllCase = false;
#define DUMP_SWITCH_DECLARE_FLAG(stage, getter) bool m##stage = false;
  DUMP_SWITCH_STAGES(DUMP_SWITCH_DECLARE_FLAG)
#undef DUMP_SWITCH_DECLARE_FLAG
};
