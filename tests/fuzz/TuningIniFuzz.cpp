// Fuzz target for the tuning INI reader: the input is the INI file. It is queried for the keys
// of the LUT set and for the first keys the file itself names (the text before "=" under the
// last "[section]" header seen), through every typed and list reader, the bounded forms with
// value and list sizes taken from the input's length. Every buffer is a heap block of exactly
// the size the reader is told, so a write past it is caught; a refused list leaves its array
// untouched and a count never exceeds the capacity.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFiles.h"
#include "algocore/utils/IniReader.h"
#include "platform/log_capture.h"

namespace {

constexpr char kIniPath[] = "/odm/etc/camera/basictone/setting/VedArir_Master.ini";
constexpr int kFileKeys = 6;
constexpr int kSentinel = 0x5a5a5a5a;

char* c(std::string& s) { return &s[0]; }

// The (section, key) pairs the file names, in order, at most kFileKeys.
std::vector<std::pair<std::string, std::string>> keysOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::string section;
  size_t start = 0;
  while (start < text.size() && static_cast<int>(keys.size()) < kFileKeys) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys.emplace_back(section, line.substr(0, equals));
  }
  return keys;
}

// A list read fills values[0 .. count-1] and nothing else; a refused one gives count 0.
template <typename T>
void checkList(int result, const T* values, int capacity, int count) {
  if (count < 0 || count > capacity || (result != 0 && count != 0)) abort();
  for (int i = count; i < capacity; ++i) {
    if (memcmp(&values[i], &kSentinel, sizeof(T)) != 0) abort();
  }
}

template <typename T>
std::unique_ptr<T[]> sentinelArray(int n) {
  std::unique_ptr<T[]> a(new T[n > 0 ? n : 1]);
  for (int i = 0; i < (n > 0 ? n : 1); ++i) memcpy(&a[i], &kSentinel, sizeof(T));
  return a;
}

void query(std::string section, std::string key, size_t valueSize, int capacity) {
  std::string path = kIniPath;

  std::unique_ptr<char[]> full(new char[kIniLineSize]);
  const int found = readIniKeyStr(c(section), c(key), c(path), full.get());
  if (found == 0 && strnlen(full.get(), kIniLineSize) == kIniLineSize) abort();

  std::unique_ptr<char[]> small(new char[valueSize]);
  const int bounded =
      readIniKeyStrBounded(section.c_str(), key.c_str(), path.c_str(), small.get(), valueSize);
  if (bounded == 0 ? strnlen(small.get(), valueSize) == valueSize : small[0] != '\0') abort();
  // The bounded read finds what the full read finds when it fits.
  if (bounded == 0 && (found != 0 || strcmp(full.get(), small.get()) != 0)) abort();

  int i = 0;
  float f = 0;
  if (readIniKeyInt(c(section), c(key), c(path), &i) != 0) abort();
  if (readIniKeyFloat(c(section), c(key), c(path), &f) != 0) abort();

  int count = -1;
  auto ints = sentinelArray<int>(kIniMaxListTokens);
  if (readIniKeyIntArr(c(section), c(key), c(path), ints.get(), &count) != 0) abort();
  checkList(0, ints.get(), kIniMaxListTokens, count);
  auto floats = sentinelArray<float>(kIniMaxListTokens);
  if (readIniKeyFloatArr(c(section), c(key), c(path), floats.get(), &count) != 0) abort();
  checkList(0, floats.get(), kIniMaxListTokens, count);

  auto fewInts = sentinelArray<int>(capacity);
  int result = readIniKeyIntArrBounded(section.c_str(), key.c_str(), path.c_str(), fewInts.get(),
                                       capacity, &count);
  checkList(result, fewInts.get(), capacity, count);
  auto fewFloats = sentinelArray<float>(capacity);
  result = readIniKeyFloatArrBounded(section.c_str(), key.c_str(), path.c_str(), fewFloats.get(),
                                     capacity, &count);
  checkList(result, fewFloats.get(), capacity, count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::deviceRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qvfuzz::replaceDeviceFile(kIniPath, data, size)) return 0;
  platform::logClear();

  const size_t valueSize = 1 + size % 24;
  const int capacity = static_cast<int>(size % 5);
  query("LMTLut", "lut_size", valueSize, capacity);
  query("SCLut", "Sat", 136, 3);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& key : keysOf(text)) query(key.first, key.second, valueSize, capacity);
  return 0;
}
