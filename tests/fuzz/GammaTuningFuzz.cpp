// Fuzz target for the gamma tuning file reader: the input is the tuning file, written where the
// preset gamma selector reads it, then selected from for every camera type with and without a
// face at lux levels and face ratios that reach copies, blends and misses.
#include <stddef.h>
#include <stdint.h>

#include "FuzzSupport.h"
#include "modules/odt/cpu/GetPresetGamma.h"
#include "platform/log_capture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qvfuzz::writeDeviceFile("/odm/etc/camera/gamma_photo_sdr_conf.json", data, size)) {
    return 0;
  }
  platform::logClear();

  static const PresetGammaParams kRequests[] = {
      {0, 150, 0.5f, 1, 0},   {1, 150, 0.5f, 1, 0}, {0, 250, 0.3f, 2, 0},
      {1, 90, 0.1f, 4, 0},    {1, 350, 0.9f, 8, 0}, {0, 1000, 0.0f, 16, 0},
      {1, 250, 0.25f, 16, 0}, {1, -5, 2.0f, 1, 0},  {0, 2147483647, 0.0f, 1, 0},
  };
  int hdr[257] = {};
  int sdr[257] = {};
  int tuning[257] = {};
  PresetGammaIO io{hdr, sdr, tuning};
  GetPresetGammaFP32 preset;
  for (const PresetGammaParams& request : kRequests) {
    PresetGammaParams params = request;
    preset.process(&io, &params);
  }
  return 0;
}
