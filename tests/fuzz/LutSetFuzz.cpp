// Fuzz target for the 3D LUT set loader. The input holds up to four parts, each after a line
// "--8<--" (the first part has no such line):
//   1. the tuning INI "VedArir_Master.ini";
//   2. "TriggerBIN" (absent: no such file);
//   3. the bytes of every cube and table file the loader may open: the LMT, SC and CWCM cubes
//      of the first frames, the three ODT cubes, the four vignette tables and "Ditherout"
//      (absent: none of them);
//   4. settings: byte 0 the switches (bits LMT, SC, CWCM, ODT, vignette; absent: all on),
//      byte 1 the camera mode, then the lux, colour temperature, saturation and contrast the
//      blends are asked for.
// The loader reads the INI, loads every switched-on kind for the mode, and then the lux and
// colour-temperature blend and the saturation and contrast blend run over whatever it loaded
// (they index frames by values read from the files). Everything is freed at the end; a buffer left
// over shows as a leak.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "algocore/utils/Utils.h"
#include "modules/3dlut/BasicTone.h"
#include "platform/log_capture.h"

namespace {

constexpr char kBase[] = "/odm/etc/camera/basictone";
constexpr char kSeparator[] = "\n--8<--\n";
// Frames written for each kind: enough for the 3 x 3 saturation and contrast grid and its base.
constexpr int kFrames = 10;

// The loader with the tuning folders set as the GL stage sets them and the switches of the
// input.
class LutSet : public BasicTone {
 public:
  explicit LutSet(uint8_t switches) {
    snprintf(m_LMTPath, sizeof(m_LMTPath), "%s/lmt", kBase);
    snprintf(m_ODTPath, sizeof(m_ODTPath), "%s/odt", kBase);
    snprintf(m_VigPath, sizeof(m_VigPath), "%s/vig", kBase);
    snprintf(m_SetPath, sizeof(m_SetPath), "%s/setting", kBase);
    m_LMTSwitch = switches & 1;
    m_SCSwitch = (switches >> 1) & 1;
    m_CWCMSwitch = (switches >> 2) & 1;
    m_ODTSwitch = (switches >> 3) & 1;
    m_VigSwitch = (switches >> 4) & 1;
  }
};

std::string filePath(const char* folder, const std::string& name) {
  return std::string(kBase) + "/" + folder + "/" + name;
}

// Writes the part as the file, or removes the file when the part is absent.
void place(const char* folder, const std::string& name, const std::string* part) {
  const std::string path = filePath(folder, name);
  if (part == nullptr) {
    qvfuzz::removeDeviceFile(path);
    return;
  }
  qvfuzz::replaceDeviceFile(path, reinterpret_cast<const uint8_t*>(part->data()), part->size());
}

int32_t intAt(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t k = at + i;
    v |= static_cast<uint32_t>(k < s.size() ? static_cast<uint8_t>(s[k]) : 0) << (8 * i);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t at = parts.size() < 3 ? input.find(kSeparator, start) : std::string::npos;
    parts.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + strlen(kSeparator);
  }
  const std::string* trigger = parts.size() > 1 ? &parts[1] : nullptr;
  const std::string* luts = parts.size() > 2 ? &parts[2] : nullptr;
  const std::string settings = parts.size() > 3 ? parts[3] : std::string("\x1f");

  place("setting", "VedArir_Master.ini", &parts[0]);
  place("setting", "TriggerBIN", trigger);
  // The loader only reads these files, so they are rewritten only when the part changes.
  static bool placed = false;
  static bool hadLuts = false;
  static std::string lastLuts;
  if (!placed || hadLuts != (luts != nullptr) || (luts != nullptr && *luts != lastLuts)) {
    for (const char* prefix : {"LMTLut", "SC32Lut", "CWCM32Lut"}) {
      for (int i = 0; i < kFrames; ++i) place("lmt", prefix + std::to_string(i), luts);
    }
    for (const char* name : {"ODT_Photo", "ODT_Pre", "ODT_Dolby"}) place("odt", name, luts);
    for (const char* name : {"VigTab_Main", "VigTab_Wide", "VigTab_Tele", "VigTab_UTele"}) {
      place("vig", name, luts);
    }
    place("setting", "Ditherout", luts);
    placed = true;
    hadLuts = luts != nullptr;
    lastLuts = luts != nullptr ? *luts : std::string();
  }
  platform::logClear();

  const uint8_t switches = settings.empty() ? 0 : static_cast<uint8_t>(settings[0]);
  const int mode = settings.size() > 1 ? static_cast<uint8_t>(settings[1]) % 7 : 0;
  {
    LutSet set(switches);
    set.read3DlutSet("VedArir_Master.ini");
    // The blends also run over a load that stopped part way.
    set.mallocLutCPU(mode);
    set.readLMTLut(intAt(settings, 2), intAt(settings, 6));
    set.fuseSCLut(intAt(settings, 10), intAt(settings, 14));
    // A second load over the first replaces its buffers.
    set.mallocLutCPU(mode);
    set.freeLutCPU();
  }
  return 0;
}
