// Fuzz target for the metadata text dump reader: the input is the dump file, read by the full
// reader, the reader with a params record and the summary reader; its first line (at most a
// file name's length) also goes to the file-name decoder.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "platform/log_capture.h"
#include "utils/MetadataUtils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kDir[] = "/sdcard/zuveravoz/meta";
  if (!qvfuzz::writeDeviceFile(std::string(kDir) + "/dump.txt", data, size)) return 0;
  platform::logClear();

  MetadataUtils utils;
  utils.parse(kDir, "dump.txt", 4000, 3000);
  ZuveraVozProcess_InputParams params{};
  utils.parse(kDir, "dump.txt", 4000, 3000, &params);
  utils.parse1(kDir, "dump.txt", 4000, 3000);

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string name = text.substr(0, std::min<size_t>(text.find('\n'), 255));
  std::string a, b;
  int width = 0, height = 0;
  utils.getInfos(name, a, b, width, height);
  return 0;
}
