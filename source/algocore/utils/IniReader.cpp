/*
 * Reads values from an INI-style file, opened at the device path mapped from the caller's path and
 * scanned afresh on every call. findValue first looks for a line that starts with "[section]".
 * After that, it takes the first line that contains the key text, does not start with '#', and has
 * an '='; the text after the '=' is the value. The typed readers read into a local buffer and
 * convert with atoi or atof. The list readers split the value at '/' terminators into a bounded
 * array.
 */
#include "algocore/utils/IniReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "algocore/utils/Log.h"
#include "platform/device_path.h"

namespace {

// Buffers the typed readers read a value into.
constexpr size_t kScalarValueSize = 136;
constexpr size_t kListValueSize = kIniLineSize;
// Most characters of a list token.
constexpr size_t kMaxTokenLength = 127;
// Most characters of a section title "[name]".
constexpr size_t kMaxSectionLength = 126;

void logLine(const char* text) { ODT_LOGI("%s", text); }

enum class LineRead { kLine, kEnd, kTooLong };

// Reads one line (without its line feed) into line, NUL-terminated. kEnd at the end of the
// file with nothing read.
LineRead readLine(FILE* file, char (&line)[kIniLineSize]) {
  std::memset(line, 0, sizeof(line));
  size_t length = 0;
  int c = std::fgetc(file);
  // EOF on the first read is the end of the file; a last line without a line feed still returns
  // kLine.
  if (c == EOF) return LineRead::kEnd;
  while (c != EOF && c != '\n') {
    // A line of kIniLineSize - 1 characters fits, because the last byte is kept for the
    // terminator. One more character before the line feed makes it kTooLong.
    if (length == kIniLineSize - 1) return LineRead::kTooLong;
    line[length++] = static_cast<char>(c);
    c = std::fgetc(file);
  }
  return LineRead::kLine;
}

// The key's line found in the section: 0 with the value copied, -1 otherwise.
int findValue(const char* section, const char* key, FILE* file, char* value, size_t valueSize) {
  // "[" + section + "]"; a name too long for the title leaves it as "[" alone.
  char title[kMaxSectionLength + 3] = "[";
  bool found = false;
  char line[kIniLineSize];
  for (;;) {
    const LineRead read = readLine(file, line);
    if (read == LineRead::kEnd) return -1;
    if (read == LineRead::kTooLong) {
      logLine("ini file line too long!");
      return -1;
    }
    if (!found) {
      // The title is rebuilt for every line until the section is found.
      title[1] = '\0';
      if (std::strlen(section) > kMaxSectionLength) {
        logLine("strlen(pcTitle) >= 127!");
      } else {
        std::strcat(title, section);
        std::strcat(title, "]");
      }
      // Only the title's length is compared, so a line such as "[cam] ; note" also opens section
      // cam.
      found = std::strncmp(line, title, std::strlen(title)) == 0;
      continue;
    }
    const char* equals = std::strchr(line, '=');
    // A line without '=' ends the search, so an empty line or the next section's title returns -1.
    if (equals == nullptr) {
      logLine("ini file not find key word!");
      return -1;
    }
    // The key is matched as a substring anywhere in the line: key "gain" also matches "maxgain=3".
    if (std::strstr(line, key) != nullptr && line[0] != '#') {
      const size_t length = std::strlen(equals + 1);
      if (length >= valueSize) {
        logLine("ini value too long!");
        return -1;
      }
      // length + 1 copies the terminator too. Any spaces after the '=' stay in the value.
      std::memcpy(value, equals + 1, length + 1);
      return 0;
    }
  }
}

// Splits text into "/"-ended tokens, converting each with convert into values. Refuses (-1,
// nothing written) a token over kMaxTokenLength characters or more tokens than capacity.
template <typename T, typename Convert>
int splitList(const char* text, T* values, int capacity, int* count, Convert convert) {
  int tokens = 0;
  // Each '/' ends one token: "1/2/3/" has three tokens, while "1/2/3" has two, and its trailing 3
  // is ignored.
  for (const char* p = text; (p = std::strchr(p, '/')) != nullptr; ++p) ++tokens;
  if (tokens > capacity) {
    logLine("ini list has more values than its array!");
    return -1;
  }
  for (const char* start = text; *start != '\0';) {
    const char* end = std::strchr(start, '/');
    if (end == nullptr) break;
    // Every token length is checked before anything is written, so a refusal leaves values
    // untouched.
    if (static_cast<size_t>(end - start) > kMaxTokenLength) {
      logLine("ini list value too long!");
      return -1;
    }
    start = end + 1;
  }
  char token[kMaxTokenLength + 1];
  int n = 0;
  for (const char* start = text;;) {
    const char* end = std::strchr(start, '/');
    if (end == nullptr) break;
    const size_t length = static_cast<size_t>(end - start);
    std::memcpy(token, start, length);
    token[length] = '\0';
    values[n++] = convert(token);
    start = end + 1;
  }
  *count = n;
  return 0;
}

template <typename T, typename Convert>
int readList(const char* section, const char* key, const char* path, T* values, int capacity,
             int* count, Convert convert) {
  if (count == nullptr || values == nullptr) {
    logLine("readIniKeyArr input params can not be NULL!");
    return -1;
  }
  *count = 0;
  char text[kListValueSize] = {};
  if (readIniKeyStrBounded(section, key, path, text, sizeof(text)) != 0) return -1;
  // A negative capacity counts as 0, so any token at all is refused.
  return splitList(text, values, capacity < 0 ? 0 : capacity, count, convert);
}

int toInt(const char* text) { return std::atoi(text); }
float toFloat(const char* text) { return static_cast<float>(std::atof(text)); }

}  // namespace

