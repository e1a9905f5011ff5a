// Writers of small gamma tuning files for the tests of the tuning-file reader and the preset
// gamma selector.
#pragma once

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gammatest {

// The device path the selector reads.
constexpr const char* kTuningPath = "/odm/etc/camera/gamma_photo_sdr_conf.json";

// A 257-entry JSON array with entry i = base + i.
inline std::string rampArray(int base, int count = 257) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) s += ",";
    s += std::to_string(base + i);
  }
  return s + "]";
}

inline std::string nofaceRecord(int luxLow, int luxHigh, int base) {
  return "{\"luxLow\":" + std::to_string(luxLow) + ",\"luxHigh\":" + std::to_string(luxHigh) +
         ",\"zoomRatioLow\":1.0,\"zoomRatioHigh\":2.5,\"gammaTable\":" + rampArray(base) + "}";
}

inline std::string faceRecord(int luxLow, int luxHigh, double ratioLow, double ratioHigh,
                              int base) {
  char ratios[96];
  snprintf(ratios, sizeof(ratios), "\"faceLightRatioLow\":%.17g,\"faceLightRatioHigh\":%.17g",
           ratioLow, ratioHigh);
  return "{\"luxLow\":" + std::to_string(luxLow) + ",\"luxHigh\":" + std::to_string(luxHigh) + "," +
         ratios + ",\"zoomRatioLow\":0.5,\"zoomRatioHigh\":4.0,\"gammaTable\":" + rampArray(base) +
         "}";
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) s += (i > 0 ? "," : "") + items[i];
  return s;
}

// {"<member>": {"NofaceGammaSet": [...], "FaceGammaSet": [...]}}
inline std::string cameraFile(const std::string& member, const std::vector<std::string>& noface,
                              const std::vector<std::string>& face) {
  return "{\"" + member + "\":{\"NofaceGammaSet\":[" + joined(noface) + "],\"FaceGammaSet\":[" +
         joined(face) + "]}}";
}

// Writes text as the file at devicePath under root.
inline void writeDeviceFile(const std::string& root, const std::string& devicePath,
                            const std::string& text) {
  const std::filesystem::path path = root + devicePath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace gammatest
