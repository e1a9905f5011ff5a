/*
 * Implements the dump switches: static helpers that read system properties with fixed fallbacks,
 * and parse, which scans the switch file line by line. parse sets one member flag per recognised
 * key through the kKeys table, then turns the DumpUtils facility on or off. The key table, flags
 * and per-stage getters are all generated from DUMP_SWITCH_STAGES, so a stage added there gets all
 * three. Every stage getter also returns true while dump_AllCase is set.
 */
#include "utils/DumpSwitches.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "algocore/utils/Log.h"
#include "algocore/utils/Properties.h"
#include "platform/device_path.h"
#include "utils/DumpUtils.h"
#include "utils/StringUtils.h"

namespace {

constexpr const char* kConfigFolder = "/odm/etc/camera/config";
constexpr const char* kConfigFile = "debug.config";
constexpr const char* kDumpRoot = "/data/local/zuveravoz_dumps";
constexpr const char* kDefaultDataId = "runtime";

// Reads a property into value (PROPERTY_VALUE_MAX bytes, zeroed first); returns its length.
int readProperty(const char* name, char* value) {
  // Zeroing first leaves a terminated empty string after a failed or empty read, which the
  // callers' value[0] tests rely on.
  for (int i = 0; i < PROPERTY_VALUE_MAX; ++i) value[i] = '\0';
  if (name == nullptr) return 0;
  return property_get(name, value, nullptr);
}

// Built at load, so the object exists before any entry point runs.
[[maybe_unused]] const DumpSwitches* const kLoadTimeInstance = DumpSwitches::getInstance();

}  // namespace

// Pairs a key prefix with a pointer to the bool member it sets, so parse can write any flag
// through this->*flag.
struct DumpSwitches::Key {
  const char* text;
  bool DumpSwitches::*flag;
};

#define DUMP_SWITCH_KEY(stage, getter) {"dump_" #stage ":", &DumpSwitches::m##stage},
const DumpSwitches::Key DumpSwitches::kKeys[] = {{"dump_AllCase:", &DumpSwitches::mAllCase},
                                                 DUMP_SWITCH_STAGES(DUMP_SWITCH_KEY)};
#undef DUMP_SWITCH_KEY

DumpSwitches::DumpSwitches() { ZV_LOGI("[DumpSwitches] Constructor..."); }

DumpSwitches::~DumpSwitches() { ZV_LOGI("[DumpSwitches] Disconstructor..."); }

DumpSwitches* DumpSwitches::getInstance() {
  static DumpSwitches instance;
  return &instance;
}

void DumpSwitches::release() {}

int DumpSwitches::getPropInt(const char* name) {
  char value[PROPERTY_VALUE_MAX];
  if (readProperty(name, value) < 1) return 255;
  return atoi(value);
}

bool DumpSwitches::dumpGetProp(const char* name) {
  char value[PROPERTY_VALUE_MAX];
  return readProperty(name, value) > 0 && value[0] == '1';
}

bool DumpSwitches::dumpGetProp() { return dumpGetProp("persist.camera.zuveravoz.bypass"); }

int DumpSwitches::dumpGetProperty(std::string name) {
  char value[PROPERTY_VALUE_MAX];
  if (readProperty(name.c_str(), value) < 1) return 0;
  // A value starting with '-' or a letter fails this test, so negative values read as 0 rather
  // than going through atoi.
  if (value[0] < '0' || value[0] > '9') return 0;
  return atoi(value);
}

int DumpSwitches::dumpGetBaseFrameId() {
  char value[PROPERTY_VALUE_MAX];
  if (readProperty("persist.camera.zuveravoz.baseframeid", value) < 1) return -1;
  if (value[0] < '0' || value[0] > '9') return -1;
  return atoi(value);
}

bool DumpSwitches::dumpBooleanProp(std::string name) {
  char value[PROPERTY_VALUE_MAX];
  if (readProperty(name.c_str(), value) < 1) return false;
  if (value[0] == '1') return true;
  if (value[0] != '0') ZV_LOGI("Error: Property is not bool type!");
  return false;
}

bool DumpSwitches::dumpCheck(std::string line, bool& any) {
  // For "dump_PickFrame:1", fields[1] is "1" and the switch is on; stoi stops at the first
  // non-digit, so "1x" also reads as 1.
  std::vector<std::string> fields = StringUtils::split(line, ":");
  int value = 0;
  if (fields.size() < 2) {
    ZV_LOGI("[DumpSwitches] Error: no value in switch line %s, read as 0", line.c_str());
  } else {
    // The switch file is outside input: a value that does not convert counts as 0.
    try {
      value = std::stoi(fields[1], nullptr, 10);
    } catch (const std::logic_error&) {
      ZV_LOGI("[DumpSwitches] Error: bad value in switch line %s, read as 0", line.c_str());
      value = 0;
    }
  }
  if (value != 0) any = true;
  return value != 0;
}

int DumpSwitches::parse() {
  char path[1024] = {};
  snprintf(path, sizeof(path), "%s/%s", kConfigFolder, kConfigFile);
  std::ifstream file(platform::devicePath(path));
  if (!file.is_open()) {
    ZV_LOGI("[DumpSwitches] Error: Failed open dump config file!");
    return -1;
  }
  bool any = false;
  std::string line;
  while (std::getline(file, line)) {
    // Keys are tried in table order and the first prefix match wins. A key that appears twice
    // takes the later line's value, and a line with leading spaces matches no key.
    if (!line.empty() && line[0] == '#') continue;
    for (const Key& key : kKeys) {
      if (line.compare(0, strlen(key.text), key.text) == 0) {
        this->*key.flag = dumpCheck(line, any);
        break;
      }
    }
  }
  DumpUtils* dump = DumpUtils::getInstance();
  // The facility is configured only when at least one switch is non-zero. An existing data id is
  // kept, and the default id is set only when getDumpDataId wrote nothing, which also happens for
  // a refused id.
  if (any) {
    char id[128] = {};
    dump->getDumpDataId(id, sizeof(id));
    dump->setDumpRootPath(kDumpRoot);
    if (id[0] == '\0') dump->setDumpDataId(kDefaultDataId);
    dump->enableDump();
    mDumpStat = true;
  } else {
    dump->disableDump();
    mDumpStat = false;
  }
  return 0;
}

bool DumpSwitches::getDumpStat() { return mDumpStat; }

bool DumpSwitches::dumpAllCase() { return mAllCase; }

#define DUMP_SWITCH_DEFINE_GETTER(stage, getter) \
  bool DumpSwitches::getter() { return mAllCase || m##stage; }
DUMP_SWITCH_STAGES(DUMP_SWITCH_DEFINE_GETTER)
#undef DUMP_SWITCH_DEFINE_GETTER
