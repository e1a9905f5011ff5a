// Fuzz target for the stabilisation configuration reader: the input is the configuration file,
// written where the node reads it. It is loaded the way the node loads it (the live-photo
// model at set-up, then a free and a load with each camera's calibration model, as camera
// switches do), then from every section with each selector and model kind, into the node's
// entry layout, into entries with missing blocks and into both alternative record layouts.
// Its version is read into a buffer of exactly seven bytes. After each load every LUT must be
// as long as its length says and the grid must fit the grid buffer; everything is freed, so
// the leak checker sees any LUT a load or free lost.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "EISConfig.h"
#include "FuzzSupport.h"
#include "JsonUtils.h"
#include "VRXSuperEISNode.h"
#include "platform/log_capture.h"

namespace {

const char kPath[] = EIS_CONFIG_FILE_PATH;

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "eis_config: %s\n", what);
  abort();
}

// Reads every element of a LUT, so a length longer than its allocation is an overflow.
void touchLut(const float* lut, uint32_t length) {
  if ((lut == nullptr) != (length == 0)) fail("a LUT pointer and its length disagree");
  volatile float sum = 0.0f;
  for (uint32_t i = 0; i < length; ++i) sum = sum + lut[i];
}

void checkIntrinsics(const EIS_CAM_INTRINSICS& in) {
  touchLut(in.forwardProjLUT, in.forwardProjLength);
  touchLut(in.backwardProjLUT, in.backwardProjLength);
}

void checkConfig(const EIS_CFG& cfg, unsigned alternativeRecords) {
  const int64_t nodes = static_cast<int64_t>(cfg.gridSize[0]) * cfg.gridSize[1];
  if (cfg.gridSize[0] < 0 || cfg.gridSize[1] < 0 || nodes > EIS_MAX_GRID_NODES) {
    fail("the grid does not fit the grid buffer");
  }
  if (cfg.camGeneralCfg) {
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      if (cfg.camGeneralCfg[i].intrinsics) checkIntrinsics(*cfg.camGeneralCfg[i].intrinsics);
    }
  }
  for (unsigned i = 0; i < alternativeRecords; ++i) {
    if (cfg.camCfg) {
      touchLut(cfg.camCfg[i].forwardProjLUT, cfg.camCfg[i].forwardProjLength);
      touchLut(cfg.camCfg[i].backwardProjLUT, cfg.camCfg[i].backwardProjLength);
    }
    if (cfg.camCfgExt) {
      touchLut(cfg.camCfgExt[i].forwardProjLUT, cfg.camCfgExt[i].forwardProjLength);
      touchLut(cfg.camCfgExt[i].backwardProjLUT, cfg.camCfgExt[i].backwardProjLength);
    }
  }
}

// The configuration as the node sets it up: ten entries, each with its six blocks. With
// `sparse`, odd entries lack their intrinsics block and even ones their timing block.
struct NodeConfig {
  EIS_CFG cfg;

  explicit NodeConfig(bool sparse = false) {
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.camGeneralCfg = static_cast<EIS_CAM_GENERAL_CFG*>(
        calloc(EIS_MAX_CAMERA_ENTRIES, sizeof(EIS_CAM_GENERAL_CFG)));
    if (!cfg.camGeneralCfg) fail("out of memory");
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_GENERAL_CFG& e = cfg.camGeneralCfg[i];
      if (!sparse || i % 2 == 0) e.intrinsics = block<EIS_CAM_INTRINSICS>();
      if (!sparse || i % 2 == 1) e.timing = block<EIS_CAM_TIMING>();
      e.ois = block<EIS_OIS_CFG>();
      e.oisExt = block<EIS_OIS_CFG_EXT>();
      e.gravity = block<EIS_GRAVITY_CFG>();
      e.tuning = block<EIS_TUNING_CFG>();
    }
  }
  ~NodeConfig() {
    JsonUtils::freeConfiguration(&cfg);
    for (unsigned i = 0; i < EIS_MAX_CAMERA_ENTRIES; ++i) {
      EIS_CAM_GENERAL_CFG& e = cfg.camGeneralCfg[i];
      if (e.intrinsics && (e.intrinsics->forwardProjLUT || e.intrinsics->backwardProjLUT)) {
        fail("freeConfiguration left a LUT");
      }
      free(e.intrinsics);
      free(e.timing);
      free(e.ois);
      free(e.oisExt);
      free(e.gravity);
      free(e.tuning);
    }
    free(cfg.camGeneralCfg);
  }
  NodeConfig(const NodeConfig&) = delete;
  NodeConfig& operator=(const NodeConfig&) = delete;

  template <typename T>
  static T* block() {
    T* p = static_cast<T*>(calloc(1, sizeof(T)));
    if (!p) fail("out of memory");
    return p;
  }
};