int readIniKeyStrBounded(const char* section, const char* key, const char* path, char* value,
                         size_t valueSize) {
  if (section == nullptr || key == nullptr || path == nullptr || value == nullptr) {
    logLine("readIniKeyStr input params can not be NULL!");
    return -1;
  }
  // A zero valueSize returns -1 without writing anything.
  if (valueSize == 0) return -1;
  // The value is emptied first, so a failed lookup leaves an empty string.
  value[0] = '\0';
  FILE* file = std::fopen(platform::devicePath(path).c_str(), "r");
  if (file == nullptr) {
    logLine("can't open ini file!");
    return -1;
  }
  const int result = findValue(section, key, file, value, valueSize);
  std::fclose(file);
  return result;
}

int readIniKeyStr(char* section, char* key, char* path, char* value) {
  return readIniKeyStrBounded(section, key, path, value, kIniLineSize);
}

int readIniKeyInt(char* section, char* key, char* path, int* out) {
  if (out == nullptr) {
    logLine("readIniKeyInt input params can not be NULL!");
    return -1;
  }
  char text[kScalarValueSize] = {};
  // The lookup result is not checked: a missing file or key leaves text empty, atoi gives 0, and 0
  // is returned.
  readIniKeyStrBounded(section, key, path, text, sizeof(text));
  *out = std::atoi(text);
  return 0;
}

int readIniKeyFloat(char* section, char* key, char* path, float* out) {
  if (out == nullptr) {
    logLine("readIniKeyFloat input params can not be NULL!");
    return -1;
  }
  char text[kScalarValueSize] = {};
  // As with the int reader, a failed lookup stores 0.0 and returns 0.
  readIniKeyStrBounded(section, key, path, text, sizeof(text));
  *out = static_cast<float>(std::atof(text));
  return 0;
}

int readIniKeyIntArrBounded(const char* section, const char* key, const char* path, int* values,
                            int capacity, int* count) {
  return readList(section, key, path, values, capacity, count, toInt);
}

int readIniKeyFloatArrBounded(const char* section, const char* key, const char* path, float* values,
                              int capacity, int* count) {
  return readList(section, key, path, values, capacity, count, toFloat);
}

int readIniKeyIntArr(char* section, char* key, char* path, int* values, int* count) {
  // The capacity is fixed at kIniMaxListTokens. The result depends only on values and count being
  // non-null, not on whether the key was read.
  readIniKeyIntArrBounded(section, key, path, values, kIniMaxListTokens, count);
  return values != nullptr && count != nullptr ? 0 : -1;
}

int readIniKeyFloatArr(char* section, char* key, char* path, float* values, int* count) {
  readIniKeyFloatArrBounded(section, key, path, values, kIniMaxListTokens, count);
  return values != nullptr && count != nullptr ? 0 : -1;
}
