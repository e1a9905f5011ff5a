/*
 * Splits text at delimiter characters, returns the groups of a full regular-expression match, and
 * lists a folder's entries by a four-character name suffix. The folder is opened through the
 * device-path mapping.
 */
#include "utils/StringUtils.h"

#include <dirent.h>
#include <string.h>

#include <regex>

#include "platform/device_path.h"

std::vector<std::string> StringUtils::split(std::string& text, std::string delimiters) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  // Adjacent delimiters give no empty piece: "a,,b" split on "," yields {"a", "b"}. A trailing
  // delimiter moves pos to the end and the loop stops. Empty text yields an empty vector.
  while (pos < text.size()) {
    const size_t next =
        delimiters.empty() ? std::string::npos : text.find_first_of(delimiters, pos);
    const size_t end = next == std::string::npos ? text.size() : next;
    if (end > pos) pieces.push_back(text.substr(pos, end - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return pieces;
}

std::vector<std::string> StringUtils::splitRegex(std::string& text, std::string pattern) {
  std::vector<std::string> groups;
  const std::regex re(pattern, std::regex::ECMAScript);
  std::smatch match;
  if (!std::regex_match(text, match, re)) return groups;
  for (size_t i = 0; i < match.size(); ++i) {
    groups.push_back(match[i].matched ? match[i].str() : std::string());
  }
  return groups;
}

std::vector<std::string> Directory::getFiles(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  if (folder == nullptr || suffix == nullptr) return names;
  DIR* dir = opendir(platform::devicePath(folder).c_str());
  if (dir == nullptr) return names;
  // With a suffix of any other length the folder is still read to the end and closed, but no name
  // is kept.
  const bool suffixUsable = strlen(suffix) == 4;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    const size_t len = strlen(name);
    // Names shorter than four characters cannot hold the suffix, and skipping them keeps name +
    // len - 4 inside the name.
    if (len < 4) continue;
    if (suffixUsable && memcmp(name + len - 4, suffix, 4) == 0) names.emplace_back(name);
  }
  closedir(dir);
  return names;
}