int load(EIS_CFG& cfg, int section, EISOutput selector, unsigned camera, const char* model,
         unsigned alternativeRecords = 0) {
  const int rc =
      JsonUtils::loadConfiguration(kPath, section, selector, camera, model, &cfg, /*secondGyro=*/1);
  if (rc != 0 && rc != 1) fail("loadConfiguration answered neither 0 nor 1");
  checkConfig(cfg, alternativeRecords);
  return rc;
}

// What the node does: the live-photo load at set-up, then on each camera switch a free and a
// load of the new camera's calibration model (source 7's is the live-photo model itself, 10
// is outside the model table).
void loadLikeTheNode() {
  NodeConfig node;
  load(node.cfg, EIS_SECTION_LIVE_PHOTO, 1, 0, "LIVEPHOTO");
  for (int source : {0, 3, 7, 9, 10}) {
    JsonUtils::freeConfiguration(&node.cfg);
    load(node.cfg, EIS_SECTION_LIVE_PHOTO, 1, static_cast<unsigned>(source),
         android::VRXSuperEISNode::convertToEISCalibModel(source));
  }
}

// Every section with the selectors, models and cameras its selection depends on, and section
// indexes outside the table.
void loadEverySection() {
  NodeConfig node;
  for (EISOutput selector : {-1, 0, 2, 3}) {
    load(node.cfg, EIS_SECTION_SAT_EIS, selector, 0, "LIVE_EIS_main");
  }
  load(node.cfg, EIS_SECTION_SAT_EIS, 0, 0, "SATEIS");
  load(node.cfg, EIS_SECTION_SAT_EIS_30FPS, 1, 0, "LIVE_EIS_main");
  load(node.cfg, EIS_SECTION_SAT_EIS_60FPS, 0, 0, "SATEIS");
  load(node.cfg, EIS_SECTION_LIVE_PHOTO, 1, 3, "LIVE_EIS_tele");
  load(node.cfg, EIS_SECTION_LIVE_PHOTO, 1, 0, "");
  for (unsigned camera : {0u, 9u, 10u}) {
    load(node.cfg, EIS_SECTION_SUPER_EIS, 1, camera, "LIVE_EIS_main");
  }
  load(node.cfg, EIS_SECTION_SUPER_EIS_4K60, 1, 1, "LIVE_EIS_front");
  load(node.cfg, EIS_SECTION_SUPER_EIS_MOVIE, 1, 2, "LIVE_EIS_wide");
  load(node.cfg, -1, 1, 0, "LIVEPHOTO");
  load(node.cfg, 7, 1, 0, "LIVEPHOTO");
  // Reloads without a free in between replace each entry's LUTs.
  NodeConfig sparse(/*sparse=*/true);
  load(sparse.cfg, EIS_SECTION_LIVE_PHOTO, 1, 0, "LIVEPHOTO");
  load(sparse.cfg, EIS_SECTION_SAT_EIS, 0, 0, "SATEIS");
  load(sparse.cfg, EIS_SECTION_SUPER_EIS, 1, 1, "LIVE_EIS_main");
}

// The alternative layouts: record arrays of ten, the first non-null one is written.
template <typename Record>
void loadIntoRecords(Record* EIS_CFG::*slot) {
  EIS_CFG cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.*slot = static_cast<Record*>(calloc(EIS_MAX_CAMERA_ENTRIES, sizeof(Record)));
  if (!(cfg.*slot)) fail("out of memory");
  load(cfg, EIS_SECTION_LIVE_PHOTO, 1, 0, "LIVEPHOTO", EIS_MAX_CAMERA_ENTRIES);
  load(cfg, EIS_SECTION_SAT_EIS, 1, 0, "LIVE_EIS_main", EIS_MAX_CAMERA_ENTRIES);
  load(cfg, EIS_SECTION_SUPER_EIS, 1, 0, "LIVE_EIS_main", EIS_MAX_CAMERA_ENTRIES);
  JsonUtils::freeConfiguration(&cfg);
  if (cfg.*slot) fail("freeConfiguration kept a record array");
}

void readVersion() {
  // Exactly the seven bytes a version may take: one more is an overflow.
  char* version = static_cast<char*>(calloc(7, 1));
  if (!version) fail("out of memory");
  JsonUtils::loadConfigurationVersion(kPath, version);
  free(version);
  JsonUtils::loadConfigurationVersion(kPath, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qvfuzz::writeDeviceFile(kPath, data, size)) return 0;
  platform::logClear();
  loadLikeTheNode();
  loadEverySection();
  loadIntoRecords(&EIS_CFG::camCfg);
  loadIntoRecords(&EIS_CFG::camCfgExt);
  readVersion();
  platform::logClear();
  return 0;
}
