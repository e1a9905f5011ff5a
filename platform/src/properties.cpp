// System property stand-in: a process-wide map guarded by a recursive lock, so a foreach
// callback may read (or set) properties. Entries are never moved, so prop_info pointers stay
// valid until a test clears the store.
#include <sys/system_properties.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/properties.h"

// One property; serial counts the writes to it and is 1 after the first set.
struct prop_info {
  std::string name;
  std::string value;
  uint32_t serial = 0;
};

namespace {

// Each entry is owned through a unique_ptr, so map insertions never move a prop_info and pointers
// from find stay valid until that entry is erased or the store is cleared.
struct Store {
  std::recursive_mutex lock;
  std::map<std::string, std::unique_ptr<prop_info>> props;
};

int loadInto(Store& s, const std::string& path);

// On first use, if HOST_PROPERTIES_FILE is set and non-empty, its lines seed the store before any
// lookup sees it.
Store& store() {
  static Store* s = [] {
    auto* p = new Store();
    const char* seed = std::getenv("HOST_PROPERTIES_FILE");
    if (seed && *seed) loadInto(*p, seed);
    return p;
  }();
  return *s;
}

// Caller holds the lock. Rejects null or empty names and null values, and values of PROP_VALUE_MAX
// characters or more so that value plus terminator always fits a PROP_VALUE_MAX buffer. Setting an
// existing name keeps its prop_info and bumps its serial.
int setLocked(Store& s, const char* name, const char* value) {
  if (!name || !*name || !value) return -1;
  if (std::strlen(value) >= PROP_VALUE_MAX) return -1;
  auto& slot = s.props[name];
  if (!slot) {
    slot.reset(new prop_info());
    slot->name = name;
  }
  slot->value = value;
  slot->serial++;
  return 0;
}

// Parses name=value lines: strips a trailing CR, skips blank lines, lines whose first non-blank is
// '#' and lines without '='. The name loses surrounding blanks but the value is kept verbatim, so
// "  ro.x =  1" sets ro.x to "  1". Returns how many lines were accepted, or -1 if the file cannot
// be opened.
int loadInto(Store& s, const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  std::lock_guard<std::recursive_mutex> g(s.lock);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    std::string name = line.substr(start, eq - start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (setLocked(s, name.c_str(), line.substr(eq + 1).c_str()) == 0) count++;
  }
  return count;
}

}  // namespace

extern "C" int __system_property_get(const char* name, char* value) {
  if (!value) return 0;
  // The value is emptied first, so every miss leaves an empty string and returns 0.
  value[0] = '\0';
  if (!name) return 0;
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.props.find(name);
  if (it == s.props.end()) return 0;
  const std::string& v = it->second->value;
  std::memcpy(value, v.c_str(), v.size() + 1);
  return static_cast<int>(v.size());
}

extern "C" int __system_property_set(const char* name, const char* value) {
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return setLocked(s, name, value);
}

extern "C" const prop_info* __system_property_find(const char* name) {
  if (!name) return nullptr;
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.props.find(name);
  // The pointer remains usable after the lock is released, because entries do not move; it must
  // not be used after the entry is erased or the store cleared.
  return it == s.props.end() ? nullptr : it->second.get();
}

extern "C" int __system_property_foreach(void (*propfn)(const prop_info*, void*), void* cookie) {
  if (!propfn) return -1;
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Snapshot the entries so a callback that sets a new property does not disturb the walk.
  std::vector<const prop_info*> all;
  all.reserve(s.props.size());
  for (auto& kv : s.props) all.push_back(kv.second.get());
  // The lock is held across every callback; being recursive, it lets a callback call get or set on
  // the same thread.
  for (const prop_info* pi : all) propfn(pi, cookie);
  return 0;
}

extern "C" void __system_property_read_callback(const prop_info* pi,
                                                void (*callback)(void*, const char*, const char*,
                                                                 uint32_t),
                                                void* cookie) {
  // Name, value and serial are copied under the lock and the callback runs unlocked, so it sees
  // one consistent write even if another thread sets the property meanwhile.
  if (!pi || !callback) return;
  Store& s = store();
  std::string name, value;
  uint32_t serial;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    name = pi->name;
    value = pi->value;
    serial = pi->serial;
  }
  callback(cookie, name.c_str(), value.c_str(), serial);
}

namespace platform {

void propertiesClear() {
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.props.clear();
}

bool propertyErase(const std::string& name) {
  Store& s = store();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Erasing frees the prop_info, so any pointer find returned for it becomes invalid.
  return s.props.erase(name) > 0;
}

// Adds to the current entries, overwriting those with the same names.
int propertiesLoadFile(const std::string& path) { return loadInto(store(), path); }

}  // namespace platform
