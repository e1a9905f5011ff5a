// String helpers (splitting at delimiter characters, regular-expression groups) and a folder
// listing by file-name suffix.
#pragma once

#include <string>
#include <vector>

class StringUtils {
 public:
  StringUtils() = default;
  virtual ~StringUtils() = default;

  // The non-empty pieces of text between any of the delimiter characters, in order; the whole
  // text when delimiters is empty.
  static std::vector<std::string> split(std::string& text, std::string delimiters);
  // On a full match of text by pattern (ECMAScript): the whole match, then every capture group
  // ("" for a group that took no part); otherwise empty. An invalid pattern throws
  // std::regex_error.
  static std::vector<std::string> splitRegex(std::string& text, std::string pattern);
};

class Directory {
 public:
  Directory() = default;
  virtual ~Directory() = default;

  // Names (without folder) of the entries of folder (a device path, see
  // platform/device_path.h) whose last four characters equal suffix,
  // in the order the platform lists them. Empty when the folder cannot be opened, when an
  // argument is null, or when suffix is not exactly four characters long.
  static std::vector<std::string> getFiles(const char* folder, const char* suffix);
};
