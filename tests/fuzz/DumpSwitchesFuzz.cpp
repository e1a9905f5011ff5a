// Fuzz target for the dump switch file and the property helpers' integer parsing. The input is
// the switch file "debug.config", parsed by a fresh switch object; its first lines (each cut to
// the longest property value) are also set as property values and read back through every
// typed helper of the algorithm core and of the switches.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/system_properties.h>

#include <string>

#include "FuzzFiles.h"
#include "algocore/utils/Properties.h"
#include "platform/log_capture.h"
#include "platform/properties.h"
#include "utils/DumpSwitches.h"

namespace {

constexpr char kKey[] = "persist.camera.odt.dump";
constexpr int kValueLines = 4;

// The typed readers over one value. Where the results of two readers overlap they must agree.
void readValue(const std::string& value) {
  if (__system_property_set(kKey, value.c_str()) != 0) return;
  const int32_t a32 = property_get_int32(kKey, 7);
  const int32_t b32 = property_get_int32(kKey, -7);
  const int64_t a64 = property_get_int64(kKey, 7);
  const int64_t b64 = property_get_int64(kKey, -7);
  // A value that converts does not depend on the default; one that does not gives the default.
  if (a32 != b32 && (a32 != 7 || b32 != -7)) abort();
  if (a64 != b64 && (a64 != 7 || b64 != -7)) abort();
  // A 64-bit value within the 32-bit range reads the same through the 32-bit reader.
  if (a64 == b64 && a64 >= INT32_MIN && a64 <= INT32_MAX && a32 != a64) abort();
  const int8_t flag = property_get_bool(kKey, 5);
  if (flag != 0 && flag != 1 && flag != 5) abort();

  DumpSwitches::getPropInt(kKey);
  DumpSwitches::dumpGetProp(kKey);
  DumpSwitches::dumpGetProperty(kKey);
  DumpSwitches::dumpBooleanProp(kKey);
  __system_property_set("persist.camera.zuveravoz.baseframeid", value.c_str());
  DumpSwitches::dumpGetBaseFrameId();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qvfuzz::replaceDeviceFile("/odm/etc/camera/config/debug.config", data, size)) return 0;
  platform::logClear();

  DumpSwitches switches;
  if (switches.parse() != 0) abort();
  // A stage switched on by a fresh object's only parse means a line read non-zero.
  if ((switches.dumpAllCase() || switches.dumpPickFrame() || switches.dumpHDRTMCDumps() ||
       switches.dumpHDRAITMDumps()) &&
      !switches.getDumpStat()) {
    abort();
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int line = 0; line < kValueLines && start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    value = value.substr(0, strnlen(value.c_str(), PROPERTY_VALUE_MAX - 1));
    readValue(value);
    start = end + 1;
  }
  platform::propertiesClear();
  return 0;
}
