// Fuzz target for the AITM curve file reader, which the algo AITM paths run on every request:
// the input as the curve file, and the input repeated into a file of about the curve's size
// (from 512 bytes short to 511 bytes long, as its first two bytes say), so that small inputs also
// reach whole curves. A file of the curve's size or longer must give exactly its first 262,144
// bytes; a shorter one must be reported short with its bytes read and the rest of the table left
// zero. The table is exactly one curve long, so a read past it shows.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "AITMCurveFile.h"
#include "FuzzFiles.h"

namespace {

constexpr char kCurvePath[] = "/odm/etc/camera/fb_model/AITM_hdr2sdr_65536_fp32.bin";

void readAndCheck(const std::vector<uint8_t>& file) {
  if (!qvfuzz::replaceDeviceFile(kCurvePath, file.data(), file.size())) return;
  std::vector<float> table(aitmcurve::kEntries, 0.0f);
  size_t got = 12345;
  const aitmcurve::ReadStatus status = aitmcurve::readCurveFile(kCurvePath, table.data(), &got);
  const auto* bytes = reinterpret_cast<const uint8_t*>(table.data());
  if (file.size() >= aitmcurve::kBytes) {
    if (status != aitmcurve::kRead || got != aitmcurve::kBytes ||
        memcmp(bytes, file.data(), aitmcurve::kBytes) != 0) {
      __builtin_trap();
    }
    return;
  }
  if (status != aitmcurve::kShort || got != file.size() ||
      (got > 0 && memcmp(bytes, file.data(), got) != 0)) {
    __builtin_trap();
  }
  for (size_t i = got; i < aitmcurve::kBytes; ++i) {
    if (bytes[i] != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readAndCheck(std::vector<uint8_t>(data, data + size));
  if (size < 3) return 0;
  const size_t length = aitmcurve::kBytes - 512 + ((data[0] | data[1] << 8) & 1023);
  std::vector<uint8_t> repeated(length);
  for (size_t i = 0; i < length; ++i) repeated[i] = data[2 + i % (size - 2)];
  readAndCheck(repeated);
  return 0;
}
